// Motion data and filters without a real motion player: ".psbz" inflation that allocates from
// nothing but arriving data and refuses any other length, the ".psb" name tried again with "z",
// the "col", "sil" and "inv" options over BGRA pixels, and the mouth's timeline of a voice.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "platform/text.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "sound/sound_fixture.h"

namespace {

// Builds each input in the test itself, so the expected result is known without stored samples.
// Psbz wraps a Body pattern in the packed layout, and the tests hand it to the inflater directly
// or through files in the fixture's game folder. The filter tests parse an option string first and
// then apply the parsed filter to four fixed pixels. The voice tests encode generated samples as
// Ogg, let LipSync_fromVoice turn them into a timeline and read its keys back. The two empty
// fixture classes only give the file-based tests a game folder and a suite name.
class MotionFiles : public GameFolderTest {};
class LipSync : public GameFolderTest {};

// Lays out the magic, a little-endian 32-bit length and then the zlib stream. The length is a
// separate argument so that a test can state one that does not match the body.
std::vector<uint8_t> Psbz(const std::vector<uint8_t>& body, uint32_t statedLength) {
  // compressBound gives the worst case to allocate; compress then overwrites packedSize with the
  // real length, and only that many bytes are copied below.
  uLongf packedSize = compressBound(uLong(body.size()));
  std::vector<uint8_t> packed(packedSize);
  EXPECT_EQ(compress(packed.data(), &packedSize, body.data(), uLong(body.size())), Z_OK);
  std::vector<uint8_t> out = {'P', 'S', 'B', 'Z'};
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(statedLength >> (8 * i)));
  out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
  return out;
}

std::vector<uint8_t> Body(size_t n) {
  std::vector<uint8_t> body(n);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
  // is 1792 + 1, which is 1 in a byte. Data shifted by a whole cycle would therefore not compare
  // equal.
  for (size_t i = 0; i < n; ++i) body[i] = uint8_t(i * 7 + i / 251);
  return body;
}

