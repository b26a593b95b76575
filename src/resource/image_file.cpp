// Image files. Sections: kinds and names; loading and headers; BMP; cursors and animated
// cursors; deep-zoom descriptors; decoding bytes in memory. PNG and WebP are in
// image_codecs.cpp.
#include "resource/image_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/path.h"
#include "format/csv.h"
#include "platform/debug_log.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"

// ---- kinds and names ------------------------------------------------------------------------------

namespace {

struct KindRow {
  const char16_t* extension;
  int kind;
};
// One lower-case spelling per extension is enough, because ImageFile_kind compares without regard
// to case. Several spellings may share a kind, as jpg and jpeg do.
constexpr KindRow kKinds[] = {
    {u"dzi", IMAGE_KIND_DZI},  {u"webp", IMAGE_KIND_WEBP}, {u"png", IMAGE_KIND_PNG},
    {u"bmp", IMAGE_KIND_BMP},  {u"jpg", IMAGE_KIND_JPEG},  {u"jpeg", IMAGE_KIND_JPEG},
    {u"mgf", IMAGE_KIND_MGF},  {u"cur", IMAGE_KIND_CUR},   {u"ani", IMAGE_KIND_ANI},
    {u"svg", IMAGE_KIND_SVG},
};

// The name before its first ',' and the decimal index after it (0 without one).
std::u16string splitIndex(const char16_t* name, int* index) {
  // A null name becomes an empty path, so the callers need no check of their own before splitting.
  std::u16string path = name ? name : u"";
  *index = 0;
  size_t comma = path.find(u',');
  if (comma == std::u16string::npos) return path;
  // p points into path's own buffer, so the string may only be cut after the number has been read.
  const char16_t* p = path.c_str() + comma + 1;
  bool negative = *p == u'-';
  if (negative) p++;
  long value = 0;
  // Parsing stops at the first character that is not a digit, the terminator included, or once the
  // value reaches 1000000. The largest result is 9999999 (999999 * 10 + 9), which fits an int.
  // "a.cur,-1" gives "a.cur" and -1; "a.ani,12x" gives 12.
  for (; *p >= u'0' && *p <= u'9' && value < 1000000; p++) value = value * 10 + (*p - u'0');
  *index = int(negative ? -value : value);
  path.resize(comma);
  return path;
}

// These four helpers work byte by byte in little-endian order, so the fields of a file header can
// be read or written at any alignment.
uint16_t u16at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void putU16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void putU32(uint8_t* p, uint32_t v) { putU16(p, v); putU16(p + 2, v >> 16); }

// A short read counts as failure, so callers do not go on with a partly filled buffer.
bool readExact(StreamIO* s, void* buffer, int count) { return StreamIO_ReadFull(s, buffer, count) == count; }

// The bytes from the stream's position to its end; -1 when the stream cannot tell. A decoder
// asks before it allocates for what a header declares, so a short file cannot make it allocate
// more than it holds.
int64_t bytesLeft(StreamIO* s) {
  if (!s->cls->seek || !s->cls->tell) return -1;  // a forward-only stream cannot look ahead
  int at = StreamIO_Tell(s);
  if (at < 0 || StreamIO_Seek(s, 0, 2) != 0) return -1;
  int end = StreamIO_Tell(s);
  // The old position is restored before the answer is given, because the callers go on reading
  // from there. They take -1 as "unknown" and then rely on readExact to notice a short file.
  if (StreamIO_Seek(s, at, 0) != 0 || end < at) return -1;
  return int64_t(end) - at;
}

}  // namespace

// Expects the name with its ",N" already cut, as the loaders here pass it, since the table holds
// bare extensions. A name without an extension and one not in the table both give IMAGE_KIND_NONE.
int ImageFile_kind(const char16_t* name) {
  const char16_t* ext = Path_GetExtension(name);
  if (!ext) return IMAGE_KIND_NONE;
  for (const KindRow& row : kKinds)
    if (ResourceKey_equalNoCase(ext, row.extension)) return row.kind;
  return IMAGE_KIND_NONE;
}

