#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "scene_fixture.h"

using namespace scene_test;

namespace {

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class LayerTree : public SceneTest {};

TEST_F(LayerTree, NewLayerIsHiddenDisabledAndFoundById) {
  FrameLayer* a = Make(7, Root(), false);
  FrameLayer* b = Make(7, Root(), false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->flags, 0u);
  EXPECT_EQ(FrameLayer_GetItem(Root(), 7), a);
  EXPECT_EQ(FrameLayer_GetItem(Root(), 8), nullptr);
  EXPECT_EQ(FrameLayer_GetItem(nullptr, 7), nullptr);
  EXPECT_EQ(a->refCount, 2);  // creator and the parent's child array
  EXPECT_EQ(b->serial, a->serial + 1);
}

TEST_F(LayerTree, FailedCreateLeavesParentUnchanged) {
  FrameLayer* parent = Make(1, Root());
  int before = parent->refCount;
  EXPECT_EQ(FrameLayer_create(u"PROBE", -1, parent), nullptr);
  EXPECT_EQ(FrameLayer_childCount(parent), 0);
  EXPECT_EQ(parent->refCount, before);
  EXPECT_EQ(FrameLayer_create(u"NOSUCH", 1, parent), nullptr);
}

TEST_F(LayerTree, DeleteRunsParentFirstThenChildrenLastFirst) {
  FrameLayer* p = Make(1, Root());
  Make(2, p);
  Make(3, p);
  FrameLayer* c4 = Make(4, p);
  Make(5, c4);
  FrameLayer_delete(p);
  EXPECT_EQ(Matching(Logged(), "destroy"),
            (std::vector<std::string>{"destroy 1", "destroy 4", "destroy 5", "destroy 3", "destroy 2"}));
  EXPECT_EQ(FrameLayer_childCount(Root()), 0);
}

TEST_F(LayerTree, GetItemDuringDeletionFindsTheLaterSibling) {
  FrameLayer* p = Make(1, Root());
  FrameLayer* x = Make(5, p);
  FrameLayer* y = Make(5, p);
  FrameLayer* seen = nullptr;
  W().behaviours[x].destroy = [&](FrameLayer*) { seen = FrameLayer_GetItem(p, 5); };
  FrameLayer_delete(x);
  EXPECT_EQ(seen, y);
  EXPECT_EQ(FrameLayer_GetItem(p, 5), y);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// A timer's record that is gone lies poisoned among the free ones: reading it is reported as a
// read of freed memory would be.
TEST_F(LayerTree, AReadOfATimerThatIsGoneIsReported) {
  FrameLayer* l = Make(3, Root());
  FrameLayer_setTimer(l, 9);
  FrameLayer_setTimer(l, 10);
  const FrameLayerTimer* gone = FrameLayer_findTimer(l, 9);
  const FrameLayerTimer* kept = FrameLayer_findTimer(l, 10);
  ASSERT_TRUE(gone && kept);
  FrameLayer_killTimer(l, 9);
  Frame();  // the pass gives the dead record back
  EXPECT_EQ(static_cast<const volatile int32_t&>(kept->fireCount), 1);
  EXPECT_DEATH(
      {
        volatile int32_t read = gone->fireCount;
        (void)read;
      },
      "use-after-poison");
}
#endif
#endif

TEST_F(LayerTree, TimerCallbackDeletingItsLayerKeepsTheNodeAliveToTheEnd) {
  FrameLayer* l = Make(3, Root());
  uint32_t flagsAfter = 0;
  W().behaviours[l].timer = [&](FrameLayer* self, FrameLayerTimer* t) {
    FrameLayer_delete(self);
    flagsAfter = self->flags;  // still allocated: the pass holds a reference
    EXPECT_EQ(t->id, -1);      // the delete killed the timer
  };
  FrameLayer_setTimer(l, 9);
  Frame();
  EXPECT_TRUE(flagsAfter & FL_DELETED);
  EXPECT_EQ(FrameLayer_childCount(Root()), 0);
  Frame();  // nothing left to fire
  EXPECT_EQ(Matching(Logged(), "timer").size(), 1u);
}

TEST_F(LayerTree, KeyCallDeletingItsLayerKeepsTheNodeAlive) {
  FrameLayer* l = Make(3, Root());
  int idAfter = 0;
  W().behaviours[l].key = [&](FrameLayer* self, int, uint32_t, LPARAM) -> intptr_t {
    FrameLayer_delete(self);
    idAfter = static_cast<ProbeData*>(nullptr) ? 0 : self->id;
    return 5;
  };
  EXPECT_EQ(FrameLayer_callKey(l, KEY_DOWN, 'A', 0), 5);
  EXPECT_EQ(idAfter, 3);
}

TEST_F(LayerTree, TimerKilledInItsCallbackStopsAndStartedOneWaitsAPass) {
  FrameLayer* l = Make(3, Root());
  W().behaviours[l].timer = [](FrameLayer* self, FrameLayerTimer* t) {
    if (t->id == 1) {
      FrameLayer_killTimer(self, 1);
      FrameLayer_setTimer(self, 2);
    }
  };
  FrameLayer_setTimer(l, 1);
  Frame();
  EXPECT_EQ(Matching(Logged(), "timer"), (std::vector<std::string>{"timer 3 1"}));
  EXPECT_EQ(FrameLayer_timerCount(l), 1);
  EXPECT_EQ(FrameLayer_hasTimer(l, 1), 0);
  Frame();
  EXPECT_EQ(Matching(Logged(), "timer"), (std::vector<std::string>{"timer 3 1", "timer 3 2"}));
  EXPECT_EQ(FrameLayer_findTimer(l, 2)->fireCount, 1);
  FrameLayer_killTimers(l);
  EXPECT_EQ(FrameLayer_hasTimer(l, 2), -1);
  EXPECT_FALSE(l->flags & FL_HAS_TIMERS);
}

TEST_F(LayerTree, RestartResetsFireCountAndStartTime) {
  FrameLayer* l = Make(3, Root());
  FrameLayer_setTimer(l, 4);
  Frame();
  Frame();
  FrameLayerTimer* t = FrameLayer_findTimer(l, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fireCount, 2);
  Frame(100);
  FrameLayer_setTimer(l, 4);
  EXPECT_EQ(t->fireCount, 0);
  EXPECT_EQ(t->startTime, Clock_now());
  EXPECT_EQ(FrameLayer_timerCount(l), 1);
}

// A timer whose class tells what it reads keeps frames coming until it has fired, while what it
// reads says something runs, and again as soon as that changes or the timer restarts.
TEST_F(LayerTree, ATimerNeedsFramesUntilWhatItReadsStandsSinceItsLastFiring) {
  FrameLayer* l = Make(3, Root());
  static uint64_t state;
  state = 5;
  l->cls->timerState = [](FrameLayer*, const FrameLayerTimer*) { return state; };
  EXPECT_FALSE(FrameLayer_timersNeedFrames());
  FrameLayer_setTimer(l, 4);
  EXPECT_TRUE(FrameLayer_timersNeedFrames()) << "not fired yet";
  Frame();
  EXPECT_FALSE(FrameLayer_timersNeedFrames());
  state = 6;
  EXPECT_TRUE(FrameLayer_timersNeedFrames()) << "what it reads changed";
  Frame();
  EXPECT_FALSE(FrameLayer_timersNeedFrames());
  FrameLayer_setTimer(l, 4);
  EXPECT_TRUE(FrameLayer_timersNeedFrames()) << "restarted";
  state = 0;
  Frame();
  EXPECT_TRUE(FrameLayer_timersNeedFrames()) << "something runs";
  l->cls->timerState = nullptr;
  state = 5;
  Frame();
  EXPECT_TRUE(FrameLayer_timersNeedFrames()) << "a slot without a state";
}

// A timer whose class vouches for its state is not fired while its state stands since a firing
// that left it so; each way it can be moved again fires it in its place among the others, for as
// long as its firings still change what it digests. The timers beside it, without the vouch, fire
// on every frame.
TEST_F(LayerTree, ARestingTimerFiresAgainInItsPlaceOnEachWayItIsWoken) {
  static uint64_t state;
  static int ownChanges;  // firings that still change the state they read
  struct Row {
    const char* what;
    std::function<void(FrameLayer* resting)> wake;
    int firings;  // of the resting timer before it rests again
  };
  const Row rows[] = {
      {"what it reads changes", [](FrameLayer*) { state = 7; }, 1},
      {"it is restarted", [](FrameLayer* l) { FrameLayer_setTimer(l, 2); }, 2},
      {"its firings change what it reads", [](FrameLayer*) { state = 7, ownChanges = 2; }, 3},
      {"something it follows runs", [](FrameLayer*) { state = 0, ownChanges = -3; }, 4},
  };
  FrameLayerClass cls = ProbeClass(u"RESTING");
  cls.timerState = [](FrameLayer*, const FrameLayerTimer*) { return state; };
  cls.timerRestsWhenSettled = true;
  FrameLayer_registerClass(&cls);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    state = 5, ownChanges = 0;
    FrameLayer* before = Make(1, Root());
    FrameLayer* resting = Make(2, Root());
    FrameLayer* after = Make(3, Root());
    FrameLayer* vouching = FrameLayer_create(u"RESTING", 2, resting);
    W().behaviours[vouching].timer = [](FrameLayer*, FrameLayerTimer*) {
      // Positive: each firing moves the state; negative: the state runs (0) for so many firings.
      if (ownChanges > 0) --ownChanges, ++state;
      else if (ownChanges < 0 && ++ownChanges == 0) state = 5;
    };
    FrameLayer_setTimer(before, 1);
    FrameLayer_setTimer(vouching, 2);
    FrameLayer_setTimer(after, 3);
    for (int i = 0; i < 3; ++i) Frame();
    Logged().clear();
    Frame();
    const std::vector<std::string> rest{"timer 1 1", "timer 3 3"};
    ASSERT_EQ(Matching(Logged(), "timer"), rest);
    row.wake(vouching);
    int firings = 0;
    for (int frame = 0; frame < 10; ++frame) {
      Logged().clear();
      Frame();
      const std::vector<std::string> fired = Matching(Logged(), "timer");
      if (fired == rest) continue;
      ++firings;
      EXPECT_EQ(fired, (std::vector<std::string>{"timer 1 1", "timer 2 2", "timer 3 3"})) << frame;
    }
    EXPECT_EQ(firings, row.firings);
    FrameLayer_delete(before), FrameLayer_delete(resting), FrameLayer_delete(after);
    Frame();
  }
}

// What the timer slots digest: any change to the values added gives another digest, one value
// or two at once (two sign bits flipped at the top of two words, two bits that would cancel in a
// plain multiply-and-xor), in whole words and in a short tail.
TEST_F(LayerTree, StateDigestTellsEveryChangeOfOneValueOrTwo) {
  struct Values {
    float f[6];
    uint8_t tail[3];
  };
  auto digest = [](const Values& v) {
    FrameLayerStateDigest d;
    d.add(v.f), d.add(v.tail);
    return d.result();
  };
  const Values base{{1.5f, -2.0f, 0.25f, 640.0f, 0.0f, 1.0f}, {1, 2, 3}};
  // Each case changes the numbers it names (0-5: f, 6-8: the tail's bytes) in one way.
  enum Change { kSign, kLastBit, kTopBit };
  struct Case {
    const char* what;
    std::vector<int> changed;
    Change change;
  };
  const Case cases[] = {
      {"one sign", {1}, kSign},
      {"one last bit", {3}, kLastBit},
      {"zero made negative", {4}, kSign},
      {"two signs, high halves of two words", {1, 3}, kSign},
      {"two signs, low halves of two words", {0, 2}, kSign},
      {"two signs, high and low halves", {1, 2}, kSign},
      {"three signs, high halves", {1, 3, 5}, kSign},
      {"a tail byte", {6}, kTopBit},
      {"a tail byte and a sign", {8, 5}, kSign},
  };
  for (const Case& c : cases) {
    Values v = base;
    for (int i : c.changed) {
      if (i >= 6) v.tail[i - 6] ^= 0x80;
      else if (c.change == kSign) v.f[i] = -v.f[i];
      else v.f[i] = std::nextafter(v.f[i], 1e9f);
    }
    EXPECT_NE(digest(v), digest(base)) << c.what;
  }
  EXPECT_EQ(digest(base), digest(Values(base))) << "the same values give the same digest";
}

// Timers start on the engine clock, which leaves out paused time: after a pause the time
// since a timer started is what the layers saw, not a wrapped difference with the real clock.
TEST_F(LayerTree, TimersStartOnTheEngineClockWhichSkipsPausedTime) {
  Frame();
  Clock_pause(1);
  W().clock.now += 5000;  // real time passes while the engine clock stands
  Clock_pause(0);
  Frame();
  FrameLayer* l = Make(3, Root());
  FrameLayer_setTimer(l, 4);
  FrameLayerTimer* t = FrameLayer_findTimer(l, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->startTime, Clock_now());
  Frame(40);
  EXPECT_EQ(Clock_now() - t->startTime, 40u);
}

TEST_F(LayerTree, ReleaseToZeroWithoutDeleteRunsDestroy) {
  LogCapture log;
  FrameLayer* l = FrameLayer_create(u"PROBE", 6, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(FrameLayer_release(l), 0);
  std::vector<std::u16string> lines = log.lines();
  EXPECT_TRUE(Has(Logged(), "destroy 6"));  // class data freed (a leak otherwise)
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"debug\r\n"), lines.end());
}

