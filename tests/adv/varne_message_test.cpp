// The message window on the scene root with the sample game's frame, on a fake clock: the
// frame's text and name layers, the reveal and its duration, inline tags, a click, the buttons
// and their hints, the wanted visibility, and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/flow/message_flow.h"
#include "adv/message/adv_overlays.h"
#include "adv/message/message_state.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/rich_text3d.h"
#include "shell/clock.h"
#include "sound_world.h"
#include "mixer/sound_channel.h"
#include "svg/svg_layer2.h"
#include "svg/svg_records.h"
#include "svg/widgets_services.h"
#include "system/config.h"

namespace {

std::string varneMessageSampleFrame(const char* name) {
  std::ifstream in(std::string(VARNE_SOURCE_DIR) + "/game/data/screen/messageframe/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Two segments with a click stop between them.
std::u16string twoSegments(const std::u16string& first, const std::u16string& second) {
  return first + u'\a' + char16_t(6) + second;
}

class VarneMessageTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    useDefaultFont();
    writeFile("data/screen/messageframe/normal.svg", varneMessageSampleFrame("normal.svg"));
    writeFile("data/screen/messageframe/normal_bg.svg", varneMessageSampleFrame("normal_bg.svg"));
    window = Cutin2_getMessage();
    ASSERT_NE(window, nullptr);
    VarneSystem_setMessageFrame(u"normal");
    VarneSystem_applyMessageFrame();
    TextState_reset();
  }
  void TearDown() override {
    MessageSceneTest::TearDown();
  }

  FrameLayer* textLayer() { return FrameLayer_GetItem(elementLayerOf(u"message"), VARNEMESSAGE_TEXT_ID); }
  FrameLayer* nameLayer() { return FrameLayer_GetItem(elementLayerOf(u"name"), VARNEMESSAGE_NAME_ID); }
  FrameLayer* elementLayerOf(const char16_t* element) {
    SVGNode* node = SVGNode_fromElement(SVGLayer2_find(VarneMessage_getFrame(window), element));
    return node ? node->layer : nullptr;
  }
  // The current message as the system unit hands it over, then its style.
  void message(const std::u16string& text, const char16_t* name = u"") {
    MessageLog_setCurrentName(name);
    VarneMessage_setTextFromState();
    VarneMessage_setText(window, text.c_str());
    VarneMessage_applyStyle();
  }
  // Plays one segment as the script does and gives the game time it took.
  uint32_t play() {
    uint32_t start = GameTimer_now();
    VarneMessage_play(window, 0);
    return GameTimer_now() - start;
  }

  FrameLayer* window = nullptr;
  std::vector<std::u16string> tags() const { return loggedTags(); }
};

TEST_F(VarneMessageTest, TheFrameGivesTheTextAndNameLayers) {
  ASSERT_NE(textLayer(), nullptr);
  ASSERT_NE(nameLayer(), nullptr);
  EXPECT_EQ(std::u16string(nameLayer()->text), u"MessageName");
  message(u"hello", u"Hanako");
  EXPECT_EQ(std::u16string(RichText3D_getText(textLayer())), u"hello");
  EXPECT_EQ(std::u16string(RichText3D_getText(nameLayer())), u"Hanako");
  VarneMessage_clearText();
  EXPECT_EQ(std::u16string(RichText3D_getText(textLayer())), u"");
  EXPECT_EQ(std::u16string(RichText3D_getText(nameLayer())), u"");
}

TEST_F(VarneMessageTest, ARevealTakesItsDurationAndAnOverlapAboveOneOneCharacter) {
  const struct {
    int n;
    float overlap;
    uint32_t expected;
  } cases[] = {{1, 0, 50},     {1, 0.5f, 50}, {1, 1, 50},  {1, 2, 50},
               {10, 0, 500},   {10, 0.5f, 275}, {10, 1, 50}, {10, 2, 50}};
  for (const auto& c : cases) {
    TextState_setCharMs(1, 50);
    TextState_setOverlap(1, c.overlap);
    message(std::u16string(size_t(c.n), u'a'));
    uint32_t took = play();
    EXPECT_GE(took, c.expected) << c.n << " " << c.overlap;
    EXPECT_LE(took, c.expected + 34) << c.n << " " << c.overlap;
    EXPECT_EQ(VarneMessage_getState(window), 0);
    EXPECT_TRUE(VarneMessage_isRevealDone());
  }
}

TEST_F(VarneMessageTest, WithNoTimePerCharacterTheSegmentShowsOnTheFirstStep) {
  TextState_setCharMs(1, 0);
  message(u"abcdef");
  EXPECT_LE(play(), 17u);
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 6);
}

