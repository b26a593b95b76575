/*
 * Parses comma-separated text into tables of UTF-16 cells, writes such tables back, and lends them
 * out through numbered handles. Units come one at a time from memory or an open stream; a lexer
 * groups them into cell, comma and line-feed tokens, and ReadTable builds rows from those. The
 * handle calls look the table up under a shared lock and then run the plain table functions, which
 * accept null, so a refused handle ends in their ordinary failure value.
 */
#include "format/csv.h"

#include <mutex>

#include "format/decimal.h"
#include "format/format_io.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {

constexpr size_t kMaxCell = 1023;

enum Tok { kComma = 2, kCell = 3, kLineFeed = 4, kEnd = -1 };

// Units is where the text comes from (TextUnits, or StreamUnits to read a file as it is parsed).
template <class Units>
struct Lexer {
  explicit Lexer(Units units) : in(std::move(units)) {}
  Units in;
  // The unit being examined. It is -1 at the end of the text but also before the first Advance, so
  // Advance must run once before Next or the text looks empty.
  int c = -1;
  int after = -1;  // the unit after c, once looked at
  std::u16string cell;

  void Advance() {
    if (after >= 0) {
      c = after;
      after = -1;
    } else {
      c = in.next();
    }
  }
  int Peek() {
    if (after < 0) after = in.next();
    return after;
  }
  void Keep(int ch) {
    // Units past the limit are dropped but still consumed by the caller, so an overlong cell is
    // cut without disturbing the cells after it.
    if (cell.size() < kMaxCell) cell.push_back(char16_t(ch));
  }
  int Next() {
    if (c == ',') { Advance(); return kComma; }
    while (c == '\t' || c == '\r' || c == ' ') Advance();
    if (c == ',') { Advance(); return kComma; }
    if (c == '\n') { Advance(); return kLineFeed; }
    if (c == -1) return kEnd;
    // The text of a kCell token lives here only until the next cell is lexed, so it has to be
    // copied before Next is called again.
    cell.clear();
    if (c == '"') {
      Advance();
      // Three quotes open a cell that begins with a quote (how CSV_Format writes one); a
      // quoted cell cannot hold a quote otherwise.
      if (c == '"' && Peek() == '"') {
        // The opening quote is already gone; these steps take the other two and keep one, so
        // """ab" yields "ab with its leading quote. For "" followed by a comma the test fails, the
        // peeked comma waits in after, and the cell comes out empty.
        Advance();
        Advance();
        Keep('"');
      }
      while (c != -1 && c != '"') {
        if (c != '\r') Keep(c);
        Advance();
      }
      if (c == '"') Advance();
      return kCell;
    }
    while (c != -1 && c != ',' && c != '\n' && c != '\r') {
      Keep(c);
      Advance();
    }
    return kCell;
  }
};

// Handle table shared by every script context.
struct HandleSlot {
  CsvTable* table = nullptr;
  uint16_t generation = 1;
};

struct Handles {
  std::mutex lock;
  std::vector<HandleSlot> slots;
};

Handles& handles() {
  // Allocated once and never deleted, so no destructor runs at exit and the table stays usable by
  // code that runs during shutdown.
  static Handles* h = new Handles;
  return *h;
}

// The low 16 bits of a handle hold the slot index plus one, so 0xFFFF is the highest slot count
// that fits.
constexpr size_t kMaxHandles = 0xFFFF;

// lone means the cell is the only one in its row. Left bare, an empty lone cell would give a blank
// line, which reads back as a row with no cells; quoted, it stays one empty cell.
bool NeedsQuotes(const std::u16string& cell, bool lone) {
  if (cell.empty()) return lone;
  if (cell[0] == ' ' || cell[0] == '\t' || cell[0] == '"') return true;
  return cell.find_first_of(u",\n\r") != std::u16string::npos;
}

}  // namespace

int Text_ToInt(const char16_t* s) {
  if (!s) return 0;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = (*s++ == '-');
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // Clamping at each digit keeps v * 10 from overflowing on long input. The limit is one above
    // the largest int so that -2147483648 survives; for a positive number the later check lowers
    // it to 2147483647.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (neg) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<int>(v);
}

CsvTable* CSV_NewTable() {
  auto* t = new CsvTable;
  t->rows.reserve(100);
  return t;
}

void CSV_Free(CsvTable* table) { delete table; }