TEST_F(LayerTree, DetachedLayerIsFreedByItsDelete) {
  FrameLayer* a = Make(1, Root());
  FrameLayer* l = Make(2, a);
  FrameLayer_setParent(l, nullptr);
  EXPECT_EQ(l->parent, nullptr);
  EXPECT_EQ(FrameLayer_childCount(a), 0);
  FrameLayer_setParent(l, Root());  // moved back: the array reference is reused
  EXPECT_EQ(l->refCount, 2);
  FrameLayer_setParent(l, nullptr);
  FrameLayer_addRef(l);
  FrameLayer_delete(l);
  EXPECT_EQ(l->refCount, 1);  // only the test's reference is left
  EXPECT_EQ(FrameLayer_release(l), 0);
}

TEST_F(LayerTree, HideClearsDescendantFocusEvenWhenVetoed) {
  FrameLayer* p = Make(1, Root());
  FrameLayer* c = Make(2, p);
  W().behaviours[p].show = [](FrameLayer*, int) { return 0; };
  FrameLayer_SetFocus(c);
  EXPECT_EQ(FrameLayer_getFocus(), c);
  FrameLayer_SetVisible(p, 0);
  EXPECT_EQ(FrameLayer_getFocus(), nullptr);
  EXPECT_TRUE(p->flags & FL_VISIBLE);
  EXPECT_TRUE(Has(Logged(), "focus 2 0"));
}

