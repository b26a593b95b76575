// The software device's fast paths against its general pipeline: each case is drawn twice, with
// the fast paths and without them (GfxPixel_setFastPaths), over the same target, and the two
// pictures must be the same pixel for pixel; the case must also have taken its fast path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_effect.h"
#include "platform/gfx/gfx_pixel.h"
#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"
#include "platform/gfx/gfx_yuv.h"

namespace {

// Bytes that look random and cover 0..255.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0xC2B2AE3Du;
  return h ^ (h >> 13);
}

struct FastPathsOff {
  FastPathsOff() { GfxPixel_setFastPaths(false); }
  ~FastPathsOff() { GfxPixel_setFastPaths(true); }
};

// Run with the processor's wide kernels, and again with the baseline alone (SSE2 and plain).
class GfxFastPathTest : public ::testing::TestWithParam<bool> {
protected:
  static constexpr int kW = 600, kH = 48;

  void SetUp() override {
    GfxSimd_setBaselineOnly(GetParam());
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev_), D3D_OK);
    GfxPixel_setFastPaths(true);
  }
  void TearDown() override {
    GfxSimd_setBaselineOnly(false);
    GfxPixel_setFastPaths(true);
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
  }

  template <class F>
  GfxTexture* Texture(int w, int h, D3DFORMAT fmt, F f) {
    GfxTexture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, fmt, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        Gfx_WritePixel(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * Gfx_BytesPerPixel(fmt), fmt, f(x, y));
    t->UnlockRect(0);
    return t;
  }

  // The back buffer filled with a pattern, so that every blend shows.
  void FillTarget() {
    GfxSurface* bb = nullptr;
    dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        uint32_t v = Noise(x, y, 99) | 0xFF000000u;
        std::memcpy(bb->data().row(y) + 4 * x, &v, 4);
      }
    bb->Release();
  }
  // Target pixels to clip space.
  static D3DXMATRIX PixelsToClip() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 2.0f / kW;
    m._22 = -2.0f / kH;
    m._41 = -1;
    m._42 = 1;
    return m;
  }
  // Target pixels drawn both sides, blended, where their alpha is at least 1.
  void SetAlphaTestedBlend() {
    D3DXMATRIX toClip = PixelsToClip();
    dev_->SetTransform(D3DTS_WORLD, &toClip);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev_->SetRenderState(D3DRS_ALPHAREF, 1);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  }
  std::vector<uint32_t> Target() {
    GfxSurface* bb = nullptr;
    dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; y++) std::memcpy(px.data() + size_t(y) * kW, bb->data().row(y), 4 * kW);
    bb->Release();
    return px;
  }

  // The states of pieces of texture t drawn in target pixels, filtered, addressed by `address`,
  // and blended at the opacity of their texels modulated by `opacity` (the diffuse colour or the
  // texture factor).
  void SetPieceStates(GfxTexture* t, uint32_t address, uint32_t opacity) {
    D3DXMATRIX toClip = PixelsToClip();
    dev_->SetTransform(D3DTS_WORLD, &toClip);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    dev_->SetTexture(0, t);
    dev_->SetTexture(1, nullptr);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, opacity);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, opacity);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  }

  // The picture `draw` makes over the pattern with the fast paths, then without them; the
  // second must be the first. Returns how often `path` was taken by the first.
  template <class F>
  uint64_t CompareWithGeneral(GfxFastPath path, F draw, const char* what) {
    uint64_t before = GfxPixel_fastPathUses(path);
    FillTarget();
    std::vector<uint32_t> pattern = Target();
    draw();
    uint64_t taken = GfxPixel_fastPathUses(path) - before;
    std::vector<uint32_t> fast = Target();
    {
      FastPathsOff off;
      FillTarget();
      draw();
    }
    std::vector<uint32_t> general = Target();
    EXPECT_NE(fast, pattern) << what << ": nothing was drawn";
    for (size_t i = 0; i < fast.size(); i++)
      if (fast[i] != general[i]) {
        ADD_FAILURE() << what << ": pixel " << i % kW << "," << i / kW << " is " << std::hex << fast[i]
                      << " on the fast path, " << general[i] << " on the general one";
        break;
      }
    return taken;
  }

  GfxDirect3D* d3d_ = nullptr;
  GfxDevice* dev_ = nullptr;
};

// ---- the YUV effect over a movie frame's planes ---------------------------------------------------

struct GfxFastPathsQuadVertex {
  float x, y, z, u, v;
};

