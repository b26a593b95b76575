// The sample game with its title, headless on the fake clock, played through the window's own
// input (pointer clicks at the window's coordinates, keys, the window menu by its mnemonics): the
// title's 終わる asks the end question and a yes ends the program with status 0; and each way
// back to the title (the window menu's "タイトルに戻る", the in-game menu's タイトル, the story's
// end, the end of an additional story) is taken twice in one run, each time landing on a title
// whose buttons answer, and the run ends through the title's 終わる. Every box is answered yes
// ('Y'). The additional story's speaker lines show in one pair of brackets. The story read to its
// end unlocks the extra screen's after-story (its flag), the story left midway does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "common/pointer_input.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "sample_game_fixture.h"
#include "scene/frame_layer.h"
#include "screens/extra_screen.h"
#include "screens/gallery_mode.h"
#include "screens/title_screen.h"
#include "shell/app.h"
#include "shell/app_menu.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr const char16_t* kEndQuestion = u"終了します。\nよろしいですか？";
constexpr const char16_t* kTitleQuestion = u"タイトルに戻ります。\nよろしいですか？";
constexpr uint16_t kTitleCommand = 40052;  // the window menu's "タイトルに戻る(&T)"
constexpr int kFrameBudget = 6000;          // frames for one whole run (about 1100 are needed)

enum class Way { None, WindowMenu, GameMenu, StoryEnd, AdditionalStoryEnd, SceneReplay };

enum class Phase { Title, Launcher, Story, Menu, Skipping, Advancing, Exit };

struct FlowRun {
  Way way = Way::None;
  Phase phase = Phase::Title;
  int frames = 0;
  int titles = 0;           // the title seen up and answering, each time
  std::vector<int> afterStory;  // the after-story's unlock flag at each of those titles
  int rounds = 0;           // ways back taken
  int aimAt = -1;           // the frame the pointer went to the point of the next click
  uint32_t menuState = ~0u; // the window menu's title entry as its drop-down showed it
  std::vector<uint32_t> titleEntry;  // its state at each way back through the window menu
  std::vector<std::u16string> lines; // an additional story's lines, as its click waits show them
  std::vector<int> sceneLists;       // the extra screen's page each time a replay came back
  bool leftTitle = false;            // the title has gone since the phase began
  bool escSent = false;              // Esc went to the scene page, which is closing
};
FlowRun* g_flow = nullptr;
FakeTime* g_clock = nullptr;

// The modal level on top is a layer of that class, shown and taking input.
bool TopIs(const char16_t* cls) {
  FrameLayer* top = FrameLayer_modalTop();
  return top && top->cls && std::u16string(top->cls->name) == cls && (top->flags & FL_ENABLED) &&
         (top->flags & FL_VISIBLE);
}

// A click as a hand gives it: the pointer goes to the point, and the button goes down and up
// some frames later (a button reaches what a frame found under the pointer). True once the
// click went out.
bool TitleFlowClick(FlowRun& r, int nx, int ny, int button = 0) {
  if (r.aimAt < 0) {
    Headless_MouseMove(nx, ny);
    r.aimAt = r.frames;
    return false;
  }
  if (r.frames - r.aimAt < 4) return false;
  Headless_Button(button, true, nx, ny);
  Headless_Button(button, false, nx, ny);
  r.aimAt = -1;
  return true;
}

// On the centre of an element of a screen's document.
bool ClickElement(FlowRun& r, FrameLayer* document, const char16_t* path) {
  float x = 0, y = 0;
  int nx = 0, ny = 0;
  return Pointer_elementCentre(document, path, &x, &y) && Pointer_layerPoint(document, x, y, &nx, &ny) &&
         TitleFlowClick(r, nx, ny);
}

// Where the story's scene is shown: low in the middle of the picture (the message window's
// text, below its buttons).
bool ClickScene(FlowRun& r, int button = 0) {
  int w = 0, h = 0, nx = 0, ny = 0;
  Screen_getSize(&w, &h);
  return Pointer_windowPoint(w / 2, h * 9 / 10, &nx, &ny) && TitleFlowClick(r, nx, ny, button);
}

void Go(FlowRun& r, Phase phase) {
  r.phase = phase;
  r.aimAt = -1;
  r.leftTitle = false;
}

bool TitleUnder() {  // the title, up or still coming in
  FrameLayer* top = FrameLayer_modalTop();
  return top && std::u16string(top->cls->name) == u"zelTitle";
}

