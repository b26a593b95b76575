#include "adv/adv_trace.h"

#include "format/xml.h"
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

void AdvTrace_dispatched(const XmlNode* tag, const char16_t* handler) {
  const AdvTrace& t = trace();
  if (t.dispatched) t.dispatched(t.user, tag, handler);
}

FrameLayer* AdvTrace_layer(const char* function) {
  const AdvTrace& t = trace();
  return t.layer ? t.layer(t.user, function) : nullptr;
}

int AdvTrace_number(const char* function, const std::u16string& arguments, int neutral) {
  const AdvTrace& t = trace();
  return t.number ? t.number(t.user, function, arguments.c_str(), neutral) : neutral;
}

std::u16string AdvTrace_text(const char* function, const std::u16string& arguments, const char16_t* neutral) {
  const AdvTrace& t = AdvTrace_get();
  const char16_t* answer = t.text ? t.text(t.user, function, arguments.c_str()) : nullptr;
  return answer ? answer : neutral;
}

std::u16string AdvTrace_tagText(const XmlNode* tag) {
  if (!tag) return u"null";
  std::u16string text = u"<" + std::u16string(XmlNode_name(tag));
  for (int i = 0; i < XmlNode_attrCount(tag); ++i) {
    std::u16string value = XmlNode_attrValue(tag, i);
    char16_t quote = value.find(u'\'') == std::u16string::npos ? u'\'' : u'"';
    text += u" " + std::u16string(XmlNode_attrName(tag, i)) + u"=" + quote + value + quote;
  }
  return text + u">";
}

std::u16string AdvTrace_arg(double value) { return Fmt_String(u"%g", value); }
std::u16string AdvTrace_arg(const char16_t* text) { return text ? text : u"null"; }
std::u16string AdvTrace_arg(const XmlNode* tag) { return AdvTrace_tagText(tag); }
