// The "SVG" layer's clock step over a document that rests: its walks are left out (the included
// document's time, which only the host's time walk sets, stands still), and each way a node is
// changed from outside has the next step evaluate it, so the change shows in the next frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/str_pool.h"
#include "format/xml.h"
#include "shell/app.h"
#include "svg/svg_layer.h"
#include "svg/svg_node.h"
#include "svg/transform.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// The times the host's time walk gave its included document.
std::vector<float>& IncludeTimes() {
  static std::vector<float> times;
  return times;
}

class SvgRest : public SvgTest {
protected:
  void SetUp() override {
    SvgTest::SetUp();
    App_setMainThread();
    IncludeTimes().clear();
    WidgetsServices hooks{};
    hooks.widgetTime = [](void*, SVGNode* node, float t) {
      if (node->type == SVG_NODE_INCLUDE) IncludeTimes().push_back(t);
    };
    WidgetsServices_set(&hooks);
    layer_ = SVGLayer_create(0, Root());
    FrameLayer_setCamera(layer_, 4);
    FrameLayer_SetVisible(layer_, 1);
    Frame(0);
    XmlDocument* doc = XmlDocument_parseText(
        Doc(u"<rect id='r' x='0' y='0' width='10' height='10' fill='red'/>"
            u"<g id='g'><rect id='s' x='20' y='0' width='10' height='10' fill='lime'/></g>"
            u"<ui:include id='i' xlink:href='inner.svg'/>"),
        u"screen\\doc.svg");
    ASSERT_EQ(SVGLayer_setDocument(layer_, doc), 1);
    SVGLayer_play(layer_);
    Frame();
    Frame();
  }
  XmlNode* El(const char16_t* id) { return XmlDocument_findByUrl(SVGLayer_getDocument(layer_), id); }
  SVGNode* N(const char16_t* id) { return SVGNode_fromElement(El(id)); }
  // A frame, then the picture drawn.
  void Step() {
    Frame();
    Draw();
  }

  FrameLayer* layer_ = nullptr;
};

TEST_F(SvgRest, ARestingDocumentIsNotWalkedUntilSomethingChangesIt) {
  Step();
  ASSERT_EQ(Pixel(5, 5), 0xFF0000u);
  const size_t walks = IncludeTimes().size();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(IncludeTimes().size(), walks) << "no time walk while it rests";
  EXPECT_GT(SVGLayer_getTime(layer_), 0.08f) << "its time still moves on";

  struct Change {
    const char* what;
    std::function<void()> make;
    int x, y;
    uint32_t pixel;
  } changes[] = {
      {"a style", [&] {
         std::vector<XmlAttr> fill(1);
         fill[0].name = StrPool_intern(u"fill");
         fill[0].value = StrPool_intern(u"blue");
         SVGNode_applyStyle(N(u"r"), &fill);
         StrPool_release(fill[0].name);
         StrPool_release(fill[0].value);
       }, 5, 5, 0x0000FFu},
      {"the opacity", [&] { SVGNode_setAnimValue(N(u"r"), 0.0f); }, 5, 5, 0x000000u},
      {"a matrix", [&] {
         Affine move;
         Affine_translate(&move, 0, 20);
         SVGNode_setMatrix(N(u"g"), &move);
       }, 25, 25, 0x00FF00u},
      {"hidden", [&] { SVGNode_setShown(N(u"g"), 0); }, 25, 25, 0x000000u},
      {"a rebuilt element", [&] {
         XmlNode_setAttr(El(u"r"), u"width", u"40");
         SVGLayer_rebuildElement(layer_, El(u"r"));
         SVGNode_setAnimValue(N(u"r"), 1.0f);
       }, 35, 5, 0xFF0000u},
  };
  for (const Change& c : changes) {
    for (int i = 0; i < 3; ++i) Step();  // at rest again
    const size_t before = IncludeTimes().size();
    c.make();
    Step();
    EXPECT_EQ(Pixel(c.x, c.y), c.pixel) << c.what << " shows in the next frame";
    EXPECT_EQ(IncludeTimes().size(), before + 1) << c.what << ": one walk";
  }
}

