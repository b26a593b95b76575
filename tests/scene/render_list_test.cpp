// The render list and the cameras: what reaches the draw slots (order, alpha, world, clip),
// z-sorting, the list's limit and nesting, the fixed cameras and the screen scale.
#include <cstring>

#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/aspect.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

struct Drawn {
  int id;
  float alpha;
  D3DXMATRIX world;
  const FrameLayerClip* clip;
  int listLength;
  bool deviceClip;        // a clip rectangle was active on the device during the draw
  RectF deviceClipRect;
};
std::vector<Drawn> g_drawn;
std::function<void(FrameLayer*)> g_onDraw;

void DrawSlot(FrameLayer* l, FrameLayerDrawContext* c) {
  RectF active{};
  bool clipped = Render_getClipRect(&active);
  g_drawn.push_back({l->id, c->alpha, c->world, c->clip, FrameLayer_renderCount(), clipped, active});
  if (g_onDraw) g_onDraw(l);
}

class RenderList : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    FrameLayerClass drawable = ProbeClass(u"DRAWPROBE");
    drawable.onDraw = DrawSlot;
    FrameLayer_registerClass(&drawable);
    g_drawn.clear();
    g_onDraw = nullptr;
  }
  void TearDown() override {
    g_onDraw = nullptr;
    SceneTest::TearDown();
  }
  static FrameLayer* Sprite(int id, FrameLayer* parent) {
    FrameLayer* l = FrameLayer_create(u"DRAWPROBE", id, parent);
    FrameLayer_SetVisible(l, 1);
    return l;
  }
  static std::vector<int> Ids() {
    std::vector<int> ids;
    for (const Drawn& d : g_drawn) ids.push_back(d.id);
    return ids;
  }
  static const Drawn* Find(int id) {
    for (const Drawn& d : g_drawn)
      if (d.id == id) return &d;
    return nullptr;
  }
};

TEST_F(RenderList, AlphaAccumulatesAndAZeroParentHidesItsSubtree) {
  FrameLayer* half = Sprite(1, Root());
  FrameLayer_setAlpha(half, 0.5f);
  FrameLayer* inner = Sprite(2, half);
  FrameLayer_setAlpha(inner, 0.5f);
  FrameLayer* hidden = Make(3, Root());  // a container without a draw slot
  FrameLayer_setAlpha(hidden, 0);
  Sprite(4, hidden);
  FrameLayer_drawSubtree(Root());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_FLOAT_EQ(Find(2)->alpha, 0.25f);
  EXPECT_EQ(FrameLayer_renderCount(), 0);  // a top-level pass restores the length
}

TEST_F(RenderList, ContainersPassMatrixAndClipDownAndAChildsClipOverrides) {
  FrameLayer* box = Make(1, Root());
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 10, 20, 0);
  FrameLayer_setMatrix(box, &move);
  FrameLayerClip outer{{0, 0, 100, 100}, {}};
  D3DXMatrixIdentity(&outer.matrix);
  FrameLayer_setClip(box, &outer);
  FrameLayer* a = Sprite(2, box);
  FrameLayer* b = Sprite(3, box);
  FrameLayerClip own{{5, 5, 6, 6}, {}};
  D3DXMatrixIdentity(&own.matrix);
  FrameLayer_setClip(b, &own);
  Sprite(4, b);
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, 2, 2, 1);
  FrameLayer_setMatrix(a, &scale);
  FrameLayer_drawSubtree(Root());
  ASSERT_EQ(Ids(), (std::vector<int>{2, 3, 4}));
  // a: own scale, then the container's move.
  EXPECT_FLOAT_EQ(Find(2)->world._11, 2);
  EXPECT_FLOAT_EQ(Find(2)->world._41, 10);
  EXPECT_FLOAT_EQ(Find(2)->world._42, 20);
  EXPECT_EQ(Find(2)->clip, box->clip);
  EXPECT_EQ(Find(3)->clip, b->clip);
  EXPECT_EQ(Find(4)->clip, b->clip);  // inherited from the nearest ancestor with one
  // The device clip is the entry's own while it draws, and none after the range.
  EXPECT_TRUE(Find(2)->deviceClip);
  EXPECT_FLOAT_EQ(Find(2)->deviceClipRect.right, 100);
  EXPECT_FLOAT_EQ(Find(4)->deviceClipRect.right, 6);
  EXPECT_FALSE(Render_getClipRect(nullptr));
  Sprite(5, Root());  // drawn after the clipped ones: no clip leaks into it
  g_drawn.clear();
  FrameLayer_drawSubtree(Root());
  EXPECT_FALSE(Find(5)->deviceClip);
}

