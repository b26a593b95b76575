// The layer class "SVGMEffect": the layer of an m:effect element. It holds one effect layer of
// the class "effect_NAME" (the visual effects' classes), made from the element's "type"
// ("NAME" or "NAME?QUERY") and set up through the effect-class protocol: command 1124 with a
// parameter element, then command 1125, then shown. Without such a class the layer stays empty.
// Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct XmlNode;

inline constexpr int kEffectCommandParams = 1124;  // lparam: the parameter element
inline constexpr int kEffectCommandStart = 1125;
inline constexpr int kSVGMEffectMaxName = 31;  // units of an effect name; longer names no class

void SVGMEffect_registerClass();
FrameLayer* SVGMEffect_create(int32_t id, FrameLayer* parent);
// The layer of an m:effect under parent. Parameters: for "hane" and "realize" a param element
// with mesh-src = the element's xlink:href resolved against its document; none for "blur"; for
// any other name the query's pairs (UrlQuery_parse).
FrameLayer* SVGMEffect_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);
// The effect layer inside (null when there is none or for another class).
FrameLayer* SVGMEffect_getEffect(const FrameLayer* layer);
