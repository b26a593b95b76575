// Deep-zoom images. File-private helpers first (the key, the tile queue and its loader
// threads, the descriptor, tile paths and ranges, the view update's steps, drawing), then the
// interface in the header's order: the type, the loaders, levels, requests and tile loads,
// views and drawing, sizes.
#include "resource/deep_zoom.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "anim/tweener.h"
#include "base/hooks.h"
#include "base/path.h"
#include "format/csv.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "stream/stream_forms.h"

namespace {

// Tile flags beside the public ones: which file the name stands for, looked up once.
constexpr int kTilePathKnown = 0x100;
constexpr int kTilePng = 0x200;  // the WebP file is missing: the PNG is the tile

constexpr int kFirstEstimateMs = 10;  // a loader's guess of its first load
constexpr int kThrottleRetryMs = 16;  // one frame

// ---- the key and the type -------------------------------------------------------------------

int hashKey(const void* key) {
  auto* k = static_cast<const DziKey*>(key);
  return ResourceKey_hashNoCase(k->name) + k->number;
}

int equalKey(const void* a, const void* b) {
  auto* x = static_cast<const DziKey*>(a);
  auto* y = static_cast<const DziKey*>(b);
  return x->number == y->number && ResourceKey_equalNoCase(x->name, y->name);
}

void* copyKey(const void* key) {
  auto* k = static_cast<const DziKey*>(key);
  auto* copy = static_cast<DziKey*>(std::malloc(sizeof(DziKey)));
  if (!copy) return nullptr;
  copy->number = k->number;
  copy->name = static_cast<const char16_t*>(ResourceKey_copyName(k->name));
  return copy;
}

void freeKey(void* key) {
  if (!key) return;
  std::free(const_cast<char16_t*>(static_cast<DziKey*>(key)->name));
  std::free(key);
}

// The type's data record; its first field is what Resource_data gives.
struct DziRecord {
  DziImage* image;
};

void* loadRecord(const void* key) {
  DziImage* image = DZI_createFromFile(static_cast<const DziKey*>(key)->name);
  return image ? new DziRecord{image} : nullptr;
}

void freeRecord(void* data) {
  auto* record = static_cast<DziRecord*>(data);
  DZI_release(record->image);
  delete record;
}

// The image of a loaded DZI object; null for anything else.
DziImage* imageOf(Resource* object) {
  if (!object || !object->type || object->type->load != loadRecord) return nullptr;
  return static_cast<DziImage*>(Resource_data(object));
}

bool validTile(const DziImage* image, int level, int index) {
  return image && level >= 0 && level < image->levelCount && index >= 0 &&
         index < static_cast<int>(image->tiles[size_t(level)].size());
}

DziTile& tileAt(DziImage* image, int level, int index) { return image->tiles[size_t(level)][size_t(index)]; }

// Drops a tile's texture reference, saying so when it was the last one.
void releaseTexture(const std::u16string& name, Resource* texture) {
  if (!texture) return;
  if (Resource_refCount(texture) == 1) DebugLog(u"release : %s\n", name.c_str());
  Resource_release(texture);
}

// ---- the tile queue ---------------------------------------------------------------------------

struct TileRequest {
  DziImage* image;  // holds one reference
  int level;
  int index;
  int priority;
};

struct QueueState {
  std::mutex lock;                       // everything below
  std::condition_variable wake;          // a request, a waiter, budget given back, a stop
  std::condition_variable idle;          // the queue drained with nothing in progress
  std::vector<TileRequest> requests;     // falling priority, first in first out within one
  int inProgress = 0;
  int waiters = 0;                       // DZI_waitLoads callers: the frame budget is lifted
  std::atomic<bool> running{false};
  std::vector<std::thread> threads;
  std::atomic<int> liveImages{0};

