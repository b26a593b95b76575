// The layering of the groups: every `#include "group/..."` under src/ names the file's own
// group or one listed above it in the group table of ARCHITECTURE.md.
#include <gtest/gtest.h>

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

struct Violation {
  std::string file;
  int line;
  std::string text;
};

// Every include of src/ that reaches a group outside the allowed ones (or no group at all).
std::vector<Violation> CheckTree(const fs::path& src, const std::vector<std::string>& groups) {
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < groups.size(); ++i) rank[groups[i]] = i;
  std::vector<Violation> found;
  std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/)");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".c") continue;
    std::string owner = fs::relative(entry.path(), src).begin()->string();
    auto own = rank.find(owner);
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      std::smatch m;
      if (!std::regex_search(text, m, include)) continue;
      auto target = rank.find(m[1]);
      bool allowed = own != rank.end() && target != rank.end() && target->second <= own->second;
      if (!allowed) found.push_back({fs::relative(entry.path(), src).string(), number, text});
    }
  }
  return found;
}

std::string Describe(const std::vector<Violation>& violations) {
  std::ostringstream out;
  for (const Violation& v : violations) out << "src/" << v.file << ":" << v.line << ": " << v.text << "\n";
  return out.str();
}

const fs::path kSource = VARNE_SOURCE_DIR;

TEST(Layering, TheTableNamesEveryGroupOnce) {
  std::vector<std::string> groups = GroupsBottomToTop(kSource / "ARCHITECTURE.md");
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front(), "platform");
  EXPECT_EQ(groups.back(), "main");
  std::map<std::string, int> seen;
  for (const std::string& g : groups) EXPECT_EQ(++seen[g], 1) << g;
  for (const auto& entry : fs::directory_iterator(kSource / "src"))
    if (entry.is_directory()) { EXPECT_EQ(seen.count(entry.path().filename().string()), 1u) << entry.path(); }
}

TEST(Layering, EveryIncludeOfSrcGoesDown) {
  std::vector<std::string> groups = GroupsBottomToTop(kSource / "ARCHITECTURE.md");
  std::vector<Violation> violations = CheckTree(kSource / "src", groups);
  EXPECT_TRUE(violations.empty()) << "includes against the layering (ARCHITECTURE.md):\n"
                                  << Describe(violations);
}

// The check itself on a small tree: an upward include, an unknown group and a file of a group
// the table does not know are caught; includes inside a group and downward ones are not.
TEST(Layering, TheCheckCatchesUpwardIncludes) {
  fs::path tree = fs::path(testing::TempDir()) / "layering";
  fs::remove_all(tree);
  fs::create_directories(tree / "platform");
  fs::create_directories(tree / "shell");
  fs::create_directories(tree / "extra");
  std::ofstream(tree / "platform" / "a.cpp") << "#include \"platform/b.h\"\n#include \"shell/app.h\"\n";
  std::ofstream(tree / "shell" / "b.cpp") << "#include <vector>\n#include \"platform/a.h\"\n"
                                          << "  #include \"nowhere/x.h\"\n";
  std::ofstream(tree / "extra" / "c.h") << "#include \"platform/a.h\"\n";
  std::vector<Violation> v = CheckTree(tree, {"platform", "base", "shell"});
  fs::remove_all(tree);
  std::map<std::string, int> lines;
  for (const Violation& x : v) lines[x.file] = x.line;
  EXPECT_EQ(v.size(), 3u) << Describe(v);
  EXPECT_EQ(lines["platform/a.cpp"], 2);
  EXPECT_EQ(lines["shell/b.cpp"], 3);
  EXPECT_EQ(lines["extra/c.h"], 1);
}

}  // namespace
