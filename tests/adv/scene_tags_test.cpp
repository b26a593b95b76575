// The layer tags' timing on the real scene root: the "accel" table, the tween time under the
// skips and effect-skip settings, "layerwait" waiting out a camera tween, a cleared sound layer
// left silent when the sounds restart; the picture layer's ".tf" rows and its capture textures
// across a device reset; the choices' text expansion and the choice taken; the bulletin board
// with its layer, the window wanted over it, its opening, scrolling, expiry and saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "adv/message/board.h"
#include "adv/stage/layer_tags.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_window.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "anim/easing.h"
#include "common/sound_world.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "shell/clock.h"
#include "svg/svg_layer.h"
#include "shell/process.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// The caller owns the returned node and deletes it.
XmlNode* Parse(const std::u16string& text) { return TagParser_parse(text.c_str()); }

// An accel value found in the table wins over a transition given beside it, so '3' with easeInSine
// stays 0. The values -2, 0 and 'fast' are not in the table and leave the choice to the
// transition. With neither, or with a transition name that is not known, the curve is linear.
TEST(LayerTagTiming, AccelPicksItsCurveAndAnyOtherValueTheNamedTransition) {
  const struct {
    const char16_t* tag;
    int easing;
  } cases[] = {
      {u"<layer accel='1'>", 31},  {u"<layer accel='2'>", 33},  {u"<layer accel='3'>", 0},
      {u"<layer accel='4'>", 13},  {u"<layer accel='-1'>", 32}, {u"<layer accel='-3'>", 1},
      {u"<layer accel='-4'>", 4},  {u"<layer accel='3' transition='easeInSine'>", 0},
      {u"<layer accel='-2' transition='easeOutBounce'>", Easing_byName(u"easeOutBounce")},
      {u"<layer accel='0' transition='easeInBack'>", Easing_byName(u"easeInBack")},
      {u"<layer accel='fast' transition='easeInBack'>", Easing_byName(u"easeInBack")},
      {u"<layer>", EASING_LINEAR},  {u"<layer transition='no such curve'>", EASING_LINEAR},
  };
  for (const auto& c : cases) {
    XmlNode* node = Parse(c.tag);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Layer_easingFromTag(node), c.easing) << Text_ToUtf8(c.tag);
    XmlNode_delete(node);
  }
}

// Adds a small red picture to the message scene for the tags to load, and drops the board and the
// choices after each test.
class SceneTagsTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    writeFile("data/image/a.svg", "<svg width='10' height='10'><rect width='10' height='10' fill='red'/></svg>");
  }
  void TearDown() override {
    // The board and the choices are dropped before the base fixture takes its own part down.
    BBS_resetForTests();
    Select_resetForTests();
    MessageSceneTest::TearDown();
  }
};

// Each row sets all four switches, so no row depends on the one before. The character setting cuts
// only the 'char' type and the CG setting cuts type 'none' but not 'char'. A plain layer keeps its
// time under the character setting. A negative time counts as 0, and "500ms" is read as half a
// second.
TEST_F(SceneTagsTest, TheTweenTimeIsCutToNothingUnderEverySkip) {
  const struct {
    const char16_t* tag;
    bool skipping, effectSkip, charaSetting, cgSetting;
    float seconds;
  } cases[] = {
      {u"<layer time='1.5'>", false, false, false, false, 1.5f},
      {u"<layer time='1.5'>", true, false, false, false, 0},
      {u"<layer time='1.5'>", false, true, false, false, 0},
      {u"<layer time='1.5' type='char'>", false, false, true, false, 0},
      {u"<layer time='1.5' type='char'>", false, false, false, true, 1.5f},
      {u"<layer time='1.5'>", false, false, true, false, 1.5f},
      {u"<layer time='1.5' type='none'>", false, false, false, true, 0},
      {u"<layer time='-2'>", false, false, false, false, 0},
      {u"<layer time='500ms'>", false, false, false, false, 0.5f},
  };
  for (const auto& c : cases) {
    // A start time of 0 means that no skip is running.
    skipFrom(c.skipping ? clock->now() : 0);
    VarneSystem_setEffectSkip(c.effectSkip ? 1 : 0);
    Config_setCharaEffectSkip(c.charaSetting);
    Config_setCGEffectSkip(c.cgSetting);
    XmlNode* node = Parse(c.tag);
    EXPECT_FLOAT_EQ(Layer_timeFromTag(node), c.seconds)
        << Text_ToUtf8(c.tag) << " skipping " << c.skipping << " effect skip " << c.effectSkip;
    XmlNode_delete(node);
  }
  // These switches are global and would otherwise cut the tweens of later tests.
  skipFrom(0);
  VarneSystem_setEffectSkip(0);
  Config_setCharaEffectSkip(false);
  Config_setCGEffectSkip(false);
}

