// Texture resources. Sections: bitmap conversion; TEXTURE; IMAGETEX.
#include "resource/texture_res.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/hooks.h"
#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"

// ---- bitmap conversion --------------------------------------------------------------------------

namespace {

// Returns one pixel as 0xAARRGGBB whatever the view's depth. Rows hold blue, green, red (and
// alpha) in that byte order; depths without an alpha byte come out opaque. A depth other than 32
// or 24 is read as one byte per pixel.
uint32_t argbOf(const DibView* v, const uint8_t* row, int x) {
  switch (v->bpp) {
    case 32:
      return uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
             uint32_t(row[4 * x + 3]) << 24;
    case 24:
      return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16 |
             0xFF000000u;
    default: {  // 8 bits: the palette entry (past the palette: 0), else grey
      // Without a palette, the multiplication copies the grey byte into the three colour channels:
      // 0x40 gives 0xFF404040.
      uint8_t i = row[x];
      if (!v->palette) return 0xFF000000u | uint32_t(i) * 0x010101u;
      if (i >= v->paletteCount) return 0xFF000000u;
      const uint8_t* e = v->palette + 4 * i;
      return 0xFF000000u | uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    }
  }
}

// Rows are addressed through the locked pitch, which may be wider than the row's pixels. The view
// must be at least one pixel wide, because the padding reads the texel at width - 1.
void fillArgb(const DibView* v, uint8_t* bits, int pitch, int levelWidth) {
  for (int y = 0; y < v->height; y++) {
    const uint8_t* s = DibView_row(v, y);
    auto* d = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * pitch);
    if (v->bpp == 32) {
      std::memcpy(d, s, static_cast<size_t>(v->width) * 4);
    } else {
      for (int x = 0; x < v->width; x++) d[x] = argbOf(v, s, x);
    }
    for (int x = v->width; x < levelWidth; x++) d[x] = d[v->width - 1];
  }
}

// The thresholds 0 to 15, once each, so a channel's low four bits decide in how many of the
// sixteen cells it rounds up. A byte of 0x48 has low bits 8 and meets the nine thresholds 0 to 8,
// so nine cells take level 5 and seven take level 4.
constexpr int kDither[4][4] = {{11, 4, 6, 9}, {12, 0, 2, 14}, {7, 8, 10, 5}, {3, 15, 13, 1}};

// Ordered dithering: a pixel depends only on its own value and its position, so no error passes
// between pixels. The alpha byte is dithered with the same threshold as the colours.
void fillDithered4444(const DibView* v, uint8_t* bits, int pitch) {
  for (int y = 0; y < v->height; y++) {
    const uint8_t* s = DibView_row(v, y);
    auto* d = reinterpret_cast<uint16_t*>(bits + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < v->width; x++, s += 4) {
      int t = kDither[y & 3][x & 3];
      // The cap at 15 matters for bytes from 0xF0 up: rounding up would give 16, whose extra bit
      // would spill into the neighbouring channel of the packed texel.
      auto level = [t](int c) { return std::min(15, (c >> 4) + ((c & 15) >= t ? 1 : 0)); };
      d[x] = uint16_t(level(s[3]) << 12 | level(s[2]) << 8 | level(s[1]) << 4 | level(s[0]));
    }
  }
}

