// Internal to the software device: the per-span pixel pipeline (texture sampling, the texture
// stages, alpha test and blending). A draw prepares one GfxPixelPipeline from the device state;
// the rasteriser then hands it spans of up to GFX_SPAN_MAX pixels of one row with their
// interpolated attributes. Every stage runs as a loop over the whole span, chosen once per span,
// so the inner loops carry no per-pixel dispatch.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gfx_simd.h"

inline constexpr int GFX_SPAN_MAX = 256;

struct GfxSampler {
  const GfxSurfaceData* surf = nullptr;  // level 0 of the bound texture
  const GfxSurface* level = nullptr;     // the surface that holds it
  uint32_t addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
  bool linearMag = false, linearMin = false;
};

struct GfxPixelPipeline {
  int stageCount = 0;  // stages before the first with COLOROP DISABLE
  GfxStageState stage[GFX_MAX_STAGES] = {};
  bool samples[GFX_MAX_STAGES] = {};  // the stage reads its texture
  int texSet[GFX_MAX_STAGES] = {};    // which interpolated coordinate set the stage samples
  GfxSampler sampler[GFX_MAX_STAGES];
  uint32_t tfactor = 0xFFFFFFFF;
  bool alphaTest = false;
  uint32_t alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
  bool blend = false;
  uint32_t srcBlend = D3DBLEND_ONE, dstBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  bool usesDiffuse = false;  // some stage reads DIFFUSE (or CURRENT at stage 0)
  GfxSurfaceData* target = nullptr;
  bool targetOpaque = false;  // X8R8G8B8: alpha reads and writes as 0xFF
  // The span's texels go straight to source-alpha blending (the common sprite draw).
  bool directTextureBlend = false;
  uint32_t directAlphaScale = 255;  // the texture factor's alpha, scaling the texels' alpha
  // With AVX2, the span's texels modulated by one colour go straight to source-alpha blending (a
  // glyph in its text or outline colour): each channel of that colour is the span's constant
  // diffuse colour's where modulateFromDiffuse has its bits, else modulateConst's. A span with
  // per-pixel colours takes the stages.
  bool directModulateBlend = false;
  uint32_t modulateFromDiffuse = 0, modulateConst = 0xFFFFFFFF;
  // Stage i's colour, where every pixel's alpha is one constant, may go on without that alpha
  // merged into it: the next stage reads only its channels, or after the last stage the blend
  // is by source alpha and takes the alpha apart.
  bool alphaApart[GFX_MAX_STAGES] = {};
  bool alphaApartAny = false;
  // No stage samples a texture (and no pixel function stands for them): a span without per-pixel
  // colours comes out of the stages in one colour, worked out once for the span.
  bool constantStages = false;
  // The one colour of the last diffuse colour worked out (constantStages): the spans of a draw,
  // and the draws while the pipeline stands, mostly share their diffuse colour.
  mutable bool constantKnown = false;
  mutable uint32_t constantDiffuse = 0, constantColour = 0;
  // An effect's pixel function in place of the stages (then sampler[i] is the texture bound to
  // stage i, if any, and constants are the pass's); it reads coordinate set 0.
  GfxPixelShadeFn shade = nullptr;
  GfxPixelRectFn shadeRect = nullptr;  // its form over a whole rectangle, if it has one
  float constants[GFX_SHADER_CONSTANTS] = {};
};

// Whether draws take the fast paths that stand for the general pipeline where it would give the
// same pixels (on unless switched off; tests switch them off to draw the general way and
// compare). Set it between draws, on the drawing thread.
void GfxPixel_setFastPaths(bool on);
bool GfxPixel_fastPaths();

// How often each fast path has drawn on the calling thread (tests check that a case takes it).
enum class GfxFastPath {
  YuvRectangle,
  WholeRows,
  OpaqueBetweenCentres,
  TurnedOpaqueBlend,
  ConstantAlphaBlend,
  CarriedStages,
  ConstantStages,
  OneColourLine,
  Count
};
uint64_t GfxPixel_fastPathUses(GfxFastPath path);
void GfxPixel_countFastPath(GfxFastPath path, uint64_t times = 1);

