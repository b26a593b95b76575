// Message strings held by the presentation: owned copies of message text (whose groups carry
// their own zeros, so the length comes from the message-text walker, not from the first zero)
// and the expansion of variable groups into the variables' texts.
#pragma once
#include <string>

// An owned copy of a whole message string (null: empty); c_str() gives the terminated text.
std::u16string AdvText_own(const char16_t* text);
// The text with every substitution group replaced by its variable's text (VarneSystem_getVarText),
// as an owned string of whatever length the expansion has.
std::u16string AdvText_expand(const char16_t* text);
