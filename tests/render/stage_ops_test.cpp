// The device's linear interpolation between two texture stages, fed by the layout with two
// coordinate sets and no colour, and the yaw-pitch-roll rotation.
#include <cmath>

#include "platform/gfx/gfx_math.h"
#include "render/render_fixture.h"

namespace {

struct TwoSetVertex {
  float x, y, z, u0, v0, u1, v1;
};

// Stage 0 picks the left half of a texture (set 0), stage 1 the right half (set 1); LERP by the
// texture factor mixes them channel by channel: factor x stage 1 + (1 - factor) x stage 0.
TEST_F(RenderTest, LerpMixesTheStagesByTheTextureFactorPerChannel) {
  IDirect3DTexture9* halves = MakeTexture(2, 1, [](int x, int) { return x == 0 ? 0xFF204060u : 0xFFE0C0A0u; });
  Render_setTexture(0, halves);
  Render_setTexture(1, halves);
  Render_setStageOps(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
                     D3DTA_CURRENT);
  Render_setStageOps(1, D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  Render_setTextureStage(1, D3DTSS_COLORARG0, D3DTA_TFACTOR);
  Render_setTextureStage(1, D3DTSS_TEXCOORDINDEX, 1);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 0);
  ASSERT_EQ(Direct3D_device()->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2), D3D_OK);
  for (uint32_t factor : {0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF00FF80u}) {
    Render_setRenderState(D3DRS_TEXTUREFACTOR, factor);
    // Set 0 on the left texel's centre, set 1 on the right one's.
    TwoSetVertex quad[4] = {{0, 0, 0, 0.25f, 0.5f, 0.75f, 0.5f},
                            {16, 0, 0, 0.25f, 0.5f, 0.75f, 0.5f},
                            {16, 16, 0, 0.25f, 0.5f, 0.75f, 0.5f},
                            {0, 16, 0, 0.25f, 0.5f, 0.75f, 0.5f}};
    ASSERT_EQ(Direct3D_device()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TwoSetVertex)), D3D_OK);
    uint32_t want = 0;
    for (int sh : {0, 8, 16}) {
      uint32_t w = (factor >> sh) & 255, a = (0xFF204060u >> sh) & 255, b = (0xFFE0C0A0u >> sh) & 255;
      want |= uint32_t(std::lround((b * w + a * (255 - w)) / 255.0)) << sh;
    }
    EXPECT_EQ(Pixel(8, 8), want) << std::hex << "factor " << factor;
  }
  halves->Release();
}

// Roll about z, then pitch about x, then yaw about y.
TEST(YawPitchRoll, RollsThenPitchesThenYaws) {
  const float q = 1.5707963f;
  struct Case {
    float yaw, pitch, roll;
    D3DXVECTOR3 in, out;
  } cases[] = {
      {q, 0, 0, {1, 0, 0}, {0, 0, -1}}, {0, q, 0, {0, 1, 0}, {0, 0, 1}},  {0, 0, q, {1, 0, 0}, {0, 1, 0}},
      {q, q, q, {1, 0, 0}, {1, 0, 0}},  {q, q, q, {0, 1, 0}, {0, 0, 1}},  {0, 0, 0, {3, 4, 5}, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &c.in, &m);
    EXPECT_NEAR(out.x, c.out.x, 1e-5f);
    EXPECT_NEAR(out.y, c.out.y, 1e-5f);
    EXPECT_NEAR(out.z, c.out.z, 1e-5f);
  }
}

}  // namespace
