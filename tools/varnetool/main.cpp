// varnetool: developer commands that show a module working. Usage: varnetool COMMAND ARGS...
//
// Commands come from the table below and from files that register themselves with
// VARNETOOL_COMMAND (commands.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/debug_log.h"
#include "platform/text.h"
#include "commands.h"

int GfxDemoCommand(int argc, char** argv);
int RunCommand(int argc, char** argv);

namespace {
const ToolCommand commands[] = {
    {"gfx-demo", "gfx-demo OUT.png        draw the 3D device's test scene headless", GfxDemoCommand},
    {"run", "run PROGRAM [LABEL] [--result NATIVE=V,V..] [--echo NATIVE] [--calls N]  run a program image headless, tracing native calls",
     RunCommand},
};

std::vector<ToolCommand>& Registered() {
  static std::vector<ToolCommand> list;
  return list;
}

int Usage() {
  fprintf(stderr, "usage: varnetool COMMAND ARGS...\ncommands:\n");
  for (const auto& c : commands) fprintf(stderr, "  %s\n", c.usage);
  for (const auto& c : Registered()) fprintf(stderr, "  %s\n", c.usage);
  return 2;
}
}  // namespace

bool ToolCommand_Register(const ToolCommand& cmd) {
  Registered().push_back(cmd);
  return true;
}

bool Tool_ReadFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Tool_Print(const std::u16string& text) {
  std::string utf8 = Text_ToUtf8(text);
  fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int main(int argc, char** argv) {
  DebugLog_setEnabled(std::getenv("VARNE_DEBUG") != nullptr);
  if (argc < 2) return Usage();
  for (const auto& c : commands)
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  for (const auto& c : Registered())
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  fprintf(stderr, "varnetool: unknown command %s\n", argv[1]);
  return Usage();
}
