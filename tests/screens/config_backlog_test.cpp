// The configuration screen's backlog tab inside the running sample game (screen_game.h), opened
// as the dialog "backlog" over a message log of six lines: it opens at the end with the last
// link selected, the up button and Page Up step like the Up key, Down past the last link closes
// the screen; activating a line with a voice plays it; a row's quick-jump button asks and jumps
// only on yes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adv/message/backlog.h"
#include "adv/message/message_log.h"
#include "adv/flow/varne_flows.h"
#include "common/log_capture.h"
#include "format/msg_text.h"
#include "frame_driver.h"
#include "mixer/sound_channel.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "screen_game.h"
#include "screens/config_screen.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/scrollbar3d.h"
#include "widgets/svg_scrollbar.h"

namespace {

using screentest::AnswerBox;
using screentest::AskedTexts;
using screentest::FrameDriver;
using screentest::ScreenGame;

FrameLayer* Screen() { return ConfigScreen_state().screen; }
FrameLayer* List() { return ConfigScreen_backlogList(); }

BacklogPair Selection() {
  BacklogPair pair;
  if (List()) Backlog_getSelection(List(), &pair);
  return pair;
}

BacklogPair LinkBefore(BacklogPair from) {
  BacklogPair out;
  Backlog_findLink(from, &out, true);
  return out;
}

// Waits until the screen stands on the backlog tab, its transition over.
std::function<bool()> WaitForBacklog() {
  auto frames = std::make_shared<int>(0);
  return [frames] { return Screen() && ConfigScreen_state().tab == CONFIG_TAB_BACKLOG && ++*frames > 40; };
}

std::function<bool()> Key(uint32_t vk) {
  return [vk] {
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
    return true;
  };
}

// Lines of the prologue logged after the first click wait: messages 1 to 6 (the second
// entry has the voice "hanako_001").
void LogLines() {
  for (int message = 1; message <= 6; ++message) {
    MessageLog_begin(message);
    MessageLog_commit();
  }
  ASSERT_GE(MessageLog_count(), 6);
}

// Glyph pixels of the last frame in a rectangle of the 1280 x 720 screen: the rows' text is drawn
// white or grey, unlike the list's blue-grey ground, the separators and the selection.
int GlyphPixels(int left, int top, int right, int bottom) {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (!Headless_LastFrame(&px, &w, &h, &dst) || px.empty()) return 0;
  int n = 0;
  for (uint32_t y = uint32_t(std::max(0, top)) * h / 720; y < uint32_t(std::min(720, bottom)) * h / 720; ++y)
    for (uint32_t x = uint32_t(left) * w / 1280; x < uint32_t(right) * w / 1280; ++x) {
      uint32_t c = px[size_t(y) * w + x];
      int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
      if (std::min({r, g, b}) >= 0x50 && std::max({r, g, b}) - std::min({r, g, b}) <= 8) ++n;
    }
  return n;
}

// The list's text column on the screen: the tab document (1920 units wide, 2/3 of a pixel a unit)
// lies 130 units down the screen; "log" places the list at 80, 40, 1660 wide, and its text starts
// at "message"'s x, 360.
constexpr int kTextLeft = 360 * 2 / 3, kTextRight = (80 + 1660) * 2 / 3;
int ScreenY(int listY) { return (130 + 40 + listY) * 2 / 3; }

// The pointer moved to a point of the tab document, then the left button pressed (1), released
// (0) or left alone (-1) there.
void ConfigBacklogPointAt(int button, int docX, int docY) {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  WndRect dst;
  if (!Headless_LastFrame(&px, &w, &h, &dst) || w == 0 || h == 0) return;
  int x = dst.left + docX * 2 / 3 * (dst.right - dst.left) / 1280;
  int y = dst.top + ScreenY(docY - 40) * (dst.bottom - dst.top) / 720;
  Headless_MouseMove(x, y);
  if (button >= 0) Headless_Button(0, button == 1, x, y);
}

class ConfigBacklogTest : public ScreenGame {};

TEST_F(ConfigBacklogTest, OpensAtTheEndStepsLikeTheUpKeyAndDownPastTheEndCloses) {
  struct Seen {
    BacklogPair opened, afterButton, afterPageUp, last;
    int count = 0, scroll = -1, bottom = -1, bar = -1;
    bool listShown = false;
    std::vector<int> rowGlyphs;  // glyph pixels in the band of each row wholly in view
    int glyphsBelow = -1;        // in the view below the last row
    int total = 0, view = 0;
    int framesAfterDown = 0;
    int rowsBeforeLoad = -1, rowsAfterLoad = -1;
    bool openAfterDown = false;
  };
  static Seen seen;
  seen = Seen{};
  ASSERT_TRUE(Run([] {
    LogLines();
    seen.count = MessageLog_count();
    FrameDriver::start({WaitForBacklog(),
                        [] {
                          seen.opened = Selection();
                          seen.last = LinkBefore(BacklogPair{seen.count - 1, -1});
                          seen.listShown = List() && (List()->flags & FL_VISIBLE);
                          int width = 0, height = 0;
                          Backlog_getViewSize(List(), &width, &height);
                          seen.bottom = std::max(0, Backlog_getTotalHeight(List()) - height);
                          seen.scroll = Backlog_getScroll(List());
                          seen.bar = SVGLayer2_getScrollValue(ConfigScreen_state().document, 4006);
                          seen.total = Backlog_getTotalHeight(List());
                          seen.view = height;
                          for (int entry = 0; entry < seen.count; ++entry) {
                            int top = 0, tall = 0;
                            if (!Backlog_spanOf(entry, &top, &tall)) continue;
                            top -= seen.scroll;
                            if (top < 0 || top + tall > height) continue;
                            seen.rowGlyphs.push_back(GlyphPixels(kTextLeft, ScreenY(top), kTextRight, ScreenY(top + tall)));
                          }
                          int end = seen.total - seen.scroll;
                          if (end < height) seen.glyphsBelow = GlyphPixels(kTextLeft, ScreenY(end) + 2, kTextRight, ScreenY(height));
                          FrameLayer_postCommand(Screen(), 4002, 0, 0);  // the up button
                          return true;
                        },
                        [] {
                          seen.afterButton = Selection();
                          return true;
                        },
                        Key(VK_PRIOR),
                        [] {
                          seen.afterPageUp = Selection();
                          // a saved game being loaded drops the rows until the list is rebuilt
                          seen.rowsBeforeLoad = Backlog_visibleRowCount();
                          FrameLayer_broadcast(Screen(), LAYER_EVENT_LOAD_STATE, 0, nullptr);
                          seen.rowsAfterLoad = Backlog_visibleRowCount();
                          return true;
                        },
                        // back to the end, where Down finds no further link
                        Key(VK_END), Key(VK_DOWN),
                        // runs only while the screen stays open: closes it with its key
                        [] {
                          if (++seen.framesAfterDown < 60) return false;
                          seen.openAfterDown = true;
                          return Key('B')();
                        }});
    VarneSystem_openDialogByName(u"backlog", System_GetScreen(SCREEN_GAME));
    EXPECT_FALSE(seen.openAfterDown) << "Down past the last link closed the screen";
    EXPECT_EQ(Screen(), nullptr);
  }));
  EXPECT_TRUE(seen.listShown);
  // The tab shows the log: glyphs in the band of every row in view, none under the last row.
  ASSERT_GE(seen.rowGlyphs.size(), 2u) << "total " << seen.total << ", view " << seen.view;
  for (size_t i = 0; i < seen.rowGlyphs.size(); ++i) EXPECT_GT(seen.rowGlyphs[i], 20) << "row " << i << " in view";
  if (seen.total - seen.scroll < seen.view) { EXPECT_EQ(seen.glyphsBelow, 0); }
  EXPECT_EQ(seen.opened, seen.last) << "the last link selected";
  EXPECT_EQ(seen.scroll, seen.bottom) << "scrolled to the end";
  EXPECT_EQ(seen.bar, seen.scroll);
  EXPECT_NE(seen.afterButton, seen.last) << "the up button steps as Up does";
  EXPECT_NE(seen.afterPageUp, seen.afterButton) << "and Page Up";
  EXPECT_EQ(seen.rowsBeforeLoad, seen.count);
  EXPECT_EQ(seen.rowsAfterLoad, 0);
}

// A log of many views: Home scrolls it to the very top (the first link selected on the way does
// not hold it a few pixels down); from there the pointer drags the scroll bar's thumb past the bar's
// end; the list follows to its end, where the last line stands whole at the bottom of the view
// with its glyphs drawn, and the thumb sits at the end of its track.
TEST_F(ConfigBacklogTest, DraggingTheThumbToTheBarsEndShowsTheLastLine) {
  struct Seen {
    int count = 0, total = 0, view = 0, atTop = -1, barAtTop = -1, scroll = -1, bar = -1, barMax = -1;
    int lastBottom = -1, lastGlyphs = -1;
    float thumbBottom = 0;
  };
  static Seen seen;
  seen = Seen{};
  // The bar "slider_sb" spans (1810, 180)-(1850, 720) of the tab document; its thumb is 80 long.
  static auto pointer = ConfigBacklogPointAt;
  ASSERT_TRUE(Run([] {
    for (int round = 0; round < 10; ++round) LogLines();
    seen.count = MessageLog_count();
    FrameDriver::start({WaitForBacklog(),
                        [] {
                          FrameLayer_postCommand(Screen(), 4004, 0, 0);  // to the top
                          return true;
                        },
                        [] {
                          seen.atTop = Backlog_getScroll(List());
                          seen.barAtTop = SVGLayer2_getScrollValue(ConfigScreen_state().document, 4006);
                          pointer(-1, 1830, 220);
                          return true;
                        },
                        [] {
                          pointer(1, 1830, 220);
                          return true;
                        },
                        [] {
                          pointer(-1, 1830, 900);
                          return true;
                        },
                        [] {
                          pointer(0, 1830, 900);
                          return true;
                        },
                        [] {
                          FrameLayer* doc = ConfigScreen_state().document;
                          int width = 0;
                          Backlog_getViewSize(List(), &width, &seen.view);
                          seen.total = Backlog_getTotalHeight(List());
                          seen.scroll = Backlog_getScroll(List());
                          seen.bar = SVGLayer2_getScrollValue(doc, 4006);
                          FrameLayer* bar = SVGScrollBar_getBar(SVGLayer2_getElementLayer(doc, 4006));
                          seen.barMax = ScrollBar3D_getMax(bar);
                          RectF thumb;
                          ScrollBar3D_getPart(bar, SCROLLBAR3D_PART_THUMB, &thumb);
                          seen.thumbBottom = thumb.bottom;
                          int top = 0, tall = 0;
                          if (Backlog_spanOf(seen.count - 1, &top, &tall)) {
                            top -= seen.scroll;
                            seen.lastBottom = top + tall;
                            seen.lastGlyphs = GlyphPixels(kTextLeft, ScreenY(top), kTextRight, ScreenY(top + tall));
                          }
                          return Key('B')();
                        }});
    VarneSystem_openDialogByName(u"backlog", System_GetScreen(SCREEN_GAME));
  }));
  ASSERT_GT(seen.total, 2 * seen.view) << "more than two views of lines";
  EXPECT_EQ(seen.atTop, 0) << "Home scrolls to the very top";
  EXPECT_EQ(seen.barAtTop, 0);
  EXPECT_EQ(seen.barMax, seen.total - seen.view);
  EXPECT_EQ(seen.bar, seen.barMax) << "the thumb dragged to the bar's end";
  EXPECT_EQ(seen.scroll, seen.total - seen.view) << "the list at its end";
  EXPECT_FLOAT_EQ(seen.thumbBottom, 720.0f);
  EXPECT_EQ(seen.lastBottom, seen.view) << "the last line at the bottom of the view";
  EXPECT_GT(seen.lastGlyphs, 20) << "and drawn";
}

TEST_F(ConfigBacklogTest, ALineWithAVoicePlaysItAndTheQuickJumpGoesOnlyOnYes) {
  static bool voice = false, silentPlayed = true, jumpedOnNo = true, openAfterNo = false;
  static int point = -1, voiced = -1, silent = -1;
  static std::unique_ptr<LogCapture> log;
  voice = false;
  silentPlayed = true;
  jumpedOnNo = true;
  openAfterNo = false;
  voiced = silent = -1;
  AskedTexts().clear();
  ASSERT_TRUE(Run([] {
    LogLines();
    for (int entry = 0; entry < MessageLog_count(); ++entry) {
      int& which = MsgText_VoiceOfSegment(MessageLog_getText(entry), 0) >= 0 ? voiced : silent;
      if (which < 0) which = entry;
    }
    ASSERT_GE(voiced, 0);
    ASSERT_GE(silent, 0);
    log = std::make_unique<LogCapture>();
    // The line's first segment selected and activated, as a click or Enter on it does.
    static auto activate = [](int entry) {
      SoundChannel_StopVoice(0);
      Backlog_scrollToSelection(List(), BacklogPair{entry, 0});
      FrameLayer_postCommand(Screen(), 4007, BACKLOG_ACTIVATE, 0);
      return true;
    };
    FrameDriver::start({WaitForBacklog(), [] { return activate(silent); },
                        [] {
                          silentPlayed = SoundChannel_IsPlaying(VOICE_CHANNEL);
                          return activate(voiced);
                        },
                        [] {
                          voice = SoundChannel_IsPlaying(VOICE_CHANNEL);
                          FrameLayer_postCommand(Screen(), 4007, BACKLOG_QUICK_JUMP, 1);
                          return true;
                        },
                        AnswerBox(4),
                        [] {
                          jumpedOnNo = log->contains(u"quickJump jump");
                          point = MessageLog_getJumpPoint(1);
                          openAfterNo = Screen() && ConfigScreen_state().tab == CONFIG_TAB_BACKLOG;
                          FrameLayer_postCommand(Screen(), 4007, BACKLOG_QUICK_JUMP, 1);
                          return true;
                        },
                        // yes: the jump restarts the main loop, whose next pass ends the run
                        [] {
                          screentest::Body().endOnRestart = true;
                          return AnswerBox(3)();
                        },
                        [] { return Screen() == nullptr || (Key('B')(), true); }});
    VarneSystem_openDialogByName(u"backlog", System_GetScreen(SCREEN_GAME));
  }));
  EXPECT_FALSE(silentPlayed) << "a line without a voice plays nothing";
  EXPECT_TRUE(voice) << "the selected segment's voice plays";
  EXPECT_FALSE(jumpedOnNo);
  EXPECT_TRUE(openAfterNo) << "no leaves the screen where it was";
  ASSERT_EQ(AskedTexts().size(), 2u);
  EXPECT_EQ(AskedTexts()[0], u"クイックジャンプしますか？");
  std::string jump = "quickJump jump " + std::to_string(point);
  EXPECT_TRUE(log->contains(std::u16string(jump.begin(), jump.end()))) << "jumped on yes";
  log.reset();
}

// The pointer rests on the second row's quick-jump button, whose hover picture lights; the list
// then scrolls under the still pointer (as its scroll bar scrolls it) until the first row has
// gone out of view and no button lies under the pointer: no hover picture stays lit.
TEST_F(ConfigBacklogTest, AQuickJumpHoverGoesOutWhenTheListScrollsTheButtonAway) {
  // The row's button: 48 x 24 at (180, 10) of the row; the list lies at (80, 40) of the document.
  constexpr int kJumpX = 180, kJumpY = 10, kJumpW = 48, kJumpH = 24, kListX = 80, kListY = 40;
  struct Seen {
    float litBefore = -1;
    int scrolledTo = -1;
    bool rowStays = false;
    std::vector<float> after;  // the hover pictures' alpha of the rows in view
  };
  static Seen seen;
  seen = Seen{};
  static auto rowOf = [](int entry) {
    for (int i = 0; i < Backlog_visibleRowCount(); ++i)
      if (Backlog_visibleRowEntry(i) == entry) return i;
    return -1;
  };
  static auto alpha = [](FrameLayer* layer) { return layer ? LayerAnim_get(LayerAnim_props(layer), u"alpha") : -1.0f; };
  static auto wait = [](int frames) {
    auto left = std::make_shared<int>(frames);
    return std::function<bool()>([left] { return --*left <= 0; });
  };
  ASSERT_TRUE(Run([] {
    LogLines();
    FrameDriver::start({WaitForBacklog(),
                        [] {
                          Backlog_scrollTo(List(), 0);
                          int top = 0, tall = 0;
                          Backlog_spanOf(1, &top, &tall);
                          ConfigBacklogPointAt(-1, kListX + kJumpX + kJumpW / 2, kListY + top + kJumpY + kJumpH / 2);
                          return true;
                        },
                        wait(40),
                        [] {
                          seen.litBefore = alpha(Backlog_rowJumpHover(rowOf(1)));
                          // The first offset at which the first row is out of view and the
                          // pointer on no button, the second row still in view.
                          int top = 0, tall = 0;
                          Backlog_spanOf(1, &top, &tall);
                          int at = top + kJumpY + kJumpH / 2;  // the pointer, in content units at offset 0
                          for (int offset = top; offset < top + tall && seen.scrolledTo < 0; ++offset) {
                            bool onButton = false;
                            for (int entry = 0, t = 0, h = 0; Backlog_spanOf(entry, &t, &h); ++entry)
                              onButton = onButton || (at + offset >= t + kJumpY && at + offset < t + kJumpY + kJumpH);
                            if (!onButton) seen.scrolledTo = offset;
                          }
                          if (seen.scrolledTo >= 0) Backlog_scrollTo(List(), seen.scrolledTo);
                          return true;
                        },
                        wait(40),
                        [] {
                          seen.rowStays = rowOf(1) >= 0 && rowOf(0) < 0;
                          for (int i = 0; i < Backlog_visibleRowCount(); ++i)
                            seen.after.push_back(alpha(Backlog_rowJumpHover(i)));
                          return Key('B')();
                        }});
    VarneSystem_openDialogByName(u"backlog", System_GetScreen(SCREEN_GAME));
  }));
  EXPECT_GT(seen.litBefore, 0.9f) << "the button under the pointer lights";
  ASSERT_GE(seen.scrolledTo, 0);
  ASSERT_TRUE(seen.rowStays) << "the first row went, the second stayed";
  ASSERT_FALSE(seen.after.empty());
  for (size_t i = 0; i < seen.after.size(); ++i) EXPECT_LT(seen.after[i], 0.1f) << "row " << i;
}

}  // namespace
