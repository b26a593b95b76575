// A character's layer on the real scene root: its dress's own document shown in place of its
// pictures, its own filter on its picture (else the system's character filter), the layer
// property setter storing what the char tag stores for the same attribute, and the params the
// image and character sources hand their pictures, blank attributes included.
#include <gtest/gtest.h>

#include <string>

#include "adv/stage/chara.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "base/str_pool.h"
#include "common/log_capture.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "platform/format.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer_state.h"
#include "system/varne_system.h"

namespace {

constexpr const char* kPicture = "<svg width='100' height='200'><rect id='picture' width='100' height='200'/></svg>";

class CharaLayerTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    writeFile("data/picture/chara/hanako/day/smile.svg", kPicture);
    writeFile("data/picture/chara/taro/casual/smile.svg", kPicture);
  }
  void TearDown() override {
    VarneSystem_setCharFilter(u"");
    MessageSceneTest::TearDown();
  }
  static SceneLayer* layerOf(const char16_t* name) {
    FrameLayer* chara = Cutin2_find(u"chara");
    return LayerContainer_getLayer(chara, LayerContainer_findLayer(chara, name));
  }
  // The shown document of the character's picture.
  static XmlDocument* shownOf(const char16_t* name) {
    SceneLayer* layer = layerOf(name);
    return layer ? SVGLayer_getDocument(OL3D_documentLayer(layer->picture, 1)) : nullptr;
  }
  // The picture options the shown document loads its pictures with.
  static std::u16string suffixOf(const char16_t* name) {
    SceneLayer* layer = layerOf(name);
    FrameLayer* doc = layer ? OL3D_documentLayer(layer->picture, 1) : nullptr;
    auto* state = static_cast<SVGLayerState*>(FrameLayer_classData(doc, u"SVG"));
    return state ? StrPool_text(state->imageSuffix) : u"?";
  }
};

TEST_F(CharaLayerTest, ADressWithADocumentOfItsOwnShowsThatDocument) {
  writeFile("data/picture/chara/hanako/day.svg",
            "<svg width='100' height='200'><rect id='document' width='100' height='200'/>"
            "<image id='emote' width='100' height='200' xlink:href='day.psb'/></svg>");
  // A motion file and the expression's motion text, but no motion device: no model.
  writeFile("data/picture/chara/hanako/day.psb", "model");
  writeFile("data/picture/chara/hanako/smile.txt", "windSpeed,2\n");
  tag(u"<char src='hanako smile day' place='L'>");
  tag(u"<char src='taro smile casual' place='R'>");
  runFor(1000);
  XmlDocument* hanako = shownOf(u"hanako");
  ASSERT_NE(hanako, nullptr);
  EXPECT_NE(XmlDocument_findByUrl(hanako, u"#document"), nullptr) << "the dress's document";
  EXPECT_EQ(XmlDocument_findByUrl(hanako, u"#picture"), nullptr);
  EXPECT_EQ(OL3D_emoteModel(layerOf(u"hanako")->picture, 1), nullptr);
  XmlDocument* taro = shownOf(u"taro");
  ASSERT_NE(taro, nullptr);
  EXPECT_NE(XmlDocument_findByUrl(taro, u"#picture"), nullptr) << "a dress without one shows its picture";
}

TEST_F(CharaLayerTest, ACharactersOwnFilterReachesItsPictureElseTheSystemsCharacterFilter) {
  VarneSystem_setCharFilter(u"col #808080 50");
  struct Step {
    const char16_t* tag;
    const char16_t* stored;
    const char16_t* suffix;
  } steps[] = {
      {u"<char src='taro smile casual' filter='sepia'>", u"sepia", u"sepia"},
      {u"<char src='taro smile casual'>", u"sepia", u"sepia"},  // kept
      {u"<char src='taro smile casual' filter='none'>", u"", u"col #808080 50"},
  };
  for (const Step& step : steps) {
    tag(step.tag);
    runFor(1000);
    EXPECT_EQ(Chara_getFilter(Chara_findExisting(u"taro")), step.stored) << Text_ToUtf8(step.tag);
    EXPECT_EQ(suffixOf(u"taro"), step.suffix) << Text_ToUtf8(step.tag);
  }
}

