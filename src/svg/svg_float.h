// Numbers written back into attribute texts and generated pages.
#pragma once
#include <cstddef>

// The value as "%f" with the trailing zeros of its fraction removed, and the point too when
// nothing is left after it: 1.5 gives "1.5", 2 gives "2", -0.25 gives "-0.25". Writes into out
// (cap units, terminator included) and returns the length, or -1 with out = "" when it does
// not fit.
int SVG_formatFloat(char16_t* out, size_t cap, float value);
