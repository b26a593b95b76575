// The edit's fonts and measuring.
#include "widgets/edit_font.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resource/font.h"
#include "resource/font_list.h"

namespace {

constexpr int kDefaultSize = 21;

// One opened face and size. Its measure points back to this object through user, so it must stay
// at one address; the map therefore holds it by unique_ptr.
struct OpenFont {
  VX_FONT* font = nullptr;
  VX_DC* context = nullptr;
  // One slot for each 16-bit character value, with -1 for not yet measured.
  std::vector<int16_t> advances = std::vector<int16_t>(0x10000, -1);
  EditMeasure measure;
  ~OpenFont() {
    if (context) FontDC_destroy(context);  // releases the font with it
  }
};

// Both maps are keyed by face and size, and their nodes do not move, so returned pointers stay
// good until the reset. A masked measure still uses the plain font's user data.
struct FontState {
  std::map<std::pair<std::u16string, int>, std::unique_ptr<OpenFont>> fonts;
  std::map<std::pair<std::u16string, int>, EditMeasure> masked;
  const EditMeasure* override = nullptr;
};

FontState& state() {
  static FontState s;
  return s;
}

int fontAdvance(void* user, char16_t c) {
  auto* f = static_cast<OpenFont*>(user);
  int16_t& slot = f->advances[c];
  if (slot < 0) {
    SIZE size{};
    FontDC_textExtent(f->context, &c, 1, &size);
    // The lower bound of 0 keeps a stored width from looking unmeasured, and the upper one is the
    // most the slot holds.
    slot = static_cast<int16_t>(std::clamp<int>(size.cx, 0, 0x7FFF));
  }
  return slot;
}

// Here user is the width itself, cast to a pointer, and must not be dereferenced.
int equalAdvance(void* user, char16_t) { return static_cast<int>(reinterpret_cast<intptr_t>(user)); }

}  // namespace

const EditMeasure* EditFont_get(int size, bool mask) {
  FontState& s = state();
  // The override wins over size and mask alike.
  if (s.override) return s.override;
  if (size < 1) size = kDefaultSize;
  std::u16string face = FontList_getCurrentFont() ? FontList_getCurrentFont() : u"";
  auto key = std::make_pair(face, size);
  if (mask) {
    auto m = s.masked.find(key);
    if (m != s.masked.end()) return &m->second;
    // The plain measure is found or created first, then copied with the mask set, so both share
    // one font and its cached widths.
    EditMeasure copy = *EditFont_get(size, false);
    copy.mask = true;
    return &s.masked.emplace(key, copy).first->second;
  }
  auto found = s.fonts.find(key);
  if (found != s.fonts.end()) return &found->second->measure;
  auto f = std::make_unique<OpenFont>();
  EditMeasure& m = f->measure;
  if (!face.empty()) f->font = Font_create(size, face.c_str());
  if (f->font) {
    f->context = FontDC_create(f->font);
    FontDC_selectFont(f->context, f->font);
    Font_release(f->font);  // the context holds it
  }
  TEXTMETRICW metrics{};
  if (f->context && FontDC_textMetrics(f->context, &metrics)) {
    m.advance = fontAdvance;
    m.user = f.get();
    m.context = f->context;
    m.averageWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
    m.ascent = metrics.tmAscent;
  } else {
    m.advance = equalAdvance;
    // Without a usable font every character is half the size wide: size 21 gives 10, and tabs of
    // 40.
    m.user = reinterpret_cast<void*>(static_cast<intptr_t>(std::max(1, size / 2)));
    m.averageWidth = std::max(1, size / 2);
    m.ascent = size;
  }
  m.spaceWidth = m.advance(m.user, u' ');
  m.tabWidth = std::max(1, 4 * m.averageWidth);
  // Taken before the move below empties f; the object itself stays where it is.
  const EditMeasure* answer = &f->measure;
  s.fonts.emplace(key, std::move(f));
  return answer;
}

// The pointer is kept, not copied, so the measure must outlive its use; null brings the real fonts
// back.
void EditFont_setMeasureForTests(const EditMeasure* measure) { state().override = measure; }

void EditFont_resetForTests() {
  state().masked.clear();
  state().fonts.clear();
  state().override = nullptr;
}

int Text_tabWidth(const EditMeasure* m) { return std::max(1, m->tabWidth); }

int Text_advanceAt(const EditMeasure* m, char16_t c, int penX) {
  // Done before the tab test, so a masked tab is as wide as any other star.
  if (m->mask) c = u'*';
  if (c == u'\t') {
    int tab = Text_tabWidth(m);
    // Distance to the next tab stop; the second modulo handles a negative pen. With tabs of 40,
    // pen 50 gives 30, pen -10 gives 10 and pen 40 a full 40.
    return tab - ((penX % tab) + tab) % tab;
  }
  return m->advance(m->user, c);
}

int Text_extent(const EditMeasure* m, const char16_t* text, int count) {
  int x = 0;
  for (int i = 0; i < count; ++i) x = Int_saturatingAdd(x, Text_advanceAt(m, text[i], x));
  return x;
}

int Text_fit(const EditMeasure* m, const char16_t* text, int count, int width) {
  int x = 0;
  for (int i = 0; i < count; ++i) {
    x = Int_saturatingAdd(x, Text_advanceAt(m, text[i], x));
    // At least 1, so a caller breaking lines always moves on. With widths of 10, width 25 fits 2
    // characters, and width 5 still answers 1.
    if (x > width) return std::max(1, i);
  }
  return count;
}

int Text_columnAtX(const EditMeasure* m, const char16_t* text, int count, int x) {
  if (x < 0) return 0;
  int left = 0;
  for (int i = 0; i < count; ++i) {
    int w = Text_advanceAt(m, text[i], left);
    // Picks the nearer edge of the character: for one from 0 to 10, x 5 gives the column before it
    // and x 6 the one after.
    if (x <= left + w) return x >= (2 * left + w + 3) / 2 ? i + 1 : i;
    left += w;
  }
  return count;
}

int32_t Int_saturatingAdd(int32_t a, int32_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}
