// The version dialog of the Help menu: a message box captioned "バージョン情報" with the game's
// title, version and maker lines, an OK button and, unless [SYSTEM] BANNERLINK of the engine ini
// is blank, a button named after the maker that offers to open the maker's page (the banner of
// the original; its picture, the program icon and the link cursor cannot be shown in a message
// box). The page opens only through the browser for http and https addresses.
//
// The version record is a blob compiled into the program (RES_I "/VERSION/1", UTF-16 lines
// "Name=Value": FileVersion "a.b.c.d", FileDescription, LegalCopyright); without one the title
// comes from the engine ini and the version reads "Version : 1.0 (Build:136)". Main thread.
#pragma once
#include <string>
#include <string_view>

#include "platform/win_msg.h"

inline constexpr int VERSION_BUILD = 136;
inline constexpr int VERSION_OK = 1;
inline constexpr int VERSION_BANNER = 1287;  // the banner's control, here its button

// Runs the dialog; returns when it closes.
void VersionDlg_show(HWND owner);

// What the dialog shows, as VersionDlg_fill makes it.
struct VersionDialogText {
  std::u16string caption, title, version, brand, legal;
  bool banner = false;  // the maker's button is offered
};
VersionDialogText VersionDlg_fill();

// The version record: read into the module's copy (0 when the program has none), one of its
// strings, and the copy freed.
int VersionDlg_loadVersionInfo();
int VersionDlg_queryString(const char16_t* name, std::u16string* out);
void VersionDlg_freeVersionInfo();
// The banner's command: asks "「BRAND」ホームページを開きます。\nよろしいですか？" and on yes
// opens BANNERLINK; nothing for a blank link.
void VersionDlg_openBannerLink(HWND owner);

// Tests: the opener of addresses (null: the browser through the platform).
void VersionDlg_setUrlOpenerForTests(bool (*open)(std::u16string_view url));
