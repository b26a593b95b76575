#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/layer_anim.h"
#include "scene_fixture.h"

using namespace scene_test;

namespace {

class LayerAnim : public SceneTest {
protected:
  // Runs frames of 10 ms until `ms` more milliseconds have passed.
  static void Run(int ms) {
    for (int t = 0; t < ms; t += 10) Frame(10);
  }
  static float Get(FrameLayer* l, const char16_t* key) { return LayerAnim_get(l->anim, key); }
};

TEST_F(LayerAnim, UnanimatedLayerDrawsPlain) {
  FrameLayer* l = Make(1, Root());
  D3DXMATRIX m;
  m._11 = 5;
  EXPECT_FALSE(LayerAnim_matrix(l, &m));
  EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
  EXPECT_FLOAT_EQ(LayerAnim_blinkAlpha(l), 1);
  EXPECT_EQ(LayerAnim_color(l), 0xFFFFFFFFu);
  EXPECT_EQ(LayerAnim_props(nullptr), nullptr);
}

TEST_F(LayerAnim, PropsHaveDefaultsAFrameHookAndTimer) {
  FrameLayer* l = Make(1, Root());
  LayerAnimProps* p = LayerAnim_props(l);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LayerAnim_props(l), p);
  EXPECT_EQ(p->size(), 14u);
  EXPECT_FLOAT_EQ(Get(l, u"sx"), 1);
  EXPECT_FLOAT_EQ(Get(l, u"rotation"), 0);
  EXPECT_EQ(FrameLayer_hasTimer(l, -2), 1);
  EXPECT_NE(l->cls->onFrame, nullptr);  // filled in the class record
  EXPECT_EQ(l->refCount, 3);            // the timer holds the layer
  ValueMap_setNumber(p, u"red", 0.5f);
  ValueMap_setNumber(p, u"blue", 0.0f);
  EXPECT_EQ(LayerAnim_color(l), 0xFF7FFF00u);
  ValueMap_setNumber(p, u"blink", 0.5f);
  ValueMap_setNumber(p, u"alpha", 0.5f);
  EXPECT_FLOAT_EQ(LayerAnim_blinkAlpha(l), 0.25f);
}

// The animation timer of a class without a frame hook calls the empty one, which the timer pass
// leaves out; a class's own hook runs on every frame, beside layers of the other kind.
TEST_F(LayerAnim, AClassFrameHookOfItsOwnRunsOnEveryFrame) {
  FrameLayerClass hooked = ProbeClass(u"HOOKED");
  hooked.onFrame = [](FrameLayer* l) { Log("frame " + Tag(l)); };
  FrameLayer_registerClass(&hooked);
  LayerAnim_props(Make(1, Root()));
  LayerAnim_props(FrameLayer_create(u"HOOKED", 2, Root()));
  LayerAnim_props(Make(3, Root()));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(std::count(Logged().begin(), Logged().end(), "frame 2"), 3);
}

TEST_F(LayerAnim, MatrixScalesAndRotatesAboutThePivotThenMoves) {
  FrameLayer* l = Make(1, Root());
  LayerAnimProps* p = LayerAnim_props(l);
  ValueMap_setNumber(p, u"sx", 2);
  ValueMap_setNumber(p, u"cx", 50);
  D3DXMATRIX m;
  ASSERT_TRUE(LayerAnim_matrix(l, &m));
  D3DXVECTOR3 out, pivot{50, 0, 0}, right{60, 7, 0};
  D3DXVec3TransformCoord(&out, &pivot, &m);
  EXPECT_FLOAT_EQ(out.x, 0);  // the pivot lands on the translation
  D3DXVec3TransformCoord(&out, &right, &m);
  EXPECT_FLOAT_EQ(out.x, 20);
  EXPECT_FLOAT_EQ(out.y, 7);

  ValueMap_setNumber(p, u"sx", 1);
  ValueMap_setNumber(p, u"cy", 10);
  ValueMap_setNumber(p, u"rotation", static_cast<float>(M_PI / 2));
  ValueMap_setNumber(p, u"x", 100);
  ValueMap_setNumber(p, u"ox", 5);
  ValueMap_setNumber(p, u"y", 200);
  ValueMap_setNumber(p, u"oy", -1);
  LayerAnim_matrix(l, &m);
  D3DXVECTOR3 point{60, 10, 0};  // 10 right of the pivot (50, 10)
  D3DXVec3TransformCoord(&out, &point, &m);
  EXPECT_NEAR(out.x, 105, 1e-4);  // rotated a quarter turn: (10, 0) -> (0, 10)
  EXPECT_NEAR(out.y, 209, 1e-4);
}

