// The sample game as its program runs it, headless on a fake clock: the built game folder copied
// into a temporary folder (the working directory), the user's folders and the registry store in
// a temporary home, the window system headless.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "common/box_answer.h"
#include "common/fake_time.h"
#include "common/title_skip.h"
#include "main/program.h"
#include "platform/audio/audio_device.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "system/system_fixture.h"

class SampleGame : public ::testing::Test {
protected:
  FakeTime clock{1000};
  std::filesystem::path root, game, user;

  void SetUp() override {
    CurrentClock() = &clock;
    root = std::filesystem::temp_directory_path() / ("varne-sample-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    game = root / "game";
    user = root / "user";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(root / "run");
    std::filesystem::create_directories(user / "home");
    std::filesystem::copy(std::filesystem::path(VARNE_BINARY_DIR) / "game" / "data", game / "data", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::filesystem::path(VARNE_BINARY_DIR) / "game" / "as.ini", game / "as.ini");
    // The additional stories beside the program, as the game ships them.
    const std::filesystem::path stories = std::filesystem::path(VARNE_BINARY_DIR) / "game" / u8"アナザーストーリー";
    if (std::filesystem::exists(stories))
      std::filesystem::copy(stories, game / u8"アナザーストーリー", std::filesystem::copy_options::recursive);
    std::ofstream(game / "varne").put('\n');  // the game folder holds the program
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(game);
    env.push_back(std::make_unique<EnvVar>("VARNE_WINDOW", "headless"));
    env.push_back(std::make_unique<EnvVar>("XDG_RUNTIME_DIR", (root / "run").string()));
    env.push_back(std::make_unique<EnvVar>("HOME", (user / "home").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", (user / "config").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_DATA_HOME", (user / "data").string()));
    RegStore_SetFile({});
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    BoxAnswer() = BoxAnswerState{};
  }

  void TearDown() override {
    CurrentClock() = nullptr;
    std::filesystem::current_path(oldDir);
    while (!env.empty()) env.pop_back();  // the newest first
    RegStore_SetFile({});
    std::filesystem::remove_all(root);
  }

  // Runs the program as its main does; pass runs once per pass of the main loop, after the
  // system unit's own work of the pass, and fake (when given) changes the tables once the
  // program has set them. The title is passed at once as if its Start had been chosen, unless
  // withTitle asks for the title the player sees. The program's exit code.
  static int RunGame(void (*pass)(), void (*fake)() = nullptr, bool withTitle = false) {
    static void (*unitSlot)(void*) = nullptr;
    static void* unitUser = nullptr;
    static void (*each)() = nullptr;
    Program_install();
    if (!withTitle) TitleSkip_install();
    if (fake) fake();
    ShellGame table = ShellGame_get();
    unitSlot = table.VarneSystem_updateFrameUI;
    unitUser = table.user;
    each = pass;
    table.VarneSystem_updateFrameUI = [](void*) {
      if (unitSlot) unitSlot(unitUser);
      BoxAnswer_install();  // the close box's end question is the game's own box
      each();
    };
    ShellGame_set(&table);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    int code = App_main(1, argv);
    Program_uninstall();
    return code;
  }

  // Paths with the temporary folders written as <game> and <user>.
  std::string Shown(const std::u16string& path) const {
    std::string text = Text_ToUtf8(path);
    for (auto [folder, name] : {std::pair{user.string(), "<user>"}, std::pair{game.string(), "<game>"}}) {
      for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), name);
    }
    return text;
  }

  // Everything below the home, folders with a trailing '/', in sorted order.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
      std::string rel = std::filesystem::relative(entry.path(), user).string();
      files.push_back("<user>/" + rel + (entry.is_directory() ? "/" : ""));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

public:
  // For a stretch of a run whose frames no check looks at (the way to what a case checks, waits
  // that only lead to the states it reads): while on, the engine's frames come kCoarseFrameMs of
  // game time apart instead of at the display's rate, so that stretch draws fewer frames (what
  // the engine times still ends on its own time). Off puts the display's rate back.
  static constexpr uint32_t kCoarseFrameMs = 100;
  static void CoarseFrames(bool on) {
    if (CurrentClock()) CurrentClock()->setStride(on ? kCoarseFrameMs : 0);
  }

  // Headless, the null audio device mixes only when asked, so sounds and movies (a movie plays
  // as long as its sound has not gone out) would stand still: from a pass, once, a layer whose
  // timer (every frame, also inside waits) mixes it up to the engine clock.
  static void SoundFollowsClock() {
    static uint32_t last = 0;
    if (FrameLayer_GetItem(FrameLayer_getRoot(), kSoundClockId)) return;
    if (!FrameLayer_findClass(u"SOUNDCLOCK")) {
      FrameLayerClass cls{};
      std::u16string name = u"SOUNDCLOCK";
      std::copy(name.begin(), name.end(), cls.name);
      cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {
        static std::vector<int16_t> mixed;
        uint32_t now = Clock_now(), ms = std::min<uint32_t>(now - last, 100);
        last = now;
        int frames = int(ms * 441 / 10);
        mixed.resize(size_t(frames) * 2);
        if (frames > 0) AudioNull_Render(mixed.data(), frames);
      };
      FrameLayer_registerClass(&cls);
    }
    last = Clock_now();
    FrameLayer_setTimer(FrameLayer_create(u"SOUNDCLOCK", kSoundClockId, FrameLayer_getRoot()), 0);
  }

  // A layer of a class of its own under the root whose timer runs onTimer every frame, also in
  // the frames of the waits where the main loop's passes stop. Among those are the frames an
  // engine call made from onTimer runs while it waits (the message style waits for its glyphs
  // from the loader threads, a save may wait for its thumbnail): there the timer is not run
  // again, so that a step is never taken a second time inside its own call. How many frames
  // such a wait lasts depends on how fast the loader threads are, so a step taken again would
  // make a run depend on the machine's load.
  static FrameLayer* FrameProbe(const std::u16string& name, int id, void (*onTimer)(FrameLayer*, FrameLayerTimer*)) {
    ProbeBodies()[name] = ProbeBody{onTimer, false};
    if (!FrameLayer_findClass(name.c_str())) {
      FrameLayerClass cls{};
      std::copy(name.begin(), name.end(), cls.name);
      cls.onTimer = [](FrameLayer* layer, FrameLayerTimer* timer) {
        auto found = ProbeBodies().find(layer->cls->name);
        if (found == ProbeBodies().end() || found->second.running) return;
        ProbeBody& body = found->second;
        body.running = true;
        struct Done {
          bool* running;
          ~Done() { *running = false; }  // also when the main loop restarts through this call
        } done{&body.running};
        body.onTimer(layer, timer);
      };
      FrameLayer_registerClass(&cls);
    }
    FrameLayer* probe = FrameLayer_create(name.c_str(), id, FrameLayer_getRoot());
    FrameLayer_setTimer(probe, 1);
    return probe;
  }

protected:
  std::vector<std::unique_ptr<EnvVar>> env;
  std::filesystem::path oldDir;

private:
  static FakeTime*& CurrentClock() {
    static FakeTime* current = nullptr;
    return current;
  }
  static constexpr int kSoundClockId = 77;
  struct ProbeBody {
    void (*onTimer)(FrameLayer*, FrameLayerTimer*);
    bool running;
  };
  static std::map<std::u16string, ProbeBody>& ProbeBodies() {
    static std::map<std::u16string, ProbeBody> bodies;
    return bodies;
  }
};
