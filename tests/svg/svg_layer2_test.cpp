// SVGLayer2: loading a screen, element operations by number, paths through included documents,
// rebuilt elements keeping their ids, the scene's slots, and the names the document opener
// accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/text.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "svg/color_value.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_opener.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

struct Commands {
  std::vector<std::string> checked;  // "id=on" of ui:button SET_CHECKED commands
  std::vector<int> events;           // widget events of ui:button nodes
  XmlDocument* included = nullptr;   // what every ui:include shows
};

// The hooks are lambdas without captures, so they reach their record through this one static
// object and not through the test.
Commands& C() {
  static Commands commands;
  return commands;
}

void InstallHooks() {
  // Starts each test with an empty record. This overwrites the included pointer without freeing
  // it, so TearDown must already have done so.
  C() = Commands{};
  WidgetsServices hooks{};
  hooks.widgetCommand = [](void*, SVGNode* node, int command, intptr_t a, intptr_t) -> intptr_t {
    if (command == SVG_COMMAND_SET_CHECKED)
      C().checked.push_back(Text_ToUtf8(XmlNode_getAttr(node->element, u"id")) + "=" + std::to_string(a));
    return 0;
  };
  hooks.widgetEvent = [](void*, SVGNode*, int code, intptr_t, void*) { C().events.push_back(code); };
  // The node is not looked at: every ui:include answers from the same document, and without one
  // nothing is found.
  hooks.includeFindElement = [](void*, SVGNode*, const char16_t* id) {
    return C().included ? XmlDocument_findByUrl(C().included, id) : nullptr;
  };
  WidgetsServices_set(&hooks);
}

class SvgLayer2 : public SvgTest {
protected:
  void SetUp() override {
    SvgTest::SetUp();
    App_setMainThread();
    InstallHooks();
    screen_ = Make(50, Root());
    layer_ = SVGLayer2_create(1, screen_);
    FrameLayer_setCamera(layer_, 4);
    Frame(0);
  }
  void TearDown() override {
    // The pointer is cleared as well as freed, since the hook could still answer from it while the
    // base class tears down. For a test that included nothing, null is passed.
    XmlDocument_free(C().included);
    C().included = nullptr;
    SvgTest::TearDown();
  }

  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }
  // Loads the body as screen\s.svg.
  void LoadBody(const std::string& body) {
    // The assertion ends only this helper when the load fails; the calling test goes on with the
    // layer as it is.
    Write("screen/s.svg", "<svg width='64' height='48'>" + body + "</svg>");
    ASSERT_TRUE(SVGLayer2_load(layer_, u"screen\\s.svg"));
  }
  // Searches anew each time, because setting an attribute replaces the element and makes a kept
  // pointer stale.
  XmlNode* Find(const char16_t* id) { return XmlDocument_findByUrl(SVGLayer2_getDocument(layer_), id); }
  bool Shown(uint32_t id) {
    SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(layer_, id));
    return node && (node->flags & SVG_FLAG_SHOWN);
  }

  FrameLayer* screen_ = nullptr;
  FrameLayer* layer_ = nullptr;
};

