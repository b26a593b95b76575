// The length-prefixed string and RIFF chunk search over streams.
#include <cstdlib>
#include <cstring>

#include "stream/stream_forms.h"
#include "stream_fixture.h"

namespace {

// Writing leaves the position at the end, so the stream is rewound for the reader. The caller has
// to close it.
StreamIO* memWith(const std::string& bytes) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(mem, bytes.data(), int(bytes.size()));
  StreamIO_Seek(mem, 0, 0);
  return mem;
}

// Low byte first, whatever the machine's own order: each char() keeps the lowest 8 bits of the
// shifted value.
std::string le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The size field counts the body alone, without the zero that fills an odd body up to an even
// length: "abc" has size 3 but takes 8 + 3 + 1 = 12 bytes. id needs at least four characters.
std::string chunk(const char* id, const std::string& body) {
  std::string out = std::string(id, 4) + le32(uint32_t(body.size())) + body;
  if (body.size() & 1) out.push_back('\0');
  return out;
}

}  // namespace

// The count is in bytes and includes the terminator, and its top bit marks UTF-16: "abc" gives (3
// + 1) * 2 = 8 and the empty string 2. Together that is 4 + 8 + 4 + 2 = 18 bytes.
TEST_F(StreamTest, LengthPrefixedStringWrites) {
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  WStr_Write(u"abc", mem);
  WStr_Write(u"", mem);
  std::string bytes(MemStream_Size(mem), '\0');
  MemStream_CopyOut(mem, bytes.data(), bytes.size());
  // The literal is split after \x80 because a hex escape takes every hex digit that follows, and
  // would swallow the 'a'. The explicit length keeps the zeros inside.
  EXPECT_EQ(bytes, std::string("\x08\x00\x00\x80" "a\0b\0c\0\0\0" "\x02\x00\x00\x80\0\0", 18));
  EXPECT_EQ(WStr_Write(nullptr, mem), -1);
  StreamIO_Close(mem);
}

TEST_F(StreamTest, LengthPrefixedStringReads) {
  // With the top bit clear the body is CP932, so 82 A0 gives one character. A read fails when the
  // count leaves no room for a terminator, is odd for UTF-16, or is larger than the bytes present;
  // a huge count over a short body must end in null as well.
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* want;  // null: the read fails
  } cases[] = {
      {"utf16", std::string("\x08\x00\x00\x80" "a\0b\0c\0\0\0", 12), u"abc"},
      {"empty", std::string("\x02\x00\x00\x80\0\0", 6), u""},
      {"ansi", std::string("\x04\x00\x00\x00" "abc\0", 8), u"abc"},
      {"cp932", std::string("\x03\x00\x00\x00\x82\xA0\0", 7), u"\u3042"},
      {"odd utf16 count", std::string("\x03\x00\x00\x80" "a\0\0", 7), nullptr},
      {"utf16 without terminator", std::string("\x04\x00\x00\x80" "a\0b\0", 8), nullptr},
      {"ansi without terminator", std::string("\x03\x00\x00\x00" "abc", 7), nullptr},
      {"cut body", std::string("\x08\x00\x00\x80" "a\0b\0", 8), nullptr},
      {"huge count, short body", std::string("\xF0\xFF\xFF\xFF" "a\0", 6), nullptr},
      {"null sign means nothing here", std::string("\xFF\xFF\xFF\x7F", 4), nullptr},
      {"zero count", std::string("\x00\x00\x00\x80", 4), nullptr},
      {"no count", std::string("\x08\x00", 2), nullptr},
  };
  for (const Case& c : cases) {
    StreamIO* mem = memWith(c.bytes);
    char16_t* got = WStr_Read(mem);
    if (c.want) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_EQ(std::u16string(got), c.want) << c.name;
      EXPECT_EQ(StreamIO_Tell(mem), int(c.bytes.size())) << c.name;  // nothing beyond the body
    } else {
      EXPECT_EQ(got, nullptr) << c.name;
    }
    // The caller owns the string returned and releases it with free, which also accepts the null
    // of a failed read.
    std::free(got);
    StreamIO_Close(mem);
  }
}

// The chunks start at 0, 12, 22, 36 and 52, and the stream is 62 bytes long. A successful search
// leaves the stream at the chunk's body and gives its size. To reach "data" at 12, the search must
// step over the padding byte of the 3-byte "fmt " body.
TEST_F(StreamTest, RiffChunkSearch) {
  const uint32_t kFmt = Riff_Id('f', 'm', 't', ' '), kData = Riff_Id('d', 'a', 't', 'a'),
                 kList = Riff_Id('L', 'I', 'S', 'T');
  std::string stream = chunk("fmt ", "abc") + chunk("data", "1") + chunk("LIST", "INFOxx") +
                       chunk("LIST", "adtlyyyy") + chunk("data", "22");
  int range = int(stream.size());

  StreamIO* s = memWith(stream + "tail");
  uint32_t size = 0;
  EXPECT_EQ(Riff_HasChunk(s, kData, range, &size), 1);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(StreamIO_Getc(s), '1');
  StreamIO_Close(s);

  s = memWith(stream);
  // The index counts from 0, so 1 asks for the second "data" chunk.
  EXPECT_EQ(Riff_FindNthChunk(s, kData, 1, range, &size), 1);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(StreamIO_Getc(s), '2');
  StreamIO_Close(s);

  s = memWith(stream);
  // The first LIST has another type and is passed over. The type's 4 bytes are already read, so
  // the size given is 8 - 4 = 4 and the stream stands behind them.
  EXPECT_EQ(Riff_FindChunk(s, kList, Riff_Id('a', 'd', 't', 'l'), range, &size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(StreamIO_Getc(s), 'y');
  StreamIO_Close(s);

  // The range ends the search: "data" lies beyond the first chunk.
  s = memWith(stream);
  EXPECT_EQ(Riff_HasChunk(s, kData, 12, &size), 0);
  StreamIO_Close(s);
  s = memWith(stream);
  EXPECT_EQ(Riff_HasChunk(s, kFmt + 1, range, &size), 0);
  StreamIO_Close(s);
  // FindChunk reads one header even with a range of 0.
  s = memWith(chunk("LIST", "INFO"));
  EXPECT_EQ(Riff_FindChunk(s, kList, Riff_Id('I', 'N', 'F', 'O'), 0, &size), 1);
  EXPECT_EQ(size, 0u);
  StreamIO_Close(s);
  // A size running past the stream ends the search instead of reading garbage.
  s = memWith(std::string("JUNK") + le32(0x7FFFFFF0u) + "xx");
  // The range is as large as it can be, so only the end of the stream can stop this search.
  EXPECT_EQ(Riff_HasChunk(s, kData, 0x7FFFFFFF, &size), 0);
  StreamIO_Close(s);
}
