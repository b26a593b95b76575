#include "svg/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

std::string SplineU8(const char16_t* s) { return Text_ToUtf8(s ? s : u"(null)"); }

TEST(Spline, BernsteinTables) {
  Spline_initTables();
  for (int i = 0; i < SPLINE_SAMPLES; ++i) {
    double t = i / 31.0;
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += Spline_bernstein(k, i);
    EXPECT_NEAR(sum, 1, 1e-15);
    EXPECT_NEAR(Spline_bernstein(1, i), 3 * t * (1 - t) * (1 - t), 1e-15);
  }
  EXPECT_EQ(Spline_bernstein(0, 0), 1);
  EXPECT_EQ(Spline_bernstein(3, 31), 1);
  EXPECT_EQ(Spline_bernstein(4, 0), 0);
}

TEST(KeySpline, Cases) {
  EXPECT_FLOAT_EQ(KeySpline_eval(0.42f, 0, 0.58f, 1, 0.5f), 0.5f);
  for (float x : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 0.999f, 1.0f})
    EXPECT_NEAR(KeySpline_eval(0, 0, 1, 1, x), x, 1e-6) << x;
  EXPECT_EQ(KeySpline_eval(0.25f, 0.1f, 0.25f, 1, 0), 0);
  EXPECT_EQ(KeySpline_eval(0.25f, 0.1f, 0.25f, 1, 1), 1);
  EXPECT_EQ(KeySpline_eval(0.25f, 0.1f, 0.25f, 1, 2), 1);  // beyond the last sample
}

// The exact timing curve: solve x(t) = x by bisection (x1, x2 in [0, 1] keep x(t) monotonic),
// then y(t), as CSS cubic-bezier() timing does.
double ExactKeySpline(double x1, double y1, double x2, double y2, double x) {
  auto bez = [](double p1, double p2, double t) {
    double s = 1 - t;
    return 3 * t * s * s * p1 + 3 * t * t * s * p2 + t * t * t;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    (bez(x1, x2, mid) < x ? lo : hi) = mid;
  }
  return bez(y1, y2, (lo + hi) / 2);
}

TEST(KeySpline, AgainstExactCubicBezierTiming) {
  const double xs[] = {0, 0.1, 0.25, 0.42, 0.58, 0.75, 0.9, 1};
  const double ys[] = {-0.5, 0, 0.1, 0.25, 0.5, 0.75, 0.9, 1, 1.5};
  double worst = 0;
  double at[5] = {};
  for (double x1 : xs)
    for (double x2 : xs)
      for (double y1 : ys)
        for (double y2 : ys)
          for (int j = 0; j <= 200; ++j) {
            double x = j / 200.0;
            double got = KeySpline_eval(float(x1), float(y1), float(x2), float(y2), float(x));
            double d = std::fabs(got - ExactKeySpline(x1, y1, x2, y2, float(x)));
            if (d > worst) {
              worst = d;
              at[0] = x1, at[1] = y1, at[2] = x2, at[3] = y2, at[4] = x;
            }
          }
  std::printf("largest keySpline difference from the exact curve: %.5f at (%g,%g,%g,%g) x=%g\n",
              worst, at[0], at[1], at[2], at[3], at[4]);
  EXPECT_LE(worst, 0.05);
}

TEST(CubicCurve, LengthAndPoints) {
  // A straight cubic with evenly spaced controls is sampled evenly: exact length and points.
  CubicBezier line{{0, 0, 10, 0, 20, 0, 30, 0}};
  EXPECT_NEAR(Spline_curveLength(&line), 30, 1e-5);
  PathPoint p, d;
  Spline_pointOnCurve(&line, 12, &p, &d);
  EXPECT_NEAR(p.x, 12, 1e-4);
  EXPECT_EQ(p.y, 0);
  EXPECT_NEAR(d.x, 30 / 31.0, 1e-5);
  Spline_pointOnCurve(&line, 99, &p, &d);  // beyond: the end point
  EXPECT_EQ(p.x, 30);
  EXPECT_NEAR(d.x, 30 / 31.0, 1e-5);

  // A quarter circle of radius 100 as a cubic: chords undershoot the arc by a little.
  const float k = 55.228475f;
  CubicBezier arc{{100, 0, 100, k, k, 100, 0, 100}};
  EXPECT_NEAR(Spline_curveLength(&arc), 157.08, 0.1);

  // A curve shrunk to a point has length 0 and answers its point, not NaN.
  CubicBezier dot{{5, 5, 5, 5, 5, 5, 5, 5}};
  Spline_pointOnCurve(&dot, 0, &p, nullptr);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
}

