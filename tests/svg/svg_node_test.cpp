// Render nodes: classification, the walks as the layers show them, restarts, pictures, masks,
// element events and their forwarding into use instances, and the bounds on use instances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "base/str_pool.h"
#include "platform/text.h"
#include "resource/texture_res.h"
#include "svg/smil.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// Only for failure messages, since a char16_t name has to be UTF-8 to read well in the test
// output.
std::string SvgNodeU8(const std::u16string& s) { return Text_ToUtf8(s); }

// The whole name has to match with case ignored: "images" is no image although it begins with one.
// A name outside the table, the empty one included, falls to SVG_NODE_OTHER, and missing-glyph
// shares the type of glyph.
TEST(SvgNodeClassify, NamesInAnyCase) {
  struct Case {
    const char16_t* name;
    uint32_t type;
  } cases[] = {{u"image", SVG_NODE_IMAGE},       {u"IMAGE", SVG_NODE_IMAGE},
               {u"G", SVG_NODE_G},               {u"clippath", SVG_NODE_CLIP_PATH},
               {u"animatetransform", SVG_NODE_ANIMATE_TRANSFORM},
               {u"AnimateMotion", SVG_NODE_ANIMATE_MOTION},
               {u"A:Audio", SVG_NODE_AUDIO},     {u"UI:ListBox", SVG_NODE_LISTBOX},
               {u"m:FERASTERSCROLL", SVG_NODE_RASTER_SCROLL},
               {u"Missing-Glyph", SVG_NODE_GLYPH}, {u"glyph", SVG_NODE_GLYPH},
               {u"xml", SVG_NODE_DOCUMENT},      {u"-", SVG_NODE_COMMENT},
               {u"DEFS", SVG_NODE_DEFS},         {u"m:script", SVG_NODE_SCRIPT},
               {u"ui:include", SVG_NODE_INCLUDE}, {u"m:effect", SVG_NODE_EFFECT},
               {u"tspan", SVG_NODE_OTHER},       {u"", SVG_NODE_OTHER},
               {u"images", SVG_NODE_OTHER}};
  for (const Case& c : cases) EXPECT_EQ(SVGNode_classify(c.name), c.type) << SvgNodeU8(c.name);
}

class SvgNodes : public SvgTest {
protected:
  // Looks at the FL_VISIBLE flag alone, so a layer with alpha 0 still counts as visible; a null
  // layer does not.
  static bool Visible(const FrameLayer* layer) { return layer && (layer->flags & FL_VISIBLE); }
};

TEST_F(SvgNodes, EveryElementGetsANodeAndTheDrawablesALayer) {
  Load(Doc(u"<g id='g'><rect id='r'/><animate id='a'/></g><defs><rect id='hid'/></defs>"));
  EXPECT_EQ(SVGNode_fromElement(state_->document->root)->layer->parent, owner_);
  EXPECT_EQ(Node(u"r")->layer->parent, Node(u"g")->layer);
  EXPECT_EQ(Node(u"a")->layer, nullptr);
  EXPECT_EQ(Node(u"hid")->layer, nullptr);  // defs has no layer, so nothing under it gets one
  EXPECT_NE(Node(u"hid"), nullptr);
  EXPECT_EQ(Node(u"g")->flags, SVG_FLAG_SHOWN | SVG_FLAG_ENABLED | SVG_FLAG_ACTIVE);
  // The five elements of the body (g, r, a, defs, hid) and the root above them make at least six.
  int nodes = state_->nodeCount;
  EXPECT_GE(nodes, 6);
  // Detaching hands the document back to the caller, who frees it. The node count has to be back
  // at 0 afterwards, or nodes outlived their document.
  XmlDocument_free(SVGLayerState_detach(state_));
  EXPECT_EQ(state_->nodeCount, 0);
}

