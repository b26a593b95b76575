// The device's linear interpolation between two texture stages, fed by the layout with two
// coordinate sets and no colour, its alpha test, and the yaw-pitch-roll rotation.
#include <cmath>

#include "platform/gfx/gfx_math.h"
#include "platform/gfx/gfx_simd.h"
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

// The alpha test writes exactly the pixels whose alpha its function passes against the
// reference: a texture of every alpha drawn 1:1 without blending, for each function and a few
// references.
TEST_F(RenderTest, AlphaTestWritesThePixelsItsFunctionPasses) {
  auto texel = [](int x, int y) { return static_cast<uint32_t>(y * 16 + x) << 24 | 0x00336699u; };
  IDirect3DTexture9* t = MakeTexture(16, 16, texel);
  Render_setTexture(0, t);
  Render_setStageOps(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                     D3DTA_CURRENT);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 0);
  Render_setRenderState(D3DRS_ALPHATESTENABLE, 1);
  ASSERT_EQ(Direct3D_device()->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
  struct TexVertex {
    float x, y, z, u, v;
  };
  const float a = 0.5f / 16, b = 16.5f / 16;
  TexVertex quad[4] = {{3, 2, 0, a, a}, {19, 2, 0, b, a}, {19, 18, 0, b, b}, {3, 18, 0, a, b}};
  // With the wide kernels, and with the baseline alone.
  for (bool baseline : {false, true})
  for (uint32_t func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; func++)
    for (uint32_t ref : {0u, 1u, 77u, 254u, 255u}) {
      GfxSimd_setBaselineOnly(baseline);
      Render_clearTarget(0xFF000000);
      Render_setRenderState(D3DRS_ALPHAFUNC, func);
      Render_setRenderState(D3DRS_ALPHAREF, ref);
      ASSERT_EQ(Direct3D_device()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TexVertex)), D3D_OK);
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
          uint32_t alpha = texel(x, y) >> 24;
          bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_LESS && alpha < ref) ||
                      (func == D3DCMP_EQUAL && alpha == ref) || (func == D3DCMP_LESSEQUAL && alpha <= ref) ||
                      (func == D3DCMP_GREATER && alpha > ref) || (func == D3DCMP_NOTEQUAL && alpha != ref) ||
                      (func == D3DCMP_GREATEREQUAL && alpha >= ref);
          ASSERT_EQ(Pixel(x + 3, y + 2), pass ? 0x336699u : 0u) << "function " << func << " reference " << ref
                                                                 << " alpha " << alpha << " baseline " << baseline;
        }
    }
  GfxSimd_setBaselineOnly(false);
  Render_setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Render_setRenderState(D3DRS_ALPHAREF, 1);
  Render_setTexture(0, nullptr);
  t->Release();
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
