#include "shell/screens_services.h"

namespace {

ScreensServices& table() {
  static ScreensServices services{};  // set at start-up on the main thread, read there only
  return services;
}

}  // namespace

void ScreensServices_set(const ScreensServices* services) { table() = services ? *services : ScreensServices{}; }
const ScreensServices& ScreensServices_get() { return table(); }
