// Fuzzes the effect texture loader on arbitrary file bytes: the file is found in the effect
// folder, read, its "VarneGF" signature put back and decoded (no device here: the texture
// itself is not made, so a decoded picture gives null as well).
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/effects.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), FuzzFolder_create("fuzz_effect_texture"), true);
  (void)ready;
  if (size > (1u << 22)) return 0;
  FuzzFolder_put("data/picture/effect/tex/fuzz.png", std::string(reinterpret_cast<const char*>(data), size));
  if (IDirect3DTexture9* texture = Effect_loadTexture(u"tex\\fuzz.png")) texture->Release();
  return 0;
}