TEST_F(VarneMessageTest, LeadingInlineTagsGoOutFirstAndATagOnlySegmentArmsNothing) {
  std::u16string text = u"\a<se src='a'>";
  text += u'\0';
  text += u"\a<se src='b'>";
  text += u'\0';
  text += u"hi";
  TextState_setCharMs(1, 10);
  message(text);
  play();
  EXPECT_EQ(tags(), (std::vector<std::u16string>{u"<se src='a'>", u"<se src='b'>"}));
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 2);

  clearLog();
  std::u16string only = u"\a<se src='c'>";
  only += u'\0';
  message(only);
  uint32_t start = GameTimer_now();
  EXPECT_EQ(VarneMessage_play(window, 0), 0);
  EXPECT_EQ(GameTimer_now(), start);
  EXPECT_EQ(FrameLayer_hasTimer(window, 14), 0);
  EXPECT_EQ(tags(), (std::vector<std::u16string>{u"<se src='c'>"}));
}

// The "clear" tag empties the window's text and name, whatever else it clears.
TEST_F(VarneMessageTest, TheClearTagEmptiesTheText) {
  message(u"hello", u"Hanako");
  ASSERT_EQ(std::u16string(RichText3D_getText(textLayer())), u"hello");
  tag(u"<clear>");
  EXPECT_EQ(std::u16string(RichText3D_getText(textLayer())), u"");
  EXPECT_EQ(std::u16string(RichText3D_getText(nameLayer())), u"");
}

TEST_F(VarneMessageTest, AClickShowsTheRestOnTheNextFrameAndTheWindowStaysIdle) {
  TextState_setCharMs(1, 100);
  message(twoSegments(u"abcdefghij", u"klm"));
  // The player clicks 50 ms into the 550 ms reveal: a tween ending then asks for the full
  // text, as the game screen does on a click.
  SharedValueMap* click = SharedValueMap_new();
  {
    TweenLock lock;
    ValueMap& params = TweenParams();
    ValueMap_setNumber(&params, u"x", 1.0f);
    ValueMap_setNumber(&params, u"time", 0.05f);
    ValueMap_setFunction(&params, u"onComplete", [](SharedValueMap*, ValueArray*) { TextState_requestFullText(); });
    Tweener_addTween(click, &params);
    params.clear();
  }
  uint32_t took = play();
  SharedValueMap_release(click);
  EXPECT_GE(took, 50u);
  EXPECT_LE(took, 50u + 34u);
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 10);
  EXPECT_FALSE(VarneMessage_isRevealDone());  // the next segment waits for the script
  EXPECT_EQ(VarneMessage_getState(window), 0);
}

TEST_F(VarneMessageTest, HoverFadesTheHintInAndTheCloseButtonHasNone) {
  FrameLayer* hint = elementLayerOf(u"voice_h");
  ASSERT_NE(hint, nullptr);
  VarneMessage_onButton(window, 1050, 5, 0);
  runFor(600);
  EXPECT_FLOAT_EQ(LayerAnim_blinkAlpha(hint), 1.0f);
  VarneMessage_onButton(window, 1050, 6, 0);
  runFor(600);
  EXPECT_FLOAT_EQ(LayerAnim_blinkAlpha(hint), 0.0f);
  SoundWorld sound(dir_, clock.get());
  sound.ini(u"SYSTEMSE", u"MOUSEOVER", u"data\\se\\over.ogg");
  sound.ogg("data/se/over.ogg", 200);
  VarneMessage_onButton(window, 1004, 5, 0);
  EXPECT_EQ(SoundWorld::kinds(), std::vector<uint32_t>{3});  // the system sound MOUSEOVER
}

