/*
 * These tests pin down the object, notification and name layers on top of the layer tree, and the
 * aspect and cursor arithmetic. Callbacks write to the fixture's log, which the tests compare as a
 * whole, so an extra, missing or reordered call fails just as a wrong one does. Reference counts
 * are compared too, because records and wrappers share ownership of what they hold. The aspect and
 * cursor tests instead set the fixture's world state and compare the resulting numbers.
 */
#include <cmath>

#include "scene/aspect.h"
#include "scene_fixture.h"

using namespace scene_test;

namespace {

class Named : public SceneTest {};

// The observer has to be an NSLayer: the cast's result is used unchecked.
void LogLeave(NSObject* observer, NSNotification* n) {
  auto* l = dynamic_cast<NSLayer*>(observer);
  Log("leave " + Tag(l->layer) + " " + Str(n->name->c_str()));
}

// Observers are strings here, so each log line tells which record was called.
void LogNote(NSObject* observer, NSNotification*) {
  Log("note " + Str(static_cast<NSString*>(observer)->c_str()));
}

TEST_F(Named, ObjectsCompareAsTheirKindsSay) {
  NSString* a = NSString_new(u"leaveCache");
  NSString* b = NSString_new(u"LEAVECACHE");
  NSString* c = NSString_new(u"leave");
  FrameLayer* l = Make(1, Root());
  NSLayer* la = NSLayer_new(l);
  NSLayer* lb = NSLayer_new(l);
  NSLayer* other = NSLayer_new(Make(2, Root()));
  EXPECT_TRUE(NSObject_isEqual(a, b));
  EXPECT_FALSE(NSObject_isEqual(a, c));
  EXPECT_FALSE(NSObject_isEqual(a, la));
  EXPECT_FALSE(NSObject_isEqual(a, nullptr));
  EXPECT_TRUE(NSObject_isEqual(la, lb));
  EXPECT_FALSE(NSObject_isEqual(la, other));
  EXPECT_FALSE(NSObject_isEqual(la, a));
  EXPECT_EQ(l->refCount, 4);  // creator, child array, two NSLayers
  // Releasing the two NSLayers gives back their references, so the layer's count falls from 4 to
  // 2.
  for (NSObject* o : std::initializer_list<NSObject*>{a, b, c, la, lb, other}) NSObject_release(o);
  EXPECT_EQ(l->refCount, 2);
}

TEST_F(Named, PostsMatchNameWithoutCaseAndObjectByEquality) {
  NSString* name = NSString_new(u"ping");
  NSString* loud = NSString_new(u"PING");
  NSString* objectless = NSString_new(u"objectless");
  NSString* withObject = NSString_new(u"withObject");
  NSString* key = NSString_new(u"key");
  NotificationCenter_addObserver(objectless, LogNote, name, nullptr);
  NotificationCenter_addObserver(withObject, LogNote, name, key);
  // A second object in other case: the match has to come from NSObject_isEqual's rule, not from
  // the same pointer.
  NSString* sameKey = NSString_new(u"KEY");
  NotificationCenter_post(loud, nullptr);
  NotificationCenter_post(name, sameKey);
  NotificationCenter_post(key, nullptr);  // no record of that name
  // Just one line for each matching post. A record without an object is no wildcard, or the second
  // post would have logged objectless again.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"note objectless", "note withObject"}));
  for (NSObject* o : std::initializer_list<NSObject*>{name, loud, objectless, withObject, key, sameKey})
    NSObject_release(o);
  EXPECT_EQ(NotificationCenter_count(), 2);  // the records keep their references
}

TEST_F(Named, ObserverRemovedDuringAPostIsNotCalled) {
  NSString* name = NSString_new(u"n");
  NSString* first = NSString_new(u"first");
  NSString* middle = NSString_new(u"middle");
  NSString* last = NSString_new(u"last");
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static NSObject* victim;
  victim = middle;
  NotificationCenter_addObserver(first, [](NSObject* o, NSNotification* n) {
    LogNote(o, n);
    // Runs while the post is under way, before middle's turn. It drops the last reference to
    // middle, so the post must neither call that record nor lose its way to last.
    NotificationCenter_removeObserver(victim);
  }, name, nullptr);
  NotificationCenter_addObserver(middle, LogNote, name, nullptr);
  NotificationCenter_addObserver(last, LogNote, name, nullptr);
  NSObject_release(middle);  // only the record holds it now
  NotificationCenter_post(name, nullptr);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"note first", "note last"}));
  EXPECT_EQ(NotificationCenter_count(), 2);
  for (NSObject* o : std::initializer_list<NSObject*>{name, first, last}) NSObject_release(o);
}

