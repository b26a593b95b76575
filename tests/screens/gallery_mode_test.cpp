// The galleries' data over a temporary game folder: the tables and what they count, the seen
// registry and the bytes of "cgmode.dat" (written, reloaded, damaged), completion rates, and
// the records of "scene.dat".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/debug_opt.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "screens/gallery_mode.h"
#include "script/processor.h"
#include "script/program.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary game folder, so the tables under data/extra and the .dat files
// at its top start out absent and hold only what the test wrote.
class GalleryTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/varne_gallery_XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, which is why pattern is a writable array and
    // is read again for dir.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = fs::canonical(pattern);
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    fs::create_directories(dir / "data" / "extra");
    // The stamp a seen file must open with to be accepted as this installation's own; the expected
    // bytes below begin with the same number.
    System_setSaveDataCode(0x11223344);
  }
  void TearDown() override {
    // The gallery functions take no object, so what they loaded does not end with the fixture and
    // is reset here. The folder is removed last, once the streams and paths set over it are
    // released.
    Gallery_resetForTests();
    StreamIOMan_Release();
    PathResolver_Reset();
    fs::remove_all(dir);
  }
  void Table(const char* name, const std::string& text) {
    // Binary mode keeps the \r\n of the rows as written. The temporary stream closes at the end of
    // the statement, so the table is complete before a load reads it.
    std::ofstream(dir / "data" / "extra" / name, std::ios::binary) << text;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::u16string Path(const char* name) { return Text_FromUtf8((dir / name).string()); }

  fs::path dir;
};

// Lowest byte first: 0x11223344 becomes 44 33 22 11, and a count of 2 becomes 02 00 00 00.
std::string GalleryModeU32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// A length-prefixed name: the byte count with the terminator, bit 31 set, then UTF-16LE.
std::string Name(const std::string& ascii) {
  // "gone" has four characters and a terminator, (4 + 1) * 2 = 10 bytes, so its prefix is
  // 0x8000000A.
  std::string out = GalleryModeU32(uint32_t((ascii.size() + 1) * 2) | 0x80000000u);
  for (char c : ascii) out += std::string{c, 0};
  return out + std::string(2, '\0');
}

TEST(GalleryRate, TruncatesAndShowsAnySeenAsAtLeastOne) {
  // 149 of 150 is 99.3 and truncates to 99, so 100 means complete. 1 of 150 is 0.67 and would
  // truncate to 0, yet shows 1. A total of 0 gives 0 without a division.
  struct Case {
    int seen, total, want;
  } cases[] = {{1, 150, 1}, {149, 150, 99}, {150, 150, 100}, {0, 150, 0}, {1, 101, 1}, {0, 101, 0}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Gallery_rate(c.seen, c.total), c.want) << c.seen << "/" << c.total;
}

