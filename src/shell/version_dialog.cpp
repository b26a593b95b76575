#include "shell/version_dialog.h"

#include <vector>

#include "base/wstr.h"
#include "format/translation.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"

namespace {

constexpr const char16_t* kCaption = u"バージョン情報";
constexpr const char16_t* kConfirm = u"確認";
constexpr const char16_t* kOpenPage = u"「%s」ホームページを開きます。\nよろしいですか？";

// The copy of the version record while the dialog fills itself.
struct VersionInfo {
  bool loaded = false;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  bool (*open)(std::u16string_view url) = nullptr;
};

VersionInfo& info() {
  static VersionInfo v;  // main thread
  return v;
}

// The buffer's 1024 units include the terminator, so a value has at most 1023; a missing key gives
// an empty string.
std::u16string Ini(const char16_t* key) {
  char16_t value[1024];
  ShellGame_getIniString(u"SYSTEM", key, u"", value, 1024);
  return value;
}

// "a.b.c.d" as four numbers of 16 bits; false when it is not that.
bool ParseVersion(const std::u16string& text, int parts[4]) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    long value = 0;
    size_t start = at;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value <= 0xFFFF) value = value * 10 + (text[at++] - u'0');
    // Rejects an empty field or one above 65535. The loop stops once the value passes 0xFFFF, so a
    // long run of digits cannot overflow: 999999 stops at 99999.
    if (at == start || value > 0xFFFF) return false;
    parts[i] = static_cast<int>(value);
    if (i < 3 && (at >= text.size() || text[at++] != u'.')) return false;
  }
  return at == text.size();
}

}  // namespace

int VersionDlg_loadVersionInfo() {
  VersionInfo& v = info();
  v.strings.clear();
  v.loaded = false;
  StreamIO* stream = StreamIO_Open(u"/VERSION/1", u"RES_I");
  if (!stream) return 0;
  std::u16string text;
  char16_t unit;
  while (StreamIO_Read(stream, &unit, 2) == 2) text += unit;
  StreamIO_Close(stream);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    // A last line without a line feed still counts; start then moves past the end and the loop
    // stops.
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    size_t eq = line.find(u'=');
    // Only the first '=' splits, so "A=b=c" gives the name "A" and the value "b=c"; a line without
    // one is skipped.
    if (eq != std::u16string::npos) v.strings.push_back({line.substr(0, eq), line.substr(eq + 1)});
    start = end + 1;
  }
  v.loaded = true;
  return 1;
}

// The first match in file order wins when a name occurs twice, and out stays untouched when there
// is none.
int VersionDlg_queryString(const char16_t* name, std::u16string* out) {
  for (const auto& [key, value] : info().strings)
    if (name && U16_IEquals(key, name)) {
      *out = value;
      return 1;
    }
  return 0;
}

void VersionDlg_freeVersionInfo() {
  info().strings.clear();
  info().loaded = false;
}

VersionDialogText VersionDlg_fill() {
  VersionDialogText t;
  t.caption = Translation_get(kCaption);
  t.title = Ini(u"TITLE");
  t.version = Ini(u"VERSION");
  t.brand = Ini(u"BRAND");
  if (VersionDlg_loadVersionInfo()) {
    std::u16string text;
    if (VersionDlg_queryString(u"FileDescription", &text)) t.title = text;
    // These numbers stand when the record has no FileVersion: the line then reads 1.0.0.0.
    int parts[4] = {1, 0, 0, 0};
    if (VersionDlg_queryString(u"FileVersion", &text) && !ParseVersion(text, parts))
      DebugLog(u"! version: the record's FileVersion is not a.b.c.d\n");
    t.version = Fmt_String(u"Version : %d.%d.%d.%d (Build:%d)", parts[0], parts[1], parts[2], parts[3], VERSION_BUILD);
    if (VersionDlg_queryString(u"LegalCopyright", &text)) t.legal = text;
    VersionDlg_freeVersionInfo();
  } else {
    t.version = Fmt_String(u"Version : 1.0 (Build:%d)", VERSION_BUILD);
  }
  std::u16string link = Ini(u"BANNERLINK");
  t.banner = !WStr_IsBlank(link.c_str());
  return t;
}

void VersionDlg_openBannerLink(HWND owner) {
  std::u16string link = Ini(u"BANNERLINK");
  if (WStr_IsBlank(link.c_str())) return;
  std::u16string question = Fmt_String(kOpenPage, Ini(u"BRAND").c_str());
  if (Window_MessageBox(owner, question.c_str(), kConfirm, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Shell_OpenUrl starts the browser for http and https addresses only.
  if (info().open) info().open(link);
  else Shell_OpenUrl(link);
}

void VersionDlg_show(HWND owner) {
  VersionDialogText t = VersionDlg_fill();
  std::u16string text = t.title + u"\n" + t.version + u"\n" + t.brand;
  if (!t.legal.empty()) text += u"\n" + t.legal;
  std::vector<MessageBoxButton> buttons{{VERSION_OK, u"OK"}};
  // An empty brand would leave the button without a label, hence the fallback.
  if (t.banner) buttons.push_back({VERSION_BANNER, t.brand.empty() ? std::u16string(u"Web") : t.brand});
  // The original dialog stays open after the banner was clicked: the box comes back until OK.
  while (Window_MessageBoxButtons(owner, text.c_str(), t.caption.c_str(), MB_ICONINFORMATION, buttons, VERSION_OK,
                                  VERSION_OK) == VERSION_BANNER)
    VersionDlg_openBannerLink(owner);
}

void VersionDlg_setUrlOpenerForTests(bool (*open)(std::u16string_view url)) { info().open = open; }
