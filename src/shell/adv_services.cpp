#include "shell/adv_services.h"

namespace {

AdvServices& table() {
  static AdvServices services{};  // set at start-up on the main thread, read there only
  return services;
}

}  // namespace

void AdvServices_set(const AdvServices* services) { table() = services ? *services : AdvServices{}; }
const AdvServices& AdvServices_get() { return table(); }
