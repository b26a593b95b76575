// DIB resources and opening images by name. Sections: the DIB type; images by name and
// composites; metafiles; ImageRes.
#include "resource/dib_res.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/hooks.h"
#include "base/path.h"
#include "format/csv.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/vector/vector.h"
#include "resource/emf_reader.h"
#include "resource/emf_records.h"
#include "resource/emf_stream.h"
#include "resource/image_file.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"

// ---- the DIB type -----------------------------------------------------------------------------

namespace {

// Undoes what DIB_LoadImage built, in reverse order: the row view taken from the image, the image
// itself, then the record that held both.
void freeDibData(void* data) {
  auto* d = static_cast<DibResData*>(data);
  DibView_freeRows(&d->view);
  DibImage_free(d->image);
  delete d;
}

// The product is taken in 64 bits and capped so that it fits the int result: a stride of 65536
// with 40000 rows is 2621440000 bytes, which is reported as 2147483647.
int dibDataSize(const void* data) {
  auto* d = static_cast<const DibResData*>(data);
  return int(std::min<int64_t>(int64_t(d->view.stride) * d->view.height, 0x7FFFFFFF));
}

void* loadDib(const void* key) { return DIB_LoadImage(static_cast<const char16_t*>(key)); }

}  // namespace

// The type is name-keyed, which is what lets loadDib treat its key as a UTF-16 name.
int DibRes_registerType() {
  ResourceType t = ResourceType_nameKeyed(u"DIB");
  t.load = loadDib;
  t.free = freeDibData;
  t.size = dibDataSize;
  return ResMan_registerType(&t);
}

Resource* DibRes_open(const char16_t* name) { return name ? Resource_openLoad(name, u"DIB") : nullptr; }

// Tries the sources in a fixed order: the markup hook, a filter applied to another DIB resource
// when the file name has an "@", then DibImage_fromName. The returned record owns both the image
// and its row view, and freeDibData is its counterpart.
DibResData* DIB_LoadImage(const char16_t* name) {
  if (!name) return nullptr;
  ResourceHooks hooks = Resource_getHooks();
  DibImage* image = Hook_call(hooks, &ResourceHooks::markupLoad, name);
  // A name starting with "<" can only be markup, so when the hook yields nothing it must not go on
  // to be tried as a file name.
  if (!image && name[0] == u'<') return nullptr;
  if (!image) {
    const char16_t* file = Path_GetFileName(name);
    const char16_t* at = nullptr;
    // Searches only the file-name part, so an "@" in a folder name is ignored, and keeps the last
    // one found. Filters therefore nest: "a.png@x@y" opens "a.png@x" as its source and applies "y"
    // to it, while that source in turn applies "x" to "a.png".
    for (const char16_t* p = file; *p; ++p)
      if (*p == u'@') at = p;
    if (at) {
      std::u16string base(name, size_t(at - name));
      Resource* source = DibRes_open(base.c_str());
      if (!source) {
        DebugLog(u"Ropen error : %s\n", base.c_str());
        return nullptr;
      }
      image = Hook_call(hooks, &ResourceHooks::applyFilter,
                        static_cast<const DibImage*>(Resource_data(source)), at + 1);
      // The source's reference is held until the filter has run, because the filter reads its
      // pixels.
      Resource_release(source);
    } else {
      DebugLog(u"DIBRes:DIB_LoadImage : %s\n", name);
      image = DibImage_fromName(name);
    }
  }
  if (!image) return nullptr;
  auto* data = new DibResData{image, {}};
  // No resource owns the record yet, so a failure here has to free the image and the record by
  // hand.
  if (!DibImage_getRowView(image, &data->view)) {
    DibImage_free(image);
    delete data;
    return nullptr;
  }
  return data;
}

// ---- images by name and composites ------------------------------------------------------------

namespace {

bool isMetafileName(const char16_t* name) {
  const char16_t* ext = Path_GetExtension(name);
  return ext && ResourceKey_equalNoCase(ext, u"emf");
}

}  // namespace

