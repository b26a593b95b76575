// Text surfaces.
#include "widgets/text_surface.h"

#include <algorithm>
#include <cmath>

#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"
#include "scene/resource_draws.h"
#include "widgets/edit_font.h"

namespace {

// Builds and replays a retained list of glyph runs, rectangles and images. TextSurface_begin
// fetches the font measure and sets the clip, the add functions cull against clip or visible and
// append items, and TextSurface_end empties both rectangles, so additions outside a pass are
// dropped. Items hold raw texture references and have no destructor to return them, so whatever
// removes an item must go through releaseItem. TextSurface_draw leaves the list as it is and maps
// area coordinates to surface ones by subtracting the origin.
bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Without saturation an originY of 10 and a height of 0x7FFFFFFF would wrap to a negative bottom,
// and the area would count as empty.
RECT area(const TextSurface* s) {
  return {s->originX, s->originY, Int_saturatingAdd(s->originX, s->width), Int_saturatingAdd(s->originY, s->height)};
}

// Has to follow a change of origin, size or clip, because rectangles and glyph runs are culled
// against the stored result.
void updateVisible(TextSurface* s) { s->visible = intersect(area(s), s->clip); }

// Runs for each kind of item, so Resource_release also receives the null texture of a run or
// rectangle.
void releaseItem(TextSurfaceItem& item) {
  for (TextSurfaceGlyph& g : item.glyphs) Resource_release(g.texture);
  item.glyphs.clear();
  Resource_release(item.texture);
  item.texture = nullptr;
}

// Converts before subtracting: a saturated bottom minus a negative origin would overflow in
// integers.
RectF shifted(const RECT& r, const TextSurface* s) {
  return {static_cast<float>(r.left) - static_cast<float>(s->originX), static_cast<float>(r.top) - static_cast<float>(s->originY),
          static_cast<float>(r.right) - static_cast<float>(s->originX), static_cast<float>(r.bottom) - static_cast<float>(s->originY)};
}

// Scales the colour's own alpha and keeps its RGB: 0x80FFFFFF with alpha 127 gives 128 * 127 / 255
// = 63, so 0x3FFFFFFF.
uint32_t withAlpha(uint32_t colour, int alpha) {
  uint32_t a = (colour >> 24) * static_cast<uint32_t>(alpha) / 255;
  return (a << 24) | (colour & 0xFFFFFF);
}

}  // namespace

// Right and bottom edges are exclusive: spans 0..10 and 10..20 only touch, their intersection is
// 10..10, and the answer is false.
bool Rect_meets(const RECT& a, const RECT& b) { return !isEmpty(a) && !isEmpty(b) && !isEmpty(intersect(a, b)); }

TextSurface* TextSurface_new(float scaleX, float scaleY) {
  auto* s = new TextSurface;
  s->scaleX = scaleX;
  s->scaleY = scaleY;
  return s;
}

void TextSurface_free(TextSurface* surface) {
  if (!surface) return;
  TextSurface_clear(surface);
  delete surface;
}

void TextSurface_setColor(TextSurface* surface, uint32_t colour) { surface->colour = colour; }

// The mode is copied into a rectangle when it is added, so items already in the list keep theirs.
int32_t TextSurface_setRectMode(TextSurface* surface, int32_t mode) {
  int32_t old = surface->rectMode;
  surface->rectMode = mode;
  return old;
}

void TextSurface_setFontSize(TextSurface* surface, int32_t size) {
  if (surface->fontSize == size) return;
  surface->fontSize = size;
  // An open pass must switch measure at once, or the next run would be laid out with the old
  // size's advances.
  if (surface->context) surface->context = EditFont_get(size, surface->mask != 0);
}

void TextSurface_setMask(TextSurface* surface, int32_t on) {
  surface->mask = on;
  if (surface->context) surface->context = EditFont_get(surface->fontSize, on != 0);
}

void TextSurface_setOrigin(TextSurface* surface, int32_t x, int32_t y) {
  surface->originX = x;
  surface->originY = y;
  updateVisible(surface);
}

