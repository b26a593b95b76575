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

}  // namespace
}  // namespace svgtest
