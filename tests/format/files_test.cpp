// The readers over real files and streams: paths through the stream layer and the resolver.
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "format/bin_io.h"
#include "format/csv.h"
#include "format/format_io.h"
#include "format/ini.h"
#include "format/json.h"
#include "format/msg_text.h"
#include "format/translation.h"
#include "format/xml.h"
#include "stream/stream_fixture.h"

namespace {

using FormatFiles = StreamTest;

// Writes each unit low byte first whatever the host's order, so '<' becomes 3C 00. It adds neither
// a byte order mark nor a terminator.
std::string Utf16Le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += char(c & 0xFF), out += char(c >> 8);
  return out;
}

TEST_F(FormatFiles, IniThroughTheFileClass) {
  writeFile("data/system/varne.ini", "[Game]\r\nTITLE=\x83\x65\x83\x58\x83\x67 ; name\r\nWIDTH=1280\r\n");
  char16_t out[64];
  const char16_t* path = u".\\data\\system\\varne.ini";
  // The six CP932 bytes decode to three characters, and the blank before the semicolon belongs to
  // the value, which makes four.
  EXPECT_EQ(Ini_getString(u"game", u"title", u"", out, 64, path), 4);
  EXPECT_EQ(std::u16string(out), u"テスト ");
  EXPECT_EQ(Ini_getInt(u"GAME", u"WIDTH", 0, path), 1280);
  EXPECT_EQ(Ini_getInt(u"game", u"height", 720, u".\\data\\system\\missing.ini"), 720);
}

TEST_F(FormatFiles, CsvOpenSaveAndTranslation) {
  writeFile("data/system/translation.csv", "\x83\x65\x83\x58\x83\x67,Test\nLoad Game,Charger\n");
  // Takes no path, so the file has to be in place before this call. Its first key is CP932 and
  // must be decoded before the lookup below can match it.
  Translation_init();
  EXPECT_EQ(std::u16string(Translation_get(u"テ ス ト")), u"Test");
  EXPECT_EQ(std::u16string(Translation_get(u"LOAD game")), u"Charger");
  // The table is shared by the whole process, so it is dropped before other tests look anything
  // up.
  Translation_setTable(nullptr);

  CsvTable* t = CSV_NewTable();
  // Arguments are column, then row. Row 1 is never set and has to survive as an empty line.
  CSV_SetCell(t, 0, 0, u"a,b");
  CSV_SetCell(t, 1, 0, u"漢字");
  CSV_SetCell(t, 0, 2, u"line\nfeed");
  ASSERT_TRUE(CSV_Save(t, u"save\\table.csv"));
  CSV_Free(t);
  // Only the cells with a comma or a line feed are quoted, and the two kanji are saved as the four
  // CP932 bytes 8A BF 8E 9A.
  EXPECT_EQ(readFile("save/table.csv"), "\"a,b\",\x8a\xbf\x8e\x9a\n\n\"line\nfeed\"\n");
  // The slash and the capitals differ from the name it was saved under: the lookup has to find the
  // file regardless of both.
  uint32_t h = CSV_Open(u"save/TABLE.csv");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CSV_GetCount(h), 3);
  EXPECT_EQ(std::u16string(CSV_RefString(h, 0, 0)), u"a,b");
  EXPECT_EQ(std::u16string(CSV_RefString(h, 1, 0)), u"漢字");
  EXPECT_EQ(std::u16string(CSV_RefString(h, 0, 2)), u"line\nfeed");
  CSV_Close(h);
  // A path outside the allowed roots opens nothing: an empty table.
  uint32_t outside = CSV_Open(u"/etc/passwd");
  EXPECT_EQ(CSV_GetCount(outside), 0);
  CSV_Close(outside);
  // Climbing out with .. and backslashes has to fail just as the absolute path does.
  uint32_t up = CSV_Open(u"..\\..\\etc\\passwd");
  EXPECT_EQ(CSV_GetCount(up), 0);
  CSV_Close(up);
}