TEST_F(SvgNodes, HiddenKeepsTheLayerVisibleWithAlphaZeroCollapseKeepsTheOpacity) {
  // The third image has no visibility of its own, and its animation has no fill='freeze', so it is
  // hidden only while the 1 s lasts: at 0.5 but no longer at 2.
  Load(Doc(u"<image id='h' visibility='hidden' opacity='0.5'/><image id='c' visibility='collapse' opacity='0.5'/>"
           u"<image id='v' opacity='0.5'><animate attributeName='visibility' values='hidden' dur='1s'/></image>"));
  Eval(0.5f);
  EXPECT_TRUE(Visible(Node(u"h")->layer));
  EXPECT_EQ(Node(u"h")->layer->alpha, 0);
  EXPECT_TRUE(Visible(Node(u"c")->layer));
  EXPECT_EQ(Node(u"c")->layer->alpha, 0.5f);
  EXPECT_EQ(Node(u"v")->layer->alpha, 0);  // animated to hidden
  Eval(2);
  EXPECT_EQ(Node(u"v")->layer->alpha, 0.5f);  // ended: back to the base keyword
  // This image is still collapse, which left its layer visible above, so the change seen after the
  // next evaluation can come only from the shown flag.
  SVGNode_setShown(Node(u"c"), 0);
  Eval(2);
  EXPECT_FALSE(Visible(Node(u"c")->layer));  // the shown flag alone hides
}

TEST_F(SvgNodes, DefsAreSkippedByBothWalksButDrawnThroughAUse) {
  // At time 1 the animation is frozen at x = 20 and the use adds 20 to y, so the instance covers
  // 20 to 30 on both axes. The original, drawn where it stands, would cover 0 to 10.
  Load(Doc(u"<defs><rect id='r' x='0' y='0' width='10' height='10' fill='lime'>"
           u"<animate attributeName='x' from='0' to='20' dur='1s' fill='freeze'/></rect></defs>"
           u"<use id='u' xlink:href='#r' transform='translate(0 20)'/>"));
  Eval(1);
  auto* original = static_cast<SVGRectRecord*>(Node(u"r")->attributes);
  EXPECT_EQ(original->x.anim, 0);  // never evaluated
  Draw();
  EXPECT_EQ(Pixel(25, 25), 0x00FF00u);  // the instance, animated and moved by the use
  // Lit if the original inside defs were drawn itself.
  EXPECT_EQ(Pixel(5, 5), 0u);
  // Lit if the instance were moved by the use but not animated: x 0 to 10, y 20 to 30.
  EXPECT_EQ(Pixel(5, 25), 0u);
}

TEST_F(SvgNodes, CircleIsAnOpaqueWhiteRectangleOfItsBounds) {
  // The bounds run from 10 to 30 on both axes. The point (11, 11) is about 12.7 from the centre,
  // beyond the radius of 10, and the red fill is not used at all.
  Load(Doc(u"<circle cx='20' cy='20' r='10' fill='red'/>"));
  Eval(0);
  Draw();
  EXPECT_EQ(Pixel(11, 11), 0xFFFFFFu);  // a corner outside the circle, white all the same
  EXPECT_EQ(Pixel(20, 20), 0xFFFFFFu);
  EXPECT_EQ(Pixel(31, 20), 0u);
}

TEST_F(SvgNodes, EvaluationOrderAnimatedThenMotionThenBase) {
  // Both points of the motion path are (10, 0), so the motion is the same shift at any time and
  // only the order of the three transforms decides the result.
  Load(Doc(u"<g id='g' transform='scale(2)'><animateTransform type='rotate' values='90' dur='1s' fill='freeze'/>"
           u"<animateMotion path='M10 0 L10 0' dur='1s' fill='freeze'/></g>"));
  Eval(1);
  auto* record = static_cast<SVGGroupRecord*>(Node(u"g")->attributes);
  float x, y;
  // One mapped point is enough to tell the orders apart: with the base scale first, (1, 0) would
  // become (2, 0), then (0, 2), then (10, 2) instead of (20, 2).
  Affine_apply(&record->transform.anim, 1, 0, &x, &y);
  // (1, 0) rotated by 90 is (0, 1), moved by (10, 0) is (10, 1), scaled by 2 is (20, 2).
  EXPECT_NEAR(x, 20, 1e-4);
  EXPECT_NEAR(y, 2, 1e-4);
  D3DXMATRIX expected;
  Affine_toMatrix4(&expected, &record->transform.anim);
  // Compared byte for byte, with no tolerance: the layer has to hold exactly the conversion of the
  // record's animated transform.
  EXPECT_EQ(std::memcmp(&Node(u"g")->layer->matrix, &expected, sizeof expected), 0);
}