TEST_F(Named, NamesAreCaseSensitiveAndTheFirstLayerKeepsAName) {
  FrameLayer* a = Make(1, Root());
  FrameLayer* b = Make(2, Root());
  NamedLayer_register(u"title", a, nullptr);
  NamedLayer_register(u"title", b, nullptr);
  EXPECT_EQ(NamedLayer_find(u"title"), a);
  EXPECT_EQ(NamedLayer_find(u"Title"), nullptr);
  // The losing registration still sets the flag, and a flagged layer is only detached by
  // FrameLayer_delete; hence the flag is cleared before the delete.
  EXPECT_TRUE(b->flags & FL_NAMED);
  b->flags &= ~FL_NAMED;  // unregistered: delete it for real
  FrameLayer_delete(b);
  EXPECT_EQ(NamedLayer_attach(u"missing", Root()), nullptr);
}

TEST_F(Named, DeleteOnlyDetachesAndAttachBringsItBack) {
  FrameLayer* screen = Make(1, Root());
  FrameLayer* child = Make(2, screen);
  FrameLayer* other = Make(3, Root());
  // Returning 1 lets the hide go ahead; 0 would veto it.
  W().behaviours[screen].show = [](FrameLayer*, int show) {
    Log("show " + std::to_string(show));
    return 1;
  };
  NamedLayer_register(u"config", screen, LogLeave);
  // Registered with the same callback, to show that deleting screen sends no leave to other
  // layers.
  NamedLayer_register(u"other", other, LogLeave);
  Logged().clear();
  FrameLayer_delete(screen);
  // The order matters: the layer is hidden first, then event 105 goes through the subtree parent
  // first, and the leave callback comes last.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"show 0", "event 1 105 0", "event 2 105 0",
                                                "leave 1 leaveCache"}));
  EXPECT_EQ(screen->parent, nullptr);
  EXPECT_FALSE(screen->flags & FL_DELETED);
  EXPECT_EQ(FrameLayer_childCount(Root()), 1);

  Logged().clear();
  FrameLayer* back = Make(4, Root());
  EXPECT_EQ(NamedLayer_attach(u"config", back), screen);
  EXPECT_EQ(screen->parent, back);
  // No show line: attaching does not call the show slot.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"event 1 104 0", "event 2 104 0"}));
  EXPECT_EQ(FrameLayer_GetItem(screen, 2), child);
}

TEST_F(Named, ResolutionObserversRefreshTheirLayers) {
  static std::vector<int> refreshed;
  refreshed.clear();
  // Starts from the current hooks so that replacing one leaves the others in place.
  SceneHooks hooks = Scene_hooks();
  hooks.refreshSvgLayer = [](void*, FrameLayer* l) { refreshed.push_back(l->id); };
  Scene_setHooks(&hooks);
  FrameLayer* a = Make(1, Root());
  FrameLayer* b = Make(2, Root());
  NamedLayer_observeResolution(a);
  NamedLayer_observeResolution(b);
  // Observing twice makes two records, so a is refreshed twice, in the order of registration.
  NamedLayer_observeResolution(a);
  NamedLayer_postChangeResolution();
  EXPECT_EQ(refreshed, (std::vector<int>{1, 2, 1}));
  NamedLayer_unobserveResolution(b);
  NamedLayer_unobserveResolution(b);  // not observed any more: nothing
  FrameLayer_delete(a);                // observed but deleted: no refresh
  refreshed.clear();
  NamedLayer_postChangeResolution();
  EXPECT_TRUE(refreshed.empty());
  // The delete left a's records in place, and with b's gone the first is at index 0. Since a was
  // observed twice, it is unobserved twice before the index is -1.
  EXPECT_EQ(NamedLayer_observerIndex(a), 0);
  NamedLayer_unobserveResolution(a);
  NamedLayer_unobserveResolution(a);
  EXPECT_EQ(NamedLayer_observerIndex(a), -1);
}

struct AspectCase {
  int mode;
  float screenX, screenY;  // the screen matrix's scale
  float projX, projY;
};

