#include "adv/chara.h"

#include "adv/adv_trace.h"
#include "adv/scenario_tag.h"
#include "platform/format.h"

int Chara_find(const char16_t* name) {
  AdvTrace_called("Chara_find", AdvTrace_args(name));
  return AdvTrace_number("Chara_find", AdvTrace_args(name), -1);
}

std::u16string Chara_getDress(int index) {
  AdvTrace_called("Chara_getDress", AdvTrace_args(index));
  return AdvTrace_text("Chara_getDress", AdvTrace_args(index), u"");
}

std::u16string Chara_getExpression(int index) {
  AdvTrace_called("Chara_getExpression", AdvTrace_args(index));
  return AdvTrace_text("Chara_getExpression", AdvTrace_args(index), u"");
}

bool Chara_resolvePicture(int source, const char16_t* name, const char16_t* dress, const char16_t* expression,
                          std::u16string* out) {
  std::u16string arguments = AdvTrace_args(source, name, dress, expression);
  AdvTrace_called("Chara_resolvePicture", arguments);
  *out = AdvTrace_text("Chara_resolvePicture", arguments, u"");
  if (!out->empty()) return true;
  *out = Fmt_String(u"varne:///data/picture/chara/%s/template.svg?dress=%s&exp=%s", name, dress, expression);
  return false;
}

void Chara_touch(int index) { AdvTrace_called("Chara_touch", AdvTrace_args(index)); }
void Chara_unshow(int index) { AdvTrace_called("Chara_unshow", AdvTrace_args(index)); }
void Chara_setDress(int index, const char16_t* dress) { AdvTrace_called("Chara_setDress", AdvTrace_args(index, dress)); }
void Chara_setExpression(int index, const char16_t* expression) {
  AdvTrace_called("Chara_setExpression", AdvTrace_args(index, expression));
}
void Chara_setPlace(int index, int place) { AdvTrace_called("Chara_setPlace", AdvTrace_args(index, place)); }
void Chara_setWordBalloonChara(const char16_t* name) { AdvTrace_called("Chara_setWordBalloonChara", AdvTrace_args(name)); }

void Chara_getBalloonPosition(int index, float* x, float* y) {
  AdvTrace_called("Chara_getBalloonPosition", AdvTrace_args(index));
  *x = 150;
  *y = -350;
}

void Chara_setBalloonPosition(int index, float x, float y) {
  AdvTrace_called("Chara_setBalloonPosition", AdvTrace_args(index, x, y));
}

void Chara_dispatchTag(const XmlNode* node) { AdvTrace_called("Chara_dispatchTag", AdvTrace_args(node)); }

void Chara_emitClearAll() {
  AdvTrace_called("Chara_emitClearAll");
  tag(u"<layerclear parent='chara'>");
}

void Chara_clearRegistry() { AdvTrace_called("Chara_clearRegistry"); }