// Error diffusion of 24-bit pixels in 24-bit fixed point: a quarter of each channel's error to
// the right and to the three pixels below.
void fillDiffused565From24(const DibView* v, uint8_t* bits, int pitch) {
  static const int kBits[3] = {5, 6, 5};  // blue, green, red
  int w = v->width;
  // One row of pending error per buffer, three channels per column, with a spare column on both
  // sides. Pixel x sits at index x + 1, so the shares sent to x - 1 and x + 1 need no test at the
  // picture's edges.
  std::vector<int32_t> cur(size_t(w + 2) * 3), next(size_t(w + 2) * 3);
  for (int y = 0; y < v->height; y++) {
    const uint8_t* s = DibView_row(v, y);
    auto* d = reinterpret_cast<uint16_t*>(bits + static_cast<size_t>(y) * pitch);
    // After the swap this buffer still holds error that was already spent on the previous row, so
    // it has to be emptied before it collects for the next one.
    std::fill(next.begin(), next.end(), 0);
    for (int x = 0; x < w; x++) {
      int level[3];
      for (int c = 0; c < 3; c++) {
        int b = kBits[c];
        // Multiplying by 65793 (0x10101) repeats the byte three times, so 255 becomes 16777215,
        // the full 24-bit range. The extra bits keep the quarters of small errors from vanishing.
        int32_t value = int32_t(s[3 * x + c]) * 65793 + cur[size_t(x + 1) * 3 + c];
        int top = (1 << b) - 1;
        // Carried error can push the value outside the range. Without the clamp, a negative value
        // would give a negative level and a large one would overflow its bit field.
        level[c] = value < 0 ? 0 : value > 16777215 ? top : value >> (24 - b);
        // Widens the level back to a byte by repeating its top bits, to measure the error against
        // the shade it stands for. Blue 100 without carried error gives level 12, which widens to
        // 99, leaving an error of 65793 and quarters of 16448.
        int byte = (level[c] << (8 - b)) | (level[c] >> (2 * b - 8));
        int32_t quarter = (value - byte * 65793) >> 2;
        cur[size_t(x + 2) * 3 + c] += quarter;
        // Index x is the pixel below left, x + 1 the one straight below and x + 2 the one below
        // right.
        next[size_t(x) * 3 + c] += quarter;
        next[size_t(x + 1) * 3 + c] += quarter;
        next[size_t(x + 2) * 3 + c] += quarter;
      }
      d[x] = uint16_t(level[2] << 11 | level[1] << 5 | level[0]);
    }
    // The error collected for the row below becomes the current row's input.
    cur.swap(next);
  }
}

// Error diffusion of palette (or grey) pixels to 16 levels per channel: two fifths of the
// error below, one fifth below right, the rest carried to the right.
void fillDiffused565From8(const DibView* v, uint8_t* bits, int pitch) {
  int w = v->width;
  std::vector<int> below(size_t(w + 2) * 3), nextBelow(size_t(w + 2) * 3);
  for (int y = 0; y < v->height; y++) {
    const uint8_t* s = DibView_row(v, y);
    auto* d = reinterpret_cast<uint16_t*>(bits + static_cast<size_t>(y) * pitch);
    std::fill(nextBelow.begin(), nextBelow.end(), 0);
    // The error carried to the right starts at zero on each row; only the shares in the below
    // buffers cross from one row to the next.
    int carry[3] = {};
    for (int x = 0; x < w; x++) {
      uint32_t argb = argbOf(v, s, x);
      int level[3];
      for (int c = 0; c < 3; c++) {  // blue, green, red
        int value = int((argb >> (8 * c)) & 255) + carry[c] + below[size_t(x) * 3 + c];
        // Picks the nearest of the sixteen shades that are multiples of 17 and stores it in the
        // high four bits. The upper clamp is needed because a value of 264 or more would round to
        // at least 15 but, from 272 on, to a sixteenth step that does not fit.
        level[c] = value < 0 ? 0 : value >= 256 ? 240 : ((value + 8) / 17) << 4;
        int error = value - (level[c] | level[c] >> 4);
        int twoFifths = error * 2 / 5, fifth = error / 5;
        nextBelow[size_t(x) * 3 + c] += twoFifths;
        nextBelow[size_t(x + 1) * 3 + c] += fifth;
        // The carry is what remains after both truncated shares, so integer division loses
        // nothing. A value of 60 gives level 64, shade 68 and error -8: -3 goes below, -1 below
        // right and -4 to the right.
        carry[c] = error - twoFifths - fifth;
      }
      d[x] = uint16_t((level[2] & 0xF8) << 8 | (level[1] & 0xFC) << 3 | level[0] >> 3);
    }
    below.swap(nextBelow);
  }
}