// Every frame, also inside the modal loops where the main loop's passes stop.
void FlowTimer(FrameLayer*, FrameLayerTimer*) {
  FlowRun& r = *g_flow;
  g_clock->advance(16);
  if (++r.frames > kFrameBudget) App_exit();  // a dead end fails the case instead of hanging it
  bool waiting = VarneSystem_isWaitingClick() && !FrameLayer_modalTop();  // no screen over the story
  // The entry as the drop-down showed it (its items are refreshed as it opens).
  if (r.way == Way::WindowMenu && r.phase == Phase::Menu && r.menuState == ~0u && BoxAnswer_isBox(FrameLayer_modalTop()))
    r.menuState = Menu_State(AppMenu_get(), kTitleCommand);
  switch (r.phase) {
    case Phase::Title: {
      if (TopIs(u"bimExtra")) {  // back from a replay: the scene list again, left with Esc
        if (r.escSent) break;    // the page is closing
        if (r.aimAt < 0) {
          r.sceneLists.push_back(ExtraScreen_getMode());
          r.aimAt = r.frames;
        } else if (r.frames - r.aimAt >= 30) {
          Pointer_key(VK_ESCAPE);
          r.escSent = true;
          r.aimAt = -1;
        }
        break;
      }
      r.escSent = false;
      if (!TopIs(u"zelTitle")) break;
      if (r.aimAt < 0) {
        ++r.titles;
        r.afterStory.push_back(VarneSystem_getVar(u"g_afterstory"));
      }
      bool ending = r.rounds == 2 || r.way == Way::None;
      if (!ending && r.way == Way::SceneReplay) {
        // The scene page's choice, as a click on its first scene makes it (the page's own
        // buttons are another screen's tests): the replay leaves the title for the story.
        Go(r, Phase::Skipping);
        SceneMode_replay(0);
        break;
      }
      const char16_t* entry = ending ? u"end_btn" : r.way == Way::AdditionalStoryEnd ? u"as_btn" : u"start_btn";
      if (!ClickElement(r, TitleScreen_document(), entry)) break;
      Go(r, ending ? Phase::Exit : r.way == Way::AdditionalStoryEnd ? Phase::Launcher : Phase::Story);
      break;
    }
    case Phase::Launcher: {  // a click on the list's first row, its cursor row, launches its story
      if (!TopIs(u"zelAS")) break;
      FrameLayer* document = FrameLayer_GetItem(FrameLayer_modalTop(), 1000);
      int nx = 0, ny = 0;
      if (Pointer_layerPoint(document, 420, 76, &nx, &ny) && TitleFlowClick(r, nx, ny)) Go(r, Phase::Advancing);
      break;
    }
    case Phase::Story:
      if (!waiting) break;
      if (r.way == Way::WindowMenu) {
        r.menuState = ~0u;
        Headless_KeyDown(VK_MENU);
        Pointer_key('F');  // ファイル(&F)
        Headless_KeyUp(VK_MENU);
        Pointer_key('T');  // タイトルに戻る(&T)
        Go(r, Phase::Menu);
      } else if (r.way == Way::GameMenu) {
        if (ClickScene(r, 1)) Go(r, Phase::Menu);
      } else {
        Go(r, Phase::Skipping);
      }
      break;
    case Phase::Menu:
      if (r.way == Way::GameMenu && TopIs(u"wolMenu")) ClickElement(r, GameMenu_document(), u"title_btn");
      if (TitleUnder()) {
        if (r.way == Way::WindowMenu) r.titleEntry.push_back(r.menuState);
        ++r.rounds;
        Go(r, Phase::Title);
      }
      break;
    case Phase::Skipping:  // the story skipped through to its end, each choice's first entry taken
      if (!TitleUnder()) r.leftTitle = true;  // a replay starts while the title is still up
      if (TitleUnder() && r.leftTitle) {
        ++r.rounds;
        Go(r, Phase::Title);
      } else if (Select_isActive()) {
        // A click on the first entry (its button's centre), once the list stands open.
        FrameLayer* page = Select_window() ? FrameLayer_GetItem(Select_window(), 100) : nullptr;
        FrameLayer* button = page ? SVGLayer2_getElementLayer(page, SELECT_FIRST_BUTTON) : nullptr;
        int nx = 0, ny = 0;
        if ((Select_window()->flags & FL_ENABLED) && Pointer_layerPoint(button, 240, 32, &nx, &ny)) TitleFlowClick(r, nx, ny);
      } else if (!VarneSystem_isSkipMode() && !FrameLayer_modalTop()) {
        Config_setSkipMode(SKIP_ALL);
        SkipMode_enter(1);
      }
      break;
    case Phase::Advancing:  // an additional story's lines clicked through
      if (TitleUnder()) {
        ++r.rounds;
        Go(r, Phase::Title);
      } else if (waiting) {
        std::u16string line;  // the text without its message-text codes
        for (const char16_t* c = MessageLog_getCurrentText(); c && *c; ++c)
          if (*c >= 0x20) line += *c;
        if (!line.empty() && (r.lines.empty() || r.lines.back() != line)) r.lines.push_back(line);
        ClickScene(r);
      }
      break;
    case Phase::Exit: break;
  }
}

