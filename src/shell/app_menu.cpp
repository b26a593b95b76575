/*
 * Builds the main window's menu bar and keeps its check marks, enabled items and save-slot lists
 * in step with the game's state. AppMenu_build creates the bar once through App_createMenu, and
 * one static state then keeps it whether or not it is attached to the window. AppMenu_show
 * attaches it and runs AppMenu_refresh, which asks the game's services for the current states;
 * without a built bar both do nothing. The two save submenus start empty, are found again by their
 * translated caption, and get slot items with consecutive command ids.
 */
#include "shell/app_menu.h"

#include "format/translation.h"
#include "platform/text.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"

namespace {

// Serves both as the caption when the submenu is added and as the key that finds it later, so both
// uses must keep sharing this one constant.
constexpr const char16_t* kQuickSaves = u"クイックセーブデータ(&Q)";
constexpr const char16_t* kAutoSaves = u"オートセーブデータ(&A)";

struct AppMenuState {
  Menu* bar = nullptr;
};

AppMenuState& appMenu() {
  static AppMenuState s;  // main thread
  return s;
}

// The caption goes through the same translation as when it was added, so the two texts match. The
// item is looked up by text because a submenu is added without a command id.
Menu* SubmenuNamed(const char16_t* text) {
  Menu* file = AppMenu_getFileMenu();
  return Menu_Submenu(file, AppMenu_findItem(file, Translation_get(text)));
}

// Fills a save submenu with the slots of a page: one item per slot (its list title, enabled
// when the slot's file exists and `available`), the newest slot marked.
void FillSaves(Menu* submenu, uint16_t firstId, int firstSlot, bool available) {
  if (!submenu) return;
  int perPage = ShellGame_call(&ShellGame::SaveData_slotsPerPage);
  for (int n = 0; n < perPage; ++n) {
    int slot = firstSlot + n;
    std::u16string title;
    ShellGame_call(&ShellGame::SaveData_formatSlotTitle, slot, &title);
    // The id encodes the slot's place in the page: with firstId 0x6000, the fourth slot (n = 3)
    // gets 0x6003.
    uint16_t id = static_cast<uint16_t>(firstId + n);
    // A refill reuses the items already there and only renews their text, so repeated refreshes do
    // not pile up duplicates.
    if (!Menu_FindById(submenu, id, nullptr, nullptr)) Menu_AppendItem(submenu, id, title.c_str());
    else Menu_SetText(submenu, id, title.c_str());
    Menu_Enable(submenu, id, available && ShellGame_call(&ShellGame::SaveData_slotTime, slot));
  }
  int newest = ShellGame_callOr(-1, &ShellGame::SaveData_findNewestSlot, firstSlot, firstSlot + perPage - 1);
  // An empty page would give a last id below the first. A newest slot outside the page, such as
  // the fallback -1, passes 0 instead of an item's id; with firstSlot 20 and newest 22 the marked
  // id is firstId + 2.
  if (perPage > 0)
    Menu_CheckRadio(submenu, firstId, static_cast<uint16_t>(firstId + perPage - 1),
                    newest >= firstSlot && newest < firstSlot + perPage ? static_cast<uint16_t>(firstId + newest - firstSlot)
                                                                        : 0);
}

// The File menu's item that holds a submenu: enabled or not.
void EnableSubmenu(const char16_t* text, bool enabled) {
  Menu* file = AppMenu_getFileMenu();
  Menu_EnableAt(file, AppMenu_findItem(file, Translation_get(text)), enabled);
}

}  // namespace

void AppMenu_addItem(Menu* menu, const char16_t* text, uint16_t command) {
  Menu_AppendItem(menu, command, Translation_get(text));
}

void AppMenu_addSeparator(Menu* menu) { Menu_AppendSeparator(menu); }

void AppMenu_addSubmenu(Menu* menu, Menu* submenu, const char16_t* text) {
  Menu_AppendSubmenu(menu, submenu, Translation_get(text));
}