// A movie frame drawn as the movie layer draws it: a quad from the destination rectangle (in
// target pixels) to the source rectangle taken half a texel in, through the YUV effect, with the
// blend states of the case.
TEST_P(GfxFastPathTest, MovieFramesMatchTheGeneralPath) {
  struct Blend {
    uint32_t enable, src, dst, op;
  };
  const Blend normal = {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
  struct Case {
    const char* what;
    int w, h;                           // the frame
    float dl, dt, dr, db;               // destination
    float sl, st, sr, sb;               // source, in texels of the luma plane
    Blend blend;
    bool fast;                          // takes the rectangle path
    float skew = 0;                     // moves the third corner: no rectangle
  } cases[] = {
      {"1:1 as the layer draws it", 300, 40, 0, 0, 300, 40, 0, -1, 300, 39, normal, true},
      {"1:1 at an odd place", 301, 23, 37, 5, 338, 28, 0, -1, 301, 22, normal, true},
      {"1:1 moved by fractions", 301, 23, 10.5f, 3.25f, 311.5f, 26.25f, 0, -1, 301, 22, normal, true},
      {"1:1 moved by half a pixel across", 301, 23, 10.5f, 3, 311.5f, 26, 0, -1, 301, 22, normal, true},
      {"whole rows over several spans", 580, 44, 7, 1, 587, 45, 0, -1, 580, 43, normal, true},
      {"scaled up", 160, 20, 3, 2, 595, 46, 0, -1, 160, 19, normal, true},
      {"scaled up unevenly", 97, 13, 11.7f, 0.4f, 431.1f, 47.3f, 0, -1, 97, 12, normal, true},
      {"scaled down", 900, 90, 0, 0, 560, 41, 0, -1, 900, 89, normal, true},
      {"scaled down by more than half", 1500, 120, 2, 1, 597, 47, 0, -1, 1500, 119, normal, true},
      {"cut by the target's edges", 400, 60, -55, -9, 620, 51, 0, -1, 400, 59, normal, true},
      {"a part of the frame", 400, 60, 20, 4, 220, 44, 100, 10, 300, 50, normal, true},
      {"odd chroma sizes", 255, 31, 1, 1, 256, 32, 0, 0, 255, 31, normal, true},
      {"no blending", 300, 40, 0, 0, 300, 40, 0, -1, 300, 39, {0, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD}, true},
      {"screen", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39, {1, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD}, true},
      {"multiply", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39, {1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}, true},
      {"exclusion", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39,
       {1, D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD}, true},
      {"additive", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39, {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD}, true},
      {"subtractive", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39,
       {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT}, true},
      {"maximum", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39, {1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX}, true},
      {"minimum", 300, 40, 5, 2, 305, 42, 0, -1, 300, 39, {1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN}, true},
      {"split alpha: the mask", 600, 40, 0, 0, 300, 40, 300, 0, 600, 40,
       {1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD}, true},
      {"split alpha: the picture", 600, 40, 0, 0, 300, 40, 0, 0, 300, 40, {1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, true},
      {"flipped", 300, 40, 300, 0, 0, 40, 0, 0, 300, 40, normal, true},
      {"skewed: the general path alone", 300, 40, 0, 0, 300, 40, 0, 0, 300, 40, normal, false, 9.5f},
  };
  GfxEffect* e = nullptr;
  ASSERT_EQ(D3DXCreateEffect(dev_, "", 0, "yuv.fx", 0, &e, nullptr), D3D_OK);
  static const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                               {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                               D3DDECL_END};
  GfxVertexDeclaration* decl = nullptr;
  ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
  D3DXMATRIX wvp = PixelsToClip();
  e->SetMatrix(e->GetParameterByName(nullptr, "wvp"), &wvp);
  for (const Case& c : cases) {
    GfxTexture* planes[3] = {Texture(c.w, c.h, D3DFMT_L8, [](int x, int y) { return (Noise(x, y, 1) & 255) * 0x010101u; }),
                             Texture(c.w / 2, c.h / 2, D3DFMT_L8, [](int x, int y) { return (Noise(x, y, 2) & 255) * 0x010101u; }),
                             Texture(c.w / 2, c.h / 2, D3DFMT_L8, [](int x, int y) { return (Noise(x, y, 3) & 255) * 0x010101u; })};
    const char* names[3] = {"SamplerY", "SamplerU", "SamplerV"};
    for (int i = 0; i < 3; i++) e->SetTexture(e->GetParameterByName(nullptr, names[i]), planes[i]);
    float u0 = (c.sl + 0.5f) / c.w, v0 = (c.st + 0.5f) / c.h, u1 = (c.sr + 0.5f) / c.w, v1 = (c.sb + 0.5f) / c.h;
    GfxFastPathsQuadVertex q[4] = {{c.dl, c.dt, 0, u0, v0}, {c.dr, c.dt, 0, u1, v0}, {c.dr + c.skew, c.db, 0, u1, v1}, {c.dl, c.db, 0, u0, v1}};
    auto draw = [&] {
      dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
      dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      dev_->SetRenderState(D3DRS_ALPHAREF, 1);
      dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend.enable);
      dev_->SetRenderState(D3DRS_SRCBLEND, c.blend.src);
      dev_->SetRenderState(D3DRS_DESTBLEND, c.blend.dst);
      dev_->SetRenderState(D3DRS_BLENDOP, c.blend.op);
      uint32_t passes = 0;
      ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
      ASSERT_EQ(e->BeginPass(0), D3D_OK);
      dev_->SetVertexDeclaration(decl);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(GfxFastPathsQuadVertex)), D3D_OK);
      e->EndPass();
      e->End();
    };
    uint64_t taken = CompareWithGeneral(GfxFastPath::YuvRectangle, draw, c.what);
    EXPECT_EQ(taken != 0, c.fast) << c.what;
    for (GfxTexture* p : planes) p->Release();
  }
  decl->Release();
  e->Release();
}

