#include "anim/easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

// The ten families of curves. For each: the "in" curve's value at half time on the unit square
// (from the curve's definition: a power, a quarter of a cosine or a circle, 2^-5, the back
// curve's dip with its constant 1.70158, the elastic's -2^-6, the bounce's third arc), whether
// its "in", "out" and "in-out" forms never fall back nor leave 0..1, and whether its "in-out"
// form is the "in" curve run at double speed then mirrored (elastic and back widen their
// constants for it).
struct Family {
  const char* name;  // as in the names, "Quad"
  double inAtHalf;
  bool monotone;
  bool inOutJoinsIn;
};

const Family kFamilies[] = {
    {"Quad", 0.25, true, true},
    {"Cubic", 0.125, true, true},
    {"Quart", 0.0625, true, true},
    {"Quint", 0.03125, true, true},
    {"Sine", 1 - std::sqrt(0.5), true, true},
    {"Circ", 1 - std::sqrt(0.75), true, true},
    {"Expo", 1 / 32.0, true, true},
    {"Elastic", -1 / 64.0, false, false},
    {"Back", 0.25 * (2.70158 * 0.5 - 1.70158), false, false},
    {"Bounce", 0.234375, false, true},
};

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// A typed curve by its name ("easeInOut" + family) on the unit square.
struct Typed {
  int type;
  double operator()(double u) const { return Easing_eval(type, u, 0, 1, 1); }
};
Typed TypedCurve(const std::string& name) {
  int type = Easing_byName(U16(name));
  EXPECT_EQ(std::u16string(Easing_name(type)), U16(name)) << name;
  return Typed{type};
}

// The grid of times strictly inside (0, 1) the properties are checked at.
std::vector<double> Grid() {
  std::vector<double> u;
  for (int i = 1; i < 200; ++i) u.push_back(i / 200.0 + 0.0013);
  return u;
}

TEST(TypedCurves, KnownPointsFromTheCurvesDefinitions) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Typed in = TypedCurve(std::string("easeIn") + f.name), out = TypedCurve(std::string("easeOut") + f.name),
          inOut = TypedCurve(std::string("easeInOut") + f.name);
    EXPECT_NEAR(in(0.5), f.inAtHalf, 1e-9);
    EXPECT_NEAR(out(0.5), 1 - f.inAtHalf, 1e-9);
    EXPECT_NEAR(inOut(0.5), 0.5, 1e-9);
    if (f.inOutJoinsIn) { EXPECT_NEAR(inOut(0.25), f.inAtHalf / 2, 1e-9); }
  }
  EXPECT_NEAR(Easing_eval(EASING_LINEAR, 0.25, 0, 1, 1), 0.25, 1e-12);
}

// "out" is "in" turned half a turn about the square's centre; "in-out" is symmetric about its
// middle, and where the family says so, made of "in" at double speed and its mirror.
TEST(TypedCurves, OutMirrorsInAndInOutIsSymmetric) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Typed in = TypedCurve(std::string("easeIn") + f.name), out = TypedCurve(std::string("easeOut") + f.name),
          inOut = TypedCurve(std::string("easeInOut") + f.name);
    for (double u : Grid()) {
      ASSERT_NEAR(out(u), 1 - in(1 - u), 1e-9) << u;
      ASSERT_NEAR(inOut(1 - u), 1 - inOut(u), 1e-9) << u;
      if (f.inOutJoinsIn && u < 0.5) { ASSERT_NEAR(inOut(u), in(2 * u) / 2, 1e-9) << u; }
    }
  }
}

