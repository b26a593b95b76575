// Motion timelines and variables without a player: the final values of a timeline (the frame
// before a generated timeline's end entry; a single frame its own), frames read with strings as
// numbers, the variables text cut at its first bad line, and a timeline's values on a character.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "adv/stage/chara.h"
#include "adv/stage/chara_record.h"
#include "adv/stage/motion.h"
#include "common/game_folder.h"
#include "resource/realize_particles.h"
#include "format/json.h"

namespace {

// Checks motion data from text to its use: JSON timelines and plain variable lists are parsed into
// named values, and those are applied to a character. Values are looked up by name, with -999
// standing for a missing or non-numeric one so that a failed lookup cannot pass for a real value.
// The later tests cover particles, first their placement on a mesh and then the sprite each gives
// at a moment of its cycle.
float numberIn(const MotionVariables* v, const char16_t* name) {
  const json::Value* value = v->values.find(name);
  return value && value->type == json::kNumber ? static_cast<const json::NumberValue*>(value)->value : -999;
}

// Gives null when the document has no variable list; otherwise the caller owns the timeline, hence
// the unique_ptr in the test.
Timeline* parse(const char* text) { return Timeline_fromDocument(json_parseUtf8(text)); }

TEST(MotionTimeline, FinalValuesComeFromTheFrameBeforeTheEndEntry) {
  std::unique_ptr<Timeline> timeline(parse(
      "{\"value\":{\"variableList\":["
      "{\"frameList\":[{\"time\":0,\"content\":{\"value\":1.5,\"easing\":0},\"type\":2},"
      "{\"time\":3,\"content\":{\"value\":\"4.25\",\"easing\":0},\"type\":2},"
      "{\"time\":7,\"content\":null,\"type\":0}],\"label\":\"face_talk\"},"
      "{\"frameList\":[{\"time\":0,\"content\":{\"value\":2,\"easing\":1},\"type\":2}],\"label\":\"head_UD\"},"
      "{\"frameList\":[],\"label\":\"body_LR\"}"
      "],\"label\":\"voice\"},\"id\":\"emote_timeline\"}"));
  ASSERT_TRUE(timeline);
  std::unique_ptr<MotionVariables> values(Timeline_getVariables(timeline.get()));
  ASSERT_TRUE(values);
  // The last entry, at time 7, has null content and only marks the end, so the final value is the
  // one at time 3, written there as the string "4.25".
  EXPECT_FLOAT_EQ(numberIn(values.get(), u"face_talk"), 4.25f) << "a string value read as a number";
  EXPECT_FLOAT_EQ(numberIn(values.get(), u"head_UD"), 2) << "a single frame gives its own value";
  EXPECT_EQ(values->values.find(u"body_LR"), nullptr) << "no frames, no value";
  // Reading the end entry itself is allowed: its null content gives the value 0, while its time of
  // 7 is kept.
  TimelineFrame last = Timeline_readFrame(timeline->frames.at(u"face_talk")->items[2].get());
  EXPECT_EQ(last.value, 0);
  EXPECT_EQ(last.time, 7);
  EXPECT_EQ(parse("{\"id\":\"x\"}"), nullptr) << "no variable list";
  EXPECT_EQ(Timeline_load(u"missing.txt"), nullptr);
}

TEST(MotionTimeline, TheVariablesTextEndsAtItsFirstBadLine) {
  struct Case {
    const char* text;
    size_t count;
  } cases[] = {
      {"head_UD, 1.5\r\nbody_LR,-2\n", 2},
      {"head_UD, 1.5\nbody_LR 2\nface_talk, 3\n", 1},  // the second line lacks its comma
      {"head_UD, 1.5", 1},
      {"9lives, 1\n", 0},
      {"a, 1.2.3\n", 0},
      {"", 0},
  };
  // Parsing stops at a bad line instead of skipping it: in the second case face_talk is well
  // formed but comes after the line without a comma, so only head_UD counts. A name starting with
  // a digit or a number with two points also ends it.
  for (const Case& c : cases) {
    std::unique_ptr<MotionVariables> v(VariablesText_parse(c.text));
    EXPECT_EQ(v->values.members.size(), c.count) << c.text;
  }
  std::unique_ptr<MotionVariables> v(VariablesText_parse("head_UD, 1.5\r\nbody_LR,-2\n"));
  EXPECT_FLOAT_EQ(numberIn(v.get(), u"body_LR"), -2);
}

TEST(MotionTimeline, ATimelineSetsOnlyTheCharactersDeclaredVariables) {
  // The characters are shared between tests, so they are reset before and after to keep face_talk
  // from leaking into another one.
  Chara_resetForTests();
  int hanako = Chara_find(u"hanako");
  std::unique_ptr<MotionVariables> v(VariablesText_parse("face_talk, 3\nnot_declared, 1\n"));
  Chara_applyTimeline(hanako, &v->values);
  EXPECT_EQ(Chara_getMotionString(hanako, u"face_talk"), u"3.000000");
  EXPECT_EQ(Chara_get(hanako)->motion->find(u"not_declared"), nullptr);
  Chara_resetForTests();
}

}  // namespace

