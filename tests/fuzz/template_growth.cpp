// Fuzzes what template code can make grow: each input byte pair becomes one statement over
// eight variables (concatenations of two variables, literals, copies, compound concatenations,
// echoes, brace substitutions), so chains of doublings and copies come up at once where plain
// text fuzzing would hardly find them. The page expands within the engine's bounds: each value
// written is at most kSVGTemplateMaxValue characters, and each input ends quickly in little memory
// (libFuzzer's time and memory limits catch a run-away).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"
#include "svg/svg_template.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_template_growth");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 160) return 0;  // 80 statements reach the value bound many times over
  std::u16string text = u"<?$v0 = 'ab';";
  size_t copied = 0;  // characters of the template outside code and braces
  size_t written = 1;  // values echoed or substituted, the last echo included
  auto var = [](uint8_t b) { return u"$v" + std::u16string(1, char16_t(u'0' + (b & 7))); };
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint8_t op = data[i], operands = data[i + 1];
    std::u16string a = var(operands), b = var(operands >> 3), c = var(op >> 3);
    switch (op % 7) {
      case 0: text += a + u" = " + b + u" . " + c + u";"; break;
      case 1: text += a + u" = '" + std::u16string(size_t(1 + (operands & 15)), u'x') + u"';"; break;
      case 2: text += a + u" = " + b + u";"; break;
      case 3: text += a + u" = (" + b + u" . " + b + u") . " + b + u";"; break;
      case 4: text += u"echo " + a + u";", written++; break;
      case 5: text += u"?>\n|{" + a + u"}<?", copied += 1, written++; break;
      default: text += a + u" = \"{" + b + u"}{" + c + u"}\";"; break;
    }
  }
  text += u"echo '';?>\n";

  StreamIO* source = StreamIO_Open(u"", u"MEM_IO");
  StreamIO_Write(source, text.data(), int(text.size() * sizeof(char16_t)));
  StreamIO_Seek(source, 0, 0);
  StreamIO* in = StreamIO_OpenOver(source, u"TC_I:@");
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  {
    SVGTemplateSession session(u"");
    SVGTemplate_expand(u"screen\\t.svg", out, in);
  }
  size_t units = MemStream_Size(out) / sizeof(char16_t);
  size_t comments = size / 2 * 32;  // room for a syntax-error comment per statement
  if (units > copied + comments + written * kSVGTemplateMaxValue) __builtin_trap();
  StreamIO_Close(out);
  StreamIO_Close(in);
  StreamIO_Close(source);
  return 0;
}
