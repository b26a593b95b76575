// The scene root: its tree (ids, texts, cameras, visibility, order), the container lookup, the
// reset event, the fast-forward guard and the vector attribute reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/message/word_balloon.h"
#include "message_fixture.h"
#include "format/xml.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/sprite3d.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "effects/effects.h"
#include "effects/effects_fill.h"
#include "shell/effects_services.h"
#include "render/direct3d.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

using SceneRootTest = MessageSceneTest;

// One layer flattened out of the tree, so that a whole tree can be compared row by row with a
// literal table.
struct Node {
  std::u16string path;  // texts from PARENT down, '/'-separated
  int id;
  int camera;
  bool visible;
};

// Walks the tree depth first and adds a layer before its children, siblings in their list order,
// so the result pins the order as well as the nesting. The layer passed in is not listed itself. A
// layer without text adds nothing after the slash, which is how the container with id 2 comes out
// as "PARENT/BASE/MCBASE/".
void collect(FrameLayer* layer, const std::u16string& prefix, std::vector<Node>* out) {
  for (int i = 0; i < FrameLayer_childCount(layer); i++) {
    FrameLayer* child = FrameLayer_childAt(layer, i);
    std::u16string path = prefix + (child->text ? child->text : u"");
    out->push_back({path, child->id, child->camera, (child->flags & FL_VISIBLE) != 0});
    collect(child, path + u"/", out);
  }
}

TEST_F(SceneRootTest, TheTreeHasItsIdsTextsCamerasAndOrder) {
  FrameLayer* root = Cutin2_get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->id, 201);
  EXPECT_EQ(root->camera, 3);
  EXPECT_EQ(std::u16string(root->text), u"Layer");
  std::vector<Node> nodes;
  collect(root, u"", &nodes);
  const std::vector<Node> expected = {
      {u"PARENT", 0, 3, true},
      {u"PARENT/BASE", 0, 3, true},
      {u"PARENT/BASE/MCBASE", 0, 3, true},
      {u"PARENT/BASE/MCBASE/back", 0, 3, true},
      {u"PARENT/BASE/MCBASE/VARNESYSTEM_CHARA", 1, 3, true},  // the character layer owns "chara"
      {u"PARENT/BASE/MCBASE/VARNESYSTEM_CHARA/chara", 0, 3, true},
      {u"PARENT/BASE/MCBASE/", 2, 3, true},
      {u"PARENT/BASE/cutin", 5, 3, true},
      {u"PARENT/Emotion", 23, 3, true},  // the camera it was born with
      {u"PARENT/MESSAGE2", 22, 0, true},
      {u"PARENT/front", 4, 5, true},
      {u"PARENT/MESSAGE", 20, 0, true},
      {u"PARENT/EFFECT_ROOT", 50, 3, false},
      {u"PARENT/AUTOMODE", 21, 0, false},
  };
  // The message window's own children (its frame document) are its business.
  std::vector<Node> top;
  // The trailing slash in the prefix matters: it drops what lies below MESSAGE but keeps the
  // "PARENT/MESSAGE" row itself and "PARENT/MESSAGE2".
  for (const Node& n : nodes)
    if (n.path.rfind(u"PARENT/MESSAGE/", 0) != 0) top.push_back(n);
  // This has to stop the test on a mismatch, because the loop below indexes both lists with the
  // same k.
  ASSERT_EQ(top.size(), expected.size());
  for (size_t k = 0; k < expected.size(); k++) {
    EXPECT_EQ(top[k].path, expected[k].path) << k;
    EXPECT_EQ(top[k].id, expected[k].id) << k;
    EXPECT_EQ(top[k].camera, expected[k].camera) << k;
    EXPECT_EQ(top[k].visible, expected[k].visible) << k;
  }
  // The getters must give the same layers as the table rows, checked here by id; chara has id 0
  // like many others, so it is compared by pointer with the lookup by name.
  EXPECT_EQ(Cutin2_getMessage()->id, 20);
  EXPECT_EQ(Cutin2_getMessage2()->id, 22);
  EXPECT_EQ(Cutin2_getEffectRoot()->id, 50);
  EXPECT_EQ(Cutin2_getAutomode()->id, 21);
  EXPECT_EQ(Cutin2_getEmotion()->id, 23);
  EXPECT_EQ(Cutin2_getChara(), Cutin2_find(u"chara"));
}

