#include "system/svg_services.h"

namespace {

SvgServices& table() {
  static SvgServices services{};  // set at start-up on the main thread, read there only
  return services;
}

}  // namespace

void SvgServices_set(const SvgServices* services) { table() = services ? *services : SvgServices{}; }
const SvgServices& SvgServices_get() { return table(); }
