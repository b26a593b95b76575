// The SVG group's services that the system unit calls: the second message layer's document, the
// IME screen layer of the screen tree and the document colour parser. Declared here, in the
// lowest group that calls them; the SVG group fills the table whole in Svg_fillServices
// (svg/svg_fill.h) and the composition root sets it. Groups above svg call its functions
// directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (nothing done, false, null). Main thread only.
#pragma once
#include <cstdint>

#include "base/hooks.h"

struct FrameLayer;

struct SvgServices {
  void (*SVGLayer2_loadWithSuffix)(void* user, FrameLayer* layer, const char16_t* path,
                                   const char16_t* suffix);
  void (*SVGLayer2_play)(void* user, FrameLayer* layer);
  void (*SVGLayer2_pause)(void* user, FrameLayer* layer);
  // A screen layer with the IME composition screen under it (the screen tree's layer 5); the
  // tree keeps the creator's reference. Empty: none.
  FrameLayer* (*SVGLayer2_createWithIme)(void* user, int id, FrameLayer* parent);
  // The colour of a text in any form the document colour parser accepts ("none" included);
  // false (argb unchanged) when the text is not a colour.
  bool (*Color_parse)(void* user, const char16_t* text, uint32_t* argb);

  void* user;
};

// Copies the table; null empties every slot.
void SvgServices_set(const SvgServices* services);
const SvgServices& SvgServices_get();
