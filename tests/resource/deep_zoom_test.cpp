// Deep-zoom images on the headless device with the tile loaders running: descriptors, the level
// choice, the request queue, tile files and their release, the stand-ins drawn while tiles
// load, device resets, shut-down and off-screen renders.
//
// The pyramids are generated here: a 1024 x 1024 picture in 4 levels whose tile pixels carry
// the picture coordinates (red = x / 4, green = y / 4) and their level (blue = 60 x level), so a
// probe tells both which part of the picture and which level drew it. Loads are held back by
// using up the frame's loading budget (ResourceCache_addFrameTime): the loaders then wait for
// the next frame, which only the test starts.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "common/game_folder.h"
#include "image_fixtures.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/render_fixture.h"
#include "resource/deep_zoom.h"
#include "resource/image_file.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "shell/process.h"

namespace {

constexpr int kScreen = 512;
constexpr int kPicture = 1024;
constexpr int kLevels = 4;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

uint32_t Marker(int level) { return uint32_t(60 * level); }

// Which file a tile is written as.
enum class TileFile { Png, Webp, Both, None };

struct Pyramid {
  std::string descriptor = "zoom/p.dzi";
  int width = kPicture, height = kPicture, levels = kLevels;
  std::function<TileFile(int level, int column, int row)> file = [](int, int, int) { return TileFile::Png; };
};

std::string TileName(int level, int column, int row) {
  return std::to_string(level) + "_" + std::to_string(column) + "_" + std::to_string(row);
}

class DeepZoomTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Direct3DSettings s;
    s.backBufferWidth = kScreen;
    s.backBufferHeight = kScreen;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    ResourceTypes_setup();
    ASSERT_TRUE(DZI_loadersRunning());
  }
  void TearDown() override {
    DZI_shutdown();
    for (Resource* r : opened_) Resource_release(r);
    ResMan_resetForTests();
    Direct3D_release();
    GameFolderTest::TearDown();
  }

  void Write(const Pyramid& p) {
    std::string folder = p.descriptor.substr(0, p.descriptor.rfind('/') + 1);
    std::string text = "DZI\r\n" + std::to_string(p.width) + "," + std::to_string(p.height) + "\r\n" +
                       std::to_string(p.levels) + "\r\n";
    for (int level = 0; level < p.levels; level++) {
      int lw = (p.width + (1 << level) - 1) >> level, lh = (p.height + (1 << level) - 1) >> level;
      int columns = (lw + 255) / 256, rows = (lh + 255) / 256;
      text += std::to_string(columns) + "," + std::to_string(rows) + "\r\n";
      for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
          std::string name = TileName(level, c, r);
          text += (c ? "," : "") + name;
          int w = std::min(256, lw - c * 256), h = std::min(256, lh - r * 256);
          TileFile kind = p.file(level, c, r);
          if (kind == TileFile::None) continue;
          std::vector<uint32_t> px(size_t(w) * size_t(h));
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
              uint32_t red = uint32_t(((c * 256 + x) << level) / 4), green = uint32_t(((r * 256 + y) << level) / 4);
              px[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | red << 16 | green << 8 | Marker(level);
            }
          if (kind == TileFile::Webp || kind == TileFile::Both) writeFile(folder + "tex/" + name + ".webp", imgtest::Webp(w, h, px));
          if (kind == TileFile::Png) writeFile(folder + "tex/" + name + ".png", imgtest::PngBgra(w, h, px));
          if (kind == TileFile::Both) {
            for (uint32_t& v : px) v |= 0xFF;  // a PNG that must lose to the WebP
            writeFile(folder + "tex/" + name + ".png", imgtest::PngBgra(w, h, px));
          }
        }
        text += "\r\n";
      }
    }
    writeFile(p.descriptor, text);
  }

  Resource* Open(const char16_t* name) {
    Resource* r = DZI_open(name);
    opened_.push_back(r);
    EXPECT_TRUE(Resource_loadWait(r));
    return r;
  }
  Resource* OpenPyramid(const Pyramid& p = Pyramid()) {
    Write(p);
    return Open(U16(p.descriptor).c_str());
  }
  static DziImage* Image(Resource* r) { return static_cast<DziImage*>(Resource_data(r)); }
  static DziTile& Tile(Resource* r, int level, int column, int row) {
    DziImage* image = Image(r);
    return image->tiles[size_t(level)][size_t(column + row * image->levels[size_t(level)].columns)];
  }
  static bool Loaded(const DziTile& t) { return t.texture && Resource_record(t.texture); }

  // Picture pixels at scale, moved by (dx, dy) screen pixels, to clip space.
  static D3DXMATRIX View(float scale, float dx = 0, float dy = 0) {
    SetScreenCamera(kScreen, kScreen);
    D3DXMATRIX m, step, view, projection;
    D3DXMatrixScaling(&m, scale, scale, 1);
    D3DXMatrixTranslation(&step, dx, dy, 0);
    D3DXMatrixMultiply(&m, &m, &step);
    Render_getTransform(D3DTS_VIEW, &view);
    Render_getTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&m, &m, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    return m;
  }
  static RECT Whole() { return RECT{0, 0, kPicture, kPicture}; }

  // One frame: clears, draws src into dst (the whole picture at scale from the top left when
  // not given) and ends the scene; the back buffer keeps the result for probes.
  static void Draw(Resource* r, float scale, RECT src = Whole(), RectF dst = {0, 0, 0, 0}) {
    if (dst.right == 0) dst = {0, 0, kPicture * scale, kPicture * scale};
    ASSERT_TRUE(Resource_loadWait(r));
    ASSERT_TRUE(Direct3D_beginScene());
    SetScreenCamera(kScreen, kScreen);
    Render_clearTarget(0xFF000000);
    Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, 0);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    DZI_drawRect(&dst, &id, r, &src);
    Direct3D_endScene();
  }
  static void NextFrame() { Render_countFrame(); }
  // Draws until the frame drawn wanted only tiles that were there.
  static void Settle(Resource* r, float scale, RECT src = Whole(), RectF dst = {0, 0, 0, 0}) {
    for (int i = 0; i < 3; i++) {
      NextFrame();
      Draw(r, scale, src, dst);
      DZI_waitLoads();
    }
    NextFrame();
    Draw(r, scale, src, dst);
    EXPECT_EQ(DZI_queueLength(), 0);
  }
  static void ExpectVisible(Resource* r, const RectF& want) {
    RectF visible;
    DZI_visibleRect(r, &visible);
    EXPECT_NEAR(visible.left, want.left, 0.5);
    EXPECT_NEAR(visible.top, want.top, 0.5);
    EXPECT_NEAR(visible.right, want.right, 0.5);
    EXPECT_NEAR(visible.bottom, want.bottom, 0.5);
  }
  // Uses up the current frame's loading budget: no tile load starts before the next frame.
  static void HoldLoads() { ResourceCache_addFrameTime(100000); }

  static uint32_t Pixel(int x, int y) {
    IDirect3DSurface9* bb = Render_getBackBuffer();
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + 4 * size_t(x), 4);
    bb->UnlockRect();
    bb->Release();
    return v & 0xFFFFFF;
  }
  // The screen pixel shows the picture at scale from the top left, drawn from the level.
  static void ExpectPicture(int x, int y, float scale, int level) {
    uint32_t p = Pixel(x, y);
    int red = int(p >> 16), green = int((p >> 8) & 255), blue = int(p & 255);
    EXPECT_NEAR(red, x / scale / 4, 2) << x << "," << y;
    EXPECT_NEAR(green, y / scale / 4, 2) << x << "," << y;
    EXPECT_NEAR(blue, int(Marker(level)), 2) << x << "," << y << " drawn from another level";
  }

  std::vector<Resource*> opened_;
};

