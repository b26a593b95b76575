// varnetool dzi make PICTURE OUTDIR [--webp]: cuts a picture (any kind the engine decodes) into a
// deep-zoom pyramid: OUTDIR/STEM.dzi and the tiles OUTDIR/tex/L_C_R.png (lossless .webp with
// --webp), level 0 at full size and each further level halved (2 x 2 averages) until one tile
// holds it.
//
// varnetool dzi view DESCRIPTOR OUT.png --scale S [--frames N]: draws the descriptor through a
// Sprite3D on a headless device whose back buffer holds the picture at scale S (at most 2048
// pixels a side, the top left kept), with the tile loaders running and frames 1/60 s apart,
// and writes frame N; without --frames, the first frame drawn after every wanted tile of the
// chosen level has loaded. Small N shows the stand-ins of tiles still on their way.
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/deep_zoom.h"
#include "resource/image_file.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {

// Tile side shared with the engine's deep-zoom code, so a pyramid cut here has the tile size that
// code is built with.
constexpr int kTile = kDziTileSize;
constexpr int kMaxViewSide = 2048;
// Whole milliseconds per frame, so the pace is a little under 1/60 s.
constexpr uint32_t kFrameMs = 16;
// Bound on the draws when no frame count is given: if the tiles never settle, the loop still ends
// and the last frame drawn is what gets written.
constexpr int kMaxSettleFrames = 200;

// A picture as top-down BGRA rows.
struct Bgra {
  // The rows in px follow each other without padding, so px must hold width * height * 4 bytes.
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  // Does not check its range; callers keep x and y inside the picture. At width 300, pixel (2, 1)
  // starts at byte (300 + 2) * 4 = 1208.
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Returns false when the file cannot be read, decoded or widened to 32 bits; out is filled only
// after all three succeed. The decoder is picked from the path's name, not from the bytes.
bool readPicture(const char* path, Bgra* out) {
  std::string bytes;
  if (!Tool_ReadFile(path, &bytes)) return false;
  std::u16string name = Text_FromUtf8(path);
  DibImage* image = ImageFile_decodeMemory(ImageFile_kind(name.c_str()), bytes.data(), int(bytes.size()), 0);
  DibImage* wide = image ? DibImage_to32(image) : nullptr;
  DibImage_free(image);
  if (!wide) return false;
  out->width = wide->header.biWidth;
  out->height = wide->header.biHeight;
  out->px.resize(size_t(out->width) * size_t(out->height) * 4);
  // Copied row by row because a DIB keeps its rows bottom-up while Bgra runs top-down.
  for (int y = 0; y < out->height; y++)
    std::memcpy(&out->px[size_t(y) * size_t(out->width) * 4], DibImage_rowFromTop(wide, y), size_t(out->width) * 4);
  DibImage_free(wide);
  return true;
}

// Half the size (rounded up); each pixel the rounded mean of the 2 x 2 block (fewer at an odd
// edge).
Bgra halve(const Bgra& in) {
  Bgra out;
  // Rounding up keeps the last odd column or row and never lets a side reach 0: 5 becomes 3, and 1
  // stays 1.
  out.width = (in.width + 1) / 2;
  out.height = (in.height + 1) / 2;
  out.px.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++) {
      int sum[4] = {}, n = 0;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
          int sx = 2 * x + dx, sy = 2 * y + dy;
          // With an input width of 5, output column 2 covers columns 4 and 5; 5 is outside and is
          // left out of both sum and count. The block's first pixel is inside, so n is at least 1
          // for the division below.
          if (sx >= in.width || sy >= in.height) continue;
          for (int c = 0; c < 4; c++) sum[c] += in.at(sx, sy)[c];
          n++;
        }
      uint8_t* d = &out.px[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
      // Adding n / 2 rounds to nearest: a sum of 43 over 4 pixels gives 45 / 4 = 11, where plain
      // division would give 10. Alpha is averaged like the colours, without weighting them by it.
      for (int c = 0; c < 4; c++) d[c] = uint8_t((sum[c] + n / 2) / n);
    }
  return out;
}

// Copies the block into a tightly packed buffer first, so both encoders see rows of exactly w * 4
// bytes. The block must lie wholly inside the level, since nothing here clips it.
bool writeTile(const fs::path& path, const Bgra& level, int x0, int y0, int w, int h, bool webp) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++) std::memcpy(&px[size_t(y) * size_t(w) * 4], level.at(x0, y0 + y), size_t(w) * 4);
  if (!webp) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_BGRA;
    // The row stride of 0 tells libpng that the rows are packed; a nonzero result means success.
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
  }
  uint8_t* out = nullptr;
  size_t size = WebPEncodeLosslessBGRA(px.data(), w, h, w * 4, &out);
  // A size of 0 means the encoder failed, and the test then stops before the file is opened. The
  // buffer belongs to the WebP library, hence WebPFree on either outcome.
  bool ok = size > 0 && std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(out), std::streamsize(size)).good();
  WebPFree(out);
  return ok;
}

