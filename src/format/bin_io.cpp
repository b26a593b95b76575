/*
 * Moves integers, floats, byte runs and length-prefixed strings between an abstract byte source or
 * sink and ordinary variables. Floats and string lengths pass through the u32 pair, which fixes
 * the stored byte order by shifting. A failed read is reported through the result only: bytes
 * already taken stay taken, since nothing here rewinds the source.
 */
#include "format/bin_io.h"

#include <algorithm>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/text.h"

size_t MemBinSource::Read(void* out, size_t n) {
  // pos_ grows by no more than what is left, so it cannot pass size_ and the subtraction cannot
  // wrap. With 3 bytes left, a request for 4 delivers 3.
  size_t take = std::min(n, size_ - pos_);
  if (take) memcpy(out, data_ + pos_, take);
  pos_ += take;
  return take;
}

bool MemBinSink::Write(const void* data, size_t n) {
  bytes.append(static_cast<const char*>(data), n);
  return true;
}

bool Bin_ReadU32(BinSource* src, uint32_t* out) {
  uint8_t b[4];
  if (src->Read(b, 4) != 4) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool Bin_WriteU32(BinSink* sink, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return sink->Write(b, 4);
}

bool Bin_ReadF32(BinSource* src, float* out) {
  uint32_t bits = 0;
  if (!Bin_ReadU32(src, &bits)) return false;
  std::memcpy(out, &bits, sizeof bits);
  return true;
}

bool Bin_WriteF32(BinSink* sink, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Bin_WriteU32(sink, bits);
}

bool Bin_ReadBytes(BinSource* src, size_t n, std::string* out) {
  int64_t left = src->Remaining();
  if (left >= 0 && static_cast<uint64_t>(left) < n) return false;
  if (left >= 0) {
    out->resize(n);
    return src->Read(out->data(), n) == n;
  }
  // Unknown length: grow as the bytes arrive, so a damaged count cannot make us allocate
  // gigabytes before the source runs dry.
  constexpr size_t kStep = 1 << 16;
  out->clear();
  while (out->size() < n) {
    // For n = 100000 the steps are 65536 and then 34464 bytes. A failure leaves out partly filled,
    // so callers must go by the result.
    size_t take = std::min(kStep, n - out->size());
    size_t at = out->size();
    out->resize(at + take);
    if (src->Read(out->data() + at, take) != take) return false;
  }
  return true;
}

bool LpStr_Read(BinSource* src, std::u16string* out) {
  uint32_t count;
  if (!Bin_ReadU32(src, &count)) return false;
  bool wide = (count & 0x80000000u) != 0;
  // What remains counts bytes, not characters: 0x80000006 announces 6 bytes, which is two units of
  // text and the terminator.
  count &= 0x7FFFFFFFu;
  std::string body;
  if (!Bin_ReadBytes(src, count, &body)) {
    DebugLog(u"! string : body of %u bytes past the end of the data\n", count);
    return false;
  }
  if (wide) {
    if (count < 2 || (count & 1)) {
      DebugLog(u"! string : bad UTF-16 length %u\n", count);
      return false;
    }
    size_t units = count / 2;
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; i++)
      text[i] = char16_t(uint8_t(body[2 * i]) | uint8_t(body[2 * i + 1]) << 8);
    size_t end = text.find(u'\0');
    if (end == std::u16string::npos) {
      DebugLog(u"! string : missing terminator\n");
      return false;
    }
    text.resize(end);
    *out = std::move(text);
    return true;
  }
  size_t end = body.find('\0');
  if (end == std::string::npos) {
    DebugLog(u"! string : missing terminator\n");
    return false;
  }
  body.resize(end);
  std::u16string text;
  if (!Text_FromCp932(body, &text)) {
    // Not valid CP932: keep every byte as one unit rather than lose the rest of the text.
    text.assign(body.begin(), body.end());
    // Where char is signed, the assign above turns byte 0xE9 into 0xFFE9; going through uint8_t
    // brings it back to 0x00E9.
    for (auto& c : text) c = char16_t(uint8_t(c));
  }
  *out = std::move(text);
  return true;
}

bool LpStr_Write(BinSink* sink, std::u16string_view text) {
  // Two units of text need (2 + 1) * 2 = 6 bytes, sent behind the prefix 0x80000006. The limit
  // keeps the length out of bit 31, which marks the UTF-16 form.
  size_t bytes = (text.size() + 1) * 2;
  if (bytes > 0x7FFFFFFFu) return false;
  // The body starts zeroed and the loop stops short of its last two bytes, which thus serve as the
  // terminator.
  std::string body(bytes, '\0');
  for (size_t i = 0; i < text.size(); i++) {
    body[2 * i] = char(text[i] & 0xFF);
    body[2 * i + 1] = char(text[i] >> 8);
  }
  return Bin_WriteU32(sink, uint32_t(bytes) | 0x80000000u) && sink->Write(body.data(), body.size());
}
