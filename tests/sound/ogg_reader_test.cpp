/*
 * Checks the Ogg Vorbis reader by encoding generated PCM in memory, decoding it again and
 * comparing samples. The lossy result is held against the source by signal-to-noise ratio, while
 * two decodes of the same stream must agree exactly, whatever the block size, seek or way of
 * opening. Positions and lengths count frames, but the sample vectors are interleaved, so sizes
 * and offsets are scaled by the channel count. A reader that opened is closed by the test; a
 * refused open gives null and leaves nothing to close.
 */
#include "sound/ogg_reader.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include "sound_fixture.h"

using namespace soundtest;

namespace {

// Signal-to-noise ratio (dB) of a decoded signal against the original.
double Snr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded) {
  // Only the common length counts, so extra decoded samples at the end do not matter. Noise at a
  // tenth of the signal's amplitude has a hundredth of its energy, giving 10 * log10(100) = 20 dB.
  // The floor of 1.0 keeps an exact match from dividing by zero.
  double signal = 0, noise = 0;
  const size_t n = std::min(original.size(), decoded.size());
  for (size_t i = 0; i < n; ++i) {
    signal += double(original[i]) * original[i];
    const double d = double(original[i]) - decoded[i];
    noise += d * d;
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

class OggReaderTest : public SoundTest {};

}  // namespace

TEST_F(OggReaderTest, DecodesFormatLengthAndSignal) {
  struct Case {
    int channels, rate, frames;
  } cases[] = {{1, 22050, 22050}, {2, 44100, 30000}, {4, 48000, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const std::vector<int16_t> pcm = Signal(c.frames, c.channels, c.rate);
    const std::string ogg = EncodeOgg(pcm, c.channels, c.rate, {0.6f});
    OggReader* r = OggReader_OpenMemory(ogg.data(), ogg.size(), 16);
    ASSERT_NE(r, nullptr);
    const WaveFormat& f = OggReader_Format(r);
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samplesPerSec, uint32_t(c.rate));
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, c.channels * 2);
    EXPECT_EQ(f.avgBytesPerSec, uint32_t(c.rate * c.channels * 2));
    EXPECT_EQ(OggReader_TotalSamples(r), c.frames);
    const std::vector<int16_t> decoded = DecodeAll(r);
    // The decoder may deliver more than was encoded, so the size has only a lower bound, and the
    // position is checked against what was really delivered.
    EXPECT_GE(decoded.size(), pcm.size());
    EXPECT_EQ(OggReader_Position(r), int(decoded.size() / c.channels));
    EXPECT_GT(Snr(pcm, decoded), 20.0) << "samples in the wrong place, order or scale";
    // The null buffer is acceptable only because a read at the end must return 0 without writing.
    EXPECT_EQ(OggReader_Read(r, nullptr, 100), 0);  // at the end
    OggReader_Close(r);
  }
}

TEST_F(OggReaderTest, BlockSizeDoesNotChangeTheSamples) {
  const std::string ogg = EncodeOgg(Signal(20000, 2, 44100), 2, 44100);
  const std::vector<int16_t> reference = DecodeAll(ogg);
  for (int block : {1, 735, 4097}) {
    SCOPED_TRACE(block);
    OggReader* r = OggReader_OpenMemory(ogg.data(), ogg.size(), 16);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(DecodeAll(r, block), reference);
    OggReader_Close(r);
  }
}

TEST_F(OggReaderTest, SeekDeliversTheSamplesFromThere) {
  const std::string ogg = EncodeOgg(Signal(30000, 2, 44100), 2, 44100);
  const std::vector<int16_t> reference = DecodeAll(ogg);
  OggReader* r = OggReader_OpenMemory(ogg.data(), ogg.size(), 16);
  ASSERT_NE(r, nullptr);
  DecodeAll(r);  // to the end of the stream first
  // The targets go back from the end, back to the start, far forward and back again. The highest,
  // 29000, still leaves 1000 of the 30000 frames, so a read of 500 is never short.
  for (int target : {12345, 0, 29000, 1}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(OggReader_Seek(r, target), target);
    EXPECT_EQ(OggReader_Position(r), target);
    std::vector<int16_t> got(2 * 500);
    ASSERT_EQ(OggReader_Read(r, got.data(), 500), 500);
    // Two interleaved channels: frame 12345 begins at sample 24690 of the reference.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 2 * target));
  }
  OggReader_Close(r);
}

