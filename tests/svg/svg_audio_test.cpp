// a:audio on the null sound device: opening, the begin that starts a sound once, the document
// begin that joins it at the matching sample, and the user volume of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "sound/direct_sound.h"
#include "sound/sound.h"
#include "sound/sound_fixture.h"
#include "sound/sound_settings.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"
#include "system/config.h"

namespace {

class SvgAudio : public soundtest::SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(DirectSound_Init(nullptr), 1);
    ResourceTypes_setup();
    FrameLayer_init();
    Config_init();  // the user volumes of the sound kinds, 100 by default
    state_ = SVGLayerState_new(nullptr);
    writeFile("se/one.ogg", soundtest::EncodeOgg(soundtest::Signal(44100, 1, 44100), 1, 44100));
  }
  void TearDown() override {
    SVGLayerState_free(state_);
    WidgetsServices_set(nullptr);
    FrameLayer_shutdown();
    ResMan_resetForTests();
    SoundTest::TearDown();
  }
  void Load(const std::u16string& body) {
    ASSERT_TRUE(SVGLayerState_attach(state_, XmlDocument_parseText(u"<svg>" + body + u"</svg>", u"doc.svg")));
  }
  SVGNode* Node(const char16_t* id) { return SVGNode_fromElement(XmlDocument_findByUrl(state_->document, id)); }
  // Stops the sound, evaluates at t and tells whether that started it.
  bool StartsAt(SVGNode* node, float t) {
    SoundRes_stop(node->sound);
    SVGLayerState_evaluate(state_, t);
    return SoundRes_isPlaying(node->sound) != 0;
  }

  SVGLayerState* state_ = nullptr;
};

TEST_F(SvgAudio, OpensTheSoundAndLogsAFailure) {
  Load(u"<a:audio id='a' xlink:href='se/one.ogg'/><a:audio id='b' xlink:href='se/none.ogg'/>");
  EXPECT_NE(Node(u"a")->sound, nullptr);
  EXPECT_EQ(Node(u"b")->sound, nullptr);
  EXPECT_TRUE(logged(u"svg audio error : se/none.ogg"));
}

TEST_F(SvgAudio, BeginBetweenTwoEvaluationsStartsTheSoundExactlyOnce) {
  Load(u"<a:audio id='a' xlink:href='se/one.ogg' begin='0.5s'/>");
  SVGNode* a = Node(u"a");
  ASSERT_NE(a->sound, nullptr);
  state_->running = 1;
  EXPECT_FALSE(StartsAt(a, 0.25f));
  EXPECT_TRUE(StartsAt(a, 0.5f + 1 / 60.0f));  // 0.25 <= 0.5 < 0.5167
  EXPECT_FALSE(StartsAt(a, 0.55f));           // the begin lies behind: not again
  EXPECT_FALSE(StartsAt(a, 0.6f));
  state_->running = 0;  // a stopped clock starts nothing
  SVGLayerState_evaluate(state_, 0.25f);
  EXPECT_FALSE(StartsAt(a, 0.75f));
  state_->running = 1;
  a->beginOffset = 1;  // restarted at 1 s: begins at 1.5 s of the document
  SVGLayerState_evaluate(state_, 1.25f);
  EXPECT_TRUE(StartsAt(a, 1.6f));
  SVGNode_end(a);  // an inactive element does not start
  SVGLayerState_evaluate(state_, 1.0f);
  EXPECT_FALSE(StartsAt(a, 1.75f));
}

TEST_F(SvgAudio, DocumentBeginJoinsAtTheMatchingSample) {
  std::string ogg = soundtest::EncodeOgg(soundtest::Signal(44100, 1, 44100), 1, 44100);
  writeFile("se/two.ogg", ogg);
  Load(u"<a:audio id='a' xlink:href='se/one.ogg' begin='1s'/><defs><a:audio id='d' xlink:href='se/two.ogg'/></defs>");
  SVGNode* a = Node(u"a");
  state_->running = 1;
  XmlDocument_notifyAll(state_->document, SVG_EVENT_BEGIN, 0, 1250);  // 250 ms into the sound
  ASSERT_TRUE(SoundRes_isPlaying(a->sound));
  // Where the output begins in the source: the offset at which the first mixed frames match it.
  std::vector<int16_t> out;
  run(30, &out);
  std::vector<int16_t> source = soundtest::DecodeAll(ogg);
  const int n = 512;
  ASSERT_GE(out.size(), size_t(2 * n));
  int best = -1;
  double bestScore = -1;
  for (int offset = 5000; offset + n < int(source.size()) && offset < 20000; ++offset) {
    double dot = 0, a2 = 0, b2 = 0;
    for (int i = 0; i < n; ++i) {
      double x = out[2 * size_t(i)], y = source[size_t(offset + i)];
      dot += x * y, a2 += x * x, b2 += y * y;
    }
    double score = a2 > 0 && b2 > 0 ? dot / std::sqrt(a2 * b2) : 0;
    if (score > bestScore) bestScore = score, best = offset;
  }
  EXPECT_NEAR(best, 11025, 4);
  EXPECT_GT(bestScore, 0.9);
  EXPECT_FALSE(SoundRes_isPlaying(Node(u"d")->sound));  // under defs: never
  struct Case {
    intptr_t ms;
    bool plays;
  } cases[] = {{999, false}, {1000, true}, {1999, true}, {2000, false}};  // [begin, begin + length)
  for (const Case& c : cases) {
    SoundRes_stop(a->sound);
    XmlDocument_notifyAll(state_->document, SVG_EVENT_BEGIN, 0, c.ms);
    EXPECT_EQ(SoundRes_isPlaying(a->sound) != 0, c.plays) << c.ms;
  }
  XmlDocument_notifyAll(state_->document, SVG_EVENT_RESET, 0, 0);
  EXPECT_FALSE(SoundRes_isPlaying(a->sound));  // reset stops it
}

TEST_F(SvgAudio, VolumeKinds) {
  for (auto [kind, volume] : {std::pair{0, 10}, {1, 20}, {2, 30}, {3, 80}, {8, 50}})
    Config_setVolume(SoundKind_Key(0, kind), volume);
  writeFile("se/v_one.ogg", soundtest::EncodeOgg(soundtest::Signal(441, 1, 44100), 1, 44100));
  Load(u"<a:audio id='bgm' xlink:href='se/one.ogg' m:volume='bgm'/><a:audio id='se' xlink:href='se/one.ogg' "
       u"m:volume='SE'/><a:audio id='voice' xlink:href='se/one.ogg' m:volume='voice'/>"
       u"<a:audio id='v' xlink:href='se/v_one.ogg'/><a:audio id='other' xlink:href='se/one.ogg' m:volume='loud'/>");
  struct Case {
    const char16_t* id;
    int volume;
  } cases[] = {{u"bgm", 10}, {u"se", 20}, {u"voice", 30}, {u"v", 30}, {u"other", 40}};  // 50 / 100 x 80
  for (const Case& c : cases) {
    SVGNode* node = Node(c.id);
    ASSERT_NE(node->sound, nullptr);
    SVGNode_applyAudioVolume(node);
    EXPECT_EQ(SoundRes_sound(node->sound)->volume, 10000 - (100 - c.volume) * (100 - c.volume)) << Text_ToUtf8(c.id);
  }
}

}  // namespace