TEST_F(GalleryTest, TablesCountGroupsVariationsAndTracks) {
  // The first cell is the row's key and the cells after it are its pictures. Row 0 has a hole
  // between A and B: its variation count stops at 1, but B still counts towards the total.
  Table("cg.csv", "hanako,A,,B\r\n,C\r\ntaro,D,E\r\nHanako,F\r\n");
  Table("movie.csv", "op\r\n \r\nA\r\n");
  Table("music.csv", "12,0,14\r\n");
  MovieMode_load();
  CGMode_load();
  MusicMode_load();
  EXPECT_EQ(CGMode_groupCount(), 4) << "a row without a key is still a group";
  EXPECT_EQ(CGMode_variationCount(0), 1) << "variations end at the first empty cell";
  EXPECT_EQ(CGMode_variationCount(7), 0) << "a group past the count has no row";
  // EXPECT_STREQ tells null from an empty string, so this also requires a row out of range to give
  // an empty cell and not a null pointer.
  EXPECT_STREQ(reinterpret_cast<const char*>(CGMode_cell(-1, 0)), "");
  int seen = -1, total = -1;
  CGMode_countSeen(&seen, &total);
  EXPECT_EQ(total, 5) << "A, B, D, E, F: holes skipped; the keyless row adds nothing";
  EXPECT_EQ(MusicMode_count(), 1) << "counting stops at the 0";
  EXPECT_EQ(MovieMode_count(), 3);

  // "A" is both a movie and a CG: seeing the movie counts the CG.
  CGMode_loadSeen(Path("cgmode.dat").c_str());
  // No cgmode.dat exists yet, so the load above leaves nothing seen and the 1 counted below comes
  // from this mark alone.
  CGMode_markSeen(u"A");
  CGMode_countSeen(&seen, &total);
  EXPECT_EQ(seen, 1);
  MovieMode_countSeen(&seen, &total);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(total, 2) << "a blank name is no movie";
  CGMode_markSeen(u"C");  // never registered: its row has no key
  EXPECT_FALSE(CGMode_isSeen(u"C"));

  // Keys match whatever their case, so "hanako" and "Hanako" are both selected and table rows 0
  // and 3 become groups 0 and 1. Group indexes then count within the selection: cell (1, 0) is F,
  // not the keyless row's C. A name without rows, as below, selects the whole table again.
  CGMode_selectChara(u"HANAKO");
  EXPECT_EQ(CGMode_groupCount(), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(CGMode_cell(1, 0)), reinterpret_cast<const char*>(u"F"));
  EXPECT_EQ(CGMode_variationCount(2), 0) << "past the selection there is no row, stale slots aside";
  CGMode_selectChara(u"nobody");
  EXPECT_EQ(CGMode_groupCount(), 4);

  // "extra-debug" opens everything for CGs and movies.
  EXPECT_TRUE(DebugOpt_set(u"extra-debug", u"true"));
  // By what was seen, the rates would be 1 of 5, or 20, for the CGs and 1 of 2, or 50, for the
  // movies; the option overrides both.
  EXPECT_EQ(CGMode_completionRate(), 100);
  EXPECT_EQ(MovieMode_completionRate(), 100);
  EXPECT_TRUE(DebugOpt_set(u"extra-debug", u"false"));
  EXPECT_FALSE(CGMode_isAllOpen());
}

// The registry "b", "A", "c" (buckets 98, 97, 99) is written bucket by bucket.
TEST_F(GalleryTest, TheSeenFileHoldsTheStampTheCountAndTheRecordsInBucketOrder) {
  CGModeInfo* registry = CGModeInfo_create();
  for (const char16_t* name : {u"b", u"A", u"c"}) CGModeInfo_add(registry, name);
  CGModeInfo_add(registry, u"a");  // the same name: nothing added
  // EntryCheck both asks and marks: the first call for a name sets its flag and answers 1, later
  // ones answer 0. This is the flag of 1 that "b" has in the saved bytes.
  EXPECT_EQ(CGModeInfo_EntryCheck(registry, u"B"), 1);
  EXPECT_EQ(CGModeInfo_EntryCheck(registry, u"b"), 0) << "already seen";
  ASSERT_EQ(CGModeInfo_Save(registry, Path("cgmode.dat").c_str()), 1);
  std::string want = GalleryModeU32(0x11223344) + GalleryModeU32(3) + Name("A") + GalleryModeU32(0) + Name("b") + GalleryModeU32(1) + Name("c") + GalleryModeU32(0);
  EXPECT_EQ(Read(dir / "cgmode.dat"), want);

  // A load sets flags only on names already registered, so the second registry needs its names
  // first. They are added in another order than before, as records are matched by name and not by
  // position.
  CGModeInfo* again = CGModeInfo_create();
  for (const char16_t* name : {u"A", u"b", u"c"}) CGModeInfo_add(again, name);
  CGModeInfo_Load(again, Path("cgmode.dat").c_str());
  EXPECT_TRUE(CGModeInfo_isSeen(again, u"B"));
  EXPECT_FALSE(CGModeInfo_isSeen(again, u"a"));
  CGModeInfo_destroy(again);
  CGModeInfo_destroy(registry);
}

