// The effect object of the software device: built-in effects chosen by file name, handles and
// setters, the Begin/BeginPass/End protocol with its saved states, device loss, and the two
// pixel functions drawn through the rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/gfx_effect.h"
#include "platform/gfx/gfx_pixel.h"

namespace {

// The byte layout has to match the declaration built in SetUp: three 4-byte floats of position at
// offset 0, then the texture coordinates at offset 12. Its size, 20 bytes, is the stride given to
// DrawPrimitiveUP.
struct QuadVertex {
  float x, y, z, u, v;
};

// GoogleTest builds a new fixture object for each test, and SetUp creates a new device for it, so
// states a test leaves changed, such as an enabled clip plane, do not reach the next one.
class GfxEffectTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = kSide;
    pp.BackBufferHeight = kSide;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev_), D3D_OK);
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END};
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &decl_), D3D_OK);
  }
  // GoogleTest calls this even after an ASSERT in SetUp has failed, when the later pointers are
  // still null; hence the tests. Objects made by the device go before it, and the device before
  // the object that created it.
  void TearDown() override {
    if (decl_) decl_->Release();
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
  }
  // A failure here is recorded but does not stop the test, so the result may be null and callers
  // assert on it before use. The caller owns the effect and releases it.
  GfxEffect* Create(const char* name) {
    GfxEffect* e = nullptr;
    EXPECT_EQ(D3DXCreateEffect(dev_, "", 0, name, 0, &e, nullptr), D3D_OK) << name;
    return e;
  }
  // A managed kSide x kSide texture of format fmt filled by f(x, y).
  template <class F>
  GfxTexture* Texture(D3DFORMAT fmt, F f) {
    GfxTexture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(kSide, kSide, 1, 0, fmt, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are addressed by the pitch the lock returned, which need not equal kSide times the
    // bytes of a pixel.
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++)
        Gfx_WritePixel(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * Gfx_BytesPerPixel(fmt), fmt,
                       f(x, y));
    t->UnlockRect(0);
    return t;
  }
  // The clip-space quad over the whole target, texels mapped 1:1 (half a texel in).
  void DrawFullQuad() {
    // Direct3D 9 puts pixel centres at whole coordinates, so the left edge of clip space is the
    // centre of pixel 0. There u is 0.5/16 = 0.03125, the centre of texel 0; at pixel 15 it is
    // 15.5/16, the centre of texel 15. Without the half texel a bilinear read would mix
    // neighbours.
    const float a = 0.5f / kSide, b = (kSide + 0.5f) / kSide;
    // The fan runs clockwise from the top left. Clip-space y grows upwards and v downwards, so y =
    // 1 goes with the smaller v.
    QuadVertex q[4] = {{-1, 1, 0, a, a}, {1, 1, 0, b, a}, {1, -1, 0, b, b}, {-1, -1, 0, a, b}};
    dev_->SetVertexDeclaration(decl_);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(QuadVertex)), D3D_OK);
  }
  // Runs every pass of the current technique around a full-screen quad.
  void DrawPasses(GfxEffect* e) {
    uint32_t passes = 0;
    // Flags of 0 ask for the device states to be saved, so End puts them back. An ASSERT that
    // fails in this helper leaves just the helper; the calling test goes on.
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    for (uint32_t i = 0; i < passes; i++) {
      ASSERT_EQ(e->BeginPass(i), D3D_OK);
      DrawFullQuad();
      ASSERT_EQ(e->EndPass(), D3D_OK);
    }
    ASSERT_EQ(e->End(), D3D_OK);
  }
  // GetBackBuffer adds a reference, which is released once the pixel is copied out. The top byte
  // is masked off because the X8R8G8B8 target gives it no meaning, so expected values are plain
  // 0xRRGGBB.
  uint32_t Pixel(int x, int y) {
    GfxSurface* bb = nullptr;
    dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    uint32_t v;
    std::memcpy(&v, bb->data().row(y) + 4 * x, 4);
    bb->Release();
    return v & 0xFFFFFF;
  }
  // A power of two keeps 1/kSide and the half-texel offsets exact in binary floating point. The
  // literal pixel positions and the table of 16 wanted values in the tests depend on 16.
  static constexpr int kSide = 16;
  GfxDirect3D* d3d_ = nullptr;
  GfxDevice* dev_ = nullptr;
  GfxVertexDeclaration* decl_ = nullptr;
};