TEST_F(OggReaderTest, LastPageWithoutEndFlag) {
  const std::vector<int16_t> pcm = Signal(10000, 1, 44100);
  const std::string ogg = EncodeOgg(pcm, 1, 44100, {0.1f, false});
  OggReader* r = OggReader_OpenMemory(ogg.data(), ogg.size(), 16);
  ASSERT_NE(r, nullptr);
  // The length must come out right even though no page is marked as the last.
  EXPECT_EQ(OggReader_TotalSamples(r), 10000);
  // Without the mark libvorbis treats the last block as an ordinary one, so only the samples
  // before it are the same as those of the marked file.
  const std::vector<int16_t> all = DecodeAll(r);
  const std::vector<int16_t> reference = DecodeAll(EncodeOgg(pcm, 1, 44100));
  ASSERT_GE(all.size(), reference.size() - 2048);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end() - 2048, all.begin()));
  OggReader_Close(r);
}

TEST_F(OggReaderTest, BrokenStreamsFailToOpen) {
  const std::string ogg = EncodeOgg(Signal(5000, 2, 44100), 2, 44100);
  // A stream of one logical Ogg page carrying something that is not Vorbis.
  std::string other;
  {
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    unsigned char data[] = "OpusHead\x01\x02\x00\x00\x80\xbb\x00\x00\x00\x00";
    ogg_packet op{};
    op.packet = data;
    // Leaves out the terminating zero the compiler adds to the literal.
    op.bytes = sizeof data - 1;
    op.b_o_s = 1;
    ogg_stream_packetin(&os, &op);
    ogg_page og;
    // Flushing forces out a page even when it is barely filled; the loop ends once nothing is
    // pending. The page points into the stream's own buffers, so its bytes are copied before the
    // clear.
    while (ogg_stream_flush(&os, &og)) {
      other.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
      other.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
    }
    ogg_stream_clear(&os);
  }
  // Where the headers end: the first page holds the identification header; the second page
  // starts after it and holds the comment and setup headers.
  const size_t secondPage = ogg.find("OggS", 4);
  // The search began at 4 to pass over the first page's own mark. Without this check a failed
  // search would make one cut the whole valid stream, and the other, wrapping round, just 199
  // bytes.
  ASSERT_NE(secondPage, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"garbage", std::string(5000, 'x')},
      {"cut inside the first page", ogg.substr(0, 20)},
      {"cut after the first page", ogg.substr(0, secondPage)},
      {"cut inside the setup header", ogg.substr(0, secondPage + 200)},
      {"not Vorbis", other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OggReader_OpenMemory(c.bytes.data(), c.bytes.size(), 16), nullptr);
  }
  // The stream itself is good here; the sample size of 8 bits alone must make the open fail.
  EXPECT_EQ(OggReader_OpenMemory(ogg.data(), ogg.size(), 8), nullptr);
}

TEST_F(OggReaderTest, OpensFilesAndArchiveMembersThroughTheStreamLayer) {
  const std::string ogg = EncodeOgg(Signal(4000, 2, 44100), 2, 44100);
  const std::vector<int16_t> reference = DecodeAll(ogg);
  writeFile("Data/Sound/Voice.OGG", ogg);
  PackNode root;
  root.folder = true;
  PackNode member;
  member.name = u"07.ogg";
  member.data = ogg;
  root.children.push_back(member);
  std::string error;
  ASSERT_TRUE(LibArchive_writeTreeToFile(root, 0, dir_ / "Data" / "bgm.lib", &error)) << error;
  // The lower-case names with backslashes must find Voice.OGG despite its different case; the bar
  // separates an archive from its member.
  for (const char16_t* path : {u"data\\sound\\voice.ogg", u"data\\bgm.lib|07.ogg"}) {
    OggReader* r = OggReader_Open(path, 16);
    ASSERT_NE(r, nullptr) << [&] {
      std::string all;
      for (auto& l : log_->lines()) all += std::string(l.begin(), l.end());
      return all;
    }();
    EXPECT_EQ(OggReader_TotalSamples(r), 4000);
    EXPECT_EQ(DecodeAll(r), reference);
    OggReader_Close(r);
  }
  EXPECT_EQ(OggReader_Open(u"data\\sound\\missing.ogg", 16), nullptr);
  // The path is 5 + 300 + 4 = 309 characters long and must fail like a missing file.
  const std::u16string longPath = u"data\\" + std::u16string(300, u'a') + u".ogg";
  EXPECT_EQ(OggReader_Open(longPath.c_str(), 16), nullptr);
}
