// The sample game as the program runs it, headless on a fake clock, with the user's folders
// and registry store in a temporary home: start-up through the set-up, the scenario program
// through the real natives up to its first wait, then the close box. What it did is compared
// with a golden: the caption, the registry key and InstallDir, the folders, the files it left in
// the home, and the calls the script made to the presentation (tags, and the system commands
// that a probe standing in for the system layer receives, their string cells resolved as
// script addresses).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adv/tag/adv_recorder.h"
#include "adv/flow/message_flow.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "base/hooks.h"
#include "base/registry.h"
#include "common/fake_time.h"
#include "common/hang_limit.h"
#include "main/program.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "sound/sound_fixture.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "script/processor.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "svg/svg_layer2.h"
#include "script/script_address.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "adv/save/save_data.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/system_internal.h"
#include "system/varne_system.h"
#include "sample_game_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPageWait = 220;

struct GameRun {
  HangLimit limit;
  std::vector<std::string> calls;
  std::u16string caption;
  bool probeMade = false;
  bool waited = false;
  int passes = 0;
};
GameRun* g_run = nullptr;

// A cell as the script meant it: a text when it is a script address, else the number.
std::string GameCell(uintptr_t value) {
  uint32_t cell = static_cast<uint32_t>(value);
  if (ScriptAddr_Segment(cell) != SEG_NONE)
    if (const char16_t* text = Script_ResolveText(cell)) return "\"" + Text_ToUtf8(text) + "\"";
  return std::to_string(static_cast<int32_t>(cell));
}

// The stand-in for the system layer: notes each command; the page wait suspends the script.
intptr_t SystemCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  std::string line = "command " + std::to_string(command) + " " + GameCell(wparam) + " " + GameCell(uintptr_t(lparam));
  if (!VarneSystem_isScriptCommand(layer, command)) line += " (not from the script)";
  g_run->calls.push_back(line);
  if (command == kPageWait && !g_run->waited) {
    g_run->waited = true;
    System_Await();
    g_run->calls.push_back("wait");
  }
  return 0;
}

void Pass() {
  GameRun& r = *g_run;
  ++r.passes;
  if (!r.probeMade) {
    r.probeMade = true;
    r.caption = Headless_Native().title;
  }
  if (r.waited || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, StartsThroughTheSetUpAndRunsToItsFirstWait) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  GameRun run;
  g_run = &run;
  auto fake = [] {
    AdvServices adv = AdvServices_get();
    adv.tag = [](void*, const char16_t* text) {
      g_run->calls.push_back("tag " + Text_ToUtf8(text));
      return 0;
    };
    AdvServices_set(&adv);
    // The probe stands in for the system layer: its class is known by the system layer's name
    // before the screen tree is made, so the tree makes the probe in the system layer's place.
    // It notes the commands; its timers and events (the fades, the voice wait, saves) are the
    // system layer's own.
    FrameLayerClass cls{};
    std::u16string(u"VARNESYSTEM").copy(cls.name, 31);
    cls.onCommand = SystemCommand;
    cls.onTimer = VarneSystem_onTimer;
    cls.onEvent = VarneSystem_onStreamEvent;
    FrameLayer_registerClass(&cls);
  };

  EXPECT_EQ(RunGame(Pass, fake), 0);
  g_run = nullptr;

  std::string actual;
  auto add = [&](const std::string& line) { actual += line + "\n"; };
  const SetupIdentity& id = Setup_identity();
  add("caption: " + Text_ToUtf8(run.caption));
  add("registry key: " + Text_ToUtf8(id.registryKey));
  char16_t* install = Registry_ReadUserString(id.registryKey.c_str(), u"InstallDir");
  add("InstallDir: " + Shown(install ? install : u"<none>"));
  free(install);
  add("documents root: " + Shown(Setup_getDocumentsRoot()));
  add("application-data root: " + Shown(Setup_getAppDataRoot()));
  add("save folder: " + Shown(Setup_getSaveFolder()));
  add("system save folder: " + Shown(Setup_getSystemSaveFolder()));
  add("another-story folder: " + Shown(Setup_anotherStoryFolder()));
  add("cfg ini: " + Shown(CfgIni_getPath()));
  add("save extension: " + Text_ToUtf8(Setup_saveExtension()));
  add("files:");
  for (const std::string& file : Files()) add("  " + file);
  add("calls:");
  for (const std::string& call : run.calls) add("  " + call);
  add("boxes:");
  auto oneLine = [](const std::u16string& text) {
    std::string line = Text_ToUtf8(text);
    for (size_t at; (at = line.find('\n')) != std::string::npos;) line.replace(at, 1, "\\n");
    return line;
  };
  for (const HeadlessBox& box : Headless_Boxes()) add("  " + Text_ToUtf8(box.caption) + ": " + oneLine(box.text));
  add("the game's boxes:");
  for (const std::u16string& asked : BoxAnswer().texts) add("  " + oneLine(asked));

  const char* goldenPath = VARNE_TEST_DATA "/system/sample_game_start.txt";
  if (std::getenv("VARNE_UPDATE_GOLDEN")) std::ofstream(goldenPath, std::ios::binary) << actual;
  std::ifstream in(goldenPath, std::ios::binary);
  std::string golden(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(actual, golden) << "(VARNE_UPDATE_GOLDEN=1 rewrites " << goldenPath << ")";
  EXPECT_FALSE(run.limit.reached());
}

}  // namespace

