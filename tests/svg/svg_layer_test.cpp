// The "SVG" layer: the document clock with its events and frame timer, the script hooks (over a
// fake script machine), detaching a named layer, rebuilding an element in drawing order, and
// the loader thread's wait with frames running.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "format/xml.h"
#include "platform/text.h"
#include "shell/app.h"
#include "svg/svg_layer.h"
#include "svg/svg_template.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

// What reached the hooks: widget events of ui:button elements and the script machine's calls.
struct Record {
  std::vector<std::string> events;  // "code/argument/data"
  std::vector<std::string> script;  // "make", "onStart", "close", ...
  std::vector<std::thread::id> builtOn;
  bool offMainThreadCall = false;
};

Record& R() {
  static Record record;
  return record;
}

int fakeMachine;

void SvgLayerInstallHooks() {
  R() = Record{};
  WidgetsServices hooks{};
  hooks.attachWidget = [](void*, SVGNode*, FrameLayer*) { R().builtOn.push_back(std::this_thread::get_id()); };
  hooks.widgetEvent = [](void*, SVGNode*, int code, intptr_t argument, void* data) {
    R().events.push_back(std::to_string(code) + "/" + std::to_string(argument) + "/" +
                         std::to_string(reinterpret_cast<intptr_t>(data)));
  };
  hooks.loadScript = [](void*, SVGLayerState* state, const char16_t*) { SVGLayerState_setScript(state, &fakeMachine); };
  hooks.makeScriptDocument = [](void*, SVGLayerState*) { R().script.push_back("make"); };
  hooks.callScriptGlobal = [](void*, SVGLayerState*, const char16_t* name) {
    if (!App_isMainThread()) R().offMainThreadCall = true;
    R().script.push_back(Text_ToUtf8(name));
  };
  hooks.closeScript = [](void*, SVGLayerState* state) {
    R().script.push_back("close");
    SVGLayerState_setScript(state, nullptr);
  };
  WidgetsServices_set(&hooks);
}

// A rect moving 10 units a second, a button that records its events.
const std::u16string kMoving =
    u"<rect id='r' width='10' height='10'><animate attributeName='x' from='0' to='100' dur='10s' fill='freeze'/>"
    u"</rect><ui:button id='w'/>";

class SvgLayer : public SvgTest {
protected:
  void SetUp() override {
    SvgTest::SetUp();
    App_setMainThread();
    SvgLayerInstallHooks();
    layer_ = SVGLayer_create(0, Root());
    FrameLayer_setCamera(layer_, 4);
    Frame(0);  // the engine clock on the fake clock's time
  }

  SVGLayerState* S() { return SVGLayer_state(layer_); }
  XmlDocument* Set(const std::u16string& body) {
    XmlDocument* doc = XmlDocument_parseText(Doc(body), u"screen\\doc.svg");
    EXPECT_EQ(SVGLayer_setDocument(layer_, doc), 1);
    return doc;
  }
  float RectX() {
    float rect[4];
    SVGNode_getRect(SVGNode_fromElement(XmlDocument_findByUrl(S()->document, u"r")), rect);
    return rect[0];
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> events;
    events.swap(R().events);
    return events;
  }
  // Whether the layers' timers still need frames 1 s and 11 s after the document started.
  void ExpectFramesNeeded(bool at1s, bool at11s, const char* what) {
    Frame(1000);
    Frame();
    EXPECT_EQ(FrameLayer_timersNeedFrames(), at1s) << what;
    Frame(10000);
    Frame();
    EXPECT_EQ(FrameLayer_timersNeedFrames(), at11s) << what;
  }

