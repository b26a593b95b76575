// Internal to the software device: wide (AVX2) kernels of the effects' draws, chosen at run time
// when the processor has AVX2 (GfxSimd_HasAVX2). Each computes exactly what the portable code
// it stands for computes; tests/platform/gfx_kernels_test.cpp holds them to that.
#pragma once
#include <cstdint>

// Additive blending by source alpha (SRCALPHA, ONE, ADD) of n pixels into dst: per channel
// min(d + GfxMul255(s, a), 255) with a the source's alpha, ORed with orMask; with skipZero,
// pixels of alpha 0 are left as they are (an alpha test rejected them).
void GfxSimd_BlendAddSrcAlphaAVX2(const uint32_t* src, uint32_t* dst, int n, uint32_t orMask, bool skipZero);

// Bilinear samples of n consecutive texel positions of one row, all with the weights fx (for
// the texel to the right) and fy (for the row below) in 1/256: pixel i mixes top[i], top[i + 1],
// bottom[i], bottom[i + 1] as the device's bilinear fetch does (horizontal mixes first, each
// truncating). bottom may be null when fy is 0.
void GfxSimd_MixRowAVX2(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy, int n,
                        uint32_t* out);

// out[i] = sum over the taps j in order of weights[j] x taps[j][i], per channel (0 blue .. 3
// alpha), from 0 with one float rounding for each product and each sum, then clamped to 0..255
// and rounded half up (not-a-number gives 0).
void GfxSimd_WeightedSumAVX2(const uint32_t* const* taps, const float* weights, int count, int n, uint32_t* out);

// Bilinear samples of a 32-bit texture at one texel position a pixel, x8[i] and y8[i] in 1/256
// texel (the device's bilinear fetch: horizontal mixes first, each truncating), ORed with
// orMask. Groups of 8 pixels (the last one possibly short) whose four texels lie inside the
// texture are written to out; the return value has bit g set for each group g that was not
// (its pixels need the sampler's addressing). pitch is a multiple of 4; n <= 256.
uint32_t GfxSimd_BilinearPointsAVX2(const uint8_t* texels, int32_t pitch, int32_t width, int32_t height,
                                    const int32_t* x8, const int32_t* y8, int n, uint32_t orMask, uint32_t* out);

// Texel positions in 1/256 texel of n per-pixel coordinates over a texture of w x h texels: the
// double (c x size - 0.5) x 256, 0 when not finite, clamped to +-1e9 and rounded in the current
// rounding mode (as nearbyint).
void GfxSimd_TexelPositionsAVX2(const float* u, const float* v, int n, double w, double h, int32_t* x8, int32_t* y8);

// The perspective-correct coordinates of a span: pixel i's q = q0 + dq i, its weight 1 / q (0
// where q is 0), u = float((u0 + du i) x weight) and v likewise, in double as written.
void GfxSimd_PerspectiveCoordsAVX2(double q0, double dq, double u0, double du, double v0, double dv, int n, float* u,
                                   float* v);

// The YUV effect's colour conversion (gfx_yuv.h) of the first n - n % 8 pixels: per pixel
// l = (y - 16) x luma, cb = u - 128, cr = v - 128, red l + rv cr, green l - gu cb - gv cr, blue
// l + bu cb, each operation one float rounding in that order, each channel clamped to 0..255 and
// rounded half up; alpha 255.
struct GfxYuvFactors {
  float luma, rv, gu, gv, bu;
};
void GfxSimd_YuvToRgbAVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int n, const GfxYuvFactors& k,
                          uint32_t* out);

// The horizontal bilinear mixes of one row of an L8 texture along a column table:
// out[i] = (row[at[i]] x (256 - f[i]) + row[at[i] + 1] x f[i]) >> 8, f[i] in 0..256. The row
// must be readable 4 bytes from every at[i].
void GfxSimd_MixPairsL8AVX2(const uint8_t* row, const int32_t* at, const uint16_t* f, int n, uint16_t* out);

// The vertical bilinear mixes of two such rows: out[i] = (top[i] x (256 - fy) + bottom[i] x fy) >> 8.
void GfxSimd_MixRowsL8AVX2(const uint16_t* top, const uint16_t* bottom, uint32_t fy, int n, uint8_t* out);

// The same mixes `size` (16 or 8) pixels a block for a table whose every block reads within 16
// bytes of the row: block k's pixels mix the bytes at blockAt[k] + the shuffle indices (left,
// then right: 2 x size indices from shuffles + 2 size k) with f[size k ..]. The row must be
// readable 16 bytes from every blockAt[k].
void GfxSimd_MixBlocksL8AVX2(const uint8_t* row, const int32_t* blockAt, const uint8_t* shuffles, const uint16_t* f,
                             int blocks, int size, uint16_t* out);
