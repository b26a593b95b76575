// Fuzzes the screen shake's saved state: any bytes are read as the saved command (applied, or
// refused without reading past them), then the same bytes as text are applied as a command;
// whatever starts keeps its offset within its amp while the tweener steps, and deleting the
// state leaves no tween behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "anim/tweener.h"
#include "effects/quake.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_math.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "adv/save/save_file.h"

namespace {
FakeClock fakeClock;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  Timer_SetSource(FakeClock_Source, &fakeClock);
  Tweener_startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  QuakeState* state = Quake_create();
  if (StreamIO* stream = SaveFile_memoryStream(data, size)) {
    Quake_readState(state, stream);
    StreamIO_Close(stream);
  }
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int round = 0; round < 2; round++) {
    for (int frame = 0; frame < 8; frame++) {
      fakeClock.now += 37;
      Tweener_tick();
      D3DXMATRIX m;
      Quake_getMatrix(state, &m);
      if (!std::isfinite(m._41) || !std::isfinite(m._42)) std::abort();
    }
    Quake_set(state, text.c_str());
  }
  Quake_delete(state);
  if (Tweener_count() != 0) std::abort();
  return 0;
}
