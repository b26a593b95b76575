// The DIB image record. Sections: record and creation; copies, blit and rescale; views;
// filters (luminance ramp, tint, invert, gaussian blur).
#include "base/dib_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/color.h"

// ---- record and creation ----------------------------------------------------------------------

uint32_t DibImage_strideFor(int bpp, int width) {
  // Rows are padded to whole 32-bit units: 24 bits by 5 pixels is 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes with one of padding. The product is 64-bit so a large width cannot overflow
  // it.
  return static_cast<uint32_t>(((static_cast<int64_t>(bpp) * width + 31) / 32) * 4);
}

static bool depthAccepted(int bpp) {
  return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

bool DibImage_sizeAccepted(int64_t width, int64_t height) {
  // The side limits stand before the product, so only bounded sides are multiplied.
  return width > 0 && height > 0 && width <= kDibMaxSide && height <= kDibMaxSide && width * height <= kDibMaxPixels;
}

// Returns 0 for anything refused, which the creating function turns into null. An accepted block
// is a 40-byte header, 4 bytes per palette entry and the padded rows: 8 bits, 10 by 2, 256 entries
// gives 40 + 1024 + 24 = 1088.
uint64_t DibImage_blockSizeFor(int bpp, int width, int height, uint32_t paletteCount) {
  if (!DibImage_sizeAccepted(width, height)) return 0;
  if (!depthAccepted(bpp) || paletteCount > 256) return 0;
  uint64_t size = 40 + 4ull * paletteCount +
                  static_cast<uint64_t>(DibImage_strideFor(bpp, width)) * static_cast<uint64_t>(height);
  return size > kDibMaxBlock ? 0 : size;
}

// The positive height marks rows stored bottom-up. The colour count is the full palette of the
// depth (256 for 8 bits); DibImage_createWithPalette replaces it with the real one.
void DibImage_initHeader(BitmapInfoHeader* h, int bpp, int width, int height) {
  std::memset(h, 0, sizeof(*h));
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(bpp);
  h->biSizeImage = static_cast<uint32_t>(DibImage_strideFor(bpp, width) * static_cast<uint64_t>(height));
  h->biClrUsed = bpp <= 8 ? (1u << bpp) : 0;
}

DibImage* DibImage_createWithPalette(int bpp, int width, int height, uint32_t paletteCount) {
  uint64_t size = DibImage_blockSizeFor(bpp, width, height, paletteCount);
  if (!size) return nullptr;
  // Header, palette and pixels share one zeroed block, so a new 32-bit image starts fully
  // transparent and DibImage_free releases everything at once.
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (!block) return nullptr;
  DibImage* img = static_cast<DibImage*>(block);
  DibImage_initHeader(&img->header, bpp, width, height);
  // This count locates the pixels, so it must match the entries allocated; changing it later would
  // shift every pixel address.
  img->header.biClrUsed = paletteCount;
  return img;
}

DibImage* DibImage_create(int bpp, int width, int height) {
  // The test bpp > 0 keeps a negative depth out of the shift; DibImage_blockSizeFor then refuses
  // such a depth.
  return DibImage_createWithPalette(bpp, width, height, bpp > 0 && bpp <= 8 ? (1u << bpp) : 0);
}

void DibImage_free(DibImage* image) { std::free(image); }

uint32_t DibImage_stride(const DibImage* image) {
  return DibImage_strideFor(image->header.biBitCount, image->header.biWidth);
}

uint8_t* DibImage_pixels(DibImage* image) {
  return reinterpret_cast<uint8_t*>(image) + 40 + 4 * static_cast<size_t>(image->header.biClrUsed);
}

const uint8_t* DibImage_pixels(const DibImage* image) {
  return reinterpret_cast<const uint8_t*>(image) + 40 + 4 * static_cast<size_t>(image->header.biClrUsed);
}

// Row 0 at the top is the last one stored: in an image 10 high it is stored row 9. y is not
// checked and must lie in 0..height - 1.
uint8_t* DibImage_rowFromTop(DibImage* image, int y) {
  return DibImage_pixels(image) +
         static_cast<size_t>(image->header.biHeight - 1 - y) * DibImage_stride(image);
}

const uint8_t* DibImage_rowFromTop(const DibImage* image, int y) {
  return DibImage_pixels(image) +
         static_cast<size_t>(image->header.biHeight - 1 - y) * DibImage_stride(image);
}

// Recomputed from the header; DibImage_clone copies exactly this many bytes.
size_t DibImage_blockSize(const DibImage* image) {
  return 40 + 4 * static_cast<size_t>(image->header.biClrUsed) +
         static_cast<size_t>(DibImage_stride(image)) * image->header.biHeight;
}

uint8_t* DibImage_palette(DibImage* image) { return reinterpret_cast<uint8_t*>(image) + 40; }

uint32_t DibImage_paletteEntry(const DibImage* image, uint32_t index) {
  // An index beyond the palette yields 0, so DibImage_to32 turns such a pixel into transparent
  // black.
  if (index >= image->header.biClrUsed) return 0;
  const uint8_t* e = reinterpret_cast<const uint8_t*>(image) + 40 + 4 * static_cast<size_t>(index);
  return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

// ---- copies, blit and rescale ------------------------------------------------------------------

DibImage* DibImage_clone(const DibImage* image) {
  if (!image) return nullptr;
  size_t size = DibImage_blockSize(image);
  void* block = std::malloc(size);
  if (!block) return nullptr;
  std::memcpy(block, image, size);
  return static_cast<DibImage*>(block);
}

// The result has the size of the rectangle even where that reaches outside the image; those parts
// stay zero. With left -2 and right 4 it is 6 wide and source column 0 lands in column 2. An empty
// rectangle gives null.
DibImage* DibImage_crop(const DibImage* image, const RECT* rect) {
  if (!image) return nullptr;
  RECT r = rect ? *rect : RECT{0, 0, image->header.biWidth, image->header.biHeight};
  const BitmapInfoHeader& h = image->header;
  DibImage* out = DibImage_createWithPalette(h.biBitCount, r.right - r.left, r.bottom - r.top, h.biClrUsed);
  if (!out) return nullptr;
  std::memcpy(DibImage_palette(out), reinterpret_cast<const uint8_t*>(image) + 40, 4 * static_cast<size_t>(h.biClrUsed));
  DibImage_blit(out, 0, 0, r.right, r.bottom, image, r.left, r.top);
  return out;
}

// Coordinates count from the top left. srcRight and srcBottom are exclusive edges in the source,
// not sizes.
void DibImage_blit(DibImage* dst, int dstX, int dstY, int srcRight, int srcBottom,
                   const DibImage* src, int srcLeft, int srcTop) {
  if (!dst || !src) return;
  // 64-bit copies keep the clipping sums from overflowing at extreme coordinates.
  int64_t sl = srcLeft, st = srcTop, sr = srcRight, sb = srcBottom, dx = dstX, dy = dstY;
  // Clip the source to its own image, moving the destination along.
  if (sl < 0) { dx -= sl; sl = 0; }
  // With srcTop -3 and dstY 0, copying starts at source row 0 and destination row 3, so the pixels
  // keep their relative place.
  if (st < 0) { dy -= st; st = 0; }
  sr = std::min<int64_t>(sr, src->header.biWidth);
  sb = std::min<int64_t>(sb, src->header.biHeight);
  // Then the destination to its image, moving the source along.
  if (dx < 0) { sl -= dx; dx = 0; }
  if (dy < 0) { st -= dy; dy = 0; }
  // Taken after both shifts, so the width fits what remains in each image; a start pushed past its
  // edge makes it negative and the copy is skipped.
  int64_t w = std::min(sr - sl, int64_t(dst->header.biWidth) - dx);
  int64_t hgt = std::min(sb - st, int64_t(dst->header.biHeight) - dy);
  if (w <= 0 || hgt <= 0) return;
  int sbpp = src->header.biBitCount, dbpp = dst->header.biBitCount;
  for (int64_t y = 0; y < hgt; y++) {
    const uint8_t* s = DibImage_rowFromTop(src, int(st + y));
    uint8_t* d = DibImage_rowFromTop(dst, int(dy + y));
    // Equal depths below 8 bits are excluded because their pixels do not start on byte boundaries.
    if (sbpp == dbpp && sbpp >= 8) {
      size_t bytes = size_t(sbpp / 8);
      std::memcpy(d + dx * bytes, s + sl * bytes, size_t(w) * bytes);
    } else if (sbpp == 24 && dbpp == 32) {
      const uint8_t* sp = s + sl * 3;
      uint8_t* dp = d + dx * 4;
      for (int64_t x = 0; x < w; x++, sp += 3, dp += 4) {
        dp[0] = sp[0];
        dp[1] = sp[1];
        dp[2] = sp[2];
        // The 24-bit source has no alpha, so its pixels become opaque.
        dp[3] = 255;
      }
    } else {
      // The depths are the same for every row, so an unsupported pair leaves on the first one with
      // nothing written.
      return;
    }
  }
}

// Source index ranges of destination index i: [i x n / m, (i + 1) x n / m), at least one.
static void boxRange(int i, int n, int m, int* from, int* to) {
  *from = int(int64_t(i) * n / m);
  *to = std::max(*from + 1, int(int64_t(i + 1) * n / m));
}

// Each destination pixel is the mean of its box of source pixels. Shrinking 5 columns to 2 uses
// columns 0..1 and 2..4; enlarging 2 to 5 repeats single pixels in the order 0, 0, 0, 1, 1.
template <int Channels>
static void scaleBox(DibImage* dst, const DibImage* src) {
  int sw = src->header.biWidth, sh = src->header.biHeight;
  int dw = dst->header.biWidth, dh = dst->header.biHeight;
  // The column ranges are the same for every row, so they are worked out once.
  std::vector<int> x0(static_cast<size_t>(dw)), x1(static_cast<size_t>(dw));
  for (int x = 0; x < dw; x++) boxRange(x, sw, dw, &x0[size_t(x)], &x1[size_t(x)]);
  for (int y = 0; y < dh; y++) {
    int y0, y1;
    boxRange(y, sh, dh, &y0, &y1);
    uint8_t* d = DibImage_rowFromTop(dst, y);
    for (int x = 0; x < dw; x++) {
      uint32_t sum[Channels] = {};
      for (int sy = y0; sy < y1; sy++) {
        const uint8_t* s = DibImage_rowFromTop(src, sy) + size_t(x0[size_t(x)]) * Channels;
        for (int sx = x0[size_t(x)]; sx < x1[size_t(x)]; sx++, s += Channels)
          for (int c = 0; c < Channels; c++) sum[c] += s[c];
      }
      uint32_t count = uint32_t(y1 - y0) * uint32_t(x1[size_t(x)] - x0[size_t(x)]);
      // The mean is truncated and alpha is averaged like any channel. Colour is not weighted by
      // alpha, so the hidden colour of a clear pixel counts fully; DibImage_fillTransparent can
      // set that colour beforehand.
      for (int c = 0; c < Channels; c++) d[size_t(x) * Channels + c] = uint8_t(sum[c] / count);
    }
  }
}

// Both sizes come from the images themselves. Depths must be equal and 24 or 32, otherwise dst
// stays as it was.
void DibImage_scaleInto(DibImage* dst, const DibImage* src) {
  if (!dst || !src) return;
  int bpp = src->header.biBitCount;
  if (bpp != dst->header.biBitCount) return;
  if (bpp == 24)
    scaleBox<3>(dst, src);
  else if (bpp == 32)
    scaleBox<4>(dst, src);
}

// The result is always a separate block for the caller to free, even when the input already has 32
// bits.
DibImage* DibImage_to32(const DibImage* image) {
  if (!image) return nullptr;
  int bpp = image->header.biBitCount;
  if (bpp == 32) return DibImage_clone(image);
  int w = image->header.biWidth, h = image->header.biHeight;
  DibImage* out = DibImage_create(32, w, h);
  if (!out) return nullptr;
  for (int y = 0; y < h; y++) {
    const uint8_t* s = DibImage_rowFromTop(image, y);
    uint32_t* d = reinterpret_cast<uint32_t*>(DibImage_rowFromTop(out, y));
    for (int x = 0; x < w; x++) {
      if (bpp <= 8) {
        int perByte = 8 / bpp;
        // At 4 bits, x 0 shifts by 4 and x 1 by 0. At 1 bit, x 10 reads byte 1 with shift 8 - 3 =
        // 5.
        int shift = 8 - bpp * (x % perByte + 1);  // most significant bits first
        uint32_t index = (s[x / perByte] >> shift) & ((1u << bpp) - 1);
        // The entry is taken whole, so its fourth byte becomes the alpha.
        d[x] = DibImage_paletteEntry(image, index);
      } else if (bpp == 24) {
        d[x] = uint32_t(s[3 * x]) | uint32_t(s[3 * x + 1]) << 8 | uint32_t(s[3 * x + 2]) << 16 | 0xFF000000u;
      }
    }
  }
  return out;
}

// Gives fully clear pixels the mean colour of the partly transparent ones, so averaging neighbours
// later does not pull in an unrelated colour. Their alpha stays 0.
void DibImage_fillTransparent(DibImage* image) {
  if (!image || image->header.biBitCount != 32) return;
  int w = image->header.biWidth, h = image->header.biHeight;
  // Sums of the partly transparent [0] and the opaque [1] pixels: per row in 32 bits (a row of
  // kDibMaxSide pixels of 255 fits), without branches so that the loop vectorises.
  uint64_t sums[2][3] = {};
  uint64_t counts[2] = {};
  bool anyClear = false;
  for (int y = 0; y < h; y++) {
    const uint8_t* p = DibImage_rowFromTop(image, y);
    uint32_t row[2][3] = {}, rowCounts[2] = {}, clear = 0;
    for (int x = 0; x < w; x++, p += 4) {
      // Both flags are 0 or 1 and serve as multipliers below, adding a pixel's colour to its own
      // group and zero to the other.
      uint32_t opaque = p[3] == 255, partial = (p[3] != 0) & (p[3] != 255);
      clear |= p[3] == 0;
      for (int c = 0; c < 3; c++) {
        row[0][c] += p[c] * partial;
        row[1][c] += p[c] * opaque;
      }
      rowCounts[0] += partial;
      rowCounts[1] += opaque;
    }
    for (int k = 0; k < 2; k++) {
      for (int c = 0; c < 3; c++) sums[k][c] += row[k][c];
      counts[k] += rowCounts[k];
    }
    anyClear |= clear != 0;
  }
  if (!anyClear) return;
  // Partly transparent pixels are preferred, and opaque ones are used only when there are none. If
  // every pixel is clear both counts are 0 and the colour stays black, without a division by zero.
  int kind = counts[0] ? 0 : 1;
  uint8_t colour[3] = {};
  if (counts[kind])
    for (int c = 0; c < 3; c++) colour[c] = uint8_t(sums[kind][c] / counts[kind]);
  for (int y = 0; y < h; y++) {
    uint8_t* p = DibImage_rowFromTop(image, y);
    for (int x = 0; x < w; x++, p += 4)
      if (p[3] == 0) std::memcpy(p, colour, 3);
  }
}

// ---- views ----------------------------------------------------------------------------------

void DibImage_getView(DibImage* image, DibView* view) {
  *view = DibView{};
  // The view borrows the image's memory, so it is valid only while the image lives, and writing
  // through it changes the image.
  const BitmapInfoHeader& h = image->header;
  view->width = h.biWidth;
  view->height = h.biHeight;
  view->bpp = h.biBitCount;
  view->stride = int(DibImage_stride(image));
  view->bottomUp = 1;
  if (h.biBitCount <= 8 && h.biClrUsed) {
    view->palette = DibImage_palette(image);
    view->paletteCount = int(h.biClrUsed);
  }
  view->pixels = DibImage_pixels(image);
}

// Adds an allocated table of row pointers in top-down order, which DibImage_gaussianBlur requires.
// Release it with DibView_freeRows. On failure rows is null, but the other fields are set and
// DibView_row still works.
bool DibImage_getRowView(DibImage* image, DibView* view) {
  DibImage_getView(image, view);
  view->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(view->height)));
  if (!view->rows) return false;
  for (int y = 0; y < view->height; y++) view->rows[y] = DibImage_rowFromTop(image, y);
  return true;
}

