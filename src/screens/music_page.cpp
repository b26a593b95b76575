// The music room. Sections: state and the track list; playing, pausing and switching; the
// page's entry points.
#include "screens/music_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/screen_bind.h"
#include "screens/scroll_list.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"
#include "widgets/listbox3d.h"
#include "widgets/scrollbar3d.h"

namespace {

// Runs the music room from one process-wide state: the play state, the current track, the
// remembered cursor and the sound it owns. Play commands change that state, start a fade-out and
// arm a timer; the timer handler polls until the sound has ended and then releases it, starts the
// waiting track or moves on to the next. PlayFrom is the common way into playback and begins by
// releasing what was there. MusicPage_bind has to come first for a document, since it stores the
// host, gathers the item rectangles and chooses between the list and the button layout that later
// calls ask about.
enum : int { kStopped = 1, kPlaying = 2, kPaused = 3 };
constexpr int kList = 100, kVolume = 101, kPause = 102, kPlay = 103, kStop = 104, kToggle = 105;
constexpr int kPrev = 106, kNext = 107, kPagePrev = 108, kPageNext = 109, kTrack = 110, kTitle = 200;
// All three timers poll until the sound has ended: the first then moves on to the next track, the
// second starts the current track, the third just releases the sound.
constexpr int kTimerPlaying = 0, kTimerSwitch = 3, kTimerStopping = 4;
constexpr int kPerPage = 30;

const FrameLayerAccel kKeys[] = {{0, VK_NUMPAD0, 6}, {0, VK_ESCAPE, 6},      {0, VK_BACK, 6},
                                 {0, 'E', 6},         {0, 'X', 6},            {0, 'P', kPlay},
                                 {0, VK_PRIOR, kPrev}, {0, VK_NEXT, kNext},   {0, VK_APPS, kNext}};

// current is the track that plays or will be played next, cursor the one the user stands on; they
// differ while the user browses during playback. sound is the page's own reference, given back in
// MusicPage_stop.
struct MusicState {
  int state = kStopped;
  uint32_t kind = 4;
  int current = 0;
  int pausePosition = 0;
  int cursor = 0;
  Resource* sound = nullptr;
  int suspended = 0;
  int listbox = 0;
  FrameLayer* list = nullptr;  // forgotten by the list's owner when the list goes
  FrameLayer* host = nullptr;  // the screen the list lies in (it goes with the list)
  std::vector<std::array<float, 4>> rects;
  bool setting = false;  // the buttons' own notifications of a value set are not commands
};

MusicState& ms() {
  static MusicState s;  // main thread
  return s;
}

FrameLayer* Doc(FrameLayer* ctx) { return FrameLayer_GetItem(ctx, 1); }
int Count() { return std::max(MusicMode_count(), 0); }

class ListOwner : public ScrollListInterface {
public:
  explicit ListOwner(FrameLayer* layer) : layer_(layer) {}
  ~ListOwner() override {
    if (ms().list == layer_) ms().list = nullptr;
  }
  bool itemRect(int index, int out[4]) override {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (index < 0 || size_t(index) >= ms().rects.size()) return true;
    const auto& r = ms().rects[size_t(index)];
    // Pages lie side by side, 1280 apart: index 29 stays on page 0, index 30 shifts by 1280 and
    // index 65 by 2560. The horizontal values are [0] and [2].
    int shift = (index / kPerPage) * 1280;
    out[0] = int(r[0]) + shift;
    out[1] = int(r[1]);
    out[2] = int(r[2]) + shift;
    out[3] = int(r[3]);
    return true;
  }
  void activate() override { FrameLayer_SendMessage(host(), kList, 100, 0); }
  void cursorChanged() override { FrameLayer_SendMessage(host(), kList, 1, 0); }
  void pageChanged(int) override {}
  void scrollFinished() override {}

private:
  static FrameLayer* host() { return ms().host; }
  FrameLayer* layer_;
};

int CreateList(FrameLayer* layer) {
  ScrollList* l = ScrollList_createRecord(layer, new ListOwner(layer));
  l->itemCount = std::min(Count(), int(ms().rects.size()));
  l->perPage = kPerPage;
  l->mode = 1;
  l->pageCount = 2;
  l->columns = 3;
  l->rows = 10;
  return 1;
}

XmlNode* Find(FrameLayer* doc, const char16_t* id) {
  std::u16string path = std::u16string(u"music#") + id;
  return SVGLayer2_find(doc, path.c_str());
}

FrameLayer* ElementLayer(XmlNode* element) {
  SVGNode* node = SVGNode_fromElement(element);
  return node ? node->layer : nullptr;
}

bool Bind(FrameLayer* doc, const char16_t* id, int number) {
  std::u16string path = std::u16string(u"music#") + id;
  return ScreenBind_path(doc, path.c_str(), uint32_t(number), MusicPage_onElement);
}

// The rectangles are gathered on each call, while the list is made only when none is left. They
// come first because CreateList takes its item count from them.
void BuildList(FrameLayer* ctx) {
  MusicState& s = ms();
  FrameLayer* doc = Doc(ctx);
  s.rects.clear();
  for (int n = 1; n <= 100; ++n) {
    XmlNode* item = Find(doc, Fmt_String(u"item%02d", n).c_str());
    // The first gap ends the search: with item01 to item12 present and item13 missing, twelve
    // rectangles are kept even if item14 exists.
    if (!item) break;
    float b[4];
    SVGNode_bounds(item, b);
    s.rects.push_back({b[0], b[1], b[2], b[3]});
  }
  if (s.list) return;
  ScrollList_registerClass(u"MUSICLIST", CreateList, nullptr);
  s.list = ScrollList_attach(u"MUSICLIST", ElementLayer(Find(doc, u"page_base")), ElementLayer(Find(doc, u"cursor")),
                             nullptr);
}

ScrollList* List() { return ScrollList_of(ms().list); }

// Writes both toggles from the play state, so stopped clears both. Setting a value can notify
// back, and the setting flag makes the command handlers drop those echoes instead of toggling
// playback again.
void Buttons(FrameLayer* ctx) {
  MusicState& s = ms();
  s.setting = true;
  SVGLayer2_setValue(Doc(ctx), kPlay, s.state == kPlaying);
  SVGLayer2_setValue(Doc(ctx), kPause, s.state == kPaused);
  s.setting = false;
}

uint32_t LastTrack() { return uint32_t(kTrack + std::max(Count() - 1, 0)); }

// A negative track becomes UINT32_MAX, an id outside the range, so no button in it is chosen. With
// 12 tracks the range is 110 to 121.
void Radio(FrameLayer* ctx, int track) {
  if (Count() == 0) return;
  ms().setting = true;
  SVGLayer2_setRadio(Doc(ctx), kTrack, LastTrack(), track < 0 ? UINT32_MAX : uint32_t(kTrack + track));
  ms().setting = false;
}

// Starts one track element and fades its title in while the other titles fade back; a track of -1
// matches no j, so all titles fade out.
void Emphasize(FrameLayer* ctx, int track) {
  FrameLayer* doc = Doc(ctx);
  if (Count() > 0) SVGLayer2_startOneOf(doc, kTrack, LastTrack(), track < 0 ? UINT32_MAX : uint32_t(kTrack + track));
  for (int j = 0; j < Count(); ++j) {
    LayerAnimProps* props = SVGLayer2_animProps(doc, uint32_t(kTitle + j));
    if (!props || SVGLayer2_indexOfId(doc, uint32_t(kTitle + j)) < 0) continue;
    if (j == track) Gallery_tween(props, {{u"alpha", 1.0f}, {u"oy", -5.0f}}, 1.0f);
    else Gallery_tween(props, {{u"alpha", 0.0f}, {u"oy", 0.0f}}, 1.0f);
  }
}

void ClearEmphasis(FrameLayer* ctx) {
  if (ms().listbox) Emphasize(ctx, -1);
  else Radio(ctx, -1);
}

// Both lists have to move together: SelectedIndex reads the document's list, while CursorIndex
// prefers the scroll list's own cursor.
void SetCursor(FrameLayer* ctx, int i) {
  SVGLayer2_setListCursor(Doc(ctx), kList, i);
  if (ScrollList* l = List()) ScrollList_setCursor(l, i, 0);
}

// No sound counts as not playing, so a track whose file failed to open is passed over at the next
// tick of the playing timer.
bool SoundPlays() { return ms().sound && SoundRes_isPlaying(ms().sound); }

// ---------------------------------------------------------------------------------------------
// Playing, pausing and switching

void Release(FrameLayer* ctx) {
  // The play state is left as it is: after the fade-out of a pause it stays kPaused, which lets
  // TogglePause resume later.
  MusicPage_stop();
  FrameLayer_killTimer(ctx, kTimerPlaying);
  // The fade-out that a pause or a stop is waiting for went with the sound: a watcher left
  // running would release the next sound when it ends, before the playing timer moves on.
  FrameLayer_killTimer(ctx, kTimerStopping);
  Buttons(ctx);
  if (!ms().listbox) {
    Radio(ctx, -1);
  } else {
    if (Count() > 0) SVGLayer2_startOneOf(Doc(ctx), kTrack, LastTrack(), UINT32_MAX);
    Emphasize(ctx, -1);
  }
}

// The track's BGM as a loaded streaming sound, or null when its file is missing or unreadable.
Resource* OpenTrack(int track) {
  std::u16string path;
  BgmPath_Find(nullptr, MusicMode_row(track), &path);
  Resource* sound = path.empty() ? nullptr : SoundStream_open(path.c_str());
  if (sound && (!Resource_loadWait(sound) || Resource_loadFailed(sound))) {
    Resource_release(sound);
    sound = nullptr;
  }
  return sound;
}

// Release comes first, as it frees the old sound before the pointer is overwritten and ends the
// watchers. The state becomes kPlaying even without a sound, and the playing timer then skips to
// the next track.
void PlayFrom(FrameLayer* ctx, int startMs, int fadeMs) {
  MusicState& s = ms();
  Release(ctx);
  s.sound = OpenTrack(s.current);
  if (s.sound) SoundMixer_Play(s.sound, s.kind, startMs, 100, fadeMs, false);
  s.state = kPlaying;
  FrameLayer_setTimer(ctx, kTimerPlaying);
  Buttons(ctx);
  Emphasize(ctx, s.current);
  DebugLog(u"playtime = %d\n", s.sound ? SoundRes_positionMs(s.sound) : 0);
}

void PlayFromStart(FrameLayer* ctx) { PlayFrom(ctx, 0, 0); }

void FadeOut() {
  if (ms().sound) SoundMixer_FadeOut(ms().sound, 300);
}

void TogglePause(FrameLayer* ctx) {
  MusicState& s = ms();
  if (s.state == kPlaying) {
    // The position is read before the fade-out, since the stream runs on during it and is released
    // afterwards. Paused at 42000, a resume calls PlayFrom with 42000 and a fade-in of 300.
    s.pausePosition = s.sound ? SoundRes_positionMs(s.sound) : 0;
    DebugLog(u"pasue_time : %d\n", s.pausePosition);
    s.state = kPaused;
    FadeOut();
    FrameLayer_setTimer(ctx, kTimerStopping);
    // Left running, the playing timer would take the faded sound for a finished track and start
    // the next one.
    FrameLayer_killTimer(ctx, kTimerPlaying);
    Buttons(ctx);
  } else if (s.state == kPaused) {
    PlayFrom(ctx, s.pausePosition, 300);
  }
}

void StopPlayback(FrameLayer* ctx) {
  MusicState& s = ms();
  if (s.state == kPlaying) {
    s.state = kStopped;
    FadeOut();
    FrameLayer_setTimer(ctx, kTimerStopping);
    FrameLayer_killTimer(ctx, kTimerPlaying);
    Buttons(ctx);
  } else if (s.state == kPaused) {
    Release(ctx);
  }
}

int SelectedIndex(FrameLayer* ctx) { return ms().listbox ? SVGLayer2_getListCursor(Doc(ctx), kList) : ms().cursor; }

int CursorIndex(FrameLayer* ctx) {
  if (ScrollList* l = List()) return l->cursor;
  return SVGLayer2_getListCursor(Doc(ctx), kList);
}

// Unless the state is kPlaying, only the cursors follow the current track. Otherwise the old sound
// fades and the switch timer starts the current track once it is silent; until then the state
// reads kStopped.
void SwitchTrack(FrameLayer* ctx) {
  MusicState& s = ms();
  if (s.state != kPlaying) {
    SetCursor(ctx, s.current);
    return;
  }
  ClearEmphasis(ctx);
  s.state = kStopped;
  if (s.sound) {
    FadeOut();
    FrameLayer_killTimer(ctx, kTimerPlaying);
  }
  FrameLayer_setTimer(ctx, kTimerSwitch);
}

void PlaySelected(FrameLayer* ctx) {
  MusicState& s = ms();
  int selected = SelectedIndex(ctx);
  if (selected < 0 || selected >= Count()) return;
  if (s.state == kPaused && selected == s.current) {
    TogglePause(ctx);
    return;
  }
  s.current = selected;
  // Set before SwitchTrack, which starts a track only when it finds kPlaying; from stopped it
  // would otherwise just move the cursor.
  s.state = kPlaying;
  Buttons(ctx);
  SwitchTrack(ctx);
}

void NextTrack(FrameLayer* ctx, int step) {
  int count = Count();
  if (count == 0) return;
  ClearEmphasis(ctx);
  // Adding count keeps the sum from going negative: with 12 tracks, track 0 and step -1 give 11,
  // and track 11 and step 1 give 0.
  ms().current = (ms().current + step + count) % count;
  SwitchTrack(ctx);
}

void Refresh(FrameLayer* ctx) {
  MusicState& s = ms();
  FrameLayer* doc = Doc(ctx);
  SetCursor(ctx, s.cursor);
  if (s.listbox) {
    SVGLayer2_setListCursor(doc, kList, s.cursor);
  } else if (Count() > 0) {
    SVGLayer2_setFocus(doc, uint32_t(kTrack + s.cursor));
    if (s.state == kPlaying) Radio(ctx, s.current);
  }
  SVGLayer2_setScrollValue(doc, kVolume, Config_getVolume(s.kind));
  Buttons(ctx);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

void MusicPage_bind(FrameLayer* ctx) {
  MusicState& s = ms();
  FrameLayer* doc = Doc(ctx);
  s.host = ctx;
  for (auto [id, number] : {std::pair{u"list", kList}, {u"stop_btn", kStop}, {u"play_chk", kPlay},
                            {u"pause_chk", kPause}, {u"exit_btn", 6}, {u"sound_vol", kVolume}})
    Bind(doc, id, number);
  // The slider gets its number from the bind above, so this lookup has to follow it.
  if (SVGLayer2_indexOfId(doc, kVolume) < 0) s.kind = 0;
  for (auto [id, number] : {std::pair{u"prev_btn", kPrev}, {u"next_btn", kNext}, {u"up_btn", kPrev},
                            {u"down_btn", kNext}, {u"pageprev_btn", kPagePrev}, {u"pagenext_btn", kPageNext}})
    Bind(doc, id, number);
  BuildList(ctx);
  s.listbox = Find(doc, u"list") ? 1 : 0;
  for (int i = 0; i < Count(); ++i)
    if (!Bind(doc, Fmt_String(u"t%02d", i + 1).c_str(), kTrack + i)) break;
  if (Count() > 0) SVGLayer2_startOneOf(doc, kTrack, LastTrack(), UINT32_MAX);
  for (int i = 0; i < Count(); ++i) {
    if (!Bind(doc, Fmt_String(u"title_%02d_o", i + 1).c_str(), kTitle + i)) break;
    Gallery_tween(SVGLayer2_animProps(doc, uint32_t(kTitle + i)), {{u"alpha", 0.0f}});
  }
  Refresh(ctx);
}

void MusicPage_update(FrameLayer* ctx) {
  MusicState& s = ms();
  SetCursor(ctx, s.cursor);
  if (s.state == kPlaying) {
    if (s.listbox) Emphasize(ctx, s.current);
    else Radio(ctx, s.current);
  }
  Buttons(ctx);
  SVGLayer2_setScrollValue(Doc(ctx), kVolume, Config_getVolume(s.kind));
}

intptr_t MusicPage_onCommand(FrameLayer* ctx, int command, WPARAM wparam, LPARAM parameter) {
  MusicState& s = ms();
  int code = int(wparam);
  if (s.setting) return 0;
  if (command >= kTrack && command < kTrack + Count()) {
    int i = command - kTrack;
    if (code == BUTTON3D_NOTIFY_FOCUS_GAINED) s.cursor = i;
    if (code != 0) {
      VarneSystem_playUiSE(code);
      return 0;
    }
    // A click on the playing track stops it; a click on another starts that one, and on the paused
    // one PlaySelected resumes it.
    if (s.state == kPlaying && i == s.current) {
      StopPlayback(ctx);
    } else {
      s.cursor = i;  // the track clicked is the one chosen
      PlaySelected(ctx);
    }
    return 0;
  }
  switch (command) {
    case kList:
      if (code == LISTBOX3D_NOTIFY_CURSOR_MOVED) {
        VarneSystem_PlaySystemSE(SYSTEM_SE_FOCUS);
        s.cursor = CursorIndex(ctx);
      } else if (code == LISTBOX3D_NOTIFY_ACTIVATE) {
        int cursor = CursorIndex(ctx);
        if (cursor < 0 || cursor >= Count()) return 0;
        s.cursor = cursor;
        ClearEmphasis(ctx);
        if (s.state == kPlaying && cursor == s.current) StopPlayback(ctx);
        else PlaySelected(ctx);
      } else if (code == LISTBOX3D_NOTIFY_HOVER_CHANGED) {
        if (SVGLayer2_getListHover(Doc(ctx), kList) >= 0) VarneSystem_PlaySystemSE(SYSTEM_SE_MOUSEOVER);
      }
      return 0;
    case kVolume:
      if (code == SCROLLBAR3D_NOTIFY_CHANGED) Config_setVolume(s.kind, SVGLayer2_getScrollValue(Doc(ctx), kVolume));
      else VarneSystem_playUiNotifySE(code, int(parameter));
      return 0;
    default: break;
  }
  if (command < kPause || command > kPageNext) return 0;
  if (code != 0) {
    VarneSystem_playUiSE(code);
    return 0;
  }
  switch (command) {
    case kPause:
      VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
      TogglePause(ctx);
      break;
    case kPlay:
      // From kPlaying or kPaused the play button works as the pause button: the kPause command
      // toggles between the two.
      if (s.state == kStopped) PlaySelected(ctx);
      else FrameLayer_SendMessage(ctx, kPause, 0, 0);
      break;
    case kStop: StopPlayback(ctx); break;
    case kToggle: FrameLayer_SendMessage(ctx, s.state == kStopped ? kPlay : kPause, 0, 0); break;
    case kPrev: NextTrack(ctx, -1); break;
    case kNext: NextTrack(ctx, 1); break;
    case kPagePrev:
    case kPageNext:
      if (ScrollList* l = List()) ScrollList_scrollToPage(l, l->page + (command == kPagePrev ? -1 : 1), 0);
      break;
    default: break;
  }
  return 0;
}

void MusicPage_onTimer(FrameLayer* ctx, FrameLayerTimer* timer) {
  MusicState& s = ms();
  switch (timer->id) {
    case kTimerPlaying:
      if (SoundPlays()) return;
      // With kStopped set first, NextTrack moves the track and the cursor without arming the
      // switch timer, and PlayFromStart then starts the track directly.
      s.state = kStopped;
      NextTrack(ctx, 1);
      if (Count() > 0) PlayFromStart(ctx);
      else FrameLayer_killTimer(ctx, kTimerPlaying);
      return;
    case kTimerSwitch:
      if (SoundPlays()) return;
      FrameLayer_killTimer(ctx, kTimerSwitch);
      // The current track is read only now, so pressing next twice during one fade-out plays the
      // second choice.
      PlayFromStart(ctx);
      return;
    case kTimerStopping:
      if (SoundPlays()) return;
      FrameLayer_killTimer(ctx, kTimerStopping);
      Release(ctx);
      return;
    default: return;
  }
}

void MusicPage_exit(FrameLayer* ctx) {
  saveConfig();
  StopPlayback(ctx);
}

void MusicPage_bindKeys(FrameLayer* ctx) { FrameLayer_setAccelerators(ctx, kKeys, int(std::size(kKeys))); }

int32_t MusicPage_onElement(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter) {
  if (ms().setting) return 0;
  if (command == 2 || command == 6) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
      return 0;
    }
    VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
    MusicPage_exit(ctx);
    App_EndModal(2);
    return 0;
  }
  if (command == 0x8000) {
    ms().state = kStopped;
    ms().cursor = 0;
    return 0;
  }
  if (command == 0x8001) {
    FrameLayer_SetEnable(ctx, 1);
    SVGLayer2_play(Doc(ctx));
    return 0;
  }
  // Going through uint32_t keeps a negative code from being sign-extended to 64 bits; int(wparam)
  // turns 0xFFFFFFFF back into -1.
  return int32_t(MusicPage_onCommand(ctx, command, WPARAM(uint32_t(code)), LPARAM(parameter)));
}