// Moving the layer the document is shown on has the next step evaluate it: clip paths and masks
// follow the owner's world matrix.
TEST_F(SvgRest, AMovedOwnerHasTheDocumentEvaluated) {
  for (int i = 0; i < 3; ++i) Step();
  const size_t before = IncludeTimes().size();
  D3DXMATRIX shift;
  D3DXMatrixTranslation(&shift, 0, 5, 0);
  FrameLayer_setMatrix(layer_, &shift);
  Step();
  EXPECT_EQ(IncludeTimes().size(), before + 1);
  Step();
  EXPECT_EQ(IncludeTimes().size(), before + 1) << "at rest again";
}


// A fake document script for the table below: onStart once, onUpdate while it is defined.
struct FakeScript {
  bool hasUpdate = false;
  int starts = 0, updates = 0;
};
FakeScript& Script() {
  static FakeScript script;
  return script;
}
int restingMachine;

// Each row brings a resting document (its clock playing, its walks and script hooks left out)
// to move or to script again: what it shows and what its script is called with must follow
// from the row's time on, as if the document had been evaluated in every step.
TEST_F(SvgRest, EachWayARestingDocumentComesToMoveAgainShowsAtItsTime) {
  WidgetsServices hooks = WidgetsServices_get();
  hooks.loadScript = [](void*, SVGLayerState* state, const char16_t*) { SVGLayerState_setScript(state, &restingMachine); };
  hooks.hasScriptGlobal = [](void*, SVGLayerState*, const char16_t* name) {
    return Script().hasUpdate && std::u16string(name) == u"onUpdate";
  };
  hooks.callScriptGlobal = [](void*, SVGLayerState*, const char16_t* name) {
    if (std::u16string(name) == u"onStart") ++Script().starts;
    else if (Script().hasUpdate && std::u16string(name) == u"onUpdate") ++Script().updates;
  };
  WidgetsServices_set(&hooks);
  const std::u16string still = u"<rect id='r' x='0' y='0' width='10' height='10' fill='red'/>";
  // The rect moves 40 units in 0.2 s and stays there. The rows' times count from 1.128 s.
  const std::u16string ended =
      u"<rect id='r' x='0' y='0' width='10' height='10' fill='red'><animate attributeName='x' from='0' to='40' "
      u"dur='0.2s' fill='freeze'/></rect>";
  const std::u16string scripted = still + u"<m:script xlink:href='s.nut'/>";
  struct Check {
    uint32_t afterMs;  // clock time moved on before the step
    int x;             // where the red rect's left edge is (a pixel probe at x + 5)
    int starts, updates;
  };
  struct Row {
    const char* what;
    std::u16string body;
    std::function<void()> make;
    std::vector<Check> checks;
  } rows[] = {
      {"a new animation added to the document", still, [&] {
         XmlNode* animate = XmlNode_appendNew(El(u"r"), u"animate");
         XmlNode_addAttr(animate, u"attributeName", u"x");
         XmlNode_addAttr(animate, u"from", u"0");
         XmlNode_addAttr(animate, u"to", u"40");
         XmlNode_addAttr(animate, u"begin", u"2s");
         XmlNode_addAttr(animate, u"dur", u"1s");
         XmlNode_addAttr(animate, u"fill", u"freeze");
         SVGLayer_rebuildElement(layer_, El(u"r"));
       }, {{16, 0, 0, 0}, {1356, 20, 0, 0}, {1000, 40, 0, 0}, {16, 40, 0, 0}}},
      {"an animation that begins later", u"<rect id='r' x='0' y='0' width='10' height='10' fill='red'><animate "
       u"attributeName='x' from='0' to='40' begin='2s' dur='1s' fill='freeze'/></rect>", nullptr,
       {{16, 0, 0, 0}, {1356, 20, 0, 0}, {1000, 40, 0, 0}, {16, 40, 0, 0}}},
      {"a repeat boundary", u"<rect id='r' x='0' y='0' width='10' height='10' fill='red'><animate attributeName='x' "
       u"from='0' to='40' begin='2s' dur='0.5s' repeatCount='2'/></rect>", nullptr,
       {{1122, 20, 0, 0}, {500, 20, 0, 0}, {500, 0, 0, 0}, {16, 0, 0, 0}}},
      {"time going back: paused, sought back and played again", ended, [&] {
         SVGLayer_pause(layer_);
         SVGLayer_seek(layer_, 0.1f);
         SVGLayer_setTime(layer_, 0.1f);
         SVGLayer_play(layer_);
       }, {{0, 20, 0, 0}, {50, 30, 0, 0}, {100, 40, 0, 0}, {16, 40, 0, 0}}},
      {"a pause and a play", ended, [&] {
         SVGLayer_pause(layer_);
         SVGLayer_play(layer_);
       }, {{16, 40, 0, 0}, {500, 40, 0, 0}}},
      {"the opacity written from outside", still, [&] { SVGNode_setAnimValue(N(u"r"), 0.0f); },
       {{16, -1, 0, 0}, {16, -1, 0, 0}}},
      {"the document set again", still, [&] {
         ASSERT_EQ(SVGLayer_setDocument(layer_, XmlDocument_parseText(Doc(ended), u"screen\\doc.svg")), 1);
         SVGLayer_play(layer_);
       }, {{0, 0, 0, 0}, {100, 20, 0, 0}, {100, 40, 0, 0}}},
      {"an onUpdate defined while the script rests", scripted, [] { Script().hasUpdate = true; },
       {{16, 0, 1, 1}, {16, 0, 1, 2}, {500, 0, 1, 3}}},
      {"an onUpdate deleted again", scripted, [] { Script().hasUpdate = true; },
       {{16, 0, 1, 1}, {0, 0, 1, 1}}},
      {"a script set on the resting document, waiting to start", still, [&] {
         SVGLayerState_setScript(SVGLayer_state(layer_), &restingMachine);
         SVGLayer_state(layer_)->scriptState = 1;
         Script().hasUpdate = true;
       }, {{16, 0, 1, 1}, {16, 0, 1, 2}}},
  };
  for (const Row& row : rows) {
    Script() = FakeScript{};
    ASSERT_EQ(SVGLayer_setDocument(layer_, XmlDocument_parseText(Doc(row.body), u"screen\\doc.svg")), 1) << row.what;
    SVGLayer_play(layer_);
    Frame(1000);
    for (int i = 0; i < 8; ++i) Step();  // at rest at 1.128 s (an ended animation, onStart run)
    if (row.body == scripted) EXPECT_EQ(Script().starts, 1) << row.what;
    Script() = FakeScript{Script().hasUpdate, 1, 0};
    if (row.body != scripted) Script().starts = 0;
    if (row.make) row.make();
    int step = 0;
    for (const Check& c : row.checks) {
      ++step;
      if (std::string(row.what) == "an onUpdate deleted again" && step == 2) Script().hasUpdate = false;
      if (c.afterMs) Frame(c.afterMs);
      else Frame(0);
      Draw();
      if (c.x < 0) {
        EXPECT_EQ(Pixel(5, 5), 0x000000u) << row.what << ", step " << step;
      } else {
        EXPECT_EQ(Pixel(c.x + 5, 5), 0xFF0000u) << row.what << ", step " << step << ": the rect at " << c.x;
        if (c.x > 0) EXPECT_EQ(Pixel(c.x - 5, 5), 0x000000u) << row.what << ", step " << step << ": not before " << c.x;
      }
      EXPECT_EQ(Script().starts, c.starts) << row.what << ", step " << step;
      EXPECT_EQ(Script().updates, c.updates) << row.what << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace svgtest