int makeCommand(int argc, char** argv) {
  const char* picture = nullptr;
  const char* outDir = nullptr;
  bool webp = false;
  for (int i = 2; i < argc; i++) {
    if (!std::strcmp(argv[i], "--webp"))
      webp = true;
    else if (!picture)
      picture = argv[i];
    else if (!outDir)
      outDir = argv[i];
    else
      picture = nullptr;
  }
  if (!picture || !outDir) {
    std::fprintf(stderr, "usage: varnetool dzi make PICTURE OUTDIR [--webp]\n");
    return 2;
  }
  Bgra level;
  if (!readPicture(picture, &level)) {
    std::fprintf(stderr, "dzi: %s is not a picture\n", picture);
    return 1;
  }
  std::error_code ec;
  // Creates OUTDIR along with tex. The error code is not looked at here; a folder that could not
  // be made shows up as the first tile failing to write.
  fs::create_directories(fs::path(outDir) / "tex", ec);
  const int width = level.width, height = level.height;
  // Collects the descriptor's level section while tiles are written, because the level count that
  // precedes it is known only after the loop.
  std::string levels, names;
  int count = 0, tiles = 0;
  for (;;) {
    // Division rounded up: a level one pixel wider than a tile gets two columns, the second one
    // pixel wide.
    int columns = (level.width + kTile - 1) / kTile, rows = (level.height + kTile - 1) / kTile;
    levels += std::to_string(columns) + "," + std::to_string(rows) + "\r\n";
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < columns; c++) {
        // Level, column, row: 0_2_1 is the third tile of the second row at full size. The
        // descriptor lists this name without folder or extension.
        std::string name = std::to_string(count) + "_" + std::to_string(c) + "_" + std::to_string(r);
        fs::path file = fs::path(outDir) / "tex" / (name + (webp ? ".webp" : ".png"));
        // Tiles at the right and bottom edges are cut to what is left of the level, not padded.
        int w = std::min(kTile, level.width - c * kTile), h = std::min(kTile, level.height - r * kTile);
        if (!writeTile(file, level, c * kTile, r * kTile, w, h, webp)) {
          std::fprintf(stderr, "dzi: cannot write %s\n", file.c_str());
          return 1;
        }
        levels += (c ? "," : "") + name;
        tiles++;
      }
      levels += "\r\n";
    }
    count++;
    // Tested after the level is written, so the one-tile level belongs to the pyramid and a
    // picture that already fits one tile gets exactly one level.
    if (level.width <= kTile && level.height <= kTile) break;
    level = halve(level);
  }
  fs::path descriptor = fs::path(outDir) / (fs::path(picture).stem().string() + ".dzi");
  // Full size, level count, then for each level a "columns,rows" line and one line of
  // comma-separated names per tile row. It is written last, so a failed tile ends the command
  // before the descriptor is touched.
  std::string text = "DZI\r\n" + std::to_string(width) + "," + std::to_string(height) + "\r\n" + std::to_string(count) +
                     "\r\n" + levels;
  if (!std::ofstream(descriptor, std::ios::binary).write(text.data(), std::streamsize(text.size())).good()) {
    std::fprintf(stderr, "dzi: cannot write %s\n", descriptor.c_str());
    return 1;
  }
  std::printf("%s: %dx%d, %d levels, %d tiles\n", descriptor.c_str(), width, height, count, tiles);
  return 0;
}

// Every tile the current level wants this frame is loaded (none on its way).
bool wantedLoaded(DziImage* image) {
  // The loader threads work on the same image, so level, masks and flags are read under one lock.
  std::lock_guard<std::recursive_mutex> g(image->lock);
  int level = image->level;
  const std::vector<DziTile>& tiles = image->tiles[size_t(level)];
  // Bit number level of drawnMask marks the tile as wanted at that level, so level 2 tests the
  // value 4. Queued tiles whose bit is clear do not hold up the result.
  for (size_t i = 0; i < tiles.size(); i++)
    if ((image->drawnMask[i] & (1u << level)) && (tiles[i].flags & DZI_TILE_QUEUED)) return false;
  return true;
}

