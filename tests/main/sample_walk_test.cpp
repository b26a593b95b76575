// The sample game played as a new player plays it, headless on the fake clock, with the title
// shown: every click is a pointer move and a button press at the window's coordinates through
// the headless window's own input queue, aimed at the centre of the element the screen's
// document draws (mapped through its layer and the rectangle the frame was presented into), and
// only once that button is drawn, takes input and is the layer under the pointer. The walk goes
// title → はじめる → the prologue clicked through to a choice → the right-click menu → a save to
// a slot, the next page, the load mode → the saved game loaded → the configuration, each tab →
// the story read on through the garden's opening movie to its event picture → the title →
// おまけ, each gallery page opening one item of what the story showed (a track of the music room
// played through the mixer, a scene replayed to its end and back, the opening movie played in the
// movie player and back, the garden's picture in the CG viewer and closed with a click) → the
// additional stories, one played to its end → the title → 終わる → はい, and the program ends
// with status 0. Each step waits for what the player
// would see next (the screen on top, visible and taking input; the presented frame not black),
// within a frame budget, so a dead end fails the case at the step where it stood.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adv/stage/layer_camera.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/stage/ol3d.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "base/debug_opt.h"
#include "common/pointer_input.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "mixer/sound_mixer.h"
#include "movie/movie.h"
#include "movie/movie3d.h"
#include "platform/text.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "screens/cg_page.h"
#include "screens/cg_view.h"
#include "screens/config_screen.h"
#include "screens/extra_screen.h"
#include "screens/file_screen.h"
#include "screens/gallery_mode.h"
#include "screens/key_config.h"
#include "screens/movie_player.h"
#include "screens/music_page.h"
#include "screens/scroll_list.h"
#include "screens/title_screen.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "svg/svg_opener.h"
#include "adv/save/save_data.h"
#include "system/varne_system.h"
#include "widgets/svg_button.h"
#include "widgets/svg_include.h"