TEST_F(RenderList, ZSortDrawsTheFartherSiblingFirstWithItsChildrenAfterIt) {
  FrameLayer* stage = Make(1, Root());
  stage->flags |= FL_ZSORT;
  // Camera 0 looks along +z: a larger z is farther.
  FrameLayer* nearOne = Sprite(2, stage);
  FrameLayer* farOne = Sprite(3, stage);
  Sprite(4, nearOne);
  D3DXMATRIX z10, z50;
  D3DXMatrixTranslation(&z10, 0, 0, 10);
  D3DXMatrixTranslation(&z50, 0, 0, 50);
  FrameLayer_setMatrix(nearOne, &z10);
  FrameLayer_setMatrix(farOne, &z50);
  FrameLayer_drawSubtree(Root());
  EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 4}));
  // Equal depths keep their child order.
  FrameLayer_setMatrix(farOne, &z10);
  g_drawn.clear();
  FrameLayer_drawSubtree(Root());
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4, 3}));
}

TEST_F(RenderList, PastTheListsLimitTheLastLayersAreNotDrawn) {
  for (int i = 0; i < 1030; ++i) Sprite(1000 + i, Root());
  FrameLayer_drawSubtree(Root());
  ASSERT_EQ(g_drawn.size(), 1024u);
  EXPECT_EQ(g_drawn.back().id, 1000 + 1023);
}

TEST_F(RenderList, ANestedDrawLeavesTheOuterEntriesAndLengthIntact) {
  FrameLayer* a = Sprite(1, Root());
  Sprite(2, Root());
  FrameLayer* other = Make(50, nullptr);  // a subtree outside the tree
  Sprite(51, other);
  Sprite(52, other);
  int lengthInSlot = -1;
  g_onDraw = [&](FrameLayer* l) {
    if (l != a) return;
    lengthInSlot = FrameLayer_renderCount();
    FrameLayer_drawTree(other, nullptr, 0);
    EXPECT_EQ(FrameLayer_renderCount(), lengthInSlot);
  };
  FrameLayer_drawSubtree(Root());
  EXPECT_EQ(lengthInSlot, 2);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 51, 52, 2}));
  EXPECT_EQ(g_drawn[1].listLength, 4);  // the nested entries came after the outer two
  FrameLayer_delete(other);
}

TEST_F(RenderList, TheBackBufferCameraMapsPixelsOneToOne) {
  FrameLayer_setupCameras();
  D3DXMATRIX projection, view, vp;
  FrameLayer_getCameraMatrices(4, &projection, &view);
  D3DXMatrixMultiply(&vp, &view, &projection);
  // Pixel (0, 0) and (1024, 600) of a 1024 x 600 back buffer reach the clip-space corners.
  D3DXVECTOR3 a{0, 0, 0}, b{1024, 600, 0};
  D3DXVec3TransformCoord(&a, &a, &vp);
  D3DXVec3TransformCoord(&b, &b, &vp);
  EXPECT_NEAR(a.x, -1, 1e-5);
  EXPECT_NEAR(a.y, 1, 1e-5);
  EXPECT_NEAR(b.x, 1, 1e-5);
  EXPECT_NEAR(b.y, -1, 1e-5);
}

TEST_F(RenderList, FourToThreeMakesTheLogicalCameraEightHundredBySixHundred) {
  W().aspectMode = 3;
  FrameLayer_setupCameras();
  D3DXMATRIX projection, view, vp;
  FrameLayer_getCameraMatrices(5, &projection, &view);
  EXPECT_NEAR(projection._11, 2.0f / 800, 1e-7);
  EXPECT_NEAR(projection._22, 2.0f / 600, 1e-7);
  D3DXMatrixMultiply(&vp, &view, &projection);
  D3DXVECTOR3 corner{800, 600, 0};
  D3DXVec3TransformCoord(&corner, &corner, &vp);
  EXPECT_NEAR(corner.x, 1, 1e-5);
  EXPECT_NEAR(corner.y, -1, 1e-5);
}

