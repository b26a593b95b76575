// A temporary game folder as the path resolver's base, with the stream classes registered, the
// data archives closed before and after, and the debug lines kept (the output switch off).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

  std::filesystem::path dir_;
  std::unique_ptr<LogCapture> log_;
};
