// Colour keywords (the 143 names of HTML/SVG) and HLS colour conversion.
#pragma once
#include <cstdint>

// Index of a colour keyword (any letter case), -1 when it is not one.
int ColorName_Find(const char16_t* name);
// The keyword's colour as 0x00BBGGRR (red in the low byte); 0 for an index outside the table.
uint32_t ColorName_Value(int index);
int ColorName_Count();
const char16_t* ColorName_Name(int index);  // null outside the table

// Hue in degrees, luminance and saturation 0..1; red, green and blue 0..1.
float Color_RgbToHlsF(float r, float g, float b, float* luminance, float* saturation);
void Color_HlsToRgbF(float hue, float luminance, float saturation, float* r, float* g, float* b);
float Color_HueComponent(float h, float m1, float m2);
// Byte forms: hls bytes are hue (0..255 over 360 degrees), luminance, saturation; rgb bytes
// are red, green, blue. Conversions to bytes truncate (and clamp to 0..255).
void Color_HlsFromBytes(const uint8_t* bytes, float* h, float* l, float* s);
void Color_HlsToBytes(uint8_t* bytes, float h, float l, float s);
void Color_RgbToHls(uint8_t* hls, const uint8_t* rgb);
void Color_HlsToRgb(uint8_t* rgb, const uint8_t* hls);
