// The player's ADV commands in the sample game, headless on the fake clock, read back from the
// presented frames (a channel may differ by 2):
// - a save made through S at the first line (the comment the game asks for taken with Enter),
//   then L and Enter once the story has moved on, bring that line back: the message window shows
//   it as it was; its name plate shows the speaker's converted name (花子 is shown as ハナコ):
//   the plate as the game drew it against the plate with ハナコ set in it, and unlike the plate
//   with 花子;
// - A shows the auto-mode badge at its place and A again takes it away;
// - going back to the previous choice (the question answered yes) shows the choice again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "adv/flow/varne_system_layer.h"
#include "adv/message/varne_message.h"
#include "common/hang_limit.h"
#include "effects/effects.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "screens/file_screen.h"
#include "shell/clock.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "adv/save/save_data.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

constexpr int kClickX = 500, kClickY = 520;  // native client coordinates, over the panel

// A presented frame, read in the design space (1024 x 600) stretched over it.
struct Picture {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  WndRect dst{};
  int x(int v) const { return int(int64_t(v) * width / 1024); }
  int y(int v) const { return int(int64_t(v) * height / 600); }
  uint32_t at(int dx, int dy) const { return px[size_t(y(dy)) * width + size_t(x(dx))] & 0xFFFFFF; }
};

bool Take(Picture* p) { return Headless_LastFrame(&p->px, &p->width, &p->height, &p->dst) && !p->px.empty(); }

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
  return true;
}

// Pixels of the design rectangle [x0, x1) x [y0, y1) more than 2 apart in a channel, leaving out
// the blinking click-wait mark; -1 for frames of different sizes.
int Apart(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height || a.px.empty()) return -1;
  int n = 0;
  for (int y = a.y(y0); y < a.y(y1) && y < int(a.height); ++y)
    for (int x = a.x(x0); x < a.x(x1); ++x) {
      if (x >= a.x(955) && x < a.x(985) && y >= a.y(540)) continue;
      size_t i = size_t(y) * a.width + size_t(x);
      if (!Near(a.px[i], b.px[i])) ++n;
    }
  return n;
}

// Light pixels (every channel above 160) of a design rectangle: glyphs on the dark plate.
int Light(const Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = p.y(y0); y < p.y(y1); ++y)
    for (int x = p.x(x0); x < p.x(x1); ++x) {
      uint32_t c = p.px[size_t(y) * p.width + size_t(x)];
      if (((c >> 16) & 255) > 160 && ((c >> 8) & 255) > 160 && (c & 255) > 160) ++n;
    }
  return n;
}

void Key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

void Click() {
  Headless_Button(0, true, kClickX, kClickY);
  Headless_Button(0, false, kClickX, kClickY);
}

// The save or load screen built, its opening effect over, and taking input (before that, a key
// would be lost): on top, no box of its own above it.
bool FileScreenTakesInput() {
  FrameLayer* top = FrameLayer_modalTop();
  return FileList_current() && top && top->cls->onCommand == FileScreen_onCommand && (top->flags & FL_ENABLED) &&
         !Effect_isRunning();
}

// The save's comment box standing open and taking input.
bool CommentBoxTakesInput() {
  FrameLayer* top = FrameLayer_modalTop();
  return BoxAnswer_isInputBox(top) && (top->flags & FL_ENABLED) && !Effect_isRunning();
}

// The window from the top of its name plate down; the name plate's box.
constexpr int kWindowTop = 370, kWindowBottom = 600;
constexpr int kNameX0 = 48, kNameY0 = 380, kNameX1 = 268, kNameY1 = 430;

// ---- save, L and Enter ----------------------------------------------------------------------

struct LoadRun {
  FrameLayer* probe = nullptr;
  HangLimit limit;
  int passes = 0, waited = 0, step = 0;
  int loadPasses = 0;  // the main loop's passes when the load was asked for
  uint32_t stepAt = 0;
  std::u16string savedText, laterText, shownName;
  Picture saved, later, loaded, asKana, asKanji;
  bool screenOpened = false, commentAsked = false, slotWritten = false, done = false;
};
LoadRun* g_load = nullptr;

