// Runs a program from a test (the tools the build makes) and waits for it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// args[0] is the program: a path, or a name looked up on PATH. Its stdout and stderr go to the files named (both to one file
// when the names are equal), else where the test's own go. The exit status, or -1 when it could
// not run or did not exit; `usage`, when given, gets what the program used (its peak resident
// memory in ru_maxrss, KiB).
inline int RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "",
                      const std::string& stderrPath = "", rusage* usage = nullptr) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stderrPath.empty() && stderrPath == stdoutPath)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage used{};
  if (wait4(pid, &status, 0, &used) < 0) return -1;
  if (usage) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same on a "full disk": the program may write at most `fileBytes` bytes into any file
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that a longer write fails as on a full disk). Its
// stdout and stderr come back through a pipe, which the limit does not touch.
inline int RunProgramOnFullDisk(const std::vector<std::string>& args, long fileBytes, std::string* output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{rlim_t(fileBytes), rlim_t(fileBytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) output->append(buffer, size_t(got));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
