// SVGButton: the state image each refresh mode chooses, buttons with only some images, the
// document and element events, and the order of owner codes and script events.
#include <gtest/gtest.h>

#include "widget_fixture.h"
#include "widgets/button3d.h"
#include "widgets/svg_button.h"
#include "widgets/widget_attrs.h"

namespace widgettest {
namespace {

using svgtest::Doc;

// The names serve twice, as ids of the state elements and as the button's attributes that refer to
// them.
const char16_t* const kStates[] = {u"on",  u"on_over",  u"on_focus",  u"on_focusover",  u"off",
                                   u"off_over", u"off_out", u"off_focus", u"off_focusover", u"off_focusout"};

// A state element: a group (authored opacity 0.5) whose rect has a one-second animation.
std::u16string StateElement(const char16_t* id) {
  // The authored 0.5 differs from both 1 for a chosen image and 0 for one switched off, so a test
  // can tell which of the three last set it. Shown() finds the animation by the "_a" ending.
  return std::u16string(u"<g id='") + id + u"' opacity='0.5'><rect><animate id='" + id +
         u"_a' attributeName='x' from='0' to='1' dur='1s'/></rect></g>";
}

std::u16string ButtonDoc(const std::vector<const char16_t*>& states) {
  std::u16string body, refs;
  for (const char16_t* id : states) {
    body += StateElement(id);
    refs += std::u16string(u" ") + id + u"='#" + id + u"'";
  }
  // The button covers x 10 to 30 and y 10 to 20, so the tests' point (15, 15) is over it and (50,
  // 40) is outside.
  return Doc(body + u"<ui:button id='b' x='10' y='10' width='20' height='10' tabstop='true'" + refs + u"/>");
}

class SvgButton : public WidgetTest {
protected:
  void LoadButton(const std::vector<const char16_t*>& states) {
    Load(ButtonDoc(states));
    layer_ = Node(u"b")->layer;
    ASSERT_TRUE(SVGButton_is(layer_));
    // The element's layer receives the document events and refreshes, while this button holds the
    // on state, the over flag and the focus.
    button_ = SVGButton_getButton(layer_);
    ASSERT_TRUE(button_);
    // A fixed clock, which Shown() relies on when it checks where an animation stands.
    state_->time = 5;
  }

  // The state elements switched on ("" for none) and whether the one on stands at its end.
  std::string Shown(bool* atOnce = nullptr) {
    std::string shown;
    for (const char16_t* id : kStates) {
      // Ids the document does not define are skipped, so buttons with few images work too. Images
      // at the authored 0.5 or at 0 do not count as shown.
      if (!Element(id) || Opacity(id) != 1.0f) continue;
      // Two images on at once come out joined, such as "on+off", and so fail a comparison with a
      // single name.
      shown += (shown.empty() ? "" : "+") + Text_ToUtf8(id);
      SVGNode* animation = Node((std::u16string(id) + u"_a").c_str());
      // At time 5 a one-second animation stands at its end if it began at 4. With no image on,
      // atOnce is left as it was, so callers set it first.
      if (atOnce) *atOnce = animation->beginOffset == 5 - 1;
    }
    return shown;
  }

