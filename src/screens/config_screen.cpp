// The configuration screen's frame. Sections: tables; the state and helpers; tabs and their
// availability; showing a tab; building, running and closing; the frame's commands; the class.
#include "screens/config_screen.h"

#include <cstring>
#include <string>

#include "adv/flow/varne_flows.h"
#include "effects/effects.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/named_layer.h"
#include "scene/notification.h"
#include "scene/screen_ids.h"
#include "screens/key_config.h"
#include "screens/skill_battle.h"
#include "screens/wiki_dialog.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "adv/message/backlog.h"
#include "adv/message/select.h"
#include "adv/message/varne_message.h"
#include "adv/message/word_balloon.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

constexpr const char16_t* kClass = u"VARNESYSTEM_CONFIG";
constexpr int kDocument = 100;
// A tab button's number is 50 plus the tab, so 57 is the backlog, tab 7. Both ranges are also
// passed whole to the radio and switch calls in ConfigScreen_switchTab, so the numbers must stay
// contiguous and in tab order.
constexpr int kTabFirst = 50, kTabLast = 60, kHolderFirst = 160, kHolderLast = 170;
constexpr int kClose = 5039, kBacklogClose = 5047, kTitle = 70, kQuit = 71, kPrev = 75, kNext = 76;
// A group's number is 900 plus its row in kGroups: "tab_backlog", row 6, is 906, and the sixteen
// rows take 900 to 915. Other elements must keep out of that range.
constexpr int kGroupFirst = 900;  // the frame groups, bound to numbers of the screen's own
constexpr int kMenuTitle = 40052, kMenuQuit = 40050;

struct TabRow {
  const char16_t* holder;
  int holderNumber;
  const char16_t* document;  // null: none
  const char16_t* voice;     // null: none
};

// Indexed by the tab number, so the rows must keep the order of the CONFIG_TAB values. Save and
// load share holder 164 and one document; they differ in their voice, and 165 is therefore not
// used as a holder.
const TabRow kTabs[CONFIG_TAB_COUNT] = {
    {u"game", 160, u"./game.svg", u"game"},         {u"text", 161, u"./text.svg", u"text"},
    {u"sound", 162, u"./sound.svg", u"sound"},      {u"voice", 163, u"./voice.svg", nullptr},
    {u"file", 164, u"./file.svg", u"save1"},        {u"file", 164, u"./file.svg", u"load1"},
    {u"shortcut", 166, u"./shortcut.svg", u"shortcut"}, {u"backlog", 167, u"./backlog.svg", u"backlog"},
    {u"key", 168, u"./key.svg", nullptr},           {u"wiki", 169, nullptr, nullptr},
    {u"skill", 170, u"./skill.svg", nullptr},
};

// Indexed by the tab number as well: ConfigScreen_build binds entry i to number 50 + i.
const char16_t* const kTabButtons[CONFIG_TAB_COUNT] = {
    u"tab#tab_game_opt",  u"tab#tab_text_opt",     u"tab#tab_sound_opt",   u"tab#tab_voice_opt",
    u"tab#tab_save_opt",  u"tab#tab_load_opt",     u"tab#tab_shortcut_opt", u"tab#tab_backlog_opt",
    u"tab#tab_key_opt",   u"tab#tab_wiki_opt",     u"tab#tab_skill_opt"};

// The order of the previous and next buttons, which puts the backlog (7) ahead of the shortcut
// list (6). Each tab must appear once, since ConfigScreen_nextTab finds its starting place by
// searching here.
const int kWalk[CONFIG_TAB_COUNT] = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10};

struct GroupRow {
  const char16_t* id;
  int button;  // 0: none
};

// Two ids may name one button: "returntitle" and "title" both lead to kTitle, so enabling or
// disabling either group acts on the same button. Row order only decides the group numbers.
const GroupRow kGroups[] = {
    {u"returntitle", kTitle}, {u"title", kTitle},        {u"tab_game", 50},     {u"tab_text", 51},
    {u"tab_sound", 52},       {u"tab_voice", 53},        {u"tab_backlog", 57},  {u"tab_load", 55},
    {u"tab_save", 54},        {u"tab_shortcut", 56},     {u"tab_key", 58},      {u"exitgame", kQuit},
    {u"close", kClose},       {u"tab_wiki", 59},         {u"tab_skill", 60},    {u"config_base", 0},
};
constexpr int kGroupCount = int(sizeof kGroups / sizeof kGroups[0]);
// Gives 0 for an unknown id, which cannot clash with a real group because those begin at 900.
int GroupNumber(const char16_t* id) {
  for (int i = 0; i < kGroupCount; ++i)
    if (std::u16string_view(kGroups[i].id) == id) return kGroupFirst + i;
  return 0;
}

