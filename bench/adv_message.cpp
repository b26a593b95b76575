// The message window's work per frame while it reveals a 200-character text: the reveal step
// (timer 14: the progress from the game time, the text layer's fade) and the per-frame update
// (timer 13: the show/hide alphas and the hide amount on the frame document and both window
// layers, the indicators), then the same with the window drawn (the frame document and the
// revealed glyphs on the software device, 1024 x 600). The window uses the sample game's frame
// on the headless backend.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "main/program.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"
#include "sample_game_services.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCharacters = 200;

struct Scene {
  FrameLayer* window = nullptr;
  bool ready = false;
};

Scene& scene() {
  static Scene s;
  return s;
}

// The sample game's folder from the source tree, the services a window needs and a message of
// 200 characters whose reveal has started.
bool StartScene() {
  Scene& s = scene();
  if (s.ready) return s.window != nullptr;
  s.ready = true;
  if (!Bench_StartSampleGameServices()) return false;
  System_initScreenList();
  System_createScreens(FrameLayer_getRootLayer());
  System_ChangeScreen(300);
  Cutin2_applyCameraMode();
  VarneSystem_setMessageFrame(u"normal");
  VarneSystem_applyMessageFrame();
  s.window = Cutin2_getMessage();
  std::u16string text;
  for (int k = 0; k < kCharacters; k++) text += char16_t(k % 40 == 39 ? u'\n' : u'あ' + k % 40);
  TextState_reset();
  TextState_setCharMs(1, 30);
  MessageLog_setCurrentName(u"花子");
  VarneMessage_setTextFromState();
  VarneMessage_setText(s.window, text.c_str());
  Config_setShowAnimation(false);
  TextState_setFrameVisible(true);
  MessageWindow_updateShown();
  VarneMessage_applyStyle();
  VarneMessage_showFirstSegment(s.window, 0.0f);
  return s.window != nullptr;
}

void BM_WindowFrameWork(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  FrameLayer* window = scene().window;
  for (auto _ : state) {
    VarneMessage_setRevealProgress(window, 0.5f);  // mid-reveal: the fade of every glyph moves
    VarneMessage_onFrameTimer();
  }
}
BENCHMARK(BM_WindowFrameWork)->Unit(benchmark::kMicrosecond);

void BM_WindowFrameDrawn(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  FrameLayer* window = scene().window;
  float progress = 0;
  for (auto _ : state) {
    progress = progress >= 0.99f ? 0.0f : progress + 0.01f;
    VarneMessage_setRevealProgress(window, progress);
    VarneMessage_onFrameTimer();
    Direct3D_beginScene();
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(FrameLayer_getRoot());
    Direct3D_endScene();
  }
}
BENCHMARK(BM_WindowFrameDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
