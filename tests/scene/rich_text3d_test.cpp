// The RICHTEXT3D class on the headless device with IPAGothic as the game's face "T": what the
// reveal shows, the fade windows and the overlap, bar junctions, the system font for an empty
// face, when the text is laid out again, cached glyph images across relayouts and device
// resets, the layer's alpha, which setters ask for a frame, and queuing the images.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "anim/tweener.h"
#include "common/log_capture.h"
#include "platform/fonts/fonts.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "resource/text_image.h"
#include "scene/rich_text3d.h"
#include "scene_fixture.h"
#include "stream/archive.h"
#include "stream/stream_io.h"

namespace scene_test {
namespace {

constexpr int kRichText3dW = 96, kRichText3dH = 48;

class RichText3DTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    char pattern[] = "/tmp/varne_richtext_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    PathResolver_SetBase(dir_);
    StreamIOMan_Setup();
    DataArchives_closeAll();
    std::string ipa;
    ASSERT_TRUE(Gdi_faceFile(u"IPAGothic", &ipa, nullptr));
    std::filesystem::create_directories(dir_ / "data/font");
    std::filesystem::copy_file(ipa, dir_ / "data/font/T.otf");
    SetScreenSizes(kRichText3dW, kRichText3dH, kRichText3dW, kRichText3dH);
    ASSERT_TRUE(Direct3D_init(nullptr));
    FrameLayer_setupCameras();
    ResourceTypes_setup();
    FontList_addFile(u"T.otf");            // 0 T, 1 @T
    FontList_add(u"ＭＳ ゴシック", 1);      // 2: the system font, drawn with the fallback
    FontList_add(u"@ＭＳ ゴシック", 1);
    FontList_setup(nullptr);
  }
  void TearDown() override {
    FrameLayer_shutdown();
    ResMan_resetForTests();
    Direct3D_release();
    StreamIOMan_Release();
    DataArchives_closeAll();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SceneTest::TearDown();
  }

  // A shown text layer over the whole back buffer in face T at 24 pixels.
  static FrameLayer* Text(const char16_t* text, const char16_t* face = u"T") {
    FrameLayer* l = RichText3D_create(1, Root());
    FrameLayer_SetVisible(l, 1);
    FrameLayer_setCamera(l, 4);
    RECT r{0, 0, kRichText3dW, kRichText3dH};
    RichText3D_setRect(l, &r);
    RichText3D_setFontSize(l, 24);
    RichText3D_setFontName(l, face);
    RichText3D_setText(l, text);
    return l;
  }
  // One frame's drawing (the frame's states set), left in the back buffer.
  static void Draw() {
    ASSERT_TRUE(Direct3D_beginScene());
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(Root());
    Direct3D_endScene();
  }
  // The brightest blue value in columns [x0, x1) of the back buffer.
  static int Brightest(int x0 = 0, int x1 = kRichText3dW) {
    IDirect3DSurface9* bb = Render_getBackBuffer();
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int best = 0;
    for (int y = 0; y < kRichText3dH; y++)
      for (int x = x0; x < x1; x++)
        best = std::max(best, int(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x] & 0xFF));
    bb->UnlockRect();
    bb->Release();
    return best;
  }
  int Formats() const {
    int n = 0;
    for (const std::u16string& line : log_.lines()) n += line.rfind(u"RichString_Format", 0) == 0;
    return n;
  }

  std::filesystem::path dir_;
  LogCapture log_;
};

TEST_F(RichText3DTest, ProgressRevealsTheRange) {
  FrameLayer* l = Text(u"■■");
  ASSERT_EQ(RichText3D_glyphCount(l), 2);
  Draw();
  EXPECT_EQ(Brightest(), 255);  // a new text shows at once
  RichText3D_setProgress(l, 0);
  Draw();
  EXPECT_EQ(Brightest(), 0);
  // Glyphs before the range stay, those from its end on go.
  RichText3D_setRange(l, 1, 2);
  Draw();
  EXPECT_EQ(Brightest(0, 24), 255);
  EXPECT_EQ(Brightest(24, kRichText3dW), 0);
  RichText3D_setRange(l, 0, 1);
  RichText3D_setProgress(l, 1);
  Draw();
  EXPECT_EQ(Brightest(0, 24), 255);
  EXPECT_EQ(Brightest(24, kRichText3dW), 0);
}

