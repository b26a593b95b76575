// Enhanced metafiles into vector recordings: the GDI records and the reading. Sections: the
// device context; the work budget; shapes; clipping; bitmaps; text; the GDI records; reading.
// The EMF+ records are in emf_plus.cpp, the player shared by both in emf_player.h.
#include "resource/emf_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/vector/vector.h"
#include "resource/emf_player.h"

namespace emf {

// ---- the device context --------------------------------------------------------------------------

namespace {

// A pen of a GDI pen style (line style, end caps, joins), width (logical; 0: one pixel) and
// COLORREF.
Object penObject(uint32_t style, double width, uint32_t colorref) {
  // The style packs three choices: the line style in bits 0 to 3, the caps in bits 8 to 11 and the
  // joins in bits 12 to 15. For example, 0x1201 is a dashed pen with flat caps and bevel joins.
  // When no cap or join flag is set, strokeWithPen uses round ones.
  Object o;
  o.kind = OBJ_PEN;
  o.pen.style = int(style & 0xF);
  o.pen.null = o.pen.style == PS_NULL;
  o.pen.width = width;
  o.pen.argb = argbOf(colorref);
  o.pen.squareCaps = (style & 0xF00) == 0x100, o.pen.flatCaps = (style & 0xF00) == 0x200;
  o.pen.bevelJoins = (style & 0xF000) == 0x1000, o.pen.miterJoins = (style & 0xF000) == 0x2000;
  return o;
}

// The GDI stock objects (SelectObject of 0x80000000 | index).
Object stockObject(uint32_t index) {
  Object o;
  // Indexes 0 to 4 are the brushes from white through three greys to black.
  static const uint32_t greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (index <= 4) {
    o.kind = OBJ_BRUSH;
    o.brush.argb = argbOf(greys[index]);
  } else if (index == 5) {
    o.kind = OBJ_BRUSH;
    o.brush.null = true;
  } else if (index == 6 || index == 7) {
    o.kind = OBJ_PEN;
    o.pen.argb = index == 6 ? 0xFFFFFFFFu : 0xFF000000u;
  } else if (index == 8) {
    o.kind = OBJ_PEN;
    o.pen.null = true;
  } else if ((index >= 10 && index <= 14) || index == 16 || index == 17) {
    o.kind = OBJ_FONT;
    // The stock fonts handled here share one size; a negative height is the em itself, as
    // textRecord reads it.
    o.font.height = -12;
  } else if (index == 18) {
    // 18 and 19 keep the colours a new Object starts with.
    o.kind = OBJ_BRUSH;
  } else if (index == 19) {
    o.kind = OBJ_PEN;
  } else {
    // This kind matches none of the cases in EMR_SELECTOBJECT, so selecting it changes nothing.
    o.kind = OBJ_OTHER;
  }
  return o;
}

}  // namespace

Affine Player::pageTransform() const {
  double sx = 1, sy = 1;
  // In the fixed modes y points up, hence the negative sy. A unit is the given part of a
  // millimeter: 0.1 mm for MM_LOMETRIC, and 1/1440 inch for MM_TWIPS.
  auto fixed = [&](double mm) { sx = pxPerMmX_ * mm, sy = -pxPerMmY_ * mm; };
  switch (dc_.mapMode) {
    case MM_LOMETRIC: fixed(0.1); break;
    case MM_HIMETRIC: fixed(0.01); break;
    case MM_LOENGLISH: fixed(0.254); break;
    case MM_HIENGLISH: fixed(0.0254); break;
    case MM_TWIPS: fixed(25.4 / 1440); break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: {
      // A zero window extent gives a scale of 1 instead of a division by zero.
      sx = dc_.wExtX != 0 ? dc_.vExtX / dc_.wExtX : 1;
      sy = dc_.wExtY != 0 ? dc_.vExtY / dc_.wExtY : 1;
      if (dc_.mapMode == MM_ISOTROPIC) {
        // Both axes take the smaller scale but keep their own direction: sx = 2 and sy = -0.5
        // become 0.5 and -0.5.
        double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx), sy = std::copysign(m, sy);
      }
      break;
    }
    default: break;
  }
  Affine t = scaling(sx, sy);
  // Places the window's origin on the viewport's: with wOrgX = 100, vOrgX = 10 and sx = 0.5, e is
  // 10 - 50 = -40, so x = 100 lands on 10.
  t.e = dc_.vOrgX - dc_.wOrgX * sx;
  t.f = dc_.vOrgY - dc_.wOrgY * sy;
  return t;
}

// ---- the work budget -------------------------------------------------------------------------------

// cairo cuts a drawing by every clip path in effect: their lines, and their edges within the
// drawing's rows.
double Player::clipShare(double rows) const {
  // The clips' edges cost no more than they have in total, nor more than their pieces could have
  // within the drawing's rows: 10 pieces with 500 edge rows against a drawing of 20 rows count as
  // min(500, 210) = 210.
  return clip_.pieces * kPieceWork + std::min(clip_.rows, clip_.pieces * (rows + 1)) * kFillRowWork;
}

double Player::fillWork(const VecPath* path) const {
  // Measured with no reach beyond the path, since a fill stays inside it. The cost adds a fixed
  // share per drawing, the area, the pieces, the rows their edges cross and the share of the
  // clips.
  VecWork w = measure(path, 0);
  return kDrawingWork + w.area + w.pieces * kPieceWork + w.edgeRows * kFillRowWork + clipShare(w.rows);
}

double Player::strokeWork(const VecPath* path, const VecPen& pen) const {
  // The outline reaches half the width from the path, a miter's length at joins.
  double reach = pen.width > 0 ? pen.width / 2 * drawnScale_ : 0.5;
  // A miter may reach miterLimit times half the width. The clamp keeps a huge limit in the file
  // from swelling the estimate and a tiny one from falling below the factor used for other joins.
  if (!pen.roundJoins && !pen.bevelJoins) reach *= std::clamp(double(pen.miterLimit), 1.5, 10.0);
  else reach *= 1.5;
  VecWork w = measure(path, reach);
  // The outlines of crossing strokes are sorted row by row: the more edges share a row, the
  // more each costs.
  double crowd = w.rows > 0 ? w.edgeRows / w.rows : 0;
  // With 3000 edge rows over 100 rows the crowd is 30, and 30 / kStrokeCrowding is added to the
  // price of each edge row.
  double rowWork = w.edgeRows * (kStrokeRowWork + crowd / kStrokeCrowding);
  double work = kDrawingWork + w.area + w.pieces * kPieceWork + rowWork + clipShare(w.rows);
  double period = 0;
  // Only finite, positive dashes count towards the period, so an odd value cannot make it negative
  // or undefined.
  for (float d : pen.dashes) period += std::isfinite(d) && d > 0 ? d : 0;
  if (period > 0) {
    // A pen of width 0 dashes in drawn pixels, any other in the world's units.
    double length = pen.width > 0 ? w.length : w.length * drawnScale_;
    // A length of 1000 with dashes 3, 1 has 250 periods of two entries, so 500 dashes are charged.
    work += length / period * double(pen.dashes.size()) * kDashWork;
  }
  return work;
}

// A bitmap drawn into the figure placed (picture space).
double Player::pictureWork(const VecPath* placed) const {
  // The reach of 1 allows for a margin round the bitmap's edges.
  VecWork w = measure(placed, 1);
  return kDrawingWork + w.area * kPictureAreaWork + w.pieces * kPieceWork + clipShare(w.rows);
}

// The outlines of glyphs of em size (picture pixels) with points in all, bold ones stroked too.
double Player::outlinesWork(double points, double em, bool bold) const {
  // The rows are capped by the drawn height, so a huge em does not cost more rows than the picture
  // has.
  double rows = std::min(em * drawnScale_, double(drawnHeight_)) + 1;
  return (bold ? 2 : 1) * points * (kGlyphPointWork + rows * kGlyphPointRowWork);
}

// A run of glyphs filling the box (picture space).
double Player::runWork(const VecPath* box) const {
  VecWork w = measure(box, 0);
  return kDrawingWork + w.area + clipShare(w.rows);
}

void Player::save() {
  // clipSaved_ mirrors the canvas's own stack, so that the cost of the clips in effect comes back
  // together with the clips. Calling VecCanvas_save directly would put the two out of step.
  VecCanvas_save(canvas_);
  clipSaved_.push_back(clip_);
}

void Player::restore() {
  if (clipSaved_.empty()) return;  // as the canvas does
  VecCanvas_restore(canvas_);
  clip_ = clipSaved_.back();
  clipSaved_.pop_back();
}

void Player::clip(const VecPath* path, bool winding) {
  VecWork w = measure(path, 0);
  // The cost of the clips only adds up here and falls again in restore(). The budget is not asked:
  // the callers do that before they save.
  clip_.pieces += w.pieces, clip_.rows += w.edgeRows;
  VecCanvas_clip(canvas_, path, winding);
}

