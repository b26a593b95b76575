// The document scripts' io library: sources loaded by their signature, the "file" class over the
// streams (archives included), loadfile and dofile, the standard streams and the path rule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/log_capture.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "squirrel/sqstdlib.h"
#include "stream/archive.h"
#include "stream/archive_writer.h"
#include "stream/stream_io.h"
#include "widgets/sq_bind.h"
#include "widgets/sq_io.h"

namespace fs = std::filesystem;

namespace {

// Builds a fresh world for a test: a temporary folder that becomes the base of script paths, the
// stream manager, and a VM with the blob and io libraries. The helpers work through the VM's stack
// and leave it as they found it, so a test can call them in any order.
class SqIo : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array. After
    // the call it holds the name of the new folder.
    char pattern[] = "/tmp/varne_sqio_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = fs::canonical(pattern);
    PathResolver_SetBase(dir_);
    StreamIOMan_Setup();
    v_ = sq_open(1024);
    sq_setprintfunc(v_, SqBind_printError, SqBind_printError);
    sq_setcompilererrorhandler(v_, SqBind_compileError);
    // Both libraries register into the table on top of the stack, so the root table stays there
    // until the pop after the last registration.
    sq_pushroottable(v_);
    sqstd_register_bloblib(v_);
    ASSERT_TRUE(SQ_SUCCEEDED(SqIO_RegisterLib(v_)));
    sq_pop(v_, 1);
  }
  void TearDown() override {
    // Closing the VM finalizes objects that scripts left alive, and a file object may still hold a
    // stream. The VM therefore goes before the archives and the stream manager.
    sq_close(v_);
    DataArchives_closeAll();
    StreamIOMan_Release();
    PathResolver_Reset();
    fs::remove_all(dir_);
  }

  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((dir_ / rel).parent_path());
    // Binary mode and std::string keep zero bytes and line ends exactly as given. The temporary
    // stream closes at the end of the statement, so the file is complete when a script opens it.
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }

  // The value a result on top of the stack reads as, popped: "null", a number or the text.
  std::string Top() {
    std::string text;
    if (sq_gettype(v_, -1) == OT_NULL) text = "null";
    else if (SQ_SUCCEEDED(sq_tostring(v_, -1))) {
      // sq_tostring pushes the text above the value, hence two pops on this path and one for null.
      // The characters belong to the VM's string, so they are copied out before the first pop.
      const SQChar* s = u"";
      sq_getstring(v_, -1, &s);
      text = Text_ToUtf8(s);
      sq_pop(v_, 1);
    }
    sq_pop(v_, 1);
    return text;
  }
  std::string LastError() {
    // Pushes the error value and lets Top() pop it, so the stack depth does not change.
    sq_getlasterror(v_);
    return "error: " + Top();
  }

  // Loads the file and runs it: its result, or "error: TEXT".
  std::string Load(const char16_t* path) {
    if (SQ_FAILED(SqIO_LoadFile(v_, path, true))) return LastError();
    // The root table is the script's "this" and the single argument counted by sq_call.
    sq_pushroottable(v_);
    if (SQ_FAILED(sq_call(v_, 1, SQTrue, SQFalse))) {
      // sq_call removes its arguments but leaves the closure: on top after a failure, and under
      // the result after a success, where sq_remove at -2 takes it away.
      sq_pop(v_, 1);
      return LastError();
    }
    sq_remove(v_, -2);
    return Top();
  }

  // Runs script code: its result or "error: TEXT".
  std::string Run(const std::u16string& code) {
    // The closure is still on the stack after the call, so the depth is saved here and restored
    // once Top() or LastError() has read the outcome. The early return for a compile error needs
    // no restore because nothing was pushed.
    SQInteger top = sq_gettop(v_);
    if (SQ_FAILED(sq_compilebuffer(v_, code.data(), SQInteger(code.size()), u"test", SQTrue))) return LastError();
    sq_pushroottable(v_);
    std::string out = SQ_SUCCEEDED(sq_call(v_, 1, SQTrue, SQFalse)) ? Top() : LastError();
    sq_settop(v_, top);
    return out;
  }

  fs::path dir_;
  HSQUIRRELVM v_ = nullptr;
  LogCapture log_;
};

