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
// Metafiles (".emf", EMF and EMF+) are read through CStreamIO into a vector recording
// (resource/emf_reader.h) and drawn into 32-bit pictures by the vector stand-in of GDI+; a name
// whose extension is "emf" loads as that picture. A damaged metafile gives no picture and a
// debug line.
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
// The composite's size from the table's first row, else the image file's header size (for a
// ".emf" name, the metafile picture's size).
int DiffImage_size(const char16_t* name, int* width, int* height);

struct Metafile;

// The metafile rendered under matrix (m11, m12, m21, m22, dx, dy; null: identity) into a new
// 32-bit bitmap: its size is the picture's width and height under the matrix, each rounded up;
// rows stored bottom-up with straight alpha; then the transparent pixels take the mean colour
// of the others (DibImage_fillTransparent), so that filtering at the edges does not darken.
// Null for a picture without size, or larger than kDibMaxPixels.
DibImage* GdipImage_toDib(const Metafile* metafile, const float* matrix);
// The EMF file (stream class "FILE") drawn under the matrix: a 32-bit picture, or null with a
// debug line when it cannot be opened, read or drawn.
DibImage* GdipImage_loadMetafile(const char16_t* path, const float* matrix);
DibImage* GdipImage_loadMetafileXform(const char16_t* path, float m11, float m12, float m21,
                                      float m22, float dx, float dy);
// The size of that picture without drawing it (its frame, as GdipImage_loadMetafile draws it,
// under the matrix, rounded up); false when the file is no EMF whose picture has a size.
bool GdipImage_loadFileXform(const char16_t* path, float m11, float m12, float m21, float m22,
                             float dx, float dy, int* width, int* height);
// 1 with the header bounds' size (under the matrix m11, m12, m21, m22, dx, dy when given, rounded up)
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