// The param a source hands its picture is the tag text the loader writes, parsed: every
// attribute stands in it in its place, a blank wipe or filter as a blank value.
TEST_F(CharaLayerTest, TheParamsOfImageAndCharacterSourcesKeepTheirBlankAttributes) {
  writeFile("data/picture/bg/room.svg", kPicture);
  struct Case {
    const char16_t* tag;
    const char16_t* param;
  } cases[] = {
      {u"<layer parent='back' id='bg' src='room'>",
       u"<param src-type='image' src='room' wipe-src='' filter='' begin='0.000000' fliph='false' time='0.000000'>"},
      {u"<layer parent='back' id='bg' src='room' mask-src='m1' time='1'>",
       u"<param src-type='image' src='room' wipe-src='mask?src=m1' filter='' begin='0.000000' fliph='false' "
       u"time='1.000000'>"},
      {u"<char src='taro smile casual'>",  // a character's change takes its half second
       u"<param src-type='char' src='taro smile casual' filter='' wipe-src='' begin='0.000000' fliph='false' "
       u"time='0.500000' transition-style=''>"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    tag(c.tag);
    EXPECT_TRUE(log.contains(u"loadSrc : " + std::u16string(c.param) + u"\n")) << Text_ToUtf8(c.tag) << "\n"
                                                                                 << Text_ToUtf8(log.text());
  }
}

// Each attribute given by a char tag, or set through the layer's property setter, leaves the
// characters (records, shown list, emotion icons), the layer's position and its picture's
// filter the same.
TEST_F(CharaLayerTest, ThePropertySetterStoresWhatTheCharTagStores) {
  // A character with a look of its own to change from.
  const char16_t* base =
      u"<char src='hanako smile day' em-src='sweat' wb-textcolor='blue' msg-type='normal' msg-dir='v' "
      u"filter='col red' position='100 600 0'>";
  struct Case {
    const char16_t* name;
    const char16_t* value;
    bool changes;
  } cases[] = {
      {u"em-src", u"drop", true},         {u"em-src", u"none", true},         {u"em-pos", u"10 20", true},
      {u"em-type", u"fixed", true},       {u"em-type", u"odd", false},        {u"wb-pos", u"30 -40", true},
      {u"wb-name", u"Hana", true},        {u"wb-char", u"mini", true},        {u"wb-src", u"wb01l", true},
      {u"wb-textcolor", u"red", true},    {u"wb-textcolor", u"normal", true}, {u"wb-camera", u"1", true},
      {u"msg-type", u"balloon", true},    {u"msg-dir", u"horizontal", true},  {u"msg-dir", u"sideways", false},
      {u"filter", u"inv", true},          {u"filter", u"none", true},         {u"position", u"300 500 2", true},
  };
  struct State {
    std::string characters;
    float position[3];
    std::u16string filter;
    bool operator==(const State& o) const {
      return characters == o.characters && position[0] == o.position[0] && position[1] == o.position[1] &&
             position[2] == o.position[2] && filter == o.filter;
    }
  };
  auto run = [&](const Case* c, bool setter) {
    tag(u"<layerclear parent='chara'>");
    Emotion_hide(nullptr);
    Chara_clearAll();
    tag(base);
    if (c && setter) {
      SceneLayerLock lock;
      SceneLayer_setProperty(layerOf(u"hanako"), c->name, c->value);
    } else if (c) {
      tag(Fmt_String(u"<char src='hanako smile day' %s='%s'>", c->name, c->value).c_str());
    }
    runFor(1000);
    State s{savedBy(Chara_save), {}, suffixOf(u"hanako")};
    SceneLayer* layer = layerOf(u"hanako");
    for (int i = 0; i < 3; ++i) s.position[i] = layer ? layer->tracks[TRACK_POSITION].to[i] : -1;
    return s;
  };
  State before = run(nullptr, false);
  for (const Case& c : cases) {
    std::string what = Text_ToUtf8(c.name) + "='" + Text_ToUtf8(c.value) + "'";
    State byTag = run(&c, false), bySetter = run(&c, true);
    EXPECT_TRUE(byTag == bySetter) << what;
    EXPECT_EQ(!(byTag == before), c.changes) << what;
  }
}

}  // namespace
