// varnec: the scenario tools on the command line. Usage: varnec COMMAND ARGS...
// Each command is one entry of the table below (argv[0] of its arguments is its name).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"

int CompileCommand(int argc, char** argv);
int ConvertCommand(int argc, char** argv);
int BuildCommand(int argc, char** argv);

namespace {
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};
const Command commands[] = {
    {"compile", CompileCommand, "compile SOURCE -o EXEC.dat   compile script source into a program image"},
    {"convert", ConvertCommand, "convert OUTDIR SCENARIO [MACROFILE]   convert scenario text into script source"},
    {"build", BuildCommand,
     "build OUTDIR SCENARIO [MACROFILE] --lib LIBRARY.vx -o EXEC.dat   convert, then compile with the script library"},
};
}  // namespace

int main(int argc, char** argv) {
  DebugLog_setEnabled(std::getenv("VARNE_DEBUG") != nullptr);
  if (argc >= 2)
    for (const Command& c : commands)
      if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: varnec COMMAND ...\n");
  for (const Command& c : commands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}
