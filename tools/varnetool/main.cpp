// varnetool entry point: dispatches to the registered subcommands.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "commands.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace {
// The list is built on first use, so commands can register from static initializers in whatever
// order the source files are initialized.
std::vector<ToolCommand>& Commands() {
  static std::vector<ToolCommand> list;
  return list;
}

int Usage() {
  fprintf(stderr, "usage: varnetool COMMAND ARGS...\ncommands:\n");
  for (const auto& c : Commands()) fprintf(stderr, "  %s\n", c.usage);
  return 2;
}
}  // namespace

// The constant result lets a static variable's initializer make the call.
bool ToolCommand_Register(const ToolCommand& cmd) {
  Commands().push_back(cmd);
  return true;
}

// Binary mode keeps the bytes unchanged; a file that does not open leaves *bytes as it was.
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
  DebugLog_setEnabled(getenv("VARNE_DEBUG") != nullptr);
  if (argc < 2) return Usage();
  // Help is recognized only as the sole argument after the command name.
  bool help = argc == 3 && (strcmp(argv[2], "--help") == 0 || strcmp(argv[2], "-h") == 0);
  for (const auto& c : Commands()) {
    if (strcmp(c.name, argv[1]) != 0) continue;
    if (help) {
      printf("usage: varnetool %s\n", c.usage);
      return 0;
    }
    // Shifted by one, so the command sees its own name as argv[0]; its result becomes the exit
    // status.
    return c.run(argc - 1, argv + 1);
  }
  fprintf(stderr, "varnetool: unknown command %s\n", argv[1]);
  return Usage();
}