  // A process that ends without DZI_shutdown still stops its loaders.
  ~QueueState() {
    {
      std::lock_guard<std::mutex> g(lock);
      running = false;
    }
    wake.notify_all();
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

QueueState& queue() {
  static QueueState s;
  return s;
}

void freeImage(DziImage* image) {
  for (auto& level : image->tiles)
    for (DziTile& tile : level) {
      Resource_release(tile.texture);
      tile.texture = nullptr;
    }
  delete image;
  queue().liveImages--;
}

void unref(DziImage* image) {
  bool last;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    last = --image->refCount == 0;
  }
  if (last) freeImage(image);
}

// Under the image lock: queues a request with one more reference on the image; false while
// the loaders are stopped.
bool enqueue(DziImage* image, int level, int index, int priority) {
  QueueState& q = queue();
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.running) return false;
    auto at = std::find_if(q.requests.begin(), q.requests.end(),
                           [priority](const TileRequest& r) { return r.priority < priority; });
    q.requests.insert(at, TileRequest{image, level, index, priority});
    image->refCount++;
  }
  q.wake.notify_one();
  return true;
}

// A request taken by a loader: loads the tile when it is still wanted at the current level;
// a request that went stale only clears the tile's queued flag.
void processRequest(const TileRequest& r) {
  DziImage* image = r.image;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    if (image->released || !validTile(image, r.level, r.index)) return;
    DziTile& tile = tileAt(image, r.level, r.index);
    if (r.level != image->level || !(tile.flags & DZI_TILE_QUEUED)) {
      tile.flags &= ~DZI_TILE_QUEUED;
      return;
    }
  }
  DZI_loadTile(image, r.level, r.index);
}

void loaderThread(int index) {
  QueueState& q = queue();
  int estimate = kFirstEstimateMs;
  std::unique_lock<std::mutex> lock(q.lock);
  while (q.running) {
    if (q.requests.empty()) {
      q.wake.wait(lock);
      continue;
    }
    if (q.waiters == 0 && !ResourceCache_throttle()) {
      q.wake.wait_for(lock, std::chrono::milliseconds(kThrottleRetryMs));
      continue;
    }
    TileRequest r = q.requests.front();
    q.requests.erase(q.requests.begin());
    DebugLog(u"thread[%d] %d, %d : %s\n", index, r.level, r.index, Path_GetFileName(r.image->path.c_str()));
    q.inProgress++;
    ResourceCache_addFrameTime(estimate);
    lock.unlock();

    uint32_t start = Timer_GetTime();
    processRequest(r);
    int took = static_cast<int>(Timer_GetTime() - start);
    int estimateBefore = estimate;
    ResourceCache_addFrameTime(took - estimate);
    estimate = took;
    unref(r.image);

    lock.lock();
    q.inProgress--;
    if (q.requests.empty() && q.inProgress == 0) q.idle.notify_all();
    // A load quicker than its estimate gave budget back: loaders held back may go on now.
    if (took < estimateBefore && !q.requests.empty()) q.wake.notify_all();
  }
}

void stopForReset(void*) { DZI_stopThreads(); }
void startAfterReset(void*) { DZI_startThreads(); }

// ---- the descriptor ---------------------------------------------------------------------------

// Fills the size, levels and tile names; false for an invalid descriptor. Every size is checked
// against the table before anything is allocated.
bool readDescriptor(const CsvTable* table, DziImage* image) {
  if (!ResourceKey_equalNoCase(CsvTable_RefString(table, 0, 0), u"DZI")) return false;
  image->width = CsvTable_GetNumber(table, 0, 1);
  image->height = CsvTable_GetNumber(table, 1, 1);
  int count = CsvTable_GetNumber(table, 0, 2);
  if (count <= 0 || count > kDziMaxLevels) return false;
  const int rowCount = CsvTable_GetCount(table);
  int64_t total = 0;
  size_t largest = 0;
  int row = 3;
  for (int level = 0; level < count; level++) {
    DziLevel l{CsvTable_GetNumber(table, 0, row), CsvTable_GetNumber(table, 1, row)};
    if (l.columns <= 0 || l.rows <= 0) return false;
    if (int64_t(row) + 1 + l.rows > rowCount) return false;  // name rows past the table's end
    int64_t tiles = int64_t(l.columns) * l.rows;
    total += tiles;
    if (total > kDziMaxTiles) return false;
    largest = std::max(largest, size_t(tiles));
    image->levels.push_back(l);
    row += 1 + l.rows;
  }
  image->levelCount = count;
  image->tiles.resize(size_t(count));
  image->drawnMask.assign(largest, 0);
  row = 3;
  for (int level = 0; level < count; level++) {
    const DziLevel& l = image->levels[size_t(level)];
    std::vector<DziTile>& tiles = image->tiles[size_t(level)];
    tiles.resize(size_t(l.columns) * size_t(l.rows));
    for (int r = 0; r < l.rows; r++) {
      int nameRow = row + 1 + r;
      int cells = std::min(l.columns, static_cast<int>(table->rows[size_t(nameRow)].size()));
      for (int c = 0; c < cells; c++) {
        const char16_t* name = CsvTable_RefString(table, c, nameRow);
        if (!*name) continue;
        tiles[size_t(c) + size_t(r) * size_t(l.columns)].name = name;
        DebugLog(u"%s\n", name);
      }
    }
    row += 1 + l.rows;
  }
  return true;
}

