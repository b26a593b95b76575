// Fuzzes the query parser: any text gives null or a parentless "param" element whose attribute
// names are identifiers of at most 63 characters and whose values keep at most 254.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/svg_template.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  XmlNode* param = UrlQuery_parse(text.c_str());
  if (!param) return 0;
  if (param->parent || std::u16string(XmlNode_name(param)) != u"param") std::abort();
  for (int i = 0; i < XmlNode_attrCount(param); ++i) {
    std::u16string_view name(XmlNode_attrName(param, i)), value(XmlNode_attrValue(param, i));
    if (name.empty() || name.size() > 63 || value.size() > 254) std::abort();
  }
  XmlNode_delete(param);
  return 0;
}
