// Decimal conversion of a UTF-16 text as the C run-time's _wtoi does it: leading blanks skipped,
// an optional sign, digits up to the first other character; 0 without digits. Saturates at the
// int range instead of overflowing.
#pragma once

int Text_ToInt(const char16_t* text);
