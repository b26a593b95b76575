// The font list, the selection and the system fonts.
#include "resource/font_list.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/wstr.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/font.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "stream/archive.h"

namespace {

constexpr int kSystemFontNameMax = 31;  // units of "SystemFont"
constexpr int kFontKeyMax = 63;         // units of a "FONTnn" value
constexpr int kFontKeys = 99;

// The face carries its form in the first unit: '@' marks the vertical entry, and the horizontal
// one is a separate entry found by name.
struct Entry {
  std::u16string face;
  bool systemFont;  // an installed face drawn by the GDI stand-in
};

// Two kinds of number live here. A slot indexes selectable, and the value found there indexes
// entries. selection and systemSelection are slots, while currentIndex is already a list index.
// Removing or reordering entries therefore invalidates selectable until FontList_setup rebuilds
// it. The lock is recursive because locked functions call one another, as FontList_addFile does
// with FontList_find.
struct FontListState {
  std::recursive_mutex lock;
  std::vector<Entry> entries;
  std::vector<int> selectable;  // list indices of horizontal faces that have their '@' form
  int selection = 0;
  int currentIndex = 0;
  int systemSelection = -1;
  std::vector<std::u16string> systemNames;  // FONT01.. in order
};

FontListState& list() {
  static FontListState s;
  return s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Tests what follows the last dot, whereas FontList_addFile cuts at the first, so "a.b.otf" passes
// here and is listed as "a".
bool hasOtfExtension(std::u16string_view name) {
  size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && U16_IEquals(name.substr(dot + 1), u"otf");
}

void addArchiveFaces() {
  DataFindData found;
  DataFindHandle* h = DataArchives_findFirst(u".\\data\\font", &found);
  if (!h) return;
  do {
    if (!(found.attributes & kFindAttrDirectory) && hasOtfExtension(found.fileName))
      FontList_addFile(found.fileName.c_str());
  } while (DataArchives_findNext(h, &found));
  DataArchives_findClose(h);
}

void addDiskFaces() {
  std::filesystem::path folder;
  if (!PathResolver_Resolve(u".\\data\\font", PathAccess::Read, &folder)) return;
  std::error_code ec;
  std::vector<std::u16string> names;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    std::u16string name = Text_FromUtf8(item.path().filename().string());
    if (!item.is_directory(ec) && hasOtfExtension(name)) names.push_back(name);
  }
  // FindFirstFile's order is the file system's; sorting makes the list the same on every disk.
  std::sort(names.begin(), names.end());
  // The archive faces are already listed, so a disk file of the same name adds nothing.
  for (const std::u16string& name : names) FontList_addFile(name.c_str());
}

// Goes straight to FontList_add without a duplicate check. An installed family that shares its
// name with a game file lands behind it, and FontList_find, which returns the first match, keeps
// resolving to the game file.
void addInstalledFamily(void*, const LOGFONTW* font, int fontType) {
  if (fontType != TRUETYPE_FONTTYPE) return;
  // The count before the addition equals the index the face is about to get.
  DebugLog(u"FONT(%d): %s\n", FontList_count(), font->lfFaceName);
  FontList_add(font->lfFaceName, 1);
}

std::u16string readIni(FontIniReader reader, const char16_t* key, const char16_t* def, int maxUnits) {
  std::vector<char16_t> out(size_t(maxUnits) + 1, 0);
  if (reader)
    reader(u"SYSTEM", key, def, out.data(), maxUnits + 1);
  else
    WStr_CopyBounded(out.data(), maxUnits + 1, def);
  // The buffer is one unit longer than the limit (32 for a limit of 31), so clearing the last unit
  // ends the string even when the reader filled the whole buffer.
  out.back() = 0;
  return out.data();
}

bool isVerticalText() {
  ResourceHooks hooks = Resource_getHooks();
  return Hook_call(hooks, &ResourceHooks::isVerticalText);
}

// The pointer leads into the entry's own string and holds until entries changes, since an addition
// may move the strings. Index -1, the "not found" value used throughout, gives "", so callers can
// pass lookup results on unchecked.
const char16_t* faceOrEmpty(int index) {
  FontListState& s = list();
  return index >= 0 && index < int(s.entries.size()) ? s.entries[size_t(index)].face.c_str() : u"";
}

}  // namespace

// ---- the list -----------------------------------------------------------------------------------

void FontList_create() {
  DebugLog(u"FontList: create\r\n");
  {
    Guard g(list().lock);
    list().entries.clear();
  }
  // The order decides which face wins a shared name: archive, then disk, then installed.
  addArchiveFaces();
  addDiskFaces();
  // Installed families are added as the stand-in reports them, '@' forms included.
  Gdi_enumFontFamilies(SHIFTJIS_CHARSET, addInstalledFamily, nullptr);
}