// ---- shapes ----------------------------------------------------------------------------------------

void Player::fill(const VecPath* path, uint32_t argb, bool winding) {
  // The path must already be in the picture's space, as for the other fill and stroke methods
  // here. When the budget refuses, nothing is drawn.
  if (!afford(fillWork(path))) return;
  BrushPtr brush(VecBrush_createSolid(argb));
  VecCanvas_fillPathRule(canvas_, brush.get(), path, winding);
}

void Player::strokeWithPen(const VecPath* path) {
  const Pen& p = dc_.pen;
  if (p.null || p.style == PS_NULL) return;
  VecPen pen;
  pen.argb = p.argb;
  double scale = widthScale(logicalToPicture());
  double w = p.width * scale;
  // A width of 0 stays 0, the thinnest line, while a real width below one is raised to it: 3 units
  // at a scale of 0.1 would be 0.3 and are drawn as 1.
  pen.width = p.width <= 0 || w < 1 ? (p.width <= 0 ? 0.0f : 1.0f) : float(std::min(w, kCoordLimit));
  // Round caps and joins apply unless the style asked for others; when miterJoins is set, neither
  // join flag is raised and the miter limit takes effect.
  pen.roundCaps = !p.squareCaps && !p.flatCaps;
  pen.squareCaps = p.squareCaps;
  pen.roundJoins = !p.bevelJoins && !p.miterJoins;
  pen.bevelJoins = p.bevelJoins;
  pen.miterLimit = dc_.miterLimit;
  // Dashes grow with the pen but have at least one pixel as their unit: PS_DASH gives 12 and 4 at
  // width 4, and 3 and 1 at width 0.
  double unit = std::max(1.0, double(pen.width));
  switch (p.style & 0xF) {
    case PS_DASH: pen.dashes = {float(unit * 3), float(unit)}; break;
    case PS_DOT: pen.dashes = {float(unit), float(unit)}; break;
    case PS_DASHDOT: pen.dashes = {float(unit * 3), float(unit), float(unit), float(unit)}; break;
    case PS_DASHDOTDOT: pen.dashes = {float(unit * 3), float(unit), float(unit), float(unit), float(unit), float(unit)}; break;
    case PS_USERSTYLE:
      // A pen with a width has its own dashes in logical units, which need scaling; those of a pen
      // of width 0 are used as they are.
      for (float d : p.userDashes) pen.dashes.push_back(float(d * (p.width > 0 ? scale : 1)));
      break;
    case PS_ALTERNATE: pen.dashes = {1, 1}; break;
    default: break;
  }
  if (pen.dashes.size() % 2) pen.dashes.insert(pen.dashes.end(), pen.dashes.begin(), pen.dashes.end());
  if (afford(strokeWork(path, pen))) VecCanvas_drawPath(canvas_, &pen, path);
}

// A closed shape: into the open path bracket, or filled with the brush and outlined by the pen.
void Player::shape(PathPtr path, bool filled) {
  if (!path) return;
  // Between EMR_BEGINPATH and EMR_ENDPATH nothing is drawn. The figure is collected for a later
  // fill, stroke or clip record.
  if (inBracket_) {
    VecPath_append(bracket_.get(), path.get());
    return;
  }
  // Asked only after the bracket, so a path is still collected while GDI records are not to draw.
  if (!gdiDraws()) return;
  // The fill goes first so that the outline lies on top of it.
  if (filled) fillWithBrush(path.get());
  strokeWithPen(path.get());
}

void Player::addPolyline(VecPath* path, const std::vector<double>& pts, bool close, const Affine& m) {
  // A single point makes no line, so nothing is added, not even an empty figure.
  if (pts.size() < 4) return;
  VecPath_startFigure(path);
  float x0, y0;
  point(m, pts[0], pts[1], &x0, &y0);
  // The list holds x and y in turn, and i + 1 < size leaves out a last value without its partner.
  for (size_t i = 2; i + 1 < pts.size(); i += 2) {
    float x1, y1;
    point(m, pts[i], pts[i + 1], &x1, &y1);
    VecPath_addLine(path, x0, y0, x1, y1);
    x0 = x1, y0 = y1;
  }
  if (close) VecPath_closeFigure(path);
}

// pts: a start point and then three points per curve.
void Player::addBeziers(VecPath* path, const std::vector<double>& pts, const Affine& m) {
  // Eight values are the least that make a curve: the start and three more points.
  if (pts.size() < 8) return;
  float q[8];
  point(m, pts[0], pts[1], &q[0], &q[1]);
  // Seven points, 14 values, give two curves, at i = 2 and i = 8. Points left over that do not
  // complete a curve are dropped.
  for (size_t i = 2; i + 5 < pts.size(); i += 6) {
    for (int k = 0; k < 3; ++k) point(m, pts[i + 2 * k], pts[i + 2 * k + 1], &q[2 + 2 * k], &q[3 + 2 * k]);
    VecPath_addBezier(path, q);
    // The end of one curve is the start of the next.
    q[0] = q[6], q[1] = q[7];
  }
}

// An arc of the ellipse (cx, cy, rx, ry) from angle a0 through the signed sweep, as Beziers of at
// most a quarter turn each.
void arcBeziers(VecPath* path, double cx, double cy, double rx, double ry, double a0, double sweep, const Affine& m,
                const Player* self, bool joinStart,
                void (Player::*pointFn)(const Affine&, double, double, float*, float*) const) {
  // The small subtraction keeps rounding from adding a part, so a full turn gives exactly 4. The
  // minimum of 1 keeps the division below valid for a sweep of zero.
  int parts = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  double step = sweep / parts;
  // The distance of the control points along the tangents, in radii: 4/3 * tan(pi / 8) = 0.5523
  // for a quarter turn. It takes the sign of the step, so the same formulas serve sweeps in both
  // directions.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < parts; ++i) {
    double b = a + step;
    // The start and end lie on the ellipse, and the control points on the tangents there, so
    // neighbouring parts meet smoothly.
    double p[8] = {cx + rx * std::cos(a),
                   cy + ry * std::sin(a),
                   cx + rx * (std::cos(a) - k * std::sin(a)),
                   cy + ry * (std::sin(a) + k * std::cos(a)),
                   cx + rx * (std::cos(b) + k * std::sin(b)),
                   cy + ry * (std::sin(b) - k * std::cos(b)),
                   cx + rx * std::cos(b),
                   cy + ry * std::sin(b)};
    float q[8];
    // Mapping the four points maps the whole curve, because an affine transform of a Bezier is the
    // Bezier of its transformed points. That is why rotated and skewed ellipses need no case of
    // their own.
    for (int j = 0; j < 4; ++j) (self->*pointFn)(m, p[2 * j], p[2 * j + 1], &q[2 * j], &q[2 * j + 1]);
    // With joinStart the arc carries on the figure already open; otherwise it begins one.
    if (i == 0 && !joinStart) VecPath_startFigure(path);
    VecPath_addBezier(path, q);
    a = b;
  }
}

void Player::addEllipse(VecPath* path, double l, double t, double r, double b, const Affine& m) {
  // The absolute values accept boxes whose corners are given in the opposite order.
  arcBeziers(path, (l + r) / 2, (t + b) / 2, std::fabs(r - l) / 2, std::fabs(b - t) / 2, 0, 2 * M_PI, m, this, false,
             &Player::point);
  VecPath_closeFigure(path);
}

// The arc of the box from the ray through (x1, y1) to the ray through (x2, y2), in the context's
// arc direction (counter-clockwise as seen, by default); its end point in logical units.
void Player::addArc(VecPath* path, double l, double t, double r, double b, double x1, double y1, double x2, double y2,
                    const Affine& m, bool lineToStart, double* endX, double* endY) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  // A box without width or height has no arc and would divide by zero below. *endX and *endY are
  // then left untouched.
  if (rx <= 0 || ry <= 0) return;
  // Dividing by the radii first turns each ray into an angle on the unit circle, the parameter
  // that the cosines and sines below expect. In a box that is not square it differs from the angle
  // as seen.
  double a0 = std::atan2((y1 - cy) / ry, (x1 - cx) / rx), a1 = std::atan2((y2 - cy) / ry, (x2 - cx) / rx);
  // y grows downward: counter-clockwise as seen is a falling angle.
  double sweep = dc_.clockwise ? a1 - a0 : a1 - a0 - 2 * M_PI;
  // Brings the sweep into one turn in the right direction. From a0 = 0 to a1 = pi / 2, a clockwise
  // arc sweeps pi / 2 and a counter-clockwise one -3 pi / 2.
  if (dc_.clockwise && sweep <= 0) sweep += 2 * M_PI;
  if (!dc_.clockwise && sweep <= -2 * M_PI) sweep += 2 * M_PI;
  // Two rays in the same direction mean the whole ellipse, not an empty arc.
  if (std::fabs(sweep) < 1e-9) sweep = dc_.clockwise ? 2 * M_PI : -2 * M_PI;
  // The line runs from the current position to the arc's start, and the arc then joins it because
  // lineToStart is also passed as joinStart.
  if (lineToStart) {
    float fx, fy, sx, sy;
    point(m, dc_.curX, dc_.curY, &fx, &fy);
    point(m, cx + rx * std::cos(a0), cy + ry * std::sin(a0), &sx, &sy);
    VecPath_addLine(path, fx, fy, sx, sy);
  }
  arcBeziers(path, cx, cy, rx, ry, a0, sweep, m, this, lineToStart, &Player::point);
  // Both results hang on endX alone, so a caller passes both pointers or neither.
  if (endX) *endX = cx + rx * std::cos(a0 + sweep), *endY = cy + ry * std::sin(a0 + sweep);
}