namespace {

constexpr int kWalkFrameBudget = 12000;  // frames for the whole walk (about 6500 are needed)

constexpr const char16_t* kWalkEndQuestion = u"終了します。\nよろしいですか？";

struct Step {
  std::string name;
  std::function<bool()> done;  // run every frame until true; may act (aim, click) meanwhile
};

// How a button of the message window looks without and with the pointer over it.
struct Hover {
  enum { Aim, Away, Over, Done } stage = Aim;
  FrameLayer* button = nullptr;
  float rect[4] = {};  // its area on the back buffer
  int since = 0;
  std::vector<uint32_t> off, over;
};

struct WalkRun {
  std::vector<Step> steps;
  size_t step = 0;
  int frames = 0;
  int stepFrames = 0;
  FrameLayer* aimed = nullptr;  // the layer the pointer went to for the next click
  int aimedAt = -1;             // the frame it went there
  int pressedAt = -1;           // the frame the button went down, -1 while it is up
  int pressX = 0, pressY = 0;   // where
  std::vector<std::string> blackSteps;  // steps whose screen came up on a black frame
  Hover backlog;                        // the message window's backlog button
  std::vector<std::string> taken;       // the steps taken, with their frames
  std::map<std::string, std::string> hoverNote;  // buttons a click waited long for: their state
  bool overConfig = false;              // a screen came up over the configuration
  int rightClicks = 0;                  // right clicks sent for the menu
  int savedPage = -1;                   // the save screen's page when the slot was clicked
  int replayed = -1;                    // the scene whose replay the scene page started
  bool replayStarted = false;           // the replay left the extra screen for the story
  bool moviePlayed = false;             // the movie player's movie layer played, lit
  std::u16string viewed;                // the picture the CG viewer showed, lit
};
WalkRun* g_walk = nullptr;
FakeTime* g_walkClock = nullptr;

std::string Fmt(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The layer and all its ancestors are shown.
bool Shown(const FrameLayer* layer) {
  for (; layer; layer = layer->parent)
    if (!(layer->flags & FL_VISIBLE)) return false;
  return true;
}

// The modal level on top is a screen of that class, shown and taking input.
bool WalkTopIs(const char16_t* cls) {
  FrameLayer* top = FrameLayer_modalTop();
  return top && top->cls && std::u16string(top->cls->name) == cls && (top->flags & FL_ENABLED) && Shown(top);
}

// The story waits for a click with no screen over it.
bool StoryWaits() { return VarneSystem_isWaitingClick() && !FrameLayer_modalTop(); }

// The share of the last presented frame's pixels that are not black.
double LitShare() {
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  WndRect dst{};
  if (!Headless_LastFrame(&pixels, &w, &h, &dst) || pixels.empty()) return 0;
  size_t lit = 0;
  for (uint32_t p : pixels)
    if ((p & 0xF0F0F0u) != 0) ++lit;
  return double(lit) / double(pixels.size());
}

// Notes a screen that came up black (the step goes on: the case fails at its end, naming it).
bool NotBlack(WalkRun& w) {
  if (LitShare() < 0.05) w.blackSteps.push_back(w.steps[w.step].name);
  return true;
}

// The layer is the target or lies inside it.
bool Within(const FrameLayer* layer, const FrameLayer* target) {
  for (; layer; layer = layer->parent)
    if (layer == target) return true;
  return false;
}

// A click on (x, y) of a layer's own space as a hand gives it: the pointer goes there, and once
// a frame found the target (or a layer inside it) under the pointer (a button lit), the button
// goes down and up. The pointer is sent again if the target is not under it a while later (a
// screen still sliding in). True once the click went out.
bool ClickAt(WalkRun& w, FrameLayer* space, float x, float y, FrameLayer* target, int button = 0) {
  if (w.pressedAt >= 0) {  // the button goes up a frame after it went down, as a hand's does
    if (w.frames == w.pressedAt) return false;
    Headless_Button(button, false, w.pressX, w.pressY);
    w.pressedAt = -1;
    w.aimed = nullptr;
    return true;
  }
  if (!target || !Shown(target) || !FrameLayer_isInputEnabled(target)) return false;
  int wx = 0, wy = 0;
  if (!Pointer_layerPoint(space, x, y, &wx, &wy)) return false;
  if (w.aimed != target || w.frames - w.aimedAt > 60) {
    Headless_MouseMove(wx, wy);
    w.aimed = target;
    w.aimedAt = w.frames;
    return false;
  }
  if (w.frames - w.aimedAt < 2 || !Within(FrameLayer_getPointerTarget(), target)) return false;
  Headless_Button(button, true, wx, wy);
  w.pressedAt = w.frames;
  w.pressX = wx;
  w.pressY = wy;
  return false;
}

bool ClickLayer(WalkRun& w, FrameLayer* target, float x, float y) { return ClickAt(w, target, x, y, target); }

// The Button3D of a document's button.
FrameLayer* ButtonOf(FrameLayer* document, const char16_t* id) {
  XmlNode* element = document ? SVGLayer2_find(document, id) : nullptr;
  SVGNode* node = element ? SVGNode_fromElement(element) : nullptr;
  return node && node->layer ? SVGButton_getButton(node->layer) : nullptr;
}

// A click on a button of a screen's document, once it is drawn and takes input.
bool ClickButton(WalkRun& w, FrameLayer* document, const char16_t* id) {
  FrameLayer* button = ButtonOf(document, id);
  if (!button) return false;
  XmlRect r = XmlNode_getRect(SVGLayer2_find(document, id));
  return ClickLayer(w, button, float(r.left + r.right) / 2, float(r.top + r.bottom) / 2);
}

// The single input-taking paged list under a layer.
void CollectLists(FrameLayer* layer, std::vector<FrameLayer*>* out) {
  if (!layer || !(layer->flags & FL_VISIBLE)) return;
  if (ScrollList_of(layer) && FrameLayer_isInputEnabled(layer)) out->push_back(layer);
  for (int i = 0; i < FrameLayer_childCount(layer); ++i) CollectLists(FrameLayer_childAt(layer, i), out);
}
FrameLayer* OnlyList(FrameLayer* screen) {
  std::vector<FrameLayer*> lists;
  CollectLists(screen, &lists);
  return lists.size() == 1 ? lists[0] : nullptr;
}

// A click on an item of the list's current page, once the list is at rest.
bool ClickItem(WalkRun& w, FrameLayer* list, int index) {
  ScrollList* l = list ? ScrollList_of(list) : nullptr;
  int r[4];
  if (!l || l->scrolling || !l->owner->itemRect(index, r)) return false;
  return ClickLayer(w, list, float(r[0] + r[2]) / 2, float(r[1] + r[3]) / 2);
}

// A click on the story's scene, low in the middle of the picture (the message window's text),
// a couple of frames after the pointer went there.
bool WalkClickScene(WalkRun& w, int button = 0) {
  int bw = 0, bh = 0, wx = 0, wy = 0;
  Screen_getSize(&bw, &bh);
  if (!Pointer_windowPoint(float(bw / 2), float(bh * 9 / 10), &wx, &wy)) return false;
  if (w.aimed != nullptr || w.aimedAt < 0) {
    Headless_MouseMove(wx, wy);
    w.aimed = nullptr;
    w.aimedAt = w.frames;
    return false;
  }
  if (w.frames - w.aimedAt < 3) return false;
  Headless_Button(button, true, wx, wy);
  Headless_Button(button, false, wx, wy);
  w.aimedAt = -1;
  return true;
}

// The shown SVG2 layer under `layer` whose document has an element of that id.
FrameLayer* FindDocument(FrameLayer* layer, const char16_t* id) {
  if (!layer || !(layer->flags & FL_VISIBLE)) return nullptr;
  if (SVGLayer2_find(layer, id)) return layer;
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    if (FrameLayer* found = FindDocument(FrameLayer_childAt(layer, i), id)) return found;
  return nullptr;
}

// The last presented frame's pixels inside a back-buffer rectangle.
std::vector<uint32_t> FramePixels(const float r[4]) {
  std::vector<uint32_t> pixels, out;
  uint32_t w = 0, h = 0;
  WndRect dst{};
  if (!Headless_LastFrame(&pixels, &w, &h, &dst)) return out;
  for (int y = std::max(0, int(r[1])); y < std::min(int(h), int(r[3])); ++y)
    for (int x = std::max(0, int(r[0])); x < std::min(int(w), int(r[2])); ++x) out.push_back(pixels[size_t(y) * w + x]);
  return out;
}

// Moves the pointer off the button, takes its picture, moves onto it and, once the button is
// the layer under the pointer and a few frames showed it, takes its picture again.
bool LookAtHover(WalkRun& w, Hover& h, const char16_t* id) {
  switch (h.stage) {
    case Hover::Aim: {
      FrameLayer* document = StoryWaits() ? FindDocument(FrameLayer_getRoot(), id) : nullptr;
      XmlNode* element = document ? SVGLayer2_find(document, id) : nullptr;
      SVGNode* node = element ? SVGNode_fromElement(element) : nullptr;
      h.button = node && node->layer ? SVGButton_getButton(node->layer) : nullptr;
      if (!h.button || !Shown(h.button) || !FrameLayer_isInputEnabled(h.button)) return false;
      XmlRect r = XmlNode_getRect(element);
      if (!Pointer_layerToBackBuffer(h.button, float(r.left), float(r.top), &h.rect[0], &h.rect[1]) ||
          !Pointer_layerToBackBuffer(h.button, float(r.right), float(r.bottom), &h.rect[2], &h.rect[3]))
        return false;
      int wx = 0, wy = 0;
      if (!Pointer_windowPoint(h.rect[0], std::max(0.0f, h.rect[1] - 60), &wx, &wy)) return false;
      Headless_MouseMove(wx, wy);
      h.stage = Hover::Away;
      h.since = w.frames;
      return false;
    }
    case Hover::Away: {
      if (w.frames - h.since < 10) return false;
      h.off = FramePixels(h.rect);
      int wx = 0, wy = 0;
      Pointer_windowPoint((h.rect[0] + h.rect[2]) / 2, (h.rect[1] + h.rect[3]) / 2, &wx, &wy);
      Headless_MouseMove(wx, wy);
      h.stage = Hover::Over;
      h.since = w.frames;
      return false;
    }
    case Hover::Over:
      if (FrameLayer_getPointerTarget() != h.button) {
        if (w.frames - h.since > 120) h.stage = Hover::Done;  // never under the pointer
        return h.stage == Hover::Done;
      }
      if (w.frames - h.since < 20) return false;
      h.over = FramePixels(h.rect);
      h.stage = Hover::Done;
      return true;
    case Hover::Done: return true;
  }
  return true;
}

FrameLayer* WalkTop() { return FrameLayer_modalTop(); }
FrameLayer* FileDocument() { return WalkTopIs(u"korFile") ? FrameLayer_GetItem(WalkTop(), 100) : nullptr; }
ScrollList* FileSlots() { return WalkTopIs(u"korFile") && OnlyList(WalkTop()) ? ScrollList_of(OnlyList(WalkTop())) : nullptr; }
bool ConfigUp() { return WalkTopIs(u"VARNESYSTEM_CONFIG") && ConfigScreen_state().document; }

// Every frame, also inside the screens' and boxes' modal loops.
void WalkTimer(FrameLayer*, FrameLayerTimer*) {
  WalkRun& w = *g_walk;
  g_walkClock->advance(16);
  ++w.frames;
  ++w.stepFrames;
  if (w.frames > kWalkFrameBudget) {  // a dead end fails the case instead of hanging it
    App_exit();
    return;
  }
  if (w.step >= w.steps.size()) return;
  if (w.steps[w.step].done()) {
    w.taken.push_back(w.steps[w.step].name + " (" + std::to_string(w.stepFrames) + ")");
    ++w.step;
    w.stepFrames = 0;
    w.aimed = nullptr;
    w.aimedAt = -1;
    w.pressedAt = -1;
  }
}

void Add(WalkRun& w, std::string name, std::function<bool()> done) { w.steps.push_back({std::move(name), std::move(done)}); }

// The right-click menu over the story, then one of its buttons.
void AddMenu(WalkRun& w, const std::string& why, const char16_t* button) {
  // A right click, again each second while the story still waits without the menu.
  Add(w, why + ": the right click over the story", [&w] {
    if (WalkTopIs(u"wolMenu")) return NotBlack(w);
    if (StoryWaits() && w.stepFrames % 60 < 5 && WalkClickScene(w, 1)) ++w.rightClicks;
    return false;
  });
  Add(w, why + ": the menu's button", [&w, button] { return ClickButton(w, GameMenu_document(), button); });
}

// A click on the choice window's first entry, once it takes input.
bool ClickFirstChoice(WalkRun& w) {
  if (!Select_isActive() || !Select_window() || !(Select_window()->flags & FL_ENABLED)) return false;
  FrameLayer* page = FrameLayer_GetItem(Select_window(), 100);
  FrameLayer* button = page ? SVGLayer2_getElementLayer(page, SELECT_FIRST_BUTTON) : nullptr;
  return ClickLayer(w, button, 240, 32);
}

// The movie layer under a layer, playing.
bool MoviePlaying(FrameLayer* layer) {
  if (!layer || (layer->flags & FL_DELETED)) return false;
  if (Movie3DData* d = Movie3D_data(layer)) return d->movie && d->state == MOVIE3D_PLAYING;
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    if (MoviePlaying(FrameLayer_childAt(layer, i))) return true;
  return false;
}

int MixerEntriesOfKind(uint32_t kind) {
  int n = 0;
  for (const SoundMixerEntry& e : SoundMixer_Entries())
    if (e.kindKey == kind) ++n;
  return n;
}

bool ExtraOn(int mode) { return WalkTopIs(u"bimExtra") && ExtraScreen_getMode() == mode; }

// The title, はじめる, the prologue clicked through to its choice and the choice's first entry.
void AddToTheChoice(WalkRun& w) {
  Add(w, "the title up", [&w] { return WalkTopIs(u"zelTitle") && NotBlack(w); });
  Add(w, "はじめる", [&w] { return ClickButton(w, TitleScreen_document(), u"start_btn"); });
  Add(w, "the prologue clicked through to a choice", [&w] {
    if (Select_isActive() && Select_window() && (Select_window()->flags & FL_ENABLED)) return true;
    if (StoryWaits()) WalkClickScene(w);
    return false;
  });
  Add(w, "the choice's first entry", [&w] { return ClickFirstChoice(w); });
}

void BuildWalk(WalkRun& w) {
  AddToTheChoice(w);
  Add(w, "the story goes on after the choice", [] { return !Select_isActive() && StoryWaits(); });
  Add(w, "the pointer over the message window's backlog button", [&w] { return LookAtHover(w, w.backlog, u"backlog_btn"); });

  // A save to the first slot, the next page, the load mode.
  AddMenu(w, "save", u"save_btn");
  Add(w, "the save screen up", [&w] { return FileSlots() && NotBlack(w); });
  Add(w, "a click on the first slot", [&w] {
    w.savedPage = FileSlots() ? FileSlots()->page : -1;
    return ClickItem(w, OnlyList(WalkTop()), 0);
  });
  Add(w, "the slot saved", [&w] {
    // The save asks for a comment: the one it offers is taken with Enter.
    if (BoxAnswer_isInputBox(WalkTop()) && (WalkTop()->flags & FL_ENABLED) && w.stepFrames % 30 == 10) Pointer_key(VK_RETURN);
    return FileList_newestSlot() >= 0 && WalkTopIs(u"korFile");
  });
  Add(w, "the next page's button", [&w] { return ClickButton(w, FileDocument(), u"pagenext_btn"); });
  Add(w, "the second page", [] { return FileSlots() && FileSlots()->page == 1 && !FileSlots()->scrolling; });
  Add(w, "the load mode's button", [&w] { return ClickButton(w, FileDocument(), u"load_chk"); });
  Add(w, "the load mode", [] { return FileSlots() && FileSlots()->pageCount == 10; });
  Add(w, "the saved page's button", [&w] {
    return ClickButton(w, FileDocument(), Text_FromUtf8(Fmt("page_%02d_opt", w.savedPage + 1)).c_str());
  });
  Add(w, "the saved page", [&w] { return FileSlots() && FileSlots()->page == w.savedPage && !FileSlots()->scrolling; });
  Add(w, "a click on the saved slot", [&w] { return ClickItem(w, OnlyList(WalkTop()), 0); });
  Add(w, "the saved game loaded", [] { return StoryWaits(); });

  // The configuration, each tab, closed again.
  AddMenu(w, "configuration", u"config_btn");
  Add(w, "the configuration up", [&w] { return ConfigUp() && NotBlack(w); });
  static const char16_t* const kTabs[] = {u"tab_game_opt",     u"tab_text_opt", u"tab_sound_opt", u"tab_voice_opt",
                                          u"tab_save_opt",     u"tab_load_opt", u"tab_shortcut_opt",
                                          u"tab_backlog_opt",  u"tab_key_opt",  u"tab_wiki_opt",  u"tab_skill_opt"};
  // The backlog takes the whole screen (the tabs hide under it): it comes last.
  for (int tab : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 7}) {
    std::string name = Text_ToUtf8(kTabs[tab]);
    Add(w, "the tab " + name, [&w, tab, name] {
      if (!ConfigUp()) return false;
      FrameLayer* button = ButtonOf(ConfigScreen_state().document, kTabs[tab]);
      if (button && w.stepFrames > 60 && !w.hoverNote.count(name)) {
        FrameLayer* under = FrameLayer_getPointerTarget();
        w.hoverNote[name] = std::string(Shown(button) ? "shown" : "hidden") +
                            (FrameLayer_isInputEnabled(button) ? ", takes input" : ", no input") + ", under the pointer: " +
                            (under ? Text_ToUtf8(under->cls->name) : "nothing");
      }
      return ClickButton(w, ConfigScreen_state().document, kTabs[tab]);
    });
    Add(w, "the tab " + name + " shown", [&w, tab] {
      if (ConfigUp()) return ConfigScreen_state().tab == tab || w.overConfig;
      // A tab that opens a screen of its own over the configuration (the wiki): seen, left with Esc.
      if (WalkTop() && !BoxAnswer_isBox(WalkTop()) && Shown(WalkTop())) {
        if (!w.overConfig) NotBlack(w);
        w.overConfig = true;
        if (w.stepFrames % 60 == 30) Pointer_key(VK_ESCAPE);
      }
      return false;
    });
    Add(w, "the configuration again", [&w] {
      w.overConfig = false;
      return ConfigUp();
    });
  }
  Add(w, "the configuration's close (the backlog's own over the backlog)", [&w] {
    if (!ConfigUp()) return false;
    FrameLayer* close = ButtonOf(ConfigScreen_state().document, u"close_btn");
    if (close && Shown(close) && FrameLayer_isInputEnabled(close)) return ClickButton(w, ConfigScreen_state().document, u"close_btn");
    // The backlog hides the tabs and their close button: it has its own (×) at its top right.
    FrameLayer* doc = ConfigScreen_state().document;
    for (const char16_t* id : {u"backlog#bl_close_btn", u"bl_close_btn"}) {
      FrameLayer* own = ButtonOf(doc, id);
      if (own && Shown(own) && FrameLayer_isInputEnabled(own)) return ClickButton(w, doc, id);
    }
    return !ConfigScreen_state().screen;
  });
  Add(w, "the configuration closed", [] { return !ConfigScreen_state().screen; });
  Add(w, "the menu left", [&w] {
    if (StoryWaits()) return true;
    if (WalkTopIs(u"wolMenu")) ClickButton(w, GameMenu_document(), u"close_btn");
    return false;
  });

  // On through the story as a player reads it: the prologue's scene ends, the garden's opening
  // movie plays and the garden shows its event picture, which the galleries list from here on.
  Add(w, "the story read on to the garden's event picture", [&w] {
    if (CGMode_isSeen(u"ev_01a") && StoryWaits()) return NotBlack(w);
    if (StoryWaits()) WalkClickScene(w);
    return false;
  });

  // Back to the title ('Y' answers its question).
  AddMenu(w, "the title", u"title_btn");
  // The title comes in from the black ground the return asks for: it waits until it is lit (a
  // title that stays black ends the walk here, at the frame budget).
  Add(w, "the title again", [] { return WalkTopIs(u"zelTitle") && LitShare() >= 0.05; });

  // おまけ: each gallery page, and back.
  Add(w, "おまけ", [&w] { return ClickButton(w, TitleScreen_document(), u"extra_btn"); });
  Add(w, "the extra screen up", [&w] { return WalkTopIs(u"bimExtra") && ExtraScreen_document() && NotBlack(w); });
  struct Page {
    const char16_t* tab;
    int mode;
  };
  auto addTab = [&w](const Page& p) {
    std::string name = Text_ToUtf8(p.tab);
    Add(w, "the extra tab " + name, [&w, p] { return WalkTopIs(u"bimExtra") && ClickButton(w, ExtraScreen_document(), p.tab); });
    Add(w, "the extra tab " + name + " shown", [p] { return ExtraOn(p.mode); });
  };

  // The music room: a click on the first track plays it through the mixer.
  addTab({u"tab_music_opt", 1});
  Add(w, "the music room's first track", [&w] { return ExtraOn(1) && ClickItem(w, OnlyList(WalkTop()), 0); });
  Add(w, "the track plays", [] {
    return ExtraOn(1) && MusicPage_state() == 2 && MusicPage_currentTrack() == 0 && MixerEntriesOfKind(MusicPage_kind()) > 0;
  });

  // The scene page: the first open scene replayed, its lines clicked through (its choice too),
  // and its end brings the scene page back.
  addTab({u"tab_scene_opt", 2});
  Add(w, "an open scene's replay", [&w] {
    if (w.replayed < 0)
      for (int i = 0; i < SceneMode_count() && w.replayed < 0; ++i)
        if (SceneMode_isAvailable(i)) w.replayed = i;
    return ExtraOn(2) && w.replayed >= 0 && ClickItem(w, OnlyList(WalkTop()), w.replayed);
  });
  Add(w, "the replay played to its end, the scene page again", [&w] {
    if (SceneMode_isReplaying() && !WalkTopIs(u"bimExtra")) w.replayStarted = true;
    if (w.replayStarted && ExtraOn(2) && !SceneMode_isReplaying()) return NotBlack(w);
    if (Select_isActive()) ClickFirstChoice(w);
    else if (StoryWaits()) WalkClickScene(w);
    return false;
  });

  // The movie page: the opening movie (the first of the table) plays in the movie player, lit,
  // and its end brings the movie page back.
  addTab({u"tab_movie_opt", 3});
  Add(w, "the opening movie's item", [&w] { return ExtraOn(3) && MovieMode_isSeen(0) && ClickItem(w, OnlyList(WalkTop()), 0); });
  Add(w, "the movie played to its end, the movie page again", [&w] {
    // Once lit, the frames need not be read again (each read copies the whole frame).
    if (!w.moviePlayed && WalkTopIs(u"zelMoviePlayer") && MoviePlaying(MoviePlayer_movieLayer()) && LitShare() >= 0.05)
      w.moviePlayed = true;
    return w.moviePlayed && ExtraOn(3);
  });

  // The CG page: the garden's picture (the first group of the first character tab) opens in the
  // viewer, lit; a click goes past its only page and closes it.
  addTab({u"tab_cg_opt", 0});
  Add(w, "the garden's picture on the CG page", [&w] { return ExtraOn(0) && CGMode_isGroupSeen(0) && ClickItem(w, OnlyList(WalkTop()), 0); });
  Add(w, "the CG viewer shows it", [&w] {
    if (!WalkTopIs(u"CG_VIEW") || CgView_current() != WalkTop() || LitShare() < 0.05) return false;
    w.viewed = CgView_pageName(CgView_currentPage());
    return true;
  });
  Add(w, "a click closes the viewer, the CG page again", [&w] {
    if (ExtraOn(0)) return NotBlack(w);
    if (WalkTopIs(u"CG_VIEW")) WalkClickScene(w);
    return false;
  });
  Add(w, "the extra screen's close", [&w] { return WalkTopIs(u"bimExtra") && ClickButton(w, ExtraScreen_document(), u"close_btn"); });
  Add(w, "the title after おまけ", [&w] { return WalkTopIs(u"zelTitle") && NotBlack(w); });

  // An additional story launched from its list and played to its end.
  Add(w, "the additional stories", [&w] { return ClickButton(w, TitleScreen_document(), u"as_btn"); });
  Add(w, "the list of additional stories up", [&w] { return WalkTopIs(u"zelAS") && NotBlack(w); });
  Add(w, "the first story launched", [&w] {
    // The list's first row, where the document draws it.
    FrameLayer* document = WalkTopIs(u"zelAS") ? FrameLayer_GetItem(WalkTop(), 1000) : nullptr;
    XmlNode* list = document ? SVGLayer2_find(document, u"list") : nullptr;
    SVGNode* node = list ? SVGNode_fromElement(list) : nullptr;
    if (!node || !node->layer) return false;
    float x = 0, y = 0;
    XmlRect r = XmlNode_getRect(list);
    if (!Pointer_elementCentre(document, u"list", &x, &y)) return false;
    int rows = std::max(1, std::stoi("0" + Text_ToUtf8(XmlNode_getAttr(list, u"row"))));
    float rowHeight = float(r.bottom - r.top) / float(rows);
    return ClickAt(w, document, x, y - float(r.bottom - r.top) / 2 + rowHeight / 2, node->layer);
  });
  Add(w, "the additional story played to its end", [&w] {
    if (WalkTopIs(u"zelTitle")) return true;
    if (StoryWaits()) WalkClickScene(w);
    return false;
  });

  // 終わる, and yes.
  Add(w, "the title after the additional story", [&w] { return WalkTopIs(u"zelTitle") && NotBlack(w); });
  Add(w, "終わる", [&w] { return ClickButton(w, TitleScreen_document(), u"end_btn"); });
}

void WalkMakeProbe() {
  SampleGame::SoundFollowsClock();  // movies play to their end on the fake clock
  if (!FrameLayer_GetItem(FrameLayer_getRoot(), 93)) SampleGame::FrameProbe(u"WALKPROBE", 93, WalkTimer);
}

class SampleWalk : public SampleGame {
protected:
  // The program run from the title the player sees through the steps of a walk; its exit code.
  // A dead end is reported with the step where it stood.
  int Walk(WalkRun& run) {
    int code = Run(run);
    EXPECT_LE(run.frames, kWalkFrameBudget) << "a dead end at the step \""
                                        << (run.step < run.steps.size() ? run.steps[run.step].name : "") << "\" after "
                                        << run.stepFrames << " frames there; taken: " << ::testing::PrintToString(run.taken)
                                        << "; waited for: " << ::testing::PrintToString(run.hoverNote);
    EXPECT_EQ(run.step, run.steps.size());
    return code;
  }

