// The extra screen. Sections: the mode and the frame (bindings, pages, commands, timers); the
// after-story player.
#include "screens/extra_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adv/flow/varne_flows.h"
#include "base/wstr.h"
#include "effects/effects.h"
#include "mixer/sound_mixer.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/named_layer.h"
#include "scene/screen_ids.h"
#include "screens/cg_page.h"
#include "screens/gallery_mode.h"
#include "screens/movie_page.h"
#include "screens/music_page.h"
#include "screens/scene_page.h"
#include "screens/screen_bind.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

// The screen keeps a mode from 0 to 4: pictures, music, scenes, films and the after story. Tab
// numbers are 1000 plus the mode and page numbers 1010 plus the mode, so these ranges and the
// tables indexed by mode must change together. A command picks the mode, ShowMode loads and binds
// its page, and numbers that the screen does not handle are offered to the pages.
constexpr int kDocument = 1;
constexpr int kClose = 6, kQuit = 1020, kToTitle = 1021, kAfterHide = 1022, kPrev = 1015, kNext = 1016;
constexpr int kTabFirst = 1000, kPageFirst = 1010;
constexpr int kPlay = 500, kPause = 501, kStop = 502, kBar = 503, kBack = 504, kForward = 505;
constexpr uint32_t kMusicRoomKind = 4;

// Several names share one number, since a document may call its closing button exit_btn or
// close_btn. Setup binds those it finds and passes over the rest.
const struct {
  const char16_t* element;
  int number;
} kBindings[] = {{u"mode_cg_opt", 1000},        {u"mode_scene_opt", 1002}, {u"mode_music_opt", 1001},
                 {u"mode_movie_opt", 1003},     {u"tab_cg_opt", 1000},     {u"tab_scene_opt", 1002},
                 {u"tab_music_opt", 1001},      {u"tab_movie_opt", 1003},  {u"tab_afterstory_opt", 1004},
                 {u"pageprev_btn", 1015},       {u"pagenext_btn", 1016},   {u"cg", 1010},
                 {u"scene", 1012},              {u"music", 1011},          {u"movie", 1013},
                 {u"afterstory", 1014},         {u"exit_btn", 6},          {u"close_btn", 6},
                 {u"exitgame_btn", 1020},       {u"returntitle_btn", 1021}, {u"end_btn", 1020},
                 {u"gameend_btn", 1020},        {u"title_btn", 1021},      {u"afterstory_hide", 1022}};
const struct {
  int number;
  const char16_t* label;
} kLabels[] = {{1010, u"IDL_Page_CG"},  {1012, u"IDL_Page_Scene"}, {1011, u"IDL_Page_Music"}, {1013, u"IDL_Page_Movie"},
               {1000, u"IDL_ModeCG"},   {1002, u"IDL_ModeScene"},  {1001, u"IDL_ModeMusic"},  {1003, u"IDL_ModeMovie"},
               {1020, u"IDL_ExitGame"}, {6, u"IDL_Exit"}};
const char16_t* const kPageDocuments[] = {u"./cg.svg", u"./music.svg", u"./cg.svg", u"./cg.svg", u"./afterstory.svg"};
// Indexed by mode, like kPageDocuments. The after story's entry is its play button, number 500.
const int kFocus[] = {2400, 100, 3400, 4400, 500};

const FrameLayerAccel kAfterStoryAccel[] = {{0, VK_NUMPAD0, kClose}, {0, VK_ESCAPE, kClose}, {0, VK_BACK, kClose},
                                            {0, 'E', kClose},        {0, 'X', kClose},      {0, 'P', kPlay},
                                            {0, VK_PRIOR, kBack},    {0, VK_NEXT, kForward}};
struct ExtraState {
  int mode = 0;
  FrameLayer* document = nullptr;
  int openingMs = 0;
  int openingDone = 0;
  // The after-story player.
  int state = 1;
  int pausePosition = 0;
  Resource* sound = nullptr;
  bool settingButtons = false;  // the buttons' own notifications of a value set are not commands
};

ExtraState& es() {
  // The state outlives the screen: closing clears the document and the sound but not the mode, so
  // opening the screen again returns to the last page.
  static ExtraState s;  // main thread
  return s;
}