// The opening with the presentation's own tags and system layer: the tags reach their handlers
// in order (the routes varnetool tag prints), the delayed layer tag is superseded before it
// runs, and the script's one-second fade darkens the screen: half way the centre is about half
// its brightness, at its end black.
namespace {

constexpr uint32_t kGrey = 0xFF808080;

struct FadeRun {
  HangLimit limit;
  AdvRecorder rec;
  int passes = 0;
  bool greyed = false;
  struct Sample {
    uint32_t elapsed;  // since the fade-out began
    int centre;        // the centre pixel's green of the last presented frame
  };
  std::vector<Sample> fadeOut;
  int afterFadeOut = -1;  // the centre on the first pass after the fade-out ended
  bool fadeOutSeen = false;
};
FadeRun* g_fade = nullptr;

int CentreGreen() {
  uint32_t width = 0, height = 0, centre = 0;
  WndRect dst;
  if (!Headless_LastFrame(nullptr, &width, &height, &dst) || !Headless_LastFramePixel(width / 2, height / 2, &centre))
    return -1;
  return static_cast<int>((centre >> 8) & 0xFF);
}

void FadePass() {
  FadeRun& r = *g_fade;
  ++r.passes;
  if (!r.greyed) {
    r.greyed = true;
    Render_setClearColor(kGrey);
  }
  FrameLayer* system = System_GetScreen(SCREEN_SYSTEM_LAYER);
  if (FrameLayerTimer* timer = system ? FrameLayer_findTimer(system, 4) : nullptr) {
    r.fadeOutSeen = true;
    r.fadeOut.push_back({Clock_now() - timer->startTime, CentreGreen()});
  } else if (r.fadeOutSeen && r.afterFadeOut < 0) {
    r.afterFadeOut = CentreGreen();
  }
  if (VarneSystem_isWaitingClick() || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, OpeningTagsReachTheirHandlersAndTheScriptFadeDarkensTheScreen) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  FadeRun run;
  g_fade = &run;
  run.rec.install();
  EXPECT_EQ(RunGame(FadePass), 0);
  run.rec.uninstall();
  g_fade = nullptr;

  std::vector<std::string> routes = run.rec.only({"-> "});
  auto from = std::find(routes.begin(), routes.end(), "-> Cutin2_dispatchLayerTag <layer parent='back' id='sky' src='bg_room'>");
  ASSERT_NE(from, routes.end()) << "the opening's first tag";
  std::vector<std::string> opening(from, routes.end());
  EXPECT_EQ(opening, (std::vector<std::string>{
                         "-> Cutin2_dispatchLayerTag <layer parent='back' id='sky' src='bg_room'>",
                         "-> ScenarioTag_imgblk <imgblk wipe='shade' time='0.5'>",
                         "-> Cutin2_dispatchLayerTag <layerwait parent='chara'>",
                         "-> ScenarioTag_cg <cg src='bg_room' mask='' time='500ms'>",
                         "-> Cutin2_dispatchLayerTag <layerclear parent='chara'>",
                         "-> Cutin2_dispatchLayerTag <layercamera zoom='1' rotate='0' position='400 300 -300'>",
                         "-> Cutin2_dispatchLayerTag <layerclear parent='back' id='bgh'>",
                         "-> Cutin2_dispatchLayerTag <layer parent='back' id='bg' src='bg_room' opacity='1' time='0'>",
                         "-> ScenarioTag_char <char na='hanako' dr='day' ex='smile' pl='l' tm='350'>",
                         // Hanako enters at the left place (200, the logical height, 2) centred on
                         // her feet, then takes her picture there.
                         "-> Cutin2_dispatchLayerTag <layer parent='chara' id='hanako' position='200.000000 600.000000 "
                         "2.000000' center='100.000000 440.000000' fliph='' opacity='1.000000'>",
                         "-> Cutin2_dispatchLayerTag <layer parent='chara' type='char' id='hanako' char-src='hanako smile "
                         "day' wipe-src='' shake-src='' position='200.000000 600.000000 2.000000' fliph='' "
                         "opacity='1.000000' time='0.350000s' accel='0' transition-style=''>",
                         "-> ScenarioTag_imgblk </imgblk>",
                         "-> ScenarioTag_scene <scene caption='プロローグ'>",
                         "-> ScenarioTag_bgv <bgv src='v_hanako_bg'>",
                         "-> ScenarioTag_textspeed <textspeed time='0.05'>",
                         "-> ScenarioTag_textspeed </textspeed>",
                     }));
  // The delayed layer tag was issued, but the layer containers never saw it: superseded.
  EXPECT_TRUE(std::any_of(routes.begin(), routes.end(), [](const std::string& r) { return r.find("delay='2'") != std::string::npos; }));
  std::vector<std::string> reached = run.rec.only({"Layer_dispatchTag <"});
  EXPECT_FALSE(reached.empty());
  for (const std::string& tagLine : reached) EXPECT_EQ(tagLine.find("delay='2'"), std::string::npos) << "superseded: " << tagLine;

  // The fade: the grey centre (128) at about half way is about half, and black at the end.
  ASSERT_FALSE(run.fadeOut.empty());
  const FadeRun::Sample* half = &run.fadeOut.front();
  for (const FadeRun::Sample& s : run.fadeOut)
    if (std::abs(int(s.elapsed) - 500) < std::abs(int(half->elapsed) - 500)) half = &s;
  EXPECT_NEAR(int(half->elapsed), 500, 20);
  EXPECT_NEAR(half->centre, 64, 4) << "at " << half->elapsed << " ms";
  EXPECT_NEAR(run.afterFadeOut, 0, 2);
}

}  // namespace

// The first lines in the message window, on the headless backend with a fake clock, read back
// from the presented frames: the panel's colour inside the window, glyphs in the text and name
// boxes, fewer half way through the reveal than at its end; a click during the next reveal
// shows the rest on the next frame; the frame hidden by a tag gives the background back at the
// probes; the voice of the second line is requested.
namespace {

struct Frame {
  uint32_t elapsed;  // game time since the reveal began
  int text;          // light pixels in the text box
  int name;          // light pixels in the name box
  uint32_t panel;    // the colour inside the window, right of the text
};

struct WindowRun {
  HangLimit limit;
  AdvRecorder rec;
  int passes = 0;
  FrameLayer* probe = nullptr;
  int reveals = 0;          // reveals begun
  uint32_t revealStart = 0;
  bool revealing = false;
  std::vector<Frame> first;  // the frames of the first reveal, and the first one after it
  bool clicked = false;
  int framesAfterClick = -1;  // frames since the click, while the second reveal runs
  int stateAfterClick = -1;   // the window's state on the frame after the click
  bool hidden = false;
  uint32_t hiddenAt = 0;
  Frame afterHide{};
  bool hideSeen = false;  // afterHide holds the frame
  bool done = false;
  std::string voice;  // the file the voice channel plays
};
WindowRun* g_window = nullptr;
constexpr int kGameClickX = 500, kGameClickY = 520;  // native client coordinates, over the panel

int LightPixels(const std::vector<uint32_t>& px, uint32_t width, int x0, int y0, int x1, int y1) {
  int n = 0;
  size_t height = px.size() / width;
  if (size_t(y1) > height) y1 = int(height);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint32_t c = px[size_t(y) * width + size_t(x)];
      if (((c >> 16) & 255) > 160 && ((c >> 8) & 255) > 160 && (c & 255) > 160) n++;
    }
  return n;
}

// The last presented frame, with the design space (1024 x 600) stretched over it.
struct GameShot {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  int x(int v) const { return int(int64_t(v) * width / 1024); }
  int y(int v) const { return int(int64_t(v) * height / 600); }
};

bool LastShot(GameShot* shot) {
  WndRect dst;
  return Headless_LastFrame(&shot->px, &shot->width, &shot->height, &dst) && !shot->px.empty();
}

Frame Measure(const GameShot& s, uint32_t elapsed) {
  return {elapsed, LightPixels(s.px, s.width, s.x(72), s.y(480), s.x(912), s.y(600)),
          LightPixels(s.px, s.width, s.x(48), s.y(380), s.x(268), s.y(478)),
          s.px[size_t(s.y(560)) * s.width + size_t(s.x(950))] & 0xFFFFFF};
}

bool LastFrame(Frame* out, uint32_t elapsed) {
  GameShot shot;
  if (!LastShot(&shot)) return false;
  *out = Measure(shot, elapsed);
  return true;
}

// Every frame (the reveal runs inside a modal wait, where the main loop's passes stop).
void WindowProbeTimer(FrameLayer*, FrameLayerTimer*) {
  WindowRun& r = *g_window;
  FrameLayer* window = Cutin2_getMessage();
  if (!window || r.done) return;
  bool revealing = VarneMessage_getState(window) == 2;
  if (revealing && !r.revealing) {
    r.reveals++;
    r.revealStart = GameTimer_now();
  }
  Frame f{};
  if (r.reveals == 1 && (revealing || r.revealing) && LastFrame(&f, GameTimer_now() - r.revealStart)) r.first.push_back(f);
  if (r.reveals == 2 && revealing && !r.clicked) {
    // A click of the left button on the window's panel, through the window's input.
    r.clicked = true;
    r.framesAfterClick = 0;
    Headless_Button(0, true, kGameClickX, kGameClickY);
    Headless_Button(0, false, kGameClickX, kGameClickY);
  } else if (r.clicked && r.framesAfterClick >= 0 && r.stateAfterClick < 0) {
    if (++r.framesAfterClick == 2) r.stateAfterClick = VarneMessage_getState(window);
  }
  r.revealing = revealing;
}

