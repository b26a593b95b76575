// Internal to the software device: the wide (AVX2) kernels of the pixel pipeline, chosen at run
// time when the processor has AVX2. Each computes exactly what the portable code beside it in
// gfx_pixel.cpp computes; tests/platform/gfx_kernels_test.cpp holds them to that.
#pragma once
#include <atomic>
#include <cstdint>

// True when the processor runs AVX2 (checked once) and the baseline is not imposed.
namespace gfx_simd_detail {
extern std::atomic<int> g_wide;  // -1 not checked yet, else 1 when the wide kernels run
int checkWide();
}  // namespace gfx_simd_detail
inline bool GfxSimd_HasAVX2() {
  int wide = gfx_simd_detail::g_wide.load(std::memory_order_relaxed);
  return (wide < 0 ? gfx_simd_detail::checkWide() : wide) != 0;
}
// Makes the device take its baseline (SSE2 and plain) paths alone, as on a processor without
// AVX2, from the next pipeline it prepares: tests hold those paths to the same pictures.
void GfxSimd_setBaselineOnly(bool on);

// Source-alpha blending (SRCALPHA, INVSRCALPHA, ADD) of n pixels over dst: alpha 255 copies the
// source, alpha 0 leaves the destination as it is, any other alpha a writes
// round((s a + d (255 - a)) / 255) per channel; written pixels are ORed with orMask.
void GfxSimd_BlendSrcAlphaSSE2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask);
void GfxSimd_BlendSrcAlphaAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask);
// The same blend of sources first ORed with srcOr (0xFF000000 for texels without alpha) and with
// their alpha multiplied by scale (GfxMul255): a texture drawn with a constant opacity.
void GfxSimd_BlendScaledAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask, uint32_t srcOr,
                             uint32_t scale);
// The same blend of sources first ORed with srcOr and then modulated by colour (per channel
// GfxMul255): a texture drawn in a constant colour (a glyph in its text or outline colour).
void GfxSimd_BlendModulatedAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask, uint32_t srcOr,
                                uint32_t colour);
// The same blends over the rows of a rectangle, in one call: row r's sources src[r] (a null one
// skipped) over the n pixels from dst + r x pitch bytes; the scaled blend (the plain one where
// srcOr is 0 and scale 255), and the modulated one.
void GfxSimd_BlendRowsAVX2(const uint32_t* const* src, uint8_t* dst, int32_t pitch, int rows, int n, uint32_t orMask,
                           uint32_t srcOr, uint32_t scale);
void GfxSimd_BlendModulatedRowsAVX2(const uint32_t* const* src, uint8_t* dst, int32_t pitch, int rows, int n,
                                    uint32_t orMask, uint32_t srcOr, uint32_t colour);
// Per channel saturating a + b, or a - b (subtract): the ADD and SUBTRACT stage operations. Each
// operand is an array, or null for its constant on every pixel; out may be a.
void GfxSimd_AddSatAVX2(const uint32_t* a, uint32_t aConst, const uint32_t* b, uint32_t bConst, int n, bool subtract,
                        uint32_t* out);

// Per channel GfxMul255(a, b): the texture-stage modulate of n pixels. b is an array, or null for
// the colour bConst on every pixel.
void GfxSimd_ModulateAVX2(const uint32_t* a, const uint32_t* b, uint32_t bConst, int n, uint32_t* out);

// Bilinear samples of a 32-bit texture along an affine walk: pixel i reads at the texel position
// x8 = (x + dx i) >> 8, y8 = (y + dy i) >> 8 in 1/256 texel (x and y already hold the +128 of
// rounding from 1/65536 texel; every x + dx i and y + dy i of the span must fit in 32 bits). The
// four texels around (x8 >> 8, y8 >> 8) are mixed with 8-bit weights, truncating, as
// gfx_pixel.cpp's mix256 does, then ORed with orMask. A direction with clamped addressing reads
// past the edges as the clamped fetch does. Groups of 8 pixels (the last one possibly short)
// whose texels lie inside the texture, or are clamped into it, are written to out; the return
// value has bit g set for each group g (pixels 8g .. 8g + 7) that was not written and needs the
// addressing modes of the general path. n <= 256.
uint32_t GfxSimd_BilinearAVX2(const uint8_t* texels, int32_t pitch, int32_t width, int32_t height,
                              int32_t x, int32_t y, int32_t dx, int32_t dy, int n, bool clampU,
                              bool clampV, uint32_t orMask, uint32_t* out);

