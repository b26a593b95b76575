// Small enhanced metafiles written record by record, for the tests, the fuzz seeds and the
// benchmark. The reference device is 1000 x 1000 pixels on 1000 x 1000 mm, so one device pixel
// is one millimetre and the frame of a W x H picture is (0, 0, 100 W, 100 H).
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "resource/emf_records.h"

namespace emftest {

inline void put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; i++) s->push_back(char(v >> (8 * i)));
}
inline void put16(std::string* s, uint16_t v) {
  s->push_back(char(v));
  s->push_back(char(v >> 8));
}
inline void putF(std::string* s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(s, v);
}
inline void pad4(std::string* s) {
  while (s->size() % 4) s->push_back('\0');
}

// COLORREF of red, green, blue.
inline uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// An EMF+ bitmap object of w x h pixels of one colour (32 bits, ARGB).
inline std::string plusBitmap(int w, int h, uint32_t argb) {
  std::string d;
  for (uint32_t v : {0xDBC01002u, 1u, uint32_t(w), uint32_t(h), uint32_t(4 * w), 0x0026200Au, 0u}) put32(&d, v);
  for (int i = 0; i < w * h; i++) put32(&d, argb);
  return d;
}

// The data of an EmfPlusDrawImage of the whole w x h picture into (x, y, dw, dh).
inline std::string plusDrawImage(int w, int h, float x, float y, float dw, float dh) {
  std::string d;
  put32(&d, 0xFFFFFFFFu);  // no image attributes
  put32(&d, 2);            // source in pixels
  for (float v : {0.f, 0.f, float(w), float(h), x, y, dw, dh}) putF(&d, v);
  return d;
}

class Emf {
public:
  Emf(int width, int height) : width_(width), height_(height) {}

  // A record of the type with the body as it stands (padded to four bytes).
  Emf& raw(uint32_t type, std::string body) {
    pad4(&body);
    std::string r;
    put32(&r, type);
    put32(&r, uint32_t(8 + body.size()));
    records_ += r + body;
    count_++;
    return *this;
  }
  Emf& words(uint32_t type, std::initializer_list<int32_t> values) {
    std::string body;
    for (int32_t v : values) put32(&body, uint32_t(v));
    return raw(type, body);
  }

  // Objects and state.
  Emf& pen(uint32_t id, uint32_t style, int width, uint32_t colorref) { return words(EMR_CREATEPEN, {int32_t(id), int32_t(style), width, 0, int32_t(colorref)}); }
  Emf& brush(uint32_t id, uint32_t colorref, uint32_t style = 0) { return words(EMR_CREATEBRUSHINDIRECT, {int32_t(id), int32_t(style), int32_t(colorref), 0}); }
  Emf& select(uint32_t id) { return words(EMR_SELECTOBJECT, {int32_t(id)}); }
  Emf& nullPen() { return select(0x80000008u); }
  Emf& nullBrush() { return select(0x80000005u); }
  Emf& fillMode(int mode) { return words(EMR_SETPOLYFILLMODE, {mode}); }
  Emf& textColor(uint32_t colorref) { return words(EMR_SETTEXTCOLOR, {int32_t(colorref)}); }
  Emf& textAlign(uint32_t align) { return words(EMR_SETTEXTALIGN, {int32_t(align)}); }
  Emf& mapMode(int mode) { return words(EMR_SETMAPMODE, {mode}); }
  Emf& windowExt(int x, int y) { return words(EMR_SETWINDOWEXTEX, {x, y}); }
  Emf& viewportExt(int x, int y) { return words(EMR_SETVIEWPORTEXTEX, {x, y}); }
  Emf& saveDc() { return raw(EMR_SAVEDC, ""); }
  Emf& restoreDc(int which) { return words(EMR_RESTOREDC, {which}); }
  Emf& intersectClip(int l, int t, int r, int b) { return words(EMR_INTERSECTCLIPRECT, {l, t, r, b}); }
  Emf& world(float a, float b, float c, float d, float e, float f, uint32_t mode = 4) {
    std::string body;
    for (float v : {a, b, c, d, e, f}) putF(&body, v);
    if (mode != 4) {
      put32(&body, mode);
      return raw(EMR_MODIFYWORLDTRANSFORM, body);
    }
    return raw(EMR_SETWORLDTRANSFORM, body);
  }
  Emf& font(uint32_t id, int height, const std::u16string& face, int weight = 400) {
    std::string body;
    put32(&body, id);
    put32(&body, uint32_t(height));
    for (int v : {0, 0, 0, weight}) put32(&body, uint32_t(v));
    body += std::string(8, '\0');  // italic, underline, strike-out, charset, precisions, quality, pitch
    for (size_t i = 0; i < 32; i++) put16(&body, i < face.size() ? face[i] : 0);
    return raw(EMR_EXTCREATEFONTINDIRECTW, body);
  }

