// The EFFECT_SCREEN layer's captures and the off-screen renders of save thumbnails.
#include "base/dib_image.h"
#include "effects/effect_screen.h"
#include "effects/effects_fixture.h"
#include "resource/texture_res.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "adv/save/save_file.h"
#include "system/varne_system.h"

namespace effects_test {
namespace {

// An opaque white square at (100, 100)-(200, 200), transparent elsewhere.
uint32_t Square(int x, int y) { return x >= 100 && x < 200 && y >= 100 && y < 200 ? 0xFFFFFFFF : 0; }

class EffectScreenTest : public EffectsTest {
protected:
  FrameLayer* effectScreen = nullptr;
  FrameLayer* game = nullptr;  // the game screen (id 300)

  void SetUp() override {
    EffectsTest::SetUp();
    effectScreen = EffectScreen_create(SCREEN_EFFECT, FrameLayer_getRoot());
    game = MakeCard(300, Square);
    FrameLayer_SetVisible(cardB, 0);
  }
  void TearDown() override {
    EffectScreen_releaseCaptures();
    EffectsTest::TearDown();
  }
  // The texel of a capture target (loaded, or made empty).
  static uint32_t Texel(const char16_t* name, int x, int y) {
    Resource* r = Texture_open(name);
    IDirect3DTexture9* t = Texture_d3d(r);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x];
    t->UnlockRect(0);
    Resource_release(r);
    return v | 0xFF000000;
  }
};

// A screen other than the game screen is captured with the game screen drawn over it while the
// game screen is visible; slot 0 and slot 1 go to their own targets.
TEST_F(EffectScreenTest, AScreenIsCapturedWithTheGameScreenOverIt) {
  FrameLayer_SetVisible(cardA, 0);  // the title is captured as it would draw, shown or not
  EffectScreen_capture(effectScreen, 0, cardA);
  EXPECT_EQ(Texel(u"EFFECT_SCREEN1$", 150, 150), 0xFFFFFFFF) << "the game screen over the title";
  EXPECT_EQ(Texel(u"EFFECT_SCREEN1$", 600, 400), CardA(600, 400));
  EXPECT_FALSE(cardA->flags & FL_VISIBLE);
  FrameLayer_SetVisible(game, 0);
  EffectScreen_capture(effectScreen, 1, cardA);
  EXPECT_EQ(Texel(u"EFFECT_SCREEN2$", 150, 150), CardA(150, 150)) << "a hidden game screen is left out";
  EXPECT_EQ(Texel(u"EFFECT_SCREEN1$", 150, 150), 0xFFFFFFFF) << "slot 0 kept";
}

// A capture asked for while skipping does nothing and disables every later capture; so does a
// capture found emptied (a device reset) when the layer is drawn.
TEST_F(EffectScreenTest, SkippingOrALostCaptureDisablesCaptures) {
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "a lost capture" : "skipping");
    EffectScreen_releaseCaptures();
    if (lost) {
      EffectScreen_capture(effectScreen, 0, cardA);
      Resource* capture = Texture_open(u"EFFECT_SCREEN1$");
      Resource_unload(capture);
      Resource_release(capture);
      FrameLayer_SetVisible(effectScreen, 1);
      DrawFrame();
    } else {
      skipping = true;
      EffectScreen_capture(effectScreen, 0, cardA);
      skipping = false;
    }
    EffectScreen_capture(effectScreen, 1, cardA);
    EXPECT_NE(Texel(u"EFFECT_SCREEN2$", 600, 400), CardA(600, 400)) << "no capture any more";
  }
}

// A thumbnail draws the screen alone, shown for the draw, without the open dialog, while the
// off-screen flag is set (and only then).
TEST_F(EffectScreenTest, AThumbnailShowsTheScreenWithoutItsDialog) {
  FrameLayer* dialog = MakeCard(7, Square, cardA);
  FrameLayer_pushModal(dialog);
  FrameLayer_SetVisible(cardA, 0);
  std::vector<bool> flags;
  onCardDraw = [&](FrameLayer*) { flags.push_back(Screen_isOffscreenRender()); };
  DibImage* image = Screen_renderToDib(1);
  onCardDraw = nullptr;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->header.biWidth, kWidth);
  EXPECT_EQ(std::abs(image->header.biHeight), kHeight);
  Shot shot = BackBuffer();
  EXPECT_EQ(shot.at(150, 150), CardA(150, 150)) << "no dialog";
  EXPECT_EQ(shot.at(900, 500), CardA(900, 500));
  EXPECT_FALSE(cardA->flags & FL_VISIBLE);
  EXPECT_TRUE(dialog->flags & FL_VISIBLE) << "the dialog shown again";
  EXPECT_EQ(flags, std::vector<bool>{true});
  EXPECT_FALSE(Screen_isOffscreenRender());
  DibImage_free(image);
  FrameLayer_popModal(dialog);
  EXPECT_EQ(Layer_isVisible(nullptr), 0);
  EXPECT_EQ(Layer_isVisible(cardA), 0);
  EXPECT_EQ(Layer_isVisible(game), 1);
}

// System_TakeScreen: mode 0 captures the current screen into slot 0, mode 1 into slot 1, both
// show the effect screen; modes 2 and 3 hide it.
TEST_F(EffectScreenTest, TakeScreenCapturesIntoTheSlotOfItsMode) {
  System_initScreenList();
  System_addScreen(1, u"title");
  System_ChangeScreen(1);
  FrameLayer_SetVisible(game, 0);
  System_TakeScreen(0);
  EXPECT_EQ(Texel(u"EFFECT_SCREEN1$", 600, 400), CardA(600, 400));
  EXPECT_TRUE(effectScreen->flags & FL_VISIBLE);
  Paint(cardA, CardB);
  System_TakeScreen(1);
  EXPECT_EQ(Texel(u"EFFECT_SCREEN2$", 600, 400), CardB(600, 400));
  EXPECT_EQ(Texel(u"EFFECT_SCREEN1$", 600, 400), CardA(600, 400)) << "slot 0 kept";
  System_TakeScreen(2);
  EXPECT_FALSE(effectScreen->flags & FL_VISIBLE);
  System_freeScreenList();
}

// A save's thumbnail is the active screen as the effects render it off-screen, no longer black:
// the game screen's white square on black, shrunk (1280 x 720 into 213 x 160).
TEST_F(EffectScreenTest, ASavesThumbnailShowsTheScreen) {
  VarneSystem_setActiveScreenId(SCREEN_GAME);
  Render_setClearColor(0xFF000000);
  DibImage* thumbnail = SaveFile_makeThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = DibImage_rowFromTop(thumbnail, y) + x * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  EXPECT_EQ(pixel(25, 33), 0xFFFFFFu) << "inside the square";
  EXPECT_EQ(pixel(150, 100), 0u);
  DibImage_free(thumbnail);
}

// Before the main window exists there is no thumbnail.
TEST(ScreenRenderToDib, GivesNothingBeforeTheMainWindowExists) {
  ASSERT_TRUE(Direct3D_init(nullptr));
  FrameLayer_init();
  EXPECT_EQ(Screen_renderToDib(300), nullptr);
  EXPECT_FALSE(Screen_isOffscreenRender());
  FrameLayer_shutdown();
  Direct3D_release();
}

}  // namespace
}  // namespace effects_test
