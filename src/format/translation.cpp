/*
 * Swaps interface texts for the replacements held in a table. Column 0 is normalised once, when
 * the table is installed, so a lookup normalises its own text alone and then searches. One mutex
 * guards the table pointer during replacement and lookup.
 */
#include "format/translation.h"

#include <mutex>
#include <string>

#include "format/csv.h"
#include "platform/debug_log.h"

namespace {

constexpr size_t kMaxNormal = 1023;

struct Translation {
  std::mutex lock;
  CsvTable* table = nullptr;
};

Translation& translationTable() {
  // Never destroyed, so the mutex still exists for calls made while static objects are torn down.
  static Translation* t = new Translation;
  return *t;
}

std::u16string Normalise(const char16_t* text) {
  std::u16string out;
  for (; text && *text; text++) {
    char16_t c = *text;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    // Column 0 and the looked-up text are cut alike, so a longer text still matches by its first
    // 1023 kept units.
    if (out.size() == kMaxNormal) {
      DebugLog(u"! translation : text cut to %d units\n", int(kMaxNormal));
      break;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

void Translation_setTable(CsvTable* table) {
  if (table)
    for (auto& row : table->rows)
      if (!row.empty()) row[0] = Normalise(row[0].c_str());
  Translation& t = translationTable();
  std::lock_guard<std::mutex> guard(t.lock);
  CSV_Free(t.table);
  t.table = table;
}

void Translation_init() { Translation_setTable(CSV_Load(u".\\data\\system\\translation.csv")); }

const char16_t* Translation_get(const char16_t* text) {
  if (!text) return text;
  Translation& t = translationTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.table || t.table->rows.empty()) return text;
  std::u16string key = Normalise(text);
  int row = CsvTable_FindString(t.table, 0, key.c_str());
  if (row < 0) return text;
  return CsvTable_RefString(t.table, 1, row);
}