// The segments of a list as text, "M0,0 L10,0 Z", for compact expectations.
std::string Describe(const Array* list) {
  std::string out;
  const char* letters = "?ZMmLlCcQq??HhVvSsTt";
  for (int i = 0; i < Array_Count(list); ++i) {
    const PathSegment* s = PathSegmentList_get(list, i);
    if (!out.empty()) out += ' ';
    out += s->kind < 20 ? letters[s->kind] : '?';
    for (int j = 0; j < PathSegment_argCount(s->kind); ++j) {
      char number[32];
      std::snprintf(number, sizeof number, "%s%g", j ? "," : "", s->v[j]);
      out += number;
    }
  }
  return out;
}

struct ParseCase {
  const char16_t* text;
  bool ok;
  const char* segments;
};

TEST(PathParse, Table) {
  const ParseCase cases[] = {
      {u"M10,10L20,20", true, "M10,10 L20,20"},
      {u" M 0 0 L 100 0 z ", true, "M0,0 L100,0 Z"},
      {u"M0 0C1,2,3,4,5,6c1 2 3 4 5 6", true, "M0,0 C1,2,3,4,5,6 c1,2,3,4,5,6"},
      {u"m1 2l3 4h5H6v7V8q1 2 3 4Q1 2 3 4s1 2 3 4S1 2 3 4t1 2T1 2Z", true,
       "m1,2 l3,4 h5 H6 v7 V8 q1,2,3,4 Q1,2,3,4 s1,2,3,4 S1,2,3,4 t1,2 T1,2 Z"},
      {u"M-1.5-2.5", true, "M-1.5,-2.5"},      // '-' starts a new number
      {u"M.5.5", true, "M0.5,0.5"},            // a second '.' starts one too
      {u"M\t1\r\n2", true, "M1,2"},
      {u"", true, ""},
      {nullptr, true, ""},
      {u"M 0 0 L 1 1 2 2", false, "M0,0 L1,1"},  // implicit repetition
      {u"M 1e5 0", false, ""},                   // no exponents
      {u"M 0 0 ML 1 1", false, "M0,0"},
      {u"0 0", false, ""},
      {u"M 0", false, ""},
      {u"M 0,,0", false, ""},
      {u"M 0 0 A 1 1 0 0 1 5 5", false, "M0,0"},  // no arcs
      {u"M 0 0 L 1 # 1", false, "M0,0"},
      {u"M 0 0 Z,", false, "M0,0 Z"},
  };
  for (const ParseCase& c : cases) {
    Array* list = PathSegmentList_new();
    EXPECT_EQ(Spline_parsePath(list, c.text), c.ok) << SplineU8(c.text);
    EXPECT_EQ(Describe(list), c.segments) << SplineU8(c.text);
    PathSegmentList_free(list);
  }
}

TEST(PathParse, PointsList) {
  const ParseCase cases[] = {
      {u"0,0 10,0 10,10", true, "M0,0 L10,0 L10,10 Z"},
      {u"0 0, 10 0", true, "M0,0 L10,0 Z"},
      {u"", true, "Z"},
      {u"0,0 10", false, "M0,0"},
      {u"0,0 x", false, "M0,0"},
  };
  for (const ParseCase& c : cases) {
    Array* list = PathSegmentList_new();
    EXPECT_EQ(Spline_parsePoints(list, c.text), c.ok) << SplineU8(c.text);
    EXPECT_EQ(Describe(list), c.segments) << SplineU8(c.text);
    PathSegmentList_free(list);
  }
}

