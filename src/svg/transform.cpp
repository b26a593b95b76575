/*
 * Does the 2D affine arithmetic of the SVG code and turns transform attribute texts into lists of
 * matrices. Matrices follow the row-vector convention: the last two of the six floats are the
 * translation, and in a product the first operand acts first. TransformList_parse pulls tokens
 * from a small lexer, checks argument counts against a keyword table and stores one heap block per
 * function, giving up the whole list on an error. TransformList_compose folds such a list into one
 * matrix, and TransformList_free releases the list with its items.
 */
#include "svg/transform.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <string>
#include <string_view>

#include "base/wstr.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_math.h"
#include "svg/lex_chars.h"
#include "svg/value_parse.h"

// --- Affine matrices ------------------------------------------------------------------------

namespace {
constexpr float kDegreesToRadians = 0.017453292f;

void Set(Affine* out, float a, float b, float c, float d, float e, float f) {
  out->m[0] = a, out->m[1] = b, out->m[2] = c, out->m[3] = d, out->m[4] = e, out->m[5] = f;
}
}  // namespace

void Affine_copy(Affine* out, const Affine* in) { *out = *in; }
void Affine_identity(Affine* out) { Set(out, 1, 0, 0, 1, 0, 0); }

void Affine_toMatrix4(D3DXMATRIX* out, const Affine* in) {
  const float* a = in->m;
  *out = D3DXMATRIX{};
  out->_11 = a[0], out->_12 = a[1];
  out->_21 = a[2], out->_22 = a[3];
  out->_33 = 1;
  out->_41 = a[4], out->_42 = a[5], out->_44 = 1;
}

// A point goes through a first, then b: a shift of 5 followed by a scale of 2 gives m[4] = 5 * 2 =
// 10, while the reverse order gives 5. The local r lets out be the same object as a or b, which
// callers here rely on.
void Affine_multiply(Affine* out, const Affine* a, const Affine* b) {
  const float* A = a->m;
  const float* B = b->m;
  Affine r;
  r.m[0] = A[0] * B[0] + A[1] * B[2];
  r.m[1] = A[0] * B[1] + A[1] * B[3];
  r.m[2] = A[2] * B[0] + A[3] * B[2];
  r.m[3] = A[2] * B[1] + A[3] * B[3];
  r.m[4] = A[4] * B[0] + A[5] * B[2] + B[4];
  r.m[5] = A[4] * B[1] + A[5] * B[3] + B[5];
  *out = r;
}

// Positive angles turn the x axis towards the y axis: at 90 degrees (1, 0) becomes (0, 1).
void Affine_rotate(Affine* out, float degrees) {
  float r = degrees * kDegreesToRadians;
  float c = std::cos(r), s = std::sin(r);
  Set(out, c, s, -s, c, 0, 0);
}

void Affine_scale(Affine* out, float sx, float sy) { Set(out, sx, 0, 0, sy, 0, 0); }
void Affine_skewX(Affine* out, float degrees) {
  Set(out, 1, 0, std::tan(degrees * kDegreesToRadians), 1, 0, 0);
}
void Affine_skewY(Affine* out, float degrees) {
  Set(out, 1, std::tan(degrees * kDegreesToRadians), 0, 1, 0, 0);
}
void Affine_translate(Affine* out, float tx, float ty) { Set(out, 1, 0, 0, 1, tx, ty); }

void Affine_apply(const Affine* m, float x, float y, float* outX, float* outY) {
  float nx = m->m[0] * x + m->m[2] * y + m->m[4];
  float ny = m->m[1] * x + m->m[3] * y + m->m[5];
  *outX = nx, *outY = ny;
}

// --- Transform lists ------------------------------------------------------------------------

