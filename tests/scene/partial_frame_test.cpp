// Frames drawn in part: after each change of a table, the frame the pass drew (and presented) is
// compared pixel by pixel with the same frame drawn whole, and the pass is seen to have drawn
// only a part where the change allows it (a fade, a blink, a layer drawn by its parent's slot)
// and the whole frame where it does not (a move, a layer shown, a change the pass was not
// told of). The design space is drawn onto a back buffer of another scale, the sprites sample
// a gradient picture, so that their edges fall between pixels.
#include <cstring>
#include <functional>

#include "anim/tweener.h"
#include "base/debug_opt.h"
#include "render/back_buffer_patch.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/layer_anim.h"
#include "scene/sprite3d.h"
#include "scene_fixture.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_records.h"
#include "widgets/button3d.h"

namespace scene_test {
namespace {

constexpr int kW = 200, kH = 117;  // the design space (1024 x 600) at a scale that is no whole number

// A container whose draw slot draws its children (as the scenario's scene root does).
void DrawChildren(FrameLayer* layer, FrameLayerDrawContext* context) {
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    FrameLayer_drawChild(FrameLayer_childAt(layer, i), &context->world, context->alpha, context->clip);
}

class PartialFrame : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    SetScreenSizes(1024, 600, kW, kH);
    ASSERT_TRUE(Direct3D_init(nullptr));
    FrameLayer_setupCameras();
    ResourceTypes_setup();
    TweenerHooks hooks{};
    hooks.targetChanged = [](void*, SharedValueMap* target) { FrameLayer_invalidateTweenTarget(target); };
    Tweener_setHooks(&hooks);
    FrameLayerClass parent{};
    std::memcpy(parent.name, u"DRAWSKIDS", sizeof(u"DRAWSKIDS"));
    parent.onDraw = DrawChildren;
    FrameLayer_registerClass(&parent);
  }
  void TearDown() override {
    Tweener_setHooks(nullptr);
    Resource_release(picture_);
    FrameLayer_shutdown();
    ResMan_resetForTests();
    Direct3D_release();
    SceneTest::TearDown();
  }

  // A 64 x 64 gradient with a transparent border, made once.
  Resource* Gradient() {
    if (picture_) return picture_;
    picture_ = Texture_open(u"gradient$32,64,64");
    IDirect3DTexture9* t = Texture_d3d(picture_);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint32_t alpha = (x < 4 || y < 4 || x >= 60 || y >= 60) ? 0x40u : 0xFFu;
        uint32_t v = alpha << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x + y) * 2);
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + 4 * x, &v, 4);
      }
    t->UnlockRect(0);
    return picture_;
  }

  FrameLayer* Sprite(int id, FrameLayer* parent, const RectF& dst, bool textured = true) {
    FrameLayer* l = Sprite3D_create(id, parent);
    FrameLayer_SetVisible(l, 1);
    Sprite3D_setDestRect(l, &dst);
    if (textured) {
      Sprite3D_setTexture(l, Gradient());
    } else {
      Sprite3D_setColor(l, 0xC0208040u + uint32_t(id) * 0x1020u);
    }
    return l;
  }

  static std::vector<uint32_t> Presented() {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Direct3D_device()->GetLastPresentedFrame(&pixels, nullptr, nullptr));
    return pixels;
  }

  // The frame pass as the frame step runs it; true when it drew only a part of the frame (or
  // nothing, when nothing that changed is on screen).
  static bool Pass() {
    EXPECT_TRUE(FrameLayer_renderFrame(Root()));
    std::vector<GfxRect> region;
    FrameLayer_lastFrameRegion(&region);
    return region.empty() || region[0].left > 0 || region[0].top > 0 || region[0].right < kW ||
           region[0].bottom < kH;
  }

  // The same frame drawn whole.
  static std::vector<uint32_t> Whole() {
    Render_invalidate();
    EXPECT_TRUE(FrameLayer_renderFrame(Root()));
    return Presented();
  }

  // A change and whether the pass is to draw only a part of the frame after it.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool partial;
  };

  // From a frame drawn whole, each change in turn: the frame the pass drew (in part or whole, as
  // the case says) is the frame the whole pass draws.
  template <size_t N>
  static void RunCases(const Case (&cases)[N]) {
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));
    for (const Case& c : cases) {
      c.change();
      ASSERT_TRUE(Render_needsDraw()) << c.what;
      bool partial = Pass();
      std::vector<uint32_t> drawn = Presented();
      EXPECT_EQ(partial, c.partial) << c.what;
      EXPECT_TRUE(drawn == Whole()) << c.what;
    }
  }

  Resource* picture_ = nullptr;
};

