// varnetool sound-tags: timed lines mixed into a WAV on the null device; the humming falls
// silent under a voice and the music plays on; a malformed line is refused.
#include <cmath>
#include <fstream>

#include "common/run_program.h"
#include "sound/sound_fixture.h"

namespace {

using namespace soundtest;

// The amplitude of one frequency over 50 ms of a mono track at 44100 Hz (Goertzel).
double ToneAt(const std::vector<int16_t>& left, double seconds, double hz) {
  // 2205 samples are 50 ms at 44100 Hz, a whole number of periods of each tone used below (15 at
  // 300 Hz, 50 at 1000 Hz, 125 at 2500 Hz), so one steady tone adds almost nothing to another's
  // reading.
  const size_t from = size_t(seconds * 44100), n = 2205;
  double re = 0, im = 0;
  for (size_t i = 0; i < n && from + i < left.size(); ++i) {
    re += left[from + i] * std::cos(2 * M_PI * hz * double(i) / 44100);
    im += left[from + i] * std::sin(2 * M_PI * hz * double(i) / 44100);
  }
  // The factor 2 / n turns the correlation into a peak amplitude: a steady sine of peak 8000 reads
  // about 8000. Samples past the end of the track count as silence, since n stays 2205.
  return 2 * std::hypot(re, im) / double(n);
}

TEST(SoundTagsTool, MixesTimedLinesIntoAWav) {
  char pattern[] = "/tmp/varne_tags_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  auto ogg = [&](const std::string& rel, double seconds, double hz) {
    std::filesystem::create_directories((dir / rel).parent_path());
    std::vector<int16_t> pcm(size_t(22050 * seconds));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(2 * M_PI * hz * double(i) / 22050));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(dir / rel, std::ios::binary) << EncodeOgg(pcm, 1, 22050);
  };
  // Music and humming last 4 s, beyond the end at 3.0 s, so a silent stretch cannot come from a
  // file running out. The voice covers 1.0 to 1.5 s.
  ogg("data/bgm/01.ogg", 4, 300);
  ogg("data/voice/a/v_a_bg.ogg", 4, 2500);
  ogg("data/voice/a/v_a001.ogg", 0.5, 1000);
  std::ofstream(dir / "tags.txt") << "# music, humming, a voice\n0 <sound src='1'>\n0.5 <bgv src='v_a_bg'>\n"
                                     "1.0 <voice src='v_a001'>\n3.0 end\n";
  const std::string tool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
  const std::filesystem::path wav = dir / "mix.wav", log = dir / "log.txt";
  ASSERT_EQ(RunProgram({tool, "sound-tags", (dir / "tags.txt").string(), "--out", wav.string()}, log.string(), log.string()), 0);
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 44u);
  std::vector<int16_t> left;
  // Samples start after a 44-byte header, in stereo frames of four bytes, low byte first; only the
  // left channel is kept.
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) left.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  EXPECT_NEAR(double(left.size()) / 44100, 3.0, 0.02);
  EXPECT_GT(ToneAt(left, 0.8, 2500), 1000) << "humming";
  EXPECT_LT(ToneAt(left, 1.35, 2500), 50) << "ducked 0.3 s into the voice";
  EXPECT_GT(ToneAt(left, 1.2, 1000), 1000) << "the voice";
  EXPECT_GT(ToneAt(left, 2.8, 2500), 1000) << "back a second after the voice";
  EXPECT_GT(ToneAt(left, 1.35, 300), 1000) << "the music plays on";

  std::ofstream(dir / "bad.txt") << "0 <sound src='1'>\nlater <se src='2'>\n";
  EXPECT_EQ(RunProgram({tool, "sound-tags", (dir / "bad.txt").string(), "--out", wav.string()}, log.string(), log.string()), 1);
  std::ifstream text(log);
  // The time "later" is not a number, and the output must name its line.
  EXPECT_NE(std::string((std::istreambuf_iterator<char>(text)), {}).find("line 2"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
