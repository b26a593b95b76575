// The GDI+ stand-in: the vector drawing the SVG frames need (paths of lines and cubic curves,
// solid and linear-gradient brushes, pens, rectangle outlines, path bounds) recorded into
// metafiles that are replayed under a matrix into 32-bit pictures, on cairo.
//
// What follows GDI+ (and differs from cairo's own habits):
// - A path is one open figure. Every added segment starts at the figure's last point: when
//   the segment's start lies elsewhere, a joining line is added first. Nothing closes the
//   figure; filling closes it implicitly, stroking does not.
// - Fills use the alternate (even-odd) rule. Pens have flat caps and miter joins with a miter
//   limit of 10 unless round caps or joins are asked for; a pen of width 0 draws lines one
//   device pixel wide whatever the replay matrix does.
// - Linear gradients repeat beyond their two points (tile wrap). Without a preset blend the
//   first colour sits on the first point and the second on the second; a preset blend places
//   its colours at its positions along that line, the end colours holding before the first
//   position and after the last. A gradient whose two points coincide fails, so a fill with it
//   draws nothing.
// - Pixel centres lie on integer coordinates: the replay shifts by half a pixel, so a one-pixel
//   line on y = 5 covers exactly the pixel row 5.
// - A failed part draws nothing and leaves the rest alone: a path, brush or pen given a point,
//   width or colour position that is not a finite number is failed, and a fill or stroke with it
//   is skipped (cairo would otherwise put the whole replay into an error state).
//
// A metafile is a recording: the list of fills and strokes drawn into it, each with its own
// copy of path, brush and pen, replayed by cairo straight into the destination under the
// replay matrix. (A cairo recording surface replays through an intermediate image of the whole
// picture, many times slower, and cairo 1.16 has no stroke one device pixel wide.) A metafile
// with a frame has the frame's integer rectangle (x and y truncated, width and height rounded
// up) as its picture; one without a frame is unbounded and its picture is the rectangle of
// what was drawn.
//
// Objects belong to one thread at a time; different objects may be used on different threads
// at once (cairo keeps no shared drawing state). Replaying only reads the metafile.
#pragma once
#include <cstdint>
#include <vector>

struct Metafile;
struct VecCanvas;
struct VecPath;
struct VecBrush;

struct VecPen {
  uint32_t argb = 0xFF000000u;  // straight alpha
  float width = 1;              // world units; 0 draws one device pixel
  bool roundCaps = false;       // start and end caps round (else flat)
  bool roundJoins = false;      // round joins (else miter, limit 10)
};

// Largest side of a replayed picture (cairo's image surfaces stop at 32767).
constexpr int kVecMaxSide = 32767;

// ---- metafiles ------------------------------------------------------------------------------

// frame: x, y, width, height, or null for an unbounded recording. Null when the frame is not
// finite, its rounded width or height is below 1 or above kVecMaxSide, or memory runs out.
Metafile* Metafile_create(const float* frame);
void Metafile_free(Metafile* metafile);  // null accepted
// The picture's rectangle: the integer frame, or the integer rectangle around what was drawn
// into an unbounded metafile (false when nothing was).
bool Metafile_bounds(const Metafile* metafile, int* x, int* y, int* width, int* height);
// The size of the picture replayed under matrix (m11, m12, m21, m22, dx, dy acting on row
// vectors; null is the identity): the point (width, height) of its rectangle under the matrix,
// each coordinate rounded up. False when the matrix is not finite or a side is not within
// 1..kVecMaxSide.
bool Metafile_renderSize(const Metafile* metafile, const float* matrix, int* width, int* height);
// Replays the picture under matrix, anti-aliased, into pixels: the size Metafile_renderSize
// gives, rows of stride bytes (at least 4 x width), the top row first or, with bottomUp, last;
// the buffer must hold zeros. The rectangle's top-left corner goes to (0, 0) before the matrix
// applies; what lies outside it is cut only by the picture's edges. Pixels come out as
// straight-alpha 0xAARRGGBB. False (the buffer untouched) when the size is refused.
bool Metafile_renderInto(const Metafile* metafile, const float* matrix, uint8_t* pixels, int stride, bool bottomUp);

// ---- canvases -------------------------------------------------------------------------------

// The drawing context of a metafile, which must outlive it: what is drawn is recorded and
// drawn anti-aliased at replay. Null for a null metafile.
VecCanvas* VecCanvas_create(Metafile* metafile);
void VecCanvas_free(VecCanvas* canvas);  // null accepted
// Fills the path's figure (closed implicitly, even-odd) with the brush.
void VecCanvas_fillPath(VecCanvas* canvas, const VecBrush* brush, const VecPath* path);
// Strokes the path's open figure with the pen.
void VecCanvas_drawPath(VecCanvas* canvas, const VecPen* pen, const VecPath* path);
// Strokes the closed outline of the rectangle (x, y, width, height) with the pen.
void VecCanvas_drawRectangle(VecCanvas* canvas, const VecPen* pen, float x, float y, float width,
                             float height);

// ---- paths ----------------------------------------------------------------------------------

VecPath* VecPath_create();  // empty; null when memory runs out
void VecPath_free(VecPath* path);  // null accepted
void VecPath_addLine(VecPath* path, float x1, float y1, float x2, float y2);
// A cubic curve: start, first control, second control, end (x, y each).
void VecPath_addBezier(VecPath* path, const float points[8]);
bool VecPath_isEmpty(const VecPath* path);   // no segment was added
bool VecPath_isFailed(const VecPath* path);  // a coordinate was not finite
// The bounds (x, y, width, height) of the path's points on its lines and curves; zeros for an
// empty or failed path (false then).
bool VecPath_bounds(const VecPath* path, float out[4]);

// ---- brushes --------------------------------------------------------------------------------

VecBrush* VecBrush_createSolid(uint32_t argb);
// From (x1, y1) in colour1 to (x2, y2) in colour2, tiled beyond. Failed (drawing nothing) when
// a coordinate is not finite or the points coincide.
VecBrush* VecBrush_createLinear(float x1, float y1, float x2, float y2, uint32_t colour1,
                                uint32_t colour2);
// Replaces the two colours by count colours at positions (0 the first point, 1 the second).
// Ignored for solid brushes and for count below 2; a position that is not finite fails the
// brush.
void VecBrush_setPresetBlend(VecBrush* brush, const uint32_t* colours, const float* positions,
                             int count);
void VecBrush_free(VecBrush* brush);  // null accepted