TEST_F(PartialFrame, EveryChangeDrawsTheFrameTheWholePassDraws) {
  Render_setClearColor(0xFF102030);
  FrameLayer* back = Sprite(1, Root(), {0, 0, 1024, 600});
  FrameLayer* mark = Sprite(2, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* under = Sprite(3, Root(), {100.5f, 100.25f, 300.75f, 260.5f});
  FrameLayer* over = Sprite(4, Root(), {180.2f, 150.7f, 420.1f, 330.3f});
  FrameLayer* far = Sprite(5, Root(), {700.4f, 60.6f, 840.8f, 200.2f}, false);
  FrameLayer* scene = FrameLayer_create(u"DRAWSKIDS", 6, Root());
  FrameLayer_SetVisible(scene, 1);
  FrameLayer* nested = Sprite(7, scene, {500.6f, 380.3f, 640.2f, 470.9f});
  FrameLayer* hidden = Sprite(8, Root(), {20, 400, 120, 500});
  FrameLayer_SetVisible(hidden, 0);
  (void)back;
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 37.3f, -12.6f, 0);
  const Case cases[] = {
      {"the mark fades", [&] { FrameLayer_setAlpha(mark, 0.4f); }, true},
      {"the mark blinks (its animation opacity tweened)",
       [&] {
         TweenLock lock;
         ValueMap_setNumber(&TweenParams(), u"alpha", 0.15f);
         ValueMap_setNumber(&TweenParams(), u"time", 0.4f);
         Tweener_addTween(LayerAnim_props(mark), &TweenParams());
         TweenParams().clear();
         Frame();
       },
       true},
      {"one step more of the blink", [&] { Frame(); }, true},
      {"a sprite under another fades", [&] { FrameLayer_setAlpha(under, 0.7f); }, true},
      {"the sprite over it fades", [&] { FrameLayer_setAlpha(over, 0.55f); }, true},
      {"two sprites far apart fade",
       [&] {
         FrameLayer_setAlpha(far, 0.3f);
         FrameLayer_setAlpha(mark, 0.9f);
       },
       true},
      {"a sprite drawn by its parent's slot fades", [&] { FrameLayer_setAlpha(nested, 0.5f); }, true},
      {"their parent fades", [&] { FrameLayer_setAlpha(scene, 0.8f); }, false},
      {"a hidden sprite fades", [&] { FrameLayer_setAlpha(hidden, 0.5f); }, true},
      {"a sprite fades out to nothing", [&] { FrameLayer_setAlpha(far, 0); }, false},
      {"and back", [&] { FrameLayer_setAlpha(far, 1); }, false},
      {"a sprite moves", [&] { FrameLayer_setMatrix(over, &moved); }, false},
      {"a sprite is shown", [&] { FrameLayer_SetVisible(hidden, 1); }, false},
      {"a sprite is hidden", [&] { FrameLayer_SetVisible(hidden, 0); }, false},
      {"the camera moves as a sprite fades (the camera untold)",
       [&] {
         D3DXMATRIX projection, view, shift;
         FrameLayer_getCameraMatrices(0, &projection, &view);
         D3DXMatrixTranslation(&shift, 9, 5, 0);
         D3DXMatrixMultiply(&view, &shift, &view);
         FrameLayer_setCameraMatrices(0, &projection, &view);
         FrameLayer_setAlpha(mark, 0.6f);
       },
       false},
      {"the sprite's picture changes (its class asks for a whole frame)",
       [&] { Sprite3D_setColor(under, 0xFF808080); },
       false},
  };
  RunCases(cases);
}