  // The same run for a walk whose last step ends the program itself (its step is not counted):
  // the case checks where it stood.
  int Run(WalkRun& run) {
    g_walk = &run;
    g_walkClock = &clock;
    int code = RunGame(WalkMakeProbe, nullptr, true);
    g_walk = nullptr;
    g_walkClock = nullptr;
    return code;
  }
};

TEST_F(SampleWalk, ANewPlayerReachesEveryScreenThroughTheWindowAndEndsTheGame) {
  WalkRun run;
  BuildWalk(run);
  int code = Walk(run);
  ASSERT_LE(run.frames, kWalkFrameBudget);
  EXPECT_EQ(code, 0);
  // The message window's button shows its over picture while the pointer is on it.
  ASSERT_FALSE(run.backlog.off.empty());
  EXPECT_EQ(run.backlog.off.size(), run.backlog.over.size()) << "the backlog button never came under the pointer";
  EXPECT_NE(run.backlog.off, run.backlog.over) << "the backlog button looks the same under the pointer";
  std::string taken;
  for (const std::string& step : run.taken) taken += (taken.empty() ? "" : "; ") + step;
  std::printf("walk: %d frames, %d right clicks for 3 menus; steps: %s\n", run.frames, run.rightClicks, taken.c_str());
  EXPECT_TRUE(run.blackSteps.empty()) << "black frames at: " << ::testing::PrintToString(run.blackSteps);
  // What the galleries opened.
  EXPECT_GE(run.replayed, 0);
  EXPECT_TRUE(run.moviePlayed);
  EXPECT_EQ(run.viewed, u"ev_01a");
  ASSERT_FALSE(BoxAnswer().texts.empty());
  EXPECT_EQ(BoxAnswer().texts.back(), kWalkEndQuestion) << "the program ended through the title's 終わる";
}

// ---- The configuration's tab walk, the key tab, the after-story page ---------------------------

// No screen transition runs: the layer that holds them ("screenEffect") is down.
bool Settled() {
  FrameLayer* effects = System_GetScreen(SCREEN_EFFECT_CONTAINER);
  return !effects || !Shown(effects);
}

// The hit area of a document's button on the back buffer (left, top, right, bottom).
bool ButtonArea(FrameLayer* document, const char16_t* id, float r[4]) {
  FrameLayer* button = ButtonOf(document, id);
  if (!button) return false;
  XmlRect e = XmlNode_getRect(SVGLayer2_find(document, id));
  return Pointer_layerToBackBuffer(button, e.left, e.top, &r[0], &r[1]) &&
         Pointer_layerToBackBuffer(button, e.right, e.bottom, &r[2], &r[3]);
}

// A document's button is drawn (it and its ancestors shown).
bool ButtonShown(FrameLayer* document, const char16_t* id) { return Shown(ButtonOf(document, id)); }

// A pixel of the last presented frame (0xRRGGBB), 0 outside it.
uint32_t WalkFramePixel(int x, int y) {
  float r[4] = {float(x), float(y), float(x + 1), float(y + 1)};
  std::vector<uint32_t> one = FramePixels(r);
  return one.empty() ? 0 : one[0] & 0xFFFFFF;
}

bool Differs(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4) return true;
  return false;
}

