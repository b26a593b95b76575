// The three-value tracks of the scenario layers and cameras: how a set and a start move them,
// their evaluation in game time, their 40-byte form and the picture matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "adv/stage/tween3.h"
#include "anim/easing.h"
#include "format/bin_io.h"

namespace {

using Tween3Test = ::testing::Test;

TEST_F(Tween3Test, SetAndStartMoveTheTrackAsTheirTableSays) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float x;
    float duration;
    bool active;   // after Tween3_start
    float from;    // after Tween3_set
  };
  // The track starts at (1, 1, 1) as its target.
  const Case cases[] = {
      {"duration 0 jumps", 5, 0, false, 5},
      {"a tween starts from the old target", 5, 1, true, 1},
      {"equal values are not activated", 1, 1, false, 1},
      {"NaN differs from everything", nan, 1, true, 1},
  };
  for (const Case& c : cases) {
    Tween3 t;
    // The first set, with duration 0, makes (1, 1, 1) the target outright, so the second set has a
    // known old target to take as its start.
    Tween3_set(&t, 1, 1, 1, 0, EASING_LINEAR);
    // y and z stay at 1 in each case, so x alone decides whether the new target differs from the
    // old one.
    Tween3_set(&t, c.x, 1, 1, c.duration, EASING_LINEAR);
    EXPECT_FLOAT_EQ(t.from[0], c.from) << c.what;
    Tween3_start(&t);
    EXPECT_EQ(t.active != 0, c.active) << c.what;
  }
}

TEST_F(Tween3Test, ASetDuringARunStartsFromTheEarlierTargetNotTheShownValue) {
  Tween3 t;
  Tween3_set(&t, 0, 0, 0, 0, EASING_LINEAR);
  Tween3_set(&t, 100, 0, 0, 1, EASING_LINEAR);
  Tween3_start(&t);
  float x = 0;
  // The start time is stamped by the first evaluation, not by Tween3_start, so t.start has to be
  // read after this call. The null outputs for y and z are accepted.
  Tween3_evaluate(&t, Camera_now(), &x, nullptr, nullptr);  // stamps the start
  uint32_t start = t.start;
  // Linear, 500 ms into a run of 1 s: 0 + (100 - 0) x 0.5 = 50.
  Tween3_evaluate(&t, start + 500, &x, nullptr, nullptr);
  EXPECT_NEAR(x, 50, 0.01);
  Tween3_set(&t, 200, 0, 0, 1, EASING_LINEAR);
  Tween3_start(&t);
  Tween3_evaluate(&t, Camera_now(), &x, nullptr, nullptr);
  EXPECT_NEAR(x, 100, 0.01) << "from the earlier target, 100, not the 50 on screen";
  Tween3_evaluate(&t, t.start + 1000, &x, nullptr, nullptr);
  EXPECT_FLOAT_EQ(x, 200);
  EXPECT_EQ(t.active, 0) << "the track ends with its time";
  EXPECT_EQ(Tween3_endTime(&t), 0u);
}

TEST_F(Tween3Test, TheFortyByteFormKeepsEveryFieldAndTheTimeLeft) {
  Tween3 t;
  Tween3_set(&t, 1, 2, 3, 0, 7);
  Tween3_set(&t, 4, 5, 6, 2.5f, 7);
  Tween3_start(&t);
  // Setting the stamp by hand stands in for the first evaluation and puts a known 700 ms behind
  // the track before it is written.
  t.start = Camera_now() - 700;  // 0.7 s into the run
  MemBinSink sink;
  ASSERT_TRUE(Tween3_write(&t, &sink));
  ASSERT_EQ(sink.bytes.size(), size_t(TWEEN3_BYTES));
  MemBinSource source(sink.bytes);
  Tween3 r;
  ASSERT_TRUE(Tween3_read(&r, &source));
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(Camera_now() - r.start, 700u) << "the run resumes where it was saved";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(r.from[i], float(i + 1));
    EXPECT_FLOAT_EQ(r.to[i], float(i + 4));
  }
  EXPECT_FLOAT_EQ(r.duration, 2.5f);
  EXPECT_EQ(r.easing, 7);
  // One byte short, 39 of 40: the read has to fail as a whole and leave the target at its initial
  // 0.
  std::string cut = sink.bytes.substr(0, TWEEN3_BYTES - 1);
  MemBinSource shortSource(cut);
  Tween3 untouched;
  EXPECT_FALSE(Tween3_read(&untouched, &shortSource));
  EXPECT_FLOAT_EQ(untouched.to[0], 0);
}

TEST_F(Tween3Test, ThePictureMatrixCentresScalesTurnsAndMoves) {
  LayerParams p;
  p.center[0] = 10, p.center[1] = 20;
  p.scale[0] = 2, p.scale[1] = 3;
  p.rotation = 90;
  p.position[0] = 100, p.position[1] = 200, p.position[2] = 5;
  D3DXMATRIX m;
  Tween3_toMatrix(&p, &m);
  // (11, 20): one unit right of the centre, scaled to 2, turned a quarter (x -> y), then moved.
  D3DXVECTOR3 v{11, 20, 0};
  // The point goes in as a row vector with w = 1, so the translation applies. Its offset from the
  // centre, (1, 0), scales to (2, 0), turns to (0, 2) and moves to (100, 202).
  D3DXVec3TransformCoord(&v, &v, &m);
  EXPECT_NEAR(v.x, 100, 1e-4);
  EXPECT_NEAR(v.y, 202, 1e-4);
  EXPECT_NEAR(v.z, 5, 1e-4);
}

// Seconds become unsigned milliseconds: 1.5 s gives 1500, a negative time is held at 0, and 1e12
// s, or 1e15 ms, is held at the largest 32-bit value.
TEST(Tween3Milliseconds, SaturateAndGiveZeroForNaN) {
  EXPECT_EQ(Tween3_milliseconds(1.5f), 1500u);
  EXPECT_EQ(Tween3_milliseconds(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(Tween3_milliseconds(-3), 0u);
  EXPECT_EQ(Tween3_milliseconds(1e12f), 0xFFFFFFFFu);
}

}  // namespace