// ---- tile paths -------------------------------------------------------------------------------

std::u16string tileFile(const DziImage* image, const std::u16string& name, bool png) {
  std::u16string href = u".\\tex\\" + name + (png ? u".png" : u".webp");
  return HrefPath_resolve(image->path.c_str(), href.c_str());
}

std::u16string withOption(const DziImage* image, std::u16string path) {
  if (image->option) path += u"@" + *image->option;
  return path;
}

// The TEXTURE name of a tile when it is known which file the name stands for; else the
// WebP's, the file preferred (no disk access: a caller on the main thread only looks up
// textures already loaded).
std::u16string knownTexture(const DziImage* image, const DziTile& tile) {
  bool png = (tile.flags & kTilePathKnown) && (tile.flags & kTilePng);
  return withOption(image, tileFile(image, tile.name, png));
}

// The TEXTURE name of a tile, looking up once whether its WebP file exists.
std::u16string resolveTexture(DziImage* image, int level, int index) {
  const std::u16string& name = tileAt(image, level, index).name;  // fixed after creation
  int flags;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    flags = tileAt(image, level, index).flags;
  }
  bool png = (flags & kTilePng) != 0;
  if (!(flags & kTilePathKnown)) {
    png = !File_Exists(tileFile(image, name, false).c_str());
    std::lock_guard<std::recursive_mutex> g(image->lock);
    tileAt(image, level, index).flags |= kTilePathKnown | (png ? kTilePng : 0);
  }
  return withOption(image, tileFile(image, name, png));
}

// ---- tile ranges --------------------------------------------------------------------------

struct TileRange {
  int column0, column1;  // columns column0 .. column1 - 1
  int row0, row1;
};

int64_t tileSpan(int level) { return int64_t(kDziTileSize) << level; }

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The tiles of the level that rect touches, clamped to the level's grid.
TileRange tileRange(const DziImage* image, int level, const RECT& rect) {
  const DziLevel& l = image->levels[size_t(level)];
  int64_t s = tileSpan(level);
  auto clamp = [](int64_t v, int hi) { return static_cast<int>(std::clamp<int64_t>(v, 0, hi)); };
  return {clamp(floorDiv(rect.left, s), l.columns), clamp(floorDiv(int64_t(rect.right) + s - 1, s), l.columns),
          clamp(floorDiv(rect.top, s), l.rows), clamp(floorDiv(int64_t(rect.bottom) + s - 1, s), l.rows)};
}

// The square (left, top)-(right, bottom) of picture pixels cut to rect (may be empty). Squares
// of coarse levels can lie far outside the range of an int.
RECT cutSquare(int64_t left, int64_t top, int64_t right, int64_t bottom, const RECT& rect) {
  auto cut = [](int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, std::max(lo, hi))); };
  return {cut(left, rect.left, rect.right), cut(top, rect.top, rect.bottom), cut(right, rect.left, rect.right),
          cut(bottom, rect.top, rect.bottom)};
}

// The tile's square cut to rect.
RECT tileSquare(int level, int column, int row, const RECT& rect) {
  int64_t s = tileSpan(level);
  return cutSquare(column * s, row * s, (column + 1) * s, (row + 1) * s, rect);
}

void squareCorners(const RECT& r, D3DXVECTOR3 out[4]) {
  float l = float(r.left), t = float(r.top), rr = float(r.right), b = float(r.bottom);
  out[0] = {l, t, 0};
  out[1] = {rr, t, 0};
  out[2] = {rr, b, 0};
  out[3] = {l, b, 0};
}