void DibView_freeRows(DibView* view) {
  if (!view) return;
  std::free(view->rows);
  // Clearing the pointer makes a second call harmless and sends DibView_row back to computing
  // addresses.
  view->rows = nullptr;
}

uint8_t* DibView_row(const DibView* view, int y) {
  if (view->rows) return view->rows[y];
  // A bottom-up view 10 high finds its top row at stored row 9; a top-down view uses y directly.
  int stored = view->bottomUp ? view->height - 1 - y : y;
  return view->pixels + static_cast<ptrdiff_t>(stored) * view->stride;
}

// The rectangle cut to the view; false when nothing is left.
static bool clipToView(const DibView* view, const RECT* rect, RECT* out) {
  RECT r = rect ? *rect : RECT{0, 0, view->width, view->height};
  out->left = std::max(r.left, 0);
  out->top = std::max(r.top, 0);
  out->right = std::min(r.right, view->width);
  out->bottom = std::min(r.bottom, view->height);
  return out->left < out->right && out->top < out->bottom;
}

// ---- filters ----------------------------------------------------------------------------------

void DibImage_buildLuminanceRamp(uint8_t* table, const uint8_t* hls) {
  int l = hls[1];
  // The ramp is centred on the given luminance and reaches as far as the nearer limit allows: 64
  // runs from 0 to 128, 192 runs from 129 to 255.
  int start = l < 128 ? 0 : 2 * l - 255;
  int end = l < 128 ? 2 * l : 255;
  for (int k = 0; k < 256; k++) {
    uint8_t entry[3] = {hls[0], uint8_t(start + k * (end - start) / 255), hls[2]};
    uint8_t rgb[3];
    Color_HlsToRgb(rgb, entry);
    // Entries are blue, green, red, matching the pixel order. The fourth byte is not written, so
    // the caller must provide it.
    table[4 * k] = rgb[2];
    table[4 * k + 1] = rgb[1];
    table[4 * k + 2] = rgb[0];
  }
}