// The share of a back-buffer rectangle's pixels that differ from the colour given.
double ShareNotOf(const float r[4], uint32_t ground) {
  std::vector<uint32_t> pixels = FramePixels(r);
  size_t differ = 0;
  for (uint32_t p : pixels)
    if (Differs(p & 0xFFFFFF, ground)) ++differ;
  return pixels.empty() ? 0 : double(differ) / double(pixels.size());
}

// The configuration's page area: the screen's width between the tab bar and the buttons at the
// bottom.
bool ConfigPageArea(float r[4]) {
  FrameLayer* doc = ConfigScreen_state().document;
  float tab[4], close[4];
  if (!ButtonArea(doc, u"tab_game_opt", tab) || !ButtonArea(doc, u"close_btn", close)) return false;
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  r[0] = 0, r[1] = tab[3] + 2, r[2] = float(bw), r[3] = close[1] - 2;
  return r[1] < r[3];
}

// How much of the configuration's page area shows something on the screen's ground (the
// corner below the bottom buttons).
double ConfigPageContent() {
  float area[4];
  if (!ConfigPageArea(area)) return 0;
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  return ShareNotOf(area, WalkFramePixel(2, bh - 2));
}

// The holder each tab's page is shown in.
const char16_t* const kConfigHolders[] = {u"game",    u"text", u"sound", u"voice", u"file",  u"file",
                                          u"shortcut", u"backlog", u"key", u"wiki", u"skill"};