// The padding of a power-of-two texture takes the picture's last column and last row, so that
// filtering at the picture's right and bottom edges mixes in the edge itself, not blank texels.
void repeatEdges(uint8_t* bits, int pitch, int width, int height, int paddedWidth, int paddedHeight, int bytes) {
  // Columns go first, within the picture's own rows. The width and height must be at least 1,
  // since the sources are column width - 1 and row height - 1.
  for (int y = 0; y < height; y++) {
    uint8_t* row = bits + static_cast<size_t>(y) * pitch;
    for (int x = width; x < paddedWidth; x++) std::memcpy(row + size_t(x) * bytes, row + size_t(width - 1) * bytes, bytes);
  }
  // The last row already has its right padding by now, so copying it at full padded width also
  // fills the bottom right corner with the picture's last pixel. Doing the rows first would leave
  // that corner unfilled.
  const uint8_t* last = bits + static_cast<size_t>(height - 1) * pitch;
  for (int y = height; y < paddedHeight; y++)
    std::memcpy(bits + static_cast<size_t>(y) * pitch, last, size_t(paddedWidth) * bytes);
}

}  // namespace

namespace {

// Writes the view into level 0 of the texture (converted to its format, the padding repeating the
// last column and row); false when the texture is too small or cannot be locked.
bool fillLevel0(const DibView* view, IDirect3DTexture9* t) {
  // The size is checked before locking, since the converters write view->width by view->height
  // texels without bounds checks of their own.
  D3DSURFACE_DESC desc;
  if (Gfx_Failed(t->GetLevelDesc(0, &desc)) || int(desc.Width) < view->width || int(desc.Height) < view->height)
    return false;
  D3DLOCKED_RECT lr;
  if (Gfx_Failed(t->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK))) return false;
  auto* bits = static_cast<uint8_t*>(lr.pBits);
  bool eightBit = view->bpp == 8;
  if (desc.Format == D3DFMT_A8R8G8B8 && (view->bpp == 32 || view->bpp == 24 || eightBit))
    fillArgb(view, bits, lr.Pitch, int(desc.Width));
  else if (desc.Format == D3DFMT_A4R4G4B4 && view->bpp == 32)
    fillDithered4444(view, bits, lr.Pitch);
  else if (desc.Format == D3DFMT_R5G6B5 && view->bpp == 24)
    fillDiffused565From24(view, bits, lr.Pitch);
  else if (desc.Format == D3DFMT_R5G6B5 && eightBit)
    fillDiffused565From8(view, bits, lr.Pitch);
  // Runs after the conversion because it copies finished texels, whose size depends on the
  // texture's format and not on the view's depth.
  repeatEdges(bits, lr.Pitch, view->width, view->height, int(desc.Width), int(desc.Height),
              Gfx_BytesPerPixel(desc.Format));
  t->UnlockRect(0);
  return true;
}

// The view as a texture of its own format in the pool textures are drawn from, made in place:
// level 0 as Texture_fromBitmap writes it, the lower levels box-filtered from it, which is what
// cloning that staging texture gives. Null where the clone would differ (another format, or a
// legal size the clone widens) or on failure.
IDirect3DTexture9* textureInPlace(const DibView* view, D3DFORMAT format, D3DPOOL pool) {
  // Compares the size a direct texture would get with the size the clone would get. If they
  // differ, null sends Texture_fromDibRect down its staging path, so both paths yield the same
  // dimensions.
  int w = 0, h = 0, cloneW = 0, cloneH = 0;
  Render_textureSize(view->width, view->height, &w, &h);
  Render_cloneTextureSize(view->width, view->height, &cloneW, &cloneH);
  if (w != cloneW || h != cloneH) return nullptr;
  IDirect3DTexture9* t = Render_createTextureSized(view->width, view->height, 2, 0, format, pool);
  if (!t) return nullptr;
  IDirect3DSurface9* top = nullptr;
  // A pool whose textures cannot be locked fails here, and the caller then falls back to staging.
  // GetSurfaceLevel adds a reference to the top surface, which is released below on success and
  // failure alike.
  bool ok = fillLevel0(view, t) && !Gfx_Failed(t->GetSurfaceLevel(0, &top));
  // Each lower level is filtered straight from level 0, not from the level above it, so level 0
  // must be complete first. The first failure ends the loop, and the whole texture is then
  // dropped.
  for (uint32_t i = 1; ok && i < t->GetLevelCount(); i++) {
    IDirect3DSurface9* level = nullptr;
    ok = !Gfx_Failed(t->GetSurfaceLevel(i, &level)) &&
         !Gfx_Failed(Gfx_LoadSurfaceFromSurface(level, nullptr, top, nullptr, D3DX_FILTER_BOX, 0));
    if (level) level->Release();
  }
  if (top) top->Release();
  if (!ok) {
    t->Release();
    return nullptr;
  }
  return t;
}

}  // namespace

