// The input method of the window stand-in on the headless backend: compositions become the
// composition messages (start, changes with string, attributes, clauses and cursor, a commit as
// one result however it arrives, an emptied composition as flags 0, end), read back with the
// byte limits of IMM; control characters from key-downs while text input runs; text input on
// while the input method is open or an edit holds it; the candidate area reaches the backend;
// the clipboard keeps a surrogate pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

std::vector<WinMsg> g_windowImeSeen;

LRESULT WindowImeRecordingProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  g_windowImeSeen.push_back({hwnd, message, wparam, lparam});
  return Window_DefProc(hwnd, message, wparam, lparam);
}

class WindowImeTest : public ::testing::Test {
protected:
  HWND top = nullptr;

  void SetUp() override {
    g_windowImeSeen.clear();
    ASSERT_TRUE(Window_Init("headless"));
    ASSERT_TRUE(Window_RegisterClass(u"IMETEST", WindowImeRecordingProc));
    top = Window_Create(u"IMETEST", u"ime", WS_POPUP, 0, 0, 200, 100, nullptr);
    ASSERT_TRUE(top);
    Window_Show(top, SW_SHOW);
    Pump();
    g_windowImeSeen.clear();
  }
  void TearDown() override { Window_Shutdown(); }

  static void Pump() {
    WinMsg msg;
    for (int i = 0; i < 1000 && Window_PeekMessage(&msg, true); ++i) Window_Dispatch(&msg);
  }
  // The messages of interest as "name flags" lines.
  static std::vector<std::string> Taken() {
    std::vector<std::string> lines;
    for (const WinMsg& m : g_windowImeSeen) {
      if (m.message == WM_IME_STARTCOMPOSITION) lines.push_back("start");
      else if (m.message == WM_IME_ENDCOMPOSITION) lines.push_back("end");
      else if (m.message == WM_IME_COMPOSITION) lines.push_back("composition " + std::to_string(m.lparam));
      else if (m.message == WM_CHAR) lines.push_back("char " + std::to_string(m.wparam));
    }
    g_windowImeSeen.clear();
    return lines;
  }
  static std::u16string Part(uint32_t part, uint32_t bytes = 256) {
    char16_t buffer[512] = {};
    int32_t n = Window_ImmGetCompositionString(nullptr, part, buffer, bytes);
    return std::u16string(buffer, static_cast<size_t>(n) / 2);
  }
  static std::vector<uint32_t> Clauses() {
    uint32_t offsets[256] = {};
    int32_t n = Window_ImmGetCompositionString(nullptr, GCS_COMPCLAUSE, offsets, sizeof offsets);
    return std::vector<uint32_t>(offsets, offsets + n / 4);
  }
  static std::vector<uint8_t> Attributes() {
    uint8_t bytes[256] = {};
    int32_t n = Window_ImmGetCompositionString(nullptr, GCS_COMPATTR, bytes, sizeof bytes);
    return std::vector<uint8_t>(bytes, bytes + n);
  }
};

constexpr int kCompose = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS;

TEST_F(WindowImeTest, TextInputRunsWhileTheInputMethodIsOpenOrAnEditHoldsIt) {
  EXPECT_FALSE(Headless_Native().textInput);
  Window_ImeSetEditTarget(true);
  EXPECT_TRUE(Headless_Native().textInput);
  Window_ImeSetOpen(top, false);
  EXPECT_TRUE(Headless_Native().textInput) << "closed, but an edit holds it";
  Window_ImeSetEditTarget(false);
  EXPECT_FALSE(Headless_Native().textInput);
  Window_ImeSetOpen(top, true);
  EXPECT_TRUE(Headless_Native().textInput);
  Window_ImeEnable(top, false);
  EXPECT_FALSE(Headless_Native().textInput);
  // Without text input a composition is not taken.
  Headless_Compose(u"か", 0, 1);
  Pump();
  EXPECT_TRUE(Taken().empty());
}

