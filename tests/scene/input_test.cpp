/*
 * Sends window messages, injected mouse events and posted commands into a small layer tree and
 * checks which layer receives them, and in what form. The fixture builds one screen and one
 * dialog, and the probe layers write what reaches them to a shared log. A test sets focus, modal
 * level, capture or held keys first, clears the log where the setup itself would leave lines,
 * acts, and then compares the log in order. Hover, focus search and the command queue are also
 * driven directly or by running whole frames.
 */
#include <algorithm>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

// Root -> screen S (1, focus group) -> buttons B1 (10), B2 (11)
//      -> dialog D (3, focus group) -> fields T (4), T2 (5)
class Input : public SceneTest {
protected:
  // Creation order matters to the tests: B2 comes after B1, so it lies above it for hit tests and
  // follows it in the tab order. S and D are focus groups but not tab stops, so a focus search
  // inside them returns their children.
  void SetUp() override {
    SceneTest::SetUp();
    S = Make(1, Root());
    S->flags |= FL_FOCUS_GROUP;
    B1 = Make(10, S);
    B2 = Make(11, S);
    D = Make(3, Root());
    D->flags |= FL_FOCUS_GROUP;
    T = Make(4, D);
    T2 = Make(5, D);
    for (FrameLayer* l : {B1, B2, T, T2}) l->flags |= FL_TAB_STOP;
  }

  // Filters the shared log down to routed input, keeping its order. Lines of other kinds, such as
  // "event", are left out, so a test that needs those reads Logged() itself. The numbers after the
  // word are the layer's id and then the details: "key 4 2 97" is layer 4 getting character 97,
  // and "focus 5 1" is layer 5 gaining the focus.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const std::string& l : Logged())
      if (l.rfind("key", 0) == 0 || l.rfind("command", 0) == 0 || l.rfind("mouse", 0) == 0 ||
          l.rfind("focus", 0) == 0)
        out.push_back(l);
    return out;
  }

  FrameLayer *S, *B1, *B2, *D, *T, *T2;
};

// The case table is built before any fixture exists, so a case names its focused layer by this
// value and the test turns it into a pointer.
enum Focus { NoFocus, FocusB1, FocusT };

struct Case {
  const char* name;
  uint32_t message;
  WPARAM wparam;
  Focus focus;
  // Becomes the inputMode of the focused layer; it has no effect with NoFocus.
  uint32_t focusMode;
  bool modal;
  bool captureB2;
  // Becomes the inputMode of B2, and only when captureB2 is set.
  uint32_t captureMode;
  std::vector<std::string> expected;
};