// System memory lets the processor lock and fill the texture. An empty view is refused here, which
// the padding code relies on. The caller owns the returned reference.
IDirect3DTexture9* Texture_fromBitmap(const DibView* view) {
  if (!view || view->width <= 0 || view->height <= 0) return nullptr;
  D3DFORMAT format = Direct3D_textureFormat(view->bpp);
  IDirect3DTexture9* t = Render_createTextureSized(view->width, view->height, 2, 0, format, D3DPOOL_SYSTEMMEM);
  if (!t) t = Render_createTextureSized(view->width, view->height, 2, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM);
  if (!t) return nullptr;
  if (!fillLevel0(view, t)) {
    t->Release();
    return nullptr;
  }
  return t;
}

// Clips the rectangle to the picture and returns null when nothing is left. The result is a
// separate texture owned by the caller; the image is only read and may be released afterwards.
IDirect3DTexture9* Texture_fromDibRect(const DibImage* image, const RECT* rect) {
  if (!image) return nullptr;
  const BitmapInfoHeader& h = image->header;
  RECT r = rect ? *rect : RECT{0, 0, h.biWidth, h.biHeight};
  int left = std::max(r.left, 0), top = std::max(r.top, 0);
  int right = std::min(r.right, h.biWidth), bottom = std::min(r.bottom, h.biHeight);
  if (right <= left || bottom <= top) return nullptr;
  DibView view;
  DibImage_getView(const_cast<DibImage*>(image), &view);
  view.width = right - left;
  view.height = bottom - top;
  // Rows are stored bottom first, so the start moves past the rows below the rectangle: with
  // height 300 and bottom 256, that is 44 rows. Then it moves left pixels in, 30 bytes for left 10
  // at 24 bits. The stride remains the full picture's.
  view.pixels += static_cast<size_t>(h.biHeight - bottom) * view.stride + size_t(left) * view.bpp / 8;
  D3DFORMAT format = Direct3D_textureFormat(view.bpp);
  D3DPOOL pool = Render_useManagedPool() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  if (IDirect3DTexture9* t = textureInPlace(&view, format, pool)) return t;
  IDirect3DTexture9* staging = Texture_fromBitmap(&view);
  if (!staging) return nullptr;
  // The picture's part only, since the staging texture may have been padded to a larger legal
  // size.
  GfxRect all = {0, 0, view.width, view.height};
  IDirect3DTexture9* copy = Render_cloneTexture(staging, &all, format, pool);
  // The staging texture is finished with whether or not the clone succeeded; a failed clone passes
  // on as null.
  staging->Release();
  return copy;
}

IDirect3DTexture9* Texture_fromDib(const DibImage* image) { return Texture_fromDibRect(image, nullptr); }

// ---- TEXTURE ------------------------------------------------------------------------------------

