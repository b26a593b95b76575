// A temporary game folder as the path resolver's base, with the stream classes registered, the
// data archives closed before and after, and the debug lines kept (the output switch off).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log_capture.h"

class GameFolderTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes to a file under the game folder (UTF-8 relative name with '/').
  void writeFile(const std::string& rel, const std::string& bytes);
  std::string readFile(const std::string& rel) const;
  bool logged(std::u16string_view piece) const { return log_ && log_->contains(piece); }
  void clearLog() { log_->clear(); }
  // The tags issued through the tag entry, which logs each as its own line, in order.
  std::vector<std::u16string> loggedTags() const {
    std::vector<std::u16string> tags;
    for (const std::u16string& line : log_->lines())
      if (line.size() > 1 && line[0] == u'<' && line.back() == u'\n') tags.push_back(line.substr(0, line.size() - 1));
    return tags;
  }

  std::filesystem::path dir_;
  std::unique_ptr<LogCapture> log_;
};