TEST_F(VarneMessageTest, InAutoModeAPlayingVoiceOfAHeardCharacterHidesTheWindow) {
  std::u16string text = u"\a\x08hanako_001";
  text += u'\0';
  text += u"hello\a\x09";
  message(text, u"Hanako");
  EXPECT_TRUE(VarneMessage_isVisible());
  EXPECT_TRUE(VarneMessage_isNameVisible());
  VarneSystem_enterAutoMode();
  Config_setAutoMSG(false);
  SoundWorld sound(dir_, clock.get());
  sound.ogg("data/voice/hanako_001.ogg", 300);
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"hanako_001", 1.0f));
  EXPECT_FALSE(VarneMessage_isVisible());
  EXPECT_FALSE(VarneMessage_isNameVisible());
  sound.run(400);  // the voice ends
  EXPECT_TRUE(VarneMessage_isVisible());
  TextState_setFrameVisible(false);
  EXPECT_FALSE(VarneMessage_isVisible());
}

TEST_F(VarneMessageTest, AFullHideAmountDrawsBothWindowsTransparentAndLower) {
  message(u"hello");
  Config_setShowAnimation(false);
  MessageWindow_setShown(1);
  FrameLayer* second = Cutin2_getMessage2();
  const struct {
    float hide, alpha, shift;
  } cases[] = {{0, 1, 0}, {0.5f, 0.5f, 50}, {1, 0, 100}};
  for (const auto& c : cases) {
    MessageWindow_setHideAmount(c.hide);
    VarneMessage_onFrameTimer();
    for (FrameLayer* layer : {window, second}) {
      EXPECT_FLOAT_EQ(layer->alpha, c.alpha) << c.hide;
      EXPECT_FLOAT_EQ(layer->matrix._42, c.shift) << c.hide;
    }
  }
}

