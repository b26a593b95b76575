// The vector rasteriser of SVG frames. Sections: state, mapping and canvas; style and paint;
// shapes. The element walk is in svg_gdip_walk.cpp.
#include "svg/svg_gdip.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "base/array.h"
#include "base/dib_image.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/vector/vector.h"
#include "svg/color_value.h"
#include "svg/gdip.h"
#include "svg/spline.h"
#include "svg/svg_gdip_internal.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"

// ---- state, mapping and canvas ------------------------------------------------------------------

namespace {

// One instance serves the whole process, so renderings run one at a time. setTransform fills it,
// beginCanvas opens the recording, the draw functions use mapping and canvas, and endCanvas
// produces the image and lets the next thread in.
struct Rasteriser {
  std::mutex lock;                     // held from setTransform to endCanvas
  // Atomic because ownedHere reads it without the lock. A thread that does not hold the lock sees
  // no owner or someone else's id, but never its own.
  std::atomic<std::thread::id> owner;  // the thread holding it, none otherwise
  NineSlice mapping;
  Metafile* metafile = nullptr;  // the canvas's recording
  VecCanvas* canvas = nullptr;
  int visits = 0;                // elements the walk visited in this rendering
  int useDepth = 0;              // uses being walked
};

void identityMapping(NineSlice* m) {
  *m = NineSlice{};
  m->scale = 1;
  D3DXMatrixIdentity(&m->base);
  for (D3DXMATRIX& r : m->region) D3DXMatrixIdentity(&r);
}

Rasteriser& rasteriser() {
  // Initialisation of a local static runs once even when several threads arrive together, so
  // nobody sees the mapping before it is set to identity.
  static Rasteriser* r = [] {
    auto* made = new Rasteriser;  // never destroyed: loader threads may render during exit
    identityMapping(&made->mapping);
    return made;
  }();
  return *r;
}

bool ownedHere() { return rasteriser().owner == std::this_thread::get_id(); }

// The canvas was created on the metafile and therefore goes first. Clearing both pointers makes
// repeated calls harmless, which matters because setTransform and beginCanvas call this whether or
// not a canvas is open.
void closeCanvas() {
  Rasteriser& r = rasteriser();
  VecCanvas_free(r.canvas);
  r.canvas = nullptr;
  Metafile_free(r.metafile);
  r.metafile = nullptr;
}

void release() {
  Rasteriser& r = rasteriser();
  if (!ownedHere()) return;
  // The owner is cleared while the lock is still held. Done after the unlock, it could wipe out
  // the id the next thread had just stored.
  r.owner = std::thread::id();
  r.lock.unlock();
}

}  // namespace

// Takes the lock itself and the mutex is not recursive, so a thread in the middle of a rendering
// must not call this.
void SVGGdip_initMapping() {
  std::lock_guard<std::mutex> guard(rasteriser().lock);
  identityMapping(&rasteriser().mapping);
}

// Starts a rendering and returns with the lock held, waiting first for any other thread to finish.
// Each rendering must reach SVGGdip_endCanvas, or other threads stay blocked here.
void SVGGdip_setTransform(const RectF* message, const RectF* document, const RectF* fixed,
                          const D3DXVECTOR2* centre, const RectF* destination, float strokeScale) {
  Rasteriser& r = rasteriser();
  // A second call on the owning thread restarts its rendering under the lock it already has;
  // locking again would deadlock.
  if (!ownedHere()) {
    r.lock.lock();
    r.owner = std::this_thread::get_id();
  }
  // Drops a canvas left from a rendering that was set up again before it ended, and the counters
  // below start afresh with it.
  closeCanvas();
  r.visits = 0;
  r.useDepth = 0;
  NineSlice& m = r.mapping;
  identityMapping(&m);
  m.inner = *message;
  m.outer = *document;
  m.reserved[0] = destination->left, m.reserved[1] = destination->top;
  m.reserved[2] = destination->right, m.reserved[3] = destination->bottom;
  m.anchor = *centre;
  // A fixed rectangle without area (a frame without a "fixed" element gives zeros) fixes no
  // point: the zero rectangle would otherwise catch the document's origin.
  bool empty = !(fixed->right > fixed->left && fixed->bottom > fixed->top);
  // With right at -1 and left at 0 no coordinate can lie between the two, so the empty case
  // matches nothing.
  m.passRect = empty ? RectF{0, 0, -1, -1} : *fixed;
  m.scale = strokeScale;
  // Comes last because the build works on the mapping whose rectangles, anchor and scale were just
  // filled in.
  NineSlice_build(&m, destination);
}

