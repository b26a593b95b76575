// The scene objects on the real scene root (the game screen's): scenario layers in their
// containers (depth order, the saved form), the layer cameras and the splitter, and the choice
// list with its generated page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "adv/stage/layer_camera.h"
#include "base/array.h"
#include "adv/stage/tween3.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/splitter.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"

namespace {

// Adds to the message scene a small picture file and helpers that turn a container into comparable
// values: its saved form as a byte string, and its drawing order as a string of ids. Most tests
// drive the scene through tags, let fake time pass with runFor, and then look at the container.
class SceneObjectsTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    writeFile("data/image/a.svg", "<svg width='10' height='10'><rect width='10' height='10' fill='red'/></svg>");
  }
  static std::string saved(FrameLayer* container) {
    StreamIO* stream = memoryStream();
    LayerContainer_save(container, stream);
    std::string bytes = streamBytes(stream);
    StreamIO_Close(stream);
    return bytes;
  }
  // Hands the result back instead of asserting it, so a test can also pass damaged bytes and
  // expect a refusal.
  static bool load(FrameLayer* container, const std::string& bytes) {
    StreamIO* stream = memoryStream(bytes);
    bool ok = LayerContainer_load(container, stream);
    StreamIO_Close(stream);
    return ok;
  }
  // Picture layers a, b, c in "back" at the depths given, in that order; the container.
  FrameLayer* threePictures(int a, int b, int c) {
    // The depth is the third number of the position. Ids are single letters, so that drawOrder can
    // join them into a word such as "cab".
    const char16_t* ids[3] = {u"a", u"b", u"c"};
    const int depths[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) tag(u"<layer parent='back' id='%s' src='data/image/a.svg' position='0 0 %d'>", ids[i], depths[i]);
    return Cutin2_find(u"back");
  }
  // The ids of the container's children in drawing order.
  static std::u16string drawOrder(FrameLayer* container) {
    // Child 0 is drawn first and so lies furthest back. With depths 5, 5 and 10 for a, b and c the
    // result is "cab".
    std::u16string text;
    for (int i = 0; i < FrameLayer_childCount(container); ++i) text += FrameLayer_childAt(container, i)->text;
    return text;
  }
};

TEST_F(SceneObjectsTest, EqualDepthsKeepTheirCreationOrderAndTheDeepestIsDrawnFirst) {
  FrameLayer* back = threePictures(5, 5, 10);
  ASSERT_EQ(FrameLayer_childCount(back), 3);
  EXPECT_EQ(drawOrder(back), u"cab");
  // At 0, c is now nearer than a and b at 5 and goes from first to last. The tag has no time, so
  // the order is checked without running a frame.
  tag(u"<layer parent='back' id='c' position='0 0 0'>");
  EXPECT_EQ(drawOrder(back), u"abc") << "a layer made later is drawn in front of an earlier one at the same depth";
}

TEST_F(SceneObjectsTest, ALayerWhoseDepthMovesBetweenFramesIsDrawnInItsNewPlaceOnTheNextFrame) {
  FrameLayer* back = threePictures(5, 3, 10);
  ASSERT_EQ(FrameLayer_childCount(back), 3);
  auto order = [&] { return drawOrder(back); };
  EXPECT_EQ(order(), u"cab");
  // Only the frames move it: c goes from 10 to 0 over a second, passing a at 5 and b at 3.
  tag(u"<layer parent='back' id='c' position='0 0 0' time='1'>");
  EXPECT_EQ(order(), u"cab") << "the tween has not run a frame yet";
  // The 1200 ms outlast the one-second tween, so the depths are a 5, b 3 and c 0, deepest first.
  runFor(1200);
  EXPECT_EQ(order(), u"abc");
  // Back the other way, and two layers at once.
  tag(u"<layer parent='back' id='a' position='0 0 -1' time='0.5'>");
  tag(u"<layer parent='back' id='c' position='0 0 20' time='0.5'>");
  // Both half-second tweens are over by now: c stands at 20, b still at 3 and a at -1, which
  // reverses the order.
  runFor(700);
  EXPECT_EQ(order(), u"cba");
}