int viewCommand(int argc, char** argv) {
  const char* descriptorArg = nullptr;
  const char* out = nullptr;
  double scale = 0;
  // 0 means draw until the tiles have settled; a positive count draws that many frames, loaded or
  // not.
  int frames = 0;
  for (int i = 2; i < argc; i++) {
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
      scale = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
      frames = std::atoi(argv[++i]);
    else if (!descriptorArg)
      descriptorArg = argv[i];
    else if (!out)
      out = argv[i];
    else
      descriptorArg = nullptr;
  }
  // Written as !(scale > 0) so that a missing scale, text atof reads as 0, and NaN are all
  // refused.
  if (!descriptorArg || !out || !(scale > 0) || frames < 0) {
    std::fprintf(stderr, "usage: varnetool dzi view DESCRIPTOR OUT.png --scale S [--frames N]\n");
    return 2;
  }
  std::error_code ec;
  fs::path descriptor = fs::absolute(descriptorArg, ec);
  PathResolver_SetBase(fs::current_path(ec));
  PathResolver_AddRoot(descriptor.parent_path());
  StreamIOMan_Setup();
  std::u16string name = Text_FromUtf8(descriptor.string());
  int width = 0, height = 0;
  // The size is needed before the device starts, because the back buffer is derived from it.
  if (!DZI_getFileSize(name.c_str(), &width, &height) || width <= 0 || height <= 0) {
    std::fprintf(stderr, "dzi: %s is not a deep-zoom descriptor\n", descriptorArg);
    return 1;
  }
  Direct3DSettings settings;
  settings.backBufferWidth = std::clamp(int(std::lround(width * scale)), 1, kMaxViewSide);
  settings.backBufferHeight = std::clamp(int(std::lround(height * scale)), 1, kMaxViewSide);
  Direct3D_setSettings(settings);
  if (!Direct3D_init(nullptr)) {
    std::fprintf(stderr, "dzi: no device\n");
    return 1;
  }
  ResourceTypes_setup();
  FrameLayer_init();
  FrameLayer_setupCameras();
  FrameLayer* sprite = Sprite3D_create(1, FrameLayer_getRoot());
  FrameLayer_SetVisible(sprite, 1);
  FrameLayer_setCamera(sprite, 4);  // the back buffer, one unit a pixel
  // The destination keeps the full scaled size even where the back buffer was clamped. A width of
  // 10000 at scale 0.5 gives a 5000 wide rectangle on a 2048 wide buffer, so the picture is
  // cropped, not shrunk.
  RectF dst = {0, 0, float(width * scale), float(height * scale)}, src = {0, 0, float(width), float(height)};
  Sprite3D_setDestRect(sprite, &dst);
  Sprite3D_setSrcRect(sprite, &src);
  Resource* object = DZI_open(name.c_str());
  Sprite3D_setTexture(sprite, object);

  int drawn = 0;
  bool settled = false;
  while (drawn < (frames ? frames : kMaxSettleFrames)) {
    uint32_t start = Timer_GetTime();
    FrameLayer_renderFrame(FrameLayer_getRoot());
    drawn++;
    if (frames) {
      uint32_t spent = Timer_GetTime() - start;
      // Sleeps only for the rest of the frame: 5 ms of drawing leaves 11. The last frame needs no
      // wait.
      if (drawn < frames && spent < kFrameMs) Thread_Sleep(kFrameMs - spent);
      continue;
    }
    // Settled: the frame just drawn wanted nothing that was not there. Otherwise wait for the
    // loads and draw again.
    auto* image = static_cast<DziImage*>(Resource_data(object));
    if (!image) break;
    // Checked after the draw, so one more frame follows the check that found the tiles loaded. If
    // the first frame's tiles are in after the wait, settled turns true, the second frame draws
    // them and the loop ends with drawn at 2.
    if (settled) break;
    DZI_waitLoads();
    settled = wantedLoaded(image);
  }
  auto* image = static_cast<DziImage*>(Resource_data(object));
  int level = image ? image->level : -1;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  // The frame must be read back before the device is released below; without an image no file is
  // written.
  bool ok = image && Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(out, px, w, h);
  Resource_release(object);
  FrameLayer_shutdown();
  DZI_shutdown();
  ResMan_shutdown();
  Direct3D_release();
  if (!ok) {
    std::fprintf(stderr, "dzi: cannot draw %s into %s\n", descriptorArg, out);
    return 1;
  }
  std::printf("%s: %ux%u, frame %d, level %d\n", out, w, h, drawn, level);
  return 0;
}

// Passes argv on unchanged, which is why both subcommands read their arguments from index 2.
int DziCommand(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "make")) return makeCommand(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "view")) return viewCommand(argc, argv);
  std::fprintf(stderr,
               "usage: varnetool dzi make PICTURE OUTDIR [--webp]\n"
               "       varnetool dzi view DESCRIPTOR OUT.png --scale S [--frames N]\n");
  return 2;
}

}  // namespace

VARNETOOL_COMMAND(dzi, "dzi make PICTURE OUTDIR [--webp] | dzi view DESCRIPTOR OUT.png --scale S [--frames N]   cut a picture into a deep-zoom pyramid, or draw one headless with its tile loaders", DziCommand);