TEST_F(GalleryTest, DamagedSeenFilesKeepTheFlagsReadBeforeTheDamage) {
  // 44 bytes: the stamp, the count and three records of 12, each an 8-byte name and a 4-byte flag.
  // Cutting 2 bytes splits the flag of "c" and leaves the records of "A" and "b" whole.
  std::string good = GalleryModeU32(0x11223344) + GalleryModeU32(3) + Name("A") + GalleryModeU32(1) + Name("b") + GalleryModeU32(1) + Name("c") + GalleryModeU32(1);
  struct Case {
    const char* name;
    std::string bytes;
    bool a, b, c;
  } cases[] = {
      {"whole", good, true, true, true},
      {"cut inside the last record", good.substr(0, good.size() - 2), true, true, false},
      {"a count the bytes left cannot hold", GalleryModeU32(0x11223344) + GalleryModeU32(3) + Name("A") + GalleryModeU32(1), false, false, false},
      {"a count of 0xFFFFFFFF", GalleryModeU32(0x11223344) + GalleryModeU32(0xFFFFFFFF) + Name("A") + GalleryModeU32(1), false, false, false},
      {"another installation's stamp", GalleryModeU32(0x55667788) + good.substr(4), false, false, false},
      {"the universal stamp", GalleryModeU32(SAVE_STAMP_UNIVERSAL) + good.substr(4), true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dir / "cgmode.dat", c.bytes);
    // A fresh registry for each case, so that no flag set by the case before can pass for one that
    // was loaded.
    CGModeInfo* registry = CGModeInfo_create();
    for (const char16_t* name : {u"A", u"b", u"c"}) CGModeInfo_add(registry, name);
    CGModeInfo_Load(registry, Path("cgmode.dat").c_str());
    EXPECT_EQ(CGModeInfo_isSeen(registry, u"A"), c.a);
    EXPECT_EQ(CGModeInfo_isSeen(registry, u"b"), c.b);
    EXPECT_EQ(CGModeInfo_isSeen(registry, u"c"), c.c);
    CGModeInfo_destroy(registry);
  }
}

// Seen flags and scene rates against the scenario: a picture reported while an additional story
// runs (a child context) is not recorded; the all-open flag opens every scene but the scene rate
// still counts the labels read; records of names no table holds any longer are dropped on load
// and not written again.
TEST_F(GalleryTest, AChildContextRecordsNothingAllOpenLeavesTheSceneRateAndDroppedNamesStayDropped) {
  Table("cg.csv", "hanako,A,B\r\n");
  Table("scene.csv", "1,s_read,x,t1\r\n2,s_unread,x,t2\r\n");
  // "gone" stands in no table while "B" does, so the load has one record to drop and one to keep.
  Write(dir / "cgmode.dat", GalleryModeU32(0x11223344) + GalleryModeU32(2) + Name("gone") + GalleryModeU32(1) + Name("B") + GalleryModeU32(1));
  SceneMode_load();
  MovieMode_load();
  CGMode_load();
  CGMode_loadSeen(Path("cgmode.dat").c_str());
  EXPECT_TRUE(CGMode_isSeen(u"B"));

  ScenarioProcessor root, child;
  root.program = Program_New(0, 0, 0);
  // One read label out of the two scenes makes the rate of 50 below; scene 1, the second row,
  // stays locked until all-open is set.
  Program_AddLabel(root.program, u"s_read", 0)->readCount = 1;
  Program_AddLabel(root.program, u"s_unread", 0);
  // A parent is what makes this context an additional story's; the same mark made under root
  // further down is recorded.
  child.parent = &root;
  VarneSystem_setCurrentContext(&child);
  CGMode_markSeen(u"A");
  EXPECT_FALSE(CGMode_isSeen(u"A")) << "an additional story's picture";
  std::string before = Read(dir / "cgmode.dat");

  EXPECT_EQ(SceneMode_completionRate(), 50);
  EXPECT_FALSE(SceneMode_isAvailable(1));
  CGMode_setAllOpen(1);
  EXPECT_TRUE(SceneMode_isAvailable(1));
  EXPECT_EQ(SceneMode_completionRate(), 50) << "the read labels only";
  CGMode_setAllOpen(0);

  VarneSystem_setCurrentContext(&root);
  EXPECT_EQ(Read(dir / "cgmode.dat"), before) << "the file untouched by the child's picture";
  CGMode_markSeen(u"A");
  // Marking under the root context writes the file at once, without a separate save.
  std::string after = Read(dir / "cgmode.dat");
  // The length is given because the literal holds zero bytes and would otherwise end after the
  // "g". Seven bytes cover the four UTF-16 letters up to the "e".
  EXPECT_EQ(after.find(std::string("g\0o\0n\0e", 7)), std::string::npos) << "the dropped name is not written again";
  EXPECT_EQ(after.substr(4, 4), GalleryModeU32(2));
  // The context is cleared while both processors still exist, as they are locals and their
  // addresses end with the test.
  VarneSystem_setCurrentContext(nullptr);
  Program_Free(root.program);
  root.program = nullptr;
}

