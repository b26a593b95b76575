// Shared set-up of the stream tests: the game-folder fixture with the enciphered stream
// classes registered too.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "platform/text.h"
#include "stream/archive.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"

class StreamTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    EncoStream_register();
    DeciStream_register();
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
};
