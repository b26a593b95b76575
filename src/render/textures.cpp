// Textures and captures.
#include "render/textures.h"

#include <algorithm>
#include <cstring>

#include "platform/debug_log.h"
#include "render/direct3d.h"

// ---- sizes and creation ----------------------------------------------------------------------

static int roundSide(int side) {
  // Sides above 1024 pass through unrounded. Others go up to the next power of two, at least 16: 5
  // gives 16, 300 gives 512, and 1024 stays.
  if (side > 1024) return side;
  int v = 16;
  while (v < side && v * 2 <= 1024) v *= 2;
  return v;
}

// Gives the size a texture is really created with. For 300 x 200 that is 512 x 512 on a device
// that needs square textures, 512 x 256 where only powers of two are required, and 300 x 200
// otherwise.
void Render_textureSize(int width, int height, int* ow, int* oh) {
  if (Render_requireSquare()) {
    int s = roundSide(std::max(width, height));
    *ow = *oh = s;
  } else if (Render_requirePow2() && !Render_allowNonPow2()) {
    *ow = roundSide(width);
    *oh = roundSide(height);
  } else {
    *ow = width;
    *oh = height;
  }
}

// The texture can be larger than asked for, so texture coordinates must be worked out from its
// level description and not from width and height. The caller owns the result; null means no
// device, a side that is not positive, or a failed creation.
IDirect3DTexture9* Render_createTextureSized(int width, int height, uint32_t levels,
                                             uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
  IDirect3DDevice9* d = Direct3D_device();
  if (!d || width <= 0 || height <= 0) return nullptr;
  int w, h;
  Render_textureSize(width, height, &w, &h);
  IDirect3DTexture9* t = nullptr;
  if (Gfx_Failed(d->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), levels, usage,
                                  format, pool, &t, nullptr)))
    return nullptr;
  return t;
}

IDirect3DTexture9* Render_createTexture(int width, int height, uint32_t usage, D3DFORMAT format,
                                        D3DPOOL pool) {
  return Render_createTextureSized(width, height, 1, usage, format, pool);
}

// ---- clones ----------------------------------------------------------------------------------

void Render_cloneTextureSize(int width, int height, int* ow, int* oh) {
  Render_textureSize(width, height, ow, oh);
  // Compared after the rounding. Sides rounded to powers of two never match, so this takes effect
  // only where sizes are kept as given.
  if (*ow == 400 && *oh == 205) *ow = 402;
}

// The right and bottom of rect serve as the width and height of the clone. The whole of the
// source's level 0 is scaled into it, so a clone of another size holds a resized picture and not a
// cut-out. The caller releases the result.
IDirect3DTexture9* Render_cloneTexture(IDirect3DTexture9* src, const GfxRect* rect,
                                       D3DFORMAT format, D3DPOOL pool) {
  IDirect3DDevice9* d = Direct3D_device();
  if (!d || !src || !rect || rect->right <= 0 || rect->bottom <= 0) return nullptr;
  int w, h;
  Render_cloneTextureSize(rect->right, rect->bottom, &w, &h);
  IDirect3DTexture9* t = nullptr;
  if (Gfx_Failed(d->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                  src->GetLevelCount(), 0, format, pool, &t, nullptr)))
    return nullptr;
  IDirect3DSurface9* from = nullptr;
  if (Gfx_Failed(src->GetSurfaceLevel(0, &from))) {
    t->Release();
    return nullptr;
  }
  // Each level is filtered straight from the source's level 0; the source's smaller levels supply
  // only their count. A level that cannot be fetched is skipped and the clone is still returned.
  for (uint32_t i = 0; i < t->GetLevelCount(); i++) {
    IDirect3DSurface9* to = nullptr;
    if (Gfx_Failed(t->GetSurfaceLevel(i, &to))) continue;
    Gfx_LoadSurfaceFromSurface(to, nullptr, from, nullptr, D3DX_FILTER_BOX, 0);
    to->Release();
  }
  from->Release();
  return t;
}

