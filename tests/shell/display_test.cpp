// The display module on the headless window system: the list of display modes, the picture's
// rectangle for every aspect mode, screen points to logical coordinates, full screen with and
// without a mode change, the menu bar coming back at the top of the display in full screen, the
// menu's states and save submenus, and the version dialog.
#include <map>

#include "platform/folders.h"
#include "platform/window/menu.h"
#include "shell/app_menu.h"
#include "shell/version_dialog.h"
#include "shell_fixture.h"
#include "common/log_capture.h"
#include "stream/stream_io.h"

namespace {

// The game's answers the display and the menu read, on top of the recording table.
struct DisplayGame {
  int contextKind = 0;
  bool changeResolution = false;
  bool canSkip = true, canQuickLoad = true, canQuickSave = true, adv = true, autoSaveEnabled = true;
  bool skipReadOnly = true;
  int perPage = 3, firstQuick = 48, firstAuto = 54;
  std::map<int, int64_t> slotTimes;  // slot -> time of its file
  std::map<std::u16string, std::u16string> ini;  // [SYSTEM] key -> value
};
DisplayGame* g_display = nullptr;

class DisplayTest : public ShellTest {
protected:
  DisplayGame extra;
  int bar = 0;

  void SetUp() override {
    ShellTest::SetUp();
    g_display = &extra;
    bar = Window_MenuBarHeight();
    ShellGame table = ShellGame_get();
    table.VarneSystem_currentContextKind = [](void*) { return g_display->contextKind; };
    table.CfgIni_getChangeResolution = [](void*) { return g_display->changeResolution; };
    table.CfgIni_setAspectMode = [](void* u, int mode) { RecordingGame::self(u)->aspect = mode; };
    table.Config_isSkipReadOnly = [](void*) { return g_display->skipReadOnly; };
    table.SaveData_isAutoSaveEnabled = [](void*) { return g_display->autoSaveEnabled; };
    table.SaveData_slotsPerPage = [](void*) { return g_display->perPage; };
    table.SaveData_firstQuickSlot = [](void*) { return g_display->firstQuick; };
    table.SaveData_firstAutoSlot = [](void*) { return g_display->firstAuto; };
    table.SaveData_slotTime = [](void*, int slot) { return g_display->slotTimes.count(slot) != 0; };
    table.SaveData_findNewestSlot = [](void*, int first, int last) {
      int newest = -1;
      int64_t best = 0;
      for (int slot = first; slot <= last; ++slot) {
        auto it = g_display->slotTimes.find(slot);
        if (it != g_display->slotTimes.end() && it->second > best) {
          best = it->second;
          newest = slot;
        }
      }
      return newest;
    };
    table.SaveData_formatSlotTitle = [](void*, int slot, std::u16string* out) {
      *out = u"slot " + std::u16string(1, char16_t(u'0' + slot % 10));
      return g_display->slotTimes.count(slot) != 0;
    };
    table.Setup_getIniString = [](void*, const char16_t*, const char16_t* key, const char16_t* def, char16_t* out,
                                  int size) {
      auto it = g_display->ini.find(key);
      std::u16string value = it == g_display->ini.end() ? std::u16string(def) : it->second;
      value.resize(std::min<size_t>(value.size(), static_cast<size_t>(size - 1)));
      std::copy(value.begin(), value.end(), out);
      out[value.size()] = 0;
    };
    ShellGame_set(&table);
    AdvServices adv = AdvServices_get();
    adv.AdvCommand_canSkip = [](void*) { return g_display->canSkip; };
    adv.AdvCommand_canQuickLoad = [](void*) { return g_display->canQuickLoad; };
    adv.AdvCommand_canQuickSave = [](void*) { return g_display->canQuickSave; };
    adv.AdvCommand_canNextSelect = [](void*) { return g_display->adv; };
    adv.AdvCommand_canPrevSelect = [](void*) { return g_display->adv; };
    adv.AdvCommand_isEnabled = [](void*) { return g_display->adv; };
    AdvServices_set(&adv);
    Direct3DSettings settings;  // the logical picture: 1280 x 720
    Direct3D_setSettings(settings);
  }

  void TearDown() override {
    VersionDlg_setUrlOpenerForTests(nullptr);
    AppMenu_resetForTests();
    ShellTest::TearDown();
    g_display = nullptr;
  }

  // The main window with a client area of the given size (the bar attached or not).
  void ClientOf(int width, int height, bool withBar) {
    if (!AppWnd_getMain()) {
      ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
      ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
    }
    if (withBar) AppMenu_show();
    else AppMenu_hide();
    Window_SetPos(AppWnd_getMain(), 0, 0, width, height + (withBar ? bar : 0), SWP_NOZORDER);
  }