TEST_F(SvgNodes, RestartAtZeroAndAtTheDuration) {
  // The rect has no x of its own, so its base value is 0, and the animation gives 50 units a
  // second for 2 s.
  Load(Doc(u"<rect id='r' width='5' height='5'><animate id='a' attributeName='x' from='0' to='100' dur='2s' "
           u"fill='freeze'/></rect>"));
  auto x = [&] { return static_cast<SVGRectRecord*>(Node(u"r")->attributes)->x.anim; };
  Eval(5);
  EXPECT_EQ(x(), 100);
  // The second argument is how long ago the animation is taken to have begun, counted back from
  // the time last evaluated: 5 - 0 = 5. Called on the rect, it reaches the animation below it.
  SVGNode_restartAt(Node(u"r"), 0);  // begins now
  EXPECT_EQ(Node(u"a")->beginOffset, 5);
  Eval(5);
  EXPECT_EQ(x(), 0);
  // One second after the new begin of 5, half of the 2 s: x = 50.
  Eval(6);
  EXPECT_EQ(x(), 50);
  // The rect's duration is that of its animation, 2 s, so at time 6 the begin moves back to 4 and
  // the same time 6 now shows the end value.
  SVGNode_restartAt(Node(u"r"), SVGNode_getDuration(Node(u"r")));  // started a duration ago
  Eval(6);
  EXPECT_EQ(x(), 100);
  // Ending clears the active flag, and that outweighs fill='freeze': the frozen 100 is not kept.
  SVGNode_end(Node(u"r"));
  EXPECT_FALSE(Node(u"a")->flags & SVG_FLAG_ACTIVE);
  Eval(7);
  EXPECT_EQ(x(), 0);  // an ended animation no longer runs: the base value
}

