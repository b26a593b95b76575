// The vector rasteriser of SVG frames: a frame document is drawn onto a canvas through a
// nine-slice mapping that stretches it around its layout elements, and the canvas becomes a
// 32-bit bitmap (platform/vector, the GDI+ stand-in).
//
// A rendering is SVGGdip_setTransform, SVGGdip_beginCanvas, drawing operations,
// SVGGdip_endCanvas. The mapping and the canvas are process-wide, and frames are rendered on
// the resource loader threads as well as the main thread, so one lock is held from
// SVGGdip_setTransform to SVGGdip_endCanvas: a rendering on another thread waits for the
// whole of this one. A thread that calls SVGGdip_setTransform again before ending its canvas
// starts over without waiting for itself. The drawing operations, SVGGdip_transformPoint and
// SVGGdip_mapping belong to the thread that holds the lock; the style lookup, the colour and
// path helpers and SVGGdip_pathBounds keep no state and run anywhere.
//
// Presentation values (fill, stroke, stroke-linecap, stroke-linejoin, from the attribute or the
// "style" text) keep at most 63 characters; longer ones are cut, as the style lexer cuts them.
//
// Sections: mapping and canvas; style and paint; shapes; the element walk.
#pragma once
#include <cstdint>
#include <string>

#include "render/geometry.h"
#include "svg/transform.h"

struct Array;
struct DibImage;
struct VecBrush;
struct VecPath;
struct VecPen;
struct XmlNode;

constexpr int kSVGGdipValueMax = 63;

// ---- mapping and canvas -----------------------------------------------------------------------

// The mapping with identity matrices (start-up; the module starts so as well).
void SVGGdip_initMapping();
// Takes the lock (see above), then fills the mapping: message rectangle (the stretched inner
// part), document rectangle, fixed rectangle (mapped unstretched, following the centre; one
// without area fixes nothing),
// centre point, destination rectangle and stroke scale (multiplies every pen width and the
// border sizes); builds the region matrices for the destination; base matrix identity.
void SVGGdip_setTransform(const RectF* message, const RectF* document, const RectF* fixed,
                          const D3DXVECTOR2* centre, const RectF* destination, float strokeScale);
// A copy of the current mapping (for callers that map points after the lock is gone).
void SVGGdip_mapping(NineSlice* out);
// A recording canvas of the rectangle (x, y, width, height: its picture is the integer frame
// around it). False when no canvas could be made (or no rendering was set up on this thread);
// the rendering still ends with endCanvas.
bool SVGGdip_beginCanvas(float x, float y, float width, float height);
// Ends the canvas and renders it under matrix (null: identity) into a new 32-bit bitmap
// (GdipImage_toDib); releases the lock. Null without a canvas or when the rendering fails; on a
// thread that set no rendering up, null and nothing else.
DibImage* SVGGdip_endCanvas(const Affine* matrix);
// The point through the mapping: the region of the point (the fixed rectangle first), then the
// element's base matrix.
void SVGGdip_transformPoint(const D3DXVECTOR2* in, D3DXVECTOR2* out);
// True between SVGGdip_setTransform and SVGGdip_endCanvas on the calling thread.
bool SVGGdip_renderingHere();
// Tests: ends a rendering left open on this thread, restores the identity mapping and forgets
// the boxes posted for the main thread.
void SVGGdip_resetForTests();

// ---- style and paint ------------------------------------------------------------------------------

// The value of a declaration "name: value;" in a style text: names compared without case, the
// value from the first non-blank after ':' up to the next ';' (trailing blanks kept, carriage
// returns dropped), names and values cut to 63 characters. False when the name is not
// declared or the text breaks the form (every declaration must end with ';').
bool SVGGdip_findStyleProperty(const char16_t* style, const char16_t* name, std::u16string* value);
// The non-blank attribute, else the style's declaration, else def; cut to 63 characters.
std::u16string SVGGdip_getStyle(const XmlNode* element, const char16_t* name, const char16_t* def);
// A colour text as ARGB: "none" transparent, anything that does not parse opaque black.
uint32_t SVGGdip_parseColour(const char16_t* text);
// A stop's colour from its style: after a leading "stop-color:", else the whole style text,
// black when blank.
uint32_t SVGGdip_stopColor(const XmlNode* stop);
// The fill's brush (the caller frees it): a colour, a referenced linearGradient (its points
// mapped; two stops ignore their offsets, more place their colours at them; no stop paints
// nothing), or another referenced element's own fill colour. "url(#id_N_)" looks up "#id".
// Null paints nothing.
VecBrush* SVGGdip_createFillBrush(XmlNode* element);
// The stroke's pen ("none" by default: transparent), its width the stroke-width attribute
// ("1" when blank) times the stroke scale, round caps or joins when asked for.
void SVGGdip_createStrokePen(const XmlNode* element, VecPen* out);

// ---- shapes ------------------------------------------------------------------------------------

// Path data walked into one figure (moves add nothing themselves, Z is a line back to the
// subpath's start that leaves the current point where it was, Q and T are skipped); the
// mapped form maps every point. Each segment's current point goes to the debug log. Null for
// a null list or when memory runs out.
VecPath* SVGGdip_buildMappedPath(const Array* segments);
VecPath* SVGGdip_buildPath(const Array* segments);
// Four mapped cubic arcs from the top point, clockwise.
VecPath* SVGGdip_ellipsePath(float cx, float cy, float rx, float ry);
VecPath* SVGGdip_linePath(float x1, float y1, float x2, float y2);  // mapped
// Each sets the element's total transform as the base matrix, then fills with the fill brush
// and strokes with the stroke pen (line: stroked only). Without a path (blank "d" or
// "points") nothing is drawn.
void SVGGdip_drawPath(XmlNode* element);
void SVGGdip_drawPolygon(XmlNode* element);
void SVGGdip_drawCircle(XmlNode* element);
void SVGGdip_drawEllipse(XmlNode* element);
void SVGGdip_drawLine(XmlNode* element);
// Only the outline of (x, y, width, height) with the stroke pen, in document coordinates:
// neither filled nor mapped.
void SVGGdip_drawRect(XmlNode* element);
// (x, y, x + width, y + height) of the unmapped path data; zeros (false) for blank or empty
// data.
bool SVGGdip_pathBounds(const XmlNode* element, float out[4]);

// ---- the element walk ----------------------------------------------------------------------------

// The per-element step of a frame rendering; 1 goes on with the walk. image: outside defs at
// top level (topLevel 0) or reached through a use (1), its picture (the href resolved against
// the document) is loaded as a DIB resource and released, nothing drawn; a picture that cannot
// be opened shows "open error : %s" (posted to the main thread from other threads). use: the
// referenced element's subtree walked with topLevel 1. path, circle and ellipse without an id,
// polygon, rect and line: drawn. A use that references itself or an ancestor is skipped, uses
// nest at most kSVGMaxInstanceDepth deep, and a rendering visits at most kSVGMaxDocumentNodes
// elements (0 then ends the walk).
int SVGGdip_drawElement(int topLevel, XmlNode* element);