TEST_F(SceneTagsTest, LayerwaitWithoutAnIdWaitsOutTheCameraTween) {
  tag(u"<layer parent='back' id='a' src='data/image/a.svg'>");
  // Only the camera has a tween here: the layer was shown without a time, so any waiting measured
  // below is due to the camera.
  tag(u"<layercamera zoom='2' time='1.2'>");
  uint32_t before = GameTimer_now();
  tag(u"<layerwait parent='back'>");
  uint32_t waited = GameTimer_now() - before;
  EXPECT_GE(waited, 1200u);
  // The upper bound leaves room for the wait ending on a frame boundary, but not for a second
  // wait.
  EXPECT_LT(waited, 1300u);
  before = GameTimer_now();
  // By now the camera tween is over, and an unknown id must not make the script wait for something
  // that can't finish.
  tag(u"<layerwait parent='back' id='nobody'>");
  EXPECT_EQ(GameTimer_now() - before, 0u) << "a layer that does not exist is not waited for";
}

// Two sound layers are made and only one is cleared, so the restart has both a layer to leave
// alone and a layer to keep playing.
TEST_F(SceneTagsTest, AClearedSoundLayerStaysSilentWhenTheSoundsRestart) {
  SoundWorld sounds(dir_, clock.get());
  sounds.ogg("data/se/02.ogg", 2000);
  sounds.ogg("data/se/03.ogg", 2000);
  tag(u"<layer parent='back' id='breeze' se-src='02'>");
  tag(u"<layer parent='back' id='rain' se-src='03'>");
  FrameLayer* back = Cutin2_find(u"back");
  SceneLayer* breeze = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"breeze"));
  SceneLayer* rain = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"rain"));
  ASSERT_TRUE(breeze && rain);
  ASSERT_NE(breeze->sound, nullptr);
  // With a time the clear is a fade: the layer stays in its container until the fade ends, but its
  // sound pointer is null at once. That leaves a listed layer without a sound, which the restart
  // must not take for one to be played again.
  tag(u"<layerclear parent='back' id='breeze' time='0.5'>");
  ASSERT_EQ(LayerContainer_count(back), 2) << "the fading layer stays listed";
  EXPECT_EQ(breeze->sound, nullptr);
  LayerContainer_restartSounds(back);
  EXPECT_EQ(breeze->sound, nullptr) << "a layer being cleared is not played again";
  EXPECT_NE(rain->sound, nullptr);
  tag(u"<layerclear parent='back'>");  // the sounds go before the sound world
}

// A ".tf" file lies beside the picture under the same base name, with one "aspect,transform" row
// per line. Aspect mode 0 picks the 16:9 row and mode 3 the 4:3 row. A file without the wanted
// row, or no file at all, leaves the picture alone and gives false.
TEST_F(SceneTagsTest, ATransformFileGivesThePictureTheRowOfTheAspect) {
  writeFile("data/image/t.svg", "<svg width='40' height='30'><image id='image' width='40' height='30'/></svg>");
  writeFile("data/image/t.tf", "16:9,translate(5 6)\r\n4:3,scale(2)\r\n");
  writeFile("data/image/u.svg", "<svg width='40' height='30'><image id='image' width='40' height='30'/></svg>");
  writeFile("data/image/u.tf", "4:3,scale(3)\r\n");
  const struct {
    const char16_t* picture;
    int aspect;
    const char16_t* transform;  // null: left alone
  } cases[] = {
      {u"data/image/t.svg", 0, u"translate(5 6)"},
      {u"data/image/t.svg", 3, u"scale(2)"},
      {u"data/image/u.svg", 0, nullptr},
      {u"data/image/u.svg", 3, u"scale(3)"},
      {u"data/image/a.svg", 3, nullptr},
  };
  for (const auto& c : cases) {
    CfgIni_setAspectMode(c.aspect);
    XmlDocument* doc = XmlDocument_open(c.picture);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Item_applyTransform(doc, c.picture), c.transform != nullptr) << Text_ToUtf8(c.picture) << c.aspect;
    // The picture a.svg has no element with this id, so the pointer may be null and the transform
    // then counts as empty.
    XmlNode* image = XmlDocument_findByUrl(doc, u"#image");
    std::u16string transform = image ? XmlNode_getAttr(image, u"transform") : u"";
    EXPECT_EQ(transform, c.transform ? c.transform : u"") << Text_ToUtf8(c.picture) << c.aspect;
    XmlDocument_free(doc);
  }
  // The aspect mode is global, so it is put back to 0 for the tests that follow.
  CfgIni_setAspectMode(0);
}