void ColorFilter_buildGradient(uint8_t* table, uint32_t colour) {
  // The colour has red in the low byte, so it unpacks straight into the red, green, blue order
  // Color_RgbToHls expects.
  uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  uint8_t hls[3];
  Color_RgbToHls(hls, rgb);
  DibImage_buildLuminanceRamp(table, hls);
}

// Moves each pixel toward the ramp colour of its own brightness. Strength 255 replaces the colour
// completely, 0 does nothing, and alpha is kept. A null rectangle means the whole view.
void DibImage_tint(DibView* view, const RECT* rect, uint32_t colour, int strength) {
  if (!view || strength == 0 || (view->bpp != 24 && view->bpp != 32)) return;
  RECT r;
  if (!clipToView(view, rect, &r)) return;
  uint8_t table[256 * 4] = {};
  ColorFilter_buildGradient(table, colour);
  // Per-pixel arithmetic through tables: each channel's luminance term (the same products,
  // summed in the same order, so the truncated sum is unchanged) and the step toward the ramp
  // for every difference -255..255 (C++ division, truncating toward zero, as written inline).
  double lumBlue[256], lumGreen[256], lumRed[256];
  for (int v = 0; v < 256; v++) {
    lumGreen[v] = 0.586611 * v;
    lumBlue[v] = 0.114478 * v;
    lumRed[v] = 0.298912 * v;
  }
  int stepTable[511];
  // A difference of -100 at strength 128 gives -12800 / 255 = -50.
  for (int d = -255; d <= 255; d++) stepTable[d + 255] = d * strength / 255;
  // Pointing at the middle entry makes indexes -255..255 valid.
  const int* step = stepTable + 255;
  int bytes = view->bpp / 8;
  for (int y = r.top; y < r.bottom; y++) {
    uint8_t* p = DibView_row(view, y) + r.left * bytes;
    for (int x = r.left; x < r.right; x++, p += bytes) {
      // Locals, so the stores through p (bytes, which may alias anything) force no reloads.
      const int b = p[0], g = p[1], red = p[2];
      // The weights add up to just over 1, so white gives 255.0003 and truncates to entry 255.
      const uint8_t* t = table + 4 * (int(lumGreen[g] + lumBlue[b] + lumRed[red]) & 0xFF);
      const int tb = t[0], tg = t[1], tr = t[2];
      // For strengths 0..255 the step never passes the target, so the sum stays within a byte.
      p[0] = uint8_t(b + step[tb - b]);
      p[1] = uint8_t(g + step[tg - g]);
      p[2] = uint8_t(red + step[tr - red]);
    }
  }
}