// The last field is the command number that reaches ConfigScreen_onElement. The letter that closes
// differs by table: C here, S for save, L for load, B for the backlog.
const FrameLayerAccel kSettingsKeys[] = {{0, VK_APPS, 90}, {0, 'C', kClose}};
const FrameLayerAccel kSaveKeys[] = {
    {0, 'N', 3100}, {0, '1', 3035}, {0, '2', 3036}, {0, '3', 3037}, {0, '4', 3038}, {0, '5', 3039},
    {0, '6', 3040}, {0, '7', 3041}, {0, '8', 3042}, {0, '9', 3043}, {0, '0', 3044}, {0, 'Q', 3045},
    {0, 'A', 3046}, {0, 'S', kClose}, {0, VK_PRIOR, 3101}, {0, VK_NEXT, 3102}, {0, VK_APPS, 90}};
const FrameLayerAccel kLoadKeys[] = {
    {0, 'N', 3100}, {0, '1', 3035}, {0, '2', 3036}, {0, '3', 3037}, {0, '4', 3038}, {0, '5', 3039},
    {0, '6', 3040}, {0, '7', 3041}, {0, '8', 3042}, {0, '9', 3045}, {0, '0', 3046}, {0, 'Q', 3045},
    {0, 'A', 3046}, {0, 'L', kClose}, {0, VK_PRIOR, 3101}, {0, VK_NEXT, 3102}, {0, VK_APPS, 90}};
const FrameLayerAccel kBacklogKeys[] = {{0, VK_PRIOR, 4002}, {0, VK_NEXT, 4003}, {0, VK_HOME, 4004},
                                        {0, VK_END, 4005},   {0, 'B', kClose},   {0, VK_APPS, 90}};
const FrameLayerAccel kAppsOnly[] = {{0, VK_APPS, 90}};

// ---------------------------------------------------------------------------------------------
// The state and helpers

FrameLayer* Doc() { return ConfigScreen_state().document; }

// Works on the group element only; the button inside it has its own number and is enabled by a
// separate call.
void SetGroup(int number, bool shown, bool enabled, float opacity) {
  FrameLayer* doc = Doc();
  SVGLayer2_SetUIShow(doc, uint32_t(number), shown ? 1 : 0);
  SVGLayer2_setAnimValue(doc, uint32_t(number), opacity);
  (void)enabled;
}

// Sets a group's opacity and its button's enabled state together, so that what looks dimmed also
// refuses clicks. Visibility is left as SetGroup set it.
void EnableGroup(const char16_t* id, bool on, float opacity) {
  FrameLayer* doc = Doc();
  int number = GroupNumber(id);
  if (number) SVGLayer2_setAnimValue(doc, uint32_t(number), opacity);
  for (const GroupRow& g : kGroups)
    if (std::u16string_view(g.id) == id && g.button) SVGLayer2_setEnable(doc, uint32_t(g.button), on ? 1 : 0);
}

bool GameInProgress() { return VarneSystem_isGameInProgress(); }

// The range test lets a caller pass -1, the tab of a closed screen, without reading outside the
// table. Tabs with a null voice stay silent.
void PlayTabVoice(int tab) {
  if (tab >= 0 && tab < CONFIG_TAB_COUNT && kTabs[tab].voice) SystemSound_PlayByName(kTabs[tab].voice);
}

// Replaces the previous tab's keys on every switch, so that a digit picks a page only on the save
// and load tabs. The wiki tab passes an empty table, which leaves none of the earlier tab's keys
// behind.
void InstallKeys(FrameLayer* screen, int tab) {
  switch (tab) {
    case CONFIG_TAB_SAVE: FrameLayer_setAccelerators(screen, kSaveKeys, int(std::size(kSaveKeys))); break;
    case CONFIG_TAB_LOAD: FrameLayer_setAccelerators(screen, kLoadKeys, int(std::size(kLoadKeys))); break;
    case CONFIG_TAB_BACKLOG: FrameLayer_setAccelerators(screen, kBacklogKeys, int(std::size(kBacklogKeys))); break;
    case CONFIG_TAB_KEY:
    case CONFIG_TAB_SKILL: FrameLayer_setAccelerators(screen, kAppsOnly, 1); break;
    case CONFIG_TAB_WIKI: FrameLayer_setAccelerators(screen, nullptr, 0); break;
    default: FrameLayer_setAccelerators(screen, kSettingsKeys, int(std::size(kSettingsKeys))); break;
  }
}

