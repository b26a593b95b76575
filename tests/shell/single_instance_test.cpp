// Two varne processes: the second start ends at once with 0, saying why on standard error and
// nothing else (debug lines reach it only under VARNE_DEBUG); after the first is killed (kill -9)
// a new start is not blocked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "script/program.h"
#include "script/script_io.h"
#include "script/vm.h"

namespace fs = std::filesystem;

namespace {

// Starts varne in a game folder (a link to the program beside data\system\exec.dat) on the
// headless backend; its standard error goes to the file when one is named. `debug` sets
// VARNE_DEBUG for it.
pid_t StartVarne(const fs::path& game, const fs::path& errors = {}, bool debug = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.c_str()) != 0) _exit(99);
    if (!errors.empty() && !freopen(errors.c_str(), "w", stderr)) _exit(97);
    setenv("VARNE_WINDOW", "headless", 1);
    if (debug) setenv("VARNE_DEBUG", "1", 1);
    else unsetenv("VARNE_DEBUG");
    execl("./varne", "varne", static_cast<char*>(nullptr));
    _exit(98);
  }
  return pid;
}

// A program image whose label "main" only stops: the program then idles in its main loop.
void WriteIdleProgram(const fs::path& file) {
  Program* program = Program_New(0, 0, 0);
  program->code = {OP_STOP};
  program->codeSize = 1;
  Program_AddLabel(program, u"main", 0);
  MemoryOut out;
  ASSERT_TRUE(Program_Write(program, nullptr, nullptr, out));
  Program_Free(program);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.bytes().data()), std::streamsize(out.bytes().size()));
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// True once some process holds the single-instance lock (bounded wait).
bool LockIsHeld() {
  for (int i = 0; i < 1000; ++i) {
    if (!SingleInstance_Acquire(u"IDDML_SLU")) return true;
    SingleInstance_Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Process, SecondInstanceEndsAtOnceAndAKilledFirstDoesNotBlock) {
  fs::path root = fs::temp_directory_path() / ("varne-instance-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "game" / "data" / "system");
  fs::create_directories(root / "run");
  WriteIdleProgram(root / "game" / "data" / "system" / "exec.dat");
  fs::create_symlink(fs::path(VARNE_BINARY_DIR) / "src" / "varne", root / "game" / "varne");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);

  pid_t first = StartVarne(root / "game");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(LockIsHeld());

  pid_t second = StartVarne(root / "game", root / "second.txt");
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text = ReadAll(root / "second.txt");
  EXPECT_NE(text.find("the game is already running"), std::string::npos) << text;
  EXPECT_EQ(text, "varne: the game is already running\n");  // no debug line of its start-up

  pid_t debugged = StartVarne(root / "game", root / "debugged.txt", true);
  ASSERT_EQ(waitpid(debugged, &status, 0), debugged);
  std::string debugText = ReadAll(root / "debugged.txt");
  EXPECT_NE(debugText.find("the game is already running"), std::string::npos) << debugText;
  EXPECT_GT(debugText.size(), text.size()) << "VARNE_DEBUG shows the start-up's debug lines";

  kill(first, SIGKILL);
  waitpid(first, &status, 0);
  pid_t third = StartVarne(root / "game");
  EXPECT_TRUE(LockIsHeld());
  EXPECT_EQ(waitpid(third, &status, WNOHANG), 0);  // still running: it took the lock
  kill(third, SIGKILL);
  waitpid(third, &status, 0);

  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(root);
}

}  // namespace
