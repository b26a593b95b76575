// Pictures by name for SVG image elements: the name's extension tried in turn as dzi, webm,
// emf, webp, png and svg, the first existing file loaded with the name's options.
//
// Not built yet: every name fails (null, with a debug line), so image elements are drawn
// without picture.
#pragma once

struct Resource;

// The loaded picture (one reference for the caller), or null.
Resource* Image_loadByName(const char16_t* name);
