// A drawing context of equal advances for layout tests and fuzzing: every character is as wide
// and as high as the selected font's size (read back from its GDI handle, so the fonts are
// installed faces of the font list), ascent 4/5 of it; glyph boxes fill the cell.
#pragma once
#include <string>

#include "resource/font.h"

class FakeTextContext : public VX_DC {
public:
  ~FakeTextContext() override { selectFont(nullptr); }
  int size() const {
    LOGFONTW lf{};
    return font_ && Gdi_getLogFont(Font_gdiHandle(font_), &lf) ? -lf.lfHeight : 0;
  }
  int textExtent(const char16_t* text, int count, SIZE* out) override {
    if (count < 0) count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
    *out = {count * size(), size()};
    return 1;
  }
  int textOut(int, int, const char16_t*, int) override { return 1; }
  void setTarget(GdiBitmap*) override {}
  void selectFont(VX_FONT* font) override {
    Font_addRef(font);
    Font_release(font_);
    font_ = font;
  }
  int textMetrics(TEXTMETRICW* tm) override {
    *tm = {};
    tm->tmHeight = size();
    tm->tmDescent = size() / 5;
    tm->tmAscent = size() - tm->tmDescent;
    return font_ ? 1 : 0;
  }
  int charRect(char16_t, RECT* r) override {
    int s = size();
    if (font_ && font_->faceName()[0] == u'@')
      *r = {-s / 2, 0, s - s / 2, s};
    else
      *r = {0, 0, s, s};  // as an installed face's context measures it: the whole cell
    return 1;
  }
  VX_FONT* currentFont() override { return font_; }

private:
  VX_FONT* font_ = nullptr;
};