// The draw reads the numbers through the entries it found before and keeps the matrix it made:
// each way a number can change after a read (a new value, an entry erased, put back, or the
// whole map replaced) is seen by the next read.
TEST_F(LayerAnim, DrawReadsSeeEveryChangeAfterAnEarlierRead) {
  struct Case {
    const char* name;
    void (*change)(LayerAnimProps* p);
    float x, alpha;  // the matrix's translation along x, the opacity and the colour read afterwards
    uint32_t color = 0xFFFFFFFFu;
  };
  const Case cases[] = {
      {"set", [](LayerAnimProps* p) { ValueMap_setNumber(p, u"x", 7); }, 10, 0.5f},
      {"erased", [](LayerAnimProps* p) { p->erase(u"x"), p->erase(u"alpha"); }, 3, 0},
      {"put back",
       [](LayerAnimProps* p) {
         p->erase(u"x");
         p->erase(u"alpha");
         ValueMap_setNumber(p, u"x", 40);
         ValueMap_setNumber(p, u"alpha", 0.25f);
       },
       43, 0.25f},
      {"erased then read then put back",
       [](LayerAnimProps* p) {
         p->erase(u"x");
         D3DXMATRIX m;
         LayerAnim_matrix(p->layer, &m);
         ValueMap_setNumber(p, u"x", 20);
       },
       23, 0.5f},
      {"map replaced",
       [](LayerAnimProps* p) {
         ValueMap other;
         ValueMap_setNumber(&other, u"x", 1);
         ValueMap_setNumber(&other, u"alpha", 0.75f);
         ValueMap_setNumber(&other, u"blink", 1);
         ValueMap_setNumber(&other, u"sx", 1);
         ValueMap_setNumber(&other, u"sy", 1);
         *static_cast<ValueMap*>(p) = other;
       },
       1, 0.75f, 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameLayer* l = Make(1, Root());
    LayerAnimProps* p = LayerAnim_props(l);
    ValueMap_setNumber(p, u"x", 1);
    ValueMap_setNumber(p, u"ox", 3);
    ValueMap_setNumber(p, u"alpha", 0.5f);
    D3DXMATRIX m;
    ASSERT_TRUE(LayerAnim_matrix(l, &m));
    ASSERT_FLOAT_EQ(m._41, 4);
    ASSERT_FLOAT_EQ(LayerAnim_blinkAlpha(l), 0.5f);
    ASSERT_EQ(LayerAnim_color(l), 0xFFFFFFFFu);
    c.change(p);
    ASSERT_TRUE(LayerAnim_matrix(l, &m));
    EXPECT_FLOAT_EQ(m._41, c.x);
    EXPECT_FLOAT_EQ(LayerAnim_blinkAlpha(l), c.alpha);
    EXPECT_EQ(LayerAnim_color(l), c.color);
    // A layer of its own with the same numbers, read for the first time, draws with the same
    // matrix bit for bit.
    FrameLayer* fresh = Make(2, Root());
    *static_cast<ValueMap*>(LayerAnim_props(fresh)) = *p;
    D3DXMATRIX first;
    ASSERT_TRUE(LayerAnim_matrix(fresh, &first));
    EXPECT_EQ(std::memcmp(&first, &m, sizeof m), 0);
  }
}

TEST_F(LayerAnim, FadesKeepPropsAndTimerUntilDelete) {
  FrameLayer* l = Make(1, Root());
  LayerAnim_fadeOut(l, 0.5f);
  Run(250);
  float mid = Get(l, u"alpha");
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 0.5f);  // ease-out: past half way at half time
  Run(300);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 0);
  EXPECT_EQ(FrameLayer_hasTimer(l, -2), 1);
  LayerAnim_fadeIn(l, 0.2f);
  Run(300);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 1);
  FrameLayer_delete(l);  // drops the props, the timer and the tweens
  EXPECT_EQ(Tweener_count(), 0u);
}

