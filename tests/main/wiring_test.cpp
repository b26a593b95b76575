// The wiring check: the program composed as main composes it (the composition root's tables, then
// the start-up rows that install the hooks of the lower groups), and every slot of every table
// of calls that go up either filled or named in the one list of services not built yet, with what
// will build it. A listed slot that is filled fails too, so the list shrinks as services land.
// Every slot is also called somewhere under src/: a slot that no code calls goes, with its filler.
// Slot names are read from the table's header; the table's size says the header and the build
// agree. Every screen the dialog dispatcher opens by name has its opener registered.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "adv/flow/screen_openers.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "common/fake_time.h"
#include "common/sound_world.h"
#include "main/program.h"
#include "mixer/mixer_hooks.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/fonts/fonts.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "scene/sprite3d.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/effects_services.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "svg/widgets_services.h"
#include "system/svg_services.h"

namespace {

// A service whose slot stays empty until its builder lands.
struct NotBuilt {
  const char* table;
  const char* slot;
  const char* builder;  // what will build it, in words
};

const NotBuilt kNotBuilt[] = {
    {"DebugLogHooks", "capture", "none: the capture is for tests and tools (varnetool tag), the program leaves it empty"},
};

// A table as its words: the slots in declaration order, then the user pointer.
template <typename T>
std::vector<const void*> WiringWords(const T& table) {
  static_assert(sizeof(T) % sizeof(void*) == 0);
  std::vector<const void*> words(sizeof(T) / sizeof(void*));
  std::memcpy(words.data(), &table, sizeof(T));
  return words;
}

struct Table {
  const char* name;
  const char* header;  // under src/
  std::function<std::vector<const void*>()> words;
};

namespace fs = std::filesystem;

const fs::path kSource = fs::path(VARNE_SOURCE_DIR) / "src";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The slot names of the struct `name` in the header under `src`, in declaration order.
std::vector<std::string> SlotNames(const fs::path& src, const std::string& name, const std::string& header) {
  std::string text = ReadFile(src / header);
  size_t start = text.find("struct " + name + " {");
  size_t end = text.find("\n};", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string body = text.substr(start, end - start);
  std::vector<std::string> names;
  std::regex slot(R"(\(\*(\w+)\)\(void\* user\b)");  // every slot takes the user pointer first
  for (auto it = std::sregex_iterator(body.begin(), body.end(), slot); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

std::vector<std::string> SlotNames(const Table& table) { return SlotNames(kSource, table.name, table.header); }

// What each file under `src` calls, read once per tree.
struct Calls {
  std::set<std::string> qualified;  // "X::slot"
  std::set<std::string> members;    // "slot" of "x.slot(" and "x->slot("
};

const std::map<std::string, Calls>& CallsByFile(const fs::path& src) {
  static std::map<fs::path, std::map<std::string, Calls>> trees;
  auto [tree, fresh] = trees.try_emplace(src);
  if (!fresh) return tree->second;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    Calls& calls = tree->second[fs::relative(entry.path(), src).generic_string()];
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      for (size_t c = line.find("//"); c != std::string::npos; c = line.find("//", c + 2))
        if (c == 0 || std::isspace(static_cast<unsigned char>(line[c - 1]))) {
          line.resize(c);
          break;
        }
      for (size_t i = 0; i < line.size();) {
        if (!word(line[i]) || (i > 0 && word(line[i - 1]))) {
          ++i;
          continue;
        }
        size_t end = i;
        while (end < line.size() && word(line[end])) ++end;
        std::string id = line.substr(i, end - i);
        if (i >= 2 && line.compare(i - 2, 2, "::") == 0) {
          size_t q = i - 2;
          while (q > 0 && word(line[q - 1])) --q;
          calls.qualified.insert(line.substr(q, i - q) + id);
        }
        bool member = (i >= 1 && line[i - 1] == '.') || (i >= 2 && line.compare(i - 2, 2, "->") == 0);
        size_t next = line.find_first_not_of(" \t", end);
        if (member && next != std::string::npos && line[next] == '(') calls.members.insert(id);
        i = end;
      }
    }
  }
  return tree->second;
}

// The slots of the table that no file under `src` but its header calls. A call names the slot
// through the table (`Hook_call(X_get(), &X::slot)`) or calls it on a copy (`x.slot(`,
// `x->slot(`); a filler's `x->slot = ...` and a mention in a `//` comment are not calls.
std::vector<std::string> UncalledSlots(const fs::path& src, const std::string& name, const std::string& header) {
  std::set<std::string> qualified, members;
  for (const auto& [file, calls] : CallsByFile(src)) {
    if (file == header) continue;
    qualified.insert(calls.qualified.begin(), calls.qualified.end());
    members.insert(calls.members.begin(), calls.members.end());
  }
  std::vector<std::string> uncalled;
  for (const std::string& slot : SlotNames(src, name, header))
    if (!qualified.count(name + "::" + slot) && !members.count(slot)) uncalled.push_back(slot);
  return uncalled;
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      // The groups at and above the spine: one table per provider.
      {"ShellGame", "shell/shell_game.h", [] { return WiringWords(ShellGame_get()); }},
      {"AdvServices", "shell/adv_services.h", [] { return WiringWords(AdvServices_get()); }},
      {"EffectsServices", "shell/effects_services.h", [] { return WiringWords(EffectsServices_get()); }},
      {"ScreensServices", "shell/screens_services.h", [] { return WiringWords(ScreensServices_get()); }},
      {"SvgServices", "system/svg_services.h", [] { return WiringWords(SvgServices_get()); }},
      {"WidgetsServices", "svg/widgets_services.h", [] { return WiringWords(WidgetsServices_get()); }},
      // The groups below the spine: one table per calling group.
      {"SceneHooks", "scene/scene_hooks.h", [] { return WiringWords(Scene_hooks()); }},
      {"ResourceHooks", "resource/res_man.h", [] { return WiringWords(Resource_getHooks()); }},
      {"Direct3DHooks", "render/direct3d.h", [] { return WiringWords(Direct3D_getHooks()); }},
      {"TweenerHooks", "anim/tweener.h", [] { return WiringWords(Tweener_getHooks()); }},
      {"ScriptFunctionHooks", "anim/value.h", [] { return WiringWords(ScriptFunction_hooks()); }},
      {"GdiHooks", "platform/fonts/fonts.h", [] { return WiringWords(Gdi_getHooks()); }},
      {"DebugLogHooks", "platform/debug_log.h", [] { return WiringWords(DebugLog_getHooks()); }},
      {"MixerHooks", "mixer/mixer_hooks.h", [] { return WiringWords(Mixer_hooks()); }},
  };
  return tables;
}

// The start-up rows that install hooks of the lower groups, run as the spine runs them.
const char* const kHookRows[] = {"hooks of the lower groups", "FreeType (resource: fonts)"};
const char* const kUnhookRows[] = {"FreeType (stop; resource: fonts)", "hooks of the lower groups (remove)"};

void RunRows(const char* const* names, size_t count, bool init) {
  size_t rowCount = 0;
  const AppService* rows = Program_services(&rowCount);
  for (size_t n = 0; n < count; ++n) {
    bool found = false;
    for (size_t i = 0; i < rowCount; ++i) {
      if (std::string(rows[i].name) != names[n]) continue;
      found = true;
      if (init && rows[i].init) rows[i].init();
      if (!init && rows[i].shutdown) rows[i].shutdown();
    }
    EXPECT_TRUE(found) << "no start-up row " << names[n];
  }
}

TEST(Wiring, EverySlotIsFilledOrListedAsNotBuilt) {
  Program_install();
  RunRows(kHookRows, std::size(kHookRows), true);

  std::set<std::string> listed;
  for (const NotBuilt& entry : kNotBuilt) {
    EXPECT_TRUE(listed.insert(std::string(entry.table) + "::" + entry.slot).second)
        << entry.table << "::" << entry.slot << " is listed twice";
    EXPECT_NE(std::string(entry.builder), "") << entry.table << "::" << entry.slot;
  }
  std::set<std::string> seen;
  for (const Table& table : Tables()) {
    std::vector<std::string> names = SlotNames(table);
    std::vector<const void*> words = table.words();
    ASSERT_FALSE(names.empty()) << table.name << " not found in " << table.header;
    ASSERT_EQ(names.size() + 1, words.size()) << table.name << ": the header's slots and the table's size differ";
    for (size_t i = 0; i < names.size(); ++i) {
      std::string key = std::string(table.name) + "::" + names[i];
      seen.insert(key);
      bool filled = words[i] != nullptr;
      bool notBuilt = listed.count(key) != 0;
      if (!filled && !notBuilt) ADD_FAILURE() << key << " is empty and not listed as not built";
      if (filled && notBuilt) ADD_FAILURE() << key << " is filled: take it off the not-built list";
    }
  }
  for (const std::string& key : listed) EXPECT_TRUE(seen.count(key)) << key << " is listed but no table has it";

  // Every screen the dialog dispatcher opens by name has its opener.
  ASSERT_FALSE(VarneSystem_dialogNames().empty());
  for (const char16_t* name : VarneSystem_dialogNames()) {
    ScreenOpener opener{};
    EXPECT_TRUE(ScreenOpeners_find(name, &opener) && opener.open) << "no opener for the screen " << Text_ToUtf8(name);
  }

  RunRows(kUnhookRows, std::size(kUnhookRows), false);
  Program_uninstall();
}

TEST(Wiring, EverySlotIsCalledSomewhere) {
  for (const Table& table : Tables())
    for (const std::string& slot : UncalledSlots(kSource, table.name, table.header))
      ADD_FAILURE() << table.name << "::" << slot << " is called by no code: remove it, its filler and its comment";
}

// The check itself on a small tree: slots called through the table, on a copy and through a
// pointer count; one that is only declared, filled and named in a comment does not, nor does a
// call of the like-named function or of another table's slot.
TEST(Wiring, TheCheckFindsASlotThatNoCodeCalls) {
  fs::path tree = fs::path(testing::TempDir()) / "uncalled_slots";
  fs::remove_all(tree);
  fs::create_directories(tree / "shell");
  fs::create_directories(tree / "adv");
  std::ofstream(tree / "shell" / "t.h") << "struct T {\n  void (*a)(void* user);\n  int (*b)(void* user, int x);\n"
                                        << "  void (*c)(void* user);\n  void (*Mod_d)(void* user);\n"
                                        << "  void (*e)(void* user);\n  void* user;\n};\n"
                                        << "inline void use(const T& t) { t.c(t.user); }\n";
  std::ofstream(tree / "shell" / "caller.cpp") << "void f() { Hook_call(T_get(), &T::a); }\n"
                                               << "void g(const T& t) { t.b(t.user, 1); }\n"
                                               << "void h(const U* u) { Hook_call(*u, &U::e); }\n";
  std::ofstream(tree / "adv" / "fill.cpp") << "void fill(T* t) {\n  t->c = [](void*) {};  // t.c(...) elsewhere\n"
                                           << "  t->Mod_d = [](void*) { Mod_d(); };\n  // calls &T::e\n}\n";
  std::vector<std::string> uncalled = UncalledSlots(tree, "T", "shell/t.h");
  fs::remove_all(tree);
  EXPECT_EQ(uncalled, (std::vector<std::string>{"c", "Mod_d", "e"}));
}

// The program taken apart leaves no slot behind: once the hooks' removal rows ran and the tables
// were cleared, every table is empty (a slot left filled would call into a group already shut).
TEST(Wiring, EverySlotIsEmptyOnceTheProgramIsTakenApart) {
  Program_install();
  RunRows(kHookRows, std::size(kHookRows), true);
  RunRows(kUnhookRows, std::size(kUnhookRows), false);
  Program_uninstall();
  for (const Table& table : Tables()) {
    std::vector<std::string> names = SlotNames(table);
    std::vector<const void*> words = table.words();
    ASSERT_EQ(names.size() + 1, words.size()) << table.name;
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(words[i], nullptr) << table.name << "::" << names[i] << " is still filled";
  }
  for (const char16_t* name : VarneSystem_dialogNames()) {
    ScreenOpener opener{};
    EXPECT_FALSE(ScreenOpeners_find(name, &opener)) << "the opener of " << Text_ToUtf8(name) << " is still registered";
  }
}

// The layer tree's modal stack gives the focus back through the system unit, which keeps the
// focus sounds quiet meanwhile: the layer that gets the focus back plays its focus sound, and
// nothing is heard.
TEST(Wiring, AModalGivesTheFocusBackWithTheSystemSoundsSuppressed) {
  static std::vector<bool> suppressed;  // at each focus the probe gained
  suppressed.clear();
  FakeTime clock;
  Program_install();
  RunRows(kHookRows, std::size(kHookRows), true);
  SoundWorld sound(&clock);
  sound.systemSounds();
  ASSERT_TRUE(Window_Init("headless"));
  FrameLayer_init();
  FrameLayerClass probe{};
  std::memcpy(probe.name, u"FOCUSPROBE", sizeof(u"FOCUSPROBE"));
  probe.onCreate = [](FrameLayer*) { return 1; };
  probe.onFocus = [](FrameLayer*, int gained) {
    if (!gained) return;
    suppressed.push_back(SystemSound_IsSuppressed());
    VarneSystem_PlaySystemSE(2);  // FOCUS, as a widget plays it
  };
  FrameLayer_registerClass(&probe);
  FrameLayer* before = FrameLayer_create(u"FOCUSPROBE", 1, FrameLayer_getRoot());
  FrameLayer* modal = Sprite3D_create(2, FrameLayer_getRoot());
  for (FrameLayer* layer : {before, modal}) {
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_SetEnable(layer, 1);
  }
  FrameLayer_SetFocus(before);
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\FOCUS.ogg"}) << "heard when not suppressed";
  FrameLayer_pushModal(modal);
  FrameLayer_SetFocus(modal);
  SoundWorld::silence();
  FrameLayer_popModal(modal);
  EXPECT_EQ(FrameLayer_getFocus(), before);
  EXPECT_EQ(suppressed, (std::vector<bool>{false, true}));
  EXPECT_TRUE(SoundWorld::files().empty());
  EXPECT_FALSE(SystemSound_IsSuppressed());
  FrameLayer_shutdown();
  Window_Shutdown();
  RunRows(kUnhookRows, std::size(kUnhookRows), false);
  Program_uninstall();
}

}  // namespace
