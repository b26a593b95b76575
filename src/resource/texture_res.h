// Texture resources. TEXTURE turns a named picture into one Direct3D texture of the picture's
// size (a DIB resource uploaded and dropped), or, for a name holding "$" followed by bits,
// width and height, makes an empty texture or render target that other code draws into.
// TEXTURE objects not drawn for more than 60 frames are unloaded after each frame and reload
// on their next use. IMAGETEX cuts a picture into 256 x 256 tiles, each its own texture.
//
// The conversion of a bitmap into a texture lives here too: a staging texture in system memory
// filled by the level's format (straight copies at 32 bits, an ordered 4 x 4 dither into
// A4R4G4B4, error diffusion into R5G6B5), with every row's last pixel repeated to the padded
// width, then copied into a drawable texture.
//
// Loads run on the main thread or the loader threads (the device is safe for creation and
// filling from any thread); Texture_d3d stamps the last use without a lock and the purge reads
// it under the TEXTURE type lock on the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/dib_image.h"
#include "base/rect.h"
#include "platform/gfx/gfx_device.h"

struct Resource;

constexpr int kTextureFormatDefault = 21;  // D3DFMT_A8R8G8B8: what every opener passes
constexpr int kTexturePurgeFrames = 60;
constexpr int kImageTexTile = 256;

// The key of a TEXTURE: the picture name (exact case) and a Direct3D format.
struct TextureKey {
  const char16_t* name;
  int format;
};

struct TextureRecord {
  int width;   // the picture's size (for "$" names the requested one)
  int height;
  IDirect3DTexture9* texture;  // owned
  std::atomic<int> lastUse;    // Render_frameCount when last asked for
};

// The tiles of an IMAGETEX, row by row from the top.
struct TileGrid {
  int width;
  int height;
  int columns;
  int rows;
  IDirect3DTexture9** tiles;
};

int Texture_registerType();
// The loaded TEXTURE of the name (format 21), or null. A ".dzi" name logs "err\n" and is
// opened all the same.
Resource* Texture_open(const char16_t* name);
// The same without loading: the caller queues it or loads it later.
Resource* Texture_openAsync(const char16_t* name);
// The texture of a loaded object, stamping its last use; null for null or unloaded objects.
IDirect3DTexture9* Texture_d3d(Resource* object);
// A loaded object's size; an unloaded one's measured by name without loading (inline markup,
// else the picture's size by name); 0 x 0 for null.
void Texture_size(Resource* object, int* width, int* height);
void Texture_surfaceSize(Resource* object, int* width, int* height);  // the padded first level
int Texture_lastUse(Resource* object);
// After a due frame: unloads every TEXTURE unused for more than 60 frames, unless an
// off-screen render runs. The walk over the textures runs only on frames where one can have
// gone that long unused (or a texture was loaded since the last walk).
void Texture_purgeUnused();

// A drawable texture of the image (whole, or the part inside rect), in the managed pool when
// the configuration asks for it, else the default pool; null on failure.
IDirect3DTexture9* Texture_fromDib(const DibImage* image);
IDirect3DTexture9* Texture_fromDibRect(const DibImage* image, const RECT* rect);
// The staging texture (system memory, two levels) of a view; null on failure.
IDirect3DTexture9* Texture_fromBitmap(const DibView* view);

int ImageTex_registerType();
Resource* ImageTex_open(const char16_t* name);  // without loading
void ImageTex_size(Resource* object, int* width, int* height);
// Loads the object (waiting) and draws its tiles over the source rectangle at picture pixels
// from the top left, under the caller's world transform. The destination is not read.
void ImageTex_draw(Resource* object, const RectF* destination, const RectF* source);
