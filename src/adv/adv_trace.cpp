/*
 * Holds one shared table of optional callbacks and routes reports and questions to it. Where a
 * callback is missing, a report is dropped and a question gets the caller's neutral answer. The
 * table is copied when set, but what its user pointer refers to must outlive its stay here.
 */
#include "adv/adv_trace.h"

#include "adv/tag_parser.h"
#include "platform/format.h"

namespace {

AdvTrace& trace() {
  static AdvTrace t{};  // set by tests and tools on the main thread
  return t;
}

}  // namespace

void AdvTrace_set(const AdvTrace* t) { trace() = t ? *t : AdvTrace{}; }
const AdvTrace& AdvTrace_get() { return trace(); }

void AdvTrace_called(const char* function, const std::u16string& arguments) {
  const AdvTrace& t = trace();
  if (t.called) t.called(t.user, function, arguments.c_str());
}

int AdvTrace_number(const char* function, const std::u16string& arguments, int neutral) {
  const AdvTrace& t = trace();
  return t.number ? t.number(t.user, function, arguments.c_str(), neutral) : neutral;
}

std::u16string AdvTrace_text(const char* function, const std::u16string& arguments, const char16_t* neutral) {
  const AdvTrace& t = AdvTrace_get();
  const char16_t* answer = t.text ? t.text(t.user, function, arguments.c_str()) : nullptr;
  // Either text is copied into the returned string; neutral must not be null, since a string
  // cannot be built from null.
  return answer ? answer : neutral;
}

std::u16string AdvTrace_arg(double value) { return Fmt_String(u"%g", value); }
std::u16string AdvTrace_arg(const char16_t* text) { return text ? text : u"null"; }
std::u16string AdvTrace_arg(const XmlNode* tag) { return tag ? TagParser_write(tag) : u"null"; }