// Rows differ in few inputs so that the deciding one stands out. With the right button released
// over the captured B2 under a modal dialog, mode 0 gives the dialog command 2, while
// IM_RIGHT_BUTTON gives B2 mouse kind 4. Likewise Space reaches a field with IM_ENTER_KEYS as key
// 13. An empty list means that nothing may be logged.
const Case kCases[] = {
    {"EscCancelsModalOverTextField", WM_KEYDOWN, VK_ESCAPE, FocusT, IM_CHARS | IM_EDIT_KEYS, true, false, 0, {"command 3 2"}},
    {"TextFieldTakesCharacters", WM_CHAR, 'a', FocusT, IM_CHARS | IM_EDIT_KEYS, true, false, 0, {"key 4 2 97"}},
    {"TextFieldTakesArrows", WM_KEYDOWN, VK_LEFT, FocusT, IM_CHARS | IM_EDIT_KEYS, true, false, 0, {"key 4 0 37"}},
    {"EnterKeysTurnSpaceIntoEnter", WM_KEYDOWN, VK_SPACE, FocusT, IM_ENTER_KEYS, true, false, 0, {"key 4 0 13"}},
    {"ZIsEnterToo", WM_KEYDOWN, 'Z', FocusT, IM_ENTER_KEYS, true, false, 0, {"key 4 0 13"}},
    {"ArrowsWithoutFocusUnderModalDoNothing", WM_KEYDOWN, VK_DOWN, NoFocus, 0, true, false, 0, {}},
    {"TabMovesFocusInsideModal", WM_KEYDOWN, VK_TAB, FocusT, 0, true, false, 0, {"focus 4 0", "focus 5 1"}},
    {"OtherKeyGoesToModal", WM_KEYDOWN, 'Q', FocusT, 0, true, false, 0, {"key 3 0 81"}},
    {"RightUpCancelsModalWithoutRightButtonMode", WM_RBUTTONUP, 0, FocusT, 0, true, true, 0, {"command 3 2"}},
    {"RightUpReachesTargetWithRightButtonMode", WM_RBUTTONUP, 0, FocusT, 0, true, true, IM_RIGHT_BUTTON, {"mouse 11 4"}},
    {"EscCancelsFocusGroup", WM_KEYDOWN, VK_ESCAPE, FocusB1, 0, false, false, 0, {"command 1 2"}},
    {"NumpadZeroCancelsToo", WM_KEYDOWN, VK_NUMPAD0, FocusB1, 0, false, false, 0, {"command 1 2"}},
    {"ArrowMovesFocusInGroup", WM_KEYDOWN, VK_RIGHT, FocusB1, 0, false, false, 0, {"focus 10 0", "focus 11 1"}},
    {"AllKeysModeTakesAnyKey", WM_KEYDOWN, 'A', FocusB1, IM_ALL_KEYS, false, false, 0, {"key 10 0 65"}},
    {"UnclaimedKeyGoesToGroup", WM_KEYDOWN, 'A', FocusB1, 0, false, false, 0, {"key 1 0 65"}},
    {"CharacterWithoutCharsModeReachesFocusThroughGroup", WM_CHAR, 'a', FocusB1, 0, false, false, 0, {"key 10 2 97"}},
    {"LeftDownGoesToCapture", WM_LBUTTONDOWN, 0, FocusB1, 0, false, true, 0, {"mouse 11 1"}},
    {"WheelGoesToCapture", WM_MOUSEWHEEL, 0, NoFocus, 0, false, true, 0, {"mouse 11 6"}},
    {"RightDownWithoutModeGoesToGroup", WM_RBUTTONDOWN, 0, FocusB1, 0, false, true, 0, {"mouse 1 3"}},
    {"KeyUpIsNotRouted", WM_KEYUP, VK_ESCAPE, FocusB1, IM_ALL_KEYS, false, false, 0, {}},
};

// Makes a failing case print its name; googletest would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DispatchTable : public Input, public ::testing::WithParamInterface<Case> {};

// Each row runs on a fresh fixture, so modal level and modes set here start from the same tree.
TEST_P(DispatchTable, Routes) {
  const Case& c = GetParam();
  if (c.modal) FrameLayer_pushModal(D);
  FrameLayer* focus = c.focus == FocusB1 ? B1 : c.focus == FocusT ? T : nullptr;
  FrameLayer_SetFocus(focus);
  if (focus) focus->inputMode = c.focusMode;
  if (c.captureB2) {
    B2->inputMode = c.captureMode;
    FrameLayer_setCapture(B2);
  }
  // Setting the focus logs lines of its own, such as "focus 10 1", which must not count as results
  // of the message.
  Logged().clear();
  Send(c.message, c.wparam, MakeLParam(5, 6));
  EXPECT_EQ(Lines(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatchTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Three conditions are tried in turn, each undone before the next, so each 'A' is held back by one
// cause alone. The list then holds just the focus line from the first call. The last 'A', sent
// with everything restored, does arrive, which shows that the route itself was working.
TEST_F(Input, DroppedWhileDisabledWithoutWindowOrForDisabledFocus) {
  FrameLayer_SetFocus(B1);
  B1->inputMode = IM_ALL_KEYS;
  W().inputEnabled = false;
  Send(WM_KEYDOWN, 'A');
  W().inputEnabled = true;
  FrameLayer_SetEnable(B1, 0);  // a focused layer that cannot take input drops the key
  Send(WM_KEYDOWN, 'A');
  FrameLayer_SetEnable(B1, 1);
  SceneHooks hooks = Scene_hooks();
  // Changes a copy, so that the full set of hooks can be put back afterwards.
  SceneHooks none = hooks;
  none.mainWindow = nullptr;
  Scene_setHooks(&none);
  Send(WM_KEYDOWN, 'A');
  Scene_setHooks(&hooks);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"focus 10 1"}));
  Send(WM_KEYDOWN, 'A');
  EXPECT_EQ(Lines().back(), "key 10 0 65");
}

