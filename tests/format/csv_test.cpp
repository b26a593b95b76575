/*
 * Checks the CSV dialect, the table calls, the handle layer and the translation lookup on text
 * held in memory. CSV_ReadText turns text into a CsvTable, whose rows are compared directly or
 * read through the lookup calls, and CSV_Format goes the other way. A table the test keeps ends
 * with CSV_Free, while one handed to CsvHandle_Add or Translation_setTable is not freed by the
 * test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/csv.h"
#include "format/translation.h"

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

TEST(Csv, Dialect) {
  struct { const char16_t* text; Rows rows; } cases[] = {
      {u"a,b\n\n\"x,y\",z", {{u"a", u"b"}, {}, {u"x,y", u"z"}}},  // the three-line example
      {u"a,,b\n", {{u"a", u"", u"b"}}},
      {u"a,\n", {{u"a", u""}}},
      {u"a,", {{u"a", u""}}},                        // final line without a line feed
      {u" \t a b  ,c\n", {{u"a b  ", u"c"}}},        // leading blanks skipped, trailing kept
      {u"\"l1\nl2\r\",q\r\n", {{u"l1\nl2", u"q"}}},  // quoted line feed kept, CR dropped
      {u"\"x\"y,z\n", {{u"x"}, {u"y", u"z"}}},       // text after a closing quote starts a row
      {u"\"a\"\"b\"\n", {{u"a"}, {u"b"}}},           // a doubled quote is no escape
      {u"\"\"\"q,r\",s\n", {{u"\"q,r", u"s"}}},       // three quotes: the cell begins with one
      {u",b\n", {{u"", u"b"}}},
      {u"\n\n", {{}, {}}},
      {u"\"unterminated", {{u"unterminated"}}},
      {u"", {}},
      {u"漢字,かな\n", {{u"漢字", u"かな"}}},
  };
  for (const auto& c : cases) {
    CsvTable* t = CSV_ReadText(c.text);
    // The comparison includes the shape: an empty line has to give a row without cells, and empty
    // text no rows at all.
    EXPECT_EQ(t->rows, c.rows) << std::string(c.text, c.text + std::u16string(c.text).size());
    CSV_Free(t);
  }
}

TEST(Csv, CellsAreCut) {
  std::u16string text(2000, u'x');
  CsvTable* t = CSV_ReadText(text);
  EXPECT_EQ(std::u16string(CsvTable_RefString(t, 0, 0)).size(), 1023u);
  CSV_Free(t);
}

TEST(Csv, Lookups) {
  // This gives four rows: {abc, 12px}, {x}, {} and {q, "", -3}. The lookups take the column before
  // the row, so (2, 3) is the -3.
  CsvTable* t = CSV_ReadText(u"abc,12px\nx\n\nq,,-3\n");
  EXPECT_EQ(CsvTable_GetCount(t), 4);
  // The number is read from the front of the cell and stops at the first character that does not
  // fit, here the p.
  EXPECT_EQ(CsvTable_GetNumber(t, 1, 0), 12);
  EXPECT_EQ(CsvTable_GetNumber(t, 2, 3), -3);
  // A column past the end of a row counts as 0, as an index out of range below counts as an empty
  // string.
  EXPECT_EQ(CsvTable_GetNumber(t, 5, 0), 0);
  EXPECT_EQ(std::u16string(CsvTable_RefString(t, 1, 3)), u"");
  EXPECT_EQ(std::u16string(CsvTable_RefString(t, 0, 99)), u"");
  EXPECT_EQ(std::u16string(CsvTable_RefString(t, -1, 0)), u"");
  EXPECT_EQ(CsvTable_FindString(t, 0, u"ABC"), 0);
  EXPECT_EQ(CsvTable_FindString(t, 0, u"nothing"), -1);
  EXPECT_EQ(CsvTable_FindString(t, 1, u""), 1);  // row 1 is too short: compared as ""
  EXPECT_EQ(CsvTable_GetCount(nullptr), 0);
  CSV_Free(t);
}

TEST(Csv, SetCellGrows) {
  CsvTable* t = CSV_NewTable();
  // Column 3 of row 5 in an empty table makes rows 0 to 5, and pads only the last one with three
  // empty cells.
  CSV_SetCell(t, 3, 5, u"v");
  ASSERT_EQ(t->rows.size(), 6u);
  for (int r = 0; r < 5; r++) EXPECT_TRUE(t->rows[size_t(r)].empty());
  EXPECT_EQ(t->rows[5], (std::vector<std::u16string>{u"", u"", u"", u"v"}));
  CSV_SetCell(t, 3, 5, u"w");
  EXPECT_EQ(std::u16string(CsvTable_RefString(t, 3, 5)), u"w");
  CSV_Free(t);
}

TEST(Csv, FormattedTableReadsBackWhole) {
  // These cells would change if written plainly: separators, a leading blank, quotes at the start.
  // A row of one empty cell must also stay apart from a row with none.
  Rows rows = {{u"a,b", u"plain", u"line\nfeed"}, {}, {u""}, {u" lead", u"q\"uote", u""}, {u"x", u"y"},
               {u"\"q", u"\"", u"\"a,b"}, {u"\"lone"}};
  CsvTable t{rows};
  std::u16string text = CSV_Format(&t);
  CsvTable* back = CSV_ReadText(text);
  EXPECT_EQ(back->rows, rows);
  CSV_Free(back);
}

TEST(CsvHandles, ClosedAndUnknownHandlesDoNothing) {
  uint32_t h = CsvHandle_Add(CSV_ReadText(u"a,b\n"));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CSV_GetCount(h), 1);
  EXPECT_EQ(std::u16string(CSV_RefString(h, 1, 0)), u"b");
  EXPECT_EQ(CSV_FindString(h, 0, u"A"), 0);
  CSV_Close(h);
  EXPECT_EQ(CSV_GetCount(h), 0);
  EXPECT_EQ(std::u16string(CSV_RefString(h, 1, 0)), u"");
  EXPECT_EQ(CSV_FindString(h, 0, u"a"), -1);
  EXPECT_EQ(CSV_GetNumber(h, 0, 0), 0);
  CSV_Close(h);  // a second close is refused quietly
  uint32_t h2 = CsvHandle_Add(CSV_NewTable());  // reuses the slot with a new generation
  EXPECT_NE(h2, h);
  EXPECT_EQ(CsvHandle_Get(h), nullptr);
  EXPECT_NE(CsvHandle_Get(h2), nullptr);
  // Adding 0x10000 keeps the low 16 bits of a live handle and changes only the upper ones, so a
  // handle that matches in part is refused too.
  for (uint32_t bogus : {0u, 0xFFFFFFFFu, 0x12345678u, h2 + 0x10000u})
    EXPECT_EQ(CsvHandle_Get(bogus), nullptr);
  CSV_Close(h2);
}

TEST(Translation, MatchesIgnoringBlanksAndCase) {
  // Blanks and line breaks are ignored in the table's keys as well as in the text looked up, so
  // the quoted key split over two lines answers to SaveGame.
  Translation_setTable(CSV_ReadText(u"Load Game,ロード\n\"Save\r\n Game\",\nQuit\n"));
  EXPECT_EQ(std::u16string(Translation_get(u"load\tgame")), u"ロード");
  EXPECT_EQ(std::u16string(Translation_get(u" LOADGAME \n")), u"ロード");
  EXPECT_EQ(std::u16string(Translation_get(u"SaveGame")), u"");  // the row has an empty second cell
  EXPECT_EQ(std::u16string(Translation_get(u"Quit")), u"");      // the row has no second cell
  const char16_t* other = u"Other";
  EXPECT_EQ(Translation_get(other), other);  // no entry: the same pointer
  // Without a table each text comes back as it is. This also leaves no entries behind for tests
  // that run later in the process.
  Translation_setTable(nullptr);
  const char16_t* load = u"Load Game";
  EXPECT_EQ(Translation_get(load), load);
}

}  // namespace
