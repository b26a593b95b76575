// The engine's cached INI reader (varne.ini, as.ini).
//
// A file is parsed once, on its first lookup, into a map from "section/key" (both lower-cased)
// to the value text; later lookups are answered from memory and never touch the disk again,
// also when the file was missing. The first occurrence of a key in a section wins; a ';' starts
// a comment, also inside a value; spaces around a value are kept. Values are decoded from CP932
// (a byte sequence that is not CP932 is taken one unit per byte).
//
// This is not the Win32 private-profile replacement (platform), which rereads on every call.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "format/decimal.h"

using IniEntries = std::map<std::u16string, std::u16string>;  // "section/key" -> value

// Parses INI text (bytes of the file) into entries. Never fails: malformed lines are skipped.
void Ini_parse(std::string_view bytes, IniEntries* entries);

// Reads a whole file for the cache; false when it cannot be opened.
using IniLoader = bool (*)(const char16_t* path, std::string* bytes);

// The per-process cache: file path (exactly as given) -> entries.
struct IniCache {
  std::mutex lock;
  IniLoader loader = nullptr;  // null: read through the FILE stream class
  std::map<std::u16string, IniEntries> files;
};

// Lookups in a given cache (tests make their own with a fake loader).
int IniCache_getString(IniCache* cache, const char16_t* section, const char16_t* key,
                       const char16_t* def, char16_t* out, int outSize, const char16_t* path);
int IniCache_getInt(IniCache* cache, const char16_t* section, const char16_t* key, int def,
                    const char16_t* path);

// The process-wide cache. Copies the value found (else the default) into out, at most
// outSize - 1 units and a terminator, and returns the length stored. A null section or key
// gives the default.
int Ini_getString(const char16_t* section, const char16_t* key, const char16_t* def,
                  char16_t* out, int outSize, const char16_t* path);
// The value converted like the C library's decimal conversion (leading blanks skipped, 0 when
// there are no digits); the default when the key is missing.
int Ini_getInt(const char16_t* section, const char16_t* key, int def, const char16_t* path);