namespace {

// The hash ignores case while equalTextureKey does not. Equal keys still hash alike, as a hash
// table requires; names differing only in case share a hash but remain separate keys.
int hashTextureKey(const void* key) {
  auto* k = static_cast<const TextureKey*>(key);
  return ResourceKey_hashNoCase(k->name) + k->format;
}

int equalTextureKey(const void* a, const void* b) {
  auto* x = static_cast<const TextureKey*>(a);
  auto* y = static_cast<const TextureKey*>(b);
  if (x->format != y->format) return 0;
  const char16_t *p = x->name, *q = y->name;
  while (*p && *p == *q) p++, q++;
  // True only if both strings ended together: "ab" against "abc" stops at the end of the first and
  // compares 0 with 'c'.
  return *p == *q;
}

// A deep copy, needed because the openers build their key on the stack around the caller's string.
// Both blocks are given back with std::free in freeTextureKey.
void* copyTextureKey(const void* key) {
  auto* k = static_cast<const TextureKey*>(key);
  auto* copy = static_cast<TextureKey*>(std::malloc(sizeof(TextureKey)));
  if (!copy) return nullptr;
  copy->name = static_cast<char16_t*>(ResourceKey_copyName(k->name));
  copy->format = k->format;
  return copy;
}

void freeTextureKey(void* key) {
  if (!key) return;
  std::free(const_cast<char16_t*>(static_cast<TextureKey*>(key)->name));
  std::free(key);
}

// Drops the record's own texture reference. The record was made with new in loadTexture, so it
// takes delete, unlike the malloc'd keys.
void freeTextureRecord(void* data) {
  auto* r = static_cast<TextureRecord*>(data);
  if (r->texture) r->texture->Release();
  delete r;
}

int textureRecordSize(const void* data) {
  auto* r = static_cast<const TextureRecord*>(data);
  D3DSURFACE_DESC desc;
  if (!r->texture || Gfx_Failed(r->texture->GetLevelDesc(0, &desc))) return 0;
  // Capped at the largest int, so a huge texture cannot turn into a negative size.
  return int(std::min<int64_t>(Texture_recordByteSize(&desc), 0x7FFFFFFF));
}

// The empty texture or render target of a "$bits,width,height" name; null when none could be
// made in the formats and pools tried.
IDirect3DTexture9* blankTexture(int bits, int width, int height) {
  // Direct3D 9 allows render targets only in the default pool, so the managed attempts ask for a
  // plain texture. Any depth other than 32 takes the back buffer's format.
  if (bits == 32) {
    D3DFORMAT f = Direct3D_textureFormat(32);
    if (IDirect3DTexture9* t = Render_createTexture(width, height, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT)) return t;
    return Render_createTexture(width, height, 0, f, D3DPOOL_MANAGED);
  }
  D3DFORMAT f = Render_backBufferFormat();
  if (IDirect3DTexture9* t = Render_createTexture(width, height, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT)) return t;
  if (IDirect3DTexture9* t = Render_createTexture(width, height, 0, f, D3DPOOL_DEFAULT)) return t;
  return Render_createTexture(width, height, 0, f, D3DPOOL_MANAGED);
}

void* loadTexture(const void* key) {
  const char16_t* name = static_cast<const TextureKey*>(key)->name;
  IDirect3DTexture9* texture = nullptr;
  int width = 0, height = 0;
  const char16_t* dollar = name;
  while (*dollar && *dollar != u'$') dollar++;
  if (*dollar) {
    int bits = 0;
    Fmt_ScanS(dollar + 1, u"%d,%d,%d", &bits, &width, &height);
    // A zero size stands for the screen's, so "$32,0,0" asks for a 32-bit texture as large as the
    // screen.
    if (width == 0) width = Screen_getWidth();
    if (height == 0) height = Screen_getHeight();
    if (!DibImage_sizeAccepted(width, height)) {
      DebugLog(u"! Texture: %s refused\n", name);
      return nullptr;
    }
    texture = blankTexture(bits, width, height);
    // Only a failed 32-bit request ends here. With other depths the load goes on and looks for a
    // picture under the whole name.
    if (!texture && bits == 32) return nullptr;
  }
  if (!texture) {
    Resource* dib = DibRes_open(name);
    if (!dib) return nullptr;
    auto* image = static_cast<const DibImage*>(Resource_data(dib));
    // The size is read and the pixels converted before the picture is released; the texture keeps
    // nothing of it.
    width = image->header.biWidth;
    height = image->header.biHeight;
    texture = Texture_fromDib(image);
    Resource_release(dib);
    if (!texture) return nullptr;
  }
  // The last use starts at the current frame. Starting from zero, a new texture could look long
  // unused and be purged before it is drawn.
  auto* r = new TextureRecord{width, height, texture, {Render_frameCount()}};
  return r;
}

TextureRecord* recordOf(Resource* object) { return static_cast<TextureRecord*>(Resource_record(object)); }

const char16_t* keyName(Resource* object) {
  auto* k = static_cast<const TextureKey*>(Resource_key(object));
  return k ? k->name : u"";
}

// The size of a picture by name without loading it: inline markup, else the picture's own.
void sizeByName(const char16_t* name, int* width, int* height) {
  ResourceHooks h = Resource_getHooks();
  // The first hook to return true decides the size; when neither does, it is 0 x 0.
  if (Hook_call(h, &ResourceHooks::markupGetSize, name, width, height)) return;
  if (Hook_call(h, &ResourceHooks::imageSizeByName, name, width, height)) return;
  *width = *height = 0;
}

bool isDziName(const char16_t* name) {
  const char16_t* ext = Path_GetExtension(name);
  return ext && ResourceKey_equalNoCase(ext, u"dzi");
}

}  // namespace

