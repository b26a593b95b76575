// Effects of the software device. Sections: pixel functions of the built-in effects; the table
// of built-in effects; the effect object; creation.
#include "platform/gfx/gfx_effect.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "platform/gfx/gfx_pixel.h"
#include "platform/gfx/gfx_simd.h"
#include "platform/gfx/gfx_simd_fx.h"
#include "platform/gfx/gfx_yuv.h"

// ---- pixel functions of the built-in effects ----------------------------------------------------

namespace {

// Samples n texels along the span's coordinates moved by (du, dv) texture units. A sampler with
// no texture reads (0, 0, 0, 1), as in Direct3D 9.
void sampleMoved(const GfxSampler& s, const GfxSpanCoords& c, float du, float dv, int n,
                 uint32_t* out) {
  if (!s.surf) {
    std::fill(out, out + n, 0xFF000000u);
    return;
  }
  GfxSpanCoords moved = c;
  float us[GFX_SPAN_MAX], vs[GFX_SPAN_MAX];
  if (c.affine) {
    moved.u0 += du;
    moved.v0 += dv;
  } else {
    for (int i = 0; i < n; i++) {
      us[i] = c.u[i] + du;
      vs[i] = c.v[i] + dv;
    }
    moved.u = us;
    moved.v = vs;
  }
  GfxPixel_Sample(s, moved, n, out);
}

// Constants of the blur: the 8 weights, then the 8 offsets (u, v).
constexpr int kBlurWeights = 0;
constexpr int kBlurKernel = 8;

// A span that walks its texture one texel per pixel along a row, bilinear (the blur's passes
// over a target of the source's size): each of its taps reads n consecutive texel positions of
// one row with one pair of weights, found once for the span as the sampler would find them.
struct RowWalk {
  const GfxSurfaceData* t = nullptr;
  double u0 = 0, v0 = 0;
};

bool rowWalk(const GfxSampler& s, const GfxSpanCoords& c, RowWalk* out) {
  if (!s.surf || s.surf->format != D3DFMT_A8R8G8B8 || !c.affine || c.texels || !GfxSimd_HasAVX2()) return false;
  GfxWalkSteps steps = c.steps;
  if (!steps.known) GfxPixel_WalkSteps(s, c, &steps);
  if (!steps.linear || steps.bad || steps.dx16 != 65536 || steps.dy16 != 0) return false;
  *out = {s.surf, c.u0, c.v0};
  return true;
}

inline int addressed(int64_t i, int size, uint32_t mode) {
  if (i >= 0 && i < size) return static_cast<int>(i);
  int64_t m;
  switch (mode) {
    case D3DTADDRESS_WRAP:
      m = i % size;
      return static_cast<int>(m < 0 ? m + size : m);
    case D3DTADDRESS_MIRROR: {
      int64_t period = 2 * int64_t(size);
      m = i % period;
      if (m < 0) m += period;
      return static_cast<int>(m < size ? m : period - 1 - m);
    }
    default:
      return i < 0 ? 0 : size - 1;
  }
}

// The n samples of the walk moved by (du, dv): false (nothing written) where the sampler's
// general path must take them.
bool sampleRow(const GfxSampler& s, const RowWalk& walk, float du, float dv, int n, uint32_t* out) {
  const GfxSurfaceData& t = *walk.t;
  const int w = static_cast<int>(t.width), h = static_cast<int>(t.height);
  double tx = ((walk.u0 + du) * w - 0.5) * 65536.0, ty = ((walk.v0 + dv) * h - 0.5) * 65536.0;
  if (!(std::fabs(tx) < 1e12) || !(std::fabs(ty) < 1e12)) return false;
  // The sampler's rounding to 1/65536, then to 1/256 texel; the step adds whole texels.
  int64_t x8 = (GfxRoundHalfAway(tx) + 128) >> 8, y8 = (GfxRoundHalfAway(ty) + 128) >> 8;
  int64_t x0 = x8 >> 8, y0 = y8 >> 8;
  uint32_t fx = static_cast<uint32_t>(x8 & 255), fy = static_cast<uint32_t>(y8 & 255);
  const uint32_t* top = reinterpret_cast<const uint32_t*>(t.row(static_cast<uint32_t>(addressed(y0, h, s.addressV))));
  const uint32_t* bottom =
      reinterpret_cast<const uint32_t*>(t.row(static_cast<uint32_t>(addressed(y0 + 1, h, s.addressV))));
  // Pixels whose two columns lie inside the texture are mixed in place; a span reaching past an
  // edge mixes copies of its rows with the columns there addressed.
  int64_t lo = std::clamp<int64_t>(-x0, 0, n), hi = std::clamp<int64_t>(w - 1 - x0, lo, n);
  if (lo == 0 && hi == n) {
    GfxSimd_MixRowAVX2(top + x0, fy ? bottom + x0 : nullptr, fx, fy, n, out);
    return true;
  }
  uint32_t rows[2][GFX_SPAN_MAX + 1];
  for (int r = 0; r < (fy ? 2 : 1); r++) {
    const uint32_t* from = r ? bottom : top;
    for (int64_t i = 0; i <= n; i++) {
      if (i == lo && hi > lo) {
        std::memcpy(rows[r] + lo, from + x0 + lo, sizeof(uint32_t) * static_cast<size_t>(hi - lo));
        i = hi - 1;
        continue;
      }
      rows[r][i] = from[addressed(x0 + i, w, s.addressU)];
    }
  }
  GfxSimd_MixRowAVX2(rows[0], fy ? rows[1] : nullptr, fx, fy, n, out);
  return true;
}

// colour = w0 tex(uv + k0) + sum over i = 1..7 of wi (tex(uv + ki) + tex(uv - ki)), each pixel's
// four channels summed in that order from 0, one float rounding for each product and each sum.
void shadeBlur(const GfxPixelPipeline& p, const GfxSpan& span, uint32_t* out) {
  const int n = span.n;
  const float* weights = p.constants + kBlurWeights;
  const float* kernel = p.constants + kBlurKernel;
  // The taps sampled first, then summed.
  uint32_t taps[15][GFX_SPAN_MAX];
  const uint32_t* tapRows[15];
  float tapWeights[15];
  int count = 0;
  RowWalk walk;
  const bool rows = rowWalk(p.sampler[0], span.coords[0], &walk);
  for (int k = 0; k < 8; k++) {
    float w = weights[k];
    if (w == 0.0f) continue;
    for (int side = 0; side < (k == 0 ? 1 : 2); side++) {
      float sign = side ? -1.0f : 1.0f;
      float du = sign * kernel[2 * k], dv = sign * kernel[2 * k + 1];
      if (!rows || !sampleRow(p.sampler[0], walk, du, dv, n, taps[count]))
        sampleMoved(p.sampler[0], span.coords[0], du, dv, n, taps[count]);
      tapRows[count] = taps[count];
      tapWeights[count++] = w;
    }
  }
  if (GfxSimd_HasAVX2()) {
    GfxSimd_WeightedSumAVX2(tapRows, tapWeights, count, n, out);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f), none = _mm_setzero_ps();
  for (int i = 0; i < n; i++) {
    __m128 sum = _mm_setzero_ps();
    for (int j = 0; j < count; j++) {
      __m128i texel = _mm_cvtsi32_si128(static_cast<int>(taps[j][i]));
      __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(texel, zero), zero);  // b, g, r, a
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(tapWeights[j]), _mm_cvtepi32_ps(wide)));
    }
    // Rounded half up into 0..255; not-a-number reads as 0 (max gives its second operand then).
    __m128 v = _mm_min_ps(_mm_max_ps(sum, none), top);
    __m128i c = _mm_cvttps_epi32(_mm_add_ps(v, half));
    c = _mm_packs_epi32(c, c);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
  }
}

