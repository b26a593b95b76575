// The guide layer lets clicks through; the software cursor follows the pointer and loads its
// document through the scene's hooks.
#include <algorithm>

#include "common/log_capture.h"
#include "scene/guide_cursor.h"
#include "scene/screen_ids.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

using GuideCursor = SceneTest;

TEST_F(GuideCursor, AClickOverTheGuideLayerReachesTheLayerBelow) {
  FrameLayer* below = Make(1, Root());
  W().behaviours[below].hit = true;
  FrameLayer* guide = ImageGuideLayer_create(SCREEN_GUIDE, Root());
  FrameLayer_SetVisible(guide, 1);
  FrameLayer_SetEnable(guide, 1);
  ASSERT_TRUE(ImageGuideLayer_create(311, Root()));  // a second layer: the class is registered once
  EXPECT_EQ(FrameLayer_injectMouse(nullptr, MOUSE_HITTEST, 0, 4, 4), reinterpret_cast<LRESULT>(below));
  FrameLayer_injectMouse(nullptr, MOUSE_LDOWN, 0, 4, 4);
  EXPECT_NE(std::find(Logged().begin(), Logged().end(), "mouse 1 1"), Logged().end());
}

// The SVG layers are not in the scene: the test's hook gives the cursor a probe child 0.
class CursorScreen : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    SceneHooks h = Scene_hooks();
    h.svgDocumentCreate = [](void*, int id, FrameLayer* parent) { return Make(id, parent, false); };
    h.svgDocumentLoad = [](void*, FrameLayer* l, const char16_t* path) { Log("load " + Tag(l) + " " + Str(path)); };
    h.svgDocumentSeek = [](void*, FrameLayer* l, float t) { Log("seek " + Tag(l) + " " + std::to_string(int(t))); };
    h.svgDocumentPlay = [](void*, FrameLayer* l) { Log("play " + Tag(l)); };
    h.systemScreen = [](void* user, int id) { return id == 452 ? *static_cast<FrameLayer**>(user) : nullptr; };
    h.user = &screen_;
    Scene_setHooks(&h);
  }
  FrameLayer* screen_ = nullptr;
};

TEST_F(CursorScreen, FollowsThePointerEveryFrameAndTurnsOpaqueOnlyWhenItMoves) {
  screen_ = CursorScreen_create(SCREEN_CURSOR, Root());
  ASSERT_TRUE(screen_);
  EXPECT_EQ(screen_->camera, 4);
  FrameLayer* picture = FrameLayer_GetItem(screen_, 0);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->flags & FL_VISIBLE);
  struct Step {
    const char* what;
    int x, y;
    float alphaBefore;  // set on the picture before the frame (a fade of the idle pointer)
    float alphaAfter;
  } steps[] = {
      {"moved", 10, 20, 0.25f, 1.0f},
      {"standing", 10, 20, 0.25f, 0.25f},
      {"moved in y only", 10, 21, 0.25f, 1.0f},
  };
  for (const Step& s : steps) {
    W().cursorX = s.x;
    W().cursorY = s.y;
    FrameLayer_setAlpha(picture, s.alphaBefore);
    D3DXMATRIX elsewhere;
    D3DXMatrixTranslation(&elsewhere, 500, 500, 0);
    FrameLayer_setMatrix(picture, &elsewhere);
    Frame();
    EXPECT_EQ(picture->matrix._41, s.x) << s.what;
    EXPECT_EQ(picture->matrix._42, s.y) << s.what;
    EXPECT_FLOAT_EQ(picture->alpha, s.alphaAfter) << s.what;
  }
}

// Once the picture stands at the pointer the timer rests; each change of what it follows, made
// while it rests, brings the picture back under the pointer on the next frame.
TEST_F(CursorScreen, AChangeMadeWhileThePictureRestsAtThePointerIsFollowed) {
  screen_ = CursorScreen_create(SCREEN_CURSOR, Root());
  ASSERT_TRUE(screen_);
  FrameLayer* picture = FrameLayer_GetItem(screen_, 0);
  ASSERT_TRUE(picture);
  struct Case {
    const char* what;
    void (*change)(FrameLayer* picture);
    int x, y;  // the pointer after the change
  } cases[] = {
      {"the pointer moved", [](FrameLayer*) {}, 30, 40},
      {"the picture moved", [](FrameLayer* p) {
         D3DXMATRIX elsewhere;
         D3DXMatrixTranslation(&elsewhere, 7, 9, 0);
         FrameLayer_setMatrix(p, &elsewhere);
       }, 30, 40},
      // At the origin the picture's translation is the identity: only the lost matrix tells.
      {"the pointer at the origin", [](FrameLayer*) {}, 0, 0},
      {"the picture's matrix dropped", [](FrameLayer* p) { FrameLayer_resetMatrix(p); }, 0, 0},
  };
  W().cursorX = 5;
  W().cursorY = 6;
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) Frame();  // standing: the timer comes to rest
    ASSERT_EQ(picture->matrix._41, W().cursorX) << c.what;
    c.change(picture);
    W().cursorX = c.x;
    W().cursorY = c.y;
    Frame();
    EXPECT_TRUE(picture->flags & FL_HAS_MATRIX) << c.what;
    EXPECT_EQ(picture->matrix._41, c.x) << c.what;
    EXPECT_EQ(picture->matrix._42, c.y) << c.what;
  }
}

TEST_F(CursorScreen, LoadingThePictureGoesToChildZeroOfScreen452) {
  LogCapture log;
  CursorScreen_loadImage(u"cursor.svg");  // no screen 452 yet
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(std::none_of(Logged().begin(), Logged().end(), [](const std::string& l) { return l.rfind("load", 0) == 0; }));
  screen_ = CursorScreen_create(SCREEN_CURSOR, Root());
  Logged().clear();
  CursorScreen_loadImage(u"cursor.svg");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"load 0 cursor.svg", "seek 0 0", "play 0"}));
}

}  // namespace
}  // namespace scene_test
