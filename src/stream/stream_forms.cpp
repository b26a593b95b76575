// The length-prefixed string, RIFF chunk search and File_Exists over the stream layer.
#include "stream/stream_forms.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/wstr.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

// Carries strings and chunk searches over the generic stream calls, with headers put together byte
// by byte, low byte first. WStr_Read undoes what WStr_Write stores and also takes a narrow body
// when bit 31 is clear. The chunk searches read forward from the current position and stop right
// after the matching header or form type, so the caller can read the content at once. A failed
// search does not put the position back.
int WStr_Write(const char16_t* s, StreamIO* stream) {
  if (!s || !stream) return -1;
  size_t units = U16_Len(s) + 1;
  // The byte count has to leave bit 31 free for the UTF-16 mark. "ab" is 3 units with its
  // terminator, 6 bytes, so the count is 0x80000006.
  if (units * 2 > 0x7FFFFFFFu) return -1;
  uint32_t count = uint32_t(units * 2) | 0x80000000u;
  unsigned char head[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  StreamIO_Write(stream, head, 4);
  return StreamIO_Write(stream, s, int(units * 2));
}

namespace {

bool readFully(StreamIO* s, void* buffer, int count) { return StreamIO_ReadFull(s, buffer, count) == count; }

}  // namespace

char16_t* WStr_Read(StreamIO* stream) {
  unsigned char head[4];
  if (!stream || !readFully(stream, head, 4)) {
    DebugLog(u"! WStr_Read : no length\n");
    return nullptr;
  }
  uint32_t count = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
  bool wide = (count & 0x80000000u) != 0;
  count &= 0x7FFFFFFFu;
  // Even an empty string stores its terminator, so zero is refused. With the even test this also
  // keeps body[count - 1] and body[count - 2] below in range.
  if (count == 0 || (wide && count % 2 != 0)) {
    DebugLog(u"! WStr_Read : bad length %u\n", count);
    return nullptr;
  }
  std::string body;
  constexpr uint32_t kPiece = 65536;
  for (uint32_t done = 0; done < count;) {
    uint32_t step = std::min(kPiece, count - done);
    body.resize(size_t(done) + step);
    if (!readFully(stream, &body[done], int(step))) {
      DebugLog(u"! WStr_Read : string cut short\n");
      return nullptr;
    }
    done += step;
  }
  if (wide) {
    if (body[count - 1] != 0 || body[count - 2] != 0) {
      DebugLog(u"! WStr_Read : string without terminator\n");
      return nullptr;
    }
    // The allocation is given the length without the terminator while the copy includes it: a
    // count of 6 asks for 2 units and copies 6 bytes.
    char16_t* text = WStr_Alloc(count / 2 - 1);
    if (text) std::memcpy(text, body.data(), count);
    return text;
  }
  if (body[count - 1] != 0) {
    DebugLog(u"! WStr_Read : string without terminator\n");
    return nullptr;
  }
  return WStr_FromAnsi(body.data());
}

namespace {

// Reads one chunk header; false at the end of the stream.
bool readHeader(StreamIO* s, uint32_t* id, uint32_t* size) {
  unsigned char h[8];
  if (!readFully(s, h, 8)) return false;
  *id = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
  *size = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
  return true;
}

// Skips bytes forward by an absolute seek (streams without a seek of their own skip with getc).
bool skipBytes(StreamIO* s, int64_t count) {
  int here = StreamIO_Tell(s);
  // The seek takes an int, so a target past INT32_MAX is refused instead of wrapping.
  if (here < 0 || int64_t(here) + count > INT32_MAX) return false;
  return StreamIO_Seek(s, int(here + count), 0) == 0;
}

// Odd content is followed by a pad byte: size 5 skips 6. Widening first keeps 0xFFFFFFFF + 1 from
// becoming 0.
bool skipContent(StreamIO* s, uint32_t size) { return skipBytes(s, int64_t(size) + (size & 1)); }

}  // namespace

int Riff_FindNthChunk(StreamIO* stream, uint32_t id, int n, int range, uint32_t* size) {
  int64_t left = range;
  while (left >= 8) {
    uint32_t got, length;
    if (!readHeader(stream, &got, &length)) return 0;
    left -= 8;
    // n drops only when the identifier matches, so n = 1 passes the first match and returns at the
    // second.
    if (got == id && n-- == 0) {
      if (size) *size = length;
      return 1;
    }
    if (!skipContent(stream, length)) return 0;
    left -= int64_t(length) + (length & 1);
  }
  return 0;
}

int Riff_HasChunk(StreamIO* stream, uint32_t id, int range, uint32_t* size) {
  return Riff_FindNthChunk(stream, id, 0, range, size);
}

int Riff_FindChunk(StreamIO* stream, uint32_t id, uint32_t form, int range, uint32_t* size) {
  int64_t left = range;
  // The first header is read whatever the range is; only later ones need 8 bytes left.
  do {
    uint32_t got, length;
    if (!readHeader(stream, &got, &length)) return 0;
    left -= 8;
    if (got == id && length >= 4) {
      unsigned char f[4];
      if (!readFully(stream, f, 4)) return 0;
      uint32_t type = uint32_t(f[0]) | uint32_t(f[1]) << 8 | uint32_t(f[2]) << 16 | uint32_t(f[3]) << 24;
      if (type == form) {
        if (size) *size = length - 4;
        return 1;
      }
      // Not this form: skip the rest of its content.
      if (!skipBytes(stream, int64_t(length) - 4 + (length & 1))) return 0;
    } else if (!skipContent(stream, length)) {
      return 0;
    }
    // length still includes the form type, so this one subtraction serves both branches above.
    left -= int64_t(length) + (length & 1);
  } while (left >= 8);
  return 0;
}

bool File_Exists(const char16_t* path) {
  StreamIO* s = StreamIO_OpenFile(path);
  if (!s) return false;
  StreamIO_Close(s);
  return true;
}
