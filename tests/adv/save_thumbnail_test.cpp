// Thumbnails: the active screen rendered off-screen (here a test card) shrunk by box averaging
// into the 213 x 160 thumbnail, carried in the save file, read back for the screens, and shown
// by varnetool savedump with the rest of the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/png_compare.h"
#include "common/run_program.h"
#include "adv/save_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCardWidth = 639, kCardHeight = 480;  // three times the thumbnail
constexpr int kScale = 3;

// Gradients in blue and green, 3 x 3 checks in red, and one-pixel stripes in the top left
// quarter, whose averages no single pixel of the card shows.
DibImage* MakeCard(int bits) {
  DibImage* card = DibImage_create(bits, kCardWidth, kCardHeight);
  for (int y = 0; y < kCardHeight; ++y) {
    uint8_t* row = DibImage_rowFromTop(card, y);
    for (int x = 0; x < kCardWidth; ++x) {
      uint8_t* p = row + x * (bits / 8);
      p[0] = uint8_t(x * 255 / (kCardWidth - 1));
      p[1] = uint8_t(y * 255 / (kCardHeight - 1));
      p[2] = ((x / 3 + y / 3) % 2) ? 230 : 20;
      if (x < kCardWidth / 2 && y < kCardHeight / 2) p[2] = (x % 2) ? 255 : 0;
      if (bits == 32) p[3] = 255;
    }
  }
  return card;
}

// The mean of the card's 3 x 3 block behind a thumbnail pixel, as 0xRRGGBB.
uint32_t BoxAverage(const DibImage* card, int tx, int ty) {
  int step = card->header.biBitCount / 8;
  int sum[3] = {};
  for (int y = ty * kScale; y < (ty + 1) * kScale; ++y)
    for (int x = tx * kScale; x < (tx + 1) * kScale; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += DibImage_rowFromTop(card, y)[x * step + c];
  int n = kScale * kScale;
  return uint32_t((sum[2] + n / 2) / n) << 16 | uint32_t((sum[1] + n / 2) / n) << 8 | uint32_t((sum[0] + n / 2) / n);
}

uint32_t PixelOf(const DibImage* image, int x, int y) {
  const uint8_t* p = DibImage_rowFromTop(image, y) + x * (image->header.biBitCount / 8);
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
  return true;
}

// The pending thumbnail made for the next save shows the card, as a rendered screen would (no
// window renders here).
void ShowInPendingThumbnail(const DibImage* card) {
  SaveFile_makeThumbnailOnce();
  DibImage* shown = SaveFile_thumbnailOf(card);
  auto* pending = const_cast<DibImage*>(SaveFile_pendingThumbnail());
  ASSERT_EQ(DibImage_blockSize(shown), DibImage_blockSize(pending));
  std::memcpy(pending, shown, DibImage_blockSize(shown));
  DibImage_free(shown);
}

const int kProbes[][2] = {{0, 0}, {1, 0}, {5, 7}, {50, 40}, {105, 79}, {106, 80}, {150, 20}, {20, 150}, {212, 159}, {180, 120}};

class ThumbnailTest : public SaveTest {};

TEST_F(ThumbnailTest, TheThumbnailIsTheScreenShrunkByBoxAveraging) {
  for (int bits : {32, 24}) {
    SCOPED_TRACE(bits);
    DibImage* card = MakeCard(bits);
    DibImage* thumbnail = SaveFile_thumbnailOf(card);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->header.biWidth, 213);
    EXPECT_EQ(thumbnail->header.biHeight, 160);
    EXPECT_EQ(thumbnail->header.biBitCount, 24);
    for (const auto& p : kProbes) {
      SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
      EXPECT_PRED2(Near, PixelOf(thumbnail, p[0], p[1]), BoxAverage(card, p[0], p[1]));
    }
    DibImage_free(thumbnail);
    DibImage_free(card);
  }
  // The scene hears the picture being taken; without a window nothing renders: a black thumbnail.
  fake.calls.clear();
  DibImage* black = SaveFile_makeThumbnail();
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"event 15(1) to 77", "event 15(0) to 77"}));
  EXPECT_EQ(black->header.biWidth, 213);
  EXPECT_EQ(PixelOf(black, 100, 100), 0u);
  DibImage_free(black);
  // Made once, kept until freed.
  SaveFile_makeThumbnailOnce();
  const DibImage* pending = SaveFile_pendingThumbnail();
  SaveFile_makeThumbnailOnce();
  EXPECT_EQ(SaveFile_pendingThumbnail(), pending);
  EXPECT_EQ(SaveFile_freeThumbnail(), 1);
  EXPECT_EQ(SaveFile_freeThumbnail(), 0);
}

