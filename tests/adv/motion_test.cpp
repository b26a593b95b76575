// Motion timelines and variables without a player: the final values of a timeline (the frame
// before a generated timeline's end entry; a single frame its own), frames read with strings as
// numbers, the variables text cut at its first bad line, and a timeline's values on a character.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adv/chara.h"
#include "adv/chara_record.h"
#include "adv/motion.h"
#include "format/json.h"

namespace {

float numberIn(const MotionVariables* v, const char16_t* name) {
  const json::Value* value = v->values.find(name);
  return value && value->type == json::kNumber ? static_cast<const json::NumberValue*>(value)->value : -999;
}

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
  EXPECT_FLOAT_EQ(numberIn(values.get(), u"face_talk"), 4.25f) << "a string value read as a number";
  EXPECT_FLOAT_EQ(numberIn(values.get(), u"head_UD"), 2) << "a single frame gives its own value";
  EXPECT_EQ(values->values.find(u"body_LR"), nullptr) << "no frames, no value";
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
  for (const Case& c : cases) {
    std::unique_ptr<MotionVariables> v(VariablesText_parse(c.text));
    EXPECT_EQ(v->values.members.size(), c.count) << c.text;
  }
  std::unique_ptr<MotionVariables> v(VariablesText_parse("head_UD, 1.5\r\nbody_LR,-2\n"));
  EXPECT_FLOAT_EQ(numberIn(v.get(), u"body_LR"), -2);
}

TEST(MotionTimeline, ATimelineSetsOnlyTheCharactersDeclaredVariables) {
  Chara_resetForTests();
  int hanako = Chara_find(u"hanako");
  std::unique_ptr<MotionVariables> v(VariablesText_parse("face_talk, 3\nnot_declared, 1\n"));
  Chara_applyTimeline(hanako, &v->values);
  EXPECT_EQ(Chara_getMotionString(hanako, u"face_talk"), u"3.000000");
  EXPECT_EQ(Chara_get(hanako)->motion->find(u"not_declared"), nullptr);
  Chara_resetForTests();
}

}  // namespace
