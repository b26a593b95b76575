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