namespace {

class RealizeTest : public GameFolderTest {};

TEST_F(RealizeTest, ParticlesLieOnTheMeshAndStartTwoMillisecondsApart) {
  // One triangle from (0, 0) to (0.5, 0) and (0, 0.5): points up to 500 units, moved by up to 49.
  writeFile("tri.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;, 0.5;0;0;, 0;0.5;0;; 1; 3;0,1,2;; }");
  std::unique_ptr<RealizeParticles> realize(RealizeParticles_fromMesh(u"tri.x"));
  ASSERT_TRUE(realize);
  for (int i = 0; i < RealizeParticles::kCount; ++i) {
    const RealizeParticle& p = realize->particles[i];
    ASSERT_EQ(p.startMs, 2.0f * float(i));
    // Mesh units are scaled by 1000, so the slanted edge lies at x + y = 500; a shift of up to 49
    // on each axis adds at most 98.
    ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.y <= 500 + 98 && p.z == 0) << i;
    ASSERT_TRUE(p.alphaScale >= 0.5f && p.alphaScale < 1.0f) << i;
    ASSERT_TRUE(p.size >= 64 && p.size < 128) << i;
  }
  EXPECT_EQ(RealizeParticles_fromMesh(u"missing.x"), nullptr);
  // This mesh has three vertices but a face count of 0, so there is no surface to place particles
  // on and the result is null.
  writeFile("empty.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0; }");
  EXPECT_EQ(RealizeParticles_fromMesh(u"empty.x"), nullptr);
}

TEST(Realize, AParticleBloomsHoldsStretchesAndRestsInItsCycle) {
  RealizeParticle p;
  p.size = 64;  // half-size 32
  // The start time is added to the clock and the sum wraps at 2000 ms: now = 5 is 25 ms into the
  // cycle, and 1990 gives 2010, so 10 ms. Alpha rises over the first 100 ms, hence 0.25 and 0.1.
  // With p as that fraction, the sideways shift is 32 * sin(2 * pi * p) * (1 - p), which is 32 *
  // 0.75 at p = 0.25.
  p.startMs = 20;
  struct Case {
    uint32_t now;
    bool drawn;
    float alpha, halfWidth, halfHeight, shiftX;
  } cases[] = {
      {5, true, 0.25f, 32, 32, 32 * 0.75f},  // a quarter in: one full sideways swing at its widest
      {30, true, 0.5f, 32, 32, 0},
      {280, true, 1, 32, 32, 0},
      {430, true, 0.5f, 96, 20, 0},  // halfway through the stretch
      {480, false, 0, 0, 0, 0},
      {1990, true, 0.1f, 32, 32, 32 * std::sin(0.2f * float(M_PI)) * 0.9f},  // the cycle wraps
  };
  for (const Case& c : cases) {
    RealizeSprite s = RealizeParticles_sprite(p, c.now);
    EXPECT_EQ(s.drawn, c.drawn) << c.now;
    // The sizes and alpha of a sprite that is not drawn are left unchecked, so the zeros in that
    // case are only fillers.
    if (!c.drawn) continue;
    EXPECT_NEAR(s.alpha, c.alpha, 1e-4) << c.now;
    EXPECT_NEAR(s.halfWidth, c.halfWidth, 1e-3) << c.now;
    EXPECT_NEAR(s.halfHeight, c.halfHeight, 1e-3) << c.now;
    EXPECT_NEAR(s.shiftX, c.shiftX, 1e-3) << c.now;
  }
}

}  // namespace