// A tab's document into its holder, the first time, with its elements bound.
void LoadTabDocument(FrameLayer* screen, int tab) {
  ConfigScreenState& s = ConfigScreen_state();
  const TabRow& row = kTabs[tab];
  if (!row.document) return;
  // Two things tell a first showing from a later one: the holder's link shows whether the document
  // was put in, and the bound flag whether its elements got their numbers.
  const char16_t* href = SVGLayer2_getAttr(Doc(), uint32_t(row.holderNumber), u"xlink:href");
  if (href && *href && s.bound[tab]) {
    // The settings tabs share numbers (the speed sliders, several options) and a number stands
    // for one element: bound again, the shared numbers are the shown tab's elements.
    if (tab == CONFIG_TAB_GAME) ConfigScreen_bindGame();
    else if (tab == CONFIG_TAB_TEXT) ConfigScreen_bindText();
    else if (tab == CONFIG_TAB_SOUND || tab == CONFIG_TAB_VOICE) ConfigScreen_bindSoundVolumes();
    return;
  }
  // A link already present in the holder is kept, and only the binding below is done. The link has
  // to be set first, because the elements to bind are in the tab's document.
  if (!href || !*href) SVGLayer2_setAttr(Doc(), uint32_t(row.holderNumber), u"xlink:href", row.document);
  s.bound[tab] = true;
  switch (tab) {
    case CONFIG_TAB_GAME: ConfigScreen_bindGame(); break;
    case CONFIG_TAB_TEXT: ConfigScreen_bindText(); break;
    case CONFIG_TAB_SOUND:
    case CONFIG_TAB_VOICE: ConfigScreen_bindSoundVolumes(); break;
    case CONFIG_TAB_SAVE:
    case CONFIG_TAB_LOAD:
      // The two tabs share one document, so opening either marks both. After Save was shown, the
      // first visit to Load finds holder 164 filled and its flag set, and returns above without
      // building the page again.
      s.bound[CONFIG_TAB_SAVE] = s.bound[CONFIG_TAB_LOAD] = true;
      ConfigScreen_buildFilePage();
      break;
    case CONFIG_TAB_KEY: KeyConfigPage_build(screen); break;
    case CONFIG_TAB_SKILL: SkillPage_build(screen); break;
    case CONFIG_TAB_BACKLOG: ConfigScreen_bindBacklog(screen); break;
    default: break;
  }
}

// Stricter than GameInProgress: the variable must also be above 0. It is read only while a game is
// in progress.
bool StoryStarted() { return GameInProgress() && VarneSystem_getVar(u"st") > 0; }

}  // namespace

ConfigScreenState& ConfigScreen_state() {
  // The one record the frame and the tab pages share, created on first use. The pointers in it do
  // not own their layers.
  static ConfigScreenState s;  // main thread
  return s;
}

// ---------------------------------------------------------------------------------------------
// Tabs and their availability

bool ConfigScreen_tabAvailable(int tab) {
  if (tab < 0 || tab >= CONFIG_TAB_COUNT) return false;
  // Saving has its own test here, while the previous and next buttons and the dimming of the save
  // button ask whether a game is in progress. The two answers need not agree.
  if (tab == CONFIG_TAB_SAVE) return VarneSystem_canSave();
  // Refused only while it is the current tab, so opening the screen straight on the shortcut list
  // works: the tab is then still -1.
  if (tab == CONFIG_TAB_SHORTCUT) return ConfigScreen_state().tab != CONFIG_TAB_SHORTCUT;
  return true;
}

// Steps through kWalk from the current tab's place, wrapping at both ends. A tab that is not in
// the walk, such as -1, counts as place 0.
int ConfigScreen_nextTab(int tab, bool backwards) {
  int at = 0;
  for (int i = 0; i < CONFIG_TAB_COUNT; ++i)
    if (kWalk[i] == tab) at = i;
  for (int step = 1; step < CONFIG_TAB_COUNT; ++step) {
    // Going back adds the count less the step, which keeps the sum from turning negative: from
    // place 0 one step back is (0 + 10) % 11 = 10, the skill tab.
    int i = (at + (backwards ? CONFIG_TAB_COUNT - step : step)) % CONFIG_TAB_COUNT;
    int candidate = kWalk[i];
    // With no game, going forward from voice (3) passes over save (4) and lands on load (5); going
    // on from load passes over the backlog (7) and lands on the shortcut list (6).
    if (!GameInProgress() && (candidate == CONFIG_TAB_SAVE || candidate == CONFIG_TAB_BACKLOG)) continue;
    return candidate;
  }
  return tab;
}

