// The stream manager, the memory, file, resource and text classes.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "stream/zlib_streams.h"
#include "stream_fixture.h"

namespace {

// Sizes the string from the stream's own size, so embedded zeros survive. The position plays no
// part: tests call this straight after a write, without a seek back to the start.
std::string memBytes(StreamIO* mem) {
  std::string out(MemStream_Size(mem), '\0');
  MemStream_CopyOut(mem, out.data(), out.size());
  return out;
}

// compressBound gives the worst-case length for the buffer; compress then stores the real length
// in size, and the resize cuts the unused tail off.
std::string streamCoreDeflated(const std::string& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
  out.resize(size);
  return out;
}

}  // namespace

TEST_F(StreamTest, ClassStringsSplitAtTheFirstColon) {
  writeFile("t.txtz", streamCoreDeflated("h\xC3\xA9!"));
  // The name before the colon is the outer class and the rest opens the stream below it: ZLI
  // inflates the file, and UTF8_I decodes the bytes that ZLI delivers.
  StreamIO* s = StreamIO_Open(u"t.txtz", u"UTF8_I:ZLI");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StreamIO_Getc(s), 'h');
  // C3 A9 carries the bits 00011 and 101001, which join to 0xE9: one call consumes two bytes.
  EXPECT_EQ(StreamIO_Getc(s), 0xE9);
  EXPECT_EQ(StreamIO_Getc(s), '!');
  EXPECT_EQ(StreamIO_Getc(s), -1);
  StreamIO_Close(s);

  // Class names are found in any letter case.
  EXPECT_NE(StreamIO_FindClass(u"mem_io"), nullptr);
}

TEST_F(StreamTest, UnknownClassesFailWithOneLine) {
  struct Case {
    const char16_t* cls;
    // The message names the class that was not found, which need not be the one in the string:
    // WC_I alone goes on to look for CLI below it, and that lookup fails.
    const char16_t* missing;
  } cases[] = {{u"NOPE", u"not found class x : NOPE"}, {u"WC_I", u"not found class x : CLI"}};
  for (const Case& c : cases) {
    clearLog();
    EXPECT_EQ(StreamIO_Open(u"x", c.cls), nullptr) << Text_ToUtf8(c.cls);
    int lines = 0;
    // Each matching line adds one, so a failure below a filter must not be logged a second time by
    // the filter above it.
    for (const auto& line : log_->lines()) lines += line.find(u"not found class") != std::u16string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(logged(c.missing));
  }
  std::u16string longClass(300, u'A');
  EXPECT_EQ(StreamIO_Open(u"x", longClass.c_str()), nullptr);
  EXPECT_TRUE(logged(u"class string too long"));
}

TEST_F(StreamTest, SecondRegistrationKeepsTheFirst) {
  StreamIOClass fake;
  // Seven units are the six letters and the terminating zero.
  std::memcpy(fake.name, u"MEM_IO", 7 * sizeof(char16_t));
  clearLog();
  StreamIO_RegisterClass(fake);
  EXPECT_EQ(log_->count(), 0u);
  EXPECT_NE(StreamIO_FindClass(u"MEM_IO")->read, nullptr);
}

TEST_F(StreamTest, HandleLivesUntilTheLastClose) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  ASSERT_NE(mem, nullptr);
  StreamIO_Write(mem, "ab", 2);
  // AddRef returns the new count. With two references held, the first close below only drops one,
  // and the second ends the stream.
  EXPECT_EQ(StreamIO_AddRef(mem), 2);
  StreamIO_Close(mem);
  EXPECT_EQ(StreamIO_Seek(mem, 0, 0), 0);  // still usable (ASan would flag a freed handle)
  EXPECT_EQ(StreamIO_Getc(mem), 'a');
  StreamIO_Close(mem);
  StreamIO_Close(nullptr);
}

TEST_F(StreamTest, MemIoPagesSeeksAndClamps) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  std::string data(5000, '\0');
  // Since 7 is odd, the pattern passes through all 256 byte values before it repeats, so data
  // shifted by a few bytes would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  EXPECT_EQ(StreamIO_Write(mem, data.data(), 5000), 5000);
  EXPECT_EQ(StreamIO_Seek(mem, 0, 0), 0);
  std::string back(6000, '\0');
  // Asking for more than is left is a short read, not a failure: the result is the 5000 bytes
  // there were.
  EXPECT_EQ(StreamIO_Read(mem, back.data(), 6000), 5000);
  EXPECT_EQ(back.substr(0, 5000), data);
  // Whence 2 counts from the end, so the target is 5010. The position is clamped to 5000 and the
  // result is 1, where a seek that lands on its target gives 0. Below, -1 from the start is
  // clamped to 0 in the same way.
  EXPECT_EQ(StreamIO_Seek(mem, 10, 2), 1);
  EXPECT_EQ(StreamIO_Tell(mem), 5000);
  EXPECT_EQ(StreamIO_Seek(mem, -1, 0), 1);
  EXPECT_EQ(StreamIO_Tell(mem), 0);
  // Overwrite across a page boundary keeps the size.
  StreamIO_Seek(mem, 4090, 0);
  // The twelve bytes cover offsets 4090 to 4101, across 4096 and well short of the end at 5000.
  StreamIO_Write(mem, "0123456789AB", 12);
  EXPECT_EQ(MemStream_Size(mem), 5000u);
  EXPECT_EQ(memBytes(mem).substr(4090, 12), "0123456789AB");
  StreamIO_Close(mem);
}

