// EFFECT_overlap and the transition run it shares: the cross-fade's alpha against time, the
// mask dissolve's weights, what skipping, the user's switch and a time of 0 do.
#include "effects/effects_fixture.h"

namespace effects_test {
namespace {

using OverlapTest = EffectsTest;

// Half way through a cross-fade the old frame is drawn at alpha 127 over the new one.
TEST_F(OverlapTest, TheCrossFadeIsHalfWayAtHalfTime) {
  ASSERT_EQ(Effect_start(u"<effect class='overlap' type='system' time='1'>"), 1);
  SwapCards();
  FrameLayer* effect = EffectLayer();
  ASSERT_NE(effect, nullptr);
  RunTo(effect, 500);
  Shot shot = DrawFrame();
  for (auto [x, y] : {std::pair{0, 0}, {640, 360}, {1279, 719}, {100, 600}}) {
    uint32_t old = CardA(x, y), fresh = CardB(x, y);
    EXPECT_LE(ColourDistance(shot.at(x, y), Mix(old, fresh, 127 / 255.0)), 1)
        << x << "," << y << std::hex << " got " << shot.at(x, y) << " want " << Mix(old, fresh, 127 / 255.0) << " old "
        << old << " new " << fresh;
  }
}

}  // namespace
}  // namespace effects_test
