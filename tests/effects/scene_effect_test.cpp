// Scene effects under the scene's EFFECT_ROOT, and what a transition captures when it is given
// no subtree: the scene's BASE layer (both reached through the presentation's table, here two
// plain layers standing for the scene root's).
#include "effects/effects_fixture.h"
#include "effects/transition.h"

namespace effects_test {
namespace {

class SceneEffectTest : public EffectsTest {
protected:
  static inline FrameLayer* base = nullptr;
  static inline FrameLayer* effectRoot = nullptr;

  // A layer drawing nothing of its own, shown, under the root (camera 4).
  static FrameLayer* Container(int id) {
    FrameLayer* layer = FrameLayer_create(u"EFFECTPROBE", id, FrameLayer_getRoot());
    FrameLayer_setCamera(layer, 4);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }

  void SetUp() override {
    EffectsTest::SetUp();
    // BASE holds card B (the scene) while card A stays the screen; EFFECT_ROOT comes last.
    base = Container(10);
    FrameLayer_setParent(cardB, base);
    FrameLayer_SetVisible(cardB, 1);
    effectRoot = Container(50);
    FrameLayer_SetVisible(effectRoot, 0);
    AdvServices adv = AdvServices_get();
    adv.Cutin2_getBase = [](void*) { return base; };
    adv.Cutin2_getEffectRoot = [](void*) { return effectRoot; };
    AdvServices_set(&adv);
  }
};

// A scene effect lives under EFFECT_ROOT from its start to its end, with the running flag set;
// one started before the last was run supersedes it (the earlier stays, hidden); one whose class
// does not exist makes nothing and leaves the flag clear.
TEST_F(SceneEffectTest, ASceneEffectLivesUnderTheEffectRoot) {
  SceneEffect_start(u"<effect class='overlap' time='0.1'>");
  ASSERT_EQ(FrameLayer_childCount(effectRoot), 1);
  FrameLayer* first = FrameLayer_childAt(effectRoot, 0);
  EXPECT_TRUE(effectRoot->flags & FL_VISIBLE);
  EXPECT_TRUE(Effect_isRunning());
  SceneEffect_start(u"<effect class='ef' src='effect1'>");
  ASSERT_EQ(FrameLayer_childCount(effectRoot), 2);
  EXPECT_FALSE(first->flags & FL_VISIBLE);
  uint32_t before = Clock_now();
  SceneEffect_finish();
  EXPECT_GE(Clock_now() - before, 1000u) << "the ef recipe ran its second";
  EXPECT_EQ(FrameLayer_childCount(effectRoot), 1) << "the superseded one stays";
  EXPECT_FALSE(effectRoot->flags & FL_VISIBLE);
  EXPECT_FALSE(Effect_isRunning());
  SceneEffect_start(u"<effect class='sparkle'>");
  EXPECT_FALSE(Effect_isRunning());
  SceneEffect_finish();
  SceneEffect_end();
  EXPECT_EQ(FrameLayer_childCount(effectRoot), 1);
}

// A transition told to capture nothing captures the scene's BASE layer: here card B, though the
// screen shows card A.
TEST_F(SceneEffectTest, ATransitionGivenNoSubtreeCapturesTheScenesBase) {
  FrameLayer* effect = FrameLayer_create(u"EFFECT_overlap", 0, ScreenEffect());
  XmlNode* tag = TagParser_parse(u"<effect class='overlap' time='1'>");
  FrameLayer_SendMessage(effect, 1124, 0, reinterpret_cast<LPARAM>(tag));
  XmlNode_delete(tag);
  FrameLayer_SetVisible(ScreenEffect(), 1);
  FrameLayer_SetVisible(base, 0);  // only card A left on the screen
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{10, 10}, {640, 360}, {1200, 700}}) EXPECT_EQ(shot.at(x, y), CardB(x, y));
  FrameLayer_delete(effect);
}

}  // namespace
}  // namespace effects_test