// In modes 2 and 4 the screen's x scale and the projection's y factor are inverses: 1.0666667 *
// 0.9375 = 1 and 1.3653333 * 0.732421875 = 1. Mode 0's 9.375 is the height of 1024 x 600 when the
// width is 16.
TEST_F(Named, AspectTables) {
  const AspectCase cases[] = {
      {0, 1, 1, 1, 9.375f / 9.0f},
      {1, 1, 1, 1, 1},
      {2, 1.0666667f, 1, 1, 0.9375f},
      {3, 1, 0.8675f, 1, 1},
      {4, 1.3653333f, 1, 1, 0.732421875f},
  };
  W().cursorX = 512;  // the centre: no pan
  for (const AspectCase& c : cases) {
    W().aspectMode = c.mode;
    D3DXMATRIX m;
    Aspect_screenMatrix(&m);
    EXPECT_FLOAT_EQ(m._11, c.screenX) << c.mode;
    EXPECT_FLOAT_EQ(m._22, c.screenY) << c.mode;
    EXPECT_FLOAT_EQ(m._41, 0) << c.mode;
    float x, y;
    Aspect_projectionFactors(&x, &y);
    EXPECT_FLOAT_EQ(x, c.projX) << c.mode;
    EXPECT_FLOAT_EQ(y, c.projY) << c.mode;
    D3DXMATRIX p;
    D3DXMatrixTranslation(&p, 10, 10, 0);
    Aspect_applyProjectionScale(&p);  // the translation is scaled too: applied after
    // In mode 2 the translation of 10 becomes 9.375; with the scale multiplied in first it would
    // stay 10.
    EXPECT_FLOAT_EQ(p._42, 10 * c.projY) << c.mode;
  }
  SetScreenSizes(1920, 1080, 1024, 600);
  // The height for a width of 16, from the first pair of sizes: 1080 * 16 / 1920 = 9. The second
  // pair would give 9.375.
  EXPECT_FLOAT_EQ(Aspect_windowRatio(), 9);
}

// The offset is -(s - 1) * (cursor - 512) / 256, held within s - 1 either way. Cursor 640 is 128
// from the centre, so half the pan; 1000 is past the quarter width and gives the same as 768.
TEST_F(Named, PanFollowsTheCursorToAQuarterWidth) {
  const float s = 1.3653333f;
  const struct {
    int cursor;
    float offset;
  } cases[] = {{512, 0}, {768, -(s - 1)}, {1000, -(s - 1)}, {256, s - 1}, {640, -(s - 1) / 2}};
  for (const auto& c : cases) {
    W().cursorX = c.cursor;
    D3DXMATRIX m;
    Aspect_panMatrix(&m, s);
    EXPECT_FLOAT_EQ(m._11, s);
    EXPECT_NEAR(m._41, c.offset, 1e-6) << c.cursor;
  }
}

TEST_F(Named, CursorInLayerSpace) {
  FrameLayer* p = Make(1, Root());
  FrameLayer* l = Make(2, p);
  D3DXMATRIX move, scale;
  D3DXMatrixTranslation(&move, 100, 50, 0);
  D3DXMatrixScaling(&scale, 2, 2, 1);
  FrameLayer_setMatrix(p, &move);
  FrameLayer_setMatrix(l, &scale);
  // Odd values leave halves: (141 - 100) / 2 = 20.5 and (71 - 50) / 2 = 10.5, which come out as 20
  // and 10.
  W().cursorX = 141;
  W().cursorY = 71;
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  // Camera 4 is the one the cursor is read in, camera 0 the one the layer is drawn with.
  FrameLayer_setCameraMatrices(4, &id, &id);
  FrameLayer_setCameraMatrices(0, &id, &id);
  FrameLayerPoint pt{-1, -1};
  FrameLayer_screenToLayer(l, &pt);  // identity cameras: the inverse of the world matrix
  EXPECT_EQ(pt.x, 20);
  EXPECT_EQ(pt.y, 10);

  D3DXMATRIX projection, screenView, layerView;
  // Both cameras get the same projection, so it cancels out and only the difference between their
  // views moves the result.
  D3DXMatrixOrthoLH(&projection, 1024, 600, 1, 1000);
  D3DXMatrixScaling(&screenView, 1, 1, 1);
  D3DXMatrixScaling(&layerView, 1, 0.5f, 1);
  FrameLayer_setCameraMatrices(4, &projection, &screenView);
  FrameLayer_setCameraMatrices(0, &projection, &layerView);
  FrameLayer_screenToLayer(l, &pt);  // the layer's camera halves y: its space doubles it back
  EXPECT_EQ(pt.x, 20);
  EXPECT_EQ(pt.y, 46);  // (71 * 2 - 50) / 2
}

}  // namespace