TEST_F(WindowImeTest, TheBackendsCompositionBecomesTheCompositionMessages) {
  Window_ImeSetEditTarget(true);
  // Editing: the range under conversion is one clause, the text around it one clause each.
  Headless_Compose(u"にほんごを", 1, 3);
  Pump();
  EXPECT_EQ(Taken(), (std::vector<std::string>{"start", "composition " + std::to_string(kCompose)}));
  EXPECT_EQ(Part(GCS_COMPSTR), u"にほんごを");
  EXPECT_EQ(Clauses(), (std::vector<uint32_t>{0, 1, 4, 5}));
  EXPECT_EQ(Attributes(), (std::vector<uint8_t>{ATTR_INPUT, ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED,
                                                ATTR_TARGET_CONVERTED, ATTR_INPUT}));
  EXPECT_EQ(Window_ImmGetCompositionString(nullptr, GCS_CURSORPOS, nullptr, 0), 1);
  // A change: no second start; nothing under conversion is one clause.
  Headless_Compose(u"日本語", 3, 0);
  Pump();
  EXPECT_EQ(Taken(), (std::vector<std::string>{"composition " + std::to_string(kCompose)}));
  EXPECT_EQ(Clauses(), (std::vector<uint32_t>{0, 3}));
  // A commit split in pieces (as SDL splits long text) is one result, then the end.
  std::u16string longText(40, u'語');
  Headless_Text(longText);
  Headless_Compose(u"", 0, 0);
  Pump();
  EXPECT_EQ(Taken(), (std::vector<std::string>{"composition " + std::to_string(GCS_RESULTSTR), "end"}));
  EXPECT_EQ(Part(GCS_RESULTSTR, 1024), longText);
  EXPECT_EQ(Part(GCS_COMPSTR), u"");
  // The byte limit cuts what is read: 256 bytes, 128 units.
  EXPECT_EQ(Part(GCS_RESULTSTR, 6), longText.substr(0, 3));
  // An emptied composition without a commit: flags 0, then the end; characters typed
  // afterwards are characters again. (Text right after the emptying, in the same batch, is the
  // commit: some input methods empty the composition before they deliver it.)
  Headless_Compose(u"か", 1, 0);
  Headless_Compose(u"", 0, 0);
  Pump();
  Headless_Text(u"x");
  Pump();
  EXPECT_EQ(Taken(), (std::vector<std::string>{"start", "composition " + std::to_string(kCompose), "composition 0",
                                               "end", "char 120"}));
  Headless_Compose(u"か", 1, 0);
  Headless_Compose(u"", 0, 0);
  Headless_Text(u"蚊");
  Pump();
  EXPECT_EQ(Taken(), (std::vector<std::string>{"start", "composition " + std::to_string(kCompose),
                                               "composition " + std::to_string(GCS_RESULTSTR), "end"}));
  EXPECT_EQ(Part(GCS_RESULTSTR), u"蚊");
}

TEST_F(WindowImeTest, KeyDownsTypeTheirControlCharactersWhileTextInputRuns) {
  struct Case {
    std::vector<uint32_t> keys;  // held in order, released in reverse
    int typed;                   // -1: none
  } cases[] = {{{VK_BACK}, 8},      {{VK_TAB}, 9},   {{VK_RETURN}, 13}, {{VK_ESCAPE}, 27},
               {{VK_CONTROL, 'A'}, 1}, {{VK_CONTROL, 'Z'}, 26}, {{'A'}, -1}, {{VK_LEFT}, -1}};
  for (bool on : {false, true}) {
    Window_ImeSetEditTarget(on);
    for (const Case& c : cases) {
      for (uint32_t vk : c.keys) Headless_KeyDown(vk);
      for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) Headless_KeyUp(*it);
      Pump();
      std::vector<std::string> expected;
      if (on && c.typed >= 0) expected.push_back("char " + std::to_string(c.typed));
      EXPECT_EQ(Taken(), expected) << c.keys.back() << (on ? " with" : " without") << " text input";
    }
  }
}

TEST_F(WindowImeTest, TheCandidateAreaReachesTheBackendAndTheClipboardKeepsSurrogates) {
  CandidateForm form;
  form.style = CFS_EXCLUDE;
  form.area = {10, 20, 60, 44};
  EXPECT_FALSE(Window_ImmGetCandidateWindow(top, &form));
  EXPECT_TRUE(Window_ImmSetCandidateWindow(top, &form));
  WndRect r = Headless_Native().textInputRect;
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{10, 20, 60, 44}));
  CandidateForm back;
  EXPECT_TRUE(Window_ImmGetCandidateWindow(top, &back));
  EXPECT_EQ(back.area.right, 60);

  std::u16string text;
  EXPECT_FALSE(Window_GetClipboardText(&text));
  const std::u16string kept = u"a\U00020B9Fb\r\nc";  // a character beyond the BMP, a line break
  EXPECT_TRUE(Window_SetClipboardText(kept));
  EXPECT_TRUE(Window_GetClipboardText(&text));
  EXPECT_EQ(text, kept);
  EXPECT_EQ(Window_GetDoubleClickTime(), 500u);
  EXPECT_EQ(Window_GetCaretBlinkTime(), 530u);
}

}  // namespace