// Moves c toward 255 - c. For c 100, amount 255 gives 155 and amount 128 gives 100 + 7040 / 255 =
// 127.
static uint8_t invertChannel(int c, int amount) { return uint8_t(c + amount * (255 - 2 * c) / 255); }

void DibImage_invertPalette(uint8_t* palette, int count, int amount) {
  if (!palette || amount == 0) return;
  for (int i = 0; i < count; i++)
    for (int c = 0; c < 3; c++) palette[4 * i + c] = invertChannel(palette[4 * i + c], amount);
}

void DibImage_invert(DibView* view, const RECT* rect, int amount) {
  if (!view || amount == 0) return;
  // Pixels here are palette indexes, so the colours are inverted in the palette itself. That
  // changes the whole image whatever the rectangle says.
  if (view->bpp == 2 || view->bpp == 4 || view->bpp == 8) {
    DibImage_invertPalette(const_cast<uint8_t*>(view->palette), view->paletteCount, amount);
    return;
  }
  if (view->bpp != 24 && view->bpp != 32) return;
  RECT r;
  if (!clipToView(view, rect, &r)) return;
  uint8_t table[256];
  // Only 256 inputs exist, so the division is done once per value, not per pixel.
  for (int c = 0; c < 256; c++) table[c] = invertChannel(c, amount);
  int bytes = view->bpp / 8;
  for (int y = r.top; y < r.bottom; y++) {
    uint8_t* p = DibView_row(view, y) + r.left * bytes;
    for (int x = r.left; x < r.right; x++, p += bytes)
      for (int c = 0; c < 3; c++) p[c] = table[p[c]];
  }
}