TEST_F(Input, DuplicateMoveIsSuppressedButTheFirstIsDelivered) {
  // With the capture on B2 the moves have a fixed target, and no hit test has to succeed.
  FrameLayer_setCapture(B2);
  Logged().clear();
  Send(WM_MOUSEMOVE, 0, MakeLParam(0, 0));  // the first move, even at the remembered (0, 0)
  Send(WM_MOUSEMOVE, 0, MakeLParam(0, 0));
  Send(WM_MOUSEMOVE, 0, MakeLParam(3, 4));
  Send(WM_MOUSEMOVE, 0, MakeLParam(3, 4));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"mouse 11 0", "mouse 11 0"}));
}

TEST_F(Input, CtrlAcceleratorMatchesWithExtraModifiers) {
  // The first number holds the modifiers that must be down; others may be down too. 0x08 asks for
  // Ctrl, so S matches with Ctrl and Shift held, and F1 with 0x00 matches under the same two keys.
  const FrameLayerAccel table[] = {{0x08, 'S', 500}, {0x00, VK_F1, 501}};
  FrameLayer_setAccelerators(S, table, 2);
  Logged().clear();
  Send(WM_KEYDOWN, 'S');  // Ctrl not held: no match, the key goes on to the screen
  W().held[VK_CONTROL] = true;
  W().held[VK_SHIFT] = true;
  Send(WM_KEYDOWN, 'S');
  Send(WM_KEYDOWN, VK_F1);
  W().currentScreen = S;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"command 1 500", "command 1 501"}));
  // A modal level has its own (empty) set.
  FrameLayer_pushModal(D);
  // S still has its table, but the modal level hides it: F1 now arrives at D as plain key 112
  // instead of command 501.
  Logged().clear();
  Send(WM_KEYDOWN, VK_F1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"key 3 0 112"}));
}

