// The GDI+ stand-in on cairo. Sections: paths; brushes; metafiles and canvases; replay.
#include "platform/vector/vector.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

enum OpKind : uint8_t { OP_MOVE, OP_LINE, OP_CURVE, OP_CLOSE };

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
  bool failed = false;
};

VecPath* VecPath_create() { return new (std::nothrow) VecPath; }

void VecPath_free(VecPath* path) { delete path; }

// The figure continues from its last point: a segment that starts elsewhere is joined to it by
// a line first.
static void startSegment(VecPath* path, float x, float y) {
  if (path->ops.empty()) path->ops.push_back({OP_MOVE, {x, y}});
  else if (x != path->lastX || y != path->lastY) path->ops.push_back({OP_LINE, {x, y}});
}

void VecPath_addLine(VecPath* path, float x1, float y1, float x2, float y2) {
  if (!path) return;
  const float v[4] = {x1, y1, x2, y2};
  if (!allFinite(v, 4)) {
    path->failed = true;
    return;
  }
  startSegment(path, x1, y1);
  path->ops.push_back({OP_LINE, {x2, y2}});
  path->lastX = x2, path->lastY = y2;
}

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

bool VecPath_isEmpty(const VecPath* path) { return !path || path->ops.empty(); }
bool VecPath_isFailed(const VecPath* path) { return path && path->failed; }

bool VecPath_bounds(const VecPath* path, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!path || path->failed || path->ops.empty()) return false;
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

// ---- brushes --------------------------------------------------------------------------------

struct VecBrush {
  bool linear = false;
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
  brush->failed = !allFinite(v, 4) || (x1 == x2 && y1 == y2);
  brush->x1 = x1, brush->y1 = y1, brush->x2 = x2, brush->y2 = y2;
  brush->colours = {colour1, colour2};
  brush->positions = {0, 1};
  return brush;
}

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
  for (uint32_t c : brush->colours)
    if (c >> 24) return true;
  return false;
}

// ---- metafiles and canvases -------------------------------------------------------------------

namespace {

// One drawing of a recording: a fill of the path with the brush, or a stroke with the pen.
struct Command {
  bool fill = false;
  std::vector<Op> ops;
  VecBrush brush;
  VecPen pen;
};

}  // namespace

struct Metafile {
  bool bounded = false;
  int x = 0, y = 0, width = 0, height = 0;  // the integer frame
  std::vector<Command> commands;            // in drawing order
};

struct VecCanvas {
  Metafile* metafile = nullptr;
};

Metafile* Metafile_create(const float* frame) {
  Metafile* m = new (std::nothrow) Metafile;
  if (!m || !frame) return m;
  if (!allFinite(frame, 4)) {
    delete m;
    return nullptr;
  }
  double x = std::trunc(double(frame[0])), y = std::trunc(double(frame[1]));
  double w = std::ceil(double(frame[2])), h = std::ceil(double(frame[3]));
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

void VecCanvas_fillPath(VecCanvas* canvas, const VecBrush* brush, const VecPath* path) {
  if (!canvas || !brush || !path || path->failed || path->ops.empty() || !visible(brush)) return;
  Command c;
  c.fill = true;
  c.ops = path->ops;
  c.brush = *brush;
  canvas->metafile->commands.push_back(std::move(c));
}

static void stroke(VecCanvas* canvas, const VecPen* pen, std::vector<Op> ops) {
  if (!std::isfinite(pen->width) || pen->width < 0 || (pen->argb >> 24) == 0) return;
  Command c;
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
  stroke(canvas, pen,
         {{OP_MOVE, {x, y}}, {OP_LINE, {x + width, y}}, {OP_LINE, {x + width, y + height}}, {OP_LINE, {x, y + height}}, {OP_CLOSE, {}}});
}

// ---- replay -----------------------------------------------------------------------------------

namespace {

void setStroke(cairo_t* cr, const VecPen& pen, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, pen.roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, pen.roundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  setColour(cr, pen.argb);
}

// Draws one command under the context's matrix.
void play(cairo_t* cr, const Command& c) {
  cairo_new_path(cr);
  appendOps(cr, c.ops);
  if (c.fill) {
    const VecBrush& b = c.brush;
    if (!b.linear) {
      setColour(cr, b.argb);
      cairo_fill(cr);
      return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(b.x1, b.y1, b.x2, b.y2);
    // The end colours hold before the first position and after the last, within each tile.
    addStop(pattern, 0, b.colours.front());
    for (size_t i = 0; i < b.colours.size(); ++i) addStop(pattern, b.positions[i], b.colours[i]);
    addStop(pattern, 1, b.colours.back());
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
  cairo_identity_matrix(cr);
  setStroke(cr, c.pen, 1);
  cairo_stroke(cr);
  cairo_set_matrix(cr, &matrix);
}

// The rectangle (x1, y1, x2, y2) a command inks, without the matrix.
bool inkOf(cairo_t* cr, const Command& c, double box[4]) {
  cairo_new_path(cr);
  appendOps(cr, c.ops);
  if (c.fill) {
    cairo_fill_extents(cr, &box[0], &box[1], &box[2], &box[3]);
  } else if (c.pen.width > 0) {
    setStroke(cr, c.pen, c.pen.width);
    cairo_stroke_extents(cr, &box[0], &box[1], &box[2], &box[3]);
  } else {
    cairo_path_extents(cr, &box[0], &box[1], &box[2], &box[3]);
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
      uint32_t r = (((v >> 16) & 255) * 255 + a / 2) / a;
      uint32_t g = (((v >> 8) & 255) * 255 + a / 2) / a;
      uint32_t b = ((v & 255) * 255 + a / 2) / a;
      p[col] = a << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
    }
  }
}

}  // namespace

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
  double fx = std::floor(x1), fy = std::floor(y1);
  double w = std::ceil(x2) - fx, h = std::ceil(y2) - fy;
  if (w > kVecMaxSide || h > kVecMaxSide || std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9) return false;
  *x = int(fx), *y = int(fy), *width = int(w), *height = int(h);
  return true;
}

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

bool Metafile_renderInto(const Metafile* metafile, const float* matrix, uint8_t* pixels, int stride, bool bottomUp) {
  int w = 0, h = 0, bx = 0, by = 0, bw = 0, bh = 0;
  if (!pixels || !Metafile_renderSize(metafile, matrix, &w, &h) || stride < 4 * w || stride % 4 != 0) return false;
  Metafile_bounds(metafile, &bx, &by, &bw, &bh);
  // Bottom-up rows are drawn top row first through a negative stride, so the coverage is the
  // same either way.
  uint8_t* top = bottomUp ? pixels + ptrdiff_t(h - 1) * stride : pixels;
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
  cairo_translate(cr, -bx, -by);
  for (const Command& c : metafile->commands) play(cr, c);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  cairo_surface_destroy(image);
  unpremultiply(top, w, h, step);
  return true;
}