StreamIO* ImageFile_open(const char16_t* name, int* index) {
  // Stands in when the caller passes a null index, as splitIndex writes through its pointer
  // without a test.
  int unused = 0;
  std::u16string path = splitIndex(name, index ? index : &unused);
  return StreamIO_OpenFile(path.c_str());
}

// ---- loading and headers ------------------------------------------------------------------------

static DibImage* decodeStream(int kind, StreamIO* s, int index) {
  // The index matters only to the cursor kinds. A deep-zoom descriptor falls to the default and
  // gives null, because its tiles are found relative to a file name and a stream has none;
  // DibImage_load handles that kind before it gets here.
  switch (kind) {
    case IMAGE_KIND_WEBP: return Webp_decodeImage(s);
    case IMAGE_KIND_PNG:
    case IMAGE_KIND_MGF: return Png_read(s);
    case IMAGE_KIND_BMP: return Bmp_read(s);
    case IMAGE_KIND_CUR: return Cursor_read(s, index);
    case IMAGE_KIND_ANI: return Ani_read(s, index);
    default: return nullptr;
  }
}

DibImage* DibImage_load(const char16_t* name) {
  int index = 0;
  std::u16string path = splitIndex(name, &index);
  int kind = ImageFile_kind(path.c_str());
  if (kind == IMAGE_KIND_DZI) return DziImage_loadDib(name);
  // Kinds without a decoder are turned away before the file is opened, so they produce no log line
  // either.
  if (kind == IMAGE_KIND_NONE || kind == IMAGE_KIND_JPEG || kind == IMAGE_KIND_SVG) return nullptr;
  // Takes the full name, not path: ImageFile_open splits it again and stores the same index.
  StreamIO* s = ImageFile_open(name, &index);
  if (!s) return nullptr;
  DibImage* image = decodeStream(kind, s, index);
  StreamIO_Close(s);
  if (!image) DebugLog(u"! DibImage_load: %s gave no image\n", name);
  return image;
}

int DibImage_readInfo(const char16_t* name, BitmapInfoHeader* header) {
  // Cleared before anything can fail, so the early returns leave a zeroed header as well.
  std::memset(header, 0, sizeof(*header));
  int index = 0;
  std::u16string path = splitIndex(name, &index);
  int kind = ImageFile_kind(path.c_str());
  // IMAGE_KIND_NONE is let through on purpose of the switch below, whose default reads it as a
  // BMP; a bitmap with an unknown extension can therefore still report its size.
  if (kind != IMAGE_KIND_NONE && kind != IMAGE_KIND_BMP && kind != IMAGE_KIND_PNG &&
      kind != IMAGE_KIND_MGF && kind != IMAGE_KIND_CUR && kind != IMAGE_KIND_ANI)
    return 0;
  StreamIO* s = StreamIO_OpenFile(path.c_str());
  if (!s) return 0;
  int ok = 0;
  switch (kind) {
    case IMAGE_KIND_PNG:
    case IMAGE_KIND_MGF: ok = Png_readInfo(s, header); break;
    case IMAGE_KIND_CUR: ok = Cursor_readInfo(s, index, header); break;
    case IMAGE_KIND_ANI: ok = Ani_readInfo(s, index, header); break;
    default: ok = DibImage_readBmpHeader(s, header); break;
  }
  StreamIO_Close(s);
  // A reader can fail after it has filled part of the header, for instance on a short file, so the
  // header is cleared again.
  if (!ok) std::memset(header, 0, sizeof(*header));
  return ok;
}

int DibImage_getFileSize(const char16_t* name, int* width, int* height) {
  BitmapInfoHeader h;
  int ok = DibImage_readInfo(name, &h);
  *width = ok ? h.biWidth : 0;
  *height = ok ? h.biHeight : 0;
  return ok;
}

// ---- BMP --------------------------------------------------------------------------------------

int DibImage_readBmpHeader(StreamIO* stream, BitmapInfoHeader* header) {
  uint8_t file[14];
  // 0x4D42 is "BM" read as a little-endian word: 0x42 first, then 0x4D. Beyond this mark and the
  // length of both headers nothing is checked here; the size checks are in Bmp_read.
  if (!readExact(stream, file, 14) || u16at(file) != 0x4D42) return 0;
  return readExact(stream, header, 40) ? 1 : 0;
}

