#include "svg/svg_fill.h"

#include "svg/color_value.h"
#include "svg/svg_layer2.h"
#include "system/svg_services.h"

void Svg_fillServices(SvgServices* s) {
  *s = SvgServices{};
  // The second message layer's "_bg" document, loaded and started by the system unit.
  s->SVGLayer2_loadWithSuffix = [](void*, FrameLayer* layer, const char16_t* path, const char16_t* suffix) {
    SVGLayer2_loadWithSuffix(layer, path, suffix);
  };
  s->SVGLayer2_play = [](void*, FrameLayer* layer) { SVGLayer2_play(layer); };
  s->SVGLayer2_pause = [](void*, FrameLayer* layer) { SVGLayer2_pause(layer); };
  // The screen tree's IME layer 5; its composition screen comes from the widgets.
  s->SVGLayer2_createWithIme = [](void*, int id, FrameLayer* parent) { return SVGLayer2_createWithIme(id, parent); };
  s->Color_parse = [](void*, const char16_t* text, uint32_t* argb) {
    uint32_t parsed = 0;
    int result = Color_parse(text, &parsed);
    if (result != COLOR_VALUE && result != COLOR_NONE) return false;
    *argb = parsed;
    return true;
  };
}