// The tab's holder shows what it will show: the document it names is loaded (a holder naming
// none shows nothing more).
bool HolderReady(int tab) {
  XmlNode* holder = SVGLayer2_find(ConfigScreen_state().document, kConfigHolders[tab]);
  SVGNode* node = holder ? SVGNode_fromElement(holder) : nullptr;
  if (!node || !node->layer) return false;
  if (!*XmlNode_getAttr(holder, u"xlink:href")) return true;
  FrameLayer* inner = SVGUIInclude_getInner(node->layer);
  return inner && SVGLayer_getDocument(inner);
}

const char16_t* const kConfigTabs[] = {u"tab_game_opt",   u"tab_text_opt",     u"tab_sound_opt",   u"tab_voice_opt",
                                       u"tab_save_opt",   u"tab_load_opt",     u"tab_shortcut_opt", u"tab_backlog_opt",
                                       u"tab_key_opt",    u"tab_wiki_opt",     u"tab_skill_opt"};

// Where the key page shows a target's icon: a point high in the middle of the target, clear of
// the icon's name, on the back buffer. The key page's targets are in the page's coordinates,
// which are its include's.
bool KeyTargetPoint(int slot, float* x, float* y) {
  XmlNode* holder = SVGLayer2_find(ConfigScreen_state().document, u"key");
  SVGNode* node = holder ? SVGNode_fromElement(holder) : nullptr;
  FrameLayer* page = node && node->layer ? SVGUIInclude_getInner(node->layer) : nullptr;
  float r[4];
  KeyConfigPage_targetRect(slot, r);
  return page && r[2] > r[0] && Pointer_layerToBackBuffer(page, (r[0] + r[2]) / 2, r[1] + (r[3] - r[1]) / 8, x, y);
}

struct TabVisit {
  int tab;
  float x;         // the centre of its tab button on the back buffer
  double content;  // the share of its page area that shows something
};

struct ConfigWalk {
  std::vector<TabVisit> forward, backward;
  std::vector<std::u16string> keyActions;  // each number key's action, Key1 .. Key0
  std::vector<bool> keyIcons;              // whether its target shows an icon
  bool closed = false;                     // the walk came back out of the configuration
};

// The configuration opened from the story's menu; ＞ pressed through every tab and once more,
// then ＜ likewise; at each tab the page it shows once the change has settled; on the key tab
// what each number key's target shows.
void BuildConfigWalk(WalkRun& w, ConfigWalk& c) {
  Add(w, "the title up", [] { return WalkTopIs(u"zelTitle"); });
  Add(w, "はじめる", [&w] { return ClickButton(w, TitleScreen_document(), u"start_btn"); });
  Add(w, "the story waits for a click", [] { return StoryWaits(); });
  AddMenu(w, "configuration", u"config_btn");
  Add(w, "the configuration up on its first tab", [] { return ConfigUp() && ConfigScreen_state().tab == 0 && Settled(); });
  static const int kForward[] = {1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 0};
  static const int kBackward[] = {10, 9, 8, 6, 7, 5, 4, 3, 2, 1, 0};
  for (bool back : {false, true}) {
    const char16_t* arrow = back ? u"prevmenu_btn" : u"nextmenu_btn";
    std::vector<TabVisit>* visits = back ? &c.backward : &c.forward;
    for (int tab : back ? kBackward : kForward) {
      std::string name = std::string(back ? "＜" : "＞") + " to " + Text_ToUtf8(kConfigTabs[tab]);
      Add(w, name, [&w, arrow] { return ConfigUp() && Settled() && ClickButton(w, ConfigScreen_state().document, arrow); });
      Add(w, name + ", its page shown", [&w, &c, tab, visits] {
        if (!ConfigUp() || ConfigScreen_state().tab != tab || !Settled() || !HolderReady(tab) || w.stepFrames < 3) return false;
        float r[4];
        if (!ButtonArea(ConfigScreen_state().document, kConfigTabs[tab], r)) return false;
        visits->push_back({tab, (r[0] + r[2]) / 2, ConfigPageContent()});
        if (tab == CONFIG_TAB_KEY && c.keyIcons.empty()) {
          // An empty target (one with no icon placed) is the ground the icons stand out from.
          float ex = 0, ey = 0;
          int empty = -1;
          for (int slot = 0; slot < 10 && empty < 0; ++slot)
            if (KeyConfigPage_shown(slot) == 0) empty = slot;
          if (empty < 0 || !KeyTargetPoint(empty, &ex, &ey)) return false;
          uint32_t ground = WalkFramePixel(int(ex), int(ey));
          for (int slot = 0; slot < 10; ++slot) {
            float x = 0, y = 0;
            if (!KeyTargetPoint(slot, &x, &y)) return false;
            std::u16string key = u"Key" + Text_FromUtf8(std::to_string((slot + 1) % 10));
            c.keyActions.push_back(KeyConfig_actionNameOfSlot(key.c_str()));
            c.keyIcons.push_back(Differs(WalkFramePixel(int(x), int(y)), ground));
          }
        }
        return true;
      });
    }
  }
  Add(w, "the configuration's close", [&w] { return ConfigUp() && Settled() && ClickButton(w, ConfigScreen_state().document, u"close_btn"); });
  Add(w, "the configuration closed", [&c] {
    if (ConfigScreen_state().screen) return false;
    c.closed = true;
    App_exit();
    return true;
  });
}

std::string Visits(const std::vector<TabVisit>& visits) {
  std::string text;
  for (const TabVisit& v : visits)
    text += Text_ToUtf8(kConfigTabs[v.tab]) + " at x " + std::to_string(int(v.x)) + " (" + std::to_string(int(v.content * 100)) + "% drawn); ";
  return text;
}

// ＞ and ＜ walk the tabs in the order the bar draws them: each goes to the tab beside the one
// before it (the bar is drawn in the walk's order, the backlog before the shortcut list), and every
// tab, the wiki's too, shows a page as a click on its tab does.
TEST_F(SampleWalk, TheConfigurationsArrowsWalkTheTabsInTheBarsOrderEachShowingItsPage) {
  WalkRun run;
  ConfigWalk walk;
  BuildConfigWalk(run, walk);
  Run(run);
  ASSERT_TRUE(walk.closed) << "a dead end at the step \"" << (run.step < run.steps.size() ? run.steps[run.step].name : "")
                           << "\" after " << run.stepFrames << " frames there";
  ASSERT_EQ(walk.forward.size(), 11u);
  ASSERT_EQ(walk.backward.size(), 11u);
  std::printf("＞: %s\n＜: %s\n", Visits(walk.forward).c_str(), Visits(walk.backward).c_str());
  // One round each way: every ＞ but the last (back to the first tab) goes right, every ＜ left.
  for (size_t i = 1; i + 1 < walk.forward.size(); ++i)
    EXPECT_GT(walk.forward[i].x, walk.forward[i - 1].x) << "＞ from " << Text_ToUtf8(kConfigTabs[walk.forward[i - 1].tab])
                                                        << " goes left: " << Visits(walk.forward);
  for (size_t i = 1; i < walk.backward.size(); ++i)
    EXPECT_LT(walk.backward[i].x, walk.backward[i - 1].x) << "＜ from " << Text_ToUtf8(kConfigTabs[walk.backward[i - 1].tab])
                                                          << " goes right: " << Visits(walk.backward);
  EXPECT_LT(walk.forward.back().x, walk.forward.front().x) << "the last ＞ comes round to the first tab";
  // Every tab reached shows a page on the screen's ground.
  for (const std::vector<TabVisit>* visits : {&walk.forward, &walk.backward})
    for (const TabVisit& v : *visits)
      EXPECT_GT(v.content, 0.02) << Text_ToUtf8(kConfigTabs[v.tab]) << " reached with the arrows shows an empty page";
  // The key tab shows an icon on every number key the game gives an action.
  ASSERT_EQ(walk.keyIcons.size(), 10u);
  for (size_t k = 0; k < 10; ++k) {
    if (walk.keyActions[k] == u"Disable") continue;
    EXPECT_TRUE(walk.keyIcons[k]) << "key " << (k + 1) % 10 << " does " << Text_ToUtf8(walk.keyActions[k])
                                  << " but its target on the key tab shows no icon";
  }
}

