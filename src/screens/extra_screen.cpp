// The extra screen's page.
#include "screens/extra_screen.h"

namespace {

int& mode() {
  static int m = 0;  // main thread
  return m;
}

}  // namespace

int ExtraScreen_getMode() { return mode(); }
void ExtraScreen_setMode(int m) { mode() = m; }
void ExtraScreen_resetForTests() { mode() = 0; }