// Handles blank-image names first, then the thumbnail hook, then metafiles, and last
// DiffImage_load for files and composites. The caller owns the result.
DibImage* DibImage_fromName(const char16_t* name) {
  if (!name) return nullptr;
  // A "$" anywhere in the name asks for a blank image given as bits, width and height:
  // "$32,640,480" is 640 x 480 at 32 bits. If the three numbers cannot be read the result is null;
  // such a name is never looked up as a file.
  if (const char16_t* dollar = std::char_traits<char16_t>::find(name, std::char_traits<char16_t>::length(name), u'$')) {
    int bits = 0, width = 0, height = 0;
    if (Fmt_ScanS(dollar + 1, u"%d,%d,%d", &bits, &width, &height) != 3) return nullptr;
    DibImage* blank = DibImage_create(bits, width, height);
    if (!blank) DebugLog(u"! DibImage_fromName: %s refused\n", name);
    return blank;
  }
  ResourceHooks hooks = Resource_getHooks();
  DibImage* image = Hook_call(hooks, &ResourceHooks::loadThumbnail, name);
  if (!image && isMetafileName(name)) return GdipImage_loadMetafile(name, nullptr);
  if (!image) image = DiffImage_load(name);
  // Hook thumbnails and loaded files may have another depth and are widened below. Metafiles have
  // returned already, since GdipImage_toDib creates them at 32 bits.
  if (!image || image->header.biBitCount == 32) return image;
  DibImage* wide = DibImage_to32(image);
  // The narrow image is freed whether or not the conversion worked, so a failed conversion returns
  // null without leaking it.
  DibImage_free(image);
  return wide;
}

namespace {

bool isCsvName(const char16_t* name) {
  const char16_t* ext = Path_GetExtension(name);
  return ext && ResourceKey_equalNoCase(ext, u"csv");
}

std::u16string inFolder(const std::u16string& folder, const char16_t* file) {
  std::u16string path = folder;
  Path_Append(&path, file);
  return path;
}

// The table that applies to a name, with the folder its rows are relative to; null when none.
CsvTable* compositeTable(const char16_t* name, std::u16string* folder, bool* namedTable) {
  // The folder is filled in before the first return, so callers have it in every case. A .csv name
  // that exists is itself the table; for other names a diff.csv in the same folder applies,
  // whichever image was asked for. The caller frees the table.
  Path_GetDirectory(name, folder);
  *namedTable = isCsvName(name) && File_Exists(name);
  if (*namedTable) return CSV_Load(name);
  std::u16string table = inFolder(*folder, u"diff.csv");
  return File_Exists(table.c_str()) ? CSV_Load(table.c_str()) : nullptr;
}

// Pastes the image file of a table row at its position, when the row exists.
void pasteRow(DibImage* composite, const CsvTable* table, int row, const std::u16string& path) {
  // A negative row means the lookup found no entry, and the composite stays as it is. An image
  // file that does not load is skipped in the same way, so one absent part does not fail the whole
  // picture.
  if (row < 0) return;
  DibImage* part = DibImage_load(path.c_str());
  if (!part) return;
  DibImage_blit(composite, CsvTable_GetNumber(table, 1, row), CsvTable_GetNumber(table, 2, row),
                part->header.biWidth, part->header.biHeight, part, 0, 0);
  DibImage_free(part);
}

}  // namespace

