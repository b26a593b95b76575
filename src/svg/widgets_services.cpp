#include "svg/widgets_services.h"

namespace {

WidgetsServices& table() {
  static WidgetsServices services{};  // set at start-up on the main thread, read there only
  return services;
}

}  // namespace

void WidgetsServices_set(const WidgetsServices* services) { table() = services ? *services : WidgetsServices{}; }
const WidgetsServices& WidgetsServices_get() { return table(); }