// Splits the units by shifting, so the result does not depend on the host's byte order. For 0x00E9
// it gives E9 00 in little endian and 00 E9 in big endian; the brace form of std::string keeps the
// zero byte.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out;
  for (char16_t c : text) {
    char lo = char(c & 0xFF), hi = char(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The first bytes of a source choose how it is decoded, and lengths then count UTF-16 units: C3 A9
// is one unit, the four-byte character two. A one-byte file is no error even though it cannot hold
// a two-byte signature. In the stray byte case the text after 80 has an open parenthesis, which
// would fail to compile if it were read.
TEST_F(SqIo, SourcesAreReadBySignature) {
  const struct {
    const char* name;
    // A std::string because some sources contain zero bytes, at which a plain C string would end;
    // the EF BB 00 case passes its length for the same reason.
    std::string bytes;
    std::string result;
  } cases[] = {
      {"UTF-8 without signature", "return 1 + 2", "3"},
      {"UTF-8 with signature", "\xEF\xBB\xBFreturn \"\xC3\xA9\".len()", "1"},
      {"UTF-16 LE", "\xFF\xFE" + Utf16(u"return \"\u00e9t\u00e9\"", false), "\xC3\xA9t\xC3\xA9"},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(u"return 40 + 2", true), "42"},
      {"EF BB then another byte", std::string("\xEF\xBB\x00return 1", 10), "error: Unrecognozed ecoding"},
      {"EF BB then the end", "\xEF\xBB", "error: io error"},
      {"one byte", "1", "null"},
      {"compiled code", "\xFA\xFA\x01\x02", "error: the compiled code is cut short"},
      {"a four-byte character", "return \"\xF0\x9F\x98\x80\".len()", "2"},
      {"a stray continuation byte ends the source", "return 7\x80 this is not read (", "7"},
      {"a cut sequence ends the source", "return 8\xE3\x81", "8"},
  };
  for (const auto& c : cases) {
    Write("s.nut", c.bytes);
    EXPECT_EQ(Load(u"s.nut"), c.result) << c.name;
  }
  EXPECT_EQ(Load(u"missing.nut"), "error: cannot open the file");
}

TEST_F(SqIo, AFourByteCharacterBecomesASurrogatePair) {
  Write("s.nut", "return \"\xF0\x9F\x98\x80\"");
  ASSERT_TRUE(SQ_SUCCEEDED(SqIO_LoadFile(v_, u"s.nut", true)));
  sq_pushroottable(v_);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v_, 1, SQTrue, SQFalse)));
  const SQChar* s = nullptr;
  sq_getstring(v_, -1, &s);
  // Compared as UTF-16 units, without the conversion in Top(). 1F600 less 10000 is F600, whose
  // upper ten bits give D83D and lower ten DE00.
  EXPECT_EQ(std::u16string(s), u"\U0001F600");
}

TEST_F(SqIo, CompileErrorsNameTheSourceAndLine) {
  Write("bad.nut", "local a = 1\nreturn (");
  EXPECT_TRUE(SQ_FAILED(SqIO_LoadFile(v_, u"bad.nut", true)));
  EXPECT_TRUE(log_.contains(u"bad.nut(2):")) << Text_ToUtf8(log_.text());
}

TEST_F(SqIo, FilesOpenInTheirTwoModesOnly) {
  // Eight bytes give the reading check its numbers: readn('b') takes A as 65 and moves to 1, len()
  // answers 8 without moving, eos() is null there, and after the seek to the end tell() is 8 and
  // eos() is 1.
  Write("data.bin", "ABCDEFGH");
  EXPECT_EQ(Run(u"file(\"data.bin\", \"w\")"), "error: cannot open file");
  EXPECT_EQ(Run(u"file(\"data.bin\", \"r\")"), "error: cannot open file");
  EXPECT_EQ(Run(u"file(1, 2)"), "error: wrong parameter");
  // An 'i' is written as four bytes, lowest first, so 0x44434241 lands in the file as 41 42 43 44,
  // which reads ABCD. The script closes the file before the test reads it back.
  EXPECT_EQ(Run(u"local f = file(\"out.bin\", \"WB+\"); f.writen(0x44434241, 'i'); f.close(); return 1"), "1");
  std::ifstream in(dir_ / "out.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ABCD");
  // Reading: the length keeps the position; seek from the end goes through the stream's whence 2.
  EXPECT_EQ(Run(u"local f = file(\"data.bin\", \"rb\"); local a = f.readn('b'); local n = f.len();"
                u"local t = f.tell(); local e1 = f.eos(); f.seek(0, 'e');"
                u"return a + \",\" + n + \",\" + t + \",\" + (e1 == null) + \",\" + f.tell() + \",\" + f.eos() + \",\" + typeof f"),
            "65,8,1,true,8,1,file");
  // The object outlives its stream: after close() a method call raises an error instead of
  // reaching the stream.
  EXPECT_EQ(Run(u"local f = file(\"data.bin\", \"rb\"); f.close(); return f.len()"), "error: the stream is invalid");
}

