// Enhanced metafiles (EMF), with the EMF+ records that GDI+ embeds in their comments, read into
// a vector recording (platform/vector) that GdipImage_toDib replays into a bitmap.
//
// The picture is the header's frame (0.01 mm) in the reference device's pixels, its top-left
// corner at (0, 0); a header without a usable frame gives its bounds instead. Records draw
// through the device context's state: mapping mode, window and viewport, world transform,
// saved states, pens, brushes, fonts, text colour and alignment, fill mode, clip rectangles,
// regions and paths. Drawn are lines, polylines, polygons, poly-polygons, Bezier curves (32- and
// 16-bit points), rectangles, rounded rectangles, ellipses, arcs, chords, pies, paths (filled,
// stroked, clipped), pixels, text (ExtTextOut, faces found as the GDI stand-in finds them),
// bitmaps (StretchDIBits, SetDIBitsToDevice, BitBlt, StretchBlt, AlphaBlend; 1 to 32 bits per
// pixel, uncompressed or with bit fields) and filled regions. Hatched and pattern brushes fill
// with their colour (a pattern with its picture's mean colour); raster operations other than a
// copy draw the source where it would change the destination (white dropped by an AND, black by
// an OR). When the file holds EMF+ records, they draw and the GDI records stand aside except
// after an EMF+ GetDC, as GDI+ plays them: shapes, paths, rectangles, polygons, lines, ellipses,
// Bezier curves, solid and linear-gradient brushes, pens, the world and page transforms,
// saved states and containers, clip rectangles and paths, uncompressed bitmaps, and strings
// on one line placed by their string format's alignments.
//
// A damaged file (a header that is not an EMF's, a record whose size runs past the end or
// breaks the four-byte steps, a record too short for what it declares, no end-of-file record)
// gives no recording and the reason. Work is bounded: the picture has at most 2^26 pixels and
// sides of at most kVecMaxSide, coordinates are held within a few million pixels, and the
// drawings may cost the replay at most kEmfMaxWork (the rest of a file past it is left out,
// and the reason says so).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Metafile;

// The work a file's drawings may cost, in pixels of a plain fill as the picture will be drawn:
// each fill, stroke, bitmap and text pays for the pixels of its bounds within the picture (a
// bitmap's eight times), the rows its edges cross, the lines its paths, curves and dashes are
// cut into, the clip paths that cut it, and a share of its own; decoded bitmaps pay for their
// pixels, and a recording holds bitmaps of at most 2^26 pixels in all. A budget of 2^31 keeps
// any file to about a second of drawing and lets a busy picture (thousands of shapes, many of
// them outlined, with text) through whole.
constexpr double kEmfMaxWork = 2147483648.0;

struct EmfHeader {
  int32_t bounds[4];       // left, top, right, bottom (device pixels)
  int32_t frame[4];        // the same in 0.01 mm
  uint32_t bytes;          // the file's size as the header gives it
  uint32_t records;
  uint16_t handles;        // object table size
  int32_t device[2];       // the reference device in pixels
  int32_t millimeters[2];  // and in millimetres
};

// True when data begins with an EMF header (type 1, " EMF" at byte 40, a size of 88 or more).
bool Emf_parseHeader(const uint8_t* data, size_t size, EmfHeader* header);
// The picture's rectangle in device pixels (x, y, width, height); false when it has no size.
bool Emf_pictureRect(const EmfHeader& header, int rect[4]);
// The recording of the file, or null with the reason in *error (a recording the budget cut short
// comes with its reason too). matrix is the one it will be replayed under (m11, m12, m21, m22,
// dx, dy; null: the identity), so that the budget counts the pixels of that replay.
Metafile* Emf_read(const uint8_t* data, size_t size, std::string* error, const float* matrix = nullptr);