// ---- rows mixed whole, and textures without alpha read between texel centres -------------------

struct TwoSetVertex {
  float x, y, z, u0, v0, u1, v1;
};

// A picture drawn at its size through two stages that read it at two places a fraction of a
// texel off the centres (the shade transition's blur step), and through one stage at one such
// place: both the general path's spans and the rows mixed whole (or read in place) give one
// picture, for both 32-bit formats, every addressing mode, and spans reaching past the edges;
// the two stages' colours blended at the factor's alpha too, opaque or nearly transparent.
TEST_P(GfxFastPathTest, PicturesBetweenTexelCentresMatchTheGeneralPath) {
  if (GetParam() || !GfxSimd_HasAVX2()) GTEST_SKIP() << "the paths of this test are wide kernels";
  struct Case {
    const char* what;
    int w, h;
    D3DFORMAT format;
    uint32_t address;
    float dl, dt, dr, db;    // destination, in target pixels
    float sx, sy;            // the texel position at its top-left corner
    float dx[2], dy[2];      // the two sets' offsets, in texels
    int stages;
    GfxFastPath path;
    uint32_t factor = 0x407F7F7Fu;  // the texture factor: the second stage's weight, the alpha
  } cases[] = {
      {"the shade's step", 300, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 0, 0, 300, 40, 0, 0, {-1.5f, 1.5f}, {-1.5f, 1.5f}, 2,
       GfxFastPath::WholeRows},
      {"the shade's other pass", 300, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 0, 0, 300, 40, 0, 0, {1.5f, -1.5f},
       {-1.5f, 1.5f}, 2, GfxFastPath::WholeRows},
      {"the shade's step, opaque", 300, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 0, 0, 300, 40, 0, 0, {-1.5f, 1.5f},
       {-1.5f, 1.5f}, 2, GfxFastPath::WholeRows, 0xFF7F7F7Fu},
      {"weighted unevenly, nearly transparent", 300, 40, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 0, 0, 300, 40, 0, 0,
       {-1.5f, 1.5f}, {1.5f, -1.5f}, 2, GfxFastPath::WholeRows, 0x01E0301Fu},
      {"with alpha", 300, 40, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 0, 0, 300, 40, 0, 0, {-1.5f, 1.5f}, {-1.5f, 1.5f}, 2,
       GfxFastPath::WholeRows},
      {"wider than a span, at an odd place", 590, 33, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 5, 7, 595, 40, 0, 0,
       {0.25f, -0.75f}, {0.125f, 0.5f}, 2, GfxFastPath::WholeRows},
      {"wrapped past the edges", 120, 20, D3DFMT_A8R8G8B8, D3DTADDRESS_WRAP, 10, 3, 136, 29, -3, -3, {0.5f, -4.5f},
       {0.5f, 0.25f}, 2, GfxFastPath::WholeRows},
      {"mirrored past the edges", 120, 20, D3DFMT_X8R8G8B8, D3DTADDRESS_MIRROR, 10, 3, 136, 29, -3, -3, {0.5f, 3.5f},
       {0.75f, -0.25f}, 2, GfxFastPath::WholeRows},
      {"clamped past the edges", 120, 20, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 10, 3, 136, 29, -3, -3, {0.5f, 3.5f},
       {0.75f, -0.25f}, 2, GfxFastPath::WholeRows},
      {"one stage, without alpha", 200, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 3.5f, 2.25f, 153.5f, 32.25f, 1, 2, {0, 0},
       {0, 0}, 1, GfxFastPath::OpaqueBetweenCentres},
      {"one stage, moved across only", 200, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 3.5f, 2, 153.5f, 32, 1, 2, {0, 0},
       {0, 0}, 1, GfxFastPath::OpaqueBetweenCentres},
      {"one stage, wider than a span", 300, 40, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 3.5f, 2.25f, 303.5f, 42.25f, 0, 0,
       {0, 0}, {0, 0}, 1, GfxFastPath::WholeRows},
  };
  for (const Case& c : cases) {
    GfxTexture* t = Texture(c.w, c.h, c.format, [](int x, int y) { return Noise(x, y, 5); });
    for (uint32_t stage = 0; stage < 2; stage++) {
      dev_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(stage, D3DSAMP_ADDRESSU, c.address);
      dev_->SetSamplerState(stage, D3DSAMP_ADDRESSV, c.address);
    }
    TwoSetVertex q[4];
    const float xs[4] = {c.dl, c.dr, c.dr, c.dl}, ys[4] = {c.dt, c.dt, c.db, c.db};
    for (int i = 0; i < 4; i++) {
      float tx = xs[i] - c.dl + c.sx + 0.5f, ty = ys[i] - c.dt + c.sy + 0.5f;
      q[i] = {xs[i], ys[i], 0, (tx + c.dx[0]) / c.w, (ty + c.dy[0]) / c.h, (tx + c.dx[1]) / c.w, (ty + c.dy[1]) / c.h};
    }
    auto draw = [&] {
      SetAlphaTestedBlend();
      dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      dev_->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
      dev_->SetTexture(0, t);
      dev_->SetTexture(1, c.stages == 2 ? t : nullptr);
      dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.stages == 2 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.stages == 2 ? D3DTA_TFACTOR : D3DTA_TEXTURE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
      dev_->SetTextureStageState(1, D3DTSS_COLOROP, c.stages == 2 ? D3DTOP_LERP : D3DTOP_DISABLE);
      dev_->SetTextureStageState(1, D3DTSS_COLORARG0, D3DTA_TFACTOR);
      dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
      dev_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
      dev_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(TwoSetVertex)), D3D_OK);
    };
    uint64_t blends = GfxPixel_fastPathUses(GfxFastPath::ConstantAlphaBlend);
    uint64_t taken = CompareWithGeneral(c.path, draw, c.what);
    EXPECT_NE(taken, 0u) << c.what;
    // Two stages end at the factor's alpha, blended without merging it into the colours.
    EXPECT_EQ(GfxPixel_fastPathUses(GfxFastPath::ConstantAlphaBlend) != blends, c.stages == 2) << c.what;
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    t->Release();
  }
}

