// A character's motion model on its picture layer, over a recording motion device: the
// character's motion properties, its neutral timeline and its voice reach the model of the
// picture's "emote" element in order, the players step while the picture is drawn, and without
// a device nothing is asked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "render/direct3d.h"
#include "resource/dib_res.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "sound/sound_fixture.h"
#include "svg/svg_layer.h"
#include "svg/svg_node.h"

namespace {

// What the device was asked, in order. The player holds the timelines "Idle" and "Smile";
// "Idle" reports playing.
struct Recorder {
  std::vector<std::string> calls;
  int ticks = 0;
};

Recorder* R(void* user) { return static_cast<Recorder*>(user); }

MotionDevice RecordingDevice(Recorder* recorder) {
  static const char* const kTimelines[] = {"Idle", "Smile"};
  MotionDevice d{};
  d.user = recorder;
  d.createPlayer = [](void* user, const uint8_t*, size_t) -> void* { return user; };
  d.timelineCount = [](void*, void*, int list) { return list == 0 ? 2 : 0; };
  d.timelineName = [](void*, void*, int, int i) { return kTimelines[i]; };
  d.blendTimeline = [](void* user, void*, const char* name, int frames) {
    R(user)->calls.push_back(std::string("blend ") + name + " " + std::to_string(frames));
  };
  d.playTimeline = [](void* user, void*, const char* name, int mode) {
    R(user)->calls.push_back(std::string("play ") + name + " " + std::to_string(mode));
  };
  d.isTimelinePlaying = [](void* user, void*, const char* name) {
    R(user)->calls.push_back(std::string("playing? ") + name);
    return std::strcmp(name, "idle") == 0;
  };
  d.setVariable = [](void* user, void*, const char* name, float value, float frames, float) {
    char line[96];
    std::snprintf(line, sizeof line, "var %s %.2f %.0f", name, double(value), double(frames));
    R(user)->calls.push_back(line);
  };
  d.startPlayer = [](void* user, void*) { R(user)->calls.push_back("start"); };
  d.stopWind = [](void* user, void*) { R(user)->calls.push_back("wind stop"); };
  d.tick = [](void* user) { ++R(user)->ticks; };
  return d;
}

// A lip-sync timeline: the mouth open at 3, then closed.
constexpr char kVoiceTimeline[] =
    "{\"value\":{\"variableList\":[{\"frameList\":[{\"time\":0,\"content\":{\"value\":3,\"easing\":0},\"type\":2},"
    "{\"time\":20,\"content\":null,\"type\":0}],\"label\":\"face_talk\"}]}}";

std::string Deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
  z.resize(size);
  return z;
}

class Ol3dEmoteTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    ResourceTypes_setup();
    // Hanako's picture holds the element "emote"; her model is given to it below.
    writeFile("data/picture/chara/hanako/school/smile.svg",
              "<svg width='100' height='200'><image id='emote' width='100' height='200' xlink:href='none.png'/></svg>");
    writeFile("data/picture/chara/hanako/wave.txt", kVoiceTimeline);
    writeFile("data/motion/hanako.psb", "model");
    device_ = RecordingDevice(&recorder_);
    Motion_setDevice(&device_);
    tag(u"<char src='hanako smile school'>");
    runFor(1000);  // her entrance ends: the picture is the shown item
    FrameLayer* chara = Cutin2_find(u"chara");
    hanako_ = LayerContainer_getLayer(chara, LayerContainer_findLayer(chara, u"hanako"));
    ASSERT_TRUE(hanako_ && hanako_->picture);
    XmlDocument* shown = SVGLayer_getDocument(OL3D_documentLayer(hanako_->picture, 1));
    ASSERT_TRUE(shown);
    model_ = ImageRes_open(u"data\\motion\\hanako.psb");
    ASSERT_EQ(Resource_loadWait(model_), 1);
    SVGNode_setImage(SVGNode_fromElement(XmlDocument_findByUrl(shown, u"#emote")), model_, nullptr);
  }
  void TearDown() override {
    if (model_) Resource_release(model_);
    MessageSceneTest::TearDown();
    ResMan_shutdown();
    Motion_setDevice(nullptr);
  }
  void set(const char16_t* name, const char16_t* value) {
    SceneLayerLock lock;
    SceneLayer_setProperty(hanako_, name, value);
  }
  PsbModel* model() { return PsbRes_model(model_); }

  Recorder recorder_;
  MotionDevice device_{};
  SceneLayer* hanako_ = nullptr;
  Resource* model_ = nullptr;
};

