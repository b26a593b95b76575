// The main window's menu bar: File, Settings and Help built in code (every text through the
// translation table), with the quick-save and autosave submenus listing their slots, and the
// items enabled, disabled, ticked and marked from the game state each time a menu opens
// (WM_INITMENU). Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct Menu;

// Builds the bar (once) and empties the two save submenus; when the main window is created.
void AppMenu_build();
Menu* App_createMenu();  // a new bar with the items of the table
// Attach the bar to the main window when it is not attached / detach it when it is.
void AppMenu_show();
void AppMenu_hide();
void AppMenu_postShow(int show);  // posts the show (1065) or hide (1066) request
// Sets the states from the game; nothing while no script context exists.
void AppMenu_refresh();
Menu* AppWnd_getMenu();  // the bar attached to the main window, or null
Menu* AppMenu_get();     // the bar, attached or not
Menu* AppMenu_getFileMenu();
// Position of the item whose text equals text (any case, the first 256 units); -1 when none.
int AppMenu_findItem(const Menu* menu, const char16_t* text);
void AppMenu_setItemText(Menu* menu, uint16_t command, const char16_t* text);
void AppMenu_addItem(Menu* menu, const char16_t* text, uint16_t command);
void AppMenu_addSeparator(Menu* menu);
void AppMenu_addSubmenu(Menu* menu, Menu* submenu, const char16_t* text);

void AppMenu_fillQuickSaves();
void AppMenu_fillAutoSaves();
void AppMenu_checkAspect();
void AppMenu_checkAutoMode();
void AppMenu_checkAutoSave();
void AppMenu_checkAutoMessage();
void AppMenu_checkSkipMode();

void AppMenu_resetForTests();  // the bar destroyed