// A rule transition's two passes over a rule picture scaled up (the target darkened by the
// weights the rule and the grey make, then the new picture added at them): the second pass
// starts from the first's stage colours where it may, and the picture is the general path's,
// for both forms of the weights and greys either side of the middle. Where the rule changes
// between the passes, or the second pass reads it elsewhere or with another grey, nothing is
// carried and the picture is still the general path's.
TEST_P(GfxFastPathTest, RuleTransitionPassesMatchTheGeneralPath) {
  enum Between { kNothing, kRuleRewritten, kRuleMoved, kGreyChanged, kTargetCleared };
  struct Case {
    const char* what;
    bool blend;        // the weights 1 - rule -+ grey (three stages), else rule +- grey (two)
    float progress;
    D3DFORMAT ruleFormat;
    Between between;
    bool carried;
  } cases[] = {
      {"the dissolve's weights, early", true, 0.3f, D3DFMT_X8R8G8B8, kNothing, true},
      {"the dissolve's weights, late", true, 0.8f, D3DFMT_X8R8G8B8, kNothing, true},
      {"the wipe's weights, early", false, 0.2f, D3DFMT_A8R8G8B8, kNothing, true},
      {"the wipe's weights, late", false, 0.7f, D3DFMT_X8R8G8B8, kNothing, true},
      {"the rule rewritten between", true, 0.4f, D3DFMT_X8R8G8B8, kRuleRewritten, false},
      {"the rule read a texel over", false, 0.6f, D3DFMT_X8R8G8B8, kRuleMoved, false},
      {"another grey", true, 0.6f, D3DFMT_A8R8G8B8, kGreyChanged, false},
      {"the target cleared between", false, 0.6f, D3DFMT_X8R8G8B8, kTargetCleared, false},
  };
  constexpr int kRuleW = kW / 4, kRuleH = kH / 4;
  for (const Case& c : cases) {
    GfxTexture* rule = Texture(kRuleW, kRuleH, c.ruleFormat, [](int x, int y) { return Noise(x, y, 11); });
    GfxTexture* image = Texture(kW, kH, D3DFMT_X8R8G8B8, [](int x, int y) { return Noise(x, y, 12); });
    auto writeRule = [&](uint32_t salt) {
      D3DLOCKED_RECT lr;
      ASSERT_EQ(rule->LockRect(0, &lr, nullptr, 0), D3D_OK);
      for (int y = 0; y < kRuleH; y++)
        for (int x = 0; x < kRuleW; x++) {
          uint32_t v = Noise(x, y, salt);
          std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, &v, 4);
        }
      rule->UnlockRect(0);
    };
    for (uint32_t stage = 0; stage < 3; stage++) {
      dev_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      dev_->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    auto grey = [](float progress) {
      uint32_t g = static_cast<uint32_t>(std::fabs(progress * 2 - 1) * 255.0f);
      return 0xFF000000u + g * 0x010101u;
    };
    TwoSetVertex q[4];
    const float xs[4] = {0, kW, kW, 0}, ys[4] = {0, 0, kH, kH};
    for (int i = 0; i < 4; i++)
      q[i] = {xs[i], ys[i], 0, (xs[i] / 4 + 0.5f) / kRuleW, (ys[i] / 4 + 0.5f) / kRuleH, (xs[i] + 0.5f) / kW,
              (ys[i] + 0.5f) / kH};
    auto draw = [&] {
      writeRule(11);
      float p = c.progress * 2 - 1;
      SetAlphaTestedBlend();
      dev_->SetRenderState(D3DRS_TEXTUREFACTOR, grey(c.progress));
      dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
      if (c.blend) {
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        dev_->SetTextureStageState(1, D3DTSS_COLOROP, p > 0 ? D3DTOP_SUBTRACT : D3DTOP_ADD);
        dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        dev_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
      } else {
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, p >= 0 ? D3DTOP_ADD : D3DTOP_SUBTRACT);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      }
      dev_->SetTexture(0, rule);
      dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
      dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
      dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      struct RuleVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
      } one[4];
      for (int i = 0; i < 4; i++) one[i] = {q[i].x, q[i].y, 0, 0xFFFFFFFFu, q[i].u0, q[i].v0};
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, one, sizeof(RuleVertex)), D3D_OK);
      TwoSetVertex two[4];
      std::memcpy(two, q, sizeof q);
      if (c.between == kRuleRewritten) writeRule(13);
      if (c.between == kRuleMoved)
        for (TwoSetVertex& v : two) v.u0 += 1.0f / kRuleW;
      if (c.between == kGreyChanged) dev_->SetRenderState(D3DRS_TEXTUREFACTOR, grey(c.progress + 0.1f));
      if (c.between == kTargetCleared) {
        GfxRect corner = {0, 0, 4, 4};
        dev_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      }
      uint32_t imageStage = c.blend ? 2 : 1;
      dev_->SetTextureStageState(imageStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
      dev_->SetTextureStageState(imageStage, D3DTSS_COLORARG1, D3DTA_CURRENT);
      dev_->SetTextureStageState(imageStage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
      dev_->SetTextureStageState(imageStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(imageStage, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
      dev_->SetTextureStageState(imageStage, D3DTSS_TEXCOORDINDEX, 1);
      dev_->SetTexture(imageStage, image);
      dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
      struct ImageVertex {
        float x, y, z;
        uint32_t colour;
        float u0, v0, u1, v1;
      } both[4];
      for (int i = 0; i < 4; i++) both[i] = {two[i].x, two[i].y, 0, 0xFFFFFFFFu, two[i].u0, two[i].v0, two[i].u1, two[i].v1};
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, both, sizeof(ImageVertex)), D3D_OK);
      for (uint32_t stage = 0; stage < 3; stage++) {
        dev_->SetTexture(stage, nullptr);
        dev_->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
      }
    };
    uint64_t taken = CompareWithGeneral(GfxFastPath::CarriedStages, draw, c.what);
    EXPECT_EQ(taken != 0, c.carried) << c.what;
    image->Release();
    rule->Release();
  }
}