// Lines of a path and a button's hit area (drawn while hit areas are shown) lie inside the
// part of the frame their classes say they reach: a change over any piece of them draws the
// frame the whole pass draws, lines along an axis (a box without width) included. A change
// that moves a drawn hit area draws the frame whole.
TEST_F(PartialFrame, LinesAndHitAreasAreDrawnWhereverTheyReach) {
  Render_setClearColor(0xFF102030);
  DebugOpt_setDrawDebug(1);
  Sprite(1, Root(), {0, 0, 1024, 600});
  struct Path {
    const char16_t* d;
    FrameLayer* layer = nullptr;
    SVGPathData* data = nullptr;
  } paths[] = {{u"M 40.3 300.4 H 980.2"}, {u"M 512.6 20.2 V 580.7"}, {u"M 60 60 L 940 540"},
               {u"M 100 500 C 300 100 700 100 900 500"}};
  int id = 10;
  for (Path& p : paths) {
    p.layer = SVGPath_create(id++, Root());
    FrameLayer_SetVisible(p.layer, 1);
    p.data = SVGPathData_read(p.d);
    ASSERT_NE(p.data, nullptr);
    SVGPath_setPathData(p.layer, p.data);
    SVGPath_setColor(p.layer, 0xFF40E0F0u);
  }
  FrameLayer* button = Button3D_create(20, Root());
  FrameLayer_SetVisible(button, 1);
  const RectF hitArea{600.2f, 80.6f, 760.4f, 160.3f}, moved{120.5f, 60.2f, 200.7f, 110.9f};
  Button3D_setRect(button, &hitArea);
  // Small sprites over a piece of each, one at a time.
  FrameLayer* overLine = Sprite(2, Root(), {300.5f, 280.2f, 340.7f, 320.6f}, false);
  FrameLayer* overColumn = Sprite(3, Root(), {495.3f, 400.4f, 530.1f, 430.8f}, false);
  FrameLayer* overDiagonal = Sprite(4, Root(), {480.2f, 270.1f, 520.6f, 310.3f}, false);
  FrameLayer* overCurve = Sprite(5, Root(), {480.4f, 180.2f, 540.2f, 230.7f}, false);
  FrameLayer* overButton = Sprite(6, Root(), {740.3f, 140.5f, 790.9f, 190.2f}, false);
  const Case cases[] = {
      {"a sprite over a line along x fades", [&] { FrameLayer_setAlpha(overLine, 0.5f); }, true},
      {"a sprite over a line along y fades", [&] { FrameLayer_setAlpha(overColumn, 0.5f); }, true},
      {"a sprite over a slanting line fades", [&] { FrameLayer_setAlpha(overDiagonal, 0.5f); }, true},
      {"a sprite over a curve fades", [&] { FrameLayer_setAlpha(overCurve, 0.5f); }, true},
      {"a sprite over a corner of a hit area fades", [&] { FrameLayer_setAlpha(overButton, 0.5f); }, true},
      {"the hit area moves", [&] { Button3D_setRect(button, &moved); }, false},
      {"a sprite over its old place fades", [&] { FrameLayer_setAlpha(overButton, 0.8f); }, true},
  };
  RunCases(cases);
  for (Path& p : paths) {
    FrameLayer_delete(p.layer);
    SVGPathData_free(p.data);
  }
}