void SVGGdip_mapping(NineSlice* out) { *out = rasteriser().mapping; }

// Needs SVGGdip_setTransform on the same thread first. When creation fails the lock stays held;
// SVGGdip_endCanvas then returns null and gives it up.
bool SVGGdip_beginCanvas(float x, float y, float width, float height) {
  if (!ownedHere()) {
    DebugLog(u"! SVGGdip_beginCanvas: no rendering was set up on this thread\n");
    return false;
  }
  closeCanvas();
  const float frame[4] = {x, y, width, height};
  Rasteriser& r = rasteriser();
  r.metafile = Metafile_create(frame);
  r.canvas = VecCanvas_create(r.metafile);
  if (r.canvas) return true;
  DebugLog(u"! SVGGdip_beginCanvas: no canvas of %f x %f\n", double(width), double(height));
  closeCanvas();
  return false;
}

// Converts the recording into an image and ends the rendering. The lock is released even when
// there is no recording or the conversion gives null, so after this call a new setTransform is
// needed before drawing again.
DibImage* SVGGdip_endCanvas(const Affine* matrix) {
  if (!ownedHere()) return nullptr;  // another thread's canvas is not this one's to end
  Rasteriser& r = rasteriser();
  VecCanvas_free(r.canvas);
  r.canvas = nullptr;
  DibImage* image = nullptr;
  if (r.metafile) image = GdipImage_toDib(r.metafile, matrix ? matrix->m : nullptr);
  closeCanvas();
  release();
  return image;
}

// The result depends on the matrix setBaseMatrix last stored in the shared mapping, so a point is
// mapped for the element being drawn at that moment.
void SVGGdip_transformPoint(const D3DXVECTOR2* in, D3DXVECTOR2* out) {
  NineSlice_mapPoint(&rasteriser().mapping, out, in);
}

bool SVGGdip_renderingHere() { return ownedHere(); }

void SVGGdip_resetForTests() {
  // The lock has to be given up before SVGGdip_initMapping, which takes it again.
  if (ownedHere()) {
    closeCanvas();
    release();
  }
  SVGGdip_initMapping();
  svggdip::ForgetPostedBoxes();
}

// Null outside the span from a successful beginCanvas to endCanvas; drawing code has to check.
VecCanvas* svggdip::Canvas() { return rasteriser().canvas; }

// Counts before comparing, so visit number kSVGMaxDocumentNodes still passes and the next one
// fails. setTransform sets the count back to zero.
bool svggdip::CountVisit() { return ++rasteriser().visits <= kSVGMaxDocumentNodes; }

// Handed out by reference so that the caller can raise and lower the depth in place.
int& svggdip::UseDepth() { return rasteriser().useDepth; }

// ---- style and paint --------------------------------------------------------------------------------

