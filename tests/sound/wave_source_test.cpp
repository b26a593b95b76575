/*
 * Reads PCM from a WaveSource and compares it with a plain decode of the same Ogg file, covering
 * the end of the file, the loop flag and the loop points. The fixture's makeFile writes the file,
 * keeps its decoded samples and opens source_; read then pulls frames, and slice and join build
 * the expected order. A read changes the decoder position and the ended flag, so a test that
 * reuses the source has to reset both.
 */
#include "sound/wave_source.h"

#include <gtest/gtest.h>

#include "sound_fixture.h"

using namespace soundtest;

namespace {

class WaveSourceTest : public SoundTest {
protected:
  // A stereo 44.1 kHz file of `frames` samples at data\bgm.ogg; keeps its decoded samples.
  void makeFile(int frames) {
    const std::string ogg = EncodeOgg(Signal(frames, 2, 44100), 2, 44100);
    // The file is written with a forward slash and opened below with a backslash, the separator of
    // the game's paths.
    writeFile("data/bgm.ogg", ogg);
    decoded_ = DecodeAll(ogg);
    ASSERT_TRUE(WaveSource_OpenFile(&source_, u"data\\bgm.ogg", 3));
  }

  void TearDown() override {
    // This also runs after tests that never opened source_, so Close has to accept a source in its
    // initial state.
    WaveSource_Close(&source_);
    SoundTest::TearDown();
  }

  // Reads `frames` samples.
  std::vector<int16_t> read(int frames, uint32_t* delivered = nullptr) {
    // The filler 0x5555 exposes samples that the source leaves unwritten: expected silence must
    // really be stored as zeros.
    std::vector<int16_t> out(size_t(frames) * 2, int16_t(0x5555));
    // The size is in bytes: two channels of two bytes make 4 per frame.
    const uint32_t n = WaveSource_Read(&source_, out.data(), uint32_t(out.size() * 2));
    if (delivered) *delivered = n;
    return out;
  }

  // The decoded samples of frames [from, to).
  std::vector<int16_t> slice(int from, int to) const {
    return std::vector<int16_t>(decoded_.begin() + 2 * from, decoded_.begin() + 2 * to);
  }

  static std::vector<int16_t> join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  WaveSource source_;
  std::vector<int16_t> decoded_;
};

}  // namespace

