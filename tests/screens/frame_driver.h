// Steps that run inside whatever loop steps frames (a box's or a screen's modal loop): a layer
// of a test class whose timer runs the first pending step every frame, dropping it once it
// answers true. Lets a test answer nested modal loops as a player would, one frame at a time.
#pragma once
#include <cstring>
#include <deque>
#include <functional>

#include "scene/frame_layer.h"

namespace screentest {

struct FrameDriver {
  std::deque<std::function<bool()>> steps;
  FrameLayer* layer = nullptr;
  FrameLayer* root = nullptr;  // the tree the layer lives in

  static FrameDriver& get() {
    static FrameDriver d;
    return d;
  }

  // Starts the driver under the root (once per game run); the steps run from the next frame.
  static void start(std::initializer_list<std::function<bool()>> steps) {
    FrameDriver& d = get();
    d.steps.assign(steps.begin(), steps.end());
    if (!FrameLayer_findClass(u"TESTDRIVER")) {
      FrameLayerClass cls{};
      std::memcpy(cls.name, u"TESTDRIVER", sizeof(u"TESTDRIVER"));
      cls.onCreate = [](FrameLayer*) { return 1; };
      cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {
        FrameDriver& g = get();
        if (!g.steps.empty() && g.steps.front()()) g.steps.pop_front();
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

}  // namespace screentest
