// The test seams stay in stand-ins: under src/, every function that reports to or answers from
// a seam (a stand-in's file-local report() and standIn()) is marked
// "// STAND-IN(<what builds it>): <what it does meanwhile>" right above its definition. The
// file-local helpers in anonymous namespaces are the seams themselves.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::regex kSeamUse(R"(\breport\(|\bstandIn\(\))");
const std::regex kMarker(R"(^// STAND-IN\([^)]+\): \S)");
const std::regex kDefinitionStart(R"(^[A-Za-z_][^;]*\()");

bool MaySeam(const std::string& line) {
  return line.find("report(") != std::string::npos || line.find("standIn()") != std::string::npos;
}

// "file:line: text" of each seam use outside a marked definition, and of each malformed marker.
// The stand-ins' setters (X_setStandInForTests) are part of their seams.
std::vector<std::string> StandInCheckTree(const fs::path& src) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::string rel = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    bool anonymous = false;
    bool marked = false;  // the definition the line belongs to
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.find("STAND-IN(") != std::string::npos && !std::regex_search(line, kMarker))
        found.push_back(rel + ":" + std::to_string(i + 1) + ": " + line);
      if (line.rfind("namespace {", 0) == 0) anonymous = true;
      if (line.rfind("}  // namespace", 0) == 0) anonymous = false;
      bool startsDefinition = !line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_') &&
                              line.rfind("namespace", 0) != 0 && std::regex_search(line, kDefinitionStart);
      if (startsDefinition) {
        marked = line.find("_setStandInForTests(") != std::string::npos;
        for (size_t k = i; k-- > 0 && lines[k].rfind("//", 0) == 0;)
          if (std::regex_search(lines[k], kMarker)) marked = true;
      }
      if (!anonymous && !marked && MaySeam(line) && std::regex_search(line, kSeamUse))
        found.push_back(rel + ":" + std::to_string(i + 1) + ": " + line);
    }
  }
  return found;
}

std::string StandInDescribe(const std::vector<std::string>& found) {
  std::ostringstream out;
  for (const std::string& f : found) out << "src/" << f << "\n";
  return out.str();
}

TEST(StandIns, TheSeamsAreUsedOnlyInsideMarkedStandIns) {
  std::vector<std::string> found = StandInCheckTree(fs::path(VARNE_SOURCE_DIR) / "src");
  EXPECT_TRUE(found.empty()) << "seam uses outside a STAND-IN body, or malformed markers:\n" << StandInDescribe(found);
}

// The check on a small tree: a report in an unmarked function and a malformed marker are
// caught; a marked body and a helper in an anonymous namespace are not.
TEST(StandIns, TheCheckCatchesASeamInABuiltFunction) {
  fs::path tree = fs::path(testing::TempDir()) / "stand_ins";
  fs::remove_all(tree);
  fs::create_directories(tree / "adv");
  std::ofstream(tree / "adv" / "a.cpp")
      << "namespace {\n"
      << "void report(int n) { standIn(); }\n"
      << "}  // namespace\n\n"
      << "// STAND-IN(choices): keeps nothing; the report sees the call.\n"
      << "void Select_add(int id) {\n  report(id);\n}\n\n"
      << "// A built setter.\n"
      << "void TextState_setFontSize(int size) {\n  report(size);\n}\n"
      << "// STAND-IN(): no owner named\n"
      << "void Chara_touch() {}\n";
  std::vector<std::string> found = StandInCheckTree(tree);
  EXPECT_EQ(found, (std::vector<std::string>{"adv/a.cpp:12:   report(size);",
                                             "adv/a.cpp:14: // STAND-IN(): no owner named"}));
  fs::remove_all(tree);
}

}  // namespace
