// Pictures by name for SVG image elements: the name's extension tried in turn as dzi, webm,
// emf, webp, png and svg, the first existing file loaded with the name's options.
//
// Not built yet: every name fails (null or false, with a debug line), so image elements are
// drawn without picture and picture pages are not made.
#pragma once
#include <cstdint>

struct Resource;

// The loaded picture (one reference for the caller), or null.
Resource* Image_loadByName(const char16_t* name);
// The picture's size in pixels; false when it has none.
bool Image_getSizeByName(const char16_t* name, int32_t* width, int32_t* height);