void WindowPass() {
  WindowRun& r = *g_window;
  ++r.passes;
  if (!r.probe) r.probe = SampleGame::FrameProbe(u"WINDOWPROBE", 77, WindowProbeTimer);
  // The pointer comes over the window before it clicks, as a player's does: the layer under it
  // is found when it moves.
  if (r.passes == 2) Headless_MouseMove(kGameClickX, kGameClickY);
  if (VarneSystem_isWaitingClick() && r.reveals == 1 && !r.clicked) VarneSystem_advanceMessage();
  if (r.stateAfterClick >= 0 && !r.hidden && VarneSystem_isWaitingClick()) {
    r.hidden = true;
    r.hiddenAt = GameTimer_now();
    tag(u"<msgframe visibility='hidden'>");
  }
  if (r.hidden && !r.hideSeen && GameTimer_now() - r.hiddenAt > 500 && LastFrame(&r.afterHide, 0)) r.hideSeen = true;
  // Then on to the next line, whose voice is requested.
  if (r.hideSeen && !r.done) {
    if (SoundChannel_IsPlaying(9)) {
      r.voice = Text_ToUtf8(static_cast<const char16_t*>(Resource_key(SoundChannel_Get(9).resource)));
      r.done = true;
    } else if (VarneSystem_isWaitingClick()) VarneSystem_advanceMessage();
  }
  if (r.done || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheFirstLinesShowInTheMessageWindow) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  WindowRun run;
  g_window = &run;
  run.rec.install();
  EXPECT_EQ(RunGame(WindowPass), 0);
  run.rec.uninstall();
  g_window = nullptr;

  ASSERT_GE(run.first.size(), 3u) << "frames of the first reveal";
  const Frame& end = run.first.back();
  EXPECT_GT(end.text, 100) << "glyphs in the text box at the end of the reveal";
  EXPECT_GT(end.name, 20) << "glyphs in the name box";
  EXPECT_GT(end.panel & 255, 40u) << std::hex << end.panel;
  EXPECT_GT(end.panel & 255, (end.panel >> 16) & 255) << std::hex << end.panel;
  const Frame* half = nullptr;
  uint32_t total = end.elapsed;
  for (const Frame& f : run.first)
    if (!half && f.elapsed * 2 >= total) half = &f;
  ASSERT_NE(half, nullptr);
  EXPECT_LT(half->text, end.text) << "half way at " << half->elapsed << " of " << total << " ms";
  EXPECT_GT(half->text, 0);

  EXPECT_TRUE(run.clicked);
  EXPECT_EQ(run.stateAfterClick, 0) << "the click ends the reveal on the next frame";
  EXPECT_TRUE(run.hideSeen);
  EXPECT_EQ(run.afterHide.text, 0);
  EXPECT_EQ(run.afterHide.panel, 0u) << std::hex << run.afterHide.panel;
  EXPECT_NE(run.voice.find("hanako_001"), std::string::npos) << "the voice heard: " << run.voice;
}

}  // namespace

