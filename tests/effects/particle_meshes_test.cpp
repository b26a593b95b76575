// effect_hane and the mesh emitter, effect_kik_site's tunnel, and the speed lines of effect_run
// and effect_run2.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_hane.h"
#include "effects/effect_kik_site.h"
#include "effects/effect_run.h"
#include "effects/particle_fixture.h"
#include "platform/gfx/gfx_mesh.h"

namespace effects_test {
namespace {

using ParticleMeshTest = ParticleTest;
constexpr float kPi = 3.14159265f;

GfxMesh* Mesh(const std::vector<float>& positions, const std::vector<uint16_t>& indices) {
  std::vector<uint8_t> bytes(positions.size() * 4);
  std::memcpy(bytes.data(), positions.data(), bytes.size());
  return GfxMesh::make(D3DFVF_XYZ, D3DXMESH_SYSTEMMEM, uint32_t(positions.size() / 3), bytes, indices);
}

// The area table: running sums over the total, ending at 1; uniform when every area is 0.
TEST_F(ParticleMeshTest, AreaTables) {
  struct Case {
    const char* name;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::vector<float> table;
  } cases[] = {
      {"areas 1, 3", {0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0, 0}, {0, 1, 2, 0, 2, 3}, {0.25f, 1}},
      {"all flat", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 2, 1}, {1 / 3.0f, 2 / 3.0f, 1}},
      {"no triangles", {0, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxMesh* mesh = Mesh(c.positions, c.indices);
    ASSERT_NE(mesh, nullptr);
    std::vector<float> table;
    MeshEmitter_buildAreaTable(&table, mesh);
    ASSERT_EQ(table.size(), c.table.size());
    for (size_t i = 0; i < table.size(); i++) EXPECT_NEAR(table[i], c.table[i], 1e-6) << i;
    mesh->Release();
  }
}

// Random points lie on their triangle (x and y times 1000, z 0); an index outside the mesh
// gives 0 and leaves the point.
TEST_F(ParticleMeshTest, RandomPointsOnATriangle) {
  GfxMesh* mesh = Mesh({0, 0, 5, 1, 0, 5, 0, 1, 5}, {0, 1, 2});
  for (int i = 0; i < 200; i++) {
    D3DXVECTOR3 p{-1, -1, -1};
    ASSERT_EQ(MeshEmitter_randomPoint(mesh, 0, &p), 1);
    EXPECT_EQ(p.z, 0);
    EXPECT_GE(p.x, -1e-3);
    EXPECT_GE(p.y, -1e-3);
    EXPECT_LE(p.x + p.y, 1000 + 1e-2);
  }
  for (int index : {-1, 1, 7}) {
    D3DXVECTOR3 p{7, 8, 9};
    EXPECT_EQ(MeshEmitter_randomPoint(mesh, index, &p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.z, 9);
  }
  mesh->Release();
}

// After 1125 the births lie 0 to 0.99 s back and the particles start on the mesh (x, y times
// 1000, z kept); the first draw gives the finished ones a new life. Layers share one clock.
TEST_F(ParticleMeshTest, HaneParticles) {
  writeFile("flat.x", "xof 0302txt 0032\nMesh { 3; 0;0;2;, 0.5;0;2;, 0;0.5;2;; 1; 3;0,1,2;; }");
  FrameLayer* hane = MakeEffect(u"effect_hane", u"mesh-src=flat.x");
  HaneState* s = StateOf<HaneState>(hane);
  ASSERT_NE(s->mesh, nullptr);
  ASSERT_NE(s->texture, nullptr);
  float now = float(clock.now()) / 1000;
  for (int i = 0; i < 100; i++) {
    const HaneParticle& p = s->particles[i];
    EXPECT_FLOAT_EQ(p.birth, now - float(i) / 100);
    EXPECT_EQ(p.start.z, 2);
    EXPECT_LE(p.start.x + p.start.y, 500.01f);
    EXPECT_GE(p.halfSize, 4);
    EXPECT_LE(p.halfSize, 16);
  }
  Tick(16);
  DrawFrame();
  for (const HaneParticle& p : s->particles) EXPECT_GT(p.birth + p.life, EffectHane_clock());
  Tick(500);
  FrameLayer* second = MakeEffect(u"effect_hane", u"mesh-src=flat.x");
  EXPECT_FLOAT_EQ(EffectHane_clock(), float(clock.now()) / 1000);
  // A second 1124 takes the new name, and without a mesh nothing spawns or draws.
  Prepare(second, u"mesh-src=missing.x");
  EXPECT_EQ(StateOf<HaneState>(second)->mesh, nullptr);
  EXPECT_EQ(StateOf<HaneState>(second)->meshName, u"missing.x");
  writeFile("empty.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0; }");
  FrameLayer* empty = MakeEffect(u"effect_hane", u"mesh-src=empty.x");
  ASSERT_NE(StateOf<HaneState>(empty)->mesh, nullptr);
  EXPECT_EQ(StateOf<HaneState>(empty)->particles[0].life, 0) << "a mesh without triangles spawns nothing";
  DrawFrame();
}

// The tunnel: ring 0 turns once in 5 s, rings -1 and 1 in 15 s the other way, ring -11 in 115 s;
// the band copies stand at -144 pi + 16 pi i at time 0; a panel spans 2/17..4/17 radians from a
// first edge within 2/17 of its slot.
TEST_F(ParticleMeshTest, TunnelTimings) {
  struct Ring {
    int i;
    uint32_t period;
  } rings[] = {{0, 5000}, {-1, 15000}, {1, 15000}, {-11, 115000}};
  for (const Ring& r : rings) {
    D3DXMATRIX a, b, c;
    EffectKikSite_ringMatrix(r.i, 1000, &a);
    EffectKikSite_ringMatrix(r.i, 1000 + r.period, &b);
    for (int k = 0; k < 16; k++) EXPECT_NEAR((&a._11)[k], (&b._11)[k], 1e-4) << r.i;
    EffectKikSite_ringMatrix(r.i, 1000 + r.period / 4, &c);
    // A quarter turn about y later; the even rings turn one way, the odd ones the other.
    float turned = std::atan2(c._31, c._11) - std::atan2(a._31, a._11);
    turned = std::remainder(turned, 2 * kPi);
    EXPECT_NEAR(turned, (r.i % 2 == 0 ? 1 : -1) * kPi / 2, 1e-3) << r.i;
  }
  for (int i = 0; i < 18; i++) EXPECT_NEAR(EffectKikSite_bandY(i, 1, 0), -144 * kPi + 16 * kPi * i, 1e-3) << i;
  ParticleVertexUV panels[192];
  EffectKikSite_buildPanels(panels, 32, 1);
  for (int k = 1; k <= 32; k++) {
    const ParticleVertexUV* q = &panels[(k - 1) * 6];
    float first = std::atan2(q[0].z, q[0].x), second = std::atan2(q[1].z, q[1].x);
    float slot = k * 2 * kPi / 32 - kPi;
    EXPECT_NEAR(std::remainder(first - slot - 1 / 17.0f, 2 * kPi), 0, 1 / 17.0f + 1e-4) << k;
    float span = std::remainder(first - second, 2 * kPi);
    EXPECT_GE(span, 2 / 17.0f - 1e-4);
    EXPECT_LE(span, 4 / 17.0f + 1e-4);
  }
}

// effect_run: 10 trails a draw until 50; a trail 0.05 s old has its first point at half the
// depth; "type" "x" is "c".
TEST_F(ParticleMeshTest, RunTrails) {
  FrameLayer* run = MakeEffect(u"effect_run", u"type=x");
  RunState* s = StateOf<RunState>(run);
  EXPECT_EQ(s->type, u'C');
  EXPECT_EQ(s->radius, 1024);
  for (size_t expected : {10u, 20u, 30u, 40u, 50u, 50u}) {
    DrawFrame();
    EXPECT_EQ(EffectRun_trails().size(), expected);
  }
  RunTrail trail{512, 1, 0};
  EXPECT_NEAR(EffectRun_trailPoint(trail, 2048, 0, 0.5f).z, 1024, 1e-3);
  Prepare(run, u"TYPE=l");
  EXPECT_EQ(s->type, u'L');
  EXPECT_EQ(s->depth, 2048);
}

// effect_run2: count and speed limits, the lines' places at elapsed 0, the dots growing from 0 to
// their end size, and positions that stay in 0..1 for any speed and run.
TEST_F(ParticleMeshTest, Run2Lines) {
  struct Case {
    const char16_t* query;
    int count;
    float speed;
  } cases[] = {{u"count=0", 1, 1}, {u"count=2000", 1000, 1}, {u"speed=0", 500, 1}, {u"type=l&speed=3", 100, 3},
               {u"COUNT=12.9&Speed=2", 12, 2}, {u"count=99999999999999999999999999", 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.query));
    FrameLayer* layer = MakeEffect(u"effect_run2", c.query);
    Run2State* s = StateOf<Run2State>(layer);
    EXPECT_EQ(s->count, c.count);
    EXPECT_EQ(s->speed, c.speed);
    ASSERT_EQ(s->dots.size(), size_t(c.count));
    for (int i = 0; i < c.count; i += 7)
      EXPECT_NEAR(EffectRun2_position(s->dots[size_t(i)], s->speed, 0), std::floor(1000.0 * i / c.count) / 1000, 1e-6);
    FrameLayer_delete(layer);
  }
  Run2Line line{0, 0, 100, 0, 0, 10, 0.5f, 1.25f};
  EXPECT_FLOAT_EQ(EffectRun2_position(line, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(EffectRun2_position(line, 1, 400), 0.0f);
  for (uint32_t m : {0u, 123456u, 4000000000u}) {
    float at = EffectRun2_position(line, 1e30f, m);
    EXPECT_GE(at, 0);
    EXPECT_LT(at, 1);
  }
  FrameLayer* layer = MakeEffect(u"effect_run2", u"count=4");
  Run2State* s = StateOf<Run2State>(layer);
  for (const Run2Line& dot : s->dots) {
    EXPECT_EQ(dot.startSize, 0);
    EXPECT_EQ(dot.endSize, 10);
  }
  uint32_t before = s->elapsed;
  Tick(250);
  EXPECT_EQ(s->elapsed - before, 250u);
}

}  // namespace
}  // namespace effects_test
