// Fuzzes page templates: the input's first line is the query, the rest the template text. The
// template is expanded with the query's variables (code blocks, braces, includes through the
// game folder), the page parsed as a document, and the first line evaluated as an expression
// as the calculator would; the template lock must be free afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/xml.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "svg/svg_template.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_svgtemplate");
  FuzzFolder_put("screen/inc.txt", "included");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string all = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t line = all.find(u'\n');
  std::u16string query = all.substr(0, line);
  std::u16string text = line == std::u16string::npos ? u"" : all.substr(line + 1);

  StreamIO* source = StreamIO_Open(u"", u"MEM_IO");
  StreamIO_Write(source, text.data(), int(text.size() * sizeof(char16_t)));
  StreamIO_Seek(source, 0, 0);
  StreamIO* in = StreamIO_OpenOver(source, u"TC_I:@");
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  {
    SVGTemplateSession session(query.c_str());
    if (session.ok()) SVGTemplate_expand(u"screen\\t.svg", out, in);
    session.evaluate(query.c_str());
  }
  StreamIO_Seek(out, 0, 0);
  XmlDocument_free(XmlDocument_parse(out, u"screen\\t.svg"));
  StreamIO_Close(out);
  StreamIO_Close(in);
  StreamIO_Close(source);
  // Released on the way out: taking the lock again must not block.
  SVGTemplate_setVariables(u"");
  SVGTemplate_release();
  return 0;
}