// A save made half way through the first segment's reveal, through the game's own save, then
// loaded the way the menu loads a slot (the game restarts from it through the system layer):
// the loaded game shows that segment in full, as the frame at the end of its reveal showed it,
// and then goes on as the game did without the load, to the same window at the click wait.
namespace {

constexpr int kSaveSlot = 0;
// The window in design space: from the top of the name box, or below it (the text box and
// the panel).
constexpr int kRegionX0 = 0, kRegionX1 = 1024, kRegionY1 = 600;
// The click-wait mark blinks in real time: its box is left out of the comparison.
constexpr int kMarkX0 = 955, kMarkY0 = 540, kMarkX1 = 985, kMarkY1 = 600;
constexpr int kGameWindowTop = 370, kTextBoxTop = 446;
constexpr int kWaitPasses = 3;  // passes of the click wait before its frame is kept

struct SaveRun {
  HangLimit limit;
  int passes = 0;
  FrameLayer* probe = nullptr;
  bool revealing = false;
  bool segmentDone = false;  // the first segment's reveal has ended
  uint32_t revealStart = 0, duration = 0;
  bool saved = false;
  int saveResult = -1;
  Frame atSave{};
  GameShot segmentEnd;   // the frame once the first segment's reveal has ended
  GameShot waitEnd;      // the frame at the click wait that ends the line
  int waitedPasses = 0;
  bool loadAsked = false;
  int clearFrames = 0;  // frames since the load's fade was over
  GameShot segmentLoaded;   // the loaded game's first frame clear of the fade
  GameShot waitLoaded;      // the frame at the loaded game's click wait
  int loadedState = -1;
  bool done = false;
  std::string afterLoad;  // what the loaded game was doing at its last pass, for a failure
  bool framesDuringLoad = false;  // frames run inside the load, as while it waits for a loader
  int loadFrames = 0;
};
SaveRun* g_save = nullptr;

// A layer that runs frames when the load event reaches it, after the layers before it have read
// their part of the game: what the load does while it waits for a picture still on a loader
// thread (frames keep running there), which on a busy machine happens on its own.
void FramesInsideTheLoad() {
  static const char16_t kName[] = u"LOADFRAMES";
  if (!FrameLayer_findClass(kName)) {
    FrameLayerClass cls{};
    std::copy(std::begin(kName), std::end(kName), cls.name);
    cls.onEvent = [](FrameLayer*, int code, intptr_t, void*) {
      if (code != 3 || !g_save || !g_save->framesDuringLoad || !g_save->loadAsked) return;
      for (int i = 0; i < 3; ++i, ++g_save->loadFrames) App_frameStep();
    };
    FrameLayer_registerClass(&cls);
  }
  FrameLayer_create(kName, 79, FrameLayer_getRoot());
}

void SaveProbeTimer(FrameLayer*, FrameLayerTimer*) {
  SaveRun& r = *g_save;
  FrameLayer* window = Cutin2_getMessage();
  if (!window || r.done) return;
  bool revealing = VarneMessage_getState(window) == 2;
  if (r.loadAsked) {
    // The frame just after the fade has ended may still show its last, dark step; the second is
    // clear of it (every frame is presented: the click-wait mark blinks), and the third already
    // shows the next segment beginning.
    r.clearFrames = VarneSystem_isFadedOut() ? 0 : r.clearFrames + 1;
    if (r.clearFrames == 2) LastShot(&r.segmentLoaded);
  } else if (revealing && !r.revealing && r.duration == 0) {
    // The first segment starts the text: its characters are those up to the reveal end.
    r.revealStart = GameTimer_now();
    float g = 1.0f - TextState_getOverlap();
    int n = VarneMessage_getRevealEnd(window);
    r.duration = uint32_t((g * float(n - 1) + 1.0f) * float(TextState_getCharMs()));
  } else if (revealing && !r.saved && r.duration && (GameTimer_now() - r.revealStart) * 2 >= r.duration) {
    r.saved = true;
    LastFrame(&r.atSave, GameTimer_now() - r.revealStart);
    r.saveResult = SaveData_save(kSaveSlot);
  } else if (!revealing && r.saved && !r.segmentDone) {
    r.segmentDone = LastShot(&r.segmentEnd);
  }
  r.revealing = revealing;
}

void SavePass() {
  SaveRun& r = *g_save;
  ++r.passes;
  if (!r.probe) {
    r.probe = SampleGame::FrameProbe(u"SAVEPROBE", 78, SaveProbeTimer);
    FramesInsideTheLoad();
  }
  r.waitedPasses = VarneSystem_isWaitingClick() ? r.waitedPasses + 1 : 0;
  if (r.waitedPasses == kWaitPasses && !r.limit.reached()) {
    if (!r.loadAsked && r.segmentDone && LastShot(&r.waitEnd)) {
      r.loadAsked = true;
      r.waitedPasses = 0;
      if (ScenarioProcessor* main = VarneSystem_getMainContext()) r.afterLoad = "IP at the first wait " + std::to_string(main->registers.ip);
      SaveData_loadSlotFromMenu(kSaveSlot);  // does not come back: the main loop restarts
    } else if (r.loadAsked && !r.done && LastShot(&r.waitLoaded)) {
      r.loadedState = VarneMessage_getState(Cutin2_getMessage());
      r.done = true;
    }
  }
  if (r.loadAsked && !r.done && !r.limit.reached()) {
    FrameLayer* window = Cutin2_getMessage();
    const SystemState& s = VarneSystem_state();
    const MessageFlowState& m = MessageFlow_state();
    r.afterLoad = r.afterLoad.substr(0, r.afterLoad.find(';')) + "; message state " + std::to_string(window ? VarneMessage_getState(window) : -1) +
                  ", waiting click " + std::to_string(m.waitingClick) + ", system wait " + std::to_string(m.systemWait) +
                  ", balloon block " + std::to_string(m.balloonBlock) + ", faded out " +
                  std::to_string(VarneSystem_isFadedOut()) + ", auto " + std::to_string(s.autoMode) + ", skip " +
                  std::to_string(s.skipMode) + ", game time " + std::to_string(GameTimer_now()) + ", passes " +
                  std::to_string(r.passes);
    if (ScenarioProcessor* main = VarneSystem_getMainContext())
      r.afterLoad += ", main context status " + std::to_string(main->status) + " IP " + std::to_string(main->registers.ip) +
                     " vm flags " + std::to_string(main->registers.flags);
    FrameLayer* top = FrameLayer_modalTop();
    r.afterLoad += ", modal top " + (top && top->cls ? Text_ToUtf8(top->cls->name) : std::string("none")) +
                   ", active screen " + std::to_string(s.activeScreenId);
  }
  if (r.done || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

// Pixels of the window region below top that differ by more than 2 in a channel, with the
// worst difference and the first such pixel, for a failure message; "" when they agree.
std::string RegionDifference(const GameShot& a, const GameShot& b, int top) {
  if (a.width != b.width || a.height != b.height || a.px.empty() || b.px.empty()) return "frames of different sizes";
  int differing = 0, worst = 0, firstX = -1, firstY = -1;
  for (int y = a.y(top); y < a.y(kRegionY1) && y < int(a.height); y++)
    for (int x = a.x(kRegionX0); x < a.x(kRegionX1); x++) {
      if (x >= a.x(kMarkX0) && x < a.x(kMarkX1) && y >= a.y(kMarkY0) && y < a.y(kMarkY1)) continue;
      uint32_t p = a.px[size_t(y) * a.width + size_t(x)], q = b.px[size_t(y) * b.width + size_t(x)];
      int most = 0;
      for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
      worst = std::max(worst, most);
      if (most > 2 && differing++ == 0) firstX = x, firstY = y;
    }
  if (!differing) return "";
  return std::to_string(differing) + " pixels off by more than 2, the worst by " + std::to_string(worst) +
         ", the first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
}

class SaveMidReveal : public SampleGame, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveMidReveal, LoadsWithTheSegmentShownInFullAndGoesOn) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  SaveRun run;
  run.framesDuringLoad = GetParam();
  g_save = &run;
  EXPECT_EQ(RunGame(SavePass), 0);
  g_save = nullptr;
  if (run.framesDuringLoad) { EXPECT_GT(run.loadFrames, 0) << "frames ran inside the load"; }

  ASSERT_TRUE(run.saved) << "a save during the first reveal";
  EXPECT_EQ(run.saveResult, 1);
  ASSERT_TRUE(run.segmentDone && run.loadAsked) << "the first line's reveal ended and its click wait came";
  Frame segmentEnd = Measure(run.segmentEnd, 0);
  EXPECT_GT(run.atSave.text, 0) << "saved at " << run.atSave.elapsed << " of " << run.duration << " ms";
  EXPECT_LT(run.atSave.text, segmentEnd.text) << "saved while the segment was partly shown";

  // The loaded game went on to its click wait (its script was waiting on the reveal when the
  // game was saved), idle, not revealing.
  ASSERT_TRUE(run.done) << "the loaded game shows its window and waits; at the end: " << run.afterLoad;
  EXPECT_EQ(run.loadedState, 0);

  // Each channel of the window region within 2 of the game that was not saved and loaded (the
  // text layer's blending of a character at full reveal progress and of one drawn whole may
  // round differently), and the same glyph pixels in the text box: the loaded segment in full
  // at once, then the click wait's window as it was. At the segment's end the name plate of
  // the game that ran on was still fading in, while the load shows it whole: there the text box
  // and the panel below it are compared.
  ASSERT_FALSE(run.segmentLoaded.px.empty()) << "a frame of the loaded game";
  EXPECT_EQ(Measure(run.segmentLoaded, 0).text, segmentEnd.text) << "the loaded segment shown in full";
  EXPECT_EQ(RegionDifference(run.segmentEnd, run.segmentLoaded, kTextBoxTop), "");
  EXPECT_EQ(Measure(run.waitLoaded, 0).text, Measure(run.waitEnd, 0).text);
  EXPECT_EQ(Measure(run.waitLoaded, 0).name, Measure(run.waitEnd, 0).name);
  EXPECT_EQ(RegionDifference(run.waitEnd, run.waitLoaded, kGameWindowTop), "");
  // At both click waits the cursor's outline shows at the window's bottom right, left of the
  // click mark: white drawn at the window's opacity, far lighter than the dark window (a black
  // one would be darker still). The design space keeps its shape here: rows scale as columns do.
  for (const GameShot* wait : {&run.waitEnd, &run.waitLoaded}) {
    int lit = 0;
    for (int y = wait->x(557); y < wait->x(568); ++y)
      for (int x = wait->x(948); x < wait->x(kMarkX0); ++x) {
        uint32_t c = wait->px[size_t(y) * wait->width + size_t(x)];
        lit += ((c >> 16) & 255) > 110 && ((c >> 8) & 255) > 110 && (c & 255) > 110;
      }
    EXPECT_GE(lit, 8) << "the cursor's outline";
  }
}

// Without frames inside the load, and with frames there (a loader still busy): the game saved
// while its script waited on the reveal goes on to the click wait either way.
INSTANTIATE_TEST_SUITE_P(Loads, SaveMidReveal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithFramesInsideTheLoad" : "AtOnce";
                         });

}  // namespace

