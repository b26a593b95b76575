// Little-endian binary reading and writing for the saved forms of the XML tree, JSON values and
// message texts, over memory or (through the stream adapters) over open streams.
//
// Everything read from stored data is treated as untrusted: counts and lengths are bounded by the
// bytes the source still holds, and a short read fails the whole read instead of yielding
// garbage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A source of bytes. Remaining() is the number of bytes still to come, or -1 when the source
// cannot tell (a non-seekable stream); readers then allocate in bounded steps as data arrives.
class BinSource {
public:
  virtual ~BinSource() = default;
  virtual size_t Read(void* out, size_t n) = 0;  // bytes delivered (fewer only at the end)
  virtual int64_t Remaining() = 0;
};

class BinSink {
public:
  virtual ~BinSink() = default;
  virtual bool Write(const void* data, size_t n) = 0;
};

class MemBinSource : public BinSource {
public:
  MemBinSource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemBinSource(std::string_view bytes) : MemBinSource(bytes.data(), bytes.size()) {}
  size_t Read(void* out, size_t n) override;
  int64_t Remaining() override { return static_cast<int64_t>(size_ - pos_); }
  size_t Position() const { return pos_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class MemBinSink : public BinSink {
public:
  bool Write(const void* data, size_t n) override;
  std::string bytes;
};

bool Bin_ReadU32(BinSource* src, uint32_t* out);
bool Bin_WriteU32(BinSink* sink, uint32_t value);
// An IEEE single in its four little-endian bytes.
bool Bin_ReadF32(BinSource* src, float* out);
bool Bin_WriteF32(BinSink* sink, float value);
// Reads exactly n bytes into out (resized); false when the source holds fewer.
bool Bin_ReadBytes(BinSource* src, size_t n, std::string* out);

// Length-prefixed string: u32 count, bit 31 set for a UTF-16 body of (count & 0x7FFFFFFF) bytes,
// clear for an ANSI (CP932) body of count bytes; the body includes its terminator.
// Reading requires an even UTF-16 body with its terminating zero unit and an ANSI body ending
// in a zero byte; the text is cut at the first terminator. False (out untouched) otherwise.
bool LpStr_Read(BinSource* src, std::u16string* out);
// Always writes the UTF-16 form.
bool LpStr_Write(BinSink* sink, std::u16string_view text);