  // Drawing.
  Emf& rect(int l, int t, int r, int b) { return words(EMR_RECTANGLE, {l, t, r, b}); }
  Emf& ellipse(int l, int t, int r, int b) { return words(EMR_ELLIPSE, {l, t, r, b}); }
  Emf& moveTo(int x, int y) { return words(EMR_MOVETOEX, {x, y}); }
  Emf& lineTo(int x, int y) { return words(EMR_LINETO, {x, y}); }
  // EMR_POLYGON16, EMR_POLYLINE16 and the like: bounds, count, 16-bit points.
  Emf& poly16(uint32_t type, const std::vector<int>& xy) {
    std::string body(16, '\0');
    put32(&body, uint32_t(xy.size() / 2));
    for (int v : xy) put16(&body, uint16_t(int16_t(v)));
    return raw(type, body);
  }
  // EMR_POLYPOLYGON with 32-bit points.
  Emf& polyPolygon(const std::vector<std::vector<int>>& figures) {
    std::string body(16, '\0');
    size_t total = 0;
    for (const auto& f : figures) total += f.size() / 2;
    put32(&body, uint32_t(figures.size()));
    put32(&body, uint32_t(total));
    for (const auto& f : figures) put32(&body, uint32_t(f.size() / 2));
    for (const auto& f : figures)
      for (int v : f) put32(&body, uint32_t(v));
    return raw(EMR_POLYPOLYGON, body);
  }
  // EMR_EXTTEXTOUTW at (x, y) with one advance per character (0: none).
  Emf& text(int x, int y, const std::u16string& s, int advance = 0) {
    std::string body(16, '\0');
    put32(&body, 1);  // GM_COMPATIBLE
    putF(&body, 1);
    putF(&body, 1);
    put32(&body, uint32_t(x));
    put32(&body, uint32_t(y));
    put32(&body, uint32_t(s.size()));
    uint32_t offString = 8 + 68;
    uint32_t offDx = advance ? offString + uint32_t((s.size() * 2 + 3) / 4 * 4) : 0;
    put32(&body, offString);
    put32(&body, 0);  // options
    body += std::string(16, '\0');
    put32(&body, offDx);
    for (char16_t c : s) put16(&body, c);
    pad4(&body);
    if (advance)
      for (size_t i = 0; i < s.size(); i++) put32(&body, uint32_t(advance));
    return raw(EMR_EXTTEXTOUTW, body);
  }
  // EMR_STRETCHDIBITS of a top-down 32-bit picture (0xAARRGGBB, rows of w) into (x, y, dw, dh).
  Emf& stretchDib(int x, int y, int dw, int dh, int w, int h, const std::vector<uint32_t>& argb) {
    std::string body(16, '\0');
    for (int v : {x, y, 0, 0, w, h}) put32(&body, uint32_t(v));
    uint32_t offBmi = 80, cbBmi = 40, offBits = offBmi + cbBmi, cbBits = uint32_t(w * h * 4);
    for (uint32_t v : {offBmi, cbBmi, offBits, cbBits, 0u, 0x00CC0020u}) put32(&body, v);
    put32(&body, uint32_t(dw));
    put32(&body, uint32_t(dh));
    for (int v : {40, w, -h}) put32(&body, uint32_t(v));
    put16(&body, 1);
    put16(&body, 32);
    for (int i = 0; i < 6; i++) put32(&body, 0);
    for (uint32_t v : argb) put32(&body, v);
    return raw(EMR_STRETCHDIBITS, body);
  }

  // An EMF+ comment holding the records (each: type, flags, data).
  struct Plus {
    uint16_t type, flags;
    std::string data;
  };
  Emf& plus(const std::vector<Plus>& records) {
    std::string body;
    for (const Plus& p : records) {
      std::string d = p.data;
      pad4(&d);
      put16(&body, p.type);
      put16(&body, p.flags);
      put32(&body, uint32_t(12 + d.size()));
      put32(&body, uint32_t(d.size()));
      body += d;
    }
    std::string comment;
    put32(&comment, uint32_t(4 + body.size()));
    put32(&comment, EMR_COMMENT_EMFPLUS);
    return raw(EMR_COMMENT, comment + body);
  }
  static Plus plusHeader() {
    std::string d;
    for (uint32_t v : {0xDBC01002u, 1u, 96u, 96u}) put32(&d, v);
    return {EmfPlusHeader, 1, d};
  }

  // The file: header, the records, end of file.
  std::string bytes() const {
    std::string eof;
    put32(&eof, EMR_EOF);
    put32(&eof, 20);
    for (int v : {0, 0, 20}) put32(&eof, uint32_t(v));
    std::string h;
    put32(&h, EMR_HEADER);
    put32(&h, 88);
    for (int v : {0, 0, width_ - 1, height_ - 1, 0, 0, width_ * 100, height_ * 100}) put32(&h, uint32_t(v));
    put32(&h, ENHMETA_SIGNATURE);
    put32(&h, 0x10000);
    put32(&h, uint32_t(88 + records_.size() + eof.size()));
    put32(&h, uint32_t(count_ + 2));
    put16(&h, 16);  // handles
    put16(&h, 0);
    for (int v : {0, 0, 0, 1000, 1000, 1000, 1000}) put32(&h, uint32_t(v));
    return h + records_ + eof;
  }

private:
  int width_, height_;
  std::string records_;
  int count_ = 0;
};

}  // namespace emftest