void MusicPage_pauseForOverlay(FrameLayer* ctx) {
  // Remembers whether a track was really playing, so one that was paused or stopped stays silent
  // after the overlay.
  ms().suspended = ms().state == kPlaying ? 1 : 0;
  if (ms().suspended && ctx) FrameLayer_SendMessage(ctx, kPause, 0, 0);
}

void MusicPage_resumeAfterOverlay(FrameLayer* ctx) {
  MusicState& s = ms();
  if (!s.suspended) return;
  s.suspended = 0;
  // From here on this does the work of PlayFrom without touching the document, and with a null ctx
  // it runs without timers. The old sound, perhaps still fading, goes first. The stopping timer is
  // ended below because it would otherwise release the new sound when that one ends.
  MusicPage_stop();
  s.sound = OpenTrack(s.current);
  if (s.sound) SoundMixer_Play(s.sound, s.kind, s.pausePosition, 100, 300, false);
  s.state = kPlaying;
  if (ctx) {
    FrameLayer_killTimer(ctx, kTimerStopping);
    FrameLayer_setTimer(ctx, kTimerPlaying);
  }
}

// A second call does nothing. The sound is stopped in the mixer before the reference is given
// back, and the pointer is cleared so that SoundPlays reads false.
void MusicPage_stop() {
  MusicState& s = ms();
  if (!s.sound) return;
  SoundMixer_Stop(s.sound);
  Resource_release(s.sound);
  s.sound = nullptr;
}

int MusicPage_state() { return ms().state; }
int MusicPage_currentTrack() { return ms().current; }
int MusicPage_pausePosition() { return ms().pausePosition; }
int MusicPage_cursor() { return ms().cursor; }
uint32_t MusicPage_kind() { return ms().kind; }
FrameLayer* MusicPage_list() { return ms().list; }
Resource* MusicPage_sound() { return ms().sound; }

// The sound goes first, since the fresh state overwrites the page's pointer to it.
void MusicPage_resetForTests() {
  if (ms().sound) {
    SoundMixer_Stop(ms().sound);
    Resource_release(ms().sound);
  }
  ms() = MusicState{};
}