// Works from the '@' entries back to their horizontal partners: with "A", "@A", "@B" listed, "@A"
// makes index 0 selectable and "@B" adds nothing. Faces added after this call stay unselectable
// until it runs again.
void FontList_setup(FontIniReader reader) {
  FontListState& s = list();
  {
    Guard g(s.lock);
    s.selectable.clear();
    for (const Entry& e : s.entries)
      if (e.face.size() > 1 && e.face[0] == u'@') {
        int horizontal = FontList_find(e.face.c_str() + 1);
        if (horizontal >= 0) s.selectable.push_back(horizontal);
      }
  }
  // The reader is a callback, so it runs between the two locked sections and not under the list
  // lock.
  std::u16string system = readIni(reader, u"SystemFont", Gdi_defaultFaceName(), kSystemFontNameMax);
  Guard g(s.lock);
  s.systemSelection = FontList_findSelectable(system.c_str());
}

// Indices left in selectable then point past the end, which faceOrEmpty answers with "".
void FontList_free() {
  Guard g(list().lock);
  list().entries.clear();
}

void FontList_freeSelection() {
  FontListState& s = list();
  Guard g(s.lock);
  s.selectable.clear();
  s.systemNames.clear();
}

int FontList_add(const char16_t* face, int systemFont) {
  FontListState& s = list();
  Guard g(s.lock);
  s.entries.push_back({face ? face : u"", systemFont != 0});
  return int(s.entries.size()) - 1;
}

void FontList_addFile(const char16_t* name) {
  if (WStr_IsBlank(name)) return;
  std::u16string base = name;
  // Without a dot, find gives npos, the largest size_t, and min falls back to the full length, so
  // "gothic" stays whole while "gothic.v2.otf" becomes "gothic".
  base.resize(std::min(base.find(u'.'), base.size()));
  std::u16string vertical = u"@" + base;
  // Held over the check and both additions, so the two forms get neighbouring indices and two
  // callers cannot both add the pair.
  Guard g(list().lock);
  if (FontList_find(vertical.c_str()) >= 0) return;
  FontList_add(base.c_str(), 0);
  FontList_add(vertical.c_str(), 0);
}

int FontList_find(const char16_t* face) {
  if (!face) return -1;
  FontListState& s = list();
  Guard g(s.lock);
  for (size_t i = 0; i < s.entries.size(); i++)
    if (U16_ICmp(s.entries[i].face.c_str(), face) == 0) return int(i);
  return -1;
}

int FontList_count() {
  Guard g(list().lock);
  return int(list().entries.size());
}

const char16_t* FontList_faceName(int index) {
  Guard g(list().lock);
  return faceOrEmpty(index);
}

int FontList_isSystemFont(int index) {
  FontListState& s = list();
  Guard g(s.lock);
  return index >= 0 && index < int(s.entries.size()) && s.entries[size_t(index)].systemFont ? 1 : 0;
}

int FontList_isVertical(int index) {
  Guard g(list().lock);
  // currentIndex may itself be -1 after selecting a bad slot; the face is then "" and its
  // terminator compares unequal to '@', giving 0.
  if (index == -1) index = list().currentIndex;
  return faceOrEmpty(index)[0] == u'@' ? 1 : 0;
}

VX_FONT* FontList_createFont(int index, int size) {
  std::u16string face;
  {
    Guard g(list().lock);
    if (index == -1) index = list().currentIndex;
    // Copied under the lock, so Font_create runs without it and does not depend on the entry
    // staying in place.
    face = faceOrEmpty(index);
  }
  return Font_create(size, face.c_str());
}

int FontList_textExtent(const char16_t* text, int count, int index, int size, SIZE* out) {
  VX_FONT* font = FontList_createFont(index, size);
  VX_DC* context = FontDC_create(font);
  // A font that could not be created also ends here, because FontDC_create returns null for it and
  // Font_release ignores null.
  if (!context) {
    Font_release(font);
    return 0;
  }
  FontDC_selectFont(context, font);
  // The reference count goes 1 at creation, 2 after the selection, 1 here, and 0 in
  // FontDC_destroy, which frees the font. Releasing before the selection would destroy it too
  // early.
  Font_release(font);
  int ok = FontDC_textExtent(context, text, count, out);
  FontDC_destroy(context);
  return ok;
}

// ---- selection ----------------------------------------------------------------------------------

int FontList_selectionCount() {
  Guard g(list().lock);
  return int(list().selectable.size());
}