// Without a table the name is loaded as an ordinary image. With one, row 0 gives the composite's
// width and height, and later rows hold a file name, x and y in columns 0 to 2. The table is freed
// on both the failing and the normal path.
DibImage* DiffImage_load(const char16_t* name) {
  if (!name) return nullptr;
  std::u16string folder;
  bool namedTable = false;
  CsvTable* table = compositeTable(name, &folder, &namedTable);
  if (!table) return DibImage_load(name);
  DibImage* composite = DibImage_create(32, CsvTable_GetNumber(table, 0, 0), CsvTable_GetNumber(table, 1, 0));
  if (!composite) {
    DebugLog(u"! DiffImage_load: bad composite size for %s\n", name);
    CSV_Free(table);
    return nullptr;
  }
  if (namedTable) {
    // A table named directly: its rows 1 and 2 are DIB resources pasted whole.
    for (int row = 1; row <= 2 && row < CsvTable_GetCount(table); row++) {
      // Row names are relative to the table's folder. They are opened as DIB resources, so they
      // can use the "@" forms that DIB_LoadImage understands, unlike the plain files pasteRow
      // loads.
      std::u16string path = inFolder(folder, CsvTable_RefString(table, 0, row));
      Resource* part = DibRes_open(path.c_str());
      if (!part) continue;
      auto* image = static_cast<const DibImage*>(Resource_data(part));
      DibImage_blit(composite, CsvTable_GetNumber(table, 1, row), CsvTable_GetNumber(table, 2, row),
                    image->header.biWidth, image->header.biHeight, image, 0, 0);
      Resource_release(part);
    }
  } else {
    // The base goes in first because the delta is pasted over it.
    pasteRow(composite, table, CsvTable_FindString(table, 0, u"base.png"), inFolder(folder, u"base.png"));
    // The delta: the requested file's name up to its first "." with ".png" (a name without
    // a "." gets ".png" appended).
    std::u16string delta = Path_GetFileName(name);
    // Cutting at the first "." drops every later part too: "face.v2.png" becomes "face" and then
    // "face.png", which is the name looked up in column 0.
    size_t dot = delta.find(u'.');
    if (dot != std::u16string::npos) delta.resize(dot);
    delta += u".png";
    pasteRow(composite, table, CsvTable_FindString(table, 0, delta.c_str()), inFolder(folder, delta.c_str()));
  }
  CSV_Free(table);
  return composite;
}

// Finds the size without building the picture. A table takes precedence, and its row 0 is reported
// as it stands; next come metafiles, then the image file's own size.
int DiffImage_size(const char16_t* name, int* width, int* height) {
  if (!name) return 0;
  std::u16string folder;
  bool namedTable = false;
  CsvTable* table = compositeTable(name, &folder, &namedTable);
  // The six numbers are the identity matrix, so the size is the picture's own, unscaled.
  if (!table && isMetafileName(name)) return GdipImage_loadFileXform(name, 1, 0, 0, 1, 0, 0, width, height) ? 1 : 0;
  if (!table) return DibImage_getFileSize(name, width, height);
  *width = CsvTable_GetNumber(table, 0, 0);
  *height = CsvTable_GetNumber(table, 1, 0);
  CSV_Free(table);
  return 1;
}

// ---- metafiles --------------------------------------------------------------------------------

namespace {

// Upper limit for a metafile read into memory, 67108864 bytes; GdipImage_loadMetafile gives up
// when the file cannot be read whole within it.
constexpr uint32_t kMetafileMaxBytes = 64u << 20;

// The adapter over the file's "FILE" stream; null (with a debug line) when it cannot be opened.
CStreamIO* openAdapter(const char16_t* path, const char* caller) {
  // The caller must call Release on the adapter it gets.
  CStreamIO* adapter = path ? CStreamIO::create(StreamIO_Open(path, u"FILE")) : nullptr;
  if (!adapter) DebugLogA("! %s: cannot open %s\n", caller, path ? Text_ToUtf8(path).c_str() : "");
  return adapter;
}

// The point (width, height) under the matrix, each coordinate rounded up.
void underMatrix(const float* matrix, double width, double height, int* outWidth, int* outHeight) {
  // The matrix is laid out as m11, m12, m21, m22, dx, dy. With {2, 0, 0, 2, 10, 0} a 100 x 50
  // picture gives 210 x 100. Only this one corner is mapped, so the result is not the bounding box
  // of a rotated or mirrored picture and can be negative. The clamp is needed because converting a
  // double outside int's range is undefined.
  double w = width, h = height;
  if (matrix) {
    w = matrix[0] * width + matrix[2] * height + matrix[4];
    h = matrix[1] * width + matrix[3] * height + matrix[5];
  }
  *outWidth = int(std::clamp(std::ceil(w), -2147483648.0, 2147483647.0));
  *outHeight = int(std::clamp(std::ceil(h), -2147483648.0, 2147483647.0));
}

}  // namespace