bool ConfigScreen_bindElement(FrameLayer* document, const char16_t* path, int number) {
  // The full path is tried first: "tab#tab_game_opt" as written, then "tab_game_opt". A null path
  // or one without '#' has no second try and gives false.
  if (SVGLayer2_bind(document, path, uint32_t(number), ConfigScreen_handler)) return true;
  const char16_t* hash = path ? std::u16string_view(path).find(u'#') != std::u16string_view::npos
                                    ? path + std::u16string_view(path).find(u'#') + 1
                                    : nullptr
                              : nullptr;
  return hash && SVGLayer2_bind(document, hash, uint32_t(number), ConfigScreen_handler);
}

int32_t ConfigScreen_handler(FrameLayer* screen, int32_t number, int32_t code, intptr_t data) {
  // The code goes through uint32_t so that a negative one is not sign-extended into a 64-bit
  // WPARAM. ConfigScreen_onElement casts back to int, so -1 arrives as -1.
  return int32_t(ConfigScreen_onElement(screen, number, WPARAM(uint32_t(code)), LPARAM(data)));
}

// ---------------------------------------------------------------------------------------------
// Showing a tab

void ConfigScreen_switchTab(FrameLayer* screen, int moveFocus) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  // A configuration change can ask for a switch when the main document is not loaded; there are no
  // elements to work on then.
  if (!s.loaded || !doc) return;
  // The caller sets the tab in the state before calling. It must be 0 to 10 here, because it
  // indexes kTabs below without another check.
  int tab = s.tab;
  // Timers 0 and 1 play the text sample, which must not run on after its tab is left. Timer 2,
  // which watches the sound test, is kept.
  FrameLayer_killTimer(screen, 0);
  FrameLayer_killTimer(screen, 1);
  SVGLayer2_setRadio(doc, kTabFirst, kTabLast, uint32_t(kTabFirst + tab));
  bool backlog = tab == CONFIG_TAB_BACKLOG;
  // The backlog takes the whole screen: the frame's groups are hidden and their buttons disabled.
  // For other tabs this puts everything back to shown, enabled and full opacity, so the dimming
  // further down must come after it.
  for (int i = 0; i < kGroupCount; ++i) {
    SetGroup(kGroupFirst + i, !backlog, !backlog, 1.0f);
    if (kGroups[i].button) SVGLayer2_setEnable(doc, uint32_t(kGroups[i].button), backlog ? 0 : 1);
  }
  if (!backlog) {
    bool game = GameInProgress();
    // Without a game these four are set to half opacity and disabled. They stay visible, so the
    // frame keeps its layout.
    for (const char16_t* id : {u"returntitle", u"title", u"tab_backlog", u"tab_save"}) EnableGroup(id, game, game ? 1.0f : 0.5f);
  }
  InstallKeys(screen, tab);
  // Must come before the refreshes below, which write to elements by number. Numbers shared
  // between the settings tabs point at this tab's elements only after this call.
  LoadTabDocument(screen, tab);
  VarneSystem_setShortcutListShown(tab == CONFIG_TAB_SHORTCUT ? 1 : 0);
  int focus = 0;
  switch (tab) {
    case CONFIG_TAB_GAME:
      ConfigScreen_refreshGame(screen);
      ConfigScreen_refreshText(screen);
      ConfigScreen_refreshSoundValues();
      focus = 5028;
      break;
    case CONFIG_TAB_TEXT:
      ConfigScreen_refreshGame(screen);
      ConfigScreen_refreshText(screen);
      break;
    case CONFIG_TAB_SOUND:
    case CONFIG_TAB_VOICE:
      ConfigScreen_refreshSoundValues();
      focus = tab == CONFIG_TAB_SOUND ? 5008 : 6001;
      break;
    case CONFIG_TAB_SAVE:
    case CONFIG_TAB_LOAD:
      ConfigScreen_showFilePage(screen);
      focus = 3090;
      break;
    // The backlog places its own focus, so it is told whether to and leaves the number at 0.
    case CONFIG_TAB_BACKLOG: ConfigScreen_showBacklog(screen, moveFocus != 0); break;
    case CONFIG_TAB_SHORTCUT: focus = 56; break;
    case CONFIG_TAB_KEY: focus = 58; break;
    case CONFIG_TAB_SKILL: focus = 60; break;
    default: break;
  }
  // A focus of 0 (text, wiki, backlog) leaves the focus where it is. ConfigScreen_build asks for
  // the move; a tab change and a configuration change do not.
  if (moveFocus && focus) SVGLayer2_setFocus(doc, uint32_t(focus));
  if (!backlog) {
    // These two need a story that has begun, a narrower condition than the game in progress used
    // above, so they can be dimmed while the save tab is enabled.
    bool on = StoryStarted();
    for (const char16_t* id : {u"tab_wiki", u"tab_skill"}) EnableGroup(id, on, on ? 1.0f : 0.5f);
  }
  // Done last, so the holder is filled and refreshed by the time it is the one shown. Save and
  // load both select 164.
  SVGLayer2_SetUISwitch(doc, kHolderFirst, kHolderLast, uint32_t(kTabs[tab].holderNumber));
}