// A write the disk refuses (here: a file size limit) is a failed save, and the old file stays.
TEST_F(FormatFiles, CsvSaveReportsAFailedWrite) {
  writeFile("save/table.csv", "old\n");
  CsvTable* t = CSV_NewTable();
  CSV_SetCell(t, 0, 0, u"a cell longer than the limit allows");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error that CSV_Save can report.
  void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. Lowering the hard one could not be undone without privileges.
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = CSV_Save(t, u"save\\table.csv");
  // The limit is lifted before anything is checked, so that it cannot disturb later writes by the
  // test program.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  CSV_Free(t);
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFile("save/table.csv"), "old\n");
}

TEST_F(FormatFiles, XmlFromFilesAndStreams) {
  // The file starts with a UTF-8 byte order mark, and the attribute is one four-byte character
  // that becomes two UTF-16 units. It is opened below with a capital T.
  writeFile("data/screen/t.svg", "\xEF\xBB\xBF<svg a=\"\xF0\x9F\x98\x80\"><g/></svg>");
  XmlDocument* doc = XmlDocument_open(u"data\\screen\\T.svg");
  ASSERT_NE(doc, nullptr);
  XmlNode* svg = XmlNode_child(doc->root, 0);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(svg, u"a")), u"\U0001F600");  // a surrogate pair
  XmlDocument_free(doc);
  EXPECT_EQ(XmlDocument_open(u"data\\screen\\none.svg"), nullptr);

  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  ASSERT_NE(mem, nullptr);
  std::string page = Utf16Le(u"<svg id=\"p\"/>");
  StreamIO_Write(mem, page.data(), int(page.size()));
  // Writing left the position at the end of the page, so it goes back to the start before the
  // parser reads.
  StreamIO_Seek(mem, 0, 0);
  doc = XmlDocument_parse(mem, u"x.svg");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(XmlNode_child(doc->root, 0), u"id")), u"p");
  // The binary form through a stream.
  StreamIO_Seek(mem, 0, 0);
  // This writes over the page's text in the same stream, which works because the document has been
  // parsed and no longer reads from it.
  ASSERT_TRUE(XmlNode_writeBinary(XmlNode_child(doc->root, 0), mem));
  StreamIO_Seek(mem, 0, 0);
  XmlNode* back = XmlNode_readBinary(doc->root, mem);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(back, u"id")), u"p");
  XmlDocument_free(doc);
  StreamIO_Close(mem);
  EXPECT_EQ(XmlDocument_parse(nullptr, u""), nullptr);
}


TEST_F(FormatFiles, EngineUrlsGoToThePageGenerator) {
  EXPECT_EQ(XmlDocument_open(u"varne://screen/title.svg?x=1"), nullptr);  // no generator
  EXPECT_TRUE(logged(u"i cgi error : varne://screen/title.svg?x=1"));
  // The opener stays set for the whole process until it is replaced, hence the reset to null at
  // the end. It answers each address with the same page, so the two documents below differ in
  // their path.
  XmlDocument_setUrlOpener([](const char16_t*) -> StreamIO* {
    StreamIO* s = StreamIO_Open(nullptr, u"MEM_IO");
    std::string page = Utf16Le(u"<svg u=\"1\"/>");
    StreamIO_Write(s, page.data(), int(page.size()));
    return s;  // not rewound: the loader rewinds it
  });
  XmlDocument* doc = XmlDocument_open(u"varne://screen/sub/title.svg?x=1");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->path, u"sub\\title.svg");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(XmlNode_child(doc->root, 0), u"u")), u"1");
  XmlDocument_free(doc);
  // A query sends an ordinary path to the opener as well: this test writes no such file, yet a
  // document comes back. Its path keeps only the folder.
  doc = XmlDocument_open(u"data\\screen\\t.svg?a=b");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->path, u"data\\screen\\");
  XmlDocument_free(doc);
  XmlDocument_setUrlOpener(nullptr);
}