TEST_F(LayerAnim, SlideInHonoursTheAnimationSetting) {
  FrameLayer* l = Make(1, Root());
  LayerAnim_slideIn(l, 0.3f);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 0);
  EXPECT_FLOAT_EQ(Get(l, u"y"), 10);
  EXPECT_TRUE(LayerAnim_isRunning(l->anim));
  Run(400);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 1);
  EXPECT_FLOAT_EQ(Get(l, u"y"), 0);
  EXPECT_FALSE(LayerAnim_isRunning(l->anim));

  W().showAnimation = false;
  FrameLayer* m = Make(2, Root());
  LayerAnim_slideIn(m, 0.3f);
  EXPECT_FLOAT_EQ(Get(m, u"alpha"), 1);
  EXPECT_FLOAT_EQ(Get(m, u"y"), 0);
  EXPECT_FALSE(LayerAnim_isRunning(m->anim));
}

TEST_F(LayerAnim, WaitingFadesReturnAfterTheTweenOrAtOnceWhenOff) {
  FrameLayer* l = Make(1, Root());
  LayerAnim_fadeOutWait(l, 0.5f);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 0);
  EXPECT_GE(W().frames, 500 / 16);
  EXPECT_LE(W().frames, 500 / 16 + 2);

  W().showAnimation = false;
  W().frames = 0;
  FrameLayer* m = Make(2, Root());
  LayerAnim_slideOutWait(m, 0.5f);
  EXPECT_FLOAT_EQ(Get(m, u"alpha"), 0);
  EXPECT_FLOAT_EQ(Get(m, u"y"), 10);
  LayerAnim_fadeOutWait(m, 0.5f);
  EXPECT_EQ(W().frames, 0);
}

TEST_F(LayerAnim, WaitEndsWithItsOwnTweenOnly) {
  FrameLayer* a = Make(1, Root());
  FrameLayer* b = Make(2, Root());
  LayerAnim_fadeInNotify(a, 1.0f);
  LayerAnim_fadeInNotify(b, 0.1f);  // completes first: must not end the wait on a
  LayerAnim_wait(a);
  EXPECT_GE(W().frames, 1000 / 16);
  EXPECT_FLOAT_EQ(Get(a, u"alpha"), 1);
  LayerAnim_wait(a);  // nothing left to wait for
  LayerAnim_wait(nullptr);
}

TEST_F(LayerAnim, WaitEndsWhenItsTweenIsOverwritten) {
  FrameLayer* l = Make(1, Root());
  LayerAnim_fadeInNotify(l, 100.0f);
  LayerAnim_fadeOut(l, 0.1f);  // takes "alpha" from the waited tween, which ends silently
  LayerAnim_wait(l);
  EXPECT_LE(W().frames, 1);
}

TEST_F(LayerAnim, WaitEndsWhenTheLayerIsDeleted) {
  FrameLayer* l = Make(1, Root());
  FrameLayer* killer = Make(2, Root());
  W().behaviours[killer].timer = [&](FrameLayer* self, FrameLayerTimer*) {
    if (W().frames >= 3) {
      FrameLayer_delete(l);
      FrameLayer_killTimer(self, 1);
    }
  };
  FrameLayer_setTimer(killer, 1);
  LayerAnim_fadeInNotify(l, 100.0f);
  FrameLayer_addRef(l);
  LayerAnim_wait(l);
  EXPECT_LE(W().frames, 4);
  EXPECT_EQ(l->anim, nullptr);
  FrameLayer_release(l);
}

