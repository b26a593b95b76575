// Comma-separated tables (the game's data tables, CP932 text on disk) and the script natives
// over them.
//
// Dialect: a double quote opens a cell that runs to the next double quote (line feeds and commas
// kept, no doubling), except that three quotes open a cell whose text begins with a quote;
// leading blanks of a cell are skipped, trailing ones of a bare cell kept; carriage returns are
// dropped everywhere; every blank line is an empty row; a cell keeps at most 1023 characters.
//
// Scripts hold tables as 32-bit handles from a validated handle table: a closed or unknown
// handle does nothing and gives the failure value of the call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CsvTable {
  std::vector<std::vector<std::u16string>> rows;
};

// Host-side operations on tables.
CsvTable* CSV_NewTable();
void CSV_Free(CsvTable* table);  // null ignored
// Parses UTF-16 text (already decoded) into a new table.
CsvTable* CSV_ReadText(std::u16string_view text);
// Opens the path as CP932 text through the stream layer; an empty table when it cannot be read.
CsvTable* CSV_Load(const char16_t* path);
void CSV_SetCell(CsvTable* table, int column, int row, const char16_t* text);
// Writes the table as CP932; cells that would not read back as they are (a comma, a line feed,
// leading blanks, a leading quote, the lone empty cell of a row) are quoted, a leading quote
// as three quotes. False on failure.
bool CSV_Save(const CsvTable* table, const char16_t* path);
// The text CSV_Save writes (UTF-16, before the CP932 conversion).
std::u16string CSV_Format(const CsvTable* table);

int CsvTable_GetCount(const CsvTable* table);  // rows; 0 for null
// The cell's text; "" for a missing row or cell (or a null table). Owned by the table.
const char16_t* CsvTable_RefString(const CsvTable* table, int column, int row);
int CsvTable_GetNumber(const CsvTable* table, int column, int row);
// First row whose cell in the column equals text without regard to case (missing cells are
// ""), or -1.
int CsvTable_FindString(const CsvTable* table, int column, const char16_t* text);

// Handle table. A handle is never 0; a stale handle (closed, its slot reused) is refused.
uint32_t CsvHandle_Add(CsvTable* table);  // takes ownership; 0 when the table is full
CsvTable* CsvHandle_Get(uint32_t handle);  // null for 0, unknown or closed
bool CsvHandle_Close(uint32_t handle);     // frees the table

// The script natives (host side: strings are passed as UTF-16 pointers here).
uint32_t CSV_Open(const char16_t* path);  // handle of a (possibly empty) table; 0 only when full
void CSV_Close(uint32_t table);
int CSV_GetNumber(uint32_t table, int column, int row);
const char16_t* CSV_RefString(uint32_t table, int column, int row);
int CSV_GetCount(uint32_t table);
int CSV_FindString(uint32_t table, int column, const char16_t* text);
