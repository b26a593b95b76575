// The tables of ARCHITECTURE.md that the structure tests hold the tree to.
#pragma once
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// The rows of the tables under the section "## <section>" that match `row`, each as its
// captured groups (the whole match left out), in order.
inline std::vector<std::vector<std::string>> ArchitectureRows(const std::filesystem::path& architecture,
                                                              const std::string& section, const std::regex& row) {
  std::ifstream in(architecture);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## " + section;
    std::smatch m;
    if (!inSection || !std::regex_search(line, m, row)) continue;
    std::vector<std::string> cells;
    for (size_t i = 1; i < m.size(); ++i) cells.push_back(m[i]);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The first column of the table under "## Groups, bottom to top", in order.
inline std::vector<std::string> GroupsBottomToTop(const std::filesystem::path& architecture) {
  std::vector<std::string> groups;
  for (const auto& cells : ArchitectureRows(architecture, "Groups, bottom to top", std::regex(R"(^\|\s*([a-z]+)\s*\|)")))
    if (cells[0] != "group") groups.push_back(cells[0]);
  return groups;
}