int32_t Handler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  return int32_t(ExtraScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

void PageSound(int mode) {
  static const char16_t* const kNames[] = {u"cg", u"music", u"scene", u"movie"};
  // The after story has no sound of its own, and returning to the scene list during a replay stays
  // silent.
  if (mode < 0 || mode > 3) return;
  if (mode == 2 && SceneMode_isReplaying()) return;
  SystemSound_PlayByName(kNames[mode]);
}

void Dim(FrameLayer* doc, const char16_t* name, int number) {
  XmlNode* element = SVGLayer2_find(doc, name);
  if (!element) return;
  // The element is found by name but disabled by number, so the two passed in must belong
  // together. A name missing from the document is skipped.
  SVGLayer2_setEnable(doc, uint32_t(number), 0);
  SVGNode_setAnimValue(SVGNode_fromElement(element), 0.5f);
}

void InstallAccelerators(FrameLayer* screen) {
  switch (es().mode) {
    case 0: CGModePage_bindKeys(screen); break;
    case 1: MusicPage_bindKeys(screen); break;
    case 2: SceneListPage_setAccelerators(screen); break;
    case 3: MovieModePage_bindKeys(screen); break;
    default: FrameLayer_setAccelerators(screen, kAfterStoryAccel, int(std::size(kAfterStoryAccel))); break;
  }
}

void BindPage(FrameLayer* screen, int mode) {
  switch (mode) {
    case 0: CGModePage_bind(screen); break;
    case 1: MusicPage_bind(screen); break;
    case 2: SceneListPage_bind(screen); break;
    case 3: MovieModePage_bind(screen); break;
    default: AfterStory_bind(screen); break;
  }
}

// The page's own step when it is shown again.
void RestorePage(FrameLayer* screen, int mode) {
  switch (mode) {
    case 0: CGModePage_restoreFocus(screen); break;
    case 2: SceneListPage_focusList(); break;
    case 3: MovieModePage_close(screen); break;
    default: break;
  }
}

void ShowMode(FrameLayer* screen) {
  FrameLayer* doc = es().document;
  int m = es().mode;
  // Both calls rely on the page and tab numbers running in mode order. The switch shows one page
  // and the radio marks its tab.
  SVGLayer2_SetUISwitch(doc, kPageFirst, kPageFirst + 4, uint32_t(kPageFirst + m));
  SVGLayer2_setRadio(doc, kTabFirst, kTabFirst + 5, uint32_t(kTabFirst + m));
  // A page's document is loaded on its first showing, recognised by a blank href, and bound just
  // that once. The href has to be set first, because the bindings look for elements inside the
  // page.
  if (SVGLayer2_getElement(doc, uint32_t(kPageFirst + m)) &&
      WStr_IsBlank(SVGLayer2_getAttr(doc, uint32_t(kPageFirst + m), u"xlink:href"))) {
    SVGLayer2_setAttr(doc, uint32_t(kPageFirst + m), u"xlink:href", kPageDocuments[m]);
    BindPage(screen, m);
  }
  if (m == 1 || m == 2 || m == 4) SVGLayer2_setFocus(doc, uint32_t(kFocus[m]));
  RestorePage(screen, m);
}

void SwitchPage(FrameLayer* screen) {
  PageSound(es().mode);
  // The effect starts before the page changes and is waited for afterwards. The new page's keys
  // are installed last.
  Effect_start(u"<effect class='overlap' time='0.3'>");
  ShowMode(screen);
  SVGLayer2_play(es().document);
  SVGLayer2_pause(es().document);
  Effect_wait();
  SVGLayer2_play(es().document);
  InstallAccelerators(screen);
}

void Setup(FrameLayer* screen) {
  ExtraState& s = es();
  FrameLayer* doc = FrameLayer_GetItem(screen, kDocument);
  std::u16string path;
  VarneSystem_screenFileExists(u"extra\\extra.svg", &path);
  SVGLayer2_loadDocument(doc, path.c_str());
  s.document = doc;
  NamedLayer_observeResolution(doc);
  for (const auto& b : kBindings)
    if (SVGLayer2_find(doc, b.element)) SVGLayer2_bind(doc, b.element, uint32_t(b.number), Handler);
  for (const auto& l : kLabels)
    if (SVGLayer2_indexOfId(doc, uint32_t(l.number)) < 0) DebugLog(u"UI not found: %s\n", l.label);
  // With no game in progress there is no title to return to, so that button is dimmed under either
  // of its names.
  if (!VarneSystem_isGameInProgress()) {
    Dim(doc, u"returntitle", kToTitle);
    Dim(doc, u"title", kToTitle);
  }
  // Once g_afterstory is set, the element bound as afterstory_hide is hidden; until then the tab
  // itself is disabled.
  if (VarneSystem_getVar(u"g_afterstory") != 0) SVGLayer2_SetUIShow(doc, kAfterHide, 0);
  else Dim(doc, u"tab_afterstory_opt", kTabFirst + 4);
  ShowMode(screen);
  // The length of the opening is kept for timer 11, which treats the opening as finished once the
  // document's time reaches it.
  s.openingMs = SVGLayer2_getDurationMs(doc);
  s.openingDone = 0;
  SVGLayer2_seek(doc, 0);
  if (s.mode == 1) MusicPage_update(screen);
  RestorePage(screen, s.mode);
  SVGLayer2_setFocus(doc, uint32_t(kFocus[s.mode]));
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
  // Timer 10 holds the opening back until the effect screen is no longer visible, and then hands
  // over to timer 11.
  FrameLayer_setTimer(screen, 10);
}

int ScreenCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setCamera(layer, 6);
  VarneSystem_addBackdrop(layer);
  // The document is created under number kDocument, by which Setup fetches it again from the
  // screen.
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  return 1;
}

