// Rectangles (left, top, right, bottom) and the text form of a GUID.
#pragma once
#include <cstdint>

struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

void Rect_Swap(int* a, int* b);
void Rect_Normalize(RECT* rect);  // left <= right, top <= bottom
void Rect_Set(RECT* rect, int left, int top, int right, int bottom);  // stores and normalises
void Rect_FromRect(RECT* rect, const RECT* source);                    // copies and normalises
// Moves inner, keeping its size, so that it is centred in outer (halves rounded toward zero).
void Rect_CenterIn(const RECT* outer, RECT* inner);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits, each field up to its
// width, braces required). 1 and the GUID filled on success; 0 and the GUID zeroed otherwise.
int GuidText_parse(const char16_t* text, GUID* out);