// A container whose layers stand is not updated on each frame; each way its pictures can be
// moved again shows on the next frames, at its time: every picture then stands where its record
// puts it (the matrix and opacity its tracks and shake give now) and the children are in depth
// order.
TEST_F(SceneObjectsTest, AContainerAtRestTakesEachChangeToItsLayersAtItsTime) {
  struct Row {
    // Names the row in the failure trace.
    const char* what;
    std::function<void(FrameLayer* back, SceneLayer* a)> change;
    uint32_t midway;  // ms after the change when the picture has moved from its place (0: none)
  };
  // Works out afresh what the layer's record gives at the current camera time and compares the
  // matrix byte for byte. There is no tolerance, so even a rounding difference counts as out of
  // place.
  auto pictureStandsAsItsRecordSays = [](SceneLayer* layer) {
    LayerParams params;
    SceneLayer_evaluate(layer, Camera_now(), &params);
    D3DXMATRIX m;
    Tween3_toMatrix(&params, &m);
    return std::memcmp(&m, &layer->picture->matrix, sizeof m) == 0 && layer->picture->alpha == params.opacity;
  };
  // The tween and the shake last 500 ms and are also looked at on the way, at 250 and 100 ms. The
  // other rows change something in one step, so they have no midway moment. No row changes the
  // depth order 10, 5, 3, which is why "cab" is expected after each of them.
  const Row rows[] = {
      {"a tween", [](FrameLayer*, SceneLayer*) { tag(u"<layer parent='back' id='a' position='100 0 5' time='0.5'>"); }, 250},
      {"a shake", [](FrameLayer*, SceneLayer* a) { SceneLayer_setShake(a, u"hshake?amp=20&time=0.5"); }, 100},
      {"a track written in place", [](FrameLayer*, SceneLayer* a) { a->tracks[TRACK_POSITION].to[0] = 30; }, 0},
      {"the picture moved from outside",
       [](FrameLayer*, SceneLayer* a) {
         // This goes straight to the picture and leaves the layer's tracks as they were, so the
         // container has to notice it and put the picture back where the record says.
         D3DXMATRIX shift;
         D3DXMatrixTranslation(&shift, 7, 7, 0);
         FrameLayer_setMatrix(a->picture, &shift);
       }, 0},
      {"the picture's matrix dropped from outside", [](FrameLayer*, SceneLayer* a) { FrameLayer_resetMatrix(a->picture); }, 0},
      {"the picture's opacity changed from outside", [](FrameLayer*, SceneLayer* a) { FrameLayer_setAlpha(a->picture, 0.25f); }, 0},
      {"the children reordered from outside",
       [](FrameLayer* back, SceneLayer*) { Array_Move(back->children, 0, 0, 2); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FrameLayer* back = threePictures(5, 3, 10);
    SceneLayer* a = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"a"));
    ASSERT_TRUE(a && a->picture);
    // A copy, not a reference, since the picture's own matrix is what changes.
    const D3DXMATRIX before = a->picture->matrix;
    runFor(100);
    const FrameLayerTimer* timer = FrameLayer_findTimer(back, 0);
    ASSERT_NE(timer, nullptr);
    // Counted after 100 ms in which the container can come to rest. During the next 100 ms the
    // timer must not fire at all, or the container is still being updated.
    const int fired = timer->fireCount;
    runFor(100);
    EXPECT_EQ(timer->fireCount, fired) << "the standing container is updated on each frame";
    row.change(back, a);
    if (row.midway) {
      runFor(row.midway);
      EXPECT_NE(std::memcmp(&before, &a->picture->matrix, sizeof before), 0) << "the picture has not moved";
    }
    // Longer than the 500 ms of the tween and the shake, so the end state is compared.
    runFor(700);
    EXPECT_TRUE(pictureStandsAsItsRecordSays(a));
    EXPECT_EQ(drawOrder(back), u"cab");
    // Empties the container for the next row, whose tags would otherwise change the layers a, b
    // and c already there instead of making new ones.
    LayerContainer_releaseAll(back);
    runFor(100);
  }
}