// BT.601, limited range: Y 16..235 and chroma 16..240 around 128 to full-range RGB.
void shadeYuv(const GfxPixelPipeline& p, const GfxSpan& span, uint32_t* out) {
  const int n = span.n;
  uint32_t y[GFX_SPAN_MAX], u[GFX_SPAN_MAX], v[GFX_SPAN_MAX];
  sampleMoved(p.sampler[0], span.coords[0], 0, 0, n, y);
  sampleMoved(p.sampler[1], span.coords[0], 0, 0, n, u);
  sampleMoved(p.sampler[2], span.coords[0], 0, 0, n, v);
  for (int i = 0; i < n; i++) out[i] = GfxYuv_toRgb(y[i], u[i], v[i]);
}

}  // namespace

// ---- the table of built-in effects --------------------------------------------------------------

enum class GfxParamKind : uint8_t {
  Floats,   // constants [slot, slot + count)
  Matrix,   // the position transform of every pass
  Texture,  // bound to sampler register slot
};

struct GfxEffectParamDesc {
  const char* name;
  GfxParamKind kind;
  uint8_t slot, count;
};

inline constexpr uint32_t kRenderState = GFX_MAX_STAGES;  // the sampler of a render state

struct GfxEffectStateDesc {
  uint32_t sampler;  // a sampler register, or kRenderState
  uint32_t type, value;
};

