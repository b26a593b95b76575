// SVGUIINCLUDE and SVGMMovie: documents shown inside documents (loads, swaps, time, events,
// nesting refused where it would not end) and m:movie elements driving the movie layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "movie/movie3d.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer_state.h"
#include "widget_fixture.h"
#include "widgets/svg_include.h"
#include "widgets/svg_movie.h"

namespace widgettest {
namespace {

using svgtest::Doc;

class SvgInclude : public WidgetTest {
protected:
  void Write(const std::string& rel, const std::u16string& body) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    // The body is wrapped by Doc() into a whole document, and the stream closes at the end of the
    // statement, so the file is complete before an include loads it.
    std::ofstream(dir_ / rel) << Text_ToUtf8(Doc(body));
  }
  // The document shown by an include layer ("" without one).
  static std::string Shows(FrameLayer* include) {
    XmlDocument* doc = SVGLayer_getDocument(SVGUIInclude_getInner(include));
    return doc ? Text_ToUtf8(doc->path) : "";
  }
};

TEST_F(SvgInclude, LoadsItsHrefRelativeToTheDocument) {
  Write("screen/inner.svg", u"<g id='deep'/>");
  // The second include has no href and serves as the one that never loaded a document.
  Load(Doc(u"<ui:include id='i' xlink:href='inner.svg'/><ui:include id='none'/>"));
  FrameLayer* include = Node(u"i")->layer;
  ASSERT_TRUE(SVGUIInclude_is(include));
  // The href is resolved against the folder of the including document, screen, and the path is
  // kept with backslashes.
  EXPECT_EQ(Shows(include), "screen\\inner.svg");
  EXPECT_TRUE(include->flags & FL_VISIBLE);
  FrameLayer* inner = SVGUIInclude_getInner(include);
  EXPECT_EQ(inner->parent, include);
  EXPECT_EQ(inner->id, 1);
  EXPECT_NE(SVGUIInclude_findElement(include, u"#deep"), nullptr);
  // A reference may be written as "#deep" or "url(#deep)"; the nesting test below also passes a
  // bare id.
  EXPECT_NE(SVGUIInclude_findElement(include, u"url(#deep)"), nullptr);
  EXPECT_EQ(SVGUIInclude_findElement(Node(u"none")->layer, u"#deep"), nullptr) << "before any load";
  EXPECT_EQ(SVGUIInclude_load(nullptr, u"x.svg"), 0);
}

// While a new document loads into an include, the old one stays attached and shown.
TEST_F(SvgInclude, ASecondDocumentReplacesTheFirstOnceLoaded) {
  Write("screen/first.svg", u"<g/>");
  Write("screen/second.svg", u"<ui:button id='probe'/>");
  Load(Doc(u"<ui:include id='i' xlink:href='first.svg'/>"));
  // Static because the hook below is a plain function pointer, so its lambda cannot capture
  // locals. Statics keep their values between runs, hence the clear() before use.
  static FrameLayer* include;
  static std::string seen;
  include = Node(u"i")->layer;
  seen.clear();
  // Starts from a copy of the current services, so replacing one callback leaves the others
  // working.
  WidgetsServices hooks = WidgetsServices_get();
  hooks.attachWidget = [](void*, SVGNode* node, FrameLayer* parent) {
    // The button exists only in the second document, so this runs while that document loads and
    // records what the include shows at that moment. The call is then passed on, or the button
    // would get no layer.
    if (node->type == SVG_NODE_BUTTON) seen = Shows(include);
    Widgets_attach(node, parent);
  };
  WidgetsServices_set(&hooks);
  FrameLayer* before = SVGUIInclude_getInner(include);
  SVGUIInclude_load(include, u"screen\\second.svg");
  EXPECT_EQ(seen, "screen\\first.svg");
  EXPECT_EQ(Shows(include), "screen\\second.svg");
  // A swap brings a new inner layer instead of reloading the old one. The old layer is still
  // attached while the new one loads, so the two addresses cannot coincide by reuse.
  EXPECT_NE(SVGUIInclude_getInner(include), before);
}

TEST_F(SvgInclude, TheIncludedDocumentFollowsTheOuterClock) {
  Write("screen/inner.svg", u"<ui:button id='probe'/>");
  Load(Doc(u"<ui:include id='i' xlink:href='inner.svg'/>"));
  static FrameLayer* inner;
  static float baseAtSeek;
  inner = SVGUIInclude_getInner(Node(u"i")->layer);
  // No sought time is negative, so -1 left in place would mean the button never heard the seek.
  baseAtSeek = -1;
  WidgetsServices hooks = WidgetsServices_get();
  hooks.widgetEvent = [](void*, SVGNode* node, int code, intptr_t argument, void* data) {
    // The button is in the included document, so hearing the seek here shows the event crossed the
    // include. The inner clock's base is read before the event is passed on.
    if (code == SVG_EVENT_SEEK && node->type == SVG_NODE_BUTTON) baseAtSeek = SVGLayer_state(inner)->base;
    Widgets_onDocumentEvent(node, code, argument, reinterpret_cast<intptr_t>(data));
  };
  WidgetsServices_set(&hooks);
  Notify(SVG_EVENT_BEGIN, 0, 0);
  EXPECT_EQ(SVGLayer_state(inner)->running, 1u);
  // The event carries milliseconds and the clock keeps seconds: 2500 becomes a base of 2.5.
  Notify(SVG_EVENT_SEEK, 0, 2500);
  EXPECT_FLOAT_EQ(baseAtSeek, 2.5f) << "the inner clock is sought before its elements hear the seek";
  Eval(1.25f);
  EXPECT_FLOAT_EQ(SVGLayer_getTime(inner), 1.25f);
  Notify(SVG_EVENT_RESET);
  EXPECT_EQ(SVGLayer_state(inner)->running, 0u);
}

TEST_F(SvgInclude, NestingStopsAtARepeatedPathAndAtEightLevels) {
  // The document including itself, under another spelling of its path.
  Load(Doc(u"<ui:include id='self' xlink:href='./DOC.svg'/>"));
  EXPECT_EQ(Shows(Node(u"self")->layer), "");
  EXPECT_TRUE(log_->contains(u"already being loaded above it"));
  // Two documents including each other: the second stops at the first.
  log_->clear();
  // This path climbs out of screen and back in, and still has to be recognised as the outer
  // document.
  Write("screen/b.svg", u"<ui:include id='back' xlink:href='../screen/doc.svg'/>");
  Load(Doc(u"<ui:include id='b' xlink:href='b.svg'/>"));
  FrameLayer* b = Node(u"b")->layer;
  EXPECT_EQ(Shows(b), "screen\\b.svg");
  // The inner include exists and can be found; it just shows no document, because its load was
  // refused.
  XmlNode* back = SVGUIInclude_findElement(b, u"back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Shows(SVGNode_fromElement(back)->layer), "");
  EXPECT_TRUE(log_->contains(u"already being loaded above it"));
  // A chain of distinct documents stops at eight levels of includes.
  log_->clear();
  // Nine files, each including the next. The ninth exists, so a chain that ends after the eighth
  // was stopped by the limit and not by a missing file.
  for (int i = 1; i <= 9; ++i)
    Write("screen/d" + std::to_string(i) + ".svg",
          u"<ui:include id='n' xlink:href='d" + Text_FromUtf8(std::to_string(i + 1)) + u".svg'/>");
  Load(Doc(u"<ui:include id='n' xlink:href='d1.svg'/>"));
  int levels = 0;
  // Walks down one include at a time for as long as it shows a document. The outer include shows
  // d1, level 1; the one inside d8 shows nothing, so the count ends at 8.
  for (FrameLayer* include = Node(u"n")->layer; !Shows(include).empty(); ++levels) {
    XmlNode* next = SVGUIInclude_findElement(include, u"n");
    include = next ? SVGNode_fromElement(next)->layer : nullptr;
    // Shows() needs a layer, so the walk ends here if a document has no further include.
    if (!include) break;
  }
  EXPECT_EQ(levels, SVGUIINCLUDE_MAX_DEPTH);
  EXPECT_TRUE(log_->contains(u"includes nest deeper than 8"));
}

// Normalising lowers the case, turns slashes into backslashes, merges doubled ones, drops "." and
// cancels a folder against the ".." after it. A leading ".." stays because nothing stands before
// it to cancel. The part after an archive's bar is treated the same way.
TEST(IncludePaths, AreComparedNormalised) {
  struct Case {
    const char16_t *path, *normal;
  } cases[] = {{u"screen\\doc.svg", u"screen\\doc.svg"}, {u".\\Screen/DOC.svg", u"screen\\doc.svg"},
               {u"screen\\x\\..\\doc.svg", u"screen\\doc.svg"}, {u"screen\\\\doc.svg", u"screen\\doc.svg"},
               {u"..\\a.svg", u"..\\a.svg"}, {u"data1.dat|Screen\\A.svg", u"data1.dat|screen\\a.svg"}};
  for (const Case& c : cases) EXPECT_EQ(SVGUIInclude_normalizePath(c.path), c.normal) << Text_ToUtf8(c.path);
}

class SvgMovie : public WidgetTest {
protected:
  // The MOVIE3D layer of an element.
  Movie3DData* Player(const char16_t* id) { return Movie3D_data(SVGMMovie_getPlayer(Node(id)->layer)); }
};

TEST_F(SvgMovie, IsMadeFromItsRecordAndOpensItsHref) {
  struct Case {
    const char16_t* attributes;
    int splitAlpha;
  } cases[] = {{u" type='MASK'", 1}, {u" type='normal'", 0}, {u"", 0}};
  for (const Case& c : cases) {
    // Each case loads a whole new document, as the type attribute is read when the element is
    // made.
    Load(Doc(u"<m:movie id='m' x='2' y='3' width='40' height='30' loop='true' xlink:href='op.webm'" +
             std::u16string(c.attributes) + u"/>"));
    FrameLayer* layer = Node(u"m")->layer;
    ASSERT_TRUE(SVGMMovie_is(layer));
    EXPECT_EQ(std::u16string(layer->text), u"op.webm");
    Movie3DData* d = Player(u"m");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SVGMMovie_getPlayer(layer)->id, 0);
    EXPECT_TRUE(SVGMMovie_getPlayer(layer)->flags & FL_VISIBLE);
    EXPECT_EQ(d->layerRect.left, 2);
    EXPECT_EQ(d->layerRect.top, 3);
    // Position plus size: 2 + 40 = 42 and 3 + 30 = 33. The second rectangle has the size alone, 40
    // by 30.
    EXPECT_EQ(d->layerRect.right, 42);
    EXPECT_EQ(d->layerRect.bottom, 33);
    EXPECT_EQ(d->secondRect.right, 40);
    EXPECT_EQ(d->secondRect.bottom, 30);
    EXPECT_EQ(d->loop, 1);
    EXPECT_EQ(d->splitAlpha, c.splitAlpha) << Text_ToUtf8(c.attributes);
    EXPECT_NE(d->movie, nullptr);  // the file is read later, on a movie worker
  }
  // Opening does not start playback: the movie waits in the opened state until the document's
  // clock begins.
  EXPECT_EQ(SVGNode_lastMovieState(state_->document->root), MOVIE3D_OPENED);
  EXPECT_FALSE(SVGNode_anyMoviePlaying(state_->document->root));
  SVGNode_setBlendMode(Element(u"m"), 5);
  EXPECT_EQ(Player(u"m")->blendMode, 5);
}

TEST_F(SvgMovie, TheDocumentClockPlaysAndStopsIt) {
  Load(Doc(u"<m:movie id='m' xlink:href='op.webm'/>"));
  struct Case {
    const char* name;
    bool running, active;
    int code;
    intptr_t argument;
    int32_t state;  // the movie layer's, from opened
  } cases[] = {
      {"begin", true, true, SVG_EVENT_BEGIN, 0, MOVIE3D_PLAYING},
      {"begin, clock stopped", false, true, SVG_EVENT_BEGIN, 0, MOVIE3D_OPENED},
      {"begin, ended", true, false, SVG_EVENT_BEGIN, 0, MOVIE3D_OPENED},
      {"resume", true, true, SVG_EVENT_PAUSE, 0, MOVIE3D_PLAYING},
      {"pause", true, true, SVG_EVENT_PAUSE, 1, MOVIE3D_OPENED},
      {"reset", true, true, SVG_EVENT_RESET, 0, MOVIE3D_STOPPED},
  };
  for (const Case& c : cases) {
    // Puts the layer back to opened by hand, so no case depends on the one before. A case that
    // expects opened therefore checks that the event did not start the movie.
    Player(u"m")->state = MOVIE3D_OPENED;
    state_->running = c.running ? 1 : 0;
    SVGNode* node = Node(u"m");
    // Begin plays the movie only with the clock running and the element active; the second and
    // third cases take away one condition each.
    if (c.active) node->flags |= SVG_FLAG_ACTIVE;
    else node->flags &= ~SVG_FLAG_ACTIVE;
    // For the pause event the argument is the direction: 1 pauses and 0 resumes.
    Notify(c.code, c.argument);
    EXPECT_EQ(Player(u"m")->state, c.state) << c.name;
  }
}

TEST_F(SvgMovie, TheOwnerHearsWhenTheMovieEnds) {
  Load(Doc(u"<m:movie id='m'/>"));
  FrameLayer* owner = FrameLayer_create(u"NOTEPAD", 10, Notepad(9));
  SVGNode_bindHandler(Node(u"m"), 12, OwnerHandler, owner);
  // Discards anything noted while the handler was bound.
  TakeHeard();
  FrameLayer* layer = Node(u"m")->layer;
  // The second argument is the child's id, and 0 is the id of the movie's player. Its codes 101
  // and 102 are passed on under the bound number 12, while 100 is dropped.
  for (int code : {101, 102, 100}) FrameLayer_notifyParent(layer, 0, code, 0);
  // The same code 102 from a child with id 1 must not reach the owner.
  FrameLayer_notifyParent(layer, 1, 102, 0);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"owner 12 101 0", "owner 12 102 0"}));
}

}  // namespace
}  // namespace widgettest