void Player::addRect(VecPath* path, double l, double t, double r, double b, const Affine& m) {
  addPolyline(path, {l, t, r, t, r, b, l, b}, true, m);
}

void Player::addRoundRect(VecPath* path, double l, double t, double r, double b, double w, double h, const Affine& m) {
  // The corners are put in order because the centres of the roundings below count inward from each
  // side.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // w and h are the full size of the corner's ellipse, and each radius is held to half the box: a
  // w of 300 on a box 100 wide gives rx = 50.
  double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    addRect(path, l, t, r, b, m);
    return;
  }
  VecPath_startFigure(path);
  auto corner = [&](double cx, double cy, double a0) {
    arcBeziers(path, cx, cy, rx, ry, a0, M_PI / 2, m, this, true, &Player::point);
  };
  // The four quarter turns go round the box from the top right, joined so that they stay in the
  // one figure begun above.
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  VecPath_closeFigure(path);
}

// ---- clipping --------------------------------------------------------------------------------------

enum { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

void Player::resetClip() {
  // Each level of the device context has at most one canvas save for its clip, however many clips
  // were made, so a single restore drops them together.
  if (dc_.clipSaved) restore();
  dc_.clipSaved = false;
}

// Narrows the clip to the path (picture space) by the mode; a copy first drops this level's
// clip. Union and exclusive-or cannot widen a clip here: they leave it as it is.
void Player::clipTo(PathPtr path, bool winding, int mode) {
  if (mode == RGN_OR || mode == RGN_XOR) return;
  if (mode == RGN_DIFF && path) {
    // Everything but the path: the picture and a margin around it, even-odd.
    PathPtr outside = wholePicture();
    VecPath_append(outside.get(), path.get());
    path = std::move(outside);
    winding = false;
  }
  if (!afford(kDrawingWork + measure(path.get(), 0).pieces * kPieceWork)) return;  // clips count as drawings
  // The old clip goes only after the budget has agreed, so a refused record leaves it in place.
  if (mode == RGN_COPY) resetClip();
  if (mode == RGN_COPY && !path) return;  // no region: no clip
  // The first clip of a level makes the save to come back to; later ones narrow the clip further
  // within it.
  if (!dc_.clipSaved) {
    save();
    dc_.clipSaved = true;
  }
  clip(path.get(), winding);
}

void Player::saveDc() {
  if (saved_.size() >= 4096) throw Damaged{"too many saved states"};
  if (!afford(kDrawingWork)) return;
  // The copy stored below keeps the outer level's clipSaved. The new level starts with false, so a
  // reset there cannot remove a clip that belongs to the outer one.
  save();
  saved_.push_back(dc_);
  dc_.clipSaved = false;
}

// RestoreDC: a negative number counts back from the latest save, a positive one is the depth.
void Player::restoreDc(int32_t which) {
  int64_t depth = int64_t(saved_.size());
  // With three saved states, -1 gives target 2 and pops one, while 1 gives target 0 and pops all
  // three. A number of 0 gives -1 and is ignored, as is one beyond the depth.
  int64_t target = which < 0 ? depth + which : int64_t(which) - 1;
  if (target < 0 || target >= depth) return;
  while (int64_t(saved_.size()) > target) {
    // The level's own clip save comes off first and then the one made by saveDc, the reverse of
    // the order in which they were made. resetClip reads dc_, so it has to run before dc_ is
    // replaced.
    resetClip();
    restore();
    dc_ = saved_.back();
    saved_.pop_back();
  }
}

// ---- bitmaps ---------------------------------------------------------------------------------------

// A device-independent bitmap of a record (its header at offBmi, its pixels at offBits) as
// straight-alpha pixels, top row first. 32-bit pixels keep their fourth byte as alpha.
bool Player::decodeDib(const Bytes& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                       PlusImage* out, bool held) {
  // Returns false for bitmaps it does not read, and the callers then draw nothing or use a plain
  // colour. cbBmi covers the header with its masks or palette, and cbBits the pixels; both must
  // lie within the record.
  if (cbBmi < 40 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits)) return false;
  Bytes h = r.sub(offBmi, cbBmi);
  uint32_t size = h.u32(0);
  int32_t width = h.i32(4), height = h.i32(8);
  int bits = h.u16(14);
  uint32_t compression = h.u32(16), used = h.u32(32);
  // INT32_MIN is refused because it has no positive counterpart as an int.
  if (size < 40 || size > cbBmi || width <= 0 || height == 0 || height == INT32_MIN) return false;
  // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
  bool topDown = height < 0;
  int64_t rows = topDown ? -int64_t(height) : height;
  // Multiplied in 64 bits and limited to 2^26 pixels before any memory is taken.
  if (int64_t(width) * rows > (int64_t(1) << 26)) return false;
  if (compression != 0 && compression != 3) return false;  // run-length, JPEG and PNG are not read
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint32_t masks[3] = {0, 0, 0};
  // With compression 3 the file gives a mask for red, green and blue, which makes sense only for
  // 16 and 32 bits.
  if (compression == 3) {
    if (bits != 16 && bits != 32) return false;
    size_t at = size == 40 ? 40 : 40;
    if (!h.has(at, 12)) return false;
    for (int i = 0; i < 3; ++i) masks[i] = h.u32(at + 4 * i);
  } else if (bits == 16) {
    // Without masks of its own, a 16-bit pixel has five bits for each colour and its top bit
    // unused.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  }
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // A count of 0 means the full palette, 256 colours for 8 bits; a larger count than that is cut
    // down to it.
    uint32_t count = used ? std::min<uint32_t>(used, 1u << bits) : 1u << bits;
    size_t at = size;
    // The entries are stored as blue, green, red and a spare byte, so the low 24 bits are already
    // in the right order and only the alpha is put in.
    for (uint32_t i = 0; i < count && h.has(at + 4 * i, 4); ++i) palette.push_back(0xFF000000u | (h.u32(at + 4 * i) & 0xFFFFFF));
    // Filled up with black to the full size, so that any index a pixel can hold is valid: a 4-bit
    // pixel may say 15 even when the file gives three colours.
    palette.resize(size_t(1) << bits, 0xFF000000u);
  }
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
  // so 32 bytes.
  uint64_t stride = ((uint64_t(bits) * uint64_t(width) + 31) / 32) * 4;
  // This one check covers the row reads in the loop below.
  if (stride * uint64_t(rows) > cbBits) return false;
  // Decoding is work; a bitmap to be drawn is held by the recording.
  double pixels = double(width) * double(rows);
  if (!afford(pixels) || (held && !hold(pixels))) return false;
  Bytes px = r.sub(offBits, cbBits);
  out->width = width, out->height = int(rows);
  out->argb.assign(size_t(width) * size_t(rows), 0);
  // Stretches a colour to 0 to 255: under the mask 0x7C00 the largest value is 31, so 31 gives 255
  // and 16 gives 131. A zero mask returns early because counting the trailing zeros of 0 is
  // undefined.
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t top = mask >> shift;
    return top ? ((v & mask) >> shift) * 255 / top : 0;
  };
  for (int64_t y = 0; y < rows; ++y) {
    // For bitmaps stored from the bottom up, output row 0 is the last one in the data.
    const uint8_t* row = px.p + size_t((topDown ? y : rows - 1 - y) * int64_t(stride));
    uint32_t* dst = &out->argb[size_t(y) * size_t(width)];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      switch (bits) {
        // The leftmost pixel is the highest bit of its byte, and in the 4-bit case the upper half.
        case 1: v = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: v = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: v = palette[row[x]]; break;
        case 16: {
          uint32_t s = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
          v = 0xFF000000u | channel(s, masks[0]) << 16 | channel(s, masks[1]) << 8 | channel(s, masks[2]);
          break;
        }
        case 24: v = 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
        case 32: {
          const uint8_t* q = row + 4 * x;
          uint32_t s = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
          if (compression == 3)
            v = 0xFF000000u | channel(s, masks[0]) << 16 | channel(s, masks[1]) << 8 | channel(s, masks[2]);
          else
            v = s;
          break;
        }
      }
      dst[x] = v;
    }
  }
  return true;
}

