// The DIB image record: one C-heap block holding a 40-byte BITMAPINFOHEADER (height positive,
// rows bottom-up), the palette (blue, green, red, alpha entries), then the pixel rows padded to
// 4 bytes. 32-bit pixels are blue, green, red and straight alpha; 24-bit pixels blue, green,
// red; 16-bit pixels the bytes a decoder delivered; 8 bits and fewer palette indices.
// Coordinates given to the operations are top-down: row y lives in stored row height - 1 - y.
//
// Here live the record and its in-memory operations (creation, copies, blit, rescale, views
// and the pixel filters); the image files are read and written by the resource group
// (resource/image_file.h). Images carry no lock: one thread works on an image at a time, and
// nothing here keeps shared state, so every operation is safe on the loader threads.
//
// Sections: record and creation; copies, blit and rescale; views; filters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rect.h"

#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t biSize;  // 40
  int32_t biWidth;
  int32_t biHeight;  // positive: bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;  // stride x height
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;  // palette entries
  uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// The block begins with the header; palette and rows follow it in the same allocation.
struct DibImage {
  BitmapInfoHeader header;
};

// ---- record and creation ----------------------------------------------------------------------

// Largest side and block the record accepts: decoders build through DibImage_create, so a
// damaged file cannot ask for more.
constexpr int kDibMaxSide = 65536;
constexpr uint64_t kDibMaxBlock = 1ull << 31;
// Most pixels of one picture: 2^26 (8192 x 8192, or 16384 x 4096). The device holds textures of
// at most 16384 a side and a screen of a few million pixels, and the glyph bitmaps stop at the
// same 2^26; a picture a game draws whole (a background scrolled over several screens, a
// composite, a blank target) stays far below it, while one at the bound already takes 256 MiB
// at 32 bits, as much as one loader thread may decently hold. Larger pictures are drawn as
// deep-zoom tiles, each its own small picture. Decoders compare the size a file declares with
// this bound before they allocate or decode anything.
constexpr int64_t kDibMaxPixels = int64_t(1) << 26;

// Whether a picture of that size may be made: both sides 1..kDibMaxSide and at most
// kDibMaxPixels pixels.
bool DibImage_sizeAccepted(int64_t width, int64_t height);

// Fills a header: size 40, planes 1, compression 0, image size stride x height, palette count
// 2^bpp at 8 bits or fewer, else 0.
void DibImage_initHeader(BitmapInfoHeader* header, int bpp, int width, int height);
// The bytes a block of that shape needs; 0 when the depth (1, 2, 4, 8, 16, 24, 32), the size
// (DibImage_sizeAccepted), the palette count (at most 256) or the total (kDibMaxBlock) is refused.
uint64_t DibImage_blockSizeFor(int bpp, int width, int height, uint32_t paletteCount);
// A zero-filled image; 2^bpp palette entries at 8 bits or fewer. Null for bad sizes or no memory.
DibImage* DibImage_create(int bpp, int width, int height);
// The same with an explicit palette count (the rows start right after those entries).
DibImage* DibImage_createWithPalette(int bpp, int width, int height, uint32_t paletteCount);
void DibImage_free(DibImage* image);
uint32_t DibImage_stride(const DibImage* image);  // ((bpp x width + 31) / 32) x 4
uint32_t DibImage_strideFor(int bpp, int width);
uint8_t* DibImage_pixels(DibImage* image);        // the bottom row
const uint8_t* DibImage_pixels(const DibImage* image);
// Row y counted from the top (stored row height - 1 - y).
uint8_t* DibImage_rowFromTop(DibImage* image, int y);
const uint8_t* DibImage_rowFromTop(const DibImage* image, int y);
size_t DibImage_blockSize(const DibImage* image);
uint8_t* DibImage_palette(DibImage* image);  // the first entry (blue, green, red, alpha)
// The palette entry as 0xAARRGGBB; an index at or past the palette count reads as 0.
uint32_t DibImage_paletteEntry(const DibImage* image, uint32_t index);

// ---- copies, blit and rescale ------------------------------------------------------------------

