// varnetool: developer commands that show a module working. Usage: varnetool COMMAND ARGS...
#include <cstdio>
#include <cstring>

int GfxDemoCommand(int argc, char** argv);
int SquirrelCommand(int argc, char** argv);

namespace {
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command name
  const char* usage;
};
const Command commands[] = {
    {"gfx-demo", GfxDemoCommand, "gfx-demo OUT.png   draw the 3D device's test scene headless"},
    {"sq", SquirrelCommand, "sq FILE            run a document script (print to stdout)"},
};
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2)
    for (const Command& c : commands)
      if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: varnetool COMMAND ...\n");
  for (const Command& c : commands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}
