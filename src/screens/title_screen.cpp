// The title screen and the in-game menu. Sections: the title (bindings, entrances, commands,
// scenario starts, the movie background); the menu (button records, fades, commands).
#include "screens/title_screen.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "adv/flow/adv_command.h"
#include "adv/message/adv_overlays.h"
#include "adv/tag/scenario_tag.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "effects/effects.h"
#include "format/translation.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "platform/format.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/named_layer.h"
#include "screens/another_story.h"
#include "screens/extra_screen.h"
#include "screens/gallery_mode.h"
#include "screens/message_box.h"
#include "screens/route_story.h"
#include "screens/screen_bind.h"
#include "shell/app.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/transform.h"
#include "adv/save/quick_jump.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"

namespace {

// The child id of the document layer, used under the title layer and the menu layer alike to find
// the document again in a cached layer.
constexpr int kDocument = 100;
// 22 numbers, one for each name in kEntries. kBackToTitle lies just past the range, so it skips
// the code filter applied to entries.
constexpr int kFirstEntry = 10100, kLastEntry = 10121, kBackToTitle = 10122;
// The position gives the number: "end" at 6 is 10106, "story1" at 14 is 10114. Inserting a name in
// the middle would shift the numbers that TitleScreen_onCommand and TitleScreen_openExtra spell
// out.
const char16_t* const kEntries[] = {u"prologue", u"newgame", u"load",   u"config", u"extra",    u"as",
                                    u"end",      u"story",   u"cg",     u"movie",  u"music",    u"scene",
                                    u"return",   u"profil",  u"story1", u"story2", u"story3",   u"story4",
                                    u"story5",   u"greeting", u"after", u"award"};
// Other element names for entry numbers, such as "sound_btn" for the 10110 of "music" and
// "exit_btn" for the 10106 of "end", plus the three menu groups. The groups' numbers lie below
// kFirstEntry, so they do not reach the entry switch.
const struct {
  const char16_t* path;
  int number;
} kMoreBindings[] = {{u"menu#sound_btn", 10110},    {u"menu#main_menu", 10020},   {u"menu#sub_menu", 10021},
                     {u"menu#story_menu", 10022},   {u"menu#prologue_btn", 10100}, {u"menu#greeting_btn", 10119},
                     {u"menu#start_btn", 10101},    {u"menu#exit_btn", 10106}};

// `logoShown` outlives a single showing of the title: the logo entrance runs once, and later plain
// entrances go straight to the title. `movieCounter` picks the next background movie.
struct TitleState {
  FrameLayer* document = nullptr;
  int32_t logoShown = 0;
  int32_t movieCounter = 0;
  bool registered = false;
};

TitleState& ts() {
  static TitleState s;  // main thread
  return s;
}

// Fits the document's handler signature to the layer command. The code passes through uint32_t and
// is narrowed back to int there, so a negative code arrives unchanged.
int32_t TitleHandler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(TitleScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

bool BindPath(FrameLayer* doc, const char16_t* path, int number, SVGUIHandler handler) {
  return ScreenBind_path(doc, path, uint32_t(number), handler);
}

// A path that cannot be bound is skipped, so a document need not hold every listed button. The
// element's layer takes the binding number as its id, so both agree.
void TitleBind(FrameLayer* doc, const char16_t* path, int number) {
  if (!BindPath(doc, path, number, TitleHandler)) return;
  if (FrameLayer* element = SVGLayer2_getElementLayer(doc, uint32_t(number))) {
    SVGLayer2_getAnimProps(doc, uint32_t(number));
    element->id = number;
  }
}

// The document is stored first because the command handler reaches it through the state, not
// through an argument. The two submenus are hidden last, since hiding goes by the numbers bound
// above.
void TitleBindMenu(FrameLayer* doc) {
  ts().document = doc;
  for (int i = 0; i <= kLastEntry - kFirstEntry; ++i)
    TitleBind(doc, Fmt_String(u"menu#%s_btn", kEntries[i]).c_str(), kFirstEntry + i);
  for (const auto& b : kMoreBindings) TitleBind(doc, b.path, b.number);
  SVGLayer2_SetUIShow(doc, 10021, 0);
  SVGLayer2_SetUIShow(doc, 10022, 0);
}

// Runs only when the title layer is first created. Loading must come before binding, which looks
// elements up in the loaded document, and the document is made visible once it is bound and
// playing.
void TitleBuild(FrameLayer* layer) {
  FrameLayer_setCamera(layer, 0);
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  SVGLayer2_reset(doc);
  std::u16string path;
  VarneSystem_screenFileExists(u"title\\title.svg", &path);
  SVGLayer2_load(doc, path.c_str());
  TitleBindMenu(doc);
  SVGLayer2_play(doc);
  FrameLayer_SetVisible(doc, 1);
}

// Looks for the class itself as well as the flag, because TitleScreen_resetForTests clears the
// flag while the class stays registered.
void TitleRegister() {
  if (ts().registered || FrameLayer_findClass(u"zelTitle")) {
    ts().registered = true;
    return;
  }
  ts().registered = true;
  FrameLayerClass cls{};
  // The size of the literal includes its terminator, so the copied name is complete.
  std::memcpy(cls.name, u"zelTitle", sizeof(u"zelTitle"));
  cls.onCreate = [](FrameLayer*) { return 1; };
  cls.onDestroy = [](FrameLayer*) {};
  cls.onEvent = [](FrameLayer*, int, intptr_t, void*) {};
  cls.onCommand = TitleScreen_onCommand;
  cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {};
  FrameLayer_registerClass(&cls);
}

// Call this before changing what is visible, as its callers do. Where the next step must come
// after the overlay, they follow with Effect_wait.
void Transition(const char16_t* mask, const char16_t* time) {
  Effect_start(Fmt_String(u"<effect class='overlap' mask='%s' time='%s'>", mask, time).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The title

FrameLayer* TitleScreen_document() { return ts().document; }

// Prepares the title, makes it modal and chooses its entrance, but does not run the modal loop. A
// caller that gets a layer must hand it to TitleScreen_close; null means the layer could not be
// created.
FrameLayer* TitleScreen_show(FrameLayer* parent) {
  TitleState& s = ts();
  CGMode_markSeen(u"mv_101");
  StoryTable_load();
  QuickJump_clear();
  // A fast-forward still running (to the next scene, or to a next choice that never came) ends
  // here, whichever it was: the title neither skips nor stays behind the overlay.
  if (SceneSkip_isActive()) {
    SceneSkip_clearSceneSkip();  // also "s_sceneskip"
    SceneSkip_end();
    NowLoading_end();
  }
  FrameLayer* host = parent ? parent : VarneSystem_dialogLayer();
  if (!host) host = FrameLayer_getRoot();
  TitleRegister();
  // An attached layer was built on an earlier showing and keeps its document and bindings, so it
  // is only sent back to its start. A new one is registered by name for next time and built from
  // the file.
  FrameLayer* title = NamedLayer_attach(u"zelTitle", host);
  if (title) {
    s.document = FrameLayer_GetItem(title, kDocument);
    SVGLayer2_callScript(s.document, u"onLoad");
    SVGLayer2_seek(s.document, 0);
    SVGLayer2_play(s.document);
  } else {
    title = FrameLayer_create(u"zelTitle", 0, host);
    if (!title) return nullptr;
    NamedLayer_register(u"zelTitle", title, nullptr);
    TitleBuild(title);
  }
  FrameLayer_pushModal(title);
  FrameLayer_SetFocus(title);
  // Coming back from the other story is tested first and uses no overlay. Coming back from a scene
  // replay ends the replay before the title is shown. Each runs its own restore script instead of
  // the logo or title entrance.
  if (AnotherStory_isActive()) {
    FrameLayer_SetVisible(title, 1);
    SVGLayer2_callScript(s.document, u"restoreAS");
  } else if (SceneMode_isReplaying()) {
    SceneMode_endReplay();
    Transition(u"center1", u"1.0");
    FrameLayer_SetVisible(title, 1);
    SVGLayer2_callScript(s.document, u"restoreScene");
  } else {
    Transition(u"center1", u"1.0");
    FrameLayer_SetVisible(title, 1);
    // Waits so that the entrance script starts once the overlay is over, not underneath it.
    Effect_wait();
    if (!s.logoShown) {
      s.logoShown = 1;
      SVGLayer2_callScript(s.document, u"showLogo");
    } else {
      SVGLayer2_callScript(s.document, u"showTitle");
    }
  }
  // Enabled last, after the wait and the entrance script call.
  FrameLayer_SetEnable(title, 1);
  return title;
}

// Hides the layer once the overlay has started and keeps it modal until the overlay is over;
// popping it earlier would give input back to the layers below in the middle of the transition.
void TitleScreen_close(FrameLayer* title) {
  Transition(u"center2", u"0.5");
  FrameLayer_SetVisible(title, 0);
  Effect_wait();
  FrameLayer_popModal(title);  // detaches the cached layer
}

// Returns the modal loop's result, or 2, the value of IDCANCEL, when there is no title to show.
int TitleScreen_open(FrameLayer* parent) {
  FrameLayer* title = TitleScreen_show(parent);
  if (!title) return 2;
  int result = App_ModalLoop();
  TitleScreen_close(title);
  return result;
}

// Marks the game as in progress before jumping to the label, as the greeting start below does too.
void TitleScreen_runPrologue() {
  VarneSystem_setGameInProgress(1);
  Scenario_jumpToLabel(u"r_1_pro");
}

void TitleScreen_runGreeting() {
  VarneSystem_setGameInProgress(1);
  Scenario_jumpToLabel(u"r_2_greeting");
}

// Unlike the two starts above, this leaves the game-in-progress state alone. A label that cannot
// be reached is reported in a message box over the given layer.
void TitleScreen_runExtraStory(FrameLayer* layer, const char16_t* label) {
  if (!Scenario_jumpToLabel(label)) MessageBox_show(layer, u"mb_yes", Translation_get(u"ExtraStoryの起動に失敗しました。"));
}

// Opens the extra screen on the page `mode`. Result 1 leaves at once, without restoring the
// title's music or focus; any other result brings both back. Returns 0 either way.
int TitleScreen_openExtra(FrameLayer* layer, int mode) {
  ExtraScreen_setMode(mode);
  int result = VarneSystem_openDialogByName(u"extra", layer);
  if (result == 1) {
    // Posted with code 100, which TitleScreen_onCommand accepts for an entry just as it does 0.
    FrameLayer_postCommand(layer, 10101, 100, 0);
    return 0;
  }
  SystemSound_PlaySystemBgm(u"TITLE");
  // Indexed by the extra screen's mode: 0 "cg", 1 "music", 2 "scene", 3 "movie". The mode is read
  // again after the dialog because it may differ from the one opened, so focus lands on the button
  // of the page that was left.
  static const int kFocus[] = {10108, 10110, 10111, 10109};
  int left = ExtraScreen_getMode();
  if (left >= 0 && left < 4) {
    // Keeps the focus change from making its sound, since the player did not move the focus. The
    // two calls must stay paired.
    SystemSound_Suppress(true);
    SVGLayer2_setFocus(ts().document, uint32_t(kFocus[left]));
    SystemSound_Suppress(false);
  }
  return 0;
}

// Alternates two movies: the counter is read before it grows, so the first call plays "pv1", the
// second "pv2" and the third "pv1" again.
void TitleScreen_playMovieBackground() {
  const char16_t* name = (ts().movieCounter++ % 2 == 0) ? u"pv1" : u"pv2";
  tag(u"<layer id=\"bg\" parent=\"back\" src=\"<param src-type='movie' src='%s' width='1024' height='576' loop='false'>\">",
      name);
  // Waits for the movie before its layer is cleared. Looping is off above, so the wait has an end
  // to reach.
  tag(u"<layerwait id='bg' parent='back' type='movie'>");
  tag(u"<layerclear id='bg' parent='back' time='1s'>");
}

// Entry numbers act only on code 0 or 100, and other codes go to the interface sound. Entries
// without a case of their own fall to the default and do nothing here. Returns 0 for all commands.
intptr_t TitleScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM) {
  int code = int(wparam);
  if (command >= kFirstEntry && command <= kLastEntry) {
    if (code != 0 && code != 100) {
      VarneSystem_playUiSE(code);
      return 0;
    }
    switch (command) {
      case 10100: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); TitleScreen_runPrologue(); break;
      case 10101: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); break;
      // Opens nothing itself: it moves the focus to the first extra story button, 10114.
      case 10107: SVGLayer2_setFocus(ts().document, 10114); break;
      case 10109: TitleScreen_openExtra(layer, 3); break;
      // IDCANCEL is 2, the number that the branch after the entry range answers with the
      // document's "cancel" script.
      case 10112: FrameLayer_SendMessage(layer, IDCANCEL, 0, 0); break;
      case 10113: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); break;
      case 10114: case 10115: case 10116: case 10117: case 10118: {
        // The five buttons map to labels "e_1" to "e_5": 10116 gives 10116 - 10113 = 3, so "e_3".
        std::u16string label = Fmt_String(u"e_%d", command - 10113);
        TitleScreen_runExtraStory(layer, label.c_str());
        break;
      }
      case 10119: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); TitleScreen_runGreeting(); break;
      default: break;
    }
    return 0;
  }
  if (command == 2) {
    SVGLayer2_callScript(ts().document, u"cancel");
  } else if (command == kBackToTitle) {
    // The music stops before the title fades out, the movie plays while the title is hidden, and
    // the title music restarts just before the fade back in. Each Effect_wait keeps the next step
    // from overlapping a transition.
    SystemSound_StopBgm();
    Transition(u"center2", u"1");
    FrameLayer_SetVisible(layer, 0);
    Effect_wait();
    TitleScreen_playMovieBackground();
    SystemSound_PlaySystemBgm(u"TITLE");
    Transition(u"center1", u"1");
    FrameLayer_SetVisible(layer, 1);
    Effect_wait();
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The menu

namespace {

// The position plus kMenuFirst is the button number, and `result` is what GameMenu_open returns
// for it. The count of 12 is written out in MenuBuild and GameMenu_onCommand, so a new entry means
// changing both, and numbers 10012 to 10014 are already taken.
const struct {
  const char16_t* name;
  int result;
  int sound;  // -1 none
} kMenuEntries[] = {
    {u"save", GAME_CMD_SAVE_SCREEN, SYSTEM_SE_OK},   {u"qsave", GAME_CMD_QUICK_SAVE, -1},
    {u"load", GAME_CMD_LOAD_SCREEN, -1},         {u"qload", GAME_CMD_QUICK_LOAD, -1},
    {u"auto", GAME_CMD_AUTO, -1},                {u"voice", GAME_CMD_REPLAY_VOICE, -1},
    {u"hide", GAME_CMD_HIDE_WINDOW, SYSTEM_SE_CHECK}, {u"backlog", GAME_CMD_BACKLOG, -1},
    {u"skip", GAME_CMD_SKIP, -1},                {u"config", GAME_CMD_CONFIG, SYSTEM_SE_OK},
    {u"title", GAME_CMD_TITLE, SYSTEM_SE_OK},        {u"end", GAME_CMD_END, SYSTEM_SE_OK}};
constexpr int kMenuFirst = 10000, kMenuClose = 10014;

// A button record: a tween target holding the element's opacity and transform.
struct MenuButtonBlink : SharedValueMap {};

// `records` owns one tween target per bound number and keeps it between showings while the layer
// is cached. `document` is null while the menu is closed. `result` is what ends the modal loop; 2
// stands for no choice.
struct MenuState {
  FrameLayer* document = nullptr;
  std::map<int, MenuButtonBlink*> records;
  int counter = 0;
  int result = 2;
  bool registered = false;
};

MenuState& ms() {
  static MenuState s;  // main thread
  return s;
}

int32_t MenuHandler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(GameMenu_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

// The starting values are neutral: opacity 1 * 1, scale 1 and no offset, so ApplyRecord gives the
// identity matrix until something changes them.
MenuButtonBlink* RecordCreate(int number) {
  auto* r = new MenuButtonBlink;
  ValueMap_setInt(r, u"id", number);
  ValueMap_setNumber(r, u"alpha", 1.0f);
  for (const char16_t* key : {u"x", u"y", u"cx", u"cy"}) ValueMap_setNumber(r, key, 0.0f);
  for (const char16_t* key : {u"sx", u"sy", u"blink"}) ValueMap_setNumber(r, key, 1.0f);
  return r;
}

// Tweens are removed before the record is released, because a tween still running would go on
// writing to it. The lock covers just the removal.
void ReleaseRecords() {
  for (auto& [number, record] : ms().records) {
    {
      TweenLock lock;
      Tweener_removeAll(record);
    }
    SharedValueMap_release(record);
  }
  ms().records.clear();
}

// Passing -1 asks for the next number from 20000 up, and the number used is returned. An existing
// record is kept. A record is made even if the document lacks the element, so CreateButton can use
// the map entry without a null check.
int BindElement(FrameLayer* doc, const std::u16string& name, int number) {
  if (number == -1) number = 20000 + ms().counter++;
  BindPath(doc, name.c_str(), number, MenuHandler);
  if (!ms().records.count(number)) ms().records[number] = RecordCreate(number);
  return number;
}

// Binds the five elements of one button and stores the numbers of the other four in the record of
// the "_btn" element. The first button's get 20000 (base), 20001 (on), 20002 (offt) and 20003
// (off), and the next button starts at 20004.
void CreateButton(FrameLayer* doc, const std::u16string& name, int number) {
  BindElement(doc, name + u"_btn", number);
  MenuButtonBlink* button = ms().records[number];
  float rect[4] = {0, 0, 0, 0};
  if (XmlNode* element = SVGLayer2_find(doc, (name + u"_btn").c_str())) SVGNode_rect(element, rect);
  // The centre, with each edge truncated first: 10.6 and 51.2 give (10 + 51) * 0.5 = 30.5. A
  // missing element leaves the rectangle at zero and the centre at the origin.
  float cx = (std::trunc(rect[0]) + std::trunc(rect[2])) * 0.5f, cy = (std::trunc(rect[1]) + std::trunc(rect[3])) * 0.5f;
  int base = BindElement(doc, name, -1);
  ValueMap_setInt(button, u"base", base);
  MenuButtonBlink* b = ms().records[base];
  // Position and pivot start equal, so at scale 1 the picture does not move. A tween of "sx" and
  // "sy" then scales it about its own centre.
  for (const char16_t* key : {u"x", u"cx", u"ox"}) ValueMap_setNumber(b, key, cx);
  for (const char16_t* key : {u"y", u"cy", u"oy"}) ValueMap_setNumber(b, key, cy);
  int on = BindElement(doc, name + u"_on", -1);
  ValueMap_setInt(button, u"on", on);
  // Opacity is blink times alpha, so the "_on" picture starts out invisible.
  ValueMap_setNumber(ms().records[on], u"blink", 0.0f);
  ValueMap_setInt(button, u"offt", BindElement(doc, name + u"_offt", -1));
  ValueMap_setInt(button, u"off", BindElement(doc, name + u"_off", -1));
}

// Writes a record's opacity and matrix to its element: scaling about (cx, cy), with that point
// placed at (x, y). With x = cx = 100 and scale 1.5 the offset is 100 - 150 = -50, so point 100
// maps to 150 - 50 and stays put.
void ApplyRecord(MenuButtonBlink* r) {
  FrameLayer* doc = ms().document;
  if (!doc) return;
  int id = ValueMap_getInt(r, u"id");
  auto get = [&](const char16_t* key) { return ValueMap_getNumber(r, key); };
  SVGLayer2_setAnimValue(doc, uint32_t(id), get(u"blink") * get(u"alpha"));
  float sx = get(u"sx"), sy = get(u"sy");
  Affine m{{sx, 0, 0, sy, get(u"x") - get(u"cx") * sx, get(u"y") - get(u"cy") * sy}};
  SVGLayer2_setElementMatrix(doc, uint32_t(id), &m);
}

// Runs when the closing fade completes. The result is read only now, so it must still hold the
// choice made before the fade began.
void EndModal(SharedValueMap*, ValueArray*) {
  DebugLog(u"App_EndModal\n");
  App_EndModal(ms().result);
}

// Fades the whole document over 0.3 s; with `end` set, the modal loop ends when the fade does.
void FadeDocument(float alpha, bool end) {
  LayerAnimProps* props = ms().document ? LayerAnim_props(ms().document) : nullptr;
  if (!props) {
    // With nothing to animate, no completion call would come, so the loop is ended directly
    // instead of being left running.
    if (end) App_EndModal(ms().result);
    return;
  }
  TweenLock lock;
  ValueMap& p = TweenParams();
  ValueMap_setNumber(&p, u"time", 0.3f);
  ValueMap_setNumber(&p, u"alpha", alpha);
  if (end) ValueMap_setFunction(&p, u"onComplete", EndModal);
  else ValueMap_setString(&p, u"transition", u"easeOutSine");
  Tweener_addTween(props, &p);
  // The parameter map is handed out by reference. Emptying it keeps this fade's "onComplete" out
  // of the next tween filled in from it.
  p.clear();
}

// Input goes off before the fade, so another click during those 0.3 s cannot replace the result.
// Callers set the result first.
void Hide(FrameLayer* layer) {
  FrameLayer_SetEnable(layer, 0);
  DebugLog(u"hideFrame\n");
  FadeDocument(0.0f, true);
}

void MenuRegister() {
  if (ms().registered || FrameLayer_findClass(u"wolMenu")) {
    ms().registered = true;
    return;
  }
  ms().registered = true;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"wolMenu", sizeof(u"wolMenu"));
  cls.onCreate = [](FrameLayer*) { return 1; };
  // The records go with the layer, not with each closing of the menu.
  cls.onDestroy = [](FrameLayer*) { ReleaseRecords(); };
  cls.onCommand = GameMenu_onCommand;
  cls.onTimer = [](FrameLayer*, FrameLayerTimer* timer) {
    if (timer->id != 0) return;
    // Tweens change only the records. This tick of timer 0 carries their values over to the
    // document's elements.
    for (auto& [number, record] : ms().records) ApplyRecord(record);
  };
  FrameLayer_registerClass(&cls);
}

// Stops the timer that copies records to the document. MenuBuild starts it again at the next
// showing.
void LeaveCache(NSObject*, NSNotification* note) {
  if (FrameLayer* menu = NamedLayer_find(u"wolMenu")) FrameLayer_killTimer(menu, 0);
  (void)note;
}

// Runs at every showing, also for a cached layer: the document layer is reused if present, but the
// file is loaded and bound afresh.
void MenuBuild(FrameLayer* layer) {
  MenuState& s = ms();
  FrameLayer_setCamera(layer, 0);
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer* doc = FrameLayer_GetItem(layer, kDocument);
  if (!doc) doc = SVGLayer2_create(kDocument, layer);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  std::u16string path;
  VarneSystem_screenFileExists(u"menu\\menu.svg", &path);
  SVGLayer2_loadDocument(doc, path.c_str());
  // Counting from the start again gives the same elements the same numbers as last time, so
  // BindElement finds their old records instead of adding new ones.
  s.counter = 0;
  s.document = doc;
  for (int i = 0; i < 12; ++i) CreateButton(doc, kMenuEntries[i].name, kMenuFirst + i);
  CreateButton(doc, u"close", kMenuClose);
  BindElement(doc, u"menu_base", 10013);
  BindElement(doc, u"frame", 10012);
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
  SVGLayer2_play(doc);
  // Started last, when the document and all the records it walks through are in place.
  FrameLayer_setTimer(layer, 0);
}

}  // namespace

FrameLayer* GameMenu_document() { return ms().document; }

namespace {
MenuButtonBlink* Record(int number) {
  // Uses find rather than the index operator, which would insert a null record that the timer
  // would then pass to ApplyRecord.
  auto it = ms().records.find(number);
  return it == ms().records.end() ? nullptr : it->second;
}
}  // namespace

// A missing record or key gives NAN, which compares unequal even to itself, so test the answer
// with isnan.
float GameMenu_property(int number, const char16_t* key) {
  MenuButtonBlink* r = Record(number);
  if (!r || !r->find(key)) return NAN;
  return ValueMap_getNumber(r, key);
}

// Shows the menu and starts its fade without running the modal loop. The layer is reused by name,
// and the host is the parent, else the dialog layer, else the root. A caller that gets a layer
// must pass it to GameMenu_close.
FrameLayer* GameMenu_show(FrameLayer* parent) {
  int width = 0, height = 0;
  Screen_getSize(&width, &height);
  VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  FrameLayer* host = parent ? parent : VarneSystem_dialogLayer();
  if (!host) host = FrameLayer_getRoot();
  MenuRegister();
  FrameLayer* menu = NamedLayer_attach(u"wolMenu", host);
  if (!menu) {
    menu = FrameLayer_create(u"wolMenu", 0, host);
    if (!menu) return nullptr;
    NamedLayer_register(u"wolMenu", menu, LeaveCache);
  }
  // Clears the choice of the previous showing, which would otherwise be returned if the loop ended
  // without a new one.
  ms().result = 2;
  FrameLayer_pushModal(menu);
  MenuBuild(menu);
  FrameLayer_SetVisible(menu, 1);
  FadeDocument(1.0f, false);
  FrameLayer_SetEnable(menu, 1);
  if (FrameLayer* first = SVGLayer2_getElementLayer(ms().document, kMenuFirst)) FrameLayer_SetFocus(first);
  return menu;
}

void GameMenu_close(FrameLayer* menu) {
  // From here ApplyRecord returns at once should the timer tick again, and the records stay for
  // the next showing.
  ms().document = nullptr;
  FrameLayer_popModal(menu);  // detaches the cached layer
}

// Returns the chosen entry's command, or the number that closed the menu (IDCANCEL or 10014), and
// GAME_CMD_CANCEL if no menu could be made.
int GameMenu_open(FrameLayer* parent) {
  FrameLayer* menu = GameMenu_show(parent);
  if (!menu) return GAME_CMD_CANCEL;
  int result = App_ModalLoop();
  DebugLog(u"App_ModalLoop : end\n");
  GameMenu_close(menu);
  return result;
}

intptr_t GameMenu_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM) {
  int code = int(wparam);
  // Closing returns the command number itself as the result, unlike the entries, which look theirs
  // up. The result is stored before Hide, which may end the loop at once.
  if ((command == IDCANCEL || command == kMenuClose) && code == BUTTON3D_NOTIFY_CLICK) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    ms().result = command;
    Hide(layer);
  } else if (command >= kMenuFirst && command < kMenuFirst + 12) {
    // Button 10003, for example, is entry 3, "qload". A click plays the entry's sound if it has
    // one; gaining focus plays the focus sound and leaves the menu open.
    const auto& entry = kMenuEntries[command - kMenuFirst];
    if (code == BUTTON3D_NOTIFY_CLICK) {
      if (entry.sound >= 0) VarneSystem_PlaySystemSE(entry.sound);
      ms().result = entry.result;
      Hide(layer);
    } else if (code == BUTTON3D_NOTIFY_FOCUS_GAINED) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
    }
  }
  return 0;
}

void TitleScreen_resetForTests() {
  ts() = TitleState{};
  // Must come before the state is overwritten, because the map holds the only list of records to
  // release.
  ReleaseRecords();
  ms() = MenuState{};
}
