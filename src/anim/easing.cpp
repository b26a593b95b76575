/*
 * Computes eased values from elapsed time t, start b, total change c and duration d. One set of
 * templates serves two tables: float curves that Tweener_registerEasings hands to the tweener by
 * lower-case name, and double curves that Easing_eval picks by type number. Easing_byName and
 * Easing_name translate between those numbers and their names. Only Easing_eval guards the range
 * of t and the type; the float functions run with whatever the tweener passes. The tables are
 * constant, so lookups share no changing state.
 */
#include "anim/easing.h"

#include <cmath>

#include "anim/tweener.h"

// Sections: shared curve templates (float for the tweener, double for the typed set);
// the tweener's expo forms and out-in forms; the tweener's name table; the typed set.

namespace {

// ---------------------------------------------------------------------------------------------
// Curves shared by both sets, in the arithmetic of T. Constants are formed in T so each set
// rounds them in its own precision (0.3 * 1.5 is 0.45000002 in float, 0.44999999999999996 in
// double).

template <typename T> struct K {
  // Sets how far the back curves overshoot, about a tenth of the change.
  static constexpr T kBackS = T(1.70158);
  static constexpr T kTwoPi = T(6.283185307179586);
  static constexpr T kHalfPi = T(1.5707963267948966);
  static constexpr T kPi = T(3.141592653589793);
};

template <typename T> T Pow2(T x) { return std::exp2(x); }

// c is the change, not the end value: Linear(25, 10, 40, 100) is 40 * 25 / 100 + 10 = 20. The
// division by d means d must not be zero, here and in the curves below.
template <typename T> T Linear(T t, T b, T c, T d) { return c * t / d + b; }

template <typename T> T QuadIn(T t, T b, T c, T d) {
  T u = t / d;
  return c * u * u + b;
}
// Halfway, with b = 0 and c = 100, this gives -100 * 0.5 * (0.5 - 2) = 75.
template <typename T> T QuadOut(T t, T b, T c, T d) {
  T u = t / d;
  return -c * u * (u - 2) + b;
}
// h runs from 0 to 2, so each half of the time covers half of the change. Both branches give b +
// c2 at h = 1, which keeps the join smooth; the other in-out power curves are built the same way.
template <typename T> T QuadInOut(T t, T b, T c, T d) {
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * h * h + b;
  return -c2 * ((h - 1) * (h - 3) - 1) + b;
}

template <typename T> T CubicIn(T t, T b, T c, T d) {
  T u = t / d;
  return c * u * u * u + b;
}
// v runs from -1 to 0, so v cubed plus 1 climbs from 0 to 1.
template <typename T> T CubicOut(T t, T b, T c, T d) {
  T v = t / d - 1;
  return c * (v * v * v + 1) + b;
}
template <typename T> T CubicInOut(T t, T b, T c, T d) {
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * h * h * h + b;
  T k = h - 2;
  return c2 * (k * k * k + 2) + b;
}

template <typename T> T QuartIn(T t, T b, T c, T d) {
  T u = t / d;
  return c * u * u * u * u + b;
}
// An even power loses the sign of v, hence the negated c and the minus 1, where the cubic and
// quintic forms add 1.
template <typename T> T QuartOut(T t, T b, T c, T d) {
  T v = t / d - 1;
  return -c * (v * v * v * v - 1) + b;
}
template <typename T> T QuartInOut(T t, T b, T c, T d) {
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * h * h * h * h + b;
  T k = h - 2;
  return -c2 * (k * k * k * k - 2) + b;
}

template <typename T> T QuintIn(T t, T b, T c, T d) {
  T u = t / d;
  return c * u * u * u * u * u + b;
}
template <typename T> T QuintOut(T t, T b, T c, T d) {
  T v = t / d - 1;
  return c * (v * v * v * v * v + 1) + b;
}
template <typename T> T QuintInOut(T t, T b, T c, T d) {
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * h * h * h * h * h + b;
  T k = h - 2;
  return c2 * (k * k * k * k * k + 2) + b;
}

template <typename T> T SineIn(T t, T b, T c, T d) {
  return -c * std::cos(t / d * K<T>::kHalfPi) + c + b;
}
template <typename T> T SineOut(T t, T b, T c, T d) {
  return c * std::sin(t / d * K<T>::kHalfPi) + b;
}
// The cosine falls from 1 to -1, so the bracket goes from 0 to -2 and the result from b to b + c.
template <typename T> T SineInOut(T t, T b, T c, T d) {
  return -c / 2 * (std::cos(K<T>::kPi * t / d) - 1) + b;
}

// t must stay within 0 to d: past that the root's argument turns negative and the result is NaN.
// The other two circular forms have the same limit.
template <typename T> T CircIn(T t, T b, T c, T d) {
  T u = t / d;
  return -c * (std::sqrt(1 - u * u) - 1) + b;
}
template <typename T> T CircOut(T t, T b, T c, T d) {
  T v = t / d - 1;
  return c * std::sqrt(1 - v * v) + b;
}
template <typename T> T CircInOut(T t, T b, T c, T d) {
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return -c2 * (std::sqrt(1 - h * h) - 1) + b;
  T k = h - 2;
  return c2 * (std::sqrt(1 - k * k) + 1) + b;
}

// Moves backwards first: with c = 100 it dips to about b - 10 near 42% of the time, then rises to
// b + c.
template <typename T> T BackIn(T t, T b, T c, T d) {
  const T s = K<T>::kBackS;
  T u = t / d;
  return c * u * u * ((s + 1) * u - s) + b;
}
template <typename T> T BackOut(T t, T b, T c, T d) {
  const T s = K<T>::kBackS;
  T v = t / d - 1;
  return c * (v * v * ((s + 1) * v + s) + 1) + b;
}
template <typename T> T BackInOut(T t, T b, T c, T d) {
  // Each half has only c / 2 to work with, so the constant is raised to about 2.595 to keep the
  // overshoot near a tenth of the whole change.
  const T s = K<T>::kBackS * T(1.525);
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * (h * h * ((s + 1) * h - s)) + b;
  T k = h - 2;
  return c2 * (k * k * ((s + 1) * k + s) + 2) + b;
}

template <typename T> T BounceOut(T t, T b, T c, T d) {
  const T f = T(7.5625);
  T u = t / d;
  if (u < T(1) / T(2.75)) return c * (f * u * u) + b;
  if (u < T(2) / T(2.75)) {
    u -= T(1.5) / T(2.75);
    return c * (f * u * u + T(0.75)) + b;
  }
  if (u < T(2.5) / T(2.75)) {
    u -= T(2.25) / T(2.75);
    return c * (f * u * u + T(0.9375)) + b;
  }
  u -= T(2.625) / T(2.75);
  return c * (f * u * u + T(0.984375)) + b;
}
// The out curve run backwards in time and subtracted from c. The inner start is 0 so that b is
// added only once.
template <typename T> T BounceIn(T t, T b, T c, T d) {
  return c - BounceOut<T>(d - t, 0, c, d) + b;
}
// Each half runs a full-size bounce from 0 at double speed and is then halved; the second adds the
// c / 2 already covered.
template <typename T> T BounceInOut(T t, T b, T c, T d) {
  if (t < d / 2) return BounceIn<T>(t * 2, 0, c, d) * T(0.5) + b;
  return BounceOut<T>(t * 2 - d, 0, c, d) * T(0.5) + c * T(0.5) + b;
}

// Elastic: amplitude A = c and phase s = p / 4, with period p = 0.3 d (0.45 d in-out).
template <typename T> T ElasticIn(T t, T b, T c, T d) {
  // The ends are returned exactly, since the decaying factor is still 2 to the power -10 at the
  // far end and would leave a small offset.
  if (t == 0) return b;
  T u = t / d;
  if (u == 1) return b + c;
  // A quarter-period phase puts the sine at -1 where k = 0, so the curve arrives at b + c.
  T p = d * T(0.3), s = p / 4;
  T k = u - 1;
  return -(c * Pow2<T>(10 * k) * std::sin((k * d - s) * K<T>::kTwoPi / p)) + b;
}
template <typename T> T ElasticOut(T t, T b, T c, T d) {
  if (t == 0) return b;
  T u = t / d;
  if (u == 1) return b + c;
  T p = d * T(0.3), s = p / 4;
  return c * Pow2<T>(-10 * u) * std::sin((u * d - s) * K<T>::kTwoPi / p) + c + b;
}
template <typename T> T ElasticInOut(T t, T b, T c, T d) {
  if (t == 0) return b;
  T h = t / (d / 2);
  if (h == 2) return b + c;
  // The period is half as long again as in the one-way forms. At h = 1 both branches give b + c /
  // 2, so the halves join.
  T p = d * (T(0.3) * T(1.5)), s = p / 4;
  T k = h - 1;
  if (h < 1) return T(-0.5) * (c * Pow2<T>(10 * k) * std::sin((k * d - s) * K<T>::kTwoPi / p)) + b;
  return c * Pow2<T>(-10 * k) * std::sin((k * d - s) * K<T>::kTwoPi / p) * T(0.5) + c + b;
}

// Expo as the typed set has it (the classic equations).
template <typename T> T ExpoIn(T t, T b, T c, T d) {
  // Without the test for 0 the curve would start at b + c / 1024. ExpoOut has the same gap at its
  // end and closes it with t == d.
  return t == 0 ? b : c * Pow2<T>(10 * (t / d - 1)) + b;
}
template <typename T> T ExpoOut(T t, T b, T c, T d) {
  return t == d ? b + c : c * (1 - Pow2<T>(-10 * (t / d))) + b;
}
template <typename T> T ExpoInOut(T t, T b, T c, T d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  T h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * Pow2<T>(10 * (h - 1)) + b;
  return c2 * (2 - Pow2<T>(-10 * (h - 1))) + b;
}

// ---------------------------------------------------------------------------------------------
// The tweener's expo forms: the in form starts a thousandth of the change early, the out form
// ends a thousandth late, so both meet their ends without a visible step.

float TweenExpoIn(float t, float b, float c, float d) {
  // With c = 1000, the value just after the start is about b - 0.02, where the plain formula would
  // give b + 0.98.
  return t == 0 ? b : c * Pow2<float>(10 * (t / d - 1)) + b - c * 0.001f;
}
float TweenExpoOut(float t, float b, float c, float d) {
  // The factor lifts the end: 1.001 * (1 - 1 / 1024) is about 1.00002, so the last step to b + c
  // is hardly noticeable.
  return t == d ? b + c : c * 1.001f * (1 - Pow2<float>(-10 * (t / d))) + b;
}
// The corrections are half as large here, because each half covers only c / 2.
float TweenExpoInOut(float t, float b, float c, float d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  float h = t / (d / 2), c2 = c / 2;
  if (h < 1) return c2 * Pow2<float>(10 * (h - 1)) + b - c * 0.0005f;
  return c2 * 1.0005f * (2 - Pow2<float>(-10 * (h - 1))) + b;
}

// Out over the first half of the change, in over the second.
template <TweenEasing Out, TweenEasing In> float OutIn(float t, float b, float c, float d) {
  float c2 = c / 2;
  if (t < d / 2) return Out(t * 2, b, c2, d);
  return In(t * 2 - d, b + c2, c2, d);
}

// ---------------------------------------------------------------------------------------------
// The tweener's names, all lower case. "easenone" and "linear" share one function.

struct NamedCurve {
  std::u16string_view name;
  TweenEasing fn;
};

// Adjacent literals join, so fam u"quad" yields "easeinquad", "easeoutquad", "easeinoutquad" and
// "easeoutinquad". The fourth curve is built from the first two.
#define VARNE_FAMILY(fam, In, Out, InOut)                                 \
  {u"easein" fam, In}, {u"easeout" fam, Out}, {u"easeinout" fam, InOut},  \
      {u"easeoutin" fam, OutIn<Out, In>}

const NamedCurve kTweenerCurves[] = {
    {u"easenone", Linear<float>},
    {u"linear", Linear<float>},
    VARNE_FAMILY(u"quad", QuadIn<float>, QuadOut<float>, QuadInOut<float>),
    VARNE_FAMILY(u"cubic", CubicIn<float>, CubicOut<float>, CubicInOut<float>),
    VARNE_FAMILY(u"quart", QuartIn<float>, QuartOut<float>, QuartInOut<float>),
    VARNE_FAMILY(u"quint", QuintIn<float>, QuintOut<float>, QuintInOut<float>),
    VARNE_FAMILY(u"sine", SineIn<float>, SineOut<float>, SineInOut<float>),
    VARNE_FAMILY(u"circ", CircIn<float>, CircOut<float>, CircInOut<float>),
    VARNE_FAMILY(u"expo", TweenExpoIn, TweenExpoOut, TweenExpoInOut),
    VARNE_FAMILY(u"elastic", ElasticIn<float>, ElasticOut<float>, ElasticInOut<float>),
    VARNE_FAMILY(u"back", BackIn<float>, BackOut<float>, BackInOut<float>),
    VARNE_FAMILY(u"bounce", BounceIn<float>, BounceOut<float>, BounceInOut<float>),
};

#undef VARNE_FAMILY

// Two linear names plus ten families of four; adding a family means raising this number.
static_assert(sizeof(kTweenerCurves) / sizeof(kTweenerCurves[0]) == 42);

// ---------------------------------------------------------------------------------------------
// The typed set, in type order (the numbers are part of the save format).

using TypedCurve = double (*)(double t, double b, double c, double d);

struct TypedEntry {
  std::u16string_view name;
  TypedCurve fn;
};

// The row index is the type number, so rows must not be moved or inserted in between. A row too
// few would still compile and leave a null function in the last slot.
const TypedEntry kTypedCurves[EASING_TYPE_COUNT] = {
    {u"easeInBack", BackIn<double>},           // 0
    {u"easeOutBack", BackOut<double>},         // 1
    {u"easeInOutBack", BackInOut<double>},     // 2
    {u"easeInBounce", BounceIn<double>},       // 3
    {u"easeOutBounce", BounceOut<double>},     // 4
    {u"easeInOutBounce", BounceInOut<double>}, // 5
    {u"easeInCirc", CircIn<double>},           // 6
    {u"easeOutCirc", CircOut<double>},         // 7
    {u"easeInOutCirc", CircInOut<double>},     // 8
    {u"easeInCubic", CubicIn<double>},         // 9
    {u"easeOutCubic", CubicOut<double>},       // 10
    {u"easeInOutCubic", CubicInOut<double>},   // 11
    {u"easeInElastic", ElasticIn<double>},     // 12
    {u"easeOutElastic", ElasticOut<double>},   // 13
    {u"easeInOutElastic", ElasticInOut<double>},  // 14
    {u"easeInExpo", ExpoIn<double>},           // 15
    {u"easeOutExpo", ExpoOut<double>},         // 16
    {u"easeInOutExpo", ExpoInOut<double>},     // 17
    {u"easeNone", Linear<double>},             // 18
    {u"easeIn", Linear<double>},               // 19
    {u"easeOut", Linear<double>},              // 20
    {u"easeInOut", Linear<double>},            // 21
    {u"easeInQuad", QuadIn<double>},           // 22
    {u"easeOutQuad", QuadOut<double>},         // 23
    {u"easeInOutQuad", QuadInOut<double>},     // 24
    {u"easeInQuart", QuartIn<double>},         // 25
    {u"easeOutQuart", QuartOut<double>},       // 26
    {u"easeInOutQuart", QuartInOut<double>},   // 27
    {u"easeInQuint", QuintIn<double>},         // 28
    {u"easeOutQuint", QuintOut<double>},       // 29
    {u"easeInOutQuint", QuintInOut<double>},   // 30
    {u"easeInSine", SineIn<double>},           // 31
    {u"easeOutSine", SineOut<double>},         // 32
    {u"easeInOutSine", SineInOut<double>},     // 33
};

// Folds A to Z only; other letters must match exactly.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool AsciiIEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

void Tweener_registerEasings() {
  for (const NamedCurve& curve : kTweenerCurves) Tweener_registerEasing(curve.name, curve.fn);
}

// Compares exactly, so a mixed-case name such as "easeInQuad" gets null; callers lower the case
// first.
TweenEasing Easing_tweenerCurve(std::u16string_view name) {
  for (const NamedCurve& curve : kTweenerCurves)
    if (curve.name == name) return curve.fn;
  return nullptr;
}

// The end checks come first: they hold the value at b or b + c outside the range and ensure d is
// above 0 before a curve divides by it. An unknown type therefore still gets proper ends, and 0 in
// between.
double Easing_eval(int type, double t, double b, double c, double d) {
  if (t <= 0) return b;
  if (t >= d) return b + c;
  if (type < 0 || type >= EASING_TYPE_COUNT) return 0;
  return kTypedCurves[type].fn(t, b, c, d);
}

// Falls back to linear for an unknown name, so the result is usable as a type without a check.
int Easing_byName(std::u16string_view name) {
  if (name.empty()) return EASING_LINEAR;
  for (int type = 0; type < EASING_TYPE_COUNT; ++type)
    if (AsciiIEquals(name, kTypedCurves[type].name)) return type;
  return EASING_LINEAR;
}

// The view points at a literal in the table and stays valid for the whole run; an unknown type
// gives an empty one.
std::u16string_view Easing_name(int type) {
  if (type < 0 || type >= EASING_TYPE_COUNT) return {};
  return kTypedCurves[type].name;
}
