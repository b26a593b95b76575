// Inline picture tags: a picture name that begins with '<' is one tag, read by the scenario's
// tag parser (AdvServices::parseTag; without it every tag gives null and no size).
//   <slice9 width='W' height='H' xlink:href='FRAME.svg' m:filter='FILTER' transform='...'>
//     the frame document stretched to W x H (SVGDocument_renderStretched) under the transform,
//     then the filter text applied when it is not blank (DibFilter_apply);
//   <image xlink:href='PICTURE.emf' transform='...'>
//     the metafile drawn under the transform (GdipImage_loadMetafileXform); its size is the
//     picture's under the transform (GdipImage_loadFileXform). Another extension gives nothing.
// The href is used as it stands (not resolved against anything). Tags are read on the resource
// loader threads as well as the main thread.
#pragma once

struct DibImage;

// A new 32-bit bitmap, or null (no '<', no parser, a parse failure, another tag, a frame that
// does not render, a filter that fails).
DibImage* ImageTag_load(const char16_t* text);
// The size without rendering: a slice9's width and height truncated, an emf image's picture size
// under its transform. False for everything else.
bool ImageTag_getSize(const char16_t* text, int* width, int* height);