TEST_F(SvgLayer2, LoadingLeavesTheDocumentAtZeroPausedWithItsTimerRunning) {
  LoadBody("<rect id='r'/>");
  EXPECT_TRUE(log_->contains(u"load : screen\\s.svg"));
  FrameLayer* inner = SVGLayer2_svgLayer(layer_);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->id, 0);
  EXPECT_TRUE(inner->flags & FL_VISIBLE);
  // Paused and running are separate: the timer is there while the clock is held, so the page stays
  // at 0 until it is played or sought.
  EXPECT_EQ(SVGLayer_state(inner)->paused, 1u);
  EXPECT_EQ(SVGLayer_state(inner)->running, 1u);
  EXPECT_EQ(FrameLayer_hasTimer(inner, 0), 1);
  EXPECT_EQ(SVGLayer2_getTime(layer_), 0);
  float w = 0, h = 0;
  EXPECT_TRUE(SVGLayer2_getSize(layer_, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(SVGLayer2_resolvePath(layer_, u"a.png"), u"screen\\a.png");

  // A name that does not open leaves the layer unloaded and every id unbound.
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r", 1, nullptr));
  EXPECT_FALSE(SVGLayer2_load(layer_, u"screen\\missing.svg"));
  EXPECT_FALSE(SVGLayer2_hasDocument(layer_));
  EXPECT_EQ(SVGLayer2_indexOfId(layer_, 1), -1);
  EXPECT_EQ(SVGLayer2_getTime(layer_), 0);
  EXPECT_EQ(std::u16string(SVGLayer2_getAttr(layer_, 1, u"id")), u"");
}

// Setting no document unloads the one shown, with its id table, as setting another would.
TEST_F(SvgLayer2, SettingNoDocumentUnloadsTheOldOne) {
  // Both setters must give the same result at once: no frame is run between the call and the
  // checks, not even for the async one. LoadBody stands inside the loop because the first round
  // leaves the layer empty.
  for (auto set : {&SVGLayer2_setDocument, &SVGLayer2_setDocumentAsync}) {
    LoadBody("<rect id='r'/>");
    ASSERT_TRUE(SVGLayer2_bind(layer_, u"r", 1, nullptr));
    set(layer_, nullptr);
    EXPECT_FALSE(SVGLayer2_hasDocument(layer_));
    EXPECT_EQ(SVGLayer2_indexOfId(layer_, 1), -1);
    EXPECT_EQ(SVGLayer2_getElement(layer_, 1), nullptr);
  }
}

TEST_F(SvgLayer2, TheClockInMilliseconds) {
  LoadBody("<rect id='r' width='1' height='1'><animate attributeName='x' from='0' to='10' dur='2s'/></rect>");
  EXPECT_EQ(SVGLayer2_getDurationMs(layer_), 2000);
  SVGLayer2_seek(layer_, 1234);
  EXPECT_EQ(SVGLayer2_getTime(layer_), 1234);
  SVGLayer2_play(layer_);
  // A frame of 100 ms moves the playing clock on from where the seek left it: 1234 + 100.
  Frame(100);
  EXPECT_EQ(SVGLayer2_getTime(layer_), 1334);
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r", 4, nullptr));
  EXPECT_EQ(SVGLayer2_getElementDurationMs(layer_, 4), 2000);
  EXPECT_EQ(SVGLayer2_getElementDurationMs(layer_, 5), 0);
  // A clock moved far away still answers within the 32-bit range.
  SVGLayer_setTime(SVGLayer2_svgLayer(layer_), 1e12f);
  EXPECT_EQ(SVGLayer2_getTime(layer_), INT32_MAX);
  SVGLayer_setTime(SVGLayer2_svgLayer(layer_), -1e12f);
  EXPECT_EQ(SVGLayer2_getTime(layer_), INT32_MIN);
}

TEST_F(SvgLayer2, SwitchShowsOnlyTheChosenAndRadioRunsEitherWay) {
  std::string body;
  // Button 9 lies outside the range 1 to 5, to see what the switch does with a choice that is not
  // in it: the whole range is hidden and 9 is shown.
  for (int i : {1, 2, 3, 4, 5, 9}) body += "<ui:button id='b" + std::to_string(i) + "'/>";
  LoadBody(body);
  for (uint32_t i : {1u, 2u, 3u, 4u, 5u, 9u})
    ASSERT_TRUE(SVGLayer2_bind(layer_, Text_FromUtf8("b" + std::to_string(i)).c_str(), i, nullptr));

  SVGLayer2_SetUISwitch(layer_, 1, 5, 3);
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(Shown(i), i == 3) << i;
  SVGLayer2_SetUISwitch(layer_, 1, 5, 9);
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_FALSE(Shown(i)) << i;
  EXPECT_TRUE(Shown(9));

  // The commands are expected in rising order of id for both calls, so a range given as 5 to 1 is
  // walked from 1 to 5. The record is cleared in between, as it only grows.
  std::vector<std::string> want = {"b1=0", "b2=0", "b3=1", "b4=0", "b5=0"};
  SVGLayer2_setRadio(layer_, 1, 5, 3);
  EXPECT_EQ(C().checked, want);
  C().checked.clear();
  SVGLayer2_setRadio(layer_, 5, 1, 3);
  EXPECT_EQ(C().checked, want);
}

TEST_F(SvgLayer2, SeekElementToItsDurationShowsTheEndAndWithoutAnimationsChangesNothing) {
  LoadBody("<rect id='moving' width='1' height='1'>"
           "<animate attributeName='x' from='0' to='10' dur='2s' fill='freeze'/></rect>"
           "<rect id='still' x='3' width='1' height='1'/>");
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"moving", 1, nullptr));
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"still", 2, nullptr));
  float rect[4];
  // -1 stands for the element's whole duration. The element's own start moves, not the document's
  // clock: at document time 0 it is already 2 s in, and fill='freeze' holds x at its end value 10.
  EXPECT_EQ(SVGLayer2_seekElement(layer_, 1, -1), 1);
  SVGLayer2_seek(layer_, 0);
  SVGNode_getRect(SVGNode_fromElement(Find(u"moving")), rect);
  EXPECT_FLOAT_EQ(rect[0], 10);
  EXPECT_EQ(SVGLayer2_seekElement(layer_, 2, -1), 1);  // duration 0: restarted at 0
  SVGNode_getRect(SVGNode_fromElement(Find(u"still")), rect);
  EXPECT_FLOAT_EQ(rect[0], 3);
  EXPECT_EQ(SVGLayer2_seekElement(layer_, 3, -1), 0);
  EXPECT_EQ(SVGLayer2_endElement(layer_, 3), 0);
  // Ended, the animation no longer moves the rect; restarting 500 ms ago shows a quarter.
  EXPECT_EQ(SVGLayer2_endElement(layer_, 1), 1);
  SVGLayer2_seek(layer_, 0);
  SVGNode_getRect(SVGNode_fromElement(Find(u"moving")), rect);
  EXPECT_FLOAT_EQ(rect[0], 0);
  // Started 500 ms ago out of 2000 gives 0.25 of the way from 0 to 10. This also shows that an
  // ended animation can be started again.
  SVGLayer2_seekElement(layer_, 1, 500);
  SVGLayer2_seek(layer_, 0);
  SVGNode_getRect(SVGNode_fromElement(Find(u"moving")), rect);
  EXPECT_FLOAT_EQ(rect[0], 2.5f);
}