// The prologue's effects as a player sees them: after the first line the window goes under a
// dissolve by the mask "center1" (half way through it, the window's middle, where the mask is
// brighter, shows less of the window than its right end, each about as much as the mask's grey
// says), and then the scene moves with the screen shake in every frame by the shake's offset. A
// white square in the scene's "cutin" container shows the scene's movement (the scene has no
// pictures of its own yet).
namespace {

struct Dissolve {
  uint32_t start = 0;
  GameShot before, middle, after;
  int middleElapsed = -1;
  int framesAfter = -1;
};

struct EffectsRun {
  HangLimit limit;
  int passes = 0;
  FrameLayer* probe = nullptr;
  FrameLayer* marker = nullptr;
  // Every cross-fade or dissolve that ran.
  std::vector<Dissolve> dissolves;
  FrameLayer* running = nullptr;
  int previousElapsed = -1;  // elapsed ms of the frame the last shot shows
  // The shake: the offset of each frame and the square's top edge the frame shows.
  D3DXMATRIX previousShake{};
  bool havePrevious = false;
  std::vector<std::pair<float, int>> shaken;  // y offset (design units), top edge (pixels)
  int stillTop = -1, stillBottom = -1;        // the square unshaken
  int stillAfter = 0;                         // frames unshaken after the shake
  bool done = false;
};
EffectsRun* g_effects = nullptr;

// The first and last rows of the white square in the column through its middle; -1 when absent.
void SquareRows(const GameShot& s, int* top, int* bottom) {
  *top = *bottom = -1;
  int x = s.x(150);
  for (int y = 0; y < int(s.height); y++)
    if ((s.px[size_t(y) * s.width + size_t(x)] & 0xFFFFFF) == 0xFFFFFF) {
      if (*top < 0) *top = y;
      *bottom = y;
    }
}

void EffectsProbeTimer(FrameLayer*, FrameLayerTimer*) {
  EffectsRun& r = *g_effects;
  if (r.done) return;
  FrameLayer* container = FrameLayer_GetItem(FrameLayer_getRoot(), SCREEN_EFFECT_CONTAINER);
  FrameLayer* running = nullptr;
  for (int i = 0; i < FrameLayer_childCount(container); i++) {
    FrameLayer* effect = FrameLayer_childAt(container, i);
    if (std::u16string(effect->cls->name) == u"EFFECT_overlap" && FrameLayer_findTimer(effect, 1)) running = effect;
  }
  if (running && running != r.running) {
    r.dissolves.emplace_back();
    r.dissolves.back().start = FrameLayer_findTimer(running, 1)->startTime;
    LastShot(&r.dissolves.back().before);  // the frame before it began
  }
  if (!r.dissolves.empty()) {
    Dissolve& d = r.dissolves.back();
    if (running && d.middleElapsed < 0 && r.previousElapsed >= 500) {
      d.middleElapsed = r.previousElapsed;
      LastShot(&d.middle);
    } else if (!running && r.running) {
      d.framesAfter = 0;
    } else if (!running && d.framesAfter >= 0 && ++d.framesAfter == 3) {
      LastShot(&d.after);
    }
  }
  r.running = running;
  r.previousElapsed = running ? int(Clock_now() - r.dissolves.back().start) : -1;

  // The shake: the last shot was drawn with the scene camera's offset of the previous pass.
  GameShot shot;
  if (r.marker && r.havePrevious && !running && LastShot(&shot)) {
    int top = 0, bottom = 0;
    SquareRows(shot, &top, &bottom);
    float y = r.previousShake._42;
    if (y != 0) {
      r.shaken.push_back({y, top});
    } else if (r.shaken.empty()) {
      if (top >= 0) r.stillTop = top, r.stillBottom = bottom;
    } else if (++r.stillAfter == 3) {
      r.done = true;
    }
  }
  VarneSystem_getQuakeMatrix(&r.previousShake);
  r.havePrevious = true;
}

void EffectsPass() {
  EffectsRun& r = *g_effects;
  ++r.passes;
  if (!r.probe) r.probe = SampleGame::FrameProbe(u"EFFECTSPROBE", 79, EffectsProbeTimer);
  if (!r.marker && Cutin2_find(u"cutin")) {
    r.marker = Sprite3D_create(9, Cutin2_find(u"cutin"));
    RectF square{100, 100, 200, 200};
    Sprite3D_setDestRect(r.marker, &square);
    Sprite3D_setColor(r.marker, 0xFFFFFFFF);
    FrameLayer_SetVisible(r.marker, 1);
  }
  if (VarneSystem_isWaitingClick() && !r.done) VarneSystem_advanceMessage();
  if (r.done || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheWindowGoesUnderTheMaskAndTheSceneShakes) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  EffectsRun run;
  g_effects = &run;
  // Masks are the game's pictures under data\picture\mask\ (the presentation's media paths are
  // not built yet).
  auto masks = [] {
    AdvServices adv = AdvServices_get();
    adv.MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
      *path = u"data\\picture\\mask\\" + std::u16string(name) + u".png";
      return fs::exists(fs::path("data/picture/mask") / (Text_ToUtf8(name) + ".png"));
    };
    AdvServices_set(&adv);
  };
  EXPECT_EQ(RunGame(EffectsPass, masks), 0);
  g_effects = nullptr;
  EXPECT_TRUE(run.done);

  // The dissolve that brought the window in: the one that changed the window's middle most.
  struct Probe {
    int x, y;  // design units
    double oldWeight;
  } probes[] = {{512, 560, 0.43}, {950, 560, 0.86}};
  auto change = [](const Dissolve& d, const Probe& p, int* channel) {
    size_t at = size_t(d.after.y(p.y)) * d.after.width + size_t(d.after.x(p.x));
    int most = 0;
    for (int sh : {0, 8, 16}) {
      int v = std::abs(int((d.after.px[at] >> sh) & 255) - int((d.before.px[at] >> sh) & 255));
      if (v > most) most = v, *channel = sh;
    }
    return most;
  };
  const Dissolve* window = nullptr;
  int best = 0;
  for (const Dissolve& d : run.dissolves) {
    int channel = 0;
    if (d.middle.px.empty() || d.after.px.empty() || d.before.px.empty()) continue;
    if (int c = change(d, probes[0], &channel); c > best) best = c, window = &d;
  }
  ASSERT_NE(window, nullptr) << run.dissolves.size() << " dissolves ran";
  ASSERT_GT(best, 30) << "the window's going changes its middle";
  EXPECT_NEAR(window->middleElapsed, 500, 17);
  // Half way, a point's old picture (the window) weighs clamp(2 - 2 x 0.5 - m): the mask's grey m
  // is 0.57 at the window's middle and 0.14 at its right end (center1 is white in the centre,
  // black at the corners).
  double shown[2] = {};
  for (int i = 0; i < 2; i++) {
    const Probe& p = probes[i];
    int channel = 0;
    ASSERT_GT(change(*window, p, &channel), 30) << "the window's going changes the point at " << p.x << "," << p.y;
    size_t at = size_t(window->middle.y(p.y)) * window->middle.width + size_t(window->middle.x(p.x));
    int va = int((window->before.px[at] >> channel) & 255), vm = int((window->middle.px[at] >> channel) & 255),
        vb = int((window->after.px[at] >> channel) & 255);
    shown[i] = double(vm - vb) / double(va - vb);  // how much of the window still shows
    EXPECT_NEAR(shown[i], p.oldWeight, 0.1) << "at " << p.x << "," << p.y << ": " << va << " " << vm << " " << vb;
  }
  EXPECT_LT(shown[0] + 0.2, shown[1]) << "the middle is further on than the right end";

