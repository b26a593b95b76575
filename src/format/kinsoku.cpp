// The kinsoku table: characters that may not begin a line (flag 1) or end one (flag 2), in 486
// slots addressed by the unit modulo 486 with linear probing.
#include <array>

#include "format/msg_text.h"

namespace {

// Must exceed the number of distinct characters listed, since the probe in Build ends only at a
// free or matching slot.
constexpr int kSlots = 486;
constexpr char16_t kNoStart[] =
    u"!%),.:;?]}°’”…′″℃♪、。々〉》」』】〕ぁぃぅぇぉっゃゅょゎ゛゜ゝゞァィゥェォッャュョヮヵヶ・ーヽヾ"
    u"！％），．：；？］｝～｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ￠";
constexpr char16_t kNoEnd[] = u"$\\＄￥([{‘“〈《「『【〔（［｛｢";

struct Slot {
  char16_t unit;
  uint8_t flags;
};

constexpr std::array<Slot, kSlots> Build() {
  std::array<Slot, kSlots> t{};
  auto add = [&t](char16_t u, uint8_t flags) {
    // U+3001 is 12289, and 12289 modulo 486 is 139, so its search starts at slot 139 and moves up
    // past slots taken by other characters.
    int i = u % kSlots;
    while (t[size_t(i)].unit != 0 && t[size_t(i)].unit != u) i = (i + 1) % kSlots;
    t[size_t(i)].unit = u;
    // Flags are merged, so a character in both lists would carry 3.
    t[size_t(i)].flags |= flags;
  };
  for (const char16_t* p = kNoStart; *p; p++) add(*p, 1);
  for (const char16_t* p = kNoEnd; *p; p++) add(*p, 2);
  return t;
}

constexpr std::array<Slot, kSlots> kTable = Build();

}  // namespace

int Kinsoku_find(char16_t unit) {
  if (unit == 0) return -1;
  int start = unit % kSlots;
  int i = start;
  do {
    // Nothing is removed from the table, so an empty slot proves the character is absent.
    if (kTable[size_t(i)].unit == 0) return -1;
    if (kTable[size_t(i)].unit == unit) return i;
    i = (i + 1) % kSlots;
  } while (i != start);
  return -1;
}

int Kinsoku_mayStartLine(char16_t unit) {
  int i = Kinsoku_find(unit);
  // An unlisted character gives 1.
  return i >= 0 && (kTable[size_t(i)].flags & 1) ? 0 : 1;
}

int Kinsoku_mayEndLine(char16_t unit) {
  int i = Kinsoku_find(unit);
  return i >= 0 && (kTable[size_t(i)].flags & 2) ? 0 : 1;
}