TEST_F(Ol3dEmoteTest, MotionVariablesAndTheNeutralTimelineReachThePicturesModelInOrder) {
  ASSERT_EQ(OL3D_emoteModel(hanako_->picture, 1), model());
  EXPECT_EQ(OL3D_emoteModel(hanako_->picture, 0), nullptr) << "no incoming item";
  struct Step {
    const char16_t* name;
    const char16_t* value;
    std::vector<std::string> calls;
  } steps[] = {
      {u"HEAD_ud", u"2.5", {"var head_UD 2.50 0"}},  // stored in the declared spelling, at once
      {u"hair_scale", u"3", {}},                     // not a property: neither stored nor passed
      {u"emote-neutral", u"idle", {"playing? ", "play Idle 3", "blend Idle 18"}},
      // The previous one still plays: it is played once more, and "stop" is only stored.
      {u"emote-neutral", u"stop", {"playing? idle", "blend Idle 18"}},
      {u"emote-neutral", u"smile", {"play Smile 3", "blend Smile 18"}},
      // A timeline the model lacks: the character's file of that name becomes the attachment.
      {u"emote-neutral", u"wave", {"playing? smile"}},
  };
  int index = Chara_findExisting(u"hanako");
  for (const Step& step : steps) {
    recorder_.calls.clear();
    set(step.name, step.value);
    EXPECT_EQ(recorder_.calls, step.calls) << Text_ToUtf8(step.name) << "=" << Text_ToUtf8(step.value);
    if (std::u16string(step.name) == u"emote-neutral") {
      EXPECT_EQ(Chara_getMotionString(index, u"emote-neutral"), step.value) << "stored";
    }
  }
  tagVariables params;
  Chara_copyMotionParams(index, &params);
  ASSERT_EQ(params.find(u"head_UD")->type, json::kNumber);
  EXPECT_FLOAT_EQ(static_cast<const json::NumberValue*>(params.find(u"head_UD"))->value, 2.5f);
  EXPECT_EQ(params.find(u"hair_scale")->type, json::kNumber);
  EXPECT_FLOAT_EQ(static_cast<const json::NumberValue*>(params.find(u"hair_scale"))->value, 1) << "unchanged";
  ASSERT_NE(model()->attachment, nullptr);
  EXPECT_TRUE(model()->attachment->frames.count(u"face_talk"));
}

TEST_F(Ol3dEmoteTest, AVoiceMovesTheLipsFromItsTimelineOrItsLevelsAndSkipStopsThem) {
  // v_hanako001 has a timeline file; v_hanako002 only its sound: a tone at full level.
  writeFile("data/voicetimeline/hanako/v_hanako001.txtz", Deflated(kVoiceTimeline));
  writeFile("data/voice/hanako/v_hanako002.ogg",
            soundtest::EncodeOgg(std::vector<int16_t>(735 * 8, 32767), 1, 44100, {.quality = 0.6f}));
  CharaLayer_voiceStart(u"v_hanako001");
  ASSERT_NE(model()->appliedTimeline, nullptr);
  EXPECT_TRUE(model()->appliedTimeline->running);
  recorder_.calls.clear();
  CharaLayer_voiceStop(u"v_hanako001");
  EXPECT_EQ(recorder_.calls, std::vector<std::string>{"var face_talk 3.00 18"}) << "the timeline's final value";
  EXPECT_EQ(model()->appliedTimeline, nullptr);

  CharaLayer_voiceStart(u"v_hanako002");
  ASSERT_NE(model()->appliedTimeline, nullptr) << "the levels of the voice file";
  EXPECT_TRUE(model()->appliedTimeline->frames.count(u"face_talk"));
  CharaLayer_voiceStart(u"v_hanako404");
  EXPECT_EQ(model()->appliedTimeline, nullptr) << "a voice without timeline or file clears it";

  // Without a device the voice asks nothing and sets nothing.
  Motion_setDevice(nullptr);
  CharaLayer_voiceStart(u"v_hanako001");
  Motion_setDevice(&device_);
  EXPECT_EQ(model()->appliedTimeline, nullptr);
}

