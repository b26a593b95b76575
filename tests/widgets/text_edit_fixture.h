// Text edits on the widget fixture: the headless window backend (for the clipboard and text
// input), a measure of equal advances in place of the fonts (4 pixels a character, tabs every 16),
// and a TextEdit3D of font size 8 (lines 11 high) over the whole 64 x 48 back buffer under a
// notepad that writes what the edit reports. An edit stands on the design camera (0), which is
// the back buffer's here, like the notepad's.
#pragma once
#include <string>

#include "platform/window/window.h"
#include "widgets/edit_font.h"
#include "widgets/edit_view.h"
#include "widgets/scroll_window.h"
#include "widgets/text_edit3d.h"
#include "widgets/text_edit_ime.h"
#include "widgets/widget_fixture.h"

namespace widgettest {

inline int FourPixels(void*, char16_t) { return 4; }

class TextEditTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(Window_Init("headless"));
    measure_.advance = FourPixels;
    measure_.averageWidth = 4;
    measure_.spaceWidth = 4;
    measure_.tabWidth = 16;
    measure_.ascent = 6;
    EditFont_setMeasureForTests(&measure_);
    pad_ = Notepad(7);
    D3DXMATRIX projection, view;
    FrameLayer_getCameraMatrices(4, &projection, &view);
    FrameLayer_setCameraMatrices(0, &projection, &view);
  }
  void TearDown() override {
    EditFont_setMeasureForTests(nullptr);
    WidgetTest::TearDown();
    Window_Shutdown();
  }

  // A focused edit with the options, rectangle (0, 0, 64, 48) and the text.
  FrameLayer* Edit(uint32_t options, const char16_t* text = u"") {
    FrameLayer* edit = TextEdit3D_create(0, pad_);
    FrameLayer_SetVisible(edit, 1);
    FrameLayer_SetEnable(edit, 1);
    TextEdit3D_setFontSize(edit, 8);
    TextEdit3D_setOptions(edit, options);
    RECT r{0, 0, 64, 48};
    TextEdit3D_setRect(edit, &r);
    TextEdit3D_setText(edit, text);
    FrameLayer_SetFocus(edit);
    TakeHeard();
    return edit;
  }

  static std::u16string Text(FrameLayer* edit) {
    char16_t buffer[4096];
    TextEdit3D_copyText(edit, buffer, 4096);
    return buffer;
  }
  static void Type(const std::u16string& text) {
    for (char16_t c : text) Send(WM_CHAR, c);
  }
  // A key with modifiers held meanwhile.
  static void Press(uint32_t vk, bool shift = false, bool ctrl = false) {
    scene_test::W().held[VK_SHIFT] = shift;
    scene_test::W().held[VK_CONTROL] = ctrl;
    Send(WM_KEYDOWN, vk);
    scene_test::W().held[VK_SHIFT] = scene_test::W().held[VK_CONTROL] = false;
  }
  static std::string Sel(FrameLayer* edit) {
    EditView* v = TextEdit3D_view(edit);
    auto p = [](EditPos x) { return std::to_string(x.line) + ":" + std::to_string(x.column); };
    return p(v->anchor) + "-" + p(v->caret);
  }

  EditMeasure measure_;
  FrameLayer* pad_ = nullptr;
};

}  // namespace widgettest