// The plain families rise steadily inside 0..1; back dips below the start before it goes (and
// overshoots the end when out), elastic swings past both, bounce stays inside 0..1 but falls
// back between its arcs.
TEST(TypedCurves, MonotoneWhereTheyMustBeAndOvershootWhereTheyMay) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    for (const char* form : {"easeIn", "easeOut", "easeInOut"}) {
      Typed curve = TypedCurve(form + std::string(f.name));
      double low = 0, high = 1, previous = 0;
      bool falls = false;
      for (double u : Grid()) {
        double v = curve(u);
        low = std::min(low, v), high = std::max(high, v);
        falls |= v < previous - 1e-12;
        previous = v;
      }
      std::string name = f.name;
      if (f.monotone) {
        EXPECT_FALSE(falls) << form;
        EXPECT_GE(low, 0.0) << form;
        EXPECT_LE(high, 1.0) << form;
      } else if (name == "Bounce") {
        EXPECT_TRUE(falls) << form;
        EXPECT_GE(low, -1e-12) << form;
        EXPECT_LE(high, 1 + 1e-12) << form;
      } else if (name == "Back") {
        EXPECT_EQ(low < -0.05, std::string(form) != "easeOut") << form << " dips to " << low;
        EXPECT_EQ(high > 1.05, std::string(form) != "easeIn") << form << " rises to " << high;
      } else {  // elastic
        EXPECT_TRUE(falls) << form;
        EXPECT_EQ(low < -0.01, std::string(form) != "easeOut") << form << " dips to " << low;
        EXPECT_EQ(high > 1.01, std::string(form) != "easeIn") << form << " rises to " << high;
      }
    }
  }
}

// Any begin, change and duration: the unit curve moved and stretched.
TEST(TypedCurves, BeginChangeAndDurationMoveAndStretchTheUnitCurve) {
  struct Case {
    double b, c, d;
  } cases[] = {{10, 100, 1000}, {-3.25, 17.5, 2.0}, {5, -40, 0.5}};
  for (int type = 0; type < EASING_TYPE_COUNT; ++type)
    for (const Case& k : cases)
      for (double u : {0.1, 0.37, 0.5, 0.81}) {
        double unit = Easing_eval(type, u, 0, 1, 1);
        ASSERT_NEAR(Easing_eval(type, u * k.d, k.b, k.c, k.d), k.b + k.c * unit, 1e-9 * std::fabs(k.c))
            << "type " << type << " b " << k.b << " c " << k.c << " d " << k.d;
      }
}

// The numbers are stored with scenario layers in saved games: each keeps its curve.
TEST(TypedCurves, EachNumberKeepsItsCurve) {
  const char* const kNames[EASING_TYPE_COUNT] = {
      "easeInBack",    "easeOutBack",      "easeInOutBack",  "easeInBounce",   "easeOutBounce",  "easeInOutBounce",
      "easeInCirc",    "easeOutCirc",      "easeInOutCirc",  "easeInCubic",    "easeOutCubic",   "easeInOutCubic",
      "easeInElastic", "easeOutElastic",   "easeInOutElastic", "easeInExpo",   "easeOutExpo",    "easeInOutExpo",
      "easeNone",      "easeIn",           "easeOut",        "easeInOut",      "easeInQuad",     "easeOutQuad",
      "easeInOutQuad", "easeInQuart",      "easeOutQuart",   "easeInOutQuart", "easeInQuint",    "easeOutQuint",
      "easeInOutQuint", "easeInSine",      "easeOutSine",    "easeInOutSine",
  };
  for (int type = 0; type < EASING_TYPE_COUNT; ++type) EXPECT_EQ(std::u16string(Easing_name(type)), U16(kNames[type])) << type;
  for (int type : {18, 19, 20, 21}) EXPECT_NEAR(Easing_eval(type, 0.25, 0, 1, 1), 0.25, 1e-12) << "linear " << type;
}

// The tweener's set is the typed curves in float, chosen by lower-case name, with "out-in" made
// of "out" then "in" at double speed, and the expo forms' end corrections (at most a thousandth
// of the change).
TEST(TweenerCurves, EveryNameIsItsTypedCurveInFloat) {
  const double b = 10, c = 100, d = 1000;
  int found = 0;
  for (const Family& f : kFamilies) {
    Typed in = TypedCurve(std::string("easeIn") + f.name), out = TypedCurve(std::string("easeOut") + f.name),
          inOut = TypedCurve(std::string("easeInOut") + f.name);
    std::function<double(double)> outIn = [in, out](double u) { return u < 0.5 ? out(2 * u) / 2 : 0.5 + in(2 * u - 1) / 2; };
    double tolerance = std::string(f.name) == "Expo" ? 0.0011 * c : 1e-5 * c;
    struct Form {
      std::string name;
      std::function<double(double)> unit;
    } forms[] = {{"easein", in}, {"easeout", out}, {"easeinout", inOut}, {"easeoutin", outIn}};
    for (const Form& form : forms) {
      std::string name = form.name + Lower(f.name);
      TweenEasing curve = Easing_tweenerCurve(U16(name));
      ASSERT_NE(curve, nullptr) << name;
      ++found;
      for (double u : Grid())
        ASSERT_NEAR(curve(float(u * d), float(b), float(c), float(d)), b + c * form.unit(u), tolerance) << name << " at " << u;
    }
  }
  for (const char16_t* name : {u"easenone", u"linear"}) {
    TweenEasing curve = Easing_tweenerCurve(name);
    ASSERT_NE(curve, nullptr);
    ++found;
    EXPECT_FLOAT_EQ(curve(250, float(b), float(c), float(d)), 35.0f);
  }
  EXPECT_EQ(found, 42);
  EXPECT_EQ(Easing_tweenerCurve(u"easeOutQuad"), nullptr);  // the table holds lower case only
}

