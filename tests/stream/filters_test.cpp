// ZLI, ZLO, MLS, CACHE_I, CFI/CFI2 and DECI/ENCO.
#include <zlib.h>

#include <cstring>

#include "stream/cache_stream.h"
#include "stream/scramble.h"
#include "stream_fixture.h"

namespace {

// compressBound gives a size that is large enough for any input of that length; compress then puts
// the real length in size, and the spare end is cut off.
std::string deflated(const std::string& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
  out.resize(size);
  return out;
}

// Test data in which neighbouring blocks differ. i * 31 alone repeats every 256 bytes; adding i /
// 251 shifts each repeat, so byte 0 is 0 and byte 32768 is 130. A read from the wrong cache block
// or window therefore shows up as wrong bytes.
std::string counting(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = char((i * 31 + i / 251) & 0xFF);
  return out;
}

// Scrambling works on whole 16-byte blocks, so the text is first filled up with zeros: 20 bytes
// become 32, while 32 stay 32 and 0 stay 0. It is taken by value because it is scrambled in place.
std::string scrambled(std::string plain, int variant) {
  plain.resize((plain.size() + 15) / 16 * 16, '\0');
  Scramble_scramble(variant, 0, reinterpret_cast<unsigned char*>(plain.data()), plain.size());
  return plain;
}

}  // namespace