// A dress with a document of its own whose element "emote" names a motion file: the model is
// loaded onto the element, takes the character's wind once, plays the expression from its own
// timeline or from the wind of the expression's motion text, takes the element's scale,
// pixelation and realize particles, and starts once.
TEST_F(Ol3dEmoteTest, ACharactersDocumentSetsItsModelUpForTheExpression) {
  writeFile("data/picture/chara/hanako/stage.svg",
            "<svg width='100' height='200'><image id='emote' width='100' height='200' xlink:href='stage.psb' "
            "emote:scale='0.5' emote:pixelate='true' realize:src='tri.x' realize:transform='translate(10 20)'/></svg>");
  writeFile("data/picture/chara/hanako/stage.psb", "model");
  writeFile("data/picture/chara/hanako/tri.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;, 0.5;0;0;, 0;0.5;0;; 1; 3;0,1,2;; }");
  // The model has a timeline "Smile" but none "grin": grin's motion text gives its wind.
  writeFile("data/picture/chara/hanako/smile.txt", "windSpeed,9\n");
  writeFile("data/picture/chara/hanako/grin.txt", "windSpeed,3\nhead_UD,1.5\n");
  struct Step {
    const char16_t* tag;
    std::vector<std::string> calls;
  } steps[] = {
      {u"<char src='hanako smile stage'>", {"wind stop", "play Smile 0", "var scale 0.50 0", "start"}},
      // The same model (the shown picture holds it): it has its wind and has started.
      {u"<char src='hanako grin stage'>", {"var head_UD 1.50 18", "var windSpeed 3.00 18", "var scale 0.50 0"}},
  };
  for (const Step& step : steps) {
    recorder_.calls.clear();
    tag(step.tag);
    EXPECT_EQ(recorder_.calls, step.calls) << Text_ToUtf8(step.tag);
    runFor(1000);
  }
  PsbModel* staged = OL3D_emoteModel(hanako_->picture, 1);
  ASSERT_NE(staged, nullptr) << "the element shows the model";
  EXPECT_NE(staged, model());
  EXPECT_TRUE(Psb_isStarted(staged));
  EXPECT_EQ(Psb_getString(staged, u"pixelate"), u"true");
  ASSERT_NE(staged->realize, nullptr);
  EXPECT_FLOAT_EQ(staged->matrix[12], 10) << "placed by the element's transform";
  EXPECT_FLOAT_EQ(staged->matrix[13], 20);
  EXPECT_EQ(Chara_getMotionString(Chara_findExisting(u"hanako"), u"windSpeed"), u"3.000000") << "kept for her";

  // Without a device the document shows and nothing is asked.
  Motion_setDevice(nullptr);
  recorder_.calls.clear();
  tag(u"<char src='hanako grin stage'>");
  runFor(1000);
  Motion_setDevice(&device_);
  EXPECT_TRUE(recorder_.calls.empty());
}

TEST_F(Ol3dEmoteTest, ThePlayersStepWhileAPictureWithAModelIsDrawn) {
  ASSERT_TRUE(startDevice(320, 200));
  FrameLayer_setupCameras();
  ASSERT_TRUE(FrameLayer_renderFrame(FrameLayer_getRootLayer()));
  EXPECT_EQ(recorder_.ticks, 1);
  Motion_setDevice(nullptr);
  ASSERT_TRUE(FrameLayer_renderFrame(FrameLayer_getRootLayer()));
  EXPECT_EQ(recorder_.ticks, 1) << "no device, no step";
  Motion_setDevice(&device_);
  Direct3D_release();
}

}  // namespace