void LoadProbeTimer(FrameLayer*, FrameLayerTimer*) {
  LoadRun& r = *g_load;
  // The run takes some 13 s of game time. A step that never comes (the screens' own loops hold
  // the main loop's passes, so their count does not end it) ends the run and fails it.
  if (Timer_GetTime() >= 60000) App_exit();
  r.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? r.waited + 1 : 0;
  uint32_t since = Timer_GetTime() - r.stepAt;
  auto next = [&r] {
    r.stepAt = Timer_GetTime();
    ++r.step;
  };
  FrameLayer* window = Cutin2_getMessage();
  switch (r.step) {
    case 0:  // the first line at its click wait: its frame, then S
      if (r.waited >= 30 && Take(&r.saved)) {
        r.savedText = MessageLog_getCurrentText();
        Key('S');
        next();
      }
      break;
    case 1:  // the save screen open (its cursor on the first slot): Enter saves there
      if (FileScreenTakesInput()) {
        r.screenOpened = true;
        Key(VK_RETURN);
        next();
      }
      break;
    case 2:  // the game's settings ask for a comment first: Enter takes the one offered
      if (CommentBoxTakesInput()) {
        r.commentAsked = true;
        Key(VK_RETURN);
        next();
      }
      break;
    case 3:  // the save screen again, the slot written (or 2 s gone without it): Escape closes it
      if (FileScreenTakesInput() && (SaveData_slotExists(0) || since >= 2000)) {
        r.slotWritten = SaveData_slotExists(0);
        Key(VK_ESCAPE);
        next();
      }
      break;
    case 4:  // back at the first line: a click moves the story on
      if (r.waited >= 30) {
        Click();
        next();
      }
      break;
    case 5:  // a later line at its click wait: L, then Enter on the load screen
      if (r.waited >= 30 && MessageLog_getCurrentText() != r.savedText && Take(&r.later)) {
        r.laterText = MessageLog_getCurrentText();
        Key('L');
        next();
      }
      break;
    case 6:
      if (FileScreenTakesInput()) {
        Key(VK_RETURN);  // the game restarts from the slot
        r.loadPasses = r.passes;
        next();
      }
      break;
    case 7:  // the loaded line at its click wait (as the saved frame was taken), once the load's
             // fade and the restart's transition have ended: the main loop runs again
      if (r.passes > r.loadPasses && r.waited >= 30 && !VarneSystem_isFadedOut() && !Effect_isRunning() &&
          Take(&r.loaded)) {
        r.shownName = VarneMessage_getName(window);
        VarneMessage_setName(window, u"ハナコ");
        VarneMessage_applyStyle();
        next();
      }
      break;
    case 8:
      if (since >= 100 && Take(&r.asKana)) {
        VarneMessage_setName(window, u"花子");
        VarneMessage_applyStyle();
        next();
      }
      break;
    case 9:
      if (since >= 100 && Take(&r.asKanji)) {
        r.done = true;
        next();
        Headless_ClickCloseBox();
      }
      break;
    default: break;
  }
}

void LoadPass() {
  LoadRun& r = *g_load;
  ++r.passes;
  SampleGame::SoundFollowsClock();  // the voices end, as the game's end waits for them
  if (!r.probe) {
    r.probe = SampleGame::FrameProbe(u"LOADPROBE", 81, LoadProbeTimer);
    Headless_MouseMove(kClickX, kClickY);
  }
  if (r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, ASaveThroughSIsBroughtBackByLAndEnterWithTheSpeakersConvertedName) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  LoadRun run;
  g_load = &run;
  EXPECT_EQ(RunGame(LoadPass), 0);
  g_load = nullptr;
  ASSERT_TRUE(run.done) << "stopped at step " << run.step;
  EXPECT_TRUE(run.screenOpened);
  EXPECT_TRUE(run.commentAsked);
  EXPECT_TRUE(run.slotWritten) << "the game counts as in progress, so S saves";
  EXPECT_NE(run.laterText, run.savedText);
  EXPECT_GT(Apart(run.saved, run.later, 0, kWindowTop, 1024, kWindowBottom), 500) << "the story moved on";
  EXPECT_EQ(Apart(run.saved, run.loaded, 0, kWindowTop, 1024, kWindowBottom), 0) << "the saved line is back";

  EXPECT_EQ(run.shownName, u"ハナコ");
  EXPECT_GT(Light(run.loaded, kNameX0, kNameY0, kNameX1, kNameY1), 20) << "glyphs on the plate";
  EXPECT_EQ(Apart(run.loaded, run.asKana, kNameX0, kNameY0, kNameX1, kNameY1), 0);
  EXPECT_GT(Apart(run.loaded, run.asKanji, kNameX0, kNameY0, kNameX1, kNameY1), 20) << "花子 would look otherwise";
}

// ---- the auto-mode badge and the previous choice --------------------------------------------

// Inside the badge of "messageframe\auto.svg", left of its text.
constexpr int kBadgeX = 894, kBadgeY = 34;
constexpr uint32_t kBadge = 0xF08020, kPlate = 0x203050;