// Offsets of a scene.dat: the records and the zero bytes between them.
TEST_F(GalleryTest, SceneCaptionsAreAppendedOnceWithZeroBytesBetweenRecords) {
  std::u16string path = Path("scene.dat");
  SceneData_addEntryAt(path.c_str(), u"one");
  SceneData_addEntryAt(path.c_str(), u"two");
  SceneData_addEntryAt(path.c_str(), u"one");
  SceneData_addEntryAt(path.c_str(), u"  ");  // blank: nothing
  std::string bytes = Read(dir / "scene.dat");
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 4), "SCEN");
  EXPECT_EQ(bytes.substr(4, 4), GalleryModeU32(2));
  EXPECT_EQ(bytes.substr(8, 4), "ENTR");
  // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended and spilling ones
  // into the higher bytes.
  uint32_t size1 = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8 | uint8_t(bytes[14]) << 16 | uint32_t(uint8_t(bytes[15])) << 24;
  EXPECT_EQ(bytes.substr(16, Name("one").size()), Name("one"));
  // A size counts from its own field, so the first record ends at 8 + 4 + size1, and four zero
  // bytes follow before the next: 16 + size1 in all. The last record has no such gap, hence second
  // + 4 + size2 for the file's end.
  size_t second = 8 + 8 + size1;
  ASSERT_GT(bytes.size(), second + 8);
  EXPECT_EQ(bytes.substr(second - 4, 4), std::string(4, '\0'));
  EXPECT_EQ(bytes.substr(second, 4), "ENTR");
  EXPECT_EQ(bytes.substr(second + 8, Name("two").size()), Name("two"));
  uint32_t size2 = uint8_t(bytes[second + 4]) | uint8_t(bytes[second + 5]) << 8;
  EXPECT_EQ(bytes.size(), second + 4 + size2) << "the file ends right after its last record";

  // A size running past the end: the next record goes where that one starts.
  std::string damaged = bytes.substr(0, second + 4) + GalleryModeU32(0x7FFFFFFF) + bytes.substr(second + 8);
  Write(dir / "scene.dat", damaged);
  SceneData_addEntryAt(path.c_str(), u"three");
  std::string after = Read(dir / "scene.dat");
  EXPECT_EQ(after.substr(second, 4), "ENTR");
  EXPECT_EQ(after.substr(second + 8, Name("three").size()), Name("three"));
  // The file may grow by about a record and some slack; following the damaged size would have put
  // the new record near the 2 GB mark.
  EXPECT_LE(after.size(), damaged.size() + 4 + 8 + Name("three").size() + 4096);

  // A damaged count: the record is counted as the one after those there are, and found again.
  for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    // Only the record of "one" and its gap follow the damaged count. Adding 1 to the stored number
    // would give 0 or 0x80000000, so the expected 2 has to come from the records found.
    Write(dir / "scene.dat", "SCEN" + GalleryModeU32(count) + bytes.substr(8, second - 8));
    SceneData_addEntryAt(path.c_str(), u"two");
    std::string once = Read(dir / "scene.dat");
    EXPECT_EQ(once.substr(4, 4), GalleryModeU32(2)) << std::hex << count;
    SceneData_addEntryAt(path.c_str(), u"two");
    EXPECT_EQ(Read(dir / "scene.dat"), once) << "found, not added again: " << std::hex << count;
  }
}

}  // namespace