TEST_F(LayerTree, FocusOnTheFocusedLayerDoesNothing) {
  FrameLayer* l = Make(1, Root());
  FrameLayer_SetFocus(l);
  Logged().clear();
  LogCapture log;
  FrameLayer_SetFocus(l);
  EXPECT_TRUE(Logged().empty());
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(LayerTree, ModalPopDeletesReenablesAndRestoresFocus) {
  FrameLayer* screen = Make(1, Root());
  FrameLayer* button = Make(2, screen);
  FrameLayer_SetFocus(button);
  FrameLayer* dialog = Make(3, Root());
  FrameLayer_pushModalDisabling(dialog, screen);
  EXPECT_EQ(FrameLayer_modalTop(), dialog);
  EXPECT_FALSE(screen->flags & FL_ENABLED);
  FrameLayer_SetFocus(Make(4, dialog));

  int32_t result = -1;
  EXPECT_EQ(FrameLayer_getModalResult(&result), 1);
  EXPECT_EQ(FrameLayer_setModalResult(button, 5), 0);
  EXPECT_EQ(FrameLayer_setModalResult(dialog, 5), 1);
  EXPECT_EQ(FrameLayer_getModalResult(&result), 0);
  EXPECT_EQ(result, 5);

  FrameLayer_popModal(screen);  // not on the stack
  EXPECT_EQ(FrameLayer_modalTop(), dialog);
  FrameLayer_popModal(dialog);
  EXPECT_EQ(FrameLayer_modalTop(), nullptr);
  EXPECT_TRUE(screen->flags & FL_ENABLED);
  EXPECT_EQ(FrameLayer_getFocus(), button);
  EXPECT_TRUE(Has(Logged(), "destroy 3"));
  EXPECT_TRUE(Has(Logged(), "destroy 4"));
  EXPECT_EQ(FrameLayer_getModalResult(&result), 1);
}

TEST_F(LayerTree, InputEnabledWalkStopsAtTheModalTop) {
  FrameLayer* outer = Make(1, Root());
  FrameLayer* dialog = Make(2, outer);
  FrameLayer* inner = Make(3, dialog);
  FrameLayer_SetEnable(outer, 0);
  EXPECT_FALSE(FrameLayer_isInputEnabled(inner));
  FrameLayer_pushModal(dialog);
  EXPECT_TRUE(FrameLayer_isInputEnabled(inner));
  EXPECT_TRUE(FrameLayer_isEnabledToModal(inner));
  FrameLayer_SetVisible(dialog, 0);
  EXPECT_FALSE(FrameLayer_isInputEnabled(inner));
  EXPECT_TRUE(FrameLayer_isEnabledToModal(inner));
  FrameLayer_popAllModals();
  EXPECT_EQ(FrameLayer_childCount(outer), 0);
}

TEST_F(LayerTree, SecondRegistrationKeepsTheFirstClass) {
  FrameLayerClass other{};
  std::memcpy(other.name, u"PROBE", sizeof(u"PROBE"));
  LogCapture log;
  FrameLayer_registerClass(&other);
  std::vector<std::u16string> lines = log.lines();
  EXPECT_EQ(FrameLayer_findClass(u"PROBE")->onKey, ProbeKey);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"クラスの再定義 PROBE\n");
}