struct GfxEffectPassDesc {
  GfxPixelShadeFn shade;
  GfxPixelRectFn shadeRect;  // its form over whole rectangles, or null
  std::span<const GfxEffectStateDesc> states;
};

struct GfxEffectTechniqueDesc {
  const char* name;
  std::span<const GfxEffectPassDesc> passes;
};

struct GfxEffectDesc {
  const char* fileName;
  std::span<const GfxEffectTechniqueDesc> techniques;
  std::span<const GfxEffectParamDesc> params;
};

namespace {

// The blur writes its result as it is: a post-process pass fills a cleared target.
constexpr GfxEffectStateDesc kBlurStates[] = {
    {kRenderState, D3DRS_ALPHABLENDENABLE, 0},
    {kRenderState, D3DRS_ALPHATESTENABLE, 0},
    {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
};
constexpr GfxEffectPassDesc kBlurPasses[] = {{shadeBlur, nullptr, kBlurStates}};
constexpr GfxEffectTechniqueDesc kBlurTechniques[] = {{"PostProcess", kBlurPasses}};
constexpr GfxEffectParamDesc kBlurParams[] = {
    {"colorTex", GfxParamKind::Texture, 0, 1},
    {"blurWeights", GfxParamKind::Floats, kBlurWeights, 8},
    {"texelKernel", GfxParamKind::Floats, kBlurKernel, 16},
    {"wvp", GfxParamKind::Matrix, 0, 16},
};

constexpr GfxEffectStateDesc kYuvStates[] = {
    {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};
constexpr GfxEffectPassDesc kYuvPasses[] = {{shadeYuv, GfxYuv_shadeRect, kYuvStates}};
constexpr GfxEffectTechniqueDesc kYuvTechniques[] = {{"PostProcess", kYuvPasses}};
constexpr GfxEffectParamDesc kYuvParams[] = {
    {"SamplerY", GfxParamKind::Texture, 0, 1},
    {"SamplerU", GfxParamKind::Texture, 1, 1},
    {"SamplerV", GfxParamKind::Texture, 2, 1},
    {"wvp", GfxParamKind::Matrix, 0, 16},
};

constexpr GfxEffectDesc kEffects[] = {
    {"blurcolor.fx", kBlurTechniques, kBlurParams},
    {"blur.fx", kBlurTechniques, kBlurParams},  // the motion players' blur: the same passes
    {"yuv.fx", kYuvTechniques, kYuvParams},
};

// The last component of a path with '/' or '\' separators.
const char* baseName(const char* path) {
  const char* base = path;
  for (const char* c = path; *c; c++)
    if (*c == '/' || *c == '\\') base = c + 1;
  return base;
}

bool sameNameAnyCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

// ---- the effect object --------------------------------------------------------------------------

GfxEffect::~GfxEffect() {
  if (begun_) End();
  for (GfxTexture*& t : textures_)
    if (t) t->Release();
  if (device_) device_->Release();
}

D3DXHANDLE GfxEffect::GetTechniqueByName(const char* name) {
  if (!name) return nullptr;
  for (const GfxEffectTechniqueDesc& t : desc_->techniques)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

D3DXHANDLE GfxEffect::GetParameterByName(D3DXHANDLE parent, const char* name) {
  if (parent || !name) return nullptr;
  for (const GfxEffectParamDesc& p : desc_->params)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

D3DXHANDLE GfxEffect::GetCurrentTechnique() { return &desc_->techniques[technique_]; }

GfxResult GfxEffect::SetTechnique(D3DXHANDLE technique) {
  for (size_t i = 0; i < desc_->techniques.size(); i++)
    if (technique == &desc_->techniques[i]) {
      if (begun_) return D3DERR_INVALIDCALL;
      technique_ = static_cast<int>(i);
      return D3D_OK;
    }
  return D3DERR_INVALIDCALL;
}

int GfxEffect::paramIndex(D3DXHANDLE parameter) const {
  for (size_t i = 0; i < desc_->params.size(); i++)
    if (parameter == &desc_->params[i]) return static_cast<int>(i);
  return -1;
}

GfxResult GfxEffect::SetTexture(D3DXHANDLE parameter, GfxTexture* texture) {
  int i = paramIndex(parameter);
  if (i < 0 || desc_->params[i].kind != GfxParamKind::Texture) return D3DERR_INVALIDCALL;
  GfxTexture*& slot = textures_[desc_->params[i].slot];
  if (texture) texture->AddRef();
  if (slot) slot->Release();
  slot = texture;
  return D3D_OK;
}

GfxResult GfxEffect::SetFloatArray(D3DXHANDLE parameter, const float* values, uint32_t count) {
  int i = paramIndex(parameter);
  if (i < 0 || (count && !values)) return D3DERR_INVALIDCALL;
  const GfxEffectParamDesc& p = desc_->params[i];
  if (p.kind != GfxParamKind::Floats || count > p.count) return D3DERR_INVALIDCALL;
  if (count) std::memcpy(constants_ + p.slot, values, sizeof(float) * count);
  return D3D_OK;
}

GfxResult GfxEffect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) {
  int i = paramIndex(parameter);
  if (i < 0 || !matrix || desc_->params[i].kind != GfxParamKind::Matrix) return D3DERR_INVALIDCALL;
  matrix_ = *matrix;
  return D3D_OK;
}

GfxResult GfxEffect::Begin(uint32_t* passes, uint32_t flags) {
  if (begun_ || lost_) return D3DERR_INVALIDCALL;
  const GfxEffectTechniqueDesc& tech = desc_->techniques[technique_];
  if (passes) *passes = static_cast<uint32_t>(tech.passes.size());
  saved_.clear();
  if (!(flags & D3DXFX_DONOTSAVESTATE)) {
    for (const GfxEffectPassDesc& pass : tech.passes)
      for (const GfxEffectStateDesc& st : pass.states) {
        bool known = std::any_of(saved_.begin(), saved_.end(), [&](const SavedState& s) {
          return s.sampler == st.sampler && s.type == st.type;
        });
        if (known) continue;
        SavedState s = {st.sampler, st.type, 0};
        if (st.sampler == kRenderState)
          device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(st.type), &s.value);
        else
          device_->GetSamplerState(st.sampler, static_cast<D3DSAMPLERSTATETYPE>(st.type), &s.value);
        saved_.push_back(s);
      }
    for (const GfxEffectParamDesc& p : desc_->params)
      if (p.kind == GfxParamKind::Texture && !savedTexture_[p.slot]) {
        device_->GetTexture(p.slot, &savedTextures_[p.slot]);
        savedTexture_[p.slot] = true;
      }
  }
  begun_ = true;
  inPass_ = false;
  return D3D_OK;
}

// Binds the textures and hands the device the pass with the current matrix and constants.
void GfxEffect::applyParameters() {
  for (const GfxEffectParamDesc& p : desc_->params)
    if (p.kind == GfxParamKind::Texture) device_->SetTexture(p.slot, textures_[p.slot]);
  GfxShaderState st;
  st.shade = desc_->techniques[technique_].passes[pass_].shade;
  st.shadeRect = desc_->techniques[technique_].passes[pass_].shadeRect;
  st.wvp = matrix_;
  std::memcpy(st.constants, constants_, sizeof st.constants);
  device_->SetShaderPass(&st);
}

GfxResult GfxEffect::BeginPass(uint32_t pass) {
  if (!begun_ || inPass_ || pass >= desc_->techniques[technique_].passes.size())
    return D3DERR_INVALIDCALL;
  pass_ = pass;
  for (const GfxEffectStateDesc& st : desc_->techniques[technique_].passes[pass].states) {
    if (st.sampler == kRenderState)
      device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(st.type), st.value);
    else
      device_->SetSamplerState(st.sampler, static_cast<D3DSAMPLERSTATETYPE>(st.type), st.value);
  }
  applyParameters();
  inPass_ = true;
  return D3D_OK;
}

GfxResult GfxEffect::CommitChanges() {
  if (!inPass_) return D3DERR_INVALIDCALL;
  applyParameters();
  return D3D_OK;
}

GfxResult GfxEffect::EndPass() {
  if (!inPass_) return D3DERR_INVALIDCALL;
  inPass_ = false;
  return D3D_OK;
}

void GfxEffect::restoreSaved() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->sampler == kRenderState)
      device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(it->type), it->value);
    else
      device_->SetSamplerState(it->sampler, static_cast<D3DSAMPLERSTATETYPE>(it->type), it->value);
  }
  saved_.clear();
  for (uint32_t i = 0; i < GFX_MAX_STAGES; i++) {
    if (!savedTexture_[i]) continue;
    device_->SetTexture(i, savedTextures_[i]);
    if (savedTextures_[i]) savedTextures_[i]->Release();
    savedTextures_[i] = nullptr;
    savedTexture_[i] = false;
  }
}

