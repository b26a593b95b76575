// The device module: settings, creation, reset sequence, pacing, present.
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "render_fixture.h"

namespace {

// Drives the device module through its free functions and checks what comes out: settings derived
// from a configuration, device creation and release, the listener order around a reset, the tick
// set after a present, and where a presented frame goes. The module keeps its state between calls,
// so settings go in before Direct3D_init, and the tests that call init themselves end with
// Direct3D_release. Callbacks are plain functions or captureless lambdas, so they reach their data
// through the user pointer (FakeConfig, Listener) or through statics (Pace, calls).
struct FakeConfig {
  int backBufferWidth = 1280;
  std::u16string aspect = u"16:9";
  int lod = 0, lodMax = 0;
};

// Every slot reads the configuration it was handed through the table's user pointer.
Direct3DConfigSource FakeSource(FakeConfig* config) {
  Direct3DConfigSource s;
  // Answers one key and echoes the caller's default for others, so a test sees the module's own
  // defaults wherever it sets nothing.
  s.engineInt = [](void* user, const char16_t*, const char16_t* key, int def) {
    return std::u16string(key) == u"TextureLODMax" ? static_cast<FakeConfig*>(user)->lodMax : def;
  };
  s.cfgInt = [](void* user, const char16_t*, const char16_t* key, int def) {
    const FakeConfig& c = *static_cast<FakeConfig*>(user);
    // Copied into a string so that == compares characters; comparing the raw pointers would
    // compare addresses.
    std::u16string k = key;
    if (k == u"BackBufferWidth") return c.backBufferWidth;
    if (k == u"TextureLOD") return c.lod;
    return def;
  };
  s.cfgBool = [](void*, const char16_t*, const char16_t*, bool def) { return def; };
  // Ignores which key is asked for: each string request gets the aspect text.
  s.cfgString = [](void* user, const char16_t*, const char16_t*, const char16_t*) {
    return static_cast<FakeConfig*>(user)->aspect;
  };
  // Only the pointer is stored, so the config must outlive the calls made through the source.
  s.user = config;
  return s;
}

TEST(Direct3DSettings, Table) {
  // The first four fields are inputs, the last three the expected results.
  struct Case {
    int width;
    const char16_t* aspect;
    int lod, lodMax;
    int height, aspectIndex, textureLOD;
  } cases[] = {
      {1280, u"16:9", 0, 0, 720, 0, 0},  {1366, u"4:3", 2, 1, 768, 3, 2},
      {800, u"4:3", 0, 3, 450, 3, 3},    {1024, u"5:4", 0, 0, 576, 4, 0},
      {1920, u"16:10", 0, 0, 1080, 2, 0}, {1280, u"16:9.375", 0, 0, 720, 1, 0},
      {1280, u"21:9", 0, 0, 720, 1, 0},   {1280, u"", 0, 0, 720, 1, 0},
  };
  // The height follows the width at 16:9 whatever the aspect text says: 1366 * 9 / 16 = 768.375
  // gives 768, even for the 4:3 row. The expected LOD is the larger of the two inputs (2 and 1
  // give 2, 0 and 3 give 3). An aspect text outside the known ones, such as 21:9, gets index 1.
  for (const Case& c : cases) {
    // Filled by position, so this order must match the field order of FakeConfig.
    FakeConfig config{c.width, c.aspect, c.lod, c.lodMax};
    Direct3DConfigSource src = FakeSource(&config);
    Direct3D_loadConfig(&src);
    Direct3DSettings s = Direct3D_settings();
    EXPECT_EQ(s.backBufferHeight, c.height) << c.width;
    EXPECT_EQ(s.aspectMode, c.aspectIndex);
    EXPECT_EQ(s.textureLOD, c.textureLOD);
    EXPECT_EQ(s.screenWidth, 1024);
    EXPECT_EQ(s.screenHeight, 600);
    EXPECT_TRUE(s.pow2);
    EXPECT_TRUE(s.managed);
  }
  EXPECT_EQ(Direct3D_aspectIndex(u"4:3"), 3);
  EXPECT_EQ(Direct3D_aspectIndex(u"16:10"), 2);
  EXPECT_EQ(Direct3D_aspectIndex(u"16:9"), 0);
  // A null text gets the same index as an unknown one.
  EXPECT_EQ(Direct3D_aspectIndex(nullptr), 1);
}

TEST(Direct3DLifecycle, CreatesWithSoftwareVertexProcessingAndReleases) {
  Direct3DSettings s;
  s.backBufferWidth = 320;
  s.backBufferHeight = 180;
  Direct3D_setSettings(s);
  int w, h;
  Screen_getSize(&w, &h);
  EXPECT_EQ(w, 320);  // the configured size before the device exists
  ASSERT_TRUE(Direct3D_init(nullptr));
  D3DDEVICE_CREATION_PARAMETERS cp;
  Direct3D_device()->GetCreationParameters(&cp);
  EXPECT_EQ(cp.DeviceType, D3DDEVTYPE_HAL);
  // Compared for equality, so an additional behaviour flag fails the test as well as a lacking
  // one.
  EXPECT_EQ(cp.BehaviorFlags, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  EXPECT_EQ(Screen_getWidth(), 320);
  EXPECT_EQ(Screen_getHeight(), 180);
  EXPECT_EQ(Render_backBufferFormat(), D3DFMT_X8R8G8B8);
  EXPECT_EQ(Direct3D_textureFormat(24), D3DFMT_A8R8G8B8);
  EXPECT_EQ(Direct3D_textureFormat(32), D3DFMT_A8R8G8B8);
  EXPECT_EQ(Direct3D_textureFormat(50), D3DFMT_L8);
  s.hicolor = true;
  // Changed while the device is alive: the format choice follows the new settings without another
  // init, and 32 bits now yields a 16-bit format.
  Direct3D_setSettings(s);
  EXPECT_EQ(Direct3D_textureFormat(8), D3DFMT_R5G6B5);
  EXPECT_EQ(Direct3D_textureFormat(32), D3DFMT_A4R4G4B4);
  Direct3D_release();
  EXPECT_EQ(Direct3D_device(), nullptr);
  EXPECT_EQ(Direct3D_get(), nullptr);
  Direct3D_release();  // safe twice
  // Without a device the call reports failure.
  EXPECT_FALSE(Direct3D_beginScene());
}

// Log shared by the two recorders; its order is what the reset test compares.
std::vector<std::string> calls;

// Labels that the recorders append to the log. A null restore label must go with a null restore
// callback, because RecordRestore would build a std::string from it.
struct Listener {
  const char* lost;
  const char* restore;
};
void RecordLost(void* user) { calls.push_back(static_cast<Listener*>(user)->lost); }
void RecordRestore(void* user) { calls.push_back(static_cast<Listener*>(user)->restore); }

TEST(Direct3DReset, ListenersRunByPhaseAroundTheResetAndTheBackBufferResizes) {
  Direct3DSettings s;
  s.backBufferWidth = 160;
  s.backBufferHeight = 90;
  Direct3D_setSettings(s);
  ASSERT_TRUE(Direct3D_init(nullptr));
  calls.clear();
  // Registered out of phase order on purpose: the phase decides, then the registration.
  static Listener bloom{"bloom lost", "bloom reset"}, blur{"blur lost", "blur reset"},
      yuv{"yuv lost", "yuv restore"}, layers{"broadcast 101", "broadcast 102"},
      tiles{"stop tile loaders", "start tile loaders"},
      resources{"stop resource loaders", "start resource loaders"}, caches{"release image caches", nullptr},
      gone{"removed", "removed"};
  // The seven listeners that stay registered are not removed in this test, so their user pointers
  // refer to static objects that outlive it.
  Direct3D_addResetListener(RESET_PHASE_TARGETS, RecordLost, RecordRestore, &bloom);
  Direct3D_addResetListener(RESET_PHASE_CACHES, RecordLost, nullptr, &caches);
  Direct3D_addResetListener(RESET_PHASE_TARGETS, RecordLost, RecordRestore, &blur);
  Direct3D_addResetListener(RESET_PHASE_LOADERS, RecordLost, RecordRestore, &tiles);
  Direct3D_addResetListener(RESET_PHASE_LAYERS, RecordLost, RecordRestore, &layers);
  Direct3D_addResetListener(RESET_PHASE_LOADERS, RecordLost, RecordRestore, &resources);
  Direct3D_addResetListener(RESET_PHASE_TARGETS, RecordLost, RecordRestore, &gone);
  Direct3D_addResetListener(RESET_PHASE_TARGETS, RecordLost, RecordRestore, &yuv);
  // The user pointer has to take part in the match: other listeners share this same pair of
  // callbacks. Eight were added, so seven remain, and "removed" must not appear in the log.
  Direct3D_removeResetListener(RecordLost, RecordRestore, &gone);
  EXPECT_EQ(Direct3D_resetListenerCount(), 7);
  // The render window writes a new size, then asks for the reset.
  Direct3D_presentParams()->BackBufferWidth = 200;
  Direct3D_presentParams()->BackBufferHeight = 100;
  // Lost callbacks run in phase order (layers, loaders, caches, targets) and by registration
  // within a phase; restore callbacks run in exactly the reverse order. The log thus holds 7 lost
  // entries and 6 restore entries, as the caches have no restore callback.
  Direct3D_handleDeviceReset();
  std::vector<std::string> want = {
      "broadcast 101", "stop tile loaders", "stop resource loaders", "release image caches",
      "bloom lost", "blur lost", "yuv lost", "yuv restore", "blur reset", "bloom reset",
      "start resource loaders", "start tile loaders", "broadcast 102"};
  EXPECT_EQ(calls, want);
  int w, hh;
  Screen_getSize(&w, &hh);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(hh, 100);
  IDirect3DSurface9* bb = Render_getBackBuffer();
  D3DSURFACE_DESC d;
  bb->GetDesc(&d);
  EXPECT_EQ(d.Width, 200u);
  // Render_getBackBuffer hands out a reference that the caller must give back.
  bb->Release();
  Direct3D_release();
}

struct Pace {
  // The clock stands still at 1000, so the expected tick is either 1000 or 1066. Starting tick at
  // 0 shows that the first row really sets it.
  static inline uint32_t now = 1000, tick = 0;
  static inline bool foreground = false, autoMode = false, skipping = false, high = false, scene = false;
};

TEST(Direct3DPacing, SlowsDownInBackgroundAndWhileSkipping) {
  ASSERT_TRUE(Direct3D_init(nullptr));
  Direct3DHooks h{};
  h.adjustedTime = [](void*) { return Pace::now; };
  h.setTick = [](void*, uint32_t t) { Pace::tick = t; };
  h.otherAppForeground = [](void*) { return Pace::foreground; };
  h.autoMode = [](void*) { return Pace::autoMode; };
  h.skipSpeedHigh = [](void*) { return Pace::high; };
  h.sceneSkipActive = [](void*) { return Pace::scene; };
  Direct3D_setHooks(&h);
  TweenerHooks t{};
  // Skipping is reported through the tweener's hooks, not the device's, so both sets must be
  // installed.
  t.isSkipping = [](void*) { return Pace::skipping; };
  Tweener_setHooks(&t);
  struct Case {
    bool fg, autoMode, skip, high, scene;
    uint32_t delay;
  } cases[] = {{false, false, false, false, false, 0}, {true, false, false, false, false, 66},
               {true, true, false, false, false, 0},   {false, false, true, false, false, 0},
               {false, false, true, true, false, 66},  {false, false, true, false, true, 66},
               {false, false, false, true, true, 0}};
  // Another application in front costs 66 unless auto mode is on. Skipping costs 66 only together
  // with high speed or an active scene skip; the last row shows that those two flags do nothing
  // without skipping.
  for (const Case& c : cases) {
    Pace::foreground = c.fg;
    Pace::autoMode = c.autoMode;
    Pace::skipping = c.skip;
    Pace::high = c.high;
    Pace::scene = c.scene;
    int frames = Render_frameCount();
    Direct3D_presentAndPace();
    EXPECT_EQ(Pace::tick, Pace::now + c.delay);
    // A delayed present still counts as one frame.
    EXPECT_EQ(Render_frameCount(), frames + 1);
  }
  // Both hook sets are taken out again so that later tests do not run with the Pace values.
  Tweener_setHooks(nullptr);
  Direct3D_setHooks(nullptr);
  Direct3D_release();
}

TEST_F(RenderTest, PresentKeepsFrameOrHandsItToTheTarget) {
  Render_setClearColor(0xFF123456);
  Render_clear();
  Direct3D_endScene();
  Direct3D_present();
  std::vector<uint32_t> px;
  uint32_t w, h;
  ASSERT_TRUE(Direct3D_device()->GetLastPresentedFrame(&px, &w, &h));
  EXPECT_EQ(w, static_cast<uint32_t>(w_));
  // Row 5, column 7 in a buffer of w pixels per row; the mask drops the alpha byte.
  EXPECT_EQ(px[5 * w + 7] & 0xFFFFFF, 0x123456u);
  // Static because the callback below cannot capture a local.
  static uint32_t seen = 0;
  GfxPresentTarget t;
  t.present = [](void*, const uint32_t* p, uint32_t, uint32_t, int32_t) {
    seen = p[0] & 0xFFFFFF;
    return true;
  };
  Direct3D_setPresentTarget(&t);
  // Nothing is drawn since the first present, so the target must receive that same colour.
  Direct3D_present();
  EXPECT_EQ(seen, 0x123456u);
  // Unset before t goes out of scope.
  Direct3D_setPresentTarget(nullptr);
}

}  // namespace