namespace {

template <class Units>
CsvTable* ReadTable(Units in) {
  CsvTable* t = CSV_NewTable();
  Lexer<Units> lx(std::move(in));
  lx.Advance();
  int tok = lx.Next();
  while (tok != kEnd) {
    if (!t->rows.empty()) t->rows.back().shrink_to_fit();  // a finished row keeps no spare cells
    auto& row = t->rows.emplace_back();
    if (tok == kLineFeed) {
      tok = lx.Next();
      continue;
    }
    if (tok == kCell) {
      row.push_back(lx.cell);
      tok = lx.Next();
    } else if (tok == kComma) {
      row.emplace_back();
    }
    // Each pass handles one comma and the cell after it. For a,,b the first pass finds another
    // comma and adds an empty cell, the second adds b, giving three cells. A comma before a line
    // feed or the end also adds an empty cell, so a, has two.
    while (tok == kComma) {
      tok = lx.Next();
      if (tok == kLineFeed || tok == kEnd) {  // the line ended with a comma
        row.emplace_back();
        break;
      }
      if (tok == kCell) {
        row.push_back(lx.cell);
        tok = lx.Next();
      } else if (tok == kComma) {
        row.emplace_back();
      }
    }
    // Consuming the line feed that ends a filled row keeps a final newline from adding an empty
    // row; a second line feed in succession does make one.
    if (tok == kLineFeed) tok = lx.Next();
  }
  if (!t->rows.empty()) t->rows.back().shrink_to_fit();
  return t;
}

}  // namespace

CsvTable* CSV_ReadText(std::u16string_view text) { return ReadTable(TextUnits{text}); }

// Parsed while it is read: the text is never held whole, only the cells.
CsvTable* CSV_Load(const char16_t* path) {
  StreamIO* s = path ? StreamIO_Open(path, u"MBC_I") : nullptr;
  CsvTable* t = s ? ReadTable(StreamUnits(s)) : nullptr;
  // The stream is closed by this call, not by StreamUnits, so it must run even though parsing is
  // over. If it reports failure, the cells parsed so far are thrown away and the caller gets an
  // empty table, never null.
  if (!s || !FormatIO_FinishReading(s, path)) {
    DebugLog(u"! csv : cannot read %s\n", path ? path : u"(null)");
    CSV_Free(t);
    return CSV_NewTable();
  }
  return t;
}

void CSV_SetCell(CsvTable* table, int column, int row, const char16_t* text) {
  if (!table || column < 0 || row < 0) return;
  // Growth fills the gaps: setting column 2, row 3 in an empty table gives four rows, the first
  // three without cells and the last with three cells. Other rows keep their width.
  if (size_t(row) >= table->rows.size()) table->rows.resize(size_t(row) + 1);
  auto& cells = table->rows[size_t(row)];
  if (size_t(column) >= cells.size()) cells.resize(size_t(column) + 1);
  cells[size_t(column)] = text ? text : u"";
}

std::u16string CSV_Format(const CsvTable* table) {
  std::u16string out;
  if (!table) return out;
  for (const auto& row : table->rows) {
    for (size_t i = 0; i < row.size(); i++) {
      const std::u16string& cell = row[i];
      if (NeedsQuotes(cell, row.size() == 1)) {
        // A quoted cell runs to the next quote: a leading one is written as three quotes.
        bool leadingQuote = cell[0] == '"';
        // The search skips a leading quote because the three-quote form can carry that one; a
        // quote further in would end the cell when read.
        if (cell.find(u'"', leadingQuote ? 1 : 0) != std::u16string::npos)
          DebugLog(u"! csv : a quoted cell would hold a quote; it cannot be read back whole\n");
        out += leadingQuote ? u"\"\"" : u"\"";
        out += cell;
        out += u'"';
      } else {
        out += cell;
      }
      out += (i + 1 < row.size()) ? u',' : u'\n';
    }
    if (row.empty()) out += u'\n';
  }
  return out;
}

bool CSV_Save(const CsvTable* table, const char16_t* path) {
  if (!table || !path) return false;
  std::u16string text = CSV_Format(table);
  std::string bytes;
  if (!Text_ToCp932(text, &bytes)) {
    // Convert unit by unit so that one character outside CP932 costs only itself.
    bytes.clear();
    for (char16_t c : text) {
      std::string one;
      if (Text_ToCp932(std::u16string_view(&c, 1), &one)) bytes += one;
      else bytes += '?';
    }
    DebugLog(u"! csv : characters outside CP932 written as '?' in %s\n", path);
  }
  return FormatIO_WriteBytes(path, u"FILE_O", bytes);
}