TEST_F(SvgNodes, DollarHrefShowsTheScreenSizedBlank) {
  Load(Doc(u"<image id='i' xlink:href='any$thing' width='10' height='10'/>"));
  SVGNode* node = Node(u"i");
  std::u16string name;
  // A dollar sign anywhere in the href replaces the whole name by "$", and no directory is put
  // before it. The layer's text still keeps the href as written, as the last check shows.
  ASSERT_TRUE(SVGNode_imagePath(node, &name));
  EXPECT_EQ(name, u"$");
  ASSERT_NE(node->picture, nullptr);
  int w = 0, h = 0;
  Texture_size(node->picture, &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  auto* r = static_cast<SVGImageRecord*>(node->attributes);
  EXPECT_EQ(r->srcRect[2], float(kW));  // the full size became the stored source rectangle
  EXPECT_EQ(std::u16string(node->layer->text), u"any$thing");
}

TEST_F(SvgNodes, ImagePathResolvesAndAppendsOptions) {
  // Image b has a filter of one blank, which must add no "@" part to the name.
  Load(Doc(u"<image id='a' xlink:href='pic/a.png' m:filter='blur 2'/><image id='b' xlink:href='b.png' m:filter=' '/>"
           u"<image id='none'/><rect id='r'/>"));
  // Set after loading, so the pictures opened during the load were named without it. That is why
  // the log line checked at the end has "@blur 2" but no "@inv".
  state_->imageSuffix = StrPool_intern(u"inv");
  std::u16string name;
  ASSERT_TRUE(SVGNode_imagePath(Node(u"a"), &name));
  EXPECT_EQ(name, u"screen\\pic\\a.png@blur 2@inv");  // the element's options first
  ASSERT_TRUE(SVGNode_imagePath(Node(u"b"), &name));
  EXPECT_EQ(name, u"screen\\b.png@inv");
  // An image without an href and an element that is no image both have no path.
  EXPECT_FALSE(SVGNode_imagePath(Node(u"none"), &name));
  EXPECT_FALSE(SVGNode_imagePath(Node(u"r"), &name));
  // The log holds the href as written and then the resolved name: the document's directory in
  // front and the slashes turned.
  EXPECT_TRUE(log_->contains(u"pic/a.png\nscreen\\pic\\a.png\n"));
  EXPECT_TRUE(log_->contains(u"Image_loadByName : no picture of screen\\pic\\a.png@blur 2\n"));  // no such file
}

TEST_F(SvgNodes, SrcRectZerosStoreThePictureSizeOnTheFirstPicture) {
  // A source rectangle of four zeros counts as not set, so the first picture fills it in; j has a
  // real one from the start.
  Load(Doc(u"<image id='i' m:srcrect='0 0 0 0'/><image id='j' m:srcrect='1 2 3 4'/>"));
  // The last two numbers of the name are the width and height: 8 by 4 here, 16 by 16 for the
  // other.
  Resource* small = Texture_open(u"a$32,8,4");
  Resource* large = Texture_open(u"b$32,16,16");
  auto src = [&](const char16_t* id) { return static_cast<SVGImageRecord*>(Node(id)->attributes)->srcRect; };
  SVGNode_setImage(Node(u"i"), small, nullptr);
  EXPECT_EQ(src(u"i")[2], 8);
  EXPECT_EQ(src(u"i")[3], 4);
  SVGNode_setImage(Node(u"i"), large, nullptr);
  EXPECT_EQ(src(u"i")[2], 8);  // now set: kept
  SVGNode_setImage(Node(u"j"), large, nullptr);
  // The record stores edges, not sizes: the attribute '1 2 3 4' gives a right edge of 1 + 3 = 4,
  // and the 16 by 16 picture leaves it alone.
  EXPECT_EQ(src(u"j")[2], 4);  // x + width
  const float given[4] = {0, 0, 2, 2};
  // A rectangle passed with the picture replaces the stored one, even one that came from the
  // attribute.
  SVGNode_setImage(Node(u"j"), large, given);
  EXPECT_EQ(src(u"j")[2], 2);
  SVGNode_setImage(Node(u"i"), nullptr, nullptr);
  EXPECT_EQ(Node(u"i")->picture, nullptr);
  Resource_release(small);
  Resource_release(large);
}

TEST_F(SvgNodes, RectUnderFactorZeroKeepsItsRectangleAndColour) {
  // With discrete steps the group's opacity is 1 at time 0 and 0 from 1 s on, while the rect would
  // be blue at x = 40 by time 2.
  Load(Doc(u"<g id='g'><animate attributeName='opacity' values='1;0' keyTimes='0;0.5' calcMode='discrete' dur='2s' "
           u"fill='freeze'/><rect id='r' y='0' width='8' height='8' fill='red'>"
           u"<animate attributeName='x' values='0;40' calcMode='discrete' dur='2s' fill='freeze'/>"
           u"<animate attributeName='fill' values='red;blue' calcMode='discrete' dur='2s' fill='freeze'/></rect></g>"));
  Eval(0);
  Eval(2);  // the group is transparent: the rect keeps what it had
  // The alpha is put back by hand and nothing is evaluated again, so the drawing shows what the
  // rect's layer was left with: red at x = 0. Had it been updated, it would cover 40 to 48 and
  // light the pixel at 44.
  FrameLayer_setAlpha(Node(u"g")->layer, 1);
  Draw();
  EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
  EXPECT_EQ(Pixel(44, 4), 0u);
}

TEST_F(SvgNodes, MaskCarrierAndItsMaskPicture) {
  struct Filters {
    std::vector<std::u16string> seen;
  } filters;
  // Starts from the hooks in place and changes only the filter and its user pointer, so the other
  // hooks go on working.
  ResourceHooks hooks = Resource_getHooks();
  // Records each filter request and returns a copy of the picture unchanged, so the length of the
  // list tells how often a mask picture was really made.
  hooks.applyFilter = [](void* user, const DibImage* image, const char16_t* filter) -> DibImage* {
    static_cast<Filters*>(user)->seen.push_back(filter);
    return DibImage_clone(image);
  };
  hooks.user = &filters;
  Resource_setHooks(&hooks);
  WritePng("screen/m.png", 4, 4, 0x808080);
  Load(Doc(u"<defs><mask id='m' x='1'><image id='mi' x='2' y='3' width='4' height='5' xlink:href='m.png'/></mask></defs>"
           u"<g id='g' mask='url(#m)'><image id='i' xlink:href='$'/><g><image id='deep' xlink:href='$'/></g></g>"
           u"<image id='own' mask='url(#m)' xlink:href='$'/><image id='free' xlink:href='$'/>"));
  Eval(0);
  EXPECT_EQ(Node(u"i")->maskCarrier, Element(u"g"));
  EXPECT_EQ(Node(u"deep")->maskCarrier, Element(u"g"));  // the nearest masked ancestor
  EXPECT_EQ(Node(u"own")->maskCarrier, Element(u"own"));
  EXPECT_EQ(Node(u"free")->maskCarrier, nullptr);
  EXPECT_EQ(Node(u"i")->appliedMask, Element(u"m"));
  EXPECT_EQ(Node(u"free")->appliedMask, nullptr);
  // Images i, deep and own all use the same mask, yet the filter ran once.
  EXPECT_EQ(filters.seen, std::vector<std::u16string>{u"mask"});  // one picture, shared
  std::vector<std::u16string> names;
  ResMan_forEach(u"TEXTURE", [](void* user, Resource* object) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(static_cast<const TextureKey*>(Resource_key(object))->name);
    return 1;
  }, &names);
  // The mask picture is kept as a texture under the file's name with "@mask" added, apart from the
  // plain picture of the same file.
  EXPECT_NE(std::find(names.begin(), names.end(), u"screen\\m.png@mask"), names.end());
  float rect[4];
  Resource* picture = SVGMask_loadImage(Element(u"m"), rect);
  EXPECT_NE(picture, nullptr);
  // Left, top, right and bottom of the image inside the mask: 2, 3, 2 + 4 and 3 + 5. The mask's
  // own x='1' does not shift it.
  const float expected[4] = {2, 3, 6, 8};
  EXPECT_EQ(std::memcmp(rect, expected, sizeof rect), 0);
  Resource_release(picture);
  // The hook's user pointer is a local of this test, so the hooks have to go before it does. Keep
  // the checks above as EXPECT: a failing ASSERT would return before this line.
  Resource_setHooks(nullptr);
}

