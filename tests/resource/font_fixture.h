// A game folder whose ".\data\font" holds copies of the installed IPAGothic under the names a
// test gives (FreeType reads font files by content, whatever their extension).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/game_folder.h"
#include "platform/fonts/fonts.h"

// The installed IPAGothic file (fonts-ipafont).
inline std::string IpaGothicFile() {
  std::string path;
  EXPECT_TRUE(Gdi_faceFile(u"IPAGothic", &path, nullptr));
  return path;
}

class FontFolderTest : public GameFolderTest {
protected:
  // Copies IPAGothic to data/font/<name> (UTF-8, '/' separators).
  void addFace(const std::string& name) {
    std::filesystem::create_directories(dir_ / "data/font");
    std::filesystem::copy_file(IpaGothicFile(), dir_ / "data/font" / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
};
