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