TEST_F(SvgNodes, EventsReachUseInstances) {
  Load(Doc(u"<defs><g id='src'><rect id='r' width='4' height='4'><animate id='a' attributeName='x' from='0' "
           u"to='10' dur='1s' fill='freeze'/></rect></g></defs><use id='u' xlink:href='#src'/>"));
  auto* use = static_cast<SVGUseRecord*>(Node(u"u")->attributes);
  ASSERT_NE(use->instance, nullptr);
  // An id leads to the original in defs, so the copies are reached by position: the instance is
  // the copied g, its first child the rect, and the rect's first child the animation.
  XmlNode* rect = XmlNode_child(use->instance, 0);
  SVGNode* animation = SVGNode_fromElement(XmlNode_child(rect, 0));
  ASSERT_NE(animation, nullptr);
  auto x = [&] { return static_cast<SVGRectRecord*>(SVGNode_fromElement(rect)->attributes)->x.anim; };
  Eval(0.5f);
  EXPECT_EQ(x(), 5);
  SVGNode_end(Node(u"u"));  // 16
  EXPECT_FALSE(animation->flags & SVG_FLAG_ACTIVE);
  EXPECT_TRUE(Node(u"a")->flags & SVG_FLAG_ACTIVE);  // the original is not in the use's subtree
  Eval(0.5f);
  EXPECT_EQ(x(), 0);
  // Restarted at time 0.5, so the begin offset becomes 0.5 and time 0.75 is a quarter of the 1 s
  // animation: x = 2.5.
  SVGNode_restartAt(Node(u"u"), 0);  // 15
  EXPECT_TRUE(animation->flags & SVG_FLAG_ACTIVE);
  EXPECT_EQ(animation->beginOffset, 0.5f);
  Eval(0.75f);
  EXPECT_EQ(x(), 2.5f);
  // Reset puts the begin offset back to 0 but leaves the animation active.
  Notify(SVG_EVENT_RESET);  // 12
  EXPECT_EQ(animation->beginOffset, 0);
  EXPECT_TRUE(animation->flags & SVG_FLAG_ACTIVE);
  EXPECT_EQ(SVGNode_getDuration(Node(u"u")), 1);  // counted through the instance
}