// Screen S has two candidates, B1 and B2, so both directions wrap: Tab from B2 gives B1, and
// Shift+Tab from B1 gives B2.
TEST_F(Input, TabWrapsAndShiftTabGoesBack) {
  W().currentScreen = S;
  FrameLayer_SetFocus(B2);
  Send(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(FrameLayer_getFocus(), B1);  // wrapped from the last candidate to the first
  W().held[VK_SHIFT] = true;
  Send(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(FrameLayer_getFocus(), B2);
  // With no starting layer the search gives the first candidate, or the last one when going back.
  // The direction comes from the argument, as Shift is still held here.
  EXPECT_EQ(FrameLayer_findNextFocus(S, nullptr, false), B1);
  EXPECT_EQ(FrameLayer_findNextFocus(S, nullptr, true), B2);
  EXPECT_EQ(FrameLayer_findNextFocus(D, B1, false), nullptr);  // the group must contain `from`
}

// The order under S is B1, B2, inner, b3. The box is passed over for lack of a tab stop, yet its
// alpha counts for what it contains: at 0 it takes inner out of the search. Once the others are
// transparent the result is null, because the starting layer B2 is not offered as its own
// successor.
TEST_F(Input, FocusSearchSkipsTransparentCandidatesAndContainers) {
  FrameLayer* box = Make(20, S);  // container between B2 and B3
  FrameLayer* inner = Make(21, box);
  inner->flags |= FL_TAB_STOP;
  FrameLayer* b3 = Make(12, S);
  b3->flags |= FL_TAB_STOP;
  EXPECT_EQ(FrameLayer_findNextFocus(S, B2, false), inner);
  FrameLayer_setAlpha(box, 0);
  EXPECT_EQ(FrameLayer_findNextFocus(S, B2, false), b3);
  FrameLayer_setAlpha(b3, 0);
  EXPECT_EQ(FrameLayer_findNextFocus(S, B2, false), B1);  // wrapped
  FrameLayer_setAlpha(B1, 0);
  EXPECT_EQ(FrameLayer_findNextFocus(S, B2, false), nullptr);
}

// Called with B1, the handler sends its commands to the enclosing group S: Return gives 1 and X
// gives 2, while Return as a character gives nothing. Down moves on from the layer passed in; B1
// never had the focus, so there is no "focus 10 0" line.
TEST_F(Input, GroupKeyHandlerSendsOkAndCancel) {
  Logged().clear();
  FrameLayer_groupKeyHandler(B1, KEY_DOWN, VK_RETURN, 0);
  FrameLayer_groupKeyHandler(B1, KEY_DOWN, 'X', 0);
  FrameLayer_groupKeyHandler(B1, KEY_CHAR, VK_RETURN, 0);
  FrameLayer_groupKeyHandler(B1, KEY_DOWN, VK_DOWN, 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"command 1 1", "command 1 2", "focus 11 1"}));
}

TEST_F(Input, HoverPicksTheTopmostHitAndNotifiesEveryFrame) {
  W().behaviours[B1].hit = true;
  W().behaviours[B2].hit = true;
  Frame();
  EXPECT_EQ(FrameLayer_getHover(), B2);  // later child is on top
  Frame();
  EXPECT_EQ(std::count(Logged().begin(), Logged().end(), "mouse 11 0"), 2);
  // A direct hit test sees this at once; the stored hover changes only when a frame runs.
  W().behaviours[B2].hit = false;
  EXPECT_EQ(FrameLayer_hitTest(nullptr, 0, 0), B1);
  FrameLayer_pushModal(D);  // the search starts from the modal layer
  Frame();
  EXPECT_EQ(FrameLayer_getHover(), nullptr);
}

