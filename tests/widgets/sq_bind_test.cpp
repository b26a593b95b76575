// The document scripts' bindings on a shown document: handlers by element id, element lookup
// through includes, attributes, tweens and their callbacks, Date, the system table against
// fakes, the type checks, and the links that die with their elements.
#include <algorithm>
#include <string>
#include <vector>

#include "adv/flow/screen_openers.h"
#include "anim/tweener.h"
#include "platform/exits.h"
#include "scene/layer_anim.h"
#include "shell/screens_services.h"
#include "widgets/button3d.h"
#include "widgets/doc_script_fixture.h"
#include "widgets/sq_bind_internal.h"
#include "widgets/svg_button.h"
#include "widgets/svg_include.h"
#include "widgets/svg_meffect.h"

namespace widgettest {
namespace {

class SqBind : public DocScriptTest {
protected:
  // A root function of the machine that runs fn (the test's own native).
  void Native(const char16_t* name, SQFUNCTION fn) {
    // Call this after Show, which is what gives the document its machine. The scripts look the
    // name up when they call it, so a handler may mention a native that is added later.
    HSQUIRRELVM v = Vm();
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, fn, 0);
    // The slot is made from the name and the closure on top of the stack, which puts the root
    // table at -3. Both are popped, and the pop that follows leaves the stack as it was found.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  // The natives are lambdas turned into plain function pointers and can't capture the fixture, so
  // the layer they act on is handed over through this static.
  static FrameLayer* shown_;
};
FrameLayer* SqBind::shown_ = nullptr;

TEST_F(SqBind, HandlersAreFoundByTheElementsIdAndRunWithTheirTable) {
  Show(u"<ui:button id='ok' width='8' height='8'/><g id='plain'/><g/>",
       "clicks <- 0\n"
       "ok <- { onClick = function() { this.seen <- true; clicks++ } }\n"
       "plain <- 5\n");
  // The handler runs with the ok table as its this, so seen lands in that table, while clicks is
  // found in the root table. The three dispatches after it must run nothing, which leaves the
  // count at 1.
  SqBind_dispatchEvent(ShownElement(u"ok"), u"onClick");
  SqBind_dispatchEvent(ShownElement(u"ok"), u"onOver");      // no such handler
  SqBind_dispatchEvent(ShownElement(u"plain"), u"onClick");  // the slot is no table
  SqBind_dispatchEvent(SVGLayer_getDocument(layer_)->root->children[0]->children[3], u"onClick");  // no id
  EXPECT_EQ(Run(u"return ok.seen + \",\" + clicks"), "true,1");
}

// The machine remembers the names it was asked for by the address of their text: a caller that
// writes other names into the same buffer reaches the handlers of those names, not the last one.
TEST_F(SqBind, EventNamesWrittenIntoOneBufferFindTheirOwnHandlers) {
  Show(u"<ui:button id='ok' width='8' height='8'/>",
       "calls <- \"\"\n"
       "ok <- { onClick = function() { calls += \"c\" }, onClickX = function() { calls += \"x\" },\n"
       "        onClic = function() { calls += \"s\" }, onOver = function() { calls += \"o\" } }\n");
  char16_t name[16] = {};
  const std::u16string sequence[] = {u"onClick", u"onClick", u"onClickX", u"onClic", u"onOver",
                                     u"onClick", u"onClickY", u"onCl", u"onClic"};
  for (const std::u16string& text : sequence) {
    // The whole buffer is cleared first, since a shorter name would otherwise keep the tail of the
    // one before: "onClic" written over "onClickX" would still read "onClickX".
    std::fill(std::begin(name), std::end(name), u'\0');
    std::copy(text.begin(), text.end(), name);
    SqBind_dispatchEvent(ShownElement(u"ok"), name);
  }
  // Two letters are missing on purpose: "onClickY" and "onCl" have no handler, though each shares
  // its beginning with a name that has one. The other seven names give c, c, x, s, o, c, s.
  EXPECT_EQ(Run(u"return calls"), "ccxsocs");
}

TEST_F(SqBind, ElementsAreFoundByIdPathsThroughIncludes) {
  WriteText("screen/inc.svg", "<svg width='8' height='8'><g id='item' tag='inner'/></svg>");
  // An id of 63 characters must still be found whole. The case with one more letter names no
  // element, so it would also catch a lookup that cuts a long id down to 63.
  std::u16string longId(63, u'a');
  Show(u"<g id='title' tag='t'/><g id='g1'/><ui:include id='panel' xlink:href='inc.svg'/><g id='" + longId +
           u"' tag='long'/>",
       "function find(id) { local e = document.getElementById(id); return e == null ? \"null\" : e.getAttribute(\"tag\") }");
  // A leading # is optional, and a # further on looks inside the include named before it. A plain
  // group such as g1 has no inside to search, and a path that ends in # finds nothing.
  const struct {
    std::u16string id;
    std::string found;
  } cases[] = {
      {u"title", "t"}, {u"#title", "t"}, {u"panel#item", "inner"}, {u"#panel#item", "inner"},
      {u"g1#item", "null"}, {u"panel#none", "null"}, {u"none", "null"}, {u"panel#", "null"},
      {longId, "long"}, {longId + u"a", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(u"return find(\"" + c.id + u"\")"), c.found) << Text_ToUtf8(c.id);
}

TEST_F(SqBind, AttributesGoByName) {
  Show(u"<rect id='r' width='64' height='48' fill='#0000ff'/><ui:button id='b' width='8' height='8'/>"
       u"<ui:scrollbar id='s' width='8' height='40' min='0' max='100' align='vertical'/><defs><g id='d'/></defs>",
       "r <- document.getElementById(\"r\"); b <- document.getElementById(\"b\"); s <- document.getElementById(\"s\")");
  // Values are converted to what the attribute holds: 0 and null turn a switch off, "yes" turns it
  // on, and 30.7 is cut to 30. Names match whatever their case, and an unknown one reads as an
  // empty string, not null. A new fill doesn't change the text that getAttribute returns.
  const struct {
    const char16_t* code;
    const char* result;
  } cases[] = {
      {u"r.setAttribute(\"hidden\", true); return r.getAttribute(\"hidden\")", "true"},
      {u"r.setAttribute(\"hidden\", 0); return r.getAttribute(\"HIDDEN\")", "false"},
      {u"b.setAttribute(\"enabled\", null); return b.getAttribute(\"enabled\")", "false"},
      {u"b.setAttribute(\"enabled\", \"yes\"); return b.getAttribute(\"enabled\")", "true"},
      {u"s.setAttribute(\"value\", 30.7); return s.getAttribute(\"value\")", "30"},
      {u"return r.getAttribute(\"missing\") == \"\"", "true"},
      {u"r.setAttribute(\"fill\", \"red\"); return r.getAttribute(\"fill\")", "#0000ff"},
      {u"return document.createElement(\"g id='new'\").getAttribute(\"id\")", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.result) << Text_ToUtf8(c.code);
  EXPECT_TRUE(Node(u"r") == nullptr);  // the fixture's own state shows nothing
  EXPECT_TRUE(SVGNode_fromElement(ShownElement(u"r"))->flags & SVG_FLAG_SHOWN) << "the last hidden set was 0";
  Run(u"b.setAttribute(\"checked\", 1)");
  EXPECT_TRUE(Button3D_isOn(SVGButton_getButton(SVGNode_fromElement(ShownElement(u"b"))->layer)));
  // The fill went to the style: the rectangle is drawn red.
  SVGLayer_setTime(layer_, 0);
  Draw();
  // The mask drops the alpha byte. The point (32, 24) is the middle of the 64 by 48 rectangle,
  // which was blue in the document.
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(SqBind, DateReadsTheSystemTimer) {
  Show(u"", "");
  // The fake clock is set after the document is shown, so the script must read the time when it
  // asks, not when the classes were set up.
  scene_test::W().clock.now = 123456;
  // For an ordinary Squirrel class typeof answers "instance", so "Date" here shows that the class
  // supplies its own type name.
  EXPECT_EQ(Run(u"local d = Date(); return d.getTime() + \",\" + typeof d"), "123456,Date");
}

TEST_F(SqBind, MembersCheckTheirInstancesTypeTag) {
  // The classes are taken from live instances so that their members can be called with a foreign
  // this. Without the tag check a native would treat one type's data as another's.
  Show(u"<g id='g'><rect id='r' width='8' height='8'/></g>",
       "e <- document.getElementById(\"r\"); E <- e.getclass(); D <- document.getclass()");
  // Most rows pass a wrong this, but insertBefore and the Tweener calls are also given wrong
  // arguments. Both ways have to end in the same script error.
  const char16_t* calls[] = {
      u"Date.getTime.call(document)",
      u"D.getElementById.call(Date(), \"r\")",
      u"D.createElement.call(e, \"g\")",
      u"D.play.call(Date())",
      u"D.pause.call(e)",
      u"D.setCurrentTime.call(e, 1)",
      u"E.getAttribute.call(Date(), \"id\")",
      u"E.setAttribute.call(document, \"a\", 1)",
      u"E.focus.call(Date())",
      u"E.addEventListener.call(document, \"x\", function() {})",
      u"E.insertBefore.call(Date(), e, null)",
      u"e.insertBefore(Date(), null)",
      u"document.getElementById(\"g\").insertBefore(e, Date())",
      u"Tweener.addTween(Date(), {x = 1})",
      u"Tweener.removeTween(document)",
      u"Tweener.removeTween(Date(), \"x\")",
  };
  for (const char16_t* call : calls) EXPECT_EQ(Run(call), "error: invalid type tag") << Text_ToUtf8(call);
}

TEST_F(SqBind, ASecondSetUpAddsNothing) {
  Show(u"", "Tweener.mine <- 1; marker <- Date");
  HSQUIRRELVM v = Vm();
  SqBind_Setup(State());
  EXPECT_EQ(Vm(), v);
  // The register functions work on the table on top of the stack, so the root table is pushed once
  // for the three of them and popped at the end.
  sq_pushroottable(v);
  SqBind_RegisterTweener(v);
  SqBind_RegisterDate(v);
  SqBind_RegisterSVGElement(v);
  sq_pop(v, 1);
  // The added slot shows that the Tweener table wasn't replaced, and the comparison shows that
  // Date is still the same class object. A new class would make existing instances fail their type
  // checks.
  EXPECT_EQ(Run(u"return Tweener.mine + \",\" + (marker == Date)"), "1,true");
}

TEST_F(SqBind, AddTweenConvertsItsParametersAndCallsBackOnce) {
  Show(u"<rect id='r' width='8' height='8'/><defs><rect id='d' width='8' height='8'/></defs>",
       "calls <- []\n"
       "function done(a, b) { calls.append((this == getroottable()) + \":\" + a + \":\" + b) }\n"
       "Tweener.addTween(document.getElementById(\"r\"), {x = 10, alpha = 0.5, time = 0.1, transition = \"linear\",\n"
       "  flag = true, nothing = null, b = blob(4), onComplete = done, onCompleteParams = [1, \"two\"]})\n"
       "Tweener.addTween(document.getElementById(\"d\"), {x = 10, time = 0.1})\n");
  EXPECT_EQ(Tweener_count(), 1u) << "an element without a layer gets no tween";
  // The frames go on past the 0.1 second tween, so a callback that ran again after the end would
  // raise calls.len() above 1.
  for (int i = 0; i < 12; ++i) Frame();
  // The callback gets the root table as its this, and the array of parameters is spread over its
  // arguments: [1, "two"] arrives as a = 1 and b = "two".
  EXPECT_EQ(Run(u"return calls.len() + \" \" + calls[0]"), "1 true:1:two");
  LayerAnimProps* props = SVGNode_fromElement(ShownElement(u"r"))->layer->anim;
  ASSERT_NE(props, nullptr);
  EXPECT_FLOAT_EQ(LayerAnim_get(props, u"x"), 10.0f);
  EXPECT_FLOAT_EQ(LayerAnim_get(props, u"alpha"), 0.5f);
  EXPECT_NE(props->find(u"flag"), nullptr);
  EXPECT_NE(props->find(u"nothing"), nullptr);
  EXPECT_EQ(props->find(u"b"), nullptr) << "a blob is skipped";
}

TEST_F(SqBind, RemoveTweenStopsAllOrTheNamedProperties) {
  Show(u"<rect id='r' width='8' height='8'/>",
       "r <- document.getElementById(\"r\")\n"
       "function start() { Tweener.addTween(r, {x = 100, y = 100, time = 1, transition = \"linear\"}) }\n");
  Run(u"start()");
  // One frame gets the tween going before a property is taken out of it. The values are read after
  // the removal, so x has to stay exactly there while y, with most of its second left, goes on
  // rising.
  Frame();
  Run(u"Tweener.removeTween(r, \"x\")");
  LayerAnimProps* props = SVGNode_fromElement(ShownElement(u"r"))->layer->anim;
  float x = LayerAnim_get(props, u"x"), y = LayerAnim_get(props, u"y");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FLOAT_EQ(LayerAnim_get(props, u"x"), x);
  EXPECT_GT(LayerAnim_get(props, u"y"), y);
  // Without property names the call removes whatever still runs on the element, here just y, so no
  // tween is left to count.
  Run(u"Tweener.removeTween(r)");
  Frame();
  EXPECT_EQ(Tweener_count(), 0u);
}

struct SystemHeard {
  std::vector<std::string> lines;
};
// The service entries are plain function pointers and can't capture the test's local list, so they
// reach it through this pointer.
SystemHeard* g_heard = nullptr;

TEST_F(SqBind, TheSystemTableReachesItsServices) {
  SystemHeard heard;
  g_heard = &heard;
  // The present services are copied and one entry is replaced, so the others stay as the fixture
  // had them.
  AdvServices adv = AdvServices_get();
  adv.tag = [](void*, const char16_t* text) {
    g_heard->lines.push_back("tag " + Text_ToUtf8(text));
    return 1;
  };
  AdvServices_set(&adv);
  ScreensServices screens{};
  // endModal turns a name into its number through this function: "YES" ends up as "App_EndModal 6"
  // in the log. An unknown name such as "jump" gives -1, and then no modal may be ended.
  screens.KeyConfig_commandFromName = [](void*, const char16_t* name) {
    const std::u16string n(name);
    return n == u"OK" ? 1 : n == u"YES" ? 6 : n == u"NO" ? 7 : n == u"CANCEL" ? 2 : -1;
  };
  screens.KeyConfig_dispatchByName = [](void*, const char16_t* name) { g_heard->lines.push_back("cmd " + Text_ToUtf8(name)); };
  ScreensServices_set(&screens);
  ScreenOpeners_register(u"save", {[](void*, FrameLayer*) {
                                     g_heard->lines.push_back("save screen");
                                     return int32_t(0);
                                   },
                                   nullptr});
  Show(u"", "");
  const struct {
    const char16_t* code;
    const char* result;
    std::vector<std::string> heard;
    const char16_t* logged;  // a debug line it leaves, or null
  } cases[] = {
      {u"VarneSystem.tag(\"<se play='100%'>\")", "null", {"tag <se play='100%'>"}, nullptr},
      {u"VarneSystem.cmd(\"skip\")", "null", {"cmd skip"}, nullptr},
      {u"VarneSystem.endModal(\"YES\")", "null", {}, u"App_EndModal 6"},
      {u"VarneSystem.endModal(\"CANCEL\")", "null", {}, u"App_EndModal 2"},
      {u"VarneSystem.endModal(\"jump\")", "null", {}, nullptr},
      {u"return VarneSystem.isDebug()", "false", {}, nullptr},
      {u"return VarneSystem.isSkip()", "false", {}, nullptr},
      {u"VarneSystem.openDialog(\"save\")", "null", {"save screen"}, u"openDialog: save"},
      {u"return VarneSystem.getFlag(\"nothing\")", "0", {}, nullptr},
      {u"VarneSystem.setFlag(\"nothing\", 1.5)", "error: parameter 2 has an invalid type 'float' ; expected: 'integer'", {}, nullptr},
  };
  for (const auto& c : cases) {
    // Both records are emptied before each row, so a line left by an earlier call can't satisfy
    // this one. Rows that expect no debug line still check that no modal was ended.
    heard.lines.clear();
    log_->clear();
    EXPECT_EQ(Run(c.code), c.result) << Text_ToUtf8(c.code);
    EXPECT_EQ(heard.lines, c.heard) << Text_ToUtf8(c.code);
    if (c.logged) EXPECT_TRUE(log_->contains(c.logged)) << Text_ToUtf8(c.code);
    else EXPECT_FALSE(log_->contains(u"App_EndModal")) << Text_ToUtf8(c.code);
  }
  ScreensServices_set(nullptr);
  // The list lives on this test's stack, so the pointer to it must not outlast the test.
  g_heard = nullptr;
}

TEST_F(SqBind, OnStartThenOnUpdateAndARunawayHandlerLeavesFramesGoing) {
  Show(u"", "order <- []\nfunction onStart() { order.append(\"start\") }\nfunction onUpdate() { order.append(\"update\") }");
  // The first run calls onStart and then onUpdate, and the second calls just onUpdate. That makes
  // three entries, with "start" in front.
  SVGLayer_runScriptHooks(State());
  SVGLayer_runScriptHooks(State());
  EXPECT_EQ(Run(u"return order.reduce(@(a, b) a + \",\" + b)"), "start,update,update");
  Run(u"function onUpdate() { while (true) {} }");
  // The endless loop has to be stopped by the machine's operation limit, or this call would never
  // return. The stop counts as a script error and leaves the machine able to run the next line.
  SVGLayer_runScriptHooks(State());
  EXPECT_TRUE(log_->contains(u"operation limit exceeded"));
  EXPECT_EQ(Run(u"return 1"), "1") << "the machine goes on";
}

// Most documents have no onUpdate: their frames run without an error raised for the missing
// name (nothing logged, no "does not exist" error left in the machine). An onUpdate defined
// later runs from the next frame on, and one that the root table's delegate holds is found too.
TEST_F(SqBind, FramesWithoutOnUpdateRaiseNothingAndOneDefinedLaterRunsEachFrame) {
  Show(u"", "updates <- 0");
  // Showing the document writes to the log as well, so it is cleared here. What it holds after the
  // loop can then come just from the frames.
  log_->clear();
  for (int frame = 0; frame < 3; ++frame) SVGLayer_runScriptHooks(State());
  HSQUIRRELVM v = Vm();
  sq_getlasterror(v);
  std::string last = Top(v);
  EXPECT_EQ(last.find("onUpdate"), std::string::npos) << "an error was raised for the missing onUpdate: " << last;
  EXPECT_EQ(log_->text(), u"");
  EXPECT_EQ(Run(u"return updates"), "0");
  Run(u"function onUpdate() { updates++ }");
  for (int frame = 0; frame < 3; ++frame) SVGLayer_runScriptHooks(State());
  EXPECT_EQ(Run(u"return updates"), "3");
  // The root table's own slot has to go first, since it would hide the delegate's function of the
  // same name. Two frames at 10 each on top of the 3 counted so far make 23.
  Run(u"delete ::onUpdate; getroottable().setdelegate({ onUpdate = function() { updates += 10 } })");
  for (int frame = 0; frame < 2; ++frame) SVGLayer_runScriptHooks(State());
  EXPECT_EQ(Run(u"return updates"), "23") << "the delegate's onUpdate";
}

// A resting document's clock asks on each step whether its script has an onUpdate. Each way the
// script comes to have one or to lose it while the document plays shows from the next step on:
// an onUpdate found runs on every step (and keeps frames coming), and without one the document
// rests again.
TEST_F(SqBind, EachWayAScriptComesToHaveAnOnUpdateOrLosesItShowsFromTheNextStep) {
  const std::string without = "updates <- 0";
  const std::string with = "updates <- 0\nfunction onUpdate() { ::updates++ }";
  const std::string delegated = "updates <- 0\ngetroottable().setdelegate({ onUpdate = function() { ::updates++ } })";
  struct Row {
    const char* what;
    const std::string& script;
    const char16_t* change;     // run in the machine; null: the document shown again with `with`
    int perStep;                // what onUpdate then adds on each step (0: none runs)
  };
  const Row rows[] = {
      {"onUpdate defined", without, u"function onUpdate() { ::updates++ }", 1},
      {"onUpdate deleted", with, u"delete ::onUpdate", 0},
      {"onUpdate set through the delegate", without,
       u"getroottable().setdelegate({ onUpdate = function() { ::updates += 10 } })", 10},
      {"the delegate dropped", delegated, u"getroottable().setdelegate(null)", 0},
      {"the root table replaced by one with onUpdate", without,
       u"setroottable({ updates = 0, onUpdate = function() { ::updates++ } })", 1},
      {"the root table replaced by one without", with, u"setroottable({ updates = 0 })", 0},
      {"a fresh script", without, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Show(u"", row.script);
    SVGLayer_play(layer_);
    for (int i = 0; i < 4; ++i) Frame();
    // Two of the three scripts have an onUpdate from the start, one in the root table and one in
    // its delegate, and those are the ones expected to keep frames coming.
    EXPECT_EQ(FrameLayer_timersNeedFrames(), row.script != without) << "before the change";
    if (row.change) Run(row.change);
    else Show(u"", with), SVGLayer_play(layer_), Frame();
    // The count is read after the change, so the steps made before it don't matter. With 10 per
    // step the three frames must add exactly 30, and with 0 the count must stand still. The
    // replacement root tables carry their own updates slot so that this can be read.
    const int before = std::stoi(Run(u"return ::updates"));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(std::stoi(Run(u"return ::updates")), before + 3 * row.perStep);
    EXPECT_EQ(FrameLayer_timersNeedFrames(), row.perStep != 0) << "after the change";
  }
}

TEST_F(SqBind, AHandlerMayUnloadItsOwnDocument) {
  shown_ = layer_;
  Show(u"<ui:button id='ok' width='8' height='8'/>",
       "ok <- { onClick = function() { unload(); after <- document.getElementById(\"ok\"); print(\"went on\") } }");
  // The handler unloads the document it belongs to and then goes on using document and print. The
  // machine must therefore last until the handler returns, although it is gone once the dispatch
  // is over.
  Native(u"unload", [](HSQUIRRELVM) -> SQInteger {
    SVGLayer_unload(shown_);
    return 0;
  });
  XmlNode* ok = ShownElement(u"ok");
  SqBind_dispatchEvent(ok, u"onClick");
  EXPECT_EQ(Vm(), nullptr);
  EXPECT_EQ(SVGLayer_getDocument(layer_), nullptr);
  EXPECT_TRUE(log_->contains(u"went on"));
}

// onStart deletes the layer that shows its document: the layer's record goes with it, and
// onUpdate does not run for it.
TEST_F(SqBind, AnOnStartThatDeletesItsLayerEndsTheHooks) {
  shown_ = layer_;
  Show(u"", "function onStart() { gone() }\nfunction onUpdate() { print(\"updated\") }");
  Native(u"gone", [](HSQUIRRELVM) -> SQInteger {
    FrameLayer_delete(shown_);
    return 0;
  });
  // The reference keeps the layer's memory alive through its deletion, so that the deleted flag
  // can still be read afterwards.
  LayerRef held(layer_);
  SVGLayer_runScriptHooks(State());
  EXPECT_TRUE(layer_->flags & FL_DELETED);
  EXPECT_FALSE(log_->contains(u"updated"));
  layer_ = SVGLayer_create(0, Root());  // for the fixture's tear-down
}

TEST_F(SqBind, AnEngineExitThroughAHandlerLeavesTheMachineUsable) {
  Show(u"<ui:button id='ok' width='8' height='8'/>",
       "n <- 0\nok <- { onClick = function() { n++; if (n == 1) leave() } }");
  // The exit is a C++ exception thrown inside a native, and it has to pass through the running
  // script out to the caller of the dispatch. It must not become a script error.
  Native(u"leave", [](HSQUIRRELVM) -> SQInteger { throw ExitToMainLoop{3}; });
  EXPECT_THROW(SqBind_dispatchEvent(ShownElement(u"ok"), u"onClick"), ExitToMainLoop);
  // The handler leaves just when n is 1, so the second click runs to its end. A machine left
  // halfway through the first call would not bring n to 2.
  SqBind_dispatchEvent(ShownElement(u"ok"), u"onClick");
  EXPECT_EQ(Run(u"return n"), "2");
}

TEST_F(SqBind, TheStackDumpNamesEachSlot) {
  Show(u"", "");
  HSQUIRRELVM v = Vm();
  sq_pushnull(v);
  sq_pushbool(v, SQTrue);
  sq_pushinteger(v, 3);
  sq_pushfloat(v, 1.5f);
  sq_pushstring(v, u"text", -1);
  sq_newarray(v, 0);
  sq_newtable(v);
  sq_pushroottable(v);
  sq_pushstring(v, u"Date", -1);
  // The name is replaced by the class it finds, and removing the slot below takes the root table
  // away. That leaves Date as the eighth and last slot.
  sq_get(v, -2);
  sq_remove(v, -2);  // the class Date
  sq_throwerror(v, u"last words");
  log_->clear();
  // Each slot is listed by its place from the bottom and from the top, so the first of eight is
  // 1/-8. Strings also show their text, while other values show just their type.
  SqBind_DumpStack(v);
  sq_settop(v, 0);
  std::u16string text = log_->text();
  for (const char16_t* line : {u"> stack 8\r\n", u" 1/-8) null\r\n", u" 2/-7) bool\r\n", u" 3/-6) integer\r\n",
                               u" 4/-5) float\r\n", u" 5/-4) string 'text'\r\n", u" 6/-3) array\r\n",
                               u" 7/-2) table\r\n", u" 8/-1) class\r\n", u" top: 8\r\n", u" lastError: last words\r\n"})
    EXPECT_NE(text.find(line), std::u16string::npos) << Text_ToUtf8(line);
  log_->clear();
  // With the stack emptied, the dump is the heading line alone, without the lines for the top and
  // the last error.
  SqBind_DumpStack(v);
  EXPECT_EQ(log_->text(), u"> stack 0\r\n");
}

TEST_F(SqBind, ScriptOutputKeepsPercentSignsAndErrorsAreLogged) {
  Show(u"", "print(\"100% sure %d %s\")\nfunction broken() { return nothing.here }");
  // Script text may contain % signs, so it must reach the log as it is and not be used as a
  // format.
  EXPECT_TRUE(log_->contains(u"100% sure %d %s"));
  EXPECT_TRUE(log_->contains(u"make document\r\n"));
  log_->clear();
  svgScript_callFunction(State(), u"broken");
  EXPECT_TRUE(log_->contains(u"svgScript_callFunction broken\r\n"));
  EXPECT_TRUE(log_->contains(u"AN ERROR HAS OCCURED [the index 'nothing' does not exist]"));
  WriteText("screen/bad.nut", "local a =\n(");
  XmlDocument* doc = XmlDocument_parseText(u"<svg><m:script xlink:href='bad.nut'/></svg>", u"screen\\doc.svg");
  SVGLayer_setDocument(layer_, doc);
  EXPECT_TRUE(log_->contains(u"screen\\bad.nut(2):"));
  EXPECT_TRUE(log_->contains(u"script load error: screen\\bad.nut\r\n"));
}

TEST_F(SqBind, InstancesOfRebuiltOrReplacedElementsGoDead) {
  WriteText("screen/inc.svg", "<svg><g id='item' tag='one'/></svg>");
  WriteText("screen/inc2.svg", "<svg><g id='item' tag='two'/></svg>");
  Show(u"<g id='g'><rect id='r' width='8' height='8'/></g><ui:include id='panel' xlink:href='inc.svg'/>",
       "r <- document.getElementById(\"r\"); g <- document.getElementById(\"g\");\n"
       "item <- document.getElementById(\"panel#item\")");
  EXPECT_EQ(Run(u"return item.getAttribute(\"tag\")"), "one");
  // Setting the attribute rebuilds what is inside g, so the instance for the old rectangle loses
  // its element and reads null. The instance for g itself stays good.
  EXPECT_EQ(Run(u"g.setAttribute(\"xlink:href\", \"x\"); return (r.getAttribute(\"id\") == null) + \",\" + g.getAttribute(\"id\")"),
            "true,g");
  // Calls on a dead instance do nothing and raise no error: the script runs through to its return,
  // and neither the insert nor the tween takes effect.
  EXPECT_EQ(Run(u"r.setAttribute(\"hidden\", true); g.insertBefore(r, null); r.focus(); Tweener.addTween(r, {x = 1});"
                u"return g.getAttribute(\"xlink:href\")"),
            "x");
  EXPECT_EQ(XmlNode_childCount(ShownElement(u"g")), 1) << "a dead child is not inserted";
  // Loading another file into the include ends the instances of its old content. A new lookup by
  // the same path finds the new element, tagged "two".
  SVGUIInclude_load(SVGNode_fromElement(ShownElement(u"panel"))->layer, u"screen\\inc2.svg");
  EXPECT_EQ(Run(u"return (item.getAttribute(\"tag\") == null) + \",\" + document.getElementById(\"panel#item\").getAttribute(\"tag\")"),
            "true,two");
}

TEST_F(SqBind, ACreatedElementIsDrawnOnceInserted) {
  // The text for a new element may come with or without its angle brackets. Two of the elements
  // are never put into the document, and one of those takes a child while it is still outside.
  Show(u"<g id='g'/><g id='other'/>",
       "made <- document.createElement(\"rect x='0' y='0' width='64' height='48' fill='#00ff00'\")\n"
       "spare <- document.createElement(\"<g id='spare'>\")\n"
       "kept <- document.createElement(\"g\")\n"
       "spare.insertBefore(document.createElement(\"g\"), null)\n");
  EXPECT_EQ(Run(u"document.getElementById(\"g\").insertBefore(made, null); return made.getAttribute(\"fill\")"), "#00ff00");
  // A document element moves only within its document.
  EXPECT_EQ(Run(u"document.getElementById(\"other\").insertBefore(document.getElementById(\"g\"), null);"
                u"return document.getElementById(\"other#x\")"),
            "null");
  SVGLayer_setTime(layer_, 0);
  Draw();
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(SqBind, ATweenThatEndsAfterTheUnloadCallsNothing) {
  Show(u"<rect id='r' width='8' height='8'/>",
       "Tweener.addTween(document.getElementById(\"r\"), {x = 5, time = 0.2, onComplete = function() { print(\"late\") }})\n"
       "document.getElementById(\"r\").addEventListener(\"click\", function() {})\n");
  SVGNode* node = SVGNode_fromElement(ShownElement(u"r"));
  LayerAnimProps* props = LayerAnim_props(node->layer);
  // The extra reference must be taken before the unload. Without it the target could go with the
  // layer, and the tween would not get as far as its end, which is the moment being tested.
  SharedValueMap_retain(props);  // the tween's target outlives the document
  SVGLayer_unload(layer_);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FALSE(log_->contains(u"late"));
  SharedValueMap_release(props);
}

// What the effect classes of the test heard: "CLASS COMMAND" lines, a parameter element's
// attributes after its command.
std::vector<std::string>& EffectHeard() {
  static std::vector<std::string> lines;
  return lines;
}

// A command without a parameter element arrives with a zero lparam and is noted as the class name
// and number alone.
intptr_t EffectCommand(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  std::string line = Text_ToUtf8(layer->cls->name) + " " + std::to_string(command);
  if (auto* param = reinterpret_cast<XmlNode*>(lparam)) {
    line += " " + Text_ToUtf8(XmlNode_name(param));
    for (int i = 0; i < XmlNode_attrCount(param); ++i)
      line += " " + Text_ToUtf8(XmlNode_attrName(param, i)) + "=" + Text_ToUtf8(XmlNode_attrValue(param, i));
  }
  EffectHeard().push_back(line);
  return 0;
}

TEST_F(SqBind, AnEffectElementMakesItsEffectClassWithItsParameters) {
  for (const char16_t* name : {u"effect_snow", u"effect_hane", u"effect_blur"}) {
    FrameLayerClass c{};
    // The class record starts out zeroed and the copy leaves out the terminator, so the name ends
    // at the first zero that follows it.
    std::char_traits<char16_t>::copy(c.name, name, std::char_traits<char16_t>::length(name));
    c.onCommand = EffectCommand;
    FrameLayer_registerClass(&c);
  }
  EffectHeard().clear();
  std::u16string longName(kSVGMEffectMaxName + 1, u's');
  // The part of the type before the ? picks the class, "snow" giving effect_snow, and the part
  // after it can become attributes of the parameter element. A mesh link arrives as mesh-src,
  // resolved against the document's folder. The blur gets its first command without parameters.
  Show(u"<m:effect id='snow' type='snow?count=50'/><m:effect id='hane' type='hane' xlink:href='mesh/wing.x'/>"
       u"<m:effect id='blur' type='blur?x=1'/><m:effect id='none' type='rain'/><m:effect id='long' type='" + longName + u"'/>",
       "");
  EXPECT_EQ(EffectHeard(), (std::vector<std::string>{
                               "effect_snow 1124 param count=50", "effect_snow 1125",
                               "effect_hane 1124 param mesh-src=screen\\mesh\\wing.x", "effect_hane 1125",
                               "effect_blur 1124", "effect_blur 1125"}));
  FrameLayer* snow = SVGMEffect_getEffect(SVGNode_fromElement(ShownElement(u"snow"))->layer);
  ASSERT_NE(snow, nullptr);
  EXPECT_TRUE(snow->flags & FL_VISIBLE);
  // One type has no registered class and the other is a letter longer than the limit. Both
  // elements still get a layer of their own, but no effect inside it.
  for (const char16_t* id : {u"none", u"long"}) {
    FrameLayer* layer = SVGNode_fromElement(ShownElement(id))->layer;
    EXPECT_NE(layer, nullptr);
    EXPECT_EQ(SVGMEffect_getEffect(layer), nullptr) << Text_ToUtf8(id);
  }
}

}  // namespace
}  // namespace widgettest
