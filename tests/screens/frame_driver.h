// Steps that run inside whatever loop steps frames (a box's or a screen's modal loop): a layer
// of a test class whose timer runs the first pending step every frame, dropping it once it
// answers true. Lets a test answer nested modal loops as a player would, one frame at a time.
#pragma once
#include <cstring>
#include <deque>
#include <functional>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/frame_layer.h"
#include "shell/app.h"
#include "scene/rich_text3d.h"
#include "screens/message_box.h"
#include "svg/svg_layer2.h"

namespace screentest {

struct FrameDriver {
  std::deque<std::function<bool()>> steps;
  FrameLayer* layer = nullptr;
  FrameLayer* root = nullptr;  // the tree the layer lives in
  int frames = 0;               // frames the current step has waited
  static constexpr int kFrameLimit = 1500;

  static FrameDriver& get() {
    static FrameDriver d;
    return d;
  }

  // Starts the driver under the root (once per game run); the steps run from the next frame.
  static void start(std::initializer_list<std::function<bool()>> steps) {
    FrameDriver& d = get();
    d.steps.assign(steps.begin(), steps.end());
    d.frames = 0;
    if (!FrameLayer_findClass(u"TESTDRIVER")) {
      FrameLayerClass cls{};
      std::memcpy(cls.name, u"TESTDRIVER", sizeof(u"TESTDRIVER"));
      cls.onCreate = [](FrameLayer*) { return 1; };
      cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {
        FrameDriver& g = get();
        if (g.steps.empty()) return;
        // A step that never comes true ends the loop it waits in instead of hanging the test.
        if (++g.frames > kFrameLimit) {
          ADD_FAILURE() << "a step waited " << kFrameLimit << " frames; " << g.steps.size() << " steps left";
          g.steps.clear();
          App_EndModal(2);
          return;
        }
        if (g.steps.front()()) {
          g.steps.pop_front();
          g.frames = 0;
        }
      };
      FrameLayer_registerClass(&cls);
    }
    if (d.root != FrameLayer_getRoot() || !d.layer) {
      d.root = FrameLayer_getRoot();
      d.layer = FrameLayer_create(u"TESTDRIVER", 77777, d.root);
    }
    FrameLayer_setTimer(d.layer, 0);
  }
  static bool done() { return get().steps.empty(); }
};

// The message box on top of the modal stack, null when the top level is none.
inline FrameLayer* TopMessageBox() {
  FrameLayer* top = FrameLayer_modalTop();
  return top && top->cls && std::u16string(top->cls->name) == u"MESSAGEBOX" ? top : nullptr;
}

// The text a box shows (its "message", a ui:richtext whose RICHTEXT3D is child 0 of its layer).
inline std::u16string MessageBoxText(FrameLayer* box) {
  return RichText3D_getText(FrameLayer_GetItem(SVGLayer2_getElementLayer(MessageBox_document(box), 2), 0));
}

inline std::vector<std::u16string>& AskedTexts() {
  static std::vector<std::u16string> texts;
  return texts;
}

// A step that waits for a box, keeps its text and answers it with a button (3 yes, 4 no).
inline std::function<bool()> AnswerBox(int button) {
  return [button] {
    FrameLayer* box = TopMessageBox();
    if (!box) return false;
    AskedTexts().push_back(MessageBoxText(box));
    FrameLayer_postCommand(box, button, 0, 0);
    return true;
  };
}

}  // namespace screentest
