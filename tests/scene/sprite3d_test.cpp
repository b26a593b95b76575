// The Sprite3D class on the headless device: colours and alphas as they reach the back buffer,
// the order in which distortions, masks and nine-patches win, failed pictures, bounds, the
// solid fills, the draws over resources, and which setters ask for the next frame.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/log_capture.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/render_fixture.h"
#include "platform/paths.h"
#include "resource/dib_res.h"
#include "resource/motion_device.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/layer_anim.h"
#include "scene/resource_draws.h"
#include "scene/sprite3d.h"
#include "scene_fixture.h"
#include "stream/stream_io.h"

namespace scene_test {
namespace {

constexpr int kSprite3dW = 64, kSprite3dH = 36;

class Sprite3DTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    SetScreenSizes(kSprite3dW, kSprite3dH, kSprite3dW, kSprite3dH);
    ASSERT_TRUE(Direct3D_init(nullptr));
    FrameLayer_setupCameras();
    ResourceTypes_setup();
  }
  void TearDown() override {
    for (Resource* r : opened_) Resource_release(r);
    FrameLayer_shutdown();
    ResMan_resetForTests();
    Direct3D_release();
    SceneTest::TearDown();
  }

  // A loaded 32-bit TEXTURE of the size, its texels from f(x, y).
  template <class F>
  Resource* Picture(const char* name, int w, int h, F f) {
    std::u16string key;
    for (const char* c = name; *c; ++c) key += static_cast<char16_t>(*c);
    key += u"$32," + Num(w) + u"," + Num(h);
    Resource* r = Texture_open(key.c_str());
    EXPECT_TRUE(r);
    IDirect3DTexture9* t = Texture_d3d(r);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = f(x, y);
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + 4 * x, &v, 4);
      }
    t->UnlockRect(0);
    opened_.push_back(r);
    return r;
  }
  static std::u16string Num(int n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
    return s;
  }
  // A shown sprite under parent on the back-buffer camera.
  static FrameLayer* Sprite(int id, FrameLayer* parent, const RectF& dst) {
    FrameLayer* l = Sprite3D_create(id, parent);
    FrameLayer_SetVisible(l, 1);
    FrameLayer_setCamera(l, 4);
    Sprite3D_setDestRect(l, &dst);
    return l;
  }
  // Clears to black, draws the tree, and leaves the frame open for probes.
  static void Draw() {
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(Root());
  }
  static uint32_t Pixel(int x, int y) { return BackBufferPixel(x, y); }

  static int Channel(uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

  std::vector<Resource*> opened_;
};

