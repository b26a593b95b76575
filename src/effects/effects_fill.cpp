#include "effects/effects_fill.h"

#include "shell/effects_services.h"

void Effects_fillServices(EffectsServices* services) {
  // No service of the effects is built yet: transitions, screen shake, the effect layers and the
  // off-screen render all wait for their issues, which fill their slots here.
  *services = EffectsServices{};
}
