// Shared set-up of the stream tests: a temporary game folder as the resolver's base, the stream
// classes registered, the archive set closed before and after each test, and debug lines kept.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/archive.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"

class StreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/varne_stream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = fs::canonical(pattern);
    PathResolver_Reset();
    PathResolver_SetBase(dir_);
    wasEnabled_ = DebugLog_setEnabled(false);
    DebugLog_setCaptureHook([this](const std::u16string& line) { log_.push_back(line); });
    StreamIOMan_Setup();
    EncoStream_register();
    DeciStream_register();
    DataArchives_closeAll();
    log_.clear();
  }

  void TearDown() override {
    StreamIOMan_Release();
    DataArchives_closeAll();
    DebugLog_setCaptureHook(nullptr);
    DebugLog_setEnabled(wasEnabled_);
    PathResolver_Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Writes bytes to a file under the game folder (UTF-8 relative name with '/').
  void writeFile(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  std::string readFile(const std::string& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Everything a stream delivers through StreamIO_Read.
  static std::string readAll(StreamIO* s) {
    std::string out;
    char buffer[7000];
    int got;
    while ((got = StreamIO_Read(s, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(got));
    return out;
  }

  // Opens, reads everything and closes; "<none>" when the open fails.
  static std::string slurp(const std::u16string& path, const char16_t* cls = u"FILE") {
    StreamIO* s = StreamIO_Open(path.c_str(), cls);
    if (!s) return "<none>";
    std::string out = readAll(s);
    StreamIO_Close(s);
    return out;
  }

  bool logged(std::u16string_view piece) const {
    for (const auto& line : log_)
      if (line.find(piece) != std::u16string::npos) return true;
    return false;
  }

  std::filesystem::path dir_;
  std::vector<std::u16string> log_;
  bool wasEnabled_ = true;
};
