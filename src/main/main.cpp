// The varne program: the composition root. Start-up, the loops and shut-down live in the
// shell; until they exist the program starts and ends cleanly.
#include "base/debug_log.h"

int main(int, char**) {
  DebugLog_startupDone();
  return 0;
}
