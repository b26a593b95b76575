// The suite parses large inputs; keep the debug trace out of the test output.
#include "base/debug_log.h"

namespace {
const bool quiet = (DebugLog_setEnabled(false), true);
}