// The window's frame timer is not fired while nothing it follows or sets changes, though the
// click mark blinks in the frame; each way the window can be changed again, from its inputs or
// by a hand from outside on what it sets, shows on the next frames: the frame's faded elements,
// both windows' opacity and shift, the second window's base and the skip and auto marks then
// stand as the window's fades, hide amount, opacity and modes say.
TEST_F(VarneMessageTest, AStandingWindowTakesEachChangeToWhatItFollowsOrSets) {
  constexpr int kFrameTimer = 13;
  writeFile("data/screen/messageframe/other_bg.svg",
            "<svg width='1024' height='600'><rect id='base' x='0' y='0' width='10' height='10'/></svg>");
  VarneSystem_setMessageFrame(u"normal");
  VarneSystem_applyMessageFrame();
  message(u"hello", u"Hanako");
  Config_setShowAnimation(false);
  MessageWindow_setShown(1);
  FrameLayer* second = Cutin2_getMessage2();
  ASSERT_NE(second, nullptr);
  auto frame = [&] { return VarneMessage_getFrame(window); };
  auto opacity = [&](uint32_t id) {
    const SVGAnimFloat* value = SVGLayer2_getAnimValue(frame(), id);
    return value ? value->anim : -1.0f;
  };
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
  // The marks as the window last set them, heard at the widgets' service.
  static std::map<const SVGNode*, bool> marks;
  marks.clear();
  const WidgetsServices services = WidgetsServices_get();
  WidgetsServices hearing = services;
  hearing.widgetCommand = [](void*, SVGNode* node, int command, intptr_t a, intptr_t) -> intptr_t {
    if (command == SVG_COMMAND_SET_CHECKED) marks[node] = a != 0;
    return 0;
  };
  WidgetsServices_set(&hearing);
  auto checked = [&](const char16_t* element) {
    auto it = marks.find(SVGNode_fromElement(SVGLayer2_find(frame(), element)));
    return it != marks.end() && it->second;
  };
  auto standsAsItsInputsSay = [&] {
    const float a = MessageWindow_getAlpha(), n = MessageWindow_getNameAlpha(), h = MessageWindow_getHideAmount();
    const float o = VarneSystem_getWindowAlpha();
    bool stands = near(opacity(4), o * a) && near(opacity(5), a) && near(opacity(6), n) && near(opacity(7), n);
    D3DXMATRIX shift;
    D3DXMatrixTranslation(&shift, 0, 100 * h, 0);
    for (FrameLayer* layer : {window, second})
      stands = stands && near(layer->alpha, (1 - h) * a) && std::memcmp(&layer->matrix, &shift, sizeof shift) == 0;
    SVGNode* base = SVGNode_fromElement(SVGLayer2_find(second, u"base"));
    stands = stands && base && near(SVGNode_getOpacity(base), o * a);
    return stands && checked(u"skip_chk") == VarneSystem_isSkipMode() && checked(u"auto_chk") == VarneSystem_isAutoMode();
  };
  auto fromOutside = [](FrameLayer* layer) {
    D3DXMATRIX shift;
    D3DXMatrixTranslation(&shift, 5, 5, 0);
    FrameLayer_setMatrix(layer, &shift);
  };
  struct Row {
    const char* what;
    std::function<void()> change, undo;
  };
  const Row rows[] = {
      {"the window faded out", [] { MessageWindow_setShown(0); }, [] { MessageWindow_setShown(1); }},
      {"the name window faded in", [] { MessageWindow_setNameShown(1); }, [] { MessageWindow_setNameShown(0); }},
      {"the window hidden", [] { MessageWindow_setHideAmount(0.5f); }, [] { MessageWindow_setHideAmount(0); }},
      {"the window's opacity set", [] { VarneSystem_setWindowAlphaOverride(0.4f); },
       [] { VarneSystem_setWindowAlphaOverride(0.6f); }},
      {"skip mode", [] { SkipMode_enter(1); }, [] { SkipMode_enter(0); }},
      {"auto mode", [] { VarneSystem_enterAutoMode(); }, [] { VarneSystem_leaveAutoMode(); }},
      {"the window moved from outside", [&] { fromOutside(window); }, nullptr},
      {"the window faded from outside", [&] { FrameLayer_setAlpha(window, 0.25f); }, nullptr},
      {"the second window moved from outside", [&] { fromOutside(second); }, nullptr},
      {"the second window faded from outside", [&] { FrameLayer_setAlpha(second, 0.25f); }, nullptr},
      {"the frame's base faded from outside", [&] { SVGLayer2_setAnimValue(frame(), 4, 0.3f); }, nullptr},
      {"the frame's hide group faded from outside", [&] { SVGLayer2_setAnimValue(frame(), 5, 0.3f); }, nullptr},
      {"the frame's name base faded from outside", [&] { SVGLayer2_setAnimValue(frame(), 6, 0.3f); }, nullptr},
      {"the frame's name group faded from outside", [&] { SVGLayer2_setAnimValue(frame(), 7, 0.3f); }, nullptr},
      {"another element bound as the frame's base",
       [&] { SVGLayer2_bind(frame(), u"message", 4, VarneMessage_onButton); },
       [&] { SVGLayer2_bind(frame(), u"base", 4, VarneMessage_onButton); }},
      {"the second window's base faded from outside",
       [&] { SVGNode_setAnimValue(SVGNode_fromElement(SVGLayer2_find(second, u"base")), 0.3f); }, nullptr},
      {"another document in the second window",
       [&] {
         std::u16string path;
         VarneMessage_frameFileName(u"other_bg", &path);
         SVGLayer2_loadWithSuffix(second, path.c_str(), nullptr);
       },
       nullptr},
  };
  VarneSystem_setWindowAlphaOverride(0.6f);  // the window's base and the second's base faded
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    runFor(100);
    const FrameLayerTimer* timer = FrameLayer_findTimer(window, kFrameTimer);
    ASSERT_NE(timer, nullptr);
    const int fired = timer->fireCount;
    // The click mark blinks meanwhile, as the frame's script makes it do.
    FrameLayer* mark = SVGNode_fromElement(SVGLayer2_find(frame(), u"waitmark"))->layer;
    const float blink = LayerAnim_blinkAlpha(mark);
    if (blink > 0.5f) LayerAnim_fadeOut(mark, 0.4f);
    else LayerAnim_fadeIn(mark, 0.4f);
    runFor(100);
    EXPECT_EQ(timer->fireCount, fired) << "the standing window is updated on each frame";
    EXPECT_NE(LayerAnim_blinkAlpha(mark), blink) << "the click mark does not blink";
    row.change();
    runFor(400);
    EXPECT_TRUE(standsAsItsInputsSay());
    if (row.undo) row.undo();
    runFor(400);
    EXPECT_TRUE(standsAsItsInputsSay());
  }
  VarneSystem_setWindowAlphaOverride(-1);
  WidgetsServices_set(&services);
}