TEST_F(SceneTagsTest, APictureLayerShowsAtOnceOrChangesOverItsTime) {
  tag(u"<layer parent='back' id='a' src='data/image/a.svg'>");
  FrameLayer* back = Cutin2_find(u"back");
  SceneLayer* a = LayerContainer_getLayer(back, 0);
  ASSERT_TRUE(a && a->picture);
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_IDLE);
  // The source is the same as before; it is naming a source with a time that starts a change, not
  // the difference between the pictures.
  tag(u"<layer parent='back' id='a' src='data/image/a.svg' time='1' wipe-src='type1?count=4'>");
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_CHANGING);
  runFor(500);
  // 500 ms of a one-second change is half way; the tolerance allows for a few frames.
  EXPECT_NEAR(OL3D_getProgress(a->picture), 0.5f, 0.05f);
  tag(u"<layer parent='back' id='a' src='data/image/a.svg' time='1'>");
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_CHANGING) << "a new source ends the running change and starts its own";
  // Progress back near 0 tells a fresh change from the old one, which stood at about 0.5 just
  // before.
  EXPECT_NEAR(OL3D_getProgress(a->picture), 0.0f, 0.02f);
  // A little over the second that the change takes, so it has ended and the layer is idle with its
  // picture kept.
  runFor(1100);
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_IDLE);
  EXPECT_TRUE(OL3D_hasContent(a->picture));
}

// A cross-fade composes through the capture textures; a device reset drops them and the next
// cross-fade makes them again.
TEST_F(SceneTagsTest, ADeviceResetDropsTheCaptureTexturesAndTheFadeRemakesThem) {
  // Drawing needs a real device, then the resource types and the cameras; the end of the test
  // takes things down with the device last.
  ASSERT_TRUE(startDevice(320, 200));
  ResourceTypes_setup();
  FrameLayer_setupCameras();
  // Starting without capture textures makes sure that those found later were made by this test's
  // cross-fade.
  OL3D_releaseRenderTargets();
  tag(u"<layer parent='back' id='a' src='data/image/a.svg'>");
  // The second tag starts a two-second cross-fade over the picture already shown, so the frame
  // rendered next is drawn in the middle of it.
  tag(u"<layer parent='back' id='a' src='data/image/a.svg' time='2'>");
  ASSERT_TRUE(FrameLayer_renderFrame(FrameLayer_getRootLayer()));
  EXPECT_TRUE(OL3D_hasRenderTargets());
  Direct3D_handleDeviceReset();
  EXPECT_FALSE(OL3D_hasRenderTargets()) << "dropped with the device";
  tag(u"<layer parent='back' id='a' src='data/image/a.svg' time='2'>");
  // No frame is rendered between the tag and this check, so it is the tag that makes the textures
  // and not the drawing.
  EXPECT_TRUE(OL3D_hasRenderTargets()) << "made again by the next cross-fade";
  ASSERT_TRUE(FrameLayer_renderFrame(FrameLayer_getRootLayer()));
  // The layers go first, then the textures, the resources and the device, so nothing is released
  // after what it was made from.
  tag(u"<layerclear parent='back'>");
  OL3D_releaseRenderTargets();
  ResMan_shutdown();
  Direct3D_release();
}