// Documents write the sigma ("blur %f"): zero would give 0/0 weights and a negative one a
// negative tap count, so both leave the image alone; the callers use sigmas well below 64,
// which bounds the taps at 257.
static constexpr float kMaxSigma = 64.0f;
// Must grow together with kMaxSigma, or DibImage_blurWeights would return 0 for the largest sigmas
// and the blur would do nothing.
static constexpr int kMaxTaps = 4 * 64 + 1;

// Fills an odd number of weights around a centre of 1024 and returns how many. Sigma 1 gives 138,
// 621, 1024, 621, 138. The tap count uses the whole part of sigma, so below 1 there is a single
// tap and the image does not change. Returns 0, writing nothing, when sigma is unusable or
// capacity too small.
int DibImage_blurWeights(float sigma, int* weights, int capacity) {
  if (!std::isfinite(sigma) || sigma <= 0) return 0;
  sigma = std::min(sigma, kMaxSigma);
  int n = 4 * int(sigma) + 1;
  if (n > capacity) return 0;
  int h = n / 2;
  for (int k = 0; k < n; k++) {
    double d = k - h;
    weights[k] = int(std::exp(-(d * d) / (2.0 * double(sigma) * sigma)) * 1024);
  }
  return n;
}

// One pass along x (dx 1) or y (dx 0) from src rows into dst rows.
template <int Channels>
static void blurPass(const DibView* src, DibView* dst, const int* weight, int n, bool horizontal) {
  int h = n / 2;
  int w = src->width, ht = src->height;
  int length = horizontal ? w : ht;
  for (int line = 0; line < (horizontal ? ht : w); line++) {
    for (int i = 0; i < length; i++) {
      // The window is cut at the image edges. With 5 taps at i 0 it covers pixels 0..2 and k
      // starts at 2; dividing by the weights actually used keeps the edges from darkening.
      int from = std::max(0, i - h), to = std::min(length, i - h + n);
      int64_t sum[4] = {}, wsum = 0, csum = 0;
      for (int j = from; j < to; j++) {
        int k = j - i + h;
        const uint8_t* p = horizontal ? src->rows[line] + size_t(j) * Channels
                                      : src->rows[j] + size_t(line) * Channels;
        wsum += weight[k];
        if (Channels == 4) {
          // A clear pixel lowers the blurred alpha but is left out of the colour sums, so its
          // hidden colour does not bleed into its neighbours.
          sum[3] += int64_t(weight[k]) * p[3];
          if (p[3] == 0) continue;
        }
        csum += weight[k];
        for (int c = 0; c < 3; c++) sum[c] += int64_t(weight[k]) * p[c];
      }
      uint8_t* d = horizontal ? dst->rows[line] + size_t(i) * Channels : dst->rows[i] + size_t(line) * Channels;
      const uint8_t* self = horizontal ? src->rows[line] + size_t(i) * Channels
                                       : src->rows[i] + size_t(line) * Channels;
      if (csum > 0)
        for (int c = 0; c < 3; c++) d[c] = uint8_t(sum[c] / csum);
      else
        std::memcpy(d, self, 3);  // no coloured pixel in the window: the pixel keeps its value
      // Alpha divides by the weights of all pixels in the window, clear ones included, which makes
      // outlines fade.
      if (Channels == 4) d[3] = uint8_t(wsum > 0 ? sum[3] / wsum : self[3]);
    }
  }
}

// Blurs image in place. Both views need row tables and equal size and depth, and scratch must have
// its own pixels, because each pass reads neighbours it would otherwise have overwritten. The old
// content of scratch is lost.
void DibImage_gaussianBlur(DibView* scratch, DibView* image, float sigma) {
  if (!scratch || !image || !scratch->rows || !image->rows) return;
  if (scratch->width != image->width || scratch->height != image->height || scratch->bpp != image->bpp)
    return;
  int weights[kMaxTaps];
  int n = DibImage_blurWeights(sigma, weights, kMaxTaps);
  if (n == 0) return;
  if (image->bpp == 24) {
    // A Gaussian splits into a horizontal and a vertical pass, so 5 taps cost 10 reads per pixel,
    // not 25. The second pass brings the result back into image.
    blurPass<3>(image, scratch, weights, n, true);
    blurPass<3>(scratch, image, weights, n, false);
  } else if (image->bpp == 32) {
    blurPass<4>(image, scratch, weights, n, true);
    blurPass<4>(scratch, image, weights, n, false);
  }
}