namespace {

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(char16_t c) { return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'; }
// Carriage return is absent because the lexer drops it separately, even in the middle of a name or
// value.
bool isSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// The style lexer: blanks separate tokens, carriage returns are skipped everywhere.
struct StyleLexer {
  // Current position in a zero-terminated text that must outlive the lexer. A method that returns
  // false may still have moved it past blanks.
  const char16_t* p;

  void skipBlanks() {
    while (*p == u'\r' || isSeparator(*p)) ++p;
  }
  // Reads a name (cut to 63 characters); false when none starts here.
  bool name(std::u16string* out) {
    skipBlanks();
    if (!isLetter(*p) && *p != u'_') return false;
    out->clear();
    // Characters beyond the limit are consumed but not stored, so the lexer still stops at the
    // true end of the name. A carriage return inside is dropped: "fi", a return and "ll" read as
    // "fill".
    for (; isNameChar(*p) || *p == u'\r'; ++p)
      if (*p != u'\r' && out->size() < size_t(kSVGGdipValueMax)) out->push_back(*p);
    return true;
  }
  bool punct(char16_t c) {
    skipBlanks();
    if (*p != c) return false;
    ++p;
    return true;
  }
  // From the first non-blank to the next ';' (consumed); false when the text ends first.
  bool value(std::u16string* out) {
    skipBlanks();
    out->clear();
    // Only leading blanks are removed. In "fill: red ;" the value is "red " with its trailing
    // blank.
    for (; *p && *p != u';'; ++p)
      if (*p != u'\r' && out->size() < size_t(kSVGGdipValueMax)) out->push_back(*p);
    if (*p != u';') return false;
    ++p;
    return true;
  }
};

// Null becomes empty text. The limit is the one the lexer applies, so attributes, style values and
// defaults have the same maximum length.
std::u16string cut(const char16_t* text) {
  std::u16string value(text ? text : u"");
  if (value.size() > size_t(kSVGGdipValueMax)) value.resize(size_t(kSVGGdipValueMax));
  return value;
}

// "url(#id_N_)" looks up "#id": a value inside url() that ends in '_', digits and '_' loses
// that suffix.
std::u16string withoutIdSuffix(const std::u16string& fill) {
  // For "url(#g_12_)" of 11 units, the 5 units from index 4 are "#g_12". The last underscore is
  // followed by digits only, so the result is "url(#g)". The length test keeps the subtraction of
  // 6 from wrapping around.
  if (fill.size() < 6 || U16_NICmp(fill.c_str(), u"url(", 4) != 0 || fill.compare(fill.size() - 2, 2, u"_)") != 0)
    return fill;
  std::u16string inside = fill.substr(4, fill.size() - 6);  // without "url(" and "_)"
  size_t underscore = inside.rfind(u'_');
  // At least one digit is required: "url(#a__)" leaves "#a_" with nothing after the underscore and
  // is returned unchanged.
  if (underscore == std::u16string::npos || underscore + 1 == inside.size()) return fill;
  for (size_t i = underscore + 1; i < inside.size(); ++i)
    if (inside[i] < u'0' || inside[i] > u'9') return fill;
  return u"url(" + inside.substr(0, underscore) + u")";
}

D3DXVECTOR2 mapped(float x, float y) {
  D3DXVECTOR2 in{x, y}, out;
  SVGGdip_transformPoint(&in, &out);
  return out;
}

// The end points go through the mapping of the element being filled, so they match its mapped
// path. Colours and offsets are added in pairs and stay equally long.
VecBrush* gradientBrush(XmlNode* gradient) {
  D3DXVECTOR2 a = mapped(SVGAttr_getLength(gradient, u"x1", u"0"), SVGAttr_getLength(gradient, u"y1", u"0"));
  D3DXVECTOR2 b = mapped(SVGAttr_getLength(gradient, u"x2", u"0"), SVGAttr_getLength(gradient, u"y2", u"0"));
  std::vector<uint32_t> colours;
  std::vector<float> offsets;
  for (XmlNode* child : gradient->children) {
    if (U16_ICmp(XmlNode_name(child), u"stop") != 0) continue;
    offsets.push_back(SVGAttr_getFloat(child, u"offset", 0));
    colours.push_back(SVGGdip_stopColor(child));
  }
  // Without stops there is nothing to paint, as in SVG.
  if (colours.empty()) return nullptr;
  // A single stop is both front and back, giving one even colour. Up to two stops the brush is
  // complete with its end colours; from three on the blend adds those in between.
  VecBrush* brush = VecBrush_createLinear(a.x, a.y, b.x, b.y, colours.front(), colours.back());
  if (brush && colours.size() > 2) VecBrush_setPresetBlend(brush, colours.data(), offsets.data(), int(colours.size()));
  return brush;
}

}  // namespace

// Returns the first declaration of the name and leaves value untouched when there is none. The
// scan ends at the first malformed declaration: in "fill:red;stroke:blue" fill is found, but
// stroke is not, since its value lacks the closing semicolon.
bool SVGGdip_findStyleProperty(const char16_t* style, const char16_t* name, std::u16string* value) {
  if (!style || !name) return false;
  StyleLexer lexer{style};
  std::u16string declared, text;
  for (;;) {
    lexer.skipBlanks();
    if (!*lexer.p) return false;
    if (!lexer.name(&declared) || !lexer.punct(u':') || !lexer.value(&text)) return false;
    if (U16_ICmp(declared.c_str(), name) == 0) {
      *value = text;
      return true;
    }
  }
}

// A non-blank attribute wins over the style text, and the default applies only when both are
// silent. A blank attribute counts as absent.
std::u16string SVGGdip_getStyle(const XmlNode* element, const char16_t* name, const char16_t* def) {
  const char16_t* attribute = XmlNode_getAttr(element, name);
  if (!WStr_IsBlank(attribute)) return cut(attribute);
  std::u16string value;
  if (SVGGdip_findStyleProperty(XmlNode_getAttr(element, u"style"), name, &value)) return value;
  return cut(def);
}

uint32_t SVGGdip_parseColour(const char16_t* text) {
  uint32_t argb = COLOR_DEFAULT_ARGB;
  Color_parse(text, &argb);  // keeps opaque black for everything but a colour and "none"
  return argb;
}

uint32_t SVGGdip_stopColor(const XmlNode* stop) {
  const char16_t* style = XmlNode_getAttr(stop, u"style");
  constexpr char16_t kPrefix[] = u"stop-color:";
  // sizeof counts the terminator too: 12 units less one give the 11 characters of the prefix.
  constexpr size_t kPrefixLength = sizeof(kPrefix) / sizeof(char16_t) - 1;
  // The prefix must open the style text in exactly this spelling. "stop-color:red" hands "red" to
  // the parser; a style without the prefix is tried as a colour in full.
  if (std::u16string_view(style).substr(0, kPrefixLength) == kPrefix) return SVGGdip_parseColour(style + kPrefixLength);
  return SVGGdip_parseColour(WStr_IsBlank(style) ? u"black" : style);
}

// Tries the fill as a reference first. Text that finds no element is parsed as a colour, a
// linearGradient gives a gradient brush, and any other element lends its own fill or black. The
// caller frees the brush, which is null for a gradient without stops.
VecBrush* SVGGdip_createFillBrush(XmlNode* element) {
  std::u16string fill = withoutIdSuffix(SVGGdip_getStyle(element, u"fill", u"black"));
  XmlNode* referenced = XmlNode_findByUrl(element, fill.c_str());
  if (!referenced) return VecBrush_createSolid(SVGGdip_parseColour(fill.c_str()));
  if (U16_ICmp(XmlNode_name(referenced), u"linearGradient") == 0) return gradientBrush(referenced);
  const char16_t* own = XmlNode_getAttr(referenced, u"fill");
  return VecBrush_createSolid(SVGGdip_parseColour(WStr_IsBlank(own) ? u"black" : own));
}

void SVGGdip_createStrokePen(const XmlNode* element, VecPen* out) {
  *out = VecPen{};
  out->argb = SVGGdip_parseColour(SVGGdip_getStyle(element, u"stroke", u"none").c_str());
  // Path points are mapped before they reach the canvas, but a width is not a point, so it gets
  // the stroke scale here.
  out->width = SVGAttr_getLength(element, u"stroke-width", u"1") * rasteriser().mapping.scale;
  out->roundCaps = U16_ICmp(SVGGdip_getStyle(element, u"stroke-linecap", u"").c_str(), u"round") == 0;
  out->roundJoins = U16_ICmp(SVGGdip_getStyle(element, u"stroke-linejoin", u"").c_str(), u"round") == 0;
}

// ---- shapes ---------------------------------------------------------------------------------------

namespace {

// Follows the current point in document units and maps points only as they are added to the path.
// Relative segments therefore add to unmapped coordinates and both variants share the same
// arithmetic.
VecPath* buildPath(const Array* segments, bool map) {
  if (!segments) return nullptr;
  VecPath* path = VecPath_create();
  if (!path) return nullptr;
  auto point = [map](float x, float y) { return map ? mapped(x, y) : D3DXVECTOR2{x, y}; };
  float cx = 0, cy = 0, sx = 0, sy = 0, rx = 0, ry = 0;  // current, subpath start, reflection
  uint32_t previous = 0;
  // Adds the line without moving the current point. Each case moves it afterwards, since relative
  // ends are worked out from the old position.
  auto line = [&](float x, float y) {
    D3DXVECTOR2 a = point(cx, cy), b = point(x, y);
    VecPath_addLine(path, a.x, a.y, b.x, b.y);
  };
  auto curve = [&](float x1, float y1, float x2, float y2, float x, float y) {
    D3DXVECTOR2 p0 = point(cx, cy), p1 = point(x1, y1), p2 = point(x2, y2), p3 = point(x, y);
    const float points[8] = {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y};
    VecPath_addBezier(path, points);
    // Mirrors the second control point about the end for a following smooth segment: an end at 10
    // with the control at 8 gives 12.
    rx = 2 * x - x2, ry = 2 * y - y2;
    cx = x, cy = y;
  };
  for (int i = 0; i < Array_Count(segments); ++i) {
    const PathSegment* s = PathSegmentList_get(segments, i);
    const float* v = s->v;
    switch (s->kind) {
      case PATHSEG_M: cx = sx = v[0], cy = sy = v[1]; break;
      case PATHSEG_m: cx += v[0], cy += v[1]; break;
      case PATHSEG_L: line(v[0], v[1]), cx = v[0], cy = v[1]; break;
      case PATHSEG_l: line(cx + v[0], cy + v[1]), cx += v[0], cy += v[1]; break;
      case PATHSEG_H: line(v[0], cy), cx = v[0]; break;
      case PATHSEG_h: line(cx + v[0], cy), cx += v[0]; break;
      case PATHSEG_V: line(cx, v[0]), cy = v[0]; break;
      case PATHSEG_v: line(cx, cy + v[0]), cy += v[0]; break;
      case PATHSEG_C: curve(v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case PATHSEG_c: curve(cx + v[0], cy + v[1], cx + v[2], cy + v[3], cx + v[4], cy + v[5]); break;
      case PATHSEG_S:
      case PATHSEG_s: {
        // The mirrored point is valid only directly after another cubic. After a line or move, the
        // first control point is the current point instead.
        bool smooth = previous == PATHSEG_C || previous == PATHSEG_c || previous == PATHSEG_S || previous == PATHSEG_s;
        float ox = s->kind == PATHSEG_s ? cx : 0, oy = s->kind == PATHSEG_s ? cy : 0;
        curve(smooth ? rx : cx, smooth ? ry : cy, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        break;
      }
      case PATHSEG_CLOSE: line(sx, sy); break;  // the current point stays
      default: break;  // Q, q, T, t: not drawn
    }
    // Recorded for every kind, drawn or not, so a smooth segment looks only at its immediate
    // predecessor.
    previous = s->kind;
    DebugLog(u"%f %f\n", double(cx), double(cy));
  }
  return path;
}

// Draws the path (freed here) with the element's fill and stroke; base matrix already set.
void fillAndStroke(XmlNode* element, VecPath* path, bool fill) {
  VecCanvas* canvas = svggdip::Canvas();
  // Either can be null, with no canvas open or no path data. The path is freed below in that case
  // too, so callers hand it over unconditionally.
  if (canvas && path) {
    VecPen pen;
    SVGGdip_createStrokePen(element, &pen);
    if (fill) {
      VecBrush* brush = SVGGdip_createFillBrush(element);
      VecCanvas_fillPath(canvas, brush, path);
      VecBrush_free(brush);
    }
    // The stroke comes after the fill so that it lies on top of it.
    VecCanvas_drawPath(canvas, &pen, path);
  }
  VecPath_free(path);
}

// Must run before the element's path is built, because path building maps its points through the
// matrix stored here.
void setBaseMatrix(const XmlNode* element) {
  Affine total;
  SVGNode_totalTransform(element, &total);
  D3DXMATRIX m;
  Affine_toMatrix4(&m, &total);
  NineSlice_setMatrix(&rasteriser().mapping, &m);
}

// The mapped path of path data parsed by parse; null for blank data.
VecPath* parsedPath(const char16_t* data, bool (*parse)(Array*, const char16_t*)) {
  if (WStr_IsBlank(data)) return nullptr;
  Array* segments = PathSegmentList_new();
  if (!segments) return nullptr;
  parse(segments, data);  // what was read before an error is drawn
  // The path receives its own coordinates point by point, so the segment list can be freed right
  // after.
  VecPath* path = SVGGdip_buildMappedPath(segments);
  PathSegmentList_free(segments);
  return path;
}

float length(const XmlNode* element, const char16_t* name) { return SVGAttr_getLength(element, name, u"0"); }

// Circles and ellipses meet here. The matrix is set in its own statement first, since
// SVGGdip_ellipsePath maps points while it is being evaluated as an argument.
void drawEllipseOf(XmlNode* element, float rx, float ry) {
  setBaseMatrix(element);
  fillAndStroke(element, SVGGdip_ellipsePath(length(element, u"cx"), length(element, u"cy"), rx, ry), true);
}

}  // namespace

VecPath* SVGGdip_buildMappedPath(const Array* segments) { return buildPath(segments, true); }
VecPath* SVGGdip_buildPath(const Array* segments) { return buildPath(segments, false); }

VecPath* SVGGdip_ellipsePath(float cx, float cy, float rx, float ry) {
  VecPath* path = VecPath_create();
  if (!path) return nullptr;
  // About 0.5523, the usual control distance for a cubic that approximates a quarter circle. For a
  // unit circle at the origin the first arc leaves (0, -1) with its control point at (0.5523, -1).
  const float k = float(4 * (std::sqrt(2.0) - 1) / 3);
  const float arcs[4][6] = {
      {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy},
      {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry},
      {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy},
      {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry},
  };
  D3DXVECTOR2 from = mapped(cx, cy - ry);
  // The arcs run from the top through right, bottom and left back to the top. Carrying the mapped
  // end over as the next start makes neighbours meet in the same coordinates.
  for (const float* a : arcs) {
    D3DXVECTOR2 c1 = mapped(a[0], a[1]), c2 = mapped(a[2], a[3]), to = mapped(a[4], a[5]);
    const float points[8] = {from.x, from.y, c1.x, c1.y, c2.x, c2.y, to.x, to.y};
    VecPath_addBezier(path, points);
    from = to;
  }
  return path;
}

VecPath* SVGGdip_linePath(float x1, float y1, float x2, float y2) {
  VecPath* path = VecPath_create();
  if (!path) return nullptr;
  D3DXVECTOR2 a = mapped(x1, y1), b = mapped(x2, y2);
  VecPath_addLine(path, a.x, a.y, b.x, b.y);
  return path;
}

void SVGGdip_drawPath(XmlNode* element) {
  setBaseMatrix(element);
  fillAndStroke(element, parsedPath(XmlNode_getAttr(element, u"d"), Spline_parsePath), true);
}

// Differs from SVGGdip_drawPath only in the attribute it reads and the parser it passes on.
void SVGGdip_drawPolygon(XmlNode* element) {
  setBaseMatrix(element);
  fillAndStroke(element, parsedPath(XmlNode_getAttr(element, u"points"), Spline_parsePoints), true);
}

void SVGGdip_drawCircle(XmlNode* element) {
  float r = length(element, u"r");
  drawEllipseOf(element, r, r);
}

void SVGGdip_drawEllipse(XmlNode* element) { drawEllipseOf(element, length(element, u"rx"), length(element, u"ry")); }

void SVGGdip_drawLine(XmlNode* element) {
  setBaseMatrix(element);
  VecPath* line = SVGGdip_linePath(length(element, u"x1"), length(element, u"y1"), length(element, u"x2"), length(element, u"y2"));
  // A single line encloses no area, so no fill brush is made for it.
  fillAndStroke(element, line, false);
}

void SVGGdip_drawRect(XmlNode* element) {
  setBaseMatrix(element);
  VecCanvas* canvas = svggdip::Canvas();
  if (!canvas) return;
  VecPen pen;
  SVGGdip_createStrokePen(element, &pen);
  VecCanvas_drawRectangle(canvas, &pen, length(element, u"x"), length(element, u"y"), length(element, u"width"),
                          length(element, u"height"));
}

bool SVGGdip_pathBounds(const XmlNode* element, float out[4]) {
  // Zeroed first, so every false return leaves an empty box instead of old values.
  out[0] = out[1] = out[2] = out[3] = 0;
  const char16_t* data = XmlNode_getAttr(element, u"d");
  if (WStr_IsBlank(data)) return false;
  Array* segments = PathSegmentList_new();
  if (!segments) return false;
  Spline_parsePath(segments, data);
  // Uses the unmapped builder, so the box is in the coordinates of the path data and no rendering
  // has to be set up.
  VecPath* path = SVGGdip_buildPath(segments);
  PathSegmentList_free(segments);
  float box[4];
  bool ok = VecPath_bounds(path, box);
  VecPath_free(path);
  if (!ok) return false;
  // The box holds a corner and a size, while out holds two corners: {10, 20, 30, 40} becomes {10,
  // 20, 40, 60}.
  out[0] = box[0], out[1] = box[1], out[2] = box[0] + box[2], out[3] = box[1] + box[3];
  return true;
}
