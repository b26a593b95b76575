// varnetool play on files it cannot play: it says so and fails instead of writing silence.
#include "common/run_program.h"
#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Runs `varnetool play FILE --out WAV` with its output in `log`; the exit status.
int Play(const std::filesystem::path& file, const std::filesystem::path& wav, const std::filesystem::path& log) {
  return RunProgram({std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "play", file.string(), "--out", wav.string()},
                    log.string(), log.string());
}

// The same file with the end position (granule) of its last page replaced.
std::string WithLastGranule(std::string ogg, uint64_t granule) {
  RewriteLastPage(&ogg, [granule](unsigned char* header) {
    for (int i = 0; i < 8; ++i) header[6 + i] = uint8_t(granule >> (8 * i));
  });
  return ogg;
}

TEST(PlayTool, FilesWithoutPlayableAudioFail) {
  char pattern[] = "/tmp/varne_play_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  const std::string sound = EncodeOgg(Signal(22050, 1, 22050), 1, 22050);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"sound.ogg", sound, 0},
      {"headers.ogg", EncodeOgg({}, 1, 22050), 1},
      {"zero_end.ogg", WithLastGranule(sound, 0), 1},
      {"huge_end.ogg", WithLastGranule(sound, 0x7FFFFFFFFFFFFFFFull), 1},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    std::filesystem::path wav = dir / (std::string(c.name) + ".wav"), log = dir / "log.txt";
    EXPECT_EQ(Play(dir / c.name, wav, log), c.status) << c.name;
    EXPECT_EQ(std::filesystem::exists(wav), c.status == 0) << c.name;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (c.status != 0) { EXPECT_NE(text.find("holds no audio"), std::string::npos) << c.name << ": " << text; }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
