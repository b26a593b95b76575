// The particle effect classes over the effects' headless fixture (effects_fixture.h): the sample
// game's effect textures copied into the test's game folder, and effect layers made, prepared
// (command 1124 with a query's parameters) and started (1125) as layer items make them, drawing
// with camera 4 (one unit a back-buffer pixel) over test card B.
#pragma once
#include <filesystem>
#include <string>

#include "effects/effects.h"
#include "effects_fixture.h"
#include "format/xml.h"
#include "platform/text.h"

namespace effects_test {

class ParticleTest : public EffectsTest {
protected:
  void SetUp() override {
    EffectsTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "data/picture/effect");
    fs::copy(fs::path(VARNE_SOURCE_DIR) / "game/data/picture/effect", dir_ / "data/picture/effect",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ShowOnly(cardB);
  }

  // A layer of the class under the root (camera 4, shown), given the query's parameters ("" for
  // none: a null node) and, unless start is false, started.
  FrameLayer* MakeEffect(const char16_t* name, const std::u16string& query = u"", bool start = true) {
    FrameLayer* layer = FrameLayer_create(name, 0, FrameLayer_getRoot());
    EXPECT_NE(layer, nullptr) << Text_ToUtf8(name);
    if (!layer) return nullptr;
    FrameLayer_setCamera(layer, 4);
    Prepare(layer, query);
    if (start) FrameLayer_SendMessage(layer, 1125, 0, 0);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }
  // The parameters "k=v&k=v" as a "param" node (as an m:effect element's attributes give them,
  // any characters in names and values).
  static void Prepare(FrameLayer* layer, const std::u16string& query) {
    XmlNode* node = query.empty() ? nullptr : XmlNode_create(u"param", nullptr);
    for (size_t from = 0; node && from <= query.size();) {
      size_t amp = query.find(u'&', from), end = amp == std::u16string::npos ? query.size() : amp;
      std::u16string pair = query.substr(from, end - from);
      size_t eq = pair.find(u'=');
      XmlNode_addAttr(node, pair.substr(0, eq).c_str(), eq == std::u16string::npos ? u"" : pair.substr(eq + 1).c_str());
      from = end + 1;
    }
    FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(node));
    XmlNode_delete(node);
  }
  template <typename State>
  static State* StateOf(FrameLayer* layer) {
    return static_cast<State*>(layer->data);
  }
  static void Event(FrameLayer* layer, int code) { layer->cls->onEvent(layer, code, 0, nullptr); }
};

}  // namespace effects_test