void TitleFlowMakeProbe() {
  SampleGame::SoundFollowsClock();  // the story's movie plays to its end
  if (!FrameLayer_GetItem(FrameLayer_getRoot(), 92)) SampleGame::FrameProbe(u"FLOWPROBE", 92, FlowTimer);
}

class TitleFlow : public SampleGame {
protected:
  FlowRun Run(Way way) {
    FlowRun run;
    run.way = way;
    g_flow = &run;
    g_clock = &clock;
    CoarseFrames(true);  // only where each way lands (the title, its boxes, the story's lines) is read
    int code = RunGame(TitleFlowMakeProbe, nullptr, true);
    g_flow = nullptr;
    g_clock = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_LE(run.frames, kFrameBudget) << "the run came to a dead end in phase " << int(run.phase) << " after "
                                        << run.rounds << " ways back";
    return run;
  }
};

TEST_F(TitleFlow, TheTitlesEndAsksTheEndQuestionAndYesEndsTheGame) {
  FlowRun run = Run(Way::None);
  EXPECT_EQ(run.titles, 1);
  EXPECT_EQ(run.phase, Phase::Exit);
  EXPECT_EQ(BoxAnswer().texts, std::vector<std::u16string>{kEndQuestion});
  EXPECT_TRUE(Headless_Boxes().empty()) << "the game's own box asked, not the system's";
}

struct WayCase {
  const char* name;
  Way way;
  std::vector<std::u16string> asked;  // the questions of the whole run, in order
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class WaysBack : public TitleFlow, public ::testing::WithParamInterface<WayCase> {};

TEST_P(WaysBack, LandTwiceOnATitleWhoseButtonsAnswer) {
  const WayCase& c = GetParam();
  FlowRun run = Run(c.way);
  EXPECT_EQ(run.rounds, 2);
  EXPECT_EQ(run.titles, 3) << "the first title and one after each way back";
  EXPECT_EQ(BoxAnswer().texts, c.asked);
  if (c.way == Way::WindowMenu) {
    // Each time the story ran, the entry stood enabled (greyed, its 'T' would have done nothing).
    ASSERT_EQ(run.titleEntry.size(), 2u);
    for (uint32_t state : run.titleEntry) EXPECT_EQ(state & MF_GRAYED, 0u);
  }
  // The story read to its end unlocks the extra screen's after-story; leaving it midway does not.
  if (c.way == Way::StoryEnd) { EXPECT_EQ(run.afterStory, (std::vector<int>{0, 1, 1})); }
  if (c.way == Way::GameMenu) { EXPECT_EQ(run.afterStory, (std::vector<int>{0, 0, 0})); }
  if (c.way == Way::SceneReplay) {
    EXPECT_EQ(run.sceneLists, (std::vector<int>{2, 2})) << "each replay's end opened the scene page again";
  }
  if (c.way == Way::AdditionalStoryEnd) {
    // The speaker's lines in one pair of brackets, the ones the converter gives them.
    const std::vector<std::u16string> once = {u"「庭を少し歩こうか。」", u"「また明日。」"};
    std::vector<std::u16string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(run.lines, twice);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WaysBack,
    ::testing::Values(WayCase{"WindowMenu", Way::WindowMenu, {kTitleQuestion, kTitleQuestion, kEndQuestion}},
                      WayCase{"GameMenu", Way::GameMenu, {kTitleQuestion, kTitleQuestion, kEndQuestion}},
                      WayCase{"StoryEnd", Way::StoryEnd, {kEndQuestion}},
                      WayCase{"AdditionalStoryEnd", Way::AdditionalStoryEnd, {kEndQuestion}},
                      WayCase{"SceneReplay", Way::SceneReplay, {kEndQuestion}}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

}  // namespace