// The File popup must be appended to the bar first, because AppMenu_getFileMenu takes position 0.
// A key named after a tab is only label text: F9, for one, works through the table in
// App_createAccelerators, so a changed key needs both places edited.
Menu* App_createMenu() {
  Menu* bar = Menu_CreateBar();
  Menu* file = Menu_CreatePopup();
  AppMenu_addItem(file, u"クイックセーブ\tF9", CMD_QUICK_SAVE);
  AppMenu_addItem(file, u"クイックロード\tF10", CMD_QUICK_LOAD);
  AppMenu_addSeparator(file);
  AppMenu_addSubmenu(file, Menu_CreatePopup(), kQuickSaves);
  AppMenu_addSubmenu(file, Menu_CreatePopup(), kAutoSaves);
  AppMenu_addSeparator(file);
  AppMenu_addItem(file, u"前の選択肢へ(&B)\tF6", CMD_BACK_PREV_CHOICE);
  AppMenu_addItem(file, u"次の選択肢へ(&N)\tF7", CMD_SKIP_NEXT_CHOICE);
  AppMenu_addSeparator(file);
  AppMenu_addItem(file, u"タイトルに戻る(&T)\tT", CMD_TITLE);
  AppMenu_addSeparator(file);
  AppMenu_addItem(file, u"最小化(&M)\tF1", CMD_MINIMIZE);
  AppMenu_addItem(file, u"画面切り替え(&W)\tAlt+Enter", CMD_FULLSCREEN);
  AppMenu_addSeparator(file);
  AppMenu_addItem(file, u"終了(&X)\tAlt+F4", CMD_END);
  AppMenu_addSubmenu(bar, file, u"ファイル(&F)");

  Menu* settings = Menu_CreatePopup();
  Menu* aspect = Menu_CreatePopup();
  AppMenu_addItem(aspect, u"切り替え\tF3", CMD_ASPECT);
  AppMenu_addSeparator(aspect);
  AppMenu_addItem(aspect, u"16:9", CMD_ASPECT_16_9);
  AppMenu_addItem(aspect, u"4:3", CMD_ASPECT_4_3);
  AppMenu_addSubmenu(settings, aspect, u"画面アスペクト比");
  AppMenu_addItem(settings, u"クイックセーブデータの初期化", CMD_RESET_QUICK_SAVES);
  AppMenu_addItem(settings, u"オートセーブデータの初期化", CMD_RESET_AUTO_SAVES);
  AppMenu_addSubmenu(bar, settings, u"設定(&C)");

  Menu* help = Menu_CreatePopup();
  AppMenu_addItem(help, u"バージョン情報(&V)...", CMD_VERSION);
  AppMenu_addSubmenu(bar, help, u"ヘルプ(&H)");
  return bar;
}

// Can be called again: the bar is kept and only the save submenus are emptied, to be filled afresh
// by the next refresh.
void AppMenu_build() {
  AppMenuState& s = appMenu();
  if (!s.bar) s.bar = App_createMenu();
  // Removing always at index 0 works because the remaining items move up after each removal.
  for (const char16_t* text : {kQuickSaves, kAutoSaves})
    if (Menu* submenu = SubmenuNamed(text))
      while (Menu_ItemCount(submenu) > 0) Menu_RemoveAt(submenu, 0);
}

Menu* AppMenu_get() { return appMenu().bar; }
// The menu attached to the window at this moment, whereas AppMenu_get returns the kept bar even
// while it is hidden.
Menu* AppWnd_getMenu() { return Window_GetMenu(AppWnd_getMain()); }
Menu* AppMenu_getFileMenu() { return Menu_Submenu(appMenu().bar, 0); }

// Returns the position of the first match, ignoring case, or -1. Only the first 256 characters
// count, so two 300-character captions that differ at the end are equal here. A null text is
// searched as an empty one.
int AppMenu_findItem(const Menu* menu, const char16_t* text) {
  std::u16string wanted(text ? text : u"");
  if (wanted.size() > 256) wanted.resize(256);
  for (int i = 0; i < Menu_ItemCount(menu); ++i) {
    std::u16string item = Menu_ItemText(menu, i);
    if (item.size() > 256) item.resize(256);
    if (U16_IEquals(item, wanted)) return i;
  }
  return -1;
}

// Takes the text as given, without the translation that AppMenu_addItem applies.
void AppMenu_setItemText(Menu* menu, uint16_t command, const char16_t* text) { Menu_SetText(menu, command, text); }

// Does nothing if a menu is already attached. The render window is placed again after attaching,
// since a menu bar takes room from the client area.
void AppMenu_show() {
  HWND main = AppWnd_getMain();
  if (!appMenu().bar || !Window_IsWindow(main) || Window_GetMenu(main)) return;
  Window_SetMenu(main, appMenu().bar);
  Display_placeRenderWindow();
  AppMenu_refresh();
  Window_DrawMenuBar(main);
}

// Only detaches the bar; the state still holds it, so AppMenu_show can attach the same one again.
void AppMenu_hide() {
  HWND main = AppWnd_getMain();
  if (!Window_IsWindow(main) || !Window_GetMenu(main)) return;
  Window_SetMenu(main, nullptr);
  Display_placeRenderWindow();
}

