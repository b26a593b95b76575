// The frame-copy effects over the effects' headless fixture: effect_onpa (its copy of the frame,
// its looping recipes and speeds, the layer's opacity, device loss) and effect_blur with the
// bloom operations (weights and offsets, target sizes, the diamond one bright square becomes,
// alpha 0, device resets, two layers).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/tweener.h"
#include "effects/effect_blur.h"
#include "effects/effect_onpa.h"
#include "particle_fixture.h"
#include "render/direct3d.h"

namespace effects_test {
namespace {

class FrameCopyTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "data/shader");
    fs::copy_file(fs::path(VARNE_SOURCE_DIR) / "game/data/shader/blurcolor.fx", dir_ / "data/shader/blurcolor.fx",
                  fs::copy_options::overwrite_existing);
    // The class loaded its effect when it was registered, before the file was there.
    ASSERT_EQ(Bloom_loadShader(u".\\data\\shader\\blurcolor.fx"), D3D_OK);
  }
  static float Number(SharedValueMap* target, const char16_t* key) {
    TweenLock lock;
    return ValueMap_getNumber(target, key);
  }
  static EffectOnpaView View(FrameLayer* layer) {
    EffectOnpaView v{};
    EXPECT_TRUE(EffectOnpa_view(layer, &v));
    return v;
  }
};

// The summed difference of the green channel (the stripes) between a frame and card B.
double GreenChange(const Shot& shot) {
  double sum = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) sum += std::abs(Channel(shot.at(x, y), 8) - Channel(CardB(x, y), 8));
  return sum;
}

TEST_F(FrameCopyTest, OnpaCopiesWhatWasDrawnBelowItInThatFrame) {
  FrameLayer* layer = MakeEffect(u"effect_onpa", u"src=nothing");
  ASSERT_TRUE(View(layer).imageOpen);
  for (FrameLayer* card : {cardB, cardA}) {
    ShowOnly(card);
    Shot shot = DrawFrame();
    // Another name draws nothing, but the copy is made.
    EXPECT_EQ(shot.at(300, 200), (card == cardA ? CardA : CardB)(300, 200));
    IDirect3DTexture9* copy = View(layer).copy;
    ASSERT_NE(copy, nullptr);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (auto [x, y] : {std::pair{10, 10}, {640, 360}, {1200, 700}}) {
      uint32_t texel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x];
      EXPECT_EQ(texel | 0xFF000000, (card == cardA ? CardA : CardB)(x, y)) << x << "," << y;
    }
    copy->UnlockRect(0);
  }
  // Device loss drops the copy's target; the next draw opens it again.
  Event(layer, 101);
  EXPECT_FALSE(View(layer).imageOpen);
  DrawFrame();
  EXPECT_TRUE(View(layer).imageOpen);
}

