// The running program on the headless backend: the time from start to the first presented
// frame, and the CPU it uses while idle with nothing to draw (frames that are not due sleep
// 1 ms; presents are paced to 60 Hz). Each iteration forks a child that runs the program's
// entry, wired as the composition root wires it, in a temporary game folder; its scenario is
// an empty program, so nothing but the frame loop runs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "main/program.h"
#include "platform/window/headless.h"
#include "shell/app.h"
#include "shell/shell_game.h"

namespace fs = std::filesystem;

namespace {

// The pipe to the parent, written once the first frame was presented.
int g_notifyFd = -1;

void NotifyAfterFirstFrame(void*) {
  if (g_notifyFd < 0 || Headless_PresentCount() == 0) return;
  char c = 1;
  if (write(g_notifyFd, &c, 1) < 0) {
  }
  close(g_notifyFd);
  g_notifyFd = -1;
}

fs::path GameFolder() {
  fs::path dir = fs::temp_directory_path() / ("varne-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "data" / "system");
  fs::create_directories(dir / "run");
  std::ofstream(dir / "data" / "system" / "exec.dat") << "program";
  std::ofstream(dir / "varne") << "";  // the program file: the folder is the game folder
  return dir;
}

pid_t StartChild(const fs::path& dir, int* readFd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (chdir(dir.c_str()) != 0) _exit(1);
    setenv("VARNE_WINDOW", "headless", 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // The set-up writes InstallDir and makes the user's folders: keep them in the temporary
    // folder too.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data-home").c_str(), 1);
    g_notifyFd = fds[1];
    Program_install();
    ShellGame game = ShellGame_get();
    game.Scenario_load = [](void*, const char16_t*) { return true; };  // an empty program
    game.VarneSystem_updateFrameUI = NotifyAfterFirstFrame;
    ShellGame_set(&game);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    _exit(App_main(1, argv));
  }
  close(fds[1]);
  *readFd = fds[0];
  return pid;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  fs::path dir = GameFolder();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int fd = -1;
    pid_t pid = StartChild(dir, &fd);
    char c;
    if (read(fd, &c, 1) != 1) state.SkipWithError("no frame");
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    close(fd);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleCpu(benchmark::State& state) {
  fs::path dir = GameFolder();
  double cpuPercent = 0;
  for (auto _ : state) {
    int fd = -1;
    pid_t pid = StartChild(dir, &fd);
    char c;
    if (read(fd, &c, 1) != 1) state.SkipWithError("no frame");
    close(fd);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    struct rusage usage {};
    wait4(pid, nullptr, 0, &usage);
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    cpuPercent = 100.0 * cpu / wall;  // start-up included: an upper bound
  }
  state.counters["cpu_percent"] = cpuPercent;
  fs::remove_all(dir);
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
