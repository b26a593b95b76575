/*
 * Gives an SVGMEffect layer a child effect layer whose class is picked at run time from the
 * element's type attribute. The text before the '?' is looked up as a class name behind "effect_",
 * and the parameters come from the query or, for two effects, from the element's link. The effect
 * gets its parameters first, then the start command, and is then made visible. An empty, overlong
 * or unregistered name leaves the layer without an effect.
 */
#include "widgets/svg_meffect.h"

#include <string>

#include "format/xml.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/svg_template.h"
#include "widgets/widget_common.h"

namespace {

struct SVGMEffectState {
  FrameLayer* effect = nullptr;  // the effect layer, a child of the SVGMEffect layer
};

int onCreate(FrameLayer* layer) { return WidgetData_create<SVGMEffectState>(layer); }

intptr_t notifyNothing(FrameLayer*, int, int, intptr_t) { return 0; }

SVGMEffectState* stateOf(const FrameLayer* layer) { return WidgetData_of<SVGMEffectState>(layer, onCreate); }

// The parameter element of the effect (null: none); the caller deletes it.
XmlNode* parameters(const std::u16string& name, const std::u16string& query, XmlNode* element) {
  // These two effects take a mesh file, resolved against the element's document, and ignore the
  // query.
  if (U16_IEquals(name, u"hane") || U16_IEquals(name, u"realize")) {
    XmlNode* param = XmlNode_create(u"param", nullptr);
    std::u16string mesh = XmlDocument_resolvePath(element->document, XmlNode_getAttr(element, u"xlink:href"));
    XmlNode_setAttr(param, u"mesh-src", mesh.c_str());
    return param;
  }
  if (U16_IEquals(name, u"blur")) return nullptr;
  return UrlQuery_parse(query.c_str());
}

}  // namespace

void SVGMEffect_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = WidgetData_destroy<SVGMEffectState>;
  c.onNotify = notifyNothing;
  Widget_registerClass(u"SVGMEffect", c);
}

FrameLayer* SVGMEffect_create(int32_t id, FrameLayer* parent) {
  SVGMEffect_registerClass();
  return FrameLayer_create(u"SVGMEffect", id, parent);
}

FrameLayer* SVGMEffect_getEffect(const FrameLayer* layer) {
  SVGMEffectState* s = stateOf(layer);
  return s ? s->effect : nullptr;
}

FrameLayer* SVGMEffect_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGMEffect_create(id, parent);
  SVGMEffectState* s = stateOf(layer);
  if (!s || !element) return layer;
  std::u16string type = XmlNode_getAttr(element, u"type");
  size_t mark = type.find(u'?');
  std::u16string name = type.substr(0, mark);
  // The query keeps its '?': "glow?size=3" splits into "glow" and "?size=3". Without a '?' the
  // whole text is the name.
  std::u16string query = mark == std::u16string::npos ? u"" : type.substr(mark);
  if (name.empty() || name.size() > size_t(kSVGMEffectMaxName)) return layer;
  std::u16string className = u"effect_" + name;
  if (!FrameLayer_findClass(className.c_str())) return layer;
  s->effect = FrameLayer_create(className.c_str(), 0, layer);
  if (!s->effect) return layer;
  XmlNode* param = parameters(name, query, element);
  FrameLayer_SendMessage(s->effect, kEffectCommandParams, 0, reinterpret_cast<LPARAM>(param));
  FrameLayer_SendMessage(s->effect, kEffectCommandStart, 0, 0);
  FrameLayer_SetVisible(s->effect, 1);
  // The element goes once the messages are sent, so an effect must not keep the pointer it was
  // given.
  XmlNode_delete(param);
  return layer;
}
