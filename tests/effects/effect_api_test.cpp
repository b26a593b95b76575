// The effect API: which tags make an effect, an effect superseded before it ran, an exit out of
// a run, and the keys the layer tree ignores meanwhile (but a box asked meanwhile takes).
#include "effects/effects_fixture.h"
#include "platform/exits.h"
#include "platform/win_msg.h"
#include "screens/message_box.h"
#include "svg/svg_layer2.h"

namespace effects_test {
namespace {

using EffectApiTest = EffectsTest;

// Class words are matched exactly; a tag without a class or that does not parse makes nothing,
// and neither does any tag while the scene is fast-forwarded. The following wait returns at
// once.
TEST_F(EffectApiTest, OnlyATagNamingAClassMakesAnEffect) {
  struct Case {
    const char16_t* tag;
    bool sceneSkip;
    int made;
  } cases[] = {
      {u"<effect class='overlap' time='0.1'>", false, 1},  {u"<effect class='Overlap' time='0.1'>", false, 0},
      {u"<effect time='0.1'>", false, 0},                   {u"<effect class='overlap' time='0.1'", false, 0},
      {u"<effect class='sparkle' time='0.1'>", false, 0},  {u"<effect class='overlap' time='0.1'>", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.tag));
    sceneSkip = c.sceneSkip;
    EXPECT_EQ(Effect_start(c.tag), c.made);
    EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), c.made);
    EXPECT_EQ(bool(ScreenEffect()->flags & FL_VISIBLE), c.made == 1);
    uint32_t before = Clock_now();
    Effect_wait();
    if (!c.made) { EXPECT_EQ(Clock_now(), before) << "nothing to run"; }
    EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0);
  }
}

// A transition started before the previous one ran replaces it: the earlier layer stays in the
// tree, hidden, so it draws nothing over the screen once the later one has run.
TEST_F(EffectApiTest, ASecondStartBeforeTheWaitHidesTheFirst) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.05'>"), 1);
  FrameLayer* first = EffectLayer();
  SwapCards();
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='0.05'>"), 1);
  FrameLayer* second = EffectLayer();
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->flags & FL_VISIBLE);
  EXPECT_TRUE(second->flags & FL_VISIBLE);
  ShowOnly(cardA);
  Effect_wait();
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 1) << "the first stays in the tree";
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{10, 10}, {640, 360}, {1200, 700}})
    EXPECT_EQ(shot.at(x, y), CardA(x, y)) << "the screen as it is, without a stale capture";
}

// An exit thrown out of the frame loop (a script's jump back to the main loop) ends the run's
// effect: its layer goes and the running flag is cleared.
TEST_F(EffectApiTest, AnExitOutOfTheRunEndsTheEffect) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='1'>"), 1);
  SwapCards();
  int ticks = 0;
  bool runningSeen = false;
  onTick = [&] {
    runningSeen |= Effect_isRunning();
    if (++ticks == 5) throw ExitToMainLoop{};
  };
  EXPECT_THROW(Effect_wait(), ExitToMainLoop);
  onTick = nullptr;
  EXPECT_TRUE(runningSeen);
  EXPECT_FALSE(Effect_isRunning());
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0);
  EXPECT_FALSE(ScreenEffect()->flags & FL_VISIBLE);
}

