#include "widgets/sq_bind.h"

namespace {

SqBindStandIn& standIn() {
  static SqBindStandIn s{};  // set by tests on the main thread
  return s;
}

}  // namespace

// STAND-IN(document scripts): reaches no script; tells a test's stand-in which event was raised.
void SqBind_dispatchEvent(XmlNode* element, const char16_t* event) {
  const SqBindStandIn& s = standIn();
  if (s.dispatched) s.dispatched(s.user, element, event);
}

void SqBind_setStandInForTests(const SqBindStandIn* s) { standIn() = s ? *s : SqBindStandIn{}; }