TEST(TweenerCurves, ExpoCorrectionsNearTheEnds) {
  TweenEasing in = Easing_tweenerCurve(u"easeinexpo");
  TweenEasing out = Easing_tweenerCurve(u"easeoutexpo");
  const float b = 10, c = 100, d = 1000;
  EXPECT_LT(in(0.5f, b, c, d), b);           // - c * 0.001 outweighs c * 2^-10
  EXPECT_EQ(in(0.0f, b, c, d), b);
  EXPECT_GT(Easing_eval(15, 0.5, b, c, d), b);  // the typed form stays above b
  EXPECT_GT(out(d - 0.5f, b, c, d), b + c);  // factor 1.001
  EXPECT_EQ(out(d, b, c, d), b + c);
  EXPECT_LT(Easing_eval(16, d - 0.5, b, c, d), b + c);
}

TEST(TweenerCurves, DoNotClampAndOutInMeetsAtTheMiddle) {
  TweenEasing quad = Easing_tweenerCurve(u"easeinquad");
  EXPECT_FLOAT_EQ(quad(2000, 0, 100, 1000), 400.0f);
  EXPECT_FLOAT_EQ(quad(-1000, 0, 100, 1000), 100.0f);
  EXPECT_FLOAT_EQ(Easing_tweenerCurve(u"easeoutinquad")(500, 10, 100, 1000), 60.0f);
  EXPECT_FLOAT_EQ(Easing_tweenerCurve(u"easeoutinexpo")(500, 10, 100, 1000), 60.0f);
}

TEST(TypedCurves, ExactEndsForEveryType) {
  const double b = -3.25, c = 17.5, d = 2.0;
  for (int type = 0; type < EASING_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    for (double t : {-1.0, 0.0}) EXPECT_EQ(Easing_eval(type, t, b, c, d), b);
    for (double t : {2.0, 2.5}) EXPECT_EQ(Easing_eval(type, t, b, c, d), b + c);
  }
  // Outside 0..33: the ends still hold, the inside gives 0.
  for (int type : {-1, 34, 1000}) {
    EXPECT_EQ(Easing_eval(type, 0, b, c, d), b);
    EXPECT_EQ(Easing_eval(type, d, b, c, d), b + c);
    EXPECT_EQ(Easing_eval(type, 1.0, b, c, d), 0.0);
  }
}

TEST(TypedCurves, BackOutOvershootsBeforeSettling) {
  double peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, Easing_eval(1, i / 100.0, 0, 1, 1));
  EXPECT_GT(peak, 1.05);
}

TEST(TypedCurves, ByNameIgnoresCaseAndFallsBackToLinear) {
  for (int type = 0; type < EASING_TYPE_COUNT; ++type) {
    std::u16string name(Easing_name(type));
    EXPECT_EQ(Easing_byName(name), type);
    std::u16string upper = name;
    for (char16_t& ch : upper)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    EXPECT_EQ(Easing_byName(upper), type);
  }
  struct Case {
    std::u16string_view name;
    int type;
  } cases[] = {
      {u"EASEINSINE", 31}, {u"easeinsine", 31}, {u"sine", 18}, {u"", 18},
      {u"easeInSine ", 18}, {u"linear", 18}, {u"easeIn", 19},
  };
  for (const Case& c : cases) EXPECT_EQ(Easing_byName(c.name), c.type);
}

}  // namespace