// The device leaves the programmable pass whatever the flags: its pixel function must not
// outlive the effect's Begin and End.
GfxResult GfxEffect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  device_->SetShaderPass(nullptr);
  restoreSaved();
  begun_ = inPass_ = false;
  return D3D_OK;
}

GfxResult GfxEffect::OnLostDevice() {
  lost_ = true;
  return D3D_OK;
}

GfxResult GfxEffect::OnResetDevice() {
  lost_ = false;
  return D3D_OK;
}

GfxResult GfxEffect::GetDevice(GfxDevice** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// ---- creation -------------------------------------------------------------------------------------

GfxResult D3DXCreateEffect(GfxDevice* device, const void* srcData, uint32_t srcDataLen,
                           const char* srcName, uint32_t, GfxEffect** effect, GfxBuffer** errors) {
  if (errors) *errors = nullptr;
  if (!effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  if (!device || !srcName || (srcDataLen && !srcData)) return D3DERR_INVALIDCALL;
  const char* name = baseName(srcName);
  const GfxEffectDesc* desc = nullptr;
  for (const GfxEffectDesc& d : kEffects)
    if (sameNameAnyCase(d.fileName, name)) desc = &d;
  if (!desc) {
    if (errors) {
      GfxBuffer* b = new (std::nothrow) GfxBuffer();
      if (b) {
        std::string text = std::string(name) + ": no effect of this name is built into the device";
        b->bytes_.assign(text.begin(), text.end());
        b->bytes_.push_back('\0');
        *errors = b;
      }
    }
    return E_GFX_FAIL;
  }
  GfxEffect* e = new (std::nothrow) GfxEffect();
  if (!e) return E_GFX_OUTOFMEMORY;
  device->AddRef();
  e->device_ = device;
  e->desc_ = desc;
  D3DXMatrixIdentity(&e->matrix_);
  *effect = e;
  return D3D_OK;
}