class ThumbnailSizeTest : public SaveTest {
  std::u16string iniText() const override {
    return SaveTest::iniText() + u"ThumbnailWidth=107\r\nThumbnailHeight=80\r\n";
  }
};

TEST_F(ThumbnailSizeTest, TheSizeComesFromTheEngineIni) {
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  int width = 0, height = 0;
  EXPECT_EQ(SaveFile_thumbnailSize(Text_FromUtf8(slotFile(0)).c_str(), &width, &height), 1);
  EXPECT_EQ(width, 107);
  EXPECT_EQ(height, 80);
}

TEST_F(ThumbnailTest, TheSaveFileCarriesTheThumbnailForTheScreensAndOnlyAMatchingFileShowsOne) {
  DibImage* card = MakeCard(32);
  VarneSystem_setVar(u"route", 7);
  VarneSystem_setChapter(u"第五章");
  SaveFile_setComment(u"門の前");
  ShowInPendingThumbnail(card);
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  std::u16string path = Text_FromUtf8(slotFile(0));
  DibImage* read = SaveFile_loadThumbnail(path.c_str());
  ASSERT_NE(read, nullptr);
  const DibImage* pending = SaveFile_pendingThumbnail();
  ASSERT_EQ(DibImage_blockSize(read), DibImage_blockSize(pending));
  EXPECT_EQ(std::memcmp(read, pending, DibImage_blockSize(read)), 0);
  DibImage_free(read);
  int width = 0, height = 0;
  EXPECT_EQ(SaveFile_thumbnailSize(path.c_str(), &width, &height), 1);
  EXPECT_EQ(width, 213);
  EXPECT_EQ(height, 160);

  // Another extension, or a header that does not match: no thumbnail and no size.
  std::string bytes = readHost(slotFile(0));
  std::string other = saveFolder() + "/Save 1.png";
  writeHost(other, bytes);
  std::string damaged = saveFolder() + "/damaged.hanakosave";
  writeHost(damaged, bytes.substr(0, 4) + std::string(4, '\x02') + bytes.substr(8));
  for (const std::string& file : {other, damaged}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(SaveFile_loadThumbnail(Text_FromUtf8(file).c_str()), nullptr);
    EXPECT_EQ(SaveFile_thumbnailSize(Text_FromUtf8(file).c_str(), &width, &height), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
  writeHost(damaged, bytes);  // the extension compares without case
  EXPECT_EQ(SaveFile_thumbnailSize(Text_FromUtf8(damaged).c_str(), &width, &height), 1);
  // The header's chapter and the route, read for the screens.
  EXPECT_EQ(std::u16string(SaveFile_slotChapter(0)), u"第五章");
  EXPECT_EQ(std::u16string(SaveFile_slotComment(0)), u"門の前");
  EXPECT_EQ(std::u16string(SaveFile_readChapter(path.c_str())), u"第五章");
  EXPECT_EQ(std::u16string(SaveFile_readChapter(u"missing.HANAKOSave")), u"");
  EXPECT_EQ(SaveFile_readRoute(path.c_str()), 7);
  writeHost(damaged, bytes.replace(8232, 4, "XOU1"));
  EXPECT_EQ(SaveFile_readRoute(Text_FromUtf8(damaged).c_str()), 0);
  DibImage_free(card);
}

class SaveDumpTest : public ThumbnailTest {
protected:
  int dump(const std::string& file, const std::string& png, std::string* out) {
    std::string log = (user_ / "dump.txt").string();
    std::vector<std::string> args = {VARNE_BINARY_DIR "/tools/varnetool", "savedump", file};
    if (!png.empty()) args.insert(args.end(), {"--thumb", png});
    int status = RunProgram(args, log, log);
    std::ifstream in(log);
    *out = std::string(std::istreambuf_iterator<char>(in), {});
    return status;
  }
};

TEST_F(SaveDumpTest, SavedumpPrintsTheHeaderChunksAndQuickJumpDataAndWritesTheThumbnail) {
  DibImage* card = MakeCard(32);
  ShowInPendingThumbnail(card);
  VarneSystem_setVar(u"route", 3);
  VarneSystem_setSaveValue(42);
  VarneSystem_setChapter(u"第四章");
  SaveFile_setComment(u"before the gate");
  while (QuickJump_getPosition() < 101) QuickJump_step();
  qj_flag(5);
  qj_flag(7);
  ASSERT_EQ(SaveData_saveSlot(0), 1);

  std::string text, png = (user_ / "thumb.png").string();
  ASSERT_EQ(dump(slotFile(0), png, &text), 0) << text;
  for (const char* line : {"magic: RGMH\n", "version: 1\n", "header size: 8232\n", "reserved: 0\n",
                           "thumbnail size: 102454\n", "game id: {00000000-0000-0000-0000-000000000000}\n",
                           "title: 花子の庭\n", "slot name: Save 1\n", "chapter: 第四章\n", "comment: before the gate\n",
                           "chunk ROU1 at 8232: 4 bytes, route 3\n", "record at 8244: VARNESYSTEM, save value 42\n",
                           "  kind 0\n", "  chunk SPST at 8268: ", "  position 101\n", "  snapshots: 2\n",
                           "    at 1: value index 0, ", "    at 101: value index 0, ", "  values: 2 5 7\n",
                           "thumbnail: 213 x 160, 24 bits\n", "thumbnail written to "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  EXPECT_EQ(text.find("not readable"), std::string::npos) << text;

  PngPixels shot;
  ASSERT_TRUE(Png_read(png, &shot));
  ASSERT_EQ(shot.width, 213u);
  ASSERT_EQ(shot.height, 160u);
  for (const auto& p : kProbes) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    EXPECT_PRED2(Near, shot.at(uint32_t(p[0]), uint32_t(p[1])) & 0xFFFFFF, BoxAverage(card, p[0], p[1]));
  }

  // A header the engine refuses.
  std::string bytes = readHost(slotFile(0));
  std::string damaged = (user_ / "damaged.HANAKOSave").string();
  writeHost(damaged, bytes.substr(0, bytes.size() - 10));
  EXPECT_EQ(dump(damaged, "", &text), 1);
  EXPECT_NE(text.find("refused: the header does not match the file\n"), std::string::npos) << text;

  // Data that ends after the route chunk's size: the route is not read from past the file.
  std::string cut = bytes.substr(0, 8232 + 8);
  SavePutU32(&cut, 12, 8);
  SavePutU32(&cut, 20, 0);
  writeHost(damaged, cut);
  EXPECT_EQ(dump(damaged, "", &text), 0) << text;
  EXPECT_NE(text.find("chunk ROU1 at 8232: 4 bytes, no route (the data ends first)\n"), std::string::npos) << text;
  DibImage_free(card);
}

// A save whose 200 snapshots each inflate to 16 MiB (3.2 GB in all): the dump inflates them only
// until their sizes add up to its total, counts the rest, and ends at once.
TEST_F(SaveDumpTest, ManyLargeSnapshotsAreInflatedOnlyUpToATotal) {
  ASSERT_EQ(SaveData_saveSlot(0), 1);
  std::string bytes = readHost(slotFile(0));
  size_t end = 8232 + SaveU32(bytes, 12), at = bytes.rfind("QJI1", end - 8);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(at + 8 + SaveU32(bytes, at + 4), end);
  const std::string packed = SaveZlib(std::string(16u << 20, '\0'));
  std::string body(4, '\0');  // position 0
  auto putI32 = [&body](uint32_t v) { body += std::string(4, '\0'), SavePutU32(&body, body.size() - 4, v); };
  putI32(200);
  for (uint32_t i = 0; i < 200; ++i) {
    putI32(i * 10);  // position
    putI32(0);       // value index
    putI32(uint32_t(packed.size()));
    body += packed;
  }
  putI32(0);  // no values
  std::string chunk = "QJI1" + std::string(4, '\0') + body;
  SavePutU32(&chunk, 4, uint32_t(body.size()));
  bytes = bytes.substr(0, at) + chunk + bytes.substr(end);
  SavePutU32(&bytes, 12, uint32_t(at + chunk.size() - 8232));
  std::string file = (user_ / "large.HANAKOSave").string();
  writeHost(file, bytes);

  std::string text;
  ASSERT_EQ(dump(file, "", &text), 0) << text.substr(0, 2000);
  EXPECT_NE(text.find("  snapshots: 200\n"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("    at 0: value index 0, " + std::to_string(packed.size()) + " bytes compressed, 16777216 bytes of state\n"),
            std::string::npos);
  EXPECT_NE(text.find("    at 1990: value index 0, " + std::to_string(packed.size()) +
                      " bytes compressed, not inflated (the dump inflates 67108864 bytes in all)\n"),
            std::string::npos)
      << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
}

}  // namespace
