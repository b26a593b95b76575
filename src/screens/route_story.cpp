// The route and story screens. Sections: the story table; the shared frame of both screens; the
// route screen; the story screen and its entry animations.
#include "screens/route_story.h"

#include <cstring>
#include <string>

#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "effects/effects.h"
#include "format/csv.h"
#include "format/translation.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "screens/gallery_mode.h"
#include "screens/message_box.h"
#include "screens/screen_tween.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/svg_list.h"

namespace {

// Shows the route and story choices as modal screens that share one frame: register a class,
// create the screen, load its document, run the modal loop and close with an effect. The builders
// tie document elements to numbers, and the handlers pass their notifications on to the screen's
// command function. The story screen keeps its page, selection and hover in one shared state; the
// selected entry's picture pulses, while a hovered one is held steady. Its rows come from a table
// that must be loaded before the screen is built. Choosing an entry jumps to a scenario label.
constexpr int kDocument = 100;
constexpr int kList = 10000, kPage = 10001, kClose = 10002, kNext = 10003, kPrev = 10004;
// Story entry i uses two numbers: 10200 + i for its "_o" picture, shown on hover or selection, and
// 10300 + i for its "_n" picture, shown while the entry is open. The route screen uses the first
// range for its buttons.
constexpr int kFirst = 10200, kOpenFirst = 10300;
const char16_t* const kRouteKeys[] = {u"newgame", u"route1", u"route2", u"route3", u"route4"};
// Runs parallel to kRouteKeys and is not in plain order: "route2" stands at index 2 and stores 3,
// while "route3" stores 2.
const int kRouteValues[] = {0, 1, 3, 2, 4};
const char16_t* const kEntryKeys[] = {u"other01", u"other02", u"other03", u"other04", u"other05"};

const FrameLayerAccel kAccel[] = {{0, VK_PRIOR, kPrev},     {0, VK_NEXT, kNext}, {0, VK_NUMPAD0, kClose},
                                  {0, VK_ESCAPE, kClose},   {0, VK_BACK, kClose}, {0, 'E', kClose},
                                  {0, 'X', kClose}};

// selected and hovered count within the page, from 0 to perPage - 1, with -1 for none; the table
// row is that index plus perPage * page.
struct StoryState {
  uint32_t table = 0;  // CSV handle, kept for the process
  bool loaded = false;
  FrameLayer* document = nullptr;
  int perPage = 0;
  int pageCount = 0;
  int page = 0;
  int selected = -1;
  int hovered = -1;
};

StoryState& ss() {
  static StoryState s;  // main thread
  return s;
}

void LoadTable() {
  if (ss().loaded) return;
  // Set before the open, so a missing table is not looked for again on later calls.
  ss().loaded = true;
  std::u16string path;
  VarneSystem_findExtraFile(u"story.csv", &path);
  ss().table = CSV_Open(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// The frame both screens share

FrameLayer* Document(FrameLayer* screen) { return FrameLayer_GetItem(screen, kDocument); }

// An element inside the include "item", else by its plain id; false when neither exists.
bool Bind(FrameLayer* doc, const char16_t* id, int number, SVGUIHandler handler) {
  std::u16string inner = Fmt_String(u"item#%s", id);
  if (SVGLayer2_find(doc, inner.c_str())) return SVGLayer2_bind(doc, inner.c_str(), uint32_t(number), handler);
  return SVGLayer2_find(doc, id) && SVGLayer2_bind(doc, id, uint32_t(number), handler);
}

void BindCommon(FrameLayer* doc, SVGUIHandler handler) {
  for (const char16_t* id : {u"close_btn", u"exit_btn", u"back_btn"}) Bind(doc, id, kClose, handler);
  Bind(doc, u"prev_btn", kPrev, handler);
  Bind(doc, u"next_btn", kNext, handler);
  Bind(doc, u"page", kPage, handler);
}

void Register(const char16_t* name, int (*create)(FrameLayer*), intptr_t (*command)(FrameLayer*, int, WPARAM, LPARAM)) {
  if (FrameLayer_findClass(name)) return;
  FrameLayerClass cls{};
  // Copies the terminator too; the name and its terminator must fit cls.name.
  std::memcpy(cls.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  cls.onCreate = create;
  cls.onDestroy = [](FrameLayer*) {};
  cls.onCommand = command;
  cls.onShow = [](FrameLayer*, int) { return 1; };
  cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {};
  FrameLayer_registerClass(&cls);
}

FrameLayer* NewInstance(const char16_t* className, FrameLayer* parent, void (*build)(FrameLayer*)) {
  FrameLayer* host = VarneSystem_dialogLayer() ? VarneSystem_dialogLayer() : FrameLayer_getRoot();
  FrameLayer* screen = FrameLayer_create(className, 0, host);
  if (!screen) return nullptr;
  FrameLayer_SetFocus(screen);
  FrameLayer_pushModalDisabling(screen, parent);
  // The document has to exist before build runs, which finds it through its number kDocument.
  FrameLayer* doc = SVGLayer2_create(kDocument, screen);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  build(screen);
  FrameLayer_setAccelerators(screen, kAccel, int(sizeof kAccel / sizeof kAccel[0]));
  return screen;
}

// The screen is made visible between Effect_start and Effect_wait so that the transition covers
// the change. Input is enabled only afterwards, and the play call resumes the document that the
// builder left paused.
void ShowScreen(FrameLayer* screen) {
  Effect_start(u"<effect class='overlap' mask='center1' type='system' time='0.5'>");
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  FrameLayer_SetEnable(screen, 1);
  SVGLayer2_play(Document(screen));
}

int Run(FrameLayer* screen, LayerRef& focus) {
  SystemSound_PlaySystemBgm(u"title");
  int result = App_ModalLoop();
  RouteStory_close(screen);
  // The layer that had the focus may have been deleted during the loop, hence both checks before
  // it gets the focus back.
  if (focus.get() && !(focus.get()->flags & FL_DELETED)) FrameLayer_SetFocus(focus.get());
  return result;
}

// Close commands: the cancel sound and the end of the loop, or the interface sound of a
// notification. True when the command was one of them.
bool CloseCommand(int command, WPARAM wparam) {
  if (command != 2 && command != kClose) return false;
  if (wparam == 0) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
    App_EndModal(2);
  } else {
    VarneSystem_playUiSE(int(wparam));
  }
  return true;
}

int32_t RouteHandler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(RouteScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}
int32_t StoryHandler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(StoryScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

// ---------------------------------------------------------------------------------------------
// The route screen

int RouteCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setCamera(layer, 0);
  return 1;
}

void RouteBuild(FrameLayer* screen) {
  FrameLayer* doc = Document(screen);
  std::u16string path;
  VarneSystem_screenFileExists(u"route\\route.svg", &path);
  SVGLayer2_load(doc, path.c_str());
  for (int i = 0; i < 5; ++i) {
    if (!Bind(doc, Fmt_String(u"%s_chk", kRouteKeys[i]).c_str(), kFirst + i, RouteHandler)) break;
    SVGLayer2_animProps(doc, uint32_t(kFirst + i));
  }
  BindCommon(doc, RouteHandler);
  for (int i = 0; i < 5; ++i) SVGLayer2_setValue(doc, uint32_t(kFirst + i), 1);  // every route is open
  // Started and paused at once: the document waits for ShowScreen to play it after the transition.
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
}

// ---------------------------------------------------------------------------------------------
// The story screen


LayerAnimProps* EntryProps(int entry) { return SVGLayer2_getAnimProps(ss().document, uint32_t(kFirst + entry)); }

// Fades to half and back, and names itself as the completion callback of the second tween, so the
// pulse repeats until the alpha tweens are removed. The second tween waits 0.5, the length of the
// first, which makes a cycle of 1.0.
void PulseStep(SharedValueMap* target, ValueArray*) {
  auto* props = static_cast<LayerAnimProps*>(target);
  Screen_tween(props, {{u"alpha", 0.5f}}, 0.5f, u"easeInOutSine");
  Screen_tween(props, {{u"alpha", 1.0f}}, 0.5f, u"easeInOutSine", 0.5f, PulseStep);
}

void FadeInEntry(int e) { Screen_tween(EntryProps(e), {{u"alpha", 1.0f}}, 0.25f, u"easeOutSine", 0, PulseStep); }

void FadeOutEntry(int e) {
  LayerAnimProps* props = EntryProps(e);
  if (!props) return;
  // An entry that pulses would keep restarting its tweens, so they are removed before the fade to
  // 0.
  Tweener_removeProperty(props, u"alpha");
  Screen_tween(props, {{u"alpha", 0.0f}}, 0.25f, u"easeInOutSine");
}

void HoverIn(int e) {
  LayerAnimProps* props = EntryProps(e);
  if (!props) return;
  // The selected entry may be pulsing; the removal ends that, and the entry holds full alpha while
  // hovered.
  if (e == ss().selected) Tweener_removeProperty(props, u"alpha");
  Screen_tween(props, {{u"alpha", 1.0f}}, 0.25f);
}

void HoverOut(int e) {
  Screen_tween(EntryProps(e), {{u"alpha", 0.0f}}, 0.5f);
  if (e == ss().selected) FadeInEntry(e);
}

void Select(int a) {
  StoryState& s = ss();
  // A hovered entry is already shown by HoverIn, and HoverOut gives it the pulse later. With 1
  // selected and 2 hovered, selecting 2 starts no fade-in and fades out 1.
  if (a != s.hovered) FadeInEntry(a);
  // Selecting the selected entry again does not fade it out.
  if (s.selected != -1 && s.selected != s.hovered && s.selected != a) FadeOutEntry(s.selected);
  s.selected = a;
}

FrameLayer* ListLayer() { return SVGLayer2_getElementLayer(ss().document, kList); }

void FillList() {
  StoryState& s = ss();
  for (int i = 0; i < s.perPage; ++i) {
    int row = i + s.perPage * s.page;
    // The row check comes first because StoryTable_isAvailable accepts any row number when
    // everything is open. On page 1 with 5 entries, i = 2 means row 7; a table of 7 rows ends at
    // row 6, so that place is closed.
    bool open = row < StoryTable_rows() && StoryTable_isAvailable(row);
    SVGUIList_setItemFlags(ListLayer(), i, open ? 0 : 1);
    Screen_tween(SVGLayer2_getAnimProps(s.document, uint32_t(kOpenFirst + i)), {{u"alpha", open ? 1.0f : 0.0f}}, 0);
  }
  SVGLayer2_setText(s.document, kPage, Fmt_String(u"%d/%d", s.page + 1, s.pageCount).c_str());
  SVGUIList_selectFirstEnabled(ListLayer());
}

int StoryCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setCamera(layer, 6);
  return 1;
}

void StoryBuild(FrameLayer* screen) {
  StoryState& s = ss();
  FrameLayer* doc = Document(screen);
  s.document = doc;
  std::u16string path;
  VarneSystem_screenFileExists(u"story\\story.svg", &path);
  SVGLayer2_load(doc, path.c_str());
  Bind(doc, u"list", kList, StoryHandler);
  // Ends up as the number of entries bound before the first missing "_o" element; a missing "_n"
  // element does not end the count.
  s.perPage = 0;
  for (int i = 0; i < 5; ++i) {
    if (!Bind(doc, Fmt_String(u"%s_o", kEntryKeys[i]).c_str(), kFirst + i, StoryHandler)) break;
    Bind(doc, Fmt_String(u"%s_n", kEntryKeys[i]).c_str(), kOpenFirst + i, StoryHandler);
    SVGLayer2_animProps(doc, uint32_t(kOpenFirst + i));
    Screen_tween(SVGLayer2_animProps(doc, uint32_t(kFirst + i)), {{u"alpha", 0.0f}}, 0);
    ++s.perPage;
  }
  BindCommon(doc, StoryHandler);
  // Without entry pictures there is no page: nothing is listed.
  s.pageCount = s.perPage > 0 ? (StoryTable_rows() + s.perPage - 1) / s.perPage : 0;
  s.page = 0;
  FillList();
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
  // An index left from an earlier opening would make Select fade out an entry of this document.
  s.selected = -1;
  int first = -1;
  for (int i = 0; i < s.perPage && first < 0; ++i)
    if (i < StoryTable_rows() && StoryTable_isAvailable(i)) first = i;
  SVGLayer2_setListCursor(doc, kList, first);
  if (FrameLayer* list = ListLayer()) FrameLayer_SetFocus(list);
}

void RunStory(FrameLayer* screen, int row) {
  if (!StoryTable_isAvailable(row)) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return;
  }
  VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (current && current->parent) return;
  FrameLayer_SetEnable(screen, 0);
  // The screen is disabled during the jump. The lines below treat a return from it as a failure:
  // error sound, message, and the screen enabled again.
  StoryTable_run(row);
  VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
  MessageBox_show(screen, u"mb_yes", Translation_get(u"ストーリーの実行に失敗しました。"));
  FrameLayer_SetEnable(screen, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int StoryTable_load() {
  LoadTable();
  VarneSystem_setVar(u"route", 0);
  return 1;
}

int StoryTable_rows() { return CSV_GetCount(ss().table); }

// Column 1 names a variable, and the row is open once that variable is not 0. A missing or empty
// name counts as closed.
bool StoryTable_isOpen(int row) {
  const char16_t* name = CSV_RefString(ss().table, 1, row);
  return name && *name && VarneSystem_getVar(name) != 0;
}

bool StoryTable_isAvailable(int row) { return CGMode_isAllOpen() || StoryTable_isOpen(row); }

const char16_t* StoryTable_label(int row) {
  const char16_t* label = CSV_RefString(ss().table, 0, row);
  return label ? label : u"";
}

bool StoryTable_run(int row) { return Scenario_jumpToLabel(StoryTable_label(row)); }

FrameLayer* RouteScreen_show(FrameLayer* parent) {
  Register(u"korRoute", RouteCreate, RouteScreen_onCommand);
  FrameLayer* screen = NewInstance(u"korRoute", parent, RouteBuild);
  if (!screen) return nullptr;
  ShowScreen(screen);
  SVGLayer2_setFocus(Document(screen), kFirst);
  return screen;
}

FrameLayer* StoryScreen_show(FrameLayer* parent) {
  SceneMode_endReplay();
  // StoryBuild reads the row count while the screen is being made, so the table has to be there
  // first.
  LoadTable();
  Register(u"korStory", StoryCreate, StoryScreen_onCommand);
  FrameLayer* screen = NewInstance(u"korStory", parent, StoryBuild);
  if (!screen) return nullptr;
  ShowScreen(screen);
  return screen;
}

void RouteStory_close(FrameLayer* screen) {
  Effect_start(u"<effect class='overlap' mask='center2' type='system' time='0.5'>");
  FrameLayer_SetVisible(screen, 0);
  Effect_wait();
  // Has to happen before the pop deletes the layer. Closing a route screen leaves the pointer
  // alone when the story document does not lie within it.
  if (ss().document && FrameLayer_isWithin(ss().document, screen)) ss().document = nullptr;
  FrameLayer_popModal(screen);  // deletes the screen
}

int RouteScreen_open(FrameLayer* parent) {
  // Taken before the screen exists, because NewInstance moves the focus to it.
  LayerRef focus(FrameLayer_getFocus());
  FrameLayer* screen = RouteScreen_show(parent);
  return screen ? Run(screen, focus) : 2;
}

int StoryScreen_open(FrameLayer* parent) {
  LayerRef focus(FrameLayer_getFocus());
  FrameLayer* screen = StoryScreen_show(parent);
  return screen ? Run(screen, focus) : 2;
}

intptr_t RouteScreen_onCommand(FrameLayer*, int command, WPARAM wparam, LPARAM) {
  if (CloseCommand(command, wparam)) return 0;
  // Only a click (wparam 0) starts a route: command 10202 gives index 2, which stores 3 in
  // "route". The variables are set before the jump so that the scenario finds them.
  if (command >= kFirst && command < kFirst + 5 && wparam == 0) {
    VarneSystem_setGameInProgress(1);
    VarneSystem_setVar(u"route", kRouteValues[command - kFirst]);
    VarneSystem_setVar(u"f", 1);
    Scenario_jumpToLabel(u"varnescenario");  // a missing label leaves the screen open
  }
  return 0;
}

intptr_t StoryScreen_onCommand(FrameLayer* screen, int command, WPARAM wparam, LPARAM) {
  if (CloseCommand(command, wparam)) return 0;
  StoryState& s = ss();
  if (command != kList || !s.document) return 0;
  int cursor = SVGLayer2_getListCursor(s.document, kList);
  switch (int(wparam)) {
    case 1:
      VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
      if (cursor >= 0) Select(cursor);
      break;
    case 100: {
      int row = cursor + s.perPage * s.page;
      if (cursor >= 0 && StoryTable_isAvailable(row)) {
        RunStory(screen, row);
      } else {
        VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
      }
      break;
    }
    case 101: {
      // The old entry is left before the new one is entered, while s.hovered still names it;
      // Select relies on the value stored below.
      if (s.hovered != -1) HoverOut(s.hovered);
      int h = SVGLayer2_getListHover(s.document, kList);
      if (h != -1) {
        HoverIn(h);
        VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
      }
      s.hovered = h;
      break;
    }
    default:
      break;
  }
  return 0;
}

int StoryScreen_entriesPerPage() { return ss().perPage; }
int StoryScreen_pageCount() { return ss().pageCount; }
int StoryScreen_selected() { return ss().selected; }

void RouteStory_resetForTests() {
  // The handle is closed before the fresh state overwrites it; loaded returns to false, so the
  // next LoadTable opens the table again.
  if (ss().table) CSV_Close(ss().table);
  ss() = StoryState{};
}