TEST_F(WaveSourceTest, ExtensionDecidesWhetherAFileOpens) {
  const std::string ogg = EncodeOgg(Signal(2000, 1, 44100), 1, 44100);
  struct Case {
    const char* file;
    const char16_t* path;
    bool opens;
  } cases[] = {
      {"a.ogg", u"a.ogg", true},
      {"b.OGG", u"B.OGG", true},
      {"c.wav", u"c.wav", false},  // accepted by the source, refused by the decoder
      {"d.mp3", u"d.mp3", false},
      {"e", u"e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Every file gets the same valid Ogg bytes, so a different result can only come from the name.
    writeFile(c.file, ogg);
    WaveSource source;
    EXPECT_EQ(WaveSource_OpenFile(&source, c.path, 0), c.opens);
    if (c.opens) {
      // 2000 mono samples of two bytes each, 4000 bytes.
      EXPECT_EQ(source.totalBytes, 2000u * 2);
      ASSERT_NE(source.formatCopy, nullptr);
      EXPECT_EQ(source.formatCopy->channels, 1);
    }
    WaveSource_Close(&source);
  }
  EXPECT_TRUE(logged(u"'B.OGG' 0"));
}

TEST_F(WaveSourceTest, PastTheEndIsSilenceAndLaterReadsGiveNothing) {
  makeFile(3000);
  const int n = int(decoded_.size() / 2);
  uint32_t delivered = 0;
  std::vector<int16_t> got = read(n + 500, &delivered);
  // Only real audio is counted; the 500 frames of silence added behind it are not.
  EXPECT_EQ(delivered, uint32_t(n) * 4);
  EXPECT_EQ(got, join({decoded_, std::vector<int16_t>(1000, 0)}));
  EXPECT_EQ(source_.ended, 1);
  got = read(100, &delivered);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(got, std::vector<int16_t>(200, 0));
}

TEST_F(WaveSourceTest, LoopFlagContinuesFromTheStartInTheSameRead) {
  makeFile(3000);
  const int n = int(decoded_.size() / 2);
  source_.loop = 1;
  uint32_t delivered = 0;
  const std::vector<int16_t> got = read(n + 700, &delivered);
  // With the loop flag the whole request counts as delivered, as the 700 extra frames are audio
  // from the start of the file.
  EXPECT_EQ(delivered, uint32_t(n + 700) * 4);
  EXPECT_EQ(got, join({decoded_, slice(0, 700)}));
}

TEST_F(WaveSourceTest, LoopPointsRepeatTheirSpanWhateverTheLoopFlag) {
  makeFile(44100 * 3);
  for (int loopFlag : {0, 1}) {
    SCOPED_TRACE(loopFlag);
    // The first round leaves the decoder inside the loop span, so the second has to rewind it to
    // begin with the same two seconds.
    SoundDecoder_Seek(source_.decoder, 0);
    source_.ended = 0;
    source_.loop = loopFlag;
    ASSERT_TRUE(WaveSource_SetLoopPoints(&source_, true, 44100, 88200));
    // Two seconds, then seconds 1 to 2 twice more, read in odd-sized pieces.
    std::vector<int16_t> all;
    // The target is four seconds of stereo, 352800 samples. The span of 44100 frames is not a
    // multiple of 7777, so the loop seams fall at different places inside the reads. The surplus
    // of the last read is cut off below.
    while (all.size() < size_t(2 * 44100 * 4)) {
      const std::vector<int16_t> part = read(7777);
      all.insert(all.end(), part.begin(), part.end());
    }
    all.resize(2 * 44100 * 4);
    EXPECT_EQ(all, join({slice(0, 88200), slice(44100, 88200), slice(44100, 88200)}));
  }
}

TEST_F(WaveSourceTest, LoopEndZeroWrapsAtTheTotalLength) {
  makeFile(5000);
  ASSERT_TRUE(WaveSource_SetLoopPoints(&source_, true, 1000, 0));
  // 11000 frames are 5000 to the end of the file, 4000 from the loop begin to the end again, and
  // 2000 more that stop at frame 3000.
  const std::vector<int16_t> got = read(5000 + 6000);
  EXPECT_EQ(got, join({slice(0, 5000), slice(1000, 5000), slice(1000, 3000)}));
}

TEST_F(WaveSourceTest, InvalidLoopPointsAreRefused) {
  makeFile(5000);
  struct Case {
    int32_t begin, end;
    bool accepted;
  } cases[] = {
      {0, 5000, true}, {4999, 0, true}, {100, 9000, true},  // an end beyond the file is the file's end
      {-1, 4000, false}, {4000, 4000, false}, {4500, 4000, false}, {5000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    EXPECT_EQ(WaveSource_SetLoopPoints(&source_, true, c.begin, c.end), c.accepted);
    // The cases share one source, so a refusal must also switch off points accepted earlier: {100,
    // 9000} sets the flag and {-1, 4000} clears it again.
    EXPECT_EQ(source_.loopPoints, c.accepted ? 1 : 0);
  }
}

TEST_F(WaveSourceTest, APositionPastTheLoopEndWrapsAtOnce) {
  makeFile(8000);
  ASSERT_TRUE(WaveSource_SetLoopPoints(&source_, true, 1000, 2000));
  // Frame 5000 lies beyond the loop end at 2000. The read must not play on to the end of the file
  // but start at 1000, giving 1000 frames and then 500 more.
  SoundDecoder_Seek(source_.decoder, 5000);
  EXPECT_EQ(read(1500), join({slice(1000, 2000), slice(1000, 1500)}));
}

TEST_F(WaveSourceTest, LoopingAFileWithoutAudioEnds) {
  // Only the header pages: the source must not loop for ever looking for samples.
  std::string ogg = EncodeOgg(Signal(3000, 1, 44100), 1, 44100);
  // The search from offset 4 skips the mark of the first page and finds the second; the outer
  // search starts behind that one and finds the third. Cutting there keeps the first two pages.
  size_t third = ogg.find("OggS", ogg.find("OggS", 4) + 4);
  ASSERT_NE(third, std::string::npos);
  writeFile("empty.ogg", ogg.substr(0, third));
  ASSERT_TRUE(WaveSource_OpenFile(&source_, u"empty.ogg", 0));
  EXPECT_EQ(WaveSource_TotalSamples(&source_), 0);
  source_.loop = 1;
  uint32_t delivered = 1;
  EXPECT_EQ(read(1000, &delivered), std::vector<int16_t>(2000, 0));
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(source_.ended, 1);
}