TEST_F(SceneObjectsTest, ASavedContainerLoadsAndSavesToTheSameBytesWithoutTheLayersFadingOut) {
  FrameLayer* back = Cutin2_find(u"back");
  tag(u"<layer parent='back' id='a' opacity='0.5' position='10 20 3' time='2'>");
  tag(u"<layer parent='back' id='b' rotate='30'>");
  tag(u"<layer parent='back' id='gone' src='data/image/a.svg'>");
  // With a time of one second the layer stays in the container while it fades, so it still counts
  // among the three but is no longer found by name.
  tag(u"<layerclear parent='back' id='gone' time='1'>");
  ASSERT_EQ(LayerContainer_count(back), 3);
  EXPECT_EQ(LayerContainer_countNamed(back), 2) << "the fading layer has lost its id";
  std::string first = saved(back);
  // Loads into the container that was just saved. The count falling from 3 to 2 shows that the
  // load replaces the layers and does not add to them.
  ASSERT_TRUE(load(back, first));
  EXPECT_EQ(LayerContainer_count(back), 2) << "the fade does not survive the load";
  EXPECT_EQ(saved(back), first);
  // Looked up as "A" although the tag said "a": ids are found without regard to case.
  SceneLayer* a = LayerContainer_getLayer(back, LayerContainer_findLayer(back, u"A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tracks[TRACK_OPACITY].active, 1) << "the tween goes on";
  EXPECT_FLOAT_EQ(a->tracks[TRACK_OPACITY].to[0], 0.5f);
  // Damaged records refuse the load and leave the container empty.
  for (size_t cut : {size_t(4), size_t(9), first.size() - 20}) {  // the last: in its tracks
    EXPECT_FALSE(load(back, first.substr(0, cut))) << cut;
    // Before the first cut the container holds two layers, so 0 there shows that a refused load
    // drops the old ones. For the later cuts it shows that no partly read layer stays behind.
    EXPECT_EQ(LayerContainer_count(back), 0) << cut;
  }
  std::string huge = first;
  huge[4] = '\xff', huge[5] = '\xff';  // the count far beyond the bytes left
  EXPECT_FALSE(load(back, huge));
}

TEST_F(SceneObjectsTest, ThePictureFadesOutForGoodAndTheContainerDropsTheLayer) {
  FrameLayer* back = Cutin2_find(u"back");
  tag(u"<layer parent='back' id='a' src='data/image/a.svg'>");
  SceneLayer* a = LayerContainer_getLayer(back, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->picture, nullptr);
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_IDLE) << "a source without time shows at once";
  EXPECT_TRUE(OL3D_hasContent(a->picture));
  // The same source again, but with a time, starts a change that is still running when the clear
  // comes.
  tag(u"<layer parent='back' id='a' src='data/image/a.svg' time='1'>");
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_CHANGING);
  tag(u"<layerclear parent='back' id='a' time='0.5'>");
  EXPECT_EQ(OL3D_getState(a->picture), OL3D_CLEARING) << "the running change ended at once";
  // The clear takes 500 ms, so it is over here. The container has dropped the layer by then, and
  // the pointer a is not used again.
  runFor(700);
  EXPECT_EQ(LayerContainer_count(back), 0);
}

TEST_F(SceneObjectsTest, LayercameraMakesAndChangesCamerasAndTheDefaultCentresTheScene) {
  // Two cameras exist before any tag, which is why the one made below gets index 2.
  ASSERT_EQ(CameraList_count(), 2);
  D3DXMATRIX view, projection, m;
  // Takes a point of the scene through view and projection, with the division by w that
  // D3DXVec3TransformCoord does, to screen coordinates where 0 is the middle and 1 the right edge.
  // At zoom 1 half the width is 400, so x = 600 gives (600 - 400) / 400 = 0.5; at zoom 2 it is
  // 200, which gives 1.
  auto ndc = [&](int camera, float x, float y) {
    Camera_getMatrices(camera, &view, &projection);
    D3DXMatrixMultiply(&m, &view, &projection);
    D3DXVECTOR3 p{x, y, 0};
    D3DXVec3TransformCoord(&p, &p, &m);
    return p;
  };
  D3DXVECTOR3 centre = ndc(0, 400, 300);
  EXPECT_NEAR(centre.x, 0, 1e-5);
  EXPECT_NEAR(centre.y, 0, 1e-5);
  EXPECT_NEAR(ndc(0, 600, 300).x, 0.5f, 1e-5);
  tag(u"<layercamera zoom='2'>");
  EXPECT_NEAR(ndc(0, 600, 300).x, 1.0f, 1e-5) << "a zoom of 2 halves the width seen";
  tag(u"<layercamera id='close' position='100 50 -300' type='perspective'>");
  int close = CameraList_find(u"CLOSE");
  ASSERT_EQ(close, 2);
  // A camera made by a tag becomes the current one, so the tag without an id further down changes
  // this camera and not camera 0.
  EXPECT_EQ(CameraList_current(), close);
  EXPECT_EQ(CameraList_get(close)->perspective, 1);
  EXPECT_FLOAT_EQ(CameraList_get(close)->position.to[0], 100);
  EXPECT_TRUE(std::isfinite(ndc(close, 100, 50).x)) << "no field of view given: 90 degrees";
  tag(u"<layercamera type='ortho'>");
  EXPECT_EQ(CameraList_get(close)->perspective, 0) << "switched without a tween";
}