TEST_F(SvgNodes, UseOfItsOwnAncestorBuildsNothing) {
  // The first use would copy a group that contains the use itself, the second names itself; either
  // would hold a copy of itself without end, so no instance is built.
  Load(Doc(u"<g id='a'><rect/><g><use id='loop' xlink:href='#a'/></g></g><use id='self' xlink:href='#self'/>"));
  EXPECT_EQ(static_cast<SVGUseRecord*>(Node(u"loop")->attributes)->instance, nullptr);
  EXPECT_EQ(static_cast<SVGUseRecord*>(Node(u"self")->attributes)->instance, nullptr);
  EXPECT_EQ(FrameLayer_childCount(Node(u"loop")->layer), 0);
}

// Instances that hold uses of one another would nest without end; the builder stops at a depth.
TEST_F(SvgNodes, InstanceNestingIsBounded) {
  // The groups x and y are siblings, so neither use names an ancestor of its own as in the test
  // above; here it is the depth bound that ends the chain.
  std::u16string body = u"<defs><g id='x'><use xlink:href='#y'/></g><g id='y'><use xlink:href='#x'/></g></defs>"
                        u"<use id='top' xlink:href='#x'/>";
  Load(Doc(body));
  EXPECT_TRUE(log_->contains(u"instances nest deeper than 32"));
  int depth = 0;
  // Each turn goes down one level: from an instance to the use that is its first child, then to
  // that use's own instance. The innermost use was refused one, and its null ends the loop.
  for (XmlNode* e = static_cast<SVGUseRecord*>(Node(u"top")->attributes)->instance; e;) {
    ++depth;
    XmlNode* use = XmlNode_child(e, 0);
    auto* r = use ? static_cast<SVGUseRecord*>(SVGNode_fromElement(use)->attributes) : nullptr;
    e = r ? r->instance : nullptr;
  }
  EXPECT_EQ(depth, kSVGMaxInstanceDepth);
  // A chain nested this deep has to be torn down completely too.
  XmlDocument_free(SVGLayerState_detach(state_));
  EXPECT_EQ(state_->nodeCount, 0);
}

