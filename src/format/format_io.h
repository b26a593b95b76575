// File and stream access for the text-format readers: whole files read through a named stream
// class, so that every path goes through the stream layer (archives, path resolver, allowed
// roots), and the binary source and sink over open streams.
#pragma once
#include <string>
#include <string_view>

#include "format/bin_io.h"

struct StreamIO;

// All bytes of a file opened with the stream class (e.g. u"FILE"); false when it cannot be
// opened or the stream reports damaged data when closed (a cut "ZLI" stream).
bool FormatIO_ReadBytes(const char16_t* path, const char16_t* streamClass, std::string* bytes);
// All items of a text stream class (u"MBC_I", u"UTF8_I"...) as UTF-16: items above U+FFFF
// become surrogate pairs. False as for FormatIO_ReadBytes.
bool FormatIO_ReadText(const char16_t* path, const char16_t* streamClass, std::u16string* text);
// Writes bytes to a file opened with the stream class (e.g. u"FILE_O"); false when it cannot be
// opened or the bytes cannot all be written.
bool FormatIO_WriteBytes(const char16_t* path, const char16_t* streamClass, std::string_view bytes);

// The rest of an open stream: its bytes, or its getc items as UTF-16 (as above).
void FormatIO_ReadAll(StreamIO* stream, std::string* bytes);
void FormatIO_ReadItems(StreamIO* stream, std::u16string* text);
// Reads what is left of a stream and closes it: false (with a debug line naming path) when the
// stream reports damaged data, so that a reader that stopped early still notices it.
bool FormatIO_FinishReading(StreamIO* stream, const char16_t* path);

// The getc items of a text stream as UTF-16 units, one at a time (as FormatIO_ReadItems makes
// them), for readers that parse while they read instead of holding the whole text.
class StreamUnits {
public:
  explicit StreamUnits(StreamIO* stream) : stream_(stream) {}
  int next();  // a unit, or -1 at the end

private:
  StreamIO* stream_;
  int low_ = -1;  // the second half of a surrogate pair still to come
};

// Text in memory, read the same way.
struct TextUnits {
  std::u16string_view text;
  size_t pos = 0;
  int next() { return pos < text.size() ? text[pos++] : -1; }
};
bool FormatIO_IsMemIO(StreamIO* stream);

// Binary reading and writing over an open stream (which the caller keeps and closes). The bytes
// left are known for MEM_IO streams; other streams are read in bounded steps.
class StreamBinSource : public BinSource {
public:
  explicit StreamBinSource(StreamIO* stream) : stream_(stream) {}
  size_t Read(void* out, size_t n) override;
  int64_t Remaining() override;

private:
  StreamIO* stream_;
};

class StreamBinSink : public BinSink {
public:
  explicit StreamBinSink(StreamIO* stream) : stream_(stream) {}
  bool Write(const void* data, size_t n) override;

private:
  StreamIO* stream_;
};
