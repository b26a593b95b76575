// Registry access under a key, over the per-user registry store (platform/registry_store.h).
// Only HKEY_CURRENT_USER exists here; the other roots report failure.
#pragma once
#include <cstdint>
#include <string>

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

enum : uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// An open key.
struct RegistryKey {
  std::u16string path;  // key path under HKEY_CURRENT_USER
  uint32_t disposition = REG_OPENED_EXISTING_KEY;
};

RegistryKey* Registry_Open(HKEY root, const char16_t* subkey);    // an existing key, or null
RegistryKey* Registry_Create(HKEY root, const char16_t* subkey);  // opens or creates it
void Registry_Close(RegistryKey* key);
// Copies the value's bytes into buffer; false when it is missing or larger than byteSize.
bool Registry_Query(const RegistryKey* key, const char16_t* name, void* buffer, uint32_t byteSize);
bool Registry_SetString(RegistryKey* key, const char16_t* name, const char16_t* text);
// Reads a value into buffer (chars units, always terminated). A missing key gives 0 and leaves
// the buffer; a missing value, or one that does not fit, gives 0 and an empty buffer.
int Registry_ReadString(HKEY root, const char16_t* subkey, const char16_t* name, char16_t* buffer, int chars);
// A new (malloc) copy of the value, terminated; null when the key or value is missing.
char16_t* Registry_ReadAlloc(HKEY root, const char16_t* subkey, const char16_t* name);
char16_t* Registry_ReadUserString(const char16_t* subkey, const char16_t* name);
bool Registry_WriteUserString(const char16_t* subkey, const char16_t* name, const char16_t* text);
