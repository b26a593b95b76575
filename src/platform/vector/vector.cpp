// The GDI+ stand-in on cairo. Sections: paths; brushes; metafiles and canvases; replay.
#include "platform/vector/vector.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

enum OpKind : uint8_t { OP_MOVE, OP_LINE, OP_CURVE, OP_CLOSE };

// One step of a path. A segment's start isn't stored: it is the point where the step before it
// ended, as cairo also takes it.
struct Op {
  OpKind kind;
  float p[6];  // MOVE and LINE: x, y; CURVE: two controls and the end
};

bool finite(float v) { return std::isfinite(v); }

bool allFinite(const float* v, int count) {
  for (int i = 0; i < count; ++i)
    if (!finite(v[i])) return false;
  return true;
}

// Adds to the context's current path, so callers that need a fresh one call cairo_new_path first.
// Cairo maps the points by the matrix in force now; changing the matrix later doesn't move them.
void appendOps(cairo_t* cr, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case OP_MOVE: cairo_move_to(cr, op.p[0], op.p[1]); break;
      case OP_LINE: cairo_line_to(cr, op.p[0], op.p[1]); break;
      case OP_CURVE: cairo_curve_to(cr, op.p[0], op.p[1], op.p[2], op.p[3], op.p[4], op.p[5]); break;
      case OP_CLOSE: cairo_close_path(cr); break;
    }
  }
}

// Splits 0xAARRGGBB with straight alpha into cairo's 0 to 1 range: 0x80FF0000 is red 1 at alpha
// 128 / 255, about 0.5.
void setColour(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
                        (argb >> 24) / 255.0);
}

void addStop(cairo_pattern_t* pattern, double offset, uint32_t argb) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0,
                                    (argb & 255) / 255.0, (argb >> 24) / 255.0);
}

}  // namespace

// ---- paths ----------------------------------------------------------------------------------

struct VecPath {
  std::vector<Op> ops;
  float lastX = 0, lastY = 0;  // the figure's last point
  // Set by a coordinate that isn't finite and not cleared again; a failed path has no bounds and
  // isn't filled or stroked.
  bool failed = false;
  bool newFigure = true;  // the next segment begins a figure
};

// Null when memory runs out; the path functions below accept a null path.
VecPath* VecPath_create() { return new (std::nothrow) VecPath; }

void VecPath_free(VecPath* path) { delete path; }

// The figure continues from its last point: a segment that starts elsewhere is joined to it by
// a line first.
static void startSegment(VecPath* path, float x, float y) {
  // The move is written with the first segment, not when the figure is started, so a figure
  // without segments leaves no step behind.
  if (path->ops.empty() || path->newFigure) {
    path->ops.push_back({OP_MOVE, {x, y}});
    // The comparison is exact. After a line to (10, 0), a segment starting at (10, 5) first gets a
    // line to (10, 5), while one starting at (10, 0) follows on directly.
    path->newFigure = false;
  } else if (x != path->lastX || y != path->lastY) path->ops.push_back({OP_LINE, {x, y}});
}

void VecPath_addLine(VecPath* path, float x1, float y1, float x2, float y2) {
  if (!path) return;
  const float v[4] = {x1, y1, x2, y2};
  if (!allFinite(v, 4)) {
    // Nothing is added, but the path as a whole counts as failed from here on.
    path->failed = true;
    return;
  }
  startSegment(path, x1, y1);
  path->ops.push_back({OP_LINE, {x2, y2}});
  path->lastX = x2, path->lastY = y2;
}

// The eight floats are the start, two controls and the end, as x, y pairs. The start goes through
// startSegment and the other three points into the step.
void VecPath_addBezier(VecPath* path, const float points[8]) {
  if (!path) return;
  if (!allFinite(points, 8)) {
    path->failed = true;
    return;
  }
  startSegment(path, points[0], points[1]);
  path->ops.push_back({OP_CURVE, {points[2], points[3], points[4], points[5], points[6], points[7]}});
  path->lastX = points[6], path->lastY = points[7];
}

void VecPath_startFigure(VecPath* path) {
  if (path) path->newFigure = true;
}

// Adds a close step only when a figure is open, so closing twice, or closing an empty path,
// changes nothing.
void VecPath_closeFigure(VecPath* path) {
  if (!path) return;
  if (!path->ops.empty() && !path->newFigure) path->ops.push_back({OP_CLOSE, {}});
  path->newFigure = true;
}

// Copies the other path's steps as they are. They begin with a move, so its figures aren't joined
// to this path's by a line.
void VecPath_append(VecPath* path, const VecPath* other) {
  if (!path || !other) return;
  if (other->failed) path->failed = true;
  path->ops.insert(path->ops.end(), other->ops.begin(), other->ops.end());
  // Later segments continue the appended path's last figure. An empty one leaves this path's last
  // point and open figure as they were.
  if (!other->ops.empty()) {
    path->lastX = other->lastX, path->lastY = other->lastY;
    path->newFigure = other->newFigure || other->ops.back().kind == OP_CLOSE;
  }
}

