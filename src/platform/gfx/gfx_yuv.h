// Internal to the software device: the colour conversion of the YUV effect ("yuv.fx", see
// gfx_effect.h) and the effect's form over whole rectangles, which draws a movie frame shown
// unscaled or scaled row by row: each plane's texture rows mixed along the row once for all the
// screen rows that read them, then converted a row at a time.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_pixel.h"

// BT.601, limited range (Y 16..235, chroma 16..240 around 128), to opaque full-range RGB: the
// arithmetic of the effect's pixel function for one pixel, in floats, each channel rounded half
// up into 0..255.
uint32_t GfxYuv_toRgb(uint32_t y, uint32_t u, uint32_t v);

// The same for n pixels (the wide kernels where the processor has them; the same results).
void GfxYuv_toRgbRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int n, uint32_t* out);
// Its baseline form (SSE2), which it takes without AVX2.
void GfxYuv_toRgbRowSSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int n, uint32_t* out);

// The effect's rectangle function (GfxPixelRectFn): the three planes bound to stages 0 to 2
// (L8, bilinear) sampled as the sampler samples them and converted; false, having drawn nothing,
// where a plane is missing or not such a texture, or the coordinates leave the range the sampler
// walks in fixed point.
bool GfxYuv_shadeRect(const GfxPixelPipeline& pipe, const GfxRectSpans& rect);