TEST_F(SvgLayer2, ColoursAndFloatsAreWrittenAsStyleText) {
  LoadBody("<rect id='r' width='1' height='1' fill='blue'/>");
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r", 1, nullptr));
  // Reads the text from the rect's parsed record and not from the XML. The cast holds only for a
  // rect element, and the element is found again at each call.
  auto fillText = [this] {
    auto* r = static_cast<SVGRectRecord*>(SVGNode_fromElement(Find(u"r"))->attributes);
    return Text_ToUtf8(r->fill->value->text);
  };
  // An alpha below 255 is written in front as two digits, #AARRGGBB; an opaque colour gets the
  // short form without it.
  EXPECT_EQ(SVGLayer2_setColor(layer_, 1, u"fill", 0x80FF0000), 1);
  EXPECT_EQ(fillText(), "#80FF0000");
  EXPECT_EQ(SVGLayer2_setColor(layer_, 1, u"fill", 0xFFFF0000), 1);
  EXPECT_EQ(fillText(), "#FF0000");
  EXPECT_EQ(SVGLayer2_setStyleFloat(layer_, 1, u"opacity", 0.25f), 1);
  EXPECT_FLOAT_EQ(SVGNode_getOpacity(SVGNode_fromElement(Find(u"r"))), 0.25f);
  EXPECT_EQ(SVGLayer2_setColor(layer_, 2, u"fill", 0xFFFF0000), 0);
}

