// The menu model and the menu bar of the window stand-in, on the headless backend: the items,
// the bar taking the top of the window, the bar run by mouse and keys (WM_INITMENU before a
// drop-down, WM_COMMAND for an item, input kept from the windows while it is open), and what it
// draws over the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"

namespace {

std::vector<WinMsg> g_seen;  // what the test window received (sent or dispatched)

LRESULT RecordingProc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  WinMsg m;
  m.hwnd = hwnd;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  g_seen.push_back(m);
  return Window_DefProc(hwnd, message, wparam, lparam);
}

enum : uint16_t { kOpen = 100, kSave = 101, kGrey = 102, kRadioA = 110, kRadioB = 111, kDeep = 120, kAbout = 200 };

class MenuTest : public ::testing::Test {
protected:
  HWND window = nullptr;
  Menu* bar = nullptr;
  Menu* file = nullptr;
  Menu* deep = nullptr;

  void SetUp() override {
    g_seen.clear();
    ASSERT_TRUE(Window_Init("headless"));
    Headless_ClearBoxes();
    ASSERT_TRUE(Window_RegisterClass(u"MENUTEST", RecordingProc));
    window = Window_Create(u"MENUTEST", u"menu", WS_CAPTION, 0, 0, 640, 400, nullptr);
    ASSERT_NE(window, nullptr);
    Window_Show(window, SW_SHOW);
    // File: Open, Save\tCtrl+S, separator, greyed, radio A and B, submenu "More" with Deep.
    // Help: About.
    bar = Menu_CreateBar();
    file = Menu_CreatePopup();
    Menu_AppendItem(file, kOpen, u"開く(&O)");
    Menu_AppendItem(file, kSave, u"保存(&S)\tCtrl+S");
    Menu_AppendSeparator(file);
    Menu_AppendItem(file, kGrey, u"使えない");
    Menu_AppendItem(file, kRadioA, u"A");
    Menu_AppendItem(file, kRadioB, u"B");
    deep = Menu_CreatePopup();
    Menu_AppendItem(deep, kDeep, u"深い(&D)");
    Menu_AppendSubmenu(file, deep, u"もっと(&M)");
    Menu* help = Menu_CreatePopup();
    Menu_AppendItem(help, kAbout, u"情報(&A)...");
    Menu_AppendSubmenu(bar, file, u"ファイル(&F)");
    Menu_AppendSubmenu(bar, help, u"ヘルプ(&H)");
    Menu_Enable(bar, kGrey, false);
    Menu_CheckRadio(bar, kRadioA, kRadioB, kRadioB);
  }

  void TearDown() override {
    Window_SetMenu(window, nullptr);
    Menu_Destroy(bar);
    Window_Shutdown();
  }

  // Takes every waiting message and dispatches it (so that it reaches RecordingProc).
  std::vector<WinMsg> Pump() {
    std::vector<WinMsg> taken;
    WinMsg msg;
    for (int i = 0; i < 200 && Window_PeekMessage(&msg, true); ++i) {
      if (msg.message == WM_TIMER) continue;
      taken.push_back(msg);
      Window_Dispatch(&msg);
    }
    return taken;
  }
  static int Count(const std::vector<WinMsg>& list, uint32_t message) {
    int n = 0;
    for (const WinMsg& m : list) n += m.message == message;
    return n;
  }
  static std::vector<int> Commands(const std::vector<WinMsg>& list) {
    std::vector<int> ids;
    for (const WinMsg& m : list)
      if (m.message == WM_COMMAND) ids.push_back(LoWord(m.wparam));
    return ids;
  }
  void Key(uint32_t vk) {
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
  }
  void Click(int x, int y) {
    Headless_Button(0, true, x, y);
    Headless_Button(0, false, x, y);
  }
  // A pixel of the window as shown.
  static uint32_t Shown(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!Headless_ComposedWindow(&pixels, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  // How many pixels of a rectangle of the window as shown are near black (ink).
  static int Ink(int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!Headless_ComposedWindow(&pixels, &w, &h)) return 0;
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) n += (pixels[static_cast<size_t>(y) * w + x] & 0xFF) < 0x40;
    return n;
  }
};