void ConfigScreen_changeTab(FrameLayer* screen) {
  ConfigScreenState& s = ConfigScreen_state();
  // Expects the state to hold the new tab already, and the old tab's edits to be committed before
  // that was set.
  PlayTabVoice(s.tab);
  // The switch is made between starting the effect and waiting for it, so that the old picture
  // blends into the new tab. The document is left paused during the wait and plays on afterwards.
  Effect_start(u"<effect class='overlap' time='0.3'>");
  SVGLayer2_reset(Doc());
  ConfigScreen_switchTab(screen, 0);
  SVGLayer2_play(Doc());
  SVGLayer2_pause(Doc());
  Effect_wait();
  SVGLayer2_play(Doc());
}

void ConfigScreen_commit() {
  ConfigScreenState& s = ConfigScreen_state();
  // The slot names are read from the edit fields only while the game tab is current. Callers must
  // therefore commit before they put a new tab in the state, or the typed names are not taken
  // over.
  if (s.tab == CONFIG_TAB_GAME && s.document) {
    for (const auto& [number, slot] : {std::pair{5045, 2}, std::pair{5046, 1}}) {
      // The fields map crosswise, 5045 to slot 2 and 5046 to slot 1. A field missing from the
      // document leaves its slot's name unchanged instead of clearing it.
      if (!SVGLayer2_getElement(s.document, uint32_t(number))) continue;
      char16_t text[32] = {};
      SVGLayer2_copyEditText(s.document, uint32_t(number), text, 32);
      System_setSlotName(slot, text);
    }
  }
  saveConfig();
  WordBalloon_redrawAll();
  VarneMessage_refreshText();
}

// ---------------------------------------------------------------------------------------------
// Building, running and closing

void ConfigScreen_build(FrameLayer* screen) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  SVGLayer2_reset(doc);
  // The main document is loaded once and reused by later openings. After a failed load the flag
  // stays false, so the next build tries again, and ConfigScreen_switchTab does nothing meanwhile.
  if (!s.loaded) {
    std::u16string path;
    VarneSystem_screenFileExists(u"config\\config.svg", &path);
    s.loaded = SVGLayer2_load(doc, path.c_str());
  }
  for (int tab = 0; tab < CONFIG_TAB_COUNT; ++tab) ConfigScreen_bindElement(doc, kTabButtons[tab], kTabFirst + tab);
  // A document may use either name for the same button, so both are tried and a failed bind is
  // ignored. The same holds for the title and quit buttons below.
  for (const char16_t* path : {u"tab#exit_btn", u"tab#close_btn"}) ConfigScreen_bindElement(doc, path, kClose);
  for (const char16_t* path : {u"tab#returntitle_btn", u"tab#title_btn"}) ConfigScreen_bindElement(doc, path, kTitle);
  for (const char16_t* path : {u"tab#exitgame_btn", u"tab#gameend_btn"}) ConfigScreen_bindElement(doc, path, kQuit);
  ConfigScreen_bindElement(doc, u"tab#prevmenu_btn", kPrev);
  ConfigScreen_bindElement(doc, u"tab#nextmenu_btn", kNext);
  for (const TabRow& row : kTabs) ConfigScreen_bindElement(doc, row.holder, row.holderNumber);
  ConfigScreen_bindElement(doc, u"tab_save_d", 80);
  ConfigScreen_bindElement(doc, u"tab_backlog_d", 81);
  ConfigScreen_bindElement(doc, u"returntitle_d", 82);
  for (int i = 0; i < kGroupCount; ++i) ConfigScreen_bindElement(doc, kGroups[i].id, kGroupFirst + i);
  bool noGame = !GameInProgress();
  // The three "_d" elements are shown only while no game is in progress, when the save, backlog
  // and title buttons are disabled.
  for (int number : {80, 81, 82}) SVGLayer2_SetUIShow(doc, uint32_t(number), noGame ? 1 : 0);
  // Needs the bindings above, since it reaches the frame's elements by number.
  ConfigScreen_switchTab(screen, 1);
  // Leaves the document rewound and paused. OnShow starts it when the screen becomes visible.
  SVGLayer2_seek(doc, 0);
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
}

