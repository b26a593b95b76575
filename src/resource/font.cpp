// Fonts and drawing contexts. Sections: FreeType's lifetime and the face cache; font files;
// FreeType fonts and contexts; GDI fonts and contexts; the public calls.
#include "resource/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OPENTYPE_VALIDATE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "resource/font_list.h"
#include "stream/archive.h"
#include "stream/stream_io.h"

namespace {

using FontGuard = std::lock_guard<RecursiveLock>;

// A face opened for one face name (with its '@'), and its validated GSUB table (looked up
// once, for vertical names only).
struct FaceEntry {
  FT_Face face = nullptr;
  FT_Bytes gsub = nullptr;  // FreeType's validated copy, freed with FT_OpenType_Free
  size_t gsubSize = 0;
};

struct FreeTypeState {
  RecursiveLock lock;
  FT_Library library = nullptr;
  std::map<std::u16string, FaceEntry> faces;
};

// Never destroyed: fonts may be released by the static destructors of other modules.
FreeTypeState& ft() {
  static FreeTypeState* s = new FreeTypeState;
  return *s;
}

int verticalGlyphHook(void*, const uint8_t* gsub, size_t size, int glyph) {
  GsubTable table{gsub, size};
  return Gsub_findVerticalGlyph(&table, glyph);
}

}  // namespace

RecursiveLock& Font_lock() { return ft().lock; }

void FreeType_init() {
  FreeTypeState& s = ft();
  FontGuard g(s.lock);
  if (s.library) return;
  DebugLog(u"FreeType: init\r\n");
  FontFile_initLock();
  if (FT_Init_FreeType(&s.library)) {
    DebugLog(u"! FreeType: the library cannot start\n");
    s.library = nullptr;
    return;
  }
  // Installed vertical faces take their glyph forms through the same walker.
  GdiHooks hooks{};
  hooks.verticalGlyph = verticalGlyphHook;
  Gdi_setHooks(&hooks);
}

void FreeType_done() {
  FreeTypeState& s = ft();
  FontGuard g(s.lock);
  if (!s.library) return;
  for (auto& [name, entry] : s.faces)
    if (entry.gsub) FT_OpenType_Free(entry.face, entry.gsub);
  s.faces.clear();
  FT_Done_FreeType(s.library);  // closes the faces and their streams
  s.library = nullptr;
  Gdi_setHooks(nullptr);
}

// ---- font files ---------------------------------------------------------------------------------

