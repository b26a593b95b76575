#include "anim/easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

// The classic published easing equations in their four-argument form, written as published
// (double precision), as the reference for both sets.
namespace ref {
const double PI = 3.14159265358979323846;
using F = std::function<double(double, double, double, double)>;

double linear(double t, double b, double c, double d) { return c * t / d + b; }
double inQuad(double t, double b, double c, double d) { t /= d; return c * t * t + b; }
double outQuad(double t, double b, double c, double d) { t /= d; return -c * t * (t - 2) + b; }
double inOutQuad(double t, double b, double c, double d) {
  if ((t /= d / 2) < 1) return c / 2 * t * t + b;
  --t;
  return -c / 2 * (t * (t - 2) - 1) + b;
}
double inCubic(double t, double b, double c, double d) { t /= d; return c * t * t * t + b; }
double outCubic(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t + 1) + b; }
double inOutCubic(double t, double b, double c, double d) {
  if ((t /= d / 2) < 1) return c / 2 * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t + 2) + b;
}
double inQuart(double t, double b, double c, double d) { t /= d; return c * t * t * t * t + b; }
double outQuart(double t, double b, double c, double d) { t = t / d - 1; return -c * (t * t * t * t - 1) + b; }
double inOutQuart(double t, double b, double c, double d) {
  if ((t /= d / 2) < 1) return c / 2 * t * t * t * t + b;
  t -= 2;
  return -c / 2 * (t * t * t * t - 2) + b;
}
double inQuint(double t, double b, double c, double d) { t /= d; return c * t * t * t * t * t + b; }
double outQuint(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t * t * t + 1) + b; }
double inOutQuint(double t, double b, double c, double d) {
  if ((t /= d / 2) < 1) return c / 2 * t * t * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t * t * t + 2) + b;
}
double inSine(double t, double b, double c, double d) { return -c * std::cos(t / d * (PI / 2)) + c + b; }
double outSine(double t, double b, double c, double d) { return c * std::sin(t / d * (PI / 2)) + b; }
double inOutSine(double t, double b, double c, double d) { return -c / 2 * (std::cos(PI * t / d) - 1) + b; }
double inExpo(double t, double b, double c, double d) { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }
double outExpo(double t, double b, double c, double d) { return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }
double inOutExpo(double t, double b, double c, double d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  if ((t /= d / 2) < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
  return c / 2 * (-std::pow(2, -10 * --t) + 2) + b;
}
double inCirc(double t, double b, double c, double d) { t /= d; return -c * (std::sqrt(1 - t * t) - 1) + b; }
double outCirc(double t, double b, double c, double d) { t = t / d - 1; return c * std::sqrt(1 - t * t) + b; }
double inOutCirc(double t, double b, double c, double d) {
  if ((t /= d / 2) < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
  t -= 2;
  return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}
double inElastic(double t, double b, double c, double d) {
  if (t == 0) return b;
  if ((t /= d) == 1) return b + c;
  double p = d * .3, a = c, s = p / 4;
  t -= 1;
  return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * PI) / p)) + b;
}
double outElastic(double t, double b, double c, double d) {
  if (t == 0) return b;
  if ((t /= d) == 1) return b + c;
  double p = d * .3, a = c, s = p / 4;
  return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * PI) / p) + c + b;
}
double inOutElastic(double t, double b, double c, double d) {
  if (t == 0) return b;
  if ((t /= d / 2) == 2) return b + c;
  double p = d * (.3 * 1.5), a = c, s = p / 4;
  if (t < 1) {
    t -= 1;
    return -.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * PI) / p)) + b;
  }
  t -= 1;
  return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * PI) / p) * .5 + c + b;
}
double inBack(double t, double b, double c, double d) {
  double s = 1.70158;
  t /= d;
  return c * t * t * ((s + 1) * t - s) + b;
}
double outBack(double t, double b, double c, double d) {
  double s = 1.70158;
  t = t / d - 1;
  return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double inOutBack(double t, double b, double c, double d) {
  double s = 1.70158 * 1.525;
  if ((t /= d / 2) < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
  t -= 2;
  return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
double outBounce(double t, double b, double c, double d) {
  if ((t /= d) < (1 / 2.75)) return c * (7.5625 * t * t) + b;
  if (t < (2 / 2.75)) { t -= (1.5 / 2.75); return c * (7.5625 * t * t + .75) + b; }
  if (t < (2.5 / 2.75)) { t -= (2.25 / 2.75); return c * (7.5625 * t * t + .9375) + b; }
  t -= (2.625 / 2.75);
  return c * (7.5625 * t * t + .984375) + b;
}
double inBounce(double t, double b, double c, double d) { return c - outBounce(d - t, 0, c, d) + b; }
double inOutBounce(double t, double b, double c, double d) {
  if (t < d / 2) return inBounce(t * 2, 0, c, d) * .5 + b;
  return outBounce(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
}
// The tweener's expo forms, with their end corrections.
double tInExpo(double t, double b, double c, double d) { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b - c * 0.001; }
double tOutExpo(double t, double b, double c, double d) { return t == d ? b + c : c * 1.001 * (-std::pow(2, -10 * t / d) + 1) + b; }
double tInOutExpo(double t, double b, double c, double d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  if ((t /= d / 2) < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b - c * 0.0005;
  return c / 2 * 1.0005 * (-std::pow(2, -10 * --t) + 2) + b;
}
F outIn(F out, F in) {
  return [out, in](double t, double b, double c, double d) {
    if (t < d / 2) return out(t * 2, b, c / 2, d);
    return in((t * 2) - d, b + c / 2, c / 2, d);
  };
}
}  // namespace ref

struct Family {
  const char* name;
  ref::F in, out, inOut;
};

const Family kFamilies[] = {
    {"quad", ref::inQuad, ref::outQuad, ref::inOutQuad},
    {"cubic", ref::inCubic, ref::outCubic, ref::inOutCubic},
    {"quart", ref::inQuart, ref::outQuart, ref::inOutQuart},
    {"quint", ref::inQuint, ref::outQuint, ref::inOutQuint},
    {"sine", ref::inSine, ref::outSine, ref::inOutSine},
    {"circ", ref::inCirc, ref::outCirc, ref::inOutCirc},
    {"expo", ref::tInExpo, ref::tOutExpo, ref::tInOutExpo},
    {"elastic", ref::inElastic, ref::outElastic, ref::inOutElastic},
    {"back", ref::inBack, ref::outBack, ref::inOutBack},
    {"bounce", ref::inBounce, ref::outBounce, ref::inOutBounce},
};

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Compares a curve with its reference at a grid of points strictly inside (0, d), to a
// relative 1e-5 of the larger of the value and the change.
template <typename Curve>
void ExpectMatchesReference(const std::string& label, Curve curve, const ref::F& reference) {
  const double b = 10, c = 100, d = 1000;
  for (int i = 1; i < 200; ++i) {
    double t = d * i / 200.0 + 0.37;
    double want = reference(t, b, c, d);
    double got = curve(t, b, c, d);
    double scale = std::max(std::fabs(want), std::fabs(c));
    ASSERT_NEAR(got, want, 1e-5 * scale) << label << " at t=" << t;
  }
}

TEST(TweenerCurves, AllFortyTwoNamesAgreeWithTheClassicEquations) {
  int found = 0;
  for (const Family& f : kFamilies) {
    const std::string n = f.name;
    struct Form {
      std::string name;
      ref::F reference;
    } forms[] = {
        {"easein" + n, f.in},
        {"easeout" + n, f.out},
        {"easeinout" + n, f.inOut},
        {"easeoutin" + n, ref::outIn(f.out, f.in)},
    };
    for (const Form& form : forms) {
      TweenEasing curve = Easing_tweenerCurve(U16(form.name));
      ASSERT_NE(curve, nullptr) << form.name;
      ++found;
      ExpectMatchesReference(form.name, [curve](double t, double b, double c, double d) {
        return static_cast<double>(curve(float(t), float(b), float(c), float(d)));
      }, form.reference);
    }
  }
  TweenEasing none = Easing_tweenerCurve(u"easenone");
  EXPECT_EQ(none, Easing_tweenerCurve(u"linear"));
  ASSERT_NE(none, nullptr);
  ExpectMatchesReference("linear", [none](double t, double b, double c, double d) {
    return static_cast<double>(none(float(t), float(b), float(c), float(d)));
  }, ref::linear);
  EXPECT_EQ(found + 2, 42);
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

TEST(TypedCurves, EveryTypeAgreesWithTheClassicEquations) {
  const ref::F byType[EASING_TYPE_COUNT] = {
      ref::inBack,    ref::outBack,    ref::inOutBack,  ref::inBounce,    ref::outBounce,
      ref::inOutBounce, ref::inCirc,   ref::outCirc,    ref::inOutCirc,   ref::inCubic,
      ref::outCubic,  ref::inOutCubic, ref::inElastic,  ref::outElastic,  ref::inOutElastic,
      ref::inExpo,    ref::outExpo,    ref::inOutExpo,  ref::linear,      ref::linear,
      ref::linear,    ref::linear,     ref::inQuad,     ref::outQuad,     ref::inOutQuad,
      ref::inQuart,   ref::outQuart,   ref::inOutQuart, ref::inQuint,     ref::outQuint,
      ref::inOutQuint, ref::inSine,    ref::outSine,    ref::inOutSine,
  };
  for (int type = 0; type < EASING_TYPE_COUNT; ++type) {
    ExpectMatchesReference("type " + std::to_string(type), [type](double t, double b, double c, double d) {
      return Easing_eval(type, t, b, c, d);
    }, byType[type]);
  }
  EXPECT_DOUBLE_EQ(Easing_eval(19, 250, 0, 100, 1000), 25.0);  // "easeIn" is linear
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
