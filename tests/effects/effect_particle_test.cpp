// effect_particle over the particle fixture: the presets and their paths, the births of 1124
// and of every half second, deaths at the end of life, the mean motion of each preset, the
// drawing (white shapes faded by the layer's alpha) and a name that is no preset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effects/effect_particle.h"
#include "particle_fixture.h"

namespace effects_test {
namespace {

class EffectParticleTest : public ParticleTest {};

TEST_F(EffectParticleTest, PresetsLayTheirPathsAcrossTheirDirection) {
  struct Case {
    std::u16string query;
    float dx, dy;       // the direction
    float spriteRadius;
  } cases[] = {
      {u"", 0.70711f, 0.70711f, std::hypot(5.5f, 5.5f)},
      {u"src=SAKURA", 0.70711f, 0.70711f, std::hypot(5.5f, 5.5f)},
      {u"src=smoke", 0, -1, std::hypot(128.0f, 128.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* layer = MakeEffect(u"effect_particle", c.query, false);
    ParticleSystemGeometry g;
    ASSERT_TRUE(EffectParticle_geometry(layer, &g));
    EXPECT_NEAR(g.direction.x, c.dx, 1e-4f);
    EXPECT_NEAR(g.direction.y, c.dy, 1e-4f);
    EXPECT_NEAR(g.screenRadius, 593.417f, 1e-3f);
    EXPECT_NEAR(g.spriteRadius, c.spriteRadius, 1e-3f);
    float r = g.screenRadius + g.spriteRadius;
    // The start segment lies R before the centre along the direction, the end one R after it.
    auto along = [&](const D3DXVECTOR3& p) { return p.x * g.direction.x + p.y * g.direction.y; };
    EXPECT_NEAR(along(g.a), -r, 1e-2f);
    EXPECT_NEAR(along(g.b), -r, 1e-2f);
    EXPECT_NEAR(along(g.c), r, 1e-2f);
    EXPECT_NEAR(along(g.d), r, 1e-2f);
    EXPECT_NEAR(g.axis.x * g.direction.x + g.axis.y * g.direction.y, 0, 1e-5f) << "the sway crosses the path";
    const auto& ps = EffectParticle_particles(layer);
    ASSERT_EQ(ps.size(), 40u);
    float now = float(Clock_now()) / 1000;
    for (size_t k = 0; k < ps.size(); k++) {
      EXPECT_NEAR(ps[k].birth, now - 0.5f * float(k), 1e-3f);
      EXPECT_GE(ps[k].life, 20);
      EXPECT_LE(ps[k].life, 30);
      EXPECT_GE(ps[k].size, 0.5f);
      EXPECT_LE(ps[k].size, 1.5f);
      EXPECT_EQ(ps[k].position.x, ps[k].start.x) << "at its start until the first update";
    }
    FrameLayer_delete(layer);
  }
}

TEST_F(EffectParticleTest, FortyAtOnceThenOneEveryHalfSecondAndEachDiesAtItsEnd) {
  FrameLayer* layer = MakeEffect(u"effect_particle", u"src=sakura");
  const auto& ps = EffectParticle_particles(layer);
  ASSERT_EQ(ps.size(), 40u);
  Tick(16);
  // The first update spreads them along their paths; those past their life go.
  float now = float(Clock_now()) / 1000;
  for (const auto& p : ps) EXPECT_LT(now - p.birth, p.life);
  size_t afterFirst = ps.size();
  EXPECT_GE(afterFirst, 39u);
  Prepare(layer, u"src=sakura");  // a second 1124 adds 40 more
  EXPECT_EQ(ps.size(), afterFirst + 40);
  auto newest = [&] {
    float b = -1e30f;
    for (const auto& p : ps) b = std::max(b, p.birth);
    return b;
  };
  float last = newest();
  int births = 0;
  for (int step = 0; step < 8; step++) {
    Tick(250);
    for (const auto& p : ps) births += p.birth > last;
    last = newest();
  }
  EXPECT_EQ(births, 4) << "one birth each half second over two seconds";
  // Everything born at 1124 is gone after 30 s; the births go on.
  Tick(31000);
  Tick(16);
  for (const auto& p : ps) EXPECT_GT(p.birth, now + 1);
  EXPECT_GE(ps.size(), 1u);
}

TEST_F(EffectParticleTest, SmokeRisesAndPetalsDriftDownRight) {
  for (auto [query, up] : {std::pair{u"src=smoke", true}, std::pair{u"src=sakura", false}}) {
    FrameLayer* layer = MakeEffect(u"effect_particle", query);
    Tick(16);
    // The same particles over two seconds: the ones alive at both ends.
    std::vector<ParticleSystemParticle> first = EffectParticle_particles(layer);
    Tick(2000);
    const auto& later = EffectParticle_particles(layer);
    double mx = 0, my = 0;
    int n = 0;
    for (const auto& p : first)
      for (const auto& q : later)
        if (q.birth == p.birth && q.start.x == p.start.x) mx += q.position.x - p.position.x, my += q.position.y - p.position.y, n++;
    ASSERT_GT(n, 20);
    mx /= n, my /= n;
    if (up) {
      EXPECT_LT(my, -20) << "up";
      EXPECT_NEAR(mx, 0, std::fabs(my) / 4);
    } else {
      EXPECT_GT(mx, 20);
      EXPECT_GT(my, 20);
      EXPECT_NEAR(mx, my, mx / 4) << "along the diagonal";
    }
    FrameLayer_delete(layer);
  }
}

TEST_F(EffectParticleTest, ParticlesAreWhiteShapesFadedByTheLayersAlpha) {
  ShowOnly(cardA);
  Paint(cardA, Black);
  // Petals seldom overlap: the brightest pixel is one petal's.
  FrameLayer* layer = MakeEffect(u"effect_particle", u"src=sakura");
  Tick(16);
  auto brightest = [](const Shot& s) {
    int best = 0;
    for (uint32_t p : s.px) best = std::max(best, Channel(p, 8));
    return best;
  };
  Shot full = DrawFrame();
  int lit = 0;
  for (uint32_t p : full.px) {
    if ((p & 0xFFFFFF) == 0) continue;
    lit++;
    ASSERT_EQ(Channel(p, 0), Channel(p, 8)) << "grey: white over black";
    ASSERT_EQ(Channel(p, 8), Channel(p, 16));
  }
  EXPECT_GT(lit, 500);
  FrameLayer_setAlpha(layer, 0.5f);
  Shot half = DrawFrame();
  EXPECT_LT(brightest(half), brightest(full) * 6 / 10);
  EXPECT_GT(brightest(half), brightest(full) * 4 / 10);
}

TEST_F(EffectParticleTest, AnotherNameSetsNothingUpAndDrawsNothing) {
  FrameLayer* layer = MakeEffect(u"effect_particle", u"src=rain");
  ParticleSystemGeometry g;
  EXPECT_FALSE(EffectParticle_geometry(layer, &g));
  EXPECT_TRUE(EffectParticle_particles(layer).empty());
  Tick(2000);
  EXPECT_TRUE(EffectParticle_particles(layer).empty());
  Shot shot = DrawFrame();
  EXPECT_EQ(shot.at(640, 360), CardB(640, 360));
}

}  // namespace
}  // namespace effects_test