// Maps a copy of the other path and appends that, so the source stays as it is. The matrix gives
// x' = x m0 + y m2 + m4 and y' = x m1 + y m3 + m5: with {2, 0, 0, 2, 10, 0}, (3, 4) goes to (16,
// 8).
void VecPath_appendTransformed(VecPath* path, const VecPath* other, const float matrix[6]) {
  if (!path || !other) return;
  VecPath mapped = *other;
  auto map = [matrix, &mapped](float* x, float* y) {
    double px = double(*x) * matrix[0] + double(*y) * matrix[2] + matrix[4];
    double py = double(*x) * matrix[1] + double(*y) * matrix[3] + matrix[5];
    *x = float(px), *y = float(py);
    // Finite input can still leave the range of a float once mapped, which fails the copy and,
    // through the append, the target.
    if (!finite(*x) || !finite(*y)) mapped.failed = true;
  };
  for (Op& op : mapped.ops)
    for (int i = 0; i < (op.kind == OP_CURVE ? 3 : op.kind == OP_CLOSE ? 0 : 1); ++i) map(&op.p[2 * i], &op.p[2 * i + 1]);
  // The last point moves along with the steps, or the next segment would be compared with an
  // unmapped point and joined by a stray line.
  map(&mapped.lastX, &mapped.lastY);
  VecPath_append(path, &mapped);
}

bool VecPath_isEmpty(const VecPath* path) { return !path || path->ops.empty(); }
bool VecPath_isFailed(const VecPath* path) { return path && path->failed; }

// Gives x, y, width and height, or four zeros and false for a null, empty or failed path.
bool VecPath_bounds(const VecPath* path, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!path || path->failed || path->ops.empty()) return false;
  // Nothing is drawn: the one-pixel surface is there because cairo needs a context to hold and
  // measure a path.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  appendOps(cr, path->ops);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!ok) return false;
  out[0] = float(x1), out[1] = float(y1), out[2] = float(x2 - x1), out[3] = float(y2 - y1);
  return true;
}

namespace {

// The work of one edge from a to b (picture coordinates): its rows within 0..height, widened by
// margin at both ends.
double edgeRows(double ay, double by, double margin, int height) {
  // An edge from y 2 to 5 with margin 1 spans 1 to 6 and counts 6 rows; the added one makes a
  // level edge cost a row too. From -20 to -10 without margin, lo is 0 and hi is -10, so it counts
  // none.
  double lo = std::max(std::min(ay, by) - margin, 0.0), hi = std::min(std::max(ay, by) + margin, double(height));
  return hi >= lo ? hi - lo + 1 : 0;
}

}  // namespace

// Estimates the work of drawing the path by walking its steps once, without cairo. Rows, area and
// curve pieces are measured in the picture, after the matrix, but length is in the path's own
// units. A null matrix means identity; a null, empty or failed path gives zeros.
VecWork VecPath_work(const VecPath* path, const float* matrix, float margin, int width, int height) {
  VecWork w{};
  if (!path || path->failed || path->ops.empty()) return w;
  const double m[6] = {matrix ? matrix[0] : 1.0f, matrix ? matrix[1] : 0.0f, matrix ? matrix[2] : 0.0f,
                       matrix ? matrix[3] : 1.0f, matrix ? matrix[4] : 0.0f, matrix ? matrix[5] : 0.0f};
  // A negative or non-finite margin counts as none.
  double pad = std::isfinite(margin) && margin > 0 ? margin : 0;
  struct Pt {
    double x, y;  // as it stands
    double px, py;  // in the picture
  };
  auto at = [&m](float x, float y) { return Pt{x, y, x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]}; };
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto grow = [&](const Pt& p) {
    x0 = std::min(x0, p.px), y0 = std::min(y0, p.py), x1 = std::max(x1, p.px), y1 = std::max(y1, p.py);
  };
  auto edge = [&](const Pt& a, const Pt& b) {
    w.edgeRows += edgeRows(a.py, b.py, pad, height);
    w.length += std::hypot(b.x - a.x, b.y - a.y);
  };
  Pt current{}, start{};
  bool open = false;  // a figure that filling would close
  for (const Op& op : path->ops) {
    switch (op.kind) {
      case OP_MOVE:
        // Filling closes an open figure by itself, so the edge back to its start is counted
        // although no step records it.
        if (open) edge(current, start);
        current = start = at(op.p[0], op.p[1]);
        grow(current);
        open = false;
        break;
      case OP_LINE: {
        Pt b = at(op.p[0], op.p[1]);
        edge(current, b), grow(b);
        w.pieces += 1;
        current = b, open = true;
        break;
      }
      case OP_CURVE: {
        Pt c1 = at(op.p[0], op.p[1]), c2 = at(op.p[2], op.p[3]), b = at(op.p[4], op.p[5]);
        // The control polygon stands in for the curve: it is at least as long, and the curve stays
        // within the bounds of its four points.
        edge(current, c1), edge(c1, c2), edge(c2, b);
        grow(c1), grow(c2), grow(b);
        // Halving a curve quarters how far its controls stray from its chord: it is flattened
        // into about 2 sqrt(stray / tolerance) lines, unless it lies wholly outside.
        double cx0 = std::min({current.px, c1.px, c2.px, b.px}) - pad;
        double cx1 = std::max({current.px, c1.px, c2.px, b.px}) + pad;
        double cy0 = std::min({current.py, c1.py, c2.py, b.py}) - pad;
        double cy1 = std::max({current.py, c1.py, c2.py, b.py}) + pad;
        double stray = 0;
        double dx = b.px - current.px, dy = b.py - current.py, chord = std::hypot(dx, dy);
        // The cross product over the chord's length is a control's distance from the chord. From
        // (0, 0) to (10, 0) with a control at (5, 4) it is 40 / 10 = 4, giving 1 + 2 sqrt(40),
        // about 13.6 pieces. When the ends coincide there is no chord, so the distance from the
        // start is used.
        for (const Pt* c : {&c1, &c2}) {
          double ex = c->px - current.px, ey = c->py - current.py;
          stray = std::max(stray, chord > 0 ? std::fabs(ex * dy - ey * dx) / chord : std::hypot(ex, ey));
        }
        bool outside = cx1 < 0 || cy1 < 0 || cx0 > width || cy0 > height;
        w.pieces += outside ? 1 : 1 + 2 * std::sqrt(stray / 0.1);
        current = b, open = true;
        break;
      }
      case OP_CLOSE:
        if (open) edge(current, start);
        // As in cairo, a segment that follows a close without a move starts from the closed
        // figure's start.
        current = start, open = false;
        break;
    }
  }
  if (open) edge(current, start);
  // The padded bounds are cut to the picture; when nothing of them is left, area is zero.
  double left = std::max(x0 - pad, 0.0), right = std::min(x1 + pad, double(width));
  double top = std::max(y0 - pad, 0.0), bottom = std::min(y1 + pad, double(height));
  w.area = right > left && bottom > top ? (right - left) * (bottom - top) : 0;
  w.rows = bottom > top ? bottom - top : 0;
  return w;
}