// The hover step searches again only when what lies under the pointer can have changed; a fade
// alone does not count, and the hovered layer gets its move every frame either way.
TEST_F(Input, HoverSearchRunsAgainWhenWhatLiesUnderThePointerChanges) {
  // Each layer is hit where its matrix puts the 10-pixel square at its origin.
  auto square = [](FrameLayer* l) {
    // Works from the world matrix, so moving a parent moves the square as well. The range is half
    // open: a layer at x 50 is hit from 50 to 59.
    D3DXMATRIX world;
    FrameLayer_worldMatrix(l, &world);
    int dx = W().cursorX - int(world._41), dy = W().cursorY - int(world._42);
    return dx >= 0 && dx < 10 && dy >= 0 && dy < 10;
  };
  auto place = [](FrameLayer* l, float x) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, 0, 0);
    FrameLayer_setMatrix(l, &m);
  };
  for (FrameLayer* l : {B1, B2, D, T, T2}) W().behaviours[l].hitWhere = square;
  for (FrameLayer* l : {D, T, T2}) place(l, 500);
  place(B1, 100);
  place(B2, 200);
  // Created without a parent, it cannot be found until a later step attaches it. At x 65 it covers
  // 65 to 74, which includes the pointer at 70.
  FrameLayer* added = Make(12, nullptr);  // attached below
  W().behaviours[added].hitWhere = square;
  place(added, 65);
  W().behaviours[S].hit = true;  // the screen answers everywhere
  W().cursorX = 55;
  W().cursorY = 5;
  D3DXMATRIX shifted;
  FrameLayer_getCameraMatrices(0, nullptr, &shifted);
  // Differs from the current camera matrix by 3, so setting it the first time is a real change and
  // setting it again is none.
  shifted._41 += 3;
  // Settles the hover before the table starts; otherwise the first step, which changes nothing,
  // would find a search still due.
  Frame();
  ASSERT_EQ(FrameLayer_getHover(), S);
  struct Step {
    const char* change;
    std::function<void()> apply;
    bool searches;
    FrameLayer* hover;
  };
  // The steps build on each other and must stay in this order. B2 is placed at 52 while hidden, so
  // pointer 55 still finds B1 until B2 is shown.
  const Step steps[] = {
      {"nothing", [] {}, false, S},
      {"a fade", [&] { FrameLayer_setAlpha(B1, 0.5f); }, false, S},
      {"a button moved under the pointer", [&] { place(B1, 50); }, true, B1},
      {"its fade", [&] { FrameLayer_setAlpha(B1, 0.25f); }, false, B1},
      {"another shown above it", [&] {
         FrameLayer_SetVisible(B2, 0);
         place(B2, 52);
       }, true, B1},
      {"that one shown", [&] { FrameLayer_SetVisible(B2, 1); }, true, B2},
      {"the pointer moved off both", [&] { W().cursorX = 70; }, true, S},
      {"one added under it", [&] { FrameLayer_attach(S, added); }, true, added},
      {"it deleted", [&] { FrameLayer_delete(added); }, true, S},
      {"its parent moved", [&] {
         // The pointer move gets a frame of its own, so the search counted afterwards comes from
         // moving S alone. With S at 58, B2 stands at 58 + 52 = 110, exactly under the pointer; B1
         // at 108 is hit too but lies below.
         W().cursorX = 110;
         Frame();
         place(S, 58);
       }, true, B2},
      {"a camera moved", [&] { FrameLayer_setCameraMatrices(0, nullptr, &shifted); }, true, B2},
      {"the same camera set again", [&] { FrameLayer_setCameraMatrices(0, nullptr, &shifted); }, false, B2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    // Cleared after the change, so the counts cover just the one frame that follows, even when the
    // step ran a frame itself.
    Logged().clear();
    W().hitTests = 0;
    Frame();
    EXPECT_EQ(W().hitTests > 0, step.searches);
    EXPECT_EQ(FrameLayer_getHover(), step.hover);
    EXPECT_EQ(std::count(Logged().begin(), Logged().end(), "mouse " + Tag(step.hover) + " 0"), 1);
  }
}

TEST_F(Input, ActiveScreenEvents) {
  FrameLayer* other = Make(2, Root());
  FrameLayer_setActiveScreen(S);
  FrameLayer_setActiveScreen(other);
  FrameLayer_setActiveScreen(B1);  // not a top-level screen: cleared without events
  EXPECT_EQ(FrameLayer_getActiveScreen(), nullptr);
  std::vector<std::string> events;
  for (const std::string& l : Logged())
    if (l.rfind("event", 0) == 0 && l.find(" 11 ") != std::string::npos) events.push_back(l);
  // Event 11 carries 1 on activation and 0 on deactivation, and goes to the screen before its
  // children. The old screen hears its 0 before the new one gets its 1. There is no "event 2 11
  // 0", as clearing sends nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"event 1 11 1", "event 10 11 1", "event 11 11 1",
                                              "event 1 11 0", "event 10 11 0", "event 11 11 0",
                                              "event 2 11 1"}));
}

// The handler posts only in answer to 40, so the chain ends with 41. Posting returns 1 when the
// command was queued and 0 for a null layer.
TEST_F(Input, CommandsPostedDuringTheFlushArriveInTheSameFlush) {
  W().behaviours[B1].command = [&](FrameLayer*, int command, WPARAM, LPARAM) -> intptr_t {
    if (command == 40) FrameLayer_postCommand(B2, 41, 0, 0);
    return 0;
  };
  EXPECT_EQ(FrameLayer_postCommand(B1, 40, 0, 0), 1);
  EXPECT_EQ(FrameLayer_postCommand(nullptr, 40, 0, 0), 0);
  Logged().clear();
  FrameLayer_flushCommands();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"command 10 40", "command 11 41"}));
}