// Pieces of a frame without alpha turned, scaled and moved while they fade (as the break effect
// draws its captured frame), at opacities from none to whole given by their colour or by the
// texture factor, one filtered pass each: the same pictures as the sampler's spans blended
// after, also where pieces overlap and where they reach past the texture's edges.
TEST_P(GfxFastPathTest, TurnedPiecesOfAnOpaqueFrameMatchTheGeneralPath) {
  if (GetParam() || !GfxSimd_HasAVX2()) GTEST_SKIP() << "the path of this test is a wide kernel";
  constexpr int kTexW = 160, kTexH = 40;
  GfxTexture* t = Texture(kTexW, kTexH, D3DFMT_X8R8G8B8, [](int x, int y) { return Noise(x, y, 7); });
  struct PieceVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  struct Case {
    const char* what;
    bool byFactor;     // the opacity from the texture factor, else from the colour
    uint32_t address;  // the sampler's addressing, for pieces that reach past the edges
    float reach;       // how far past the texture's edges the pieces' corners read, in texels
  } cases[] = {
      {"opacity from the colour", false, D3DTADDRESS_CLAMP, 0},
      {"opacity from the texture factor", true, D3DTADDRESS_CLAMP, 0},
      {"reaching past clamped edges", false, D3DTADDRESS_CLAMP, 6},
      {"reaching past wrapped edges", false, D3DTADDRESS_WRAP, 6},
  };
  for (const Case& c : cases) {
    // A row of cells across the target, each cut into two triangles turned about its centre by
    // its own angle and scale, the opacities stepping through 0 .. 255.
    std::vector<PieceVertex> pieces;
    const int cells = 24;
    for (int cell = 0; cell < cells; cell++) {
      float x0 = cell * float(kTexW) / cells, x1 = (cell + 1) * float(kTexW) / cells;
      float corners[2][3][2] = {{{x0, 0}, {x1, 0}, {x1, float(kTexH)}}, {{x0, 0}, {x1, float(kTexH)}, {x0, float(kTexH)}}};
      for (int half = 0; half < 2; half++) {
        int k = 2 * cell + half;
        float angle = 0.37f * k - 3.1f, scale = 0.6f + 0.05f * (k % 13);
        uint32_t alpha = k == 0 ? 0 : k == 1 ? 255 : uint32_t(k * 53 % 256);
        float cx = (corners[half][0][0] + corners[half][1][0] + corners[half][2][0]) / 3;
        float cy = (corners[half][0][1] + corners[half][1][1] + corners[half][2][1]) / 3;
        float placeX = 20 + cx * (kW - 40) / kTexW, placeY = 4 + cy;
        for (auto& corner : corners[half]) {
          float dx = (corner[0] - cx) * scale, dy = (corner[1] - cy) * scale;
          float u = corner[0] + (corner[0] < cx ? -c.reach : c.reach), v = corner[1] + (corner[1] < cy ? -c.reach : c.reach);
          pieces.push_back({placeX + dx * std::cos(angle) - dy * std::sin(angle),
                            placeY + dx * std::sin(angle) + dy * std::cos(angle), 0,
                            (c.byFactor ? 255u : alpha) << 24 | 0xFFFFFFu, (u + 0.5f) / kTexW, (v + 0.5f) / kTexH});
        }
      }
    }
    auto draw = [&] {
      SetPieceStates(t, c.address, c.byFactor ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
      if (!c.byFactor) {
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(pieces.size() / 3), pieces.data(), sizeof(PieceVertex)),
                  D3D_OK);
        return;
      }
      // One draw per opacity of the texture factor, the pieces in their order.
      for (size_t k = 0; k < pieces.size() / 3; k++) {
        dev_->SetRenderState(D3DRS_TEXTUREFACTOR, uint32_t(k * 53 % 256) << 24 | 0xFFFFFFu);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &pieces[3 * k], sizeof(PieceVertex)), D3D_OK);
      }
    };
    uint64_t taken = CompareWithGeneral(GfxFastPath::TurnedOpaqueBlend, draw, c.what);
    EXPECT_NE(taken, 0u) << c.what;
  }
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// Pieces wider than a span (a frame's piece magnified across the target), turned and at several
// opacities: each row is drawn in parts of GFX_SPAN_MAX pixels, every part walking on from where
// the one before it stopped, the same picture as the general path.
TEST_P(GfxFastPathTest, TurnedPiecesWiderThanASpanMatchTheGeneralPath) {
  if (GetParam() || !GfxSimd_HasAVX2()) GTEST_SKIP() << "the path of this test is a wide kernel";
  constexpr int kTexW = 160, kTexH = 40;
  GfxTexture* t = Texture(kTexW, kTexH, D3DFMT_X8R8G8B8, [](int x, int y) { return Noise(x, y, 11); });
  struct PieceVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  auto texel = [](float x, float y) { return std::pair<float, float>{(x + 0.5f) / kTexW, (y + 0.5f) / kTexH}; };
  std::vector<PieceVertex> pieces;
  const float screen[3][3][2] = {{{6, 3}, {593, 11}, {17, 44}},
                                 {{590, 4}, {598, 46}, {9, 40}},
                                 {{300, 2}, {580, 30}, {30, 25}}};
  const float texels[3][3][2] = {{{150, 4}, {12, 31}, {141, 37}}, {{3, 2}, {20, 36}, {155, 20}}, {{80, 1}, {10, 30}, {150, 35}}};
  const uint32_t alphas[3] = {255, 128, 41};
  for (int k = 0; k < 3; k++)
    for (int c = 0; c < 3; c++) {
      auto [u, v] = texel(texels[k][c][0], texels[k][c][1]);
      pieces.push_back({screen[k][c][0], screen[k][c][1], 0, alphas[k] << 24 | 0xFFFFFFu, u, v});
    }
  auto draw = [&] {
    SetPieceStates(t, D3DTADDRESS_CLAMP, D3DTA_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, pieces.data(), sizeof(PieceVertex)), D3D_OK);
  };
  uint64_t taken = CompareWithGeneral(GfxFastPath::TurnedOpaqueBlend, draw, "pieces wider than a span");
  // Rows of the widest piece take three parts each.
  EXPECT_GT(taken, 3u * 20u);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// ---- stages that sample no texture: one colour for the whole span ---------------------------------

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