void Register() {
  // The class is registered once, on the first opening; later openings find it by name.
  if (FrameLayer_findClass(u"bimExtra")) return;
  FrameLayerClass cls{};
  // The size counts the terminating zero: nine 16-bit units, 18 bytes.
  std::memcpy(cls.name, u"bimExtra", sizeof(u"bimExtra"));
  cls.onCreate = ScreenCreate;
  cls.onDestroy = [](FrameLayer* layer) {
    // Taken away without its close (a return to the title pops every screen): the music room's
    // playback stops with it all the same.
    MusicPage_exit(layer);
    CGModePage_reset();
    SceneListPage_reset();
    MovieModePage_reset();
  };
  cls.onEvent = [](FrameLayer* layer, int code, intptr_t, void*) {
    if (code == LAYER_EVENT_LOAD_STATE) FrameLayer_SendMessage(layer, 104, 0, 0);
  };
  cls.onCommand = ExtraScreen_onCommand;
  cls.onTimer = ExtraScreen_onTimer;
  cls.onShow = [](FrameLayer*, int) { return 1; };
  FrameLayer_registerClass(&cls);
}

// ---------------------------------------------------------------------------------------------
// The after-story player

void SetButtons() {
  // Setting a button's value can send its command back here. The flag makes AfterStory_onCommand
  // ignore it; otherwise refreshing the buttons would pause or start playback.
  es().settingButtons = true;
  SVGLayer2_setValue(es().document, kPlay, es().state == 2);
  SVGLayer2_setValue(es().document, kPause, es().state == 3);
  es().settingButtons = false;
}

void StopSound(FrameLayer* screen) {
  if (es().sound) SoundMixer_Stop(es().sound);
  FrameLayer_killTimer(screen, 20);
  SetButtons();
}

void StartAt(FrameLayer* screen, int ms, int fadeMs) {
  // Whatever was playing is stopped first, which also ends timer 20. The state becomes 2 before
  // the second SetButtons, so the play button lights up.
  StopSound(screen);
  if (es().sound) SoundMixer_Play(es().sound, kMusicRoomKind, ms, 100, fadeMs, false);
  es().state = 2;
  FrameLayer_setTimer(screen, 20);
  SetButtons();
  DebugLog(u"playtime = %d\n", es().sound ? SoundRes_positionMs(es().sound) : 0);
}

int Length() { return es().sound ? SoundRes_lengthMs(es().sound) : 0; }
int Position() { return es().sound ? SoundRes_positionMs(es().sound) : 0; }

void PlayAt(int ms) {
  if (es().sound) SoundMixer_Play(es().sound, kMusicRoomKind, ms, 100, 0, false);
}

void SetBarToPause() {
  int length = Length();
  // The bar runs from 0 to 1000: a pause at 50000 ms of 200000 gives 250. The product is taken in
  // 64 bits because 32 would overflow beyond 2147483 ms. An unknown length puts the bar at 0.
  SVGLayer2_setScrollValue(es().document, kBar, length > 0 ? int(int64_t(es().pausePosition) * 1000 / length) : 0);
}