// ---- brushes --------------------------------------------------------------------------------

struct VecBrush {
  bool linear = false;
  // Set for a gradient without a usable line or with non-finite positions; fills with such a brush
  // aren't recorded.
  bool failed = false;
  uint32_t argb = 0;                // solid
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::vector<uint32_t> colours;    // linear: the stops' colours...
  std::vector<float> positions;     // ...at these positions
};

VecBrush* VecBrush_createSolid(uint32_t argb) {
  VecBrush* brush = new (std::nothrow) VecBrush;
  if (brush) brush->argb = argb;
  return brush;
}

VecBrush* VecBrush_createLinear(float x1, float y1, float x2, float y2, uint32_t colour1,
                                uint32_t colour2) {
  VecBrush* brush = new (std::nothrow) VecBrush;
  if (!brush) return nullptr;
  brush->linear = true;
  const float v[4] = {x1, y1, x2, y2};
  // Two equal end points give the gradient no direction.
  brush->failed = !allFinite(v, 4) || (x1 == x2 && y1 == y2);
  brush->x1 = x1, brush->y1 = y1, brush->x2 = x2, brush->y2 = y2;
  brush->colours = {colour1, colour2};
  brush->positions = {0, 1};
  return brush;
}

// Replaces the stops of a linear brush with copies of count colours and positions; both arrays
// must hold that many. A solid brush, or fewer than two stops, leaves the brush unchanged.
void VecBrush_setPresetBlend(VecBrush* brush, const uint32_t* colours, const float* positions, int count) {
  if (!brush || !brush->linear || count < 2) return;
  if (!allFinite(positions, count)) {
    brush->failed = true;
    return;
  }
  brush->colours.assign(colours, colours + count);
  brush->positions.assign(positions, positions + count);
}

void VecBrush_free(VecBrush* brush) { delete brush; }

// True when filling with the brush can change a pixel.
static bool visible(const VecBrush* brush) {
  if (brush->failed) return false;
  if (!brush->linear) return (brush->argb >> 24) != 0;
  // One stop that isn't fully transparent is enough, since the blend around it shows.
  for (uint32_t c : brush->colours)
    if (c >> 24) return true;
  return false;
}

// ---- metafiles and canvases -------------------------------------------------------------------

namespace {

enum CommandKind : uint8_t { CMD_FILL, CMD_STROKE, CMD_SAVE, CMD_RESTORE, CMD_CLIP, CMD_IMAGE, CMD_GLYPHS };

// A counted hold on a font, so a recorded command keeps its font open after the caller has
// released it. Having no move of its own, it is copied when a command moves, adding a reference
// that the old command's end takes away again.
struct FontHold {
  VecFont* font = nullptr;
  FontHold() = default;
  explicit FontHold(VecFont* f);
  FontHold(const FontHold& o) : FontHold(o.font) {}
  FontHold& operator=(const FontHold& o);
  ~FontHold() { VecFont_release(font); }
};

// Pixels in the form cairo reads, colours already multiplied by alpha. Commands and images share
// one picture through const pointers, so drawing it repeatedly doesn't copy it.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> premultiplied;
};

// One drawing of a recording: a fill of the path with the brush, a stroke with the pen, a
// change of the clip, a picture or a run of glyphs.
struct Command {
  // One struct serves every kind, and a command fills just the fields its kind needs; saves and
  // restores carry nothing but the kind.
  CommandKind kind = CMD_STROKE;
  bool winding = false;  // fills and clips
  std::vector<Op> ops;
  VecBrush brush;
  VecPen pen;
  float matrix[6] = {1, 0, 0, 1, 0, 0};  // pictures and glyphs
  float alpha = 1;                        // pictures
  std::shared_ptr<const Picture> picture;
  FontHold font;
  std::vector<VecGlyph> glyphs;
  float emSize = 0;
  uint32_t argb = 0;  // glyphs
  bool bold = false;
};

}  // namespace

struct Metafile {
  // A bounded metafile keeps the frame it was created with; otherwise Metafile_bounds works the
  // rectangle out from the recorded ink.
  bool bounded = false;
  int x = 0, y = 0, width = 0, height = 0;  // the integer frame
  std::vector<Command> commands;            // in drawing order
};

struct VecCanvas {
  // Borrowed: freeing the canvas leaves the metafile alone, and the metafile must outlive the
  // drawing calls made through the canvas.
  Metafile* metafile = nullptr;
  int saved = 0;  // saves not restored yet
};