// A reference with a leading slash starts from .\, one with a drive or scheme stays as it is, and
// others replace the last part of the document's path, with each .. taking off one folder. The
// query must be cut first: in a.svg?x=1/2 the last slash lies inside it and would give a wrong
// folder.
TEST(XmlPaths, ResolveReferences) {
  struct { const char16_t* docPath; const char16_t* ref; const char16_t* want; } cases[] = {
      {u"data\\screen\\a.svg", u"/img/b.png", u".\\img\\b.png"},
      {u"data\\screen\\a.svg", u"b.png", u"data\\screen\\b.png"},
      {u"data\\screen\\a.svg", u".\\sub/b.png", u"data\\screen\\sub\\b.png"},
      {u"data\\screen\\a.svg", u"..\\img\\b.png", u"data\\img\\b.png"},
      {u"data\\screen\\a.svg?x=1/2", u"b.png", u"data\\screen\\b.png"},
      {u"data/screen/a.svg", u"./b.png", u"data/screen/b.png"},
      {u"data\\screen\\a.svg", u"c:\\x.png", u"c:\\x.png"},
      {u"data\\screen\\a.svg", u"varne://x", u"varne://x"},
  };
  for (const auto& c : cases) {
    XmlDocument* doc = XmlDocument_new(c.docPath);
    EXPECT_EQ(XmlDocument_resolvePath(doc, c.ref), std::u16string(c.want));
    XmlDocument_free(doc);
  }
}

TEST_F(FormatFiles, JsonFilesPlainAndCompressed) {
  std::string text = "{\"a\":{\"b\":\"c\"},\"n\":1.5}";
  writeFile("data/t.json", text);
  // compressBound gives the worst case, and compress then stores the real length in size. Without
  // the resize below the file would end in stray zero bytes.
  uLongf size = compressBound(uLong(text.size()));
  std::string z(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                     uLong(text.size())), Z_OK);
  z.resize(size);
  writeFile("data/t.TXTZ", z);
  for (const char16_t* path : {u"data\\t.json", u"data\\t.TXTZ"}) {
    // The caller owns the loaded value, so the unique_ptr deletes it.
    std::unique_ptr<json::Value> v(json_loadFile(path));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<json::ObjectValue*>(v.get())->members.size(), 2u);
  }
  EXPECT_EQ(json_loadFile(u"data\\none.json"), nullptr);
  // Every character inflated, but the data's checksum is cut off: the file is damaged.
  writeFile("data/cut.txtz", z.substr(0, z.size() - 4));
  // A zlib stream ends in a four-byte Adler-32, exactly the part left out here, so a loader that
  // only counted the characters it got would accept this file.
  EXPECT_EQ(json_loadFile(u"data\\cut.txtz"), nullptr);
  EXPECT_TRUE(logged(u"reading data\\cut.txtz failed"));
}

TEST_F(FormatFiles, MessageBlobsThroughStreams) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  // The zero at index 6 does not end the message, since 'b' still follows. A length taken up to
  // the first zero would be 6 instead of 9, so all nine units are compared below.
  const char16_t text[] = {'a', 7, 1, 'k', 10, 'r', 0, 'b', 0};
  EXPECT_EQ(MsgText_Write(text, mem), 1);
  // A null text is written as an empty message, which reads back as a lone terminator and not as
  // the null that marks the end of the data.
  EXPECT_EQ(MsgText_Write(nullptr, mem), 1);
  StreamIO_Seek(mem, 0, 0);
  char16_t* back = Stream_ReadBlob(mem);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(back, 9), std::u16string(text, 9));
  // Each blob belongs to the caller and is released with free, not delete.
  free(back);
  char16_t* empty = Stream_ReadBlob(mem);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  free(empty);
  EXPECT_EQ(Stream_ReadBlob(mem), nullptr);  // the end of the data
  StreamIO_Close(mem);
}

}  // namespace