IDirect3DTexture9* Render_cloneTextureDefault(IDirect3DTexture9* src, const GfxRect* rect) {
  D3DSURFACE_DESC desc;
  if (!src || Gfx_Failed(src->GetLevelDesc(0, &desc))) return nullptr;
  // Keeps the source's format, so that only size and pool can differ.
  return Render_cloneTexture(src, rect, desc.Format,
                             Render_useManagedPool() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT);
}

// ---- surface copies --------------------------------------------------------------------------

// The row copy between locked surfaces, for devices that cannot stretch from textures and for
// destinations StretchRect does not accept.
static bool copyRows(IDirect3DSurface9* dst, IDirect3DSurface9* src, const GfxRect& r) {
  // Expects what Render_blitSurface has ensured: equal formats and a rectangle that is not empty
  // and lies inside both surfaces.
  IDirect3DDevice9* dev = Direct3D_device();
  D3DSURFACE_DESC dd, sd;
  dst->GetDesc(&dd);
  src->GetDesc(&sd);
  IDirect3DSurface9* written = dst;
  // Surfaces in the default pool cannot in general be locked, so the rows go into a system-memory
  // surface first, which the device then copies over.
  if (dd.Pool == D3DPOOL_DEFAULT) {
    if (!dev || Gfx_Failed(dev->CreateOffscreenPlainSurface(dd.Width, dd.Height, dd.Format,
                                                            D3DPOOL_SYSTEMMEM, &written, nullptr)))
      return false;
  }
  bool ok = false;
  D3DLOCKED_RECT dl, sl;
  // Locking with a rectangle makes pBits point at its top left corner, so the rows below count
  // from 0.
  if (!Gfx_Failed(written->LockRect(&dl, &r, 0))) {
    if (!Gfx_Failed(src->LockRect(&sl, &r, D3DLOCK_READONLY))) {
      size_t bytes = static_cast<size_t>(r.right - r.left) * Gfx_BytesPerPixel(dd.Format);
      // Row by row, because the two pitches may differ and may include padding.
      for (int y = 0; y < r.bottom - r.top; y++)
        std::memcpy(static_cast<uint8_t*>(dl.pBits) + static_cast<size_t>(y) * dl.Pitch,
                    static_cast<uint8_t*>(sl.pBits) + static_cast<size_t>(y) * sl.Pitch, bytes);
      src->UnlockRect();
      ok = true;
    }
    written->UnlockRect();
  }
  if (written != dst) {
    // UpdateSurface needs both surfaces unlocked, so it comes after the unlocks. The device
    // pointer is not null here, since the temporary surface was created through it.
    if (ok) {
      GfxPoint at = {r.left, r.top};
      ok = !Gfx_Failed(dev->UpdateSurface(written, &r, dst, &at));
    }
    written->Release();
  }
  return ok;
}

bool Render_blitSurface(IDirect3DSurface9* dst, IDirect3DSurface9* src, const GfxRect* rect) {
  if (!dst || !src || !rect) return false;
  D3DSURFACE_DESC dd, sd;
  if (Gfx_Failed(dst->GetDesc(&dd)) || Gfx_Failed(src->GetDesc(&sd))) return false;
  // The row copy moves raw bytes and cannot convert, so differing formats are refused before
  // either path is tried.
  if (dd.Format != sd.Format) {
    DebugLog(u"! blitSurface: formats differ (%d, %d)\n", static_cast<int>(sd.Format),
             static_cast<int>(dd.Format));
    return false;
  }
  // Cuts the rectangle to the area both surfaces have. A request for 0 to 1024 with a destination
  // 800 wide copies 0 to 800; one wholly outside returns false.
  GfxRect r = {std::max(rect->left, 0), std::max(rect->top, 0),
               std::min<int32_t>(rect->right, static_cast<int32_t>(std::min(dd.Width, sd.Width))),
               std::min<int32_t>(rect->bottom, static_cast<int32_t>(std::min(dd.Height, sd.Height)))};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  IDirect3DDevice9* dev = Direct3D_device();
  // A failed StretchRect is not final: control falls through to the row copy.
  if (dev && Render_canStretchFromTextures() &&
      !Gfx_Failed(dev->StretchRect(src, &r, dst, &r, D3DTEXF_NONE)))
    return true;
  return copyRows(dst, src, r);
}