// The file's bytes after its 14-byte header are the image block. The header must describe a
// block the record accepts (40-byte header, planes 1, no compression, a bottom-up size within
// the limits) whose rows the file really holds; the palette count decides where the rows
// begin, as in the record.
DibImage* Bmp_read(StreamIO* stream) {
  uint8_t file[14];
  BitmapInfoHeader h;
  if (!readExact(stream, file, 14) || u16at(file) != 0x4D42) return nullptr;
  if (!readExact(stream, &h, 40)) return nullptr;
  uint32_t fileSize = u32at(file + 2);
  if (h.biSize != 40 || h.biPlanes != 1 || h.biCompression != 0) {
    DebugLog(u"! Bmp_read: unsupported header\n");
    return nullptr;
  }
  // The size of the whole block: 40-byte header, palette and rows. Zero means the record refuses
  // these dimensions.
  uint64_t needed = DibImage_blockSizeFor(h.biBitCount, h.biWidth, h.biHeight, h.biClrUsed);
  int64_t left = bytesLeft(stream);
  // The test for less than 14 comes first so that the unsigned subtraction cannot wrap. A 2 x 2
  // image of 24 bits has 8-byte rows, so it needs 40 + 16 = 56 bytes: the declared file size must
  // be at least 70, and 16 bytes must remain, since both headers are already read.
  if (!needed || fileSize < 14 || needed > uint64_t(fileSize) - 14 || (left >= 0 && needed - 40 > uint64_t(left))) {
    DebugLog(u"! Bmp_read: sizes do not fit the file\n");
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(needed)));
  if (!block) return nullptr;
  // Recomputed, so the value in the file has no effect. With 256 colours and 4 x 4 pixels of 8
  // bits, 1080 - 40 - 1024 leaves 16.
  h.biSizeImage = uint32_t(needed - 40 - 4ull * h.biClrUsed);
  std::memcpy(block, &h, 40);
  // The stream stands at byte 54, right after the headers, and palette and rows are read in one
  // piece from there. The pixel offset stored in the file header is not consulted.
  if (!readExact(stream, block + 40, int(needed - 40))) {
    std::free(block);
    return nullptr;
  }
  // The allocated block is itself the image, with no copy made; it passes to the caller.
  return reinterpret_cast<DibImage*>(block);
}

int DibImage_writeBmp(const DibImage* image, StreamIO* stream) {
  if (!image || !stream) return 0;
  uint32_t palette = 4 * image->header.biClrUsed;
  size_t block = DibImage_blockSize(image);
  uint8_t file[14] = {'B', 'M'};
  putU32(file + 2, uint32_t(14 + block));
  // Where the rows begin: 14 + 40 bytes of headers, then 4 bytes per palette entry, so 1078 with
  // 256 colours. The bytes of the file header not set here stay zero.
  putU32(file + 10, 54 + palette);
  if (StreamIO_Write(stream, file, 14) != 14) return 0;
  return StreamIO_Write(stream, image, int(block)) == int(block) ? 1 : 0;
}

// ---- cursors and animated cursors ---------------------------------------------------------------