  // The window as shown: the pixel at a native point.
  static uint32_t Shown(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!Headless_ComposedWindow(&pixels, &w, &h) || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
};

TEST_F(DisplayTest, ModesArePickedPerWidthForTheRatioAndSortedByWidth) {
  HeadlessDisplay d;
  d.bounds = {0, 0, 1280, 768};
  d.desktop = {1280, 768, 32, 60};
  d.modes = {{1280, 720, 32, 60}, {1024, 768, 32, 60}, {1024, 576, 32, 60}, {1024, 576, 32, 75},
             {800, 600, 32, 60},  {640, 480, 16, 60},  {1280, 768, 32, 60}};
  Headless_SetDisplays({d});
  ASSERT_TRUE(Window_Init("headless"));
  auto widths = [](const std::vector<DisplayModeEntry>& list) {
    std::vector<std::string> out;
    for (const auto& m : list)
      out.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "@" + std::to_string(m.refreshRate));
    return out;
  };
  // 16:9: 1024 keeps 576 (nearer than 768) at 60 Hz, the first of two equal modes; 1280 keeps
  // 720; 16-bit modes are left out.
  EXPECT_EQ(widths(Display_listModes(0, 0.5625, false)),
            (std::vector<std::string>{"800x600@60", "1024x576@60", "1280x720@60"}));
  // 4:3: a mode flatter than the ratio is never taken.
  EXPECT_EQ(widths(Display_listModes(0, 0.75, false)), (std::vector<std::string>{"800x600@60", "1024x768@60"}));
  EXPECT_EQ(widths(Display_listModes(-1, 0.75, true)), (std::vector<std::string>{"640x480@60"}));
  uint32_t height = 0;
  game.aspect = 0;
  ASSERT_TRUE(Display_findModeHeight(1024, 32, &height));
  EXPECT_EQ(height, 576u);
  game.aspect = 3;
  ASSERT_TRUE(Display_findModeHeight(1024, 32, &height));
  EXPECT_EQ(height, 768u);
  EXPECT_FALSE(Display_findModeHeight(1920, 32, &height));
  Headless_SetDisplays({});
}

TEST_F(DisplayTest, PictureRectangleForEveryAspectModeInsideTheClientArea) {
  struct Case {
    int aspect, clientW, clientH;
    WndRect expected;
  } cases[] = {
      {0, 1280, 720, {0, 0, 1280, 720}},     // the back buffer's ratio fills it
      {3, 1280, 720, {160, 0, 1120, 720}},   // 4:3 (800 x 600): pillarbox
      {0, 1280, 1000, {0, 140, 1280, 860}},  // letterbox
      {1, 1280, 750, {0, 0, 1280, 750}},     // 16:9.375: 1280 x 750
      {2, 1280, 720, {64, 0, 1216, 720}},    // 16:10: 1280 x 800 in 720 rows: 1152 wide
      {4, 1280, 720, {190, 0, 1090, 720}},   // 5:4: 1280 x 1024 in 720 rows: 900 wide
  };
  for (const Case& c : cases) {
    game.aspect = c.aspect;
    ClientOf(c.clientW, c.clientH, true);
    WndRect rc;
    ASSERT_TRUE(Display_renderWindowRect(&rc));
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}),
              std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
        << "aspect " << c.aspect << " in " << c.clientW << "x" << c.clientH;
    Display_placeRenderWindow();
    WndRect placed;
    Window_GetClientRect(ImageWnd_get(), &placed);
    EXPECT_EQ(placed.right, c.expected.right - c.expected.left);
  }
}

TEST_F(DisplayTest, InFullScreenWithTheBarThePictureKeepsItsPlaceUnderTheBar) {
  OpenWindows();
  Direct3D_setSettings(Direct3DSettings{});  // 1280 x 720
  AppMenu_build();
  game.aspect = 0;
  System_SetFullScreen(1);
  Display_update();
  Drain();
  ASSERT_EQ(Window_GetMenu(AppWnd_getMain()), nullptr);
  WndRect without, with;
  ASSERT_TRUE(Display_renderWindowRect(&without));
  AppMenu_show();  // the pointer at the top of the display
  ASSERT_TRUE(Display_renderWindowRect(&with));
  // Measured on the outer rectangle and lifted by the bar: the same place on the display.
  EXPECT_EQ(std::vector<int>({without.left, without.top, without.right, without.bottom}),
            std::vector<int>({0, 0, 1920, 1080}));
  EXPECT_EQ(std::vector<int>({with.left, with.top, with.right, with.bottom}),
            std::vector<int>({0, -bar, 1920, 1080 - bar}));
}

