// A termination request (SIGTERM) ends the game while a message box is shown: varne started in
// a folder without a scenario shows its error box (SDL2 backend under Xvfb, the box in the
// child process SDL makes for it); SIGTERM then ends the box and the program, which exits as it
// does from the game screen. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/xvfb.h"

namespace fs = std::filesystem;

namespace {

// The first child process of pid, or 0.
pid_t FirstChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = 0;
  return children >> child ? pid_t(child) : 0;
}

// The box's process: a child of the game that is still there a quarter of a second later.
pid_t BoxProcess(pid_t game) {
  pid_t child = FirstChild(game);
  if (!child) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  return FirstChild(game) == child ? child : 0;
}

TEST(Process, ATerminationRequestEndsTheGameWhileAMessageBoxIsShown) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not come up";
  fs::path root = fs::temp_directory_path() / ("varne-terminate-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"game", "run", "home", "config", "data"}) fs::create_directories(root / folder);
  fs::create_symlink(fs::path(VARNE_BINARY_DIR) / "src" / "varne", root / "game" / "varne");

  pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    if (chdir((root / "game").c_str()) != 0) _exit(99);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("VARNE_WINDOW");
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);  // no session bus started for the test
    // The X11 and D-Bus libraries SDL loads keep allocations past exit.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    if (!freopen((root / "said.txt").c_str(), "w", stderr)) _exit(97);
    execl("./varne", "varne", static_cast<char*>(nullptr));
    _exit(98);
  }
  // The box is up once its process is.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t box = 0;
  int status = 0;
  bool reaped = false;
  while (!(box = BoxProcess(game)) && std::chrono::steady_clock::now() < deadline &&
         !(reaped = waitpid(game, &status, WNOHANG) == game))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (box <= 0) {
    if (!reaped) {
      kill(game, SIGKILL);
      waitpid(game, &status, 0);
    }
    std::ifstream saidFile(root / "said.txt");
    std::string said((std::istreambuf_iterator<char>(saidFile)), {});
    fs::remove_all(root);
    FAIL() << "no message box appeared (without the X core fonts SDL cannot draw one); the game said:\n" << said;
  }

  kill(game, SIGTERM);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t ended = 0;
  while ((ended = waitpid(game, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended != game) {
    kill(box, SIGKILL);
    kill(game, SIGKILL);
    waitpid(game, &status, 0);
    fs::remove_all(root);
    FAIL() << "the game did not end on SIGTERM while its message box was shown";
  }
  std::ifstream saidFile(root / "said.txt");
  std::string said((std::istreambuf_iterator<char>(saidFile)), {});
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_NE(kill(box, 0), 0) << "the message box outlived the game";
  fs::remove_all(root);
}

}  // namespace