// Under the image lock: asks for every named, unfailed tile of the level inside rect whose
// square passes the frustum; marks the ones on their way in drawnMask when asked to, and
// unqueues the ones outside the view.
void requestTiles(DziImage* image, int level, const Frustum& frustum, const RECT& rect, bool mark) {
  TileRange range = tileRange(image, level, rect);
  int columns = image->levels[size_t(level)].columns;
  for (int row = range.row0; row < range.row1; row++)
    for (int column = range.column0; column < range.column1; column++) {
      int index = column + row * columns;
      DziTile& tile = tileAt(image, level, index);
      if (tile.name.empty() || (tile.flags & DZI_TILE_FAILED)) continue;
      D3DXVECTOR3 corners[4];
      squareCorners(tileSquare(level, column, row, rect), corners);
      if (!Frustum_testPoints(&frustum, corners, 4)) {
        tile.flags &= ~DZI_TILE_QUEUED;
        continue;
      }
      if (DZI_addLoad(image, level, index, 1, true) && mark) image->drawnMask[size_t(index)] |= 1u << level;
    }
}

// The rectangle under p of a square's corners (perspective divided).
RectF screenRect(const RECT& square, const D3DXMATRIX& p) {
  D3DXVECTOR3 corners[4];
  squareCorners(square, corners);
  for (D3DXVECTOR3& c : corners) D3DXVec3TransformCoord(&c, &c, &p);
  RectF out;
  Rect_boundPoints(&out, corners, 4);
  return out;
}

// The screen rectangle covered by the tiles wanted at the level this frame, cut to the part
// of the picture that source shows.
void computeVisibleRect(DziImage* image, const D3DXMATRIX* matrix, const RECT& source, int level) {
  D3DXMATRIX p, step;
  D3DXMatrixTranslation(&step, 1, -1, 0);
  D3DXMatrixMultiply(&p, matrix, &step);
  D3DXMatrixScaling(&step, Screen_getWidth() / 2.0f, -Screen_getHeight() / 2.0f, 1);
  D3DXMatrixMultiply(&p, &p, &step);
  TileRange range = tileRange(image, level, source);
  int columns = image->levels[size_t(level)].columns;
  RectF covered = {0, 0, 0, 0};
  bool any = false;
  for (int row = range.row0; row < range.row1; row++)
    for (int column = range.column0; column < range.column1; column++) {
      if (!(image->drawnMask[size_t(column + row * columns)] & (1u << level))) continue;
      RectF r = screenRect(tileSquare(level, column, row, source), p);
      if (any) {
        Rect_union(&covered, &covered, &r);
      } else {
        covered = r;
        any = true;
      }
    }
  image->visibleRect = {0, 0, 0, 0};
  RECT picture = {std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, image->width),
                  std::min(source.bottom, image->height)};
  if (!any || picture.right <= picture.left || picture.bottom <= picture.top) return;
  RectF shown = screenRect(picture, p);
  Rect_intersect(&image->visibleRect, &covered, &shown);
}

// Keeps the coarsest level's textures from the texture purge and releases the finer tiles
// unwanted for more than kDziReleaseFrames frames.
void releaseOld(DziImage* image) {
  int now = Render_frameCount();
  int coarsest = image->levelCount - 1;
  std::vector<std::pair<const std::u16string*, Resource*>> gone;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    for (DziTile& tile : image->tiles[size_t(coarsest)])
      if (tile.texture) Texture_d3d(tile.texture);
    for (int level = 0; level < coarsest; level++)
      for (DziTile& tile : image->tiles[size_t(level)])
        if (tile.texture && now - tile.lastUse > kDziReleaseFrames) {
          gone.emplace_back(&tile.name, tile.texture);
          tile.texture = nullptr;
        }
  }
  for (auto& [name, texture] : gone) releaseTexture(*name, texture);
}

// ---- drawing ------------------------------------------------------------------------------------

