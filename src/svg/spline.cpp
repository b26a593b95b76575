/*
 * Turns path and points text into a list of segments, and measures curves and paths by walking
 * straight chords between 32 fixed samples. Text goes through the lexer one token at a time, and
 * the parsers append a heap block to the list for each command. Length and point queries share one
 * walk over that list, which turns each measured segment into a line or an absolute cubic and
 * hands it to a callback. Timing curves use the same samples, read as y for a given x. The one
 * shared state is a constant weight table, so no call has to come first.
 */
#include "svg/spline.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <string>

#include "base/wstr.h"
#include "platform/debug_log.h"
#include "svg/lex_chars.h"

// --- Bernstein tables -----------------------------------------------------------------------

namespace {

struct BernsteinTables {
  double b[4][SPLINE_SAMPLES];
};

constexpr BernsteinTables MakeTables() {
  BernsteinTables t{};
  for (int i = 0; i < SPLINE_SAMPLES; ++i) {
    // The divisor is SPLINE_SAMPLES - 1 and must change with it. Sample 31 then has u exactly 1,
    // so the weights are 1, 0, 0, 0 at the first sample and 0, 0, 0, 1 at the last, and a sampled
    // curve starts and ends exactly on its end points.
    double u = i / 31.0;
    double s = 1 - u;
    t.b[0][i] = s * s * s;
    t.b[1][i] = 3 * u * s * s;
    t.b[2][i] = 3 * u * u * s;
    t.b[3][i] = u * u * u;
  }
  return t;
}

constexpr BernsteinTables kTables = MakeTables();

// The index is not checked here, so callers must keep i within 0..31; Spline_sample is the checked
// entry. Sums run in double and are narrowed to float once at the end.
PathPoint Sample(const float* p, int i) {
  double x = p[0] * kTables.b[0][i] + p[2] * kTables.b[1][i] + p[4] * kTables.b[2][i] +
             p[6] * kTables.b[3][i];
  double y = p[1] * kTables.b[0][i] + p[3] * kTables.b[1][i] + p[5] * kTables.b[2][i] +
             p[7] * kTables.b[3][i];
  return {static_cast<float>(x), static_cast<float>(y)};
}

double Distance(PathPoint a, PathPoint b) {
  // Widening before the subtraction keeps float rounding out of the small differences between
  // neighbouring samples.
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

PathPoint Difference(PathPoint from, PathPoint to) { return {to.x - from.x, to.y - from.y}; }

}  // namespace

void Spline_initTables() {}

double Spline_bernstein(int k, int i) {
  // Out-of-range indexes give weight 0 instead of reading past the table.
  if (k < 0 || k > 3 || i < 0 || i >= SPLINE_SAMPLES) return 0;
  return kTables.b[k][i];
}

PathPoint Spline_sample(const CubicBezier* curve, int i) {
  if (i < 0 || i >= SPLINE_SAMPLES) return {};
  return Sample(curve->p, i);
}

// --- keySplines and curves ------------------------------------------------------------------

float Spline_evalKeySpline(const CubicBezier* curve, float x) {
  if (x == 0) return 0;
  PathPoint from = Sample(curve->p, 0);
  for (int i = 0; i + 1 < SPLINE_SAMPLES; ++i) {
    PathPoint to = Sample(curve->p, i + 1);
    float u = from.x, v = to.x;
    // The test u <= x < v also guarantees v - u > 0, so the division cannot fail. With control
    // points (0, 0) and (1, 1) every sample has x equal to y, and the result is x itself, apart
    // from rounding.
    if (u <= x && x < v) return from.y + (to.y - from.y) * (x - u) / (v - u);
    from = to;
  }
  return 1;
}

float KeySpline_eval(float x1, float y1, float x2, float y2, float x) {
  CubicBezier curve{{0, 0, x1, y1, x2, y2, 1, 1}};
  return Spline_evalKeySpline(&curve, x);
}

// Chords cut corners, so the sum is at most the true arc length, apart from rounding.
// Spline_pointOnCurve adds the same chords, so distances from the two agree.
double Spline_curveLength(const CubicBezier* curve) {
  double length = 0;
  PathPoint from = Sample(curve->p, 0);
  for (int i = 1; i < SPLINE_SAMPLES; ++i) {
    PathPoint to = Sample(curve->p, i);
    length += Distance(from, to);
    from = to;
  }
  return length;
}

void Spline_pointOnCurve(const CubicBezier* curve, double s, PathPoint* point,
                         PathPoint* direction) {
  double before = 0;
  PathPoint from = Sample(curve->p, 0), to = from;
  for (int i = 1; i < SPLINE_SAMPLES; ++i) {
    to = Sample(curve->p, i);
    double chord = Distance(from, to);
    double after = before + chord;
    // before and after are the lengths up to the chord's two ends. For evenly spaced points x = 0,
    // 1, 2, 3 on a line, each chord is 3/31 long; s = 1.5 falls halfway along the chord from
    // sample 15 to 16, giving x = 1.5. A distance on a joint goes to the earlier chord.
    if (before <= s && s <= after) {
      // A chord of length 0 (a curve shrunk to a point) gives its start.
      double t = chord > 0 ? (s - before) / chord : 0;
      point->x = static_cast<float>(from.x + (to.x - from.x) * t);
      point->y = static_cast<float>(from.y + (to.y - from.y) * t);
      if (direction) *direction = Difference(from, to);
      return;
    }
    before = after;
    from = to;
  }
  // The stored end point is used directly. After the loop, to holds the last sample, so the
  // direction is the chord from sample 30 to 31.
  point->x = curve->p[6];
  point->y = curve->p[7];
  if (direction) *direction = Difference(Sample(curve->p, SPLINE_SAMPLES - 2), to);
}

// --- Path segments --------------------------------------------------------------------------

namespace {

// Command letters in token order (token 4 + index).
constexpr char16_t kCommandLetters[] = u"ZzMmLlHhVvCcSsQqTt";
constexpr int kCommandCount = 18;
// Parallel to kCommandLetters, so both must keep the same order. The table is needed because token
// numbers and kinds differ: 'C' has index 10, token 14 and kind 6.
constexpr uint32_t kCommandKinds[kCommandCount] = {
    PATHSEG_CLOSE, PATHSEG_CLOSE, PATHSEG_M, PATHSEG_m, PATHSEG_L, PATHSEG_l,
    PATHSEG_H,     PATHSEG_h,     PATHSEG_V, PATHSEG_v, PATHSEG_C, PATHSEG_c,
    PATHSEG_S,     PATHSEG_s,     PATHSEG_Q, PATHSEG_q, PATHSEG_T, PATHSEG_t};


using svglex::IsDigit;
using svglex::IsLetter;

}  // namespace

// The parser reads this many numbers and PathSegment_new copies as many, so the largest result
// must fit both v and the parser's buffer of 6.
int PathSegment_argCount(uint32_t kind) {
  switch (kind) {
    case PATHSEG_H: case PATHSEG_h: case PATHSEG_V: case PATHSEG_v: return 1;
    case PATHSEG_M: case PATHSEG_m: case PATHSEG_L: case PATHSEG_l:
    case PATHSEG_T: case PATHSEG_t: return 2;
    case PATHSEG_S: case PATHSEG_s: case PATHSEG_Q: case PATHSEG_q: return 4;
    case PATHSEG_C: case PATHSEG_c: return 6;
    default: return 0;
  }
}

PathSegment* PathSegment_new(uint32_t kind, const float* values) {
  // Plain malloc blocks, so that one free function serves segment and transform lists.
  void* block = std::malloc(sizeof(PathSegment));
  if (!block) return nullptr;
  // Placement new runs the member initialisers, so numbers not copied below stay 0. A null values
  // pointer leaves all six at 0.
  PathSegment* segment = new (block) PathSegment;
  segment->kind = kind;
  int n = PathSegment_argCount(kind);
  for (int i = 0; i < n && values; ++i) segment->v[i] = values[i];
  return segment;
}

Array* PathSegmentList_new() { return Array_New(32, 32, kArrayPointerSize); }

// The list release frees raw memory without running a destructor, so a member that owns something
// must not be added to PathSegment.
static_assert(std::is_trivially_destructible_v<PathSegment>, "segments are freed as blocks");

void PathSegmentList_free(Array* list) {
  Array_Free(list, [](void* block) { std::free(block); });
}

bool PathSegment_append(Array* list, uint32_t kind, const float* values) {
  if (!list) return false;
  PathSegment* segment = PathSegment_new(kind, values);
  // On success the list owns the block. On failure it is freed here, and freeing null is harmless,
  // so one branch covers both a failed allocation and a failed append.
  if (!segment || Array_Append(list, segment) < 0) {
    std::free(segment);
    DebugLog(u"! PathSegment_append: out of memory\n");
    return false;
  }
  return true;
}

const PathSegment* PathSegmentList_get(const Array* list, int index) {
  return static_cast<const PathSegment*>(Array_Get(list, index));
}

// --- Path lexer and parsers -----------------------------------------------------------------

int Spline_isCommand(char16_t letter) {
  // The count of 18 leaves out the array's terminating zero, so a zero letter never matches. 'M'
  // at index 2 gives token 6.
  for (int i = 0; i < kCommandCount; ++i)
    if (kCommandLetters[i] == letter) return PATHTOK_COMMAND + i;
  return 0;
}

int Spline_nextToken(PathLexer* lexer) {
  const char16_t* p = lexer->pos;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  lexer->value = 0;
  if (*p == 0) {
    // The position stays on the terminator, so further calls keep returning the end token.
    lexer->pos = p;
    return lexer->token = PATHTOK_END;
  }
  if (*p == u',') {
    lexer->pos = p + 1;
    return lexer->token = PATHTOK_COMMA;
  }
  const char16_t* q = p;
  if (IsLetter(*p)) {
    while (IsLetter(*q)) ++q;
    // The whole run of letters is consumed even when it is no command, so "ML" is one unknown
    // token, not two commands.
    lexer->pos = q;
    return lexer->token = q - p == 1 ? Spline_isCommand(*p) : PATHTOK_OTHER;
  }
  if (IsDigit(*p) || *p == u'-' || *p == u'.') {
    q = svglex::NumberEnd(p, false);
    lexer->pos = q;
    lexer->value = svglex::TokenToFloat(p, static_cast<size_t>(q - p));
    return lexer->token = PATHTOK_NUMBER;
  }
  // Consuming one character guarantees progress on unknown input such as '+'.
  lexer->pos = p + 1;
  return lexer->token = PATHTOK_OTHER;
}

bool Spline_parsePath(Array* list, const char16_t* text) {
  PathLexer lexer;
  lexer.pos = text ? text : u"";
  int t = Spline_nextToken(&lexer);
  while (t != PATHTOK_END) {
    // Numbers, commas and unknown tokens all lie below PATHTOK_COMMAND, so this one test rejects
    // everything that cannot start a command and keeps the table index below valid.
    if (t < PATHTOK_COMMAND) return false;
    uint32_t kind = kCommandKinds[t - PATHTOK_COMMAND];
    // Left unset on purpose for close commands: their count is 0, so nothing reads it.
    float values[6];
    int count = PathSegment_argCount(kind);
    t = Spline_nextToken(&lexer);
    for (int i = 0; i < count; ++i) {
      if (t != PATHTOK_NUMBER) return false;
      values[i] = lexer.value;
      // One token is always read ahead, so after the last number t already holds the next command.
      // "M0,0 L3,4" gives M with 0, 0 and L with 3, 4.
      if ((t = Spline_nextToken(&lexer)) == PATHTOK_COMMA) t = Spline_nextToken(&lexer);
    }
    if (!PathSegment_append(list, kind, values)) return false;
  }
  return true;
}

bool Spline_parsePoints(Array* list, const char16_t* text) {
  PathLexer lexer;
  lexer.pos = text ? text : u"";
  int t = Spline_nextToken(&lexer);
  bool first = true;
  while (t != PATHTOK_END) {
    float values[2];
    for (float& v : values) {
      if (t != PATHTOK_NUMBER) return false;
      v = lexer.value;
      if ((t = Spline_nextToken(&lexer)) == PATHTOK_COMMA) t = Spline_nextToken(&lexer);
    }
    if (!PathSegment_append(list, first ? PATHSEG_M : PATHSEG_L, values)) return false;
    first = false;
  }
  // Appended even when the text is empty or null, so that input succeeds with a lone close
  // segment.
  return PathSegment_append(list, PATHSEG_CLOSE, nullptr);
}

// --- Lengths and points along a path --------------------------------------------------------

namespace {

// One measured piece of a path: a line from `from` to `to`, or a cubic curve.
struct PathPiece {
  // Selects which members are valid: bezier is set only when this is true, while from, to and
  // length are set for both forms.
  bool curve = false;
  PathPoint from, to;
  CubicBezier bezier;
  double length = 0;
};

// Calls visit(piece) for every measured segment in order, with the current point carried as
// the rules above say; stops early when visit returns true. The current point after the walk
// is left in *current.
template <typename Visit>
void WalkPath(const Array* list, PathPoint* current, Visit visit) {
  int count = Array_Count(list);
  // Dereferenced without a check, so the list must not be empty; both callers return early below
  // two segments. Its first two numbers are the start point whatever its kind.
  const PathSegment* first = PathSegmentList_get(list, 0);
  *current = {first->v[0], first->v[1]};
  for (int i = 1; i < count; ++i) {
    const PathSegment* s = PathSegmentList_get(list, i);
    PathPiece piece;
    PathPoint c = *current;
    switch (s->kind) {
      case PATHSEG_M: continue;  // only the first move counts
      case PATHSEG_L:
        piece.from = c;
        piece.to = {s->v[0], s->v[1]};
        piece.length = Distance(piece.from, piece.to);
        break;
      case PATHSEG_C:
      case PATHSEG_c: {
        // A relative command adds the current point and an absolute one adds 0, so one set of
        // formulas serves both. From (10, 10), "c 1 2 3 4 5 6" ends at (15, 16).
        float ox = s->kind == PATHSEG_c ? c.x : 0, oy = s->kind == PATHSEG_c ? c.y : 0;
        piece.curve = true;
        piece.bezier = {{c.x, c.y, s->v[0] + ox, s->v[1] + oy, s->v[2] + ox, s->v[3] + oy,
                         s->v[4] + ox, s->v[5] + oy}};
        piece.to = {s->v[4] + ox, s->v[5] + oy};
        break;
      }
      case PATHSEG_Q:
      case PATHSEG_q: {
        // Measured as the cubic with the control point first and the end point doubled.
        float ox = s->kind == PATHSEG_q ? c.x : 0, oy = s->kind == PATHSEG_q ? c.y : 0;
        float ex = s->v[2] + ox, ey = s->v[3] + oy;
        piece.curve = true;
        piece.bezier = {{c.x, c.y, s->v[0] + ox, s->v[1] + oy, ex, ey, ex, ey}};
        piece.to = {ex, ey};
        break;
      }
      default:
        DebugLog(u"debug\n");
        continue;
    }
    if (piece.curve) {
      piece.from = c;
      piece.length = Spline_curveLength(&piece.bezier);
    }
    *current = piece.to;
    // The current point has already moved to the piece's end, so after a full walk it is the end
    // of the last measured piece, or the start when none was measured.
    if (visit(piece)) return;
  }
}

}  // namespace

// For "M0,0 L3,4 L3,10" the pieces are 5 and 6 long, giving 11.
float Spline_pathLength(const Array* list) {
  if (Array_Count(list) < 2) return 0;
  double total = 0;
  PathPoint current;
  WalkPath(list, &current, [&](const PathPiece& piece) {
    total += piece.length;
    return false;
  });
  return static_cast<float>(total);
}

void Spline_pointOnPath(const Array* list, float d, PathPoint* point, PathPoint* direction) {
  if (Array_Count(list) < 2) return;
  double before = 0;
  bool found = false, measured = false;
  PathPoint lastDirection;
  PathPoint current;
  WalkPath(list, &current, [&](const PathPiece& piece) {
    measured = true;
    // before is the length of the pieces already passed. On "M0,0 L3,4 L3,10", d = 7 skips the
    // first piece of 5 and lies 2 of 6 along the second, giving (3, 6). At d = 5 the earlier piece
    // wins, so the direction is (3, 4).
    if (d <= before + piece.length) {
      found = true;
      if (piece.curve) {
        Spline_pointOnCurve(&piece.bezier, d - before, point, direction);
      } else {
        // A line of length 0 gives its start.
        double t = piece.length > 0 ? (d - before) / piece.length : 0;
        point->x = static_cast<float>(piece.from.x + (piece.to.x - piece.from.x) * t);
        point->y = static_cast<float>(piece.from.y + (piece.to.y - piece.from.y) * t);
        if (direction) *direction = Difference(piece.from, piece.to);
      }
      return true;
    }
    before += piece.length;
    // Saved now because the piece is gone once the walk ends. A curve contributes its last chord.
    lastDirection = piece.curve ? Difference(Spline_sample(&piece.bezier, SPLINE_SAMPLES - 2),
                                             Spline_sample(&piece.bezier, SPLINE_SAMPLES - 1))
                                : Difference(piece.from, piece.to);
    return false;
  });
  // Past this point d lies beyond the measured length. If no piece was measured, the point is the
  // start and the direction is left unchanged.
  if (found) return;
  *point = current;
  if (direction && measured) *direction = lastDirection;
}

// The point is untouched for lists below two segments, so the caller should give it a value first.
void Spline_pointAt(const Array* list, float d, PathPoint* point) {
  Spline_pointOnPath(list, d, point, nullptr);
}
