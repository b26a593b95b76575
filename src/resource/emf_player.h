// The player of the metafile reader, shared by its two halves: the GDI records
// (emf_reader.cpp) and the EMF+ records in comments (emf_plus.cpp). It reads a file's records
// into a vector recording through a device context of its own. Sections: bytes and transforms;
// the device context; the work budget; EMF+ state; the player.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vector/vector.h"
#include "resource/emf_reader.h"
#include "resource/emf_records.h"

namespace emf {

// ---- bytes and transforms ------------------------------------------------------------------------

struct Bytes {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
  uint32_t u32(size_t at) const {
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
  }
  int32_t i32(size_t at) const { return int32_t(u32(at)); }
  uint16_t u16(size_t at) const { return uint16_t(p[at] | p[at + 1] << 8); }
  int16_t i16(size_t at) const { return int16_t(u16(at)); }
  float f32(size_t at) const {
    uint32_t v = u32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  Bytes sub(size_t at, size_t len) const { return Bytes{p + at, len}; }
};

// Row-vector affine: x' = x a + y c + e, y' = x b + y d + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  void apply(double x, double y, double* ox, double* oy) const {
    *ox = x * a + y * c + e;
    *oy = x * b + y * d + f;
  }
  double det() const { return a * d - b * c; }
  bool finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
  }
  void toFloats(float out[6]) const {
    const double v[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i) out[i] = float(v[i]);
  }
};

// First p, then q.
inline Affine then(const Affine& p, const Affine& q) {
  Affine r;
  r.a = p.a * q.a + p.b * q.c;
  r.b = p.a * q.b + p.b * q.d;
  r.c = p.c * q.a + p.d * q.c;
  r.d = p.c * q.b + p.d * q.d;
  r.e = p.e * q.a + p.f * q.c + q.e;
  r.f = p.e * q.b + p.f * q.d + q.f;
  return r;
}

inline Affine translation(double x, double y) {
  Affine t;
  t.e = x, t.f = y;
  return t;
}

inline Affine scaling(double x, double y) {
  Affine t;
  t.a = x, t.d = y;
  return t;
}

constexpr double kCoordLimit = 4e6;  // pixels: well inside cairo's fixed-point range

inline float held(double v) { return float(std::isfinite(v) ? std::clamp(v, -kCoordLimit, kCoordLimit) : v); }

