// Characters: one word-balloon frame build at 1.5 times the screen (the frame document read, its
// stretch set up, the stretched picture made into a texture) against rendering the same
// stretched frame alone; the mouth's timeline of a 10 s voice against the Ogg reader decoding
// that voice. Both pairs aim at the first within a small factor of the second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adv/balloon_mesh.h"
#include "anim/tweener.h"
#include "base/dib_image.h"
#include "ogg_material.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/motion_timeline.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "sound/ogg_reader.h"
#include "stream/stream_io.h"
#include "svg/stretched_frame.h"

namespace {

FakeClock g_clock;
constexpr float kScale = 1.5f;

// A balloon frame: a rounded body with a tail, its message area 200 x 100.
constexpr char kFrame[] =
    "<svg width='300' height='160'>"
    "<path d='M 10 0 L 290 0 Q 300 0 300 10 L 300 130 Q 300 140 290 140 L 160 140 L 150 158 L 140 140 L 10 140 "
    "Q 0 140 0 130 L 0 10 Q 0 0 10 0 Z' fill='#ffffff' stroke='#303030' stroke-width='3'/>"
    "<rect id='message' x='60' y='20' width='200' height='100' fill='none'/>"
    "<rect id='face' x='8' y='40' width='40' height='40' fill='none'/>"
    "<rect id='center' x='148' y='156' width='4' height='4' fill='none'/>"
    "</svg>";

// The layer tree (headless) and the software device, its back buffer 1.5 times a 1024 x 600
// screen; a game folder holding the frame and a 10 s voice. Once.
std::filesystem::path startScene() {
  static std::filesystem::path dir;
  if (!dir.empty()) return dir;
  dir = std::filesystem::temp_directory_path() / "varne_bench_adv_characters";
  std::filesystem::create_directories(dir / "data/screen/wordballoon");
  std::ofstream(dir / "data/screen/wordballoon/wb01r.svg") << kFrame;
  std::ofstream(dir / "voice.ogg", std::ios::binary) << Encode(44100 * 10, 1, 44100);
  DebugLog_setEnabled(false);
  PathResolver_SetBase(dir);
  StreamIOMan_Setup();
  g_clock.now = 10000;
  Timer_SetSource(FakeClock_Source, &g_clock);
  Window_Init("headless");
  App_setMainThread();
  App_installHooks();
  Direct3DSettings settings;
  settings.screenWidth = 1024;
  settings.screenHeight = 600;
  settings.backBufferWidth = int(1024 * kScale);
  settings.backBufferHeight = int(600 * kScale);
  Direct3D_setSettings(settings);
  Direct3D_init(nullptr);
  ResourceTypes_setup();
  FrameLayer_init();
  FrameLayer_setupCameras();
  GameTimer_init();
  Tweener_startup();
  return dir;
}

// Text sizes that change every build, so no build finds the last one's picture.
int textWidth(int64_t i) { return 200 + int(i % 97); }

void BM_BalloonBuildAtOneAndAHalf(benchmark::State& state) {
  startScene();
  FrameLayer* mesh = BalloonMesh_create(0, FrameLayer_getRoot());
  BalloonMesh_setFrameName(mesh, u"wb01r");
  int64_t i = 0;
  for (auto _ : state) {
    if (!BalloonMesh_build(mesh, textWidth(i++), 100)) state.SkipWithError("the frame does not build");
  }
  FrameLayer_release(mesh);
}
BENCHMARK(BM_BalloonBuildAtOneAndAHalf)->Unit(benchmark::kMicrosecond);

void BM_StretchedFrameAloneAtOneAndAHalf(benchmark::State& state) {
  startScene();
  int64_t i = 0;
  for (auto _ : state) {
    // The frame around the text, at the back buffer's scale.
    float w = float(300 - 200 + textWidth(i++)) * kScale, h = 160 * kScale;
    DibImage* image = SVGDocument_renderStretched(u"data\\screen\\wordballoon\\wb01r.svg", w, h, nullptr);
    if (!image) state.SkipWithError("the frame does not render");
    DibImage_free(image);
  }
}
BENCHMARK(BM_StretchedFrameAloneAtOneAndAHalf)->Unit(benchmark::kMicrosecond);

void BM_LipSyncOfATenSecondVoice(benchmark::State& state) {
  startScene();
  for (auto _ : state) {
    Timeline* timeline = LipSync_fromVoice(u"voice.ogg");
    if (!timeline) state.SkipWithError("no timeline");
    Timeline_delete(timeline);
  }
}
BENCHMARK(BM_LipSyncOfATenSecondVoice)->Unit(benchmark::kMillisecond);

void BM_OggDecodeOfATenSecondVoice(benchmark::State& state) {
  startScene();
  std::vector<int16_t> block(735);
  for (auto _ : state) {
    OggReader* reader = OggReader_Open(u"voice.ogg", 16);
    while (OggReader_Read(reader, block.data(), 735) > 0) {
    }
    OggReader_Close(reader);
  }
}
BENCHMARK(BM_OggDecodeOfATenSecondVoice)->Unit(benchmark::kMillisecond);

}  // namespace
