// varnetool config [GAMEDIR] [--set ITEM VALUE]: the user configuration of a game folder
// (default: the current directory) as the game loads it for the user running the tool: every
// item the configuration screen reads by name, the user strings and the full-screen switch.
// With --set the item takes the value (a number, 0x and hexadecimal digits, or a colour) and the
// configuration is saved as the game saves it at its end, so the next run shows it kept.
//
// Loading makes the save-data code when the registry has none, as the game's first start does;
// the code itself is not shown. Items of the script's own variables need the scenario program
// and are not shown.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "commands.h"
#include "main/program.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/display.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

void Line(const std::u16string& label, const std::u16string& value) { Tool_Print(label + u": " + value + u"\n"); }

// A number in decimal or after "0x" in hexadecimal, else a colour; false when it is neither.
bool ParseValue(const std::string& text, int32_t* value) {
  const char* start = text.c_str();
  char* end = nullptr;
  long long number = std::strtoll(start, &end, text.rfind("0x", 0) == 0 ? 16 : 10);
  if (!text.empty() && end && *end == 0) {
    *value = static_cast<int32_t>(number);
    return true;
  }
  uint32_t argb = 0;
  if (!Config_parseColor(Text_FromUtf8(text).c_str(), &argb)) return false;
  *value = static_cast<int32_t>(argb);
  return true;
}

// What the game reads before its configuration: the engine ini's user names.
void LoadUserNames() {
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) {
    char16_t name[SYSTEM_SLOT_UNITS * 4];
    Setup_getIniString(u"CONFIG", Fmt_String(u"NAME%02d", i).c_str(), u"", name, SYSTEM_SLOT_UNITS * 4);
    VarneSystem_setUserName(i, name);
  }
}

int Run(int argc, char** argv) {
  std::error_code ec;
  fs::path game = fs::current_path(ec);
  std::string item, value;
  bool set = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set") == 0 && i + 2 < argc) {
      set = true;
      item = argv[++i];
      value = argv[++i];
    } else if (argv[i][0] != '-') {
      game = argv[i];
    } else {
      fprintf(stderr, "usage: varnetool config [GAMEDIR] [--set ITEM VALUE]\n");
      return 2;
    }
  }
  game = fs::absolute(game, ec);
  if (!fs::is_directory(game, ec)) {
    fprintf(stderr, "varnetool config: %s is not a folder\n", game.c_str());
    return 1;
  }
  PathResolver_SetBase(game);
  StreamIOMan_Setup();
  Program_setTables();  // the document colour parser among them
  LoadUserNames();
  Config_init();
  Config_load();

  int status = 0;
  if (set) {
    std::vector<std::u16string> names = Config_itemNames();
    std::u16string name = Text_FromUtf8(item);
    int32_t number = 0;
    bool known = false;
    for (const std::u16string& n : names) known = known || U16_IEquals(n, name);
    if (!known) {
      fprintf(stderr, "varnetool config: no item %s\n", item.c_str());
      status = 1;
    } else if (!ParseValue(value, &number)) {
      fprintf(stderr, "varnetool config: %s is not a number or a colour\n", value.c_str());
      status = 1;
    } else {
      Config_setByName(name.c_str(), number);
      if (!saveConfig()) {
        fprintf(stderr, "varnetool config: the configuration could not be written (%s keeps its old value)\n",
                item.c_str());
        Config_freeSoundChannels();
        StreamIOMan_Release();
        return 1;
      }
    }
  }

  Line(u"registry key", u"HKEY_CURRENT_USER\\" + std::u16string(Setup_getRegistryKey()));
  for (const std::u16string& name : Config_itemNames()) {
    int32_t number = Config_getByName(name.c_str());
    bool colour = false;  // ARGB items are shown in hexadecimal
    for (const char16_t* c : {u"textcolor", u"wincolor", u"wbtextcolor", u"wbwincolor"}) colour = colour || name == c;
    Line(name, colour ? Fmt_String(u"0x%08X", static_cast<unsigned>(number)) : Fmt_String(u"%d", number));
  }
  Line(u"fullscreen", Display_fullScreenRequest() || System_isFullScreen() ? u"1" : u"0");
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) Line(Fmt_String(u"string%02d", i), System_getSlotName(i));
  Config_freeSoundChannels();
  StreamIOMan_Release();
  return status;
}

}  // namespace

VARNETOOL_COMMAND(config, "config [GAMEDIR] [--set ITEM VALUE]  the user configuration's items; --set writes one", Run);
