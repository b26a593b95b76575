// varnetool setup [GAMEDIR]: what the set-up makes of a game folder (default: the current
// directory) for the user running it: the identity of the engine ini, the registry key, the
// folders under the XDG folders, the cfg ini, the folders of the linked installations in
// as.ini, and whether the cipher key is the default or configured (never the key itself).
// Reads only: nothing is created or written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "system/setup.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kKindNames[10] = {u"",      u"bg",  u"event", u"chara", u"mask",
                                            u"bgm", u"se",  u"voice", u"face",  u"env"};

void Line(const std::u16string& label, const std::u16string& value) { Tool_Print(label + u": " + value + u"\n"); }

// The section names of as.ini in their own spelling, in file order.
std::vector<std::u16string> AsIniSections(const fs::path& file) {
  std::vector<std::u16string> names;
  std::string bytes;
  if (!Tool_ReadFile(file.c_str(), &bytes)) return names;
  std::u16string text;
  if (!Text_FromCp932(bytes, &text)) text = Text_FromUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    size_t open = line.find_first_not_of(u" \t");
    if (open == std::u16string::npos || line[open] != u'[') continue;
    size_t close = line.find(u']', open);
    if (close != std::u16string::npos) names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

int Run(int argc, char** argv) {
  std::error_code ec;
  fs::path game = argc > 1 ? fs::path(argv[1]) : fs::current_path(ec);
  game = fs::absolute(game, ec);
  if (!fs::is_directory(game, ec)) {
    fprintf(stderr, "varnetool setup: %s is not a folder\n", game.c_str());
    return 1;
  }
  PathResolver_SetBase(game);
  StreamIOMan_Setup();

  const SetupIdentity& id = Setup_identity();
  Line(u"company", id.company);
  Line(u"brand", id.brand);
  Line(u"title", id.title);
  Line(u"version", id.version);
  Line(u"product", id.product);
  Line(u"registry key", u"HKEY_CURRENT_USER\\" + id.registryKey);

  SetupFolders f = Setup_computeFolders();
  Line(u"documents root", f.documentsRoot);
  Line(u"application-data root", f.appDataRoot);
  Line(u"save folder", f.saveFolder);
  Line(u"system save folder", f.systemSaveFolder);
  Line(u"another-story folder", f.anotherStoryFolder);
  Line(u"cfg ini", f.cfgIni + (fs::exists(Text_ToUtf8(f.cfgIni), ec) ? u"" : u" (not written yet)"));

  std::vector<std::u16string> products = AsIniSections(game / "as.ini");
  Line(u"linked products", products.empty() ? u"none (no as.ini)" : Text_FromUtf8(std::to_string(products.size())));
  for (const std::u16string& name : products) {
    std::u16string folder;
    if (!Setup_productFolder(name.c_str(), 0, &folder)) {
      Line(u"  " + name, u"not installed (no REG, or no InstallDir in the registry)");
      continue;
    }
    Line(u"  " + name, folder);
    for (int kind = 1; kind <= 9; ++kind) {
      Setup_productFolder(name.c_str(), kind, &folder);
      Line(u"    " + std::u16string(kKindNames[kind]), folder);
    }
  }
  Line(u"cipher key", Setup_cipherKeyConfigured() ? u"configured" : u"default");
  StreamIOMan_Release();
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(setup, "setup [GAMEDIR]  identity, registry key, folders, cfg ini and linked products of a game", Run);