TEST_F(LayerTree, BroadcastParentsFirstAndSurvivesSiblingsRemoved) {
  FrameLayer* p = Make(1, Root());
  FrameLayer* a = Make(2, p);
  FrameLayer* b = Make(3, p);
  FrameLayer* c = Make(4, p);
  Make(5, b);
  W().behaviours[a].event = [&](FrameLayer*, int, intptr_t) {
    if (!b) return;
    FrameLayer_delete(b);
    b = nullptr;
    FrameLayer_delete(c);
    Make(6, p);  // added during the walk: not visited
  };
  FrameLayer_broadcast(p, 16, 0, nullptr);
  EXPECT_EQ(Matching(Logged(), "event"), (std::vector<std::string>{"event 1 16 0", "event 2 16 0"}));
  Logged().clear();
  FrameLayer_broadcast(nullptr, 101, 1, nullptr);  // null: the whole tree from the root
  EXPECT_EQ(Matching(Logged(), "event"), (std::vector<std::string>{"event 1 101 1", "event 2 101 1", "event 6 101 1"}));
}

TEST_F(LayerTree, MessagesToADeletedLayerAreRefused) {
  FrameLayer* l = Make(1, Root());
  EXPECT_EQ(FrameLayer_SendMessage(l, 77, 0, 0), 0);
  EXPECT_TRUE(Has(Logged(), "command 1 77"));
  FrameLayer_addRef(l);
  FrameLayer_delete(l);
  Logged().clear();
  EXPECT_EQ(FrameLayer_SendMessage(l, 77, 0, 0), 0);
  EXPECT_EQ(FrameLayer_callKey(l, KEY_DOWN, 'A', 0), 0);
  EXPECT_TRUE(Logged().empty());
  FrameLayer_release(l);
}