int Texture_registerType() {
  // The name-keyed defaults suit a key that is a bare string. This key is a struct holding a
  // pointer, so hash, copy, free and compare are replaced together; leaving one out would treat
  // the struct as text.
  ResourceType t = ResourceType_nameKeyed(u"TEXTURE");
  t.load = loadTexture;
  t.free = freeTextureRecord;
  t.size = textureRecordSize;
  t.hash = hashTextureKey;
  t.copyKey = copyTextureKey;
  t.freeKey = freeTextureKey;
  t.equal = equalTextureKey;
  return ResMan_registerType(&t);
}

Resource* Texture_openAsync(const char16_t* name) {
  if (!name) return nullptr;
  // A dzi name is only logged; the open continues as for other names.
  if (isDziName(name)) DebugLog(u"err\n");
  TextureKey key{name, kTextureFormatDefault};
  return Resource_open(&key, u"TEXTURE");
}

Resource* Texture_open(const char16_t* name) {
  if (!name) return nullptr;
  if (isDziName(name)) DebugLog(u"err\n");
  TextureKey key{name, kTextureFormatDefault};
  return Resource_openLoad(&key, u"TEXTURE");
}

// Returns a borrowed pointer without adding a reference, and stamps the frame that
// Texture_purgeUnused checks. Code that draws from the texture should fetch it through here as it
// draws: a pointer kept longer than kTexturePurgeFrames without a new call may be released by the
// purge.
IDirect3DTexture9* Texture_d3d(Resource* object) {
  TextureRecord* r = recordOf(object);
  if (!r) return nullptr;
  // Relaxed order is enough, as the counter does not publish other data.
  r->lastUse.store(Render_frameCount(), std::memory_order_relaxed);
  return r->texture;
}

// Gives the picture's size, not that of the possibly larger surface. It does not stamp the last
// use, so asking for the size does not protect a texture from the purge.
void Texture_size(Resource* object, int* width, int* height) {
  if (!object) {
    *width = *height = 0;
    return;
  }
  if (TextureRecord* r = recordOf(object)) {
    *width = r->width;
    *height = r->height;
    return;
  }
  sizeByName(keyName(object), width, height);
}

// The size of level 0, padding included, which is what texture coordinates must be divided by. It
// remains 0 x 0 when nothing is loaded or the query fails.
void Texture_surfaceSize(Resource* object, int* width, int* height) {
  *width = *height = 0;
  TextureRecord* r = recordOf(object);
  D3DSURFACE_DESC desc;
  if (!r || !r->texture || Gfx_Failed(r->texture->GetLevelDesc(0, &desc))) return;
  *width = int(desc.Width);
  *height = int(desc.Height);
}