bool Render_copyTargetToTexture(IDirect3DTexture9* texture, const GfxRect* rect) {
  IDirect3DDevice9* dev = Direct3D_device();
  if (!texture || !dev) return false;
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference, which the Release at the end balances.
  if (Gfx_Failed(dev->GetRenderTarget(0, &target))) return false;
  IDirect3DSurface9* level = nullptr;
  bool ok = false;
  if (!Gfx_Failed(texture->GetSurfaceLevel(0, &level))) {
    D3DSURFACE_DESC td;
    target->GetDesc(&td);
    GfxRect whole = {0, 0, static_cast<int32_t>(td.Width), static_cast<int32_t>(td.Height)};
    // Without a rectangle the whole target is asked for, and the blit cuts it to the texture's
    // size.
    ok = Render_blitSurface(level, target, rect ? rect : &whole);
    level->Release();
  }
  target->Release();
  return ok;
}

// ---- captures --------------------------------------------------------------------------------

IDirect3DTexture9* Render_copyBackBuffer(D3DPOOL pool) {
  IDirect3DDevice9* dev = Direct3D_device();
  if (!dev) return nullptr;
  IDirect3DSurface9* bb = Render_getBackBuffer();
  if (!bb) return nullptr;
  D3DSURFACE_DESC bd;
  bb->GetDesc(&bd);
  IDirect3DTexture9* t = nullptr;
  // Created directly and not through Render_createTexture, so the size is the back buffer's own,
  // without rounding. The 16-bit format is tried only when the first one fails.
  if (Gfx_Failed(dev->CreateTexture(bd.Width, bd.Height, 1, 0, D3DFMT_X8R8G8B8, pool, &t, nullptr)) &&
      Gfx_Failed(dev->CreateTexture(bd.Width, bd.Height, 1, 0, D3DFMT_A4R4G4B4, pool, &t, nullptr))) {
    bb->Release();
    return nullptr;
  }
  IDirect3DSurface9* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  GfxRect r = {0, 0, static_cast<int32_t>(bd.Width), static_cast<int32_t>(bd.Height)};
  // This load converts between formats, which Render_blitSurface refuses to do, so the back
  // buffer's format need not match the texture's.
  Gfx_LoadSurfaceFromSurface(level, &r, bb, &r, D3DX_FILTER_NONE, 0);
  level->Release();
  bb->Release();
  return t;
}

DibImage* Render_captureScreen() {
  // System memory lets Render_copyTextureToDib lock the texture itself without making a clone. The
  // DIB gets the screen size and belongs to the caller.
  IDirect3DTexture9* t = Render_copyBackBuffer(D3DPOOL_SYSTEMMEM);
  if (!t) return nullptr;
  int w, h;
  Screen_getSize(&w, &h);
  DibImage* dib = Render_copyTextureToDib(t, w, h);
  t->Release();
  return dib;
}

// Converts locked rows (top row first) into the DIB, bottom-up. Rows and columns beyond either
// image are left as created (zero).
static void convertRows(DibImage* dib, const uint8_t* bits, int pitch, int width, int height,
                        D3DFORMAT format) {
  int dw = std::min(width, dib->header.biWidth), dh = std::min(height, dib->header.biHeight);
  // Formats with alpha write a fourth byte per pixel and so need a 32-bit DIB. dibBits makes that
  // choice, and the two must be changed together.
  int bpp = dib->header.biBitCount / 8;
  for (int y = 0; y < dh; y++) {
    const uint8_t* s = bits + static_cast<size_t>(y) * pitch;
    uint8_t* d = DibImage_rowFromTop(dib, y);
    for (int x = 0; x < dw; x++, d += bpp) {
      switch (format) {
        case D3DFMT_X8R8G8B8:
          d[0] = s[4 * x]; d[1] = s[4 * x + 1]; d[2] = s[4 * x + 2];
          break;
        case D3DFMT_A8R8G8B8:
          std::memcpy(d, s + 4 * x, 4);
          break;
        case D3DFMT_R5G6B5: {
          // The blue bits are lowest. Each channel moves to the top of its byte and the low bits
          // stay zero, so white, 0xFFFF, becomes 248, 252, 248.
          uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
          d[0] = static_cast<uint8_t>(p << 3);
          d[1] = static_cast<uint8_t>((p >> 3) & 0xFC);
          d[2] = static_cast<uint8_t>((p >> 8) & 0xF8);
          break;
        }
        case D3DFMT_A4R4G4B4: {
          // Each 4-bit channel becomes the high half of a byte: 0xF8C4 gives blue 0x40, green
          // 0xC0, red 0x80 and alpha 0xF0.
          uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
          d[0] = static_cast<uint8_t>(p << 4);
          d[1] = static_cast<uint8_t>(p & 0xF0);
          d[2] = static_cast<uint8_t>((p >> 4) & 0xF0);
          d[3] = static_cast<uint8_t>((p >> 8) & 0xF0);
          break;
        }
        // Formats not named above also arrive here and are read as one byte per pixel, so a new
        // format needs its own case.
        default:  // L8: grey
          d[0] = d[1] = d[2] = s[x];
          break;
      }
    }
  }
}