int CsvTable_GetCount(const CsvTable* table) { return table ? int(table->rows.size()) : 0; }

const char16_t* CsvTable_RefString(const CsvTable* table, int column, int row) {
  if (!table || row < 0 || column < 0 || size_t(row) >= table->rows.size()) return u"";
  const auto& cells = table->rows[size_t(row)];
  if (size_t(column) >= cells.size()) return u"";
  // The pointer refers to the stored string itself, so it is good only until that cell is changed
  // or its table is freed.
  return cells[size_t(column)].c_str();
}

int CsvTable_GetNumber(const CsvTable* table, int column, int row) {
  return Text_ToInt(CsvTable_RefString(table, column, row));
}

int CsvTable_FindString(const CsvTable* table, int column, const char16_t* text) {
  if (!table || !text) return -1;
  for (size_t r = 0; r < table->rows.size(); r++)
    if (U16_ICmp(CsvTable_RefString(table, column, int(r)), text) == 0) return int(r);
  return -1;
}

// Ownership passes in on every path: when no slot is left the table is freed here, so the caller
// must not free it after a 0. The first empty slot is reused before the list grows.
uint32_t CsvHandle_Add(CsvTable* table) {
  if (!table) return 0;
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);
  size_t i = 0;
  while (i < h.slots.size() && h.slots[i].table) i++;
  if (i == h.slots.size()) {
    if (i >= kMaxHandles) {
      DebugLog(u"! csv : too many open tables\n");
      CSV_Free(table);
      return 0;
    }
    h.slots.emplace_back();
  }
  h.slots[i].table = table;
  // The first slot in its first use gives 0x00010001. The low half is at least 1, which keeps a
  // handle from being 0.
  return uint32_t(h.slots[i].generation) << 16 | uint32_t(i + 1);
}

static HandleSlot* FindSlot(Handles& h, uint32_t handle) {
  size_t i = (handle & 0xFFFF);
  if (i == 0 || i > h.slots.size()) return nullptr;
  HandleSlot& s = h.slots[i - 1];
  // After a close, 0x00010001 no longer matches: the slot is empty, and once refilled it carries
  // generation 2, so its handle is 0x00020001. Callers must hold the lock while they use the
  // returned slot.
  if (!s.table || s.generation != (handle >> 16)) return nullptr;
  return &s;
}

CsvTable* CsvHandle_Get(uint32_t handle) {
  Handles& h = handles();
  std::lock_guard<std::mutex> guard(h.lock);
  HandleSlot* s = FindSlot(h, handle);
  return s ? s->table : nullptr;
}

bool CsvHandle_Close(uint32_t handle) {
  CsvTable* table;
  {
    Handles& h = handles();
    std::lock_guard<std::mutex> guard(h.lock);
    HandleSlot* s = FindSlot(h, handle);
    if (!s) {
      DebugLog(u"! csv : close of unknown table %08x\n", handle);
      return false;
    }
    table = s->table;
    // Emptying the slot under the lock means that of two closes of the same handle only one
    // obtains the table, so it is deleted once. The delete itself runs after the lock is released.
    s->table = nullptr;
    s->generation = uint16_t(s->generation == 0xFFFF ? 1 : s->generation + 1);
  }
  CSV_Free(table);
  return true;
}

uint32_t CSV_Open(const char16_t* path) { return CsvHandle_Add(CSV_Load(path)); }
void CSV_Close(uint32_t table) { CsvHandle_Close(table); }
int CSV_GetNumber(uint32_t table, int column, int row) {
  return CsvTable_GetNumber(CsvHandle_Get(table), column, row);
}
const char16_t* CSV_RefString(uint32_t table, int column, int row) {
  return CsvTable_RefString(CsvHandle_Get(table), column, row);
}
int CSV_GetCount(uint32_t table) { return CsvTable_GetCount(CsvHandle_Get(table)); }
int CSV_FindString(uint32_t table, int column, const char16_t* text) {
  return CsvTable_FindString(CsvHandle_Get(table), column, text);
}
