// The program as the composition root wires it, on the headless window system and a fake clock:
// a tiny program image as the game's exec.dat, start-up, a few frames, a key through the layer
// dispatcher, and the close box down to a clean shut-down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "common/box_answer.h"
#include "common/fake_time.h"
#include "common/hang_limit.h"
#include "common/log_capture.h"
#include "main/program.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "script/script_fixture.h"
#include "script/script_io.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "svg/image_tag.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

std::vector<int32_t> g_marks;  // arguments of the program's calls to "Mark"
std::vector<uint32_t> g_keys;  // keys that reached the probe layer

int32_t Mark(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  g_marks.push_back(count > 0 ? cells[0] : -1);
  return 0;
}

intptr_t ProbeKey(FrameLayer*, int kind, uint32_t code, LPARAM) {
  if (kind == KEY_DOWN) g_keys.push_back(code);
  return 1;
}

// "main" calls Mark(7) and stops; "system_onInit" is a subroutine calling Mark(1).
std::vector<uint8_t> TinyProgram() {
  Code code;
  code.op(OP_PUSHB).u8(7).native(0, 1).op(OP_STOP);
  int32_t onInit = int32_t(code.pos());
  code.op(OP_ENTER_FUNC).u32(0).op(OP_PUSHB).u8(1).native(0, 1).op(OP_PUSHB).u8(0).op(OP_LEAVE_FUNC);
  std::vector<uint8_t> bytes = code.done();
  Program* program = Program_New(0, 0, 0);
  program->code = bytes;
  program->codeSize = int32_t(bytes.size());
  Program_AddLabel(program, u"main", 0);
  Program_AddLabel(program, u"system_onInit", onInit);
  Scope* globals = Scope_New(nullptr);
  FunctionTable* functions = FunctionTable_New();
  FunctionTable_Add(functions, u"Mark");
  MemoryOut out;
  EXPECT_TRUE(Program_Write(program, globals, functions, out));
  Program_Free(program);
  Scope_Free(globals);
  FunctionTable_Free(functions);
  return out.bytes();
}

constexpr uint32_t kClear = 0xFF2040A0;

// The test acts once per pass of the main loop, through the system unit's slot it wraps.
struct ProgramDriver {
  HangLimit limit;
  int passes = 0;
  int presentsSeen = 0;
  bool probeMade = false;
  std::u16string imeScreen;  // the class and text of layer 5 under the root, as start-up made it
  uint32_t cornersBeforeClose[2] = {};  // the picture before the end fades it to black
  void (*updateFrameUI)(void*) = nullptr;  // the system unit's own slot
  void* user = nullptr;

  void pass() {
    ++passes;
    if (!probeMade) {
      probeMade = true;
      if (FrameLayer* ime = FrameLayer_GetItem(FrameLayer_getRootLayer(), SCREEN_IME))
        imeScreen = std::u16string(ime->cls ? ime->cls->name : u"") + u" " + (ime->text ? ime->text : u"");
      Render_setClearColor(kClear);
      FrameLayerClass cls{};
      std::u16string name = u"PROBE";
      std::copy(name.begin(), name.end(), cls.name);
      cls.onKey = ProbeKey;
      FrameLayer_registerClass(&cls);
      FrameLayer* probe = FrameLayer_create(u"PROBE", 5, FrameLayer_getRoot());
      ASSERT_NE(probe, nullptr);
      FrameLayer_SetVisible(probe, 1);
      FrameLayer_SetEnable(probe, 1);
      probe->inputMode = IM_ALL_KEYS;
      FrameLayer_SetFocus(probe);
      Window_Post(ImageWnd_get(), WM_KEYDOWN, 'K', 0);
      BoxAnswer_install();
    }
    presentsSeen = Headless_PresentCount();
    // The first frame, the frame after the probe came (a changed picture) and the key, then the
    // close box; the hang limit keeps a failure from hanging.
    if ((presentsSeen >= 2 && !g_keys.empty()) || limit.reached()) {
      std::vector<uint32_t> pixels;
      uint32_t width = 0, height = 0;
      WndRect dst;
      if (!cornersBeforeClose[0] && Headless_LastFrame(&pixels, &width, &height, &dst) && !pixels.empty()) {
        cornersBeforeClose[0] = pixels[0];
        cornersBeforeClose[1] = pixels[width * height - 1];
      }
      Headless_ClickCloseBox();
    }
    if (limit.overdue()) App_exit();
  }
};

class EngineRun : public ::testing::Test {
protected:
  FakeTime clock{1000};
  fs::path root, game, oldDir;