// Only these operations are told apart. drawBitmap draws any other as a plain copy, while
// patternFill draws nothing for one it does not know.
constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kPatCopy = 0x00F00021,
                   kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

// The part (sx, sy, sw, sh) of the picture into the logical rectangle (dx, dy, dw, dh). alpha < 0:
// opaque pixels (the fourth byte ignored, as StretchDIBits does); else the pixels' own alpha
// times alpha.
void Player::drawBitmap(PlusImage image, int sx, int sy, int sw, int sh, double dx, double dy, double dw, double dh,
                        uint32_t rop, float alpha) {
  if (!gdiDraws() || inBracket_) return;
  // Cuts the wanted part down to the pixels that exist; the 64-bit sums keep sx + sw from
  // overflowing.
  int x0 = std::clamp(sx, 0, image.width), y0 = std::clamp(sy, 0, image.height);
  int x1 = std::clamp(int(std::min<int64_t>(int64_t(sx) + sw, image.width)), x0, image.width);
  int y1 = std::clamp(int(std::min<int64_t>(int64_t(sy) + sh, image.height)), y0, image.height);
  if (x1 <= x0 || y1 <= y0 || sw <= 0 || sh <= 0) return;
  // Source pixels (sx, sy)..(sx + sw, sy + sh) onto the destination rectangle.
  Affine place = scaling(dw / sw, dh / sh);
  // The scale stays that of the whole source rectangle, and the origin moves by the pixels cut
  // off: with sx = -10, sw = 20, dx = 0 and dw = 40, x0 is 0 and the part starts at 20.
  place.e = dx + (x0 - sx) * dw / sw;
  place.f = dy + (y0 - sy) * dh / sh;
  Affine m = then(place, logicalToPicture());
  if (!m.finite()) return;
  int w = x1 - x0, h = y1 - y0;
  PathPtr placed = newPath();
  // One pixel of the part is one unit here, so m takes this box to where the part is drawn.
  addRect(placed.get(), 0, 0, w, h, m);
  if (!afford(pictureWork(placed.get()))) return;
  // The part, in place: its rows moved up to the start of the image's pixels.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Reading and writing the same buffer works because the index written is not past the index
      // read.
      uint32_t v = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
      if (alpha < 0) v |= 0xFF000000u;
      uint32_t rgb = v & 0xFFFFFF;
      // White under an AND and black under an OR leave what is below unchanged, so such pixels
      // become transparent. The others are drawn as in a copy.
      if ((rop == kSrcAnd && rgb == 0xFFFFFF) || (rop == kSrcPaint && rgb == 0)) v = 0;
      image.argb[size_t(y - y0) * size_t(w) + size_t(x - x0)] = v;
    }
  // Must follow the loop, which still reads from the rows cut off here.
  image.argb.resize(size_t(w) * size_t(h));
  float matrix[6];
  m.toFloats(matrix);
  ImagePtr picture(VecImage_create(std::move(image.argb), w, h));
  VecCanvas_drawPicture(canvas_, picture.get(), matrix, alpha < 0 ? 1.0f : alpha);
}

// A blit without a source: the brush, black or white over the logical rectangle.
void Player::patternFill(double x, double y, double w, double h, uint32_t rop) {
  if (!gdiDraws() || inBracket_) return;
  uint32_t argb;
  if (rop == kPatCopy) {
    // An empty brush paints nothing.
    if (dc_.brush.null) return;
    argb = dc_.brush.argb;
  } else if (rop == kBlackness) {
    argb = 0xFF000000u;
  } else if (rop == kWhiteness) {
    argb = 0xFFFFFFFFu;
  } else {
    return;
  }
  PathPtr path = newPath();
  addRect(path.get(), x, y, x + w, y + h, logicalToPicture());
  fill(path.get(), argb, false);
}

void Player::bitmapRecord(uint32_t type, const Bytes& r) {
  // The fields' offsets in each record form.
  double dx, dy, dw = 0, dh = 0;
  int sx, sy, sw, sh;
  uint32_t rop = kSrcCopy, offBmi, cbBmi, offBits, cbBits;
  // Negative stands for an opaque copy in drawBitmap; only the alpha blend sets another value.
  float alpha = -1;
  switch (type) {
    case EMR_STRETCHDIBITS:
      if (!r.has(0, 80)) throw Damaged{"short StretchDIBits"};
      dx = r.i32(24), dy = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
      offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60), rop = r.u32(68);
      dw = r.i32(72), dh = r.i32(76);
      break;
    case EMR_SETDIBITSTODEVICE:
      if (!r.has(0, 76)) throw Damaged{"short SetDIBitsToDevice"};
      dx = r.i32(24), dy = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
      offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
      // This record has no destination size, so a source pixel covers one logical unit.
      dw = sw, dh = sh;
      break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
      // A plain blit ends before the source size at 100 and 104, which is why it needs fewer bytes
      // and takes the destination's size for the source below.
      if (!r.has(0, type == EMR_BITBLT ? 100 : 108)) throw Damaged{"short blit"};
      dx = r.i32(24), dy = r.i32(28), dw = r.i32(32), dh = r.i32(36), rop = r.u32(40), sx = r.i32(44), sy = r.i32(48);
      offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
      sw = type == EMR_BITBLT ? int(dw) : r.i32(100), sh = type == EMR_BITBLT ? int(dh) : r.i32(104);
      if (type == EMR_ALPHABLEND) {
        // BLENDFUNCTION: operation, flags, constant alpha, format (1: the source has alpha,
        // premultiplied).
        alpha = float((rop >> 16) & 255) / 255.0f;
        // An alpha blend has its settings where the other blits have the raster operation:
        // 0x01800000 means a constant alpha of 128 / 255 = 0.502 and a source with its own alpha.
        // rop is then set to a plain copy so that it is not taken for an operation.
        bool own = ((rop >> 24) & 1) != 0;
        rop = kSrcCopy;
        if (!own) {
          PlusImage image;
          if (!decodeDib(r, offBmi, cbBmi, offBits, cbBits, &image)) return;
          // Without own alpha the fourth byte carries no meaning. Left at 0, it would make the
          // bitmap invisible.
          for (uint32_t& v : image.argb) v |= 0xFF000000u;
          drawBitmap(std::move(image), sx, sy, sw, sh, dx, dy, dw, dh, rop, alpha);
          return;
        }
        PlusImage image;
        if (!decodeDib(r, offBmi, cbBmi, offBits, cbBits, &image)) return;
        for (uint32_t& v : image.argb) {  // premultiplied to straight
          uint32_t a = v >> 24;
          if (a == 0) {
            v = 0;
            continue;
          }
          // Divides the alpha out again, rounding to the nearest: 64 at alpha 128 gives (16320 +
          // 64) / 128 = 128. The minimum catches colours above their alpha, and a is not 0 here.
          auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
          v = a << 24 | un((v >> 16) & 255) << 16 | un((v >> 8) & 255) << 8 | un(v & 255);
        }
        drawBitmap(std::move(image), sx, sy, sw, sh, dx, dy, dw, dh, rop, alpha);
        return;
      }
      // A blit without a bitmap only paints an area, so no decoding is tried.
      if (cbBmi == 0) {
        patternFill(dx, dy, dw, dh, rop);
        return;
      }
      break;
    default: return;
  }
  PlusImage image;
  if (!decodeDib(r, offBmi, cbBmi, offBits, cbBits, &image)) return;
  // In a bitmap 100 rows high, sy = 10 and sh = 20 become 100 - 10 - 20 = 70, counted from the top
  // as drawBitmap expects.
  if (type == EMR_SETDIBITSTODEVICE) {
    // SetDIBitsToDevice counts source rows from the bottom of the bitmap.
    sy = image.height - sy - sh;
  }
  drawBitmap(std::move(image), sx, sy, sw, sh, dx, dy, dw, dh, rop, alpha);
}

// ---- text ------------------------------------------------------------------------------------------

VecFont* Player::fontFor(const std::u16string& face) {
  std::string path;
  int index = 0;
  if (!Gdi_faceFile(face.c_str(), &path, &index)) return nullptr;
  // Keyed by file and index, not by face name, so that two names leading to the same font share
  // one. The index is needed because one file may hold several fonts.
  std::string key = path + "#" + std::to_string(index);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  VecFont* font = VecFont_open(path.c_str(), index);
  // Whatever opening gave is kept, a null included, so a font file that failed is not opened again
  // for later text.
  fonts_[key] = font;
  return font;
}

// TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM (6 = 4 + 2, 24 = 16 +
// 8). The code below therefore compares the whole mask and tests the wider value first.
enum { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };

void Player::textRecord(uint32_t type, const Bytes& r) {
  if (!r.has(0, 76)) throw Damaged{"short text record"};
  int32_t refX = r.i32(36), refY = r.i32(40);
  uint32_t count = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
  int32_t rect[4] = {r.i32(56), r.i32(60), r.i32(64), r.i32(68)};
  bool wide = type == EMR_EXTTEXTOUTW;
  if (count > r.n || !r.has(offString, size_t(count) * (wide ? 2 : 1))) throw Damaged{"text past its record"};
  // With ETO_PDY the advances come in pairs, one along the line and one across it.
  size_t dxCount = (options & ETO_PDY) ? size_t(count) * 2 : count;
  bool hasDx = offDx != 0 && count > 0;
  if (hasDx && !r.has(offDx, dxCount * 4)) throw Damaged{"text advances past their record"};
  // Placed after the checks, so a damaged record is reported even when its text would not be
  // drawn.
  if (!gdiDraws() || inBracket_) return;
  Affine m = logicalToPicture();
  if (!m.finite()) return;
  double x = refX, y = refY;
  if (dc_.textAlign & TA_UPDATECP) x = dc_.curX, y = dc_.curY;
  // Comes before the test for an empty text, because such a record may be there only to paint its
  // rectangle.
  if (options & ETO_OPAQUE) {
    PathPtr path = newPath();
    addRect(path.get(), rect[0], rect[1], rect[2], rect[3], m);
    fill(path.get(), argbOf(dc_.bkColor), false);
  }
  if (count == 0) return;
  const Font& f = dc_.font;
  VecFont* font = fontFor(f.face);
  if (!font) return;
  float ascent, descent, cell;
  VecFont_metrics(font, &ascent, &descent, &cell);
  // A negative height is the em, a positive one the whole cell: 24 with a cell of 1.2 ems gives an
  // em of 20. A height of 0 becomes 12.
  double em = f.height < 0 ? -double(f.height) : f.height > 0 ? f.height / cell : 12.0;
  // Paid for before the loop, which looks up and measures every glyph.
  if (!afford(double(count) * kGlyphWork)) return;
  // Glyph origins along the baseline, in logical units.
  std::vector<VecGlyph> glyphs(count);
  double pen = 0, penY = 0, points = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t unit = wide ? r.u16(offString + 2 * i) : r.p[offString + i];
    // With ETO_GLYPH_INDEX the text already holds glyph numbers; otherwise each unit is looked up
    // as a character.
    unsigned glyph = (options & ETO_GLYPH_INDEX) ? unit : VecFont_glyph(font, unit);
    glyphs[i] = {glyph, float(pen), float(penY)};
    points += VecFont_points(font, glyph);
    // The record's own advances win over the font's, so the text keeps the spacing it was written
    // with.
    if (hasDx) {
      size_t k = (options & ETO_PDY) ? 2 * size_t(i) : i;
      pen += r.i32(offDx + 4 * k);
      if (options & ETO_PDY) penY -= r.i32(offDx + 4 * k + 4);
    } else {
      pen += VecFont_advance(font, glyph) * em;
    }
  }
  double width = pen;
  // The reference point is the run's left end, its middle or its right end: for a width of 80 the
  // glyphs move by 0, -40 or -80.
  double shiftX = (dc_.textAlign & TA_CENTER) == TA_CENTER ? -width / 2 : (dc_.textAlign & TA_RIGHT) ? -width : 0;
  // By default the reference point is the top of the cell, so the baseline goes one ascent below
  // it. TA_BOTTOM puts the baseline one descent above the point, and TA_BASELINE right on it.
  double shiftY = (dc_.textAlign & TA_BASELINE) == TA_BASELINE ? 0 : (dc_.textAlign & TA_BOTTOM) ? -descent * em : ascent * em;
  if (dc_.textAlign & TA_UPDATECP) {
    // The current position moves along the text (right-aligned text draws leftward from it).
    dc_.curX = x + ((dc_.textAlign & TA_CENTER) == TA_CENTER ? 0 : (dc_.textAlign & TA_RIGHT) ? -width : width);
  }
  for (VecGlyph& g : glyphs) g.x += float(shiftX), g.y += float(shiftY);
  // Text space (y downward as seen) into logical units: along the escapement, upright even when
  // the mapping turns the y axis up.
  double angle = f.escapement / 10.0 * M_PI / 180.0;
  // A negative determinant means that the mapping mirrors, as in the modes where y points up.
  bool flipped = m.det() < 0;
  Affine text;
  // The escapement counts in tenths of a degree, counter-clockwise as seen. At angle 0, d is 1, or
  // -1 under a mirroring mapping, which turns the glyphs upright again.
  text.a = std::cos(angle), text.b = flipped ? std::sin(angle) : -std::sin(angle);
  text.c = std::sin(angle), text.d = flipped ? -std::cos(angle) : std::cos(angle);
  text.e = x, text.f = y;
  Affine italic;
  // The slant is applied before the rotation, so it leans against the baseline at any angle.
  if (f.italic) italic.c = -0.2;
  Affine toPicture = then(then(italic, text), m);
  if (!toPicture.finite()) return;
  float matrix[6];
  toPicture.toFloats(matrix);
  PathPtr box = newPath();
  addPolyline(box.get(), {shiftX, shiftY - ascent * em, shiftX + width, shiftY - ascent * em, shiftX + width,
                          shiftY + descent * em, shiftX, shiftY + descent * em},
              true, toPicture);
  // The box only serves to measure the run's area. Weights of 600 and above count as bold, both
  // here and in the drawing below.
  double work = runWork(box.get()) + outlinesWork(points, em * widthScale(m), f.weight >= 600);
  // The two drawings more are for the clip. Everything is charged before save(), so a refusal
  // cannot leave the canvas saved.
  if (!afford(work + ((options & ETO_CLIPPED) ? 2 * kDrawingWork : 0))) return;
  if (options & ETO_CLIPPED) {
    save();
    PathPtr cut = newPath();
    addRect(cut.get(), rect[0], rect[1], rect[2], rect[3], m);
    // The clip covers the glyphs and the bars below, and restore() at the end removes it.
    clip(cut.get(), false);
  }
  uint32_t colour = argbOf(dc_.textColor);
  VecCanvas_drawGlyphs(canvas_, font, glyphs.data(), int(glyphs.size()), float(em), matrix, colour, f.weight >= 600);
  // Underline and strike-out: bars of a fourteenth of the em.
  auto bar = [&](double top) {
    PathPtr p = newPath();
    // top is measured from the baseline, with y downward. An em of 28 gives a bar 2 high, and no
    // bar is thinner than one unit.
    double x0 = shiftX, x1 = shiftX + width, t = top + shiftY, b = t + std::max(1.0, em / 14);
    addPolyline(p.get(), {x0, t, x1, t, x1, b, x0, b}, true, toPicture);
    fill(p.get(), colour, false);
  };
  // The underline starts a tenth of the em below the baseline, the strike-out three tenths above
  // it.
  if (f.underline) bar(em * 0.1);
  if (f.strikeOut) bar(-em * 0.3);
  if (options & ETO_CLIPPED) restore();
}

// RGNDATA: a 32-byte header (size, type, count, byte size, bounds) and then count rectangles,
// in device units.
void Player::regionRects(const Bytes& r, size_t at, size_t length, VecPath* path, const Affine& m) {
  if (length < 32 || !r.has(at, length)) throw Damaged{"region past its record"};
  uint32_t count = r.u32(at + 8);
  // The length test above keeps the subtraction from wrapping. A region of 64 bytes has room for
  // (64 - 32) / 16 = 2 rectangles.
  if (count > (length - 32) / 16) throw Damaged{"region rectangles past their record"};
  for (uint32_t i = 0; i < count; ++i) {
    size_t q = at + 32 + 16 * size_t(i);
    // The rectangles share one path, so the callers fill or clip by the region as a whole. They
    // pass toPicture_, because the world and page transforms do not apply to device units.
    addRect(path, r.i32(q), r.i32(q + 4), r.i32(q + 8), r.i32(q + 12), m);
  }
}

// ---- the GDI records -------------------------------------------------------------------------------