DibImage* DibImage_clone(const DibImage* image);  // a byte copy of the block
// A new image of the rectangle's size (null: the whole image) with the same depth and palette,
// filled by DibImage_blit from (left, top). Null for an empty rectangle.
DibImage* DibImage_crop(const DibImage* image, const RECT* rect);
// Copies the source rectangle (srcLeft, srcTop)-(srcRight, srcBottom) to (dstX, dstY). The
// rectangle is clipped to both images (a negative position moves the other side's edge by the
// same amount). Equal depths of 8 bits or more copy bytes; 24 bits into 32 set alpha 255; every
// other pairing copies nothing.
void DibImage_blit(DibImage* dst, int dstX, int dstY, int srcRight, int srcBottom,
                   const DibImage* src, int srcLeft, int srcTop);
// Resamples src into the whole of dst by box averaging (shrinking averages, enlarging repeats);
// both 24 or both 32 bits, else nothing happens.
void DibImage_scaleInto(DibImage* dst, const DibImage* src);
// A new 32-bit image: palette depths take their entries (the fourth byte becomes alpha; an
// index past the palette reads as 0), 24 bits get alpha 255, 32 bits are cloned, other depths
// give the zero-filled image.
DibImage* DibImage_to32(const DibImage* image);
// 32 bits only: every pixel of alpha 0 takes the mean colour of the half-transparent pixels
// (alpha 1..254), else of the opaque ones, else 0, keeping alpha 0.
void DibImage_fillTransparent(DibImage* image);

// ---- views ----------------------------------------------------------------------------------

// Any pixel buffer as the filters and texture copies read it.
struct DibView {
  int width = 0;
  int height = 0;
  int bpp = 0;
  int stride = 0;
  int bottomUp = 1;                 // 1: the first stored row is the bottom row
  const uint8_t* palette = nullptr;  // null above 8 bits or without entries
  int paletteCount = 0;
  uint8_t* pixels = nullptr;         // the first stored row
  uint8_t** rows = nullptr;          // top row first; only DibImage_getRowView fills it
};

void DibImage_getView(DibImage* image, DibView* view);
// Also allocates the row-pointer array; false (rows null) when memory runs out.
bool DibImage_getRowView(DibImage* image, DibView* view);
void DibView_freeRows(DibView* view);
// Row y from the top, honouring the bottom-up flag.
uint8_t* DibView_row(const DibView* view, int y);

// ---- filters ----------------------------------------------------------------------------------

// The 256 entries (blue, green, red, fourth byte untouched) of a luminance ramp of one hue and
// saturation: from 0 to 2L when L < 128, else from 2L - 255 to 255. hls: hue, luminance,
// saturation bytes.
void DibImage_buildLuminanceRamp(uint8_t* table, const uint8_t* hls);
// The colourise filter's ramp for a colour 0x00BBGGRR (red in the low byte).
void ColorFilter_buildGradient(uint8_t* table, uint32_t colour);
// Moves each pixel of the rectangle (null: whole view) toward the ramp entry of its luminance
// by strength / 255. 24 and 32 bits; strength 0 does nothing.
void DibImage_tint(DibView* view, const RECT* rect, uint32_t colour, int strength);
// c + amount x (255 - 2c) / 255 per channel: 24 and 32 bits within the rectangle (null: whole
// view); at 2, 4 and 8 bits the palette entries instead. Amount 0 does nothing.
void DibImage_invert(DibView* view, const RECT* rect, int amount);
// A palette's entries inverted in place (the palette depths of DibImage_invert).
void DibImage_invertPalette(uint8_t* palette, int count, int amount);
// Gaussian blur of image (rows needed in both views, same size, 24 or 32 bits): a horizontal
// pass into scratch, a vertical one back. Sigma <= 0 or not finite leaves the image as it is;
// sigma above 64 is taken as 64.
void DibImage_gaussianBlur(DibView* scratch, DibView* image, float sigma);
// The weights the blur uses for a sigma (scaled by 1024); 0 taps for a sigma it refuses.
int DibImage_blurWeights(float sigma, int* weights, int capacity);