TEST_F(SvgLayer2, PathsStepIntoIncludedDocumentsOnly) {
  LoadBody("<ui:include id='a'/><image id='img'/>");
  // Element b exists only in this second document, so a path finds it just when it steps through
  // the include named a. TearDown frees the document.
  C().included = XmlDocument_parseText(u"<svg><rect id='b'/></svg>", u"screen\\inner.svg");
  XmlNode* b = XmlDocument_findByUrl(C().included, u"b");
  struct Case {
    std::u16string path;
    XmlNode* want;
  } cases[] = {
      {u"a#b", b},
      {u"#a#b", b},
      {u"a", Find(u"a")},
      {u"url(#img)", Find(u"img")},
      {u"img#b", nullptr},  // an image includes nothing
      {u"a#c", nullptr},
      {u"a#" + std::u16string(64, u'b'), nullptr},  // a step longer than 63 characters
      {u"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(SVGLayer2_find(layer_, c.path.c_str()), c.want) << Text_ToUtf8(c.path);
}

TEST_F(SvgLayer2, BindingAnIdAgainKeepsOneEntry) {
  LoadBody("<rect id='r1'/><rect id='r2'/><rect id='r3'/>");
  // The second bind with id 7 takes over entry 0 instead of adding one, so r3 gets index 1. The
  // bind that fails leaves no entry behind.
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r1", 7, nullptr));
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r2", 7, nullptr));
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r3", 8, nullptr));
  EXPECT_FALSE(SVGLayer2_bind(layer_, u"nothing", 9, nullptr));
  EXPECT_EQ(SVGLayer2_getElement(layer_, 7), Find(u"r2"));
  EXPECT_EQ(SVGLayer2_indexOfId(layer_, 7), 0);
  EXPECT_EQ(SVGLayer2_indexOfId(layer_, 8), 1);
  EXPECT_EQ(SVGLayer2_indexOfId(layer_, 9), -1);
  EXPECT_EQ(SVGNode_fromElement(Find(u"r1"))->layer->id, 7);  // the first keeps the id
  // r1's layer still has the id 7, but lookups by number go through the table and reach r2's
  // layer.
  EXPECT_EQ(SVGLayer2_getElementLayer(layer_, 7), SVGNode_fromElement(Find(u"r2"))->layer);
  EXPECT_NE(SVGLayer2_animProps(layer_, 7), nullptr);
  EXPECT_EQ(SVGLayer2_getAnimProps(layer_, 9), nullptr);
}

TEST_F(SvgLayer2, SetAttrRebuildsTheElementUnderItsId) {
  LoadBody("<rect id='r' width='2' height='2'/><image id='i'/>");
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"r", 3, nullptr));
  // Kept only to compare addresses: setAttr puts a new element in place of this one, so it must
  // not be used afterwards.
  XmlNode* old = SVGLayer2_getElement(layer_, 3);
  SVGLayer2_setAttr(layer_, 3, u"x", u"7");
  XmlNode* now = SVGLayer2_getElement(layer_, 3);
  EXPECT_NE(now, old);
  EXPECT_EQ(std::u16string(SVGLayer2_getAttr(layer_, 3, u"x")), u"7");
  EXPECT_EQ(SVGLayer2_getElementLayer(layer_, 3)->id, 3);
  float rect[4];
  SVGNode_getRect(SVGNode_fromElement(now), rect);
  EXPECT_EQ(rect[0], 7);
  // setHref serves image, use and ui:include only.
  SVGLayer2_setHref(layer_, 3, u"x.png");
  // The same pointer shows that the rect was not even rebuilt; for the image below, the name goes
  // into xlink:href.
  EXPECT_EQ(SVGLayer2_getElement(layer_, 3), now);
  ASSERT_TRUE(SVGLayer2_bind(layer_, u"i", 4, nullptr));
  SVGLayer2_setHref(layer_, 4, u"x.png");
  EXPECT_EQ(std::u16string(SVGLayer2_getAttr(layer_, 4, u"xlink:href")), u"x.png");
}

TEST_F(SvgLayer2, TheScenesSlotsLoadTheCursorAndRefreshNamedScreens) {
  Write("screen/cursor.svg", "<svg width='32' height='32'><ui:button/></svg>");
  SceneHooks hooks = Scene_hooks();
  // Filling in a copy of the present hooks keeps the slots that the SVG layer does not set.
  SVGLayer2_fillSceneHooks(&hooks);
  Scene_setHooks(&hooks);
  FrameLayer* cursor = Scene_hooks().svgDocumentCreate(nullptr, 0, Root());
  ASSERT_NE(cursor, nullptr);
  Scene_hooks().svgDocumentLoad(nullptr, cursor, u"screen\\cursor.svg");
  // The slot takes seconds, while the layer answers in milliseconds: 0.25 is 250.
  Scene_hooks().svgDocumentSeek(nullptr, cursor, 0.25f);
  Scene_hooks().svgDocumentPlay(nullptr, cursor);
  ASSERT_TRUE(SVGLayer2_hasDocument(cursor));
  EXPECT_EQ(SVGLayer2_getTime(cursor), 250);
  EXPECT_EQ(SVGLayer_state(SVGLayer2_svgLayer(cursor))->paused, 0u);
  // Events sent before this point are dropped, so the list holds the refresh alone. The page's
  // ui:button is there to receive it.
  C().events.clear();
  Scene_hooks().refreshSvgLayer(nullptr, cursor);
  EXPECT_EQ(C().events, std::vector<int>{SVG_EVENT_REFRESH});
}