// Each level uses the one below twice: 2^20 instances asked for, the node bound stops them.
TEST_F(SvgNodes, InstanceNodesPerDocumentAreBounded) {
  // Group l0 is empty and each of the other twenty holds two uses of the one below. The nesting
  // stays about 21 deep, under the depth bound of 32, so only the node count can stop the growth.
  std::u16string body = u"<defs><g id='l0'/>";
  for (int i = 1; i <= 20; ++i) {
    std::u16string below = u"#l" + Text_FromUtf8(std::to_string(i - 1));
    body += u"<g id='l" + Text_FromUtf8(std::to_string(i)) + u"'><use xlink:href='" + below + u"'/><use xlink:href='" +
            below + u"'/></g>";
  }
  body += u"</defs><use xlink:href='#l20'/>";
  Load(Doc(body));
  EXPECT_TRUE(log_->contains(u"the document holds"));
  // The two checks bracket the stop: the builder must not give up before the bound, and may pass
  // it by fewer than 100 nodes.
  EXPECT_GE(state_->nodeCount, kSVGMaxDocumentNodes);
  EXPECT_LT(state_->nodeCount, kSVGMaxDocumentNodes + 100);
}

TEST_F(SvgNodes, QueriesOfOtherTypesGiveNeutralAnswers) {
  Load(Doc(u"<g id='g' opacity='0.5'/><animate id='a'/><ui:listbox id='lb'/>"));
  SVGNode* a = Node(u"a");
  EXPECT_EQ(SVGNode_getOpacity(a), 1);
  EXPECT_EQ(SVGNode_getOpacity(Node(u"g")), 0.5f);
  // Filled with nines so that the zero below shows that a failed query clears the rectangle.
  float rect[4] = {9, 9, 9, 9};
  EXPECT_FALSE(SVGNode_getRect(Node(u"g"), rect));
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(SVGNode_getListCount(Node(u"lb")), -1);  // no widgets yet
  EXPECT_EQ(SVGNode_getListCount(a), -1);
  EXPECT_EQ(SVGNode_getScrollValue(a), 0);
  // An animation has no opacity to set, so the answer is null; for a group it is the value just
  // written.
  EXPECT_EQ(SVGNode_setAnimValue(a, 3), nullptr);
  EXPECT_EQ(SVGNode_setAnimValue(Node(u"g"), 0.25f)->anim, 0.25f);
  // The k is a marker: for an element that is no edit field the buffer must stay untouched.
  char16_t buffer[4] = {u'k', 0};
  SVGNode_copyEditText(a, buffer, 4);
  EXPECT_EQ(buffer[0], u'k');
  SVGNode_setEnable(a, 0);
  EXPECT_TRUE(SVGNode_isEnabled(a));  // only groups and widgets
  SVGNode_setEnable(Node(u"g"), 0);
  EXPECT_FALSE(SVGNode_isEnabled(Node(u"g")));
  // Disabling a group reaches its layer as well as its node flag.
  EXPECT_FALSE(Node(u"g")->layer->flags & FL_ENABLED);
  // With no movie in the document the last state is -1 and nothing is playing.
  EXPECT_EQ(SVGNode_lastMovieState(state_->document->root), -1);
  EXPECT_FALSE(SVGNode_anyMoviePlaying(state_->document->root));
}