  void SetUp() override {
    root = fs::temp_directory_path() / ("varne-engine-" + std::to_string(getpid()));
    game = root / "game";
    fs::remove_all(root);
    fs::create_directories(game / "data" / "system");
    fs::create_directories(root / "run");
    std::ofstream(game / "varne").put('\n');  // the game folder holds the program
    oldDir = fs::current_path();
    fs::current_path(game);
    setenv("VARNE_WINDOW", "headless", 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    // The user's folders and registry store inside the temporary tree.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    g_marks.clear();
    g_keys.clear();
    BoxAnswer() = BoxAnswerState{};
  }

  void TearDown() override {
    fs::current_path(oldDir);
    fs::remove_all(root);
  }

  // The program's wiring, with the driver (when given) acting once per pass of the main loop.
  static int Run(ProgramDriver* driver) {
    Program_install();
    if (driver) {
      ShellGame game = ShellGame_get();
      driver->updateFrameUI = game.VarneSystem_updateFrameUI;
      driver->user = game.user;
      game.VarneSystem_updateFrameUI = [](void* user) {
        ProgramDriver* d = static_cast<ProgramDriver*>(user);
        if (d->updateFrameUI) d->updateFrameUI(d->user);
        d->pass();
      };
      game.user = driver;  // the system unit's slots ignore their user pointer
      ShellGame_set(&game);
    }
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    int code = App_main(1, argv);
    Program_uninstall();
    return code;
  }
};

TEST_F(EngineRun, ProgramRunsFramesPresentKeysReachLayersAndTheCloseBoxEndsIt) {
  std::vector<uint8_t> image = TinyProgram();
  std::ofstream(game / "data" / "system" / "exec.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  VarneSystem_addNative(u"Mark", Mark);
  ProgramDriver driver;
  LogCapture log;

  EXPECT_EQ(Run(&driver), 0);

  EXPECT_EQ(g_marks, (std::vector<int32_t>{1, 7}));  // system_onInit, then main in the loop
  EXPECT_EQ(g_keys, std::vector<uint32_t>{'K'});
  EXPECT_EQ(driver.imeScreen, u"SVG2 IME3D") << "the screen tree's IME layer, made by the SVG group";
  EXPECT_GE(driver.presentsSeen, 2);
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  WndRect dst;
  ASSERT_TRUE(Headless_LastFrame(&pixels, &width, &height, &dst));
  EXPECT_EQ(width, 1280u);  // the device's back buffer, scaled into the render window
  EXPECT_EQ(height, 720u);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(driver.cornersBeforeClose[0] & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(driver.cornersBeforeClose[1] & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);  // the end faded the screen out
  EXPECT_EQ(dst.right - dst.left, 1280);  // the window's client area is the back buffer's size

  // The close box asked the end question in the game's yes/no box and shut everything down.
  bool asked = false;
  for (const std::u16string& line : log.lines()) asked |= line.find(u"messagebox\\mb_yesno.svg") != std::u16string::npos;
  EXPECT_TRUE(asked);
  EXPECT_EQ(BoxAnswer().texts.size(), 1u) << "answered with 'Y', as a player answers";
  EXPECT_TRUE(Headless_Boxes().empty()) << "not the system's box";
  EXPECT_FALSE(driver.limit.reached()) << "the frames and the key came before the hang limit";
  EXPECT_EQ(VarneSystem_getMainContext(), nullptr);
  EXPECT_EQ(FrameLayer_getRoot(), nullptr);
  EXPECT_EQ(Direct3D_device(), nullptr);
}

TEST_F(EngineRun, WithoutAProgramTheFailureBoxEndsTheRunCleanly) {
  EXPECT_EQ(Run(nullptr), 0);
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].text, u"シナリオファイルの読み込みに失敗しました。");
  EXPECT_EQ(Headless_PresentCount(), 0);
  EXPECT_EQ(VarneSystem_getMainContext(), nullptr);
  EXPECT_EQ(FrameLayer_getRoot(), nullptr);
  EXPECT_EQ(Direct3D_device(), nullptr);
}

}  // namespace

namespace {

// The names of a phase's rows in the order the spine runs them: init top to bottom, shutdown
// bottom to top.
std::vector<std::string> RunOrder(AppPhase phase, bool init) {
  size_t count = 0;
  const AppService* rows = Program_services(&count);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    const AppService& row = init ? rows[i] : rows[count - 1 - i];
    if (row.phase == phase && (init ? row.init || !row.shutdown : row.shutdown || !row.init)) names.push_back(row.name);
  }
  return names;
}