int FontList_selectionItem(int slot) {
  FontListState& s = list();
  Guard g(s.lock);
  return slot >= 0 && slot < int(s.selectable.size()) ? s.selectable[size_t(slot)] : -1;
}

int FontList_findSelectable(const char16_t* face) {
  if (!face) return -1;
  FontListState& s = list();
  Guard g(s.lock);
  for (size_t i = 0; i < s.selectable.size(); i++)
    if (U16_ICmp(faceOrEmpty(s.selectable[i]), face) == 0) return int(i);
  return -1;
}

// The slot is stored as given, even when out of range; currentIndex then becomes -1 and the
// current face reads as "".
void FontList_select(int slot) {
  FontListState& s = list();
  Guard g(s.lock);
  s.selection = slot;
  s.currentIndex = FontList_selectionItem(slot);
}

int FontList_getSelection() {
  Guard g(list().lock);
  return list().selection;
}

int FontList_getCurrentIndex() {
  Guard g(list().lock);
  return list().currentIndex;
}

const char16_t* FontList_getCurrentFont() {
  Guard g(list().lock);
  return faceOrEmpty(list().currentIndex);
}

// With "A" at index 0, "@A" at 1 and slot 0 holding 0, the result is 0 for horizontal and 1 for
// vertical. The '@' form is looked up by name, so it need not be the next entry.
int FontList_variantIndex(int slot, int vertical) {
  Guard g(list().lock);
  int index = FontList_selectionItem(slot);
  if (index < 0) return -1;
  if (!vertical) return index;
  std::u16string face = u"@" + std::u16string(faceOrEmpty(index));
  return FontList_find(face.c_str());
}

int FontList_currentVariant() { return FontList_variantIndex(FontList_getSelection(), isVerticalText() ? 1 : 0); }

const char16_t* FontList_getMessageFont() {
  // Resolved before locking, so the text-direction hook is not called under the list lock.
  int index = FontList_currentVariant();
  Guard g(list().lock);
  return faceOrEmpty(index);
}

const char16_t* FontList_variantFace(int vertical) {
  Guard g(list().lock);
  return faceOrEmpty(FontList_variantIndex(list().selection, vertical));
}

int FontList_systemVariant() {
  Guard g(list().lock);
  return FontList_variantIndex(list().systemSelection, 0);
}

const char16_t* FontList_getSystemFont() {
  Guard g(list().lock);
  return faceOrEmpty(FontList_systemVariant());
}

// ---- system fonts -------------------------------------------------------------------------------

void SystemFont_init(FontIniReader reader) { SystemFont_loadAll(reader); }

// Must run after FontList_create, which empties the entries, and before FontList_setup, which
// makes the added faces selectable. Ids match the key numbers only if systemNames starts empty, as
// names are appended.
void SystemFont_loadAll(FontIniReader reader) {
  for (int n = 1; n <= kFontKeys; n++) {
    std::u16string key = Fmt_String(u"FONT%02d", n);
    std::u16string value = readIni(reader, key.c_str(), u"", kFontKeyMax);
    // A gap ends the list: with FONT01 and FONT03 set but FONT02 blank, FONT01 alone is loaded.
    // This keeps name n at position n - 1.
    if (WStr_IsBlank(value.c_str())) break;
    {
      Guard g(list().lock);
      list().systemNames.push_back(value);
    }
    FontList_addFile(value.c_str());
    RichString_setFace(n, value.c_str());
  }
}

void SystemFont_use(int id) { SystemFont_select(id); }

void SystemFont_select(int id) {
  std::u16string name;
  {
    FontListState& s = list();
    Guard g(s.lock);
    // A bad id leaves the present selection as it was. A valid id whose face is not selectable
    // does change it, to slot -1.
    if (id < 1 || id > int(s.systemNames.size())) {
      DebugLog(u"Font ID error: %d\r\n", id);
      return;
    }
    name = s.systemNames[size_t(id - 1)];
  }
  FontList_select(FontList_findSelectable(name.c_str()));
}

int SystemFont_count() {
  Guard g(list().lock);
  return int(list().systemNames.size());
}

const char16_t* SystemFont_name(int id) {
  FontListState& s = list();
  Guard g(s.lock);
  return id >= 1 && id <= int(s.systemNames.size()) ? s.systemNames[size_t(id - 1)].c_str() : u"";
}

void FontList_resetForTests() {
  FontListState& s = list();
  Guard g(s.lock);
  s.entries.clear();
  s.selectable.clear();
  s.systemNames.clear();
  s.selection = 0;
  s.currentIndex = 0;
  s.systemSelection = -1;
}
