#include "shell/effects_services.h"

namespace {

EffectsServices& table() {
  static EffectsServices services{};  // set at start-up on the main thread, read there only
  return services;
}

}  // namespace

void EffectsServices_set(const EffectsServices* services) { table() = services ? *services : EffectsServices{}; }
const EffectsServices& EffectsServices_get() { return table(); }