// The lookup ignores case, and an empty, unknown or null name falls back to the container whose
// text is empty, so with a root given each of these cases yields a container.
TEST_F(SceneRootTest, ContainersByNameInAnyCase) {
  FrameLayer* root = Cutin2_get();
  const struct {
    const char16_t* name;
    const char16_t* text;
  } cases[] = {{u"BACK", u"back"}, {u"Chara", u"chara"}, {u"cutin", u"cutin"}, {u"FRONT", u"front"},
               {u"", u""},         {u"somewhere", u""},  {nullptr, u""}};
  for (const auto& c : cases) {
    FrameLayer* container = Cutin2_getContainer(root, c.name);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(std::u16string(container->text), c.text);
  }
  // The same camera 5 that the tree test expects on PARENT/front.
  EXPECT_EQ(Cutin2_getContainerCamera(u"front"), 5);
  // The fallback to the unnamed container needs a root; without one the answer is null even for a
  // known name.
  EXPECT_EQ(Cutin2_getContainer(nullptr, u"back"), nullptr);
}

TEST_F(SceneRootTest, EventFiveEmptiesOnlyDefaultCutinAndFront) {
  const char16_t* names[] = {u"back", u"chara", u"", u"cutin", u"front"};
  // One layer goes into each of the five containers, so after the event a count of 1 means kept
  // and 0 means emptied.
  for (const char16_t* name : names) tag(u"<layer parent='%s' id='a' opacity='0.5'>", name);
  for (const char16_t* name : names) ASSERT_EQ(LayerContainer_count(Cutin2_find(name)), 1);
  // The event is sent from the root down, as a whole-scene reset would be, and not to the
  // containers one by one.
  FrameLayer_broadcast(Cutin2_get(), LAYER_EVENT_RESET, 0, nullptr);
  EXPECT_EQ(LayerContainer_count(Cutin2_find(u"back")), 1);
  EXPECT_EQ(LayerContainer_count(Cutin2_find(u"chara")), 1);
  EXPECT_EQ(LayerContainer_count(Cutin2_find(u"")), 0);
  EXPECT_EQ(LayerContainer_count(Cutin2_find(u"cutin")), 0);
  EXPECT_EQ(LayerContainer_count(Cutin2_find(u"front")), 0);
}

// The "ef" tag plays its recipe under EFFECT_ROOT for a second, then the effect goes and
// EFFECT_ROOT hides; a scene effect left pending ends when the scene root resets or saves.
TEST_F(SceneRootTest, SceneEffectsPlayUnderTheEffectRoot) {
  FrameLayer* effectRoot = Cutin2_getEffectRoot();
  ASSERT_NE(effectRoot, nullptr);
  // The tag call does not return until the effect is over, so the clock is read on both sides of
  // it and no frames are run by the test itself.
  uint32_t before = Clock_now();
  ScenarioTag_issue(u"<ef src='effect1'>");
  EXPECT_GE(Clock_now() - before, 1000u) << "a recipe lasts a second";
  EXPECT_EQ(FrameLayer_childCount(effectRoot), 0);
  EXPECT_FALSE(effectRoot->flags & FL_VISIBLE);
  EXPECT_FALSE(Effect_isRunning());
  // The stream manager has to be set up before the MEM_IO stream is opened in the save pass, and
  // is released after the loop.
  StreamIOMan_Setup();
  // Both ways of ending an effect are run against the same root, so the second pass also shows
  // that an effect can start again after a reset ended the one before.
  for (bool reset : {true, false}) {
    // Unlike the tag above, this call returns while the effect is still running, which leaves it
    // pending for the reset or the save to end.
    SceneEffect_start(u"<effect class='ef' src='effect3'>");
    ASSERT_EQ(FrameLayer_childCount(effectRoot), 1);
    // The layer's class name is "EFFECT_" followed by the class attribute of the recipe, here
    // "ef".
    EXPECT_EQ(std::u16string(FrameLayer_childAt(effectRoot, 0)->cls->name), u"EFFECT_ef");
    EXPECT_TRUE(effectRoot->flags & FL_VISIBLE);
    EXPECT_TRUE(Effect_isRunning());
    if (reset) {
      FrameLayer_broadcast(Cutin2_get(), LAYER_EVENT_RESET, 0, nullptr);
    } else {
      StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
      // Only the side effect of saving counts here: the bytes written to the stream are not looked
      // at.
      Cutin2_saveState(stream);
      StreamIO_Close(stream);
    }
    EXPECT_EQ(FrameLayer_childCount(effectRoot), 0) << (reset ? "reset" : "save");
    EXPECT_FALSE(effectRoot->flags & FL_VISIBLE);
    EXPECT_FALSE(Effect_isRunning());
  }
  StreamIOMan_Release();
}

