// The sample game (build/game) run as the program runs it, headless on a fake clock, with the
// user's folders in a temporary home: once the story stands at its first click wait, the test's
// body runs inside that pass of the main loop, with the whole engine as the program composes
// it; then the program ends. The body drives screens directly (their show and close steps) and
// steps frames with Frames(); Press() posts a key to the window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "common/fake_time.h"
#include "common/hang_limit.h"
#include "common/sound_world.h"
#include "common/title_skip.h"
#include "frame_driver.h"
#include "main/program.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace screentest {

namespace fs = std::filesystem;

struct GameBody {
  std::function<void()> body;
  std::function<void()> fake;  // changes the tables once the program set them
  bool ran = false;
  bool endOnRestart = false;  // the next pass ends the run (the body jumped, restarting the loop)
  HangLimit limit;
  void (*unitSlot)(void*) = nullptr;
  void* unitUser = nullptr;
  FakeTime* clock = nullptr;
};

inline GameBody& Body() {
  static GameBody b;
  return b;
}

class ScreenGame : public ::testing::Test {
protected:
  static constexpr uint32_t kCoarseFrameMs = 100;
  FakeTime clock{1000};
  fs::path root, game, user;

  void SetUp() override {
    root = fs::temp_directory_path() / ("varne-screens-" + std::to_string(getpid()));
    fs::remove_all(root);
    game = root / "game";
    user = root / "user";
    fs::create_directories(game);
    fs::create_directories(root / "run");
    fs::create_directories(user / "home");
    fs::copy(fs::path(VARNE_BINARY_DIR) / "game" / "data", game / "data", fs::copy_options::recursive);
    fs::copy_file(fs::path(VARNE_BINARY_DIR) / "game" / "as.ini", game / "as.ini");
    std::ofstream(game / "varne").put('\n');
    oldDir = fs::current_path();
    fs::current_path(game);
    env.push_back(std::make_unique<EnvVar>("VARNE_WINDOW", "headless"));
    env.push_back(std::make_unique<EnvVar>("XDG_RUNTIME_DIR", (root / "run").string()));
    env.push_back(std::make_unique<EnvVar>("HOME", (user / "home").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", (user / "config").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_DATA_HOME", (user / "data").string()));
    RegStore_SetFile({});
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    Body() = GameBody{};
  }

  void TearDown() override {
    fs::current_path(oldDir);
    while (!env.empty()) env.pop_back();
    RegStore_SetFile({});
    fs::remove_all(root);
  }

  // Sets keys of section [SYSTEM] in the copied game's engine ini (before Run): "KEY=VALUE"
  // lines, each replacing the key's line when there is one.
  void SetSystemKeys(const std::vector<std::string>& lines) {
    fs::path ini = game / "data" / "system" / "varne.ini";
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const std::string& line : lines) {
      std::string key = line.substr(0, line.find('=') + 1);
      size_t at = text.find("\n" + key);
      if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
      size_t section = text.find("[SYSTEM]");
      text.insert(text.find('\n', section) + 1, line + "\r\n");
    }
    std::ofstream(ini, std::ios::binary) << text;
  }

  // Runs the game; the body runs once at the first click wait. False when it never ran.
  bool Run(std::function<void()> body, std::function<void()> fake = nullptr) {
    GameBody& b = Body();
    b.body = std::move(body);
    b.fake = std::move(fake);
    // The start of the story up to its first click wait is only the way to the body: its frames
    // come kCoarseFrameMs of game time apart. The body's own frames come at the display's rate.
    b.clock = &clock;
    clock.setStride(kCoarseFrameMs);
    Program_install();
    TitleSkip_install();
    if (b.fake) b.fake();
    ShellGame table = ShellGame_get();
    b.unitSlot = table.VarneSystem_updateFrameUI;
    b.unitUser = table.user;
    table.VarneSystem_updateFrameUI = [](void*) {
      GameBody& g = Body();
      if (g.unitSlot) g.unitSlot(g.unitUser);
      if (g.ran && g.endOnRestart) App_exit();
      if (!g.ran && VarneSystem_isWaitingClick()) {
        g.ran = true;
        g.clock->setStride(0);
        g.body();
        App_exit();
      }
      if (g.limit.reached()) App_exit();
    };
    ShellGame_set(&table);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    App_main(1, argv);
    Program_uninstall();
    clock.setStride(0);
    return b.ran;
  }

 public:
  // For a body whose fades and waits only lead to the states it checks afterwards (no check looks
  // at a frame on the way): from here on the engine's frames come kCoarseFrameMs of game time
  // apart (those of Frames() excepted).
  static void CoarseFrames() { Body().clock->setStride(kCoarseFrameMs); }

  // Frames of the engine: pending messages delivered, then one frame step each, at the display's
  // rate even in coarse frames: the window's timer steps a frame of its own once a frame is late
  // (66 ms), which every coarse frame is, so its messages would never stop coming.
  static void Frames(int n) {
    FakeTime* clock = Body().clock;
    uint32_t stride = clock ? clock->stride() : 0;
    if (clock) clock->setStride(0);
    for (int i = 0; i < n; ++i) {
      WinMsg msg;
      while (Window_PeekMessage(&msg, true)) Window_Dispatch(&msg);
      App_frameStep();
    }
    if (clock) clock->setStride(stride);
  }
  // A modal loop such as a screen runs in, stepped for at most `frames` frames (pending messages
  // delivered first): the result a screen ended it with (App_EndModal, also before the loop
  // began), or kNoModalEnd when nothing ended it.
  static constexpr int kNoModalEnd = INT_MIN;
  static int ModalEnd(int frames) {
    static int left;
    left = frames;
    return App_RunModal([](int* result) {
      if (left-- > 0) return 0;
      *result = kNoModalEnd;
      return 1;
    });
  }
  static void Press(uint32_t vk) {
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
    Frames(1);
  }

  // The last presented frame, read in back-buffer pixels (1280 x 720 stretched over it).
  static uint32_t Pixel(int x, int y) {
    uint32_t w = 0, h = 0, argb = 0;
    WndRect dst;
    if (!Headless_LastFrame(nullptr, &w, &h, &dst) || w == 0 || h == 0) return 0;
    int fx = int(int64_t(x) * w / 1280), fy = int(int64_t(y) * h / 720);
    if (!Headless_LastFramePixel(uint32_t(fx), uint32_t(fy), &argb)) return 0;
    return argb & 0xFFFFFF;
  }