// The frame's camera set-up rewrites the back buffer, logical screen and design cameras (4, 5,
// 0, 6) when a size or the aspect mode changes; slot 3 belongs to the scenario's camera and keeps
// what its owner set, like the unused slots.
TEST_F(RenderList, TheFrameSetUpLeavesTheScenarioCameraToItsOwner) {
  FrameLayer_setupCameras();
  D3DXMATRIX heldView, heldProjection;  // the process's table: slot 3 is put back at the end
  FrameLayer_getCameraMatrices(3, &heldProjection, &heldView);
  D3DXMATRIX view, projection;
  D3DXMatrixTranslation(&view, 7, -3, 40);
  D3DXMatrixScaling(&projection, 0.5f, 0.25f, 0.125f);
  FrameLayer_setCameraMatrices(3, &projection, &view);
  FrameLayerCamera before[10];
  for (int i = 0; i < 10; ++i) before[i] = *FrameLayer_cameraEntry(i);
  W().aspectMode = 3;
  FrameLayer_setupCameras();
  for (int i = 0; i < 10; ++i) {
    bool same = std::memcmp(&before[i], FrameLayer_cameraEntry(i), sizeof(FrameLayerCamera)) == 0;
    bool rewritten = i == 0 || i == 5 || i == 6;  // the back buffer's size stayed
    EXPECT_EQ(same, !rewritten) << "slot " << i;
  }
  D3DXMATRIX p3, v3;
  FrameLayer_getCameraMatrices(3, &p3, &v3);
  EXPECT_EQ(std::memcmp(&p3, &projection, sizeof p3), 0);
  EXPECT_EQ(std::memcmp(&v3, &view, sizeof v3), 0);
  FrameLayer_setCameraMatrices(3, &heldProjection, &heldView);
}

TEST_F(RenderList, ScreenScaleFollowsTheCameraAndTheParentsScale) {
  FrameLayer_setupCameras();
  FrameLayer* parent = Make(1, Root());
  FrameLayer* l = Make(2, parent);
  FrameLayer_setCamera(l, 4);
  float sx = 0, sy = 0;
  Layer_getScreenScale(l, &sx, &sy);
  EXPECT_NEAR(sx, 1, 1e-4);
  EXPECT_NEAR(sy, 1, 1e-4);
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, 2, 1, 1);
  FrameLayer_setMatrix(parent, &scale);
  Layer_getScreenScale(l, &sx, &sy);
  EXPECT_NEAR(sx, 2, 1e-4);
  EXPECT_NEAR(sy, 1, 1e-4);
}

// Every change that can alter the picture asks for the next frame; nothing else does.
TEST_F(RenderList, ChangesThatAlterThePictureAskForADraw) {
  FrameLayer* s = Sprite(1, Root());
  FrameLayer* t = Sprite(2, Root());
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 3, 0, 0);
  FrameLayerClip clip{{0, 0, 1, 1}, {}};
  D3DXMatrixIdentity(&clip.matrix);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool draws;
  } cases[] = {
      {"nothing", [] {}, false},
      {"alpha", [&] { FrameLayer_setAlpha(s, 0.5f); }, true},
      {"the same alpha", [&] { FrameLayer_setAlpha(s, 0.5f); }, false},
      {"matrix", [&] { FrameLayer_setMatrix(s, &move); }, true},
      {"the same matrix", [&] { FrameLayer_setMatrix(s, &move); }, false},
      {"clip", [&] { FrameLayer_setClip(s, &clip); }, true},
      {"camera", [&] { FrameLayer_setCamera(s, 4); }, true},
      {"hidden", [&] { FrameLayer_SetVisible(t, 0); }, true},
      {"shown", [&] { FrameLayer_SetVisible(t, 1); }, true},
      {"moved", [&] { FrameLayer_setParent(t, s); }, true},
      {"created", [&] { Sprite(3, Root()); }, true},
      {"deleted", [&] { FrameLayer_delete(FrameLayer_GetItem(Root(), 3)); }, true},
      {"focus", [&] { FrameLayer_SetFocus(s); }, false},
  };
  Direct3DSettings settings;
  settings.backBufferWidth = 32;
  settings.backBufferHeight = 18;
  Direct3D_setSettings(settings);
  ASSERT_TRUE(Direct3D_init(nullptr));
  for (const Case& c : cases) {
    ASSERT_TRUE(FrameLayer_renderFrame(Root()));  // a drawn frame clears the request
    ASSERT_FALSE(Render_needsDraw());
    c.change();
    EXPECT_EQ(Render_needsDraw(), c.draws) << c.what;
  }
  Direct3D_release();
}

}  // namespace
}  // namespace scene_test
