// The DIB image record: one C-heap block holding a 40-byte BITMAPINFOHEADER (height positive,
// rows bottom-up), the palette (blue, green, red, alpha entries), then the pixel rows padded to
// 4 bytes. 32-bit pixels are blue, green, red and straight alpha; 24-bit pixels blue, green,
// red. Only what the captures need lives here so far: creation, layout queries and freeing;
// the image files are read and written by the resource group.
#pragma once
#include <cstddef>
#include <cstdint>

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

// A zero-filled image; 2^bpp palette entries at 8 bits or fewer. Null for bad sizes or no memory.
DibImage* DibImage_create(int bpp, int width, int height);
void DibImage_free(DibImage* image);
uint32_t DibImage_stride(const DibImage* image);  // ((bpp x width + 31) / 32) x 4
uint8_t* DibImage_pixels(DibImage* image);        // the bottom row
// Row y counted from the top (stored row height - 1 - y).
uint8_t* DibImage_rowFromTop(DibImage* image, int y);
size_t DibImage_blockSize(const DibImage* image);