TEST_F(SvgNodes, WidgetHooksServeTheWidgetTypes) {
  struct Calls {
    std::vector<std::string> log;
    FrameLayer* made = nullptr;
  } calls;
  WidgetsServices hooks{};
  hooks.attachWidget = [](void* user, SVGNode* node, FrameLayer* parent) {
    // The hook has to store the layer it makes in the node, as the first check after loading
    // confirms.
    auto* c = static_cast<Calls*>(user);
    c->log.push_back("attach " + std::to_string(node->type));
    node->layer = c->made = SVGGroup_create(0, parent);
  };
  hooks.detachWidget = [](void* user, SVGNode* node) {
    static_cast<Calls*>(user)->log.push_back("detach " + std::to_string(node->type));
  };
  hooks.widgetEvent = [](void* user, SVGNode* node, int code, intptr_t, void*) {
    static_cast<Calls*>(user)->log.push_back("event " + std::to_string(node->type) + " " + std::to_string(code));
  };
  // The answer carries the query number, so the check on the list count proves which query was
  // asked and that the result comes back unchanged.
  hooks.widgetQuery = [](void*, SVGNode*, int query, int32_t) -> int32_t { return 100 + query; };
  hooks.loadScript = [](void* user, SVGLayerState*, const char16_t* path) {
    static_cast<Calls*>(user)->log.push_back("script " + Text_ToUtf8(path));
  };
  hooks.user = &calls;
  WidgetsServices_set(&hooks);
  Load(Doc(u"<ui:listbox id='lb'/><m:script xlink:href='s.nut'/>"));
  EXPECT_EQ(Node(u"lb")->layer, calls.made);
  EXPECT_EQ(SVGNode_getListCount(Node(u"lb")), 100 + SVG_QUERY_LIST_COUNT);
  Notify(SVG_EVENT_START);
  SVGNode_setShown(Node(u"lb"), 0);  // 20 reaches buttons only
  // Detached inside the test so that the detach hook has logged before the comparison.
  XmlDocument_free(SVGLayerState_detach(state_));
  // Attach and script come in document order during the load. The start event reaches the list box
  // but not the script element, and hiding the list box leaves no entry.
  std::vector<std::string> expected = {"attach 104", "script screen\\s.nut", "event 104 13", "detach 104"};
  EXPECT_EQ(calls.log, expected);
}

}  // namespace
}  // namespace svgtest

namespace svgtest {
namespace {

// Every record gives back the pooled strings it took: building and freeing a document that
// holds each element type leaves the pool as it was.
TEST_F(SvgNodes, FreeingADocumentReleasesEveryPooledString) {
  std::u16string text = Doc(
      u"<defs><font><font-face font-family='F'/><glyph unicode='A'/></font><clipPath id='c' clipPathUnits='x'><rect/>"
      u"</clipPath><mask id='m'><image xlink:href='m.png'/></mask><path id='p' d='M0 0 L9 9' stroke='red'/>"
      u"<filter id='f'><m:feRasterScroll amp='1'/><m:feWater ox='2'/></filter></defs>"
      u"<g clip-path='url(#c)' mask='url(#m)' visibility='visible'><image xlink:href='$' m:filter='inv'/>"
      u"<rect fill='red'><animate attributeName='fill' values='red;blue' calcMode='spline' keySplines='0 0 1 1' "
      u"from='a' to='b' by='c' begin='1s' dur='2s' repeatCount='2' repeatDur='3s' fill='freeze'/></rect>"
      u"<text font-family='F' writing-mode='tb'>A<textPath xlink:href='#p'>B</textPath></text><line stroke='blue'/>"
      u"<circle r='2'><animateTransform type='rotate' values='0;90' additive='sum' accumulate='none'/></circle>"
      u"<use xlink:href='#p' visibility='hidden'/><animateMotion path='M0 0 L1 1'><mpath xlink:href='#p'/></animateMotion>"
      u"<a:audio xlink:href='x.ogg' volume='1' pan='0' m:volume='se'/><m:movie xlink:href='v.webm' loop='true'/>"
      u"<image visibility='hidden'><animate attributeName='visibility' values='visible;hidden' dur='1s'/></image></g>");
  // A second copy of the same text keeps its names and values in the pool throughout, so a
  // difference in the count comes from what building and running added. It must live until the
  // comparison is done.
  XmlDocument* warm = XmlDocument_parseText(text, u"warm.svg");  // the names and values a document holds
  size_t before = StrPool_count();
  Load(text);
  // The times 0.3 and 0.6 lie in the two halves of the 1 s visibility animation. Only 1.5 is past
  // its end and also inside the fill animation, which begins at 1 s, so strings taken while
  // animating are covered too.
  for (float t : {0.0f, 0.3f, 0.6f, 1.5f}) Eval(t);
  Notify(SVG_EVENT_WRITE_BACK);
  XmlDocument_free(SVGLayerState_detach(state_));
  EXPECT_EQ(StrPool_count(), before);
  XmlDocument_free(warm);
}

}  // namespace
}  // namespace svgtest