TEST_F(SqIo, ScriptPathsStayInsideTheGameFolder) {
  Write("inside/ok.nut", "return 5");
  fs::create_directories(dir_ / "sub");
  // Refused are paths that climb out (the second goes down one folder and up two), paths rooted
  // with either slash, a drive letter and the empty path.
  const char16_t* refused[] = {u"../x.nut", u"inside/../../x.nut", u"/etc/hostname", u"\\x.nut", u"C:x.nut", u""};
  for (const char16_t* path : refused) {
    EXPECT_FALSE(SqIO_isScriptPath(path)) << Text_ToUtf8(path);
    // Verbatim, so that the backslash of \x.nut is not read as an escape.
    std::u16string p = u"@\"" + std::u16string(path) + u"\"";  // a verbatim string
    for (const char16_t* call : {u"return file(%s, \"rb\")", u"return loadfile(%s)", u"return dofile(%s)"}) {
      std::u16string code(call);
      code.replace(code.find(u"%s"), 2, p);
      // rfind at position 0 is a prefix test; it accepts both wordings, "cannot open file" from
      // file() and "cannot open the file" from the loaders.
      EXPECT_EQ(Run(code).rfind("error: cannot open", 0), 0u) << Text_ToUtf8(code);
    }
  }
  EXPECT_TRUE(SqIO_isScriptPath(u"inside/ok.nut"));
  // Two dots climb only as a whole path component; in "..x" they are part of an ordinary name.
  EXPECT_TRUE(SqIO_isScriptPath(u"sub\\..x\\a"));
  EXPECT_EQ(Run(u"return dofile(\"inside/ok.nut\")"), "5");
}

// The loaded code reads k from its "this". In the first script that is the table handed to call(),
// 4 * 2 = 8; in the second it is the table whose method calls dofile, 5 * 2 = 10.
TEST_F(SqIo, LoadfileAndDofileRunWithTheCallersThis) {
  Write("lib.nut", "return this.k * 2");
  EXPECT_EQ(Run(u"local c = loadfile(\"lib.nut\"); return c.call({k = 4})"), "8");
  EXPECT_EQ(Run(u"local t = {k = 5, f = function() { return dofile(\"lib.nut\") }}; return t.f()"), "10");
  EXPECT_EQ(Run(u"return loadfile(\"none.nut\")"), "error: cannot open the file");
}

TEST_F(SqIo, AnArchiveMemberOpensForReading) {
  PackNode root{u"", true, {}, {}, {PackNode{u"a.nut", false, "return 9", {}, {}}, PackNode{u"d.bin", false, "xyz", {}, {}}}};
  std::string error;
  ASSERT_TRUE(LibArchive_writeTreeToFile(root, 0, dir_ / "packed.lib", &error)) << error;
  // The part before the bar names the archive and the part after it the member. The member xyz has
  // 3 bytes and its first, x, is 120.
  EXPECT_EQ(Run(u"local f = file(\"packed.lib|d.bin\", \"rb\"); return f.len() + \":\" + f.readn('b')"), "3:120");
  EXPECT_EQ(Run(u"return dofile(\"packed.lib|a.nut\")"), "9");
}

TEST_F(SqIo, AFileOfAHostStreamClosesItOnlyWhenOwned) {
  StreamIO* stream = StreamIO_Open(u"", u"MEM_IO");
  ASSERT_NE(stream, nullptr);
  sq_pushroottable(v_);
  sq_pushstring(v_, u"p", -1);
  sq_pushuserpointer(v_, stream);
  // At -3 lies the root table, below the key and the value. sq_newslot pops those two, and the pop
  // after it removes the table.
  sq_newslot(v_, -3, SQFalse);
  sq_pop(v_, 1);
  // A user pointer with null in place of a mode wraps the stream without owning it. close()
  // detaches the object, so tell() fails, while the stream keeps the one byte written.
  EXPECT_EQ(Run(u"local f = file(p, null); f.writen(7, 'b'); f.close(); return f.tell()"), "error: the stream is invalid");
  EXPECT_EQ(MemStream_Size(stream), 1u) << "still open after close()";
  // With false the instance does not own the stream, so popping it leaves the stream open and the
  // test closes it itself.
  ASSERT_TRUE(SQ_SUCCEEDED(SqIO_CreateFile(v_, stream, false)));
  EXPECT_EQ(sq_gettype(v_, -1), OT_INSTANCE);
  sq_pop(v_, 1);
  StreamIO_Close(stream);
}

