// The font list (every usable face in both forms), the selectable message fonts, the system
// font and the numbered system fonts of the engine ini.
//
// The list holds, in the order of addition, the game's face files (".\data\font\*.otf" in the
// archives, then on disk), each as NAME and @NAME (NAME: the file name up to its first '.'),
// then the installed families of the GDI stand-in as it reports them (with their '@' forms),
// flagged as system fonts. A face that has its '@' form in the list is selectable; the
// selection picks the message font, the text direction (ResourceHooks::isVerticalText) its
// form. The engine ini's "SystemFont" names the system font (always taken horizontally);
// "FONT01".."FONT99" name face files and fill the rich-text face table.
//
// Start-up calls FontList_create, SystemFont_init and FontList_setup in that order; the user
// configuration then restores the selection with FontList_select. Shut-down calls
// FontList_free and FontList_freeSelection. The lists are built on the main thread and only
// read elsewhere.
#pragma once
#include "platform/fonts/fonts.h"

class VX_FONT;

// The engine ini's string reader (the set-up's Setup_getIniString): copies the value of
// section/key, else def, into out (outSize units with the terminator).
using FontIniReader = void (*)(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out,
                               int outSize);

// ---- the list -----------------------------------------------------------------------------------

void FontList_create();
// The selectable list, then the system font from [SYSTEM] "SystemFont" (default "ＭＳ ゴシック",
// at most 31 units). A null reader reads every key as its default.
void FontList_setup(FontIniReader reader);
void FontList_free();
void FontList_freeSelection();

int FontList_add(const char16_t* face, int systemFont);  // the new index
// A face file's name: ignored when blank; NAME and @NAME are added unless @NAME is listed.
void FontList_addFile(const char16_t* name);
int FontList_find(const char16_t* face);  // without regard to case; -1 when absent
int FontList_count();
const char16_t* FontList_faceName(int index);  // "" outside the list
int FontList_isSystemFont(int index);
int FontList_isVertical(int index);  // index -1: the current entry
// Font_create of the entry (index -1: the current entry); null when it cannot be made.
VX_FONT* FontList_createFont(int index, int size);
// The extent of count units (-1: all) in the entry at the size, measured by a context of its
// own; 1 on success.
int FontList_textExtent(const char16_t* text, int count, int index, int size, SIZE* out);

// ---- selection ----------------------------------------------------------------------------------

int FontList_selectionCount();
int FontList_selectionItem(int slot);  // the list index, -1 outside
int FontList_findSelectable(const char16_t* face);  // the slot, -1 when none
void FontList_select(int slot);
int FontList_getSelection();
int FontList_getCurrentIndex();
const char16_t* FontList_getCurrentFont();

// The list index of the slot's face with '@' in front when vertical, else of the face; -1 when
// absent.
int FontList_variantIndex(int slot, int vertical);
int FontList_currentVariant();  // for the current text direction
const char16_t* FontList_getMessageFont();
const char16_t* FontList_variantFace(int vertical);
int FontList_systemVariant();  // the system font, horizontal
const char16_t* FontList_getSystemFont();

// ---- system fonts -------------------------------------------------------------------------------

void SystemFont_init(FontIniReader reader);  // SystemFont_loadAll
// Reads "FONT01".."FONT99" of [SYSTEM] (at most 63 units each) up to the first blank one: each
// value is appended to the names, added as a face file and stored in its slot of the rich-text
// face table.
void SystemFont_loadAll(FontIniReader reader);
void SystemFont_use(int id);     // SystemFont_select
// Selects the message font of the 1-based id; another id logs "Font ID error: %d\r\n".
void SystemFont_select(int id);
int SystemFont_count();
const char16_t* SystemFont_name(int id);  // 1-based; "" outside

// Tests: every list empty, the selections back to their start values.
void FontList_resetForTests();