// While a transition runs, key-downs do not reach the layers under it (the focused card); a box
// asked from inside the run (the close box's end question, say) stands above the transition and
// takes its keys, or it could not be answered from the keyboard. Once the box is gone the keys
// (now for the card again) wait until the run is over; then they reach the card.
TEST_F(EffectApiTest, KeysWaitWhileATransitionRunsButABoxAskedMeanwhileTakesThem) {
  SVGLayer2_registerClass();
  // The keys come from a layer timer of their own: the probe's timer, which asks the box, does
  // not fire again while the box's loop runs inside it.
  static std::function<void()> press;
  FrameLayerClass presser{};
  std::memcpy(presser.name, u"KEYPRESSER", sizeof(u"KEYPRESSER"));
  presser.onTimer = [](FrameLayer*, FrameLayerTimer*) {
    if (press) press();
  };
  FrameLayer_registerClass(&presser);
  FrameLayer_setTimer(FrameLayer_create(u"KEYPRESSER", 98, FrameLayer_getRoot()), 0);
  constexpr int kNoAnswer = -1;  // the box still open after many frames of keys
  struct Case {
    const char* name;
    bool box;      // a message box is asked as the run begins
    uint32_t key;  // pressed on every frame of the run (and of the box)
    int answer;    // the box's answer
  } cases[] = {{"no box", false, 'A', 0}, {"Y to the box", true, 'Y', 6}, {"N to the box", true, 'N', 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.clear();
    ASSERT_EQ(Effect_start(u"<effect class='overlap' time='1'>"), 1);  // outlasts the box
    FrameLayer* effect = EffectLayer();
    int sentUnder = 0, boxFrames = 0, answer = 0;  // sentUnder: keys pressed with no box open
    bool asked = false;
    auto running = [&] { return FrameLayer_findTimer(effect, 1) != nullptr; };
    onTick = [&] {
      if (!c.box || asked || !running()) return;
      asked = true;
      answer = MessageBox_show(nullptr, u"no_such_layout", u"?");
    };
    press = [&] {
      if (!Effect_isRunning()) return;
      FrameLayer* box = FrameLayer_modalTop();
      // A box of the game's layouts puts the focus on its Yes button; this one has no buttons.
      if (box && FrameLayer_getFocus() == cardA) FrameLayer_SetFocus(box);
      if (box && (box->flags & FL_ENABLED) && ++boxFrames > 30) {
        App_EndModal(kNoAnswer);
        return;
      }
      FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, c.key, 0);
      if (!box) sentUnder++;
    };
    Effect_wait();
    onTick = nullptr;
    press = nullptr;
    EXPECT_GT(sentUnder, 3);
    EXPECT_EQ(answer, c.box ? c.answer : 0);
    EXPECT_EQ(FrameLayer_modalTop(), nullptr);
    EXPECT_TRUE(keys.empty()) << "no key reached the card under the transition";
    FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"1 65"}));
  }
}

// A screen opened from inside a transition's run (a menu command during the title's transition,
// say) runs its own transitions in and out. When it has closed, the outer transition still runs:
// keys for the layers under it stay dropped until it ends, and its own layer goes when it ends.
TEST_F(EffectApiTest, AScreenWithItsOwnTransitionsOpenedDuringARunLeavesTheRunInPlace) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' time='1'>"), 1);  // outlasts the screen
  FrameLayer* outer = EffectLayer();
  bool opened = false, closed = false, runningAfter = false, holdsAfter = false, outerShownAfter = false;
  int pressed = 0;
  onTick = [&] {
    if (!FrameLayer_findTimer(outer, 1)) return;  // the outer run has not begun, or is over
    if (!opened) {
      opened = true;
      FrameLayer* screen = MakeCard(3, Black);
      FrameLayer_SetVisible(screen, 0);
      FrameLayer_pushModal(screen);
      Effect_start(u"<effect class='overlap' time='0.1'>");
      FrameLayer_SetVisible(screen, 1);
      Effect_wait();
      EXPECT_TRUE(Effect_isRunning()) << "the outer run goes on under the screen";
      Effect_start(u"<effect class='overlap' time='0.1'>");
      FrameLayer_SetVisible(screen, 0);
      Effect_wait();
      FrameLayer_popModal(screen);
      FrameLayer_SetFocus(cardA);  // the focus given back, as a closing screen does
      closed = true;
      runningAfter = Effect_isRunning();
      holdsAfter = Effect_holdsInput();
      outerShownAfter = (outer->flags & FL_VISIBLE) && (ScreenEffect()->flags & FL_VISIBLE);
      return;
    }
    if (!closed) return;
    FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
    pressed++;
  };
  Effect_wait();
  onTick = nullptr;
  ASSERT_TRUE(closed);
  EXPECT_TRUE(runningAfter);
  EXPECT_TRUE(holdsAfter);
  EXPECT_TRUE(outerShownAfter) << "the outer transition still draws";
  EXPECT_GT(pressed, 3);
  EXPECT_TRUE(keys.empty()) << "no key reached the card under the outer transition";
  EXPECT_FALSE(Effect_isRunning());
  EXPECT_EQ(FrameLayer_childCount(ScreenEffect()), 0) << "every transition's layer is gone";
  EXPECT_FALSE(ScreenEffect()->flags & FL_VISIBLE);
  FrameLayer_dispatchWindowMessage(ImageWnd_get(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(keys, (std::vector<std::string>{"1 65"}));
}

}  // namespace
}  // namespace effects_test
