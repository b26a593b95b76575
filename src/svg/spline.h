// Cubic Bezier curves for keySpline timing and path data.
//
// Every length and distance comes from one fixed sampling: a cubic is evaluated at the 32
// parameter values t = i / 31 (through a table of Bernstein weights) and treated as the 31
// chords between those samples. keySplines are inverted piecewise linearly over the same
// samples. Nothing here allocates while evaluating, and nothing here keeps state between calls:
// the path lexer's state belongs to each parse, so any thread may parse at any time.
//
// Path data is parsed into a list of segments (a pointer array of PathSegment). The commands
// Z z M m L l H h V v C c S s Q q T t are read (no arcs); lengths and points along a path
// measure only the first M, L, C, c, Q and q: a later M does not move the current point, and
// the other kinds are skipped.
#pragma once
#include <cstdint>

#include "base/array.h"

// --- Bernstein tables and cubic curves -----------------------------------------------------
constexpr int SPLINE_SAMPLES = 32;

// The tables are built at compile time; kept for start-up, which calls it once.
void Spline_initTables();
// Weight k (0..3) of sample i (0..31): (1-t)^3, 3t(1-t)^2, 3t^2(1-t), t^3 at t = i / 31.
double Spline_bernstein(int k, int i);

struct CubicBezier {
  float p[8];  // start x y, first control x y, second control x y, end x y
};

struct PathPoint {
  float x = 0, y = 0;
};

// Sample i of the curve.
PathPoint Spline_sample(const CubicBezier* curve, int i);

// keySpline timing: the cubic from (0, 0) through (x1, y1) and (x2, y2) to (1, 1) read as y of
// x. x = 0 gives 0; the first chord with u <= x < v (u, v its ends' x) is interpolated; no
// such chord (x at 1 or beyond, or only where the curve runs backward) gives 1.
float KeySpline_eval(float x1, float y1, float x2, float y2, float x);
float Spline_evalKeySpline(const CubicBezier* curve, float x);

double Spline_curveLength(const CubicBezier* curve);  // sum of the 31 chords
// The point at arc length s along the curve, and (when asked) the direction of its chord (not
// normalised). Beyond the curve's length: the end point and the last chord.
void Spline_pointOnCurve(const CubicBezier* curve, double s, PathPoint* point,
                         PathPoint* direction);

// --- Path segments --------------------------------------------------------------------------
enum PathSegmentKind : uint32_t {
  PATHSEG_CLOSE = 1,  // Z or z
  PATHSEG_M = 2,
  PATHSEG_m = 3,
  PATHSEG_L = 4,
  PATHSEG_l = 5,
  PATHSEG_C = 6,
  PATHSEG_c = 7,
  PATHSEG_Q = 8,
  PATHSEG_q = 9,
  PATHSEG_H = 12,
  PATHSEG_h = 13,
  PATHSEG_V = 14,
  PATHSEG_v = 15,
  PATHSEG_S = 16,
  PATHSEG_s = 17,
  PATHSEG_T = 18,
  PATHSEG_t = 19,
};

// A command with its numbers in the command's order (x for H, y for V, x y for M L T,
// x1 y1 x y for Q, x2 y2 x y for S, x1 y1 x2 y2 x y for C); unused numbers are 0.
struct PathSegment {
  uint32_t kind = 0;
  float v[6] = {0, 0, 0, 0, 0, 0};
};

int PathSegment_argCount(uint32_t kind);  // 0 for close and unknown kinds
PathSegment* PathSegment_new(uint32_t kind, const float* values);  // argCount values
Array* PathSegmentList_new();             // capacity 32, grow step 32
void PathSegmentList_free(Array* list);   // with its segments; null accepted
bool PathSegment_append(Array* list, uint32_t kind, const float* values);
const PathSegment* PathSegmentList_get(const Array* list, int index);

// --- Path lexer and parsers -----------------------------------------------------------------
enum PathToken : int {
  PATHTOK_OTHER = 0,
  PATHTOK_NUMBER = 1,
  PATHTOK_COMMA = 2,
  PATHTOK_END = 3,
  PATHTOK_COMMAND = 4,  // 4..21: Z z M m L l H h V v C c S s Q q T t
};

struct PathLexer {
  const char16_t* pos = nullptr;
  int token = PATHTOK_END;
  float value = 0;  // a number token's value
};

// Blanks are skipped; a run of letters is a command only when it is one of the twenty letters
// alone (so "1e5" and "ML" stop a parse); a number starts with a digit, '-' or '.', takes
// digits and at most one '.', and '-' only first.
int Spline_nextToken(PathLexer* lexer);
// The token kind of a command letter, or 0.
int Spline_isCommand(char16_t letter);

// Appends the segments of SVG path data. Each command takes exactly its numbers (one comma may
// follow each); a repeated argument group after one command letter is not accepted. False on
// the first error, with the segments read so far left in the list; true when the whole text
// was read.
bool Spline_parsePath(Array* list, const char16_t* text);
// Appends a points list ("0,0 10,0 10,10"): M for the first pair, L for the others, then a
// close segment. False when a number is missing.
bool Spline_parsePoints(Array* list, const char16_t* text);

// --- Lengths and points along a path --------------------------------------------------------
float Spline_pathLength(const Array* list);
// The point at distance d along the path and (when asked) the direction of the line or chord
// there (not normalised). With fewer than two segments the outputs are left unchanged; beyond
// the end, the last point and the last measured direction.
void Spline_pointOnPath(const Array* list, float d, PathPoint* point, PathPoint* direction);
void Spline_pointAt(const Array* list, float d, PathPoint* point);