// Draws the part r of the picture (inside one tile of the level) from that tile; 0 when the
// tile is outside the grid, has no texture, is queued or failed, or cannot be loaded.
int drawTile(DziImage* image, int level, const RECT& r) {
  if (level < 0 || level >= image->levelCount || r.right <= r.left || r.bottom <= r.top) return 0;
  const DziLevel& l = image->levels[size_t(level)];
  int64_t s = tileSpan(level);
  int64_t column = r.left / s, row = r.top / s;
  if (r.left < 0 || r.top < 0 || column >= l.columns || row >= l.rows) return 0;
  Resource* texture;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    DziTile& tile = tileAt(image, level, static_cast<int>(column + row * l.columns));
    if (!tile.texture || (tile.flags & (DZI_TILE_QUEUED | DZI_TILE_FAILED))) return 0;
    texture = tile.texture;
    Resource_addRef(texture);
    tile.lastUse = Render_frameCount();
  }
  int drawn = 0;
  int surfaceWidth = 0, surfaceHeight = 0;
  IDirect3DTexture9* d3d = Resource_loadWait(texture) ? Texture_d3d(texture) : nullptr;
  Texture_surfaceSize(texture, &surfaceWidth, &surfaceHeight);
  if (d3d && surfaceWidth > 0 && surfaceHeight > 0) {
    // Texels of the tile's 256 x 256 picture, half a texel in, over the texture's real size
    // (edge tiles are narrower than 256 and may be padded).
    auto texel = [s](int64_t offset) { return float((offset * kDziTileSize) / s) + 0.5f; };
    float u0 = texel(r.left - column * s) / float(surfaceWidth), u1 = texel(r.right - column * s) / float(surfaceWidth);
    float v0 = texel(r.top - row * s) / float(surfaceHeight), v1 = texel(r.bottom - row * s) / float(surfaceHeight);
    float x0 = float(r.left), y0 = float(r.top), x1 = float(r.right), y1 = float(r.bottom);
    VertexTex quad[4] = {{x0, y0, 0, u0, v0}, {x1, y0, 0, u1, v0}, {x1, y1, 0, u1, v1}, {x0, y1, 0, u0, v1}};
    Render_setTexture(0, d3d);
    Render_drawUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(VertexTex));
    drawn = 1;
  }
  Resource_release(texture);
  return drawn;
}

int drawFromLevelOrCoarsest(DziImage* image, int level, const RECT& r) {
  return drawTile(image, level, r) || drawTile(image, image->levelCount - 1, r);
}

// Draws the wanted tiles of the current level over rect; a tile still on its way is stood in
// for by the previous level (or the coarsest).
void drawTiles(DziImage* image, const RECT& rect) {
  int level, previous;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    level = image->level;
    previous = image->previousLevel;
  }
  Render_setFVF(FVF_TEX);
  TileRange range = tileRange(image, level, rect);
  int columns = image->levels[size_t(level)].columns;
  int64_t s = tileSpan(level), ps = tileSpan(previous);
  for (int row = range.row0; row < range.row1; row++)
    for (int column = range.column0; column < range.column1; column++) {
      int index = column + row * columns;
      if (!(image->drawnMask[size_t(index)] & (1u << level))) continue;
      RECT square = tileSquare(level, column, row, rect);
      bool queued;
      {
        std::lock_guard<std::recursive_mutex> g(image->lock);
        queued = (tileAt(image, level, index).flags & DZI_TILE_QUEUED) != 0;
      }
      if (!queued) {
        drawTile(image, level, square);
      } else if (level < previous) {
        drawFromLevelOrCoarsest(image, previous, square);
      } else {
        // A coarser tile than before: its square in pieces of the previous level's tiles,
        // those outside rect skipped (the walk starts at the first piece inside).
        int64_t top = row * s, left = column * s;
        int64_t y0 = top + floorDiv(std::max<int64_t>(rect.top - top, 0), ps) * ps;
        int64_t x0 = left + floorDiv(std::max<int64_t>(rect.left - left, 0), ps) * ps;
        int64_t y1 = std::min<int64_t>(top + s, rect.bottom), x1 = std::min<int64_t>(left + s, rect.right);
        for (int64_t y = y0; y < y1; y += ps)
          for (int64_t x = x0; x < x1; x += ps) drawFromLevelOrCoarsest(image, previous, cutSquare(x, y, x + ps, y + ps, rect));
      }
    }
  Render_setTexture(0, nullptr);
}

bool offscreenRender() { return Hook_call(Resource_getHooks(), &ResourceHooks::isOffscreenRender); }

}  // namespace

// ---- the type -------------------------------------------------------------------------------------

ResourceType DZI_numberedType(const char16_t* name) {
  ResourceType t = ResourceType_nameKeyed(name);
  t.hash = hashKey;
  t.copyKey = copyKey;
  t.freeKey = freeKey;
  t.equal = equalKey;
  return t;
}