// Inline picture tags are read by the scenario's tag parser once the program is wired.
TEST(ProgramWiring, InlinePictureTagsGoThroughTheTagParser) {
  int width = 0, height = 0;
  const char16_t* slice = u"<slice9 width='30.8' height='12' xlink:href='frames/f.svg'>";
  EXPECT_FALSE(ImageTag_getSize(slice, &width, &height));
  Program_install();
  EXPECT_TRUE(ImageTag_getSize(slice, &width, &height));
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 12);
  Program_uninstall();
  EXPECT_FALSE(ImageTag_getSize(slice, &width, &height));
}

// What the order must hold: a step that uses a service runs after the step that starts it, and
// at shut-down before the step that stops it. The rest of the order is free.
struct Before {
  const char* first;
  const char* then;
  const char* why;
};

void ExpectOrder(AppPhase phase, bool init, const std::vector<Before>& rules) {
  std::vector<std::string> order = RunOrder(phase, init);
  auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name); };
  for (const Before& rule : rules) {
    ASSERT_NE(at(rule.first), order.end()) << "no step " << rule.first;
    ASSERT_NE(at(rule.then), order.end()) << "no step " << rule.then;
    EXPECT_LT(at(rule.first), at(rule.then)) << rule.first << " must run before " << rule.then << ": " << rule.why;
  }
}

TEST(ServiceTable, EachServiceStartsBeforeItsFirstUser) {
  ExpectOrder(APP_PHASE_ENGINE, true,
              {
                  {"engine ini set-up", "save-slot settings", "the slot counts are read from the engine ini"},
                  {"engine ini set-up", "display settings", "the screen size is read from the engine ini"},
                  {"folders", "display settings", "the user's configuration file lives in the folders"},
                  {"display settings", "3D device", "the device is made at the configured back-buffer size"},
                  {"hooks of the lower groups", "3D device", "the device paces frames through its hooks"},
                  {"3D device", "first clear", "the clear draws through the device"},
                  {"resource manager and resource types", "external character images (resource: rich-string layout)",
                   "they are resources"},
                  {"layer tree", "SVG layer class and loader thread (svg)", "the class is registered in the tree"},
              });
  ExpectOrder(APP_PHASE_GAME, true,
              {
                  {"screen list", "system screens", "the screens are made from the list"},
              });
}

TEST(ServiceTable, EachServiceStopsAfterItsLastUser) {
  ExpectOrder(APP_PHASE_ENGINE, false,
              {
                  {"resource loader threads (stop)", "resource manager and resource types (free)",
                   "no load runs any more when the types are freed"},
                  {"sound channels and background voice (release)", "resource manager and resource types (free)",
                   "the sounds hold references to their resources"},
                  {"sound mixer (stop)", "sound device (release)", "the mixer plays into the device"},
                  {"effect layers, captures and break mesh (end; effects)", "layer tree (free)",
                   "the effect layers live in the tree"},
                  {"SVG layer loader thread and picture preloader (stop; svg)", "resource manager and resource types (free)",
                   "the SVG loader loads resources"},
                  {"resource manager and resource types (free)", "tweener (stop)",
                   "freed resources end their tweens through the tweener"},
                  {"resource manager and resource types (free)", "hooks of the lower groups (remove)",
                   "the loaders wait through their hooks until they stop"},
                  {"layer tree (free)", "hooks of the lower groups (remove)", "the tree reads its hooks until freed"},
                  {"tweener (stop)", "hooks of the lower groups (remove)", "the tweener reads its hooks until it stops"},
              });
  std::vector<std::string> order = RunOrder(APP_PHASE_ENGINE, false);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), "3D device (release)") << "the device outlives every service that draws";
}

// Every row names its step once in its phase (the rules above find steps by name) and at least
// one function.
TEST(ServiceTable, EveryRowIsNamedOnceAndDoesSomething) {
  size_t count = 0;
  const AppService* rows = Program_services(&count);
  ASSERT_GT(count, 0u);
  std::vector<std::pair<AppPhase, std::string>> names;
  for (size_t i = 0; i < count; ++i) {
    ASSERT_NE(rows[i].name, nullptr);
    EXPECT_TRUE(rows[i].init || rows[i].shutdown) << rows[i].name;
    EXPECT_NE(std::string(rows[i].name), "");
    std::pair<AppPhase, std::string> key{rows[i].phase, rows[i].name};
    EXPECT_EQ(std::count(names.begin(), names.end(), key), 0) << rows[i].name << " is named twice";
    names.push_back(key);
  }
}

}  // namespace
