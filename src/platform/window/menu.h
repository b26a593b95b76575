// Menus of the window stand-in: a bar of drop-down menus built in code, attached to a top-level
// window with Window_SetMenu (platform/window/window.h). Items carry a command id and a text
// ("&" marks the mnemonic letter, "\t" starts the accelerator text shown right-aligned), or
// are separators or submenus; an item is enabled or greyed, and ticked with a check or a radio
// mark.
//
// While a bar is attached the window layer draws it at the top of the window (the menu-bar
// metric, Window_MenuBarHeight, is taken from the window's client area) and runs it: a click on
// the bar or Alt opens it; the arrows, Enter, Esc and the mnemonic letters move through it. It
// sends WM_INITMENU to its window before a drop-down opens, WM_COMMAND (the item's id) when an
// enabled item is chosen, and WM_EXITMENULOOP when it closes. An open menu does not block the
// program's loops: frames keep running; keys and mouse input go to the menu meanwhile.
//
// A menu belongs to the bar or submenu that holds it and is destroyed with it. Main thread.
#pragma once
#include <cstdint>
#include <string>

struct Menu;

// Item state bits (the Win32 values).
enum : uint32_t {
  MF_ENABLED = 0x0,
  MF_GRAYED = 0x1,
  MF_CHECKED = 0x8,
  MF_POPUP = 0x10,
  MF_RADIOCHECK = 0x200,  // with MF_CHECKED: a radio mark instead of a tick
  MF_SEPARATOR = 0x800,
};

Menu* Menu_CreateBar();
Menu* Menu_CreatePopup();
void Menu_Destroy(Menu* menu);  // with its submenus; a menu attached to a window is detached

// Appending at the end; false for a null menu (a submenu already held elsewhere is refused).
bool Menu_AppendItem(Menu* menu, uint16_t id, const char16_t* text);
bool Menu_AppendSeparator(Menu* menu);
bool Menu_AppendSubmenu(Menu* menu, Menu* submenu, const char16_t* text);
// Removes the item at a position (a submenu it holds is destroyed); false outside the menu.
bool Menu_RemoveAt(Menu* menu, int position);

// Items by position: -1, "", null or 0 outside the menu.
int Menu_ItemCount(const Menu* menu);
int Menu_ItemId(const Menu* menu, int position);  // -1 for separators and submenus
std::u16string Menu_ItemText(const Menu* menu, int position);
Menu* Menu_Submenu(const Menu* menu, int position);
uint32_t Menu_ItemState(const Menu* menu, int position);  // MF_ bits
bool Menu_EnableAt(Menu* menu, int position, bool enabled);

// Items by command id, searched through the submenus too (the first match). False when no
// item has the id.
bool Menu_FindById(const Menu* menu, uint16_t id, const Menu** owner, int* position);
bool Menu_SetText(Menu* menu, uint16_t id, const char16_t* text);
bool Menu_Enable(Menu* menu, uint16_t id, bool enabled);
bool Menu_Check(Menu* menu, uint16_t id, bool checked);
uint32_t Menu_State(const Menu* menu, uint16_t id);  // MF_ bits, 0 when not found
// Of the items first..last (ids) in the menu that holds `first`, `check` gets the radio mark
// and the others lose theirs. False when `first` is not found.
bool Menu_CheckRadio(Menu* menu, uint16_t first, uint16_t last, uint16_t check);
