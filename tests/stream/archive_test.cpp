// Data archives, the FILE class, CONTAINER|MEMBER paths and listings.
#include <zlib.h>

#include <cstring>
#include <map>

#include "common/run_program.h"
#include "stream/archive_writer.h"
#include "stream/scramble.h"
#include "stream/stream_forms.h"
#include "stream_fixture.h"

namespace {

// A linear congruential generator: the same n and seed give the same bytes, so a test can rebuild
// the expected data rather than keep it. A shorter run is a prefix of a longer one with the same
// seed.
std::string pseudoRandom(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of a generator that wraps at 2^32 repeat after
    // very few steps.
    out[i] = char(seed >> 16);
  }
  return out;
}

// Sets only name and data; the folder flag and the children keep PackNode's defaults.
PackNode file(const std::u16string& name, const std::string& data) {
  PackNode n;
  n.name = name;
  n.data = data;
  return n;
}

// Children come by value and are moved in, so calls can nest braces and build a whole tree in one
// expression. An empty name is used for the root.
PackNode folder(const std::u16string& name, std::vector<PackNode> children) {
  PackNode n;
  n.name = name;
  n.folder = true;
  n.children = std::move(children);
  return n;
}

// Runs varnepack; its output goes to `out` when one is given (stdout and stderr together).
int runTool(const std::vector<std::string>& args, const std::string& out = "") {
  // The program's own path has to come first, as argv[0]; the caller's arguments follow it in
  // order.
  std::vector<std::string> argv{std::string(VARNE_BINARY_DIR) + "/tools/varnepack"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, out, out);
}

}  // namespace

class ArchiveTest : public StreamTest {
protected:
  // ASSERT_TRUE returns from this helper only, so after a failed write the calling test still runs
  // on, without a usable archive.
  void pack(const PackNode& root, const std::string& archive, int scramble = 0) {
    std::string error;
    ASSERT_TRUE(LibArchive_writeTreeToFile(root, scramble, dir_ / archive, &error)) << error;
  }
  // Gives the archive as bytes that a test can inspect, damage or store inside another archive.
  // EXPECT is used because ASSERT needs a function returning void; on failure the caller still
  // gets whatever is in bytes.
  std::string packBytes(const PackNode& root, int scramble = 0) {
    std::string bytes, error;
    EXPECT_TRUE(LibArchive_writeTree(root, scramble, &bytes, &error)) << error;
    return bytes;
  }
};

// Packs a tree with the tool, deletes the loose source, then reads each file back through the
// library under three archive names and once more through the tool's extract. With the source
// gone, the bytes can only come from the archive.
TEST_F(ArchiveTest, RoundTripThroughTheToolAndFile) {
  // A generated tree: nested folders, mixed-case names, an empty file, a file over 1 MiB.
  std::map<std::string, std::string> files = {
      {"data/Bg/Forest.PNG", pseudoRandom(1300000, 1)},
      {"data/bg2/Sub/deeper/e.txt", "deep"},
      {"data/empty.bin", ""},
      {"data/Sound/BGM/a.ogg", pseudoRandom(2049, 2)},
      {"data/system/varne.ini", "[SYSTEM]\n"},
      {"Top.txt", "top"},
  };
  for (const auto& [path, bytes] : files) writeFile("src/" + path, bytes);
  ASSERT_EQ(runTool({"pack", (dir_ / "src").string(), (dir_ / "data1.dat").string()}), 0);
  std::filesystem::remove_all(dir_ / "src");  // nothing loose remains

  // The same archive read as data1, data5 and data9.
  std::string previous = "data1.dat";
  // The first pass renames data1.dat to itself, which changes nothing; later passes move the one
  // archive on, so a single slot is filled at a time. After the loop previous is data9.dat, which
  // the extract below uses.
  for (const char* slot : {"data1.dat", "data5.dat", "data9.dat"}) {
    std::filesystem::rename(dir_ / previous, dir_ / slot);
    previous = slot;
    // Drops the archives opened under the earlier name, so the next read has to look for them
    // afresh.
    DataArchives_closeAll();
    for (const auto& [path, bytes] : files) {
      // Turns the map's key into a game path: data/bg2/Sub/deeper/e.txt becomes
      // .\data\bg2\Sub\deeper\e.txt.
      std::u16string game = u".\\" + Text_FromUtf8(path);
      for (char16_t& c : game)
        if (c == u'/') c = u'\\';
      EXPECT_EQ(slurp(game), bytes) << path << " from " << slot;
      // The same path in capitals must find the same member, since lookup ignores letter case:
      // .\DATA\BG\FOREST.PNG reads data/Bg/Forest.PNG.
      std::u16string upper = game;
      for (char16_t& c : upper) c = U16_Upper(c);
      EXPECT_EQ(slurp(upper), bytes) << path << " in capitals";
    }
  }
  EXPECT_EQ(slurp(u"data\\system\\varne.ini"), "[SYSTEM]\n");  // relative without ".\"
  EXPECT_EQ(slurp(Text_FromUtf8(dir_.string()) + u"\\data\\system\\varne.ini"), "[SYSTEM]\n");
  // An empty member exists although it has no bytes, so a size of 0 must not be taken for a
  // missing file.
  EXPECT_TRUE(File_Exists(u"data\\empty.bin"));
  EXPECT_FALSE(File_Exists(u"data\\missing.bin"));

  // The tool lists and extracts what it packed.
  ASSERT_EQ(runTool({"extract", (dir_ / previous).string(), (dir_ / "out").string()}), 0);
  for (const auto& [path, bytes] : files) EXPECT_EQ(readFile("out/" + path), bytes) << path;
}

