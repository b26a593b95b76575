// Pictures by name for SVG image elements and the size of a picture by name, and the wiring
// that gives the resource group the picture filters and inline tags.
//
// Image_loadByName: a name that begins with '<' (an inline tag) is loaded as it stands. Any
// other name keeps its options (from the first '@' of its file part) aside; the extension of
// what remains (after its last '.', or none) is replaced by, or given, in turn "dzi", "webm",
// "emf", "webp", "png" and "svg", and the first file that exists is loaded with the options put
// back, so a .dzi beside a .png wins whatever the document wrote. When none exists, the name
// with ".svg" and without options is loaded (and fails unless that file exists).
//
// Image_getSizeByName answers without decoding: options are ignored; a name holding '$' gives
// the width and height of its "bits,width,height"; otherwise the first reader that answers: a
// save file's thumbnail, a deep-zoom descriptor, a difference-image table or the image file's
// header (a metafile's picture size), an SVG document's svg element.
#pragma once
#include <cstdint>

struct Resource;
struct ResourceHooks;

// The loaded picture (one reference for the caller), or null.
Resource* Image_loadByName(const char16_t* name);
// True with the size; the outputs are untouched otherwise.
bool Image_getSizeByName(const char16_t* name, int* width, int* height);

// Fills the resource group's slots for the picture filters (DibFilter_apply), inline tags
// (ImageTag_load, ImageTag_getSize) and sizes by name (Image_getSizeByName).
void Picture_fillResourceHooks(ResourceHooks* hooks);
