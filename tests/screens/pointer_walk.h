// What a pointer at window coordinates reaches on an open screen: every ui:button the screen's
// document (and the documents its includes show) lets take input is pointed at through the
// window (tests/common/pointer_input.h), and the layer the pointer then targets must be that
// button, or the paged list whose page area holds the point (a list answers its own page area,
// its items are reached through it). Also the page area of a list on the back buffer, for drags
// and clicks inside it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hang_limit.h"
#include "common/pointer_input.h"
#include "format/xml.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "screen_game.h"
#include "screens/scroll_list.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "widgets/svg_button.h"
#include "widgets/svg_include.h"

namespace screentest {

struct DrawnButton {
  std::u16string id;
  FrameLayer* button = nullptr;  // the Button3D that takes the pointer
  float x = 0, y = 0;            // the centre of its hit area on the back buffer
};

inline void CollectButtonElements(XmlNode* node, std::vector<XmlNode*>* out) {
  if (!node) return;
  std::u16string name = XmlNode_name(node);
  if (name == u"defs") return;
  if (name == u"ui:button") out->push_back(node);
  if (name == u"ui:include") {
    SVGNode* include = SVGNode_fromElement(node);
    FrameLayer* inner = include && include->layer ? SVGUIInclude_getInner(include->layer) : nullptr;
    XmlDocument* shown = inner ? SVGLayer_getDocument(inner) : nullptr;
    if (shown) CollectButtonElements(shown->root, out);
  }
  for (int i = 0; i < XmlNode_childCount(node); ++i) CollectButtonElements(XmlNode_child(node, i), out);
}

// The buttons of an SVG2 document layer that take input now and stand on the back buffer.
inline std::vector<DrawnButton> InputButtons(FrameLayer* document) {
  std::vector<DrawnButton> buttons;
  XmlDocument* doc = SVGLayer2_getDocument(document);
  if (!doc) return buttons;
  std::vector<XmlNode*> elements;
  CollectButtonElements(doc->root, &elements);
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  for (XmlNode* element : elements) {
    SVGNode* node = SVGNode_fromElement(element);
    FrameLayer* button = node && node->layer ? SVGButton_getButton(node->layer) : nullptr;
    if (!button || !FrameLayer_isInputEnabled(button)) continue;
    XmlRect r = XmlNode_getRect(element);
    DrawnButton b;
    b.id = XmlNode_getAttr(element, u"id");
    b.button = button;
    if (!Pointer_layerToBackBuffer(button, (r.left + r.right) / 2, (r.top + r.bottom) / 2, &b.x, &b.y)) continue;
    if (b.x < 0 || b.y < 0 || b.x >= float(bw) || b.y >= float(bh)) continue;
    buttons.push_back(b);
  }
  return buttons;
}

inline void CollectLists(FrameLayer* layer, std::vector<FrameLayer*>* out) {
  if (!layer || !(layer->flags & FL_VISIBLE)) return;
  if (ScrollList_of(layer) && FrameLayer_isInputEnabled(layer)) out->push_back(layer);
  for (int i = 0; i < FrameLayer_childCount(layer); ++i) CollectLists(FrameLayer_childAt(layer, i), out);
}

// A list's page area on the back buffer (left, top, right, bottom); false without one.
inline bool ListArea(FrameLayer* list, float area[4]) {
  int a[4];
  return ScrollList_pageArea(ScrollList_of(list), a) &&
         Pointer_layerToBackBuffer(list, float(a[0]), float(a[1]), &area[0], &area[1]) &&
         Pointer_layerToBackBuffer(list, float(a[2]), float(a[3]), &area[2], &area[3]);
}

// Frames until the queued pointer events are posted, then two more (the hover follows).
inline void FramesUntilPointerIdle() {
  for (HangLimit limit; !Pointer_idle() && !limit.reached();) ScreenGame::Frames(1);
  ScreenGame::Frames(2);
}

// Points at a back-buffer pixel through the window and answers the layer the pointer targets.
inline FrameLayer* PointAt(float x, float y) {
  int wx = 0, wy = 0;
  if (!Pointer_windowPoint(x, y, &wx, &wy)) return nullptr;
  Pointer_move(wx, wy);
  Pointer_rest(1);
  FramesUntilPointerIdle();
  return FrameLayer_getPointerTarget();
}

// Every input button of the screen's document reached by the pointer (or the list over it).
// Answers how many buttons it pointed at.
inline int ExpectEveryButtonReached(FrameLayer* screen, FrameLayer* document, const std::string& what) {
  std::vector<FrameLayer*> lists;
  CollectLists(screen, &lists);
  std::vector<DrawnButton> buttons = InputButtons(document);
  for (const DrawnButton& b : buttons) {
    FrameLayer* expected = b.button;
    for (FrameLayer* list : lists) {
      float a[4];
      if (ListArea(list, a) && b.x >= a[0] && b.x <= a[2] && b.y >= a[1] && b.y <= a[3]) expected = list;
    }
    FrameLayer* target = PointAt(b.x, b.y);
    EXPECT_EQ(target, expected) << what << ": the pointer over \"" << Text_ToUtf8(b.id) << "\" at " << b.x << ","
                                << b.y << " reaches " << (target ? Text_ToUtf8(target->cls->name) : "nothing");
  }
  return int(buttons.size());
}

// A click through the window at the centre of a document element's button.
inline bool ClickButton(FrameLayer* document, const char16_t* path) {
  XmlNode* element = SVGLayer2_find(document, path);
  SVGNode* node = SVGNode_fromElement(element);
  FrameLayer* button = node && node->layer ? SVGButton_getButton(node->layer) : nullptr;
  if (!button) return false;
  XmlRect r = XmlNode_getRect(element);
  int wx = 0, wy = 0;
  if (!Pointer_layerPoint(button, (r.left + r.right) / 2, (r.top + r.bottom) / 2, &wx, &wy)) return false;
  Pointer_click(wx, wy);
  FramesUntilPointerIdle();
  return true;
}

}  // namespace screentest
