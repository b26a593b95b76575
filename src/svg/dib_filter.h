// The picture filter chain: one filter text applied to a bitmap gives a new bitmap. A picture
// name "name@filter@filter..." runs them from left to right, each on the result of the name
// before it (the DIB type splits the name and calls DibFilter_apply through ResourceHooks).
//
// A filter text is a command word, a blank and its arguments. The command word is the text up
// to the first blank (space or tab); it has at most 31 characters (a longer one is an unknown
// command). The commands:
//   col COLOUR [PERCENT]   tint toward the colour's luminance ramp (percent 100 when absent)
//   blur SIGMA             gaussian blur
//   inv [PERCENT]          inversion (percent 100 when absent); the word in any letter case
//   noise [PERCENT]        noise from the engine's generator (percent 100 when absent)
//   size WIDTH HEIGHT      box-averaged rescale into a new bitmap of the same depth
//   font                   white glyph picture with alpha from green
//   colorkey               the top-left pixel's colour keyed out
//   mask                   alpha mask from luminance
//   trim X Y WIDTH HEIGHT  the rectangle cut out (parts outside the bitmap stay zero)
// "col", "blur", "noise", "size" and "trim" match as written; "font", "colorkey" and "mask"
// must be the whole text, in any letter case. Anything else logs "DIB fiter error '%s'" and
// gives null, which fails the whole picture name.
//
// Percentages are clamped to 0..100 and become a strength s = percent x 255 / 100, so a
// channel never leaves 0..255. A "col" colour is '#' with three hexadecimal digits (each digit
// is the channel's value itself, 0..15), '#' with six (red, green and blue bytes), or a colour
// keyword in any case; any other text tints toward black.
//
// Pixels are in the bitmap's stored order blue, green, red, alpha; the source bitmap is never
// changed. Nothing here keeps state, so the loader threads filter at the same time (noise
// draws from the engine's one generator, which has its own lock).
#pragma once
#include <cstdint>

struct DibImage;

// A new bitmap, or null (unknown command, unsupported depth, refused size, no memory).
DibImage* DibFilter_apply(const DibImage* image, const char16_t* filter);

// The filters. strength: 0..255; colour: 0x00BBGGRR (red in the low byte).
// 24 and 32 bits: each channel c + (ramp[Y] - c) x strength / 255 with the pixel's luminance Y;
// other depths: an unchanged copy.
DibImage* DibFilter_tint(const DibImage* image, uint32_t colour, int strength);
// 24 and 32 bits blurred; other depths, and a sigma the blur refuses, an unchanged copy.
DibImage* DibFilter_blur(const DibImage* image, float sigma);
// c + strength x (255 - 2c) / 255: the pixels at 24 and 32 bits, the palette at 2, 4 and 8.
DibImage* DibFilter_invert(const DibImage* image, int strength);
// Always 32 bits: 8-, 24- and 32-bit sources with noise, others the zero-filled bitmap.
DibImage* DibFilter_noise(const DibImage* image, int strength);
// Null for a size DibImage_create refuses.
DibImage* DibFilter_resize(const DibImage* image, int width, int height);
// 32-bit white with alpha = green (8, 24 and 32 bits), else null.
DibImage* DibFilter_font(const DibImage* image);
// 32 bits with the key colour transparent (8, 24 and 32 bits), else null.
DibImage* DibFilter_colorKey(const DibImage* image);
// 8 bits: 24-bit grey of the luminance; 24 and 32 bits: 32-bit white with alpha from it.
DibImage* DibFilter_mask(const DibImage* image);
// The rectangle (x, y, x + width, y + height); null when it is empty or out of range.
DibImage* DibFilter_trim(const DibImage* image, int x, int y, int width, int height);
