// Deep-zoom images on the headless device at 1280 x 720, over a generated 8192 x 8192 pyramid
// (6 levels, 1365 PNG tiles of 256 x 256 with photo-like detail):
//   - ZoomToLevel0: a freshly opened image (its coarsest level loaded) shown at full size around
//     the picture's centre, frames paced at 60 Hz, until a frame draws every visible tile from
//     level 0. Counters (means over the runs): frames and milliseconds it took, the visible
//     tiles, one tile's load time, and the bound the shared 16 ms loading budget sets (visible
//     tiles x one tile's load time / 16 ms, in frames);
//   - TileLoad: one tile's load (PNG decode and texture upload), the figure behind the bound;
//   - DrawFrame: one frame of those 24 tiles, all loaded (view update, tile draws, rasteriser);
//   - UpdateView: the view update of that frame alone (level choice, requests, visible
//     rectangle, release of old tiles);
//   - PlainQuads: the same 24 textures drawn as plain quads, the rasteriser's share of DrawFrame.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/deep_zoom.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "stream/stream_io.h"

namespace {

constexpr int kPicture = 8192;
constexpr int kScreenW = 1280, kScreenH = 720;
constexpr int kTile = 256;

uint32_t noise(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  return x;
}

// The tile's pixels: gradients of the picture coordinates, a pattern, and some noise.
std::vector<uint8_t> tilePixels(int level, int column, int row, int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int px = (column * kTile + x) << level, py = (row * kTile + y) << level;
      uint32_t n = noise(uint32_t(px * 8191 + py)) & 15;
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(px * 255 / kPicture + n);
      p[1] = uint8_t(py * 255 / kPicture + n);
      p[2] = uint8_t(((px / 37) ^ (py / 23)) * 7 + n);
      p[3] = 255;
    }
  return rgba;
}

struct Pyramid {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "varne_bench_dzi_8192";
  std::u16string descriptor;
  Pyramid() {
    DebugLog_setEnabled(false);
    std::filesystem::path file = dir / "big.dzi";
    if (!std::filesystem::exists(file)) generate(file);
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Direct3DSettings s;
    s.backBufferWidth = kScreenW;
    s.backBufferHeight = kScreenH;
    Direct3D_setSettings(s);
    if (!Direct3D_init(nullptr)) std::abort();
    ResourceTypes_setup();
    descriptor = u"big.dzi";
  }
  void generate(const std::filesystem::path& file) {
    std::filesystem::create_directories(dir / "tex");
    std::string text = "DZI\r\n" + std::to_string(kPicture) + "," + std::to_string(kPicture) + "\r\n";
    std::string levels;
    int count = 0;
    for (int size = kPicture; ; size /= 2, count++) {
      int grid = (size + kTile - 1) / kTile;
      levels += std::to_string(grid) + "," + std::to_string(grid) + "\r\n";
      for (int r = 0; r < grid; r++) {
        for (int c = 0; c < grid; c++) {
          std::string name = std::to_string(count) + "_" + std::to_string(c) + "_" + std::to_string(r);
          levels += (c ? "," : "") + name;
          std::vector<uint8_t> px = tilePixels(count, c, r, kTile, kTile);
          png_image image = {};
          image.version = PNG_IMAGE_VERSION;
          image.width = kTile;
          image.height = kTile;
          image.format = PNG_FORMAT_RGBA;
          png_image_write_to_file(&image, (dir / "tex" / (name + ".png")).c_str(), 0, px.data(), 0, nullptr);
        }
        levels += "\r\n";
      }
      if (size <= kTile) {
        count++;
        break;
      }
    }
    text += std::to_string(count) + "\r\n" + levels;
    std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
  }
};

Pyramid& pyramid() {
  static Pyramid p;
  return p;
}

void screenCamera() {
  float w = kScreenW, h = kScreenH;
  D3DXMATRIX flip, look, view, proj;
  D3DXVECTOR3 eye = {w / 2, -h / 2, -300}, at = {w / 2, -h / 2, 0}, up = {0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  D3DXMatrixOrthoLH(&proj, w, h, 1, 1000);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &proj);
}

// The picture at full size with its centre at the screen's.
const RectF kDst = {kScreenW / 2.0f - kPicture / 2.0f, kScreenH / 2.0f - kPicture / 2.0f,
                    kScreenW / 2.0f + kPicture / 2.0f, kScreenH / 2.0f + kPicture / 2.0f};
const RECT kSrc = {0, 0, kPicture, kPicture};

void drawFrame(Resource* image) {
  Direct3D_beginScene();
  screenCamera();
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, 0);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  DZI_drawRect(&kDst, &id, image, &kSrc);
  Direct3D_endScene();
}

// Tiles of the current level wanted this frame, and how many of them were still on their way.
void wanted(DziImage* image, int* tiles, int* missing) {
  std::lock_guard<std::recursive_mutex> g(image->lock);
  int level = image->level;
  *tiles = *missing = 0;
  const std::vector<DziTile>& all = image->tiles[size_t(level)];
  for (size_t i = 0; i < all.size(); i++)
    if (image->drawnMask[i] & (1u << level)) {
      ++*tiles;
      if (all[i].flags & DZI_TILE_QUEUED) ++*missing;
    }
}