// The after-story page shows its play button's picture (the page gives that button the focus).
TEST_F(SampleWalk, TheAfterStoryPagesPlayButtonShowsItsPicture) {
  WalkRun run;
  double play = -1, stop = -1;
  Add(run, "the title up", [] { return WalkTopIs(u"zelTitle"); });
  Add(run, "おまけ", [&run] {
    VarneSystem_setVar(u"g_afterstory", 1);  // as the garden's story leaves it
    return ClickButton(run, TitleScreen_document(), u"extra_btn");
  });
  Add(run, "the extra screen up", [] { return WalkTopIs(u"bimExtra") && ExtraScreen_document() && Settled(); });
  Add(run, "the after-story's tab", [&run] { return ClickButton(run, ExtraScreen_document(), u"tab_afterstory_opt"); });
  Add(run, "the after-story page", [&run, &play, &stop] {
    FrameLayer* doc = ExtraScreen_document();
    if (!ExtraOn(4) || !Settled() || run.stepFrames < 3) return false;
    // Each button's top band (above its label) against the page just above the button.
    for (auto [id, share] : {std::pair{u"afterstory#play_chk", &play}, std::pair{u"afterstory#stop_btn", &stop}}) {
      float r[4];
      if (!ButtonArea(doc, id, r) || !ButtonShown(doc, id)) return false;
      float band[4] = {r[0] + 2, r[1] + 2, r[2] - 2, r[1] + (r[3] - r[1]) / 5};
      *share = ShareNotOf(band, WalkFramePixel(int((r[0] + r[2]) / 2), int(r[1]) - 3));
    }
    return true;
  });
  Add(run, "the extra screen's close", [&run] { return WalkTopIs(u"bimExtra") && ClickButton(run, ExtraScreen_document(), u"close_btn"); });
  bool back = false;
  Add(run, "the title again", [&back] {
    if (!WalkTopIs(u"zelTitle")) return false;
    back = true;
    App_exit();
    return true;
  });
  Run(run);
  ASSERT_TRUE(back) << "a dead end at the step \"" << (run.step < run.steps.size() ? run.steps[run.step].name : "") << "\"";
  EXPECT_GT(stop, 0.5) << "the stop button's picture";
  EXPECT_GT(play, 0.5) << "the play button shows no picture, only its label";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What a player meets in the movie gallery, the scene replays, the message window's face and
// the story's camera zoom: each case walks there through the window as the walk above does and
// reads the frames the window was given.

namespace {

// A presented frame, its pixels 0xRRGGBB.
struct WalkFrame {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  uint32_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * width + x] & 0xFFFFFF; }
  bool empty() const { return px.empty(); }
};

WalkFrame WalkLastFrame() {
  WalkFrame f;
  WndRect dst{};
  if (!Headless_LastFrame(&f.px, &f.width, &f.height, &dst)) f = WalkFrame{};
  return f;
}

bool WalkNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// Writes the last presented frame to $VARNE_SHOTS/<name>.png when that folder is named: the
// frames these cases read, for a person to look at.
void SaveShot(const std::string& name) {
  const char* dir = std::getenv("VARNE_SHOTS");
  if (!dir) return;  // the frame is copied only when it is written
  WalkFrame f = WalkLastFrame();
  if (f.empty()) return;
  for (uint32_t& p : f.px) p |= 0xFF000000u;
  std::filesystem::create_directories(dir);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = f.width;
  image.height = f.height;
  image.format = PNG_FORMAT_BGRA;
  png_image_write_to_file(&image, (std::string(dir) + "/" + name + ".png").c_str(), 0, f.px.data(), 0, nullptr);
}

// The movie layer under a layer.
Movie3DData* MovieUnder(FrameLayer* layer) {
  if (!layer || (layer->flags & FL_DELETED)) return nullptr;
  if (Movie3DData* d = Movie3D_data(layer)) return d;
  for (int i = 0; i < FrameLayer_childCount(layer); ++i)
    if (Movie3DData* d = MovieUnder(FrameLayer_childAt(layer, i))) return d;
  return nullptr;
}

// The extra screen closed, then the title's 終わる (its question answered yes).
void AddTheEnd(WalkRun& w) {
  Add(w, "the extra screen's close", [&w] { return WalkTopIs(u"bimExtra") && ClickButton(w, ExtraScreen_document(), u"close_btn"); });
  Add(w, "the title again", [&w] { return WalkTopIs(u"zelTitle") && NotBlack(w); });
  Add(w, "終わる", [&w] { return ClickButton(w, TitleScreen_document(), u"end_btn"); });
}

// ---- the movie gallery ----

// The opening movie as make_movie draws it: eight colour bars across its top four fifths, a dark
// strip below them (a marker moves along its lower part).
constexpr uint32_t kMovieBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
constexpr uint32_t kMovieStrip = 0x303030;

struct GalleryRun {
  int since = -1;  // the frame a wait began
  WalkFrame page;      // the movie page at rest, before the movie
  WalkFrame playing;   // the movie playing in the player
  WalkFrame back;      // the movie page after the movie's end
  int titleFrames = 0;  // frames that showed the title's logo while the player was up
};

// The title's logo, a yellow square at the top right of its screen, shows in the last frame.
bool TitleLogoShows() {
  WalkFrame f = WalkLastFrame();
  return !f.empty() && WalkNear(f.at(f.width * 1025 / 1280, f.height * 150 / 720), 0xF0D060, 8);
}

