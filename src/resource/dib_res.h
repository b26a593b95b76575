// DIB resources and opening images by name.
//
// The DIB type caches CPU-side pictures by name (compared without case): an image file, a
// "diff.csv" composite, a save file's thumbnail, a "$bits,width,height" blank, a filtered copy
// of another DIB resource ("name@filter text", through the SVG group's filters), or inline
// image markup (names beginning with "<", through the SVG group). Everything read from a file,
// a composite or a thumbnail becomes 32 bits; blanks keep their depth. Released DIBs are
// parked within the type's budget (64,000,000 bytes) and come back without decoding again.
//
// ImageRes_open is the one entry that turns an image name into the right resource: a motion
// model, a tiled metafile picture or a texture, preferring a WebP file next to the named one.
//
// This system has no GDI+: metafiles cannot be rendered, so their loads fail with a debug line;
// their size is still read from the EMF header.
#pragma once
#include "base/dib_image.h"
#include "base/rect.h"
#include "platform/gfx/gfx_device.h"

struct Resource;

// The data of a DIB object.
struct DibResData {
  DibImage* image;  // first field: the payload of Resource_data
  DibView view;     // with its row pointers
};

int DibRes_registerType();
Resource* DibRes_open(const char16_t* name);  // loaded, or null
DibResData* DIB_LoadImage(const char16_t* name);

// A composite when a "diff.csv" applies (a table named by a ".csv" name, or "diff.csv" in the
// name's folder), else the image file.
DibImage* DiffImage_load(const char16_t* name);
// The composite's size from the table's first row, else the image file's header size.
int DiffImage_size(const char16_t* name, int* width, int* height);

// Metafiles (no renderer here: null with a debug line).
DibImage* GdipImage_loadMetafile(const char16_t* path, const float* matrix);
DibImage* GdipImage_loadMetafileXform(const char16_t* path, float m11, float m12, float m21,
                                      float m22, float dx, float dy);
// 1 with the bounds' size (under the matrix m11, m12, m21, m22, dx, dy when given, rounded up)
// when the file is an EMF metafile, else 0 and the outputs untouched.
int Emf_getSize(const char16_t* path, const float* matrix, int* width, int* height);
int Emf_getSizeXform(const char16_t* path, float m11, float m12, float m21, float m22, float dx,
                     float dy, int* width, int* height);

// The resource for an image name, never loaded here.
Resource* ImageRes_open(const char16_t* name);
Resource* ImageRes_load(const char16_t* name);  // opened and loaded, or null
// 1 with the size for DIB (loaded), TEXTURE and TextTex objects; 0 and the outputs untouched
// for other types.
int ImageRes_size(Resource* object, int* width, int* height);
int ImageRes_rect(Resource* object, RECT* rect);
// The texture of a TEXTURE or TextTex object, loading it (waiting); else null.
IDirect3DTexture9* ImageRes_texture(Resource* object);