namespace {

void OnLeaveCache(NSObject*, NSNotification*) {
  ConfigScreenState& s = ConfigScreen_state();
  // Once the layer leaves the cache this pointer must not be used again. The document pointer
  // stays, so that OnCreate can place the document under the next screen.
  s.screen = nullptr;
  KeyConfigPage_release();
  NamedLayer_unobserveResolution(s.document);
}

// The screen made (or taken back from the cache) under the parent, pushed and built.
FrameLayer* Enter(FrameLayer* parent) {
  ConfigScreenState& s = ConfigScreen_state();
  ConfigScreen_register();
  // Keeps system sounds quiet while the screen is built and the focus is set. The failure path
  // below has to lift this as well, or the sounds would stay off.
  SystemSound_Suppress(true);
  // A cached screen is taken back first; a new one is made and registered only when the cache has
  // none.
  FrameLayer* screen = NamedLayer_attach(kClass, parent);
  if (!screen) {
    screen = FrameLayer_create(kClass, 0, parent);
    if (screen) NamedLayer_register(kClass, screen, OnLeaveCache);
  }
  if (!screen) {
    SystemSound_Suppress(false);
    return nullptr;
  }
  s.screen = screen;
  FrameLayer_pushModal(screen);
  ConfigScreen_build(screen);
  SystemSound_Suppress(false);
  // Started before the game screen is hidden and this one shown, so the effect covers the
  // exchange. Input goes from the parent to the screen only after the wait.
  Effect_start(u"<effect class='overlap' type='system' time='0.3'>");
  FrameLayer* game = System_GetScreen(SCREEN_GAME);
  FrameLayer_SetVisible(game, 0);
  FrameLayer_SetEnable(game, 0);
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  if (parent) FrameLayer_SetEnable(parent, 0);
  FrameLayer_SetEnable(screen, 1);
  NamedLayer_observeResolution(s.document);
  System_configChanged(0);
  // Checks for a sound test that has ended; Leave and Abandon stop it.
  FrameLayer_setTimer(screen, 2);
  return screen;
}

// The game screen back in place of the screen (hidden when there is one), the backlog's timers
// stopped.
void GiveBackTheGame(FrameLayer* screen) {
  FrameLayer* game = System_GetScreen(SCREEN_GAME);
  FrameLayer_SetVisible(game, 1);
  FrameLayer_SetEnable(game, 1);
  // The screen may be null when Abandon follows an exception thrown before one was made.
  if (screen) FrameLayer_SetVisible(screen, 0);
  Backlog_stopTimers(ConfigScreen_backlogList());
}

void Leave(FrameLayer* screen, FrameLayer* parent) {
  // Undoes Enter: the timer stopped, the parent enabled, the game shown under the same effect, and
  // the modal level popped only after the effect has finished.
  FrameLayer_killTimer(screen, 2);
  if (parent) FrameLayer_SetEnable(parent, 1);
  Effect_start(u"<effect class='overlap' type='system' time='0.3'>");
  GiveBackTheGame(screen);
  Effect_wait();
  FrameLayer_popModal(screen);
  System_configChanged(0);
}

FrameLayer* DialogHost() {
  FrameLayer* host = VarneSystem_dialogLayer();
  return host ? host : FrameLayer_getRoot();
}

// The steps of Leave that step no frames, for a run that an exception ends: a load, the return to
// the title or a quick jump restarts the main loop from inside the modal loop, and the main
// loop pops the screen's level itself.
void Abandon(FrameLayer* screen, FrameLayer* parent) {
  if (screen) FrameLayer_killTimer(screen, 2);
  if (parent) FrameLayer_SetEnable(parent, 1);
  GiveBackTheGame(screen);
}

// After a run: the test stopped, no tab, the shortcut list not shown.
void AfterRun(FrameLayer* screen) {
  ConfigScreenState& s = ConfigScreen_state();
  // Stops a test while the tab is still set; the tab then becomes -1, which makes OnEvent ignore
  // configuration changes until the next opening.
  ConfigScreen_stopTest(screen);
  s.tab = -1;
  VarneSystem_setShortcutListShown(0);
}

}  // namespace

int ConfigScreen_run(const char16_t*, FrameLayer* parent) {
  ConfigScreenState& s = ConfigScreen_state();
  // A second run inside the first would nest modal loops and enter the same screen twice, so it
  // returns 0 at once.
  if (s.running) return 0;
  s.running = true;
  FrameLayer* screen = nullptr;
  try {
    screen = Enter(parent);
    if (!screen) {
      s.running = false;
      return 0;
    }
    // Holds the screen through the loop and Leave, even if something lets go of it in between.
    LayerRef hold(screen);
    int result = App_ModalLoop();
    Leave(screen, parent);
    s.running = false;
    return result;
  } catch (...) {
    // If Enter itself threw, the local pointer is still null and the one Enter stored in the state
    // is used. The exception goes on to the caller after the flag is cleared, so a later opening
    // is not refused.
    Abandon(screen ? screen : s.screen, parent);
    s.running = false;
    throw;
  }
}

