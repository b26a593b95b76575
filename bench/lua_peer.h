// What the benchmarks against Lua share: a Lua program run as a fresh process that times itself
// and prints "<result> <seconds>", and the calling thread's processor time.
#pragma once
#include <time.h>

#include <cstdio>
#include <string>

// One run of `command` (a Lua interpreter and a script): the seconds the script measured itself,
// or -1 when it failed or the interpreter is missing; `result` what it computed.
inline double RunLuaCommand(const std::string& command, long long& result) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lld %lf", &result, &seconds) != 2) seconds = -1;
  pclose(pipe);
  return seconds;
}

// The calling thread's processor time in seconds.
inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