// A null frame makes an unbounded metafile; a frame that isn't finite, is empty or is too large
// gives null.
Metafile* Metafile_create(const float* frame) {
  Metafile* m = new (std::nothrow) Metafile;
  if (!m || !frame) return m;
  if (!allFinite(frame, 4)) {
    delete m;
    return nullptr;
  }
  // The corner is cut toward zero and the size rounded up: {-1.5, 2.7, 10.2, 5} becomes x -1, y 2,
  // width 11, height 5.
  double x = std::trunc(double(frame[0])), y = std::trunc(double(frame[1]));
  double w = std::ceil(double(frame[2])), h = std::ceil(double(frame[3]));
  // Checked while still double, because converting a value beyond int's range is undefined.
  if (w < 1 || h < 1 || w > kVecMaxSide || h > kVecMaxSide || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) {
    delete m;
    return nullptr;
  }
  m->bounded = true;
  m->x = int(x), m->y = int(y), m->width = int(w), m->height = int(h);
  return m;
}

void Metafile_free(Metafile* metafile) { delete metafile; }

VecCanvas* VecCanvas_create(Metafile* metafile) {
  if (!metafile) return nullptr;
  VecCanvas* canvas = new (std::nothrow) VecCanvas;
  if (canvas) canvas->metafile = metafile;
  return canvas;
}

void VecCanvas_free(VecCanvas* canvas) { delete canvas; }

// Fills by the even-odd rule, so where two figures overlap a hole appears.
void VecCanvas_fillPath(VecCanvas* canvas, const VecBrush* brush, const VecPath* path) {
  VecCanvas_fillPathRule(canvas, brush, path, false);
}

// Records copies of the path and the brush, which the caller may then change or free. A fill that
// can't show is dropped here and takes no room in the recording.
void VecCanvas_fillPathRule(VecCanvas* canvas, const VecBrush* brush, const VecPath* path, bool winding) {
  if (!canvas || !brush || !path || path->failed || path->ops.empty() || !visible(brush)) return;
  Command c;
  c.kind = CMD_FILL;
  c.winding = winding;
  c.ops = path->ops;
  c.brush = *brush;
  canvas->metafile->commands.push_back(std::move(c));
}

void VecCanvas_save(VecCanvas* canvas) {
  if (!canvas) return;
  Command c;
  c.kind = CMD_SAVE;
  canvas->metafile->commands.push_back(std::move(c));
  canvas->saved++;
}

void VecCanvas_restore(VecCanvas* canvas) {
  // A restore without a save on this canvas is ignored, so it can't undo state that the replay set
  // up itself.
  if (!canvas || canvas->saved == 0) return;
  Command c;
  c.kind = CMD_RESTORE;
  canvas->metafile->commands.push_back(std::move(c));
  canvas->saved--;
}

void VecCanvas_clip(VecCanvas* canvas, const VecPath* path, bool winding) {
  // A clip can only narrow the visible area during replay. To widen it again, the caller saves
  // before the clip and restores after it.
  if (!canvas) return;
  Command c;
  c.kind = CMD_CLIP;
  c.winding = winding;
  if (path && !path->failed) c.ops = path->ops;  // no figure: nothing stays visible
  canvas->metafile->commands.push_back(std::move(c));
}

struct VecImage {
  std::shared_ptr<const Picture> picture;
};

// Whether width x height is a picture's size.
static bool pictureSize(int width, int height) {
  // Multiplied in 64 bits, so two large ints can't overflow. The limit is 67,108,864 pixels: 8192
  // x 8192 just fits.
  return width >= 1 && height >= 1 && int64_t(width) * height <= (int64_t(1) << 26);
}

