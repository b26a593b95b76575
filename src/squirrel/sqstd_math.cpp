// The math library: float functions, integer abs, and rand/srand over the engine's generator.
#include <cmath>

#include "platform/random.h"
#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

using namespace sqi;

namespace {

// Exposes the C maths functions to scripts. A native function finds its first script argument at
// stack index 2, because index 1 holds "this". F reads an argument as a float, the calculation
// runs in double, and PushF narrows the result back to SQFloat. sqstd_register_mathlib walks kMath
// to bind the functions, then adds the constants.
SQFloat F(HSQUIRRELVM v, SQInteger i) {
  SQFloat f = 0;
  sq_getfloat(v, i, &f);
  return f;
}
// The returned 1 tells the VM that one result is on the stack, so callers can return this call
// directly.
SQInteger PushF(HSQUIRRELVM v, double d) {
  sq_pushfloat(v, static_cast<SQFloat>(d));
  return 1;
}

// expr is pasted in where x is in scope, so it must be written in terms of x. Nothing checks the
// domain: sqrt of -1 pushes NaN rather than raising an error.
#define MATH1(name, expr)                              \
  SQInteger math_##name(HSQUIRRELVM v) {               \
    double x = static_cast<double>(F(v, 2));           \
    return PushF(v, expr);                             \
  }
MATH1(sqrt, std::sqrt(x))
MATH1(sin, std::sin(x))
MATH1(cos, std::cos(x))
MATH1(tan, std::tan(x))
MATH1(asin, std::asin(x))
MATH1(acos, std::acos(x))
MATH1(atan, std::atan(x))
MATH1(log, std::log(x))
MATH1(log10, std::log10(x))
MATH1(exp, std::exp(x))
MATH1(floor, std::floor(x))
MATH1(ceil, std::ceil(x))
MATH1(fabs, std::fabs(x))

SQInteger math_atan2(HSQUIRRELVM v) {
  return PushF(v, std::atan2(static_cast<double>(F(v, 2)), static_cast<double>(F(v, 3))));
}
SQInteger math_pow(HSQUIRRELVM v) {
  return PushF(v, std::pow(static_cast<double>(F(v, 2)), static_cast<double>(F(v, 3))));
}
SQInteger math_abs(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // Negating in unsigned arithmetic avoids signed overflow. For -5 the conversion gives
  // 4294967291, and 0u minus that wraps to 5.
  sq_pushinteger(v, i < 0 ? static_cast<SQInteger>(0u - static_cast<uint32_t>(i)) : i);
  return 1;
}
SQInteger math_rand(HSQUIRRELVM v) {
  sq_pushinteger(v, Random_Next());
  return 1;
}
SQInteger math_srand(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  Random_Seed(static_cast<uint32_t>(i));
  return 0;
}

// The counts include "this", so 2 means one script argument. The null name in the last entry ends
// the registration loop.
const SQRegFunction kMath[] = {
    {u"sqrt", math_sqrt, 2, u".n"},   {u"sin", math_sin, 2, u".n"},
    {u"cos", math_cos, 2, u".n"},     {u"asin", math_asin, 2, u".n"},
    {u"acos", math_acos, 2, u".n"},   {u"log", math_log, 2, u".n"},
    {u"log10", math_log10, 2, u".n"}, {u"tan", math_tan, 2, u".n"},
    {u"atan", math_atan, 2, u".n"},   {u"atan2", math_atan2, 3, u".nn"},
    {u"pow", math_pow, 3, u".nn"},    {u"floor", math_floor, 2, u".n"},
    {u"ceil", math_ceil, 2, u".n"},   {u"exp", math_exp, 2, u".n"},
    {u"srand", math_srand, 2, u".n"}, {u"rand", math_rand, 1, nullptr},
    {u"fabs", math_fabs, 2, u".n"},   {u"abs", math_abs, 2, u".n"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  for (const SQRegFunction* r = kMath; r->name; r++) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparamscheck, r->typemask);
    sq_setnativeclosurename(v, -1, r->name);
    // Key and closure lie above the target table, hence -3. The caller must have that table on top
    // of the stack.
    sq_newslot(v, -3, SQFalse);
  }
  sq_pushstring(v, u"RAND_MAX", -1);
  sq_pushinteger(v, RANDOM_MAX);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, u"PI", -1);
  sq_pushfloat(v, 3.14159265358979323846f);
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
