// Image files: the DibImage functions that read and write files, and the decoders behind them
// (BMP read and write, PNG and the "mgf" effect texture through libpng, WebP through libwebp,
// Windows cursors and animated cursors, deep-zoom descriptors whose tiles are pasted into one
// image). Every decoder builds its image through DibImage_create, so a damaged file cannot ask
// for more than the record accepts, and reads only the bytes the stream holds.
//
// Names are paths for the stream manager (archives included), optionally followed by ",N": the
// entry of a cursor or the frame of an animated cursor (0 when absent, -1 the deepest entry).
//
// Decoding runs on the loader threads as well as the main thread: nothing here keeps shared
// state.
#pragma once
#include <cstdint>

#include "base/dib_image.h"

struct StreamIO;

// Kinds by extension (any case); 0 for none or an unknown one.
enum ImageFileKind : int {
  IMAGE_KIND_NONE = 0,
  IMAGE_KIND_BMP = 1,
  IMAGE_KIND_PNG = 2,
  IMAGE_KIND_JPEG = 3,
  IMAGE_KIND_MGF = 4,
  IMAGE_KIND_CUR = 5,
  IMAGE_KIND_ANI = 6,
  IMAGE_KIND_SVG = 7,
  IMAGE_KIND_WEBP = 9,
  IMAGE_KIND_DZI = 10,
};

int ImageFile_kind(const char16_t* name);
// Opens the name cut at its first ',' with the stream class FILE; *index gets the number after
// the comma (0 without one). Null when it cannot be opened.
StreamIO* ImageFile_open(const char16_t* name, int* index);

// A new image of the file, or null. JPEG, SVG and unknown kinds load nothing here.
DibImage* DibImage_load(const char16_t* name);
// Width and height at least (the BMP header for kinds 0 and 1, the PNG header, the cursor
// entry); 0 and a zeroed header when the kind has none or the file cannot be read.
int DibImage_readInfo(const char16_t* name, BitmapInfoHeader* header);
int DibImage_getFileSize(const char16_t* name, int* width, int* height);
// The 14-byte file header ("BM" required) and the 40-byte info header from the stream.
int DibImage_readBmpHeader(StreamIO* stream, BitmapInfoHeader* header);
// Writes a BMP file (file header, then the image block unchanged). 1 when every byte went out.
int DibImage_writeBmp(const DibImage* image, StreamIO* stream);
// The image of a name without the resource cache: a "$bits,width,height" blank (of that
// depth), else a save file's thumbnail, a "diff.csv" composite or the image file, as 32 bits.
DibImage* DibImage_fromName(const char16_t* name);

// Decoders over an open stream.
DibImage* Bmp_read(StreamIO* stream);
DibImage* Png_read(StreamIO* stream);
int Png_readInfo(StreamIO* stream, BitmapInfoHeader* header);
DibImage* Webp_decodeImage(StreamIO* stream);
// Positions are relative to where the stream stands on entry; index -1 picks the first entry
// of the greatest depth.
DibImage* Cursor_read(StreamIO* stream, int index);
int Cursor_readInfo(StreamIO* stream, int index, BitmapInfoHeader* header);
DibImage* Ani_read(StreamIO* stream, int frame);
int Ani_readInfo(StreamIO* stream, int frame, BitmapInfoHeader* header);
// The descriptor's tiles (".\tex\NAME.png", else ".webp", beside the descriptor) pasted into
// one 32-bit image of the full size.
DibImage* DziImage_loadDib(const char16_t* name);

// Decoders over bytes in memory (the fuzz targets and benchmarks use them).
DibImage* ImageFile_decodeMemory(int kind, const void* bytes, int size, int index);