// One game font file. A loose file on disk stays open for the process and FreeType reads the
// pieces it needs as it needs them, so the file is never held in memory whole; a file inside an
// archive is read whole once. A loose file changed in place meanwhile gives what it holds now (a
// shortened one gives short reads, which FreeType takes as a damaged face); the engine itself
// only ever replaces files whole.
struct FontFileData {
  int fd = -1;                 // the loose file, read with pread
  std::vector<uint8_t> bytes;  // else the whole file
  long length = 0;
  FontFileData() = default;
  FontFileData(const FontFileData&) = delete;
  FontFileData& operator=(const FontFileData&) = delete;
  ~FontFileData() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

struct FontFileCache {
  std::mutex lock;
  std::map<std::u16string, std::unique_ptr<FontFileData>> files;
};

FontFileCache& fileCache() {
  static FontFileCache* c = new FontFileCache;
  return *c;
}

// The loose file "FILE" opened for the path, as a descriptor, when that is what it opened (no
// archive holds the path) and it still has the length read through the stream; else -1.
int openLooseFile(const char16_t* path, long length) {
  if (std::u16string_view(path).find(u'|') != std::u16string_view::npos) return -1;
  int size = 0;
  StreamIO* probe = DataArchives_openMember(path, &size);
  if (!probe) return -1;
  // Archive members are windows of their archive; only a loose file starts at its own start.
  bool loose = probe->cls == StreamIO_FindClass(u"LFILE_I") && StreamIO_Tell(probe) == 0 && size == length;
  StreamIO_Close(probe);
  std::filesystem::path host;
  if (!loose || !PathResolver_Resolve(DataArchives_normalizePath(path), PathAccess::Read, &host)) return -1;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != length) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void FontFile_initLock() { fileCache(); }

FontFile* FontFile_open(const char16_t* path) {
  auto* handle = new FontFile{nullptr, 0, 0};
  if (!path) return handle;
  FontFileCache& c = fileCache();
  std::lock_guard<std::mutex> g(c.lock);
  auto found = c.files.find(path);
  if (found == c.files.end()) {
    StreamIO* stream = StreamIO_Open(path, u"FILE");
    if (!stream) return handle;
    auto data = std::make_unique<FontFileData>();
    int length = StreamIO_Seek(stream, 0, 2) == 0 ? StreamIO_Tell(stream) : -1;
    if (length > 0) data->fd = openLooseFile(path, length);
    if (data->fd >= 0) {
      data->length = length;
    } else if (length > 0 && StreamIO_Seek(stream, 0, 0) == 0) {
      data->bytes.resize(size_t(length));
      data->bytes.resize(size_t(std::max(0, StreamIO_ReadFull(stream, data->bytes.data(), length))));
      data->length = long(data->bytes.size());
    }
    StreamIO_Close(stream);
    if (data->length <= 0) return handle;
    found = c.files.emplace(path, std::move(data)).first;
  }
  handle->data = found->second.get();
  handle->length = found->second->length;
  return handle;
}

size_t FontFile_read(void* buffer, size_t elementSize, size_t count, FontFile* file) {
  if (!file || !buffer || elementSize == 0 || !file->data) return 0;
  size_t left = size_t(file->length - file->position);  // the position never passes the end
  size_t n = count > left / elementSize ? left : count * elementSize;
  const FontFileData* data = file->data;
  size_t got = 0;
  if (data->fd < 0) {
    std::memcpy(buffer, data->bytes.data() + file->position, n);
    got = n;
  }
  while (data->fd >= 0 && got < n) {
    ssize_t r = ::pread(data->fd, static_cast<uint8_t*>(buffer) + got, n - got, off_t(file->position) + off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  file->position += long(got);
  return got / elementSize;
}

int FontFile_seek(FontFile* file, long offset, int whence) {
  if (!file) return -1;
  long base = whence == 0 ? 0 : whence == 1 ? file->position : whence == 2 ? file->length : -1;
  if (base < 0) return -1;
  // A malformed face may seek anywhere: the position is kept inside the file.
  long target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : file->length;
  file->position = std::clamp(target, 0L, file->length);
  return 0;
}

long FontFile_tell(FontFile* file) { return file ? file->position : -1; }

void FontFile_close(FontFile* file) { delete file; }

void FontFile_resetForTests() {
  FontFileCache& c = fileCache();
  std::lock_guard<std::mutex> g(c.lock);
  c.files.clear();
}

// ---- FreeType fonts and contexts ----------------------------------------------------------------

namespace {

unsigned long streamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  auto* file = static_cast<FontFile*>(stream->descriptor.pointer);
  if (offset > static_cast<unsigned long>(file->length)) return count == 0 ? 1 : 0;
  FontFile_seek(file, long(offset), 0);
  if (count == 0) return 0;
  return FontFile_read(buffer, 1, count, file);
}

void streamClose(FT_Stream stream) {
  FontFile_close(static_cast<FontFile*>(stream->descriptor.pointer));
  delete stream;
}

// Opens face 0 of the game's font file through FontFile_*; null when FreeType refuses it.
FT_Face openFace(FreeTypeState& s, const std::u16string& path) {
  FontFile* file = FontFile_open(path.c_str());
  if (file->length <= 0) {
    FontFile_close(file);
    return nullptr;
  }
  auto* stream = new FT_StreamRec{};
  stream->size = static_cast<unsigned long>(file->length);
  stream->descriptor.pointer = file;
  stream->read = streamRead;
  stream->close = streamClose;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  FT_Face face = nullptr;
  if (FT_Open_Face(s.library, &args, 0, &face)) return nullptr;  // the stream was closed
  return face;
}

class FT_FONT : public VX_FONT {
public:
  FT_FONT(const char16_t* name, FaceEntry* entry, int size)
      : VX_FONT(name), entry_(entry), vertical_(name && name[0] == u'@'), size_(size) {}
  int isFreeType() const override { return 1; }

  FT_Face face() const { return entry_->face; }
  bool vertical() const { return vertical_; }
  int size() const { return size_; }
  // The glyph of a unit, loaded at the set size; false when the face cannot give it.
  bool load(char16_t ch) const {
    FT_UInt index = FT_Get_Char_Index(entry_->face, ch);
    if (vertical_ && entry_->gsub) {
      GsubTable table{entry_->gsub, entry_->gsubSize};
      index = FT_UInt(Gsub_findVerticalGlyph(&table, int(index)));
    }
    FT_Int32 flags = vertical_ ? FT_LOAD_VERTICAL_LAYOUT | FT_LOAD_NO_HINTING : FT_LOAD_NO_HINTING;
    return FT_Load_Glyph(entry_->face, index, flags) == 0;
  }
  bool setSize() const { return FT_Set_Char_Size(entry_->face, 0, FT_F26Dot6(size_) * 64, 0, 0) == 0; }
  // The advance of the loaded glyph in pixels.
  int advance() const {
    const FT_Glyph_Metrics& m = entry_->face->glyph->metrics;
    return int(vertical_ ? m.vertAdvance >> 6 : (m.horiAdvance + 63) >> 6);
  }
  int ascent() const {
    int upem = entry_->face->units_per_EM;
    return upem ? int(entry_->face->ascender * size_ / upem) : size_;
  }

private:
  FaceEntry* entry_;
  bool vertical_;
  int size_;
};

FT_FONT* FtFont_create(int size, const char16_t* name) {
  FreeTypeState& s = ft();
  FontGuard g(s.lock);
  if (!s.library) return nullptr;
  std::u16string face = name ? name : u"";
  auto found = s.faces.find(face);
  if (found == s.faces.end()) {
    std::u16string path = u".\\data\\font\\" + (face.size() && face[0] == u'@' ? face.substr(1) : face) + u".otf";
    FaceEntry entry;
    entry.face = openFace(s, path);
    if (!entry.face) {
      DebugLog(u"! Font_create: cannot open %s\n", path.c_str());
      return nullptr;
    }
    if (!face.empty() && face[0] == u'@') {
      FT_Bytes base = nullptr, gdef = nullptr, gpos = nullptr, gsub = nullptr, jstf = nullptr;
      FT_ULong length = 0;
      if (FT_OpenType_Validate(entry.face, FT_VALIDATE_GSUB, &base, &gdef, &gpos, &gsub, &jstf) == 0 && gsub &&
          FT_Load_Sfnt_Table(entry.face, TTAG_GSUB, 0, nullptr, &length) == 0) {
        entry.gsub = gsub;
        entry.gsubSize = length;
      } else if (gsub) {
        FT_OpenType_Free(entry.face, gsub);
      }
    }
    found = s.faces.emplace(face, entry).first;
  }
  return new FT_FONT(face.c_str(), &found->second, size);
}

class FT_DC : public VX_DC {
public:
  ~FT_DC() override {
    selectFont(nullptr);
    Gdi_freeBitmap(target_);
  }
  int textExtent(const char16_t* text, int count, SIZE* size) override {
    FontGuard g(Font_lock());
    if (!font_ || !size || !font_->setSize()) return 0;
    if (count < 0) count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
    int along = 0;
    for (int i = 0; i < count; i++)
      if (font_->load(text[i])) along += font_->advance();
    size->cx = along;
    size->cy = font_->size();
    return 1;
  }
  int textOut(int x, int y, const char16_t* text, int count) override;
  void setTarget(GdiBitmap* bitmap) override { target_ = bitmap; }
  void selectFont(VX_FONT* font) override {
    FontGuard g(Font_lock());
    if (font && !font->isFreeType()) font = nullptr;  // a GDI font has nothing to draw here
    Font_addRef(font);
    Font_release(font_);
    font_ = static_cast<FT_FONT*>(font);
  }
  int textMetrics(TEXTMETRICW* metrics) override {
    FontGuard g(Font_lock());
    if (!font_ || !metrics) return 0;
    *metrics = {};
    int size = font_->size();
    metrics->tmHeight = size;
    metrics->tmAscent = font_->ascent();
    metrics->tmDescent = size - metrics->tmAscent;
    metrics->tmAveCharWidth = size / 2;
    return 1;
  }
  int charRect(char16_t ch, RECT* rect) override {
    FontGuard g(Font_lock());
    if (!font_ || !rect || !font_->setSize() || !font_->load(ch)) return 0;
    const FT_Glyph_Metrics& m = font_->face()->glyph->metrics;
    if (font_->vertical())
      *rect = {int(m.vertBearingX >> 6), int(m.vertBearingY >> 6), int((m.vertBearingX + m.width) >> 6),
               int((m.vertBearingY + m.height) >> 6)};
    else
      *rect = {int(m.horiBearingX >> 6), int((-m.horiBearingY - 63) >> 6), int((m.horiBearingX + m.width + 63) >> 6),
               int((m.height - m.horiBearingY + 63) >> 6)};
    return 1;
  }
  VX_FONT* currentFont() override { return font_; }

private:
  FT_FONT* font_ = nullptr;
  GdiBitmap* target_ = nullptr;
};

int FT_DC::textOut(int x, int y, const char16_t* text, int count) {
  FontGuard g(Font_lock());
  if (!font_) return 0;
  if (count < 0) count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
  if (count == 0) return 1;
  if (!font_->setSize()) return 0;
  if (!target_) return 1;
  int penX = font_->vertical() ? x - font_->size() / 2 : x;
  int penY = font_->vertical() ? y : y + font_->ascent();
  FT_Face face = font_->face();
  uint32_t* px = target_->pixels;
  int w = target_->width, h = target_->height;
  bool first = true;
  int firstX = 0, firstY = 0;  // the first coverage glyph's box: the target's top-left corner
  for (int i = 0; i < count; i++) {
    if (!font_->load(text[i]) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) continue;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const FT_Bitmap& bm = face->glyph->bitmap;
    int boxX = font_->vertical() ? penX + int(m.vertBearingX >> 6) : penX + int(m.horiBearingX >> 6);
    int boxY = font_->vertical() ? penY + int(m.vertBearingY >> 6) : penY - int((m.horiBearingY + 63) >> 6);
    if (font_->vertical())
      penY += int(m.vertAdvance >> 6);
    else
      penX += int(m.horiAdvance >> 6);
    boxX = std::max(boxX, 0);
    boxY = std::max(boxY, 0);
    if (first && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
      firstX = boxX;
      firstY = boxY;
      first = false;
    }
    for (unsigned row = 0; row < bm.rows; row++) {
      const uint8_t* line = bm.buffer + ptrdiff_t(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; col++) {
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // One-bit glyphs (embedded bitmaps) go to their box: white, opaque where set.
          int tx = boxX + int(col), ty = boxY + int(row);
          if (tx >= w || ty >= h) continue;
          bool on = (line[col >> 3] >> (7 - (col & 7))) & 1;
          px[size_t(ty) * size_t(w) + size_t(tx)] = on ? 0xFFFFFFFFu : 0x00FFFFFFu;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          // Coverage puts the first glyph's box at the target's top-left corner (its one user
          // sizes the target to that box); later glyphs keep their place beside it, so what
          // lies beyond the box is cut off rather than drawn over the first.
          int tx = boxX - firstX + int(col), ty = boxY - firstY + int(row);
          if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
          uint32_t v = line[col];
          px[size_t(ty) * size_t(w) + size_t(tx)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
      }
    }
  }
  return 1;
}

// ---- GDI fonts and contexts ---------------------------------------------------------------------

class W_FONT : public VX_FONT {
public:
  W_FONT(const char16_t* name, GdiFont* handle) : VX_FONT(name), handle_(handle) {}
  ~W_FONT() override { Gdi_deleteFont(handle_); }
  int isFreeType() const override { return 0; }
  GdiFont* handle() const { return handle_; }

private:
  GdiFont* handle_;
};

W_FONT* WFont_create(int size, const char16_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = -size;
  lf.lfEscapement = face && face[0] == u'@' ? -900 : 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = face[i];
  GdiFont* handle = Gdi_createFontIndirect(&lf);
  return handle ? new W_FONT(face, handle) : nullptr;
}

class W_DC : public VX_DC {
public:
  W_DC() : dc_(Gdi_createCompatibleDC()) { previous_ = Gdi_selectFont(dc_, Gdi_stockSystemFont()); }
  ~W_DC() override {
    selectFont(nullptr);
    if (previous_) Gdi_selectFont(dc_, previous_);
    Gdi_deleteDC(dc_);
  }
  int textExtent(const char16_t* text, int count, SIZE* size) override {
    FontGuard g(Font_lock());
    if (count < 0) count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
    return Gdi_getTextExtentPoint32(dc_, text, count, size) ? 1 : 0;
  }
  // Draws into the context's own memory bitmap: installed faces produce their pixels through
  // the text images' own GDI paths.
  int textOut(int x, int y, const char16_t* text, int count) override {
    FontGuard g(Font_lock());
    if (count < 0) count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
    return Gdi_textOut(dc_, x, y, text, count) ? 1 : 0;
  }
  void setTarget(GdiBitmap*) override {}
  void selectFont(VX_FONT* font) override {
    FontGuard g(Font_lock());
    if (font && font->isFreeType()) font = nullptr;  // a FreeType font has no GDI handle
    Font_addRef(font);
    Font_release(font_);
    font_ = static_cast<W_FONT*>(font);
    Gdi_selectFont(dc_, font_ ? font_->handle() : Gdi_stockSystemFont());
  }
  int textMetrics(TEXTMETRICW* metrics) override {
    FontGuard g(Font_lock());
    return Gdi_getTextMetrics(dc_, metrics) ? 1 : 0;
  }
  int charRect(char16_t ch, RECT* rect) override {
    FontGuard g(Font_lock());
    SIZE size{};
    if (!rect || !Gdi_getTextExtentPoint32(dc_, &ch, 1, &size)) return 0;
    *rect = {0, 0, size.cx, size.cy};
    return 1;
  }
  VX_FONT* currentFont() override { return font_; }

private:
  GdiDC* dc_;
  GdiFont* previous_ = nullptr;
  W_FONT* font_ = nullptr;
};

}  // namespace

// ---- the public calls ---------------------------------------------------------------------------

VX_FONT* Font_create(int size, const char16_t* face) {
  if (size < 1 || size > kFontMaxSize) {
    DebugLog(u"! Font_create: no font of %d pixels\n", size);
    return nullptr;
  }
  FreeType_init();
  FontGuard g(Font_lock());
  int index = FontList_find(face);
  if (index >= 0 && FontList_isSystemFont(index)) return WFont_create(size, face);
  return FtFont_create(size, face);
}

void Font_addRef(VX_FONT* font) {
  if (!font) return;
  FontGuard g(Font_lock());
  font->refCount++;
}

void Font_release(VX_FONT* font) {
  if (!font) return;
  FontGuard g(Font_lock());
  if (--font->refCount <= 0) delete font;
}

GdiFont* Font_gdiHandle(VX_FONT* font) {
  return font && !font->isFreeType() ? static_cast<W_FONT*>(font)->handle() : nullptr;
}

VX_DC* FontDC_create(VX_FONT* font) {
  if (!font) return nullptr;
  FontGuard g(Font_lock());
  if (font->isFreeType()) return new FT_DC;
  return new W_DC;
}

void FontDC_destroy(VX_DC* context) {
  if (!context) return;
  FontGuard g(Font_lock());
  delete context;
}

void FontDC_selectFont(VX_DC* context, VX_FONT* font) {
  if (context) context->selectFont(font);
}

void FontDC_setTarget(VX_DC* context, GdiBitmap* bitmap) {
  if (!context) return;
  FontGuard g(Font_lock());
  context->setTarget(bitmap);
}

int FontDC_textExtent(VX_DC* context, const char16_t* text, int count, SIZE* size) {
  return context ? context->textExtent(text, count, size) : 0;
}

int FontDC_textExtentPacked(VX_DC* context, const char16_t* text, int count) {
  SIZE size{};
  if (!FontDC_textExtent(context, text, count, &size)) return 0;
  return int(uint32_t(size.cy) << 16 | (uint32_t(size.cx) & 0xFFFF));
}

int FontDC_textMetrics(VX_DC* context, TEXTMETRICW* metrics) {
  return context ? context->textMetrics(metrics) : 0;
}

int FontDC_textOut(VX_DC* context, int x, int y, const char16_t* text, int count) {
  return context ? context->textOut(x, y, text, count) : 0;
}

int FontDC_charRect(VX_DC* context, char16_t ch, RECT* rect) {
  return context ? context->charRect(ch, rect) : 0;
}

const char16_t* FontDC_getFaceName(VX_DC* context) {
  VX_FONT* font = context ? context->currentFont() : nullptr;
  return font ? font->faceName() : u"";
}