std::vector<double> Player::points(const Bytes& r, size_t at, uint32_t count, bool sixteen) {
  size_t each = sixteen ? 4 : 8;
  // The division bounds the count before it is multiplied and before the list is made, so a false
  // count cannot ask for a huge block.
  if (count > r.n / each || !r.has(at, size_t(count) * each)) throw Damaged{"points past their record"};
  std::vector<double> pts(size_t(count) * 2);
  for (uint32_t i = 0; i < count; ++i) {
    size_t q = at + each * i;
    pts[2 * i] = sixteen ? r.i16(q) : r.i32(q);
    pts[2 * i + 1] = sixteen ? r.i16(q + 2) : r.i32(q + 4);
  }
  return pts;
}

// POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO and their 16-bit forms.
void Player::polyRecord(uint32_t type, const Bytes& r) {
  if (!r.has(0, 28)) throw Damaged{"short poly record"};
  bool sixteen = type >= EMR_POLYBEZIER16;
  // The 16-bit types follow one another in the same order as the 32-bit ones, so subtracting and
  // adding the first of each converts them: EMR_POLYGON16 (86) - 85 + 2 = 3, which is EMR_POLYGON.
  uint32_t kind = sixteen ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;  // the 32-bit form's type
  std::vector<double> pts = points(r, 28, r.u32(24), sixteen);
  Affine m = logicalToPicture();
  bool to = kind == EMR_POLYBEZIERTO || kind == EMR_POLYLINETO;
  if (to) {
    // With the current position in front, the list looks like that of the other forms, which hold
    // their own start point. The position then moves to the last point whether or not anything is
    // drawn; with no points it stays.
    pts.insert(pts.begin(), {dc_.curX, dc_.curY});
    if (pts.size() >= 2) dc_.curX = pts[pts.size() - 2], dc_.curY = pts.back();
  }
  PathPtr path = newPath();
  if (kind == EMR_POLYBEZIER || kind == EMR_POLYBEZIERTO) {
    if (inBracket_ && to) {
      // Continues the bracket's figure.
      float q[8];
      // A curve takes eight values from i, and the next begins at i + 6, with the last point of
      // this one. A new figure is not started, as that would cut the curve off from the bracket's.
      for (size_t i = 0; i + 7 < pts.size(); i += 6) {
        for (int k = 0; k < 4; ++k) point(m, pts[i + 2 * k], pts[i + 2 * k + 1], &q[2 * k], &q[2 * k + 1]);
        VecPath_addBezier(bracket_.get(), q);
      }
      return;
    }
    VecPath_startFigure(path.get());
    addBeziers(path.get(), pts, m);
  } else {
    if (inBracket_ && to) {
      // Line by line into the open figure; addPolyline would begin a new one.
      for (size_t i = 0; i + 3 < pts.size(); i += 2) {
        float x0, y0, x1, y1;
        point(m, pts[i], pts[i + 1], &x0, &y0);
        point(m, pts[i + 2], pts[i + 3], &x1, &y1);
        VecPath_addLine(bracket_.get(), x0, y0, x1, y1);
      }
      return;
    }
    addPolyline(path.get(), pts, kind == EMR_POLYGON, m);
  }
  if (inBracket_) {
    VecPath_append(bracket_.get(), path.get());
    return;
  }
  if (!gdiDraws()) return;
  // Only the polygon has an inside to fill; the other kinds are just stroked.
  if (kind == EMR_POLYGON) fillWithBrush(path.get());
  strokeWithPen(path.get());
}

// POLYPOLYLINE, POLYPOLYGON and their 16-bit forms.
void Player::polyPolyRecord(uint32_t type, const Bytes& r) {
  if (!r.has(0, 32)) throw Damaged{"short poly-poly record"};
  bool sixteen = type >= EMR_POLYPOLYLINE16;
  bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
  uint32_t figures = r.u32(24), total = r.u32(28);
  if (figures > r.n / 4 || !r.has(32, size_t(figures) * 4)) throw Damaged{"figure counts past their record"};
  // The points of the figures follow the counts in one block, so their start depends on how many
  // figures there are.
  std::vector<double> pts = points(r, 32 + size_t(figures) * 4, total, sixteen);
  Affine m = logicalToPicture();
  PathPtr path = newPath();
  size_t at = 0;
  for (uint32_t i = 0; i < figures; ++i) {
    uint32_t n = r.u32(32 + 4 * size_t(i));
    // at counts values, two to a point, so at / 2 points are used up. This form neither wraps nor
    // goes below zero, as at / 2 cannot exceed total: with 10 points and 7 used, n = 4 throws.
    if (n > total - at / 2) throw Damaged{"figure counts over the points"};
    std::vector<double> part(pts.begin() + std::ptrdiff_t(at), pts.begin() + std::ptrdiff_t(at + 2 * size_t(n)));
    // The figures go into one path and are filled together, so that inner polygons can cut holes
    // by the fill rule.
    addPolyline(path.get(), part, polygon, m);
    at += 2 * size_t(n);
  }
  if (inBracket_) {
    VecPath_append(bracket_.get(), path.get());
    return;
  }
  if (!gdiDraws()) return;
  if (polygon) fillWithBrush(path.get());
  strokeWithPen(path.get());
}


