// The particle base and the emitter family: the parameter readers, the spawn schedule and its
// cap, restarts and device resets, and what each class's spawn rule promises.
#include <algorithm>
#include <cmath>

#include "effects/particle_emitters.h"
#include "effects/particle_fixture.h"

namespace effects_test {
namespace {

using ParticleEmitterTest = ParticleTest;
using Hana = EmitterState<HanaParticle>;

// "count" is clamped to 1..1000 before it is truncated; blank gives the default.
TEST_F(ParticleEmitterTest, CountSetsTheInterval) {
  struct Case {
    const char16_t* query;
    float count;
  } cases[] = {{u"count=0", 1},       {u"count=-5", 1},    {u"count=0.9", 1}, {u"count=5000", 1000},
               {u"count=12.7", 12},   {u"count=", 1000},   {u"", 1000},       {u"count=abc", 1},
               {u"count=999999999999999999999999", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* layer = MakeEffect(u"effect_hana", c.query, false);
    EXPECT_FLOAT_EQ(StateOf<Hana>(layer)->interval, 1 / c.count);
    FrameLayer_delete(layer);
  }
  FrameLayer* smoke = MakeEffect(u"effect_smoke3", u"", false);
  EXPECT_FLOAT_EQ(StateOf<Smoke3State>(smoke)->interval, 1 / 1000.0f);  // 100 puffs in a tenth of a second
}

// "speed" 0 is 1; blank keeps what was stored; a negative speed is not taken.
TEST_F(ParticleEmitterTest, SpeedIsKeptUnlessGiven) {
  FrameLayer* layer = MakeEffect(u"effect_kira", u"speed=0", false);
  auto* s = StateOf<EmitterState<KiraParticle>>(layer);
  EXPECT_FLOAT_EQ(s->speed, 1);
  struct Step {
    const char16_t* query;
    float speed;
  } steps[] = {{u"speed=2.5", 2.5f}, {u"count=10", 2.5f}, {u"speed=", 2.5f}, {u"speed=-3", 2.5f}, {u"speed=0", 1}};
  for (const Step& step : steps) {
    Prepare(layer, step.query);
    EXPECT_FLOAT_EQ(s->speed, step.speed) << Text_ToUtf8(step.query);
  }
}

// The restart puts the schedule one second back: the first step fills it, count 10 giving slots
// 0 to 10 with births spread over the past second, oldest first.
TEST_F(ParticleEmitterTest, TheFirstStepFillsASecond) {
  FrameLayer* layer = MakeEffect(u"effect_hana", u"count=10");
  Tick(16);
  auto* s = StateOf<Hana>(layer);
  ASSERT_EQ(s->particles.size(), 11u);
  float now = float(clock.now()) / 1000;
  for (size_t i = 0; i < 11; i++) {
    EXPECT_NEAR(s->particles[i].birth, now - 1.016f + 0.1f * float(i), 1e-3) << i;
    EXPECT_GE(s->particles[i].life, 0.5f);
    EXPECT_LE(s->particles[i].life, 1.0f);
  }
}

// count 1 at speed 2: two petals a second of real time, each living 0.25..0.5 s of it.
TEST_F(ParticleEmitterTest, SpeedScalesRateAndLife) {
  FrameLayer* layer = MakeEffect(u"effect_hana", u"count=1&speed=2");
  auto* s = StateOf<Hana>(layer);
  Tick(16);
  double first = s->spawned;
  Tick(1000);
  EXPECT_EQ(s->spawned - first, 2);
  for (int i = 0; i < 10; i++) {
    Tick(500);
    for (const HanaParticle& p : s->particles) {
      EXPECT_GE(p.life / s->speed, 0.25f);
      EXPECT_LE(p.life / s->speed, 0.5f);
    }
  }
}

// At most 1000 live: the surplus slots are passed, even when a huge speed puts more slots in one
// step than an int counts.
TEST_F(ParticleEmitterTest, TheCapOfAThousandLive) {
  struct Case {
    const char16_t* name;
    const char16_t* query;
  } cases[] = {{u"effect_rain", u"count=1000"},
               {u"effect_smoke3", u"count=1000"},
               {u"effect_hana", u"count=1000&speed=100000000000000000000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* layer = MakeEffect(c.name, c.query);
    auto* s = static_cast<ParticleFxState*>(layer->data);
    size_t most = 0;
    for (int i = 0; i < 20; i++) {
      Tick(i == 0 ? 100 : 16);  // the burst's whole tenth of a second at once
      size_t live = layer->cls == FrameLayer_findClass(u"effect_smoke3") ? StateOf<Smoke3State>(layer)->particles.size()
                    : layer->cls == FrameLayer_findClass(u"effect_rain")
                        ? StateOf<EmitterState<DriftParticle>>(layer)->particles.size()
                        : StateOf<Hana>(layer)->particles.size();
      EXPECT_LE(live, 1000u);
      most = std::max(most, live);
    }
    EXPECT_EQ(most, 1000u);
    if (std::u16string(c.name) != u"effect_smoke3") {
      EXPECT_GE(float(s->spawned) * s->interval, s->clock - s->start - 2 * s->interval) << "the slots were passed";
    }
    FrameLayer_delete(layer);
  }
}

// A second 1125 restarts the schedule; the particles alive finish their lives. A device reset
// drops and reloads only the texture.
TEST_F(ParticleEmitterTest, RestartsAndDeviceResetsKeepTheParticles) {
  FrameLayer* layer = MakeEffect(u"effect_otogi_kira", u"count=50");
  Tick(16);
  auto* s = StateOf<EmitterState<DriftParticle>>(layer);
  std::vector<float> births;
  for (const DriftParticle& p : s->particles) births.push_back(p.birth);
  ASSERT_FALSE(births.empty());
  Event(layer, 101);
  EXPECT_EQ(s->texture, nullptr);
  Event(layer, 102);
  EXPECT_NE(s->texture, nullptr);
  FrameLayer_SendMessage(layer, 1125, 0, 0);
  EXPECT_EQ(s->spawned, 0);
  EXPECT_FLOAT_EQ(s->start, float(clock.now()) / 1000 - 1);
  ASSERT_EQ(s->particles.size(), births.size());
  for (size_t i = 0; i < births.size(); i++) EXPECT_EQ(s->particles[i].birth, births[i]);
}

// "color" is reset to white, then parsed: an alpha part is kept, "none" is transparent, what does
// not parse is opaque black. "src" names the texture, "kawaii" by default; "blend" "add" in any
// case is additive.
TEST_F(ParticleEmitterTest, ColourSourceAndBlend) {
  struct Case {
    const char16_t* query;
    uint32_t colour;
    bool texture;
    int blend;
  } cases[] = {{u"", 0xFFFFFFFF, true, 0},
               {u"color=#80FF0000&blend=ADD", 0x80FF0000, true, 1},
               {u"color=none&blend=Add", 0, true, 1},
               {u"color=&blend=add", 0xFFFFFFFF, true, 1},
               {u"color=nonsense&blend=adds", 0xFF000000, true, 0},
               {u"src=kira&blend=plus", 0xFFFFFFFF, true, 0},
               {u"src=nothing_here", 0xFFFFFFFF, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* kaisou = MakeEffect(u"effect_kaisou", c.query);
    EXPECT_EQ(StateOf<KaisouState>(kaisou)->colour, c.colour);
    EXPECT_EQ(StateOf<KaisouState>(kaisou)->blend, c.blend);
    EXPECT_EQ(StateOf<KaisouState>(kaisou)->texture != nullptr, c.texture);
    FrameLayer* kawaii = MakeEffect(u"effect_kawaii", c.query);
    EXPECT_EQ(StateOf<KawaiiState>(kawaii)->colour, c.colour);
    EXPECT_EQ(StateOf<KawaiiState>(kawaii)->texture != nullptr, c.texture);
    FrameLayer_delete(kaisou);
    FrameLayer_delete(kawaii);
  }
}

// Spawn rules: rain falls straight, effect_smoke3 goes left only for a "dir" beginning with a
// lower-case l, effect_storm's particles live one emitter second.
TEST_F(ParticleEmitterTest, SpawnRules) {
  FrameLayer* rain = MakeEffect(u"effect_rain", u"count=100");
  Tick(16);
  for (const DriftParticle& p : StateOf<EmitterState<DriftParticle>>(rain)->particles) {
    EXPECT_EQ(p.driftX, 0);
    EXPECT_GE(p.driftY, 100);
    EXPECT_LE(p.driftY, 200);
    EXPECT_GE(2 * p.size, 100);
    EXPECT_LE(2 * p.size, 200);
  }
  struct Direction {
    const char16_t* query;
    bool left;
  } directions[] = {{u"dir=left", true}, {u"dir=l", true}, {u"dir=L", false}, {u"dir=r", false}, {u"", false}};
  for (const Direction& d : directions) {
    FrameLayer* smoke = MakeEffect(u"effect_smoke3", d.query);
    Tick(16);
    auto& puffs = StateOf<Smoke3State>(smoke)->particles;
    ASSERT_FALSE(puffs.empty()) << Text_ToUtf8(d.query);
    for (const DriftParticle& p : puffs) EXPECT_EQ(p.driftX < 0, d.left) << Text_ToUtf8(d.query);
    EXPECT_NEAR(puffs[0].x, d.left ? 10 : 1190, 160) << "the first puff starts at the near edge";
    Tick(500);
    size_t after = puffs.size();
    Tick(500);
    EXPECT_LE(puffs.size(), after) << "one burst, nothing after its first tenth of a second";
    FrameLayer_delete(smoke);
  }
  FrameLayer* storm = MakeEffect(u"effect_storm", u"count=50");
  Tick(16);
  for (const StormParticle& p : StateOf<EmitterState<StormParticle>>(storm)->particles) {
    EXPECT_EQ(p.life, 1);
    EXPECT_LE(std::abs(p.angle), 2 * 3.1416f);
  }
}

// End to end through the tree: petals are drawn where they live, and the camera the emitter
// leaves behind does not reach the next layer (card A drawn after it with camera 4).
TEST_F(ParticleEmitterTest, DrawsAndLeavesTheNextLayersCamera) {
  FrameLayer* hana = MakeEffect(u"effect_hana", u"count=200");
  FrameLayer_setCamera(hana, 4);
  FrameLayer* top = MakeCard(3, CardA);
  FrameLayer_setCamera(top, 4);
  Tick(16);
  FrameLayer_SetVisible(top, 0);
  Shot petals = DrawFrame();
  int changed = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) changed += ColourDistance(petals.at(x, y), CardB(x, y)) > 8;
  EXPECT_GT(changed, 1000);
  FrameLayer_SetVisible(top, 1);
  Shot covered = DrawFrame();
  for (int y = 0; y < kHeight; y += 37)
    for (int x = 0; x < kWidth; x += 41) EXPECT_LE(ColourDistance(covered.at(x, y), CardA(x, y)), 1) << x << "," << y;
}

}  // namespace
}  // namespace effects_test