TEST_F(StreamTest, ReadWithoutReadOperationReportsDeliveredBytes) {
  writeFile("a.txt", "abc");
  StreamIO* s = StreamIO_Open(u"a.txt", u"MBC_I");
  ASSERT_NE(s, nullptr);
  char buffer[10];
  // The filler shows that a short read leaves the rest of the caller's buffer alone.
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(StreamIO_Read(s, buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(buffer[3], 0x55);
  StreamIO_Close(s);
}

TEST_F(StreamTest, SeekFallbackSkipsForwardOnly) {
  std::string plain(200, '\0');
  // Each byte equals its own offset, so the next byte read tells the true position.
  for (int i = 0; i < 200; ++i) plain[size_t(i)] = char(i);
  writeFile("z.bin", streamCoreDeflated(plain));
  struct Case {
    // From 40 to 100 the seek reads 60 bytes and drops them; from 120 back to 100 it stays at 120;
    // from 150 to 500 it stops at the end, 200. The seek returns 0 in each case, so only Tell
    // shows where it landed.
    int before, target, after;
  } cases[] = {{40, 100, 100}, {120, 100, 120}, {150, 500, 200}};
  for (const Case& c : cases) {
    StreamIO* s = StreamIO_Open(u"z.bin", u"ZLI");
    ASSERT_NE(s, nullptr);
    std::string skip(size_t(c.before), '\0');
    StreamIO_Read(s, skip.data(), c.before);
    EXPECT_EQ(StreamIO_Seek(s, c.target, 0), 0);
    EXPECT_EQ(StreamIO_Tell(s), c.after);
    if (c.after < 200) { EXPECT_EQ(StreamIO_Getc(s), c.after); }
    StreamIO_Close(s);
  }
  StreamIO* u = StreamIO_Open(nullptr, u"MEM_O");
  EXPECT_EQ(StreamIO_Seek(u, 0, 0), -1);  // no seek, no tell: refused
  StreamIO_Close(u);
}

TEST_F(StreamTest, PrintfWritesUtf16AndCutsLongOutput) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  EXPECT_EQ(StreamIO_Printf(mem, u"%s=%d", u"x", 42), 4);
  // The literal is split because "\0" followed directly by a digit would be read as one longer
  // octal escape. The length 8 is given since the text holds zeros.
  EXPECT_EQ(memBytes(mem), std::string("x\0=\0" "4\0" "2\0", 8));
  StreamIO_Close(mem);

  // 1022 units then a surrogate pair: the pair would straddle the limit and is dropped whole.
  std::u16string text(1022, u'a');
  text += u"\U0001F600";
  mem = StreamIO_Open(nullptr, u"MEM_IO");
  EXPECT_EQ(StreamIO_Printf(mem, u"%s", text.c_str()), 1022);
  EXPECT_EQ(MemStream_Size(mem), 2044u);
  EXPECT_TRUE(logged(u"output cut"));
  StreamIO_Close(mem);
}

// WC_I takes the first two bytes as a byte order mark whatever they are, so 41 00 42 00 without a
// mark yields only 0x42. TC_I has no such step and delivers from the first unit.
TEST_F(StreamTest, TextDecoders) {
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* cls;
    // The results of successive Getc calls, with -1 for the end; a character cut off by the end
    // also gives -1. The unit differs by class: WC_I returns the two halves of a surrogate pair in
    // turn, UTF8_I a whole code point such as 0x1F600, and XML_I single bytes of the CP932 form,
    // so U+3042 comes as 0x82, 0xA0.
    std::vector<int> items;
  } cases[] = {
      {"utf16 le bom", std::string("\xFF\xFE\x41\x00", 4), u"WC_I:FILE", {0x41, -1}},
      {"utf16 be bom", std::string("\xFE\xFF\x00\x41", 4), u"WC_I:FILE", {0x41, -1}},
      {"utf16 no bom", std::string("\x41\x00\x42\x00", 4), u"WC_I:FILE", {0x42, -1}},
      {"utf16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"WC_I:FILE", {0xD83D, 0xDE00, -1}},
      {"utf16 odd end", std::string("\xFF\xFE\x41", 3), u"WC_I:FILE", {-1}},
      {"tc_i", std::string("\x41\x00\x42\x30", 4), u"TC_I", {0x41, 0x3042, -1}},
      {"utf8 bom kept", "\xEF\xBB\xBF" "A", u"UTF8_I", {0xFEFF, 'A', -1}},
      {"utf8 four bytes", "\xF0\x9F\x98\x80", u"UTF8_I", {0x1F600, -1}},
      {"utf8 cut", "\xE3\x81", u"UTF8_I", {-1}},
      {"cp932 kana", "\x82\xA0\xB1" "A", u"MBC_I", {0x3042, 0xFF71, 'A', -1}},
      {"cp932 cut lead", "\x82", u"MBC_I", {-1}},
      {"xml_i", "\xE3\x81\x82" "b", u"XML_I", {0x82, 0xA0, 'b', -1}},
  };
  for (const Case& c : cases) {
    writeFile("t.bin", c.bytes);
    StreamIO* s = StreamIO_Open(u"t.bin", c.cls);
    ASSERT_NE(s, nullptr) << c.name;
    for (int want : c.items) EXPECT_EQ(StreamIO_Getc(s), want) << c.name;
    StreamIO_Close(s);
  }
}

TEST_F(StreamTest, FilterOverAnOpenStream) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(mem, "\x41\x00\x42\x30", 4);
  StreamIO_Seek(mem, 0, 0);
  // The "@" stands where an inner class would be named and means the stream passed in.
  StreamIO* tc = StreamIO_OpenOver(mem, u"TC_I:@");
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(StreamIO_Getc(tc), 0x41);
  EXPECT_EQ(StreamIO_Tell(tc), 2);  // passes to the inner stream
  StreamIO_Close(tc);
  EXPECT_EQ(StreamIO_Getc(mem), 0x42);  // the caller's reference is still good
  StreamIO_Close(mem);
}

