// The translation table: ".\data\system\translation.csv" maps an interface text (column 0) to
// its replacement (column 1). Fixed texts shown to the player pass through Translation_get.
// Matching ignores tabs, line breaks, spaces and letter case.
#pragma once

struct CsvTable;

// Loads the table at start-up (a missing file gives an empty table).
void Translation_init();
// Installs a table (takes ownership; null empties it) and normalises its column 0.
void Translation_setTable(CsvTable* table);
// The replacement (owned by the table, valid until the table is replaced) or text itself.
const char16_t* Translation_get(const char16_t* text);
