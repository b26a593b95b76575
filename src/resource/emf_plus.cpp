// The EMF+ records that GDI+ embeds in a metafile's comments, read by the metafile player.
#include <array>
#include <cmath>
#include <cstring>

#include "platform/fonts/fonts.h"
#include "resource/emf_player.h"

namespace emf {

// ---- EMF+ ------------------------------------------------------------------------------------------

double Player::plusUnitScale(int unit, double dpi) const {
  // Gives pixels per unit at the given resolution. At 96 dpi a point is 96 / 72 = 1.333 pixels, a
  // document unit 0.32 and a millimeter about 3.78. A unit number not listed scales by 1 instead
  // of failing.
  switch (unit) {
    case UnitTypePoint: return dpi / 72;
    case UnitTypeInch: return dpi;
    case UnitTypeDocument: return dpi / 300;
    case UnitTypeMillimeter: return dpi / 25.4;
    default: return 1;  // world, display, pixel
  }
}

// The world transform acts first, then the page's unit and scale, then toPicture_. The order
// matters because a world translation is in page units: with a page in inches at 96 dpi and a page
// scale of 1, a world translation of 2 becomes 192 pixels before toPicture_ acts.
Affine Player::plusToPicture() const {
  double sx = plusUnitScale(plusState_.pageUnit, plusDpiX_) * plusState_.pageScale;
  double sy = plusUnitScale(plusState_.pageUnit, plusDpiY_) * plusState_.pageScale;
  return then(then(plusState_.world, scaling(sx, sy)), toPicture_);
}

// Returns a flat x, y, x, y list of 2 * count values, or throws Damaged; a short list is not
// returned, so plusReadPath can index it by 2 * i without checking again. Relative wins when both
// flags are set. The offset is a copy, so the caller has to work out for itself where the points
// end.
std::vector<double> Player::plusPoints(const Bytes& d, size_t at, uint32_t count, bool compressed, bool relative) {
  std::vector<double> pts;
  if (relative) {
    // Each coordinate one or two bytes (the high bit of the first says two), relative to the last.
    double x = 0, y = 0;
    // Adds the next step to *v and moves at past it. x and y each run on from their own last
    // value, and the first point counts from (0, 0).
    auto next = [&](double* v) {
      if (!d.has(at, 1)) throw Damaged{"EMF+ points past their record"};
      uint8_t b0 = d.p[at];
      // With the high bit clear, seven signed bits fill one byte: 0x7F shifted left is 0xFE, which
      // is -2 as a signed byte, and shifting back gives -1.
      if (b0 & 0x80) {
        if (!d.has(at, 2)) throw Damaged{"EMF+ points past their record"};
        // Fifteen signed bits, high part first. The left shift moves the sign into bit 15 and the
        // right shift spreads it: bytes 0xFF 0xFE give 0x7FFE, then 0xFFFC, which is -4, and at
        // last -2.
        int16_t s = int16_t(((b0 & 0x7F) << 8 | d.p[at + 1]) << 1) >> 1;
        *v += s;
        at += 2;
      } else {
        *v += int8_t(uint8_t(b0 << 1)) >> 1;
        at += 1;
      }
    };
    // A point takes at least two bytes, so a count above the data's size is already wrong.
    // Refusing it here avoids growing the list until the bytes run out.
    if (count > d.n) throw Damaged{"EMF+ points past their record"};
    for (uint32_t i = 0; i < count; ++i) {
      next(&x), next(&y);
      pts.push_back(x), pts.push_back(y);
    }
    return pts;
  }
  size_t each = compressed ? 4 : 8;
  // The division bounds count before it is multiplied, so the product cannot wrap. With 100 bytes
  // of data and 8 per point, 100 / 8 is 12 and a count of 13 is refused.
  if (count > d.n / each || !d.has(at, size_t(count) * each)) throw Damaged{"EMF+ points past their record"};
  for (uint32_t i = 0; i < count; ++i) {
    size_t q = at + each * i;
    pts.push_back(compressed ? d.i16(q) : asDouble(d.f32(q)));
    pts.push_back(compressed ? d.i16(q + 2) : asDouble(d.f32(q + 4)));
  }
  return pts;
}

// Reads the brush at *at and moves *at past what was read. On short data it returns false with *at
// unmoved, though *out may be partly filled; plusObject turns that into Damaged. The first four
// bytes are skipped unchecked, and the type follows them.
bool Player::plusReadBrush(const Bytes& d, size_t* at, PlusBrush* out) {
  if (!d.has(*at, 12)) return false;
  uint32_t type = d.u32(*at + 4);
  if (type == BrushTypeSolidColor) {
    out->argb = d.u32(*at + 8);
    *at += 12;
    return true;
  }
  if (type == BrushTypeHatchFill) {  // its foreground colour
    if (!d.has(*at, 20)) return false;
    out->argb = d.u32(*at + 12);
    *at += 20;
    return true;
  }
  if (type == BrushTypeLinearGradient) {  // flags, wrap, rect, two colours, reserved
    if (!d.has(*at, 48)) return false;
    uint32_t flags = d.u32(*at + 8);
    out->linear = true;
    for (int i = 0; i < 4; ++i) out->rect[i] = d.f32(*at + 16 + 4 * i);
    out->colours[0] = d.u32(*at + 32), out->colours[1] = d.u32(*at + 36);
    // The fixed part ends 48 bytes in, and an optional transform of six floats follows. Data after
    // the transform stays unread, which both callers can bear because they read nothing after the
    // brush.
    size_t q = *at + 48;
    if (flags & 2) {  // a transform
      if (!d.has(q, 24)) return false;
      Affine t;
      t.a = asDouble(d.f32(q)), t.b = asDouble(d.f32(q + 4)), t.c = asDouble(d.f32(q + 8));
      t.d = asDouble(d.f32(q + 12)), t.e = asDouble(d.f32(q + 16)), t.f = asDouble(d.f32(q + 20));
      out->transform = t;
    }
    *at = q;
    return true;
  }
  // Texture and path-gradient brushes: grey.
  out->argb = 0xFF808080u;
  *at = d.n;
  return true;
}

// Layout: four bytes not looked at, the point count, the flags, the points, then one type byte per
// point. The path stays in world units. If end is given, it receives the offset just past the type
// bytes.
PathPtr Player::plusReadPath(const Bytes& d, size_t at, size_t* end) {
  if (!d.has(at, 12)) throw Damaged{"short EMF+ path"};
  uint32_t count = d.u32(at + 4), flags = d.u32(at + 8);
  bool relative = (flags & 0x0800) != 0, compressed = (flags & 0x4000) != 0;
  std::vector<double> pts = plusPoints(d, at + 12, count, compressed, relative);
  size_t q = at + 12;
  // plusPoints has just walked these same bytes with bounds checks, so d.p[q] is read here without
  // one. This step must stay after that call.
  if (relative) {
    // The size of relative points is only known by reading them again.
    for (uint32_t i = 0; i < 2 * count; ++i) q += (d.p[q] & 0x80) ? 2 : 1;
  } else {
    // Must agree with the point sizes in plusPoints, or the type bytes would be read from the
    // wrong place.
    q += size_t(count) * (compressed ? 4 : 8);
  }
  if (!d.has(q, count)) throw Damaged{"EMF+ path types past their record"};
  PathPtr path = newPath();  // in world units; drawing maps a copy
  // i moves by one for a start or a line and by three for a Bezier, whose two control points and
  // end point are used up together.
  for (uint32_t i = 0; i < count;) {
    uint8_t t = d.p[q + i];
    double x = pts[2 * i], y = pts[2 * i + 1];
    int kind = t & 7;  // EmfPlusPathPointType
    // A path that does not begin with a start point begins one at its first point.
    if (kind == PathPointTypeStart || i == 0) {
      // A start point draws nothing itself. Its coordinates are picked up as point i - 1 by the
      // segment that follows.
      VecPath_startFigure(path.get());
      if (t & PathPointTypeCloseSubpath) VecPath_closeFigure(path.get());
      ++i;
      continue;
    }
    // i is at least 1 here, because the branch above takes i == 0, so a previous point exists.
    double px = pts[2 * (i - 1)], py = pts[2 * (i - 1) + 1];
    // A Bezier needs the points i, i + 1 and i + 2. When the path ends too early, a line to point
    // i is drawn instead: with 5 points and i = 3, i + 2 is not below 5.
    if (kind == PathPointTypeBezier && i + 2 < count) {
      float c[8] = {float(px), float(py), float(x), float(y), float(pts[2 * (i + 1)]), float(pts[2 * (i + 1) + 1]),
                    float(pts[2 * (i + 2)]), float(pts[2 * (i + 2) + 1])};
      VecPath_addBezier(path.get(), c);
      // The close flag of a curve is taken from its end point, so t is replaced before the test
      // below, and before i moves on.
      t = d.p[q + i + 2];
      i += 3;
    } else {
      VecPath_addLine(path.get(), float(px), float(py), float(x), float(y));
      ++i;
    }
    if (t & PathPointTypeCloseSubpath) VecPath_closeFigure(path.get());
  }
  if (end) *end = q + count;
  return path;
}

// Turns a record's brush field into a brush: the ARGB colour itself when direct, else a copy of
// the stored object. Returns false when the id holds no brush, and the callers then draw nothing.
bool Player::plusBrush(bool direct, uint32_t id, PlusBrush* out) const {
  if (direct) {
    out->argb = id;
    return true;
  }
  // The low six bits pick the slot, so an id of 65 looks up slot 1. The kind is tested because the
  // same table also holds pens, paths, fonts, formats and images.
  auto found = plusObjects_.find(uint8_t(id & 63));
  if (found == plusObjects_.end() || found->second.kind != ObjectTypeBrush) return false;
  *out = found->second.brush;
  return true;
}

// The path must already be in the picture's space. The brush's rectangle is still in the units of
// its own transform and is mapped here.
void Player::plusFill(const VecPath* path, const PlusBrush& brush, bool winding) {
  if (!afford(fillWork(path))) return;
  BrushPtr b;
  if (brush.linear) {
    // Along the rectangle's width, through the brush's and the world's transforms.
    Affine m = then(brush.transform, plusToPicture());
    double x1, y1, x2, y2;
    // The gradient's line runs at half the rectangle's height: for x 10, y 20, width 100 and
    // height 40 it goes from (10, 40) to (110, 40) before m is applied.
    m.apply(brush.rect[0], brush.rect[1] + brush.rect[3] / 2, &x1, &y1);
    m.apply(brush.rect[0] + brush.rect[2], brush.rect[1] + brush.rect[3] / 2, &x2, &y2);
    b.reset(VecBrush_createLinear(held(x1), held(y1), held(x2), held(y2), brush.colours[0], brush.colours[1]));
  } else {
    b.reset(VecBrush_createSolid(brush.argb));
  }
  VecCanvas_fillPathRule(canvas_, b.get(), path, winding);
}

// Strokes a path already in the picture's space. An id that holds no pen draws nothing.
void Player::plusStroke(const VecPath* path, uint8_t penId) {
  auto found = plusObjects_.find(uint8_t(penId & 63));
  if (found == plusObjects_.end() || found->second.kind != ObjectTypePen) return;
  const PlusPen& p = found->second.pen;
  Affine m = plusToPicture();
  // The width goes from the pen's unit to pixels and then through the pen's, world and picture
  // transforms, without the page's scale: 2 points at 96 dpi are 2.67 pixels before those
  // transforms.
  double w = p.width * plusUnitScale(p.unit, plusDpiX_) * widthScale(then(p.transform, then(plusState_.world, toPicture_)));
  // m includes the page's unit and scale: with a page in pixels, a page scale of 3 and no other
  // scaling, a width of 2 becomes 6.
  if (p.unit == UnitTypeWorld) w = p.width * widthScale(m);  // world units follow the page transform too
  VecPen pen;
  // VecPen takes a single colour, so a gradient pen draws in its first one.
  pen.argb = p.brush.linear ? p.brush.colours[0] : p.brush.argb;
  pen.width = float(std::min(w, kCoordLimit));
  // The start cap decides for both ends: 1 is square, 2 is round, and any other value sets neither
  // flag. Joins work alike, with 1 for bevel and 2 for round.
  pen.roundCaps = p.startCap == 2, pen.squareCaps = p.startCap == 1;
  pen.roundJoins = p.join == 2, pen.bevelJoins = p.join == 1;
  pen.miterLimit = p.miterLimit;
  // Dash lengths count in pen widths, with at least one pixel as the unit so that thin pens still
  // show gaps. The pattern 3, 1 becomes 12 and 4 at width 4, and stays 3 and 1 at width 0.5.
  for (float dash : p.dashes) pen.dashes.push_back(float(dash * std::max(1.0, w)));
  // The budget is asked last because strokeWork reads the finished pen: its width, joins and
  // dashes all change the cost.
  if (afford(strokeWork(path, pen))) VecCanvas_drawPath(canvas_, &pen, path);
}

namespace {

// A path of world-unit points mapped into the picture: lines (or a closed polygon).
PathPtr polygonPath(const std::vector<double>& pts, bool close, const Affine& m) {
  PathPtr p = newPath();
  // Fewer than two points make no line; the path comes back without figures, not as null.
  if (pts.size() < 4) return p;
  double x0, y0;
  m.apply(pts[0], pts[1], &x0, &y0);
  for (size_t i = 2; i + 1 < pts.size(); i += 2) {
    double x1, y1;
    m.apply(pts[i], pts[i + 1], &x1, &y1);
    VecPath_addLine(p.get(), held(x0), held(y0), held(x1), held(y1));
    // The mapped end is kept as the next line's start, so no point is mapped twice.
    x0 = x1, y0 = y1;
  }
  if (close) VecPath_closeFigure(p.get());
  return p;
}

}  // namespace

// Changes the EMF+ clip by a path in the picture's space. Each canvas save made here is counted in
// clipSaves, so that a replace or an EmfPlusRestore can undo exactly that many.
void Player::plusClip(PathPtr path, int mode) {
  // Modes: 0 replace, 1 intersect, 2 union, 3 xor, 4 exclude, 5 complement.
  if (mode == 0) {
    // Undoes only this level's clips. Those of an enclosing saved state stay, since EmfPlusSave
    // and the container records start the count again from zero.
    for (; plusState_.clipSaves > 0; --plusState_.clipSaves) restore();
    if (!path) return;  // ResetClip: no clip
  }
  // These modes may need area outside the present clip, but another clip can only narrow it, so it
  // is left as it is.
  if (mode == 2 || mode == 3 || mode == 5) return;
  // Excluding becomes intersecting with everything else: the path is added to a figure round the
  // whole picture, and under the even-odd rule (winding false below) it becomes a hole.
  if (mode == 4) {
    PathPtr outside = wholePicture();
    VecPath_append(outside.get(), path.get());
    path = std::move(outside);
  }
  if (!afford(2 * kDrawingWork + measure(path.get(), 0).pieces * kPieceWork)) return;  // clips count as drawings
  // The save must come before the clip, because restoring is how the clip is undone, and clipSaves
  // must rise with it or a later restore would pop the wrong level.
  save();
  plusState_.clipSaves++;
  clip(path.get(), false);
}

// The path object named by the flags, in the picture: its points are world units, so a mapped
// copy draws. Null when there is no such path.
PathPtr Player::plusPathObject(uint16_t flags) const {
  auto found = plusObjects_.find(uint8_t(flags & 63));
  if (found == plusObjects_.end() || found->second.kind != ObjectTypePath || !found->second.path) return nullptr;
  float mm[6];
  plusToPicture().toFloats(mm);
  PathPtr out = newPath();
  VecPath_appendTransformed(out.get(), found->second.path.get(), mm);
  return out;
}

// Reads one complete object and stores it under its id. The object is built in a local and moved
// in at the end, so data that throws leaves the slot as it was. A kind not read here still
// replaces the slot with only its kind set, so that a later lookup does not find the old object.
void Player::plusObject(uint16_t flags, const Bytes& d) {
  uint8_t id = uint8_t(flags & 0xFF);
  // The kind lies in bits 8 to 14 and the id in the low byte: flags of 0x0201 mean id 1, kind 2.
  int kind = (flags >> 8) & 0x7F;
  PlusObject o;
  o.kind = kind;
  size_t at = 0;
  if (kind == ObjectTypeBrush) {
    if (!plusReadBrush(d, &at, &o.brush)) throw Damaged{"short EMF+ brush"};
  } else if (kind == ObjectTypePen) {
    if (!d.has(0, 20)) throw Damaged{"short EMF+ pen"};
    uint32_t penFlags = d.u32(8);
    o.pen.unit = int(d.u32(12));
    o.pen.width = asDouble(d.f32(16)) > 0 ? d.f32(16) : 0;
    at = 20;
    // Claims the next bytes and returns where they began. The optional fields follow one another
    // without offsets, so each one flagged has to be taken in this order, even when its value is
    // unused, or the brush at the end would be read from the wrong place.
    auto take = [&](size_t bytes) {
      if (!d.has(at, bytes)) throw Damaged{"short EMF+ pen"};
      size_t was = at;
      at += bytes;
      return was;
    };
    if (penFlags & 0x1) {
      size_t q = take(24);
      o.pen.transform.a = asDouble(d.f32(q)), o.pen.transform.b = asDouble(d.f32(q + 4));
      o.pen.transform.c = asDouble(d.f32(q + 8)), o.pen.transform.d = asDouble(d.f32(q + 12));
      o.pen.transform.e = asDouble(d.f32(q + 16)), o.pen.transform.f = asDouble(d.f32(q + 20));
    }
    if (penFlags & 0x2) o.pen.startCap = d.i32(take(4));
    if (penFlags & 0x4) o.pen.endCap = d.i32(take(4));
    if (penFlags & 0x8) o.pen.join = d.i32(take(4));
    if (penFlags & 0x10) o.pen.miterLimit = d.f32(take(4));
    int lineStyle = 0;
    if (penFlags & 0x20) lineStyle = d.i32(take(4));
    if (penFlags & 0x40) take(4);
    if (penFlags & 0x80) take(4);
    if (penFlags & 0x100) {
      uint32_t n = d.u32(take(4));
      // Also bounds the list before any memory is taken for it.
      if (n > 64) throw Damaged{"EMF+ pen dashes past their record"};
      size_t q = take(size_t(n) * 4);
      for (uint32_t i = 0; i < n; ++i) o.pen.dashes.push_back(d.f32(q + 4 * i));
    } else {
      // Without explicit dashes the line style supplies them, in pen widths; plusStroke scales
      // them, so 3, 1, 1, 1 at width 2 becomes 6, 2, 2, 2.
      switch (lineStyle) {
        case LineStyleDash: o.pen.dashes = {3, 1}; break;
        case LineStyleDot: o.pen.dashes = {1, 1}; break;
        case LineStyleDashDot: o.pen.dashes = {3, 1, 1, 1}; break;
        case LineStyleDashDotDot: o.pen.dashes = {3, 1, 1, 1, 1, 1}; break;
        default: break;
      }
    }
    if (penFlags & 0x200) take(4);
    if (penFlags & 0x400) {
      uint32_t n = d.u32(take(4));
      if (n > d.n / 4) throw Damaged{"EMF+ pen compound past its record"};
      take(size_t(n) * 4);
    }
    // The inner take reads a length and the outer one skips that many bytes: a length of 40 moves
    // at by 44.
    if (penFlags & 0x800) take(d.u32(take(4)));
    if (penFlags & 0x1000) take(d.u32(take(4)));
    if (!plusReadBrush(d, &at, &o.pen.brush)) throw Damaged{"short EMF+ pen brush"};
  } else if (kind == ObjectTypePath) {
    o.path = plusReadPath(d, 0, nullptr);
  } else if (kind == ObjectTypeFont) {
    // Font: version, em size, unit, style, reserved, length, family name.
    if (!d.has(0, 24)) throw Damaged{"short EMF+ font"};
    uint32_t length = d.u32(20);
    if (length > 32 || !d.has(24, size_t(length) * 2)) throw Damaged{"EMF+ font name past its record"};
    float em = d.f32(4);
    // A size that is not finite or not above zero becomes 12, and a huge one is held to 100000, so
    // the text arithmetic starts from a usable em.
    o.font.emSize = std::isfinite(em) && em > 0 ? std::min(em, 1e5f) : 12;
    o.font.unit = int(d.u32(8));
    o.font.style = d.i32(12);
    for (uint32_t i = 0; i < length; ++i) o.font.family.push_back(char16_t(d.u16(24 + 2 * i)));
  } else if (kind == ObjectTypeStringFormat) {
    // String format: version, flags, language, alignment, line alignment, ...
    if (!d.has(0, 20)) throw Damaged{"short EMF+ string format"};
    // The remainder keeps both values within 0 to 2, the cases EmfPlusDrawString tells apart:
    // near, centre and far.
    o.align = int(d.u32(12) % 3), o.lineAlign = int(d.u32(16) % 3);
  } else if (kind == ObjectTypeImage) {
    // Image: version, type (1 bitmap), then width, height, stride, pixel format, type (0 pixels).
    if (!d.has(0, 28)) throw Damaged{"short EMF+ image"};
    // Other images are stored without pixels, and EmfPlusDrawImage then skips them.
    if (d.u32(4) == 1 && d.u32(24) == 0) {
      int32_t w = d.i32(8), h = d.i32(12), stride = d.i32(16);
      uint32_t format = d.u32(20);
      // Bytes per pixel of the formats that are decoded; 0 turns any other format away.
      int bytes = format == 0x0026200A || format == 0x000E200B || format == 0x00022009 ? 4 : format == 0x00021808 ? 3 : 0;
      // The order of these tests matters. With w * h held to 2^26 and h at least 1, w * bytes is
      // at most 2^28 and fits an int. Requiring the stride to reach that value also rules out zero
      // and negative strides.
      if (bytes && w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 26) && stride >= w * bytes &&
          d.has(28, size_t(stride) * size_t(h))) {
        std::vector<uint32_t> argb(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            const uint8_t* q = d.p + 28 + size_t(y) * size_t(stride) + size_t(x) * size_t(bytes);
            // Pixels without a usable alpha byte are opaque: those of three bytes, and those of
            // the one four-byte format whose last byte is ignored.
            uint32_t a = bytes == 4 && format != 0x00022009 ? q[3] : 255;
            uint32_t r = q[2], g = q[1], b = q[0];
            // Back to straight alpha: red 64 at alpha 128 becomes 64 * 255 / 128 = 127. The
            // minimum catches colours above their alpha, and alpha 0 is left out because it would
            // divide by zero.
            if (format == 0x000E200B && a > 0 && a < 255) {  // premultiplied
              r = std::min<uint32_t>(255, r * 255 / a), g = std::min<uint32_t>(255, g * 255 / a), b = std::min<uint32_t>(255, b * 255 / a);
            }
            argb[size_t(y) * size_t(w) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
          }
        o.picture.pixels.reset(VecImage_create(std::move(argb), w, h));
        o.picture.width = w, o.picture.height = h;
      }
    }
  }
  plusObjects_[id] = std::move(o);
}

// Carries out one record, with d holding its data without the header. Drawing cases build their
// path through plusToPicture() and pass it to plusFill or plusStroke, which look up pens and ask
// the budget. Missing objects and unknown types draw nothing; data too short for its fields throws
// Damaged.
void Player::plusRecord(uint16_t type, uint16_t flags, const Bytes& d) {
  auto need = [&](size_t bytes) {
    if (!d.has(0, bytes)) throw Damaged{"EMF+ record shorter than its fields"};
  };
  bool compressed = (flags & 0x4000) != 0;
  bool direct = (flags & 0x8000) != 0;  // fills: the brush is a colour
  // Six floats in the order a, b, c, d, e, f. The callers check the length with need(24) first.
  auto matrix = [&](size_t at) {
    Affine t;
    t.a = asDouble(d.f32(at)), t.b = asDouble(d.f32(at + 4)), t.c = asDouble(d.f32(at + 8));
    t.d = asDouble(d.f32(at + 12)), t.e = asDouble(d.f32(at + 16)), t.f = asDouble(d.f32(at + 20));
    return t;
  };
  // Appends count rectangles of x, y, width and height, as 16-bit integers when compressed and
  // floats otherwise. It checks its own bounds, so callers only need to cover the fields before
  // them.
  auto rects = [&](size_t at, uint32_t count, std::vector<std::array<double, 4>>* out) {
    size_t each = compressed ? 8 : 16;
    if (count > d.n / each || !d.has(at, size_t(count) * each)) throw Damaged{"EMF+ rectangles past their record"};
    for (uint32_t i = 0; i < count; ++i) {
      size_t q = at + each * i;
      if (compressed) out->push_back({double(d.i16(q)), double(d.i16(q + 2)), double(d.i16(q + 4)), double(d.i16(q + 6))});
      else out->push_back({asDouble(d.f32(q)), asDouble(d.f32(q + 4)), asDouble(d.f32(q + 8)), asDouble(d.f32(q + 12))});
    }
  };
  // The corners are mapped one by one, so under a rotated world the rectangle turns instead of
  // growing into its bounding box.
  auto rectPath = [&](const std::array<double, 4>& q) {
    return polygonPath({q[0], q[1], q[0] + q[2], q[1], q[0] + q[2], q[1] + q[3], q[0], q[1] + q[3]}, true, plusToPicture());
  };
  auto ellipsePath = [&](const std::array<double, 4>& q) {
    PathPtr p = newPath();
    arcBeziers(p.get(), q[0] + q[2] / 2, q[1] + q[3] / 2, q[2] / 2, q[3] / 2, 0, 2 * M_PI, plusToPicture(), this, false,
               &Player::point);
    VecPath_closeFigure(p.get());
    return p;
  };
  auto oneRect = [&](size_t at) {
    std::vector<std::array<double, 4>> v;
    rects(at, 1, &v);
    return v[0];
  };
  switch (type) {
    case EmfPlusHeader: {  // version, flags, dpi
      need(16);
      // A zero resolution is ignored and the present one kept, because EmfPlusDrawString divides
      // by a scale made from it.
      if (d.u32(8) > 0) plusDpiX_ = d.u32(8);
      if (d.u32(12) > 0) plusDpiY_ = d.u32(12);
      return;
    }
    case EmfPlusGetDC: plusGetDc_ = true; return;
    case EmfPlusObject: {  // perhaps in parts
      // The top bit marks one part of a larger object: the object's total size, then a piece of
      // its data. Parts gather in plusPending_ until a record without the bit arrives.
      if (flags & 0x8000) {
        need(4);
        uint32_t total = d.u32(0);
        // The first part fixes the id and the kind for the whole object, with the part bit
        // removed.
        if (plusPending_.empty()) plusPendingTotal_ = total, plusPendingFlags_ = flags & 0x7FFF;
        // need(4) above keeps d.n - 4 from wrapping. With a total of 100 and 60 bytes pending, a
        // part of 44 bytes adds 40 and just fits; one of 45 throws.
        if (total > (64u << 20) || plusPending_.size() + d.n - 4 > total) throw Damaged{"EMF+ object parts over their size"};
        plusPending_.insert(plusPending_.end(), d.p + 4, d.p + d.n);
        return;
      }
      // The last part has no size in front, so its data is added whole.
      if (!plusPending_.empty()) {
        plusPending_.insert(plusPending_.end(), d.p, d.p + d.n);
        std::vector<uint8_t> whole;
        // Swapping empties plusPending_ before the object is read, so the next object starts
        // afresh.
        whole.swap(plusPending_);
        plusObject(plusPendingFlags_, Bytes{whole.data(), whole.size()});
        return;
      }
      plusObject(flags, d);
      return;
    }
    case EmfPlusClear: {
      need(4);
      PathPtr whole = wholePicture();
      if (afford(fillWork(whole.get()))) {
        BrushPtr b(VecBrush_createSolid(d.u32(0)));
        VecCanvas_fillPathRule(canvas_, b.get(), whole.get(), false);
      }
      return;
    }
    case EmfPlusFillRects: case EmfPlusFillEllipse: {
      // Rectangles have a brush and a count in front, an ellipse only a brush; rects checks the
      // rest.
      need(type == EmfPlusFillRects ? 8 : 4);
      PlusBrush brush;
      if (!plusBrush(direct, d.u32(0), &brush)) return;
      std::vector<std::array<double, 4>> v;
      if (type == EmfPlusFillRects) rects(8, d.u32(4), &v);
      else v.push_back(oneRect(4));
      for (const auto& q : v) plusFill((type == EmfPlusFillRects ? rectPath(q) : ellipsePath(q)).get(), brush, false);
      return;
    }
    case EmfPlusDrawRects: case EmfPlusDrawEllipse: {
      std::vector<std::array<double, 4>> v;
      if (type == EmfPlusDrawRects) {
        need(4);
        rects(4, d.u32(0), &v);
      } else {
        v.push_back(oneRect(0));
      }
      for (const auto& q : v) plusStroke((type == EmfPlusDrawRects ? rectPath(q) : ellipsePath(q)).get(), uint8_t(flags));
      return;
    }
    case EmfPlusFillPolygon: {
      need(8);
      PlusBrush brush;
      if (!plusBrush(direct, d.u32(0), &brush)) return;
      std::vector<double> pts = plusPoints(d, 8, d.u32(4), compressed, (flags & 0x0800) != 0);
      // The 0x2000 bit picks the winding rule here. In EmfPlusDrawLines it closes the figure, and
      // in the world transform records it sets the order.
      plusFill(polygonPath(pts, true, plusToPicture()).get(), brush, (flags & 0x2000) != 0);
      return;
    }
    case EmfPlusDrawLines: {
      need(4);
      std::vector<double> pts = plusPoints(d, 4, d.u32(0), compressed, (flags & 0x0800) != 0);
      plusStroke(polygonPath(pts, (flags & 0x2000) != 0, plusToPicture()).get(), uint8_t(flags));
      return;
    }
    case EmfPlusDrawBeziers: {
      need(4);
      std::vector<double> pts = plusPoints(d, 4, d.u32(0), compressed, (flags & 0x0800) != 0);
      PathPtr p = newPath();
      addBeziers(p.get(), pts, plusToPicture());
      plusStroke(p.get(), uint8_t(flags));
      return;
    }
    case EmfPlusFillPath: case EmfPlusDrawPath: {
      // The flags name the path here, so the brush or the pen comes from the data.
      need(4);
      PathPtr out = plusPathObject(flags);
      if (!out) return;
      if (type == EmfPlusFillPath) {
        PlusBrush brush;
        if (plusBrush(direct, d.u32(0), &brush)) plusFill(out.get(), brush, false);
      } else {
        plusStroke(out.get(), uint8_t(d.u32(0)));
      }
      return;
    }
    case EmfPlusDrawString: {  // brush, format, length, layout rectangle, text
      need(28);
      uint32_t length = d.u32(8);
      if (length > d.n / 2 || !d.has(28, size_t(length) * 2)) throw Damaged{"EMF+ string past its record"};
      auto font = plusObjects_.find(uint8_t(flags & 63));
      PlusBrush brush;
      if (font == plusObjects_.end() || font->second.kind != ObjectTypeFont || !plusBrush(direct, d.u32(0), &brush) || length == 0)
        return;
      auto format = plusObjects_.find(uint8_t(d.u32(4) & 63));
      int align = 0, lineAlign = 0;
      // 0xFFFFFFFF means no format. Without this test its low six bits would look up slot 63.
      if (d.u32(4) != 0xFFFFFFFFu && format != plusObjects_.end() && format->second.kind == ObjectTypeStringFormat)
        align = format->second.align, lineAlign = format->second.lineAlign;
      std::array<double, 4> box = oneRect(12);
      const PlusFont& f = font->second.font;
      VecFont* face = fontFor(f.family);
      if (!face) return;
      float ascent, descent, cell;
      // The metrics are fractions of the em. A 12-point font on a page in pixels at 96 dpi, page
      // scale 1, gets an em of 12 * 1.333 = 16 world units; dividing by the page's scale cancels
      // what plusToPicture() multiplies in later.
      VecFont_metrics(face, &ascent, &descent, &cell);
      // The em in world units: the font's unit against the page's.
      double em = f.unit == UnitTypeWorld ? f.emSize
                              : f.emSize * plusUnitScale(f.unit, plusDpiY_) /
                                    (plusUnitScale(plusState_.pageUnit, plusDpiY_) * plusState_.pageScale);
      if (!afford(double(length) * kGlyphWork)) return;
      std::vector<VecGlyph> glyphs;
      double pen = 0, points = 0;
      for (uint32_t i = 0; i < length; ++i) {
        unsigned g = VecFont_glyph(face, d.u16(28 + 2 * size_t(i)));
        // A glyph is placed before its advance is added, so the first one sits at 0 and pen ends
        // as the run's width, which the alignment below needs.
        glyphs.push_back({g, float(pen), 0});
        points += VecFont_points(face, g);
        pen += VecFont_advance(face, g) * em;
      }
      // For a box 200 wide and a run of 120, centred text starts 40 in and far-aligned text 80 in.
      double x = box[0] + (align == 1 ? (box[2] - pen) / 2 : align == 2 ? box[2] - pen : 0);
      double top = box[1] + (lineAlign == 1 ? (box[3] - cell * em) / 2 : lineAlign == 2 ? box[3] - cell * em : 0);
      Affine text = translation(x, top + ascent * em);
      // Slants the glyphs about the baseline: a point 10 above it, at y = -10, moves 2 to the
      // right.
      if (f.style & 2) text.c = -0.2;
      Affine m = then(text, plusToPicture());
      if (!m.finite()) return;
      float mm[6];
      m.toFloats(mm);
      // This box of the run's width, from ascent to descent, is not drawn; it only gives runWork
      // an area to measure.
      PathPtr run = polygonPath({0, -ascent * em, pen, -ascent * em, pen, descent * em, 0, descent * em}, true, m);
      double outlines = outlinesWork(points, em * widthScale(plusToPicture()), (f.style & 1) != 0);
      if (!afford(runWork(run.get()) + outlines)) return;
      VecCanvas_drawGlyphs(canvas_, face, glyphs.data(), int(glyphs.size()), float(em), mm,
                           brush.linear ? brush.colours[0] : brush.argb, (f.style & 1) != 0);
      return;
    }
    case EmfPlusDrawImage: {  // image id in flags, attributes, unit, source rect, dest rect
      need(24);
      auto found = plusObjects_.find(uint8_t(flags & 63));
      if (found == plusObjects_.end() || found->second.kind != ObjectTypeImage || !found->second.picture.pixels) return;
      PlusPicture& image = found->second.picture;
      std::array<double, 4> src{asDouble(d.f32(8)), asDouble(d.f32(12)), asDouble(d.f32(16)), asDouble(d.f32(20))};
      std::array<double, 4> dst = oneRect(24);
      // Tested before the divisions by the source's size below.
      if (src[2] <= 0 || src[3] <= 0) return;
      Affine place = scaling(dst[2] / src[2], dst[3] / src[3]);
      // Puts the source's corner on the destination's: for source x 10, width 50 and destination x
      // 100, width 200, the scale is 4 and e = 100 - 40 = 60, so x = 10 lands on 100.
      place.e = dst[0] - src[0] * dst[2] / src[2];
      place.f = dst[1] - src[1] * dst[3] / src[3];
      Affine m = then(place, plusToPicture());
      if (!m.finite()) return;
      float mm[6];
      m.toFloats(mm);
      // Drawn within the destination, which clips it.
      PathPtr cut = rectPath(dst);
      // The clip and the picture are paid for together before save(), so no early return can leave
      // the canvas with a save that is not undone.
      if (!afford(2 * kDrawingWork + pictureWork(cut.get()))) return;
      // The pixels are charged to the recording once per image object, however often it is drawn;
      // the flag is set only after hold() has agreed.
      if (!image.held && !hold(double(image.width) * image.height)) return;
      image.held = true;
      save();
      clip(cut.get(), false);
      VecCanvas_drawPicture(canvas_, image.pixels.get(), mm, 1);
      restore();
      return;
    }
    case EmfPlusSave: case EmfPlusBeginContainer: case EmfPlusBeginContainerNoParams: {
      // A container with parameters has two rectangles of 16 bytes each before its id.
      size_t at = type == EmfPlusBeginContainer ? 32 : 0;
      need(at + 4);
      if (plusSaved_.size() >= 4096) throw Damaged{"too many EMF+ saved states"};
      PlusState s = plusState_;
      // States are kept by the record's id, not as a stack, and a repeated id overwrites the
      // earlier state.
      plusSaved_[d.u32(at)] = s;
      // The new level counts its own clips from zero, while the saved copy keeps the outer count.
      plusState_.clipSaves = 0;
      if (type == EmfPlusBeginContainer) {
        // The container maps the source rectangle onto the destination rectangle.
        std::array<double, 4> dst{asDouble(d.f32(0)), asDouble(d.f32(4)), asDouble(d.f32(8)), asDouble(d.f32(12))};
        std::array<double, 4> src{asDouble(d.f32(16)), asDouble(d.f32(20)), asDouble(d.f32(24)), asDouble(d.f32(28))};
        // An empty source would divide by zero, so the world transform is then kept as it is.
        if (src[2] != 0 && src[3] != 0) {
          Affine place = scaling(dst[2] / src[2], dst[3] / src[3]);
          place.e = dst[0] - src[0] * dst[2] / src[2];
          place.f = dst[1] - src[1] * dst[3] / src[3];
          plusState_.world = then(place, plusState_.world);
        }
      }
      return;
    }
    case EmfPlusRestore: case EmfPlusEndContainer: {
      need(4);
      auto found = plusSaved_.find(d.u32(0));
      if (found == plusSaved_.end()) return;
      // The clips made since the save come off the canvas first, while plusState_ still holds
      // their count; the next line replaces it with the outer one.
      for (; plusState_.clipSaves > 0; --plusState_.clipSaves) restore();
      plusState_ = found->second;
      plusSaved_.erase(found);
      return;
    }
    case EmfPlusSetWorldTransform: need(24); plusState_.world = matrix(0); return;
    case EmfPlusResetWorldTransform: plusState_.world = Affine{}; return;
    case EmfPlusMultiplyWorldTransform: {
      need(24);
      Affine t = matrix(0);
      // With 0x2000 set, t acts after the world transform, otherwise before it. Under a world
      // scale of 2, a translation by 10 moves points by 10 when appended and by 20 when it acts
      // first.
      plusState_.world = (flags & 0x2000) ? then(plusState_.world, t) : then(t, plusState_.world);
      return;
    }
    case EmfPlusTranslateWorldTransform: case EmfPlusScaleWorldTransform: {
      need(8);
      Affine t = type == EmfPlusTranslateWorldTransform ? translation(asDouble(d.f32(0)), asDouble(d.f32(4))) : scaling(asDouble(d.f32(0)), asDouble(d.f32(4)));
      plusState_.world = (flags & 0x2000) ? then(plusState_.world, t) : then(t, plusState_.world);
      return;
    }
    case EmfPlusRotateWorldTransform: {  // degrees
      need(4);
      double a = asDouble(d.f32(0)) * M_PI / 180;
      Affine t;
      // For 90 degrees the point (1, 0) goes to (0, 1), a clockwise turn where y runs down.
      t.a = std::cos(a), t.b = std::sin(a), t.c = -std::sin(a), t.d = std::cos(a);
      plusState_.world = (flags & 0x2000) ? then(plusState_.world, t) : then(t, plusState_.world);
      return;
    }
    case EmfPlusSetPageTransform: {
      need(4);
      plusState_.pageUnit = flags & 0xFF;
      float s = d.f32(0);
      // Falls back to 1, since a zero scale would flatten the page and be a divisor in
      // EmfPlusDrawString.
      plusState_.pageScale = std::isfinite(s) && s > 0 ? s : 1;
      return;
    }
    case EmfPlusResetClip: plusClip(nullptr, 0); return;
    case EmfPlusSetClipRect: {
      std::array<double, 4> q = oneRect(0);
      PathPtr p = polygonPath({q[0], q[1], q[0] + q[2], q[1], q[0] + q[2], q[1] + q[3], q[0], q[1] + q[3]}, true, plusToPicture());
      // Bits 8 to 11 of the flags are the clip mode: 0x0100 means intersect.
      plusClip(std::move(p), (flags >> 8) & 0xF);
      return;
    }
    case EmfPlusSetClipPath: {
      PathPtr out = plusPathObject(flags);
      if (out) plusClip(std::move(out), (flags >> 8) & 0xF);
      return;
    }
    default: return;
  }
}

// EMR_COMMENT: the data's size, then "EMF+" and EMF+ records.
void Player::plusComment(const Bytes& r) {
  // Comments may hold other programs' data, so one that does not fit is skipped, not treated as
  // damage.
  if (!r.has(0, 16)) return;
  uint32_t bytes = r.u32(8);
  if (!r.has(12, bytes) || bytes < 4 || r.u32(12) != EMR_COMMENT_EMFPLUS) return;  // another kind of comment
  // Lowers the mark that EmfPlusGetDC raised: in this format, GDI records draw only from there to
  // the next EMF+ record.
  plusGetDc_ = false;
  // The byte count includes the four-byte identifier; the bytes < 4 test above keeps the
  // subtraction from wrapping.
  Bytes body = r.sub(16, bytes - 4);
  size_t at = 0;
  while (at < body.n) {
    if (!body.has(at, 12)) throw Damaged{"EMF+ record header past its comment"};
    uint16_t type = body.u16(at), flags = body.u16(at + 2);
    uint32_t size = body.u32(at + 4), dataSize = body.u32(at + 8);
    // size covers the 12-byte header, the data and any padding. The test for 12 comes first
    // because it keeps size - 12 from wrapping and makes sure the loop moves on.
    if (size < 12 || !body.has(at, size) || dataSize > size - 12) throw Damaged{"EMF+ record past its comment"};
    // Records before the first EmfPlusHeader are passed over, because plus_ is not yet set for
    // them.
    if (type == EmfPlusHeader) plus_ = true;
    if (type == EmfPlusEndOfFile) return;
    if (plus_) plusRecord(type, flags, body.sub(at + 12, dataSize));
    at += size;
  }
}

}  // namespace emf