TEST_F(StreamTest, TextEncoders) {
  struct Case {
    std::u16string text;
    const char16_t* cls;
    // Surrogates are encoded one by one: U+1F600 is D83D DE00 and becomes ED A0 BD, ED B8 80, six
    // bytes instead of the four of standard UTF-8.
    std::string bytes;
  } cases[] = {
      {u"\u00E9", u"UTF8_O:MEM_IO", "\xC3\xA9"},
      {u"\u3042", u"UTF8_O:MEM_IO", "\xE3\x81\x82"},
      {u"\U0001F600", u"UTF8_O:MEM_IO", "\xED\xA0\xBD\xED\xB8\x80"},
      {u"A", u"UTF8_O:MEM_IO", "A"},
  };
  for (const Case& c : cases) {
    StreamIO* s = StreamIO_Open(u"ignored", c.cls);
    ASSERT_NE(s, nullptr);
    StreamIO_Write(s, c.text.data(), int(c.text.size() * 2));
    // A filter's object is its inner stream, here the MEM_IO; it has to be read before the close
    // ends the filter.
    EXPECT_EQ(memBytes(static_cast<StreamIO*>(s->object)), c.bytes);
    StreamIO_Close(s);
  }
  StreamIO* m = StreamIO_Open(u"out.txt", u"MBC_O");
  ASSERT_NE(m, nullptr);
  std::u16string text = u"\u3042A\uFF71";
  StreamIO_Write(m, text.data(), int(text.size() * 2));
  StreamIO_Close(m);
  EXPECT_EQ(readFile("out.txt"), "\x82\xA0" "A\xB1");
}

TEST_F(StreamTest, FileWritersReplaceTheFileOnlyWhenClosed) {
  writeFile("save/a.dat", "old contents");
  // The folder is found despite its letter case and the backslash.
  StreamIO* o = StreamIO_Open(u"SAVE\\a.dat", u"FILE_O");
  ASSERT_NE(o, nullptr);
  StreamIO_Write(o, "new", 3);
  EXPECT_EQ(readFile("save/a.dat"), "old contents");  // untouched until the close
  StreamIO_Close(o);
  EXPECT_EQ(readFile("save/a.dat"), "new");

  writeFile("save/b.dat", "0123456789");
  StreamIO* io = StreamIO_Open(u"save\\B.DAT", u"FILE_IO");
  ASSERT_NE(io, nullptr);
  // FILE_IO starts from the present contents, so writing two bytes at 4 replaces "45" and keeps
  // the rest.
  StreamIO_Seek(io, 4, 0);
  StreamIO_Write(io, "xy", 2);
  StreamIO_Seek(io, 0, 0);
  char head[3] = {};
  EXPECT_EQ(StreamIO_Read(io, head, 3), 3);
  EXPECT_EQ(std::string(head, 3), "012");
  StreamIO_Close(io);
  EXPECT_EQ(readFile("save/b.dat"), "0123xy6789");
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_ / "save")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // no temporary copies left behind

  EXPECT_EQ(StreamIO_Open(u"..\\outside.dat", u"FILE_O"), nullptr);
  EXPECT_EQ(StreamIO_Open(u"/etc/hostname", u"LFILE_I"), nullptr);
}