// The cases fix the matching rule: folders are dropped at either kind of slash, case is ignored,
// and what is left must match whole. "yuv.fx.bak" therefore fails, and "data/yuv.fx/" fails
// because nothing follows its last slash.
TEST_F(GfxEffectTest, ChosenByTheFileNameAlone) {
  struct Case {
    const char* name;
    GfxResult want;
  } cases[] = {
      {"blurcolor.fx", D3D_OK},          {".\\data\\shader\\BlurColor.FX", D3D_OK},
      {"data/shader/yuv.fx", D3D_OK},    {"blur.fx", D3D_OK},  {"blurcol.fx", E_GFX_FAIL},
      {"yuv.fx.bak", E_GFX_FAIL},        {"data/yuv.fx/", E_GFX_FAIL},
  };
  for (const Case& c : cases) {
    GfxEffect* e = nullptr;
    GfxBuffer* errors = nullptr;
    const char source[] = "technique PostProcess {}";  // never compiled
    EXPECT_EQ(D3DXCreateEffect(dev_, source, sizeof source, c.name, 0, &e, &errors), c.want) << c.name;
    EXPECT_EQ(e != nullptr, c.want == D3D_OK) << c.name;
    // Effect and error buffer exclude each other: success gives an effect and no buffer, an
    // unknown name a buffer and no effect. Whichever arrives belongs to the caller.
    EXPECT_EQ(errors != nullptr, c.want != D3D_OK) << c.name;
    if (errors) {
      EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("no effect"),
                std::string::npos);
      errors->Release();
    }
    if (e) e->Release();
  }
  GfxEffect* e = nullptr;
  EXPECT_EQ(D3DXCreateEffect(nullptr, "", 0, "yuv.fx", 0, &e, nullptr), D3DERR_INVALIDCALL);
  // A null source with a non-zero length is refused even though the name is known, and a refused
  // call leaves the output pointer null.
  EXPECT_EQ(D3DXCreateEffect(dev_, nullptr, 4, "yuv.fx", 0, &e, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(e, nullptr);
}

TEST_F(GfxEffectTest, HandlesAndSettersCheckNamesAndKinds) {
  GfxEffect* blur = Create("blurcolor.fx");
  GfxEffect* yuv = Create("yuv.fx");
  ASSERT_TRUE(blur && yuv);
  D3DXHANDLE tech = blur->GetTechniqueByName("PostProcess");
  EXPECT_NE(tech, nullptr);
  // Technique names are case-sensitive, unlike the effect's file name.
  EXPECT_EQ(blur->GetTechniqueByName("postprocess"), nullptr);
  EXPECT_EQ(blur->GetCurrentTechnique(), tech);
  EXPECT_EQ(blur->SetTechnique(tech), D3D_OK);
  // Both effects have a technique of this name, so this shows that a handle is tied to its own
  // effect and is not looked up again by name.
  EXPECT_EQ(blur->SetTechnique(yuv->GetTechniqueByName("PostProcess")), D3DERR_INVALIDCALL);
  D3DXHANDLE weights = blur->GetParameterByName(nullptr, "blurWeights");
  D3DXHANDLE kernel = blur->GetParameterByName(nullptr, "texelKernel");
  D3DXHANDLE colour = blur->GetParameterByName(nullptr, "colorTex");
  D3DXHANDLE wvp = blur->GetParameterByName(nullptr, "wvp");
  ASSERT_TRUE(weights && kernel && colour && wvp);
  EXPECT_EQ(blur->GetParameterByName(nullptr, "SamplerY"), nullptr);
  EXPECT_EQ(blur->GetParameterByName(weights, "blurWeights"), nullptr);  // no nested parameters
  // Sixteen floats are enough for the largest array set here, texelKernel. The array blurWeights
  // holds 8, so a count of 9 must be refused rather than cut short.
  float f[16] = {};
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  EXPECT_EQ(blur->SetFloatArray(weights, f, 8), D3D_OK);
  EXPECT_EQ(blur->SetFloatArray(weights, f, 9), D3DERR_INVALIDCALL);
  EXPECT_EQ(blur->SetFloatArray(kernel, f, 16), D3D_OK);
  EXPECT_EQ(blur->SetFloatArray(colour, f, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(blur->SetMatrix(wvp, &m), D3D_OK);
  // Each setter refuses a parameter of another kind: a float array is no matrix, a texture takes
  // no floats and a matrix takes no texture. A null texture is still a valid value for a texture
  // parameter.
  EXPECT_EQ(blur->SetMatrix(weights, &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(blur->SetTexture(colour, nullptr), D3D_OK);
  EXPECT_EQ(blur->SetTexture(wvp, nullptr), D3DERR_INVALIDCALL);
  // A handle of another effect is not a parameter of this one.
  EXPECT_EQ(blur->SetMatrix(yuv->GetParameterByName(nullptr, "wvp"), &m), D3DERR_INVALIDCALL);
  for (const char* name : {"SamplerY", "SamplerU", "SamplerV", "wvp"})
    EXPECT_NE(yuv->GetParameterByName(nullptr, name), nullptr) << name;
  GfxDevice* owner = nullptr;
  EXPECT_EQ(blur->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, dev_);
  // GetDevice hands out a counted reference, which has to be given back or the device would
  // outlive TearDown.
  owner->Release();
  blur->Release();
  yuv->Release();
}

TEST_F(GfxEffectTest, PassProtocolSavesAndRestoresStatesAndLossBlocksBegin) {
  GfxEffect* e = Create("blurcolor.fx");
  ASSERT_NE(e, nullptr);
  GfxTexture* before = Texture(D3DFMT_A8R8G8B8, [](int, int) { return 0xFF112233u; });
  GfxTexture* source = Texture(D3DFMT_A8R8G8B8, [](int, int) { return 0xFF445566u; });
  // Blending on and point filtering are the opposite of what the pass sets. The checks inside the
  // pass thus show that it changed them, and those after End that they came back; equal values
  // would prove neither.
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  dev_->SetTexture(0, before);
  e->SetTexture(e->GetParameterByName(nullptr, "colorTex"), source);

  EXPECT_EQ(e->BeginPass(0), D3DERR_INVALIDCALL);  // not begun
  EXPECT_EQ(e->End(), D3DERR_INVALIDCALL);
  uint32_t passes = 0;
  ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(e->Begin(&passes, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(e->CommitChanges(), D3DERR_INVALIDCALL);  // outside a pass
  // The effect has one pass, so index 1 is out of range. The refusal leaves Begin in force, and
  // BeginPass(0) still works after it.
  EXPECT_EQ(e->BeginPass(1), D3DERR_INVALIDCALL);
  ASSERT_EQ(e->BeginPass(0), D3D_OK);
  uint32_t v = 0;
  dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, uint32_t(D3DTEXF_LINEAR));
  EXPECT_NE(dev_->drawState().shader.shade, nullptr);
  EXPECT_EQ(dev_->drawState().texture[0], source);
  EXPECT_EQ(e->CommitChanges(), D3D_OK);
  EXPECT_EQ(e->EndPass(), D3D_OK);
  ASSERT_EQ(e->End(), D3D_OK);
  dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 1u);
  dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, uint32_t(D3DTEXF_POINT));
  EXPECT_EQ(dev_->drawState().shader.shade, nullptr);
  EXPECT_EQ(dev_->drawState().texture[0], before);

  // Without saving, the pass's states stay; the programmable pass never does.
  ASSERT_EQ(e->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(e->BeginPass(0), D3D_OK);
  e->EndPass();
  e->End();
  // The caller had blending at 1 and the pass sets 0. Nothing was saved this time, so the 0
  // remains after End, while the pixel function is gone all the same.
  dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(dev_->drawState().shader.shade, nullptr);

  EXPECT_EQ(e->OnLostDevice(), D3D_OK);
  // Between OnLostDevice and OnResetDevice the effect refuses to begin; after the reset the same
  // call succeeds.
  EXPECT_EQ(e->Begin(&passes, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(e->OnResetDevice(), D3D_OK);
  EXPECT_EQ(e->Begin(&passes, 0), D3D_OK);
  e->Release();  // releasing inside Begin leaves the device as it found it
  EXPECT_EQ(dev_->drawState().shader.shade, nullptr);
  before->Release();
  source->Release();
}

// A vertical line of white on black, blurred horizontally by weights 1/2, 1/4 at one texel: the
// column takes 255 / 2 and its two neighbours 255 / 4, rounded; everything else stays black. Offsets in texture units move by whole texels, so no filtering mixes in.
TEST_F(GfxEffectTest, BlurPassWeighsItsTaps) {
  GfxEffect* e = Create("blurcolor.fx");
  ASSERT_NE(e, nullptr);
  GfxTexture* line = Texture(D3DFMT_A8R8G8B8, [](int x, int) { return x == 8 ? 0xFFFFFFFFu : 0xFF000000u; });
  // Tap 0 is taken once and each further tap on both sides, so these weights add up to 0.5 + 2 *
  // 0.25 = 1. The remaining six are zero and contribute nothing.
  float weights[8] = {0.5f, 0.25f};
  float kernel[16] = {0, 0, 1.0f / kSide, 0};
  e->SetFloatArray(e->GetParameterByName(nullptr, "blurWeights"), weights, 8);
  e->SetFloatArray(e->GetParameterByName(nullptr, "texelKernel"), kernel, 16);
  e->SetTexture(e->GetParameterByName(nullptr, "colorTex"), line);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  DrawPasses(e);
  // Column 8 gets 127.5, and adding 0.5 and truncating gives 128. Columns 7 and 9 reach the line
  // with one tap each: 63.75 + 0.5 truncates to 64.
  const uint32_t want[kSide] = {0, 0, 0, 0, 0, 0, 0, 64, 128, 64, 0, 0, 0, 0, 0, 0};
  for (int x = 0; x < kSide; x++) EXPECT_EQ(Pixel(x, 5), want[x] * 0x010101u) << x;
  line->Release();
  e->Release();
}

// Taps between texels and past the edges: every pixel equals the sum, in tap order, of its
// weighted samples as the sampler takes them one by one (bilinear, the sampler's addressing),
// rounded as the pass rounds. Offsets of 1.125 and 2 texels (the bloom's) and of fractions in
// both directions; wrapped, mirrored and clamped.
TEST_F(GfxEffectTest, BlurPassSumsTheSamplersTapsInOrder) {
  GfxEffect* e = Create("blurcolor.fx");
  ASSERT_NE(e, nullptr);
  GfxTexture* noise = Texture(D3DFMT_A8R8G8B8, [](int x, int y) {
    // The products are signed: with x up to 15 the larger is 1107841395, which fits an int. A
    // kSide above 30 would overflow it.
    uint32_t v = static_cast<uint32_t>(x * 73856093 ^ y * 19349663) * 2654435761u;
    return v ^ (v >> 13);
  });
  // This sampler stands beside the device and has to repeat the pass's linear filtering and the
  // addressing set for each case. It points into the noise texture, which must stay alive while it
  // is used.
  GfxSampler sampler;
  sampler.surf = &noise->level(0)->data();
  sampler.linearMag = sampler.linearMin = true;
  const float weights[8] = {0.2f, 0.11f, 0.09f, 0.07f, 0.05f, 0.04f, 0.03f, 0.02f};
  struct Case {
    float du, dv;  // texels a tap index
    uint32_t address;
  };
  const Case cases[] = {{1.125f, 2, D3DTADDRESS_MIRROR}, {0.3f, -0.45f, D3DTADDRESS_WRAP},
                        {-0.7f, 0.2f, D3DTADDRESS_CLAMP}, {1.125f, -2, D3DTADDRESS_CLAMP}};
  for (const Case& c : cases) {
    float kernel[16];
    for (int k = 0; k < 8; k++) {
      // Offsets grow with the tap index: at 1.125 texels, tap 1 lies 0.0703125 from the centre in
      // texture units and tap 7 lies 7.875 texels away, so many pixels read past an edge.
      kernel[2 * k] = k * c.du / kSide;
      kernel[2 * k + 1] = k * c.dv / kSide;
    }
    e->SetFloatArray(e->GetParameterByName(nullptr, "blurWeights"), weights, 8);
    e->SetFloatArray(e->GetParameterByName(nullptr, "texelKernel"), kernel, 16);
    e->SetTexture(e->GetParameterByName(nullptr, "colorTex"), noise);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
    sampler.addressU = sampler.addressV = c.address;
    DrawPasses(e);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < 8; k++)
          for (float sign : {1.0f, -1.0f}) {
            // The centre tap has no mirrored twin, which makes 1 + 2 * 7 = 15 samples a pixel.
            // Float addition depends on order, so taking the taps in another order could change
            // the last bit and, near a half, the rounded byte.
            if (k == 0 && sign < 0) continue;
            GfxSpanCoords at;
            at.u0 = (x + 0.5) / kSide + double(sign * kernel[2 * k]);
            at.v0 = (y + 0.5) / kSide + double(sign * kernel[2 * k + 1]);
            at.du = 1.0 / kSide;
            at.footU = at.footV = 1.0 / kSide;
            uint32_t texel = 0;
            GfxPixel_Sample(sampler, at, 1, &texel);
            for (int ch = 0; ch < 4; ch++) {
              float product = weights[k] * static_cast<float>((texel >> (8 * ch)) & 255);
              sum[ch] = sum[ch] + product;
            }
          }
        uint32_t want = 0;
        // The clamp matters because the weights add up to 0.2 + 2 * 0.41 = 1.02, so a bright area
        // can reach 260.1. The fourth channel is summed but not compared, as Pixel masks it off.
        for (int ch = 0; ch < 3; ch++)
          want |= static_cast<uint32_t>(std::min(std::max(sum[ch], 0.0f), 255.0f) + 0.5f) << (8 * ch);
        ASSERT_EQ(Pixel(x, y), want) << "offsets " << c.du << ", " << c.dv << " pixel " << x << ", " << y;
      }
  }
  noise->Release();
  e->Release();
}

TEST_F(GfxEffectTest, YuvPassConvertsLimitedRangeBT601) {
  // Limited range puts black at luma 16 and white at 235, with 128 as neutral chroma. Mid grey:
  // (126 - 16) * 255 / 219 = 128.08, or 0x80. The saturated colours come from rounded inputs, red
  // reaching about 254.4, hence their tolerance of 1.
  struct Case {
    uint8_t y, u, v;
    uint32_t rgb;
    int tolerance;
  } cases[] = {
      {235, 128, 128, 0xFFFFFF, 0},  // white
      {16, 128, 128, 0x000000, 0},   // black
      {126, 128, 128, 0x808080, 0},  // mid grey
      {81, 90, 240, 0xFF0000, 1},    // the red of the limited range
      {145, 54, 34, 0x00FF00, 1},    // green
      {41, 240, 110, 0x0000FF, 1},   // blue
  };
  GfxEffect* e = Create("yuv.fx");
  ASSERT_NE(e, nullptr);
  // The matrix halves the quad: only the middle of the target is drawn.
  D3DXMATRIX half;
  // Clip space from -0.5 to 0.5 covers pixels 4 to 11 of 16 in both directions. Pixel 4 is thus
  // the first one drawn, and pixel 1 keeps the clear colour.
  D3DXMatrixScaling(&half, 0.5f, 0.5f, 1);
  e->SetMatrix(e->GetParameterByName(nullptr, "wvp"), &half);
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    GfxTexture* planes[3] = {Texture(D3DFMT_L8, [&](int, int) { return c.y * 0x010101u; }),
                             Texture(D3DFMT_L8, [&](int, int) { return c.u * 0x010101u; }),
                             Texture(D3DFMT_L8, [&](int, int) { return c.v * 0x010101u; })};
    const char* names[3] = {"SamplerY", "SamplerU", "SamplerV"};
    for (int i = 0; i < 3; i++) e->SetTexture(e->GetParameterByName(nullptr, names[i]), planes[i]);
    DrawPasses(e);
    uint32_t got = Pixel(8, 8);
    // Channels are compared one by one, so that a difference of 1 in red or green is not taken for
    // a large one in the packed value.
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR(int((got >> sh) & 255), int((c.rgb >> sh) & 255), c.tolerance)
          << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gave " << std::hex << got;
    EXPECT_EQ(Pixel(1, 1), 0x336699u);  // outside the halved quad
    EXPECT_EQ(Pixel(4, 4), got);
    for (GfxTexture* p : planes) p->Release();
  }
  e->Release();
}

// With a programmable pass the user clip plane is in clip space, as for Direct3D 9's vertex
// shaders: x >= 0 keeps the right half of the target, whatever the world transform says.
TEST_F(GfxEffectTest, ClipPlaneOfAPassIsInClipSpace) {
  GfxEffect* e = Create("yuv.fx");
  ASSERT_NE(e, nullptr);
  GfxTexture* planes[3] = {Texture(D3DFMT_L8, [](int, int) { return 235u * 0x010101u; }),
                           Texture(D3DFMT_L8, [](int, int) { return 128u * 0x010101u; }),
                           Texture(D3DFMT_L8, [](int, int) { return 128u * 0x010101u; })};
  const char* names[3] = {"SamplerY", "SamplerU", "SamplerV"};
  for (int i = 0; i < 3; i++) e->SetTexture(e->GetParameterByName(nullptr, names[i]), planes[i]);
  D3DXMATRIX far;
  // If this transform were applied to the quad or the plane's space, x would be near -1000, the
  // plane would cut everything away and the right half would stay black.
  D3DXMatrixTranslation(&far, -1000, 0, 0);
  dev_->SetTransform(D3DTS_WORLD, &far);
  const float plane[4] = {1, 0, 0, 0};
  dev_->SetClipPlane(0, plane);
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  DrawPasses(e);
  // Pixel 7 lies at clip x = 7/8 - 1 = -0.125 and is cut; pixel 8 lies at exactly 0, which the
  // plane keeps. The planes hold luma 235 with neutral chroma, so what is kept is pure white.
  for (int x : {0, 7}) EXPECT_EQ(Pixel(x, 4), 0x000000u) << x;
  for (int x : {8, 15}) EXPECT_EQ(Pixel(x, 4), 0xFFFFFFu) << x;
  for (GfxTexture* p : planes) p->Release();
  e->Release();
}

}  // namespace