int DZI_registerType() {
  ResourceType t = DZI_numberedType(u"DZI");
  t.load = loadRecord;
  t.free = freeRecord;
  int id = ResMan_registerType(&t);
  if (id < 0) return id;
  Direct3D_removeResetListener(stopForReset, startAfterReset, nullptr);
  Direct3D_addResetListener(RESET_PHASE_LOADERS, stopForReset, startAfterReset, nullptr);
  DZI_startThreads();
  return id;
}

Resource* DZI_open(const char16_t* name) {
  if (!name) return nullptr;
  DziKey key{0, name};
  return Resource_open(&key, u"DZI");
}

DziImage* DZI_createFromFile(const char16_t* name) {
  if (!name) return nullptr;
  DebugLog(u"DZI_createFromFile(%s)\n", name);
  auto* image = new DziImage();
  queue().liveImages++;
  const char16_t* file = Path_GetFileName(name);
  const char16_t* at = file;
  while (*at && *at != u'@') at++;
  if (*at) {
    image->path.assign(name, size_t(at - name));
    image->option = std::u16string(at + 1);
  } else {
    image->path = name;
  }
  CsvTable* table = CSV_Load(image->path.c_str());
  bool valid = readDescriptor(table, image);
  CSV_Free(table);
  if (!valid) {
    DebugLog(u"! DZI_createFromFile: not a valid descriptor: %s\n", name);
    freeImage(image);
    return nullptr;
  }
  int coarsest = image->levelCount - 1;
  image->level = image->previousLevel = coarsest;
  for (int level = coarsest; level >= 0; level--)
    for (int index = 0; index < static_cast<int>(image->tiles[size_t(level)].size()); index++)
      if (level == coarsest)
        DZI_loadTile(image, level, index);
      else
        DZI_addLoad(image, level, index, 0, false);
  return image;
}

void DZI_release(DziImage* image) {
  if (!image) return;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    image->released = true;
  }
  unref(image);
}

int DZI_getFileSize(const char16_t* path, int* width, int* height) {
  const char16_t* ext = path ? Path_GetExtension(path) : nullptr;
  if (!ext || !ResourceKey_equalNoCase(ext, u"dzi")) return 0;
  CsvTable* table = CSV_Load(path);
  int found = ResourceKey_equalNoCase(CsvTable_RefString(table, 0, 0), u"DZI");
  if (found) {
    if (width) *width = CsvTable_GetNumber(table, 0, 1);
    if (height) *height = CsvTable_GetNumber(table, 1, 1);
  }
  CSV_Free(table);
  return found;
}

// ---- the loaders ----------------------------------------------------------------------------------

void DZI_startThreads() {
  QueueState& q = queue();
  std::lock_guard<std::mutex> g(q.lock);
  if (q.running) return;
  q.running = true;
  for (int i = 0; i < kDziLoaderThreads; i++) q.threads.emplace_back(loaderThread, i);
}

void DZI_stopThreads() {
  QueueState& q = queue();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.running) return;
    q.running = false;
    threads.swap(q.threads);
  }
  q.wake.notify_all();
  q.idle.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  std::vector<TileRequest> dropped;
  {
    std::lock_guard<std::mutex> g(q.lock);
    dropped.swap(q.requests);
  }
  // A dropped tile is no longer on its way: unqueued, it is asked for again once the loaders
  // run (a tile left queued would wait for a request that never comes).
  for (const TileRequest& r : dropped) {
    {
      std::lock_guard<std::recursive_mutex> g(r.image->lock);
      if (validTile(r.image, r.level, r.index)) tileAt(r.image, r.level, r.index).flags &= ~DZI_TILE_QUEUED;
    }
    unref(r.image);
  }
}

void DZI_shutdown() {
  DZI_stopThreads();
  Direct3D_removeResetListener(stopForReset, startAfterReset, nullptr);
}

void DZI_waitLoads() {
  QueueState& q = queue();
  std::unique_lock<std::mutex> lock(q.lock);
  if (!q.running) return;
  q.waiters++;
  q.wake.notify_all();  // loaders held back by the frame budget may go on
  q.idle.wait(lock, [&q] { return !q.running || (q.requests.empty() && q.inProgress == 0); });
  q.waiters--;
}

int DZI_loadersRunning() { return queue().running ? 1 : 0; }