TEST_F(SceneTagsTest, FliphAloneRebuildsThePictureMirroredAndTheSameFlagRebuildsNothing) {
  // A scenario picture by its name, found in the background folder.
  writeFile("data/picture/bg/flip.svg", "<svg width='10' height='10'><rect width='10' height='10' fill='red'/></svg>");
  tag(u"<layer parent='back' id='a' src='flip'>");
  SceneLayer* a = LayerContainer_getLayer(Cutin2_find(u"back"), 0);
  ASSERT_TRUE(a && a->picture);
  // The document pointer serves as the mark of a rebuild: a new picture has another document.
  XmlDocument* shown = SVGLayer_getDocument(OL3D_documentLayer(a->picture, 1));
  ASSERT_NE(shown, nullptr);
  // Without a src the layer has to rebuild from the source it remembers.
  tag(u"<layer parent='back' id='a' fliph='true'>");
  FrameLayer* doc = OL3D_documentLayer(a->picture, 1);
  EXPECT_NE(SVGLayer_getDocument(doc), shown) << "rebuilt";
  // Mirroring is x' = 10 - x for this picture of width 10: the left edge 0 goes to 10 and the
  // right edge 10 to 0, so the picture stays in its place.
  EXPECT_FLOAT_EQ(doc->matrix._11, -1) << "mirrored";
  EXPECT_FLOAT_EQ(doc->matrix._41, 10) << "about the picture's width";
  shown = SVGLayer_getDocument(doc);
  // The flag is read in any case, so 'TRUE' equals the 'true' already set and the document must be
  // the same object.
  tag(u"<layer parent='back' id='a' fliph='TRUE'>");
  EXPECT_EQ(SVGLayer_getDocument(OL3D_documentLayer(a->picture, 1)), shown) << "the same flag rebuilds nothing";
}

// An effect source makes a layer of the class "effect_" + its name under the item's document
// layer, with the query as its parameters, started and shown.
TEST_F(SceneTagsTest, AnEffectSourceMakesItsClassWithTheQueryAsParameters) {
  // Static because the callback below captures nothing; both are cleared first so that a repeated
  // run starts afresh.
  static std::u16string speed;
  static int started = 0;
  speed.clear();
  started = 0;
  FrameLayerClass cls{};
  // The size of the literal includes its terminator, so the name is copied whole and ends
  // properly.
  std::memcpy(cls.name, u"effect_testpetals", sizeof(u"effect_testpetals"));
  // Command 1124 brings the parameters as a node, from which the speed is copied while the call
  // lasts; 1125 is counted as the start.
  cls.onCommand = [](FrameLayer*, int command, WPARAM, LPARAM lparam) -> intptr_t {
    if (command == 1124) speed = XmlNode_getAttr(reinterpret_cast<const XmlNode*>(lparam), u"speed");
    if (command == 1125) started++;
    return 0;
  };
  FrameLayer_registerClass(&cls);
  // The part before the question mark names the class and the part after it becomes attributes of
  // the parameter node.
  tag(u"<layer parent='back' id='petals' script-src='testpetals?speed=2'>");
  SceneLayer* petals = LayerContainer_getLayer(Cutin2_find(u"back"), 0);
  ASSERT_TRUE(petals && petals->picture);
  FrameLayer* effect = OL3D_effectLayer(petals->picture, 1);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(std::u16string(effect->cls->name), u"effect_testpetals");
  EXPECT_EQ(speed, u"2");
  // Exactly one start: a second one for the same tag would show here.
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(effect->flags & FL_VISIBLE);
}

TEST_F(SceneTagsTest, TwoTagsForOneSoundKeepOnePlayingSound) {
  SoundWorld sounds(dir_, clock.get());
  sounds.ogg("data/se/02.ogg", 2000);
  tag(u"<layer parent='back' id='breeze' se-src='02' volume='1'>");
  SceneLayer* breeze = LayerContainer_getLayer(Cutin2_find(u"back"), 0);
  ASSERT_TRUE(breeze && breeze->sound);
  // The same pointer afterwards means that the resource was kept; a replaced sound would be
  // another resource.
  Resource* playing = breeze->sound;
  tag(u"<layer parent='back' id='breeze' se-src='02' volume='0.3' time='0.5'>");
  EXPECT_EQ(breeze->sound, playing) << "the same sound fades to the new volume";
  // The layer holds the new volume as its target right after the tag, without the test running the
  // half second of the fade.
  EXPECT_FLOAT_EQ(breeze->volume, 0.3f);
  tag(u"<layerclear parent='back'>");  // the sounds go before the sound world
}

