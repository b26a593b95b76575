// Every screen document of the sample game (each ".svg" under data/screen) as the engine builds
// and lays it out inside the running game (screen_game.h), one after another in one document
// layer: every label (ui:richtext) whose drawn glyphs reach into a button's hit area lies wholly
// inside that area, and every button that draws itself keeps a picture lit while it holds the
// keyboard focus. The glyphs' box is where the text layer's draw slot reaches (its bounds slot:
// the laid-out glyph boxes with their outline, valign and the line's ruby room included), the
// hit area the button's rectangle, both on the back buffer through their layers' matrices and
// camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rect.h"
#include "common/hang_limit.h"
#include "common/pointer_input.h"
#include "format/xml.h"
#include "platform/text.h"
#include "pointer_walk.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "screen_game.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/varne_system.h"
#include "widgets/svg_button.h"
#include "widgets/svg_include.h"
#include "widgets/svg_richtext.h"
#include "widgets/widget_attrs.h"

namespace {

namespace fs = std::filesystem;
using screentest::ScreenGame;

constexpr int kDocumentLayer = 4321;

// The screen documents, as names under the screen folder ("wiki\wiki.svg"), sorted.
std::vector<std::u16string> ScreenDocuments() {
  std::vector<std::u16string> names;
  const fs::path screen = fs::path("data") / "screen";
  for (const auto& entry : fs::recursive_directory_iterator(screen)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    std::string name = fs::relative(entry.path(), screen).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    names.push_back(Text_FromUtf8(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Button {
  std::string id;
  XmlNode* element = nullptr;
  FrameLayer* layer = nullptr;  // the SVGButton
  RectF area{};                 // its hit area on the back buffer
};

struct ScreenDocumentsLabel {
  std::string text;
  RectF drawn{};  // where its glyphs are drawn on the back buffer
};

// The ui:button elements outside defs, into the documents the includes show, with their hit
// areas.
std::vector<Button> CollectButtons(XmlNode* root) {
  std::vector<XmlNode*> elements;
  screentest::CollectButtonElements(root, &elements);
  std::vector<Button> buttons;
  for (XmlNode* element : elements) {
    SVGNode* built = SVGNode_fromElement(element);
    FrameLayer* button = built && built->layer ? SVGButton_getButton(built->layer) : nullptr;
    if (!button) continue;
    XmlRect r = XmlNode_getRect(element);
    D3DXVECTOR3 corners[4];
    bool placed = true;
    for (int i = 0; i < 4 && placed; ++i) {
      corners[i].z = 0;
      placed = Pointer_layerToBackBuffer(button, i % 2 ? r.right : r.left, i / 2 ? r.bottom : r.top, &corners[i].x,
                                         &corners[i].y);
    }
    if (!placed) continue;
    RectF area{};
    Rect_boundPoints(&area, corners, 4);
    buttons.push_back({Text_ToUtf8(XmlNode_getAttr(element, u"id")), element, built->layer, area});
  }
  return buttons;
}

// Every rich text's layer under a layer (instances of uses and included documents too), with
// where its draw slot reaches.
void CollectLabels(FrameLayer* layer, std::vector<ScreenDocumentsLabel>* out) {
  if (!layer) return;
  if (SVGUIRichText_is(layer)) {
    FrameLayer* text = SVGUIRichText_getText(layer);
    if (text && text->cls->onBounds) {
      FrameLayerBounds bounds{};
      FrameLayer_worldMatrix(text, &bounds.world);
      text->cls->onBounds(text, &bounds);
      RectF drawn{bounds.rect[0], bounds.rect[1], bounds.rect[2], bounds.rect[3]};
      if (drawn.left < drawn.right && drawn.top < drawn.bottom) out->push_back({Text_ToUtf8(RichText3D_getText(text)), drawn});
    }
  }
  for (int i = 0; i < FrameLayer_childCount(layer); ++i) CollectLabels(FrameLayer_childAt(layer, i), out);
}

// Whether every include that names a document shows it.
bool IncludesLoaded(XmlNode* node) {
  if (!node) return true;
  if (std::u16string(XmlNode_name(node)) == u"ui:include" && *XmlNode_getAttr(node, u"xlink:href")) {
    SVGNode* include = SVGNode_fromElement(node);
    FrameLayer* inner = include && include->layer ? SVGUIInclude_getInner(include->layer) : nullptr;
    XmlDocument* shown = inner ? SVGLayer_getDocument(inner) : nullptr;
    if (!shown || !IncludesLoaded(shown->root)) return false;
  }
  for (int i = 0; i < XmlNode_childCount(node); ++i)
    if (!IncludesLoaded(XmlNode_child(node, i))) return false;
  return true;
}

// Each document loaded into the one document layer, its includes waited for, then looked at.
template <class Look>
void ForEachDocument(Look look) {
  FrameLayer* layer = SVGLayer2_create(kDocumentLayer, FrameLayer_getRoot());
  ASSERT_NE(layer, nullptr);
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  std::vector<std::u16string> names = ScreenDocuments();
  ASSERT_GT(names.size(), 30u) << "the sample game's screen documents";
  for (const std::u16string& name : names) {
    std::u16string path;
    ASSERT_TRUE(VarneSystem_screenFileExists(name.c_str(), &path)) << Text_ToUtf8(name);
    ASSERT_TRUE(SVGLayer2_load(layer, path.c_str())) << Text_ToUtf8(name);
    XmlDocument* doc = SVGLayer2_getDocument(layer);
    ASSERT_NE(doc, nullptr) << Text_ToUtf8(name);
    for (HangLimit limit; !IncludesLoaded(doc->root) && !limit.reached();) ScreenGame::Frames(1);
    EXPECT_TRUE(IncludesLoaded(doc->root)) << Text_ToUtf8(name) << ": its includes never showed their documents";
    look(Text_ToUtf8(name), layer, doc);
  }
  SVGLayer2_unload(layer);
  FrameLayer_delete(layer);
}

class ScreenDocumentsTest : public ScreenGame {};

TEST_F(ScreenDocumentsTest, EveryLabelThatReachesIntoAButtonLiesInsideIt) {
  ASSERT_TRUE(Run([] {
    int checked = 0;
    ForEachDocument([&checked](const std::string& name, FrameLayer* layer, XmlDocument* doc) {
      std::vector<Button> buttons = CollectButtons(doc->root);
      std::vector<ScreenDocumentsLabel> labels;
      CollectLabels(layer, &labels);
      for (const ScreenDocumentsLabel& label : labels) {
        // The button the label reaches furthest into is the one it names.
        const Button* named = nullptr;
        float most = 0;
        for (const Button& b : buttons) {
          RectF common{};
          if (!Rect_intersect(&common, &label.drawn, &b.area)) continue;
          float overlap = (common.right - common.left) * (common.bottom - common.top);
          if (overlap > most) most = overlap, named = &b;
        }
        if (!named) continue;
        ++checked;
        const RectF& a = named->area;
        const RectF& d = label.drawn;
        EXPECT_TRUE(d.left >= a.left && d.top >= a.top && d.right <= a.right && d.bottom <= a.bottom)
            << name << ": \"" << label.text << "\" drawn at " << d.left << "," << d.top << " - " << d.right << ","
            << d.bottom << " reaches out of its button \"" << named->id << "\" at " << a.left << "," << a.top << " - "
            << a.right << "," << a.bottom;
      }
    });
    EXPECT_GT(checked, 100) << "the labels of the documents' buttons";
  }));
}

// A button that draws itself shows a state picture in every state it can reach: the screens give
// the focus to buttons (the first of a page, a box's answer, a tab-stop button clicked or reached
// with the keys), and a state without a picture shows nothing.
TEST_F(ScreenDocumentsTest, EveryButtonThatDrawsItselfKeepsAPictureWhileItHoldsTheFocus) {
  ASSERT_TRUE(Run([] {
    int checked = 0;
    ForEachDocument([&checked](const std::string& name, FrameLayer*, XmlDocument* doc) {
      for (const Button& b : CollectButtons(doc->root)) {
        SVGNode* node = SVGNode_fromElement(b.element);
        const auto* record = node ? static_cast<const SVGButtonAttrs*>(node->attributes) : nullptr;
        ASSERT_NE(record, nullptr) << name << ": " << b.id;
        const XmlNode* states[] = {record->off,       record->offOver,     record->offOut, record->offFocus,
                                   record->offFocusOver, record->offFocusOut, record->on,  record->onFocus,
                                   record->onOver,    record->onFocusOver};
        if (!record->off && !record->on) continue;  // a bare hit area over a picture of its own
        for (bool on : {false, true}) {
          if (on && !record->on) continue;
          SVGButton_setChecked(b.layer, on);
          FrameLayer_SetFocus(SVGButton_getButton(b.layer));
          bool lit = false;
          for (const XmlNode* state : states)
            if (state && SVGNode_getOpacity(SVGNode_fromElement(state)) > 0) lit = true;
          EXPECT_TRUE(lit) << name << ": \"" << b.id << "\" " << (on ? "on" : "off")
                           << " shows no picture while it holds the focus";
          FrameLayer_SetFocus(nullptr);
          ++checked;
        }
        SVGButton_setChecked(b.layer, false);
      }
    });
    EXPECT_GT(checked, 100) << "the documents' buttons";
  }));
}

}  // namespace