int DZI_queueLength() {
  QueueState& q = queue();
  std::lock_guard<std::mutex> g(q.lock);
  return static_cast<int>(q.requests.size());
}

int DZI_liveImageCount() { return queue().liveImages.load(); }

void DZI_resetForTests() {
  DZI_shutdown();
  QueueState& q = queue();
  std::lock_guard<std::mutex> g(q.lock);
  q.inProgress = 0;
  q.waiters = 0;
}

// ---- levels -----------------------------------------------------------------------------------------

int DZI_levelForScale(const DziImage* image, const D3DXMATRIX* matrix) {
  D3DXMATRIX toPixels, m;
  D3DXMatrixScaling(&toPixels, Screen_getWidth() * 0.5f, Screen_getHeight() * 0.5f, 1);
  D3DXMatrixMultiply(&m, matrix, &toPixels);
  const float t = float(kDziTileSize);
  D3DXVECTOR3 c[4] = {{0, 0, 0}, {t, 0, 0}, {t, t, 0}, {0, t, 0}};
  for (D3DXVECTOR3& p : c) D3DXVec3TransformCoord(&p, &p, &m);
  float area = Geom_triangleArea(&c[1], &c[2], &c[3]) + Geom_triangleArea(&c[0], &c[1], &c[3]);
  if (image->levelCount > 2 && area <= 4356.0f) return 2;  // 66 x 66 pixels
  if (image->levelCount > 1 && area <= 16900.0f) return 1;  // 130 x 130
  return 0;
}

int DZI_chooseLevel(DziImage* image, const D3DXMATRIX* matrix) {
  int coarsest = image->levelCount - 1;
  bool skipping = Tweener_isSkipping() && !Direct3D_sceneSkipActive();
  int level = skipping ? coarsest : DZI_levelForScale(image, matrix);
  int lod = Direct3D_settings().textureLOD;
  if (lod > level) level = std::min(lod, coarsest);  // no level past the coarsest exists
  std::lock_guard<std::recursive_mutex> g(image->lock);
  if (level == image->level) return 0;
  image->previousLevel = image->level;
  image->level = level;
  return 1;
}

// ---- requests and tile loads ----------------------------------------------------------------------

int DZI_addLoad(DziImage* image, int level, int index, int priority, bool request) {
  if (!queue().running || !validTile(image, level, index)) return 0;
  std::lock_guard<std::recursive_mutex> g(image->lock);
  DziTile& tile = tileAt(image, level, index);
  int now = Render_frameCount();
  if (tile.texture && Resource_record(tile.texture)) {
    tile.lastUse = now;
    return 1;
  }
  if (tile.flags & DZI_TILE_FAILED) return 0;
  if (tile.flags & DZI_TILE_QUEUED) return 1;
  if (tile.name.empty()) return 0;
  int result = 1;
  Resource* found = Texture_openAsync(knownTexture(image, tile).c_str());
  if (found && Resource_record(found)) {
    // Loaded by another holder: the tile keeps its own reference.
    if (tile.texture != found) {
      Resource_addRef(found);
      Resource* old = tile.texture;
      tile.texture = found;
      releaseTexture(tile.name, old);
    }
    tile.lastUse = now;
  } else if (request) {
    if (enqueue(image, level, index, priority)) {
      tile.flags |= DZI_TILE_QUEUED;
      DebugLog(u"addLoad : %s\n", tile.name.c_str());
    } else {
      result = 0;
    }
  }
  Resource_release(found);
  return result;
}

void DZI_loadTile(DziImage* image, int level, int index) {
  if (!validTile(image, level, index)) return;
  DziTile& tile = tileAt(image, level, index);
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    if ((tile.flags & DZI_TILE_FAILED) || tile.name.empty()) return;
    if (tile.texture && Resource_record(tile.texture)) {
      tile.lastUse = Render_frameCount();
      tile.flags &= ~DZI_TILE_QUEUED;
      return;
    }
  }
  std::u16string name = resolveTexture(image, level, index);
  Resource* loaded = Texture_open(name.c_str());
  if (!loaded) DebugLog(u"! DZI_loadTile: %s does not load\n", name.c_str());
  Resource* old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    if (loaded) {
      old = tile.texture;
      tile.texture = loaded;
      tile.lastUse = Render_frameCount();
    } else {
      tile.flags |= DZI_TILE_FAILED;
    }
    tile.flags &= ~DZI_TILE_QUEUED;
  }
  releaseTexture(tile.name, old);
  // The tile replaces a stand-in on screen: the next due frame must be drawn.
  if (loaded) Render_invalidate();
}