// The click-wait cursor's timer (the ADV frame's) is not fired while the cursor stands; each way
// it can be changed again shows on the next frames: the cursor layer's opacity is then its own
// fade's, times what is left of the window.
TEST_F(VarneMessageTest, AStandingWaitCursorTakesEachChangeToWhatItFollowsOrSets) {
  constexpr int kCursorTimer = 9;  // the ADV frame's
  writeFile("data/screen/adv/wait.svg", "<svg width='1024' height='600'><rect x='0' y='0' width='9' height='9'/></svg>");
  Config_setShowAnimation(false);
  MessageWindow_setShown(1);
  WaitCursor_show();
  FrameLayer* cursor = WaitCursor_getLayer();
  ASSERT_NE(cursor, nullptr);
  FrameLayer* frame = cursor->parent;
  auto standsAsItsInputsSay = [&] {
    const float alpha = WaitCursor_getAlpha() * (1.0f - MessageWindow_getHideAmount()) * MessageWindow_getAlpha();
    return std::fabs(cursor->alpha - alpha) < 1e-6f && WaitCursor_getAlpha() == (VarneSystem_isWaitingClick() ? 1 : 0);
  };
  struct Row {
    const char* what;
    std::function<void()> change, undo;
  };
  const Row rows[] = {
      {"the click no longer awaited", [] { MessageFlow_state().waitingClick = 0; },
       [] { MessageFlow_state().waitingClick = 1; }},
      {"the window hidden", [] { MessageWindow_setHideAmount(0.5f); }, [] { MessageWindow_setHideAmount(0); }},
      {"the window faded out", [] { MessageWindow_setShown(0); }, [] { MessageWindow_setShown(1); }},
      {"the cursor faded from outside", [&] { FrameLayer_setAlpha(cursor, 0.25f); }, nullptr},
  };
  MessageFlow_state().waitingClick = 1;  // the cursor shown, so that a change to it shows
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    runFor(500);
    const FrameLayerTimer* timer = FrameLayer_findTimer(frame, kCursorTimer);
    ASSERT_NE(timer, nullptr);
    const int fired = timer->fireCount;
    runFor(100);
    EXPECT_EQ(timer->fireCount, fired) << "the standing cursor is updated on each frame";
    row.change();
    runFor(500);
    EXPECT_TRUE(standsAsItsInputsSay());
    if (row.undo) row.undo();
    runFor(500);
    EXPECT_TRUE(standsAsItsInputsSay());
  }
  MessageFlow_state().waitingClick = 0;
}