inline uint32_t argbOf(uint32_t colorref) {
  return 0xFF000000u | (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

// ---- the device context --------------------------------------------------------------------------

struct Pen {
  bool null = false;
  uint32_t argb = 0xFF000000u;
  double width = 0;  // logical units; 0: one device pixel
  int style = 0;     // PS_SOLID...
  bool squareCaps = false, flatCaps = false, bevelJoins = false, miterJoins = false;
  std::vector<float> userDashes;
};

struct Brush {
  bool null = false;
  uint32_t argb = 0xFFFFFFFFu;
};

struct Font {
  int32_t height = 0, escapement = 0, weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::u16string face;
};

enum ObjectKind { OBJ_NONE, OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_OTHER };

struct Object {
  ObjectKind kind = OBJ_NONE;
  Pen pen;
  Brush brush;
  Font font;
};

enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };

struct DcState {
  Affine world;
  int mapMode = MM_TEXT;
  double wOrgX = 0, wOrgY = 0, wExtX = 1, wExtY = 1, vOrgX = 0, vOrgY = 0, vExtX = 1, vExtY = 1;
  Pen pen;
  Brush brush;
  Font font;
  uint32_t textColor = 0, bkColor = 0xFFFFFF;
  bool bkOpaque = true;
  uint32_t textAlign = 0;
  bool winding = false;
  float miterLimit = 10;
  bool clockwise = false;
  double curX = 0, curY = 0;
  bool clipSaved = false;  // the canvas holds a save for this level's clip
};

struct PathFree {
  void operator()(VecPath* p) const { VecPath_free(p); }
};
using PathPtr = std::unique_ptr<VecPath, PathFree>;
struct BrushFree {
  void operator()(VecBrush* b) const { VecBrush_free(b); }
};
using BrushPtr = std::unique_ptr<VecBrush, BrushFree>;
struct ImageFree {
  void operator()(VecImage* i) const { VecImage_free(i); }
};
using ImagePtr = std::unique_ptr<VecImage, ImageFree>;

inline PathPtr newPath() { return PathPtr(VecPath_create()); }

// A damaged record: reading stops and the file gives no picture.
struct Damaged {
  const char* why;
};

// ---- the work budget -------------------------------------------------------------------------------

// What a drawing costs its replay, in pixels of a plain fill (about half a nanosecond each on
// cairo's image surfaces), counted where cairo spends it: the pixels of its bounds, the rows its
// edges cross, the lines its paths are cut into, the clip paths that cut it, and a share of its
// own for reading and recording it.
constexpr double kDrawingWork = 8192;    // each drawing, clip and saved state
constexpr double kPieceWork = 256;       // each line of a path, flattened curve or clip path
constexpr double kFillRowWork = 96;      // each row an edge of a fill or a clip crosses
constexpr double kStrokeRowWork = 192;   // each row an edge of a stroke crosses (two sides, joins)...
constexpr double kStrokeCrowding = 16;   // ...and one more for every 16 edges that cross it too
constexpr double kDashWork = 32768;      // each dash of a dashed pen
constexpr double kPictureAreaWork = 8;   // each pixel a bitmap covers (filtered)
constexpr double kGlyphWork = 4096;      // each glyph, read and placed
constexpr double kGlyphPointWork = 1024; // each point of a glyph's outline...
constexpr double kGlyphPointRowWork = 24;  // ...and that again for each row of its em
// Bitmaps a recording holds: as many pixels as the largest picture.
constexpr double kMaxHeldPixels = double(1 << 26);

// ---- EMF+ state ------------------------------------------------------------------------------------

struct PlusBrush {
  bool linear = false;
  uint32_t argb = 0xFF000000u;
  float rect[4] = {};
  uint32_t colours[2] = {};
  Affine transform;
};

struct PlusPen {
  float width = 1;
  int unit = UnitTypeWorld;
  Affine transform;
  int startCap = 0, endCap = 0, join = 0;
  float miterLimit = 10;
  std::vector<float> dashes;  // in pen widths
  PlusBrush brush;
};

struct PlusImage {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// A bitmap object: decoded once, every DrawImage of it shares its pixels.
struct PlusPicture {
  int width = 0, height = 0;
  ImagePtr pixels;
  bool held = false;  // drawn: the recording holds it
};

struct PlusFont {
  float emSize = 12;
  int unit = UnitTypePoint;
  int32_t style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  std::u16string family;
};

struct PlusObject {
  int kind = 0;  // EmfPlusObjectType
  PlusBrush brush;
  PlusPen pen;
  PathPtr path;
  PlusPicture picture;
  PlusFont font;
  int align = 0, lineAlign = 0;  // string format: 0 near, 1 centre, 2 far
};

struct PlusState {
  Affine world;
  int pageUnit = UnitTypePixel;  // GDI+ starts in UnitTypeDisplay, a pixel on a screen
  float pageScale = 1;
  int clipSaves = 0;  // canvas saves the clip made at this level
};

// ---- the player ------------------------------------------------------------------------------------

inline double asDouble(float v) { return std::isfinite(v) ? double(v) : 0.0; }

class Player;
// An arc of the ellipse (cx, cy, rx, ry) from angle a0 through the signed sweep, as Beziers of at
// most a quarter turn each, its points mapped by the player's pointFn.
void arcBeziers(VecPath* path, double cx, double cy, double rx, double ry, double a0, double sweep, const Affine& m,
                const Player* self, bool joinStart,
                void (Player::*pointFn)(const Affine&, double, double, float*, float*) const);

class Player {
public:
  Player(const Bytes& data, const EmfHeader& header, const int picture[4], const float* matrix) : data_(data) {
    const float frame[4] = {0, 0, float(picture[2]), float(picture[3])};
    metafile_ = Metafile_create(frame);
    canvas_ = VecCanvas_create(metafile_);
    if (matrix && std::all_of(matrix, matrix + 6, [](float v) { return std::isfinite(v); }))
      std::copy(matrix, matrix + 6, replay_);
    if (!Metafile_renderSize(metafile_, replay_, &drawnWidth_, &drawnHeight_))
      drawnWidth_ = picture[2], drawnHeight_ = picture[3];
    drawnScale_ = std::sqrt(std::fabs(double(replay_[0]) * replay_[3] - double(replay_[1]) * replay_[2]));
    toPicture_ = translation(-picture[0], -picture[1]);
    width_ = picture[2], height_ = picture[3];
    pxPerMmX_ = header.millimeters[0] > 0 && header.device[0] > 0 ? double(header.device[0]) / header.millimeters[0] : 96 / 25.4;
    pxPerMmY_ = header.millimeters[1] > 0 && header.device[1] > 0 ? double(header.device[1]) / header.millimeters[1] : 96 / 25.4;
    objects_.resize(std::max<size_t>(1, header.handles));
    plusDpiX_ = pxPerMmX_ * 25.4, plusDpiY_ = pxPerMmY_ * 25.4;
  }
  ~Player() {
    VecCanvas_free(canvas_);
    Metafile_free(metafile_);
    for (auto& f : fonts_) VecFont_release(f.second);
  }
  Metafile* run(std::string* error);

private:
  // transforms
  Affine pageTransform() const;
  Affine logicalToPicture() const { return then(then(dc_.world, pageTransform()), toPicture_); }
  void point(const Affine& m, double x, double y, float* ox, float* oy) const {
    double px, py;
    m.apply(x, y, &px, &py);
    *ox = held(px), *oy = held(py);
  }
  double widthScale(const Affine& m) const { return std::sqrt(std::fabs(m.det())); }

  // the budgets of work and of bitmaps held: false, and the rest of the file is left out, once
  // the amount would pass the limit
  bool charge(double* spent, double amount, double limit) {
    if (overflow_ || !(*spent + amount <= limit)) {
      overflow_ = true;
      return false;
    }
    *spent += amount;
    return true;
  }
  bool afford(double work) { return charge(&work_, work, kEmfMaxWork); }
  bool hold(double pixels) { return charge(&held_, pixels, kMaxHeldPixels); }
  VecWork measure(const VecPath* path, double margin) const {
    return VecPath_work(path, replay_, float(margin), drawnWidth_, drawnHeight_);
  }
  double clipShare(double rows) const;
  double fillWork(const VecPath* path) const;
  double strokeWork(const VecPath* path, const VecPen& pen) const;
  double pictureWork(const VecPath* placed) const;
  double outlinesWork(double points, double em, bool bold) const;
  double runWork(const VecPath* box) const;
  // the canvas's clip, whose paths every later drawing is cut by
  void save();
  void restore();
  void clip(const VecPath* path, bool winding);

  // drawing
  bool gdiDraws() const { return !plus_ || plusGetDc_; }
  void fill(const VecPath* path, uint32_t argb, bool winding);
  void fillWithBrush(const VecPath* path) {
    if (!dc_.brush.null) fill(path, dc_.brush.argb, dc_.winding);
  }
  void strokeWithPen(const VecPath* path);
  void shape(PathPtr path, bool filled);
  void addPolyline(VecPath* path, const std::vector<double>& pts, bool close, const Affine& m);
  void addBeziers(VecPath* path, const std::vector<double>& pts, const Affine& m);
  void addEllipse(VecPath* path, double l, double t, double r, double b, const Affine& m);
  void addArc(VecPath* path, double l, double t, double r, double b, double x1, double y1, double x2, double y2,
              const Affine& m, bool lineToStart, double* endX, double* endY);
  void addRoundRect(VecPath* path, double l, double t, double r, double b, double w, double h, const Affine& m);
  void addRect(VecPath* path, double l, double t, double r, double b, const Affine& m);
  void clipTo(PathPtr path, bool winding, int mode);
  // The picture with a pixel around it, as one figure in picture space.
  PathPtr wholePicture() {
    PathPtr p = newPath();
    double w = width_ + 1, h = height_ + 1;
    addPolyline(p.get(), {-1, -1, w, -1, w, h, -1, h}, true, Affine{});
    return p;
  }
  void resetClip();
  void saveDc();
  void restoreDc(int32_t which);

  // records
  void record(uint32_t type, const Bytes& r);
  std::vector<double> points(const Bytes& r, size_t at, uint32_t count, bool sixteen);
  void polyRecord(uint32_t type, const Bytes& r);
  void polyPolyRecord(uint32_t type, const Bytes& r);
  void bitmapRecord(uint32_t type, const Bytes& r);
  bool decodeDib(const Bytes& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, PlusImage* out,
                 bool held = true);
  void drawBitmap(PlusImage image, int sx, int sy, int sw, int sh, double dx, double dy, double dw, double dh,
                  uint32_t rop, float alpha);
  void patternFill(double x, double y, double w, double h, uint32_t rop);
  void textRecord(uint32_t type, const Bytes& r);
  VecFont* fontFor(const std::u16string& face);
  void regionRects(const Bytes& r, size_t at, size_t length, VecPath* path, const Affine& m);

  // EMF+
  void plusComment(const Bytes& r);
  void plusRecord(uint16_t type, uint16_t flags, const Bytes& d);
  Affine plusToPicture() const;
  double plusUnitScale(int unit, double dpi) const;
  bool plusBrush(bool direct, uint32_t id, PlusBrush* out) const;
  void plusFill(const VecPath* path, const PlusBrush& brush, bool winding);
  void plusStroke(const VecPath* path, uint8_t penId);
  void plusObject(uint16_t flags, const Bytes& d);
  bool plusReadBrush(const Bytes& d, size_t* at, PlusBrush* out);
  PathPtr plusReadPath(const Bytes& d, size_t at, size_t* end);
  std::vector<double> plusPoints(const Bytes& d, size_t at, uint32_t count, bool compressed, bool relative);
  void plusClip(PathPtr path, int mode);
  PathPtr plusPathObject(uint16_t flags) const;

  Bytes data_;
  Metafile* metafile_ = nullptr;
  VecCanvas* canvas_ = nullptr;
  Affine toPicture_;
  int width_ = 0, height_ = 0;  // the picture
  double pxPerMmX_ = 1, pxPerMmY_ = 1;
  DcState dc_;
  std::vector<DcState> saved_;
  std::vector<Object> objects_;
  PathPtr bracket_;  // the path between BeginPath and EndPath
  bool inBracket_ = false;
  std::map<std::string, VecFont*> fonts_;
  // the budget, counted as the picture will be drawn: under replay_, drawnWidth_ x drawnHeight_
  float replay_[6] = {1, 0, 0, 1, 0, 0};
  int drawnWidth_ = 0, drawnHeight_ = 0;
  double drawnScale_ = 1;  // of lengths: the square root of replay_'s determinant
  double work_ = 0, held_ = 0;
  struct ClipPaths {
    double pieces = 0, rows = 0;
  };
  ClipPaths clip_;                     // the clip paths in effect
  std::vector<ClipPaths> clipSaved_;   // at each canvas save
  bool overflow_ = false;
  bool ended_ = false;
  // EMF+
  bool plus_ = false;
  bool plusGetDc_ = false;
  double plusDpiX_ = 96, plusDpiY_ = 96;
  PlusState plusState_;
  std::map<uint32_t, PlusState> plusSaved_;
  std::map<uint8_t, PlusObject> plusObjects_;
  std::vector<uint8_t> plusPending_;  // a continued object's bytes so far
  uint16_t plusPendingFlags_ = 0;
  uint32_t plusPendingTotal_ = 0;
};

}  // namespace emf