// Posts the request instead of acting at once, so the menu has not changed yet when this returns.
void AppMenu_postShow(int show) {
  HWND main = AppWnd_getMain();
  if (Window_IsWindow(main)) Window_Post(main, show ? APPWND_SHOW_MENU : APPWND_HIDE_MENU, 0, 0);
}

// Mode 0 marks 16:9; every other value marks 4:3.
void AppMenu_checkAspect() {
  Menu_CheckRadio(appMenu().bar, CMD_ASPECT_16_9, CMD_ASPECT_4_3,
                  ShellGame_call(&ShellGame::CfgIni_getAspectMode) == 0 ? CMD_ASPECT_16_9 : CMD_ASPECT_4_3);
}

void AppMenu_checkAutoMode() {
  Menu_CheckRadio(appMenu().bar, CMD_AUTO_ON, CMD_AUTO_OFF,
                  ShellGame_call(&ShellGame::VarneSystem_isAutoMode) ? CMD_AUTO_ON : CMD_AUTO_OFF);
}

void AppMenu_checkAutoMessage() {
  Menu_Check(appMenu().bar, CMD_AUTO_MESSAGE, ShellGame_call(&ShellGame::Config_getAutoMSG));
}

void AppMenu_checkSkipMode() {
  Menu_CheckRadio(appMenu().bar, CMD_SKIP_READ_ONLY, CMD_SKIP_ALL,
                  ShellGame_call(&ShellGame::Config_isSkipReadOnly) ? CMD_SKIP_READ_ONLY : CMD_SKIP_ALL);
}

void AppMenu_checkAutoSave() {
  Menu_CheckRadio(appMenu().bar, CMD_AUTOSAVE_ON, CMD_AUTOSAVE_OFF,
                  System_getAutoSave() ? CMD_AUTOSAVE_ON : CMD_AUTOSAVE_OFF);
}

void AppMenu_fillQuickSaves() {
  bool available = Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canQuickLoad);
  FillSaves(SubmenuNamed(kQuickSaves), CMD_QUICK_SAVE_SLOTS, ShellGame_call(&ShellGame::SaveData_firstQuickSlot),
            available);
  EnableSubmenu(kQuickSaves, available);
}

// Unlike the quick saves, the slot items depend only on their own save time; availability is
// applied to the submenu's item and to the reset command.
void AppMenu_fillAutoSaves() {
  bool available = Hook_call(AdvServices_get(), &AdvServices::AdvCommand_isEnabled) &&
                   ShellGame_call(&ShellGame::SaveData_isAutoSaveEnabled);
  FillSaves(SubmenuNamed(kAutoSaves), CMD_AUTO_SAVE_SLOTS, ShellGame_call(&ShellGame::SaveData_firstAutoSlot), true);
  EnableSubmenu(kAutoSaves, available);
  Menu_Enable(appMenu().bar, CMD_RESET_AUTO_SAVES, available);
}

void AppMenu_refresh() {
  Menu* bar = appMenu().bar;
  // The fallback -1 makes a missing answer count as no running context, and the items then keep
  // their last state.
  if (!bar || ShellGame_callOr(-1, &ShellGame::VarneSystem_currentContextKind) < 0) return;
  AppMenu_checkAspect();
  AppMenu_checkAutoMode();
  AppMenu_checkAutoMessage();
  AppMenu_checkSkipMode();
  AppMenu_checkAutoSave();
  AppMenu_fillAutoSaves();
  AppMenu_fillQuickSaves();
  Menu_Enable(bar, CMD_QUICK_SAVE, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canSkip));
  Menu_Enable(bar, CMD_QUICK_LOAD, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canQuickLoad));
  Menu_Enable(bar, CMD_SKIP_NEXT_CHOICE, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canNextSelect));
  Menu_Enable(bar, CMD_BACK_PREV_CHOICE, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canPrevSelect));
  Menu_Enable(bar, CMD_RESET_QUICK_SAVES, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_isEnabled));
  Menu_Enable(bar, CMD_SHORTCUT_LIST, ShellGame_call(&ShellGame::VarneSystem_shortcutsEnabled));
  Menu_Enable(bar, CMD_TITLE, Hook_call(AdvServices_get(), &AdvServices::AdvCommand_canQuickSave));
  // The close box cannot be greyed here; the end question checks the same state.
  Menu_Enable(bar, CMD_END, Display_isExitEnabled());
}

// The bar is destroyed before the state is cleared, as the pointer to it would otherwise be lost;
// the next AppMenu_build creates a new one.
void AppMenu_resetForTests() {
  Menu_Destroy(appMenu().bar);
  appMenu() = AppMenuState{};
}