  // Every shaken frame shows the square moved by the shake's offset, within 2 pixels.
  ASSERT_GE(run.stillTop, 0) << "the square seen unshaken";
  ASSERT_GE(run.shaken.size(), 20u);
  double scale = double(run.stillBottom + 1 - run.stillTop) / 100;  // pixels per design unit
  float largest = 0;
  for (auto [offset, top] : run.shaken) {
    EXPECT_NEAR(top, run.stillTop + offset * scale, 2) << "offset " << offset;
    largest = std::max(largest, std::abs(offset));
  }
  EXPECT_GT(largest, 15) << "the shake reaches close to its amp of 20";
}

}  // namespace

// The prologue's sounds, mixed on the null device while the game runs headless on the fake
// clock, measured over windows of 50 ms of the left output: the music (master 50, BGM 80 in the
// game's ini: kind volume 40, -14.4 dB) before the humming starts; the humming (a 2500 Hz tone,
// measured at that frequency alone) silent 0.3 s after Hanako's voice starts and back 1 s after
// the narrator's voice ends; and Hanako's voice fading out over 300 ms as the narrator's starts
// (read from the mixer's entry of her voice, which the output cannot tell from the narrator's).
namespace {

constexpr int kWindow = kAudioOutputRate / 20;  // 50 ms of output frames

struct SoundRun {
  HangLimit limit;
  uint32_t start = 0, rendered = 0;  // fake milliseconds: the first pass, and mixed so far
  std::vector<int16_t> left;
  std::vector<uint32_t> voiceStarts, voiceEnds;  // times the voice channel began or stopped playing
  std::vector<std::string> voices;
  uint32_t bgvStart = 0;
  bool playing = false;
  Resource* voice = nullptr;  // the voice channel's sound at the last pass
  int passes = 0, clicks = 0;
  uint32_t firstVoiceEnd = 0;  // Hanako's voice: the fade of its entry ended
  std::vector<std::pair<uint32_t, int>> firstVoiceFade;  // (time, volume) while it fades
  bool done = false;
};
SoundRun* g_sound = nullptr;

// Mixes the output up to the clock, 10 ms at a time, with a mixer pass before each step.
void RenderSound() {
  SoundRun& r = *g_sound;
  if (!r.passes) return;
  const uint32_t now = Timer_GetTime() - r.start;
  std::vector<int16_t> step(2 * kAudioMixStepFrames);
  for (; r.rendered + 10 <= now; r.rendered += 10) {
    if (!r.bgvStart && Bgv_IsRunning()) r.bgvStart = r.rendered;
    // A new sound on the channel is a voice starting (the next one may take over within a pass).
    const bool playing = SoundChannel_IsPlaying(9);
    Resource* voice = SoundChannel_Get(9).resource;
    if (playing && (!r.playing || voice != r.voice)) {
      r.voiceStarts.push_back(r.rendered);
      r.voices.push_back(Text_ToUtf8(static_cast<const char16_t*>(Resource_key(voice))));
    }
    if (!playing && r.playing) r.voiceEnds.push_back(r.rendered);
    r.playing = playing;
    r.voice = voice;
    SoundMixer_RunPass();
    for (const SoundMixerEntry& e : SoundMixer_Entries()) {
      const std::string file = Text_ToUtf8(static_cast<const char16_t*>(Resource_key(e.resource)));
      if (file.find("hanako_001") != std::string::npos && e.fadeMode == SOUND_FADE_STOP)
        r.firstVoiceFade.push_back({r.rendered, e.volume});
    }
    AudioNull_Render(step.data(), kAudioMixStepFrames);
    for (int i = 0; i < kAudioMixStepFrames; ++i) r.left.push_back(step[size_t(2 * i)]);
    TimeEvent_Pump();
  }
}

// The game's sleeps move the clock in steps of 10 ms at most, the sound following each step.
void SoundSleep(uint32_t ms, void* context) {
  auto* clock = static_cast<FakeTime*>(context);
  for (uint32_t step; ms > 0; ms -= step) {
    step = std::min<uint32_t>(ms, 10);
    clock->advance(step);
    if (g_sound) RenderSound();
  }
}

void SoundPass() {
  SoundRun& r = *g_sound;
  if (r.passes++ == 0) r.start = Timer_GetTime();
  const uint32_t now = Timer_GetTime() - r.start;
  RenderSound();
  // The clicks: the first line after half a second; Hanako's line one second into her voice;
  // the narrator's line 1.5 s after his voice ended; then the run ends.
  if (VarneSystem_isWaitingClick()) {
    const bool advance = (r.clicks == 0 && r.bgvStart && now > r.bgvStart + 500) ||
                         (r.clicks == 1 && r.voiceStarts.size() == 1 && now > r.voiceStarts[0] + 1000) ||
                         (r.clicks == 2 && r.voiceStarts.size() == 2 && !r.playing && now > r.voiceEnds.back() + 1500);
    if (advance) {
      ++r.clicks;
      VarneSystem_advanceMessage();
    }
    if (r.clicks == 3) r.done = true;
  }
  if (r.done || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

double Rms(const std::vector<int16_t>& s, size_t from) {
  double sum = 0;
  for (size_t i = from; i < from + kWindow && i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / kWindow);
}

// The amplitude of one frequency over a window (Goertzel).
double ToneAt(const std::vector<int16_t>& s, size_t from, double hz) {
  const double w = 2 * M_PI * hz / kAudioOutputRate;
  double re = 0, im = 0;
  for (size_t i = 0; i < size_t(kWindow) && from + i < s.size(); ++i) {
    re += s[from + i] * std::cos(w * double(i));
    im += s[from + i] * std::sin(w * double(i));
  }
  return 2 * std::hypot(re, im) / kWindow;
}

size_t At(uint32_t ms) { return size_t(ms) * kAudioOutputRate / 1000; }
double Db(double ratio) { return 20 * std::log10(ratio); }

TEST_F(SampleGame, ThePrologueSoundsAtTheirVolumesAndDucks) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  // The music file's own level, decoded (mono, as the device feeds both outputs).
  std::ifstream in(game / "data/bgm/01.ogg", std::ios::binary);
  const std::vector<int16_t> decoded = soundtest::DecodeAll(std::string((std::istreambuf_iterator<char>(in)), {}));
  ASSERT_FALSE(decoded.empty());
  double sum = 0;
  for (int16_t v : decoded) sum += double(v) * v;
  const double fileRms = std::sqrt(sum / double(decoded.size()));

  SoundRun run;
  g_sound = &run;
  Clock_setSource([](void* c) { return static_cast<FakeTime*>(c)->now(); }, &clock, SoundSleep);
  Window_SetSleepHook(SoundSleep, &clock);
  EXPECT_EQ(RunGame(SoundPass), 0);
  g_sound = nullptr;
  std::string times;
  for (uint32_t t : run.voiceStarts) times += " start " + std::to_string(t);
  for (uint32_t t : run.voiceEnds) times += " end " + std::to_string(t);
  ASSERT_TRUE(run.done) << "clicks " << run.clicks << times;
  ASSERT_EQ(run.voices.size(), 2u);
  EXPECT_NE(run.voices[0].find("hanako_001"), std::string::npos);
  EXPECT_NE(run.voices[1].find("narration_001"), std::string::npos);

  // The music alone, from its start to the humming's (found in the output: a frame of the game
  // may span more than a window, so the pass that saw the humming start may come late).
  size_t musicStart = 0;
  while (musicStart < run.left.size() && Rms(run.left, musicStart) < 100) musicStart += kWindow;
  size_t humStart = musicStart;
  while (humStart < run.left.size() && ToneAt(run.left, humStart, 2500) < 100) humStart += kWindow;
  int windows = 0;
  for (size_t at = musicStart + kWindow; at + kWindow < humStart; at += kWindow, ++windows)
    EXPECT_NEAR(Db(Rms(run.left, at) / fileRms), -14.4, 0.5) << "at " << at * 1000 / kAudioOutputRate << " ms";
  EXPECT_GE(windows, 10);

  // The humming: its level before Hanako's voice, silent 0.3 s after the voice starts, back
  // 1 s after the narrator's voice ends.
  const double hum = ToneAt(run.left, At(run.voiceStarts[0]) - 2 * kWindow, 2500);
  EXPECT_GT(hum, 100);
  EXPECT_LT(ToneAt(run.left, At(run.voiceStarts[0] + 300), 2500), hum * 0.1);
  EXPECT_NEAR(Db(ToneAt(run.left, At(run.voiceEnds.back() + 1050), 2500) / hum), 0.0, 1.0) << times;

  // Hanako's voice fades out over 300 ms from the narrator's start, falling steadily.
  ASSERT_FALSE(run.firstVoiceFade.empty());
  const uint32_t fadeStart = run.firstVoiceFade.front().first, fadeEnd = run.firstVoiceFade.back().first;
  EXPECT_NEAR(int(fadeStart), int(run.voiceStarts[1]), 20);
  EXPECT_NEAR(int(fadeEnd - fadeStart), 290, 20);
  for (size_t i = 1; i < run.firstVoiceFade.size(); ++i)
    EXPECT_LE(run.firstVoiceFade[i].second, run.firstVoiceFade[i - 1].second);
}

}  // namespace

// The window's buttons at the first click wait, through the window's pointer input: over
// qsave_btn its over picture shows, and its hint has faded in after 0.5 s; a click on auto_chk
// turns auto mode on and the button shows its "on" picture, with the pointer over it and after
// the pointer left (at a click wait: the auto mode may go on meanwhile through the window's
// dissolve and the shake to the next line).
namespace {

constexpr uint32_t kOffColour = 0x5070A0, kOverColour = 0xE0B040, kOnColour = 0x40A060, kOnOverColour = 0x80E090;
constexpr uint32_t kHintColour = 0xF0F0F0;
// Points of the frame document: points of the two buttons left of their labels, and a point of
// qsave's hint left of its words.
constexpr float kQsaveX = 623, kAutoX = 799, kButtonY = 434, kHintX = 594, kHintY = 411;

struct ButtonRun {
  HangLimit limit;
  FrameLayer* probe = nullptr;
  int passes = 0;
  int waitedFrames = 0;
  int step = 0;
  uint32_t stepAt = 0;
  uint32_t qsaveBefore = 0, qsaveOver = 0, hintEarly = 0, hint = 0, autoOnOver = 0, autoOn = 0;
  bool autoMode = false;
  bool done = false;
};
ButtonRun* g_buttons = nullptr;

// Where a point of the message frame's document is drawn: its pixel in the back buffer, through
// the layers and the camera of the frame's buttons.
bool FramePoint(float x, float y, int* px, int* py) {
  FrameLayer* button = SVGLayer2_getElementLayer(VarneMessage_getFrame(Cutin2_getMessage()), 1020);
  if (!button) return false;
  D3DXMATRIX world, view, projection, all;
  FrameLayer_worldMatrix(button, &world);
  FrameLayer_getCameraMatrices(button->camera, &projection, &view);
  D3DXMatrixMultiply(&all, &world, &view);
  D3DXMatrixMultiply(&all, &all, &projection);
  D3DXVECTOR3 p = {x, y, 0}, ndc;
  D3DXVec3TransformCoord(&ndc, &p, &all);
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  *px = int((ndc.x + 1) / 2 * float(w));
  *py = int((1 - ndc.y) / 2 * float(h));
  return true;
}

// The colour (0xRRGGBB) of a point of the frame document in the last presented frame.
bool ColourAt(float x, float y, uint32_t* out) {
  GameShot s;
  int px = 0, py = 0;
  if (!FramePoint(x, y, &px, &py) || !LastShot(&s) || px < 0 || py < 0 || uint32_t(px) >= s.width ||
      uint32_t(py) >= s.height)
    return false;
  *out = s.px[size_t(py) * s.width + size_t(px)] & 0xFFFFFF;
  return true;
}

// The pointer to a point of the frame document, in the window's own coordinates.
void PointerTo(float x, float y, bool click = false) {
  uint32_t w = 0, h = 0;
  WndRect dst{};
  int fx = 0, fy = 0;
  if (!Headless_LastFrame(nullptr, &w, &h, &dst) || !w || !h || !FramePoint(x, y, &fx, &fy)) return;
  int nx = dst.left + int(int64_t(fx) * (dst.right - dst.left) / w);
  int ny = dst.top + int(int64_t(fy) * (dst.bottom - dst.top) / h);
  Headless_MouseMove(nx, ny);
  if (!click) return;
  Headless_Button(0, true, nx, ny);
  Headless_Button(0, false, nx, ny);
}

bool GameNear(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
  return true;
}

// Every frame: one step of the run once the time it waits for has passed.
void ButtonProbeTimer(FrameLayer*, FrameLayerTimer*) {
  ButtonRun& r = *g_buttons;
  r.waitedFrames = VarneSystem_isWaitingClick() ? r.waitedFrames + 1 : 0;
  uint32_t since = Timer_GetTime() - r.stepAt;
  auto next = [&r] {
    r.stepAt = Timer_GetTime();
    ++r.step;
  };
  switch (r.step) {
    case 0:  // the first click wait, its window settled
      if (r.waitedFrames >= 30 && ColourAt(kQsaveX, kButtonY, &r.qsaveBefore)) {
        PointerTo(kQsaveX, kButtonY);
        next();
      }
      break;
    case 1:
      if (since >= 100 && ColourAt(kQsaveX, kButtonY, &r.qsaveOver) && ColourAt(kHintX, kHintY, &r.hintEarly)) next();
      break;
    case 2:
      if (since >= 500 && ColourAt(kHintX, kHintY, &r.hint)) {
        PointerTo(kAutoX, kButtonY);
        next();
      }
      break;
    case 3:  // a click once the pointer rests on the button, as a player's does
      if (since >= 100) {
        PointerTo(kAutoX, kButtonY, true);
        next();
      }
      break;
    case 4:
      if (VarneSystem_isAutoMode() && since >= 100 && ColourAt(kAutoX, kButtonY, &r.autoOnOver)) {
        r.autoMode = true;
        PointerTo(300, 200);
        next();
      }
      break;
    case 5:
      if (since >= 100 && r.waitedFrames >= 10 && ColourAt(kAutoX, kButtonY, &r.autoOn)) {
        r.done = true;
        next();
        Headless_ClickCloseBox();
      }
      break;
    default: break;
  }
}

void ButtonPass() {
  ButtonRun& r = *g_buttons;
  ++r.passes;
  if (!r.probe) r.probe = SampleGame::FrameProbe(u"BUTTONPROBE", 79, ButtonProbeTimer);
  if (r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheWindowsButtonsShowThePointerAndTheirState) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  ButtonRun run;
  g_buttons = &run;
  EXPECT_EQ(RunGame(ButtonPass), 0);
  g_buttons = nullptr;
  ASSERT_TRUE(run.done) << "stopped at step " << run.step;
  EXPECT_TRUE(GameNear(run.qsaveBefore, kOffColour)) << std::hex << run.qsaveBefore;
  EXPECT_TRUE(GameNear(run.qsaveOver, kOverColour)) << std::hex << run.qsaveOver;
  EXPECT_FALSE(GameNear(run.hintEarly, kHintColour)) << "the hint is still fading in: " << std::hex << run.hintEarly;
  EXPECT_TRUE(GameNear(run.hint, kHintColour)) << std::hex << run.hint;
  EXPECT_TRUE(run.autoMode);
  EXPECT_TRUE(GameNear(run.autoOnOver, kOnOverColour)) << std::hex << run.autoOnOver;
  EXPECT_TRUE(GameNear(run.autoOn, kOnColour)) << std::hex << run.autoOn;
}

// The player's keys at the first click wait: "H" hides the message window (the window's probe
// shows what lies behind it), a click brings it back; "A" turns auto mode on and its indicator
// fades in, "A" again turns it off and the indicator fades out (read from the indicator's
// layer: its picture is not yet found at its place in the frame).

struct KeyRun {
  HangLimit limit;
  FrameLayer* probe = nullptr;
  int passes = 0, waitedFrames = 0, step = 0;
  uint32_t stepAt = 0;
  Frame shown{}, hidden{}, back{};
  bool hideMode = false, autoMode = false;
  float indicatorOn = -1, indicatorOff = -1;
  bool done = false;
};
KeyRun* g_gameKeys = nullptr;

void GameKey(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

float IndicatorAlpha() {
  FrameLayer* indicator = Cutin2_getAutomode();
  if (!indicator || !(indicator->flags & FL_VISIBLE)) return -1;
  return LayerAnim_get(LayerAnim_props(indicator), u"alpha");
}

void KeyProbeTimer(FrameLayer*, FrameLayerTimer*) {
  KeyRun& r = *g_gameKeys;
  r.waitedFrames = VarneSystem_isWaitingClick() ? r.waitedFrames + 1 : 0;
  uint32_t since = Timer_GetTime() - r.stepAt;
  auto next = [&r] {
    r.stepAt = Timer_GetTime();
    ++r.step;
  };
  switch (r.step) {
    case 0:
      if (r.waitedFrames >= 30 && LastFrame(&r.shown, 0)) {
        GameKey('H');
        next();
      }
      break;
    case 1:
      if (since >= 600 && LastFrame(&r.hidden, 0)) {
        r.hideMode = FrameLayer_modalTop() != nullptr;
        Headless_Button(0, true, kGameClickX, kGameClickY);
        Headless_Button(0, false, kGameClickX, kGameClickY);
        next();
      }
      break;
    case 2:
      if (since >= 600 && LastFrame(&r.back, 0)) {
        GameKey('A');
        next();
      }
      break;
    case 3:  // faded in, and before auto mode's wait has taken the story on
      if (since >= 350) {
        r.indicatorOn = IndicatorAlpha();
        r.autoMode = VarneSystem_isAutoMode();
        next();
      }
      break;
    case 4:  // at the next click wait (keys are not taken under the transition auto mode led to)
      if (r.waitedFrames >= 5) {
        GameKey('A');
        next();
      }
      break;
    case 5:
      if (since >= 600) {
        r.indicatorOff = IndicatorAlpha();
        r.done = true;
        next();
        Headless_ClickCloseBox();
      }
      break;
    default: break;
  }
}

void KeyPass() {
  KeyRun& r = *g_gameKeys;
  ++r.passes;
  if (!r.probe) {
    r.probe = SampleGame::FrameProbe(u"KEYPROBE", 80, KeyProbeTimer);
    Headless_MouseMove(kGameClickX, kGameClickY);
  }
  if (r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, HHidesTheWindowUntilAClickAndAShowsTheAutoIndicator) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  KeyRun run;
  g_gameKeys = &run;
  EXPECT_EQ(RunGame(KeyPass), 0);
  g_gameKeys = nullptr;
  ASSERT_TRUE(run.done) << "stopped at step " << run.step;
  EXPECT_GT(run.shown.text, 100) << "the line shows";
  EXPECT_TRUE(run.hideMode) << "the hide mode waits";
  EXPECT_EQ(run.hidden.text, 0) << "no glyphs where the window was";
  EXPECT_FALSE(GameNear(run.hidden.panel, run.shown.panel)) << std::hex << run.hidden.panel;
  EXPECT_TRUE(GameNear(run.back.panel, run.shown.panel)) << std::hex << run.back.panel << " " << run.shown.panel;
  EXPECT_GT(run.back.text, 100);
  EXPECT_TRUE(run.autoMode);
  EXPECT_GT(run.indicatorOn, 0.99f);
  EXPECT_GE(run.indicatorOff, 0.0f);
  EXPECT_LT(run.indicatorOff, 0.01f);
}

}  // namespace

// The message frame's script makes the click-wait mark blink: at the first click wait, frames a
// quarter of a second apart show the mark at different strengths.
namespace {

// Inside the mark, in design space; the window keeps the design's aspect, so both axes scale
// with the width.
constexpr int kMarkX = 970, kMarkY = 555;

struct MarkRun {
  HangLimit limit;
  int passes = 0;
  uint32_t waitStart = 0;
  std::vector<uint32_t> probes;  // the mark's pixel at 0, 250 and 500 ms into the wait
};
MarkRun* g_mark = nullptr;

void MarkPass() {
  MarkRun& r = *g_mark;
  ++r.passes;
  GameShot shot;
  if (r.probes.size() < 3 && VarneSystem_isWaitingClick() && LastShot(&shot)) {
    uint32_t now = Timer_GetTime();
    if (r.probes.empty()) r.waitStart = now;
    if (now - r.waitStart >= 250u * r.probes.size())
      r.probes.push_back(shot.px[size_t(shot.x(kMarkY)) * shot.width + size_t(shot.x(kMarkX))] & 0xFFFFFF);
  }
  if (r.probes.size() == 3 || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheClickWaitMarkBlinks) {
  MarkRun run;
  g_mark = &run;
  EXPECT_EQ(RunGame(MarkPass), 0);
  g_mark = nullptr;
  ASSERT_EQ(run.probes.size(), 3u);
  // A mark that blinks differs at least between one pair of neighbouring probes (its halves
  // last 0.4 s, so both pairs cannot fall symmetrically about a turn).
  EXPECT_TRUE(run.probes[0] != run.probes[1] || run.probes[1] != run.probes[2])
      << std::hex << run.probes[0] << " " << run.probes[1] << " " << run.probes[2];
  uint32_t brightest = *std::max_element(run.probes.begin(), run.probes.end());
  EXPECT_GT((brightest >> 8) & 255, 0x80u) << "the mark shows over the panel: " << std::hex << brightest;
}

}  // namespace