int ConfigScreen_openWith(int tab, FrameLayer*) {
  ConfigScreenState& s = ConfigScreen_state();
  PlayTabVoice(tab);
  // Leave does not clear the state's screen pointer, so the running flag is what tells an open
  // screen from a cached one. An open screen changes tab in place, without a second modal loop.
  if (s.running && s.screen) {
    if (ConfigScreen_tabAvailable(tab)) {
      ConfigScreen_commit();
      s.tab = tab;
      ConfigScreen_changeTab(s.screen);
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    }
    return 0;
  }
  if (!ConfigScreen_tabAvailable(tab)) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return 0;
  }
  if (Select_isActive()) FrameLayer_SetFocus(nullptr);
  // Set before the run, because building the screen shows whatever tab the state holds.
  s.tab = tab;
  try {
    ConfigScreen_run(kClass, DialogHost());
  } catch (...) {
    // The same clean-up as after a normal run, needed here because a load or a return to the title
    // leaves through an exception.
    AfterRun(s.screen);
    throw;
  }
  AfterRun(s.screen);
  return 0;
}

int ConfigScreen_open(int tab) { return ConfigScreen_openWith(tab, nullptr); }

FrameLayer* ConfigScreen_show(int tab, FrameLayer* parent) {
  ConfigScreenState& s = ConfigScreen_state();
  if (s.running || !ConfigScreen_tabAvailable(tab)) return nullptr;
  s.tab = tab;
  // Stays true after this returns, so other openings are refused or become tab changes until
  // ConfigScreen_close. It is taken back only when no screen could be made.
  s.running = true;
  FrameLayer* screen = Enter(parent ? parent : DialogHost());
  if (!screen) s.running = false;
  return screen;
}

void ConfigScreen_close(FrameLayer* screen, FrameLayer* parent) {
  ConfigScreenState& s = ConfigScreen_state();
  LayerRef hold(screen);
  // Enables the parent that opening disabled, so it should be given the same parent as
  // ConfigScreen_show; null means the dialog host in both.
  Leave(screen, parent ? parent : DialogHost());
  s.running = false;
  AfterRun(screen);
}

// ---------------------------------------------------------------------------------------------
// The frame's commands

intptr_t ConfigScreen_onElement(FrameLayer* screen, int number, WPARAM wparam, LPARAM lparam) {
  ConfigScreenState& s = ConfigScreen_state();
  int code = int(wparam);
  // The order matters: the commit looks at the old tab, and the change shows the new one.
  auto go = [&](int tab) {
    ConfigScreen_commit();
    s.tab = tab;
    ConfigScreen_changeTab(screen);
  };
  if (number == 2) {
    FrameLayer_SendMessage(screen, kClose, 0, 0);
  } else if (number >= kTabFirst && number <= kTabLast && number != 59) {
    int tab = number - kTabFirst;
    // Codes other than 0 only play a sound. Availability is tested before the comparison with the
    // current tab, so pressing the current shortcut tab gives the error sound, while pressing any
    // other current tab that is available does nothing.
    if (code != 0) {
      VarneSystem_playUiSE2(code);
    } else if (!ConfigScreen_tabAvailable(tab)) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);  // the shortcut list's own button while it is shown too
    } else if (tab != s.tab) {
      VarneSystem_playUiSE2(0);
      go(tab);
    }
  } else if (number == 59) {
    // Opens the wiki dialog over the screen and leaves the current tab alone. The previous and
    // next buttons can still make tab 9 current.
    if (code == BUTTON3D_NOTIFY_CLICK) {
      VarneSystem_playUiSE2(0);
      Wiki_open(screen);
    } else {
      VarneSystem_playUiSE2(code);
    }
  } else if (number == kTitle || number == kQuit) {
    // Posted to the main window and not carried out here, so the command runs after this handler
    // has returned.
    if (code == BUTTON3D_NOTIFY_CLICK) Window_Post(AppWnd_getMain(), WM_COMMAND, number == kTitle ? kMenuTitle : kMenuQuit, 0);
    else VarneSystem_playUiSE(code);
  } else if (number == kPrev || number == kNext) {
    if (code == BUTTON3D_NOTIFY_CLICK) go(ConfigScreen_nextTab(s.tab, number == kPrev));
  } else if (number == kClose || number == kBacklogClose) {
    if (code == BUTTON3D_NOTIFY_CLICK) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      // Committed while the tab is still current, before the loop is told to end. The 1 becomes
      // the result of ConfigScreen_run.
      ConfigScreen_commit();
      App_EndModal(1);
    }
  }
  // Frame commands reach the tab's handler too, and the tab may have changed above: a click on 55
  // that opens the load tab is then passed to the file handler as number 55.
  switch (s.tab) {
    case CONFIG_TAB_SAVE:
    case CONFIG_TAB_LOAD: return ConfigScreen_onFileCommand(screen, number, code, lparam);
    case CONFIG_TAB_SKILL: return SkillPage_onCommand(screen, number, code, lparam);
    case CONFIG_TAB_BACKLOG: return ConfigScreen_onBacklogCommand(screen, number, code, lparam);
    default: return ConfigScreen_onCommand(screen, number, code, lparam);
  }
}