  FrameLayer* layer_ = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(SvgLayer, WithoutDocumentPlayDoesNothingAndPauseOnlyRecordsTheFlag) {
  SVGLayer_play(layer_);
  EXPECT_NE(FrameLayer_hasTimer(layer_, 0), 1);
  EXPECT_EQ(S()->running, 0u);
  SVGLayer_pause(layer_);
  EXPECT_EQ(S()->paused, 1u);
  EXPECT_EQ(SVGLayer_seek(layer_, 1), 0);
  EXPECT_EQ(SVGLayer_reset(layer_), 0);
  EXPECT_EQ(SVGLayer_getDocument(nullptr), nullptr);
  EXPECT_EQ(SVGLayer_load(nullptr, u"x.svg"), 0);
}

TEST_F(SvgLayer, SettingADocumentRewindsAndLeavesTheClockStopped) {
  Set(kMoving);
  EXPECT_EQ(TakeEvents(), (Events{"14/0/0", "18/0/0"}));
  EXPECT_EQ(S()->time, 0);
  EXPECT_EQ(S()->running, 0u);
  EXPECT_NE(FrameLayer_hasTimer(layer_, 0), 1);
  Frame(500);
  EXPECT_EQ(RectX(), 0);  // nothing evaluates until play or a set time
}

TEST_F(SvgLayer, PlayPauseAndPlayAgainContinueFromThePausedTime) {
  Set(kMoving);
  TakeEvents();
  SVGLayer_play(layer_);
  EXPECT_EQ(TakeEvents(), (Events{"13/0/0", "11/0/0"}));
  EXPECT_EQ(FrameLayer_hasTimer(layer_, 0), 1);
  Frame(500);
  EXPECT_FLOAT_EQ(SVGLayer_getTime(layer_), 0.5f);
  EXPECT_FLOAT_EQ(RectX(), 5);

  SVGLayer_pause(layer_);
  EXPECT_EQ(TakeEvents(), (Events{"18/1/0"}));
  Frame(1000);
  EXPECT_FLOAT_EQ(SVGLayer_getTime(layer_), 0.5f);  // the timer re-applies the frozen time

  // A second pause sends nothing but applies the time again.
  static_cast<SVGRectRecord*>(SVGNode_fromElement(XmlDocument_findByUrl(S()->document, u"r"))->attributes)->x.anim = 99;
  SVGLayer_pause(layer_);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FLOAT_EQ(RectX(), 5);

  SVGLayer_play(layer_);
  EXPECT_EQ(TakeEvents(), (Events{"13/0/0", "18/0/0"}));  // resumed, not begun
  Frame(250);
  EXPECT_FLOAT_EQ(SVGLayer_getTime(layer_), 0.75f);
}

TEST_F(SvgLayer, SeekThenSetTimeWhilePausedShowsThatTimeExactly) {
  Set(kMoving);
  SVGLayer_play(layer_);
  Frame(500);
  SVGLayer_pause(layer_);
  TakeEvents();
  EXPECT_EQ(SVGLayer_seek(layer_, 3.0f), 1);
  EXPECT_EQ(TakeEvents(), (Events{"17/0/3000"}));
  EXPECT_FLOAT_EQ(S()->previous, 0.5f);  // an a:audio beginning between the two times starts
  EXPECT_FLOAT_EQ(RectX(), 5);           // the seek alone evaluates nothing
  SVGLayer_setTime(layer_, 3.0f);
  EXPECT_FLOAT_EQ(RectX(), 30);
  Frame(700);
  EXPECT_FLOAT_EQ(SVGLayer_getTime(layer_), 3.0f);
  EXPECT_FLOAT_EQ(S()->previous, 3.0f);
}

TEST_F(SvgLayer, ResetStopsTheClockWithEveryTimeAtZero) {
  Set(kMoving);
  SVGLayer_play(layer_);
  Frame(500);
  TakeEvents();
  EXPECT_EQ(SVGLayer_reset(layer_), 0);
  EXPECT_EQ(TakeEvents(), (Events{"14/0/0", "12/0/0"}));
  EXPECT_EQ(S()->running, 0u);
  EXPECT_EQ(S()->time, 0);
  EXPECT_EQ(S()->base, 0);
  EXPECT_NE(FrameLayer_hasTimer(layer_, 0), 1);
  EXPECT_NE(SVGLayer_getDocument(layer_), nullptr);
}

TEST_F(SvgLayer, ScriptHooksStartOnceThenUpdateEveryFrameOnTheMainThreadOnly) {
  Set(u"<m:script xlink:href='s.nut'/>");
  EXPECT_EQ(R().script, (std::vector<std::string>{"make"}));
  EXPECT_EQ(S()->scriptState, 1u);
  Frame();
  EXPECT_EQ(R().script.size(), 1u);  // no timer before the first play

  std::thread other([this] { SVGLayer_runScriptHooks(S()); });
  other.join();
  EXPECT_EQ(R().script.size(), 1u);

  SVGLayer_play(layer_);
  Frame();
  Frame();
  EXPECT_EQ(R().script, (std::vector<std::string>{"make", "onStart", "onUpdate", "onUpdate"}));
  EXPECT_EQ(S()->scriptState, 3u);
  EXPECT_FALSE(R().offMainThreadCall);

  SVGLayer_unload(layer_);
  EXPECT_EQ(R().script.back(), "close");
  EXPECT_EQ(S()->scriptMachine, nullptr);
  EXPECT_EQ(SVGLayer_getDocument(layer_), nullptr);
}

// The clock's timer keeps frames coming only while its step would change the document: it
// still fires in every frame that steps.
TEST_F(SvgLayer, TheClockKeepsFramesComingOnlyWhileTheDocumentMoves) {
  static bool hasUpdate = false;
  WidgetsServices hooks = WidgetsServices_get();
  hooks.hasScriptGlobal = [](void*, SVGLayerState*, const char16_t* name) {
    return hasUpdate && std::u16string(name) == u"onUpdate";
  };
  WidgetsServices_set(&hooks);
  const std::u16string repeating =
      u"<rect id='r' width='10' height='10'><animate attributeName='x' from='0' to='100' dur='1s' "
      u"repeatCount='indefinite'/></rect>";
  struct Case {
    const char* what;
    std::u16string body;
    std::function<void(FrameLayer*)> after;  // once the clock plays
    bool update;
    bool neededAt1s, neededAt11s;
  } cases[] = {
      {"a still document", u"<rect id='r' width='10' height='10'/>", nullptr, false, false, false},
      {"an animation of 10 s frozen at its end", kMoving, nullptr, false, true, false},
      {"an animation repeated without end", repeating, nullptr, false, true, true},
      {"a path's transform animation repeated without end (a path has no transform: no pixel moves)",
       u"<rect width='10' height='10'/><path d='M 0 0 L 10 0 L 5 7 Z'><animateTransform "
       u"attributeName='transform' type='translate' values='0 0;0 4;0 0' dur='0.8s' repeatCount='indefinite'/></path>",
       nullptr, false, false, false},
      {"the same on a hidden layer", repeating, [](FrameLayer* l) { FrameLayer_SetVisible(l, 0); }, false, false, false},
      {"the same on a clear layer", repeating, [](FrameLayer* l) { FrameLayer_setAlpha(l, 0); }, false, false, false},
      {"the same with its clock paused", repeating, [](FrameLayer* l) { SVGLayer_pause(l); }, false, false, false},
      {"a script without onUpdate", u"<m:script xlink:href='s.nut'/>", nullptr, false, false, false},
      {"a script with onUpdate", u"<m:script xlink:href='s.nut'/>", nullptr, true, true, true},
  };
  for (const Case& c : cases) {
    hasUpdate = c.update;
    FrameLayer_SetVisible(layer_, 1);
    FrameLayer_setAlpha(layer_, 1);
    Set(c.body);
    SVGLayer_play(layer_);
    if (c.after) c.after(layer_);
    ExpectFramesNeeded(c.neededAt1s, c.neededAt11s, c.what);
    SVGLayer_unload(layer_);
  }
  // A still document whose opacity is set from outside: the next step applies it.
  Set(u"<rect id='r' width='10' height='10'/>");
  SVGLayer_play(layer_);
  Frame();
  ASSERT_FALSE(FrameLayer_timersNeedFrames());
  SVGNode_setAnimValue(SVGNode_fromElement(XmlDocument_findByUrl(S()->document, u"r")), 0.5f);
  EXPECT_TRUE(FrameLayer_timersNeedFrames());
  Frame();
  EXPECT_FALSE(FrameLayer_timersNeedFrames());
}

// A document that has come to rest gets its step's work again from the next frame on, whatever
// gives it some: a script machine set and loaded (its onStart, then onUpdate each step), or an
// owner above it moved (the step evaluates it once where it now stands, then rests again).
TEST_F(SvgLayer, ARestingDocumentGivenWorkGetsItFromTheNextStep) {
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 5, 0, 0);
  struct Case {
    const char* what;
    std::function<void(SVGLayerState*)> change;
    std::vector<std::string> scriptAfter;  // the script calls of the next two steps
    bool restsAfter;                       // no frames needed once the next step ran
  } cases[] = {
      {"a script machine set and loaded",
       [](SVGLayerState* state) {
         SVGLayerState_setScript(state, &fakeMachine);
         SVGLayerState_setScriptState(state, 1);
       },
       {"onStart", "onUpdate", "onUpdate"}, false},
      {"the owner's parent moved", [&](SVGLayerState*) { FrameLayer_setMatrix(Root(), &moved); }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameLayer_resetMatrix(Root());
    Set(u"<rect id='r' width='10' height='10'/>");
    SVGLayer_play(layer_);
    // Frames until the document rests (a still document rests after its first steps).
    for (int i = 0; i < 10 && FrameLayer_timersNeedFrames(); ++i) Frame();
    ASSERT_FALSE(FrameLayer_timersNeedFrames());
    R().script.clear();
    c.change(S());
    EXPECT_TRUE(FrameLayer_timersNeedFrames());
    Frame();
    Frame();
    EXPECT_EQ(R().script, c.scriptAfter);
    EXPECT_EQ(FrameLayer_timersNeedFrames(), !c.restsAfter);
    SVGLayer_unload(layer_);
  }
  FrameLayer_resetMatrix(Root());
}

// An included document (an SVG layer under the ui:include's layer, its time set by the host's
// time walk as the widgets do) keeps the host's frames coming only while it moves itself.
TEST_F(SvgLayer, AnIncludedDocumentKeepsFramesComingOnlyWhileItMoves) {
  static std::u16string innerBody;
  static std::vector<FrameLayer*> inners;
  inners.clear();
  WidgetsServices hooks = WidgetsServices_get();
  hooks.attachWidget = [](void*, SVGNode* node, FrameLayer* parent) {
    if (node->type != SVG_NODE_INCLUDE || !parent) return;
    node->layer = SVGLayer_create(0, parent);  // the host: a layer without a document
    FrameLayer_SetVisible(node->layer, 1);
    FrameLayer* inner = SVGLayer_create(1, node->layer);
    FrameLayer_SetVisible(inner, 1);
    EXPECT_EQ(SVGLayer_setDocument(inner, XmlDocument_parseText(Doc(innerBody), u"screen\\inner.svg")), 1);
    inners.push_back(inner);
  };
  hooks.widgetTime = [](void*, SVGNode* node, float t) {
    if (node->type == SVG_NODE_INCLUDE && node->layer)
      if (FrameLayer* inner = FrameLayer_GetItem(node->layer, 1)) SVGLayer_setTime(inner, t);
  };
  hooks.widgetEvent = [](void*, SVGNode* node, int code, intptr_t argument, void* data) {
    FrameLayer* inner = node->type == SVG_NODE_INCLUDE && node->layer ? FrameLayer_GetItem(node->layer, 1) : nullptr;
    if (!inner) return;
    if (code == SVG_EVENT_BEGIN) SVGLayer_startClock(inner);
    SVGLayer_sendEvent(inner, code, argument, reinterpret_cast<intptr_t>(data));
  };
  WidgetsServices_set(&hooks);
  struct Case {
    const char* what;
    std::u16string inner;
    bool neededAt1s, neededAt11s;
  } cases[] = {
      {"a still document", u"<rect id='r' width='10' height='10'/>", false, false},
      {"an animation of 10 s frozen at its end", kMoving, true, false},
      {"an animation repeated without end",
       u"<rect id='r' width='10' height='10'><animate attributeName='x' from='0' to='100' dur='1s' "
       u"repeatCount='indefinite'/></rect>",
       true, true},
  };
  FrameLayer_SetVisible(layer_, 1);
  for (const Case& c : cases) {
    innerBody = c.inner;
    Set(u"<rect width='10' height='10'/><ui:include xlink:href='inner.svg'/>");
    ASSERT_EQ(inners.size(), 1u) << c.what;
    SVGLayer_play(layer_);
    ExpectFramesNeeded(c.neededAt1s, c.neededAt11s, c.what);
    SVGLayer_unload(layer_);
    inners.clear();
  }
}

TEST_F(SvgLayer, DetachingANamedLayerRewindsItAndAttachingChangesNothing) {
  Set(kMoving);
  SVGLayer_play(layer_);
  Frame(500);
  TakeEvents();
  FrameLayer_broadcast(layer_, 105, 0, nullptr);
  EXPECT_EQ(TakeEvents(), (Events{"14/0/0", "12/0/0"}));
  EXPECT_EQ(S()->running, 0u);
  EXPECT_NE(FrameLayer_hasTimer(layer_, 0), 1);
  EXPECT_NE(SVGLayer_getDocument(layer_), nullptr);
  FrameLayer_broadcast(layer_, 104, 0, nullptr);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(S()->running, 0u);
}

TEST_F(SvgLayer, ARebuiltElementKeepsItsPlaceInDrawingOrder) {
  Set(u"<g id='g'><rect id='a' width='1' height='1'/><rect id='b' width='1' height='1'/>"
      u"<rect id='c' width='1' height='1'/></g><font><font-face font-family='F'/></font>");
  XmlDocument* doc = S()->document;
  XmlNode* b = XmlDocument_findByUrl(doc, u"b");
  XmlNode_setAttr(b, u"x", u"5");
  XmlNode* now = SVGLayer_rebuildElement(layer_, b);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(XmlDocument_findByUrl(doc, u"b"), now);  // the copy took the id
  EXPECT_EQ(XmlNode_indexOf(now), 1);
  FrameLayer* group = SVGNode_fromElement(XmlDocument_findByUrl(doc, u"g"))->layer;
  ASSERT_EQ(FrameLayer_childCount(group), 3);
  const char16_t* order[] = {u"a", u"b", u"c"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(FrameLayer_childAt(group, i), SVGNode_fromElement(XmlDocument_findByUrl(doc, order[i]))->layer) << i;
  float rect[4];
  SVGNode_getRect(SVGNode_fromElement(now), rect);
  EXPECT_EQ(rect[0], 5);

  // The whole document again from its top node: the same elements, new nodes.
  SVGNode* oldNode = SVGNode_fromElement(XmlDocument_findByUrl(doc, u"a"));
  EXPECT_EQ(SVGLayer_rebuildElement(layer_, nullptr), doc->root);
  EXPECT_NE(SVGNode_fromElement(XmlDocument_findByUrl(doc, u"a")), nullptr);
  (void)oldNode;
  EXPECT_NE(SVGFontTable_find(S()->fonts, u"f"), nullptr);
}

TEST_F(SvgLayer, ARebuiltElementsReferencesFindItsOwnElements) {
  Set(u"<g id='g'><mask id='m'><image width='4' height='4'/></mask>"
      u"<image id='i' width='8' height='8' mask='url(#m)'/></g>");
  XmlDocument* doc = S()->document;
  XmlNode* now = SVGLayer_rebuildElement(layer_, XmlDocument_findByUrl(doc, u"g"));
  ASSERT_NE(now, nullptr);
  auto* image = static_cast<SVGImageRecord*>(SVGNode_fromElement(XmlDocument_findByUrl(doc, u"i"))->attributes);
  EXPECT_EQ(image->mask, XmlDocument_findByUrl(doc, u"m"));
  EXPECT_EQ(image->mask->parent, now);
  SVGLayer_setTime(layer_, 0.5f);  // the apply walk reaches the mask
}

TEST_F(SvgLayer, AnAsyncLoadStepsFramesWhileItWaitsAndBuildsOnTheMainThread) {
  std::filesystem::create_directories(dir_ / "screen");
  std::ofstream(dir_ / "screen" / "t.svg") << "<svg width='64' height='48'><ui:button id='w{$n}'/></svg>";
  // The main thread holds the template engine, so the loader's expansion waits for frames to
  // pass; the third frame lets it go.
  ASSERT_TRUE(SVGTemplate_setVariables(u""));
  SVGTemplate_install();
  FrameLayer* clock = Make(7, Root());
  static int frames;
  frames = 0;
  scene_test::W().behaviours[clock].timer = [](FrameLayer*, FrameLayerTimer*) {
    if (++frames == 3) SVGTemplate_release();
  };
  FrameLayer_setTimer(clock, 1);
  EXPECT_TRUE(SVGLayer_loadAsync(layer_, u"screen\\t.svg?n=1"));
  EXPECT_GE(frames, 3);
  ASSERT_NE(SVGLayer_getDocument(layer_), nullptr);
  EXPECT_NE(XmlDocument_findByUrl(SVGLayer_getDocument(layer_), u"w1"), nullptr);
  ASSERT_EQ(R().builtOn.size(), 1u);
  EXPECT_EQ(R().builtOn[0], std::this_thread::get_id());

  // A document given ready: set through the loader, built here as well.
  XmlDocument* doc = XmlDocument_parseText(Doc(u"<ui:button/>"), u"screen\\b.svg");
  EXPECT_TRUE(SVGLayer_setDocumentAsync(layer_, doc));
  EXPECT_EQ(SVGLayer_getDocument(layer_), doc);
  EXPECT_EQ(R().builtOn.size(), 2u);
  EXPECT_EQ(R().builtOn[1], std::this_thread::get_id());

  // A name that opens nothing leaves the layer unloaded.
  EXPECT_FALSE(SVGLayer_loadAsync(layer_, u"screen\\missing.svg"));
  EXPECT_EQ(SVGLayer_getDocument(layer_), nullptr);
}

}  // namespace
}  // namespace svgtest
