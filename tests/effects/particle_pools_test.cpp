// The fixed-pool family and effect_bat_fly: first runs, shared clocks, respawns, effect_sakura's
// own clock, the bats' runs and sheet.
#include <algorithm>
#include <cmath>

#include "effects/effect_bat_fly.h"
#include "effects/particle_fixture.h"
#include "effects/particle_pools.h"

namespace effects_test {
namespace {

using ParticlePoolTest = ParticleTest;
constexpr float kParticlePoolsPi = 3.14159265f;

// The first runs of the staggered pools begin before the restart, also when the clock is near 0,
// so their progress is read from unsigned differences.
TEST_F(ParticlePoolTest, StaggeredRunsNearTheClocksStart) {
  clock.set(100);
  FrameLayer* rakuu = MakeEffect(u"effect_rakuu");
  RakuuState* s = StateOf<RakuuState>(rakuu);
  for (int i = 0; i < 20; i++) {
    const PoolSprite& p = s->sprites[i];
    EXPECT_EQ(p.startTime, uint32_t(100 - 250 * i)) << i;
    EXPECT_GE(p.duration, 5000u);
    EXPECT_LE(p.duration, 7000u);
    EXPECT_NEAR(PoolSprite_progress(100, p.startTime, p.duration), 250.0f * i / float(p.duration), 1e-5) << i;
    EXPECT_FALSE(PoolSprite_over(100, p.startTime, p.duration)) << i;
  }
}

// Two effect_yuki layers: their own flakes, one clock.
TEST_F(ParticlePoolTest, TwoLayersShareTheClassClock) {
  FrameLayer* a = MakeEffect(u"effect_yuki");
  Tick(300);
  FrameLayer* b = MakeEffect(u"effect_yuki");
  YukiState* sa = StateOf<YukiState>(a);
  YukiState* sb = StateOf<YukiState>(b);
  EXPECT_NE(sa->sprites[0].startX, sb->sprites[0].startX);
  EXPECT_EQ(sa->sprites[0].startTime + 300, sb->sprites[0].startTime);
  Tick(16);
  DrawFrame();
  // Both draw at the clock's time: sprite 0's centre is where its run puts it now.
  for (YukiState* s : {sa, sb}) {
    const PoolSprite& p = s->sprites[0];
    float t = float(clock.now() - p.startTime) / float(p.duration);
    const ParticleVertexUV* v = s->vertices;
    EXPECT_NEAR((v[0].y + v[1].y + v[2].y + v[4].y) / 4, p.startY + (p.endY - p.startY) * t, 0.01f);
  }
}

// effect_hanahubuki and effect_ryuusi have no first runs: every sprite gets its run at the first
// draw, at the same moment.
TEST_F(ParticlePoolTest, UnstaggeredPoolsStartAtTheFirstDraw) {
  FrameLayer* hubuki = MakeEffect(u"effect_hanahubuki");
  FrameLayer* ryuusi = MakeEffect(u"effect_ryuusi");
  Tick(16);
  uint32_t now = clock.now();
  DrawFrame();
  for (const PoolSprite& p : StateOf<PoolState<PoolSprite, 20, ParticleVertexUV>>(hubuki)->sprites) {
    EXPECT_EQ(p.startTime, now);
    EXPECT_GE(p.duration, 1000u);
    EXPECT_LE(p.duration, 3000u);
  }
  RyuusiState* r = StateOf<RyuusiState>(ryuusi);
  for (const RyuusiSprite& p : r->largeSprites) EXPECT_EQ(p.startTime, now);
  for (const RyuusiSprite& p : r->smallSprites) EXPECT_EQ(p.startTime, now);
}

// effect_ice2's shards are four times as tall as they are wide and cross in 0.25..0.5 s.
TEST_F(ParticlePoolTest, IceShards) {
  FrameLayer* ice = MakeEffect(u"effect_ice2");
  for (const PoolSprite& p : StateOf<PoolState<PoolSprite, 20, ParticleVertexUV>>(ice)->sprites) {
    EXPECT_GE(p.duration, 250u);
    EXPECT_LE(p.duration, 500u);
    EXPECT_EQ(p.startX, p.endX);
  }
  Tick(16);
  DrawFrame();
  const ParticleVertexUV* v = StateOf<PoolState<PoolSprite, 20, ParticleVertexUV>>(ice)->vertices;
  // Pool order: (l, t), (r, t), (l, b): width r - l, height b - t.
  EXPECT_NEAR((v[2].y - v[0].y) / (v[1].x - v[0].x), 4.0f, 1e-3);
}

// effect_smoke's puffs are nothing at the start of their run and transparent at its end.
TEST_F(ParticlePoolTest, SmokePuffsGrowAndFade) {
  FrameLayer* smoke = MakeEffect(u"effect_smoke", u"color=#FF8000");
  SmokeState* s = StateOf<SmokeState>(smoke);
  DrawFrame();  // sprite 0 began now
  const ParticleVertex* v = s->vertices;
  EXPECT_EQ(v[0].x, v[1].x) << "scale 0";
  EXPECT_EQ(v[0].colour, 0xFFFF8000u) << "the colour's red, green and blue, full alpha at the start";
  clock.advance(s->sprites[0].duration - 1);
  Tick(0);
  DrawFrame();
  EXPECT_LE(s->vertices[0].colour >> 24, 1u);
}

// effect_sakura: its clock runs speed times as fast, moves at most speed / 30 s a tick however
// long the frame loop stalled, and stops while the layer is detached (105) until attached (104).
TEST_F(ParticlePoolTest, SakurasOwnClock) {
  FrameLayer* slow = MakeEffect(u"effect_sakura");
  FrameLayer* fast = MakeEffect(u"effect_sakura", u"speed=2");
  SakuraState* s1 = StateOf<SakuraState>(slow);
  SakuraState* s2 = StateOf<SakuraState>(fast);
  float c1 = s1->clock, c2 = s2->clock;
  for (int i = 0; i < 10; i++) Tick(16);
  EXPECT_NEAR(s1->clock - c1, 0.16f, 1e-4);
  EXPECT_NEAR(s2->clock - c2, 0.32f, 1e-4);
  c2 = s2->clock;
  Tick(5000);
  EXPECT_NEAR(s2->clock - c2, 2.0f / 30, 1e-4) << "a stall moves the petals by at most 1/30 s";
  Event(slow, 105);
  c1 = s1->clock;
  Tick(16);
  Tick(16);
  EXPECT_EQ(s1->clock, c1);
  clock.advance(3000);
  Event(slow, 104);
  Tick(16);
  EXPECT_LE(s1->clock - c1, 1.0f / 30 + 1e-5);
  EXPECT_GT(s1->clock, c1);
}

// The bats: all 50 on their way right after 1125, starting 12 ms apart, each from outside the
// area at sqrt(2) size + 593.42 from its centre, flying through it (turned by at most 30
// degrees) twice that far.
TEST_F(ParticlePoolTest, BatRuns) {
  FrameLayer* bats = MakeEffect(u"effect_bat_fly");
  BatFlyState* s = StateOf<BatFlyState>(bats);
  uint32_t now = clock.now();
  for (int i = 0; i < 50; i++) {
    const BatSprite& b = s->bats[i];
    EXPECT_EQ(b.startTime, now - 12 * i);
    EXPECT_GE(b.duration, 600u);
    EXPECT_LE(b.duration, 1200u);
    float ox = b.startX - 512, oy = b.startY - 300, R = std::hypot(ox, oy);
    EXPECT_NEAR(R, std::sqrt(2.0f) * b.size + 593.417f, 0.01f) << i;
    float tx = b.endX - b.startX, ty = b.endY - b.startY;
    EXPECT_NEAR(std::hypot(tx, ty), 2 * R, 0.05f);
    float turn = std::acos(std::clamp(-(tx * ox + ty * oy) / (2 * R * R), -1.0f, 1.0f));
    EXPECT_LE(turn, kParticlePoolsPi / 6 + 1e-3);
  }
}

// The sheet: each frame's box from its path, its cell from "m:srcrect" half a texel in; a
// missing element gives a zero box, a text without four numbers a zero cell; a layout that does
// not open keeps the tables.
TEST_F(ParticlePoolTest, TheBatSheet) {
  FrameLayer* bats = MakeEffect(u"effect_bat_fly", u"", false);
  const BatFrames& f = EffectBatFly_frames();
  EXPECT_FLOAT_EQ(f.rect[0][0], 88);
  EXPECT_FLOAT_EQ(f.rect[0][3], 168);
  EXPECT_FLOAT_EQ(f.cell[1].umin, 128.5f / 512);
  EXPECT_FLOAT_EQ(f.cell[1].vmax, 128.5f / 512);
  EXPECT_FLOAT_EQ(f.cell[5].vmin, 128.5f / 512);
  writeFile("data/picture/effect/bat_fly/layout.svg",
            "<svg width='256' height='256'><path id='k01' d='M10 20 L30 20 L30 60 Z' m:srcrect='1 2 3'/>"
            "<path id='k02' d='M0 0 L4 4' m:srcrect='0 0 64 32'/></svg>");
  Prepare(bats, u"");
  EXPECT_FLOAT_EQ(f.rect[0][0], 10);
  EXPECT_FLOAT_EQ(f.rect[0][3], 60);
  EXPECT_FLOAT_EQ(f.cell[0].umax, 0);
  EXPECT_FLOAT_EQ(f.cell[1].umax, 64.5f / 512);
  EXPECT_FLOAT_EQ(f.rect[2][2], 0) << "no element k03";
  std::filesystem::remove(dir_ / "data/picture/effect/bat_fly/layout.svg");
  Prepare(bats, u"");
  EXPECT_FLOAT_EQ(f.cell[1].umax, 64.5f / 512);
}

}  // namespace
}  // namespace effects_test
