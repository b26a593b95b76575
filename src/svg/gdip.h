// The GDI+ services of the engine on the vector stand-in (platform/vector): start-up and
// shut-down. The rendering of a recorded metafile into a bitmap (GdipImage_toDib) belongs to the
// DIB resources.
#pragma once
#include "resource/dib_res.h"

// Called by start-up and shut-down. cairo needs neither; start-up resets the frame
// rasteriser's mapping to identity (SVGGdip_initMapping).
void Gdip_startup();
void Gdip_shutdown();
