// UTF-16 text helpers and the conversions at file boundaries (UTF-8 on disk, CP932 in old data).
//
// Engine text is UTF-16 in char16_t units (never wchar_t, which is 32-bit here). Case-insensitive
// comparison uses Unicode simple case folding of single units.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

size_t U16_Len(const char16_t* s);                          // 0 for null
int U16_Cmp(const char16_t* a, const char16_t* b);          // like wcscmp; null sorts first
int U16_ICmp(const char16_t* a, const char16_t* b);         // folded compare
int U16_NICmp(const char16_t* a, const char16_t* b, size_t n);
char16_t U16_Fold(char16_t c);                              // simple case folding (to lower)
char16_t U16_Upper(char16_t c);
bool U16_IEquals(std::u16string_view a, std::u16string_view b);

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; never fails.
std::u16string Text_FromUtf8(std::string_view utf8);
std::string Text_ToUtf8(std::u16string_view text);

// CP932 (the original's ANSI code page) <-> UTF-16 through iconv. False when the input
// cannot be converted completely; *out then holds what was converted before the fault.
bool Text_FromCp932(std::string_view cp932, std::u16string* out);
bool Text_ToCp932(std::u16string_view text, std::string* out);

// Narrow text of unknown origin (C strings handed to %S, narrow debug lines): strict UTF-8
// when it is valid UTF-8, else CP932, else each byte as its Latin-1 code point. Never fails.
std::u16string Text_FromNarrow(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool Text_IsUtf8(std::string_view text);