// A texel index outside 0..size-1 brought back in by an addressing mode (D3DTADDRESS_*).
inline int GfxPixel_addressCoord(int i, int size, uint32_t mode) {
  if (i >= 0 && i < size) return i;
  switch (mode) {
    case D3DTADDRESS_WRAP: {
      int m = i % size;
      return m < 0 ? m + size : m;
    }
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    default:
      return i < 0 ? 0 : size - 1;
  }
}

// The stages' colours of a draw that darkens its target by them (blending ZERO, INVSRCCOLOR: the
// first pass of a rule transition) kept, span by span, for the next draw on the same thread:
// where that draw's first stages are the same stages over the same textures (unchanged since,
// and not its target), with the same coordinates and colour for a span, the span starts from the
// kept colours (the second pass reads the rule as the first did). A draw brackets its spans with
// GfxPixel_beginDraw and GfxPixel_endDraw; a clear of any target drops what was kept.
void GfxPixel_beginDraw(const GfxPixelPipeline& p);
void GfxPixel_endDraw();
void GfxPixel_dropCarried();

// Prepares the pipeline from the draw state; false (nothing can be drawn) when the state asks
// for something the device does not support, which the caller reports as D3DERR_INVALIDCALL.
bool GfxPixel_Prepare(GfxPixelPipeline* p, const GfxDrawState& s);

// The part of an affine walk over one sampler's texture that is the same for every span of a
// triangle: the filter and the step per pixel in 1/65536 texel.
struct GfxWalkSteps {
  bool known = false;   // filled in; otherwise each span works them out
  bool linear = false;
  bool bad = false;     // steps out of range or not finite: the span samples zero
  int64_t dx16 = 0, dy16 = 0;
};

// Horizontal bilinear mixes of texture rows kept through one draw: an axis-aligned scaled draw
// reads each texture row for several screen rows (as the top and as the bottom of the filter),
// and mixes it along the row the same way each time. Valid while the textures the draw reads
// stay unchanged and none of them is its target; GfxPixel_beginRowMixes hands out the calling
// thread's set emptied.
struct GfxRowMixes {
  static constexpr int kSlots = 16;
  struct Key {  // the keys apart from the mixes, so a look-up reads a few lines
    const uint8_t* row = nullptr;  // null: empty
    int32_t width = 0, x = 0, dx = 0;
    int n = 0;
    bool clampU = false;
    bool general = false;  // the walk leaves the row unclamped: the sampler's general path
    uint32_t used = 0;
  };
  Key key[kSlots];
  uint32_t clock = 0;
  alignas(32) uint32_t mix[kSlots][GFX_SPAN_MAX];
  // Whole rows mixed between texel centres at one fraction, for walks of one texel per pixel (a
  // picture drawn at its size, moved by a fraction of a texel): entry kWholeMargin + x mixes the
  // row's texels x and x + 1, as the sampler addresses them, for x from -kWholeMargin to
  // width - 2 + kWholeMargin, so every span of the row at that fraction reads its mixes in place.
  static constexpr int kWholeSlots = 8, kWholeMargin = 8;
  struct WholeKey {
    const uint8_t* row = nullptr;  // null: empty
    int32_t width = 0;
    uint32_t fx = 0, addressU = 0;
    uint32_t used = 0;
  };
  WholeKey wholeKey[kWholeSlots];
  std::vector<uint32_t> whole[kWholeSlots];
  // Two such rows mixed down at one fraction (with the missing alpha of a texture without it),
  // entry kWholeMargin + x for the same x: a row of 2 x 2 boxes, read in place by every span
  // that samples between those rows at those fractions (the two sets of the shade's blur read
  // each box row twice a pass). More slots than a span has stages, so a span's stages keep what
  // they read while the next one samples.
  static constexpr int kBoxSlots = 8;
  struct BoxKey {
    const uint8_t* top = nullptr;  // null: empty
    const uint8_t* bottom = nullptr;
    int32_t width = 0;
    uint32_t fx = 0, fy = 0, addressU = 0, orMask = 0;
    uint32_t used = 0;
  };
  BoxKey boxKey[kBoxSlots];
  std::vector<uint32_t> box[kBoxSlots];
};