double tileLoadMs() {
  Pyramid& p = pyramid();
  (void)p;
  Resource_release(Texture_open(u"tex/0_9_3.png"));  // first-use costs left out
  ResMan_purgeType(u"TEXTURE");
  auto start = std::chrono::steady_clock::now();
  int n = 0;
  for (int c = 10; c < 16; c++) {
    std::string ascii = "tex/0_" + std::to_string(c) + "_3.png";
    std::u16string name(ascii.begin(), ascii.end());
    Resource* t = Texture_open(name.c_str());
    Resource_release(t);
    ResMan_purgeType(u"TEXTURE");
    n++;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}

void ZoomToLevel0(benchmark::State& state) {
  Pyramid& p = pyramid();
  double perTile = tileLoadMs();
  int frames = 0, tiles = 0;
  double framesSum = 0, msSum = 0;
  for (auto _ : state) {
    ResMan_purgeType(u"DZI");
    ResMan_purgeType(u"TEXTURE");
    Resource* image = DZI_open(p.descriptor.c_str());
    Resource_loadWait(image);  // the coarsest level, loaded at once
    auto start = std::chrono::steady_clock::now();
    for (frames = 1; frames < 600; frames++) {
      auto frameStart = std::chrono::steady_clock::now();
      // Every tile the last frame wanted is there before this frame starts: with the view
      // unchanged, this frame draws them all from level 0.
      int missing = 1;
      if (frames > 1) wanted(static_cast<DziImage*>(Resource_data(image)), &tiles, &missing);
      drawFrame(image);
      if (missing == 0) break;
      Render_countFrame();
      std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
    }
    msSum += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    framesSum += frames;
    Resource_release(image);
  }
  state.counters["frames"] = benchmark::Counter(framesSum, benchmark::Counter::kAvgIterations);
  state.counters["ms"] = benchmark::Counter(msSum, benchmark::Counter::kAvgIterations);
  state.counters["tiles"] = tiles;
  state.counters["tile_ms"] = perTile;
  state.counters["bound_frames"] = tiles * perTile / 16.0;
}
BENCHMARK(ZoomToLevel0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void TileLoad(benchmark::State& state) {
  pyramid();
  for (auto _ : state) {
    Resource* t = Texture_open(u"tex/0_12_3.png");
    benchmark::DoNotOptimize(t);
    Resource_release(t);
    ResMan_purgeType(u"TEXTURE");
  }
}
BENCHMARK(TileLoad)->Unit(benchmark::kMillisecond);

// An image with every visible tile of level 0 loaded.
Resource* settledImage() {
  Pyramid& p = pyramid();
  Resource* image = DZI_open(p.descriptor.c_str());
  Resource_loadWait(image);
  for (int i = 0; i < 4; i++) {
    drawFrame(image);
    DZI_waitLoads();
    Render_countFrame();
  }
  return image;
}

void DrawFrame(benchmark::State& state) {
  Resource* image = settledImage();
  int tiles = 0, missing = 0;
  for (auto _ : state) {
    Render_countFrame();
    drawFrame(image);
  }
  wanted(static_cast<DziImage*>(Resource_data(image)), &tiles, &missing);
  state.counters["tiles"] = tiles;
  state.counters["missing"] = missing;
  Resource_release(image);
}
BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

void UpdateView(benchmark::State& state) {
  Resource* image = settledImage();
  screenCamera();
  D3DXMATRIX world, view, projection, m;
  D3DXMatrixTranslation(&world, kDst.left, kDst.top, 0);
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&m, &world, &view);
  D3DXMatrixMultiply(&m, &m, &projection);
  for (auto _ : state) {
    Render_countFrame();
    DZI_updateView(image, &m, &kSrc);
  }
  Resource_release(image);
}
BENCHMARK(UpdateView)->Unit(benchmark::kMicrosecond);

void PlainQuads(benchmark::State& state) {
  Resource* image = settledImage();
  auto* dzi = static_cast<DziImage*>(Resource_data(image));
  std::vector<std::pair<RectF, IDirect3DTexture9*>> quads;
  const DziLevel& l = dzi->levels[0];
  for (int row = 0; row < l.rows; row++)
    for (int column = 0; column < l.columns; column++) {
      const DziTile& t = dzi->tiles[0][size_t(column + row * l.columns)];
      if (!(dzi->drawnMask[size_t(column + row * l.columns)] & 1u) || !t.texture) continue;
      RectF r = {kDst.left + column * kTile, kDst.top + row * kTile, kDst.left + (column + 1) * kTile,
                 kDst.top + (row + 1) * kTile};
      quads.emplace_back(r, Texture_d3d(t.texture));
    }
  RectF src = {0, 0, kTile, kTile};
  for (auto _ : state) {
    Direct3D_beginScene();
    screenCamera();
    for (auto& [dst, texture] : quads) Render_drawQuad(&dst, &src, texture, 0xFFFFFFFF, 0);
    Direct3D_endScene();
  }
  state.counters["tiles"] = double(quads.size());
  Resource_release(image);
}
BENCHMARK(PlainQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
