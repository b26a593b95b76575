#include "adv/chara.h"

#include "adv/adv_trace.h"
#include "adv/layer_camera.h"
#include "adv/scene_root.h"
#include "format/xml.h"
#include "svg/value_parse.h"
#include "adv/scenario_tag.h"
#include "platform/format.h"

// STAND-IN(characters): no character is known (the trace may answer); the trace sees the call.
int Chara_find(const char16_t* name) {
  AdvTrace_called("Chara_find", AdvTrace_args(name));
  return AdvTrace_number("Chara_find", AdvTrace_args(name), -1);
}

// STAND-IN(characters): no dress.
std::u16string Chara_getDress(int index) {
  AdvTrace_called("Chara_getDress", AdvTrace_args(index));
  return AdvTrace_text("Chara_getDress", AdvTrace_args(index), u"");
}

// STAND-IN(characters): no expression.
std::u16string Chara_getExpression(int index) {
  AdvTrace_called("Chara_getExpression", AdvTrace_args(index));
  return AdvTrace_text("Chara_getExpression", AdvTrace_args(index), u"");
}

// STAND-IN(characters): no character folder holds a picture (the trace may answer with
// one), so the template page is given.
bool Chara_resolvePicture(int source, const char16_t* name, const char16_t* dress, const char16_t* expression,
                          std::u16string* out) {
  std::u16string arguments = AdvTrace_args(source, name, dress, expression);
  AdvTrace_called("Chara_resolvePicture", arguments);
  *out = AdvTrace_text("Chara_resolvePicture", arguments, u"");
  if (!out->empty()) return true;
  *out = Fmt_String(u"varne:///data/picture/chara/%s/template.svg?dress=%s&exp=%s", name, dress, expression);
  return false;
}

// STAND-IN(characters): keeps no list.
void Chara_touch(int index) { AdvTrace_called("Chara_touch", AdvTrace_args(index)); }
// STAND-IN(characters): keeps no list.
void Chara_unshow(int index) { AdvTrace_called("Chara_unshow", AdvTrace_args(index)); }
// STAND-IN(characters): changes nothing.
void Chara_setDress(int index, const char16_t* dress) { AdvTrace_called("Chara_setDress", AdvTrace_args(index, dress)); }
// STAND-IN(characters): changes nothing.
void Chara_setExpression(int index, const char16_t* expression) {
  AdvTrace_called("Chara_setExpression", AdvTrace_args(index, expression));
}
// STAND-IN(characters): changes nothing.
void Chara_setPlace(int index, int place) { AdvTrace_called("Chara_setPlace", AdvTrace_args(index, place)); }
// STAND-IN(characters): changes nothing.
void Chara_setWordBalloonChara(const char16_t* name) { AdvTrace_called("Chara_setWordBalloonChara", AdvTrace_args(name)); }

// STAND-IN(characters): the default offset.
void Chara_getBalloonPosition(int index, float* x, float* y) {
  AdvTrace_called("Chara_getBalloonPosition", AdvTrace_args(index));
  *x = 150;
  *y = -350;
}

// STAND-IN(characters): changes nothing.
void Chara_setBalloonPosition(int index, float x, float y) {
  AdvTrace_called("Chara_setBalloonPosition", AdvTrace_args(index, x, y));
}

// STAND-IN(characters): the tag changes nothing.
void Chara_dispatchTag(const XmlNode* node) { AdvTrace_called("Chara_dispatchTag", AdvTrace_args(node)); }

// STAND-IN(characters): issues the layer-clear tag but keeps no list.
void Chara_emitClearAll() {
  AdvTrace_called("Chara_emitClearAll");
  tag(u"<layerclear parent='chara'>");
}

// STAND-IN(characters): there is no registry to clear.
void Chara_clearRegistry() { AdvTrace_called("Chara_clearRegistry"); }

bool Chara_parsePosition(const XmlNode* node, float position[3]) {
  auto either = [&](const char16_t* a, const char16_t* b) {
    const char16_t* text = XmlNode_getAttr(node, a);
    return *text ? text : XmlNode_getAttr(node, b);
  };
  bool applied = false;
  if (const char16_t* text = either(u"position", u"pos"); *text) {
    ValueParse_vec3Keep(text, &position[0], &position[1], &position[2]);
    applied = true;
  }
  if (const char16_t* text = either(u"relative-position", u"r-pos"); *text) {
    float d[3] = {0, 0, 0};
    ValueParse_vec3(text, &d[0], &d[1], &d[2]);
    for (int i = 0; i < 3; ++i) position[i] += d[i];
    applied = true;
  }
  if (const char16_t* text = either(u"camera-position", u"c-pos"); *text) {
    constexpr int kSceneCamera = 3;
    if (Cutin2_getContainerCamera(XmlNode_getAttr(node, u"parent")) == kSceneCamera) {
      float base[3], d[3] = {0, 0, 0};
      Camera_getPosition(base);
      ValueParse_vec3(text, &d[0], &d[1], &d[2]);
      for (int i = 0; i < 3; ++i) position[i] = base[i] + d[i];
      applied = true;
    }
  }
  return applied;
}
