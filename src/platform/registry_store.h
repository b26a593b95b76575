// The registry stand-in: one per-user store file, $XDG_CONFIG_HOME/varne/registry, holding
// every key path under HKEY_CURRENT_USER (so one product can read another's InstallDir).
// Key paths are backslash-separated and compared without regard to case; value names too.
// Every change is written at once, atomically (temporary file, flush, rename).
#pragma once
#include <cstdint>
#include <filesystem>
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