// Renders into a new 32-bit image that the caller owns; the metafile stays with the caller. A null
// matrix is allowed.
DibImage* GdipImage_toDib(const Metafile* metafile, const float* matrix) {
  int width = 0, height = 0;
  if (!Metafile_renderSize(metafile, matrix, &width, &height)) {
    DebugLog(u"! GdipImage_toDib: the picture has no size that can be drawn\n");
    return nullptr;
  }
  // Multiplied in 64 bits, since 65536 x 65536 would already overflow an int and could slip under
  // the limit.
  if (int64_t(width) * height > kDibMaxPixels) {
    DebugLog(u"! GdipImage_toDib: %dx%d is too large a picture\n", width, height);
    return nullptr;
  }
  DibImage* image = DibImage_create(32, width, height);  // zero-filled: drawn over
  if (!image) return nullptr;
  // The stored rows are bottom-up, as the bitmap keeps them.
  if (!Metafile_renderInto(metafile, matrix, DibImage_pixels(image), int(DibImage_stride(image)), true)) {
    DibImage_free(image);
    return nullptr;
  }
  DibImage_fillTransparent(image);
  return image;
}

// Reads the whole file, parses it into a recording, renders that to a DIB and frees the recording.
// The matrix goes to both the parser and the renderer, so the two must be given the same one.
DibImage* GdipImage_loadMetafile(const char16_t* path, const float* matrix) {
  CStreamIO* adapter = openAdapter(path, "GdipImage_loadMetafile");
  if (!adapter) return nullptr;
  std::basic_string<uint8_t> bytes;
  bool whole = CStreamIO_readAll(adapter, kMetafileMaxBytes, &bytes);
  adapter->Release();  // the recording keeps nothing of the stream
  if (!whole) {
    DebugLogA("! GdipImage_loadMetafile: %s cannot be read whole\n", Text_ToUtf8(path).c_str());
    return nullptr;
  }
  std::string why;
  Metafile* metafile = Emf_read(bytes.data(), bytes.size(), &why, matrix);
  if (!metafile) {
    DebugLogA("! GdipImage_loadMetafile: %s: %s\n", Text_ToUtf8(path).c_str(), why.c_str());
    return nullptr;
  }
  // The reader can return a metafile and still leave a message in why. That is only logged, and
  // loading goes on; a null metafile is what counts as failure.
  if (!why.empty()) DebugLogA("! GdipImage_loadMetafile: %s: %s\n", Text_ToUtf8(path).c_str(), why.c_str());
  DibImage* image = GdipImage_toDib(metafile, matrix);
  Metafile_free(metafile);
  return image;
}

DibImage* GdipImage_loadMetafileXform(const char16_t* path, float m11, float m12, float m21, float m22,
                                      float dx, float dy) {
  const float matrix[6] = {m11, m12, m21, m22, dx, dy};
  return GdipImage_loadMetafile(path, matrix);
}

// Measures from the header alone, without parsing the records or rendering. On failure width and
// height are left untouched.
bool GdipImage_loadFileXform(const char16_t* path, float m11, float m12, float m21, float m22, float dx, float dy,
                             int* width, int* height) {
  CStreamIO* adapter = openAdapter(path, "GdipImage_loadFileXform");
  if (!adapter) return false;
  // The header and its description fit in the first kilobyte or so; the header record's own
  // size says how much of it to read.
  uint8_t head[1024];
  uint32_t read = 0;
  // A file shorter than the buffer is fine: the parser is told how many bytes arrived, and read
  // stays 0 if the call sets nothing.
  adapter->Read(head, sizeof head, &read);
  adapter->Release();
  EmfHeader header;
  int rect[4];
  if (!Emf_parseHeader(head, read, &header) || !Emf_pictureRect(header, rect)) return false;
  const float matrix[6] = {m11, m12, m21, m22, dx, dy};
  underMatrix(matrix, rect[2], rect[3], width, height);
  return true;
}

// Unlike GdipImage_loadFileXform, which measures with Emf_pictureRect, this takes the size from
// the bounds rectangle in the fixed header. It logs nothing when the file cannot be opened.
int Emf_getSize(const char16_t* path, const float* matrix, int* width, int* height) {
  CStreamIO* adapter = path ? CStreamIO::create(StreamIO_Open(path, u"FILE")) : nullptr;
  if (!adapter) return 0;
  uint8_t h[88];
  uint32_t read = 0;
  adapter->Read(h, 88, &read);
  adapter->Release();
  // Assembles a little-endian value byte by byte, so neither the buffer's alignment nor the
  // machine's byte order matters.
  auto i32 = [&](int at) { return int32_t(uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24); };
  // The length test must come first: after a short read part of h is uninitialised, and the
  // short-circuit keeps those bytes from being examined.
  if (read != 88 || uint32_t(i32(0)) != EMR_HEADER || uint32_t(i32(40)) != ENHMETA_SIGNATURE) return 0;
  // Right minus left and bottom minus top: bounds from (10, 20) to (110, 70) give 100 x 50.
  // Subtracting as doubles avoids int overflow on extreme header values.
  underMatrix(matrix, double(i32(16)) - i32(8), double(i32(20)) - i32(12), width, height);
  return 1;
}

