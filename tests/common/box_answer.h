// For harnesses that run the whole program: the game's own message boxes (the close box's end
// question among them) answered as a player answers them, with the key 'Y' once the box stands
// open and takes input. An input box (the save's comment) is left to the test: there 'Y' is a
// letter for its field, not an answer. A box runs its own modal loop, which steps frames only
// (the main loop's per-pass slots do not run there), so the answer comes from a layer timer,
// which fires in every loop. Call BoxAnswer_install from the first pass of the main loop (the
// root must exist), and reset BoxAnswer() before each run.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "screens/message_box.h"
#include "svg/svg_layer2.h"

struct BoxAnswerState {
  bool enabled = true;  // a test answering its boxes itself turns this off
  std::vector<std::u16string> texts;  // the boxes answered: their messages
  bool pressed = false; // 'Y' is on its way to the box on top
};

inline BoxAnswerState& BoxAnswer() {
  static BoxAnswerState state;
  return state;
}

inline bool BoxAnswer_isBox(const FrameLayer* layer) {
  return layer && layer->cls && std::u16string(layer->cls->name) == u"MESSAGEBOX";
}

// A box with an edit field: the input box.
inline bool BoxAnswer_isInputBox(FrameLayer* layer) {
  return BoxAnswer_isBox(layer) && SVGLayer2_getElement(MessageBox_document(layer), 6);
}

// The message a box shows.
inline std::u16string BoxAnswer_text(FrameLayer* box) {
  FrameLayer* message = SVGLayer2_getElementLayer(MessageBox_document(box), 2);
  FrameLayer* text = message ? FrameLayer_GetItem(message, 0) : nullptr;
  return text ? RichText3D_getText(text) : u"";
}

inline void BoxAnswer_install(int id = 90) {
  if (FrameLayer_GetItem(FrameLayer_getRoot(), id)) return;
  if (!FrameLayer_findClass(u"BOXANSWER")) {
    FrameLayerClass cls{};
    std::u16string name = u"BOXANSWER";
    std::copy(name.begin(), name.end(), cls.name);
    cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      BoxAnswerState& s = BoxAnswer();
      FrameLayer* top = FrameLayer_modalTop();
      if (!BoxAnswer_isBox(top) || BoxAnswer_isInputBox(top) || !(top->flags & FL_ENABLED)) {
        s.pressed = false;  // answered: the box disables itself as its loop ends
        return;
      }
      if (!s.enabled || s.pressed) return;
      s.pressed = true;
      s.texts.push_back(BoxAnswer_text(top));
      Headless_KeyDown('Y');
      Headless_KeyUp('Y');
    };
    FrameLayer_registerClass(&cls);
  }
  FrameLayer_setTimer(FrameLayer_create(u"BOXANSWER", id, FrameLayer_getRoot()), 0);
}