TEST_F(SceneRootTest, AFastForwardLeavesTheLayersForLater) {
  // The result tells whether the refresh was put off: 0 when no skip is active, 1 while one is.
  EXPECT_EQ(Cutin2_refreshLayers(1), 0);
  SceneSkip_start();
  ASSERT_TRUE(SceneSkip_isActive());
  EXPECT_EQ(Cutin2_refreshLayers(1), 1);
  // The skip is ended here so that it does not stay active beyond this test.
  SceneSkip_stop();
}

// Another layer standing at the root's id is not taken for the root, and is not kept in its place
// once the root comes.
TEST_F(SceneRootTest, OnlyTheSceneRootIsFoundAndKept) {
  FrameLayer* game = System_GetScreen(300);
  FrameLayer_delete(Cutin2_get());
  ASSERT_EQ(Cutin2_get(), nullptr);
  FrameLayer* other = Sprite3D_create(201, game);
  ASSERT_NE(other, nullptr);
  // A match on the id alone is not enough: the sprite has id 201 too, yet the root getter and the
  // getters built on the root give null.
  EXPECT_EQ(Cutin2_get(), nullptr);
  EXPECT_EQ(Cutin2_getMessage(), nullptr);
  FrameLayer_delete(other);
  FrameLayer* root = Cutin2_create(201, game);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Cutin2_get(), root);
  // Finding a container shows that the new root was built with its tree, not just as a bare layer.
  EXPECT_NE(Cutin2_find(u"back"), nullptr);
}

// The scene's record read while the scene root is gone is read to its end: what the saved game
// holds after it is read from its own place.
TEST_F(SceneRootTest, AStateReadWithoutTheRootIsReadToItsEnd) {
  // Layers with different attributes in three containers, a character and a word balloon give the
  // record several parts of varying content, each of which the reader has to pass over correctly.
  tag(u"<layer parent='back' id='a' opacity='0.5'>");
  tag(u"<layer parent='front' id='b' position='10 20 0'>");
  tag(u"<layer parent='' id='c'>");
  // The pictures are written before the character and its balloon are asked for; the count checked
  // below proves that a balloon exists and so belongs to the saved state.
  for (const char* name : {"wb01l", "wb01r"})
    writeFile(std::string("data/screen/wordballoon/") + name + ".svg", "<svg width='300' height='160'/>");
  tag(u"<char src='hanako' position='100 500 0' wb-pos='-150 -300'>");
  tag(u"<wbchar src='hanako'>");
  ASSERT_EQ(WordBalloonList_count(), 1);
  StreamIO* stream = memoryStream();
  Cutin2_saveState(stream);
  // The marker is written straight after the record. Reading it back intact is only possible if
  // the load consumed exactly as many bytes as the save wrote: one too few or too many would shift
  // these four.
  const uint32_t marker = 0x5A5A1234;
  ASSERT_EQ(StreamIO_Write(stream, &marker, 4), 4);
  StreamIO_Seek(stream, 0, 0);
  // The root is deleted after the save and before the load, so the record is full while there is
  // nothing to restore it into.
  FrameLayer_delete(Cutin2_get());
  ASSERT_EQ(Cutin2_get(), nullptr);
  // The load reports success even though it has no root to fill.
  EXPECT_TRUE(Cutin2_loadState(stream));
  uint32_t after = 0;
  EXPECT_EQ(StreamIO_Read(stream, &after, 4), 4);
  EXPECT_EQ(after, marker);
  StreamIO_Close(stream);
}

