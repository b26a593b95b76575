// Deep-zoom images (DZI): a picture stored as a pyramid of levels of 256 x 256 tiles, level 0 at
// full resolution and each further level at half the one before.
//
// The descriptor is a CSV table: cell (0, 0) "DZI" (any case); row 1 the full width and height;
// row 2 the level count; then per level from 0 a row with its tile columns and rows, followed
// by that many rows of tile names (an empty cell is a missing tile). A tile named n is
// ".\tex\n.webp" beside the descriptor, or ".\tex\n.png" when the WebP file does not exist,
// with "@" and the image's option appended when the name carried one.
//
// Drawing picks a level from the on-screen size of a tile (DZI_levelForScale), asks for the
// wanted tiles of that level that lie in the view, and draws them; a tile still on its way is
// stood in for by the tiles of the previous level or, failing those, of the coarsest level,
// which is loaded whole when the image is created. Tiles of the finer levels that have not been
// wanted for 60 frames are released again.
//
// Threads: eight tile loaders take requests from one queue ordered by falling priority (first
// in, first out within a priority). An idle loader blocks on a condition variable; a loader
// held back by the frame budget shared with the resource loaders (ResourceCache_throttle)
// retries once a frame. A device reset stops the loaders before the image caches are released
// and starts them afterwards; shut-down stops them before the resource manager frees its
// types (DZI_shutdown).
//
// Locks: every image has its own lock over its tiles, level and reference count; the queue has
// one lock over the requests and the running and in-progress counts. When both are held the
// image lock comes first. Texture loads run outside both. The main thread chooses levels, asks
// for tiles and draws; the loaders only load textures into tile records.
//
// Sizes read from a descriptor are checked before anything is allocated: at most 31 levels (a
// tile's wanted levels are bits of one word), every name row inside the table, and at most
// kDziMaxTiles tiles in all. Tile ranges taken from source rectangles are clamped to the
// level's grid.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/gfx/gfx_math.h"
#include "resource/res_man.h"

inline constexpr int kDziTileSize = 256;
inline constexpr int kDziMaxLevels = 31;
inline constexpr int kDziMaxTiles = 1 << 20;     // tiles of all levels of one descriptor
inline constexpr int kDziReleaseFrames = 60;     // finer tiles unwanted longer are released
inline constexpr int kDziLoaderThreads = 8;

// DziTile::flags.
inline constexpr int DZI_TILE_QUEUED = 0x1;
inline constexpr int DZI_TILE_FAILED = 0x8000;

struct DziTile {
  std::u16string name;         // empty: a missing tile
  int flags = 0;               // DZI_TILE_QUEUED, DZI_TILE_FAILED, and which file the name is
  Resource* texture = nullptr;  // a TEXTURE holding one reference, or null
  int lastUse = 0;              // Render_frameCount when last wanted or drawn
};

struct DziLevel {
  int columns;
  int rows;
};

struct DziImage {
  std::recursive_mutex lock;  // tiles, level choice, reference count, released
  int refCount = 1;           // the resource's, and one per queued request
  bool released = false;      // the resource let go: queued requests are skipped
  std::u16string path;        // the descriptor, without the option
  int width = 0;              // full resolution
  int height = 0;
  int levelCount = 0;
  std::vector<DziLevel> levels;
  std::vector<std::vector<DziTile>> tiles;  // per level, row by row (column + row x columns)
  std::vector<uint32_t> drawnMask;  // per tile index (largest grid): bit L wanted at level L
  int maskFrame = -1;               // the frame drawnMask holds
  int level = 0;                    // current level
  int previousLevel = 0;            // the level before the last change
  std::optional<std::u16string> option;  // the text after "@" in the name
  RectF visibleRect = {0, 0, 0, 0};      // screen pixels covered by the wanted tiles
};

// The key of DZI objects: a number and the descriptor name (compared without case).
struct DziKey {
  int number;
  const char16_t* name;
};

// ---- the resource type ----------------------------------------------------------------------

// A type record named name whose keys are DziKeys (hash: the name's units, capitals lowered,
// plus the number; equal: the same number and names equal without case); the caller adds
// load and free. PSB objects use the same key form.
ResourceType DZI_numberedType(const char16_t* name);

// Registers "DZI" and starts the tile loaders, with their stop and restart around device
// resets. The type id, or -1.
int DZI_registerType();
// The DZI object of the key {0, name}, opened without loading; null for a null name.
Resource* DZI_open(const char16_t* name);
// A new image with its coarsest level loaded, or null for an unreadable or invalid descriptor.
DziImage* DZI_createFromFile(const char16_t* name);
// The type's free: marks the image released and drops the resource's reference.
void DZI_release(DziImage* image);
// 1 and the size of rows 0 and 1 when the path's extension is "dzi" (any case) and the
// descriptor starts with "DZI"; else 0.
int DZI_getFileSize(const char16_t* path, int* width, int* height);

// ---- sizes and views (the image arguments are DZI objects; unloaded ones give nothing) ------

// A loaded object's full-resolution size; an unloaded one's measured by name.
void DZI_size(Resource* object, int* width, int* height);
void DZI_imageSize(Resource* image, float* width, float* height);
// The screen rectangle the last view update found covered by wanted tiles.
void DZI_visibleRect(Resource* image, RectF* out);
// Chooses the level for matrix (picture pixels to clip space), asks for the wanted tiles of
// source (picture pixels) in the view and computes the visible rectangle. Does nothing while
// the loaders are stopped.
void DZI_updateView(Resource* image, const D3DXMATRIX* matrix, const RECT* source);
// Draws source (picture pixels) into dst under matrix (dst's space to world) and the device's
// view and projection; waits for every tile while an off-screen render runs.
void DZI_drawRect(const RectF* dst, const D3DXMATRIX* matrix, Resource* image, const RECT* source);
// When matrix calls for another level than the current one: asks for every tile of it in the
// view and waits until they are loaded.
void DZI_preload(Resource* image, const D3DXMATRIX* matrix);

// ---- levels, tiles and loaders --------------------------------------------------------------

// The level the on-screen area of a 256-pixel tile under matrix calls for: 2 at 4356 square
// pixels or less (when there are more than 2 levels), else 1 at 16900 or less (more than 1),
// else 0.
int DZI_levelForScale(const DziImage* image, const D3DXMATRIX* matrix);
// The coarsest level while skipping outside a scene skip, else DZI_levelForScale; raised to
// the configured texture level of detail, at most the coarsest. Stores it; 1 when it changed.
int DZI_chooseLevel(DziImage* image, const D3DXMATRIX* matrix);
// 1 when the tile is loaded or on its way: a texture some other holder has loaded is taken
// over, else (request set) the tile is queued with the priority. 0 while the loaders are
// stopped, and for failed and missing tiles.
int DZI_addLoad(DziImage* image, int level, int index, int priority, bool request);
// Loads the tile's texture on the calling thread; a tile that cannot load is marked failed.
void DZI_loadTile(DziImage* image, int level, int index);
void DZI_releaseTile(DziImage* image, int level, int index);
// Returns once the queue is empty and no request is being processed (at once while the
// loaders are stopped). The loaders ignore the frame budget while someone waits here.
void DZI_waitLoads();
void DZI_startThreads();
// Joins the loaders and drops the queued requests (their tiles become unqueued).
void DZI_stopThreads();
// Stops the loaders for good (no restart after device resets).
void DZI_shutdown();
int DZI_loadersRunning();
int DZI_queueLength();
int DZI_liveImageCount();  // images created and not yet freed
void DZI_resetForTests();
