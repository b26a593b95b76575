// The sample game as its program runs it, headless on a fake clock: the built game folder copied
// into a temporary folder (the working directory), the user's folders and the registry store in
// a temporary home, the window system headless.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_time.h"
#include "main/program.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "shell/screens_services.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "system/system_fixture.h"

// Ends a run as a player does: the window's close box.
inline void CloseGame() { Headless_ClickCloseBox(); }

class SampleGame : public ::testing::Test {
protected:
  FakeTime clock{1000};
  std::filesystem::path root, game, user;

  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("varne-sample-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    game = root / "game";
    user = root / "user";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(root / "run");
    std::filesystem::create_directories(user / "home");
    std::filesystem::copy(std::filesystem::path(VARNE_BINARY_DIR) / "game" / "data", game / "data", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::filesystem::path(VARNE_BINARY_DIR) / "game" / "as.ini", game / "as.ini");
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
  }

  void TearDown() override {
    std::filesystem::current_path(oldDir);
    while (!env.empty()) env.pop_back();  // the newest first
    RegStore_SetFile({});
    std::filesystem::remove_all(root);
  }

  // Runs the program as its main does; pass runs once per pass of the main loop, after the
  // system unit's own work of the pass, and fake (when given) changes the tables once the
  // program has set them. The program's exit code.
  static int RunGame(void (*pass)(), void (*fake)() = nullptr) {
    static void (*unitSlot)(void*) = nullptr;
    static void* unitUser = nullptr;
    static void (*each)() = nullptr;
    Program_install();
    // The end question of the close box in the system's own box, which the headless window
    // answers.
    ScreensServices screens = ScreensServices_get();
    screens.MessageBox_show = nullptr;
    ScreensServices_set(&screens);
    if (fake) fake();
    ShellGame table = ShellGame_get();
    unitSlot = table.VarneSystem_updateFrameUI;
    unitUser = table.user;
    each = pass;
    table.VarneSystem_updateFrameUI = [](void*) {
      if (unitSlot) unitSlot(unitUser);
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

  std::vector<std::unique_ptr<EnvVar>> env;
  std::filesystem::path oldDir;
};