TEST(MotionData, PsbzInflatesToExactlyItsStatedLength) {
  const std::vector<uint8_t> body = Body(100000);
  std::vector<uint8_t> good = Psbz(body, uint32_t(body.size()));
  std::vector<uint8_t> out;
  ASSERT_TRUE(MotionData_inflate(good.data(), good.size(), &out));
  EXPECT_EQ(out, body);

  std::vector<uint8_t> badMagic = good;
  badMagic[3] = 'X';
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
  // The two near misses state 100001 and 99999 for a body of 100000 bytes, so an inflater that
  // stops early or ignores surplus output fails here.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a bad magic", badMagic},
      {"short of a header", {'P', 'S', 'B', 'Z', 1, 0}},
      {"a header alone", {'P', 'S', 'B', 'Z', 0xFF, 0xFF, 0xFF, 0xFF}},
      {"a huge stated length", Psbz(body, 0xFFFFFFF0u)},
      {"a stated length above the data", Psbz(body, uint32_t(body.size() + 1))},
      {"a stated length below the data", Psbz(body, uint32_t(body.size() - 1))},
      {"a cut stream", cut},
      {"no stream", {'P', 'S', 'B', 'Z', 4, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Filled with three bytes first, so that finding it empty proves the failed call cleared it.
    out.assign(3, 1);
    EXPECT_FALSE(MotionData_inflate(c.bytes.data(), c.bytes.size(), &out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  std::vector<uint8_t> empty = Psbz({}, 0);
  EXPECT_TRUE(MotionData_inflate(empty.data(), empty.size(), &out)) << "an empty model is data too";
}

TEST_F(MotionFiles, AMissingPsbIsTriedAgainWithZ) {
  const std::vector<uint8_t> body = Body(3000);
  std::vector<uint8_t> packed = Psbz(body, uint32_t(body.size()));
  writeFile("data/motion/packed.psbz", std::string(packed.begin(), packed.end()));
  writeFile("data/motion/plain.psb", std::string(body.begin(), body.end()));
  // Same bytes as plain.psb, so the extension alone decides that this one is refused for lacking
  // the magic.
  writeFile("data/motion/plain.bin", std::string(body.begin(), body.end()));
  std::vector<uint8_t> out;
  ASSERT_TRUE(MotionData_read(u"data\\motion\\packed.psb", &out));
  EXPECT_EQ(out, body);
  ASSERT_TRUE(MotionData_read(u"data\\motion\\plain.psb", &out)) << "read whole";
  EXPECT_EQ(out, body);
  EXPECT_FALSE(MotionData_read(u"data\\motion\\plain.bin", &out)) << "anything but .psb must be PSBZ";
  EXPECT_FALSE(MotionData_read(u"data\\motion\\missing.psb", &out));
  EXPECT_TRUE(out.empty());
}

// The amount is a percentage scaled to 0..255 and cut down: 50 gives 12750 / 100 = 127, and 40
// gives 102. Without a number it is 255. A missing or malformed colour yields kNone.
TEST(MotionFilters, OptionsParseAsTheFiltersRead) {
  struct Case {
    const char16_t* options;
    MotionFilter::Kind kind;
    int red, green, blue, amount;
  } cases[] = {
      {u"inv", MotionFilter::kInvert, 0, 0, 0, 255},
      {u"inv 50", MotionFilter::kInvert, 0, 0, 0, 127},
      {u"col #f00 100", MotionFilter::kColourise, 15, 0, 0, 255},  // single digits are not widened
      {u"col #ff8000 40", MotionFilter::kColourise, 255, 128, 0, 102},
      {u"col Red", MotionFilter::kColourise, 255, 0, 0, 255},
      {u"sil #102030", MotionFilter::kSilhouette, 16, 32, 48, 255},
      {u"col 250", MotionFilter::kNone, 0, 0, 0, 0},
      {u"sil #12", MotionFilter::kNone, 0, 0, 0, 0},
      {u"col #ggg", MotionFilter::kNone, 0, 0, 0, 0},
      {u"blur 3", MotionFilter::kNone, 0, 0, 0, 0},
      {u"", MotionFilter::kNone, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MotionFilter f = MotionFilter_parse(c.options);
    std::string what = Text_ToUtf8(c.options);
    EXPECT_EQ(f.kind, c.kind) << what;
    if (f.kind == MotionFilter::kNone) continue;
    EXPECT_EQ(f.amount, c.amount) << what;
    // Inversion takes no colour, so the colour columns of its rows mean nothing.
    if (f.kind == MotionFilter::kInvert) continue;
    EXPECT_EQ(f.red, c.red) << what;
    EXPECT_EQ(f.green, c.green) << what;
    EXPECT_EQ(f.blue, c.blue) << what;
  }
}

// At "inv 50" the amount is 127 of 255: red 200 has the inverse 55, moves 145 * 127 / 255 = 72
// towards it and ends at 128. Alpha stays as it was in every row, even where it is 0.
TEST(MotionFilters, PixelsMoveTowardsTheFiltersColours) {
  // Bytes blue, green, red, alpha.
  const std::vector<uint8_t> pixels = {0, 0, 0, 255, 255, 255, 255, 128, 40, 100, 200, 0, 128, 128, 128, 7};
  struct Case {
    const char16_t* options;
    std::vector<uint8_t> expected;
  } cases[] = {
      {u"inv", {255, 255, 255, 255, 0, 0, 0, 128, 215, 155, 55, 0, 127, 127, 127, 7}},
      {u"inv 50", {127, 127, 127, 255, 128, 128, 128, 128, 127, 127, 128, 0, 128, 128, 128, 7}},
      {u"sil #102030", {48, 32, 16, 255, 48, 32, 16, 128, 48, 32, 16, 0, 48, 32, 16, 7}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p = pixels;
    // The last argument counts pixels, not bytes: 16 bytes make 4.
    MotionFilter_apply(MotionFilter_parse(c.options), p.data(), p.size() / 4);
    EXPECT_EQ(p, c.expected) << Text_ToUtf8(c.options);
  }
  // Colourised fully, a grey takes the gradient's colour of its brightness: red's hue throughout,
  // black and white at the ends.
  std::vector<uint8_t> p = pixels;
  MotionFilter_apply(MotionFilter_parse(u"col #ff0000"), p.data(), p.size() / 4);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  // Bytes 12 to 15 are the fourth pixel, the grey of 128, in the order blue, green, red, alpha.
  EXPECT_EQ(p[15], 7) << "alpha kept";
  EXPECT_GT(p[14], 200) << "mid grey turns red";
  EXPECT_LT(p[12], 20);
  EXPECT_LT(p[13], 20);
}

// A block is 735 samples, 1/60 of a second at 44100 Hz, and key times count blocks. The tone
// starts at block 30, half a second in, and lasts until block 60.
TEST_F(LipSync, KeysFollowTheVoicesLevelFromSilenceToATone) {
  constexpr int kRate = 44100, kStep = 30, kBlocks = 60;
  std::vector<int16_t> pcm(size_t(735) * kBlocks, 0);
  for (size_t i = size_t(735) * kStep; i < pcm.size(); ++i) pcm[i] = int16_t(20000 * std::sin(2 * M_PI * 440 * double(i) / kRate));
  writeFile("voice/step.ogg", soundtest::EncodeOgg(pcm, 1, kRate, {.quality = 0.6f}));

  // The tone's level is 20000 * 5 / 32768, about 3.05. A gain of 1 leaves it below the cap of 5,
  // while a gain of 4 would make it 12.2 and so holds it at the cap.
  for (float gain : {1.0f, 4.0f}) {
    std::unique_ptr<Timeline> timeline(LipSync_fromVoice(u"voice\\step.ogg", gain));
    ASSERT_TRUE(timeline);
    const json::ArrayValue* frames = timeline->frames.at(u"face_talk");
    ASSERT_GE(frames->items.size(), 2u);
    int previousTime = -1, firstLoud = -1;
    // Stops before the last item, which is the end entry and is checked by itself below.
    for (size_t k = 0; k + 1 < frames->items.size(); ++k) {
      TimelineFrame f = Timeline_readFrame(frames->items[k].get());
      EXPECT_GT(int(f.time), previousTime) << "keys in block order";
      previousTime = int(f.time);
      EXPECT_LE(f.value, 5.0f) << "capped";
      // Ogg Vorbis is lossy and can smear the tone's start backwards, so the level is compared
      // with a small limit instead of zero and the block just before the step is left out.
      if (f.time < kStep - 1) { EXPECT_LT(f.value, 0.05f) << "silence at block " << f.time; }
      // The threshold of 1 lies between the near silence and the tone's 3.05, so it marks the
      // first key belonging to the tone.
      if (firstLoud < 0 && f.value > 1) firstLoud = int(f.time);
    }
    TimelineFrame end = Timeline_readFrame(frames->items.back().get());
    EXPECT_EQ(end.type, 0) << "the end entry";
    EXPECT_GT(int(end.time), previousTime);
    if (gain == 4.0f) {
      // Every block of the tone is at the cap: the step is the last change, so it is the end entry.
      EXPECT_NEAR(end.time, kStep, 1) << "a key at the step";
      // The checks below need a loud key before the end entry and an uncapped level, which hold
      // only at a gain of 1.
      continue;
    }
    EXPECT_NEAR(firstLoud, kStep, 1) << "a key at the step";
    std::unique_ptr<MotionVariables> last(Timeline_finalValues(timeline.get()));
    const auto* v = static_cast<const json::NumberValue*>(last->values.find(u"face_talk"));
    ASSERT_TRUE(v);
    // The expected level follows the tone's peak: its root mean square, about 14142, would give
    // 2.16 and fall outside the tolerance.
    EXPECT_NEAR(v->value, 20000 * 5.0 / 32768, 0.5) << "the tone's level";
  }
  EXPECT_EQ(LipSync_fromVoice(u"voice\\missing.ogg"), nullptr);
}

// Ten silent blocks have the same level throughout, so no change adds a key and the single entry
// stands at time 0.
TEST_F(LipSync, AnUnchangingVoiceHasOneKeyTheEndEntry) {
  writeFile("voice/quiet.ogg", soundtest::EncodeOgg(std::vector<int16_t>(735 * 10, 0), 1, 44100));
  std::unique_ptr<Timeline> timeline(LipSync_fromVoice(u"voice\\quiet.ogg"));
  ASSERT_TRUE(timeline);
  ASSERT_EQ(timeline->frames.at(u"face_talk")->items.size(), 1u);
  EXPECT_EQ(Timeline_readFrame(timeline->frames.at(u"face_talk")->items[0].get()).time, 0);
}

}  // namespace