TEST_F(MenuTest, ModelFindsItemsThroughSubmenusAndKeepsTheirStates) {
  EXPECT_EQ(Menu_ItemCount(bar), 2);
  EXPECT_EQ(Menu_ItemCount(file), 7);
  EXPECT_EQ(Menu_Submenu(bar, 0), file);
  EXPECT_EQ(Menu_ItemId(file, 1), kSave);
  EXPECT_EQ(Menu_ItemId(file, 2), -1);  // separator
  EXPECT_EQ(Menu_ItemState(file, 2), static_cast<uint32_t>(MF_SEPARATOR));
  EXPECT_EQ(Menu_ItemText(file, 1), u"保存(&S)\tCtrl+S");
  const Menu* owner = nullptr;
  int position = -1;
  ASSERT_TRUE(Menu_FindById(bar, kDeep, &owner, &position));
  EXPECT_EQ(owner, deep);
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(Menu_FindById(bar, 999, nullptr, nullptr));
  EXPECT_EQ(Menu_State(bar, kGrey), static_cast<uint32_t>(MF_GRAYED));
  EXPECT_EQ(Menu_State(bar, kRadioA), static_cast<uint32_t>(MF_RADIOCHECK));
  EXPECT_EQ(Menu_State(bar, kRadioB), static_cast<uint32_t>(MF_RADIOCHECK | MF_CHECKED));
  Menu_CheckRadio(bar, kRadioA, kRadioB, kRadioA);
  EXPECT_TRUE(Menu_State(bar, kRadioA) & MF_CHECKED);
  EXPECT_FALSE(Menu_State(bar, kRadioB) & MF_CHECKED);
  EXPECT_TRUE(Menu_Check(bar, kOpen, true));
  EXPECT_EQ(Menu_State(bar, kOpen), static_cast<uint32_t>(MF_CHECKED));
  EXPECT_TRUE(Menu_SetText(bar, kDeep, u"新しい"));
  EXPECT_EQ(Menu_ItemText(deep, 0), u"新しい");
  // A submenu is held once; removing its item destroys it with the item.
  EXPECT_FALSE(Menu_AppendSubmenu(bar, deep, u"again"));
  EXPECT_TRUE(Menu_RemoveAt(file, 6));
  EXPECT_EQ(Menu_ItemCount(file), 6);
  EXPECT_FALSE(Menu_FindById(bar, kDeep, nullptr, nullptr));
  EXPECT_FALSE(Menu_RemoveAt(file, 6));
}

TEST_F(MenuTest, TheBarTakesTheTopOfTheWindowAndGivesItBack) {
  int bar = Window_MenuBarHeight();
  ASSERT_GT(bar, 10);
  g_seen.clear();
  ASSERT_TRUE(Window_SetMenu(window, this->bar));
  EXPECT_EQ(Window_GetMenu(window), this->bar);
  WndRect client, outer;
  ASSERT_TRUE(Window_GetClientRect(window, &client));
  ASSERT_TRUE(Window_GetWindowRect(window, &outer));
  EXPECT_EQ(client.bottom, 400 - bar);
  EXPECT_EQ(outer.bottom - outer.top, 400);
  ASSERT_EQ(Count(g_seen, WM_SIZE), 1);
  EXPECT_EQ(LParamY(g_seen.back().lparam), 400 - bar);
  int x = 0, y = 0;
  Window_ClientToScreen(window, &x, &y);
  EXPECT_EQ(y, outer.top + bar);
  EXPECT_TRUE(Window_MenuBarHit(window, outer.left + 5, outer.top + 2));
  EXPECT_FALSE(Window_MenuBarHit(window, outer.left + 5, outer.top + bar));
  WndRect adjusted{0, 0, 100, 100};
  Window_AdjustRect(&adjusted, 0, true);
  EXPECT_EQ(adjusted.top, -bar);

  // A click below the bar reaches the window at client coordinates.
  g_seen.clear();
  Click(30, bar + 10);
  Pump();
  ASSERT_GE(Count(g_seen, WM_LBUTTONDOWN), 1);
  for (const WinMsg& m : g_seen)
    if (m.message == WM_LBUTTONDOWN) { EXPECT_EQ(LParamY(m.lparam), 10); }

  EXPECT_TRUE(Window_SetMenu(window, nullptr));
  ASSERT_TRUE(Window_GetClientRect(window, &client));
  EXPECT_EQ(client.bottom, 400);
  EXPECT_FALSE(Window_MenuBarHit(window, outer.left + 5, outer.top + 2));
}

TEST_F(MenuTest, MouseOpensADropDownAfterWmInitMenuAndChoosesAnItem) {
  Window_SetMenu(window, bar);
  Pump();
  g_seen.clear();
  Click(10, 5);  // on "ファイル"
  Pump();
  EXPECT_TRUE(Window_MenuActive());
  ASSERT_EQ(Count(g_seen, WM_INITMENU), 1);
  EXPECT_EQ(g_seen[0].message, static_cast<uint32_t>(WM_ENTERMENULOOP));
  for (const WinMsg& m : g_seen)
    if (m.message == WM_INITMENU) { EXPECT_EQ(reinterpret_cast<Menu*>(m.wparam), bar); }
  EXPECT_EQ(Count(g_seen, WM_LBUTTONDOWN), 0);  // the bar took the click

  // Items from the top of the drop-down: Open, Save, separator, greyed, A, B, More.
  int top = Window_MenuBarHeight() + 3;
  Click(40, top + 22 * 2 + 7 + 11);  // the greyed item: nothing
  auto taken = Pump();
  EXPECT_TRUE(Commands(taken).empty());
  EXPECT_TRUE(Window_MenuActive());
  Click(40, top + 22 + 11);  // Save
  taken = Pump();
  EXPECT_EQ(Commands(taken), std::vector<int>{kSave});
  EXPECT_FALSE(Window_MenuActive());
  EXPECT_EQ(Count(g_seen, WM_EXITMENULOOP), 1);

  // A click outside an open menu closes it and goes no further.
  Click(10, 5);
  Pump();
  ASSERT_TRUE(Window_MenuActive());
  g_seen.clear();
  Click(600, 300);
  taken = Pump();
  EXPECT_FALSE(Window_MenuActive());
  EXPECT_EQ(Count(g_seen, WM_LBUTTONDOWN), 0);
  EXPECT_TRUE(Commands(taken).empty());
}

