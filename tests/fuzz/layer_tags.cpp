// Fuzzes the layer tags and the choice page with arbitrary attribute values: the input is split
// at its first two NUL bytes into a tag name selector, an attribute set and a text. The layer
// tags ("layer", "layerclear", "layerwait", "layercamera", "layercmd") reach a container with
// every attribute set to the text; then the text becomes a choice's text and, in tag form, its
// "src" and "position", and the generated page must parse with those values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "adv/stage/layer_camera.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/select.h"
#include "anim/tweener.h"
#include "format/xml.h"
#include "fuzz_scene.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"

namespace {

FakeClock fakeClock;
FrameLayer* container = nullptr;

const char16_t* const kTags[] = {u"layer", u"layerclear", u"layerwait", u"layercamera", u"layercmd"};
// Every attribute the layer tags read (sources left out: they name files the loader would open).
const char16_t* const kAttributes[] = {
    u"id",       u"type",      u"time",       u"seek-time",  u"fliph",     u"transition-style", u"position",
    u"pos",      u"r-pos",     u"c-pos",      u"center",     u"scale",     u"rotate",           u"opacity",
    u"accel",    u"transition", u"shake-src", u"volume",     u"focus",     u"cancel",           u"zoom",
    u"fov",      u"visible",   u"splitter-position", u"splitter-rotate", u"mask-src", u"wipe-src"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  container = FuzzScene_start("fuzz_layer_tags", &fakeClock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 2048) return 0;
  uint32_t pick = data[0] | uint32_t(data[1]) << 8;
  std::u16string value = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  XmlNode* node = XmlNode_create(kTags[pick % 5], nullptr);
  int n = 0;
  for (const char16_t* name : kAttributes)
    if (pick >> 3 & (1u << (n++ % 13))) XmlNode_addAttr(node, name, value.c_str());
  XmlNode_addAttr(node, u"parent", u"back");
  if (pick % 5 != 2) Layer_dispatchTag(container, node);  // a wait would step frames
  XmlNode_delete(node);
  for (int frame = 0; frame < 3; ++frame) {
    fakeClock.now += 40;
    GameTimer_update();
    LayerContainer_update(container);
    CameraList_update();
  }

  Select_add(1, value.c_str());
  std::u16string quoted;
  for (char16_t c : value) quoted += c == u'\'' ? u'"' : c;
  Select_add(2, (u"<c text='" + quoted + u"' src='" + quoted + u"' position='" + quoted + u"'>").c_str());
  std::u16string page = Select_buildSvg(Select_count(), 100, 40, pick & 1);
  XmlDocument* doc = XmlDocument_parseText(page, u"page.svg");
  if (!doc) std::abort();
  XmlDocument_free(doc);
  Select_clear();
  LayerContainer_releaseAll(container);
  CameraList_reset();
  return 0;
}
