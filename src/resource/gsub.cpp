// Vertical glyph forms: a direct walk over a face's GSUB table (OpenType, big-endian), from the
// 'vert' features to their single-substitution lookups, without building tables.
//
// Every position is the table start plus the offsets that lead to it. The cursor checks each
// read against the table's size and counts reads: a damaged table (offsets past its end, or
// counts that would make a walk run for millions of reads) ends the walk, and the glyph stays
// as it is. The cursor lives on the caller's stack, so a walk shares nothing and takes no lock
// (the GDI stand-in calls it under its own lock, fonts under Font_lock).
#include <cstdint>

#include "resource/font.h"

namespace {

constexpr uint32_t kTagVert = 0x76657274;  // 'vert'
constexpr int kReadBudget = 1 << 16;      // reads of one walk; real tables need a few hundred

class GsubCursor {
public:
  explicit GsubCursor(const GsubTable* table) : table_(table) {}
  bool bad() const { return bad_; }
  uint16_t u16(size_t at) {
    if (!take(at, 2)) return 0;
    return uint16_t(table_->data[at] << 8 | table_->data[at + 1]);
  }
  uint32_t u32(size_t at) {
    if (!take(at, 4)) return 0;
    const uint8_t* p = table_->data + at;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }

private:
  bool take(size_t at, size_t n) {
    if (bad_ || --budget_ < 0 || at > table_->size || table_->size - at < n) bad_ = true;
    return !bad_;
  }
  const GsubTable* table_;
  int budget_ = kReadBudget;
  bool bad_ = false;
};

// The coverage index of the glyph, -1 when the coverage table does not hold it.
int coverageIndex(GsubCursor& c, size_t at, int glyph) {
  uint16_t format = c.u16(at);
  uint16_t count = c.u16(at + 2);
  if (format == 1) {
    for (uint32_t i = 0; i < count && !c.bad(); i++)
      if (c.u16(at + 4 + 2 * i) == glyph) return int(i);
  } else if (format == 2) {
    for (uint32_t i = 0; i < count && !c.bad(); i++) {
      size_t record = at + 4 + 6 * size_t(i);
      uint16_t start = c.u16(record), end = c.u16(record + 2), first = c.u16(record + 4);
      if (!c.bad() && start <= glyph && glyph <= end) return first + (glyph - start);
    }
  }
  return -1;
}

int lookupSingle(GsubCursor& c, int lookupIndex, int glyph) {
  size_t lookupList = c.u16(8);
  uint16_t count = c.u16(lookupList);
  if (c.bad() || lookupIndex < 0 || lookupIndex >= count) return -1;
  size_t lookup = lookupList + c.u16(lookupList + 2 + 2 * size_t(lookupIndex));
  uint16_t type = c.u16(lookup);
  uint16_t subtables = c.u16(lookup + 4);
  if (c.bad() || type != 1) return -1;
  for (uint32_t i = 0; i < subtables && !c.bad(); i++) {
    size_t sub = lookup + c.u16(lookup + 6 + 2 * size_t(i));
    uint16_t format = c.u16(sub);
    int index = coverageIndex(c, sub + c.u16(sub + 2), glyph);
    if (c.bad() || index < 0) continue;
    if (format == 1) return (glyph + c.u16(sub + 4)) & 0xFFFF;
    if (format == 2) {
      uint16_t substitutes = c.u16(sub + 4);
      if (index < substitutes) {
        uint16_t result = c.u16(sub + 6 + 2 * size_t(index));
        if (!c.bad()) return result;
      }
    }
  }
  return -1;
}

bool usable(const GsubTable* table, int glyph) {
  return table && table->data && glyph >= 0 && glyph <= 0xFFFF;
}

}  // namespace

int Gsub_lookupSingle(const GsubTable* table, int lookupIndex, int glyph) {
  if (!usable(table, glyph)) return -1;
  GsubCursor c(table);
  return lookupSingle(c, lookupIndex, glyph);
}

int Gsub_findVerticalGlyph(const GsubTable* table, int glyph) {
  if (!usable(table, glyph)) return glyph;
  GsubCursor c(table);
  size_t features = c.u16(6);
  uint16_t count = c.u16(features);
  for (uint32_t i = 0; i < count && !c.bad(); i++) {
    size_t record = features + 2 + 6 * size_t(i);
    if (c.u32(record) != kTagVert) continue;
    size_t feature = features + c.u16(record + 4);
    uint16_t lookups = c.u16(feature + 2);
    for (uint32_t k = 0; k < lookups && !c.bad(); k++) {
      int result = lookupSingle(c, c.u16(feature + 4 + 2 * size_t(k)), glyph);
      if (result != -1) return result;
    }
  }
  return glyph;
}