GfxRowMixes* GfxPixel_beginRowMixes();

// Texture coordinates of one span for one coordinate set: either affine (value at the first
// pixel and the step per pixel, in texture units u and v) or one value per pixel.
struct GfxSpanCoords {
  // The span's texels already looked up (GfxPixel_unscaledTexels), else null.
  const uint32_t* texels = nullptr;
  bool affine = true;
  double u0 = 0, v0 = 0, du = 0, dv = 0;
  const float* u = nullptr;
  const float* v = nullptr;
  // Largest change of u and of v from one pixel to the next (texture units); more than one
  // texel per pixel selects the sampler's MINFILTER, else its MAGFILTER.
  double footU = 0, footV = 0;
  GfxWalkSteps steps;  // affine only
  GfxRowMixes* rowMixes = nullptr;  // where rows mixed along a walk are kept, if anywhere
};

struct GfxSpan {
  int x = 0, y = 0, n = 0;           // n <= GFX_SPAN_MAX
  const uint32_t* diffuse = nullptr;  // per-pixel colours, or null for diffuseConst
  uint32_t diffuseConst = 0xFFFFFFFF;
  GfxSpanCoords coords[2];
};

void GfxPixel_ShadeSpan(const GfxPixelPipeline& p, const GfxSpan& span);

// A pipeline that blends an opaque 32-bit texture (a captured frame) over its target at one
// opacity for a span of constant diffuse colour `diffuse`, through the fast paths: that opacity
// (0 .. 255); -1 for any other pipeline.
int GfxPixel_turnedOpaqueAlpha(const GfxPixelPipeline& p, uint32_t diffuse);

// A span of such a pipeline, n pixels from (x, y), walking the texture turned (steps.dy16 not 0)
// from the coordinates (u0, v0) with bilinear filtering, blended at the opacity alpha in one
// pass: the pixels GfxPixel_ShadeSpan gives. False, having drawn nothing, where a pixel's texels
// reach past the texture's edges or the walk does not fit the pass (the span then goes through
// GfxPixel_ShadeSpan).
bool GfxPixel_blendTurnedOpaque(const GfxPixelPipeline& p, double u0, double v0, const GfxWalkSteps& steps, int x,
                                int y, int n, uint32_t alpha);

// GfxPixel_blendTurnedOpaque for the spans of one triangle: what it checks of the pipeline, the
// texture and the steps, checked once (GfxPixel_prepareTurned, false where no span of the
// triangle can take the pass), and each span's own part (GfxPixel_turnedWalk, the same answer
// as GfxPixel_blendTurnedOpaque gives that span, with the walk that draws it); walks made so are
// drawn in turn by GfxPixel_drawTurned, the pixels GfxPixel_blendTurnedOpaque gives each span.
struct GfxTurnedBlend {
  const uint8_t* texels = nullptr;
  uint8_t* target = nullptr;
  int32_t pitch = 0, targetPitch = 0;
  double width = 0, height = 0;
  uint64_t xLimit = 0, yLimit = 0;  // (size - 1) x 65536: a position p + 128 below it reads inside
  int64_t dx16 = 0, dy16 = 0;
  uint32_t alpha = 0, orMask = 0;
};
bool GfxPixel_prepareTurned(const GfxPixelPipeline& p, const GfxWalkSteps& steps, uint32_t alpha, GfxTurnedBlend* b);
inline bool GfxPixel_turnedWalk(const GfxTurnedBlend& b, double u0, double v0, int x, int y, int n,
                                GfxSimdWalk* walk);
void GfxPixel_drawTurned(const GfxTurnedBlend& b, const GfxSimdWalk* walks, int count);