// ---- descriptors --------------------------------------------------------------------------------

TEST_F(DeepZoomTest, DescriptorsAcceptedAndRefused) {
  std::string levels31 = "DZI\r\n300,200\r\n31\r\n", levels32 = "DZI\r\n300,200\r\n32\r\n";
  for (int i = 0; i < 31; i++) levels31 += "1,1\r\nt\r\n";
  for (int i = 0; i < 32; i++) levels32 += "1,1\r\nt\r\n";
  std::string tooMany = "DZI\r\n300,200\r\n1\r\n20000,100\r\n";
  for (int i = 0; i < 100; i++) tooMany += "\r\n";
  struct Case {
    const char* what;
    std::string text;
    bool valid;
    int levels;
    size_t mask;  // entries of drawnMask: the largest grid
  } cases[] = {
      {"lower-case dzi", "dzi\r\n300,200\r\n1\r\n2,1\r\na,b\r\n", true, 1, 2},
      {"a finer grid smaller than a coarser one", "DZI\r\n300,200\r\n2\r\n2,1\r\na,b\r\n1,3\r\nc\r\n\r\ne\r\n", true, 2, 3},
      {"31 levels", levels31, true, 31, 1},
      {"32 levels", levels32, false, 0, 0},
      {"0 columns", "DZI\r\n300,200\r\n1\r\n0,1\r\n\r\n", false, 0, 0},
      {"0 rows", "DZI\r\n300,200\r\n1\r\n2,0\r\n", false, 0, 0},
      {"0 levels", "DZI\r\n300,200\r\n0\r\n", false, 0, 0},
      {"negative levels", "DZI\r\n300,200\r\n-2\r\n", false, 0, 0},
      {"name rows past the end", "DZI\r\n300,200\r\n1\r\n2,3\r\na,b\r\nc\r\n", false, 0, 0},
      {"a level's grid row missing", "DZI\r\n300,200\r\n2\r\n1,1\r\na\r\n", false, 0, 0},
      {"not a descriptor", "DZ\r\n300,200\r\n1\r\n1,1\r\na\r\n", false, 0, 0},
      {"more tiles than any picture needs", tooMany, false, 0, 0},
  };
  for (const Case& c : cases) {
    writeFile("d/x.dzi", c.text);
    clearLog();
    DziImage* image = DZI_createFromFile(u"d/x.dzi");
    EXPECT_TRUE(logged(u"DZI_createFromFile(d/x.dzi)\n")) << c.what;
    EXPECT_EQ(image != nullptr, c.valid) << c.what;
    if (!image) continue;
    EXPECT_EQ(image->levelCount, c.levels) << c.what;
    EXPECT_EQ(image->drawnMask.size(), c.mask) << c.what;
    EXPECT_EQ(image->level, c.levels - 1) << c.what;
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    DZI_release(image);
  }
  // Names row by row; an empty cell is a missing tile.
  writeFile("d/x.dzi", cases[1].text);
  DziImage* image = DZI_createFromFile(u"d/x.dzi");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->tiles[0][1].name, u"b");
  EXPECT_EQ(image->tiles[1][0].name, u"c");
  EXPECT_EQ(image->tiles[1][1].name, u"");
  EXPECT_EQ(image->tiles[1][2].name, u"e");
  DZI_release(image);
}