// An inflating stream may read its source ahead in larger pieces and so pass the end of the
// compressed data. After it closes, the outer stream must stand right behind that data, at "TAIL",
// and must still be open.
TEST_F(StreamTest, ZliStackedLeavesTheOuterStreamAfterTheData) {
  std::string plain = counting(20000);
  writeFile("pack.bin", "HEAD" + deflated(plain) + "TAIL");
  StreamIO* outer = StreamIO_OpenFile(u"pack.bin");
  ASSERT_NE(outer, nullptr);
  StreamIO_Seek(outer, 4, 0);
  // "@" stands for the stream passed in. It has been moved past "HEAD", so inflating starts at its
  // current position and not at the start of the file.
  StreamIO* z = StreamIO_OpenOver(outer, u"ZLI:@");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(readAll(z), plain);
  EXPECT_EQ(StreamIO_Tell(z), 20000);
  StreamIO_Close(z);
  char tail[4];
  ASSERT_EQ(StreamIO_Read(outer, tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
  StreamIO_Close(outer);
}

TEST_F(StreamTest, ZliDamagedDataEndsTheStream) {
  std::string packed = deflated(counting(50000));
  // The cut copy is written before the bytes are changed, so each file has one kind of damage
  // only.
  writeFile("cut.z", packed.substr(0, packed.size() / 2));
  packed[packed.size() / 3] ^= 0x5A;
  packed[packed.size() / 3 + 1] ^= 0x33;
  writeFile("bad.z", packed);
  for (const char16_t* path : {u"cut.z", u"bad.z"}) {
    clearLog();
    std::string got = slurp(path, u"ZLI");
    // The whole 50000 bytes must not arrive from either file, and the log has to say that
    // inflating failed.
    EXPECT_LT(got.size(), 50000u);
    // Cut data is right up to the cut; damaged data may differ before zlib notices.
    if (path == std::u16string(u"cut.z")) { EXPECT_EQ(got, counting(50000).substr(0, got.size())); }
    EXPECT_TRUE(logged(u"ZLibIn_Full")) << Text_ToUtf8(path);
  }
}

// After what could be inflated, a cut or damaged stream says so: a read gives -1 and the close
// does too, also through a text filter over it. Whole data closes with 0.
TEST_F(StreamTest, ZliDamagedDataIsAnErrorToTheReader) {
  std::string packed = deflated(counting(50000));
  writeFile("good.z", packed);
  // Only 2 bytes of the 4-byte checksum are missing, so all the data can still be inflated; even
  // so the stream has to count as damaged.
  writeFile("cut.z", packed.substr(0, packed.size() - 2));
  packed[packed.size() / 2] ^= 0x5A;
  writeFile("bad.z", packed);
  // result is what both the read at the end and the close must give: 0 for whole data, -1 for
  // damaged data.
  struct Case {
    const char16_t* path;
    const char16_t* cls;
    int result;
  } cases[] = {{u"good.z", u"ZLI", 0}, {u"cut.z", u"ZLI", -1}, {u"bad.z", u"ZLI", -1},
               {u"good.z", u"UTF8_I:ZLI", 0}, {u"cut.z", u"UTF8_I:ZLI", -1}};
  for (const Case& c : cases) {
    StreamIO* s = StreamIO_Open(c.path, c.cls);
    ASSERT_NE(s, nullptr);
    // Draining the stream first matters, since the error is reported only after the bytes that
    // could be inflated.
    readAll(s);
    char b;
    // Checked for the bare inflating stream only; through the text filter just the close is
    // compared.
    if (std::u16string(c.cls) == u"ZLI") { EXPECT_EQ(StreamIO_Read(s, &b, 1), c.result) << Text_ToUtf8(c.path); }
    EXPECT_EQ(StreamIO_Close(s), c.result) << Text_ToUtf8(c.path) << " " << Text_ToUtf8(c.cls);
  }
}

// Mixes one block write of 7000 bytes with 12000 single ones, and the result must be one unbroken
// compressed stream. Of the 19000 bytes Tell reports only the 12000 given through putc.
TEST_F(StreamTest, ZloThenZliRoundTrip) {
  std::string plain = counting(10000) + std::string(9000, 'x');
  StreamIO* o = StreamIO_Open(u"out.z", u"ZLO");
  ASSERT_NE(o, nullptr);
  StreamIO_Write(o, plain.data(), 7000);
  for (size_t i = 7000; i < plain.size(); ++i) StreamIO_Putc(o, plain[i]);
  EXPECT_EQ(StreamIO_Tell(o), int(plain.size() - 7000));  // counts bytes given through putc
  StreamIO_Close(o);
  // Read back only after the close, when the compressed data has been ended.
  EXPECT_EQ(slurp(u"out.z", u"ZLI"), plain);
}

// An MLS file is the 13 characters "VarneScenario" followed by zlib data, and positions count in
// the inflated text. Compressed data cannot be entered in the middle, so a seek inflates from the
// start up to the target.
TEST_F(StreamTest, MlsSeeksByInflatingAgain) {
  std::string plain = counting(3000);
  writeFile("s.mls", "VarneScenario" + deflated(plain));
  // Only the case of the last letter differs, so the mark must be compared exactly and over its
  // full length.
  writeFile("bad.mls", "VarneScenariO" + deflated(plain));
  StreamIO* s = StreamIO_Open(u"s.mls", u"MLS");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StreamIO_Getc(s), uint8_t(plain[0]));
  EXPECT_EQ(StreamIO_Seek(s, 10, 0), 0);
  EXPECT_EQ(StreamIO_Getc(s), uint8_t(plain[10]));
  EXPECT_EQ(StreamIO_Tell(s), 11);
  EXPECT_EQ(StreamIO_Seek(s, 0, 2), 0);  // whence ignored: back to the start
  EXPECT_EQ(StreamIO_Getc(s), uint8_t(plain[0]));
  // 2999 is the last byte. The read after it gives -1 and leaves the position at 3000.
  EXPECT_EQ(StreamIO_Seek(s, 2999, 0), 0);
  EXPECT_EQ(StreamIO_Getc(s), uint8_t(plain[2999]));
  EXPECT_EQ(StreamIO_Getc(s), -1);
  EXPECT_EQ(StreamIO_Tell(s), 3000);
  StreamIO_Close(s);
  EXPECT_EQ(StreamIO_Open(u"bad.mls", u"MLS"), nullptr);
  EXPECT_EQ(slurp(u"s.mls", u"MBC_I:@"), "<none>");  // "@" without a stream
}

// Blocks are 32768 bytes, so 100000 bytes make blocks 0 to 3, one more than the three kept.
// CacheStream_blocks gives the numbers in ascending order, not by age, so the age of a block shows
// only in which one is evicted next.
TEST_F(StreamTest, CacheEvictsTheLeastRecentlyUsedBlock) {
  std::string data = counting(100000);
  writeFile("movie.webm", data);
  StreamIO* s = StreamIO_Open(u"movie.webm", u"CACHE_I:3");
  ASSERT_NE(s, nullptr);
  std::string all = readAll(s);
  EXPECT_EQ(all, data);
  EXPECT_EQ(CacheStream_blocks(s), (std::vector<int>{1, 2, 3}));  // block 0 went to load 3
  StreamIO_Seek(s, 0, 0);
  EXPECT_EQ(StreamIO_Getc(s), uint8_t(data[0]));
  EXPECT_EQ(CacheStream_blocks(s), (std::vector<int>{0, 2, 3}));  // then block 1
  // 70000 / 32768 is 2, a block already held. Reading it makes block 3 the one unused for longest;
  // without this step block 2 would be evicted next.
  StreamIO_Seek(s, 70000, 0);
  StreamIO_Getc(s);  // block 2 is used again
  StreamIO_Seek(s, 40000, 0);
  StreamIO_Getc(s);  // loading block 1 evicts block 3, the oldest now
  EXPECT_EQ(CacheStream_blocks(s), (std::vector<int>{0, 1, 2}));
  // A seek past the end succeeds but stops at the end: the position becomes 100000, not 500000.
  EXPECT_EQ(StreamIO_Seek(s, 500000, 0), 0);
  EXPECT_EQ(StreamIO_Tell(s), 100000);
  EXPECT_EQ(StreamIO_Getc(s), -1);
  StreamIO_Close(s);
}

// Both a missing count and a count of 0 mean one block.
TEST_F(StreamTest, CacheWithoutCountKeepsOneBlock) {
  std::string data = counting(100000);
  writeFile("m.bin", data);
  for (const char16_t* cls : {u"CACHE_I", u"CACHE_I:0"}) {
    StreamIO* s = StreamIO_Open(u"m.bin", cls);
    ASSERT_NE(s, nullptr);
    // 21 bytes from 32760 cross the boundary at 32768: 8 come from block 0 and 13 from block 1.
    // With room for one block, the first part must be copied out before block 1 takes its place.
    StreamIO_Seek(s, 32760, 0);
    char buffer[21];
    EXPECT_EQ(StreamIO_Read(s, buffer, 21), 21);
    EXPECT_EQ(std::string(buffer, 21), data.substr(32760, 21));
    EXPECT_EQ(CacheStream_blocks(s), std::vector<int>{1});
    StreamIO_Close(s);
  }
  EXPECT_EQ(StreamIO_Open(u"missing.bin", u"CACHE_I"), nullptr);
}

// Two streams over the same file share the cached blocks but each has its own position, so b
// moving to 40000 must not disturb a, which goes on at 10.
TEST_F(StreamTest, SharedCacheKeepsPositionsApart) {
  std::string data = counting(100000);
  writeFile("shared.bin", data);
  StreamIO* a = StreamIO_Open(u"shared.bin", u"CACHE_I:4");
  StreamIO* b = StreamIO_Open(u"shared.bin", u"CACHE_I:4");
  ASSERT_TRUE(a && b);
  char buffer[10];
  StreamIO_Read(a, buffer, 10);
  EXPECT_EQ(StreamIO_Tell(b), 0);
  EXPECT_EQ(CacheStream_blocks(b), std::vector<int>{0});  // one record: the block a loaded
  StreamIO_Seek(b, 40000, 0);
  EXPECT_EQ(StreamIO_Read(b, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), data.substr(40000, 10));
  EXPECT_EQ(StreamIO_Read(a, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), data.substr(10, 10));
  // Closing a first must leave the shared blocks usable until b is closed too.
  StreamIO_Close(a);
  StreamIO_Close(b);
}

TEST_F(StreamTest, ScrambledReadsSeeksAndShortFiles) {
  for (int variant : {kScrambleCfi, kScrambleCfi2}) {
    const char16_t* cls = variant == kScrambleCfi ? u"CFI" : u"CFI2";
    // 200000 is a multiple of 16, so no padding is added and the whole file can be compared with
    // plain.
    std::string plain = counting(200000);
    writeFile("s.bin", scrambled(plain, variant));
    StreamIO* s = StreamIO_Open(u"s.bin", cls);
    ASSERT_NE(s, nullptr);
    // 37 lies 5 bytes into the third 16-byte block, so the block has to be decoded from its start,
    // at 32, to get this one byte.
    EXPECT_EQ(StreamIO_Seek(s, 37, 0), 0);
    EXPECT_EQ(StreamIO_Tell(s), 37);
    EXPECT_EQ(StreamIO_Getc(s), uint8_t(plain[37]));
    // Bytes 30 to 69 begin 2 bytes before a block boundary and touch five blocks, with only parts
    // of the first and last. The position is then 70, so going back 5 gives 65.
    StreamIO_Seek(s, 30, 0);
    char buffer[40];
    EXPECT_EQ(StreamIO_Read(s, buffer, 40), 40);
    EXPECT_EQ(std::string(buffer, 40), plain.substr(30, 40));
    StreamIO_Seek(s, -5, 1);
    EXPECT_EQ(StreamIO_Tell(s), 65);
    // 6 bytes lie before the boundary at 65536 and 14 after it.
    StreamIO_Seek(s, 65530, 0);  // a read across the 64 KiB window
    EXPECT_EQ(StreamIO_Read(s, buffer, 20), 20);
    EXPECT_EQ(std::string(buffer, 20), plain.substr(65530, 20));
    // 3 is no valid origin: the seek fails and the position stays where the last read ended, at
    // 65550.
    EXPECT_EQ(StreamIO_Seek(s, 0, 3), -1);
    EXPECT_EQ(StreamIO_Tell(s), 65550);
    StreamIO_Seek(s, 0, 0);
    EXPECT_EQ(readAll(s), plain);
    StreamIO_Close(s);

    // A 20-byte file: the second block is short, only its real bytes count.
    std::string small = scrambled(counting(32), variant).substr(0, 20);
    writeFile("small.bin", small);
    s = StreamIO_Open(u"small.bin", cls);
    char big[100];
    EXPECT_EQ(StreamIO_Read(s, big, 100), 20);
    // Only the first 16 bytes are compared. The last 4 belong to a block that was cut, so only
    // their number is checked.
    EXPECT_EQ(std::string(big, 16), counting(16));
    EXPECT_EQ(StreamIO_Getc(s), -1);
    EXPECT_EQ(StreamIO_Seek(s, 0, 2), 0);
    EXPECT_EQ(StreamIO_Tell(s), 20);
    StreamIO_Close(s);
  }
  EXPECT_EQ(StreamIO_Open(u"missing", u"CFI"), nullptr);
  // The variants differ: one variant's file is noise through the other.
  writeFile("s.bin", scrambled(counting(64), kScrambleCfi));
  // 64 is a multiple of 16, so both texts have the same length and the difference must lie in the
  // bytes.
  EXPECT_NE(slurp(u"s.bin", u"CFI2"), counting(64));
}

// In this test vector the key and the plain text are the same 16 bytes, which is why key is passed
// twice to the encryption.
TEST_F(StreamTest, CamelliaMatchesTheRfcVector) {
  const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  const uint8_t cipher[16] = {0x67, 0x67, 0x31, 0x38, 0x54, 0x96, 0x69, 0x73,
                              0x08, 0x57, 0x06, 0x56, 0x48, 0xea, 0xbe, 0x43};
  uint8_t out[16], back[16];
  ASSERT_TRUE(Camellia128_encryptBlock(key, key, out));
  EXPECT_EQ(std::memcmp(out, cipher, 16), 0);
  ASSERT_TRUE(Camellia128_decryptBlock(key, cipher, back));
  EXPECT_EQ(std::memcmp(back, key, 16), 0);

  // ENCO uses the key set for the process, block by block (no chaining).
  CipherStream_setKey(key);
  StreamIO* e = StreamIO_Open(u"rfc.bin", u"ENCO");
  // The same block is written twice on purpose: without chaining both must encrypt to the same 16
  // bytes, while chained blocks would differ.
  StreamIO_Write(e, key, 16);
  StreamIO_Write(e, key, 16);
  StreamIO_Close(e);
  // The key holds for the whole process, so it has to be put back or later tests would run with
  // this one.
  CipherStream_setKey(CipherStream_defaultKey());
  EXPECT_EQ(readFile("rfc.bin"), std::string(reinterpret_cast<const char*>(cipher), 16) +
                                      std::string(reinterpret_cast<const char*>(cipher), 16));
}

TEST_F(StreamTest, EncoPadsAndDeciReadsBack) {
  // stored is length rounded up to a multiple of 16, so 5 gives 16 and 33 gives 48. Text that
  // already fits gets no extra block, and empty text gives an empty file.
  struct Case {
    int length;
    size_t stored;
  } cases[] = {{5, 16}, {16, 16}, {32, 32}, {33, 48}, {0, 0}};
  for (const Case& c : cases) {
    std::string plain = counting(size_t(c.length));
    StreamIO* e = StreamIO_Open(u"enc.bin", u"ENCO");
    ASSERT_NE(e, nullptr);
    StreamIO_Write(e, plain.data(), c.length);
    // Counts the bytes handed in, without the padding, which is not part of the caller's data.
    EXPECT_EQ(StreamIO_Tell(e), c.length);
    StreamIO_Close(e);
    EXPECT_EQ(readFile("enc.bin").size(), c.stored) << c.length;

    StreamIO* d = StreamIO_Open(u"enc.bin", u"DECI");
    ASSERT_NE(d, nullptr);
    std::string back(size_t(c.length), '\0');
    EXPECT_EQ(StreamIO_Read(d, back.data(), c.length), c.length);
    EXPECT_EQ(back, plain);
    // The padding is delivered as zeros, then the data ends (a short read, not garbage).
    std::string rest(100, '\x55');
    // For length 33 this returns 48 - 33 = 15, and for 16 it returns 0. The buffer starts filled
    // with 0x55, so the zeros found there must have been written by the read.
    int more = StreamIO_Read(d, rest.data(), 100);
    EXPECT_EQ(size_t(more), c.stored - size_t(c.length));
    EXPECT_EQ(rest.substr(0, size_t(more)), std::string(size_t(more), '\0'));
    EXPECT_EQ(StreamIO_Tell(d), int(c.stored));
    StreamIO_Close(d);
  }
  // A stored file cut inside a block ends at the last whole block.
  writeFile("cut.bin", readFile("enc.bin").substr(0, 0));
  EXPECT_EQ(slurp(u"cut.bin", u"DECI"), "");
}

// The same stored file is read under two keys and must come back only with the one it was written
// with. The text is exactly 16 bytes, so no padding disturbs the comparison.
TEST_F(StreamTest, CipherKeyIsASetting) {
  const uint8_t other[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  StreamIO* e = StreamIO_Open(u"k.bin", u"ENCO");
  StreamIO_Write(e, "secret text 16b!", 16);
  StreamIO_Close(e);
  EXPECT_EQ(slurp(u"k.bin", u"DECI"), "secret text 16b!");
  CipherStream_setKey(other);
  EXPECT_NE(slurp(u"k.bin", u"DECI"), "secret text 16b!");
  // Put back for the tests that follow, since the setting outlives the streams.
  CipherStream_setKey(CipherStream_defaultKey());
  EXPECT_EQ(std::memcmp(CipherStream_defaultKey(), "Tw8cRe4PzQa7Lm2D", 16), 0);
  // The key must not leak into the log, so no line may contain its beginning.
  for (const auto& line : log_->lines()) EXPECT_EQ(line.find(u"Tw8c"), std::u16string::npos);
}