// r is the whole record, type and size included, so its fields begin at offset 8, unlike in
// plusRecord. State records only change dc_. Coordinates are mapped when their own record runs, so
// later changes of the mapping do not move what is already drawn or collected.
void Player::record(uint32_t type, const Bytes& r) {
  auto need = [&](size_t bytes) {
    if (!r.has(0, bytes)) throw Damaged{"record shorter than its fields"};
  };
  auto box = [&](size_t at, double* l, double* t, double* rr, double* b) {
    need(at + 16);
    *l = r.i32(at), *t = r.i32(at + 4), *rr = r.i32(at + 8), *b = r.i32(at + 12);
  };
  switch (type) {
    // Ends the loop in run(); a file without this record is damaged.
    case EMR_EOF: ended_ = true; return;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      polyRecord(type, r);
      return;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
      polyPolyRecord(type, r);
      return;
    // The extents and origins are only stored. pageTransform() combines them when something is
    // drawn, so they may come before or after the map mode.
    case EMR_SETWINDOWEXTEX: need(16); dc_.wExtX = r.i32(8), dc_.wExtY = r.i32(12); return;
    case EMR_SETWINDOWORGEX: need(16); dc_.wOrgX = r.i32(8), dc_.wOrgY = r.i32(12); return;
    case EMR_SETVIEWPORTEXTEX: need(16); dc_.vExtX = r.i32(8), dc_.vExtY = r.i32(12); return;
    case EMR_SETVIEWPORTORGEX: need(16); dc_.vOrgX = r.i32(8), dc_.vOrgY = r.i32(12); return;
    case EMR_SETPIXELV: {
      need(20);
      if (inBracket_ || !gdiDraws()) return;
      Affine m = logicalToPicture();
      double x = r.i32(8), y = r.i32(12);
      PathPtr p = newPath();
      float x0, y0;
      point(m, x, y, &x0, &y0);
      // The point is mapped first and the square of one picture unit is built around it, hence the
      // identity transform: the size of the dot does not depend on the mapping.
      addPolyline(p.get(), {x0 - 0.5, y0 - 0.5, x0 + 0.5, y0 - 0.5, x0 + 0.5, y0 + 0.5, x0 - 0.5, y0 + 0.5}, true, Affine{});
      fill(p.get(), argbOf(r.u32(16)), false);
      return;
    }
    case EMR_SETMAPMODE: need(12); dc_.mapMode = int(r.u32(8)); return;
    case EMR_SETBKMODE: need(12); dc_.bkOpaque = r.u32(8) == 2; return;
    case EMR_SETPOLYFILLMODE: need(12); dc_.winding = r.u32(8) == 2; return;
    case EMR_SETTEXTALIGN: need(12); dc_.textAlign = r.u32(8); return;
    case EMR_SETTEXTCOLOR: need(12); dc_.textColor = r.u32(8); return;
    case EMR_SETBKCOLOR: need(12); dc_.bkColor = r.u32(8); return;
    case EMR_MOVETOEX:
      need(16);
      dc_.curX = r.i32(8), dc_.curY = r.i32(12);
      // Inside a bracket a move begins a new figure, so the next line does not connect to the last
      // one.
      if (inBracket_) VecPath_startFigure(bracket_.get());
      return;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: {
      double l, t, rr, b;
      box(8, &l, &t, &rr, &b);
      PathPtr p = newPath();
      addRect(p.get(), l, t, rr, b, logicalToPicture());
      clipTo(std::move(p), false, type == EMR_EXCLUDECLIPRECT ? RGN_DIFF : RGN_AND);
      return;
    }
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
      need(24);
      int32_t xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
      // A zero divisor leaves the extents as they are.
      if (xd == 0 || yd == 0) return;
      double& ex = type == EMR_SCALEVIEWPORTEXTEX ? dc_.vExtX : dc_.wExtX;
      double& ey = type == EMR_SCALEVIEWPORTEXTEX ? dc_.vExtY : dc_.wExtY;
      ex = ex * xn / xd, ey = ey * yn / yd;
      return;
    }
    case EMR_SAVEDC: saveDc(); return;
    case EMR_RESTOREDC: need(12); restoreDc(r.i32(8)); return;
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: {
      need(type == EMR_SETWORLDTRANSFORM ? 32 : 36);
      Affine x;
      x.a = asDouble(r.f32(8)), x.b = asDouble(r.f32(12)), x.c = asDouble(r.f32(16)), x.d = asDouble(r.f32(20));
      x.e = asDouble(r.f32(24)), x.f = asDouble(r.f32(28));
      // Mode 1 resets the transform, 2 applies the new one before the present one, 3 applies it
      // after, and 4 replaces. EMR_SETWORLDTRANSFORM has no mode field and is treated as 4; other
      // modes change nothing.
      uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 4 : r.u32(32);
      if (mode == 1) dc_.world = Affine{};
      else if (mode == 2) dc_.world = then(x, dc_.world);
      else if (mode == 3) dc_.world = then(dc_.world, x);
      else if (mode == 4) dc_.world = x;
      return;
    }
    case EMR_SELECTOBJECT: {
      need(12);
      uint32_t id = r.u32(8);
      // The top bit marks a stock object. Otherwise the id is looked up, and one outside the table
      // gives an empty Object. The context takes a copy, so deleting or replacing the object later
      // does not change what is selected.
      const Object o = (id & 0x80000000u) ? stockObject(id & 0x7FFFFFFFu) : id < objects_.size() ? objects_[id] : Object{};
      if (o.kind == OBJ_PEN) dc_.pen = o.pen;
      else if (o.kind == OBJ_BRUSH) dc_.brush = o.brush;
      else if (o.kind == OBJ_FONT) dc_.font = o.font;
      return;
    }
    case EMR_CREATEPEN: {
      need(28);
      uint32_t id = r.u32(8);
      // Slot 0 is not for drawing objects, and the table does not grow, so other ids outside it
      // are ignored.
      if (id == 0 || id >= objects_.size()) return;
      objects_[id] = penObject(r.u32(12), std::max(0, r.i32(16)), r.u32(24));
      return;
    }
    case EMR_EXTCREATEPEN: {
      need(52);
      uint32_t id = r.u32(8);
      if (id == 0 || id >= objects_.size()) return;
      uint32_t style = r.u32(28), entries = r.u32(48);
      bool geometric = (style & 0xF0000) == 0x10000;
      // Only a geometric pen has a width in logical units; a cosmetic one gets 0 and is drawn as
      // thin as possible.
      Object o = penObject(style, geometric ? std::max<double>(0, r.u32(32)) : 0, r.u32(40));
      o.pen.null = o.pen.null || r.u32(36) == 1;  // or a hollow brush
      if (o.pen.style == PS_USERSTYLE) {
        // The limit of 16 entries also keeps the size computed here small.
        if (entries > 16 || !r.has(52, size_t(entries) * 4)) throw Damaged{"pen style entries past their record"};
        for (uint32_t i = 0; i < entries; ++i) o.pen.userDashes.push_back(float(r.u32(52 + 4 * i)));
      }
      objects_[id] = o;
      return;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      need(24);
      uint32_t id = r.u32(8);
      if (id == 0 || id >= objects_.size()) return;
      Object o;
      o.kind = OBJ_BRUSH;
      uint32_t style = r.u32(12);
      // Brush styles other than BS_NULL paint the record's colour as a solid fill.
      o.brush.null = style == BS_NULL;
      o.brush.argb = argbOf(r.u32(16));
      objects_[id] = o;
      return;
    }
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: {  // the pattern's mean colour
      need(32);
      uint32_t id = r.u32(8);
      if (id == 0 || id >= objects_.size()) return;
      Object o;
      o.kind = OBJ_BRUSH;
      PlusImage image;
      // The last argument is false because the pixels are only averaged, not kept in the
      // recording.
      if (decodeDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), &image, false) && !image.argb.empty()) {
        uint64_t sum[3] = {};
        for (uint32_t v : image.argb) sum[0] += (v >> 16) & 255, sum[1] += (v >> 8) & 255, sum[2] += v & 255;
        uint64_t n = image.argb.size();
        // A pattern half black and half white gives 255 / 2 = 127 in each colour. The sums have 64
        // bits, and the image is known not to be empty, so n is not 0.
        o.brush.argb = 0xFF000000u | uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
      } else {
        o.brush.argb = 0xFF808080u;
      }
      objects_[id] = o;
      return;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      // The id's 12 bytes with the record's head, then the 92 bytes of a LOGFONTW, whose face name
      // ends at the first zero or after 32 characters.
      need(12 + 92);
      uint32_t id = r.u32(8);
      if (id == 0 || id >= objects_.size()) return;
      Object o;
      o.kind = OBJ_FONT;
      o.font.height = r.i32(12);
      o.font.escapement = r.i32(20);
      o.font.weight = r.i32(28);
      o.font.italic = r.p[32] != 0, o.font.underline = r.p[33] != 0, o.font.strikeOut = r.p[34] != 0;
      for (size_t i = 0; i < 32; ++i) {
        char16_t c = char16_t(r.u16(40 + 2 * i));
        if (!c) break;
        o.font.face.push_back(c);
      }
      objects_[id] = o;
      return;
    }
    case EMR_DELETEOBJECT: {
      need(12);
      uint32_t id = r.u32(8);
      // The slot is emptied, not removed, so the other ids keep their meaning. A pen, brush or
      // font still selected lives on as the copy in dc_.
      if (id < objects_.size()) objects_[id] = Object{};
      return;
    }
    case EMR_ELLIPSE: case EMR_RECTANGLE: {
      double l, t, rr, b;
      box(8, &l, &t, &rr, &b);
      PathPtr p = newPath();
      if (type == EMR_ELLIPSE) addEllipse(p.get(), l, t, rr, b, logicalToPicture());
      else addRect(p.get(), l, t, rr, b, logicalToPicture());
      shape(std::move(p), true);
      return;
    }
    case EMR_ROUNDRECT: {
      double l, t, rr, b;
      box(8, &l, &t, &rr, &b);
      need(32);
      PathPtr p = newPath();
      addRoundRect(p.get(), l, t, rr, b, r.i32(24), r.i32(28), logicalToPicture());
      shape(std::move(p), true);
      return;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
      double l, t, rr, b;
      box(8, &l, &t, &rr, &b);
      need(40);
      Affine m = logicalToPicture();
      double cx = (l + rr) / 2, cy = (t + b) / 2, ex = 0, ey = 0;
      // Inside a bracket the arc goes straight into bracket_, because it has to continue the open
      // figure; appending a separate path would not connect it to the last point.
      if (type == EMR_ARCTO && inBracket_) {
        addArc(bracket_.get(), l, t, rr, b, r.i32(24), r.i32(28), r.i32(32), r.i32(36), m, true, &ex, &ey);
        dc_.curX = ex, dc_.curY = ey;
        return;
      }
      PathPtr p = newPath();
      if (type == EMR_ARCTO) {
        addArc(p.get(), l, t, rr, b, r.i32(24), r.i32(28), r.i32(32), r.i32(36), m, true, &ex, &ey);
        dc_.curX = ex, dc_.curY = ey;
      } else {
        addArc(p.get(), l, t, rr, b, r.i32(24), r.i32(28), r.i32(32), r.i32(36), m, false, &ex, &ey);
      }
      // The line from the arc's end to the centre is the first radius, and closing the figure
      // draws the second. A chord is closed straight from end to start.
      if (type == EMR_PIE) {
        float px, py, qx, qy;
        point(m, ex, ey, &px, &py);
        point(m, cx, cy, &qx, &qy);
        VecPath_addLine(p.get(), px, py, qx, qy);
      }
      if (type == EMR_CHORD || type == EMR_PIE) VecPath_closeFigure(p.get());
      if (inBracket_) {
        VecPath_append(bracket_.get(), p.get());
        return;
      }
      if (!gdiDraws()) return;
      if (type == EMR_CHORD || type == EMR_PIE) fillWithBrush(p.get());
      strokeWithPen(p.get());
      return;
    }
    case EMR_LINETO: {
      need(16);
      double x = r.i32(8), y = r.i32(12);
      Affine m = logicalToPicture();
      float x0, y0, x1, y1;
      point(m, dc_.curX, dc_.curY, &x0, &y0);
      point(m, x, y, &x1, &y1);
      // The position moves even when the line is only collected or not drawn, since later records
      // count from it. The start was mapped above, before this change.
      dc_.curX = x, dc_.curY = y;
      if (inBracket_) {
        VecPath_addLine(bracket_.get(), x0, y0, x1, y1);
        return;
      }
      if (!gdiDraws()) return;
      PathPtr p = newPath();
      VecPath_addLine(p.get(), x0, y0, x1, y1);
      strokeWithPen(p.get());
      return;
    }
    case EMR_SETARCDIRECTION: need(12); dc_.clockwise = r.u32(8) == 2; return;
    case EMR_SETMITERLIMIT: need(12); dc_.miterLimit = float(r.u32(8)); return;
    // Starting a bracket drops one that was left unused.
    case EMR_BEGINPATH: bracket_ = newPath(); inBracket_ = true; return;
    // The path itself is kept. The fill, stroke and clip records below need one that has been
    // ended.
    case EMR_ENDPATH: inBracket_ = false; return;
    case EMR_CLOSEFIGURE: if (bracket_) VecPath_closeFigure(bracket_.get()); return;
    case EMR_ABORTPATH: bracket_.reset(); inBracket_ = false; return;
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: {
      if (!bracket_ || inBracket_) return;
      if (gdiDraws()) {
        if (type != EMR_STROKEPATH) {
          // Filling closes every open figure.
          PathPtr closed = newPath();
          VecPath_append(closed.get(), bracket_.get());
          fillWithBrush(closed.get());
        }
        // Strokes the path as it was collected, so open figures keep their open ends.
        if (type != EMR_FILLPATH) strokeWithPen(bracket_.get());
      }
      // The path is used up even when GDI records are not to draw.
      bracket_.reset();
      return;
    }
    case EMR_SELECTCLIPPATH: {
      need(12);
      if (!bracket_ || inBracket_) return;
      // Moving the path out empties bracket_, so it cannot be used a second time.
      clipTo(std::move(bracket_), dc_.winding, int(r.u32(8)));
      return;
    }
    case EMR_EXTSELECTCLIPRGN: {
      need(16);
      uint32_t bytes = r.u32(8), mode = r.u32(12);
      // No region data means removing the clip in copy mode; in the other modes there is nothing
      // to combine.
      if (bytes == 0) {
        if (mode == RGN_COPY) clipTo(nullptr, false, RGN_COPY);
        return;
      }
      PathPtr p = newPath();
      regionRects(r, 16, bytes, p.get(), toPicture_);
      clipTo(std::move(p), false, int(mode));
      return;
    }
    case EMR_FILLRGN: {  // bounds, region size, brush, region
      need(32);
      uint32_t bytes = r.u32(24), id = r.u32(28);
      PathPtr p = newPath();
      regionRects(r, 32, bytes, p.get(), toPicture_);
      // The brush is named by its id and used directly; the one selected in the context stays as
      // it is.
      const Object o = (id & 0x80000000u) ? stockObject(id & 0x7FFFFFFFu) : id < objects_.size() ? objects_[id] : Object{};
      if (gdiDraws() && !inBracket_ && o.kind == OBJ_BRUSH && !o.brush.null) fill(p.get(), o.brush.argb, false);
      return;
    }
    case EMR_PAINTRGN: {  // bounds, region size, region, with the selected brush
      need(28);
      PathPtr p = newPath();
      regionRects(r, 28, r.u32(24), p.get(), toPicture_);
      if (gdiDraws() && !inBracket_) fillWithBrush(p.get());
      return;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: case EMR_ALPHABLEND:
      bitmapRecord(type, r);
      return;
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: textRecord(type, r); return;
    case EMR_COMMENT: plusComment(r); return;
    default: return;  // records that change nothing drawn here
  }
}
// ---- reading ---------------------------------------------------------------------------------------