TEST_F(SqIo, AClosureWrittenToAFileLoadsBackAsCompiledCode) {
  EXPECT_EQ(Run(u"writeclosuretofile(\"f.cnut\", function(a) { local s = 0; foreach (x in a) s += x; return s + k })"),
            "null");
  std::ifstream in(dir_ / "f.cnut", std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFA\xFA");
  // k is not a local of the saved function, so it is looked up when the function runs: 1 + 2 + 3 +
  // 100 = 106. It did not exist yet when the file was written.
  EXPECT_EQ(Run(u"k <- 100; return loadfile(\"f.cnut\")([1, 2, 3])"), "106");
  // Constants keep their values in compiled code.
  EXPECT_EQ(Run(u"enum E { a = 3 } const K = \"k\"; writeclosuretofile(\"e.cnut\", @() E.a + K)"), "null");
  EXPECT_EQ(Run(u"return loadfile(\"e.cnut\")()"), "3k");
  // Damaged and cut copies are refused.
  std::string damaged = bytes;
  // One flipped bit in the middle keeps the length and the signature, so the error must be
  // "damaged" and not "cut short".
  damaged[damaged.size() / 2] ^= 0x10;
  Write("damaged.cnut", damaged);
  Write("cut.cnut", bytes.substr(0, bytes.size() - 5));
  EXPECT_EQ(Run(u"return loadfile(\"damaged.cnut\")"), "error: the compiled code is damaged");
  EXPECT_EQ(Run(u"return loadfile(\"cut.cnut\")"), "error: the compiled code is cut short");
  // print is a native function and has no compiled body to write.
  EXPECT_EQ(Run(u"writeclosuretofile(\"n.cnut\", print)"), "error: the object is not a closure");
}

TEST_F(SqIo, ReadblobStaysWithinTheMemoryCap) {
  // A sparse file far larger than the cap: a refused read allocates and consumes nothing.
  std::ofstream(dir_ / "big.bin", std::ios::binary).close();
  fs::resize_file(dir_ / "big.bin", 64u << 20);
  Write("small.bin", "abcdef");
  // The 4 MB cap lies between the two requests on the big file: 64 MB is refused with the position
  // still 0, and 1 MB, 1048576 bytes, is read.
  sq_setmemorylimit(v_, 4 << 20);
  EXPECT_EQ(Run(u"local f = file(\"big.bin\", \"rb\"); local r = \"\"\n"
                u"try { f.readblob(64 << 20) } catch (e) { r = e }\n"
                u"return r + \",\" + f.tell()"),
            "out of memory,0");
  EXPECT_EQ(Run(u"local f = file(\"big.bin\", \"rb\"); return f.readblob(1 << 20).len() + \",\" + f.tell()"),
            "1048576,1048576");
  // A request past the end reads what is left.
  EXPECT_EQ(Run(u"local f = file(\"small.bin\", \"rb\"); f.seek(2); local b = f.readblob(1000);"
                u" return b.len() + \",\" + b[0] + \",\" + f.eos()"),
            "4,99,1");
  // At the very end a read is an error, not an empty blob. From position 2 the same call is cut to
  // the 4 bytes left, the first being c, 99.
  EXPECT_EQ(Run(u"local f = file(\"small.bin\", \"rb\"); f.seek(6); return f.readblob(4)"),
            "error: no data left to read");
}

TEST_F(SqIo, StandardStreamsWriteToTheLogAndReadNothing) {
  // A 'w' is written low byte first, so 0x4b4f comes out as 4F 4B, "OK"; 0x21 is "!".
  EXPECT_EQ(Run(u"stdout.writen(0x4b4f, 'w'); stderr.writen(0x21, 'b'); return stdin.eos() + \",\" + typeof stdout"), "1,file");
  EXPECT_TRUE(log_.contains(u"OK"));
  EXPECT_TRUE(log_.contains(u"!"));
  EXPECT_EQ(Run(u"return stdin.readblob(4)"), "error: no data left to read");
}

}  // namespace