TEST_F(MenuTest, KeysRunTheBarAndNeverReachTheWindowMeanwhile) {
  Window_SetMenu(window, bar);
  ACCEL accel[] = {{FVIRTKEY | FALT, VK_RETURN, 9}};
  AccelTable* table = Accel_Create(accel, 1);
  Pump();
  g_seen.clear();
  // Alt+Enter is an accelerator, not the menu.
  Headless_KeyDown(VK_MENU);
  Headless_KeyDown(VK_RETURN);
  WinMsg msg;
  int accelerated = 0;
  while (Window_PeekMessage(&msg, true))
    if (msg.message != WM_TIMER) accelerated += Window_TranslateAccelerator(window, table, &msg);
  Headless_KeyUp(VK_RETURN);
  Headless_KeyUp(VK_MENU);
  Pump();
  EXPECT_EQ(accelerated, 1);
  EXPECT_FALSE(Window_MenuActive());
  Accel_Destroy(table);

  // Alt alone takes the bar; Down opens the first drop-down with Open under the keyboard,
  // Down twice more skips the separator to the greyed item, Enter on it does nothing.
  Key(VK_MENU);
  Pump();
  EXPECT_TRUE(Window_MenuActive());
  g_seen.clear();
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  auto taken = Pump();
  EXPECT_EQ(Count(g_seen, WM_INITMENU), 1);
  EXPECT_EQ(Count(g_seen, WM_KEYDOWN) + Count(g_seen, WM_SYSKEYDOWN), 0);
  EXPECT_GE(Count(g_seen, WM_KEYUP), 1);  // key-ups still arrive
  EXPECT_TRUE(Commands(taken).empty());
  Key(VK_UP);
  Key(VK_RETURN);  // Save
  taken = Pump();
  EXPECT_EQ(Commands(taken), std::vector<int>{kSave});
  EXPECT_FALSE(Window_MenuActive());

  // Alt+H opens Help by its mnemonic; Esc steps back to the bar, Right moves on (wrapping to
  // File), Enter opens it, M opens the submenu, D chooses its item.
  Headless_KeyDown(VK_MENU);
  Key('H');
  Headless_KeyUp(VK_MENU);
  Pump();
  EXPECT_TRUE(Window_MenuActive());
  Key(VK_ESCAPE);
  Key(VK_RIGHT);
  Key(VK_RETURN);
  Key('M');
  Key('D');
  taken = Pump();
  EXPECT_EQ(Commands(taken), std::vector<int>{kDeep});

  // Esc all the way out.
  Key(VK_MENU);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  Pump();
  EXPECT_TRUE(Window_MenuActive());
  Key(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(Window_MenuActive());
}

TEST_F(MenuTest, TheBarAndItsDropDownsAreDrawnOverTheFrame) {
  Window_SetMenu(window, bar);
  uint32_t frame[4] = {0xFF2060A0, 0xFF2060A0, 0xFF2060A0, 0xFF2060A0};
  ASSERT_TRUE(Window_Present(window, frame, 2, 2, 8));
  int barHeight = Window_MenuBarHeight();
  EXPECT_EQ(Shown(300, barHeight / 2), 0xF0F0F0u);      // the bar
  EXPECT_EQ(Shown(300, barHeight + 50), 0x2060A0u);     // the frame below it
  EXPECT_GT(Ink(0, 0, 70, barHeight), 20);              // "ファイル(F)" is drawn
  EXPECT_EQ(Ink(200, 0, 640, barHeight), 0);            // nothing right of the labels

  Click(10, 5);
  Pump();  // the menu draws again by itself, without a new frame
  int top = barHeight + 3;
  EXPECT_EQ(Shown(60, top + 22 * 4 + 7 + 11), 0xF2F2F2u);  // inside the drop-down
  EXPECT_GT(Ink(28, top, 100, top + 22), 10);              // "開く(O)"
  // The radio mark of B (checked) and none of A; the greyed label is grey, not black.
  int rowA = top + 22 * 3 + 7, rowB = rowA + 22;
  EXPECT_EQ(Ink(5, rowA, 22, rowA + 22), 0);
  EXPECT_GT(Ink(5, rowB, 22, rowB + 22), 10);
  int greyRow = top + 22 * 2 + 7;
  EXPECT_EQ(Ink(28, greyRow, 100, greyRow + 22), 0);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Headless_ComposedWindow(&pixels, &w, &h));
  int greyInk = 0;
  for (int x = 28; x < 100; ++x)
    for (int y = greyRow; y < greyRow + 22; ++y) greyInk += (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) != 0xF2F2F2u;
  EXPECT_GT(greyInk, 10);

  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  Pump();
  EXPECT_EQ(Shown(60, top + 22 * 4 + 7 + 11), 0x2060A0u);  // closed: the frame again
}

}  // namespace
