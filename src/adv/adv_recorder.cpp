#include "adv/adv_recorder.h"

#include "adv/adv_trace.h"
#include "effects/effects.h"
#include "platform/text.h"

namespace {

AdvRecorder* self(void* user) { return static_cast<AdvRecorder*>(user); }
std::string u8(const char16_t* text) { return text ? Text_ToUtf8(text) : "null"; }

}  // namespace

void AdvRecorder::install() {
  AdvTrace trace{};
  trace.user = this;
  trace.dispatched = [](void* u, const XmlNode* tag, const char16_t* handler) {
    self(u)->calls.push_back("-> " + u8(handler) + " " + Text_ToUtf8(AdvTrace_tagText(tag)));
  };
  trace.called = [](void* u, const char* function, const char16_t* arguments) {
    std::string line = function;
    if (arguments && *arguments) line += " " + u8(arguments);
    self(u)->calls.push_back(line);
  };
  trace.number = [](void* u, const char* function, const char16_t*, int neutral) {
    auto found = self(u)->numbers.find(function);
    return found == self(u)->numbers.end() ? neutral : found->second;
  };
  trace.layer = [](void* u, const char* function) {
    return std::string(function) == "Cutin2_getChara" ? self(u)->charaLayer : nullptr;
  };
  AdvTrace_set(&trace);
  EffectsStandIn effects{};
  effects.user = this;
  effects.called = [](void* u, const char* function, const char16_t* text) {
    self(u)->calls.push_back(std::string(function) + (text ? " " + u8(text) : ""));
  };
  effects.started = [](void* u, const char16_t*) { return self(u)->effectStarted; };
  Effects_setStandInForTests(&effects);
}

void AdvRecorder::uninstall() {
  AdvTrace_set(nullptr);
  Effects_setStandInForTests(nullptr);
}

std::vector<std::string> AdvRecorder::only(std::initializer_list<std::string> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& call : calls)
    for (const std::string& prefix : prefixes)
      if (call.compare(0, prefix.size(), prefix) == 0) {
        kept.push_back(call);
        break;
      }
  return kept;
}
