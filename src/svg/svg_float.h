// Numbers written back into attribute texts and generated pages, and document times handed out
// as whole milliseconds.
#pragma once
#include <cstddef>
#include <cstdint>

// The value as "%f" with the trailing zeros of its fraction removed, and the point too when
// nothing is left after it: 1.5 gives "1.5", 2 gives "2", -0.25 gives "-0.25". Writes into out
// (cap units, terminator included) and returns the length, or -1 with out = "" when it does
// not fit.
int SVG_formatFloat(char16_t* out, size_t cap, float value);

// seconds x 1000 truncated toward zero, held inside the 32-bit range (NaN gives 0): a document
// time however far a caller moved the clock.
int32_t SVG_milliseconds(float seconds);
