// Wide strings: zero-terminated UTF-16 blocks allocated with malloc and released with free.
// The creator of a string owns it and hands the ownership over with it. Null stands for "no
// string" where a function says so.
//
// The length-prefixed string of binary files: a little-endian u32 count, then the body.
// Count bit 31 set: the body is UTF-16 of (count & 0x7FFFFFFF) bytes, terminator included.
// Bit 31 clear: the body is CP932 text of count bytes, its zero byte included.
// The file form writes 0x7FFFFFFF (no body) for the null string. Writers always use UTF-16.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

char16_t* WStr_Alloc(size_t chars);                    // room for chars + 1, set to ""
char16_t* WStr_Dup(const char16_t* s);                 // null for null
char16_t* WStr_Concat(const char16_t* a, const char16_t* b);  // null only when both are null
// CP932 text to a new wide string; null (with a debug line) for null or unconvertible text.
char16_t* WStr_FromAnsi(const char* text);

constexpr size_t WStr_CharsToBytes(size_t chars) { return chars * sizeof(char16_t); }
size_t WStr_ByteLength(const char16_t* s);  // without the terminator; 0 for null
size_t WStr_ByteSize(const char16_t* s);    // with the terminator; 0 for null

bool WStr_IsBlank(const char16_t* s);  // null, or only tabs, line feeds and spaces
// Sums of the UTF-16 units (the hash functions of string-keyed tables). The no-case form counts
// ASCII upper-case letters as their lower-case letters.
int WStr_HashSum(const char16_t* s);
int WStr_HashSumNoCase(const char16_t* s);

// Copies at most outSize - 1 units of text (null: "") into out and terminates it; nothing for a
// null out or a size below 1.
void WStr_CopyBounded(char16_t* out, int outSize, const char16_t* text);

void WStr_ReplaceChar(char16_t* s, char16_t from, char16_t to);
int WStr_ReplaceCharCount(char16_t* s, char16_t from, char16_t to);  // 0 for null
void WStr_ToLower(char16_t* s);  // in place, simple case folding of each unit

// Full-width form of a character code 0..255 (U+30FB for every other code).
char16_t Char_ToFullWidth(int c);
// out (room for 2 units) gets the full-width form of the first character of s when it is a
// printable ASCII character, else that character unchanged; "" for an empty or null s.
void WStr_FullWidthChar(char16_t* out, const char16_t* s);

// The length-prefixed string over a C file. Writing null writes 0x7FFFFFFF. Reading gives a
// new string, or null for the null sign and on failure; *ok (when given) tells the two apart.
// A stored count larger than the bytes left, an odd UTF-16 length, a body without its
// terminator and a short read all fail; nothing past the body is read.
bool WStr_WriteToFile(const char16_t* s, FILE* file);
char16_t* WStr_ReadFromFile(FILE* file, bool* ok = nullptr);

// Reads " -12.5": spaces, an optional '-', spaces, digits and an optional fraction; no
// exponent, no '+'. 0 for null or for text without digits.
float WStr_ToFloat(const char16_t* text);