namespace {

enum TransformToken { TT_END, TT_KEYWORD, TT_NUMBER, TT_OPEN, TT_CLOSE, TT_COMMA, TT_ERROR };

struct TransformLexer {
  const char16_t* pos;
  int token = TT_END;
  int keyword = 0;  // TransformKind of a keyword token
  float value = 0;  // a number token's value
};

using svglex::IsDigit;
using svglex::IsLetter;

struct Keyword {
  std::u16string_view name;
  int kind;
  // Two equal numbers mean a single accepted count. Rotate takes 1 or 3, so a centre with only one
  // coordinate is refused.
  int argCounts[2];  // the accepted argument counts
};
const Keyword kKeywords[] = {
    {u"matrix", TRANSFORM_MATRIX, {6, 6}},     {u"translate", TRANSFORM_TRANSLATE, {1, 2}},
    {u"scale", TRANSFORM_SCALE, {1, 2}},       {u"rotate", TRANSFORM_ROTATE, {1, 3}},
    {u"skewX", TRANSFORM_SKEWX, {1, 1}},       {u"skewY", TRANSFORM_SKEWY, {1, 1}},
};
constexpr int kMaxArgs = 6;

int Next(TransformLexer* lx) {
  const char16_t* p = lx->pos;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  // Right for one-character tokens; words and numbers overwrite it below. At the terminator the
  // position is put back onto it, so further calls keep returning TT_END and do not run past the
  // text.
  lx->pos = p + 1;
  switch (*p) {
    case 0: lx->pos = p; return lx->token = TT_END;
    case u'(': return lx->token = TT_OPEN;
    case u')': return lx->token = TT_CLOSE;
    case u',': return lx->token = TT_COMMA;
    default: break;
  }
  const char16_t* q = p;
  if (IsLetter(*p)) {
    while (IsLetter(*q)) ++q;
    lx->pos = q;
    std::u16string_view word(p, static_cast<size_t>(q - p));
    for (const Keyword& k : kKeywords)
      if (k.name == word) {
        lx->keyword = k.kind;
        return lx->token = TT_KEYWORD;
      }
    return lx->token = TT_ERROR;
  }
  if (IsDigit(*p) || *p == u'-' || *p == u'.') {
    q = svglex::NumberEnd(p, true);
    lx->pos = q;
    lx->value = svglex::TokenToFloat(p, static_cast<size_t>(q - p));
    return lx->token = TT_NUMBER;
  }
  return lx->token = TT_ERROR;
}

// The numbers between '(' and ')': one ',' may stand between two of them. The number of
// arguments read, or -1 on a syntax error.
int ReadArguments(TransformLexer* lx, float* args) {
  if (Next(lx) != TT_OPEN) return -1;
  int n = 0;
  int t = Next(lx);
  if (t == TT_CLOSE) return 0;
  for (;;) {
    // Tested before the store, so a seventh number fails instead of running past args. The end of
    // the text, or a ')' right after a comma, fails here too, not being a number.
    if (t != TT_NUMBER || n == kMaxArgs) return -1;
    args[n++] = lx->value;
    t = Next(lx);
    if (t == TT_CLOSE) return n;
    if (t == TT_COMMA) t = Next(lx);  // a number must follow
  }
}

bool MakeItem(TransformItem* item, int kind, const float* a, int n) {
  const Keyword* k = nullptr;
  for (const Keyword& candidate : kKeywords)
    if (candidate.kind == kind) k = &candidate;
  // The caller leaves the arguments beyond n uninitialised, so this count check must come before
  // a[] is read, and optional arguments are read only after a test of n.
  if (!k || (n != k->argCounts[0] && n != k->argCounts[1])) return false;
  item->kind = kind;
  item->angle = 0;
  switch (kind) {
    case TRANSFORM_MATRIX: Set(&item->matrix, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case TRANSFORM_TRANSLATE: Affine_translate(&item->matrix, a[0], n == 2 ? a[1] : 0); break;
    case TRANSFORM_SCALE: Affine_scale(&item->matrix, a[0], n == 2 ? a[1] : a[0]); break;
    case TRANSFORM_ROTATE:
      item->angle = a[0];
      Affine_rotate(&item->matrix, a[0]);
      // With rotate(90, 10, 0) the point (20, 0) goes to (10, 0), then (0, 10), then (10, 10).
      if (n == 3) {  // about (cx, cy): move the centre to the origin, rotate, move it back
        Affine to, back;
        Affine_translate(&to, -a[1], -a[2]);
        Affine_translate(&back, a[1], a[2]);
        Affine_multiply(&item->matrix, &to, &item->matrix);
        Affine_multiply(&item->matrix, &item->matrix, &back);
      }
      break;
    case TRANSFORM_SKEWX: item->angle = a[0]; Affine_skewX(&item->matrix, a[0]); break;
    case TRANSFORM_SKEWY: item->angle = a[0]; Affine_skewY(&item->matrix, a[0]); break;
  }
  return true;
}


}  // namespace

// All or nothing: a syntax error, a wrong argument count or a failed allocation frees what was
// built and gives null. An empty or null text gives an empty list. A comma between two functions
// is an error.
Array* TransformList_parse(const char16_t* text) {
  ValueParseLock lock;
  Array* list = Array_New(8, 8, kArrayPointerSize);
  if (!list) return nullptr;
  TransformLexer lx{text ? text : u""};
  while (Next(&lx) != TT_END) {
    float args[kMaxArgs];
    int kind = lx.keyword;
    TransformItem* item = nullptr;
    if (lx.token == TT_KEYWORD) {
      int n = ReadArguments(&lx, args);
      // A plain malloc block, like path segments, so either list's free function frees it.
      void* block = std::malloc(sizeof(TransformItem));
      item = block ? new (block) TransformItem : nullptr;
      if (item && (n < 0 || !MakeItem(item, kind, args, n))) {
        std::free(item);
        item = nullptr;
      }
    }
    // The item is not in the list at this point, so it is freed on its own; freeing null does
    // nothing.
    if (!item || Array_Append(list, item) < 0) {
      std::free(item);
      TransformList_free(list);
      return nullptr;
    }
  }
  return list;
}

// Items act from last to first, as in SVG: for translate(10, 0) scale(2), x = 1 is doubled and
// then shifted to 12. An empty list gives the identity.
Affine* TransformList_compose(const Array* list, Affine* out) {
  Affine_identity(out);
  int count = Array_Count(list);
  for (int i = 0; i < count; ++i) {
    const auto* item = static_cast<const TransformItem*>(Array_Get(list, i));
    if (i == 0) *out = item->matrix;
    else Affine_multiply(out, &item->matrix, out);
  }
  return out;
}

static_assert(std::is_trivially_destructible_v<TransformItem>, "items are freed as blocks");

void TransformList_free(Array* list) {
  Array_Free(list, [](void* block) { std::free(block); });
}
