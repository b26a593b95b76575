// The SVG group's service that the system group calls: the document colour parser, for the
// colours of the configuration. Declared here, in the lowest group that calls it; the SVG group
// fills the table whole in Svg_fillServices (svg/svg_fill.h) and the composition root sets it.
// Groups above svg call its functions directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (false). Main thread only.
#pragma once
#include <cstdint>

#include "base/hooks.h"

struct SvgServices {
  // The colour of a text in any form the document colour parser accepts ("none" included);
  // false (argb unchanged) when the text is not a colour.
  bool (*Color_parse)(void* user, const char16_t* text, uint32_t* argb);

  void* user;
};

// Copies the table; null empties every slot.
void SvgServices_set(const SvgServices* services);
const SvgServices& SvgServices_get();
