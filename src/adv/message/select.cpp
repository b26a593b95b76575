/*
 * Runs a choice from its list of entries to its result. Select_add collects the entries, and
 * Select_begin resets the cursor and opens a window whose page is an SVG generated with one
 * include per entry. Button notifications reach ChoiceWindow_onCommand, which moves the cursor; a
 * click also fades the page out, and the end of that fade calls Select_choose, which closes
 * everything and reports the entry's id. All of this shares one static SelectState. The entries
 * have to be added before Select_begin, because the page is built from them when the window opens.
 */
#include "adv/message/select.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/message/adv_frame.h"
#include "adv/message/message_window.h"
#include "adv/tag/tag_parser.h"
#include "anim/tweener.h"
#include "base/hooks.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font_list.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/screen_ids.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "svg/svg_float.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/svg_opener.h"
#include "system/config.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_data.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"

namespace {

constexpr int kPageLayer = 100, kWindowTimer = 1;
constexpr size_t kExpandedUnits = 255;
constexpr float kFadeSeconds = 0.5f;
// A saved list holds at most this many entries.
constexpr uint32_t kMaxSavedEntries = 4096;

// One choice. The id is the result reported when it is taken, text goes on the button, src names
// the included SVG without its extension, and a position that is not empty replaces the computed
// place.
struct SelectEntry {
  int32_t id = 0;
  std::u16string text, src, position;
};

struct SelectState {
  // When nonzero, Select_begin skips the await, the save point and both requests, and
  // Select_choose reports no result and resumes no context.
  int noWait = 0;
  int active = 0;
  std::vector<SelectEntry> entries;
  // An index into entries, not an entry id; -1 while nothing is chosen.
  int cursor = -1;
  bool taken = false;  // a choice was clicked: its window fades out and the cursor stays
  FrameLayer* window = nullptr;  // the "zelSelect" layer, null once destroyed
  int autoSaveRequest = 0;
  int snapshotRequest = 0;
  bool registered = false;
};

SelectState& sel() {
  static SelectState s;  // main thread
  return s;
}

// The window's class data: the page layer and the end of the fade-in.
struct SVGSelect {
  FrameLayer* page = nullptr;
  bool shown = false;
};

SVGSelect* selectOf(FrameLayer* layer) {
  return static_cast<SVGSelect*>(FrameLayer_classData(layer, u"zelSelect"));
}

// "$n" (n decimal digits, none meaning 0) replaced by string slot n; at most 255 units.
std::u16string expand(const char16_t* text) {
  // With slot 12 holding "Ann", "Hi $12!" becomes "Hi Ann!". The slot's text is copied as it is,
  // so a "$" inside it is not expanded again.
  std::u16string out;
  for (const char16_t* p = text; p && *p && out.size() < kExpandedUnits;) {
    if (*p != u'$') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    int n = 0;
    while (*p >= u'0' && *p <= u'9') {
      // The cap keeps a long run of digits from overflowing: the largest step is 1000000 * 10 + 9,
      // which fits an int.
      n = std::min(n * 10 + (*p - u'0'), 1000000);
      ++p;
    }
    const char16_t* slot = System_getSlotName(n);
    for (; slot && *slot && out.size() < kExpandedUnits; ++slot) out.push_back(*slot);
  }
  return out;
}

// An attribute value of the generated page: the parser reads "_xHHHH_" in values, so the quotes
// and the underscore are written in that form.
std::u16string escapeValue(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\'' || c == u'"' || c == u'_') {
      char16_t code[8];
      const char16_t* hex = u"0123456789ABCDEF";
      code[0] = u'_', code[1] = u'x';
      // Takes the four hex digits from the top down: an apostrophe, 0x0027, gives 0, 0, 2, 7 and
      // so "_x0027_". An underscore becomes "_x005F_", which keeps a literal "_x0041_" in the text
      // from being read as a code.
      for (int i = 0; i < 4; ++i) code[2 + i] = hex[(c >> (12 - 4 * i)) & 15];
      code[6] = u'_', code[7] = 0;
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string number(float value) {
  char16_t text[64];
  SVG_formatFloat(text, 64, value);
  return text;
}

// The window goes under the ADV frame when there is one, else directly under the game screen; null
// only when neither is found.
FrameLayer* windowParent() {
  FrameLayer* screen = System_GetScreen(SCREEN_GAME);
  FrameLayer* frame = FrameLayer_GetItem(screen, ADV_FRAME_ID);
  return frame ? frame : screen;
}

// Climbs from the layer that sent a notification to the choice window above it, or to null when
// there is none.
FrameLayer* windowOf(FrameLayer* layer) {
  while (layer && !selectOf(layer)) layer = layer->parent;
  return layer;
}

int32_t onChoice(FrameLayer* screen, int32_t id, int32_t code, intptr_t) {
  // While a window is open, a notification from a page under another one is dropped.
  if (windowOf(screen) != sel().window) return 0;
  ChoiceWindow_onCommand(id, code);
  return 0;
}

void onShown(SharedValueMap*, ValueArray*) {
  if (SVGSelect* w = selectOf(sel().window)) w->shown = true;
}

void onHidden(SharedValueMap*, ValueArray*) { Select_choose(); }

void tweenAlpha(FrameLayer* layer, float alpha, ValueCallback done) {
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return;
  TweenLock lock;
  ValueMap params;
  ValueMap_setNumber(&params, u"alpha", alpha);
  ValueMap_setNumber(&params, u"time", kFadeSeconds);
  ValueMap_setString(&params, u"transition", u"linear");
  if (done) ValueMap_setFunction(&params, u"onComplete", done);
  Tweener_addTween(props, &params);
}

int notShown(void* window) {
  SVGSelect* w = selectOf(static_cast<FrameLayer*>(window));
  return w && !w->shown && sel().window == window;
}

XmlDocument* loadDocument(const std::u16string& path) {
  XmlDocument* probe = XmlDocument_open(path.c_str());
  if (!probe) return nullptr;
  float w = 0, h = 0;
  // The file is opened only to learn the size of one item; the document returned is the generated
  // page. Entries with another src are spaced by this size too.
  SVGDocument_getSize(probe, &w, &h);
  XmlDocument_free(probe);
  const char16_t* face = FontList_getMessageFont();
  // A face name starting with "@" is the Windows form for vertical text, so the choices are then
  // laid out in columns.
  std::u16string page = Select_buildSvg(Select_count(), int(w), int(h), face && face[0] == u'@');
  return XmlDocument_parseText(page, path.c_str());
}

void build(FrameLayer* window, SVGSelect* w) {
  FrameLayer* page = SVGLayer2_create(kPageLayer, window);
  if (!page) return;
  // Stored before the document is looked for, so without select.svg the window still has a page,
  // only an empty one, and Select_openWindow treats it as usual.
  w->page = page;
  FrameLayer_SetEnable(page, 1);
  FrameLayer_setAlpha(page, 1);
  FrameLayer_SetVisible(page, 1);
  LayerAnim_props(page);
  std::u16string path;
  if (!VarneSystem_screenFileExists(u"select\\select.svg", &path)) return;
  XmlDocument* doc = loadDocument(path);
  if (!doc) return;
  SVGLayer2_setDocumentAsync(page, doc);
  // Element names count from 1 and entries from 0: entry 0 fills "select1#text" and
  // "select1#text_focus". The names must match the include ids written by Select_buildSvg, which
  // leaves the texts out of the page.
  for (int i = 1; i <= Select_count(); ++i) {
    std::u16string text = Select_getText(i - 1);
    for (const char16_t* name : {u"text", u"text_focus"}) {
      std::u16string ref = u"select" + Fmt_String(u"%d", i) + u"#" + name;
      if (XmlNode* element = SVGLayer2_find(page, ref.c_str())) {
        XmlNode_setText(element, text.c_str());
        SVGNode_setText(SVGNode_fromElement(element), text.c_str());
      }
    }
  }
  for (int i = 1; i <= Select_count(); ++i) {
    std::u16string ref = u"select" + Fmt_String(u"%d", i) + u"#button";
    // Entry 0 gets SELECT_FIRST_BUTTON itself, entry 1 the next id, and so on;
    // ChoiceWindow_onCommand subtracts the same base to get the index back.
    SVGLayer2_bind(page, ref.c_str(), uint32_t(SELECT_FIRST_BUTTON - 1 + i), onChoice);
  }
}

// ---- the window class ---------------------------------------------------------------------

int onCreate(FrameLayer* layer) {
  layer->data = new SVGSelect();
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setCamera(layer, 0);
  FrameLayer_setTimer(layer, kWindowTimer);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  delete selectOf(layer);
  layer->data = nullptr;
  // Select_closeWindow has already cleared the pointer by now; this covers a window deleted along
  // with its parent.
  if (sel().window == layer) sel().window = nullptr;
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  // The window follows the message window's hide amount: 0.25 gives alpha 0.75. The fades of
  // opening and choosing act on the page below it, so the two do not overwrite each other.
  if (timer->id == kWindowTimer) FrameLayer_setAlpha(layer, 1.0f - MessageWindow_getHideAmount());
}

void registerClass() {
  SelectState& s = sel();
  // The flag alone is not enough: the class is registered again when the class table no longer
  // knows its name.
  if (s.registered && FrameLayer_findClass(u"zelSelect")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"zelSelect", sizeof(u"zelSelect"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onTimer = onTimer;
  FrameLayer_registerClass(&cls);
  s.registered = true;
}

}  // namespace

void Select_init() { sel().entries.clear(); }

void Select_destroy() {
  Select_closeWindow();
  sel().entries.clear();
}

// Adds an entry and returns its index. Text starting with "<" is read as a tag whose attributes
// fill the entry; other text is stored as it stands, with no slots expanded. A tag that does not
// parse still adds an entry, with empty strings, so the later indexes keep their places.
int Select_add(int id, const char16_t* text) {
  SelectEntry entry;
  entry.id = id;
  if (text && text[0] == u'<') {
    // Slots are replaced before parsing, so they work in every attribute; the 255 unit limit
    // counts the whole tag, markup included.
    std::u16string expanded = expand(text);
    if (XmlNode* tag = TagParser_parse(expanded.c_str())) {
      entry.text = XmlNode_getAttr(tag, u"text");
      entry.src = XmlNode_getAttr(tag, u"src");
      entry.position = XmlNode_getAttr(tag, u"position");
      XmlNode_delete(tag);
    }
  } else {
    entry.text = text ? text : u"";
  }
  sel().entries.push_back(std::move(entry));
  return int(sel().entries.size()) - 1;
}

void Select_begin(int noWait) {
  QuickJump_step();
  // During a replay no window opens, and the entries and the rest of the state stay as they were.
  if (QuickJump_isReplaying()) return;
  SelectState& s = sel();
  s.noWait = noWait;
  s.active = 1;
  s.cursor = -1;
  s.taken = false;
  SceneSkip_stop();  // a fast-forward ends at the choice
  // The window's alpha is 1 minus this amount, so a message window left hidden would hide the
  // choices as well.
  MessageWindow_setHideAmount(0);
  if (!noWait) {
    System_Await();
    VarneSystem_setSavePoint(1);
    // Only noted here and carried out by Select_onFrame. They are set before the window opens
    // because that call can wait for the fade-in.
    s.autoSaveRequest = 1;
    s.snapshotRequest = 1;
  }
  Select_openWindow();
}

// Closes the window and drops the entries but leaves the cursor and noWait alone.
void Select_clear() {
  Select_closeWindow();
  SelectState& s = sel();
  s.active = 0;
  s.taken = false;
  s.entries.clear();
}

int Select_count() { return int(sel().entries.size()); }

namespace {
const SelectEntry* entryAt(int index) {
  SelectState& s = sel();
  return index >= 0 && size_t(index) < s.entries.size() ? &s.entries[size_t(index)] : nullptr;
}
}  // namespace

int Select_getId(int index) {
  const SelectEntry* e = entryAt(index);
  return e ? e->id : 0;
}

std::u16string Select_getText(int index) {
  const SelectEntry* e = entryAt(index);
  return e ? e->text : u"";
}

// An entry without a src uses "select", the same file that Select_buildSvg's item size is measured
// from.
std::u16string Select_getSrc(int index) {
  const SelectEntry* e = entryAt(index);
  return e && !e->src.empty() ? e->src : u"select";
}

std::u16string Select_getPosition(int index) {
  const SelectEntry* e = entryAt(index);
  return e ? e->position : u"";
}

int Select_getCursor() { return sel().cursor; }
void Select_setCursorIndex(int index) { sel().cursor = index; }
bool Select_isActive() { return sel().active != 0; }

void Select_moveCursor(int direction) {
  SelectState& s = sel();
  int count = Select_count();
  // Once a choice is clicked the cursor must stay, since Select_choose reads it only after the
  // fade-out.
  if (count <= 0 || s.taken) return;
  // With no valid cursor, forward starts at the first entry and backward at the last. Otherwise it
  // wraps: of 3 entries, forward from 2 gives (2 + 1) % 3 = 0 and backward from 0 gives (0 + 3 -
  // 1) % 3 = 2.
  if (s.cursor < 0 || s.cursor >= count) s.cursor = direction >= 0 ? 0 : count - 1;
  else s.cursor = direction >= 0 ? (s.cursor + 1) % count : (s.cursor + count - 1) % count;
  Select_setCursor(s.cursor);
}

// Moves the button focus only, and only while the page takes input. The stored cursor is written
// by the focus notification or by Select_setCursorIndex.
void Select_setCursor(int index) {
  SVGSelect* w = selectOf(sel().window);
  if (!w || index < 0 || !w->page) return;
  if (FrameLayer_isInputEnabled(w->page)) SVGLayer2_setFocus(w->page, uint32_t(SELECT_FIRST_BUTTON + index));
}

void Select_choose() {
  SelectState& s = sel();
  // Read before Select_clear empties the entries, after which every index would give 0. A cursor
  // of -1 also gives 0.
  int id = Select_getId(s.cursor);
  VarneSystem_setSavePoint(0);
  int noWait = s.noWait;
  PrevSelect_push();
  Select_clear();
  if (!noWait) {
    VarneSystem_setResult(id);
    VarneSystem_resumeContext();
  }
  s.noWait = 0;
}

void Select_requestAutoSave() { sel().autoSaveRequest = 1; }

void Select_onFrame() {
  SelectState& s = sel();
  if (s.autoSaveRequest) {
    // Cleared before the saving, so a request made meanwhile is kept for the next frame.
    s.autoSaveRequest = 0;
    // The save point is raised just for these saves and then put back. After Select_begin it is
    // already set; a bare Select_requestAutoSave may find it off.
    bool wasSet = VarneSystem_isSavePoint();
    if (!wasSet) VarneSystem_setSavePoint(1);
    SaveData_quickSave();
    VarneSystem_autoSave();
    VarneSystem_setSavePoint(wasSet ? 1 : 0);
    System_configChanged(0);
  }
  if (s.snapshotRequest) PrevSelect_capture();
  s.snapshotRequest = 0;
}

void Select_openWindow() {
  SelectState& s = sel();
  Select_closeWindow();
  FrameLayer* parent = windowParent();
  if (!parent) return;  // no game screen to show it on
  registerClass();
  FrameLayer* window = FrameLayer_create(u"zelSelect", SELECT_WINDOW_ID, parent);
  SVGSelect* w = selectOf(window);
  if (!w) return;
  s.window = window;  // kept by the tree; forgotten when the window is destroyed
  build(window, w);
  FrameLayer_SetVisible(window, 1);
  if (w->page) {
    w->shown = false;
    // build left the page at full opacity; the fade-in has to start from 0.
    if (LayerAnimProps* props = LayerAnim_props(w->page)) ValueMap_setNumber(props, u"alpha", 0);
    tweenAlpha(w->page, 1, onShown);
    SVGLayer2_pause(w->page);
    SVGLayer2_play(w->page);
    App_waitWhile(notShown, window);
  }
  // The wait may have seen this window closed or replaced, so it takes input only if it is still
  // the current one.
  if (sel().window == window) FrameLayer_SetEnable(window, 1);
}

void Select_closeWindow() {
  SelectState& s = sel();
  FrameLayer* window = s.window;
  // Forgotten before it is deleted, so nothing that runs during the deletion finds it as the
  // current window.
  s.window = nullptr;
  if (!window) return;
  // A fade still running would otherwise complete after the page is gone, and the end of a
  // fade-out would call Select_choose.
  if (SVGSelect* w = selectOf(window); w && w->page) Tweener_removeAll(LayerAnim_props(w->page));
  FrameLayer_delete(window);
}

FrameLayer* Select_window() { return sel().window; }

void ChoiceWindow_onCommand(int id, int code) {
  // Every entry gets a button, but notifications from those past SELECT_MAX_TAKEN are ignored
  // here, so such an entry cannot be taken by a click.
  if (id < SELECT_FIRST_BUTTON || id >= SELECT_FIRST_BUTTON + SELECT_MAX_TAKEN) return;
  SelectState& s = sel();
  if (code == BUTTON3D_NOTIFY_CLICK) {
    VarneSystem_playUiSE(0);
    s.cursor = id - SELECT_FIRST_BUTTON;
    s.taken = true;
    FrameLayer* window = s.window;
    SVGSelect* w = selectOf(window);
    // The choice is completed by onHidden when the fade ends; without a page there is nothing to
    // fade, so it is completed at once.
    if (w && w->page) tweenAlpha(w->page, 0, onHidden);
    else Select_choose();
    // Input goes off so that a second click cannot change the choice during the fade. The pointer
    // is read again because Select_choose may just have closed the window.
    if (sel().window) FrameLayer_SetEnable(sel().window, 0);
  } else if (code == BUTTON3D_NOTIFY_FOCUS_GAINED) {
    s.cursor = id - SELECT_FIRST_BUTTON;
    VarneSystem_playUiSE(1);
  } else {
    VarneSystem_playUiSE(code);
  }
}

std::u16string Select_buildSvg(int count, int width, int height, bool vertical) {
  int screenW = 0, screenH = 0;
  Screen_getLogicalSize(&screenW, &screenH);
  std::u16string out = u"<svg width='" + Fmt_String(u"%d", screenW) + u"' height='" +
                       Fmt_String(u"%d", screenH) + u"'>\n";
  // A setting of 80 becomes 0.8 and is handed to each included file as its opacity parameter.
  std::u16string opacity = number(float(Config_getMessageOpacity()) / 100.0f);
  for (int g = 0; g < count; ++g) {
    float x = 0, y = 0;
    if (vertical) {
      // Columns run from right to left, centered as a block. On a screen 1280 wide, 3 items of
      // width 100 give x0 = 490 and x = 690, 590 and 490 for entries 0, 1 and 2.
      float x0 = (float(screenW) - float(count) * float(width)) / 2;
      x = x0 + float(count) * float(width) - float(g + 1) * float(width);
      y = (float(screenH) - float(height)) / 2;
    } else {
      x = (float(screenW) - float(width)) / 2;
      // The rows end at y = 400 while they fit above it: 3 items of height 100 start at 100 and
      // stand at 100, 200 and 300. For 5 of them 400 - 500 is negative, so they start at 0 and run
      // past 400.
      float y0 = std::max(0.0f, 400.0f - float(count) * float(height));
      y = y0 + float(g) * float(height);
    }
    out += u"\t<ui:include id='select" + Fmt_String(u"%d", g + 1) + u"' ";
    std::u16string position = Select_getPosition(g);
    if (position.empty()) out += u"transform='translate(" + number(x) + u"," + number(y) + u")' ";
    else out += u"transform='translate(" + escapeValue(position) + u")' ";
    out += u"xlink:href='./" + escapeValue(Select_getSrc(g) + u".svg") + u"?opacity=" + opacity + u"'/>\n";
  }
  out += u"</svg>\n";
  return out;
}

// Writes the active flag, the cursor, the count and then the entries, an order Select_load depends
// on. A cursor of -1 is stored as 0xFFFFFFFF. The window, noWait and the clicked state are not
// part of the record.
void Select_save(StreamIO* stream) {
  SelectState& s = sel();
  StreamBinSink sink(stream);
  Bin_WriteU32(&sink, uint32_t(s.active));
  Bin_WriteU32(&sink, uint32_t(s.cursor));
  Bin_WriteU32(&sink, uint32_t(s.entries.size()));
  for (const SelectEntry& e : s.entries) {
    Bin_WriteU32(&sink, uint32_t(e.id));
    LpStr_Write(&sink, e.text);
    LpStr_Write(&sink, e.src);
    LpStr_Write(&sink, e.position);
  }
}

bool Select_load(StreamIO* stream) {
  SelectState& s = sel();
  // Comes first, so a load that fails leaves the choice inactive, without entries and without a
  // window. A successful load restores the data only and opens no window.
  Select_clear();
  StreamBinSource source(stream);
  uint32_t active = 0, cursor = 0, count = 0;
  if (!Bin_ReadU32(&source, &active) || !Bin_ReadU32(&source, &cursor) || !Bin_ReadU32(&source, &count)) return false;
  // An entry takes at least 16 bytes: its id and three string lengths of 4 bytes each. A count of
  // 100 with fewer than 1600 bytes left is thus refused before anything is allocated. A negative
  // remainder skips this test, and only the entry limit applies.
  constexpr int64_t kSmallestEntry = 4 + 3 * 4;
  int64_t left = source.Remaining();
  if (count > kMaxSavedEntries || (left >= 0 && int64_t(count) * kSmallestEntry > left)) return false;
  // Filled apart from the state, so a record that breaks off halfway leaves no partial list
  // behind.
  std::vector<SelectEntry> entries(count);
  for (SelectEntry& e : entries) {
    uint32_t id = 0;
    if (!Bin_ReadU32(&source, &id) || !LpStr_Read(&source, &e.text) || !LpStr_Read(&source, &e.src) ||
        !LpStr_Read(&source, &e.position))
      return false;
    e.id = int32_t(id);
  }
  s.entries = std::move(entries);
  s.active = active ? 1 : 0;
  int c = int32_t(cursor);
  // The stored index is accepted only if it names a loaded entry: with 2 entries, 5 becomes -1,
  // and so does 0xFFFFFFFF, which reads back as -1.
  s.cursor = c >= 0 && c < int(s.entries.size()) ? c : -1;
  return true;
}

void Select_resetForTests() {
  SelectState& s = sel();
  s.window = nullptr;  // the tree went with the last test
  s.entries.clear();
  s.active = s.noWait = 0;
  s.cursor = -1;
  s.taken = false;
  s.autoSaveRequest = s.snapshotRequest = 0;
  s.registered = false;
}