// Title → ムービー → the opening movie: the player shows the movie over the whole screen, and
// the movie's end brings the movie page back as it stood.
TEST_F(SampleWalk, TheMovieGallerysMovieFillsTheScreenAndItsEndBringsTheMoviePageBack) {
  WalkRun run;
  GalleryRun g;
  Add(run, "the title up", [&run] {
    if (!WalkTopIs(u"zelTitle")) return false;
    CGMode_markSeen(u"op");  // the garden's opening movie, seen in an earlier story
    return NotBlack(run);
  });
  Add(run, "ムービー", [&run] { return ClickButton(run, TitleScreen_document(), u"movie_btn"); });
  Add(run, "the movie page up, its thumbnail in", [&run, &g] {
    if (!ExtraOn(3) || Effect_isRunning() || !SVGLayer2_find(ExtraScreen_document(), u"movie#t01")) return false;
    if (g.since < 0) g.since = run.frames;
    if (run.frames - g.since < 60) return false;  // the thumbnail's and the cursor's fades ended
    g.page = WalkLastFrame();
    SaveShot("movie_gallery_page");
    return NotBlack(run);
  });
  Add(run, "the opening movie's item", [&run] { return ExtraOn(3) && ClickItem(run, OnlyList(WalkTop()), 0); });
  Add(run, "the movie plays", [&g] {
    g.titleFrames += TitleLogoShows();
    Movie3DData* d = WalkTopIs(u"zelMoviePlayer") ? MovieUnder(MoviePlayer_movieLayer()) : nullptr;
    // Once the panel has gone (the pointer rests where the item was, away from it).
    if (!d || !d->movie || d->state != MOVIE3D_PLAYING || Effect_isRunning() || MoviePlayer_panelTimer() != 1)
      return false;
    g.playing = WalkLastFrame();
    SaveShot("movie_gallery_playing");
    return true;
  });
  Add(run, "the movie page again", [&run, &g] {
    g.titleFrames += TitleLogoShows();
    if (!ExtraOn(3) || Effect_isRunning()) {
      g.since = -1;
      return false;
    }
    if (g.since < 0) g.since = run.frames;
    if (run.frames - g.since < 60) return false;
    g.back = WalkLastFrame();
    SaveShot("movie_gallery_back");
    return NotBlack(run);
  });
  AddTheEnd(run);
  EXPECT_EQ(Walk(run), 0);
  ASSERT_FALSE(g.playing.empty());
  const WalkFrame& f = g.playing;
  // The bars from the left edge to the right, from the top to the strip; the strip along the
  // bottom: the movie's picture spread over the whole frame.
  for (double row : {0.03, 0.4, 0.75})
    for (int k = 0; k < 8; ++k) {
      uint32_t x = uint32_t(f.width * (2 * k + 1) / 16), y = uint32_t(row * f.height);
      EXPECT_TRUE(WalkNear(f.at(x, y), kMovieBars[k], 48)) << "bar " << k << " at " << x << "," << y << ": " << std::hex << f.at(x, y);
    }
  for (double col : {0.03, 0.5, 0.97}) {  // the strip's row above the marker's
    uint32_t x = uint32_t(col * f.width), y = uint32_t(0.84 * f.height);
    EXPECT_TRUE(WalkNear(f.at(x, y), kMovieStrip, 32)) << "the strip at " << x << "," << y << ": " << std::hex << f.at(x, y);
  }
  EXPECT_EQ(g.titleFrames, 0) << "frames showed the title behind the player";
  // The movie page as it stood before the movie.
  ASSERT_FALSE(g.page.empty());
  ASSERT_EQ(g.back.px.size(), g.page.px.size());
  size_t changed = 0;
  for (size_t i = 0; i < g.page.px.size(); ++i) changed += !WalkNear(g.page.px[i], g.back.px[i], 24);
  EXPECT_LT(changed, g.page.px.size() / 100) << "pixels changed on the movie page";
}

// ---- the scene replays ----

// The scenes of scene.csv in its order: a line of the scene, and the first line after its end.
const struct {
  const char16_t* line;
  const char16_t* after;
} kScenes[] = {
    {u"Good morning! The sun is up already.", u"庭へ行こう。"},  // the prologue
    {u"Look at the flowers!", u"えいっ！"},              // the garden
};
constexpr int kSceneCount = int(std::size(kScenes));

struct ReplayRun {
  int since = -1;
  bool started[kSceneCount] = {};       // the replay left the scene page for the story
  std::vector<std::u16string> lines[kSceneCount];  // the lines it showed, one per click wait
  int cursor[kSceneCount];              // the scene page's cursor when it came back, -1 hidden
  int count = -1;                       // the scenes of the scene page
};

// Title → シーン → each scene replayed and clicked through: the replay shows its scene's lines and
// none after its end, and the scene page comes back with its cursor on the scene replayed.
TEST_F(SampleWalk, EachSceneReplayEndsAtItsSceneAndTheScenePageComesBackOnIt) {
  WalkRun run;
  ReplayRun r;
  std::fill(std::begin(r.cursor), std::end(r.cursor), -2);
  Add(run, "the title up", [&run] {
    if (!WalkTopIs(u"zelTitle")) return false;
    DebugOpt_set(u"extra-debug", u"true");  // every scene open, as after the story was read
    return NotBlack(run);
  });
  Add(run, "シーン", [&run] { return ClickButton(run, TitleScreen_document(), u"scene_btn"); });
  for (int s = 0; s < kSceneCount; ++s) {
    Add(run, "the scene page up for scene " + std::to_string(s), [&run, &r, s] {
      r.count = SceneMode_count();
      return ExtraOn(2) && !Effect_isRunning() && ClickItem(run, OnlyList(WalkTop()), s);
    });
    Add(run, "scene " + std::to_string(s) + " replayed, the scene page again", [&run, &r, s] {
      if (SceneMode_isReplaying() && !WalkTopIs(u"bimExtra")) r.started[s] = true;
      if (r.started[s] && ExtraOn(2) && !SceneMode_isReplaying() && !Effect_isRunning()) {
        if (r.since < 0) r.since = run.frames;
        if (run.frames - r.since < 40) return false;  // the cursor's fade ended
        r.since = -1;
        ScrollList* l = OnlyList(WalkTop()) ? ScrollList_of(OnlyList(WalkTop())) : nullptr;
        r.cursor[s] = l && l->cursorShown ? l->cursor : -1;
        SaveShot("scene_replay_" + std::to_string(s) + "_back");
        return NotBlack(run);
      }
      if (Select_isActive()) {
        ClickFirstChoice(run);
      } else if (StoryWaits()) {
        const char16_t* text = MessageLog_getCurrentText();
        if (run.aimedAt < 0 && text) r.lines[s].push_back(text);
        WalkClickScene(run);
      }
      return false;
    });
  }
  AddTheEnd(run);
  EXPECT_EQ(Walk(run), 0);
  EXPECT_EQ(r.count, kSceneCount) << "a scene of scene.csv without a row here";
  for (int s = 0; s < kSceneCount; ++s) {
    EXPECT_TRUE(r.started[s]) << "scene " << s;
    auto has = [&](const char16_t* want) {
      return std::any_of(r.lines[s].begin(), r.lines[s].end(),
                         [want](const std::u16string& line) { return line.find(want) != std::u16string::npos; });
    };
    EXPECT_TRUE(has(kScenes[s].line)) << "scene " << s << " showed its line";
    EXPECT_FALSE(has(kScenes[s].after)) << "scene " << s << " ran past its end (" << r.lines[s].size() << " lines)";
    EXPECT_EQ(r.cursor[s], s) << "the scene page came back on the scene replayed";
  }
}

// ---- the story's camera ----

// The current scenario camera moves or zooms.
bool CameraMoves() {
  Camera* c = CameraList_get(CameraList_current());
  return c && (c->zoom.active || c->position.active);
}

// Near-black pixels (every channel below 0x10) of the last frame inside a rectangle of fractions.
int BlackPixels(const WalkFrame& f, double x0, double y0, double x1, double y1) {
  int n = 0;
  for (uint32_t y = uint32_t(y0 * f.height); y < uint32_t(y1 * f.height); ++y)
    for (uint32_t x = uint32_t(x0 * f.width); x < uint32_t(x1 * f.width); ++x) n += (f.at(x, y) & 0xF0F0F0) == 0;
  return n;
}

struct CameraRun {
  int frames = 0;  // frames presented while the camera moved
  int worst = 0;   // the most black pixels along the edges in one of them
  std::string where;
};

// はじめる → the prologue to its choice → the camera closing in on the sun and back: no frame
// of the moves shows black along the screen's edges (the scene's picture reaches every edge).
TEST_F(SampleWalk, TheStorysCameraZoomLeavesNoBlackBandAtTheScreensEdges) {
  WalkRun run;
  CameraRun c;
  AddToTheChoice(run);
  Add(run, "the camera's moves", [&run, &c] {
    if (CameraMoves()) {
      WalkFrame f = WalkLastFrame();
      if (f.empty()) return false;
      ++c.frames;
      // A band of 35 columns (of 1280) along the sides, 20 rows (of 720) along the top (the
      // message window covers the bottom).
      const struct {
        const char* name;
        double x0, y0, x1, y1;
      } edges[] = {{"right", 1 - 35.0 / 1280, 0, 1, 1}, {"left", 0, 0, 35.0 / 1280, 1}, {"top", 0, 0, 1, 20.0 / 720}};
      for (const auto& e : edges) {
        int black = BlackPixels(f, e.x0, e.y0, e.x1, e.y1);
        if (black > c.worst) {
          c.worst = black;
          c.where = std::string(e.name) + " at move frame " + std::to_string(c.frames);
        }
      }
      if (c.frames == 20) SaveShot("camera_zoom");
      return false;
    }
    if (c.frames > 0 && StoryWaits()) return true;
    if (StoryWaits()) WalkClickScene(run);
    return false;
  });
  Add(run, "the window's close box", [] {
    Headless_ClickCloseBox();
    return true;
  });
  EXPECT_EQ(Walk(run), 0);
  EXPECT_GT(c.frames, 30) << "the camera's two moves of a second each were seen";
  EXPECT_EQ(c.worst, 0) << "black pixels along the " << c.where;
}