// The scene root's frame timer is not fired while nothing it follows or sets changes; each way
// the scene can be moved again shows on the next frames, at its time: the scene camera then holds
// what the current camera and the shake give, and the front is shifted and faded as far as the
// window is hidden.
TEST_F(SceneRootTest, AStandingSceneTakesEachChangeToItsCamerasAtItsTime) {
  constexpr int kSceneCamera = 3;
  // Kept by value, so the original services can be put back at the end. The shaking copy is
  // installed before the quake is created.
  const EffectsServices services = EffectsServices_get();
  EffectsServices shaking = services;
  Effects_fillServices(&shaking);  // the screen shake's own
  EffectsServices_set(&shaking);
  VarneSystem_createQuake();
  const int aspect = CfgIni_getAspectMode();
  const Direct3DSettings settings = Direct3D_settings();
  // View times projection as a single matrix, so that one comparison covers both.
  auto sceneCamera = [] {
    D3DXMATRIX projection, view;
    FrameLayer_getCameraMatrices(kSceneCamera, &projection, &view);
    D3DXMATRIX m;
    return *D3DXMatrixMultiply(&m, &view, &projection);
  };
  // Works out from the current camera, the shake and the hide amount what the scene should look
  // like, and compares it with what the layers hold. The camera list is updated first so that its
  // matrices are current. The comparison is bit for bit, so the factors are multiplied in a fixed
  // order: shake, view, projection. With a hide amount of 0.5 the front must be moved by 50 and
  // have alpha 0.5.
  auto standsAsItsCamerasSay = [&] {
    CameraList_update();
    D3DXMATRIX view, projection, shake, shaken, m;
    Camera_getCurrentMatrices(&view, &projection);
    VarneSystem_getQuakeMatrix(&shake);
    D3DXMatrixMultiply(&shaken, &shake, &view);
    D3DXMatrixMultiply(&m, &shaken, &projection);
    const D3DXMATRIX now = sceneCamera();
    FrameLayer* front = Cutin2_find(u"front");
    const float hide = MessageWindow_getHideAmount();
    D3DXMATRIX shift;
    D3DXMatrixTranslation(&shift, 0, 100 * hide, 0);
    return std::memcmp(&m, &now, sizeof m) == 0 && std::memcmp(&shift, &front->matrix, sizeof shift) == 0 &&
           front->alpha == 1 - hide;
  };
  // The prepare step runs before the scene is checked to stand still, so its own effect has
  // settled by then; the change is what the row is about.
  struct Row {
    const char* what;
    std::function<void()> prepare, change;
    uint32_t midway;  // ms after the change when the scene camera has moved (0: none)
  };
  // The midway times fall inside the running change: 250 of the tween's 500 ms, and 100 of the
  // quake's 500 ms. The other rows are checked only at the end.
  const Row rows[] = {
      {"the window hidden", nullptr, [] { MessageWindow_setHideAmount(0.5f); }, 0},
      {"a camera tween", nullptr, [] { tag(u"<layercamera position='600 300 -300' time='0.5'>"); }, 250},
      {"a quake", nullptr, [] { VarneSystem_setQuake(u"hshake?amp=20&time=0.5"); }, 100},
      {"a camera written in place", nullptr, [] { CameraList_get(0)->zoom.to[0] = 2; }, 0},
      {"the aspect changed", nullptr, [aspect] { CfgIni_setAspectMode(aspect == 3 ? 1 : 3); }, 0},
      {"the screen resized", [] { tag(u"<layercamera type='perspective'>"); },
       [settings] {
         Direct3DSettings wider = settings;
         // The lambda holds its own copy of the settings, so the original width is still there to
         // be restored after the row.
         wider.screenWidth += 200;
         Direct3D_setSettings(wider);
       }, 0},
      {"the scene camera set from outside", nullptr,
       [] {
         // This overwrites the very camera that the root's timer keeps, so the timer has to notice
         // the foreign value and write its own again. The next two rows do the same to the front's
         // matrix and alpha.
         D3DXMATRIX identity;
         D3DXMatrixIdentity(&identity);
         FrameLayer_setCameraMatrices(kSceneCamera, &identity, &identity);
       }, 0},
      {"the front moved from outside", nullptr,
       [] {
         D3DXMATRIX shift;
         D3DXMatrixTranslation(&shift, 5, 5, 0);
         FrameLayer_setMatrix(Cutin2_find(u"front"), &shift);
       }, 0},
      {"the front faded from outside", nullptr, [] { FrameLayer_setAlpha(Cutin2_find(u"front"), 0.25f); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.prepare) row.prepare();
    // These frames absorb the restoring done after the previous row and this row's prepare step;
    // only then is the fire count taken.
    runFor(100);
    const FrameLayerTimer* timer = FrameLayer_findTimer(Cutin2_get(), 0);
    ASSERT_NE(timer, nullptr);
    const int fired = timer->fireCount;
    runFor(100);
    EXPECT_EQ(timer->fireCount, fired) << "the standing scene is updated on each frame";
    const D3DXMATRIX before = sceneCamera();
    row.change();
    if (row.midway) {
      runFor(row.midway);
      const D3DXMATRIX midway = sceneCamera();
      EXPECT_NE(std::memcmp(&before, &midway, sizeof before), 0) << "the scene camera has not moved";
    }
    // Longer than the 500 ms of the tween and of the quake, so the comparison is made with
    // everything at rest.
    runFor(700);
    EXPECT_TRUE(standsAsItsCamerasSay());
    // Each row has to start from the same state, so everything a change may have touched is put
    // back here, whichever row it was.
    MessageWindow_setHideAmount(0);
    CfgIni_setAspectMode(aspect);
    Direct3D_setSettings(settings);
    CameraList_reset();
  }
  // The quake is freed while the services it was created with are still installed.
  VarneSystem_freeQuake();
  EffectsServices_set(&services);
}

// The result says whether the attribute exists, not whether it holds numbers: "left" gives 1 with
// three zeros, a missing attribute gives 0.
TEST(SceneRootTag, Vector3ReadsUpToThreeNumbers) {
  XmlNode* node = XmlNode_create(u"layer", nullptr);
  XmlNode_setAttr(node, u"pos", u"10 20");
  XmlNode_setAttr(node, u"all", u"1.5 -2 3");
  XmlNode_setAttr(node, u"words", u"left");
  const struct {
    const char16_t* name;
    int result;
    float x, y, z;
  } cases[] = {{u"pos", 1, 10, 20, 0}, {u"all", 1, 1.5f, -2, 3}, {u"words", 1, 0, 0, 0}, {u"none", 0, 0, 0, 0}};
  for (const auto& c : cases) {
    // Filled with 9 so that a component left unwritten would show. For "10 20" the third becomes
    // 0, and even a missing attribute clears all three.
    float v[3] = {9, 9, 9};
    EXPECT_EQ(Tag_getVector3(node, c.name, v), c.result);
    EXPECT_FLOAT_EQ(v[0], c.x);
    EXPECT_FLOAT_EQ(v[1], c.y);
    EXPECT_FLOAT_EQ(v[2], c.z);
  }
  XmlNode_delete(node);
}

}  // namespace
