// Scenario layers whose source is an effect ("script-src"): the layer's picture makes the effect
// class with the query's parameters, names with '-' included.
#include <gtest/gtest.h>

#include <string>

#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "effects/effect_hane.h"
#include "effects/effects.h"
#include "effects/particle_fx.h"
#include "message_fixture.h"
#include "scene/frame_layer.h"

namespace {

class LayerEffectTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    Effect_registerAll();
  }
  // The effect layer shown by the scenario layer id in "front" (the picture's shown item).
  static FrameLayer* Effect(const char16_t* id) {
    FrameLayer* front = Cutin2_find(u"front");
    SceneLayer* layer = LayerContainer_getLayer(front, LayerContainer_findLayer(front, id));
    return layer && layer->picture ? OL3D_effectLayer(layer->picture, 1) : nullptr;
  }
};

TEST_F(LayerEffectTest, TheQueryOfAnEffectSourceReachesTheEffect) {
  tag(u"<layer parent='front' id='k' script-src='kira?count=5&speed=2'>");
  FrameLayer* kira = Effect(u"k");
  ASSERT_NE(kira, nullptr);
  EXPECT_EQ(std::u16string(kira->cls->name), u"effect_kira");
  auto* emitter = static_cast<ParticleFxState*>(kira->data);
  EXPECT_FLOAT_EQ(emitter->interval, 0.2f) << "count 5";
  EXPECT_FLOAT_EQ(emitter->speed, 2.0f);

  tag(u"<layer parent='front' id='h' script-src='hane?mesh-src=data/mesh/leaf.x'>");
  FrameLayer* hane = Effect(u"h");
  ASSERT_NE(hane, nullptr);
  EXPECT_EQ(static_cast<HaneState*>(hane->data)->meshName, u"data/mesh/leaf.x");
}

}  // namespace