// Without waiting the choices show while the script runs on, and taking one leaves the script's
// result alone; waiting, the script awaits the choice and gets its id.
TEST_F(SceneTagsTest, ChoicesWithoutWaitingLeaveTheScriptAndItsResultAlone) {
  writeFile("data/screen/select/select.svg",
            "<svg width='200' height='40'><rect id='plate' width='200' height='40'/>"
            "<ui:button id='button' width='200' height='40'/><ui:richtext id='text' width='200' height='40'/></svg>");
  // A value that is none of the choice ids, so any result written by taking a choice would show.
  VarneSystem_setResult(77);
  // The script's status before the choices open is the yardstick for both halves of the test.
  uint32_t running = status();
  Select_add(5, u"tea");
  Select_add(6, u"coffee");
  // The argument 1 shows the choices without waiting; the 0 used further down makes the script
  // wait.
  Select_begin(1);
  ASSERT_TRUE(Select_isActive());
  ASSERT_NE(Select_window(), nullptr);
  EXPECT_EQ(status(), running) << "the script was not suspended";
  // Command 201 clicks the second choice, index 1, which is why the waiting half ends with 6, the
  // id of coffee.
  ChoiceWindow_onCommand(201, 0);
  // The choice is taken only after the window has faded out, and 700 ms covers that.
  runFor(700);
  EXPECT_FALSE(Select_isActive());
  // The result is still 77, although the same click gives 6 when the script waits.
  EXPECT_EQ(System_GetResult(), 77);

  Select_add(5, u"tea");
  Select_add(6, u"coffee");
  Select_begin(0);
  EXPECT_NE(status(), running) << "the script awaits the choice";
  ChoiceWindow_onCommand(201, 0);
  runFor(700);
  EXPECT_FALSE(Select_isActive());
  EXPECT_EQ(System_GetResult(), 6);
}

// Once a choice is clicked its window fades out before the choice is taken: a cursor key
// pressed meanwhile moves nothing, and the clicked choice is the one taken.
TEST_F(SceneTagsTest, ACursorKeyDuringTheFadeOutKeepsTheClickedChoice) {
  writeFile("data/screen/select/select.svg",
            "<svg width='200' height='40'><rect id='plate' width='200' height='40'/>"
            "<ui:button id='button' width='200' height='40'/><ui:richtext id='text' width='200' height='40'/></svg>");
  // The clicked choice is the middle one of three, so a step in either direction would land on
  // another entry and be noticed, in the cursor as well as in the result.
  for (int direction : {1, -1}) {
    Select_add(5, u"tea");
    Select_add(6, u"coffee");
    Select_add(7, u"milk");
    Select_begin(0);
    ChoiceWindow_onCommand(201, 0);
    // The key comes right after the click, before any frame has run, and so falls within the fade.
    Select_moveCursor(direction);
    EXPECT_EQ(Select_getCursor(), 1) << direction;
    runFor(700);
    EXPECT_FALSE(Select_isActive());
    EXPECT_EQ(System_GetResult(), 6) << direction;
  }
  // A new list moves its cursor again.
  Select_add(5, u"tea");
  Select_add(6, u"coffee");
  Select_begin(0);
  // On a new list the first step forward lands on index 0, which also shows that the hold from the
  // earlier click does not carry over.
  Select_moveCursor(1);
  EXPECT_EQ(Select_getCursor(), 0);
  Select_clear();
}

