// Byte streams of the script machine: program images, state records, flag and read-label files.
//
// The readers here work on any source through ScriptIn (a memory buffer first; stream-manager
// streams through an adapter), and every read is bounded: a short read sets the reader's
// failure flag, so a truncated or damaged record is refused instead of being read past its end.
// Integers are u32 little-endian; strings are the engine's length-prefixed strings (u32 byte
// count with bit 31 set and UTF-16 including the terminator; without bit 31, CP932 bytes;
// 0x7fffffff a null string).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScriptIn {
public:
  virtual ~ScriptIn() = default;
  // Reads up to n bytes, returns how many were read.
  virtual size_t ReadSome(void* out, size_t n) = 0;
  virtual int64_t Tell() = 0;
  // Bytes left, or -1 when the source cannot tell.
  virtual int64_t Remaining() = 0;

  bool Read(void* out, size_t n);       // false (and failed) on a short read
  bool ReadU32(uint32_t* out);
  bool ReadI32(int32_t* out);
  bool Skip(uint64_t n);
  // A length-prefixed string; isNull is set for the null marker. Strings longer than
  // maxBytes are refused.
  bool ReadWStr(std::u16string* out, bool* isNull = nullptr, uint32_t maxBytes = 1u << 20);
  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }

private:
  bool failed_ = false;
};

class ScriptOut {
public:
  virtual ~ScriptOut() = default;
  virtual bool Write(const void* data, size_t n) = 0;
  virtual int64_t Tell() = 0;
  virtual bool Seek(int64_t position) = 0;

  bool WriteU32(uint32_t v);
  bool WriteWStr(const std::u16string& text);  // UTF-16 form with bit 31 set
};

// Reads from a memory block the caller keeps alive.
class MemoryIn : public ScriptIn {
public:
  MemoryIn(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemoryIn(const std::vector<uint8_t>& bytes) : MemoryIn(bytes.data(), bytes.size()) {}
  size_t ReadSome(void* out, size_t n) override;
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int64_t Remaining() override { return static_cast<int64_t>(size_ - pos_); }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes into a growable byte vector.
class MemoryOut : public ScriptOut {
public:
  bool Write(const void* data, size_t n) override;
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  bool Seek(int64_t position) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// Adapters over the stream manager's handles (the system unit's save files). The handle stays
// the caller's. The length of such a stream is not known: reads are still bounded by what
// arrives.
struct StreamIO;
class StreamIn : public ScriptIn {
public:
  explicit StreamIn(StreamIO* stream) : stream_(stream) {}
  size_t ReadSome(void* out, size_t n) override;
  int64_t Tell() override;
  int64_t Remaining() override { return -1; }

private:
  StreamIO* stream_;
};

class StreamOut : public ScriptOut {
public:
  explicit StreamOut(StreamIO* stream) : stream_(stream) {}
  bool Write(const void* data, size_t n) override;
  int64_t Tell() override;
  bool Seek(int64_t position) override;

private:
  StreamIO* stream_;
};

// Whole files through the stream manager's classes ("FILE", "RES_I" for reading); writes go
// to a temporary file that replaces the old one. False (with a debug line) when unavailable.
bool ScriptFile_Read(const std::u16string& path, const char16_t* streamClass, std::vector<uint8_t>* out);
bool ScriptFile_Write(const std::u16string& path, const std::vector<uint8_t>& bytes);
