// The menu face and the drawing of labels into the menu pictures. The face is the one the
// engine's default system font is drawn with (the IPA Gothic of the project's font packages),
// at 12 pixels; glyphs are rendered once by FreeType and kept for the life of
// the process (windows come and go in tests; the face does not need to).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

#include "platform/debug_log.h"
#include "platform/fonts/fonts.h"
#include "platform/window/menu_bar.h"

namespace {

constexpr int kPixelSize = 12;
constexpr int kLineHeight = 16;

struct Glyph {
  std::vector<uint8_t> coverage;
  int width = 0, height = 0, left = 0, top = 0, advance = 0;
};

// The face and its glyphs (main thread, like every menu call).
struct MenuFace {
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int ascent = 0;
  std::map<char32_t, Glyph> glyphs;
};

MenuFace& menuFace() {
  static MenuFace f;
  return f;
}

// The file of the face: the engine's default system font as the GDI stand-in draws it (the
// fallback face, IPAGothic, when it is not installed; fontconfig's best Japanese match only
// when neither is), so that the menu looks the same whatever other faces the machine has.
bool FindFaceFile(std::string* file, int* index) { return Gdi_faceFile(Gdi_defaultFaceName(), file, index); }

MenuFace* Face() {
  MenuFace& f = menuFace();
  if (f.tried) return f.face ? &f : nullptr;
  f.tried = true;
  std::string file;
  int index = 0;
  if (!FindFaceFile(&file, &index) || FT_Init_FreeType(&f.library) != 0) {
    DebugLog(u"! menu: no face for the menu bar\n");
    return nullptr;
  }
  if (FT_New_Face(f.library, file.c_str(), index, &f.face) != 0 ||
      FT_Set_Pixel_Sizes(f.face, 0, kPixelSize) != 0) {
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    DebugLog(u"! menu: the menu face cannot be read\n");
    return nullptr;
  }
  f.ascent = static_cast<int>((f.face->size->metrics.ascender + 63) >> 6);
  return &f;
}

const Glyph& GlyphOf(MenuFace& f, char32_t code) {
  auto it = f.glyphs.find(code);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  if (FT_Load_Char(f.face, code, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int row = 0; row < g.height; ++row)
      for (int col = 0; col < g.width; ++col)
        g.coverage[static_cast<size_t>(row) * g.width + col] = bitmap.buffer[row * bitmap.pitch + col];
  }
  return f.glyphs.emplace(code, std::move(g)).first->second;
}

// The label's characters as drawn, each with whether it is the underlined mnemonic.
struct Shown {
  char32_t code;
  bool mnemonic;
};
std::vector<Shown> Decode(std::u16string_view label) {
  std::vector<Shown> out;
  bool mark = false;
  for (size_t i = 0; i < label.size(); ++i) {
    char32_t c = label[i];
    if (c == u'&' && !mark) {
      mark = true;
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < label.size() && label[i + 1] >= 0xDC00 && label[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (label[++i] - 0xDC00);
    out.push_back({c, mark && c != u'&'});
    mark = false;
  }
  return out;
}

uint32_t Blend(uint32_t dst, uint32_t argb, int coverage) {
  uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (dst >> shift) & 0xFF, s = (argb >> shift) & 0xFF;
    out |= static_cast<uint32_t>(d + (s - d) * coverage / 255) << shift;
  }
  return out;
}

}  // namespace

void MenuCanvas::resize(int w, int h, uint32_t argb) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  pixels.assign(static_cast<size_t>(width) * height, argb);
}

void MenuCanvas::fill(int x, int y, int w, int h, uint32_t argb) {
  for (int row = y < 0 ? 0 : y; row < y + h && row < height; ++row)
    for (int col = x < 0 ? 0 : x; col < x + w && col < width; ++col) pixels[static_cast<size_t>(row) * width + col] = argb;
}

void MenuCanvas::frame(int x, int y, int w, int h, uint32_t argb) {
  fill(x, y, w, 1, argb);
  fill(x, y + h - 1, w, 1, argb);
  fill(x, y, 1, h, argb);
  fill(x + w - 1, y, 1, h, argb);
}

int MenuFont_width(std::u16string_view label) {
  MenuFace* f = Face();
  if (!f) return 0;
  int width = 0;
  for (const Shown& s : Decode(label)) width += GlyphOf(*f, s.code).advance;
  return width;
}

int MenuFont_lineHeight() { return kLineHeight; }

void MenuFont_draw(MenuCanvas* canvas, int x, int y, std::u16string_view label, uint32_t argb) {
  MenuFace* f = Face();
  if (!f) return;
  int baseline = y + (kLineHeight + f->ascent) / 2 - 1;
  for (const Shown& s : Decode(label)) {
    const Glyph& g = GlyphOf(*f, s.code);
    for (int row = 0; row < g.height; ++row) {
      int py = baseline - g.top + row;
      if (py < 0 || py >= canvas->height) continue;
      for (int col = 0; col < g.width; ++col) {
        int px = x + g.left + col;
        int coverage = g.coverage[static_cast<size_t>(row) * g.width + col];
        if (px < 0 || px >= canvas->width || coverage == 0) continue;
        uint32_t& dst = canvas->pixels[static_cast<size_t>(py) * canvas->width + px];
        dst = Blend(dst, argb, coverage);
      }
    }
    if (s.mnemonic) canvas->fill(x, baseline + 2, g.advance, 1, argb);
    x += g.advance;
  }
}

bool MenuFont_available() { return Face() != nullptr; }
