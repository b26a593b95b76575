// A fontconfig configuration of a test's own: the IPA folders, and a competing Japanese face
// whose family name sorts before every IPA one ("Aardvark Gothic": IPA P Gothic, whose glyphs
// have their own advances, renamed as fontconfig scans it). `use` points FONTCONFIG_FILE at it
// (for this process, then Gdi_resetForTests so that the installed faces are read again; or for a
// program the test runs) and the machine's own fonts are out of the picture; the previous value
// comes back when the object goes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct CompetingFontConfig {
  static constexpr char16_t kCompetingFace[] = u"Aardvark Gothic";

  explicit CompetingFontConfig(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    file = (folder / "fonts.conf").string();
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "  <dir>/usr/share/fonts/opentype/ipafont-gothic</dir>\n"
                        << "  <dir>/usr/share/fonts/opentype/ipafont-mincho</dir>\n"
                        << "  <dir>/usr/share/fonts/truetype/ipafont-gothic</dir>\n"
                        << "  <dir>/usr/share/fonts/truetype/ipafont-mincho</dir>\n"
                        << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n"
                        << "  <match target=\"scan\">\n"
                        << "    <test name=\"family\"><string>IPAPGothic</string></test>\n"
                        << "    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>Aardvark Gothic</string></edit>\n"
                        << "  </match>\n</fontconfig>\n";
  }

  ~CompetingFontConfig() {
    if (!used) return;
    if (hadPrevious)
      setenv("FONTCONFIG_FILE", previous.c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
  }
  CompetingFontConfig(const CompetingFontConfig&) = delete;
  CompetingFontConfig& operator=(const CompetingFontConfig&) = delete;

  void use() {
    if (!used) {
      const char* now = std::getenv("FONTCONFIG_FILE");
      hadPrevious = now != nullptr;
      if (now) previous = now;
      used = true;
    }
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
  }

  std::string file;

 private:
  bool used = false;
  bool hadPrevious = false;
  std::string previous;
};