TEST_F(ArchiveTest, HigherArchivesOverrideLowerOnesAndLooseFiles) {
  pack(folder(u"", {folder(u"data", {file(u"same.txt", "three"), file(u"only3.txt", "3")})}), "data3.dat",
       kScrambleCfi2);
  // The name differs in case from the one in data3.dat, so overriding has to work on folded names,
  // not on equal bytes.
  pack(folder(u"", {folder(u"data", {file(u"Same.txt", "seven")})}), "data7.dat", kScrambleCfi);
  writeFile("data/same.txt", "loose");
  writeFile("data/loose.txt", "loose only");
  struct Case {
    const char16_t* path;
    std::string want;
  } cases[] = {{u"data\\same.txt", "seven"},
               {u".\\DATA\\SAME.TXT", "seven"},
               {u"data\\only3.txt", "3"},
               {u"data\\loose.txt", "loose only"},
               {u"data\\none.txt", "<none>"}};
  for (const Case& c : cases) EXPECT_EQ(slurp(c.path), c.want) << Text_ToUtf8(c.path);
  // Each archive must also leave its own path in the log, ended by CR LF.
  EXPECT_TRUE(logged(u".\\data7.dat\r\n"));
  EXPECT_TRUE(logged(u".\\data3.dat\r\n"));
}

// The character after the leading dot decides which separator splits the rest of the path inside
// an archive. With ./ only the slash splits, so a later backslash is an ordinary character of a
// name.
TEST_F(ArchiveTest, SeparatorAfterThePrefixRulesTheRest) {
  pack(folder(u"", {folder(u"data", {folder(u"system", {file(u"varne.ini", "packed")})})}), "data1.dat");
  EXPECT_EQ(slurp(u"./data/system/varne.ini"), "packed");
  EXPECT_EQ(slurp(u"./data/system\\varne.ini"), "<none>");  // "system\varne.ini" is one name
  // With a loose file present the same mixed path succeeds: the archive still has no such member,
  // and the disk lookup that follows accepts both separators.
  writeFile("data/system/varne.ini", "disk");
  EXPECT_EQ(slurp(u"./data/system\\varne.ini"), "disk");
}