TEST_F(LayerAnim, PulseSwingsUntilBlinkHideStopsIt) {
  FrameLayer* l = Make(1, Root());
  LayerAnimProps* p = LayerAnim_props(l);
  LayerAnim_blinkPulse(p);
  const float expected[] = {0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
  for (float e : expected) {
    Run(1000);
    EXPECT_NEAR(Get(l, u"blink"), e, 0.02f);
  }
  LayerAnim_blinkHide(p);
  Run(1000);
  EXPECT_FLOAT_EQ(Get(l, u"blink"), 0);
  Run(3000);
  EXPECT_FLOAT_EQ(Get(l, u"blink"), 0);
  EXPECT_EQ(Tweener_count(), 0u);

  LayerAnim_blinkPulseB(p);
  const float expectedB[] = {0.5f, 1.0f, 0.5f};
  for (float e : expectedB) {
    Run(1000);
    EXPECT_NEAR(Get(l, u"blink"), e, 0.02f);
  }
  LayerAnim_blinkShow(p);
  Run(4000);
  EXPECT_FLOAT_EQ(Get(l, u"blink"), 1);
}

TEST_F(LayerAnim, BlinkTypes) {
  FrameLayer* l = Make(1, Root());
  LayerAnimProps* p = LayerAnim_props(l);
  LayerAnim_setBlinkType(p, 1);
  EXPECT_EQ(ValueMap_getInt(p, u"blinkType"), 1);
  EXPECT_FLOAT_EQ(Get(l, u"alpha"), 0);
  EXPECT_FLOAT_EQ(Get(l, u"blink"), 0);
  LayerAnim_setBlinkType(p, 0);
  EXPECT_FLOAT_EQ(Get(l, u"blink"), 1);
  LayerAnim_setBlinkType(p, 7);  // stored, nothing more
  EXPECT_EQ(ValueMap_getInt(p, u"blinkType"), 7);
  LayerAnim_blinkByType(p);
  LayerAnim_pulseByType(p);
  EXPECT_EQ(Tweener_count(), 0u);
  LayerAnim_setBlinkType(p, 1);
  LayerAnim_blinkByType(p);  // hide: blink to 0
  LayerAnim_pulseByType(p);  // pulse between 0.5 and 0
  EXPECT_GT(Tweener_count(), 0u);
}

struct FlickCase {
  int x0, y0, x1, y1, axes;
  int direction;
};

TEST(ListFlick, Classifies) {
  const FlickCase cases[] = {
      {0, 0, 19, 0, 3, FLICK_NONE},   {0, 0, 20, 0, 3, FLICK_RIGHT}, {0, 0, -20, 5, 3, FLICK_LEFT},
      {0, 0, 30, 30, 3, FLICK_DOWN},  {0, 0, 30, -30, 3, FLICK_UP},  {5, 5, 5, 24, 3, FLICK_NONE},
      {0, 0, 5, 40, FLICK_AXIS_X, FLICK_NONE}, {0, 0, 40, 25, FLICK_AXIS_Y, FLICK_DOWN},
  };
  for (const FlickCase& c : cases) {
    ListFlick_begin(1, c.x0, c.y0, c.axes);
    EXPECT_EQ(ListFlick_end(1, c.x1, c.y1), c.direction)
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " axes " << c.axes;
  }
}

TEST(ListFlick, TracksOneGesture) {
  EXPECT_EQ(ListFlick_end(1, 0, 0), -1);  // not tracking
  ListFlick_begin(4, 100, 100, FLICK_AXIS_X | FLICK_AXIS_Y);
  EXPECT_TRUE(ListFlick_isTracking());
  int x, y, dx, dy;
  ListFlick_getStart(&x, &y);
  EXPECT_EQ(x, 100);
  ListFlick_update(4, 60, 110);
  ListFlick_getDelta(&dx, &dy);
  EXPECT_EQ(dx, -40);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(ListFlick_end(5, 0, 0), FLICK_NONE);  // another pointer
  EXPECT_FALSE(ListFlick_isTracking());
  EXPECT_EQ(ListFlick_end(4, 0, 0), -1);
}

}  // namespace
