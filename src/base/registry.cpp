/*
 * Reads and writes values of the per-user store, either through a RegistryKey, which carries
 * little more than the key's path, or directly by root and subkey. Functions taking a root check
 * it with KnownRoot before the store is asked, and value names go through Name. Closing a key only
 * deletes its record. Strings are stored as little-endian UTF-16 bytes with their terminator, and
 * both string readers also accept values without one.
 */
#include "base/registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/debug_log.h"
#include "platform/registry_store.h"

namespace {
// A null subkey fails in the same way as a foreign root, so callers may pass either on unchecked.
bool KnownRoot(HKEY root, const char16_t* subkey) {
  if (root == HKEY_CURRENT_USER && subkey) return true;
  DebugLog(u"! Registry: root %x is not available\n", root);
  return false;
}

std::u16string_view Name(const char16_t* name) { return name ? std::u16string_view(name) : std::u16string_view(); }
}  // namespace

RegistryKey* Registry_Open(HKEY root, const char16_t* subkey) {
  if (!KnownRoot(root, subkey) || !RegStore_KeyExists(subkey)) return nullptr;
  return new (std::nothrow) RegistryKey{subkey, REG_OPENED_EXISTING_KEY};
}

RegistryKey* Registry_Create(HKEY root, const char16_t* subkey) {
  if (!KnownRoot(root, subkey)) return nullptr;
  // Asked before the key is created; afterwards a new key could not be told from an old one for
  // the disposition.
  bool existed = RegStore_KeyExists(subkey);
  if (!existed && !RegStore_CreateKey(subkey)) {
    DebugLog(u"! Registry_Create: cannot create %s\n", subkey);
    return nullptr;
  }
  return new (std::nothrow) RegistryKey{subkey, existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY};
}

void Registry_Close(RegistryKey* key) { delete key; }

// A value shorter than byteSize also succeeds and leaves the rest of buffer as it was. The length
// is not reported, so the caller must know it or preset the buffer.
bool Registry_Query(const RegistryKey* key, const char16_t* name, void* buffer, uint32_t byteSize) {
  RegValue value;
  if (!key || !RegStore_GetValue(key->path, Name(name), &value) || value.data.size() > byteSize) return false;
  if (!value.data.empty()) memcpy(buffer, value.data.data(), value.data.size());
  return true;
}

bool Registry_SetString(RegistryKey* key, const char16_t* name, const char16_t* text) {
  if (!key) return false;
  RegValue value;
  value.type = REGV_SZ;
  if (!text) text = u"";
  // The terminator is stored before the loop ends: "A" becomes the bytes 41 00 00 00, and null
  // text becomes 00 00.
  for (const char16_t* p = text;; ++p) {
    value.data.push_back(static_cast<uint8_t>(*p & 0xFF));
    value.data.push_back(static_cast<uint8_t>(*p >> 8));
    if (!*p) break;
  }
  return RegStore_SetValue(key->path, Name(name), value);
}

int Registry_ReadString(HKEY root, const char16_t* subkey, const char16_t* name, char16_t* buffer, int chars) {
  if (!buffer || chars <= 0 || !KnownRoot(root, subkey) || !RegStore_KeyExists(subkey)) return 0;
  RegValue value;
  buffer[0] = 0;
  if (!RegStore_GetValue(subkey, Name(name), &value)) return 0;
  size_t units = value.data.size() / 2;
  // A stored terminator is not counted: 41 00 00 00 gives 2 units, then 1, which needs chars to be
  // at least 2.
  if (units > 0 && value.data[2 * units - 1] == 0 && value.data[2 * units - 2] == 0) --units;
  if (units >= static_cast<size_t>(chars)) {
    DebugLog(u"! Registry_ReadString: %s does not fit %d units\n", Name(name).data(), chars);
    return 0;
  }
  for (size_t i = 0; i < units; ++i) buffer[i] = static_cast<char16_t>(value.data[2 * i] | value.data[2 * i + 1] << 8);
  buffer[units] = 0;
  return 1;
}

char16_t* Registry_ReadAlloc(HKEY root, const char16_t* subkey, const char16_t* name) {
  RegValue value;
  if (!KnownRoot(root, subkey) || !RegStore_GetValue(subkey, Name(name), &value)) return nullptr;
  // Rounds up so that an odd last byte has room: 3 bytes give 2 units, and calloc's third, zeroed
  // unit ends the text.
  size_t units = (value.data.size() + 1) / 2;
  auto* out = static_cast<char16_t*>(calloc(units + 1, sizeof(char16_t)));
  if (!out) return nullptr;
  if (!value.data.empty()) memcpy(out, value.data.data(), value.data.size());
  return out;
}

char16_t* Registry_ReadUserString(const char16_t* subkey, const char16_t* name) {
  return Registry_ReadAlloc(HKEY_CURRENT_USER, subkey, name);
}

bool Registry_WriteUserString(const char16_t* subkey, const char16_t* name, const char16_t* text) {
  RegistryKey* key = Registry_Create(HKEY_CURRENT_USER, subkey);
  if (!key) return false;
  bool ok = Registry_SetString(key, name, text);
  Registry_Close(key);
  if (!ok) DebugLog(u"! Registry_WriteUserString: cannot write %s\n", Name(name).data());
  return ok;
}
