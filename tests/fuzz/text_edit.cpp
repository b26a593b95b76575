// Fuzz target: a text edit (one or multi-line, wrap on or off, a client from 1 to 64 pixels
// wide) driven by keys with and without Shift and Ctrl, characters, pastes, compositions,
// commits, cancels, clicks and wheel turns decoded from the input. After each step the caret,
// the anchor and the caret end are valid positions and the wrap table covers every line of the
// document in order, each segment inside its line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "widgets/edit_font.h"
#include "widgets/edit_view.h"
#include "widgets/text_edit3d.h"
#include "widgets/text_edit_ime.h"

namespace {

// Turns the input bytes into the options, size and font of one edit layer, then into at most 300
// steps sent to it. The scene hooks answer from the cursor, key and clock variables here, so a
// step sets these before it sends its event. Check runs after each step on the view fetched once
// at the start, which therefore has to stay the same object until the layer is deleted.
FrameLayer* parent = nullptr;
uint32_t engineTime = 1000;
int cursorX = 0, cursorY = 0;
bool shift = false, ctrl = false;

// Fixed widths keep wrapping independent of any font: 16 plain letters of 4 or 8 kana of 8 add up
// to the widest client, 64.
int Advance(void*, char16_t c) { return c == u'W' ? 70 : c >= 0x3000 ? 8 : 4; }  // W is wider than any client

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  // One byte gives 0 to range - 1, so 200 with range 150 gives 50. Once the input is used up, each
  // call gives 0, and the step in progress still completes.
  int number(int range) { return at < size ? data[at++] % range : 0; }
};

// The lengths of these three tables, 12, 18 and 6, are repeated as ranges where they are indexed.
// Change both together, or an index can run past the end.
const uint32_t kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_DELETE, VK_F5, VK_TAB, VK_RETURN};
const char16_t kChars[] = {u'a', u' ', u'\t', u'\r', u'\n', 8, 1, 3, 22, 24, 25, 26, 27, u'W', u'あ', u'漢', u'_', u','};
const char16_t* const kTexts[] = {u"ab\r\ncd", u"x\ny\rz", u"", u"WWWW", u"かな漢字\r\n\r\n", u"\t\tq"};

void Check(const EditView* v) {
  int32_t lines = EditDoc_lineCount(v->doc);
  for (EditPos p : {v->caret, v->anchor, v->caretEnd})
    if (!EditView_isValidPos(v, p)) __builtin_trap();
  int32_t expected = 0;
  for (const WrapSegment& s : v->wrap) {
    if (s.line == expected + 1) expected = s.line;
    if (s.line != expected || s.start < 0 || s.start + s.length > EditDoc_lineLength(v->doc, s.line)) __builtin_trap();
    if (s.length == 0 && EditDoc_lineLength(v->doc, s.line) != 0) __builtin_trap();
  }
  if (v->wrap.empty() || expected != lines - 1) __builtin_trap();
}

// Drops the queued messages it takes, so the composition steps call TextEdit3D_wndHook themselves.
void Pump() {
  WinMsg msg;
  while (Window_PeekMessage(&msg, true)) {}
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = 64;
  settings.screenHeight = settings.backBufferHeight = 48;
  Direct3D_setSettings(settings);
  SceneHooks scene{};
  scene.engineTime = [](void*) { return engineTime; };
  scene.getCursorPos = [](void*, int* x, int* y) { *x = cursorX, *y = cursorY; };
  // The high bit marks a key as held, as in the Windows GetKeyState, which makes the 16-bit result
  // negative.
  scene.getKeyState = [](void*, uint32_t vk) -> int16_t {
    return (vk == VK_SHIFT && shift) || (vk == VK_CONTROL && ctrl) ? static_cast<int16_t>(0x8000) : 0;
  };
  Scene_setHooks(&scene);
  Window_Init("headless");
  // Static, so that its address stays valid after this function returns.
  static EditMeasure measure;
  measure.advance = Advance;
  measure.averageWidth = 4;
  measure.tabWidth = 16;
  EditFont_setMeasureForTests(&measure);
  FrameLayer_init();
  FrameLayer_setupCameras();
  parent = FrameLayer_create(u"ROOT", 1, FrameLayer_getRoot());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  FrameLayer* edit = TextEdit3D_create(0, FrameLayer_getRoot());
  FrameLayer_SetVisible(edit, 1);
  FrameLayer_SetEnable(edit, 1);
  uint32_t options = (r.number(2) ? EDIT_MULTILINE : 0) | (r.number(2) ? EDIT_WRAP : 0) | (r.number(2) ? EDIT_VSCROLL : 0) |
                     (r.number(4) ? 0 : EDIT_READONLY) | (r.number(4) ? 0 : EDIT_PASSWORD);
  // Sizes run from -2 to 27, so zero and negative ones are tried too.
  TextEdit3D_setFontSize(edit, r.number(30) - 2);
  TextEdit3D_setOptions(edit, options);
  RECT rect{0, 0, 1 + r.number(64), r.number(70)};
  TextEdit3D_setRect(edit, &rect);
  FrameLayer_SetFocus(edit);
  EditView* v = TextEdit3D_view(edit);
  for (int steps = 0; r.more() && steps < 300; ++steps) {
    shift = r.number(3) == 0;
    ctrl = r.number(4) == 0;
    switch (r.number(9)) {
      case 0: FrameLayer_callKey(edit, KEY_DOWN, kKeys[r.number(12)], 0); break;
      case 1:
      case 2: FrameLayer_callKey(edit, KEY_CHAR, kChars[r.number(18)], 0); break;
      case 3:
        Window_SetClipboardText(kTexts[r.number(6)]);
        FrameLayer_callKey(edit, KEY_CHAR, 22, 0);
        break;
      case 4: {
        // Up to 149 characters, while the next number reaches 159, so it can lie past the end of
        // the text.
        std::u16string text(static_cast<size_t>(r.number(150)), u'か');
        Headless_Compose(text, r.number(160), r.number(40));
        Pump();
        TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
        break;
      }
      case 5:
        Headless_Text(kTexts[r.number(6)]);
        Headless_Compose(u"", 0, 0);
        Pump();
        // Flags of 0 announce no result string even though a text was set, so this is a
        // composition ending without a commit.
        TextEdit3D_wndHook(nullptr, WM_IME_COMPOSITION, 0, r.number(2) ? GCS_RESULTSTR : 0);
        TextEdit3D_wndHook(nullptr, WM_IME_ENDCOMPOSITION, 0, 0);
        break;
      case 6:
        // Positions from -8 to 71 and -6 to 53 also fall outside the client.
        cursorX = r.number(80) - 8, cursorY = r.number(60) - 6;
        FrameLayer_callMouse(edit, r.number(3) == 0 ? MOUSE_LDOWN : r.number(2) ? MOUSE_MOVE : MOUSE_LUP, 0, 0, 0);
        break;
      // The cast keeps a negative turn within the high word: one notch back is -120, or 0xFF88,
      // giving 0xFF880000.
      case 7: FrameLayer_callMouse(edit, MOUSE_WHEEL, WPARAM(uint16_t((r.number(5) - 2) * 120)) << 16, 0, 0); break;
      default: TextEdit3D_setText(edit, kTexts[r.number(6)]); break;
    }
    engineTime += 16;
    Check(v);
  }
  // The modifiers outlive this call, so they are cleared for the next input. Capture and focus are
  // released while the layer still exists.
  shift = ctrl = false;
  FrameLayer_releaseCapture();
  FrameLayer_SetFocus(nullptr);
  FrameLayer_delete(edit);
  return 0;
}