TEST_F(LayerTree, NodeStateSetters) {
  FrameLayer* p = Make(1, Root());
  FrameLayer* c = Make(2, p);
  FrameLayer_setAlpha(p, 0.5f);
  FrameLayer_setAlpha(c, 3.0f);
  EXPECT_FLOAT_EQ(c->alpha, 1.0f);
  FrameLayer_setAlpha(c, -1.0f);
  EXPECT_FLOAT_EQ(c->alpha, 0.0f);
  FrameLayer_setAlpha(c, 0.5f);
  EXPECT_FLOAT_EQ(FrameLayer_totalAlpha(c), 0.25f);

  D3DXMATRIX move, scale, world;
  D3DXMatrixTranslation(&move, 10, 20, 0);
  D3DXMatrixScaling(&scale, 2, 2, 1);
  FrameLayer_setMatrix(p, &move);
  FrameLayer_setMatrix(c, &scale);
  FrameLayer_worldMatrix(c, &world);  // the child's own first: scale, then move
  D3DXVECTOR3 in{1, 1, 0}, out;
  D3DXVec3TransformCoord(&out, &in, &world);
  EXPECT_FLOAT_EQ(out.x, 12);
  EXPECT_FLOAT_EQ(out.y, 22);
  FrameLayer_resetMatrix(c);
  EXPECT_FALSE(c->flags & FL_HAS_MATRIX);

  FrameLayer_setText(c, u"abc");
  EXPECT_EQ(std::u16string(c->text), u"abc");
  FrameLayer_setText(c, nullptr);
  EXPECT_EQ(c->text, nullptr);
  FrameLayerClip clip{{0, 0, 10, 10}, {}};
  FrameLayer_setClip(c, &clip);
  EXPECT_FLOAT_EQ(c->clip->rect[2], 10);
  FrameLayer_setCamera(p, 4);
  EXPECT_EQ(Make(3, p)->camera, 4);
}

}  // namespace