// A frame drawn in part puts back the pixels the layers below its first changed layer left in
// an earlier frame, where the same layers lie there drawn as before: with the check on (each
// frame drawn in part drawn whole again and compared), every frame is the whole pass's, drawn in
// part or whole and from the copy or not as each case says. Between the cases no frame is drawn
// whole unless the case asks for it.
TEST_F(PartialFrame, LayersBelowAChangeArePutBackAsTheyWereDrawn) {
  Render_setClearColor(0xFF102030);
  const RectF markRect{961.3f, 547.6f, 977.9f, 561.2f}, otherRect{720.4f, 512.3f, 740.9f, 530.6f};
  Sprite(1, Root(), {0, 0, 1024, 600});
  FrameLayer* panel = Sprite(2, Root(), {700.2f, 500.6f, 1010.8f, 590.4f}, false);
  FrameLayer* under = Sprite(3, Root(), markRect);  // a picture exactly under the mark
  FrameLayer* mark = Sprite(4, Root(), markRect, false);
  FrameLayer* over = Sprite(5, Root(), markRect);  // a picture exactly over it
  FrameLayer* other = Sprite(6, Root(), otherRect, false);  // another mark on the panel
  FrameLayer_setAlpha(over, 0.5f);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool partial, fromCopy;
  };
  float alpha = 1.0f;
  auto fade = [&](FrameLayer* layer) {
    alpha = alpha > 0.5f ? alpha - 0.17f : 0.95f;
    FrameLayer_setAlpha(layer, alpha);
  };
  const Step steps[] = {
      {"the mark fades (its lower layers kept)", [&] { fade(mark); }, true, false},
      {"and again, over the same panel", [&] { fade(mark); }, true, true},
      {"and again", [&] { fade(mark); }, true, true},
      {"the picture under it fades with it", [&] { fade(under), fade(mark); }, true, false},
      {"the mark fades (the panel kept, the picture drawn again)", [&] { fade(mark); }, true, true},
      {"and again", [&] { fade(mark); }, true, true},
      {"the picture over it fades alone", [&] { fade(over); }, true, true},
      {"and again (the mark kept with the layers below)", [&] { fade(over); }, true, true},
      {"the mark fades under it", [&] { fade(mark); }, true, false},
      {"the mark and the picture over it fade", [&] { fade(mark), fade(over); }, true, true},
      {"the picture under it fades alone (the panel kept)", [&] { fade(under); }, true, false},
      {"another mark on the panel fades, elsewhere", [&] { fade(other); }, true, false},
      {"and again", [&] { fade(other); }, true, true},
      {"the first mark fades", [&] { fade(mark); }, true, false},
      {"and again", [&] { fade(mark); }, true, true},
      {"the panel's colour changes (a whole frame)", [&] { Sprite3D_setColor(panel, 0xE0405060u); }, false, false},
      {"the mark fades over the new panel", [&] { fade(mark); }, true, false},
      {"and again", [&] { fade(mark); }, true, true},
  };
  FrameLayer_setPartialFrameCheck(true);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  for (const Step& step : steps) {
    const FrameLayerPartialStats before = FrameLayer_partialFrameStats();
    const uint32_t putBefore = Render_backBufferPatchesPut();
    step.change();
    ASSERT_TRUE(Render_needsDraw()) << step.what;
    EXPECT_EQ(Pass(), step.partial) << step.what;
    const FrameLayerPartialStats after = FrameLayer_partialFrameStats();
    EXPECT_EQ(Render_backBufferPatchesPut() - putBefore, step.fromCopy ? 1u : 0u) << step.what;
    EXPECT_EQ(after.checkedFrames - before.checkedFrames, step.partial ? 1 : 0) << step.what;
    EXPECT_EQ(after.differingFrames, 0) << step.what;
  }
}

// The check the game's tests run with: each partial frame drawn again whole and compared.
TEST_F(PartialFrame, TheCheckCountsPartialFramesAndFindsThemAlike) {
  FrameLayer* a = Sprite(1, Root(), {10, 10, 600, 500});
  FrameLayer* b = Sprite(2, Root(), {400.5f, 300.5f, 900, 580});
  FrameLayer_setPartialFrameCheck(true);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  for (int i = 1; i <= 5; ++i) {
    FrameLayer_setAlpha(i % 2 ? a : b, 1.0f - 0.1f * float(i));
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  }
  FrameLayerPartialStats stats = FrameLayer_partialFrameStats();
  EXPECT_EQ(stats.partialFrames, 5);
  EXPECT_EQ(stats.checkedFrames, 5);
  EXPECT_EQ(stats.differingFrames, 0);
  EXPECT_EQ(stats.wholeFrames, 1);
}

// Frames drawn in part one after another, each from the last one's record (a subtree kept whole
// from it in one frame is part of what the next frame keeps or draws): a sprite's children, one
// of them kept while a layer over the other fades, are drawn where a later change reaches them,
// and a fading parent has all its children drawn again; each frame in part, as the whole pass.
TEST_F(PartialFrame, FramesInPartFollowOneAnotherFromTheirRecords) {
  FrameLayer* parent = Sprite(1, Root(), {0, 0, 60, 50});
  Sprite(2, parent, {100.5f, 100.5f, 220, 210});
  Sprite(3, parent, {600.5f, 100.5f, 720, 210});
  FrameLayer* overLeft = Sprite(4, Root(), {120, 120, 180, 180}, false);
  FrameLayer* overRight = Sprite(5, Root(), {620, 120, 680, 180}, false);
  FrameLayer_setPartialFrameCheck(true);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  const struct {
    const char* what;
    FrameLayer* fades;
  } steps[] = {
      {"over the left child", overLeft}, {"over the right child", overRight}, {"over the left again", overLeft},
      {"the parent", parent},            {"over the right again", overRight},
  };
  float alpha = 0.9f;
  for (const auto& step : steps) {
    const FrameLayerPartialStats before = FrameLayer_partialFrameStats();
    FrameLayer_setAlpha(step.fades, alpha -= 0.1f);
    ASSERT_TRUE(FrameLayer_renderFrame(Root())) << step.what;
    const FrameLayerPartialStats after = FrameLayer_partialFrameStats();
    EXPECT_EQ(after.partialFrames - before.partialFrames, 1) << step.what;
    EXPECT_EQ(after.checkedFrames - before.checkedFrames, 1) << step.what;
    EXPECT_EQ(after.differingFrames, 0) << step.what;
  }
  EXPECT_GT(FrameLayer_partialFrameStats().keptVisits, 0);
}