TEST_F(DisplayTest, ScreenPointsBecomeBackBufferCoordinates) {
  OpenWindows();
  ClientOf(640, 360, false);
  Direct3D_setBackBufferSize(1280, 720);
  Window_SetPos(ImageWnd_get(), 0, 0, 640, 360, SWP_NOZORDER);
  int x = 320, y = 180;
  Window_ClientToScreen(ImageWnd_get(), &x, &y);
  Display_screenToLogical(&x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
  // Without a picture of height the point is only converted to the render window's client.
  ClientOf(640, 0, false);
  int sx = 10, sy = 10;
  Window_ClientToScreen(ImageWnd_get(), &sx, &sy);
  int cx = sx, cy = sy;
  Display_screenToLogical(&cx, &cy);
  EXPECT_EQ(cx, 10);
  EXPECT_EQ(cy, 10);
  // Narrower than one pixel: the point is left as it is.
  ClientOf(0, 360, false);
  cx = sx;
  cy = sy;
  Display_screenToLogical(&cx, &cy);
  EXPECT_EQ(cx, sx);
  EXPECT_EQ(cy, sy);
}

TEST_F(DisplayTest, FullScreenCoversTheDisplayAndChangesNoModeWithoutChangeResolution) {
  OpenWindows();
  AppMenu_build();
  Drain();  // the bar shown with the window
  WndRect windowed;
  Display_adjustWindowRect();
  ASSERT_TRUE(Window_GetWindowRect(AppWnd_getMain(), &windowed));
  ASSERT_TRUE(Window_GetMenu(AppWnd_getMain()));
  System_SetFullScreen(1);
  Display_update();
  Drain();
  EXPECT_TRUE(System_isFullScreen());
  HeadlessNative native = Headless_Native();
  EXPECT_TRUE(native.borderless);
  EXPECT_TRUE(native.topmost);
  EXPECT_EQ(native.fullscreen, 1);  // over the desktop, in its own mode
  EXPECT_EQ(native.width, 1920);
  EXPECT_EQ(native.height, 1080);
  EXPECT_FALSE(Display_isModeChanged());
  EXPECT_EQ(Window_GetMenu(AppWnd_getMain()), nullptr);  // the bar hides in full screen

  System_SetFullScreen(0);
  Display_update();
  Drain();
  native = Headless_Native();
  EXPECT_FALSE(native.borderless);
  EXPECT_FALSE(native.topmost);
  EXPECT_EQ(native.fullscreen, 0);
  EXPECT_NE(Window_GetMenu(AppWnd_getMain()), nullptr);
  WndRect back;
  Window_GetWindowRect(AppWnd_getMain(), &back);
  EXPECT_EQ(back.right - back.left, windowed.right - windowed.left);
  EXPECT_EQ(back.bottom - back.top, windowed.bottom - windowed.top);
}

TEST_F(DisplayTest, WithChangeResolutionFullScreenTakesTheBestModeOfTheGamesWidth) {
  HeadlessDisplay d;
  d.bounds = {0, 0, 1920, 1080};
  d.desktop = {1920, 1080, 32, 60};
  d.modes = {{1920, 1080, 32, 60}, {1280, 1024, 32, 60}, {1280, 720, 32, 60}};
  Headless_SetDisplays({d});
  OpenWindows();
  Direct3D_setSettings(Direct3DSettings{});  // the game's width: 1280
  extra.changeResolution = true;
  System_SetFullScreen(1);
  Display_update();
  HeadlessNative native = Headless_Native();
  EXPECT_TRUE(Display_isModeChanged());
  EXPECT_EQ(native.fullscreen, 2);
  EXPECT_EQ(native.fullscreenMode.width, 1280);
  EXPECT_EQ(native.fullscreenMode.height, 720);
  EXPECT_EQ(native.width, 1280);
  EXPECT_EQ(native.height, 720);
  System_SetFullScreen(0);
  Display_update();
  EXPECT_FALSE(Display_isModeChanged());
  EXPECT_EQ(Headless_Native().fullscreen, 0);
  DisplayMode current;
  ASSERT_TRUE(Window_CurrentMode(0, &current));
  EXPECT_EQ(current.width, 1920);  // the desktop's mode again
  Headless_SetDisplays({});
}

TEST_F(DisplayTest, InFullScreenTheBarShowsOnlyWhileThePointerTouchesTheTop) {
  OpenWindows();
  AppMenu_build();
  Drain();
  uint32_t picture[4] = {0xFF2080C0, 0xFF2080C0, 0xFF2080C0, 0xFF2080C0};
  System_SetFullScreen(1);
  Display_update();
  Drain();
  ASSERT_TRUE(System_isFullScreen());
  ASSERT_TRUE(Window_Present(ImageWnd_get(), picture, 2, 2, 8));
  EXPECT_EQ(Shown(960, 2), 0x2080C0u);  // the picture reaches the top: no bar
  struct Step {
    int y;
    bool bar;
  } steps[] = {{3, true}, {100, false}, {4, false}, {0, true}};
  for (const Step& s : steps) {
    Headless_MouseMove(960, s.y);
    Drain();
    FullScreen_trackMenuBarOnTimer();
    Drain();
    EXPECT_EQ(Window_GetMenu(AppWnd_getMain()) != nullptr, s.bar) << "pointer at " << s.y;
    EXPECT_EQ(Shown(960, 2) == 0xF0F0F0u, s.bar) << "pointer at " << s.y;
    EXPECT_EQ(Shown(960, 500), 0x2080C0u);  // the picture stays where it is
  }
}

TEST_F(DisplayTest, MenuStatesAndSaveSubmenusFollowTheGame) {
  OpenWindows();
  AppMenu_build();
  Drain();
  Menu* bar = AppMenu_get();
  extra.slotTimes = {{48, 100}, {50, 300}, {54, 5}};
  extra.canSkip = false;
  game.aspect = 3;
  game.autoMode = false;
  extra.contextKind = -1;  // no script context: nothing changes
  AppMenu_refresh();
  EXPECT_FALSE(Menu_State(bar, CMD_QUICK_SAVE) & MF_GRAYED);
  EXPECT_FALSE(Menu_FindById(bar, CMD_QUICK_SAVE_SLOTS, nullptr, nullptr));

  extra.contextKind = 0;
  Display_setExitEnabled(0);
  AppMenu_refresh();
  EXPECT_TRUE(Menu_State(bar, CMD_QUICK_SAVE) & MF_GRAYED);  // canSkip false
  EXPECT_FALSE(Menu_State(bar, CMD_QUICK_LOAD) & MF_GRAYED);
  EXPECT_TRUE(Menu_State(bar, CMD_END) & MF_GRAYED);         // exit disabled
  EXPECT_TRUE(Menu_State(bar, CMD_ASPECT_4_3) & MF_CHECKED);
  EXPECT_FALSE(Menu_State(bar, CMD_ASPECT_16_9) & MF_CHECKED);
  // Quick saves: a missing slot is listed but greyed; the newest is the radio item.
  const Menu* quick = nullptr;
  int position = -1;
  ASSERT_TRUE(Menu_FindById(bar, CMD_QUICK_SAVE_SLOTS, &quick, &position));
  EXPECT_EQ(Menu_ItemCount(quick), 3);
  EXPECT_EQ(Menu_ItemText(quick, 1), u"slot 9");
  EXPECT_FALSE(Menu_State(bar, CMD_QUICK_SAVE_SLOTS) & MF_GRAYED);
  EXPECT_TRUE(Menu_State(bar, CMD_QUICK_SAVE_SLOTS + 1) & MF_GRAYED);
  EXPECT_TRUE(Menu_State(bar, CMD_QUICK_SAVE_SLOTS + 2) & MF_CHECKED);
  EXPECT_FALSE(Menu_State(bar, CMD_QUICK_SAVE_SLOTS) & MF_CHECKED);
  EXPECT_TRUE(Menu_State(bar, CMD_AUTO_SAVE_SLOTS) & MF_CHECKED);
  EXPECT_TRUE(Menu_State(bar, CMD_AUTO_SAVE_SLOTS + 1) & MF_GRAYED);
  // Without autosave in the engine ini the autosave submenu and its reset are greyed.
  extra.autoSaveEnabled = false;
  Display_setExitEnabled(1);
  AppMenu_refresh();
  EXPECT_TRUE(Menu_State(bar, CMD_RESET_AUTO_SAVES) & MF_GRAYED);
  EXPECT_TRUE(Menu_ItemState(AppMenu_getFileMenu(), AppMenu_findItem(AppMenu_getFileMenu(), u"オートセーブデータ(&A)")) &
              MF_GRAYED);
  EXPECT_FALSE(Menu_State(bar, CMD_END) & MF_GRAYED);
  // Opening a drop-down refreshes first (WM_INITMENU): the title item follows canQuickSave.
  extra.canQuickSave = false;
  Headless_Button(0, true, 10, 5);
  Headless_Button(0, false, 10, 5);
  Drain();
  EXPECT_TRUE(Window_MenuActive());
  EXPECT_TRUE(Menu_State(bar, CMD_TITLE) & MF_GRAYED);
}

TEST_F(DisplayTest, ChoosingFourToThreeNarrowsThePictureAndF3SwitchesBack) {
  OpenWindows();
  AppMenu_build();
  Drain();
  ClientOf(1280, 720, true);
  game.aspect = 0;
  App_createAccelerators();
  auto press = [&](uint32_t vk) {
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
    static int passes;
    passes = 0;
    App_waitWhile([](void*) { return ++passes < 10 ? 1 : 0; }, nullptr);
  };
  press(VK_F3);
  EXPECT_EQ(game.aspect, 3);
  WndRect rc;
  Window_GetClientRect(ImageWnd_get(), &rc);
  EXPECT_EQ(rc.right, 960);  // 800 x 600 proportions in 720 rows
  press(VK_F3);
  EXPECT_EQ(game.aspect, 0);
  Window_GetClientRect(ImageWnd_get(), &rc);
  EXPECT_EQ(rc.right, 1280);
}

TEST_F(DisplayTest, VersionDialogShowsTheIniTitleWithoutARecordAndOffersTheMakersPage) {
  OpenWindows();
  extra.ini = {{u"TITLE", u"花子の庭"}, {u"VERSION", u"0.1"}, {u"BRAND", u"ヴァルネ"}};
  VersionDialogText text = VersionDlg_fill();
  EXPECT_EQ(text.title, u"花子の庭");
  EXPECT_EQ(text.version, u"Version : 1.0 (Build:136)");
  EXPECT_EQ(text.brand, u"ヴァルネ");
  EXPECT_FALSE(text.banner);
  Headless_ClearBoxes();
  Window_Send(AppWnd_getMain(), WM_COMMAND, CMD_VERSION, 0);
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].caption, u"バージョン情報");
  EXPECT_EQ(Headless_Boxes()[0].text, u"花子の庭\nVersion : 1.0 (Build:136)\nヴァルネ");
  EXPECT_EQ(Headless_Boxes()[0].buttons, std::vector<std::u16string>{u"OK"});

  // With a link: the maker's button asks first and opens the page on yes only.
  static std::vector<std::u16string> opened;
  opened.clear();
  VersionDlg_setUrlOpenerForTests([](std::u16string_view url) {
    opened.emplace_back(url);
    return true;
  });
  extra.ini[u"BANNERLINK"] = u"https://example.org/";
  Headless_ClearBoxes();
  Headless_QueueBoxAnswers({VERSION_BANNER, IDNO, VERSION_BANNER, IDYES, VERSION_OK});
  Window_Send(AppWnd_getMain(), WM_COMMAND, CMD_VERSION, 0);
  std::vector<HeadlessBox> boxes = Headless_Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].buttons, (std::vector<std::u16string>{u"OK", u"ヴァルネ"}));
  EXPECT_EQ(boxes[1].caption, u"確認");
  EXPECT_EQ(boxes[1].text, u"「ヴァルネ」ホームページを開きます。\nよろしいですか？");
  EXPECT_EQ(opened, std::vector<std::u16string>{u"https://example.org/"});
  EXPECT_FALSE(AppWnd_isSystemBoxOpen());

  // A link of another kind never reaches the browser.
  VersionDlg_setUrlOpenerForTests(nullptr);
  extra.ini[u"BANNERLINK"] = u"file:///etc/passwd";
  Headless_QueueBoxAnswers({VERSION_BANNER, IDYES, VERSION_OK});
  LogCapture log;
  VersionDlg_show(AppWnd_getMain());
  EXPECT_TRUE(log.contains(u"only http and https are opened"));
}

TEST_F(DisplayTest, VersionRecordGivesTheFileVersionAndDescription) {
  static const char16_t record[] = u"FileVersion=2.3.4.5\r\nFileDescription=Hanako\r\nLegalCopyright=(c) Varne\r\n";
  StreamIOMan_Setup();
  ResTable_Add(u"VERSION", u"1", record, sizeof(record) - 2);
  extra.ini = {{u"TITLE", u"花子の庭"}};
  VersionDialogText text = VersionDlg_fill();
  ResTable_Clear();
  StreamIOMan_Release();
  EXPECT_EQ(text.title, u"Hanako");
  EXPECT_EQ(text.version, u"Version : 2.3.4.5 (Build:136)");
  EXPECT_EQ(text.legal, u"(c) Varne");
}

}  // namespace