TEST_F(RichText3DTest, FadeWindowsOverlapByTheTextOverlap) {
  struct Case {
    int i;
    float progress, overlap, want;
  } cases[] = {
      // n = 4, overlap 0.5: windows of 0.4 starting 0.2 apart.
      {0, 0.0f, 0.5f, 0.0f},  {0, 0.2f, 0.5f, 0.5f},  {0, 0.4f, 0.5f, 1.0f},  {1, 0.2f, 0.5f, 0.0f},
      {3, 0.6f, 0.5f, 0.0f},  {3, 0.8f, 0.5f, 0.5f},  {3, 1.0f, 0.5f, 1.0f},
      // Overlap 0: one after another; overlap 1: all together.
      {1, 0.375f, 0.0f, 0.5f}, {3, 0.5f, 1.0f, 0.5f},
      // Overlaps above 1 fade the range together too.
      {0, 0.5f, 3.0f, 0.5f},  {3, 0.5f, 3.0f, 0.5f},  {3, 0.25f, 1.0f + 1.0f / 3, 0.25f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RichText3D_fade(c.i, 0, 4, c.progress, c.overlap), c.want, 1e-5) << c.i << " at " << c.progress << " overlap " << c.overlap;
  EXPECT_EQ(RichText3D_fade(0, 1, 3, 0, 0.5f), 1);  // before the range
  EXPECT_EQ(RichText3D_fade(3, 1, 3, 1, 0.5f), 0);  // from its end on
  EXPECT_EQ(RichText3D_fade(2, 1, 3, 1, 0.5f), 1);  // progress 1 shows the range whole

  // The layer takes the overlap from the presentation.
  SceneHooks hooks = Scene_hooks();
  hooks.textOverlap = [](void*) { return 1.0f; };
  Scene_setHooks(&hooks);
  FrameLayer* l = Text(u"■■");
  RichText3D_setProgress(l, 0.5f);
  Draw();
  EXPECT_EQ(Brightest(0, 24), 127);
  EXPECT_EQ(Brightest(24, kRichText3dW), 127);
}

TEST_F(RichText3DTest, BarsJoinIntoLines) {
  auto codes = [](const std::u16string& text) {
    std::vector<RichGlyph> g(text.size());
    for (size_t i = 0; i < text.size(); i++) g[i].character = text[i];
    std::vector<int> out;
    for (size_t i = 0; i < g.size(); i++) out.push_back(RichText3D_junction(g.data(), int(g.size()), int(i)));
    return out;
  };
  EXPECT_EQ(codes(u"―――"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(codes(u"a―b"), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(codes(u"――a―"), (std::vector<int>{1, 3, 0, 0}));
}

TEST_F(RichText3DTest, AnEmptyFaceIsTheSystemFont) {
  FrameLayer* l = Text(u"■", u"");
  ASSERT_EQ(RichText3D_glyphCount(l), 1);
  // The layer holds the image made in the system font (entry 2).
  Resource* image = TextTex_open(u"■", 24, 2, 0);
  EXPECT_EQ(Resource_refCount(image), 2);
  Resource_release(image);
  Draw();
  EXPECT_EQ(Brightest(), 255);
}

TEST_F(RichText3DTest, OnlyChangesLayTheTextOutAgain) {
  FrameLayer* l = Text(u"■");
  int formats = Formats();
  struct Case {
    const char* what;
    std::function<void()> change;
    bool formats;
  } cases[] = {
      {"the face in other case", [&] { RichText3D_setFontName(l, u"t"); }, false},
      {"the same size", [&] { RichText3D_setFontSize(l, 24); }, false},
      {"another size", [&] { RichText3D_setFontSize(l, 20); }, true},
      {"a colour", [&] { RichText3D_setTextColor(l, 0xFF00FF00); }, true},
      {"the colour with another alpha", [&] { RichText3D_setTextColor(l, 0x8000FF00); }, false},
      {"the rectangle", [&] { RECT r{0, 0, 40, 40}; RichText3D_setRect(l, &r); }, false},
      {"relayout", [&] { RichText3D_relayout(l); }, true},
      {"a device reset", [&] { FrameLayer_broadcast(nullptr, DEVICE_EVENT_AFTER_RESET, 0, nullptr); }, true},
  };
  for (const Case& c : cases) {
    c.change();
    int now = Formats();
    EXPECT_EQ(now > formats, c.formats) << c.what;
    formats = now;
  }
  EXPECT_TRUE(log_.contains(u"RichString_Format (1) "));
}

TEST_F(RichText3DTest, RelayoutsReuseTheGlyphImages) {
  FrameLayer* l = Text(u"■あ■");
  int before = TextBmp_renderCount();
  Draw();
  int renders = TextBmp_renderCount();
  EXPECT_EQ(renders, before + 2);  // ■ once, あ once
  RichText3D_relayout(l);
  Draw();
  FrameLayer_broadcast(nullptr, DEVICE_EVENT_AFTER_RESET, 0, nullptr);
  Draw();
  EXPECT_EQ(TextBmp_renderCount(), renders);
  EXPECT_EQ(Brightest(), 255);
}

TEST_F(RichText3DTest, TheLayersAlphaScalesTheGlyphs) {
  FrameLayer* l = Text(u"■");
  FrameLayer_setAlpha(l, 0.5f);
  Draw();
  EXPECT_EQ(Brightest(), 127);
}

// A frame drawn in part leaves out a text whose rectangle lies outside the part: that rectangle
// holds every pixel the text draws (outline copies, slant, offsets, the layer's own matrix), and
// not much more.
TEST_F(RichText3DTest, TheBoundsHoldEveryPixelTheTextDraws) {
  D3DXMATRIX turned, step;
  D3DXMatrixRotationZ(&turned, 0.3f);
  D3DXMatrixScaling(&step, 0.8f, 1.1f, 1);
  D3DXMatrixMultiply(&turned, &turned, &step);
  D3DXMatrixTranslation(&step, 30.5f, 3.25f, 0);
  D3DXMatrixMultiply(&turned, &turned, &step);
  struct Case {
    const char* what;
    const char16_t* text;
    uint32_t outline;
    float dx, dy;
    const D3DXMATRIX* matrix;
    float slack;  // pixels the rectangle may exceed what is drawn by (a turned box holds corners)
  } cases[] = {
      {"plain", u"あい", 0, 0, 0, nullptr, 8},
      {"outlined", u"あ■", 0xFFFF0000, 0, 0, nullptr, 8},
      {"slanted and outlined", u"\u0007\u000F■■", 0xFFFF0000, 0, 0, nullptr, 8},
      {"moved by its offsets", u"■い", 0xFFFF0000, 37.5f, 9.25f, nullptr, 8},
      {"under its own matrix", u"\u0007\u000F■あ", 0xFFFF0000, 4, 2, &turned, 20},
  };
  for (const Case& c : cases) {
    FrameLayer* l = Text(c.text);
    RichText3D_setTextColor(l, 0xFFFFFFFF);
    RichText3D_setOutlineColor(l, c.outline);
    RichText3D_setOffsets(l, c.dx, c.dy, 0);
    if (c.matrix) FrameLayer_setMatrix(l, c.matrix);
    FrameLayerBounds b{};
    D3DXMatrixIdentity(&b.world);
    FrameLayer_getBounds(l, &b);
    Draw();
    IDirect3DSurface9* bb = Render_getBackBuffer();
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int left = kRichText3dW, top = kRichText3dH, right = 0, bottom = 0, outside = 0;
    for (int y = 0; y < kRichText3dH; y++)
      for (int x = 0; x < kRichText3dW; x++) {
        if ((reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x] & 0xFFFFFF) == 0)
          continue;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        // A pixel drawn is within the rectangle, give or take the half texel of filtering.
        if (x + 1 < b.rect[0] - 0.5f || x > b.rect[2] + 0.5f || y + 1 < b.rect[1] - 0.5f || y > b.rect[3] + 0.5f)
          ++outside;
      }
    bb->UnlockRect();
    bb->Release();
    ASSERT_LT(left, right) << c.what << ": nothing drawn";
    EXPECT_EQ(outside, 0) << c.what << ": bounds " << b.rect[0] << "," << b.rect[1] << " - " << b.rect[2] << ","
                          << b.rect[3] << ", drawn " << left << "," << top << " - " << right << "," << bottom;
    EXPECT_LT(b.rect[2] - b.rect[0], float(right - left) + c.slack) << c.what;
    EXPECT_LT(b.rect[3] - b.rect[1], float(bottom - top) + c.slack) << c.what;
    FrameLayer_delete(l);
  }
}

TEST_F(RichText3DTest, SettersThatChangeThePictureAskForAFrame) {
  FrameLayer* l = Text(u"■");
  RECT r{0, 0, 50, 50};
  struct Case {
    const char* what;
    std::function<void()> change;
    bool draws;
  } cases[] = {
      {"progress", [&] { RichText3D_setProgress(l, 0.5f); }, true},
      {"the same progress", [&] { RichText3D_setProgress(l, 0.5f); }, false},
      {"range", [&] { RichText3D_setRange(l, 0, 0); }, true},
      {"outline", [&] { RichText3D_setOutlineColor(l, 0xFF000000); }, true},
      {"offsets", [&] { RichText3D_setOffsets(l, 1, 2, 0); }, true},
      {"text", [&] { RichText3D_setText(l, u"あ"); }, true},
      {"rectangle (next layout)", [&] { RichText3D_setRect(l, &r); }, false},
      {"alignment (next layout)", [&] { RichText3D_setAlignment(l, 1); }, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));
    ASSERT_FALSE(Render_needsDraw());
    c.change();
    EXPECT_EQ(Render_needsDraw(), c.draws) << c.what;
  }
}

TEST_F(RichText3DTest, AddCacheQueuesTheImagesUnlessSkipping) {
  FrameLayer* l = Text(u"■あ");
  TweenerHooks hooks = Tweener_getHooks();
  hooks.isSkipping = [](void*) { return true; };
  Tweener_setHooks(&hooks);
  RichText3D_addCache(l);
  EXPECT_FALSE(log_.contains(u"addCache"));
  hooks.isSkipping = nullptr;
  Tweener_setHooks(&hooks);
  ResourceCache_stop();  // keep the requests in the queue
  RichText3D_addCache(l);
  EXPECT_TRUE(log_.contains(u"addCache : '■'\r\n"));
  EXPECT_TRUE(log_.contains(u"addCache : 'あ'\r\n"));
  EXPECT_EQ(ResourceCache_queueLength(), 2);
}

TEST_F(RichText3DTest, TextAndCountOfNullAndEmptyLayers) {
  EXPECT_EQ(RichText3D_glyphCount(nullptr), 0);
  EXPECT_EQ(std::u16string(RichText3D_getText(nullptr)), u"");
  FrameLayer* l = Text(u"");
  EXPECT_EQ(RichText3D_glyphCount(l), 0);
  RichText3D_setText(l, u"あい");
  EXPECT_EQ(std::u16string(RichText3D_getText(l)), u"あい");
  Draw();
  EXPECT_GT(Brightest(), 0);
}

}  // namespace
}  // namespace scene_test