int Texture_lastUse(Resource* object) {
  TextureRecord* r = recordOf(object);
  return r ? r->lastUse.load(std::memory_order_relaxed) : 0;
}

namespace {

// When the next purge can find something: the last walk's frame and the set of loaded textures
// it saw (by their last arrival); from then on no loaded texture goes unused before `due` (the
// oldest last use it kept, plus the purge's limit), as last uses only grow. An arrival (a load,
// parked data taken back with its old last use) or a frame count that went back calls for a
// walk at once.
struct PurgePlan {
  bool known = false;
  int walked = 0;
  int64_t due = 0;
  uint64_t arrival = 0;
};

PurgePlan& purgePlan() {
  static PurgePlan plan;  // main thread
  return plan;
}

struct PurgeWalk {
  int now;
  int64_t due;
};

}  // namespace

void Texture_purgeUnused() {
  int now = Render_frameCount();
  PurgePlan& plan = purgePlan();
  const uint64_t arrival = ResMan_lastArrival(u"TEXTURE");  // before the walk: a load meanwhile walks again
  // A walk is skipped only if all four hold: one was made before, nothing arrived since, the frame
  // count did not go back, and the due frame is not reached.
  if (plan.known && arrival == plan.arrival && now >= plan.walked && now < plan.due) return;
  // Asked only when a walk is due: the hooks are copied under their lock, on every drawn frame
  // otherwise.
  ResourceHooks h = Resource_getHooks();
  // Leaves the plan as it was, so the next call tries again instead of waiting for a later due
  // frame.
  if (Hook_call(h, &ResourceHooks::isOffscreenRender)) return;
  // With no texture kept, due stays at the maximum, and only an arrival or a frame count that went
  // back brings the next walk.
  PurgeWalk walk{now, INT64_MAX};
  ResMan_forEach(
      u"TEXTURE",
      [](void* user, Resource* object) {
        auto* w = static_cast<PurgeWalk*>(user);
        TextureRecord* r = recordOf(object);
        if (!r) return 1;
        const int lastUse = r->lastUse.load(std::memory_order_relaxed);
        // With a limit of N frames, a texture last used at frame 100 is kept through frame 100 + N
        // and unloaded from 101 + N on. The added 1 in the due frame matches this strict
        // comparison.
        if (w->now - lastUse > kTexturePurgeFrames) Resource_unload(object);
        else w->due = std::min<int64_t>(w->due, int64_t(lastUse) + kTexturePurgeFrames + 1);
        return 1;
      },
      &walk);
  plan = PurgePlan{true, now, walk.due, arrival};
}

// ---- IMAGETEX -----------------------------------------------------------------------------------

namespace {

// Resource_data's result is cast straight to TileGrid* by the size and draw functions, so the grid
// pointer has to remain the first field.
struct ImageTexData {
  TileGrid* grid;  // first field: the payload of Resource_data
};

// Accepts cells without a texture, since a tile that could not be made stays null in the grid.
void freeGrid(TileGrid* g) {
  if (!g) return;
  for (int i = 0; i < g->columns * g->rows; i++)
    if (g->tiles[i]) g->tiles[i]->Release();
  std::free(g->tiles);
  delete g;
}

void* loadImageTex(const void* key) {
  Resource* dib = DibRes_open(static_cast<const char16_t*>(key));
  if (!dib) return nullptr;
  auto* image = static_cast<const DibImage*>(Resource_data(dib));
  auto* g = new TileGrid{image->header.biWidth, image->header.biHeight, 0, 0, nullptr};
  // Rounds up, so a picture one pixel wider than two tiles gets three columns.
  g->columns = (g->width + kImageTexTile - 1) / kImageTexTile;
  g->rows = (g->height + kImageTexTile - 1) / kImageTexTile;
  // Zero-filled, so cells start out as null pointers.
  g->tiles = static_cast<IDirect3DTexture9**>(std::calloc(size_t(g->columns) * size_t(g->rows), sizeof(void*)));
  if (!g->tiles) {
    delete g;
    Resource_release(dib);
    return nullptr;
  }
  for (int r = 0; r < g->rows; r++)
    for (int c = 0; c < g->columns; c++) {
      // Cells on the right and bottom edges may reach past the picture; Texture_fromDibRect clips
      // them, so those tiles hold only the remaining pixels.
      RECT cell = {c * kImageTexTile, r * kImageTexTile, c * kImageTexTile + kImageTexTile, r * kImageTexTile + kImageTexTile};
      g->tiles[r * g->columns + c] = Texture_fromDibRect(image, &cell);
    }
  // Released only after the last tile, because each one is cut from this picture's pixels.
  Resource_release(dib);
  return new ImageTexData{g};
}

void freeImageTex(void* data) {
  auto* d = static_cast<ImageTexData*>(data);
  freeGrid(d->grid);
  delete d;
}

}  // namespace