TEST(SvgOpener, NamesAndTheirKinds) {
  struct Case {
    const char16_t* name;
    SVGOpenKind kind;
    // What is left to open: a leading '?' is taken off, while a query or options after '@' stay.
    // The extension is read only up to '@', so the long tail in the last row does not count
    // against the limit of 15 characters.
    const char16_t* argument;
  } cases[] = {
      {u"", SVG_OPEN_NONE, u""},
      {u"?chara|no picture", SVG_OPEN_DUMMY_CG, u"chara|no picture"},
      {u"screen\\t.svg?x=1", SVG_OPEN_SVG, u"screen\\t.svg?x=1"},
      {u"varne:///screen/t.png?x=1", SVG_OPEN_SVG, u"varne:///screen/t.png?x=1"},
      {u"bg\\a.PNG", SVG_OPEN_IMAGE, u"bg\\a.PNG"},
      {u"pic.png@size 64 64", SVG_OPEN_IMAGE, u"pic.png@size 64 64"},
      {u"a.Jpeg", SVG_OPEN_IMAGE, u"a.Jpeg"},
      {u"x.mgf", SVG_OPEN_IMAGE, u"x.mgf"},
      {u"arrow.CUR", SVG_OPEN_CURSOR, u"arrow.CUR"},
      {u"wait.ani", SVG_OPEN_ANI, u"wait.ani"},
      {u"op.WebM", SVG_OPEN_MOVIE, u"op.WebM"},
      {u"op.wmv", SVG_OPEN_MOVIE, u"op.wmv"},
      {u"screen\\title", SVG_OPEN_SVG, u"screen\\title"},
      {u"dir.png\\title", SVG_OPEN_SVG, u"dir.png\\title"},  // the extension of the file part
      {u"notes.txt", SVG_OPEN_SVG, u"notes.txt"},            // refused by SVGDocument_openSvg
      {u"a.abcdefghijklmno", SVG_OPEN_SVG, u"a.abcdefghijklmno"},  // 15 characters
      {u"a.abcdefghijklmnop", SVG_OPEN_NONE, u""},                 // 16
      {u"a.abcdefghijklmnop@x", SVG_OPEN_NONE, u""},
      {u"a.png@abcdefghijklmnopqrst", SVG_OPEN_IMAGE, u"a.png@abcdefghijklmnopqrst"},
  };
  for (const Case& c : cases) {
    std::u16string argument;
    EXPECT_EQ(SVGDocument_classify(c.name, &argument), c.kind) << Text_ToUtf8(c.name);
    if (c.kind != SVG_OPEN_NONE) { EXPECT_EQ(argument, c.argument) << Text_ToUtf8(c.name); }
  }
}

TEST_F(SvgLayer2, OpenSvgAddsTheExtensionAndRefusesOthers) {
  Write("screen/title.svg", "<svg width='10' height='20'/>");
  Write("screen/notes.txt", "<svg width='10' height='20'/>");
  // notes.txt holds the same page as title.svg, so its name alone causes the refusal. A name
  // ending in '.' is not treated like one without an extension and does not open title.svg.
  struct Case {
    const char16_t* name;
    bool opens;
  } cases[] = {{u"screen\\title", true},      {u"SCREEN\\TITLE.SVG", true}, {u"screen/title.svg", true},
               {u"screen\\notes.txt", false}, {u"screen\\none", false},     {u"screen\\title.", false}};
  for (const Case& c : cases) {
    XmlDocument* doc = SVGDocument_open(c.name);
    EXPECT_EQ(doc != nullptr, c.opens) << Text_ToUtf8(c.name);
    XmlDocument_free(doc);
  }
  int32_t w = 0, h = 0;
  EXPECT_TRUE(SVGDocument_getSizeByPath(u"screen\\title", &w, &h));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  EXPECT_FALSE(SVGDocument_getSizeByPath(u"screen\\notes.txt", &w, &h));
  // Pictures by name do not exist yet: a picture page is not made.
  EXPECT_EQ(SVGDocument_open(u"pic.png@size 64 64"), nullptr);
}

}  // namespace
}  // namespace svgtest