Metafile* Player::run(std::string* error) {
  if (!metafile_ || !canvas_) {
    *error = "the picture's size cannot be drawn";
    return nullptr;
  }
  size_t at = 0;
  try {
    // Walks the records until EMR_EOF sets ended_; running out of data before that counts as
    // damage.
    while (!ended_) {
      if (!data_.has(at, 8)) throw Damaged{"no end-of-file record"};
      uint32_t type = data_.u32(at), size = data_.u32(at + 4);
      // The minimum of 8 covers the type and size fields and makes sure that at moves on, so the
      // loop must end.
      if (size < 8 || size % 4 != 0 || !data_.has(at, size)) throw Damaged{"a record's size runs past the file"};
      // Once the budget is spent, records are no longer carried out, but the walk goes on to the
      // end record, so a damaged rest of the file is still noticed.
      if (!overflow_ || type == EMR_EOF) record(type, data_.sub(at, size));
      at += size;
    }
  } catch (const Damaged& d) {
    *error = d.why;
    return nullptr;
  }
  // Freed before the recording is handed out, so nothing can be added to it afterwards. Clearing
  // both members leaves the returned metafile to the caller.
  VecCanvas_free(canvas_);
  canvas_ = nullptr;
  Metafile* m = metafile_;
  metafile_ = nullptr;
  // Not a failure: the message is set and the picture is still returned. Callers tell failure by a
  // null result, not by the text.
  if (overflow_) *error = "more drawings than are drawn; the rest is left out";
  return m;
}

}  // namespace emf

using emf::Bytes;
using emf::Player;

bool Emf_parseHeader(const uint8_t* data, size_t size, EmfHeader* header) {
  Bytes b{data, size};
  // 88 bytes is the smallest header and covers the fields read below. On false, *header has not
  // been touched.
  if (!data || !b.has(0, 88) || b.u32(0) != EMR_HEADER || b.u32(40) != ENHMETA_SIGNATURE) return false;
  uint32_t recordSize = b.u32(4);
  if (recordSize < 88 || recordSize % 4 != 0 || !b.has(0, recordSize)) return false;
  // The bounds are in device pixels and the frame in hundredths of a millimeter.
  for (int i = 0; i < 4; ++i) header->bounds[i] = b.i32(8 + 4 * i), header->frame[i] = b.i32(24 + 4 * i);
  header->bytes = b.u32(48);
  header->records = b.u32(52);
  header->handles = b.u16(56);
  header->device[0] = b.i32(72), header->device[1] = b.i32(76);
  header->millimeters[0] = b.i32(80), header->millimeters[1] = b.i32(84);
  return true;
}

bool Emf_pictureRect(const EmfHeader& h, int rect[4]) {
  double x0, y0, x1, y1;
  // The frame can be turned into pixels only if the reference device's size is known both in
  // pixels and in millimeters.
  bool reference = h.device[0] > 0 && h.device[1] > 0 && h.millimeters[0] > 0 && h.millimeters[1] > 0;
  if (reference && h.frame[2] > h.frame[0] && h.frame[3] > h.frame[1]) {
    // Pixels per hundredth of a millimeter: a device of 1920 pixels over 508 mm gives 1920 / 50800
    // = 0.0378, so a frame 10000 wide is 378 pixels.
    double sx = double(h.device[0]) / (h.millimeters[0] * 100.0), sy = double(h.device[1]) / (h.millimeters[1] * 100.0);
    x0 = h.frame[0] * sx, y0 = h.frame[1] * sy, x1 = h.frame[2] * sx, y1 = h.frame[3] * sy;
  } else {
    // Without a usable frame the bounds of the drawing serve, already in pixels.
    x0 = h.bounds[0], y0 = h.bounds[1], x1 = h.bounds[2], y1 = h.bounds[3];
  }
  double w = std::round(x1 - x0), hgt = std::round(y1 - y0);
  // Besides the sides and the area, the corner is limited to 1e8, so that the conversions to int
  // below fit.
  if (!(w >= 1 && hgt >= 1 && w <= kVecMaxSide && hgt <= kVecMaxSide) || w * hgt > double(int64_t(1) << 26) ||
      std::fabs(x0) > 1e8 || std::fabs(y0) > 1e8)
    return false;
  // The size is rounded from the exact difference, not taken from the rounded corners: from 0.4 to
  // 10.6 the corner is 0 and the width 10, wherever the picture lies.
  rect[0] = int(std::floor(x0 + 0.5)), rect[1] = int(std::floor(y0 + 0.5)), rect[2] = int(w), rect[3] = int(hgt);
  return true;
}

Metafile* Emf_read(const uint8_t* data, size_t size, std::string* error, const float* matrix) {
  std::string ignored;
  // The caller may pass no error string; with this one the code below can write without asking.
  if (!error) error = &ignored;
  EmfHeader header;
  if (!Emf_parseHeader(data, size, &header)) {
    *error = "not an enhanced metafile";
    return nullptr;
  }
  int rect[4];
  if (!Emf_pictureRect(header, rect)) {
    *error = "the picture's size cannot be drawn";
    return nullptr;
  }
  // The player reads the caller's bytes in place, so they must stay valid until run() returns.
  Player player(Bytes{data, size}, header, rect, matrix);
  return player.run(error);
}