// Alpha test and blending of a span's n source colours into the target, as GfxPixel_ShadeSpan
// ends (for a pipeline's own pixel functions).
void GfxPixel_WriteSpan(const GfxPixelPipeline& p, const GfxSpan& span, const uint32_t* src);

// Whether writing opaque sources (alpha 255) comes down to storing them: no blending, or
// source-alpha blending, and an alpha test that passes 255.
bool GfxPixel_opaqueWritesStore(const GfxPixelPipeline& p);

// An axis-aligned rectangle of pixels, columns x0..x1 of rows y0..y1, whose attribute planes
// give coordinate set 0's u changing along a row only and v down a column only: what the
// rasteriser hands a pipeline's rectangle function (GfxPixelRectFn) in place of the rows' spans.
// Those spans cut each row into runs of GFX_SPAN_MAX pixels from x0 (the last one shorter), each
// with its coordinates at its first pixel (GfxRectSpans_start) and the steps ddx, and the
// footprints footU and footV; their colour is diffuse.
struct GfxRectSpans {
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  double planeX = 0, planeY = 0;  // where the planes take their base values
  double base[2] = {}, ddx[2] = {}, ddy[2] = {};  // u, then v
  double footU = 0, footV = 0;
  uint32_t diffuse = 0xFFFFFFFF;
};

// Set 0's coordinates at pixel (x, y), as the rasteriser works out a span's first pixel.
inline void GfxRectSpans_start(const GfxRectSpans& r, int64_t x, int64_t y, double* u0, double* v0) {
  double fx = static_cast<double>(x) - r.planeX, fy = static_cast<double>(y) - r.planeY;
  *u0 = r.base[0] + r.ddx[0] * fx + r.ddy[0] * fy;
  *v0 = r.base[1] + r.ddx[1] * fx + r.ddy[1] * fy;
}

// Shades `count` spans of n pixels starting at column x on rows y, y + 1, ..., whose texels
// (coordinate set `set`) are already looked up in `texels` (a null entry is skipped); `span`
// carries the rest of the spans' attributes. The same as one GfxPixel_ShadeSpan per row.
void GfxPixel_ShadeTexelRows(const GfxPixelPipeline& p, GfxSpan& span, int set, int y,
                             const uint32_t* const* texels, int count);

// Works out the filter and steps of the coordinates c (their du, dv and footprints) over s.
void GfxPixel_WalkSteps(const GfxSampler& s, const GfxSpanCoords& c, GfxWalkSteps* out);

// Samples n texels of a span (exposed for StretchRect-like uses and tests).
void GfxPixel_Sample(const GfxSampler& s, const GfxSpanCoords& c, int n, uint32_t* out);

// round(a x b / 255) for 8-bit a and b.
// std::llround (half away from zero) for |v| < 2^52, without the library call.
inline int64_t GfxRoundHalfAway(double v) {
  int64_t t = static_cast<int64_t>(v);  // truncates
  double f = v - static_cast<double>(t);  // exact
  // Without branches: which way a span's start rounds is not predictable.
  return t + static_cast<int64_t>(f >= 0.5) - static_cast<int64_t>(f <= -0.5);
}

// Inline: a piece's every row makes its walk here.
inline bool GfxPixel_turnedWalk(const GfxTurnedBlend& b, double u0, double v0, int x, int y, int n,
                                GfxSimdWalk* walk) {
  double tx = (u0 * b.width - 0.5) * 65536.0, ty = (v0 * b.height - 0.5) * 65536.0;
  if (!(std::fabs(tx) <= 1e15) || !(std::fabs(ty) <= 1e15)) return false;
  const int64_t x16 = GfxRoundHalfAway(tx), y16 = GfxRoundHalfAway(ty);
  const int64_t xEnd = x16 + b.dx16 * (n - 1), yEnd = y16 + b.dy16 * (n - 1);
  // The texel pair a position reads, ((p + 128) >> 8) >> 8, lies in 0 .. size - 2.
  if (static_cast<uint64_t>(x16 + 128) >= b.xLimit || static_cast<uint64_t>(xEnd + 128) >= b.xLimit ||
      static_cast<uint64_t>(y16 + 128) >= b.yLimit || static_cast<uint64_t>(yEnd + 128) >= b.yLimit)
    return false;
  walk->x = static_cast<int32_t>(x16 + 128);
  walk->y = static_cast<int32_t>(y16 + 128);
  walk->n = n;
  walk->dst = reinterpret_cast<uint32_t*>(b.target + static_cast<size_t>(y) * static_cast<size_t>(b.targetPitch)) + x;
  return true;
}