static int dibBits(D3DFORMAT f) {
  return (f == D3DFMT_A8R8G8B8 || f == D3DFMT_A4R4G4B4) ? 32 : 24;
}

// Width and height set the size of the DIB, not of the texture; convertRows copies the part they
// share. The caller frees the result with DibImage_free.
DibImage* Render_copyTextureToDib(IDirect3DTexture9* texture, int width, int height) {
  if (!texture) return nullptr;
  D3DSURFACE_DESC desc;
  if (Gfx_Failed(texture->GetLevelDesc(0, &desc))) return nullptr;
  DibImage* dib = DibImage_create(dibBits(desc.Format), width, height);
  if (!dib) return nullptr;
  IDirect3DTexture9* read = texture;
  // Default-pool textures cannot in general be locked, so a system-memory clone is read instead.
  // It is released on each path that follows, and the caller's texture is not.
  if (desc.Pool == D3DPOOL_DEFAULT) {
    GfxRect r = {0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
    read = Render_cloneTexture(texture, &r, desc.Format, D3DPOOL_SYSTEMMEM);
    if (!read) {
      DibImage_free(dib);
      return nullptr;
    }
  }
  D3DSURFACE_DESC rd;
  // Described again because the clone's sides may have been rounded and differ from the
  // original's.
  read->GetLevelDesc(0, &rd);
  D3DLOCKED_RECT lr;
  if (Gfx_Failed(read->LockRect(0, &lr, nullptr, 0))) {
    if (read != texture) read->Release();
    DibImage_free(dib);
    return nullptr;
  }
  convertRows(dib, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, static_cast<int>(rd.Width),
              static_cast<int>(rd.Height), rd.Format);
  read->UnlockRect(0);
  if (read != texture) read->Release();
  return dib;
}

DibImage* Render_copySurfaceToDib(IDirect3DSurface9* surface) {
  if (!surface) return nullptr;
  D3DSURFACE_DESC desc;
  if (Gfx_Failed(surface->GetDesc(&desc))) return nullptr;
  DibImage* dib = DibImage_create(dibBits(desc.Format), static_cast<int>(desc.Width),
                                  static_cast<int>(desc.Height));
  if (!dib) return nullptr;
  D3DLOCKED_RECT lr;
  // There is no detour through system memory here, so the surface must be lockable; otherwise the
  // DIB is freed and the result is null.
  if (Gfx_Failed(surface->LockRect(&lr, nullptr, 0))) {
    DibImage_free(dib);
    return nullptr;
  }
  convertRows(dib, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, static_cast<int>(desc.Width),
              static_cast<int>(desc.Height), desc.Format);
  surface->UnlockRect();
  return dib;
}

int64_t Texture_byteSize(int width, int height, D3DFORMAT format) {
  // Widened before multiplying: 32768 x 32768 pixels of 4 bytes are 4294967296 bytes, which is too
  // large for 32 bits. Row padding and smaller levels are not counted.
  return static_cast<int64_t>(width) * height * Gfx_BytesPerPixel(format);
}

// Needs a valid description and covers just the one level it describes.
int64_t Texture_recordByteSize(const D3DSURFACE_DESC* desc) {
  return Texture_byteSize(static_cast<int>(desc->Width), static_cast<int>(desc->Height),
                          desc->Format);
}