// Untextured rectangles, triangles and lines in one vertex colour over the pattern, under stages
// that read the diffuse colour, the texture factor and the current colour (a texture argument
// without a texture bound), one or two of them, each under several blends and an alpha test.
// Every setup takes the path under some blend.
TEST_P(GfxFastPathTest, OneColourOutOfTheStagesMatchesTheGeneralPath) {
  struct Op {
    uint32_t op, arg1, arg2, arg0;
  };
  struct Setup {
    const char* what;
    Op colour0, alpha0, colour1, alpha1;  // colour1.op DISABLE: one stage
    uint32_t tfactor;
  };
  const Op kOff = {D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT};
  const Setup kSetups[] = {
      {"the diffuse colour selected (a line)", {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0},
       {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0}, kOff, kOff, 0xFFFFFFFF},
      {"the diffuse colour times white (a fill)", {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0},
       {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0}, kOff, kOff, 0xFFFFFFFF},
      {"times a colour", {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0},
       {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0}, kOff, kOff, 0x90C0607F},
      {"colour and alpha apart", {D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0},
       {D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0}, kOff, kOff, 0x30405060},
      {"a texture argument without a texture", {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0},
       {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0}, kOff, kOff, 0xFFFFFFFF},
      {"faded towards the factor by the current alpha", {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0},
       {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0}, {D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TFACTOR, 0},
       kOff, 0x80203040},
      {"a lerp by the factor, then the current colour again", {D3DTOP_LERP, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TFACTOR},
       {D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTA_DIFFUSE}, {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_DIFFUSE, 0},
       {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, 0}, 0x6080A0C0},
  };
  struct Blend {
    uint32_t src, dst, op;
    bool alphaTest;
  } const kBlends[] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, false},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, true},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, false},
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, false},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, true},
  };
  const uint32_t kColours[] = {0xB0407090, 0x20F0E0D0, 0xFFFFFFFF};
  auto setStage = [&](uint32_t stage, const Op& colour, const Op& alpha) {
    dev_->SetTextureStageState(stage, D3DTSS_COLOROP, colour.op);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG1, colour.arg1);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG2, colour.arg2);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG0, colour.arg0);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAOP, alpha.op);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha.arg1);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha.arg2);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG0, alpha.arg0);
  };
  for (const Setup& setup : kSetups) {
    uint64_t taken = 0;
    for (const Blend& blend : kBlends) {
      D3DXMATRIX toClip = PixelsToClip();
      dev_->SetTransform(D3DTS_WORLD, &toClip);
      dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      dev_->SetRenderState(D3DRS_SRCBLEND, blend.src);
      dev_->SetRenderState(D3DRS_DESTBLEND, blend.dst);
      dev_->SetRenderState(D3DRS_BLENDOP, blend.op);
      dev_->SetRenderState(D3DRS_ALPHATESTENABLE, blend.alphaTest);
      dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
      dev_->SetRenderState(D3DRS_ALPHAREF, 0x60);
      dev_->SetRenderState(D3DRS_TEXTUREFACTOR, setup.tfactor);
      dev_->SetTexture(0, nullptr);
      dev_->SetTexture(1, nullptr);
      setStage(0, setup.colour0, setup.alpha0);
      setStage(1, setup.colour1, setup.alpha1);
      dev_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
      dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
      auto draw = [&] {
        for (uint32_t colour : kColours) {  // each over the last
          for (int i = 0; i < 6; ++i) {       // rectangles 1 to 61 pixels wide, at whole and half pixels
            const float x = 10.0f + 90.0f * i, w = 1.0f + 12.0f * i, half = (i % 2) * 0.5f;
            const ColourVertex quad[4] = {{x + half, 4 + half, 0, colour}, {x + w, 4 + half, 0, colour},
                                          {x + w, 20, 0, colour}, {x + half, 20, 0, colour}};
            dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ColourVertex));
          }
          const ColourVertex triangle[3] = {{20, 24, 0, colour}, {300.5f, 30, 0, colour}, {60, 46.5f, 0, colour}};
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColourVertex));
          const ColourVertex lines[6] = {{320, 26, 0, colour}, {590, 40, 0, colour}, {400, 46, 0, colour},
                                         {380, 22, 0, colour}, {580, 30, 0, colour}, {330, 44, 0, colour}};
          dev_->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(ColourVertex));
        }
      };
      taken += CompareWithGeneral(GfxFastPath::ConstantStages, draw, setup.what);
    }
    EXPECT_GT(taken, 0u) << setup.what;
  }
}

