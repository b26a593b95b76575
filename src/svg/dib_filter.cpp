// The picture filters. Sections: the filter text; the filters.
#include "svg/dib_filter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/color.h"
#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

// The limit holds for the filter's first word and for a colour name: a longer filter word is
// reported as an error, a longer colour name gives black.
constexpr size_t kMaxCommandWord = 31;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// percent clamped to 0..100, as a strength 0..255.
int strengthOf(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The colour of a "col" filter as 0x00BBGGRR: "#rgb" (each digit the channel's value itself),
// "#rrggbb", a keyword; black for anything else.
uint32_t tintColour(const std::u16string& text) {
  if (!text.empty() && text[0] == u'#' && (text.size() == 4 || text.size() == 7)) {
    int digits[6];
    size_t count = text.size() - 1;
    bool hex = true;
    // The && stops at the first bad digit and leaves the rest of digits unset; they are read below
    // only when hex still holds.
    for (size_t i = 0; i < count; ++i) hex = hex && (digits[i] = hexDigit(text[i + 1])) >= 0;
    // The short form is not scaled up: "#f80" gives 0x0000080F, while "#ff8800" gives 0x000088FF.
    if (hex && count == 3) return uint32_t(digits[0]) | uint32_t(digits[1]) << 8 | uint32_t(digits[2]) << 16;
    if (hex)
      return uint32_t(digits[0] * 16 + digits[1]) | uint32_t(digits[2] * 16 + digits[3]) << 8 |
             uint32_t(digits[4] * 16 + digits[5]) << 16;
  }
  if (text.size() <= kMaxCommandWord) {
    int index = ColorName_Find(text.c_str());
    if (index >= 0) return ColorName_Value(index);
  }
  return 0;
}

// The first integer of the arguments, or fallback when they hold none.
int intArgument(const char16_t* args, int fallback) {
  int value = 0;
  return Fmt_ScanS(args, u"%d", &value) == 1 ? value : fallback;
}

// view is filled only when the clone succeeded, so callers test the result before using it. The
// caller owns the copy.
DibImage* cloneWithView(const DibImage* image, DibView* view) {
  DibImage* copy = DibImage_clone(image);
  if (copy) DibImage_getView(copy, view);
  return copy;
}

int bitsOf(const DibImage* image) { return image->header.biBitCount; }
int widthOf(const DibImage* image) { return image->header.biWidth; }
int heightOf(const DibImage* image) { return image->header.biHeight; }

// The colour (blue, green, red) and alpha of pixel x of a row of an 8-, 24- or 32-bit image
// as 0xAARRGGBB; palette colours and 24-bit pixels are opaque.
template <int Bits>
uint32_t pixelAt(const DibImage* image, const uint8_t* row, int x) {
  if constexpr (Bits == 8) {
    return DibImage_paletteEntry(image, row[x]) | 0xFF000000u;
  } else if constexpr (Bits == 24) {
    return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16 | 0xFF000000u;
  } else {
    // The copy avoids reading byte storage through a uint32_t pointer; alpha comes through as
    // stored.
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return p;
  }
}

// Runs fn.template operator()<Bits>() for an 8-, 24- or 32-bit image, so that the pixel loops
// are compiled once per depth; false for the other depths.
template <typename Fn>
bool byDepth(const DibImage* image, Fn&& fn) {
  switch (bitsOf(image)) {
    case 8: fn.template operator()<8>(); return true;
    case 24: fn.template operator()<24>(); return true;
    case 32: fn.template operator()<32>(); return true;
    default: return false;
  }
}

// Four bytes are written per pixel, so row must belong to a 32-bit picture.
void storePixel(uint8_t* row, int x, uint32_t argb) { std::memcpy(row + 4 * x, &argb, 4); }

}  // namespace

// ---- the filter text ----------------------------------------------------------------------------

DibImage* DibFilter_apply(const DibImage* image, const char16_t* filter) {
  if (!image || !filter) return nullptr;
  // The first blank ends the command word, and args points into filter itself, at that blank or at
  // the terminating zero. A filter that begins with a blank has an empty word and ends in the
  // error below.
  std::u16string_view text(filter);
  size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  std::u16string word(text.substr(0, end));
  const char16_t* args = filter + end;
  if (word.size() <= kMaxCommandWord) {
    if (word == u"col") {
      // The colour is cut out as text, and the strength is scanned from what follows it. "col
      // #ff0000 50" tints with 50 * 255 / 100 = 127; without a number the strength is 255.
      size_t start = end;
      while (start < text.size() && isBlank(text[start])) ++start;
      size_t stop = start;
      while (stop < text.size() && !isBlank(text[stop])) ++stop;
      uint32_t colour = tintColour(std::u16string(text.substr(start, stop - start)));
      return DibFilter_tint(image, colour, strengthOf(intArgument(filter + stop, 100)));
    }
    if (word == u"blur") {
      float sigma = 0;
      Fmt_ScanS(args, u"%f", &sigma);
      return DibFilter_blur(image, sigma);
    }
    if (U16_ICmp(word.c_str(), u"inv") == 0) return DibFilter_invert(image, strengthOf(intArgument(args, 100)));
    if (word == u"noise") return DibFilter_noise(image, strengthOf(intArgument(args, 100)));
    if (word == u"size") {
      // Numbers missing from the text stay 0 and are passed on as such.
      int width = 0, height = 0;
      Fmt_ScanS(args, u"%d %d", &width, &height);
      return DibFilter_resize(image, width, height);
    }
    // This test and the next two compare the whole filter, not just word, so "mask 50" is an
    // error.
    if (U16_ICmp(filter, u"font") == 0) return DibFilter_font(image);
    if (U16_ICmp(filter, u"colorkey") == 0) return DibFilter_colorKey(image);
    if (U16_ICmp(filter, u"mask") == 0) return DibFilter_mask(image);
    if (word == u"trim") {
      int x = 0, y = 0, width = 0, height = 0;
      Fmt_ScanS(args, u"%d %d %d %d", &x, &y, &width, &height);
      return DibFilter_trim(image, x, y, width, height);
    }
  }
  DebugLog(u"DIB fiter error '%s'\n", filter);
  return nullptr;
}

// ---- the filters --------------------------------------------------------------------------------

DibImage* DibFilter_tint(const DibImage* image, uint32_t colour, int strength) {
  if (!image) return nullptr;
  DibView view;
  DibImage* out = cloneWithView(image, &view);
  // The tint is applied to the clone through its view, so the source picture is unchanged. The
  // clamp serves callers that pass a strength of their own.
  if (out) DibImage_tint(&view, nullptr, colour, std::clamp(strength, 0, 255));
  return out;
}

DibImage* DibFilter_blur(const DibImage* image, float sigma) {
  if (!image) return nullptr;
  DibImage* out = DibImage_clone(image);
  // Pictures of other depths come back as plain copies, not as null.
  if (!out || (bitsOf(out) != 24 && bitsOf(out) != 32)) return out;
  DibImage* scratch = DibImage_create(bitsOf(out), widthOf(out), heightOf(out));
  DibView a, b;
  // A missing scratch picture or row view skips only the blur: out is still returned, as an
  // unblurred copy.
  if (scratch && DibImage_getRowView(out, &a) && DibImage_getRowView(scratch, &b)) DibImage_gaussianBlur(&b, &a, sigma);
  DibView_freeRows(&a);
  DibView_freeRows(&b);
  DibImage_free(scratch);
  return out;
}

DibImage* DibFilter_invert(const DibImage* image, int strength) {
  if (!image) return nullptr;
  DibView view;
  DibImage* out = cloneWithView(image, &view);
  if (out) DibImage_invert(&view, nullptr, std::clamp(strength, 0, 255));
  return out;
}

DibImage* DibFilter_noise(const DibImage* image, int strength) {
  if (!image) return nullptr;
  int w = widthOf(image), h = heightOf(image), bits = bitsOf(image);
  DibImage* out = DibImage_create(32, w, h);
  if (!out || (bits != 8 && bits != 24 && bits != 32)) return out;
  int s = std::clamp(strength, 0, 255);
  uint8_t table[512];
  for (uint8_t& entry : table) entry = uint8_t(Random_Next());
  byDepth(image, [&]<int Bits>() {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = DibImage_rowFromTop(image, y);
      uint8_t* dst = DibImage_rowFromTop(out, y);
      // Each row starts at its own random place in the table, and r moves on three entries per
      // pixel, one each for blue, green and red.
      int r = Random_Next();
      for (int x = 0; x < w; ++x, r += 3) {
        uint32_t p = pixelAt<Bits>(image, src, x);
        uint8_t* d = dst + 4 * x;
        for (int k = 0; k < 3; ++k) {
          int c = int((p >> (8 * k)) & 255);
          // Moves the channel towards the random byte by s / 255, in signed arithmetic because the
          // difference may be negative: c = 100, entry 200 and s = 127 give 100 + 49 = 149.
          d[k] = uint8_t(c + (table[(r + k) % 511] - c) * s / 255);
        }
        // Alpha gets no noise; it is 255 for 8- and 24-bit sources.
        d[3] = uint8_t(p >> 24);
      }
    }
  });
  return out;
}