TEST_F(Sprite3DTest, ColourAlphaAnimationAndContextAlphaMultiply) {
  Resource* white = Picture("white", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
  FrameLayer* half = Make(1, Root());
  FrameLayer_setAlpha(half, 0.5f);
  RectF src{0, 0, 8, 8};
  FrameLayer* a = Sprite(2, half, {0, 0, 16, 16});
  Sprite3D_setTexture(a, white);
  Sprite3D_setSrcRect(a, &src);
  Sprite3D_setColor(a, 0x80FFFFFF);
  FrameLayer* b = Sprite(3, Root(), {20, 0, 36, 16});
  Sprite3D_setTexture(b, white);
  Sprite3D_setSrcRect(b, &src);
  ValueMap_setNumber(LayerAnim_props(b), u"red", 0.5f);
  FrameLayer* none = Sprite(4, Root(), {40, 0, 56, 16});
  Sprite3D_setTexture(none, white);
  Sprite3D_setColor(none, 0x00FFFFFF);
  FrameLayer* plain = Sprite(5, Root(), {0, 20, 16, 36});  // no picture: a coloured fill
  Sprite3D_setColor(plain, 0xFF00FF00);
  ASSERT_TRUE(Direct3D_beginScene());
  Draw();
  // 0x80 x 0xFF / 255 = 128, times the context's 0.5: 64 over black.
  EXPECT_NEAR(Channel(Pixel(8, 8), 16), 64, 1);
  EXPECT_NEAR(Channel(Pixel(8, 8), 0), 64, 1);
  EXPECT_NEAR(Channel(Pixel(28, 8), 16), 127, 1);  // 255 x 0.5 truncated
  EXPECT_EQ(Channel(Pixel(28, 8), 8), 255);
  EXPECT_EQ(Pixel(48, 8), 0u);  // alpha 0 draws nothing
  EXPECT_EQ(Pixel(8, 28), 0x00FF00u);
  Direct3D_endScene();
}

// A 16 x 16 texture whose 4-texel border is red and whose centre is green, drawn twice enlarged:
// the stretched quad is still red at x = 6, the nine-patch keeps its border 4 pixels wide.
TEST_F(Sprite3DTest, WaveWinsOverNinePatchAndMaskAndANullBorderReturnsToTheQuad) {
  Resource* framed = Picture("framed", 16, 16, [](int x, int y) {
    return x < 4 || y < 4 || x >= 12 || y >= 12 ? 0xFFFF0000u : 0xFF00FF00u;
  });
  Resource* clear = Picture("clear", 8, 8, [](int, int) { return 0u; });
  FrameLayer* s = Sprite(1, Root(), {0, 0, 32, 32});
  Sprite3D_setTexture(s, framed);
  RectF src{0, 0, 16, 16}, centre{4, 4, 12, 12};
  Sprite3D_setSrcRect(s, &src);
  auto colourAt = [](int x, int y) -> const char* {
    uint32_t p = Pixel(x, y);
    if (p == 0) return "black";
    return Channel(p, 16) > 200 && Channel(p, 8) < 40 ? "red" : Channel(p, 8) > 200 && Channel(p, 16) < 40 ? "green" : "mixed";
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string atX6;
  } steps[] = {
      {"quad", [] {}, "red"},
      {"nine-patch", [&] { Sprite3D_setNinePatch(s, &centre); }, "green"},
      {"back to the quad", [&] { Sprite3D_setNinePatch(s, nullptr); }, "red"},
      {"a transparent mask hides it", [&] {
         Sprite3D_setNinePatch(s, &centre);
         Sprite3D_setMask(s, clear);
         RectF maskRect{0, 0, 32, 32};
         Sprite3D_setMaskRect(s, &maskRect);
         D3DXMATRIX id;
         D3DXMatrixIdentity(&id);
         Sprite3D_setMaskMatrix(s, &id);
       }, "black"},
      {"a flat wave wins", [&] { Sprite3D_setWave(s, 0, 40, 0); }, "red"},
  };
  for (const Step& step : steps) {
    step.change();
    ASSERT_TRUE(Direct3D_beginScene());
    Draw();
    EXPECT_EQ(colourAt(6, 16), step.atX6) << step.what;
    Direct3D_endScene();
  }
}

// The resource manager keeps a failed load failed until the object is freed; here its mark is
// cleared by hand, so that only the sprite's own mark keeps it from trying every frame.
TEST_F(Sprite3DTest, AFailedPictureIsNotRetriedEachFrameButIsWhenSetAgain) {
  LogCapture log;
  Resource* missing = Texture_openAsync(u"missing.png");
  ASSERT_TRUE(missing);
  FrameLayer* s = Sprite(1, Root(), {0, 0, 8, 8});
  Sprite3D_setTexture(s, missing);
  auto attempts = [&] {
    int n = 0;
    for (const std::u16string& line : log.lines()) n += line.find(u"DIB_LoadImage : missing.png") != std::u16string::npos;
    return n;
  };
  ASSERT_TRUE(Direct3D_beginScene());
  Draw();
  ASSERT_EQ(attempts(), 1);
  Resource_setFlags(missing, 0, RESOURCE_FAILED);
  Draw();
  Draw();
  EXPECT_EQ(attempts(), 1);
  Sprite3D_setTexture(s, missing);  // the same picture: tried again
  Draw();
  EXPECT_EQ(attempts(), 2);
  Direct3D_endScene();
  Resource_release(missing);
}

TEST_F(Sprite3DTest, BoundsAreTheDestinationOnScreen) {
  FrameLayer* s = Sprite(1, Root(), {10, 4, 30, 20});
  FrameLayerBounds b{};
  D3DXMatrixIdentity(&b.world);
  FrameLayer_getBounds(s, &b);
  EXPECT_NEAR(b.rect[0], 10, 1e-3);
  EXPECT_NEAR(b.rect[1], 4, 1e-3);
  EXPECT_NEAR(b.rect[2], 30, 1e-3);
  EXPECT_NEAR(b.rect[3], 20, 1e-3);
  FrameLayer* empty = Sprite(2, Root(), {5, 5, 5, 9});
  FrameLayerBounds e{};
  D3DXMatrixIdentity(&e.world);
  FrameLayer_getBounds(empty, &e);
  EXPECT_EQ(e.rect[2] - e.rect[0], 0);  // an empty destination adds nothing
}

TEST_F(Sprite3DTest, InvertWithoutARectangleInvertsTheLogicalScreen) {
  ASSERT_TRUE(Direct3D_beginScene());
  Render_clearTarget(0xFF336699);
  FrameLayer_applyCamera(4);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  Render_setTransform(D3DTS_WORLD, &id);
  Draw_invertRect(nullptr);
  EXPECT_EQ(Pixel(0, 0), 0xCC9966u);
  EXPECT_EQ(Pixel(kSprite3dW - 1, kSprite3dH - 1), 0xCC9966u);
  RectF corner{0, 0, 4, 4};
  Draw_invertRect(&corner);
  EXPECT_EQ(Pixel(1, 1), 0x336699u);
  EXPECT_EQ(Pixel(8, 8), 0xCC9966u);
  Direct3D_endScene();
}

TEST_F(Sprite3DTest, FillsKeepToTheClipAndASingularWorldDrawsNothing) {
  ASSERT_TRUE(Direct3D_beginScene());
  Render_clearTarget(0xFF000000);
  FrameLayer_applyCamera(4);
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  Render_setTransform(D3DTS_WORLD, &world);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  RectF clip{0, 0, 10, 10}, all{0, 0, 20, 20};
  Render_setClipRect(&clip);
  Draw_fillRect(&all, 0xFFFFFFFF);
  Render_setClipRect(nullptr);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(Pixel(15, 5), 0u);
  D3DXMatrixScaling(&world, 0, 1, 1);
  Render_setTransform(D3DTS_WORLD, &world);
  RectF other{30, 0, 40, 10};
  Draw_fillRect(&other, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(0, 5), 0xFFFFFFu);  // unchanged: nothing drawn at the collapsed x = 0
  EXPECT_EQ(Pixel(35, 5), 0u);
  Direct3D_endScene();
}

TEST_F(Sprite3DTest, GlyphAndRuleDrawsOverResources) {
  ASSERT_TRUE(Direct3D_beginScene());
  FrameLayer_applyCamera(4);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  Render_setTransform(D3DTS_WORLD, &id);
  Resource* glyph = Picture("A", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  Resource* blank = Texture_open(u" ");  // a picture named like a space: a blank glyph
  RectF dst{4, 4, 8, 8}, src{0, 0, 4, 4};
  EXPECT_EQ(Render_drawTextRes(&dst, &src, glyph), 9);  // style 0: eight outline copies and the glyph
  EXPECT_EQ(Render_drawTextResStyled(&dst, &src, glyph, 2), 3);
  EXPECT_EQ(Render_drawTextRes(&dst, &src, blank), 0);
  EXPECT_EQ(Render_drawTextRes(&dst, &src, nullptr), 0);
  // A rule wipe over an unloaded picture draws nothing.
  Resource* image = Picture("new", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
  Resource* rule = Texture_openAsync(u"rule.png");
  Render_clearTarget(0xFF000000);
  RectF rect{0, 0, 8, 8};
  Render_drawRuleWipe(image, rule, &rect, 1.0f);
  Render_drawRuleWipe(image, nullptr, &rect, 1.0f);
  EXPECT_EQ(Pixel(4, 4), 0u);
  Render_drawRuleWipe(image, image, &rect, 1.0f);
  EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu);
  Resource_release(rule);
  Resource_release(blank);
  Direct3D_endScene();
}

// Each setter that changes the picture asks for the next frame; storing the same value does not.
// A motion model's player draws where the sprite is; while it realizes, the player's two values
// go back to it. (No blur effect is loaded here, so the player is drawn as it is.)
TEST_F(Sprite3DTest, AMotionModelIsDrawnByItsPlayerAndHandedItsValuesWhileItRealizes) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "sprite_motion";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "model.psb", std::ios::binary) << "data";
  PathResolver_SetBase(dir);
  StreamIOMan_Setup();
  static int draws;
  static float handed[2];
  draws = 0, handed[0] = handed[1] = 0;
  MotionDevice device{};
  device.createPlayer = [](void*, const uint8_t*, size_t) -> void* { return &draws; };
  device.draw = [](void*, void*) {
    ++draws;
    RectF square = {8, 8, 24, 24};
    Render_fillRect(&square, 0xFFFFFFFF);
  };
  device.getInfo = [](void*, void*, float* a, float* b) { *a = 3, *b = 4; };
  device.setValues = [](void*, void*, float a, float b) { handed[0] = a, handed[1] = b; };
  Motion_setDevice(&device);
  Resource* model = ImageRes_open(u"model.psb");
  ASSERT_EQ(Resource_loadWait(model), 1);
  opened_.push_back(model);
  FrameLayer* sprite = Sprite(1, Root(), RectF{0, 0, float(kSprite3dW), float(kSprite3dH)});
  Sprite3D_setTexture(sprite, model);
  Draw();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(Pixel(16, 16), 0xFFFFFFu);
  EXPECT_EQ(handed[0], 0) << "not realizing";
  Psb_setRealizeScale(PsbRes_model(model), u"realize", 0.5f, 0, 0);
  Draw();
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(handed[0], 3);
  EXPECT_EQ(handed[1], 4);
  Motion_setDevice(nullptr);
}