  FrameLayer* layer_ = nullptr;
  FrameLayer* button_ = nullptr;
};

// Three refresh modes, each with the eight mixes of on, focused and over. Mode 0 puts the image at
// its end at once. Mode 1 takes off_out and off_focusout when the button is off with no pointer
// over it, and goes to the end at once only when on without the pointer. Mode 2 picks the same
// images as mode 0 but goes to the end at once only under the pointer.
TEST_F(SvgButton, EachRefreshModeChoosesItsStateImage) {
  LoadButton({std::begin(kStates), std::end(kStates)});
  struct Case {
    int mode;
    bool on, focused, over;
    const char* shown;
    bool atOnce;
  } cases[] = {
      {0, false, false, false, "off", true},           {0, false, false, true, "off_over", true},
      {0, false, true, false, "off_focus", true},      {0, false, true, true, "off_focusover", true},
      {0, true, false, false, "on", true},             {0, true, false, true, "on_over", true},
      {0, true, true, false, "on_focus", true},        {0, true, true, true, "on_focusover", true},
      {1, false, false, false, "off_out", false},      {1, false, false, true, "off_over", false},
      {1, false, true, false, "off_focusout", false},  {1, false, true, true, "off_focusover", false},
      {1, true, false, false, "on", true},             {1, true, false, true, "on_over", false},
      {1, true, true, false, "on_focus", true},        {1, true, true, true, "on_focusover", false},
      {2, false, false, false, "off", false},          {2, false, false, true, "off_over", true},
      {2, false, true, false, "off_focus", false},     {2, false, true, true, "off_focusover", true},
      {2, true, false, false, "on", false},            {2, true, false, true, "on_over", true},
      {2, true, true, false, "on_focus", false},       {2, true, true, true, "on_focusover", true},
  };
  // The cases run on one document without a reload, so each also checks that the image of the case
  // before was switched off.
  for (const Case& c : cases) {
    // Focus is taken from the button by giving it to another layer.
    FrameLayer_SetFocus(c.focused ? button_ : owner_);
    Button3D_setOn(button_, c.on);
    // Sets or clears the over bit alone and keeps the button's other flags; no pointer moves, so
    // the image comes from the explicit refresh below.
    Button3D_setFlags(button_, c.over ? Button3D_getFlags(button_) | BUTTON3D_OVER : Button3D_getFlags(button_) & ~BUTTON3D_OVER);
    SVGButton_refreshState(layer_, c.mode);
    bool atOnce = false;
    EXPECT_EQ(Shown(&atOnce), c.shown) << "mode " << c.mode << " on " << c.on << " focused " << c.focused << " over " << c.over;
    EXPECT_EQ(atOnce, c.atOnce) << "mode " << c.mode << " on " << c.on << " focused " << c.focused << " over " << c.over;
  }
}

TEST_F(SvgButton, WithOnlyOffAndOnThePointerShowsNothingWhileOver) {
  LoadButton({u"off", u"on"});
  SVGButton_refreshState(layer_, 0);
  EXPECT_EQ(Shown(), "off");
  Point(15, 15);
  Frame();
  // Without an off_over image there is no fallback to "off": the old image is switched off and
  // nothing takes its place.
  EXPECT_EQ(Shown(), "");
  Point(50, 40);
  Frame();
  Frame();
  bool atOnce = false;
  EXPECT_EQ(Shown(&atOnce), "off");
  EXPECT_TRUE(atOnce);
  // Checking the button changes the image by itself, without a call to SVGButton_refreshState.
  SVGButton_setChecked(layer_, true);
  EXPECT_EQ(Shown(), "on");
  EXPECT_TRUE(Button3D_isOn(button_));
}

TEST_F(SvgButton, DocumentAndElementEvents) {
  LoadButton({std::begin(kStates), std::end(kStates)});
  SVGNode* node = Node(u"b");
  SVGButton_refreshState(layer_, 0);
  // Switched on by hand, because the refresh above chose "off". An opacity still at 1 after the
  // events then shows that they pass off_out over; off_focusout, left at 0, shows the same.
  SVGElement_SetActive(Element(u"off_out"), 1, 1);
  // Rewind and reset disable the layer and give eight state elements their authored opacity.
  for (int code : {SVG_EVENT_REWIND, SVG_EVENT_RESET}) {
    // Enabled before each event, so that a cleared flag can only come from the event.
    FrameLayer_SetEnable(layer_, 1);
    Notify(code);
    EXPECT_FALSE(layer_->flags & FL_ENABLED) << code;
    EXPECT_FLOAT_EQ(Opacity(u"off"), 0.5f) << code;
    EXPECT_FLOAT_EQ(Opacity(u"on_focusover"), 0.5f) << code;
    EXPECT_FLOAT_EQ(Opacity(u"off_out"), 1.0f) << code << ": off_out keeps its value";
    EXPECT_FLOAT_EQ(Opacity(u"off_focusout"), 0.0f) << code;
  }
  // Begin and start enable the layer from the node and refresh a visible button.
  for (int code : {SVG_EVENT_BEGIN, SVG_EVENT_START}) {
    // The rewind disables the layer and restores the authored opacities, so each code has to
    // enable and refresh again. Seeing "off" alone also means off_out, still on until now, was
    // switched off.
    Notify(SVG_EVENT_REWIND);
    Notify(code);
    EXPECT_TRUE(layer_->flags & FL_ENABLED) << code;
    EXPECT_EQ(Shown(), "off") << code;
  }
  // The layer is enabled at this point, so the begin event must copy the node's disabled state and
  // not merely leave the flag alone.
  SVGNode_setEnable(node, 0);
  Notify(SVG_EVENT_BEGIN);
  EXPECT_FALSE(layer_->flags & FL_ENABLED);
  // An invisible layer has its state elements switched off and stays hidden.
  FrameLayer_SetVisible(layer_, 0);
  Notify(SVG_EVENT_START);
  EXPECT_EQ(Shown(), "");
  EXPECT_FALSE(layer_->flags & FL_VISIBLE);
  // Showing the node makes the layer visible and refreshes its image in one step, with no document
  // event in between; hiding it undoes both.
  SVGNode_setShown(node, 1);
  EXPECT_TRUE(layer_->flags & FL_VISIBLE);
  EXPECT_EQ(Shown(), "off");
  SVGNode_setShown(node, 0);
  EXPECT_FALSE(layer_->flags & FL_VISIBLE);
  EXPECT_EQ(Shown(), "");
}

TEST_F(SvgButton, TheOwnerHearsEachCodeBeforeTheScript) {
  LoadButton({u"off", u"on"});
  NoteScripts();
  // The owner sits under a separate screen layer, where it can take the focus later and so cause
  // the button's last event.
  FrameLayer* screen = Notepad(9);
  FrameLayer* owner = FrameLayer_create(u"NOTEPAD", 10, screen);
  // The bound number becomes the layer's id and is the first number in each owner line below; the
  // code follows it: 5 over, 1 focus, 0 click, 6 out, 2 focus lost.
  SVGNode_bindHandler(Node(u"b"), 42, OwnerHandler, owner);
  EXPECT_TRUE(log_->contains(u"SVGButtonLayer_SetOwner"));
  EXPECT_EQ(layer_->id, 42);
  Point(15, 15);
  Frame();
  Release();  // a tab stop: the focus comes first
  Point(50, 40);
  Frame();
  Frame();
  // Moving the focus to the owner produces the closing pair, code 2 and onKillFocus.
  FrameLayer_SetFocus(owner);
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{
                             "owner 42 5 0", "script b onOver",
                             "owner 42 1 0 suppressed", "script b onSetFocus",
                             "owner 42 0 0", "script b onClick",
                             "owner 42 6 0", "script b onOut",
                             "owner 42 2 0", "script b onKillFocus",
                         }));
  for (const char16_t* line : {u"OVER\n", u"GETFOCUS\n", u"OUT\n", u"KILLFOCUS\n"}) EXPECT_TRUE(log_->contains(line));
}

// A click whose owner unloads the document: the button and its state are gone, and the script
// hears nothing of it.
TEST_F(SvgButton, AnOwnerThatUnloadsTheDocumentOnAClickEndsTheNotification) {
  LoadButton({u"off", u"on"});
  NoteScripts();
  FrameLayer* owner = FrameLayer_create(u"NOTEPAD", 10, Notepad(9));
  SVGNode_bindHandler(Node(u"b"), 42, UnloadingOwner, owner);
  // Makes the handler unload this document when it hears code 0, the click.
  UnloadOn() = {state_, 0};
  // Drops what has been heard so far, so the final list holds the click alone.
  TakeHeard();
  // Holds a reference across the unload; without it the flags read below could belong to freed
  // memory.
  LayerRef held(layer_);
  FrameLayer_notifyParent(layer_, 0, 0, 0);
  // The setting is shared with other tests, so it is cleared before the checks.
  UnloadOn() = {};
  EXPECT_TRUE(layer_->flags & FL_DELETED);
  // Scripts are being noted, so the absence of "script b onClick" means the notification ended
  // after the owner returned.
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"owner 42 0 0"});
}

}  // namespace
}  // namespace widgettest