DibImage* DibFilter_resize(const DibImage* image, int width, int height) {
  if (!image) return nullptr;
  DibImage* out = DibImage_create(bitsOf(image), width, height);
  if (out) DibImage_scaleInto(out, image);
  return out;
}

DibImage* DibFilter_font(const DibImage* image) {
  if (!image) return nullptr;
  int w = widthOf(image), h = heightOf(image);
  DibImage* out = nullptr;
  // out is created inside the lambda, so an unsupported depth allocates nothing and the result is
  // null. The colour key and mask filters work the same way.
  bool served = byDepth(image, [&]<int Bits>() {
    out = DibImage_create(32, w, h);
    for (int y = 0; out && y < h; ++y) {
      const uint8_t* src = DibImage_rowFromTop(image, y);
      uint8_t* dst = DibImage_rowFromTop(out, y);
      // The green channel becomes the alpha of a white pixel: 0xFF408020 gives 0x80FFFFFF.
      for (int x = 0; x < w; ++x) storePixel(dst, x, ((pixelAt<Bits>(image, src, x) >> 8) & 255) << 24 | 0xFFFFFFu);
    }
  });
  return served ? out : nullptr;
}

// 32-bit pictures are keyed like 24-bit ones (blue, green and red compared) and keep the other
// pixels as they are: the pictures of files reach the filters as 32 bits.
DibImage* DibFilter_colorKey(const DibImage* image) {
  if (!image) return nullptr;
  int w = widthOf(image), h = heightOf(image);
  DibImage* out = nullptr;
  bool served = byDepth(image, [&]<int Bits>() {
    out = DibImage_create(32, w, h);
    if (!out) return;
    // The top left pixel supplies the key, so the picture must have at least one pixel.
    const uint8_t* top = DibImage_rowFromTop(image, 0);
    uint32_t keyIndex = top[0];
    uint32_t keyColour = pixelAt<Bits>(image, top, 0) & 0xFFFFFFu;
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = DibImage_rowFromTop(image, y);
      uint8_t* dst = DibImage_rowFromTop(out, y);
      for (int x = 0; x < w; ++x) {
        uint32_t p = pixelAt<Bits>(image, src, x);
        // 8-bit pictures compare palette indexes, so another entry with the same colour stays
        // visible; the other depths compare colours without alpha.
        bool keyed = Bits == 8 ? src[x] == keyIndex : (p & 0xFFFFFFu) == keyColour;
        storePixel(dst, x, keyed ? 0 : p);
      }
    }
  });
  return served ? out : nullptr;
}