// A layer that moved (a whole frame) and is kept whole by the frames in part after it, each from
// the last one's record, is where it went in them: its own change draws in part where it now is,
// also after it moved back. With the check on: each frame drawn in part or whole as the step says,
// and each the whole pass's.
TEST_F(PartialFrame, ALayerKeptAfterItMovedIsWhereItWent) {
  FrameLayer* mark = Sprite(1, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* sprite = Sprite(2, Root(), {100.5f, 60.6f, 340.8f, 200.2f});
  D3DXMATRIX moved, back;
  D3DXMatrixTranslation(&moved, 310.4f, 170.2f, 0);
  D3DXMatrixIdentity(&back);
  float alpha = 0.95f;
  auto fade = [&](FrameLayer* layer) { FrameLayer_setAlpha(layer, alpha -= 0.05f); };
  const struct {
    const char* what;
    std::function<void()> change;
    bool partial;
  } steps[] = {
      {"the sprite moves", [&] { FrameLayer_setMatrix(sprite, &moved); }, false},
      {"the mark fades (the sprite kept)", [&] { fade(mark); }, true},
      {"the sprite fades where it went", [&] { fade(sprite); }, true},
      {"the mark fades", [&] { fade(mark); }, true},
      {"the mark fades again", [&] { fade(mark); }, true},
      {"the sprite moves back", [&] { FrameLayer_setMatrix(sprite, &back); }, false},
      {"the mark fades (the sprite kept)", [&] { fade(mark); }, true},
      {"the sprite fades where it was first", [&] { fade(sprite); }, true},
  };
  FrameLayer_setPartialFrameCheck(true);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(Pass(), step.partial) << step.what;
    EXPECT_EQ(FrameLayer_partialFrameStats().differingFrames, 0) << step.what;
  }
}

// A fading layer stands where it stood: its rectangle is taken from the last frame's record, not
// asked of its class again. A layer under it whose place changed untold as it fades (its matrix
// written by hand, no change told) is not: its rectangle is asked afresh, lies outside the part
// the fade draws, and the frame is drawn whole, where the layer now stands.
TEST_F(PartialFrame, AFadeKeepsTheRectangleOnlyOfLayersThatStayed) {
  FrameLayer* mark = Sprite(1, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* panel = Sprite(2, Root(), {100.5f, 60.6f, 340.8f, 200.2f});
  FrameLayer* badge = Sprite(3, panel, {120.3f, 80.4f, 160.7f, 110.9f}, false);
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 410.4f, 270.2f, 0);
  float alpha = 0.95f;
  auto fade = [&](FrameLayer* layer) { FrameLayer_setAlpha(layer, alpha -= 0.05f); };
  const Case cases[] = {
      {"the mark fades", [&] { fade(mark); }, true},
      {"and fades on", [&] { fade(mark); }, true},
      {"the panel fades over its badge", [&] { fade(panel); }, true},
      {"and fades on", [&] { fade(panel); }, true},
      {"the badge moves untold as the panel fades",
       [&] {
         badge->matrix = moved;
         badge->flags |= FL_HAS_MATRIX;
         fade(panel);
       },
       false},
      {"the panel fades where the badge went", [&] { fade(panel); }, true},
      {"the mark fades after", [&] { fade(mark); }, true},
  };
  RunCases(cases);
}

