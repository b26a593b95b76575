// Media paths: scenario picture and mask names resolved against the folders of a product (the
// game or a linked installation), name conversion, placeholders for missing pictures. Not built
// yet: a CG name resolves to itself and no mask is found. Every placeholder reports its call to
// the trace (adv/adv_trace.h).
#pragma once
#include <string>

// CG and background pictures, cut-ins and item pictures of the product's folders; always 1 (a
// missing picture gives a placeholder or an error text).
int MediaPath_resolveCG(const char16_t* product, const char16_t* name, std::u16string* out);
// A mask picture of the product's folders; 0 when none is found.
int MediaPath_resolveMask(const char16_t* product, const char16_t* name, std::u16string* out);