// Lines under stages that sample nothing, over the pattern: ends of one colour take their
// colour once for the whole line, ends of two colours are interpolated pixel by pixel; both as
// the general path draws them, flat and in perspective (the ends at other depths), at every
// slope and direction, at half pixels, and cut by the target's edges.
TEST_P(GfxFastPathTest, LinesInOneColourMatchTheGeneralPath) {
  struct Case {
    const char* what;
    uint32_t from, to;  // the ends' colours
    bool perspective;
  } const kCases[] = {
      {"one colour", 0xB0407090, 0xB0407090, false},
      {"one opaque colour", 0xFFFFFFFF, 0xFFFFFFFF, false},
      {"one colour in perspective", 0x80F02010, 0x80F02010, true},
      {"two colours", 0xB0407090, 0x30F0E0D0, false},
      {"two colours in perspective", 0xFF000000, 0x10FFFFFF, true},
      {"colours a step apart", 0x80808080, 0x80808081, false},
  };
  for (const Case& c : kCases) {
    D3DXMATRIX world = PixelsToClip();
    if (c.perspective) world._34 = 0.5f;  // w grows with z: the far end's attributes weigh less
    dev_->SetTransform(D3DTS_WORLD, &world);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xC0FFFFFF);
    dev_->SetTexture(0, nullptr);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const float ends[][4] = {
        {10, 5, 290, 20},        // shallow, left to right
        {300, 40, 20, 30},       // shallow, right to left
        {40, 2, 60, 45},         // steep, downwards
        {120, 46.5f, 100.5f, 1}, // steep, upwards, at half pixels
        {-80, -10, 700, 60},     // through the target, cut at both sides
        {580, 10, 640, 44},      // leaving it on the right
    };
    auto draw = [&] {
      for (const auto& e : ends) {
        const ColourVertex line[2] = {{e[0], e[1], 0, c.from}, {e[2], e[3], 1, c.to}};
        dev_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ColourVertex));
      }
    };
    const uint64_t taken = CompareWithGeneral(GfxFastPath::OneColourLine, draw, c.what);
    EXPECT_EQ(taken > 0, c.from == c.to) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, GfxFastPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Baseline" : "Wide"; });

// The conversion of whole rows (the wide kernels, and the baseline one) is the effect's
// arithmetic pixel by pixel: every (y, u) pair with v running against them, rows of every length
// up to 40 (tails included).
TEST(GfxYuvConversion, RowsConvertAsEachPixel) {
  std::vector<uint8_t> y(256), u(256), v(256);
  std::vector<uint32_t> wide(256), base(256);
  for (int a = 0; a < 256; a++) {
    for (int b = 0; b < 256; b++) {
      y[b] = uint8_t(a);
      u[b] = uint8_t(b);
      v[b] = uint8_t((a * 7 + b * 13) & 255);
    }
    int n = a % 41 ? a % 41 : 256;
    GfxYuv_toRgbRow(y.data(), u.data(), v.data(), n, wide.data());
    GfxYuv_toRgbRowSSE2(y.data(), u.data(), v.data(), n, base.data());
    for (int i = 0; i < n; i++) {
      uint32_t want = GfxYuv_toRgb(y[i], u[i], v[i]);
      ASSERT_EQ(wide[i], want) << a << " " << i;
      ASSERT_EQ(base[i], want) << a << " " << i;
    }
  }
}

}  // namespace