TEST_F(SceneObjectsTest, APositionAndAZoomTweenedTogetherEndWhereAJumpWould) {
  tag(u"<layercamera position='600 300 -300' zoom='2' time='1'>");
  // Takes the one-second tween past its end, so the final matrices are compared and not a point on
  // the way.
  runFor(1100);
  Cutin2_applyCameraMode();
  D3DXMATRIX tweened, view, projection;
  Camera_getMatrices(0, &view, &projection);
  D3DXMatrixMultiply(&tweened, &view, &projection);
  tag(u"<layercamera position='600 300 -300' zoom='2'>");
  // The jump is brought into effect here directly, as no frame runs between the tag and the
  // reading of the matrices.
  CameraList_update();
  D3DXMATRIX jumped;
  Camera_getMatrices(0, &view, &projection);
  D3DXMatrixMultiply(&jumped, &view, &projection);
  // The sixteen floats of a D3DXMATRIX lie in a row from _11 on, so one index walks through all of
  // them.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((&tweened._11)[i], (&jumped._11)[i], 1e-5) << i;
  EXPECT_EQ(Camera_getEndTime(), 0u);
}

TEST_F(SceneObjectsTest, TheSplitterMovesAndItsTwoPlanesFaceOppositeWays) {
  float x, y, r;
  Splitter_getTarget(&x, &y, &r);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(r, 195) << "slanted 15 degrees from the vertical";
  tag(u"<layercamera splitter-rotate='180'>");
  // Each of the two tags names one property only. The rotation of 180 set by the first must
  // outlive the second, and y, which is not given, comes out as 0.
  tag(u"<layercamera splitter-position='100'>");
  Splitter_getTarget(&x, &y, &r);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(r, 180) << "a tag without the rotation keeps its target";
  D3DXPLANE a, b;
  FrameLayer_applyCamera(3);
  Splitter_getClipPlaneA(&a);
  Splitter_getClipPlaneB(&b);
  // The dot product of the two normals. A negative value means that they are more than 90 degrees
  // apart; exact opposites are not asked for.
  EXPECT_LT(a.a * b.a + a.b * b.b + a.c * b.c, 0);
}

// A camera tag with a time also tweens the splitter (to where it stands); a splitter set at once
// by the next tag of the same frame stays where it was set.
TEST_F(SceneObjectsTest, ASplitterSetAtOnceStaysBesideARunningCameraTween) {
  tag(u"<layercamera zoom='1' time='1'>");
  tag(u"<layercamera splitter-position='300 10'>");
  float x, y, r;
  Splitter_get(&x, &y, &r);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 10);
  // The first step ends inside the one-second tween, at 200 ms, and the second after it, at 1200
  // ms. The splitter may move neither while the tween runs nor when it ends.
  for (uint32_t step : {200u, 1000u}) {
    runFor(step);
    Splitter_get(&x, &y, &r);
    EXPECT_EQ(x, 300) << "after " << step << " ms more";
    EXPECT_EQ(y, 10) << "after " << step << " ms more";
  }
}

TEST(ChoicePage, ChoicesStackToEndAt400OrStartAt0AndVerticalTextRunsRightToLeft) {
  // The choice list is shared by the whole process and these tests have no fixture, so each resets
  // it at its start and end.
  Select_resetForTests();
  for (int i = 0; i < 3; ++i) Select_add(i, u"c");
  int w = 0, h = 0;
  Screen_getLogicalSize(&w, &h);
  XmlDocument* page = XmlDocument_parseText(Select_buildSvg(3, 200, 50, false), u"page.svg");
  ASSERT_NE(page, nullptr);
  XmlNode* third = XmlDocument_findByUrl(page, u"#select3");
  ASSERT_NE(third, nullptr);
  // Three choices 50 high take 150, so to end at 400 they stand at 250, 300 and 350. Across, a
  // width of 200 is centred in the logical screen width, whatever that is.
  std::u16string translate = u"translate(" + Text_FromUtf8(std::to_string((w - 200) / 2)) + u",350)";
  EXPECT_EQ(std::u16string(XmlNode_getAttr(third, u"transform")), translate);
  XmlDocument_free(page);
  // Three choices 300 high need 900, more than the 400 there are, so the first one stands at 0.
  std::u16string tall = Select_buildSvg(3, 200, 300, false);
  EXPECT_NE(tall.find(u",0)' xlink"), std::u16string::npos) << "too tall: from the top";
  std::u16string vertical = Select_buildSvg(3, 100, 50, true);
  size_t first = vertical.find(u"select1' transform='translate(");
  ASSERT_NE(first, std::u16string::npos);
  // The searched text is 30 characters long, so the number starts right after it. The 8 characters
  // taken may run past the number, but std::stof stops at the first one that does not belong to
  // it.
  float x1 = std::stof(Text_ToUtf8(vertical.substr(first + 30, 8)));
  // Three columns 100 wide take 300, centred on the screen. The leftmost starts at x0 and the
  // rightmost, where vertical reading begins, at x0 + 200.
  float x0 = (w - 300) / 2.0f;
  EXPECT_FLOAT_EQ(x1, x0 + 200) << "the first choice stands rightmost";
  Select_resetForTests();
}