namespace {

// One directory entry. Width and height are single bytes in the file, so they lie in 0 to 255;
// offset counts from the start of the cursor data, not of the stream.
struct CursorEntry {
  int width, height;
  uint32_t bytes, offset;
};

// The directory is a 6-byte head followed by 16-byte entries, so entry 2 starts at base + 38. A
// base other than 0 occurs when the cursor is embedded, as in an animated cursor.
bool readEntry(StreamIO* s, int base, int index, CursorEntry* e) {
  uint8_t raw[16];
  if (StreamIO_Seek(s, base + 6 + 16 * index, 0) != 0 || !readExact(s, raw, 16)) return false;
  e->width = raw[0];
  e->height = raw[1];
  e->bytes = u32at(raw + 8);
  e->offset = u32at(raw + 12);
  return true;
}

// On success the stream stands just after the info header, where the palette begins; Cursor_read
// depends on that.
bool readEntryHeader(StreamIO* s, int base, const CursorEntry& e, BitmapInfoHeader* h) {
  // Keeps base + offset within an int. The subtraction itself is fine because openEntry makes base
  // at least 0.
  if (e.offset > uint32_t(INT_MAX - base)) return false;
  return StreamIO_Seek(s, base + int(e.offset), 0) == 0 && readExact(s, h, 40);
}

// The directory head; the count, or -1 when it is not a cursor file.
int readDirectory(StreamIO* s) {
  uint8_t head[6];
  // The second word is the file type, and 2 means cursor; an icon file, which has 1 there, is
  // refused.
  if (!readExact(s, head, 6) || u16at(head + 2) != 2) return -1;
  return u16at(head + 4);
}

// The first entry of the greatest depth; -1 when no entry can be read.
int pickEntry(StreamIO* s, int base, int count) {
  int best = -1, bestBits = -1;
  for (int i = 0; i < count; i++) {
    CursorEntry e;
    BitmapInfoHeader h;
    if (!readEntry(s, base, i, &e) || !readEntryHeader(s, base, e, &h)) continue;
    // Strictly greater, so the first of equal depths wins: depths 4, 32, 32 give entry 1.
    // Unreadable entries are passed over.
    if (int(h.biBitCount) > bestBits) {
      best = i;
      bestBits = h.biBitCount;
    }
  }
  return best;
}

// Steps 1 to 3 of a cursor read: the chosen entry and its info header.
bool openEntry(StreamIO* s, int index, int* base, CursorEntry* e, BitmapInfoHeader* h) {
  *base = StreamIO_Tell(s);
  // A stream that cannot tell its position is taken to start at 0.
  if (*base < 0) *base = 0;
  int count = readDirectory(s);
  if (count < 0) return false;
  // Only -1 asks for a choice; other negative numbers fail the range test below, as does the -1
  // that pickEntry returns when it finds nothing.
  if (index == -1) index = pickEntry(s, *base, count);
  if (index < 0 || index >= count) return false;
  // Read again even after pickEntry, whose scan leaves the stream at whichever entry it tried
  // last.
  return readEntry(s, *base, index, e) && readEntryHeader(s, *base, *e, h);
}

// A colour count of 0 stands for the full palette of the depth, so 16 entries at 4 bits. Above 8
// bits the pixels hold their colours directly and no palette is expected.
uint32_t paletteCountOf(const BitmapInfoHeader& h) {
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
}

}  // namespace