TEST_F(FrameCopyTest, OnpaLoopsItsRecipeEveryOneOverSpeedSeconds) {
  struct Case {
    std::u16string query;
    float speed;
    uint32_t loopMs;
  } cases[] = {
      {u"src=effect1", 1, 1000},
      {u"src=EFFECT1&speed=2", 2, 500},
      {u"src=effect1&speed=0", 0.001f, 1000000},
      // A speed that is no finite number at least 0 would loop in no time: it counts as 1.
      {u"src=effect1&speed=1234567890123456789012345678901234567890", 1, 1000},
      {u"src=effect1&speed=-2", 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* layer = MakeEffect(u"effect_onpa", c.query);
    EffectOnpaView v = View(layer);
    EXPECT_FLOAT_EQ(v.speed, c.speed);
    EXPECT_EQ(Number(v.a, u"alpha"), 0) << "effect1 never shows copy A";
    // The ghost fades over a loop and is set back at its end.
    Tick(c.loopMs - 20);
    EXPECT_LT(Number(v.b, u"alpha"), 0.01f);
    Tick(40);
    EXPECT_GT(Number(v.b, u"alpha"), 0.9f);
    FrameLayer_delete(layer);
  }
}

TEST_F(FrameCopyTest, OnpaEffect2JoltsInSixteenthsWhateverTheSpeed) {
  FrameLayer* layer = MakeEffect(u"effect_onpa", u"src=effect2&speed=2");
  EffectOnpaView v = View(layer);
  EXPECT_EQ(Number(v.a, u"y"), -20);
  EXPECT_EQ(PropertyMap_getOrEmpty(v.b, u"blend"), u"add");
  const float steps[8] = {-20, 15, -15, 10, -10, 5, -5, 0};
  for (int i = 1; i < 7; i++) {
    Tick(i == 1 ? 125 : 62 + (i % 2));  // the end of step i, 1/16 s each
    EXPECT_NEAR(Number(v.a, u"y"), steps[i], 1.5f) << "step " << i;
  }
  // The last step ends with the loop of 0.5 s, which builds the recipe again.
  Tick(63);
  EXPECT_EQ(Number(v.a, u"y"), -20);
  EXPECT_GT(Number(v.b, u"alpha"), 0.9f);
}

TEST_F(FrameCopyTest, OnpaFadesWithTheLayersOpacity) {
  FrameLayer* layer = MakeEffect(u"effect_onpa", u"src=effect1");
  Tick(500);  // the ghost half faded and grown
  double full = GreenChange(DrawFrame());
  FrameLayer_setAlpha(layer, 0.5f);
  double half = GreenChange(DrawFrame());
  ASSERT_GT(full, 1e5);
  EXPECT_NEAR(half / full, 0.5, 0.06);
}

TEST(BloomKernel, WeightsAndDiagonalOffsets) {
  const float table[8] = {0.0694f, 0.0693f, 0.0688f, 0.0681f, 0.0670f, 0.0657f, 0.0641f, 0.0623f};
  for (float bloom : {1.0f, 2.0f}) {
    BloomKernel k = Bloom_kernel(bloom, 1, 512, 256);
    double sum = k.weights[0];
    for (int i = 0; i < 8; i++) EXPECT_NEAR(k.weights[i], table[i] * bloom, 1e-4f * bloom) << i;
    for (int i = 1; i < 8; i++) sum += 2 * k.weights[i];
    EXPECT_NEAR(sum, bloom, 1e-4);
  }
  BloomKernel down = Bloom_kernel(1, 1, 512, 256), up = Bloom_kernel(1, 0, 512, 256);
  for (int i = 0; i < 8; i++) {
    float o = 2.0f * float(i);
    EXPECT_FLOAT_EQ(down.offsets[2 * i], o * 0.5625f / 512);
    EXPECT_FLOAT_EQ(down.offsets[2 * i + 1], o / 256);
    EXPECT_FLOAT_EQ(up.offsets[2 * i], o * 0.5625f / 512);
    EXPECT_FLOAT_EQ(up.offsets[2 * i + 1], -o / 256);
  }
  for (auto [height, side] : {std::pair{600, 512}, {720, 512}, {1080, 512}, {300, 256}, {480, 256}})
    EXPECT_EQ(Bloom_targetSide(height), side) << height;
}

// One bright square on black becomes the diamond of the two diagonal passes: about 39 pixels
// each way along both axes at 1280 x 720 (the horizontal step is shortened by 9/16 in a square
// target), nothing far along the diagonals.
TEST_F(FrameCopyTest, ABrightSquareBloomsIntoADiamond) {
  ASSERT_TRUE(Bloom_isLoaded());
  Paint(cardB, [](int x, int y) -> uint32_t {
    return std::abs(x - 640) < 4 && std::abs(y - 360) < 4 ? 0xFFFFFFFF : 0xFF000000;
  });
  MakeEffect(u"effect_blur", u"bloom=4");
  Shot shot = DrawFrame();
  auto lit = [&](int dx, int dy) { return Channel(shot.at(640 + dx, 360 + dy), 8) > 2; };
  for (auto [dx, dy] : {std::pair{0, 0}, {0, 25}, {0, -25}, {25, 0}, {-25, 0}, {12, 12}, {-12, 12}, {12, -12}, {-12, -12}})
    EXPECT_TRUE(lit(dx, dy)) << dx << "," << dy;
  for (auto [dx, dy] : {std::pair{34, 34}, {-34, 34}, {34, -34}, {-34, -34}, {0, 60}, {60, 0}, {0, -60}, {-60, 0}})
    EXPECT_FALSE(lit(dx, dy)) << dx << "," << dy;
  // Symmetric about the square's centre (within the target's sampling).
  for (auto [dx, dy] : {std::pair{0, 20}, {20, 0}, {10, 10}, {10, -10}})
    EXPECT_NEAR(Channel(shot.at(640 + dx, 360 + dy), 8), Channel(shot.at(640 - dx, 360 - dy), 8), 12) << dx << "," << dy;
}

TEST_F(FrameCopyTest, BloomAtAlphaZeroLeavesTheScreenAsItWas) {
  onFrame = [] { Bloom_render(1, 0); };
  Shot shot = DrawFrame();
  onFrame = nullptr;
  for (auto [x, y] : {std::pair{0, 0}, {640, 360}, {1279, 719}, {123, 456}}) EXPECT_EQ(shot.at(x, y), CardB(x, y));
}

// A picture layer's cross-fade draws its incoming source into a capture texture: a bloom drawn
// there blooms what that texture holds (black here), not the screen behind it (the card).
TEST_F(FrameCopyTest, BloomBlursTheTargetItIsDrawnInto) {
  IDirect3DDevice9* device = Direct3D_device();
  IDirect3DTexture9* capture = nullptr;
  ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  &capture, nullptr),
            D3D_OK);
  onFrame = [&] {
    IDirect3DSurface9 *screen = nullptr, *level = nullptr;
    device->GetRenderTarget(0, &screen);
    capture->GetSurfaceLevel(0, &level);
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Bloom_render(4, 1);
    device->SetRenderTarget(0, screen);
    level->Release();
    screen->Release();
  };
  Shot shot = DrawFrame();
  onFrame = nullptr;
  EXPECT_EQ(shot.at(640, 360), CardB(640, 360)) << "the screen is left alone";
  D3DLOCKED_RECT lr;
  ASSERT_EQ(capture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  int lit = 0;
  for (int y = 0; y < kHeight; y += 16)
    for (int x = 0; x < kWidth; x += 16) {
      uint32_t c = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
      lit += Channel(c, 0) > 2 || Channel(c, 8) > 2 || Channel(c, 16) > 2;
    }
  capture->UnlockRect(0);
  capture->Release();
  EXPECT_EQ(lit, 0) << "black bloomed stays black";
}

