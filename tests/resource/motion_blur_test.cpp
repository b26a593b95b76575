// The blur motion players are drawn through, on the headless device with a recording motion
// device whose player is a white square: drawn as it is at an amount of 0 or without the effect
// file, blurred and faded by the amount otherwise, nothing without a device; the device's loss
// reaches the motion device and the targets are made again afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/game_folder.h"
#include "render/direct3d.h"
#include "platform/clock.h"
#include "render/render_fixture.h"
#include "resource/image_fixtures.h"
#include "resource/motion_blur.h"
#include "resource/motion_device.h"
#include "resource/psb_res.h"
#include "resource/realize_particles.h"
#include "resource/res_man.h"

namespace {

constexpr int kW = 128, kH = 72;
int g_lost = 0;

class MotionBlurTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    writeFile("data/shader/blur.fx", "// the motion players' blur\n");
    Direct3DSettings s;
    s.backBufferWidth = kW;
    s.backBufferHeight = kH;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    ASSERT_TRUE(Direct3D_beginScene());
    device_.draw = [](void*, void*) {
      RectF square = {32, 16, 96, 56};
      Render_fillRect(&square, 0xFFFFFFFF);
    };
    device_.deviceLost = [](void*) { ++g_lost; };
    g_lost = 0;
  }
  void TearDown() override {
    Motion_setDevice(nullptr);
    Blur_resetForTests();
    Direct3D_release();
    GameFolderTest::TearDown();
  }
  // The back buffer after drawing the player at an amount over black.
  void draw(float amount) {
    Render_clearTarget(0xFF000000);
    SetScreenCamera(kW, kH);
    int player = 0;
    Blur_drawPlayer(&player, amount);
  }
  static int red(int x, int y) { return int(BackBufferPixel(x, y) >> 16 & 255); }
  MotionDevice device_{};
};

TEST_F(MotionBlurTest, ThePlayerIsBlurredAndFadedByTheAmount) {
  Blur_init();
  Motion_setDevice(&device_);
  draw(0);
  EXPECT_EQ(red(64, 36), 255) << "drawn as it is";
  EXPECT_EQ(red(30, 36), 0);
  EXPECT_EQ(red(33, 36), 255);

  draw(0.5f);
  EXPECT_NEAR(red(64, 36), 128, 3) << "half faded inside";
  EXPECT_GT(red(30, 36), 0) << "spread past the edge";
  EXPECT_LT(red(33, 36), 128) << "the edge softened";
  EXPECT_EQ(red(4, 4), 0) << "far from it nothing";
  D3DXMATRIX projection;
  Render_getTransform(D3DTS_PROJECTION, &projection);
  EXPECT_FLOAT_EQ(projection._11, 2.0f / kW) << "the caller's camera comes back";

  draw(1.0f);
  EXPECT_EQ(red(64, 36), 0) << "gone at the full amount";

  Direct3D_handleDeviceReset();
  EXPECT_EQ(g_lost, 1) << "the motion device hears the loss";
  draw(0.5f);
  EXPECT_NEAR(red(64, 36), 128, 3) << "targets made again after the reset";

  Motion_setDevice(nullptr);
  draw(0);
  EXPECT_EQ(red(64, 36), 0) << "no device, no player";
}

TEST_F(MotionBlurTest, WithoutTheEffectFileThePlayerIsDrawnSharp) {
  std::filesystem::remove(dir_ / "data/shader/blur.fx");
  Blur_init();
  EXPECT_TRUE(logged(u"no blur effect for motion players"));
  Motion_setDevice(&device_);
  draw(0.5f);
  EXPECT_EQ(red(64, 36), 255);
  EXPECT_EQ(red(30, 36), 0);
}

// Realize particles drawn additively with their picture where the model's matrix and the
// offset put them, only the particles inside the visible part of their cycle.
TEST_F(MotionBlurTest, RealizeParticlesDrawWhereTheyArePlaced) {
  imgtest::PngSpec white;
  white.width = white.height = 8;
  white.sample = [](int, int, int) { return 255; };
  writeFile("tex/realize.png", imgtest::Png(white));
  ResourceTypes_setup();
  FakeClock clock;
  Timer_SetSource(FakeClock_Source, &clock);
  int player = 0;
  std::unique_ptr<PsbModel, void (*)(PsbModel*)> model(PsbModel_create(&player, nullptr), PsbModel_free);
  auto* particles = new RealizeParticles;
  for (RealizeParticle& p : particles->particles) p.startMs = 600;  // resting
  particles->particles[0] = {200, 40, 30, 0, 1, 8};  // holding, 8 across at (40, 30)
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(Psb_setRealize(model.get(), particles, matrix), 1);
  Render_clearTarget(0xFF000000);
  SetScreenCamera(kW, kH);
  ASSERT_EQ(Psb_drawRealize(model.get(), 10, 5), 1);
  EXPECT_EQ(red(50, 35), 255) << "at its point moved by the offset";
  EXPECT_EQ(red(40, 30), 0);
  EXPECT_EQ(red(60, 35), 0);
  clock.now = 300;  // d = 500: resting
  Render_clearTarget(0xFF000000);
  Psb_drawRealize(model.get(), 10, 5);
  EXPECT_EQ(red(50, 35), 0);
  model->player = nullptr;
  Timer_SetSource(nullptr, nullptr);
  ResMan_shutdown();
}

}  // namespace
