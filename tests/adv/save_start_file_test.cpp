// A save file named on the command line, as the program runs it (headless, on a fake clock): the
// spine hands it to the save files after start-up, and the first frame already shows the saved
// game. The file lies outside the game's folders, as one a player passes to ./run.sh may.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "adv/flow/varne_flows.h"
#include "common/box_answer.h"
#include "common/engine_reset.h"
#include "common/fake_time.h"
#include "common/hang_limit.h"
#include "main/program.h"
#include "platform/paths.h"
#include "platform/window/headless.h"
#include "shell/app.h"
#include "shell/shell_game.h"
#include "adv/save_fixture.h"
#include "system/system_internal.h"

namespace fs = std::filesystem;

namespace {

// Carries what the frame hook sees back to the test body, together with the hook that was there
// before, so that it can still be run. The hook is a plain function pointer and captures nothing,
// so the one instance is a static. The -1 defaults make sure a hook that never ran cannot pass for
// the saved 9 and 101.
struct FirstFrame {
  HangLimit limit;
  int passes = 0;
  int32_t plain = -1;
  int32_t position = -1;
  std::u16string chapter;
  void (*updateFrameUI)(void*) = nullptr;
  void* user = nullptr;
};

class StartFileTest : public ::testing::Test {
protected:
  FakeTime clock{1000};
  fs::path root, game, oldDir;
  std::vector<std::unique_ptr<EnvVar>> env;

  void SetUp() override {
    root = fs::temp_directory_path() / ("varne-start-file-" + std::to_string(getpid()));
    game = root / "game";
    // Clears what an earlier run with the same process id may have left, since create_directories
    // accepts folders that exist and would keep their files.
    fs::remove_all(root);
    fs::create_directories(game / "data/system");
    fs::create_directories(root / "run");
    fs::create_directories(root / "elsewhere");
    std::ofstream(game / "varne").put('\n');
    std::ofstream(game / "data/system/varne.ini") << "[SYSTEM]\r\nBRAND=Varne\r\nTITLE=Start\r\nPRODUCT=HANAKO\r\n";
    std::vector<uint8_t> image = CompileImage(kSaveProgram);
    std::ofstream(game / "data/system/exec.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    oldDir = fs::current_path();
    fs::current_path(game);
    env.push_back(std::make_unique<EnvVar>("VARNE_WINDOW", "headless"));
    env.push_back(std::make_unique<EnvVar>("XDG_RUNTIME_DIR", (root / "run").string()));
    env.push_back(std::make_unique<EnvVar>("HOME", (root / "home").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_CONFIG_HOME", (root / "config").string()));
    env.push_back(std::make_unique<EnvVar>("XDG_DATA_HOME", (root / "data").string()));
    RegStore_SetFile({});
    Headless_ClearBoxes();
  }
  void TearDown() override {
    Headless_ClearBoxes();
    // Leaves the game folder before remove_all deletes it; otherwise the process would go on in a
    // folder that is gone.
    fs::current_path(oldDir);
    while (!env.empty()) env.pop_back();
    RegStore_SetFile({});
    fs::remove_all(root);
  }

  // A save of the game at position 101 with plain 9, written by the program itself at its first
  // frame (the system layer's part and the presentation's with it), then copied outside the game.
  std::string writeSave() {
    // The hook below is a lambda without captures, so what it uses must be static. A static is
    // initialised once, hence the separate assignments that start each call afresh.
    static HangLimit limit;
    limit = HangLimit{};
    static bool saved;
    saved = false;
    static ShellGame original;
    Program_install();
    // Read after Program_install, so the copy holds what that call has set up, and the hook can
    // run the earlier one first.
    original = ShellGame_get();
    ShellGame table = original;
    table.VarneSystem_updateFrameUI = [](void*) {
      if (original.VarneSystem_updateFrameUI) original.VarneSystem_updateFrameUI(original.user);
      if (!saved) {
        // Set before the work, so the save is made on one pass only, even if another pass comes
        // while it runs.
        saved = true;
        VarneSystem_setVar(u"plain", 9);
        VarneSystem_setChapter(u"終章");
        while (QuickJump_getPosition() < 101) QuickJump_step();
        EXPECT_EQ(SaveData_saveSlot(0), 1);
        App_exit();
      }
      if (limit.reached()) App_exit();
    };
    ShellGame_set(&table);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(App_main(1, argv), 0);
    EXPECT_TRUE(saved);
    std::u16string path;
    SaveFile_slotPath(0, &path);
    fs::path copy = root / "elsewhere/start.HANAKOSave";
    fs::copy_file(Text_ToUtf8(path), copy);
    // With slot 0 empty again, the second run cannot take the saved game from there instead of
    // from the copy.
    fs::remove(Text_ToUtf8(path));
    Program_uninstall();
    // Comes between the two runs so that the 9 and 101 seen later are read from the file and not
    // left over in the process.
    Engine_resetForTests();
    return copy.string();
  }
};

TEST_F(StartFileTest, ASaveFileOnTheCommandLineIsLoadedBeforeTheFirstFrame) {
  std::string save = writeSave();
  LogCapture log;
  static FirstFrame frame;
  frame = FirstFrame{};
  Program_install();
  ShellGame table = ShellGame_get();
  frame.updateFrameUI = table.VarneSystem_updateFrameUI;
  frame.user = table.user;
  table.VarneSystem_updateFrameUI = [](void*) {
    if (frame.updateFrameUI) frame.updateFrameUI(frame.user);
    // Later passes only watch the limit. A load that came a frame late would therefore leave wrong
    // values here and fail the test.
    if (frame.passes++ == 0) {
      frame.plain = VarneSystem_getVar(u"plain");
      frame.position = QuickJump_getPosition();
      frame.chapter = VarneSystem_getChapter();
      BoxAnswer() = BoxAnswerState{};
      BoxAnswer_install();  // 'Y' to the end question
      // Comes after the answer is installed, because this click leads to the question.
      Headless_ClickCloseBox();
    }
    if (frame.limit.reached()) App_exit();
  };
  ShellGame_set(&table);
  char name[] = "varne";
  // App_main takes writable, null-terminated strings, so the path is copied into a vector and its
  // terminator added by hand.
  std::vector<char> file(save.begin(), save.end());
  file.push_back('\0');
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(App_main(2, argv), 0);
  Program_uninstall();
  // Reaching the limit also calls App_exit, so the return value alone would not tell an answered
  // question from a run that had to be stopped.
  EXPECT_FALSE(frame.limit.reached()) << "the end question came and was answered";

  EXPECT_TRUE(log.contains(u"loadgame : " + Text_FromUtf8(save) + u"\n"));
  EXPECT_EQ(frame.plain, 9);
  EXPECT_EQ(frame.position, 101);
  EXPECT_EQ(frame.chapter, u"終章");
}

}  // namespace
