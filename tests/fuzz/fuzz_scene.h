// The scenario layers' world for fuzz targets: a temporary game folder, the fake clock at 5 s,
// the headless window, the layer tree, the game timer, the tweener and the layer cameras, and
// one layer container (id 7) under the root, which it returns.
#pragma once
#include <cstdlib>
#include <string>

#include "adv/stage/layer_camera.h"
#include "adv/stage/scene_layer.h"
#include "anim/tweener.h"
#include "fuzz_folder.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"

inline FrameLayer* FuzzScene_start(const std::string& folder, FakeClock* clock) {
  DebugLog_setEnabled(false);
  FuzzFolder_create(folder);
  Timer_SetSource(FakeClock_Source, clock);
  clock->now = 5000;
  if (!Window_Init("headless")) std::abort();
  App_setMainThread();
  FrameLayer_init();
  GameTimer_init();
  Tweener_startup();
  CameraList_create();
  FrameLayer* container = LayerContainer_create(FrameLayer_getRoot(), 7);
  if (!container) std::abort();
  return container;
}