// The texels of an unscaled affine span that reads n texels of one row of a 32-bit texture in
// place (its samples on texel centres, or point sampled): a pointer into the texture, or null
// when the span is not such a span (the sampler then works it out). `steps` must be known.
// In two parts, as a rectangle's rows share their columns: the first column (-1 when the span
// is not such a span), then the row's texels from it.
inline int64_t GfxPixel_unscaledColumn(const GfxSurfaceData& t, double u0, int n, const GfxWalkSteps& steps) {
  if (t.format != D3DFMT_A8R8G8B8 || steps.bad || steps.dx16 != 65536 || steps.dy16 != 0) return -1;
  double tx = (u0 * t.width - 0.5) * 65536.0;
  if (!(std::fabs(tx) <= 1e15)) return -1;
  int64_t xr8 = (GfxRoundHalfAway(tx) + 128) >> 8;
  bool onCentres = (xr8 & 255) == 0;
  if (!onCentres && steps.linear) return -1;
  int64_t x0 = onCentres ? xr8 >> 8 : (xr8 + 128) >> 8;
  if (x0 < 0 || x0 + n > static_cast<int64_t>(t.width)) return -1;
  return x0;
}

// The texel row such a span at v0 reads in place, and where its position lies from that row's
// centre in 1/65536 texel (-128 .. 127 on the centres); false when it reads none in place.
inline bool GfxPixel_unscaledRowAt(const GfxSurfaceData& t, double v0, const GfxWalkSteps& steps, int64_t* row,
                                   int64_t* offCentre) {
  double ty = (v0 * t.height - 0.5) * 65536.0;
  if (!(std::fabs(ty) <= 1e15)) return false;
  int64_t y16 = GfxRoundHalfAway(ty);
  int64_t yr8 = (y16 + 128) >> 8;
  bool onCentres = (yr8 & 255) == 0;
  if (!onCentres && steps.linear) return false;
  int64_t y0 = onCentres ? yr8 >> 8 : (yr8 + 128) >> 8;
  if (y0 < 0 || y0 >= static_cast<int64_t>(t.height)) return false;
  *row = y0;
  *offCentre = y16 - y0 * 65536;
  return true;
}

inline const uint32_t* GfxPixel_unscaledRow(const GfxSurfaceData& t, int64_t x0, double v0, const GfxWalkSteps& steps) {
  int64_t y0 = 0, off = 0;
  if (x0 < 0 || !GfxPixel_unscaledRowAt(t, v0, steps, &y0, &off)) return nullptr;
  return reinterpret_cast<const uint32_t*>(t.row(static_cast<uint32_t>(y0))) + x0;
}

inline const uint32_t* GfxPixel_unscaledTexels(const GfxSurfaceData& t, double u0, double v0, int n,
                                               const GfxWalkSteps& steps) {
  return GfxPixel_unscaledRow(t, GfxPixel_unscaledColumn(t, u0, n, steps), v0, steps);
}

// The texels of an unscaled affine span between texel centres, bilinear filtered, that the
// sampler mixes from two rows of a 32-bit texture with one pair of weights: mixed into out, or
// null when the span is not such a span (the sampler then works it out; texels read in place
// included). `steps` must be known.
const uint32_t* GfxPixel_unscaledMix(const GfxSampler& s, double u0, double v0, int n, const GfxWalkSteps& steps,
                                     uint32_t* out);

inline uint32_t GfxMul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