// GfxSimd_BilinearAVX2's samples of an opaque texture (orMask 0xFF000000) blended straight over
// the n pixels of dst at one opacity, as GfxSimd_BlendScaledAVX2 with srcOr 0xFF000000 and that
// scale blends them: a captured frame drawn turned or scaled while it fades. Every pixel's four
// texels must lie inside the texture (no addressing mode applies) and every position of the
// walk must fit in 32 bits. Writes only the n pixels.
void GfxSimd_BilinearBlendOpaqueAVX2(const uint8_t* texels, int32_t pitch, int32_t x, int32_t y, int32_t dx, int32_t dy,
                                     int n, uint32_t alpha, uint32_t orMask, uint32_t* dst);
// The same for several walks of one texture at one step (dx, dy) and opacity, drawn in turn
// (the rows of a piece): each walk's n pixels of dst from (x, y), as
// GfxSimd_BilinearBlendOpaqueAVX2 draws them.
struct GfxSimdWalk {
  int32_t x, y;
  int n;
  uint32_t* dst;
};
void GfxSimd_BilinearBlendOpaqueWalksAVX2(const uint8_t* texels, int32_t pitch, int32_t dx, int32_t dy, uint32_t alpha,
                                          uint32_t orMask, const GfxSimdWalk* walks, int count);

// The two halves of GfxSimd_BilinearAVX2 for a walk along one texture row (dy = 0), so a
// scaled draw can mix each texture row once for all the screen rows that read it:
// - the horizontal mixes of n pixels reading row `row` (width texels) at x + dx i, one 8-bit
//   value per channel (mix256 of the pair); the return value has bit g set for each group of 8
//   pixels left unwritten because it reads outside the row and clampU is off;
// - the vertical mixes of two such rows, top and bottom, with the weight fy (0 .. 256), ORed
//   with orMask.
// Mixing the results of the first with the second gives exactly GfxSimd_BilinearAVX2's pixels.
uint32_t GfxSimd_BilinearRowAVX2(const uint8_t* row, int32_t width, int32_t x, int32_t dx, int n, bool clampU,
                                 uint32_t* out);
void GfxSimd_MixRowsAVX2(const uint32_t* top, const uint32_t* bottom, uint32_t fy, int n, uint32_t orMask,
                         uint32_t* out);

// Per channel round((a x w + b x (255 - w)) / 255) (GfxMul255's rounding), with each channel of w
// the weight of that channel: the LERP stage operation. Each operand is an array, or null for
// its constant on every pixel.
void GfxSimd_LerpAVX2(const uint32_t* a, uint32_t aConst, const uint32_t* b, uint32_t bConst, const uint32_t* w,
                      uint32_t wConst, int n, uint32_t* out);

// The blends of the rule transitions' two passes, ORing written pixels with orMask: the target
// darkened by the source (ZERO, INVSRCCOLOR: per channel GfxMul255(d, 255 - s)), and the source
// added (ONE, ONE: per channel min(d + s, 255)).
void GfxSimd_DarkenAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask);
void GfxSimd_AddIntoAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask);

// The colours of n pixels with the alphas of others: (colour & 0x00FFFFFF) | (alpha &
// 0xFF000000), alpha an array or null for alphaConst; out may be either array.
void GfxSimd_MergeAlphaAVX2(const uint32_t* colour, const uint32_t* alpha, uint32_t alphaConst, int n, uint32_t* out);

// The alpha test of n sources as a range: source i passes where lo <= its alpha <= hi, or
// outside that where `outside`. Bit i of passes[i / 32] is set for each that passes; returns
// whether any, and *all whether all, did.
bool GfxSimd_AlphaRangeAVX2(const uint32_t* src, int n, int32_t lo, int32_t hi, bool outside, uint32_t* passes,
                            bool* all);

// out[i] = in[i] | bits for n pixels (out may be in).
void GfxSimd_OrPixelsAVX2(const uint32_t* in, uint32_t* out, int n, uint32_t bits);
