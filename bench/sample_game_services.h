// The services the presentation's benchmarks share: the sample game's folder from the source
// tree (its engine ini, fonts and pictures), the headless window, the software device at 1024 x
// 600 (its back buffer that times the scale), the resource hooks the program installs (screen
// files, filtered and inline picture names), the layer tree with its cameras, the game timer,
// the fonts the ini chooses and the system unit. Needs VARNE_SOURCE_DIR. False when the device
// cannot start.
#pragma once
#include <filesystem>

#include "adv/flow/varne_flows.h"
#include "main/program.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "svg/image_name.h"
#include "system/varne_system.h"

inline bool Bench_StartSampleGameServices(float scale = 1.0f) {
  DebugLog_setEnabled(false);
  PathResolver_SetBase(std::filesystem::path(VARNE_SOURCE_DIR) / "game");
  StreamIOMan_Setup();
  Program_setTables();
  FreeVarne_LoadSetup();
  Window_Init("headless");
  App_setMainThread();
  Direct3DSettings settings;
  settings.screenWidth = 1024;
  settings.screenHeight = 600;
  settings.backBufferWidth = int(1024 * scale + 0.5f);
  settings.backBufferHeight = int(600 * scale + 0.5f);
  Direct3D_setSettings(settings);
  if (!Direct3D_init(nullptr)) return false;
  ResourceTypes_setup();
  ResourceHooks hooks = Resource_getHooks();
  VarneSystem_fillResourceHooks(&hooks);
  Picture_fillResourceHooks(&hooks);
  Resource_setHooks(&hooks);
  FrameLayer_init();
  FrameLayer_setupCameras();
  GameTimer_init();
  FreeType_init();
  FontList_create();
  SystemFont_init(Setup_getIniString);
  FontList_setup(Setup_getIniString);
  if (FontList_getSelection() < 0) FontList_select(0);
  VarneSystem_init();
  return true;
}
