#include "base/dib_image.h"

#include <cstdlib>
#include <cstring>

static uint32_t strideFor(int bpp, int width) {
  return static_cast<uint32_t>(((static_cast<int64_t>(bpp) * width + 31) / 32) * 4);
}

DibImage* DibImage_create(int bpp, int width, int height) {
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  uint32_t palette = bpp <= 8 ? (1u << bpp) : 0;
  uint64_t stride = strideFor(bpp, width);
  uint64_t size = 40 + 4ull * palette + stride * static_cast<uint64_t>(height);
  if (size > (1ull << 31)) return nullptr;
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (!block) return nullptr;
  DibImage* img = static_cast<DibImage*>(block);
  BitmapInfoHeader& h = img->header;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bpp);
  h.biSizeImage = static_cast<uint32_t>(stride * height);
  h.biClrUsed = palette;
  return img;
}

void DibImage_free(DibImage* image) { std::free(image); }

uint32_t DibImage_stride(const DibImage* image) {
  return strideFor(image->header.biBitCount, image->header.biWidth);
}

uint8_t* DibImage_pixels(DibImage* image) {
  return reinterpret_cast<uint8_t*>(image) + 40 + 4 * image->header.biClrUsed;
}

uint8_t* DibImage_rowFromTop(DibImage* image, int y) {
  return DibImage_pixels(image) +
         static_cast<size_t>(image->header.biHeight - 1 - y) * DibImage_stride(image);
}

size_t DibImage_blockSize(const DibImage* image) {
  return 40 + 4 * static_cast<size_t>(image->header.biClrUsed) +
         static_cast<size_t>(DibImage_stride(image)) * image->header.biHeight;
}
