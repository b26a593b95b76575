/*
 * Connects the stream layer to the format readers and writers, as whole files, as UTF-16 units one
 * at a time, or as a binary source and sink. The path-based functions open a stream, move the data
 * and close it, and their result depends on the close as well as on the transfer. The unit reader
 * and the binary adapters only borrow a stream, which someone else must close.
 */
#include "format/format_io.h"

#include <algorithm>

#include "format/bin_io.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

// A stream that met damaged data (a cut or corrupt inflated stream) says so when closed: what
// was read is then not the file.
static bool CloseAfterReading(StreamIO* stream, const char16_t* path) {
  if (StreamIO_Close(stream) == 0) return true;
  DebugLog(u"! format : reading %s failed\n", path);
  return false;
}

bool FormatIO_FinishReading(StreamIO* stream, const char16_t* path) {
  char buf[4096];
  // The data is discarded; reading on to the end lets the stream meet any damage beyond the point
  // where the parser stopped, before the close reports it.
  while (StreamIO_Read(stream, buf, int(sizeof buf)) > 0) {
  }
  return CloseAfterReading(stream, path);
}

int StreamUnits::next() {
  // A pending low half goes out before anything new is read, otherwise the pair would be split by
  // the next item.
  if (low_ >= 0) {
    int low = low_;
    low_ = -1;
    return low;
  }
  int c = StreamIO_Getc(stream_);
  if (c < 0) return -1;
  uint32_t cp = uint32_t(c);
  if (cp > 0x10FFFF) return 0xFFFD;
  if (cp <= 0xFFFF) return int(cp);
  // U+1F600 becomes 0xF600 here; its low ten bits, 0x200, give 0xDE00, kept for the next call, and
  // the rest, 0x3D, gives 0xD83D, returned now.
  cp -= 0x10000;
  low_ = int(0xDC00 + (cp & 0x3FF));
  return int(0xD800 + (cp >> 10));
}

bool FormatIO_ReadBytes(const char16_t* path, const char16_t* streamClass, std::string* bytes) {
  if (!path) return false;
  StreamIO* s = StreamIO_Open(path, streamClass);
  if (!s) return false;
  FormatIO_ReadAll(s, bytes);
  // On failure bytes still holds whatever was read before the damage, so the result decides
  // whether it may be used.
  return CloseAfterReading(s, path);
}

void FormatIO_ReadAll(StreamIO* stream, std::string* bytes) {
  bytes->clear();
  char buf[65536];
  for (int n; (n = StreamIO_Read(stream, buf, int(sizeof buf))) > 0;) bytes->append(buf, size_t(n));
}

void FormatIO_ReadItems(StreamIO* stream, std::u16string* text) {
  text->clear();
  StreamUnits units(stream);
  for (int c; (c = units.next()) >= 0;) text->push_back(char16_t(c));
}

bool FormatIO_ReadText(const char16_t* path, const char16_t* streamClass, std::u16string* text) {
  if (!path) return false;
  StreamIO* s = StreamIO_Open(path, streamClass);
  if (!s) return false;
  FormatIO_ReadItems(s, text);
  return CloseAfterReading(s, path);
}

bool FormatIO_WriteBytes(const char16_t* path, const char16_t* streamClass, std::string_view bytes) {
  if (!path) return false;
  StreamIO* s = StreamIO_Open(path, streamClass);
  if (!s) {
    DebugLog(u"! format : cannot create %s\n", path);
    return false;
  }
  bool written = StreamIO_Write(s, bytes.data(), int(bytes.size())) == int(bytes.size());
  // Closed even after a short write, so the stream is released on both paths; a failing close also
  // counts as a failed write.
  bool closed = StreamIO_Close(s) == 0;
  if (!written || !closed) {
    DebugLog(u"! format : writing %s failed\n", path);
    return false;
  }
  return true;
}

bool FormatIO_IsMemIO(StreamIO* stream) {
  return stream && stream->cls && U16_ICmp(stream->cls->name, u"MEM_IO") == 0;
}

size_t StreamBinSource::Read(void* out, size_t n) {
  size_t got = 0;
  auto* p = static_cast<char*>(out);
  while (got < n) {
    // StreamIO_Read takes an int count, so large requests go in pieces of at most 1 << 30 bytes.
    // The loop goes on after a short read and stops only when n bytes are in or a read gives
    // nothing.
    int chunk = int(std::min<size_t>(n - got, 1 << 30));
    int r = StreamIO_Read(stream_, p + got, chunk);
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

int64_t StreamBinSource::Remaining() {
  if (!FormatIO_IsMemIO(stream_)) return -1;
  int pos = StreamIO_Tell(stream_);
  size_t size = MemStream_Size(stream_);
  // A position that is unknown or past the end gives -1, the answer for an unknown length, so the
  // subtraction cannot wrap into a huge count.
  return pos < 0 || size_t(pos) > size ? -1 : int64_t(size - size_t(pos));
}

bool StreamBinSink::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    int chunk = int(std::min<size_t>(n, 1 << 30));
    StreamIO_Write(stream_, p, chunk);
    p += chunk;
    n -= size_t(chunk);
  }
  return true;
}