void PauseToggle(FrameLayer* screen) {
  ExtraState& s = es();
  if (s.state == 2) {
    // The position is read before the fade begins, so resuming continues from where the listener
    // paused and not from the end of the fade.
    s.pausePosition = Position();
    DebugLog(u"pasue_time : %d\n", s.pausePosition);
    s.state = 3;
    if (s.sound) SoundMixer_FadeOut(s.sound, 300);
    // Timer 22 waits for the fade to end and then stops the sound fully, while timer 20 is ended
    // so that it cannot mistake the silence for the end of the piece.
    FrameLayer_setTimer(screen, 22);
    FrameLayer_killTimer(screen, 20);
    SetButtons();
  } else if (s.state == 3) {
    StartAt(screen, s.pausePosition, 300);
  }
}

void Play(FrameLayer* screen) {
  if (es().state == 3) {
    PauseToggle(screen);
    return;
  }
  // The state is set before StartAt because StopSound inside it refreshes the buttons; they would
  // otherwise show as stopped for a moment.
  es().state = 2;
  SetButtons();
  StartAt(screen, 0, 0);
}

void AfterStoryTimer(FrameLayer* screen, int id) {
  ExtraState& s = es();
  if (id == 20) {
    if (s.sound && SoundRes_isPlaying(s.sound)) {
      int total = SoundRes_sampleCount(s.sound);
      // While something holds the capture, as during a drag, the bar is left alone so playback
      // does not pull it from the user's hand. A total of 0 is skipped to avoid the division.
      if (!FrameLayer_getCapture() && total > 0)
        SVGLayer2_setScrollValue(s.document, kBar, int(double(SoundRes_positionSamples(s.sound)) / total * 1000));
    } else {
      s.state = 1;
      StopSound(screen);
    }
  } else if (id == 22) {
    if (!s.sound || !SoundRes_isPlaying(s.sound)) {
      FrameLayer_killTimer(screen, 22);
      StopSound(screen);
    }
  }
}