// A camera moved (and moved back) while a layer of another camera fades: the layers it shows
// are drawn again where it puts them, the whole frame; back where they were, in part again.
TEST_F(PartialFrame, ACameraMovedUntoldDrawsTheLayersItShowsWhereTheyGo) {
  FrameLayer* mark = Sprite(1, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* far = Sprite(2, Root(), {100.5f, 60.6f, 340.8f, 200.2f});
  FrameLayer_setCamera(far, 6);
  D3DXMATRIX projection, view, shifted, shift;
  FrameLayer_getCameraMatrices(6, &projection, &view);
  D3DXMatrixTranslation(&shift, 9, 5, 0);
  D3DXMatrixMultiply(&shifted, &shift, &view);
  const Case cases[] = {
      {"the mark fades", [&] { FrameLayer_setAlpha(mark, 0.6f); }, true},
      {"the far sprite's camera moves as the mark fades",
       [&] {
         FrameLayer_setCameraMatrices(6, nullptr, &shifted);
         FrameLayer_setAlpha(mark, 0.5f);
       },
       false},
      {"the mark fades again", [&] { FrameLayer_setAlpha(mark, 0.4f); }, true},
      {"the camera moves back as the mark fades",
       [&] {
         FrameLayer_setCameraMatrices(6, nullptr, &view);
         FrameLayer_setAlpha(mark, 0.3f);
       },
       false},
  };
  RunCases(cases);
}

// A camera that moves on every frame under a layer that draws nothing leaves the frames drawn in
// part, each new position held once among the record's camera shots; the shots do not pile up
// without end: every so often a frame is drawn whole and they start afresh. Each frame stays
// the frame drawn whole.
TEST_F(PartialFrame, ACameraMovingUnderNothingDrawnKeepsItsShotsBounded) {
  FrameLayer* mark = Sprite(1, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* empty = Make(2, Root());
  FrameLayer_setCamera(empty, 7);
  D3DXMATRIX projection, view;
  FrameLayer_getCameraMatrices(6, &projection, &view);  // a camera of the design space, moved below
  FrameLayer_setCameraMatrices(7, &projection, &view);
  FrameLayer_setPartialFrameCheck(true);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  const FrameLayerPartialStats before = FrameLayer_partialFrameStats();
  constexpr int kFrames = 300;
  for (int i = 1; i <= kFrames; ++i) {
    D3DXMATRIX shift, moved;
    D3DXMatrixTranslation(&shift, static_cast<float>(i), 0, 0);
    D3DXMatrixMultiply(&moved, &shift, &view);
    FrameLayer_setCameraMatrices(7, nullptr, &moved);
    FrameLayer_setAlpha(mark, i % 2 ? 0.5f : 0.6f);
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  }
  const FrameLayerPartialStats after = FrameLayer_partialFrameStats();
  const int64_t whole = after.wholeFrames - before.wholeFrames, partial = after.partialFrames - before.partialFrames;
  EXPECT_EQ(whole + partial, kFrames);
  EXPECT_GE(partial, kFrames * 9 / 10) << "a moving camera under nothing drawn needs no whole frames";
  EXPECT_GE(whole, kFrames / 70) << "the camera's shots piled up without a whole frame";
  EXPECT_EQ(after.differingFrames, before.differingFrames);
}

// Layers made and deleted before a fading mark move its visit along the record: each fade is
// still found where the mark now stands, drawn in part, and the frame is the whole pass's.
TEST_F(PartialFrame, AChangeIsFoundWhereItsLayerNowStandsInTheRecord) {
  Sprite(1, Root(), {0, 0, 1024, 600});
  FrameLayer* group = Make(2, Root());
  FrameLayer_SetVisible(group, 1);
  Sprite(3, group, {100.5f, 60.6f, 340.8f, 200.2f});
  FrameLayer* mark = Sprite(4, Root(), {961.3f, 547.6f, 977.9f, 561.2f}, false);
  FrameLayer* added[3] = {};
  float alpha = 0.95f;
  auto fade = [&] { FrameLayer_setAlpha(mark, alpha -= 0.05f); };
  auto add = [&](int i) {
    added[i] = Sprite(10 + i, group, {400.5f + 60 * i, 300.5f, 450.5f + 60 * i, 350.5f}, i % 2 == 0);
  };
  const Case cases[] = {
      {"the mark fades", fade, true},
      {"the mark fades again", fade, true},
      {"a sprite is made before it", [&] { add(0); }, false},
      {"the mark fades", fade, true},
      {"the mark fades again", fade, true},
      {"two more are made before it", [&] { add(1), add(2); }, false},
      {"the mark fades", fade, true},
      {"the mark fades again", fade, true},
      {"the first goes", [&] { FrameLayer_delete(added[0]); }, false},
      {"the mark fades", fade, true},
      {"the mark fades again", fade, true},
  };
  RunCases(cases);
}

// With partial frames off every frame is drawn whole.
TEST_F(PartialFrame, OffDrawsEveryFrameWhole) {
  FrameLayer* a = Sprite(1, Root(), {10, 10, 600, 500});
  FrameLayer_setPartialFrames(false);
  ASSERT_TRUE(FrameLayer_renderFrame(Root()));
  FrameLayer_setAlpha(a, 0.5f);
  EXPECT_FALSE(Pass());
}

}  // namespace
}  // namespace scene_test
