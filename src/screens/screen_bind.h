// Binding an element of a screen's document by a path "include#element": the path as it stands,
// else the part after its first '#' (the element of that name in the document itself).
#pragma once
#include <string>

#include "svg/svg_layer2.h"

inline bool ScreenBind_path(FrameLayer* doc, const char16_t* path, uint32_t number, SVGUIHandler handler) {
  if (SVGLayer2_find(doc, path)) return SVGLayer2_bind(doc, path, number, handler);
  const char16_t* rest = std::char_traits<char16_t>::find(path, std::char_traits<char16_t>::length(path), u'#');
  return rest && SVGLayer2_find(doc, rest + 1) && SVGLayer2_bind(doc, rest + 1, number, handler);
}