// Takes the vector by value and converts it in place, so a caller that moves its pixels in avoids
// a copy. Too few pixels give null; surplus ones are cut off.
VecImage* VecImage_create(std::vector<uint32_t> argb, int width, int height) {
  if (!pictureSize(width, height) || argb.size() < size_t(width) * size_t(height)) return nullptr;
  argb.resize(size_t(width) * size_t(height));
  for (uint32_t& v : argb) {
    uint32_t a = v >> 24;
    // Rounds to nearest: 255 at alpha 128 gives (32640 + 127) / 255 = 128. The result never
    // exceeds the alpha, as premultiplied pixels require.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    v = a << 24 | mul((v >> 16) & 255) << 16 | mul((v >> 8) & 255) << 8 | mul(v & 255);
  }
  // Both allocations here throw on failure, which is turned into the null that callers check for.
  try {
    auto picture = std::make_shared<Picture>();
    picture->width = width, picture->height = height;
    picture->premultiplied = std::move(argb);
    return new VecImage{std::move(picture)};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void VecImage_free(VecImage* image) { delete image; }

// Shares the image's picture instead of copying it, so the image may be freed while the recording
// still needs the pixels. Alpha above 1 is cut to 1; at or below 0 nothing is recorded.
void VecCanvas_drawPicture(VecCanvas* canvas, const VecImage* image, const float matrix[6], float alpha) {
  if (!canvas || !image || !allFinite(matrix, 6) || !finite(alpha) || alpha <= 0) return;
  Command c;
  c.kind = CMD_IMAGE;
  std::memcpy(c.matrix, matrix, sizeof c.matrix);
  c.alpha = std::min(alpha, 1.0f);
  c.picture = image->picture;
  canvas->metafile->commands.push_back(std::move(c));
}

void VecCanvas_drawImage(VecCanvas* canvas, const uint32_t* argb, int width, int height, const float matrix[6],
                         float alpha) {
  if (!canvas || !argb || !pictureSize(width, height) || !allFinite(matrix, 6) || !finite(alpha) || alpha <= 0) return;
  // The size was checked above, before this reads width x height pixels from the caller. Should
  // the image come back null, the two calls below accept it.
  VecImage* image = VecImage_create(std::vector<uint32_t>(argb, argb + size_t(width) * size_t(height)), width, height);
  VecCanvas_drawPicture(canvas, image, matrix, alpha);
  VecImage_free(image);
}

// Shared end of the path and rectangle strokes. Width 0 is kept, since the replay draws it as a
// hairline; negative or non-finite widths and fully transparent pens are dropped.
static void stroke(VecCanvas* canvas, const VecPen* pen, std::vector<Op> ops) {
  if (!std::isfinite(pen->width) || pen->width < 0 || (pen->argb >> 24) == 0) return;
  Command c;
  c.kind = CMD_STROKE;
  c.ops = std::move(ops);
  c.pen = *pen;
  canvas->metafile->commands.push_back(std::move(c));
}

void VecCanvas_drawPath(VecCanvas* canvas, const VecPen* pen, const VecPath* path) {
  if (!canvas || !pen || !path || path->failed || path->ops.empty()) return;
  stroke(canvas, pen, path->ops);
}

void VecCanvas_drawRectangle(VecCanvas* canvas, const VecPen* pen, float x, float y, float width, float height) {
  if (!canvas || !pen) return;
  const float v[4] = {x, y, width, height};
  if (!allFinite(v, 4)) return;
  // Ending with a close, not a fourth line, gives the first corner a join like the others instead
  // of two caps.
  stroke(canvas, pen,
         {{OP_MOVE, {x, y}}, {OP_LINE, {x + width, y}}, {OP_LINE, {x + width, y + height}}, {OP_LINE, {x, y + height}}, {OP_CLOSE, {}}});
}

// ---- replay -----------------------------------------------------------------------------------

namespace {

// Sets each line property on every call, so nothing from the stroke before carries over. The width
// is a separate argument because hairlines pass 1 in place of the pen's 0.
void setStroke(cairo_t* cr, const VecPen& pen, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, pen.roundCaps    ? CAIRO_LINE_CAP_ROUND
                         : pen.squareCaps ? CAIRO_LINE_CAP_SQUARE
                                          : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, pen.roundJoins    ? CAIRO_LINE_JOIN_ROUND
                          : pen.bevelJoins ? CAIRO_LINE_JOIN_BEVEL
                                           : CAIRO_LINE_JOIN_MITER);
  // A limit below 1 or not finite falls back to 10.
  cairo_set_miter_limit(cr, std::isfinite(pen.miterLimit) && pen.miterLimit >= 1 ? pen.miterLimit : 10);
  // Dashes of a positive total only (cairo refuses the rest); at most 16 of them.
  double dashes[16];
  int count = 0;
  double total = 0;
  for (float d : pen.dashes) {
    // Stopping early leaves count short of the pen's list, so one bad entry or a seventeenth makes
    // the whole line solid, not partly dashed.
    if (count == 16 || !std::isfinite(d) || d < 0) break;
    dashes[count++] = d;
    total += d;
  }
  // A pattern shorter than a hundredth of the line's width is drawn solid: at width 10 the dashes
  // must add up to more than 0.1.
  if (count > 0 && count == int(pen.dashes.size()) && total > width * 0.01 && total < 1e7)
    cairo_set_dash(cr, dashes, count, 0);
  else
    cairo_set_dash(cr, nullptr, 0, 0);
  setColour(cr, pen.argb);
}

void playImage(cairo_t* cr, const Command& c) {
  const Picture& p = *c.picture;
  // Cairo works on the shared pixels directly, without a copy. The const_cast is for its
  // signature: the surface serves as a source and isn't drawn to.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(p.premultiplied.data())), CAIRO_FORMAT_ARGB32, p.width,
      p.height, p.width * 4);
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_matrix_init(&m, c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3], c.matrix[4], c.matrix[5]);
  cairo_transform(cr, &m);
  // A matrix that can't be inverted puts the context into an error state, and cairo then ignores
  // further drawing on it.
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // Samples beyond the border take the edge pixel, so a smoothed picture doesn't fade out at its
    // rim.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Enlarged pictures keep their pixels square (as a stretch by colour does); reduced ones are
    // averaged.
    cairo_matrix_t total;
    cairo_get_matrix(cr, &total);
    // How many device pixels one picture pixel covers along each of its axes. Both must be at
    // least 1 to keep pixels square: a stretch by 2 across and 0.5 down is averaged.
    double sx = std::hypot(total.xx, total.yx), sy = std::hypot(total.xy, total.yy);
    cairo_pattern_set_filter(pattern, sx >= 1 && sy >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, p.width, p.height);
    // Painting covers the whole clip and the padded pattern has no end, so the clip is first
    // narrowed to the picture's rectangle.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, c.alpha);
    cairo_pattern_destroy(pattern);
  }
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

// Declared ahead for play; the body comes after VecFont, whose members it uses.
void playGlyphs(cairo_t* cr, const Command& c);