DibImage* DibFilter_mask(const DibImage* image) {
  if (!image) return nullptr;
  int w = widthOf(image), h = heightOf(image);
  DibImage* out = nullptr;
  bool served = byDepth(image, [&]<int Bits>() {
    // An 8-bit source gives a grey 24-bit picture; the others give white pixels whose alpha
    // carries the brightness.
    out = DibImage_create(Bits == 8 ? 24 : 32, w, h);
    for (int y = 0; out && y < h; ++y) {
      const uint8_t* src = DibImage_rowFromTop(image, y);
      uint8_t* dst = DibImage_rowFromTop(out, y);
      for (int x = 0; x < w; ++x) {
        uint32_t p = pixelAt<Bits>(image, src, x);
        // The weights add up to 256, so the shift brings white back to 255; pure green gives 183 *
        // 255 >> 8 = 182.
        uint32_t luma = (19 * (p & 255) + 183 * ((p >> 8) & 255) + 54 * ((p >> 16) & 255)) >> 8;
        if constexpr (Bits == 8) {
          dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = uint8_t(luma);
        } else {
          // In 32-bit pictures the source alpha scales the brightness, so transparent pixels stay
          // transparent. The shift divides by 256, so opaque white comes out as 254.
          uint32_t alpha = Bits == 24 ? luma : ((p >> 24) * luma) >> 8;
          storePixel(dst, x, alpha << 24 | 0xFFFFFFu);
        }
      }
    }
  });
  return served ? out : nullptr;
}

DibImage* DibFilter_trim(const DibImage* image, int x, int y, int width, int height) {
  if (!image) return nullptr;
  // The sums are made in 64 bits because x + width can exceed an int; such a request is refused
  // below.
  int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
  if (right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) return nullptr;
  // RECT holds edges, not sizes: "trim 10 20 30 40" gives {10, 20, 40, 60}.
  RECT rect = {x, y, int(right), int(bottom)};
  return DibImage_crop(image, &rect);
}