// Only the deleted layer's entry goes; the one queued behind it is still delivered.
TEST_F(Input, CommandForADeletedLayerIsDropped) {
  FrameLayer_postCommand(B1, 40, 0, 0);
  FrameLayer_postCommand(B2, 41, 0, 0);
  FrameLayer_delete(B1);  // freed at once: the queue lets go of it
  Logged().clear();
  FrameLayer_flushCommands();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"command 11 41"}));
}

TEST_F(Input, SelfRepostingCommandCannotHangTheFrame) {
  W().behaviours[B1].command = [&](FrameLayer* self, int command, WPARAM, LPARAM) -> intptr_t {
    FrameLayer_postCommand(self, command, 0, 0);
    return 0;
  };
  FrameLayer_postCommand(B1, 40, 0, 0);
  Logged().clear();
  FrameLayer_flushCommands();
  // One flush delivers at most 64 commands. The one posted by the 64th call stays in the queue,
  // hence the single pending command.
  EXPECT_EQ(Lines().size(), 64u);
  EXPECT_EQ(FrameLayer_pendingCommands(), 1);
  // With the handler gone nothing posts again, so the flush within the next frame empties the
  // queue.
  W().behaviours[B1].command = nullptr;
  Frame();
  EXPECT_EQ(FrameLayer_pendingCommands(), 0);
}

// The hit test kind returns the found layer as the result and also makes it the hover layer. Of
// the two wheel events only the one before the hook reports an effect is delivered.
TEST_F(Input, InjectedMouseKinds) {
  W().behaviours[B1].hit = true;
  EXPECT_EQ(FrameLayer_injectMouse(nullptr, MOUSE_HITTEST, 0, 0, 0), reinterpret_cast<LRESULT>(B1));
  EXPECT_EQ(FrameLayer_getHover(), B1);
  Logged().clear();
  FrameLayer_injectMouse(nullptr, MOUSE_LDOWN, 0, 4, 4);
  FrameLayer_injectMouse(nullptr, MOUSE_WHEEL, 0, 4, 4);
  SceneHooks hooks = Scene_hooks();
  hooks.effectHoldsInput = [](void*) { return true; };
  Scene_setHooks(&hooks);
  FrameLayer_injectMouse(nullptr, MOUSE_WHEEL, 0, 4, 4);  // dropped during a screen effect
  FrameLayer_injectMouse(nullptr, 9, 0, 4, 4);            // unknown kind
  EXPECT_EQ(Lines(), (std::vector<std::string>{"mouse 10 1", "mouse 10 6"}));
}

// The handler destroys its own layer and then throws while the dispatch is still under way. The
// exception must reach the caller, and the reference held by the focus must not keep B1 in the
// tree: of the two buttons, S has one left. B1 must not be used after the send, so its count is
// read before it.
TEST_F(Input, ExitFromAKeySlotReleasesTheLayerAndPassesOn) {
  FrameLayer_SetFocus(B1);
  B1->inputMode = IM_ALL_KEYS;
  W().behaviours[B1].key = [](FrameLayer* self, int, uint32_t, LPARAM) -> intptr_t {
    FrameLayer_delete(self);
    throw ExitToMainLoop{3};
  };
  int refs = B1->refCount;
  EXPECT_EQ(refs, 3);  // creator, parent's array, focus
  EXPECT_THROW(Send(WM_KEYDOWN, 'A'), ExitToMainLoop);
  EXPECT_EQ(FrameLayer_childCount(S), 1);  // B1 deleted and freed on the way out
}

}  // namespace