// The colour and mask rows are sized from the info header and the entry's size (the entry's
// byte count is not trusted); an entry wider than its rows is refused.
DibImage* Cursor_read(StreamIO* stream, int index) {
  int base;
  CursorEntry e;
  BitmapInfoHeader h;
  if (!openEntry(stream, index, &base, &e, &h)) return nullptr;
  int bpp = h.biBitCount;
  uint32_t colours = paletteCountOf(h);
  // The limit of 256 colours keeps the palette read below inside its fixed array.
  if (colours > 256 || h.biWidth < e.width || h.biWidth > kDibMaxSide || e.width == 0 || e.height == 0) {
    DebugLog(u"! Cursor_read: bad entry\n");
    return nullptr;
  }
  uint8_t palette[256 * 4] = {};
  if (!readExact(stream, palette, int(colours * 4))) return nullptr;
  uint64_t colourStride = DibImage_strideFor(bpp, h.biWidth);
  uint64_t maskStride = DibImage_strideFor(1, h.biWidth);
  // Rows are counted by the entry's height, because the info header's height in a cursor covers
  // colour and mask rows together. 32-bit pixels bring their own alpha, so no mask is required for
  // them. A 32 x 32 entry of 4 bits needs (16 + 4) * 32 = 640 bytes.
  uint64_t needed = (colourStride + (bpp == 32 ? 0 : maskStride)) * uint64_t(e.height);
  int64_t left = bytesLeft(stream);
  if (needed > kDibMaxBlock || (left >= 0 && needed > uint64_t(left))) {
    DebugLog(u"! Cursor_read: the entry's rows need %lld bytes, the file holds %lld\n", static_cast<long long>(needed),
             static_cast<long long>(left));
    return nullptr;
  }
  std::vector<uint8_t> data(static_cast<size_t>(needed));
  if (!readExact(stream, data.data(), int(needed))) return nullptr;
  DibImage* image = DibImage_create(32, e.width, e.height);
  if (!image) return nullptr;
  const uint8_t* maskRows = data.data() + colourStride * uint64_t(e.height);
  // A pixel may name a colour beyond a shortened palette, such as 5 when only 2 are stored; it
  // then reads as black instead of past the stored entries.
  auto entry = [&](uint32_t i) -> const uint8_t* {
    static const uint8_t zero[4] = {};
    return i < colours ? palette + 4 * i : zero;
  };
  // Rows are copied in file order without a flip, as cursor rows and the image's rows both run
  // bottom-up.
  for (int r = 0; r < e.height; r++) {
    const uint8_t* c = data.data() + colourStride * uint64_t(r);
    const uint8_t* m = maskRows + maskStride * uint64_t(r);
    uint8_t* d = DibImage_pixels(image) + size_t(r) * DibImage_stride(image);
    for (int x = 0; x < e.width; x++, d += 4) {
      const uint8_t* bgr;
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. At 4 bits, likewise,
        // an even x takes the high half of the byte.
        case 1: bgr = entry((c[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: bgr = entry((c[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
        case 8: bgr = entry(c[x]); break;
        case 24: bgr = c + 3 * x; break;
        // Copies the alpha along with the colour and goes straight to the next pixel, so the mask
        // is not read at this depth. The loop's own step still advances d.
        case 32: std::memcpy(d, c + 4 * x, 4); continue;
        default: continue;
      }
      d[0] = bgr[0];
      d[1] = bgr[1];
      d[2] = bgr[2];
      // A set mask bit means transparent, a clear one opaque.
      d[3] = ((m[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
    }
  }
  return image;
}

int Cursor_readInfo(StreamIO* stream, int index, BitmapInfoHeader* header) {
  int base;
  CursorEntry e;
  if (!openEntry(stream, index, &base, &e, header)) return 0;
  // Replaces the info header's size with the entry's, since the header's height includes the mask
  // rows. The other fields stay as read.
  header->biWidth = e.width;
  header->biHeight = e.height;
  return 1;
}

// Moves the stream to the data of the frame-th icon chunk of an ACON file.
static bool findAniFrame(StreamIO* s, int frame) {
  // Each search narrows the next: the RIFF form ACON, then its LIST of type fram, then the icon
  // chunk by number. The size found at one level limits the search in the following one, clamped
  // to what an int can hold.
  uint32_t size = 0, list = 0;
  if (frame < 0 || !Riff_FindChunk(s, Riff_Id('R', 'I', 'F', 'F'), Riff_Id('A', 'C', 'O', 'N'), INT_MAX, &size))
    return false;
  if (!Riff_FindChunk(s, Riff_Id('L', 'I', 'S', 'T'), Riff_Id('f', 'r', 'a', 'm'), int(std::min<uint32_t>(size, INT_MAX)), &list))
    return false;
  return Riff_FindNthChunk(s, Riff_Id('i', 'c', 'o', 'n'), frame, int(std::min<uint32_t>(list, INT_MAX))) != 0;
}

DibImage* Ani_read(StreamIO* stream, int frame) {
  // Each frame is a complete cursor file, and Cursor_read takes the position findAniFrame leaves
  // as its base. The number in the name selects the frame; within it, -1 selects the deepest
  // entry.
  return findAniFrame(stream, frame) ? Cursor_read(stream, -1) : nullptr;
}

int Ani_readInfo(StreamIO* stream, int frame, BitmapInfoHeader* header) {
  return findAniFrame(stream, frame) ? Cursor_readInfo(stream, -1, header) : 0;
}

// ---- deep-zoom descriptors ----------------------------------------------------------------------

DibImage* DziImage_loadDib(const char16_t* name) {
  // Cells are addressed as column, then row. Row 0 starts with the word "dzi", row 1 holds width
  // and height in pixels, row 3 the number of tile columns and rows, and the tile names start at
  // row 4.
  CsvTable* table = CSV_Load(name);
  if (!ResourceKey_equalNoCase(CsvTable_RefString(table, 0, 0), u"dzi")) {
    CSV_Free(table);
    return nullptr;
  }
  int width = CsvTable_GetNumber(table, 0, 1), height = CsvTable_GetNumber(table, 1, 1);
  DibImage* image = DibImage_create(32, width, height);
  if (!image) {
    // Too large a picture stays drawable through the deep-zoom type, tile by tile.
    DebugLog(u"! DziImage_loadDib: %d x %d refused in %s\n", width, height, name);
    CSV_Free(table);
    return nullptr;
  }
  int columns = CsvTable_GetNumber(table, 0, 3), rows = CsvTable_GetNumber(table, 1, 3);
  // Cells past the table read as "" and are skipped: walk only the cells the table holds.
  for (int r = 0; r < rows && 4 + r < CsvTable_GetCount(table); r++) {
    int cells = int(table->rows[size_t(4 + r)].size());
    for (int c = 0; c < columns && c < cells; c++) {
      const char16_t* tile = CsvTable_RefString(table, c, 4 + r);
      // An empty cell, or a tile found under neither extension, is skipped and the rest of the
      // picture is still built.
      if (!*tile) continue;
      std::u16string path = HrefPath_resolve(name, (u".\\tex\\" + std::u16string(tile) + u".png").c_str());
      if (!File_Exists(path.c_str())) {
        path = HrefPath_resolve(name, (u".\\tex\\" + std::u16string(tile) + u".webp").c_str());
        if (!File_Exists(path.c_str())) continue;
      }
      Resource* res = DibRes_open(path.c_str());
      if (!res) continue;
      // Tiles lie on a 256-pixel grid, so column 2 of row 1 lands at (512, 256). The pixels have
      // to be copied before the release below, which gives up this function's hold on the tile.
      DibImage_blit(image, c * 256, r * 256, 256, 256, static_cast<const DibImage*>(Resource_data(res)), 0, 0);
      Resource_release(res);
    }
  }
  CSV_Free(table);
  return image;
}

// ---- decoding bytes in memory -------------------------------------------------------------------

namespace {

// The state behind a memory stream. It borrows the bytes without owning them, and position stays
// within 0 to size.
struct ByteView {
  const uint8_t* bytes;
  int size;
  int position;
};

// Near the end it delivers what is left, and at the end 0, so readExact sees truncated data as a
// short read.
int viewRead(void* o, void* buffer, int count) {
  auto* v = static_cast<ByteView*>(o);
  if (count <= 0 || v->position >= v->size) return 0;
  count = std::min(count, v->size - v->position);
  std::memcpy(buffer, v->bytes + v->position, size_t(count));
  v->position += count;
  return count;
}

int viewGetc(void* o) {
  auto* v = static_cast<ByteView*>(o);
  return v->position < v->size ? v->bytes[v->position++] : -1;
}

int viewTell(void* o) { return static_cast<ByteView*>(o)->position; }

int viewSeek(void* o, int offset, int whence) {
  auto* v = static_cast<ByteView*>(o);
  // Computed in 64 bits so that position or size plus offset cannot overflow. The position just
  // past the last byte is allowed, which bytesLeft needs to measure the data; a refused seek
  // leaves the position alone.
  int64_t target = whence == 0 ? offset : whence == 1 ? int64_t(v->position) + offset : int64_t(v->size) + offset;
  if (target < 0 || target > v->size) return -1;
  v->position = int(target);
  return 0;
}

// One table serves all memory streams. It is filled once, on first use, which the language makes
// thread-safe, and is constant afterwards; what changes during a read is in the ByteView.
const StreamIOClass& byteViewClass() {
  static const StreamIOClass cls = [] {
    StreamIOClass c;
    c.getc = viewGetc;
    c.read = viewRead;
    c.tell = viewTell;
    c.seek = viewSeek;
    return c;
  }();
  return cls;
}

}  // namespace

DibImage* ImageFile_decodeMemory(int kind, const void* bytes, int size, int index) {
  if (!bytes || size < 0) return nullptr;
  // View and stream live on this call's stack and the bytes stay the caller's, which is enough
  // because the decoders finish reading before they return and put the pixels in the image's own
  // memory.
  ByteView view{static_cast<const uint8_t*>(bytes), size, 0};
  StreamIO stream{&view, &byteViewClass(), 1};
  return decodeStream(kind, &stream, index);
}
