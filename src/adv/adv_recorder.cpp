/*
 * Turns debug log lines into a list of the tags issued and the handlers they reach. Installing
 * sets a trace and a log capture that both carry the recorder's address, so the recorder must stay
 * in place until it is uninstalled, which its destructor also does.
 */
#include "adv/adv_recorder.h"

#include "adv/adv_trace.h"
#include "adv/scenario_tag.h"
#include "adv/tag_parser.h"
#include "format/xml.h"
#include "platform/text.h"

namespace {

AdvRecorder* self(void* user) { return static_cast<AdvRecorder*>(user); }
std::string u8(const char16_t* text) { return text ? Text_ToUtf8(text) : "null"; }

// The tag entry logs each tag it is given as its text and a line feed.
void noteIssuedTag(void* u, const char16_t* text) {
  AdvRecorder* r = self(u);
  // Forwarding comes before the thread test and the filters, so the earlier capture also gets
  // lines from other threads and lines that are no tags.
  if (r->previousLog.capture) r->previousLog.capture(r->previousLog.user, text);
  if (std::this_thread::get_id() != r->thread || !text) return;
  std::u16string line = text;
  // The layer containers log each tag they are handed: noted as it stands.
  constexpr std::u16string_view kLayerTag = u"Layer_dispatchTag <";
  if (line.size() > kLayerTag.size() && line.compare(0, kLayerTag.size(), kLayerTag) == 0 && line.back() == u'\n') {
    line.pop_back();
    r->calls.push_back(Text_ToUtf8(line));
    return;
  }
  // The size is tested first, so the first and last characters exist when they are read; the
  // shortest line let through is "<" and a line feed.
  if (line.size() < 2 || line[0] != u'<' || line.back() != u'\n') return;
  line.pop_back();
  XmlNode* node = TagParser_parse(line.c_str());  // a text that does not parse goes nowhere
  if (!node) return;
  // The tag is written back from the parsed node, so the record shows the parser's spelling and
  // not the logged text.
  r->calls.push_back("-> " + u8(ScenarioTag_handlerName(XmlNode_name(node))) + " " + Text_ToUtf8(TagParser_write(node)));
  XmlNode_delete(node);
}

}  // namespace

void AdvRecorder::install() {
  installed = true;
  thread = std::this_thread::get_id();
  AdvTrace trace{};
  trace.user = this;
  trace.called = [](void* u, const char* function, const char16_t* arguments) {
    std::string line = function;
    if (arguments && *arguments) line += " " + u8(arguments);
    self(u)->calls.push_back(line);
  };
  trace.number = [](void* u, const char* function, const char16_t*, int neutral) {
    auto found = self(u)->numbers.find(function);
    return found == self(u)->numbers.end() ? neutral : found->second;
  };
  AdvTrace_set(&trace);
  // Read before the new hooks go in; afterwards it would give this recorder's own capture, and
  // forwarding would call itself.
  previousLog = DebugLog_getHooks();
  DebugLogHooks log{};
  log.capture = noteIssuedTag;
  log.user = this;
  DebugLog_setHooks(&log);
}

void AdvRecorder::uninstall() {
  if (!installed) return;
  installed = false;
  AdvTrace_set(nullptr);
  DebugLogHooks log = DebugLog_getHooks();
  // Both function and user are compared, because all recorders share the one capture function.
  if (log.capture == noteIssuedTag && log.user == this) DebugLog_setHooks(&previousLog);
}

AdvRecorder::~AdvRecorder() { uninstall(); }

std::vector<std::string> AdvRecorder::only(std::initializer_list<std::string> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& call : calls)
    for (const std::string& prefix : prefixes)
      if (call.compare(0, prefix.size(), prefix) == 0) {
        kept.push_back(call);
        // Leaving the inner loop keeps a call once even when two prefixes match it.
        break;
      }
  return kept;
}
