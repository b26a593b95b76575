// The GDI+ services of the engine on the vector stand-in (platform/vector): start-up and
// shut-down, and the rendering of a recorded metafile into a bitmap.
#pragma once

struct DibImage;
struct Metafile;

// Called by start-up and shut-down. cairo needs neither; start-up resets the frame
// rasteriser's mapping to identity (SVGGdip_initMapping).
void Gdip_startup();
void Gdip_shutdown();

// The metafile rendered under matrix (m11, m12, m21, m22, dx, dy; null: identity) into a new
// 32-bit bitmap: its size is the picture's width and height under the matrix, each rounded up;
// rows stored bottom-up with straight alpha; then the transparent pixels take the mean colour
// of the others (DibImage_fillTransparent), so that filtering at the edges does not darken.
// Null for a picture without size or a size the bitmap refuses.
DibImage* GdipImage_toDib(const Metafile* metafile, const float* matrix);