int32_t AfterStoryHandler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  // Closing has to go to the screen itself, since AfterStory_onCommand ignores numbers outside the
  // player's range.
  if (id == 2 || id == kClose) return int32_t(ExtraScreen_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
  return int32_t(AfterStory_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int ExtraScreen_getMode() { return es().mode; }
// Out-of-range modes are clamped, because the mode indexes kFocus and kPageDocuments unchecked.
void ExtraScreen_setMode(int mode) { es().mode = std::clamp(mode, 0, 4); }
FrameLayer* ExtraScreen_document() { return es().document; }

FrameLayer* ExtraScreen_show(FrameLayer*, int noIntro) {
  SystemSound_StopBgm();
  SceneMode_endReplay();
  if (!noIntro) PageSound(es().mode);
  Register();
  FrameLayer* host = VarneSystem_dialogLayer() ? VarneSystem_dialogLayer() : FrameLayer_getRoot();
  FrameLayer* screen = FrameLayer_create(u"bimExtra", 0, host);
  if (!screen) return nullptr;
  // The screen becomes modal and takes the focus before it is filled, and is enabled only at the
  // end, after the effect and the key bindings. ExtraScreen_close must undo the modal push.
  FrameLayer_pushModal(screen);
  FrameLayer_SetFocus(screen);
  if (!noIntro) Effect_start(u"<effect class='overlap' mask='center1' time='0.5'>");
  // Filling the document sets radios and focus, so interface sounds are suppressed around it.
  SystemSound_Suppress(true);
  Setup(screen);
  SystemSound_Suppress(false);
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  InstallAccelerators(screen);
  FrameLayer_SetEnable(screen, 1);
  return screen;
}

void ExtraScreen_close(FrameLayer* screen) {
  // Every way out (a page's own close as well as the screen's) stops the music room's playback.
  MusicPage_exit(screen);
  SystemSound_PlaySystemBgm(u"TITLE");
  Effect_start(u"<effect class='overlap' mask='center2' time='0.5'>");
  FrameLayer_SetVisible(screen, 0);
  Effect_wait();
  if (FrameLayer* doc = es().document) {
    SVGLayer2_unload(doc);
    NamedLayer_unobserveResolution(doc);
  }
  // The sound is stopped before the reference taken in AfterStory_bind is released. Clearing the
  // pointer makes the next opening load it afresh.
  if (es().sound) {
    SoundMixer_Stop(es().sound);
    Resource_release(es().sound);
    es().sound = nullptr;
  }
  FrameLayer_popModal(screen);
  es().document = nullptr;
}

int ExtraScreen_open(FrameLayer* parent, int noIntro) {
  FrameLayer* screen = ExtraScreen_show(parent, noIntro);
  // A screen that could not be created gives 2, the same result as closing it normally.
  if (!screen) return 2;
  int result = App_ModalLoop();
  ExtraScreen_close(screen);
  return result;
}

int ExtraScreen_openMode(FrameLayer* parent, const char16_t* name) {
  static const struct {
    const char16_t* name;
    int mode;
    int noIntro;
  } kModes[] = {{u"cg", 0, 0}, {u"music", 1, 0}, {u"scene", 2, 0}, {u"movie", 3, 0}, {u"scenerestore", 2, 1}};
  // The name is compared without regard to case. Unknown or null names return 0 without opening
  // anything, and "scenerestore" opens the scene page without its sound and opening effect.
  for (const auto& m : kModes) {
    if (!name || U16_ICmp(name, m.name) != 0) continue;
    es().mode = m.mode;
    return ExtraScreen_open(parent, m.noIntro);
  }
  return 0;
}

intptr_t ExtraScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  ExtraState& s = es();
  int code = int(wparam);
  bool own = command == 2 || command == kClose || (command >= kTabFirst && command <= kTabFirst + 4) ||
             command == kPrev || command == kNext || command == kQuit || command == kToTitle;
  // For the screen's own numbers a nonzero code only plays an interface sound; code 0 carries out
  // the command.
  if (own && code != 0) {
    VarneSystem_playUiSE(code);
    return 0;
  }
  switch (command) {
    case 2:
    case kClose:
      MusicPage_exit(layer);  // the configuration saved, the music room's playback stopped
      AfterStory_stop(layer);
      // If both names lead to the same track it is left playing, so the title music requested in
      // ExtraScreen_close need not break off.
      if (SystemSound_BgmNumber(u"CGMODE") != SystemSound_BgmNumber(u"TITLE")) SystemSound_StopBgm();
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      // This only ends the loop in ExtraScreen_open, which then closes the screen itself.
      App_EndModal(2);
      return 0;
    case kPrev:
    case kNext:
      // Adding 3 steps back without going below zero: mode 0 gives 3. The after story is outside
      // this ring and keeps its mode.
      if (s.mode < 4) s.mode = command == kNext ? (s.mode + 1) % 4 : (s.mode + 3) % 4;
      SwitchPage(layer);
      return 0;
    case kQuit: Window_Post(AppWnd_getMain(), WM_COMMAND, 40050, 0); return 0;
    case kToTitle: Window_Post(AppWnd_getMain(), WM_COMMAND, 40052, 0); return 0;
    case 0x8000: s.mode = 0; return 0;
    default: break;
  }
  if (command >= kTabFirst && command <= kTabFirst + 4) {
    // Clicking the tab already shown does nothing, so the page is not faded and restored again.
    if (s.mode != command - kTabFirst) {
      s.mode = command - kTabFirst;
      SwitchPage(layer);
    }
    return 0;
  }
  // Every page is offered every other number, shown or not; each acts on its own.
  MusicPage_onCommand(layer, command, wparam, lparam);
  CGModePage_onCommand(layer, command, wparam, lparam);
  SceneListPage_onCommand(layer, command, wparam, lparam);
  MovieModePage_onCommand(layer, command, wparam, lparam);
  return AfterStory_onCommand(layer, command, wparam, lparam);
}

void ExtraScreen_onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  ExtraState& s = es();
  if (timer->id == 10) {
    FrameLayer* effect = System_GetScreen(SCREEN_EFFECT);
    // As long as the effect screen is visible the timer just keeps running and looks again next
    // time.
    if (effect && (effect->flags & FL_VISIBLE)) return;
    FrameLayer_killTimer(layer, 10);
    SVGLayer2_play(s.document);
    FrameLayer_setTimer(layer, 11);
  } else if (timer->id == 11) {
    // Skipping jumps to the end of the opening, so the check below normally finishes it in the
    // same call.
    if (System_IsSkipping()) {
      SVGLayer2_seek(s.document, s.openingMs);
      SVGLayer2_play(s.document);
    }
    if (SVGLayer2_getTime(s.document) >= s.openingMs) {
      s.openingDone = 1;
      FrameLayer_SetEnable(s.document, 1);
      FrameLayer_killTimer(layer, 11);
    }
  } else {
    // Other timers are offered to both the music page and the after story, so their ids must not
    // clash with each other or with 10 and 11.
    MusicPage_onTimer(layer, timer);
    AfterStoryTimer(layer, timer->id);
  }
}