// A writer killed part-way (here a child process that ends without closing) leaves its
// temporary copy; the next write of the same file takes it over, so none is left for good. While
// one writer holds the file, a second one still writes (through a name of its own).
TEST_F(StreamTest, KilledWritesLeaveNoTemporaryFileForGood) {
  writeFile("save/k.dat", "old");
  for (int kill = 0; kill < 3; ++kill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StreamIO* o = StreamIO_Open(u"save\\k.dat", u"FILE_O");
      if (o) StreamIO_Write(o, "half", 4);
      // _exit ends the child without destructors or exit handlers, so nothing closes the stream.
      // The status tells the parent whether the open worked; without that check a failed open
      // would pass as a killed write.
      _exit(o ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(readFile("save/k.dat"), "old");
  StreamIO* first = StreamIO_Open(u"save\\k.dat", u"FILE_O");
  StreamIO* second = StreamIO_Open(u"save\\k.dat", u"FILE_O");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  StreamIO_Write(first, "one", 3);
  StreamIO_Write(second, "two", 3);
  // Each close puts that writer's own copy in place, so the file holds "one" first and then "two":
  // the last close wins.
  EXPECT_EQ(StreamIO_Close(first), 0);
  EXPECT_EQ(readFile("save/k.dat"), "one");
  EXPECT_EQ(StreamIO_Close(second), 0);
  EXPECT_EQ(readFile("save/k.dat"), "two");
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir_ / "save")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"k.dat"});
}

// Reading and writing one FILE_IO stream in turn, with no seek in between, continues at the
// position the last operation left (C's stdio needs a reposition between the two).
TEST_F(StreamTest, FileIoAlternatesReadsAndWritesWithoutSeeks) {
  writeFile("save/c.dat", "abcdefgh");
  StreamIO* io = StreamIO_Open(u"save/c.dat", u"FILE_IO");
  ASSERT_NE(io, nullptr);
  char two[2] = {};
  // The position runs 2, 4, 6, 7: "ab" is read, "XY" replaces "cd", "ef" is read and "Z" replaces
  // "g", leaving "h".
  EXPECT_EQ(StreamIO_Read(io, two, 2), 2);
  EXPECT_EQ(StreamIO_Write(io, "XY", 2), 2);
  EXPECT_EQ(StreamIO_Read(io, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "ef");
  EXPECT_EQ(StreamIO_Write(io, "Z", 1), 1);
  EXPECT_EQ(StreamIO_Tell(io), 7);
  StreamIO_Close(io);
  EXPECT_EQ(readFile("save/c.dat"), "abXYefZh");
}

TEST_F(StreamTest, ResourcesComeFromTheCompiledTable) {
  static const char blob[] = "program";
  ResTable_Add(u"EXEC", u"EXEC", blob, 7);
  struct Case {
    const char16_t* path;
    std::string want;
  } cases[] = {{u"/EXEC/EXEC", "program"},
               {u" /exec/Exec", "program"},
               {u"other.dll/EXEC/EXEC", "<none>"},
               {u"/EXEC", "<none>"},
               {u"/EXEC/MISSING", "<none>"}};
  for (const Case& c : cases) EXPECT_EQ(slurp(c.path, u"RES_I"), c.want) << Text_ToUtf8(c.path);
  StreamIO* s = StreamIO_Open(u"/EXEC/EXEC", u"RES_I");
  StreamIO_Seek(s, 5, 2);  // whence is ignored: position 5
  EXPECT_EQ(StreamIO_Getc(s), 'a');
  StreamIO_Seek(s, 50, 0);
  EXPECT_EQ(StreamIO_Getc(s), -1);
  StreamIO_Close(s);
  // The table outlives the stream, so the entry is removed before other tests run.
  ResTable_Clear();
}

TEST_F(StreamTest, SocketInReadsUntilThePeerCloses) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  // The two bytes already sent stay readable after this close, and the end follows them. With the
  // peer still open, the third Getc would wait for more data.
  close(fds[1]);
  StreamIO* s = StreamIO_OpenSocket(fds[0], u"SOCKETIN");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StreamIO_Getc(s), 'a');
  EXPECT_EQ(StreamIO_Getc(s), 'b');
  EXPECT_EQ(StreamIO_Getc(s), -1);
  StreamIO_Close(s);  // closes the socket it was given
  EXPECT_EQ(StreamIO_OpenSocket(-1, u"SOCKETIN"), nullptr);
}
