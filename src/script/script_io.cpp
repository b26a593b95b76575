/*
 * Turns raw byte sources and sinks into checked integer, string and whole-file operations. The
 * reading helpers all go through Read, which calls the ReadSome of the concrete source and latches
 * a failure flag, so a caller may chain reads and test the outcome once. Writers have no such flag
 * and report through each return value. The memory classes keep their own position, while the
 * stream classes pass every call to a handle they neither open nor close.
 */
#include "script/script_io.h"

#include <cstring>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

#include <climits>
#include <cstdio>

// Failure is sticky: after one short read, further calls return false without touching the source.
// A zero-length read succeeds unless the reader has already failed.
bool ScriptIn::Read(void* out, size_t n) {
  if (failed_) return false;
  if (n == 0) return true;
  if (ReadSome(out, n) != n) {
    failed_ = true;
    return false;
  }
  return true;
}

// Assembled byte by byte, so the host's byte order does not matter: 34 12 00 00 gives 0x1234. On
// failure *out is left as it was.
bool ScriptIn::ReadU32(uint32_t* out) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool ScriptIn::ReadI32(int32_t* out) {
  uint32_t v;
  if (!ReadU32(&v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// When the length is known, an overlong skip fails before consuming anything. Otherwise the bytes
// are read and dropped in blocks: 10000 goes as 4096, 4096 and 1808.
bool ScriptIn::Skip(uint64_t n) {
  if (failed_) return false;
  int64_t left = Remaining();
  if (left >= 0 && n > static_cast<uint64_t>(left)) {
    failed_ = true;
    return false;
  }
  uint8_t buffer[4096];
  while (n > 0) {
    size_t step = n < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer;
    if (!Read(buffer, step)) return false;
    n -= step;
  }
  return true;
}

bool ScriptIn::ReadWStr(std::u16string* out, bool* isNull, uint32_t maxBytes) {
  out->clear();
  if (isNull) *isNull = false;
  uint32_t header;
  if (!ReadU32(&header)) return false;
  // Must be tested before the flag is split off, since as a length this value would mean
  // 2147483647 narrow bytes.
  if (header == 0x7fffffffu) {
    if (isNull) *isNull = true;
    return true;
  }
  bool wide = (header & 0x80000000u) != 0;
  uint32_t bytes = header & 0x7fffffffu;
  int64_t left = Remaining();
  // Checked before the buffer is allocated, so a damaged length cannot demand a huge block. With a
  // source of unknown length, maxBytes is the only limit here. Wide text needs an even byte count.
  if (bytes > maxBytes || (left >= 0 && bytes > left) || (wide && (bytes & 1))) {
    DebugLog(u"! string of %u bytes refused\n", bytes);
    Fail();
    return false;
  }
  std::vector<uint8_t> raw(bytes);
  if (!Read(raw.data(), bytes)) return false;
  if (wide) {
    out->resize(bytes / 2);
    if (bytes) memcpy(out->data(), raw.data(), bytes);
  } else {
    std::string narrow(raw.begin(), raw.end());
    if (!Text_FromCp932(narrow, out)) *out = Text_FromUtf8(narrow);
  }
  // The stored form includes the terminator; cut at the first zero unit.
  size_t zero = out->find(u'\0');
  if (zero != std::u16string::npos) out->resize(zero);
  return true;
}

bool ScriptOut::WriteU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Write(b, 4);
}

// The length counts the terminator: "ab" is written as 0x80000006 followed by six bytes.
bool ScriptOut::WriteWStr(const std::u16string& text) {
  uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * 2);
  if (!WriteU32(bytes | 0x80000000u)) return false;
  if (!text.empty() && !Write(text.data(), text.size() * 2)) return false;
  char16_t zero = 0;
  return Write(&zero, 2);
}

size_t MemoryIn::ReadSome(void* out, size_t n) {
  size_t left = size_ - pos_;
  if (n > left) n = left;
  if (n) memcpy(out, data_ + pos_, n);
  pos_ += n;
  return n;
}

// Overwrites from the current position and grows the vector only past its end, so a caller can
// seek back and patch a field without losing what follows.
bool MemoryOut::Write(const void* data, size_t n) {
  if (n == 0) return true;
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  memcpy(bytes_.data() + pos_, data, n);
  pos_ += n;
  return true;
}

// The end itself is allowed, nothing beyond it, so a later write cannot leave a gap.
bool MemoryOut::Seek(int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) > bytes_.size()) return false;
  pos_ = static_cast<size_t>(position);
  return true;
}

// Keeps asking until n bytes have arrived or the stream gives none, because one call may return
// fewer. Steps are capped at 1 GiB to fit the int count.
size_t StreamIn::ReadSome(void* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t step = n - done > (1u << 30) ? (1u << 30) : n - done;
    int got = StreamIO_Read(stream_, static_cast<uint8_t*>(out) + done, int(step));
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

int64_t StreamIn::Tell() { return StreamIO_Tell(stream_); }

bool StreamOut::Write(const void* data, size_t n) {
  if (n == 0) return true;
  if (n > (1u << 30)) return false;
  return StreamIO_Write(stream_, data, int(n)) == int(n);
}

int64_t StreamOut::Tell() { return StreamIO_Tell(stream_); }
// StreamIO_Seek is given an int, so larger positions are refused instead of truncated.
bool StreamOut::Seek(int64_t position) {
  return position >= 0 && position <= INT32_MAX && StreamIO_Seek(stream_, int(position), SEEK_SET) == 0;
}

bool ScriptFile_Read(const std::u16string& path, const char16_t* streamClass, std::vector<uint8_t>* out) {
  out->clear();
  StreamIO* stream = StreamIO_Open(path.c_str(), streamClass);
  if (!stream) return false;
  uint8_t buffer[65536];
  for (;;) {
    int got = StreamIO_Read(stream, buffer, int(sizeof buffer));
    if (got <= 0) break;
    out->insert(out->end(), buffer, buffer + got);
  }
  StreamIO_Close(stream);
  return true;
}

bool ScriptFile_Write(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  StreamIO* stream = StreamIO_Open(path.c_str(), u"FILE_O");
  if (!stream) {
    DebugLog(u"! %s : cannot be written\n", path.c_str());
    return false;
  }
  StreamOut out(stream);
  bool ok = out.Write(bytes.data(), bytes.size());
  // FILE_O replaces the old file only at the close, which reports whether it could.
  bool closed = StreamIO_Close(stream) == 0;
  if (!closed) DebugLog(u"! %s : not written, the old file is kept\n", path.c_str());
  return ok && closed;
}