void AfterStory_bind(FrameLayer* layer) {
  ExtraState& s = es();
  FrameLayer* doc = s.document;
  static const struct {
    const char16_t* name;
    int number;
  } kElements[] = {{u"stop_btn", kStop}, {u"play_chk", kPlay},   {u"pause_chk", kPause},    {u"exit_btn", kClose},
                   {u"seek_vol", kBar},  {u"back_btn", kBack},   {u"forward_btn", kForward}};
  for (const auto& e : kElements) {
    std::u16string path = std::u16string(u"afterstory#") + e.name;
    ScreenBind_path(doc, path.c_str(), uint32_t(e.number), AfterStoryHandler);
  }
  // An already open sound is kept. If opening fails the pointer stays null, and the player treats
  // it as a piece of length 0.
  if (!s.sound) {
    std::u16string path;
    VarneSystem_findExtraFile(u"afterstory.ogg", &path);
    s.sound = SoundStream_open(path.c_str());
    if (s.sound) Resource_loadWait(s.sound);
  }
  (void)layer;
}

intptr_t AfterStory_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  ExtraState& s = es();
  int code = int(wparam);
  // Drops numbers outside the player's range as well as the echoes caused by SetButtons.
  if (command < kPlay || command > kForward || s.settingButtons) return 0;
  if (command == kBar) {
    if (code != 5) {
      VarneSystem_playUiNotifySE(code, int(lparam));
      return 0;
    }
    // Turns the bar's 0 to 1000 into a time: 250 of 200000 ms is 50000. While playing it jumps
    // there; while paused it only moves the place to resume from.
    int t = int(int64_t(Length()) * SVGLayer2_getScrollValue(s.document, kBar) / 1000);
    if (s.state == 2) PlayAt(t);
    else if (s.state == 3) s.pausePosition = t;
    return 0;
  }
  if (code != 0) {
    VarneSystem_playUiSE(code);
    return 0;
  }
  switch (command) {
    case kPlay:
      if (s.state == 1) {
        Play(layer);
      } else {  // the pause button's command
        VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
        PauseToggle(layer);
      }
      break;
    case kPause:
      VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
      PauseToggle(layer);
      break;
    case kStop: AfterStory_stop(layer); break;
    case kBack:
    case kForward: {
      int step = command == kBack ? -10000 : 10000;
      if (s.state == 2) {
        // The end of the clamp is kept at 0 or above, since std::clamp needs its upper bound not
        // to lie below the lower one. Going back from 4000 ms thus lands on 0.
        PlayAt(std::clamp(Position() + step, 0, std::max(Length(), 0)));
      } else if (s.state == 3) {
        s.pausePosition = std::clamp(s.pausePosition + step, 0, std::max(Length(), 0));
        SetBarToPause();
      }
      break;
    }
    default: break;
  }
  return 0;
}

void AfterStory_stop(FrameLayer* layer) {
  ExtraState& s = es();
  if (s.state == 2) {
    // The state changes before the fade ends, while the buttons follow later, when timer 22 sees
    // the sound silent and calls StopSound.
    s.state = 1;
    if (s.sound) SoundMixer_FadeOut(s.sound, 300);
    FrameLayer_setTimer(layer, 22);
    FrameLayer_killTimer(layer, 20);
    SVGLayer2_setScrollValue(s.document, kBar, 0);
  } else if (s.state == 3) {
    s.state = 1;
    // A paused piece needs no new fade, so it is stopped at once and the buttons are refreshed
    // directly.
    StopSound(layer);
    SVGLayer2_setScrollValue(s.document, kBar, 0);
  }
}

int AfterStory_state() { return es().state; }
int AfterStory_pausePosition() { return es().pausePosition; }

void ExtraScreen_resetForTests() {
  // The sound is released before the state is overwritten, as its only pointer here would
  // otherwise be lost.
  if (es().sound) Resource_release(es().sound);
  es() = ExtraState{};
}