void TextSurface_setSize(TextSurface* surface, int32_t width, int32_t height) {
  surface->width = width;
  surface->height = height;
  updateVisible(surface);
}

void TextSurface_begin(TextSurface* surface, const RECT* clip) {
  surface->context = EditFont_get(surface->fontSize, surface->mask != 0);
  surface->fontIndex = surface->context->context ? FontList_find(FontDC_getFaceName(surface->context->context)) : -1;
  surface->clip = clip ? *clip : area(surface);
  updateVisible(surface);
}

void TextSurface_end(TextSurface* surface) {
  surface->context = nullptr;
  surface->clip = RECT{};
  updateVisible(surface);
}

void TextSurface_clear(TextSurface* surface) {
  for (TextSurfaceItem& item : surface->items) releaseItem(item);
  surface->items.clear();
}

void TextSurface_invalidate(TextSurface* surface, const RECT* rect) {
  if (!rect) {
    TextSurface_clear(surface);
    return;
  }
  if (isEmpty(*rect)) return;
  RECT all = area(surface);
  auto& items = surface->items;
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // The second test also drops items that scrolling has moved out of the area, so set the new
    // origin before invalidating.
    if (Rect_meets(items[i].rect, *rect) || !Rect_meets(items[i].rect, all)) {
      releaseItem(items[i]);
    } else {
      // Compacts in place and keeps drawing order: if B of A, B, C goes, C moves to slot 1 and the
      // resize cuts the list to 2. The moved-from slot still holds a copy of the texture pointer,
      // so the cut tail must not be released.
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  }
  items.resize(kept);
}

void TextSurface_addRect(TextSurface* surface, const RECT* rect, uint32_t colour) {
  // The alpha test applies in invert mode too, although drawing an inversion ignores the colour:
  // pass a colour with some alpha there as well.
  if (!rect || colour <= 0x00FFFFFF || !Rect_meets(*rect, surface->visible)) return;
  TextSurfaceItem item;
  item.kind = TextSurfaceItem::RECTANGLE;
  item.rect = *rect;
  item.colour = colour;
  item.mode = surface->rectMode;
  surface->items.push_back(std::move(item));
}

void TextSurface_addImage(TextSurface* surface, int x, int y, int width, int height, Resource* texture, int sx, int sy,
                          int sw, int sh, uint32_t rasterOp) {
  RECT dst{x, y, Int_saturatingAdd(x, width), Int_saturatingAdd(y, height)};
  if (!texture || !Rect_meets(dst, surface->clip)) return;
  TextSurfaceItem item;
  item.kind = TextSurfaceItem::IMAGE;
  item.rect = dst;
  item.texture = texture;
  Resource_addRef(texture);
  item.source = {sx, sy, sx + sw, sy + sh};
  item.rasterOp = rasterOp;
  surface->items.push_back(std::move(item));
}

void TextSurface_addNinePatch(TextSurface* surface, int x, int y, int width, int height, Resource* texture, int sx,
                              int sy, int sw, int sh, int innerLeft, int innerTop, int innerRight, int innerBottom) {
  // With sx 0, x 10, width 100, sw 30 and inner edges 10 and 20, the columns start at 10, 20 and
  // 100 and end at 110, so the middle one stretches 10 source pixels over 80. If the width is too
  // small for both corners, the middle gets a negative size and addImage drops it.
  const int dx[4] = {x, x + innerLeft, x + width - (sw - innerRight), x + width};
  const int dy[4] = {y, y + innerTop, y + height - (sh - innerBottom), y + height};
  const int ux[4] = {sx, innerLeft, innerRight, sx + sw};
  const int uy[4] = {sy, innerTop, innerBottom, sy + sh};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      TextSurface_addImage(surface, dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row], texture, ux[col],
                           uy[row], ux[col + 1] - ux[col], uy[row + 1] - uy[row], 0x00CC0020);
}