// Pins the order of entries in the written directory. Folding is to small letters: after "bg" come
// '0' (0x30), '_' (0x5F) and 'm' (0x6D), giving Bg02.png, bg_01.png, BGM. Folded to capitals, 'M'
// (0x4D) would sort before '_'; unfolded, BGM would come first.
TEST_F(ArchiveTest, NamesSortWithLettersFolded) {
  std::string bytes = packBytes(folder(u"", {file(u"BGM", "1"), file(u"bg_01.png", "2"), file(u"Bg02.png", "3")}));
  // Entries start after a 16-byte header and take 32 bytes each, with a NUL-terminated name at the
  // front. Entry 0 is the root, so name(1), at byte 48, is the first child.
  auto name = [&](int i) { return std::string(&bytes[size_t(16 + 32 * i)]); };
  EXPECT_EQ(name(1), "Bg02.png");
  EXPECT_EQ(name(2), "bg_01.png");
  EXPECT_EQ(name(3), "BGM");

  std::string error;
  std::string out;
  // Trees the writer must refuse, each with a part of the expected message. The limit counts CP932
  // bytes, not characters: the third tree's name has only 11 kana, but at two bytes each they take
  // 22.
  struct Bad {
    PackNode root;
    const char* message;
  } bad[] = {
      {folder(u"", {file(u"a.png", ""), file(u"A.PNG", "")}), "differ only in letter case"},
      {folder(u"", {file(u"abcdefghijklmnopqrstuv", "")}), "at most 21 bytes"},
      {folder(u"", {file(u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055", "")}),
       "at most 21 bytes"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(LibArchive_writeTree(b.root, 0, &out, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  // 21 bytes is the most a name may have; CP932 names are found in any ASCII case.
  EXPECT_TRUE(LibArchive_writeTree(folder(u"", {file(u"abcdefghijklmnopqrstu", "")}), 0, &out, &error));
}

// In CP932 the second byte of ソ (83 5C) and 表 (95 5C) is the byte of '\\': such names are
// still one component each.
TEST_F(ArchiveTest, DoubleByteNamesEndingInTheBackslashByte) {
  pack(folder(u"", {file(u"ソ.txt", "so"), folder(u"表示", {file(u"a.txt", "hyouji")})}), "data1.dat");
  EXPECT_EQ(slurp(u"ソ.txt"), "so");
  // The folder name is tried with both separators, because the split must be made on whole
  // characters whichever one the path uses.
  EXPECT_EQ(slurp(u".\\表示\\a.txt"), "hyouji");
  EXPECT_EQ(slurp(u"./表示/a.txt"), "hyouji");
}

// A member is a window onto the archive file, so positions count from the member's start and reads
// stop at its end. The second member gives the archive more data that a read of a.bin must not
// return.
TEST_F(ArchiveTest, FileWindowSeeks) {
  pack(folder(u"", {file(u"a.bin", pseudoRandom(100, 3)), file(u"b.bin", "after")}), "data1.dat");
  StreamIO* s = StreamIO_OpenFile(u"a.bin");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StreamIO_Seek(s, 0, 2), 0);
  EXPECT_EQ(StreamIO_Tell(s), 100);
  EXPECT_EQ(StreamIO_Getc(s), -1);
  // Ten bytes before the end is position 90; asking for 50 there gives the last 10 and leaves the
  // position at 100.
  EXPECT_EQ(StreamIO_Seek(s, -10, 2), 0);
  char buffer[50];
  EXPECT_EQ(StreamIO_Read(s, buffer, 50), 10);
  EXPECT_EQ(std::string(buffer, 10), pseudoRandom(100, 3).substr(90));
  EXPECT_NE(StreamIO_Seek(s, -1, 0), 0);  // before the member: refused, nothing moves
  EXPECT_EQ(StreamIO_Tell(s), 100);
  EXPECT_EQ(StreamIO_Seek(s, 500, 0), 0);  // past the end: allowed, reads give nothing
  EXPECT_EQ(StreamIO_Read(s, buffer, 50), 0);
  StreamIO_Close(s);
}

// Writes one damaged copy of a valid archive after another and expects each to be refused and
// logged rather than read.
TEST_F(ArchiveTest, DamagedDirectoriesAreRefused) {
  const std::string good = packBytes(folder(u"", {folder(u"sub", {file(u"x.bin", pseudoRandom(3000, 4))})}));
  // Entries: 0 root, 1 sub, 2 x.bin; one sector-table entry.
  auto put32 = [](std::string& b, size_t at, uint32_t v) {
    // Stores the number low byte first, as the directory keeps it: 900 (0x384) becomes 84 03 00
    // 00.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
  };
  // Offsets follow the layout: E at 4, O at 8, entries from 16 at 32 bytes each, the sector table
  // after them at 16 + 32 * 3 = 112. Within an entry the name takes bytes 0 to 21, a kind byte
  // sits at 22, A at 24 and B at 28. Here E is 3 and O is 1, so a file's A of 1 is already one
  // past the table, and a folder's B of 5 runs beyond the last entry.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"E beyond the file", [&](std::string& b) { put32(b, 4, 0x10000000); }},
      {"E zero", [&](std::string& b) { put32(b, 4, 0); }},
      {"O beyond the file", [&](std::string& b) { put32(b, 8, 0x01000000); }},
      {"folder A+B beyond E", [&](std::string& b) { put32(b, 16 + 32 * 1 + 28, 5); }},
      {"folder A zero", [&](std::string& b) { put32(b, 16 + 32 * 1 + 24, 0); }},
      {"file A beyond O", [&](std::string& b) { put32(b, 16 + 32 * 2 + 24, 1); }},
      {"file B beyond the file", [&](std::string& b) { put32(b, 16 + 32 * 2 + 28, 1 << 20); }},
      {"sector beyond the file", [&](std::string& b) { put32(b, 16 + 32 * 3, 900); }},
      {"name without NUL", [&](std::string& b) { std::memset(&b[16 + 32 * 2], 'x', 22); }},
      {"root is a file", [&](std::string& b) { b[16 + 22] = 1; }},
      {"folder lists itself", [&](std::string& b) { put32(b, 16 + 32 * 1 + 24, 1); }},
      {"cut short", [&](std::string& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so the faults do not add up and a refusal belongs to the one
    // named.
    std::string bytes = good;
    c.damage(bytes);
    writeFile("data1.dat", bytes);
    // Without this an archive opened for the previous case could still answer. The log is cleared
    // for the same reason: the line found below must come from this case.
    DataArchives_closeAll();
    clearLog();
    EXPECT_EQ(slurp(u"sub\\x.bin"), "<none>") << c.name;
    // The log line tells a refused archive from one that was accepted but simply lacks the member.
    EXPECT_TRUE(logged(u"! archive")) << c.name;
  }
  // The undamaged bytes must read again, which shows that the refusals came from the damage and do
  // not outlast closeAll.
  writeFile("data1.dat", good);
  DataArchives_closeAll();
  EXPECT_EQ(slurp(u"sub\\x.bin"), pseudoRandom(3000, 4));
  EXPECT_EQ(slurp(u"sub"), "<none>");  // a folder is not a file
  EXPECT_FALSE(File_Exists(u"sub"));
}

// A folder present in several archives is listed from the highest one alone, not merged: a.otf and
// b.otf in data2 stay hidden behind the font folder of data5.
TEST_F(ArchiveTest, ListingsComeFromTheHighestArchive) {
  pack(folder(u"", {folder(u"data", {folder(u"font", {file(u"a.otf", "a"), file(u"b.otf", "b")})})}), "data2.dat");
  pack(folder(u"", {folder(u"data", {folder(u"font", {folder(u"Sub", {}), file(u"c.otf", "c")})})}), "data5.dat");
  DataFindData found;
  DataFindHandle* h = DataArchives_findFirst(u".\\data\\font\\", &found);
  ASSERT_NE(h, nullptr);
  // findFirst has already filled found with the first entry, so that entry is stored before the
  // loop asks for the next; starting with findNext would lose it.
  std::vector<std::pair<std::string, uint32_t>> seen{{Text_ToUtf8(found.fileName), found.attributes}};
  while (DataArchives_findNext(h, &found)) seen.emplace_back(Text_ToUtf8(found.fileName), found.attributes);
  DataArchives_findClose(h);
  // The order is the directory's own, with letters folded: 'c' comes before 's', whereas by plain
  // bytes "Sub" would come first.
  std::vector<std::pair<std::string, uint32_t>> want{{"c.otf", 0}, {"Sub", kFindAttrDirectory}};
  EXPECT_EQ(seen, want);
  // When nothing matches there is no handle, and so nothing to close.
  EXPECT_EQ(DataArchives_findFirst(u"data\\nothing", &found), nullptr);
}

TEST_F(ArchiveTest, NormalisedPaths) {
  std::u16string base = Text_FromUtf8(dir_.string());
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"data\\x.png", u".\\data\\x.png"},
      {u".\\data\\x.png", u".\\data\\x.png"},
      {base + u"\\data\\x.png", u".\\data\\x.png"},
      {base + u"/data/x.png", u"./data/x.png"},
      {base + u"s\\x.png", base + u"s\\x.png"},  // a longer folder name is not the game folder
      {u"C:\\other\\x.png", u"C:\\other\\x.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(DataArchives_normalizePath(c.in), c.out) << Text_ToUtf8(c.in);
}

// In CONTAINER|MEMBER paths the part before the first bar names a container, and later bars step
// through its folders. The container may be a loose archive, one stored in a data archive, a data
// archive itself or a plain folder on disk.
TEST_F(ArchiveTest, ContainerMembers) {
  const std::string inner = packBytes(folder(u"", {file(u"07.ogg", "ogg seven"), folder(u"effect", {file(u"a.png", "A")})}));
  // A loose container, plain and scrambled.
  writeFile("x.lib", inner);
  // The path does not say that the container is scrambled, so opening it has to find that out.
  writeFile("data/s.lib", packBytes(folder(u"", {file(u"07.ogg", "scrambled")}), kScrambleCfi2));
  // A container stored inside data1.dat, and a folder standing for a container.
  pack(folder(u"", {folder(u"data", {file(u"picture.lib", inner)}),
                    folder(u"screen", {file(u"b.png", "bee")}), file(u"b.png", "root bee")}),
       "data1.dat");
  // Here folder.lib is a real directory on disk, and its files must answer as if they were
  // members.
  writeFile("data/folder.lib/effect/c.png", "folder member");

  // b.png exists both in screen and in the root with different contents, so the ".." case shows
  // which folder was reached: screen, then back to the root, gives "root bee". x.lib|..|x.lib
  // would find the loose file if ".." could climb out to the game folder.
  struct Case {
    const char16_t* path;
    std::string want;
  } cases[] = {
      {u"x.lib|07.ogg", "ogg seven"},
      {u"X.LIB|Effect|A.png", "A"},
      {u"x.lib|effect\\a.png", "A"},
      {u"data\\s.lib|07.ogg", "scrambled"},
      {u".\\data\\picture.lib|effect|a.png", "A"},
      {u"data1.dat|screen|b.png", "bee"},
      {u"data1.dat|screen|..|b.png", "root bee"},
      {u"data\\folder.lib|effect|c.png", "folder member"},
      {u"x.lib|..|x.lib", "<none>"},     // ".." never leaves the container
      {u"x.lib|effect", "<none>"},       // a folder is not a file
      {u"x.lib|", "<none>"},
      {u"data\\s.lib|missing", "<none>"},
      {u"data\\folder.lib|effect|..|..|x.lib", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(slurp(c.path), c.want) << Text_ToUtf8(c.path);

  StreamIO* s = StreamIO_OpenFile(u"data\\picture.lib|07.ogg");
  ASSERT_NE(s, nullptr);
  // Two windows are nested here, the member in picture.lib and picture.lib in data1.dat. Position
  // 4 of the 9 bytes "ogg seven" leaves 5, so a request for 20 must stop there and not run on into
  // what follows.
  EXPECT_EQ(StreamIO_Seek(s, 4, 0), 0);
  char buffer[20];
  EXPECT_EQ(StreamIO_Read(s, buffer, 20), 5);
  EXPECT_EQ(std::string(buffer, 5), "seven");
  StreamIO_Close(s);
}

// A link to a folder is left out of a packed tree, so a link back up the tree cannot make
// the packer recurse without end.
TEST_F(ArchiveTest, PackingSkipsLinksToFolders) {
  writeFile("src/sub/a.txt", "a");
  // The link points back at src, so following it would give sub/loop/sub/loop and so on without
  // end.
  std::filesystem::create_directory_symlink(dir_ / "src", dir_ / "src/sub/loop");
  std::string error;
  ASSERT_TRUE(LibArchive_pack(dir_ / "src", dir_ / "data1.dat", 0, &error)) << error;
  // Members are named from inside src, so the path has no src part. No loose sub folder exists in
  // the game folder, so the answer comes from data1.dat.
  EXPECT_TRUE(File_Exists(u"sub\\a.txt"));
  EXPECT_FALSE(File_Exists(u"sub\\loop\\sub\\a.txt"));
}

// What the tool must never do: write through a link it finds, change a file it was asked to
// read, pack a name that reads back as another, report damaged data as read, loop on a folder
// that lists itself, or list what it would not extract.
class PackToolTest : public ArchiveTest {
protected:
  // Full paths keep the arguments independent of the directory the tool runs in.
  std::string path(const std::string& rel) { return (dir_ / rel).string(); }
  // Every run sends its output to the same tool.out, so output() must be read before the next run
  // if the text is still needed.
  int tool(const std::vector<std::string>& args) { return runTool(args, path("tool.out")); }
  std::string output() { return readFile("tool.out"); }
};

// The link is placed once where a member file would be written and once where a member folder
// would be made. Either way the tool must fail, name the link, and leave what it points to
// untouched.
TEST_F(PackToolTest, ExtractNeverFollowsALinkInTheTarget) {
  pack(folder(u"", {file(u"a", "member a"), folder(u"sub", {file(u"b", "member b")})}), "arc.dat");
  writeFile("victim.txt", "victim");
  std::filesystem::create_directories(dir_ / "elsewhere");
  for (const char* link : {"a", "sub"}) {
    // remove_all deletes a link itself, not its target, so clearing up between the rounds cannot
    // harm victim.txt.
    std::filesystem::remove_all(dir_ / "target");
    std::filesystem::create_directories(dir_ / "target");
    // A relative link target is resolved from the folder holding the link, hence the "../" to get
    // out of target.
    std::filesystem::create_symlink(std::string(link) == "a" ? "../victim.txt" : "../elsewhere", dir_ / "target" / link);
    EXPECT_NE(tool({"extract", path("arc.dat"), path("target")}), 0) << link;
    EXPECT_EQ(readFile("victim.txt"), "victim");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "elsewhere"));
    EXPECT_NE(output().find("target/" + std::string(link)), std::string::npos) << output();
  }
}

// The whole stack of classes has to be checked, not just the outermost: UTF8_I:FILE_O begins with
// a read class but ends in one that writes. The file is compared after each try because merely
// opening it for writing could empty it.
TEST_F(PackToolTest, CatOpensReadClassesOnly) {
  writeFile("k.txt", "keep");
  for (const char* cls : {"FILE_O", "FILE_IO", "UTF8_O", "MBC_O", "ZLO", "UTF8_I:FILE_O", "UTF8_I:ZLI:ZLO"}) {
    EXPECT_NE(tool({"cat", cls, path("k.txt")}), 0) << cls;
    EXPECT_EQ(readFile("k.txt"), "keep") << cls;
    EXPECT_NE(output().find("read classes only"), std::string::npos) << output();
  }
  EXPECT_EQ(tool({"cat", "FILE", path("k.txt")}), 0);
  // An exact match, so the tool may add nothing of its own on stdout or stderr.
  EXPECT_EQ(output(), "keep");
}

TEST_F(PackToolTest, CatOfDamagedZlibDataFails) {
  const std::string plain(40000, 'z');
  uLongf size = compressBound(uLong(plain.size()));
  std::string packed(size, '\0');
  // size goes in as the room available and comes back as the length used, so the buffer is trimmed
  // to it afterwards.
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
  packed.resize(size);
  writeFile("good.z", packed);
  // zlib data ends with a 4-byte checksum, so dropping 6 bytes also takes the last 2 bytes of the
  // compressed data.
  writeFile("cut.z", packed.substr(0, packed.size() - 6));
  EXPECT_EQ(tool({"cat", "ZLI", path("good.z")}), 0);
  EXPECT_EQ(output(), plain);
  // The failure must also get through a text filter laid over the inflating stream.
  for (const char* cls : {"ZLI", "UTF8_I:ZLI"}) {
    EXPECT_NE(tool({"cat", cls, path("cut.z")}), 0) << cls;
    EXPECT_NE(output().find("failed"), std::string::npos) << output();
  }
}

// Each name holds a character that means something else in an archive path: the backslash
// separates folders, the bar separates members, and the yen sign (C2 A5 in UTF-8) would not come
// back as itself.
TEST_F(PackToolTest, PackRefusesNamesThatWouldNotReadBack) {
  for (const char* name : {"back\\slash", "yen\xC2\xA5sign", "bar|name"}) {
    // The previous bad name has to go, or it would cause the refusal in place of the one being
    // tested.
    std::filesystem::remove_all(dir_ / "src");
    writeFile(std::string("src/sub/") + name, "x");
    EXPECT_NE(tool({"pack", path("src"), path("out.dat")}), 0) << name;
    EXPECT_NE(output().find(path("src/sub/") + name), std::string::npos) << output();
    // A refused pack must not leave an archive behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dat"));
  }
}

TEST_F(PackToolTest, ListAndExtractTakeTheSameEntries) {
  // Folders 64 deep are listed and extracted whole; 65 deep fail both, with a message.
  for (int depth : {64, 65}) {
    PackNode chain = file(u"leaf.txt", "leaf");
    std::string leaf = "leaf.txt";
    // Builds the chain from the inside out: every round wraps it in another "d" and puts "d/"
    // before the expected path, so both have the same depth.
    for (int i = 0; i < depth; ++i) {
      chain = folder(u"d", {chain});
      leaf = "d/" + leaf;
    }
    // The writer accepts both depths; the limit belongs to the tool's list and extract.
    pack(folder(u"", {chain}), "deep.dat");
    std::filesystem::remove_all(dir_ / "out");
    int listed = tool({"list", path("deep.dat")});
    // Saved now, because the extract run below writes to the same tool.out.
    std::string listing = output();
    int extracted = tool({"extract", path("deep.dat"), path("out")});
    if (depth == 64) {
      EXPECT_EQ(listed, 0);
      std::string shown = leaf;
      for (char& c : shown)
        if (c == '/') c = '\\';
      // A listing line is the member path with backslashes, a tab and the size, here the 4 bytes
      // of "leaf".
      EXPECT_NE(listing.find(shown + "\t4\n"), std::string::npos);
      EXPECT_EQ(extracted, 0);
      EXPECT_EQ(readFile("out/" + leaf), "leaf");
    } else {
      EXPECT_NE(listed, 0);
      EXPECT_NE(listing.find("nested deeper"), std::string::npos) << listing;
      EXPECT_NE(extracted, 0);
      EXPECT_NE(output().find("nested deeper"), std::string::npos);
      // Not even the outermost folder may be made, so the depth has to be checked before anything
      // is written.
      EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "d"));
    }
  }
}

TEST_F(PackToolTest, ListRefusesAFolderThatListsItself) {
  std::string bytes = packBytes(folder(u"", {folder(u"sub", {file(u"x", "x")})}));
  // Byte 72 is the low byte of that entry's A, which was 2, the index of "x". The higher bytes are
  // zero already, so changing this one is enough.
  bytes[16 + 32 + 24] = 1;  // "sub" lists entry 1, itself
  writeFile("loop.dat", bytes);
  EXPECT_EQ(tool({"list", path("loop.dat")}), 1);
  EXPECT_NE(output().find("not a readable archive"), std::string::npos);
}
