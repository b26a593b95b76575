// The private-profile functions: "key=value" lines under "[section]" headers in a small
// settings file (the user's cfg ini), read and written with the semantics of the Win32 calls
// the engine was written against. Distinct from the engine's cached INI reader (format/ini.h):
//
//   - every call reads the file again, so an edit made while the program runs is seen at once;
//   - section and key names compare without regard to case; names and values are trimmed of
//     blanks (space, tab) and a value enclosed in one pair of matching quotes ('"' or '\'')
//     loses them; the first matching section and, in it, the first matching key count;
//   - lines before the first section, lines without '=' and comment lines (';') are no keys;
//   - a write changes one line (or adds the key at the end of its section, or the section at
//     the end of the file) and keeps every other byte of the file as it was; it goes to a
//     temporary file that is flushed and renamed over the old one, so a crash leaves the old
//     file or the new one, never a mix.
//
// Files are UTF-8 (a leading byte-order mark is skipped; invalid bytes read as U+FFFD). New
// lines end like the file's first line (CRLF or LF; LF for a new file). A write whose section,
// key or value would change other entries of the file (a line break in any of them, '=' or a
// leading '[' or ';' in the key, ']' in the section) is refused.
//
// File names are given as the game data gives them and go through the path resolver (reads
// from the overlay first, writes to it for names inside the game folder). Thread-safe: writes
// of this process are serialised.
#pragma once
#include <string>
#include <string_view>

// Copies the value (else def; null def counts as "") into out, at most outSize - 1 units and a
// terminator; returns the units stored. A missing file reads as empty.
int Profile_GetString(const char16_t* file, const char16_t* section, const char16_t* key,
                      const char16_t* def, char16_t* out, int outSize);
// The value as a decimal number (leading blanks and a sign allowed, digits up to the first
// other character; no digits give 0); def when the key is missing.
int Profile_GetInt(const char16_t* file, const char16_t* section, const char16_t* key, int def);
// Writes key=value into the section (created when missing). False (with a debug line) when
// the write is refused or the file cannot be written.
bool Profile_WriteString(const char16_t* file, const char16_t* section, const char16_t* key,
                         const char16_t* value);

// The same rules over the file's bytes, for callers that hold the text (and the fuzz target).
// Get: true with the value when the key exists. Set: false when refused; else the new bytes.
bool ProfileText_Get(std::string_view bytes, std::u16string_view section, std::u16string_view key,
                     std::u16string* value);
bool ProfileText_Set(std::string_view bytes, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value, std::string* out);

// Tests: make the next write stop early as a crash would (1: with half of the temporary file
// written, 2: with the temporary file complete but not yet renamed); 0 turns it off.
void Profile_SetCrashPointForTest(int point);
