// The registry stand-in: one per-user store file, $XDG_CONFIG_HOME/varne/registry, holding
// every key path under HKEY_CURRENT_USER (so one product can read another's InstallDir).
// Key paths are backslash-separated and compared without regard to case; value names too.
// Every change is written at once, atomically (temporary file, flush, rename), under an
// advisory lock shared by every process using the same file; the file is read again whenever
// it changed on disk since it was last read.
//
// File format (UTF-8 lines; the first line is "varne-registry 1"):
//   K <TAB> key path
//   V <TAB> value name <TAB> type <TAB> s<text>   a REGV_SZ value (terminator implied)
//   V <TAB> value name <TAB> type <TAB> x<hex>    any other data, as hexadecimal bytes
// Value lines belong to the key line above them. In key paths, names and texts every unit
// below U+0021, '%', U+007F and every unpaired surrogate is written as %XXXX (four hex digits).
// Reading also takes CR LF line ends and a UTF-8 signature (a file an editor saved). A file not
// read whole (not a store, a line that cannot be read, a cut last line, no access) is renamed
// to "registry.unreadable" (or ".unreadable-2", ...) before the first write replaces it, and
// standard error says so once; the new file holds what could be read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum : uint32_t { REGV_SZ = 1, REGV_BINARY = 3, REGV_DWORD = 4 };

struct RegValue {
  uint32_t type = REGV_SZ;
  std::vector<uint8_t> data;  // REGV_SZ: UTF-16LE bytes with the terminator
};

void RegStore_SetFile(const std::filesystem::path& file);  // tests; default as above
bool RegStore_KeyExists(std::u16string_view key);
bool RegStore_CreateKey(std::u16string_view key);          // and its parents
bool RegStore_GetValue(std::u16string_view key, std::u16string_view name, RegValue* out);
bool RegStore_SetValue(std::u16string_view key, std::u16string_view name, const RegValue& value);
bool RegStore_DeleteValue(std::u16string_view key, std::u16string_view name);

// A REGV_SZ value holding the text (UTF-16LE with the terminator).
RegValue RegStore_StringValue(std::u16string_view text);

// One value of a batch.
struct RegWrite {
  std::u16string key;
  std::u16string name;
  RegValue value;
};
// Sets every value of the batch (creating their keys) in one atomic write of the store: after
// a crash or a failure the store holds all of them or none. An empty batch writes nothing.
bool RegStore_SetValues(const std::vector<RegWrite>& writes);

// Tests: make the next write stop early as a crash would (1: with half of the temporary file
// written, 2: with the temporary file complete but not yet renamed); 0 turns it off.
void RegStore_SetCrashPointForTest(int point);
