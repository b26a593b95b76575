// Provider tables are for calls that go up: a file under src/ of a group at or above a table's
// provider (the table of providers under "## Calls that go up" in ARCHITECTURE.md, with the
// group order of "## Groups, bottom to top") calls the provider's functions directly, never
// through `XServices_get()`. The provider's own fill function is the one place that names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "architecture_tables.h"

namespace fs = std::filesystem;

namespace {

// Table name -> providing group, from the rows "| `XServices` | group | ..." of "## Calls that
// go up" (a provider that is not a group, as the system unit's game table, is left out).
std::map<std::string, std::string> Providers(const fs::path& architecture) {
  std::map<std::string, std::string> providers;
  for (const auto& cells :
       ArchitectureRows(architecture, "Calls that go up", std::regex(R"(^\|\s*`([A-Za-z]+Services)`\s*\|\s*([a-z]+)\s*\|)")))
    providers[cells[0]] = cells[1];
  return providers;
}

// "src/file:line: text" of every `XServices_get` call from a group at or above X's provider.
std::vector<std::string> ProviderCallsCheckTree(const fs::path& src, const std::vector<std::string>& groups,
                                   const std::map<std::string, std::string>& providers) {
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < groups.size(); ++i) rank[groups[i]] = i;
  std::vector<std::string> found;
  std::regex call(R"(\b([A-Za-z]+Services)_get\s*\()");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::string rel = fs::relative(entry.path(), src).generic_string();
    auto own = rank.find(fs::relative(entry.path(), src).begin()->string());
    if (own == rank.end()) continue;  // the layering test reports files outside the groups
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
        auto provider = providers.find((*m)[1]);
        if (provider == providers.end()) continue;
        auto providerRank = rank.find(provider->second);
        if (providerRank != rank.end() && providerRank->second <= own->second)
          found.push_back("src/" + rel + ":" + std::to_string(number) + ": " + text);
      }
    }
  }
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

const fs::path kProviderCallsSource = VARNE_SOURCE_DIR;

TEST(ProviderCalls, TheTableNamesAGroupForEveryServicesTable) {
  std::vector<std::string> groups = GroupsBottomToTop(kProviderCallsSource / "ARCHITECTURE.md");
  std::map<std::string, std::string> providers = Providers(kProviderCallsSource / "ARCHITECTURE.md");
  ASSERT_FALSE(providers.empty());
  EXPECT_EQ(providers["ScreensServices"], "screens");
  for (const auto& [table, group] : providers)
    EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end()) << table << " " << group;
}

TEST(ProviderCalls, NoGroupCallsItsOwnOrALowerProviderThroughItsTable) {
  std::vector<std::string> found = ProviderCallsCheckTree(kProviderCallsSource / "src", GroupsBottomToTop(kProviderCallsSource / "ARCHITECTURE.md"),
                                             Providers(kProviderCallsSource / "ARCHITECTURE.md"));
  EXPECT_TRUE(found.empty()) << "calls through a provider table from at or above its provider "
                                "(call the function directly):\n"
                             << Lines(found);
}

// The check itself on a small tree: a call from the provider's own group and one from above it
// are caught; a call from below, a table that is not a provider's and a mere mention are not.
TEST(ProviderCalls, TheCheckCatchesCallsFromAtOrAboveTheProvider) {
  fs::path tree = fs::path(testing::TempDir()) / "provider_calls";
  fs::remove_all(tree);
  for (const char* group : {"shell", "adv", "screens"}) fs::create_directories(tree / group);
  std::ofstream(tree / "shell" / "a.cpp") << "int x = Hook_call(ScreensServices_get(), &S::f);\n";
  std::ofstream(tree / "adv" / "b.cpp") << "void f() {\n  Hook_call(AdvServices_get(), &A::g);\n"
                                        << "  OtherServices_get();\n}\n";
  std::ofstream(tree / "screens" / "c.cpp") << "// ScreensServices is filled here\n"
                                            << "  Hook_call(AdvServices_get(), &A::g); ScreensServices_get ();\n";
  std::vector<std::string> found = ProviderCallsCheckTree(tree, {"shell", "adv", "screens"},
                                             {{"AdvServices", "adv"}, {"ScreensServices", "screens"}});
  fs::remove_all(tree);
  EXPECT_EQ(found.size(), 3u) << Lines(found);
  std::string all = Lines(found);
  EXPECT_NE(all.find("src/adv/b.cpp:2:"), std::string::npos) << all;
  EXPECT_NE(all.find("src/screens/c.cpp:2:"), std::string::npos) << all;
  EXPECT_EQ(all.find("src/shell/"), std::string::npos) << all;
}

}  // namespace