int Emf_getSizeXform(const char16_t* path, float m11, float m12, float m21, float m22, float dx, float dy,
                     int* width, int* height) {
  const float matrix[6] = {m11, m12, m21, m22, dx, dy};
  return Emf_getSize(path, matrix, width, height);
}

// ---- ImageRes ---------------------------------------------------------------------------------

Resource* ImageRes_open(const char16_t* name) {
  if (!name) return nullptr;
  std::u16string copy = name;
  std::u16string suffix;
  size_t file = size_t(Path_GetFileName(name) - name);
  // Splits at the first "@" of the file name, so the suffix keeps every option: "a.png@x@y" gives
  // "a.png" and "@x@y". The extension tests below need the name without it.
  size_t at = copy.find(u'@', file);
  if (at != std::u16string::npos) {
    suffix = copy.substr(at);
    copy.resize(at);
  }
  const char16_t* ext = Path_GetExtension(copy.c_str());
  // These types are opened with the full name, options included; only the choice of opener uses
  // the shortened copy.
  if (ext && (ResourceKey_equalNoCase(ext, u"psb") || ResourceKey_equalNoCase(ext, u"psbz"))) return PsbRes_open(name);
  if (ext && ResourceKey_equalNoCase(ext, u"emf")) return ImageTex_open(name);
  if (ext) {
    // A WebP file beside the requested one is preferred: "pic.png@x" opens as "pic.webp@x" when
    // pic.webp exists. The check runs before the suffix is put back, because the suffix is not
    // part of the name on disk.
    Path_SetExtension(&copy, u"webp");
    if (File_Exists(copy.c_str())) return Texture_openAsync((copy + suffix).c_str());
  }
  return Texture_openAsync(name);
}

// The blocking form of ImageRes_open. An object still unloaded after the wait has failed, so its
// reference is dropped here and the caller gets null; otherwise the caller holds the reference.
Resource* ImageRes_load(const char16_t* name) {
  Resource* object = ImageRes_open(name);
  if (!object) return nullptr;
  Resource_loadWait(object);
  if (Resource_isUnloaded(object)) {
    Resource_release(object);
    return nullptr;
  }
  return object;
}

// Returns 0 for a negative type id, an unloaded DIB or a type not handled here, leaving width and
// height untouched. A DIB is not waited for, so one still loading also gives 0.
int ImageRes_size(Resource* object, int* width, int* height) {
  int type = Resource_typeId(object);
  if (type < 0) return 0;
  const ResourceTypeIdTable& ids = ResourceTypeIds();
  if (type == ids.dib) {
    auto* image = static_cast<const DibImage*>(Resource_isUnloaded(object) ? nullptr : Resource_data(object));
    if (!image) return 0;
    *width = image->header.biWidth;
    *height = image->header.biHeight;
    return 1;
  }
  if (type == ids.texture) {
    Texture_size(object, width, height);
    return 1;
  }
  if (type == ids.textTex) {
    TextTex_size(object, width, height);
    return 1;
  }
  return 0;
}

// The rectangle starts at the origin and is written only when ImageRes_size succeeds.
int ImageRes_rect(Resource* object, RECT* rect) {
  int w = 0, h = 0;
  if (!ImageRes_size(object, &w, &h)) return 0;
  *rect = RECT{0, 0, w, h};
  return 1;
}

// May block, since both texture kinds are waited for before their texture is fetched. Other types,
// DIBs among them, give null, as does a failed load.
IDirect3DTexture9* ImageRes_texture(Resource* object) {
  int type = Resource_typeId(object);
  if (type < 0) return nullptr;
  if (type == ResourceTypeIds().texture) return Resource_loadWait(object) ? Texture_d3d(object) : nullptr;
  if (type == ResourceTypeIds().textTex) return Resource_loadWait(object) ? TextTex_texture(object) : nullptr;
  return nullptr;
}
