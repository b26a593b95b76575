// Texture creation at legal sizes, clones, surface copies, captures of the render target and
// the back buffer, and conversion of captured pixels into bottom-up DIB images. Creation and
// cloning are safe from the resource loader threads; captures and copies run on the main thread.
#pragma once
#include <cstdint>

#include "base/dib_image.h"
#include "platform/gfx/gfx_device.h"

void Render_textureSize(int width, int height, int* outWidth, int* outHeight);
IDirect3DTexture9* Render_createTextureSized(int width, int height, uint32_t levels,
                                             uint32_t usage, D3DFORMAT format, D3DPOOL pool);
IDirect3DTexture9* Render_createTexture(int width, int height, uint32_t usage, D3DFORMAT format,
                                        D3DPOOL pool);
// The size a clone of a width x height rectangle is created at: its legal size, but a 400 x 205
// one is made two texels wider (kept from the original renderer).
void Render_cloneTextureSize(int width, int height, int* outWidth, int* outHeight);
IDirect3DTexture9* Render_cloneTexture(IDirect3DTexture9* source, const GfxRect* rect,
                                       D3DFORMAT format, D3DPOOL pool);
IDirect3DTexture9* Render_cloneTextureDefault(IDirect3DTexture9* source, const GfxRect* rect);
bool Render_copyTargetToTexture(IDirect3DTexture9* texture, const GfxRect* rect);
// Copies the rectangle (clipped to both surfaces) between surfaces of one format; false when
// nothing could be copied.
bool Render_blitSurface(IDirect3DSurface9* dst, IDirect3DSurface9* src, const GfxRect* rect);
IDirect3DTexture9* Render_copyBackBuffer(D3DPOOL pool);
DibImage* Render_captureScreen();
DibImage* Render_copyTextureToDib(IDirect3DTexture9* texture, int width, int height);
DibImage* Render_copySurfaceToDib(IDirect3DSurface9* surface);
int64_t Texture_byteSize(int width, int height, D3DFORMAT format);
int64_t Texture_recordByteSize(const D3DSURFACE_DESC* desc);