struct ChoiceRun {
  FrameLayer* probe = nullptr;
  HangLimit limit;
  int passes = 0, waited = 0, step = 0;
  uint32_t stepAt = 0;
  uint32_t before = 0, on = 0, off = 0;  // the badge's pixel
  bool autoOn = false, autoOff = false;
  int choices = 0;       // choices made
  bool coffee = false;   // the story took the second
  bool asked = false;    // the previous choice was asked for
  uint32_t askedAt = 0;
  int platesAgain = 0;   // plate runs down the choice column once it was
  bool done = false;
};
ChoiceRun* g_choice = nullptr;

// Plate runs down a column through the choices' plates.
int PlateRuns(const Picture& p) {
  int runs = 0;
  bool inside = false;
  for (uint32_t y = 0; y < p.height; ++y) {
    bool plate = Near(p.px[size_t(y) * p.width + size_t(0.3 * p.width)] & 0xFFFFFF, kPlate);
    if (plate && !inside) ++runs;
    inside = plate;
  }
  return runs;
}

void ChoiceProbeTimer(FrameLayer*, FrameLayerTimer*) {
  ChoiceRun& r = *g_choice;
  r.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? r.waited + 1 : 0;
  uint32_t since = Timer_GetTime() - r.stepAt;
  auto next = [&r] {
    r.stepAt = Timer_GetTime();
    ++r.step;
  };
  Picture p;
  switch (r.step) {
    case 0:
      if (r.waited >= 30 && Take(&p)) {
        r.before = p.at(kBadgeX, kBadgeY);
        Key('A');
        next();
      }
      break;
    case 1:  // auto mode's wait at the next line, clear of the transition the story ran first
      if (since >= 400 && r.waited >= 5 && Take(&p)) {
        r.on = p.at(kBadgeX, kBadgeY);
        r.autoOn = VarneSystem_isAutoMode();
        Key('A');
        next();
      }
      break;
    case 2:  // faded out
      if (since >= 600 && Take(&p)) {
        r.off = p.at(kBadgeX, kBadgeY);
        r.autoOff = !VarneSystem_isAutoMode();
        next();
        SampleGame::CoarseFrames(true);  // only the choice standing again, 4 s on, is read
      }
      break;
    case 3:  // the story runs on (the main loop's passes click) to the choice, back from coffee
      if (r.asked && Timer_GetTime() - r.askedAt >= 4000 && Select_isActive() && Select_window() && Take(&p)) {
        r.platesAgain = PlateRuns(p);
        r.done = true;
        next();
        Headless_ClickCloseBox();
      }
      break;
    default: break;
  }
}

void ChoicePass() {
  ChoiceRun& r = *g_choice;
  ++r.passes;
  SampleGame::SoundFollowsClock();
  if (!r.probe) {
    r.probe = SampleGame::FrameProbe(u"CHOICEPROBE", 82, ChoiceProbeTimer);
    Headless_MouseMove(kClickX, kClickY);
  }
  if (r.step == 3 && !r.asked) {
    if (Select_isActive() && Select_window() && r.choices == 0) {
      ChoiceWindow_onCommand(201, 0);  // the second choice, as a click on it reports
      r.choices = 1;
    }
    const char16_t* text = MessageLog_getCurrentText();
    r.coffee = r.coffee || (r.choices && text && std::u16string_view(text).find(u"coffee") != std::u16string_view::npos);
    if (r.coffee && VarneSystem_isWaitingClick()) {
      r.asked = true;
      r.askedAt = Timer_GetTime();
      Headless_SetBoxAnswer(IDYES);
      FrameLayer_SendMessage(System_GetScreen(SCREEN_GAME), GAME_CMD_PREV_CHOICE, 0, 0);
    } else if (VarneSystem_isWaitingClick()) {
      VarneSystem_advanceMessage();
    }
  }
  if (r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, TheAutoBadgeShowsAndGoingBackToThePreviousChoiceShowsItAgain) {
  ASSERT_TRUE(fs::exists(game / "data/system/exec.dat")) << "the sample game is built with the project";
  ChoiceRun run;
  g_choice = &run;
  EXPECT_EQ(RunGame(ChoicePass), 0);
  g_choice = nullptr;
  ASSERT_GE(run.step, 3) << "stopped at step " << run.step;
  EXPECT_TRUE(run.autoOn);
  EXPECT_TRUE(Near(run.on, kBadge)) << std::hex << run.on;
  EXPECT_FALSE(Near(run.before, kBadge)) << std::hex << run.before;
  EXPECT_TRUE(run.autoOff);
  EXPECT_TRUE(Near(run.off, run.before)) << "the badge has gone: " << std::hex << run.off << " " << run.before;

  EXPECT_TRUE(run.coffee) << "the second choice leads to the coffee";
  ASSERT_TRUE(run.done) << "the choice did not show again";
  EXPECT_EQ(run.platesAgain, 2) << "both choices' plates";
}

}  // namespace