TEST_F(FrameCopyTest, BloomTargetsComeBackAfterAResetAndTwoLayersCompound) {
  FrameLayer* first = MakeEffect(u"effect_blur");
  DrawFrame();
  ASSERT_NE(Bloom_target(0), nullptr);
  D3DSURFACE_DESC desc;
  Bloom_target(0)->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 512u);
  Direct3D_handleDeviceReset();
  EXPECT_EQ(Bloom_target(0), nullptr);
  Shot once = DrawFrame();
  EXPECT_NE(Bloom_target(0), nullptr);
  EXPECT_NE(once.at(640, 360), CardB(640, 360)) << "blurred";
  // A second layer blurs the screen that holds the first bloom.
  FrameLayer* second = MakeEffect(u"effect_blur");
  Shot twice = DrawFrame();
  EXPECT_GT(GreenChange(twice), GreenChange(once) * 1.1);
  (void)first;
  (void)second;
}

TEST_F(FrameCopyTest, WithoutItsEffectFileTheBloomDrawsNothing) {
  Bloom_shutdown();
  EXPECT_EQ(Bloom_loadShader(u".\\data\\shader\\missing.fx"), D3DXERR_INVALIDDATA);
  EXPECT_FALSE(Bloom_isLoaded());
  MakeEffect(u"effect_blur");
  Shot shot = DrawFrame();
  EXPECT_EQ(shot.at(640, 360), CardB(640, 360));
}

}  // namespace
}  // namespace effects_test
