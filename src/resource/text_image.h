// Text image resources: TextBmp (a coverage bitmap of a text in a font of the font list) and
// TextTex (the same as a white texture whose alpha is that coverage). Not built yet: both types
// are registered with their budgets, but their loads fail, TextTex_size measures nothing and
// TextTex_text and TextTex_texture answer null.
#pragma once
#include "platform/gfx/gfx_device.h"

struct Resource;

int TextBmp_registerType();
int TextTex_registerType();
void TextTex_size(Resource* object, int* width, int* height);  // 0 x 0 until built
const char16_t* TextTex_text(Resource* object);                // null until built
IDirect3DTexture9* TextTex_texture(Resource* object);          // null until built
