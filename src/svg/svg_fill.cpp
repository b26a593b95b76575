/*
 * Resets the service table and installs a colour parser that leaves the caller's value untouched
 * when it rejects the text.
 */
#include "svg/svg_fill.h"

#include "svg/color_value.h"
#include "system/svg_services.h"

void Svg_fillServices(SvgServices* s) {
  *s = SvgServices{};
  s->Color_parse = [](void*, const char16_t* text, uint32_t* argb) {
    uint32_t parsed = 0;
    int result = Color_parse(text, &parsed);
    if (result != COLOR_VALUE && result != COLOR_NONE) return false;
    *argb = parsed;
    return true;
  };
}