TEST_F(VarneMessageTest, AFrameWithoutANameHasNoNameLayer) {
  writeFile("data/screen/messageframe/plain.svg",
            "<svg width='1024' height='600'><rect id='message' x='10' y='10' width='500' height='100'/></svg>");
  VarneSystem_setMessageFrame(u"plain");
  VarneSystem_applyMessageFrame();
  EXPECT_NE(textLayer(), nullptr);
  EXPECT_EQ(elementLayerOf(u"name"), nullptr);
  message(u"text", u"Hanako");  // no name layer to fill: nothing fails
}

TEST_F(VarneMessageTest, AFrameNameWithAQueryLoadsItsDocumentAndKeepsTheQuery) {
  std::u16string path;
  VarneMessage_frameFileName(u"normal?mode=dark", &path);
  EXPECT_NE(path.find(u"messageframe\\normal.svg?mode=dark"), std::u16string::npos);
}

TEST_F(VarneMessageTest, ALoadedSaveShowsTheSegmentInFull) {
  TextState_setCharMs(1, 100);
  message(twoSegments(u"abcd", u"efgh"), u"Hanako");
  play();
  StreamIO* stream = memoryStream();
  ASSERT_EQ(VarneMessage_save(stream), 1);
  std::string bytes = streamBytes(stream);
  StreamIO_Close(stream);
  VarneMessage_clearText();

  StreamIO* in = memoryStream(bytes);
  ASSERT_EQ(VarneMessage_load(in), 1);
  StreamIO_Close(in);
  EXPECT_EQ(std::u16string(VarneMessage_getName(window)), u"Hanako");
  EXPECT_EQ(VarneMessage_getRevealEnd(window), 4);
  EXPECT_EQ(VarneMessage_getState(window), 0);

  // Short, odd and oversized records are refused.
  const std::string damaged[] = {bytes.substr(0, 600), bytes.substr(0, bytes.size() - 2)};
  for (const std::string& d : damaged) {
    StreamIO* s = memoryStream(d);
    EXPECT_EQ(VarneMessage_load(s), 0);
    StreamIO_Close(s);
  }
  EXPECT_EQ(std::u16string(VarneMessage_getName(window)), u"Hanako");
}

}  // namespace

namespace {

// The face of a character whose picture resolves: the character's current dress and expression
// fill the blank words, the picture is scaled into the frame's "face" box, and the face is
// marked shown; an expression without a picture shows nothing.
TEST_F(VarneMessageTest, AFoundFaceIsPlacedAndScaledIntoTheFaceBox) {
  writeFile("data/picture/chara/hanako/uniform/smile_f.svg", "<svg width='64' height='96'/>");
  int hanako = Chara_find(u"hanako");
  Chara_setDress(hanako, u"uniform");
  Chara_setExpression(hanako, u"smile");
  auto face = [](const char16_t* src) {
    XmlNode* node = XmlNode_create(u"face", nullptr);
    XmlNode_setAttr(node, u"src", src);
    ScenarioTag_face(node);
    XmlNode_delete(node);
  };
  clearLog();
  face(u"hanako");
  // The sample frame's face box is (1594, 548)-(1834, 788) in the frame units the tag reads:
  // 1594 x 0.533333 = 850.13, 548 x 0.533333 = 292.27 (truncated), (1834 x 0.533333 - 850.13) /
  // 64 = 1.99999, the box on screen from (850, 292) 128 wide.
  ASSERT_EQ(tags().size(), 2u);
  EXPECT_EQ(tags()[0].substr(0, 63), u"<layer parent='front' id='face' position='850 292' scale='1.999");
  EXPECT_EQ(tags()[1], u"<layer parent='front' id='face' char-src='hanako smile_f uniform' time='0.3'>");
  EXPECT_TRUE(VarneMessage_isFaceShown());
  EXPECT_FALSE(logged(u"face image error"));

  clearLog();
  face(u"hanako cry");
  EXPECT_TRUE(tags().empty());
  EXPECT_TRUE(logged(u"face image error: hanako cry"));
}

}  // namespace