TEST(ChoicePage, AQuoteAndALessThanInASourceOrPositionParseAsTheyStand) {
  Select_resetForTests();
  // The page puts its attributes in single quotes, so a quote in the source would end the
  // attribute early if it were written as it is, and a bare less-than sign is not allowed there.
  // _x0041_ has the form of an escape for the letter A and must come back as the same seven
  // characters.
  Select_add(7, u"<choice text='tea' src=\"it's<red\" position=\"10,_x0041_\">");
  ASSERT_EQ(Select_getSrc(0), u"it's<red");
  XmlDocument* page = XmlDocument_parseText(Select_buildSvg(1, 100, 50, false), u"page.svg");
  XmlNode* include = XmlDocument_findByUrl(page, u"#select1");
  ASSERT_NE(include, nullptr);
  // Only the first 14 characters are compared, the length of the expected text; what may follow
  // the file name is left open.
  EXPECT_EQ(std::u16string(XmlNode_getAttr(include, u"xlink:href")).substr(0, 14), u"./it's<red.svg");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(include, u"transform")), u"translate(10,_x0041_)");
  XmlDocument_free(page);
  Select_resetForTests();
}

TEST(Choices, TheCursorWrapsAndOnlyIds200To215AreTaken) {
  Select_resetForTests();
  for (int i = 0; i < 3; ++i) Select_add(i, u"c");
  // An index of -1 means that no choice is marked: going back from there reaches the last choice,
  // 2, and going forward the first, 0. The other rows wrap at both ends and make one plain step.
  const struct {
    int from, direction, to;
  } moves[] = {{-1, -1, 2}, {-1, 1, 0}, {2, 1, 0}, {0, -1, 2}, {1, 1, 2}};
  for (const auto& m : moves) {
    Select_setCursorIndex(m.from);
    Select_moveCursor(m.direction);
    EXPECT_EQ(Select_getCursor(), m.to) << m.from << " " << m.direction;
  }
  Select_setCursorIndex(-1);
  for (int id : {199, 216}) ChoiceWindow_onCommand(id, 1);
  EXPECT_EQ(Select_getCursor(), -1);
  ChoiceWindow_onCommand(215, 1);
  // The index is the id less 200, so 215 gives 15. It is not held to the number of choices, of
  // which there are only three here.
  EXPECT_EQ(Select_getCursor(), 15);
  Select_resetForTests();
}

TEST_F(SceneObjectsTest, TheChoiceListSavesAndADamagedOneIsRefused) {
  // One choice is plain text and the other a tag with its own source and position, so both forms
  // go through the save.
  Select_add(3, u"tea");
  Select_add(9, u"<c text='coffee' src='red' position='1,2'>");
  StreamIO* stream = memoryStream();
  Select_save(stream);
  std::string bytes = streamBytes(stream);
  StreamIO_Close(stream);
  // Emptied first, so that what is checked after the load comes from the stream.
  Select_clear();
  stream = memoryStream(bytes);
  ASSERT_TRUE(Select_load(stream));
  StreamIO_Close(stream);
  ASSERT_EQ(Select_count(), 2);
  EXPECT_EQ(Select_getId(1), 9);
  EXPECT_EQ(Select_getText(1), u"coffee");
  EXPECT_EQ(Select_getPosition(1), u"1,2");
  stream = memoryStream(bytes.substr(0, bytes.size() - 2));
  EXPECT_FALSE(Select_load(stream));
  StreamIO_Close(stream);
  // The list held two choices before this load, so 0 shows that a refused one leaves neither the
  // old entries nor those read before the data ended.
  EXPECT_EQ(Select_count(), 0);
}

}  // namespace