void DZI_releaseTile(DziImage* image, int level, int index) {
  if (!validTile(image, level, index)) return;
  DziTile& tile = tileAt(image, level, index);
  Resource* texture;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    texture = tile.texture;
    tile.texture = nullptr;
  }
  releaseTexture(tile.name, texture);
}

// ---- views and drawing ----------------------------------------------------------------------------

void DZI_updateView(Resource* object, const D3DXMATRIX* matrix, const RECT* source) {
  DziImage* image = imageOf(object);
  if (!image || !matrix || !source || !queue().running) return;
  int frame = Render_frameCount();
  if (frame != image->maskFrame) {
    std::fill(image->drawnMask.begin(), image->drawnMask.end(), 0u);
    image->maskFrame = frame;
  }
  int level;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    DZI_chooseLevel(image, matrix);
    level = image->level;
    Frustum frustum;
    Frustum_fromMatrix(&frustum, matrix);
    requestTiles(image, level, frustum, *source, true);
  }
  computeVisibleRect(image, matrix, *source, level);
  releaseOld(image);
}

void DZI_drawRect(const RectF* dst, const D3DXMATRIX* matrix, Resource* object, const RECT* source) {
  DziImage* image = imageOf(object);
  if (!image || !dst || !matrix || !source) return;
  float sw = float(source->right - source->left), sh = float(source->bottom - source->top);
  if (sw == 0 || sh == 0) return;
  D3DXMATRIX world, step;
  D3DXMatrixTranslation(&world, -float(source->left), -float(source->top), 0);
  D3DXMatrixScaling(&step, (dst->right - dst->left) / sw, (dst->bottom - dst->top) / sh, 1);
  D3DXMatrixMultiply(&world, &world, &step);
  D3DXMatrixTranslation(&step, dst->left, dst->top, 0);
  D3DXMatrixMultiply(&world, &world, &step);
  D3DXMatrixMultiply(&world, &world, matrix);
  D3DXMATRIX saved, view, projection, full;
  Render_getTransform(D3DTS_WORLD, &saved);
  Render_setTransform(D3DTS_WORLD, &world);
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&full, &world, &view);
  D3DXMatrixMultiply(&full, &full, &projection);
  DZI_updateView(object, &full, source);
  if (offscreenRender()) DZI_waitLoads();
  drawTiles(image, *source);
  Render_setTransform(D3DTS_WORLD, &saved);
}

void DZI_preload(Resource* object, const D3DXMATRIX* matrix) {
  DziImage* image = imageOf(object);
  if (!image || !matrix) return;
  {
    std::lock_guard<std::recursive_mutex> g(image->lock);
    if (!DZI_chooseLevel(image, matrix)) return;
    Frustum frustum;
    Frustum_fromMatrix(&frustum, matrix);
    requestTiles(image, image->level, frustum, RECT{0, 0, image->width, image->height}, false);
  }
  DZI_waitLoads();
}

// ---- sizes ----------------------------------------------------------------------------------------

void DZI_size(Resource* object, int* width, int* height) {
  *width = *height = 0;
  if (!object || !object->type || object->type->load != loadRecord) return;
  if (DziImage* image = imageOf(object)) {
    *width = image->width;
    *height = image->height;
    return;
  }
  const char16_t* name = static_cast<const DziKey*>(Resource_key(object))->name;
  ResourceHooks hooks = Resource_getHooks();
  if (Hook_call(hooks, &ResourceHooks::markupGetSize, name, width, height)) return;
  if (!Hook_call(hooks, &ResourceHooks::imageSizeByName, name, width, height)) *width = *height = 0;
}

void DZI_imageSize(Resource* object, float* width, float* height) {
  DziImage* image = imageOf(object);
  if (width) *width = image ? float(image->width) : 0;
  if (height) *height = image ? float(image->height) : 0;
}

void DZI_visibleRect(Resource* object, RectF* out) {
  if (!out) return;
  DziImage* image = imageOf(object);
  *out = image ? image->visibleRect : RectF{0, 0, 0, 0};
}
