// The PNG ("mgf" too) and WebP decoders of image_file.h.
//
// libpng reports errors by a long jump back into the function that armed it. That function,
// pngDecode, holds no C++ object with a destructor: everything it must free on an error is a
// plain pointer it frees itself after the jump, and the read callback catches whatever the
// stream might throw and hands it to libpng as an error, so no exception unwinds through the
// library's frames.
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "resource/image_file.h"
#include "stream/stream_io.h"

// ---- PNG --------------------------------------------------------------------------------------

namespace {

void pngError(png_structp png, png_const_charp message) {
  DebugLogA("%s\n", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp message) { DebugLogA("%s\n", message); }

void pngRead(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<StreamIO*>(png_get_io_ptr(png));
  int got = -1;
  try {
    got = length > size_t(INT32_MAX) ? -1 : StreamIO_ReadFull(stream, data, int(length));
  } catch (...) {
    got = -1;
  }
  if (got != int(length)) png_error(png, "PNG: read error");
}

// Bits per pixel of the record for a PNG (after the transformations pngDecode asks for); 0
// for what is not decoded (grey of 1 to 8 bits).
int recordBits(int depth, int colourType) {
  if (depth == 16) return colourType == PNG_COLOR_TYPE_RGB ? 24 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 32 : 16;
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3 * depth;
    case PNG_COLOR_TYPE_PALETTE: return depth;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2 * depth;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4 * depth;
    default: return 0;
  }
}

// Decodes the image (or, with header set, reads only the header into it). The first eight
// bytes are skipped unread, so the "VarneGF\0" signature of an effect texture passes too.
DibImage* pngDecode(StreamIO* stream, BitmapInfoHeader* header, int* infoOk) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  DibImage* volatile image = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    DibImage_free(image);
    return nullptr;
  }
  png_set_read_fn(png, stream, pngRead);
  if (StreamIO_Seek(stream, 8, 0) != 0) png_error(png, "PNG: too short");
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_set_bgr(png);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  int bpp = recordBits(depth, colourType);
  if (!header && !DibImage_sizeAccepted(width, height)) {
    char message[96];
    std::snprintf(message, sizeof message, "PNG: %u x %u pixels refused (at most %lld)", unsigned(width),
                  unsigned(height), static_cast<long long>(kDibMaxPixels));
    png_error(png, message);
  }
  if (header) {
    DibImage_initHeader(header, bpp ? bpp : depth, int(width), int(height));
    *infoOk = 1;
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  if (bpp == 0) png_error(png, "PNG: grey images are not decoded");
  // Samples of 16 bits fit the record only for plain grey; colour and grey-with-alpha go to 8.
  if (depth == 16 && colourType != PNG_COLOR_TYPE_GRAY) png_set_strip_16(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_colorp palette = nullptr;
  int paletteCount = 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &palette, &paletteCount);
  image = DibImage_createWithPalette(bpp, int(width), int(height), uint32_t(paletteCount));
  if (!image) png_error(png, "PNG: size refused");
  if (paletteCount) {
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
    uint8_t* entries = DibImage_palette(image);
    for (int i = 0; i < paletteCount; i++) {
      entries[4 * i] = palette[i].blue;
      entries[4 * i + 1] = palette[i].green;
      entries[4 * i + 2] = palette[i].red;
      entries[4 * i + 3] = i < alphaCount ? alpha[i] : 255;
    }
  }
  if (png_get_rowbytes(png, info) > DibImage_stride(image)) png_error(png, "PNG: row size");
  if (passes > 1) {
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "PNG: no memory");
    for (png_uint_32 r = 0; r < height; r++) rows[r] = DibImage_rowFromTop(image, int(r));
    png_read_image(png, rows);
  } else {
    png_bytep batch[16];
    for (png_uint_32 r = 0; r < height;) {
      png_uint_32 n = height - r < 16 ? height - r : 16;
      for (png_uint_32 i = 0; i < n; i++) batch[i] = DibImage_rowFromTop(image, int(r + i));
      png_read_rows(png, batch, nullptr, n);
      r += n;
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return image;
}

}  // namespace

DibImage* Png_read(StreamIO* stream) {
  if (!stream) return nullptr;
  return pngDecode(stream, nullptr, nullptr);
}

int Png_readInfo(StreamIO* stream, BitmapInfoHeader* header) {
  if (!stream || !header) return 0;
  int ok = 0;
  pngDecode(stream, header, &ok);
  return ok;
}

// ---- WebP -------------------------------------------------------------------------------------

// The stream is read whole into memory, then decoded in one call straight into the image's
// rows (flipped, since the record is bottom-up).
DibImage* Webp_decodeImage(StreamIO* stream) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    DebugLog(u"WebP error : library version mismatch.\n");
    return nullptr;
  }
  uint32_t t0 = Timer_GetTime();
  StreamIO_Seek(stream, 0, 2);
  int size = StreamIO_Tell(stream);
  StreamIO_Seek(stream, 0, 0);
  if (size <= 0) {
    DebugLog(u"WebP error : decoding failed.\n");
    return nullptr;
  }
  auto* data = static_cast<uint8_t*>(std::malloc(size_t(size)));
  if (!data) return nullptr;
  if (StreamIO_ReadFull(stream, data, size) != size) {
    DebugLog(u"WebP error : decoding failed.\n");
    std::free(data);
    return nullptr;
  }
  uint32_t t1 = Timer_GetTime();
  DibImage* image = nullptr;
  if (WebPGetFeatures(data, size_t(size), &config.input) == VP8_STATUS_OK) {
    if (DibImage_sizeAccepted(config.input.width, config.input.height))
      image = DibImage_create(32, config.input.width, config.input.height);
    else
      DebugLog(u"WebP: %d x %d pixels refused (at most %lld)\n", config.input.width, config.input.height,
               static_cast<long long>(kDibMaxPixels));
  }
  if (image) {
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = DibImage_pixels(image);
    config.output.u.RGBA.stride = int(DibImage_stride(image));
    config.output.u.RGBA.size = DibImage_stride(image) * size_t(image->header.biHeight);
    config.options.flip = 1;
    if (WebPDecode(data, size_t(size), &config) != VP8_STATUS_OK) {
      DibImage_free(image);
      image = nullptr;
    }
    WebPFreeDecBuffer(&config.output);
  }
  std::free(data);
  if (!image) {
    DebugLog(u"WebP error : decoding failed.\n");
    return nullptr;
  }
  uint32_t t2 = Timer_GetTime();
  DebugLog(u"webp decode: %d (%d, %d, %d)\n", int(t2 - t0), int(t1 - t0), int(t2 - t1), 0);
  return image;
}