// A dollar sign with a number stands for that slot's name and a bare one for slot 0, so "$3 and $"
// gives "Three and Zero". The number is read whole: $99 is slot 99, which gives nothing, and not
// slot 9 followed by a 9. Text that is not in tag form keeps its dollar signs. Without a src the
// choice uses "select".
TEST_F(SceneTagsTest, ChoiceTextExpandsItsSlotsOnlyInTagForm) {
  System_setSlotName(0, u"Zero");
  System_setSlotName(1, u"Hanako");
  System_setSlotName(3, u"Three");
  const struct {
    const char16_t* given;
    const char16_t* text;
    const char16_t* src;
  } cases[] = {
      {u"<c text='Ask $1 more'>", u"Ask Hanako more", u"select"},
      {u"<c text='$3 and $' src='red'>", u"Three and Zero", u"red"},
      {u"<c text='$99'>", u"", u"select"},
      {u"<c text='$1$1'>", u"HanakoHanako", u"select"},
      {u"Plain $1", u"Plain $1", u"select"},
  };
  for (const auto& c : cases) {
    // The list is emptied for each case, so index 0 is the choice just added.
    Select_clear();
    Select_add(1, c.given);
    EXPECT_EQ(Select_getText(0), c.text) << Text_ToUtf8(c.given);
    EXPECT_EQ(Select_getSrc(0), c.src) << Text_ToUtf8(c.given);
  }
  // A name of 300 characters is longer than the 255 allowed for the whole text, so a single slot
  // is enough to reach the bound.
  std::u16string longName(300, u'x');
  System_setSlotName(2, longName.c_str());
  Select_clear();
  Select_add(1, u"<c text='$2'>");
  EXPECT_LE(Select_getText(0).size(), 255u) << "the expansion is bounded";
  Select_clear();
}

// ---- the bulletin board -------------------------------------------------------------------

class BoardTest : public SceneTagsTest {
protected:
  void SetUp() override {
    SceneTagsTest::SetUp();
    useDefaultFont();
    // The rect with the id 'bbs' gives the board its area, from which the scrolling is reckoned.
    writeFile("data/screen/messageframe/bbs.svg",
              "<svg width='1024' height='600'><rect id='bbs' x='100' y='50' width='400' height='1000' fill='none'/>"
              "<rect id='threadtitle_w' width='10' height='10'/><rect id='title' width='10' height='10'/>"
              "<rect id='top_u' width='10' height='10'/><rect id='top_d' width='10' height='10'/></svg>");
    writeFile("data/screen/messageframe/normal.svg", "<svg width='1024' height='600'/>");
  }
  FrameLayer* parent() { return Cutin2_getParent(); }
  // The board as the message window lays it out for a frame while the frame type is the board.
  void showBoard() {
    frame(FRAME_BOARD);
  }
  // The frame name is "normal" on each call, so between the board and another frame only the type
  // differs. The type, the name and the dirty mark are all set before the apply that acts on them.
  static void frame(int type) {
    VarneSystem_setFrameType(type);
    VarneSystem_setMessageFrame(u"normal");
    VarneSystem_markFrameDirty();
    VarneSystem_applyMessageFrame();
  }
};

TEST_F(BoardTest, TheMessageWindowMakesTheBoardForTheBoardFrameOnly) {
  frame(FRAME_NORMAL);
  EXPECT_FALSE(BBS_isActive());
  // A message without a board must be dropped silently, not kept for a board that appears later.
  BBS_addPostText(u"no board");
  EXPECT_EQ(BBS_postCount(), 0) << "without a board a message makes no post";
  showBoard();
  ASSERT_TRUE(BBS_isActive());
  // The board is checked both through its own state and as a layer under the parent, since the two
  // have to come and go together.
  EXPECT_NE(FrameLayer_GetItem(parent(), BBS_LAYER_ID), nullptr);
  frame(FRAME_NORMAL);
  EXPECT_FALSE(BBS_isActive()) << "another frame removes the board";
  EXPECT_EQ(FrameLayer_GetItem(parent(), BBS_LAYER_ID), nullptr);
}

// The window holds no text in board mode, yet it is wanted on screen there (unless the frame is
// hidden); with any other frame an empty window is not.
TEST_F(BoardTest, TheWindowIsWantedWithoutTextOnTheBoardOnly) {
  frame(FRAME_NORMAL);
  EXPECT_FALSE(VarneMessage_isVisible());
  showBoard();
  EXPECT_TRUE(VarneMessage_isVisible());
  // Being wanted is only a state; this call carries it over to the window, which then counts as
  // shown.
  MessageWindow_updateShown();
  EXPECT_TRUE(MessageWindow_isShown());
  // The hidden frame outweighs the board: the window is no longer wanted though the board is still
  // there.
  TextState_setFrameVisible(false);
  EXPECT_FALSE(VarneMessage_isVisible());
  TextState_setFrameVisible(true);
  frame(FRAME_NORMAL);
  EXPECT_FALSE(VarneMessage_isVisible());
}