// ---------------------------------------------------------------------------------------------
// The class

namespace {

int OnCreate(FrameLayer* layer) {
  ConfigScreenState& s = ConfigScreen_state();
  layer->flags |= FL_FOCUS_GROUP;
  VarneSystem_addBackdrop(layer);
  // The document outlives the screen layer. Placing it under the new one keeps the loaded
  // documents and bound elements, which the state's flags describe.
  if (s.document) {
    FrameLayer_setParent(s.document, layer);
    return 1;
  }
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  if (!doc) return 0;
  FrameLayer_setCamera(doc, 6);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  s.document = doc;
  return 1;
}

// The test for a current tab matters on a configuration change: with the tab at -1,
// ConfigScreen_switchTab would index kTabs out of range.
void OnEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code == LAYER_EVENT_LOAD_STATE) Backlog_clearRows(ConfigScreen_backlogList());
  else if (code == LAYER_EVENT_RESET) FrameLayer_SetEnable(layer, 1);
  else if (code == LAYER_EVENT_CONFIG_CHANGED && ConfigScreen_state().tab >= 0) ConfigScreen_switchTab(layer, 0);
}

intptr_t OnMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  // Only the key page handles the mouse itself, for its dragging; other tabs get their input
  // through the bound elements.
  if (ConfigScreen_state().tab != CONFIG_TAB_KEY) return 0;
  return KeyConfigPage_onMouse(layer, kind, wparam);
}

void OnTimer(FrameLayer* layer, FrameLayerTimer* timer) { ConfigScreen_onTimer(layer, timer->id, timer->startTime); }

int OnShow(FrameLayer* layer, int show) {
  FrameLayer* doc = Doc();
  if (show) {
    SVGLayer2_play(doc);
  } else {
    // Hiding stops the text sample's timers and pauses the document. Timer 2 belongs to the
    // opening and is stopped by Leave or Abandon.
    FrameLayer_killTimer(layer, 0);
    FrameLayer_killTimer(layer, 1);
    SVGLayer2_pause(doc);
    KeyConfigPage_cancelDrag();  // hiding released the mouse
  }
  return 1;
}

intptr_t OnMessage(FrameLayer* layer, uint32_t message, WPARAM, LPARAM) {
  // Building again is harmless: a loaded document is not loaded twice, and the elements are bound
  // to the same numbers.
  if (message == 272) ConfigScreen_build(layer);
  return 0;
}

}  // namespace

void ConfigScreen_register() {
  // Enter calls this at each opening, so a class already registered is left as it is.
  if (FrameLayer_findClass(kClass)) return;
  FrameLayerClass cls{};
  // The size is taken from the literal, because kClass is a pointer and its sizeof would be the
  // pointer's. It covers 18 characters and the terminator, 38 bytes; the literal must be changed
  // together with kClass.
  std::memcpy(cls.name, kClass, sizeof(u"VARNESYSTEM_CONFIG"));
  cls.onCreate = OnCreate;
  cls.onDestroy = [](FrameLayer*) { DebugLog(u"onDelete\n"); };
  cls.onEvent = OnEvent;
  // The class's commands go to the same function that ConfigScreen_handler calls, so keys and
  // element clicks are treated alike.
  cls.onCommand = ConfigScreen_onElement;
  cls.onMouse = OnMouse;
  cls.onTimer = OnTimer;
  cls.onShow = OnShow;
  cls.onMessage = OnMessage;
  FrameLayer_registerClass(&cls);
}

void ConfigScreen_resetForTests() {
  // Forgets the screen and document pointers without destroying the layers, so the next screen
  // created makes a new document.
  ConfigScreen_state() = ConfigScreenState{};
  KeyConfigPage_release();
  ConfigScreen_resetBacklogForTests();
}