void TextSurface_addGlyphRun(TextSurface* surface, int x, int y, const char16_t* text, int count) {
  const EditMeasure* m = surface->context;
  if (!m || !m->context || !text || count <= 0) return;
  SIZE extent{};
  FontDC_textExtent(m->context, text, count, &extent);
  // The run's rectangle decides culling and later invalidation, so its height is the larger of the
  // measured text and the font size.
  RECT run{x, y, Int_saturatingAdd(x, Text_extent(m, text, count)), Int_saturatingAdd(y, std::max<int>(extent.cy, surface->fontSize))};
  if (!Rect_meets(run, surface->visible)) return;
  TextSurfaceItem item;
  item.kind = TextSurfaceItem::GLYPHS;
  item.rect = run;
  item.colour = surface->colour;
  item.glyphs.reserve(static_cast<size_t>(count));
  // Textures are made at the scaled size, rounded up (15 at scale 1.5 gives 23), while the cells
  // stay unscaled; drawing fits the whole texture into the cell.
  int size = static_cast<int>(std::ceil(static_cast<float>(surface->fontSize) * surface->scaleY));
  int pen = x;
  bool installed = surface->fontIndex >= 0 && FontList_isSystemFont(surface->fontIndex);
  for (int i = 0; i < count; ++i) {
    char16_t c = surface->mask ? u'*' : text[i];  // the measure masks the advance alike
    // The advance is asked for with the offset from the run's start, as a tab's width depends on
    // where it begins.
    int advance = Text_advanceAt(m, c, pen - x);
    TextSurfaceGlyph glyph;
    RECT cell{};
    if (c != u'\t' && c != u' ' && c != 0x3000 && FontDC_charRect(m->context, c, &cell)) {
      char16_t one[2] = {c, 0};
      glyph.texture = TextTex_openPlain(one, size, surface->fontIndex);
      // A game face's cell is measured from the baseline; an installed face's is its whole box.
      int base = installed ? y : y + m->ascent;
      glyph.rect = {pen + cell.left, base + cell.top, pen + cell.right, base + cell.bottom};
    }
    // Blanks and characters without a cell are stored too, with a null texture that drawing skips,
    // so glyph indexes match character indexes.
    item.glyphs.push_back(glyph);
    pen = Int_saturatingAdd(pen, advance);
  }
  surface->items.push_back(std::move(item));
}

void TextSurface_draw(TextSurface* surface, float alpha) {
  if (!surface || surface->items.empty()) return;
  int a = static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  Render_setDefaultStates();
  for (const TextSurfaceItem& item : surface->items) {
    switch (item.kind) {
      case TextSurfaceItem::GLYPHS: {
        Render_setDefaultStates();
        Render_setTextColor(withAlpha(item.colour, a));
        // The outline is black and follows the layer's alpha only, not the alpha of the run's
        // colour.
        Render_setTextOutlineColor(static_cast<uint32_t>(a) << 24);
        for (const TextSurfaceGlyph& g : item.glyphs) {
          if (!g.texture) continue;
          int w = 0, h = 0;
          if (!Resource_loadWait(g.texture)) continue;
          TextTex_size(g.texture, &w, &h);
          RectF dst = shifted(g.rect, surface);
          RectF src{0, 0, static_cast<float>(w), static_cast<float>(h)};
          Render_drawTextRes(&dst, &src, g.texture);
        }
        break;
      }
      case TextSurfaceItem::RECTANGLE: {
        RectF r = shifted(item.rect, surface);
        Render_setDefaultStates();
        // Inversion takes no alpha, so it does not fade with the layer.
        if (item.mode == TEXT_SURFACE_INVERT) Draw_invertRect(&r);
        else Draw_fillRect(&r, withAlpha(item.colour, a));
        break;
      }
      case TextSurfaceItem::IMAGE: {
        // An image that fails to load is left out of this frame only; its item stays and is tried
        // again at the next draw.
        if (!Resource_loadWait(item.texture)) break;
        RectF dst = shifted(item.rect, surface);
        RectF src{static_cast<float>(item.source.left), static_cast<float>(item.source.top),
                  static_cast<float>(item.source.right), static_cast<float>(item.source.bottom)};
        Render_setDefaultStates();
        Render_drawImage(&dst, &src, Texture_d3d(item.texture), (static_cast<uint32_t>(a) << 24) | 0xFFFFFF);
        break;
      }
      default: break;
    }
  }
}
