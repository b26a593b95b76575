// The sample game the build makes (build/game) run as a separate process of this program: the
// game folder copied into a temporary folder, and a child that execs this program there with the
// user's folders inside it. Needs VARNE_BINARY_DIR.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The built game copied into a fresh temporary folder named after `name` and this process (with
// its "run" folder); empty, and the state skipped, when the game is not built.
inline std::filesystem::path CopySampleGame(benchmark::State& state, const char* name) {
  namespace fs = std::filesystem;
  fs::path built = fs::path(VARNE_BINARY_DIR) / "game";
  if (!fs::exists(built / "data" / "system" / "exec.dat")) {
    state.SkipWithError("the sample game is not built");
    return {};
  }
  fs::path dir = fs::temp_directory_path() / (std::string("varne-bench-") + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(built, dir, fs::copy_options::recursive);
  fs::create_directories(dir / "run");
  return dir;
}

// Forks a child that execs this program in the game folder dir on the window backend, with the
// user's folders inside dir; the child finds the pipe's write end in the variable fdVariable
// (and the variable flag set, when one is given). The parent keeps the read end.
inline pid_t ExecSelfIn(const std::filesystem::path& dir, const char* fdVariable, int fds[2], const char* window,
                        const char* flag = nullptr) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (chdir(dir.c_str()) != 0) _exit(1);
    setenv(fdVariable, std::to_string(fds[1]).c_str(), 1);
    if (flag) setenv(flag, "1", 1);
    setenv("VARNE_WINDOW", window, 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data-home").c_str(), 1);
    execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return pid;
}