int ImageTex_registerType() {
  // The key is a plain name here, so the default key functions stay and only load and free are
  // set.
  ResourceType t = ResourceType_nameKeyed(u"IMAGETEX");
  t.load = loadImageTex;
  t.free = freeImageTex;
  return ResMan_registerType(&t);
}

Resource* ImageTex_open(const char16_t* name) { return name ? Resource_open(name, u"IMAGETEX") : nullptr; }

void ImageTex_size(Resource* object, int* width, int* height) {
  if (!object) {
    *width = *height = 0;
    return;
  }
  // The unloaded state is tested before the data is fetched; an unloaded object falls through to
  // the lookup by name.
  if (auto* g = static_cast<TileGrid*>(Resource_isUnloaded(object) ? nullptr : Resource_data(object))) {
    *width = g->width;
    *height = g->height;
    return;
  }
  sizeByName(static_cast<const char16_t*>(Resource_key(object)), width, height);
}

void ImageTex_draw(Resource* object, const RectF* destination, const RectF* source) {
  (void)destination;
  // Waits for the load, so a first draw can block the calling thread.
  if (!object || !source || !Resource_loadWait(object)) return;
  auto* g = static_cast<TileGrid*>(Resource_data(object));
  IDirect3DDevice9* device = Direct3D_device();
  if (!g || !device) return;
  device->SetFVF(FVF_TEX);
  for (int r = 0; r < g->rows; r++)
    for (int c = 0; c < g->columns; c++) {
      IDirect3DTexture9* tile = g->tiles[r * g->columns + c];
      float x0 = float(c * kImageTexTile), y0 = float(r * kImageTexTile);
      // Cuts the tile at the source's right edge: 40 pixels before that edge gives w = 40, and
      // tiles wholly beyond it get zero or less and are skipped.
      int w = int(std::min(source->right - x0, float(kImageTexTile)));
      int h = int(std::min(source->bottom - y0, float(kImageTexTile)));
      D3DSURFACE_DESC desc;
      if (!tile || w <= 0 || h <= 0 || Gfx_Failed(tile->GetLevelDesc(0, &desc))) continue;
      float tw = float(desc.Width), th = float(desc.Height);
      // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves, so the
      // half-texel shift makes pixel x0 + 10 sample at 10.5 / tw, the centre of texel 10. Dividing
      // by the surface's size keeps this right for padded tiles.
      float u0 = 0.5f / tw, v0 = 0.5f / th, u1 = (float(w) + 0.5f) / tw, v1 = (float(h) + 0.5f) / th;
      VertexTex quad[4] = {{x0, y0, 0, u0, v0},
                           {x0 + float(w), y0, 0, u1, v0},
                           {x0 + float(w), y0 + float(h), 0, u1, v1},
                           {x0, y0 + float(h), 0, u0, v1}};
      Render_setTexture(0, tile);
      Render_drawUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(VertexTex));
    }
  // Leaves no tile bound to stage 0 for the drawing that follows.
  Render_setTexture(0, nullptr);
}