// Draws one command under the context's matrix.
void play(cairo_t* cr, const Command& c) {
  switch (c.kind) {
    case CMD_SAVE: cairo_save(cr); return;
    case CMD_RESTORE: cairo_restore(cr); return;
    case CMD_IMAGE: playImage(cr, c); return;
    case CMD_GLYPHS: playGlyphs(cr, c); return;
    case CMD_CLIP:
      cairo_new_path(cr);
      appendOps(cr, c.ops);
      cairo_set_fill_rule(cr, c.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      // The clip uses up the path, and an empty path leaves nothing visible.
      cairo_clip(cr);
      // Back to the rule the rendering starts with, for commands that don't set their own.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      return;
    default: break;
  }
  cairo_new_path(cr);
  appendOps(cr, c.ops);
  if (c.kind == CMD_FILL) {
    cairo_set_fill_rule(cr, c.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    const VecBrush& b = c.brush;
    if (!b.linear) {
      setColour(cr, b.argb);
      cairo_fill(cr);
      return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(b.x1, b.y1, b.x2, b.y2);
    // The end colours hold before the first position and after the last, within each tile.
    addStop(pattern, 0, b.colours.front());
    // With positions 0.25 and 0.75, the stops added at 0 and 1 hold the first colour up to 0.25
    // and the last from 0.75 on.
    for (size_t i = 0; i < b.colours.size(); ++i) addStop(pattern, b.positions[i], b.colours[i]);
    addStop(pattern, 1, b.colours.back());
    // Past its two points the gradient starts over, instead of holding its end colours.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    return;
  }
  if (c.pen.width > 0) {
    setStroke(cr, c.pen, c.pen.width);
    cairo_stroke(cr);
    return;
  }
  // Width 0: the path stays where the matrix put it, the line is one device pixel wide.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // The path was mapped as it was added and stays put; under the identity matrix, width 1 means
  // one device pixel. The saved matrix must go back afterwards, since the following commands draw
  // under it.
  cairo_identity_matrix(cr);
  setStroke(cr, c.pen, 1);
  cairo_stroke(cr);
  cairo_set_matrix(cr, &matrix);
}

// The rectangle (x1, y1, x2, y2) a command inks, without the matrix.
bool inkOf(cairo_t* cr, const Command& c, double box[4]) {
  if (c.kind != CMD_FILL && c.kind != CMD_STROKE) return false;  // drawn only in bounded metafiles
  cairo_new_path(cr);
  appendOps(cr, c.ops);
  if (c.kind == CMD_FILL) {
    cairo_fill_extents(cr, &box[0], &box[1], &box[2], &box[3]);
  } else if (c.pen.width > 0) {
    setStroke(cr, c.pen, c.pen.width);
    cairo_stroke_extents(cr, &box[0], &box[1], &box[2], &box[3]);
  } else {
    cairo_path_extents(cr, &box[0], &box[1], &box[2], &box[3]);
    // A hairline has no width of its own here, so half a unit is allowed on either side, which
    // also gives a level line some height.
    box[0] -= 0.5, box[1] -= 0.5, box[2] += 0.5, box[3] += 0.5;
  }
  return box[2] > box[0] && box[3] > box[1];
}

// Premultiplied pixels to straight alpha, in place; rows step bytes apart (negative: upward).
void unpremultiply(uint8_t* top, int width, int height, ptrdiff_t step) {
  for (int row = 0; row < height; ++row) {
    auto* p = reinterpret_cast<uint32_t*>(top + row * step);
    for (int col = 0; col < width; ++col) {
      uint32_t v = p[col];
      uint32_t a = v >> 24;
      if (a == 255 || a == 0) continue;  // opaque as it stands; transparent is zero
      // Undoes the premultiplication with rounding: 64 at alpha 128 gives (16320 + 64) / 128 =
      // 128. The cut to 255 below keeps a channel larger than its alpha from spilling into its
      // neighbour.
      uint32_t r = (((v >> 16) & 255) * 255 + a / 2) / a;
      uint32_t g = (((v >> 8) & 255) * 255 + a / 2) / a;
      uint32_t b = ((v & 255) * 255 + a / 2) / a;
      p[col] = a << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
    }
  }
}

}  // namespace

// Writes the four results only when it returns true. An unbounded metafile without ink, or with
// ink too large or too far out, has no bounds.
bool Metafile_bounds(const Metafile* metafile, int* x, int* y, int* width, int* height) {
  if (!metafile) return false;
  if (metafile->bounded) {
    *x = metafile->x, *y = metafile->y, *width = metafile->width, *height = metafile->height;
    return true;
  }
  // Unbounded: the rectangle around the ink of every command.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_set_miter_limit(cr, 10);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  // Clips aren't taken into account: ink that a clip would hide still widens the rectangle.
  for (const Command& c : metafile->commands) {
    double box[4];
    if (!inkOf(cr, c, box)) continue;
    if (!any) x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
    x1 = std::min(x1, box[0]), y1 = std::min(y1, box[1]), x2 = std::max(x2, box[2]), y2 = std::max(y2, box[3]);
    any = true;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!any) return false;
  // Rounded outward to whole units: ink from 0.3 to 9.2 gives x 0 and width 10.
  double fx = std::floor(x1), fy = std::floor(y1);
  double w = std::ceil(x2) - fx, h = std::ceil(y2) - fy;
  if (w > kVecMaxSide || h > kVecMaxSide || std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9) return false;
  *x = int(fx), *y = int(fy), *width = int(w), *height = int(h);
  return true;
}

// The size is where the matrix sends the far corner (width, height), with the near corner taken as
// the origin. Bounds of 100 x 50 under {2, 0, 0, 2, 10, 0} give 210 x 100. A matrix that mirrors
// the far corner to below 1 is refused.
bool Metafile_renderSize(const Metafile* metafile, const float* matrix, int* width, int* height) {
  int bx = 0, by = 0, bw = 0, bh = 0;
  if (!Metafile_bounds(metafile, &bx, &by, &bw, &bh)) return false;
  if (matrix && !allFinite(matrix, 6)) return false;
  double ex = bw, ey = bh;
  if (matrix) {
    ex = double(matrix[0]) * bw + double(matrix[2]) * bh + matrix[4];
    ey = double(matrix[1]) * bw + double(matrix[3]) * bh + matrix[5];
  }
  ex = std::ceil(ex), ey = std::ceil(ey);
  if (!(ex >= 1 && ey >= 1 && ex <= kVecMaxSide && ey <= kVecMaxSide)) return false;
  *width = int(ex), *height = int(ey);
  return true;
}

// Replays the recording into the caller's memory, which must hold the height from
// Metafile_renderSize in rows of stride bytes. The buffer isn't cleared first: what it holds lies
// under the drawing, is taken as premultiplied, and is converted to straight alpha with the rest.
bool Metafile_renderInto(const Metafile* metafile, const float* matrix, uint8_t* pixels, int stride, bool bottomUp) {
  int w = 0, h = 0, bx = 0, by = 0, bw = 0, bh = 0;
  if (!pixels || !Metafile_renderSize(metafile, matrix, &w, &h) || stride < 4 * w || stride % 4 != 0) return false;
  Metafile_bounds(metafile, &bx, &by, &bw, &bh);
  // Bottom-up rows are drawn top row first through a negative stride, so the coverage is the
  // same either way.
  uint8_t* top = bottomUp ? pixels + ptrdiff_t(h - 1) * stride : pixels;
  // With 3 rows and stride 40, bottom-up drawing starts at byte 80 and steps by -40.
  ptrdiff_t step = bottomUp ? -ptrdiff_t(stride) : ptrdiff_t(stride);
  cairo_surface_t* image = cairo_image_surface_create_for_data(top, CAIRO_FORMAT_ARGB32, w, h, int(step));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  cairo_t* cr = cairo_create(image);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_miter_limit(cr, 10);
  // Pixel centres on integer coordinates, as GDI+ places them.
  cairo_translate(cr, 0.5, 0.5);
  if (matrix) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    cairo_transform(cr, &cm);  // a singular matrix leaves the context failed: nothing is drawn
  }
  // Cairo applies the newest transform first: a point is moved so the bounds begin at the origin,
  // then mapped by the matrix, then shifted by the half pixel.
  cairo_translate(cr, -bx, -by);
  int depth = 0;
  for (const Command& c : metafile->commands) {
    depth += c.kind == CMD_SAVE ? 1 : c.kind == CMD_RESTORE ? -1 : 0;
    play(cr, c);
  }
  // A canvas may be freed with saves still open; they are undone here so the context ends
  // balanced.
  for (; depth > 0; --depth) cairo_restore(cr);
  cairo_destroy(cr);
  // Cairo must have finished writing to the memory before unpremultiply reads it directly.
  cairo_surface_flush(image);
  cairo_surface_destroy(image);
  unpremultiply(top, w, h, step);
  return true;
}

// Counts a shared picture once, however many commands draw it: a 100 x 100 picture drawn five
// times is 40,000 bytes.
size_t Metafile_pictureBytes(const Metafile* metafile) {
  if (!metafile) return 0;
  std::vector<const Picture*> seen;
  for (const Command& c : metafile->commands)
    if (c.picture) seen.push_back(c.picture.get());
  // std::unique removes only neighbours that are equal, so the pointers are sorted first.
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  size_t bytes = 0;
  for (const Picture* p : seen) bytes += p->premultiplied.size() * 4;
  return bytes;
}

// ---- text -----------------------------------------------------------------------------------

struct VecFont {
  // Starts at one, for the caller of VecFont_open; each FontHold with a font adds its own.
  std::atomic<int> references{1};
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;  // owns the FreeType objects through its user data
};

namespace {

// Cairo tells user data apart by the key's address, so the value is never read.
const cairo_user_data_key_t kFaceKey = {};

// Called by cairo when the last reference to its face goes, which can be later than the last
// VecFont_release if cairo still holds the face itself. The face is closed before the library it
// belongs to.
void closeFace(void* data) {
  auto* f = static_cast<VecFont*>(data);
  FT_Done_Face(f->face);
  FT_Done_FreeType(f->library);
  delete f;
}

}  // namespace

FontHold::FontHold(VecFont* f) : font(f) {
  if (f) f->references.fetch_add(1);
}

FontHold& FontHold::operator=(const FontHold& o) {
  if (this != &o) {
    // The new font is taken before the old one is released: if both are the same, its count can't
    // touch zero in between.
    if (o.font) o.font->references.fetch_add(1);
    VecFont_release(font);
    font = o.font;
  }
  return *this;
}

// Opens one face of a font file and returns it with one reference, to be given back with
// VecFont_release. Every failure frees what was made so far and returns null.
VecFont* VecFont_open(const char* path, int faceIndex) {
  if (!path || faceIndex < 0) return nullptr;
  auto* f = new (std::nothrow) VecFont;
  if (!f) return nullptr;
  if (FT_Init_FreeType(&f->library) != 0) {
    delete f;
    return nullptr;
  }
  // Bitmap-only faces have no outlines to draw, and a zero em would be a divisor in the metrics
  // and advances.
  if (FT_New_Face(f->library, path, faceIndex, &f->face) != 0 || !FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0) {
    if (f->face) FT_Done_Face(f->face);
    FT_Done_FreeType(f->library);
    delete f;
    return nullptr;
  }
  f->cairoFace = cairo_ft_font_face_create_for_ft_face(f->face, FT_LOAD_NO_HINTING);
  // From here on cairo's face owns the font through closeFace. If attaching fails, closeFace won't
  // run, so the pieces are freed by hand, cairo's face first because it uses the FreeType one.
  if (cairo_font_face_set_user_data(f->cairoFace, &kFaceKey, f, closeFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(f->cairoFace);
    FT_Done_Face(f->face);
    FT_Done_FreeType(f->library);
    delete f;
    return nullptr;
  }
  return f;
}

void VecFont_release(VecFont* font) {
  // fetch_sub returns the count from before, so 1 means this was the last reference.
  if (font && font->references.fetch_sub(1) == 1) cairo_font_face_destroy(font->cairoFace);  // frees the rest
}

// The results are fractions of the em, to be multiplied by a text size. Ascender 1800 and
// descender -400 on an em of 2000 give 0.9, 0.2 and 1.1.
void VecFont_metrics(const VecFont* font, float* ascent, float* descent, float* cellHeight) {
  float em = float(font->face->units_per_EM);
  // FreeType counts the descender negative below the baseline; here it is a positive depth.
  float a = float(font->face->ascender), d = float(-font->face->descender);
  // The Windows metrics of the OS/2 table are what GDI measures cells with.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF &&
                                                                                     os2->usWinAscent + os2->usWinDescent > 0)
    a = float(os2->usWinAscent), d = float(os2->usWinDescent);
  if (a + d <= 0) a = em * 0.88f, d = em * 0.12f;
  *ascent = a / em, *descent = d / em, *cellHeight = (a + d) / em;
}

// Index 0, the missing glyph, stands for a character the face doesn't have.
unsigned VecFont_glyph(const VecFont* font, uint32_t codepoint) { return FT_Get_Char_Index(font->face, codepoint); }

// The advance as a fraction of the em, read unscaled: 1024 units on an em of 2048 give 0.5.
// Loading replaces the glyph held in the face's single slot, so calls on one font must not
// overlap. An unknown or unloadable glyph gives 0.
float VecFont_advance(const VecFont* font, unsigned glyph) {
  if (glyph >= unsigned(font->face->num_glyphs) || FT_Load_Glyph(font->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
    return 0;
  return float(font->face->glyph->advance.x) / float(font->face->units_per_EM);
}

// The number of outline points, or 0 for a glyph that is out of range, can't be loaded or has no
// outline.
int VecFont_points(const VecFont* font, unsigned glyph) {
  if (glyph >= unsigned(font->face->num_glyphs) ||
      FT_Load_Glyph(font->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
      font->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return 0;
  return font->face->glyph->outline.n_points;
}

void VecCanvas_drawGlyphs(VecCanvas* canvas, VecFont* font, const VecGlyph* glyphs, int count, float emSize,
                          const float matrix[6], uint32_t argb, bool bold) {
  if (!canvas || !font || !glyphs || count < 1 || !finite(emSize) || emSize <= 0 || emSize > 1e5f ||
      !allFinite(matrix, 6) || (argb >> 24) == 0)
    return;
  Command c;
  c.kind = CMD_GLYPHS;
  // Assigning from the temporary leaves the command with one reference of its own.
  c.font = FontHold(font);
  // Unusable glyphs are left out one by one. Each glyph carries its own position, so the others
  // don't shift.
  for (int i = 0; i < count; ++i)
    if (glyphs[i].index < unsigned(font->face->num_glyphs) && finite(glyphs[i].x) && finite(glyphs[i].y))
      c.glyphs.push_back(glyphs[i]);
  if (c.glyphs.empty()) return;
  c.emSize = emSize;
  std::memcpy(c.matrix, matrix, sizeof c.matrix);
  c.argb = argb;
  c.bold = bold;
  canvas->metafile->commands.push_back(std::move(c));
}

namespace {

void playGlyphs(cairo_t* cr, const Command& c) {
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_matrix_init(&m, c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3], c.matrix[4], c.matrix[5]);
  cairo_transform(cr, &m);
  // FreeType sizes glyphs below 65,536 pixels; cairo, given a larger size, leaves the context
  // failed (and leaks the font it began). So glyphs whose em would reach 32,768 device pixels
  // in any direction draw nothing.
  cairo_matrix_t device;
  cairo_get_matrix(cr, &device);
  // The root of the summed squares is never less than the matrix's largest stretch, in whatever
  // direction. An em of 100 scaled by 10 gives 1414, though its true size is 1000, so the test
  // errs toward not drawing.
  double reach = c.emSize * std::sqrt(device.xx * device.xx + device.yx * device.yx + device.xy * device.xy +
                                      device.yy * device.yy);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS && reach < 32768) {
    cairo_set_font_face(cr, c.font.font->cairoFace);
    cairo_set_font_size(cr, c.emSize);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting is off for shapes and metrics, so outlines scale evenly and keep the recorded
    // positions.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> run(c.glyphs.size());
    for (size_t i = 0; i < run.size(); ++i) run[i] = {c.glyphs[i].index, c.glyphs[i].x, c.glyphs[i].y};
    cairo_new_path(cr);
    // The run becomes one path filled in one go by the winding rule, so overlapping glyphs neither
    // cut holes in each other nor darken a translucent colour twice.
    cairo_glyph_path(cr, run.data(), int(run.size()));
    setColour(cr, c.argb);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (c.bold) {
      // The fill keeps the path for the stroke that thickens it. The line is a thirtieth of the em
      // wide and half of it falls outside the outline: at em size 30 each edge grows by 0.5.
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, c.emSize / 30);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      // An earlier dashed stroke may have left its pattern in the context.
      cairo_set_dash(cr, nullptr, 0, 0);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
  // Undoes the matrix, font, colour and fill rule set above, so the next command finds the state
  // it expects.
  cairo_restore(cr);
}

}  // namespace