TEST_F(DeepZoomTest, FileSizeOnlyForDziDescriptors) {
  writeFile("d/a.dzi", "DZI\r\n300,200\r\n1\r\n1,1\r\na\r\n");
  writeFile("d/b.DZI", "dzi\r\n7,9\r\n");
  writeFile("d/c.csv", "DZI\r\n1,2\r\n");
  writeFile("d/d.dzi", "XYZ\r\n1,2\r\n");
  struct Case {
    const char16_t* path;
    int result, width, height;
  } cases[] = {{u"d/a.dzi", 1, 300, 200}, {u"d/b.DZI", 1, 7, 9}, {u"d/c.csv", 0, -1, -1},
               {u"d/d.dzi", 0, -1, -1},   {u"d/none.dzi", 0, -1, -1}, {u"d/noext", 0, -1, -1}};
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(DZI_getFileSize(c.path, &w, &h), c.result) << Narrow(c.path);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// ---- levels -------------------------------------------------------------------------------------

struct SkipState {
  bool skipping = false, sceneSkip = false;
};

TEST_F(DeepZoomTest, LevelFromTheTileSizeOnScreen) {
  writeFile("d/four.dzi", "DZI\r\n2048,2048\r\n4\r\n1,1\r\na\r\n1,1\r\nb\r\n1,1\r\nc\r\n1,1\r\nd\r\n");
  writeFile("d/two.dzi", "DZI\r\n512,512\r\n2\r\n1,1\r\na\r\n1,1\r\nb\r\n");
  DziImage* four = DZI_createFromFile(u"d/four.dzi");
  DziImage* two = DZI_createFromFile(u"d/two.dzi");
  ASSERT_TRUE(four && two);
  struct Case {
    DziImage* image;
    float pixels;  // a 256-pixel tile shown this wide
    int level;
  } cases[] = {{four, 60, 2}, {four, 65, 2}, {four, 67, 1}, {four, 120, 1}, {four, 129, 1},
               {four, 131, 0}, {four, 200, 0}, {two, 60, 1}, {two, 200, 0}};
  for (const Case& c : cases) {
    D3DXMATRIX m = View(c.pixels / 256);
    EXPECT_EQ(DZI_levelForScale(c.image, &m), c.level) << c.pixels;
  }
  // The configured texture level of detail raises the level (never past the coarsest);
  // skipping shows the coarsest level unless a scene skip runs.
  static SkipState skip;
  TweenerHooks tweener{};
  tweener.isSkipping = [](void*) { return skip.skipping; };
  Tweener_setHooks(&tweener);
  Direct3DHooks device = Direct3D_getHooks();
  device.sceneSkipActive = [](void*) { return skip.sceneSkip; };
  Direct3D_setHooks(&device);
  struct Choice {
    int lod;
    bool skipping, sceneSkip;
    float pixels;
    int level;
  } choices[] = {{0, false, false, 200, 0}, {1, false, false, 200, 1}, {1, false, false, 120, 1},
                 {1, false, false, 60, 2},  {9, false, false, 200, 3}, {0, true, false, 200, 3},
                 {0, true, true, 200, 0},   {0, false, true, 60, 2}};
  for (const Choice& c : choices) {
    Direct3DSettings s = Direct3D_settings();
    s.textureLOD = c.lod;
    Direct3D_setSettings(s);
    skip = {c.skipping, c.sceneSkip};
    int before = four->level;
    D3DXMATRIX m = View(c.pixels / 256);
    EXPECT_EQ(DZI_chooseLevel(four, &m), c.level != before ? 1 : 0);
    EXPECT_EQ(four->level, c.level) << "lod " << c.lod << ", " << c.pixels << " pixels";
    if (c.level != before) { EXPECT_EQ(four->previousLevel, before); }
  }
  DZI_release(four);
  DZI_release(two);
}

// ---- the queue --------------------------------------------------------------------------------

// The tile indices of level 0 in the order the loaders took them.
std::vector<int> TakenOrder(const std::vector<std::u16string>& lines) {
  std::vector<int> order;
  for (const std::u16string& line : lines) {
    if (line.rfind(u"thread[", 0) != 0) continue;
    size_t comma = line.find(u", ");
    order.push_back(std::stoi(std::string(line.begin() + long(comma) + 2, line.end())));
  }
  return order;
}

TEST_F(DeepZoomTest, QueueTakesHigherPrioritiesFirstThenInOrder) {
  Resource* r = OpenPyramid();
  DziImage* image = Image(r);
  image->level = 0;
  Direct3D_present();  // nothing left to draw
  EXPECT_FALSE(Render_needsDraw());
  HoldLoads();
  clearLog();
  ASSERT_EQ(DZI_addLoad(image, 0, 5, 0, true), 1);
  ASSERT_EQ(DZI_addLoad(image, 0, 6, 1, true), 1);
  ASSERT_EQ(DZI_addLoad(image, 0, 7, 1, true), 1);
  EXPECT_EQ(DZI_addLoad(image, 0, 7, 1, true), 1);  // already queued: not again
  EXPECT_EQ(DZI_queueLength(), 3);
  EXPECT_TRUE(logged(u"addLoad : 0_1_1\n"));
  NextFrame();
  DZI_waitLoads();
  EXPECT_TRUE(Render_needsDraw());  // the loaded tiles change the picture
  EXPECT_EQ(TakenOrder(log_->lines()), (std::vector<int>{6, 7, 5}));
  for (int index : {5, 6, 7}) {
    EXPECT_TRUE(Loaded(image->tiles[0][size_t(index)])) << index;
    EXPECT_FALSE(image->tiles[0][size_t(index)].flags & DZI_TILE_QUEUED);
  }
}

TEST_F(DeepZoomTest, StaleRequestsClearTheirFlagWithoutLoading) {
  Resource* r = OpenPyramid();
  DziImage* image = Image(r);
  // The level changes while requests of the old one wait.
  image->level = 0;
  HoldLoads();
  for (int index : {0, 1, 2}) ASSERT_EQ(DZI_addLoad(image, 0, index, 1, true), 1);
  image->level = 1;
  NextFrame();
  DZI_waitLoads();
  for (int index : {0, 1, 2}) {
    EXPECT_EQ(image->tiles[0][size_t(index)].texture, nullptr) << index;
    EXPECT_EQ(image->tiles[0][size_t(index)].flags & DZI_TILE_QUEUED, 0) << index;
  }
  // Tiles that leave the view before their turn: at scale 1 the columns 0 and 1 are on screen;
  // moved 600 pixels to the left, columns 2 and 3 are.
  NextFrame();
  HoldLoads();
  RECT all = Whole();
  D3DXMATRIX first = View(1), moved = View(1, -600, 0);
  DZI_updateView(r, &first, &all);
  EXPECT_TRUE(Tile(r, 0, 0, 0).flags & DZI_TILE_QUEUED);
  DZI_updateView(r, &moved, &all);
  EXPECT_FALSE(Tile(r, 0, 0, 0).flags & DZI_TILE_QUEUED);
  EXPECT_TRUE(Tile(r, 0, 2, 0).flags & DZI_TILE_QUEUED);
  NextFrame();
  DZI_waitLoads();
  for (int column : {0, 1}) EXPECT_EQ(Tile(r, 0, column, 0).texture, nullptr) << column;
  for (int column : {2, 3}) EXPECT_TRUE(Loaded(Tile(r, 0, column, 0))) << column;
}

// ---- tile files --------------------------------------------------------------------------------

TEST_F(DeepZoomTest, WebpPreferredPngFallbackAndFailedTilesNeverAskedAgain) {
  Pyramid p;
  p.file = [](int level, int column, int row) {
    if (level != 0) return TileFile::Png;
    if (column == 1 && row == 1) return TileFile::None;
    if (column == 0 && row == 1) return TileFile::Both;
    return column == 0 ? TileFile::Webp : TileFile::Png;
  };
  Resource* r = OpenPyramid(p);
  Settle(r, 1);
  auto keyName = [](const DziTile& t) { return std::u16string(static_cast<const TextureKey*>(Resource_key(t.texture))->name); };
  ASSERT_TRUE(Loaded(Tile(r, 0, 0, 0)));
  EXPECT_EQ(keyName(Tile(r, 0, 0, 0)), u"zoom/tex\\0_0_0.webp");
  ASSERT_TRUE(Loaded(Tile(r, 0, 1, 0)));
  EXPECT_EQ(keyName(Tile(r, 0, 1, 0)), u"zoom/tex\\0_1_0.png");
  ExpectPicture(100, 300, 1, 0);  // the WebP of a tile that has both files
  ExpectPicture(300, 100, 1, 0);
  // The missing tile failed; its area shows nothing at this level, and it is not asked for again.
  DziTile& missing = Tile(r, 0, 1, 1);
  EXPECT_TRUE(missing.flags & DZI_TILE_FAILED);
  EXPECT_EQ(Pixel(300, 300), 0u);
  clearLog();
  for (int i = 0; i < 3; i++) {
    NextFrame();
    Draw(r, 1);
  }
  EXPECT_FALSE(logged(u"addLoad : 0_1_1"));
  EXPECT_EQ(DZI_addLoad(Image(r), 0, 1 + 1 * 4, 1, true), 0);
}

TEST_F(DeepZoomTest, TilesStayInsideTheGameFolder) {
  std::string outside = "dzi_outside_" + std::to_string(::getpid());
  std::filesystem::path escaped = dir_.parent_path() / (outside + ".png");
  {
    std::string bytes = imgtest::PngBgra(1, 1, {0xFFFFFFFF});
    std::ofstream(escaped, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  writeFile("zoom/inside.png", imgtest::PngBgra(1, 1, {0xFFFFFFFF}));
  writeFile("zoom/o.dzi", "DZI\r\n512,256\r\n1\r\n2,1\r\n..\\..\\..\\" + outside + ",..\\inside\r\n");
  Resource* r = Open(u"zoom\\o.dzi");
  EXPECT_EQ(Tile(r, 0, 0, 0).texture, nullptr);
  EXPECT_TRUE(Tile(r, 0, 0, 0).flags & DZI_TILE_FAILED);
  EXPECT_TRUE(Loaded(Tile(r, 0, 1, 0)));  // inside the folder, a name may climb
  std::filesystem::remove(escaped);
}

TEST_F(DeepZoomTest, AnOptionFiltersEveryTile) {
  Write(Pyramid());
  ResourceHooks hooks{};
  hooks.applyFilter = [](void*, const DibImage* image, const char16_t*) { return DibImage_clone(image); };
  Resource_setHooks(&hooks);
  Resource* r = Open(u"zoom/p.dzi@half");
  DziImage* image = Image(r);
  EXPECT_EQ(image->path, u"zoom/p.dzi");
  ASSERT_TRUE(image->option.has_value());
  EXPECT_EQ(*image->option, u"half");
  const DziTile& coarsest = Tile(r, 3, 0, 0);
  ASSERT_TRUE(Loaded(coarsest));
  EXPECT_EQ(std::u16string(static_cast<const TextureKey*>(Resource_key(coarsest.texture))->name), u"zoom/tex\\3_0_0.png@half");
}

TEST_F(DeepZoomTest, FinerTilesReleasedAfterSixtyUnusedFramesTheCoarsestKept) {
  Resource* r = OpenPyramid();
  Settle(r, 1);
  ASSERT_TRUE(Loaded(Tile(r, 0, 0, 0)));
  int lastUse = Tile(r, 0, 0, 0).lastUse;
  RECT all = Whole();
  D3DXMATRIX far = View(0.25f);  // level 2 from now on
  clearLog();
  while (Render_frameCount() - lastUse < 60) {
    NextFrame();
    DZI_updateView(r, &far, &all);
  }
  EXPECT_TRUE(Loaded(Tile(r, 0, 0, 0)));  // 60 frames: kept
  NextFrame();
  DZI_updateView(r, &far, &all);
  EXPECT_EQ(Tile(r, 0, 0, 0).texture, nullptr);
  EXPECT_TRUE(logged(u"release : 0_0_0\n"));
  // The texture purge leaves the coarsest level alone: the view update keeps its textures used.
  Texture_purgeUnused();
  EXPECT_TRUE(Loaded(Tile(r, 3, 0, 0)));
}

// ---- stand-ins ------------------------------------------------------------------------------------

TEST_F(DeepZoomTest, ZoomingInDrawsALoadingTileFromItsParent) {
  Resource* r = OpenPyramid();
  Settle(r, 0.25f);
  ASSERT_EQ(Image(r)->level, 2);
  ExpectPicture(200, 100, 0.25f, 2);
  NextFrame();
  HoldLoads();
  Draw(r, 0.5f);
  ASSERT_EQ(Image(r)->level, 1);
  ASSERT_TRUE(Tile(r, 1, 0, 0).flags & DZI_TILE_QUEUED);  // the latch held
  for (auto [x, y] : {std::pair{40, 40}, {300, 60}, {100, 400}, {450, 450}}) ExpectPicture(x, y, 0.5f, 2);
  Settle(r, 0.5f);
  for (auto [x, y] : {std::pair{40, 40}, {300, 60}, {100, 400}, {450, 450}}) ExpectPicture(x, y, 0.5f, 1);
}

TEST_F(DeepZoomTest, ZoomingOutDrawsALoadingTileFromItsFourChildren) {
  Resource* r = OpenPyramid();
  Settle(r, 1);  // level 0: the four tiles under the first tile of level 1 are on screen
  ASSERT_EQ(Image(r)->level, 0);
  NextFrame();
  HoldLoads();
  Draw(r, 0.5f);
  ASSERT_EQ(Image(r)->level, 1);
  ASSERT_TRUE(Tile(r, 1, 0, 0).flags & DZI_TILE_QUEUED);
  // The first tile of level 1 from its four children; the far ones from the coarsest level
  // (their children were never loaded).
  for (auto [x, y] : {std::pair{30, 30}, {200, 40}, {60, 220}, {230, 230}}) ExpectPicture(x, y, 0.5f, 0);
  for (auto [x, y] : {std::pair{420, 100}, {100, 420}, {450, 450}}) ExpectPicture(x, y, 0.5f, 3);
  Settle(r, 0.5f);
  ExpectPicture(30, 30, 0.5f, 1);
  ExpectPicture(400, 400, 0.5f, 1);
}

// ---- views ----------------------------------------------------------------------------------------

TEST_F(DeepZoomTest, SourceRangesAreClampedToTheGrid) {
  Resource* r = OpenPyramid();
  // A source reaching far past the picture on every side, drawn so that the picture lands at
  // the top left at half size.
  RECT huge = {-5000, -5000, 100000, 100000};
  RectF dst = {-2500, -2500, 50000, 50000};
  Settle(r, 0.5f, huge, dst);
  ExpectPicture(100, 100, 0.5f, 1);
  ExpectPicture(500, 500, 0.5f, 1);
  ExpectVisible(r, {0, 0, 512, 512});
}

TEST_F(DeepZoomTest, VisibleRectOfAPartOfThePicture) {
  Resource* r = OpenPyramid();
  // The right half of the picture at half size, from the screen's left edge.
  RECT right = {512, 0, 1024, 1024};
  RectF dst = {0, 0, 256, 512};
  NextFrame();
  Draw(r, 0.5f, right, dst);
  ExpectVisible(r, {0, 0, 256, 512});
  // Loaders stopped: nothing is asked for and the view is left as it was.
  DZI_stopThreads();
  NextFrame();
  D3DXMATRIX m = View(1);
  RECT all = Whole();
  DZI_updateView(r, &m, &all);
  ExpectVisible(r, {0, 0, 256, 512});
  EXPECT_EQ(DZI_addLoad(Image(r), 0, 0, 1, true), 0);
}

TEST_F(DeepZoomTest, SizesLoadedAndByName) {
  Resource* r = OpenPyramid();
  int w = 0, h = 0;
  DZI_size(r, &w, &h);
  EXPECT_EQ(w, kPicture);
  EXPECT_EQ(h, kPicture);
  float fw = 0, fh = 0;
  DZI_imageSize(r, &fw, &fh);
  EXPECT_EQ(fw, float(kPicture));
  ResourceHooks hooks{};
  hooks.imageSizeByName = [](void*, const char16_t*, int* width, int* height) {
    *width = 33;
    *height = 44;
    return true;
  };
  Resource_setHooks(&hooks);
  Resource* unloaded = DZI_open(u"zoom/other.dzi");
  DZI_size(unloaded, &w, &h);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 44);
  DZI_imageSize(unloaded, &fw, &fh);
  EXPECT_EQ(fw, 0.0f);
  Resource_release(unloaded);
}

// A picture over the pixel bound of one image is refused whole (DibImage_load) but stays
// drawable tile by tile: only the coarsest tile and the top-left tile of level 0 exist here.
TEST_F(DeepZoomTest, APictureOverThePixelBoundIsRefusedWholeButDrawnAsTiles) {
  Pyramid big;
  big.descriptor = "zoom/big.dzi";
  big.width = big.height = 16384;
  big.levels = 7;  // the coarsest level is one tile
  big.file = [](int level, int column, int row) {
    return level == 6 || (level == 0 && column == 0 && row == 0) ? TileFile::Png : TileFile::None;
  };
  Resource* r = OpenPyramid(big);
  ASSERT_NE(Image(r), nullptr);
  EXPECT_EQ(Image(r)->width, 16384);
  EXPECT_EQ(DibImage_load(u"zoom/big.dzi"), nullptr);
  RECT corner = {0, 0, 256, 256};
  Settle(r, 1, corner, {0, 0, 256, 256});
  ExpectPicture(10, 10, 1, 0);
  ExpectPicture(200, 250, 1, 0);
}

// ---- lifecycle --------------------------------------------------------------------------------------

TEST_F(DeepZoomTest, DeviceResetWithRequestsQueuedEndsWithEveryVisibleTileLoaded) {
  // The spine releases the image caches in the middle of the reset.
  Direct3D_addResetListener(RESET_PHASE_CACHES, [](void*) { System_releaseImageCaches(); }, nullptr, nullptr);
  Resource* r = OpenPyramid();
  Settle(r, 0.25f);
  int live = DZI_liveImageCount();
  NextFrame();
  HoldLoads();
  Draw(r, 0.5f);
  ASSERT_GT(DZI_queueLength(), 0);
  Direct3D_handleDeviceReset();
  EXPECT_TRUE(DZI_loadersRunning());
  EXPECT_EQ(DZI_queueLength(), 0);
  EXPECT_TRUE(Resource_isUnloaded(r));          // purged,
  EXPECT_EQ(DZI_liveImageCount(), live - 1);    // its image freed once
  for (int i = 0; i < 3; i++) {
    NextFrame();
    Draw(r, 0.5f);
    DZI_waitLoads();
  }
  NextFrame();
  Draw(r, 0.5f);
  EXPECT_EQ(DZI_liveImageCount(), live);
  for (int column = 0; column < 2; column++)
    for (int row = 0; row < 2; row++) EXPECT_TRUE(Loaded(Tile(r, 1, column, row)));
  ExpectPicture(60, 60, 0.5f, 1);
  ExpectPicture(450, 300, 0.5f, 1);
}

TEST_F(DeepZoomTest, LoadersStoppedAndStartedWithoutAPurgeAskAgain) {
  Resource* r = OpenPyramid();
  Settle(r, 0.25f);
  NextFrame();
  HoldLoads();
  Draw(r, 0.5f);
  ASSERT_TRUE(Tile(r, 1, 0, 0).flags & DZI_TILE_QUEUED);
  DZI_stopThreads();
  EXPECT_FALSE(Tile(r, 1, 0, 0).flags & DZI_TILE_QUEUED);  // its request was dropped
  DZI_startThreads();
  Settle(r, 0.5f);
  EXPECT_TRUE(Loaded(Tile(r, 1, 0, 0)));
  ExpectPicture(60, 60, 0.5f, 1);
}

TEST_F(DeepZoomTest, ShutDownWithLoadsInFlightFreesEveryImageOnce) {
  Write(Pyramid());
  int live = DZI_liveImageCount();
  RECT all = Whole();
  D3DXMATRIX m = View(1);
  for (int n = 0; n < 3; n++) {
    DziKey key{n, u"zoom/p.dzi"};
    Resource* r = Resource_openLoad(&key, u"DZI");
    ASSERT_NE(r, nullptr);
    opened_.push_back(r);
    DZI_updateView(r, &m, &all);
  }
  EXPECT_EQ(DZI_liveImageCount(), live + 3);
  DZI_shutdown();
  EXPECT_FALSE(DZI_loadersRunning());
  EXPECT_EQ(DZI_queueLength(), 0);
  for (Resource* r : opened_) Resource_release(r);
  opened_.clear();
  ResMan_shutdown();
  EXPECT_EQ(DZI_liveImageCount(), live);
}

TEST_F(DeepZoomTest, AnImageLetGoWhileItsRequestsWaitIsFreedByTheLastOne) {
  Resource* r = OpenPyramid();
  opened_.clear();
  int live = DZI_liveImageCount();
  RECT all = Whole();
  D3DXMATRIX m = View(1);
  HoldLoads();
  DZI_updateView(r, &m, &all);
  ASSERT_GE(DZI_queueLength(), 4);
  Resource_release(r);  // the object goes; the requests still hold the image
  EXPECT_EQ(DZI_liveImageCount(), live);
  clearLog();
  NextFrame();
  DZI_waitLoads();
  EXPECT_EQ(DZI_liveImageCount(), live - 1);
  EXPECT_FALSE(logged(u"release : "));  // no tile was loaded for it
}

TEST_F(DeepZoomTest, AnOffscreenRenderWaitsForEveryTile) {
  Resource* r = OpenPyramid();
  ResourceHooks hooks{};
  hooks.isOffscreenRender = [](void*) { return true; };
  Resource_setHooks(&hooks);
  NextFrame();
  HoldLoads();
  Draw(r, 1);
  for (auto [x, y] : {std::pair{10, 10}, {300, 40}, {40, 300}, {500, 500}}) ExpectPicture(x, y, 1, 0);
}

TEST_F(DeepZoomTest, PreloadLoadsTheNewLevelEvenWithTheFrameBudgetUsedUp) {
  Resource* r = OpenPyramid();
  Settle(r, 0.25f);
  NextFrame();
  HoldLoads();
  D3DXMATRIX m = View(1);
  DZI_preload(r, &m);
  EXPECT_EQ(Image(r)->level, 0);
  for (int column = 0; column < 2; column++)
    for (int row = 0; row < 2; row++) EXPECT_TRUE(Loaded(Tile(r, 0, column, row))) << column << "," << row;
  EXPECT_EQ(Tile(r, 0, 3, 0).texture, nullptr);  // outside the view
}

}  // namespace