TEST_F(Sprite3DTest, SettersAskForAFrameOnlyWhenTheyChangeSomething) {
  Resource* white = Picture("white", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
  FrameLayer* s = Sprite(1, Root(), {0, 0, 8, 8});
  RectF r{1, 2, 3, 4}, border{1, 1, 7, 7};
  struct Case {
    const char* what;
    std::function<void()> change;
    bool draws;
  } cases[] = {
      {"colour", [&] { Sprite3D_setColor(s, 0x80FFFFFF); }, true},
      {"the same colour", [&] { Sprite3D_setColor(s, 0x80FFFFFF); }, false},
      {"picture", [&] { Sprite3D_setTexture(s, white); }, true},
      {"the same picture", [&] { Sprite3D_setTexture(s, white); }, false},
      {"destination", [&] { Sprite3D_setDestRect(s, &r); }, true},
      {"the same destination", [&] { Sprite3D_setDestRect(s, &r); }, false},
      {"blend mode", [&] { Sprite3D_setBlendMode(s, 5); }, true},
      {"nine-patch", [&] { Sprite3D_setNinePatch(s, &border); }, true},
      {"the same nine-patch", [&] { Sprite3D_setNinePatch(s, &border); }, false},
      {"no nine-patch", [&] { Sprite3D_setNinePatch(s, nullptr); }, true},
      {"no nine-patch again", [&] { Sprite3D_setNinePatch(s, nullptr); }, false},
      {"a flat wave", [&] { Sprite3D_setWave(s, 0, 0, 0); }, true},
      {"the same wave", [&] { Sprite3D_setWave(s, 0, 0, 0); }, false},
      {"grid", [&] { Sprite3D_setGrid(s, 0.5f, 0); }, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));
    ASSERT_FALSE(Render_needsDraw());
    c.change();
    EXPECT_EQ(Render_needsDraw(), c.draws) << c.what;
  }
}

}  // namespace
}  // namespace scene_test
