// Easing curves: two sets over the four arguments of the classic easing equations
// (t elapsed time, b begin value, c change, d duration, in any one time unit).
//
// - The tweener's set: 42 names for 41 functions in 32-bit float arithmetic, chosen by the
//   lower-case name of a tween's "transition". These curves do not clamp t; the tweener only
//   calls them while 0 <= t < d. Their expo forms carry small corrections near the ends
//   (in: - c * 0.001; out: c * 1.001; in-out: the half of each), so "easeoutexpo" overshoots
//   b + c by a little just before d.
// - The typed set: 34 curves numbered 0..33 in 64-bit arithmetic (`Easing_eval`), clamped to
//   b at t <= 0 and b + c at t >= d. The numbers are stored with scenario layers in saved
//   games, so they never change.
#pragma once
#include <string_view>

// A curve of the tweener's set.
using TweenEasing = float (*)(float t, float b, float c, float d);

// Registers the tweener's 42 curves through `Tweener_registerEasing` (anim/tweener.h).
void Tweener_registerEasings();

// The tweener curve registered under the lower-case `name`, or null (looks up the built-in
// list only; no tweener state is touched).
TweenEasing Easing_tweenerCurve(std::u16string_view name);

// Number of typed curves; valid types are 0 .. EASING_TYPE_COUNT - 1.
constexpr int EASING_TYPE_COUNT = 34;
constexpr int EASING_LINEAR = 18;  // "easeNone"

// Evaluates typed curve `type`: b for t <= 0, b + c for t >= d, else the curve; a type
// outside 0..33 gives 0 there.
double Easing_eval(int type, double t, double b, double c, double d);
// The type of a curve name, compared without regard to ASCII letter case; an empty or
// unknown name gives 18 (linear).
int Easing_byName(std::u16string_view name);
// The canonical name of a type ("easeInBack" ...), or an empty view outside 0..33.
std::u16string_view Easing_name(int type);
