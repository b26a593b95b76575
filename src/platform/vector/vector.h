// The GDI+ stand-in: the vector drawing the SVG frames need (paths of lines and cubic curves,
// solid and linear-gradient brushes, pens, rectangle outlines, path bounds) recorded into
// metafiles that are replayed under a matrix into 32-bit pictures, on cairo; and what EMF files
// draw besides (figures, the winding rule, dashed pens, clips, pictures, glyph runs of a face).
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
// copy of path, brush and pen (pictures made once are shared by all their drawings), replayed
// by cairo straight into the destination under the replay matrix. (A cairo recording surface
// replays through an intermediate image of the whole picture, many times slower, and cairo
// 1.16 has no stroke one device pixel wide.) A metafile with a frame has the frame's integer
// rectangle (x and y truncated, width and height rounded up) as its picture; one without a
// frame is unbounded and its picture is the rectangle of what was drawn.
//
// Objects belong to one thread at a time; different objects may be used on different threads
// at once (cairo keeps no shared drawing state). Replaying only reads the metafile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Metafile;
struct VecCanvas;
struct VecPath;
struct VecBrush;
struct VecImage;

struct VecPen {
  uint32_t argb = 0xFF000000u;  // straight alpha
  float width = 1;              // world units; 0 draws one device pixel
  bool roundCaps = false;       // start and end caps round (else flat)
  bool roundJoins = false;      // round joins (else miter, limit 10)
  // What metafile pens add: square caps, bevel joins, the miter limit, and dashes (lengths
  // of dash and gap in turn, in world units; empty draws solid lines).
  bool squareCaps = false;
  bool bevelJoins = false;
  float miterLimit = 10;
  std::vector<float> dashes;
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
// The bytes of picture pixels the recording holds, each picture once however often it is drawn.
size_t Metafile_pictureBytes(const Metafile* metafile);

// ---- canvases -------------------------------------------------------------------------------

// The drawing context of a metafile, which must outlive it: what is drawn is recorded and
// drawn anti-aliased at replay. Null for a null metafile.
VecCanvas* VecCanvas_create(Metafile* metafile);
void VecCanvas_free(VecCanvas* canvas);  // null accepted
// Fills the path's figure (closed implicitly, even-odd) with the brush.
void VecCanvas_fillPath(VecCanvas* canvas, const VecBrush* brush, const VecPath* path);
// Strokes the path's open figure with the pen.
void VecCanvas_drawPath(VecCanvas* canvas, const VecPen* pen, const VecPath* path);
// Fills with the non-zero winding rule when winding is set, else even-odd.
void VecCanvas_fillPathRule(VecCanvas* canvas, const VecBrush* brush, const VecPath* path, bool winding);
// The clip: save pushes it, restore pops what was pushed (a restore without a save does
// nothing; the replay ends every save it began). clip narrows it to the path's figures (all
// closed; a failed or empty path leaves nothing visible).
void VecCanvas_save(VecCanvas* canvas);
void VecCanvas_restore(VecCanvas* canvas);
void VecCanvas_clip(VecCanvas* canvas, const VecPath* path, bool winding);
// A picture of width x height straight-alpha 0xAARRGGBB pixels (top row first, rows of width
// pixels), its pixel space mapped into the world by matrix (m11, m12, m21, m22, dx, dy), times
// alpha (0..1). Smooth when scaled; its edges stay sharp. Nothing for a side below 1, more than
// 2^26 pixels or a matrix that is not finite. The recording keeps a copy of the pixels.
void VecCanvas_drawImage(VecCanvas* canvas, const uint32_t* argb, int width, int height, const float matrix[6],
                         float alpha);
// The same for a picture made once (VecImage_create): every drawing of it shares its pixels.
void VecCanvas_drawPicture(VecCanvas* canvas, const VecImage* image, const float matrix[6], float alpha);

// Strokes the closed outline of the rectangle (x, y, width, height) with the pen.
void VecCanvas_drawRectangle(VecCanvas* canvas, const VecPen* pen, float x, float y, float width,
                             float height);

// ---- paths ----------------------------------------------------------------------------------

VecPath* VecPath_create();  // empty; null when memory runs out
void VecPath_free(VecPath* path);  // null accepted
void VecPath_addLine(VecPath* path, float x1, float y1, float x2, float y2);
// A cubic curve: start, first control, second control, end (x, y each).
void VecPath_addBezier(VecPath* path, const float points[8]);
// Figures: after startFigure the next segment begins a new figure instead of joining the
// last point; closeFigure closes the current figure (a stroke draws the closing line) and the
// next segment begins a new one.
void VecPath_startFigure(VecPath* path);
void VecPath_closeFigure(VecPath* path);
// Appends every figure of other, as they stand, or mapped by matrix (m11, m12, m21, m22, dx, dy).
void VecPath_append(VecPath* path, const VecPath* other);
void VecPath_appendTransformed(VecPath* path, const VecPath* other, const float matrix[6]);
bool VecPath_isEmpty(const VecPath* path);   // no segment was added
bool VecPath_isFailed(const VecPath* path);  // a coordinate was not finite
// The bounds (x, y, width, height) of the path's points on its lines and curves; zeros for an
// empty or failed path (false then).
bool VecPath_bounds(const VecPath* path, float out[4]);

// What rasterising the path costs, for callers that bound the work of a drawing: the path
// mapped by matrix (m11, m12, m21, m22, dx, dy; null: as it stands) into a picture of width x
// height, every point widened by margin (a pen's reach; 0 for a fill). A curve counts as the
// lines it is flattened into (within a tenth of a pixel) and its rows as its control polygon's,
// which it never crosses more often. Zeros for an empty or failed path.
struct VecWork {
  double area;      // pixels of the widened bounds inside the picture
  double rows;      // rows of the widened bounds inside the picture
  double edgeRows;  // rows of the picture its edges cross (the figures closed), each edge once per row
  double pieces;    // lines and flattened curve pieces, wherever they lie
  double length;    // of its figures as it stands (before the matrix), curves by their control polygons
};
VecWork VecPath_work(const VecPath* path, const float* matrix, float margin, int width, int height);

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

// ---- pictures -------------------------------------------------------------------------------

// A picture drawn any number of times without copying it: its pixels are kept once, and the
// recordings it is drawn into share them (they outlive VecImage_free for as long as a recording
// holds them). Made from width x height straight-alpha 0xAARRGGBB pixels, top row first, which
// it takes over (premultiplied where they lie); null for a side below 1, more than 2^26 pixels,
// fewer pixels than that or when memory runs out.
VecImage* VecImage_create(std::vector<uint32_t> argb, int width, int height);
void VecImage_free(VecImage* image);  // null accepted

// ---- text -----------------------------------------------------------------------------------

// A face of a font file, through FreeType: measured when a metafile is read and drawn at
// replay. Reference counted: every drawing of it holds one; one thread at a time.
struct VecFont;
VecFont* VecFont_open(const char* path, int faceIndex);  // null when FreeType cannot open it
void VecFont_release(VecFont* font);                     // null accepted
// Ascent and descent (both positive, the cell's), per unit of em size.
void VecFont_metrics(const VecFont* font, float* ascent, float* descent, float* cellHeight);
unsigned VecFont_glyph(const VecFont* font, uint32_t codepoint);  // 0 when the face lacks it
float VecFont_advance(const VecFont* font, unsigned glyph);       // per unit of em size
// The points of the glyph's outline (0 when the face lacks it), which what drawing it costs
// grows with.
int VecFont_points(const VecFont* font, unsigned glyph);

struct VecGlyph {
  unsigned index;  // glyph index in the face
  float x, y;      // the glyph's origin on the baseline, in text space
};
// Fills the outlines of the glyphs at emSize (text-space units) in argb, text space mapped into
// the world by matrix; bold thickens them by a stroke of emSize / 30. A run whose em would
// reach 32,768 pixels as replayed draws nothing (FreeType sizes no glyph that large).
void VecCanvas_drawGlyphs(VecCanvas* canvas, VecFont* font, const VecGlyph* glyphs, int count, float emSize,
                          const float matrix[6], uint32_t argb, bool bold);
