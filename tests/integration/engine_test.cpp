// The program through its real services on the headless window system and a fake clock: a
// tiny program image as the game's exec.dat, start-up, a few frames, a key through the layer
// dispatcher, and the close box down to a clean shut-down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "script/script_fixture.h"
#include "script/script_io.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/engine_services.h"
#include "shell/system.h"
#include "shell/windows.h"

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

// The real services, with the test acting once per pass of the main loop.
class DrivenServices : public EngineServices {
public:
  int passes = 0;
  int presentsSeen = 0;
  bool probeMade = false;

  void VarneSystem_startup() override {
    EngineServices::VarneSystem_startup();
    Render_setClearColor(kClear);
  }

  void VarneSystem_updateFrameUI() override {
    ++passes;
    if (!probeMade) {
      probeMade = true;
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
    }
    presentsSeen = Headless_PresentCount();
    // A few frames and the key, then the close box; a bound keeps a failure from hanging.
    if ((presentsSeen >= 3 && !g_keys.empty()) || passes == 5000) Headless_ClickCloseBox();
    if (passes > 6000) App_exit();
  }
};

class EngineRun : public ::testing::Test {
protected:
  FakeClock clock{1000};
  fs::path root, game, oldDir;

  static void FakeSleep(uint32_t ms, void* context) { static_cast<FakeClock*>(context)->now += ms; }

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
    Timer_SetSource(FakeClock_Source, &clock);
    Clock_setSource(FakeClock_Source, &clock, FakeSleep);
    Window_SetSleepHook(FakeSleep, &clock);
    App_resetForTests();
    AppWnd_resetForTests();
    System_resetForTests();
    Clock_reset();
    GameTimer_reset();
    Headless_ClearBoxes();
    Headless_SetBoxAnswer(0);
    g_marks.clear();
    g_keys.clear();
  }

  void TearDown() override {
    App_resetForTests();
    AppWnd_resetForTests();
    System_resetForTests();
    Clock_setSource(nullptr, nullptr, nullptr);
    Window_SetSleepHook(nullptr, nullptr);
    Timer_SetSource(nullptr, nullptr);
    fs::current_path(oldDir);
    fs::remove_all(root);
  }

  static int Run(EngineServices* services) {
    ShellServices_set(services);
    char name[] = "varne";
    char* argv[] = {name, nullptr};
    int code = App_main(1, argv);
    ShellServices_set(nullptr);
    return code;
  }
};

TEST_F(EngineRun, ProgramRunsFramesPresentKeysReachLayersAndTheCloseBoxEndsIt) {
  std::vector<uint8_t> image = TinyProgram();
  std::ofstream(game / "data" / "system" / "exec.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  DrivenServices services;
  services.addNative(u"Mark", Mark);

  EXPECT_EQ(Run(&services), 0);

  EXPECT_EQ(g_marks, (std::vector<int32_t>{1, 7}));  // system_onInit, then main in the loop
  EXPECT_EQ(g_keys, std::vector<uint32_t>{'K'});
  EXPECT_GE(services.presentsSeen, 3);
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  WndRect dst;
  ASSERT_TRUE(Headless_LastFrame(&pixels, &width, &height, &dst));
  EXPECT_EQ(width, 1280u);  // the device's back buffer, scaled into the render window
  EXPECT_EQ(height, 720u);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0] & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(pixels[width * height - 1] & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(dst.right - dst.left, APP_CLIENT_WIDTH);

  // The close box asked the end question and shut everything down.
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].type, MB_YESNO);
  EXPECT_LT(services.passes, 5000);
  EXPECT_EQ(services.mainContext(), nullptr);
  EXPECT_EQ(FrameLayer_getRoot(), nullptr);
  EXPECT_EQ(Direct3D_device(), nullptr);
}

TEST_F(EngineRun, WithoutAProgramTheFailureBoxEndsTheRunCleanly) {
  EngineServices services;
  EXPECT_EQ(Run(&services), 0);
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].text, u"シナリオファイルの読み込みに失敗しました。");
  EXPECT_EQ(Headless_PresentCount(), 0);
  EXPECT_EQ(services.mainContext(), nullptr);
  EXPECT_EQ(FrameLayer_getRoot(), nullptr);
  EXPECT_EQ(Direct3D_device(), nullptr);
}

}  // namespace
