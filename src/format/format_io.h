// File access for the text-format readers: whole files read through a named stream class, so
// that every path goes through the stream layer (archives, path resolver, allowed roots).
#pragma once
#include <string>
#include <string_view>

// All bytes of a file opened with the stream class (e.g. u"FILE"); false when it cannot be
// opened.
bool FormatIO_ReadBytes(const char16_t* path, const char16_t* streamClass, std::string* bytes);
// All items of a text stream class (u"MBC_I", u"UTF8_I"...) as UTF-16: items above U+FFFF
// become surrogate pairs.
bool FormatIO_ReadText(const char16_t* path, const char16_t* streamClass, std::u16string* text);
// Writes bytes to a file opened with the stream class (e.g. u"FILE_O").
bool FormatIO_WriteBytes(const char16_t* path, const char16_t* streamClass, std::string_view bytes);