protected:
  std::vector<std::unique_ptr<EnvVar>> env;
  fs::path oldDir;
};

// Whether two colours (0xRRGGBB) agree within tolerance in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift : {0, 8, 16}) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// Steps that run inside frames (also inside a screen's modal loop, where the main loop's passes
// stop): each waits its frames, then (when it has one) until `ready` holds, for work the loader
// threads do in their own time (a condition that never holds fails the test at the wall-clock
// limit); then runs its action. StartScript makes the layer whose timer runs them, once per
// frame, and empties the script.
struct Step {
  int frames;
  std::function<void()> action;
  std::function<bool()> ready = nullptr;
  std::optional<HangLimit> limit = std::nullopt;  // from the first look at `ready`
};
inline std::deque<Step>& Script() {
  static std::deque<Step> steps;
  return steps;
}
inline void ScriptTimer(FrameLayer*, FrameLayerTimer*) {
  if (Script().empty()) return;
  Step& s = Script().front();
  if (s.frames-- > 0) return;
  if (s.ready && !s.ready()) {
    if (!s.limit) s.limit.emplace();
    if (!s.limit->reached()) return;
    ADD_FAILURE() << "a step waited " << HangLimit::kSeconds << " s for its condition";
  }
  auto action = std::move(s.action);
  Script().pop_front();
  action();
}
inline void StartScript() {
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"SCRIPTPROBE", sizeof(u"SCRIPTPROBE"));
  cls.onTimer = ScriptTimer;
  FrameLayer_registerClass(&cls);
  FrameLayer_setTimer(FrameLayer_create(u"SCRIPTPROBE", 75, FrameLayer_getRoot()), 1);
  Script().clear();
}

// A key pressed and released, delivered with the next frame's messages.
inline void Post(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

// A file class that refuses to open ("REFUSING_O"), for saves whose write fails.
inline void RegisterRefusingWriteClass() {
  StreamIOClass refusing{};
  StreamIOClass_setName(refusing, u"REFUSING_O");
  refusing.open = [](const StreamArg&, const char16_t*) -> void* { return nullptr; };
  StreamIO_RegisterClass(refusing);
}

// A file class on a full disk ("FULL_O"): a file opens, but no byte goes in and the close
// fails, so the old file stays as it was.
inline void RegisterFullDiskWriteClass() {
  StreamIOClass full{};
  StreamIOClass_setName(full, u"FULL_O");
  full.open = [](const StreamArg&, const char16_t*) -> void* { return new int(0); };
  full.write = [](void*, const void*, int) { return 0; };
  full.close = [](void* object) {
    delete static_cast<int*>(object);
    return -1;
  };
  StreamIO_RegisterClass(full);
}

// Whether the mixer holds the sample's error sound ("sys_error").
inline bool ErrorSoundHeard() {
  std::vector<std::string> files = SoundWorld::files();
  for (const std::string& f : files)
    if (f.find("error") != std::string::npos) return true;
  return false;
}

// Whether the player was told that a save did not happen, since the asked texts were cleared:
// the error sound and one box saying so (answered by an AnswerBox step).
inline testing::AssertionResult ToldNotSaved() {
  if (!ErrorSoundHeard()) return testing::AssertionFailure() << "no error sound";
  if (AskedTexts().size() != 1) return testing::AssertionFailure() << AskedTexts().size() << " boxes";
  std::string text = Text_ToUtf8(AskedTexts()[0]);
  if (text != "セーブできませんでした。") return testing::AssertionFailure() << "the box said " << text;
  return testing::AssertionSuccess();
}

}  // namespace screentest