// ---- the message window's face ----

// The face pictures' pale ground (make_images.py's "_f" pictures).
constexpr uint32_t kFaceGround = 0xF0ECDC;

// A rectangle of the back buffer (left, top, right, bottom).
struct Area {
  float r[4] = {0, 0, 0, 0};
  bool empty() const { return r[2] <= r[0] || r[3] <= r[1]; }
  bool inside(const Area& o, float slack) const {
    return r[0] >= o.r[0] - slack && r[1] >= o.r[1] - slack && r[2] <= o.r[2] + slack && r[3] <= o.r[3] + slack;
  }
  bool meets(const Area& o) const { return r[0] < o.r[2] && o.r[0] < r[2] && r[1] < o.r[3] && o.r[1] < r[3]; }
};

std::string Text(const Area& a) {
  char t[96];
  std::snprintf(t, sizeof t, "(%.0f,%.0f)-(%.0f,%.0f)", double(a.r[0]), double(a.r[1]), double(a.r[2]), double(a.r[3]));
  return t;
}

// The pixels of a colour (within 3 a channel) inside an area of the frame.
int CountColour(const WalkFrame& f, uint32_t colour, const Area& a) {
  int n = 0;
  for (int y = std::max(0, int(a.r[1])); y < std::min(int(f.height), int(a.r[3])); ++y)
    for (int x = std::max(0, int(a.r[0])); x < std::min(int(f.width), int(a.r[2])); ++x)
      n += WalkNear(f.at(uint32_t(x), uint32_t(y)), colour, 3);
  return n;
}

// A rectangle of a layer's own space on the back buffer; empty behind its camera.
Area OnBackBuffer(const FrameLayer* layer, float left, float top, float right, float bottom) {
  Area a;
  if (!Pointer_layerToBackBuffer(layer, left, top, &a.r[0], &a.r[1]) ||
      !Pointer_layerToBackBuffer(layer, right, bottom, &a.r[2], &a.r[3]))
    a = Area{};
  return a;
}

// A button of the message window's frame document (which places them without transforms) on
// the back buffer; empty when it has none.
Area WindowButton(const char16_t* id) {
  FrameLayer* doc = FindDocument(Cutin2_getMessage(), id);
  XmlNode* element = doc ? SVGLayer2_find(doc, id) : nullptr;
  if (!element) return Area{};
  XmlRect r = XmlNode_getRect(element);
  return OnBackBuffer(doc, float(r.left), float(r.top), float(r.right), float(r.bottom));
}

// The window's face area on the back buffer: the frame document's "face" box, which the face tag
// reads in units of 1.875 of the foreground container's, taken through that container's camera.
Area FaceArea() {
  FrameLayer* doc = FindDocument(Cutin2_getMessage(), u"face");
  XmlNode* face = doc ? SVGLayer2_find(doc, u"face") : nullptr;
  FrameLayer* front = Cutin2_find(u"front");
  if (!face || !front) return Area{};
  XmlRect r = XmlNode_getRect(face);
  const float k = 0.533333f;
  return OnBackBuffer(front, float(r.left) * k, float(r.top) * k, float(r.right) * k, float(r.bottom) * k);
}

// Where the face layer of the foreground container draws its picture (its document's whole
// size, through the document layer and its camera); empty without one.
Area FaceDrawn() {
  FrameLayer* front = Cutin2_find(u"front");
  int index = front ? LayerContainer_findLayer(front, u"face") : -1;
  SceneLayer* face = index >= 0 ? LayerContainer_getLayer(front, index) : nullptr;
  FrameLayer* doc = face && face->picture ? OL3D_documentLayer(face->picture, 1) : nullptr;
  float w = 0, h = 0;
  if (!doc || !SVGDocument_getSize(SVGLayer_getDocument(doc), &w, &h) || w <= 0 || h <= 0) return Area{};
  return OnBackBuffer(doc, 0, 0, w, h);
}

struct FaceLine {
  const char16_t* line;
  bool face;  // the speaker's face shows with it
};
// Lines of the garden scene in story order: Taro's with his face, the narration after them
// without one.
const FaceLine kFaceLines[] = {{u"Let us sit down.", true}, {u"The flowers are open.", true}, {u"花が咲いている。", false}};
constexpr int kFaceLineCount = int(std::size(kFaceLines));

struct FaceRun {
  int next = 0;    // the line waited for
  int since = -1;  // the frame its wait was first seen
  Area drawn[kFaceLineCount];  // where the face was drawn with each line
  int ground[kFaceLineCount] = {};  // the face's ground pixels seen inside the face area
  Area area;                   // the window's face area
  std::vector<std::pair<std::string, Area>> buttons;  // the window's buttons
  Area screen;
};

// はじめる → the story read on to Taro's face in the message window: with his lines his face
// picture stands whole in the window's face area, on the screen and clear of the window's
// buttons; the narration after them goes without it.
TEST_F(SampleWalk, TheFaceStandsInTheWindowsFaceAreaWithItsSpeakerOnly) {
  WalkRun run;
  FaceRun r;
  AddToTheChoice(run);
  Add(run, "the story read on to its narration", [&run, &r] {
    if (r.next == kFaceLineCount) return true;
    if (!StoryWaits()) return false;
    const char16_t* text = MessageLog_getCurrentText();
    if (!text || std::u16string_view(text).find(kFaceLines[r.next].line) == std::u16string_view::npos) {
      WalkClickScene(run);
      return false;
    }
    if (r.since < 0) r.since = run.frames;
    if (run.frames - r.since < 60) return false;  // the face's fade and the characters' moves ended
    r.since = -1;
    if (r.buttons.empty()) {
      r.area = FaceArea();
      for (const char16_t* id : {u"qsave_btn", u"qload_btn", u"save_btn", u"load_btn", u"auto_chk", u"skip_chk",
                                 u"backlog_btn", u"voice_btn", u"close_btn"})
        r.buttons.emplace_back(Text_ToUtf8(id), WindowButton(id));
      int w = 0, h = 0;
      Screen_getSize(&w, &h);
      r.screen.r[2] = float(w), r.screen.r[3] = float(h);
    }
    r.drawn[r.next] = FaceDrawn();
    r.ground[r.next] = CountColour(WalkLastFrame(), kFaceGround, r.area);
    SaveShot("face_" + std::to_string(r.next));
    ++r.next;
    WalkClickScene(run);
    return false;
  });
  Add(run, "the window's close box", [] {
    Headless_ClickCloseBox();
    return true;
  });
  EXPECT_EQ(Walk(run), 0);
  ASSERT_EQ(r.next, kFaceLineCount) << "every line was reached";
  ASSERT_FALSE(r.area.empty()) << "the frame's face area";
  EXPECT_TRUE(r.area.inside(r.screen, 0)) << "the face area " << Text(r.area) << " lies on the screen";
  for (const auto& [id, button] : r.buttons) {
    EXPECT_FALSE(button.empty()) << id;
    EXPECT_FALSE(r.area.meets(button)) << "the face area " << Text(r.area) << " over " << id << " " << Text(button);
  }
  for (int i = 0; i < kFaceLineCount; ++i) {
    const Area& face = r.drawn[i];
    std::string line = Text_ToUtf8(kFaceLines[i].line);
    if (!kFaceLines[i].face) {
      EXPECT_TRUE(face.empty()) << "a face " << Text(face) << " stays with the narration \"" << line << "\"";
      EXPECT_EQ(r.ground[i], 0) << "the face shows with the narration \"" << line << "\"";
      continue;
    }
    ASSERT_FALSE(face.empty()) << "the face is drawn with \"" << line << "\"";
    EXPECT_TRUE(face.inside(r.area, 2)) << "the face " << Text(face) << " in its area " << Text(r.area) << " with \""
                                        << line << "\"";
    EXPECT_GT(r.ground[i], 4000) << "the face picture shows in its area with \"" << line << "\"";
  }
}

}  // namespace