TEST(PathParse, LexerAndCommands) {
  EXPECT_EQ(Spline_isCommand(u'Z'), 4);
  EXPECT_EQ(Spline_isCommand(u't'), 21);
  EXPECT_EQ(Spline_isCommand(u'A'), 0);
  EXPECT_EQ(Spline_isCommand(u'e'), 0);
  PathLexer lexer;
  lexer.pos = u"L1.5, -2x";
  EXPECT_EQ(Spline_nextToken(&lexer), 4 + 4);
  EXPECT_EQ(Spline_nextToken(&lexer), PATHTOK_NUMBER);
  EXPECT_EQ(lexer.value, 1.5f);
  EXPECT_EQ(Spline_nextToken(&lexer), PATHTOK_COMMA);
  EXPECT_EQ(Spline_nextToken(&lexer), PATHTOK_NUMBER);
  EXPECT_EQ(lexer.value, -2);
  EXPECT_EQ(Spline_nextToken(&lexer), PATHTOK_OTHER);
  EXPECT_EQ(Spline_nextToken(&lexer), PATHTOK_END);
}

struct PathCase {
  const char16_t* path;
  float length;
  float at;             // a distance along the path
  float px, py, dx, dy;  // the point and direction there
};

TEST(PathMeasure, LengthsAndPoints) {
  const PathCase cases[] = {
      {u"M 0 0 L 100 0", 100, 25, 25, 0, 100, 0},
      {u"M 0 0 L 100 0", 100, 150, 100, 0, 100, 0},
      {u"M 0 0 L 10 0 L 10 10", 20, 15, 10, 5, 0, 10},
      // An inner M does not move the current point: 10 + 50.
      {u"M 0 0 L 10 0 M 50 0 L 60 0", 60, 30, 30, 0, 50, 0},
      // Relative l, H and V contribute nothing (nor do they move the current point).
      {u"M 0 0 l 10 0 H 50 V 9 L 0 10", 10, 5, 0, 5, 0, 10},
      // A straight cubic with even controls, absolute and relative.
      {u"M 0 0 C 10 0 20 0 30 0", 30, 15, 15, 0, 30 / 31.0f, 0},
      {u"M 5 5 L 5 0 c 10 0 20 0 30 0", 35, 20, 20, 0, 30 / 31.0f, 0},
      // A quadratic is measured as the cubic (P0, control, end, end).
      {u"M 0 0 Q 10 0 10 0", 10, 99, 10, 0, 0, 0},
      {u"M 0 0 L 0 0 L 3 4", 5, 0, 0, 0, 0, 0},  // a line of length 0: its start, no NaN
  };
  for (const PathCase& c : cases) {
    Array* list = PathSegmentList_new();
    ASSERT_TRUE(Spline_parsePath(list, c.path)) << SplineU8(c.path);
    EXPECT_NEAR(Spline_pathLength(list), c.length, 1e-3) << SplineU8(c.path);
    PathPoint p{-1, -1}, d{-1, -1};
    Spline_pointOnPath(list, c.at, &p, &d);
    EXPECT_NEAR(p.x, c.px, 1e-3) << SplineU8(c.path);
    EXPECT_NEAR(p.y, c.py, 1e-3) << SplineU8(c.path);
    EXPECT_NEAR(d.x, c.dx, 1e-3) << SplineU8(c.path);
    EXPECT_NEAR(d.y, c.dy, 1e-3) << SplineU8(c.path);
    PathPoint q{-1, -1};
    Spline_pointAt(list, c.at, &q);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    PathSegmentList_free(list);
  }
}

TEST(PathMeasure, ShortPathsLeaveOutputsAlone) {
  Array* list = PathSegmentList_new();
  ASSERT_TRUE(Spline_parsePath(list, u"M 3 4"));
  EXPECT_EQ(Spline_pathLength(list), 0);
  PathPoint p{-1, -2}, d{-3, -4};
  Spline_pointOnPath(list, 1, &p, &d);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(d.y, -4);
  // Only moves: the point is the first one, the direction untouched.
  ASSERT_TRUE(Spline_parsePath(list, u"M 9 9"));
  Spline_pointOnPath(list, 1, &p, &d);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(d.x, -3);
  PathSegmentList_free(list);
  EXPECT_EQ(Spline_pathLength(nullptr), 0);
}

}  // namespace