TEST_F(BoardTest, TheFirstPostOpensTheBoardAndPostsScrollAndExpire) {
  showBoard();
  ASSERT_TRUE(BBS_isActive());
  EXPECT_FALSE(BBS_isOpened());
  uint32_t before = GameTimer_now();
  BBS_addPostText(u"first");
  EXPECT_TRUE(BBS_isOpened());
  // The waiting happens inside the call for the first post, so the timer shows it without any
  // frames run by the test.
  EXPECT_GE(GameTimer_now() - before, 2000u) << "two one-second waits around the opening";
  before = GameTimer_now();
  BBS_addPostText(u"second");
  EXPECT_LT(GameTimer_now() - before, 100u) << "later posts do not wait";
  ASSERT_EQ(BBS_postCount(), 2);
  EXPECT_EQ(BBS_scroll(), 0);
  // Both posts are one line long and equally high, so half the total is the height of one.
  int first = BBS_total() / 2;
  while (BBS_total() <= 1000 + 2 * first) BBS_addPostText(u"more");
  // With posts 100 high, for example, the loop stops at a total of 1300, which is 300 more than
  // the board holds, so the scroll is 300. The loop's limit makes sure that more than two posts'
  // height has to go.
  EXPECT_EQ(BBS_scroll(), BBS_total() - 1000) << "the newest post's bottom meets the board's";
  int posts = BBS_postCount();
  runFor(600);
  // In that example 300 / 100 = 3 of the 13 posts are dropped. The division rounds down, so a post
  // still partly in view stays. The drop comes only once the scroll has run, which the 600 ms
  // allow for.
  EXPECT_EQ(BBS_postCount(), posts - BBS_scroll() / first) << "posts above the board are dropped after the scroll";
  EXPECT_GT(BBS_postCount(), 0);
}

TEST_F(BoardTest, ASavedBoardComesBackOpenedWithItsPostsInPlace) {
  showBoard();
  for (const char16_t* text : {u"one", u"two", u"three"}) BBS_addPostText(text);
  // The posts come to rest before the save, so the y read below is a final place and not one in
  // the middle of a movement.
  runFor(1100);
  std::string bytes = savedBy([](StreamIO* s) { VarneMessage_save(s); });
  int total = BBS_total();
  FrameLayer* third = BBS_postLayer(2);
  ASSERT_NE(third, nullptr);
  float y = LayerAnim_get(LayerAnim_props(third), u"y");

  // The normal frame removes the board. After that only the type is set to the board, without
  // applying a frame, so the board found after the load was made by the load.
  frame(FRAME_NORMAL);
  ASSERT_FALSE(BBS_isActive());
  VarneSystem_setFrameType(FRAME_BOARD);
  StreamIO* in = memoryStream(bytes);
  ASSERT_EQ(VarneMessage_load(in), 1);
  StreamIO_Close(in);
  ASSERT_TRUE(BBS_isActive());
  // A restored board counts as opened, so the next post does not go through the opening waits
  // again.
  EXPECT_TRUE(BBS_isOpened());
  ASSERT_EQ(BBS_postCount(), 3);
  EXPECT_EQ(BBS_total(), total);
  FrameLayer* restored = BBS_postLayer(2);
  ASSERT_NE(restored, nullptr);
  // Read straight after the load with no frames run, so the post has to stand at its final place
  // and full alpha already.
  EXPECT_FLOAT_EQ(LayerAnim_get(LayerAnim_props(restored), u"y"), y) << "without animation, in place";
  EXPECT_FLOAT_EQ(LayerAnim_get(LayerAnim_props(restored), u"alpha"), 1);

  // Two records cut off at different points, 3 and 20 bytes before the end, so the reader runs out
  // of data at different places.
  const std::string damaged[] = {bytes.substr(0, bytes.size() - 3), bytes.substr(0, bytes.size() - 20)};
  for (const std::string& d : damaged) {
    StreamIO* s = memoryStream(d);
    // The result 0 reports the failure, and the three posts from the good load have to outlast
    // both attempts.
    EXPECT_EQ(VarneMessage_load(s), 0);
    StreamIO_Close(s);
  }
  EXPECT_EQ(BBS_postCount(), 3) << "a damaged record changes nothing";
}

}  // namespace
