// The Direct3D device module. Sections: settings; life cycle; frame and pacing; reset;
// capabilities and formats.
#include "render/direct3d.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "anim/tweener.h"
#include "base/hooks.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "platform/wake.h"
#include "platform/text.h"
#include "render/back_buffer_patch.h"

namespace {

// One registered pair of callbacks. Removal compares lost, restore and user but not phase, so the
// same three values registered under two phases go out together.
struct ResetListener {
  int phase;
  Direct3DResetFn lost;
  Direct3DResetFn restore;
  void* user;
};

struct Direct3DState {
  // Recursive because locked functions call others that lock again: Direct3D_init holds it while
  // Direct3D_release takes it, and Render_clearColor may be asked while a caller here already has
  // it. A plain mutex would deadlock there.
  RecursiveLock lock;
  Direct3DSettings settings;
  Direct3DHooks hooks{};
  std::vector<ResetListener> listeners;  // by phase, then registration
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  // Outlives the device: Direct3D_release leaves it filled, and Direct3D_resetDevice passes it to
  // Reset, so whatever is written here takes effect at the next reset.
  D3DPRESENT_PARAMETERS presentParams = {};
  D3DCAPS9 caps = {};
  HWND window = nullptr;
  uint32_t clearColour = 0xFFFFFFFF;
  std::atomic<int> frameCount{0};
  // Starts at 1 so that the first frame counts as changed although nobody has called
  // Render_invalidate yet.
  std::atomic<uint32_t> changes{1};  // picture changes since the last present
  std::atomic<uint32_t> layerChanges{0};  // changes of layers whose part of the frame is found
  std::atomic<uint32_t> invalidations{0};  // Render_invalidate calls, never reset
  // Compared for inequality only, so a counter that wraps around does no harm.
  uint32_t presentedDraws = 0;     // the device's back-buffer draws at the last present
  uint32_t presentedAccesses = 0;  // and its locks and copies
  uint32_t frameTick = 0;
  GfxPresentTarget presentTarget;
  bool hasPresentTarget = false;
};

// The module's one process-wide instance.
Direct3DState& state() {
  // Built on the first call, which C++ makes thread-safe, so other static initialisers may call
  // into this module before main.
  static Direct3DState s;
  return s;
}

}  // namespace

void Direct3D_setHooks(const Direct3DHooks* hooks) {
  LockGuard g(state().lock);
  state().hooks = hooks ? *hooks : Direct3DHooks{};
}

Direct3DHooks Direct3D_getHooks() {
  LockGuard g(state().lock);
  return state().hooks;
}

// Asked several times a frame: the slot and its user are read under the lock, not the whole table.
bool Direct3D_sceneSkipActive() {
  bool (*slot)(void*);
  void* user;
  {
    LockGuard g(state().lock);
    slot = state().hooks.sceneSkipActive;
    user = state().hooks.user;
  }
  // The slot runs after the lock is let go, so a hook that takes locks of its own cannot deadlock
  // against this one. An empty slot answers false.
  return slot && slot(user);
}

void Direct3D_addResetListener(int phase, Direct3DResetFn lost, Direct3DResetFn restore, void* user) {
  LockGuard g(state().lock);
  std::vector<ResetListener>& list = state().listeners;
  // upper_bound finds the place after the last entry of the same phase, which keeps registration
  // order within a phase. With phases 0, 10, 10, 20, a new 10 goes in at index 3, before the 20.
  auto at = std::upper_bound(list.begin(), list.end(), phase,
                             [](int p, const ResetListener& l) { return p < l.phase; });
  list.insert(at, ResetListener{phase, lost, restore, user});
}

void Direct3D_removeResetListener(Direct3DResetFn lost, Direct3DResetFn restore, void* user) {
  LockGuard g(state().lock);
  std::vector<ResetListener>& list = state().listeners;
  // Removes each entry that matches, so a listener registered twice is gone after one call. No
  // match leaves the list as it was.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const ResetListener& l) {
                              return l.lost == lost && l.restore == restore && l.user == user;
                            }),
             list.end());
}

// The device goes first, so that clearing the present target afterwards has no device to tell. The
// change counter returns to 1, its starting value, so the next test's first frame is again due for
// drawing.
void Direct3D_resetForTests() {
  Direct3D_release();
  Direct3D_setPresentTarget(nullptr);
  LockGuard g(state().lock);
  state().hooks = Direct3DHooks{};
  state().listeners.clear();
  state().changes.store(1);
  state().layerChanges.store(0);
  state().settings = Direct3DSettings{};
  state().clearColour = 0xFFFFFFFF;
}

int Direct3D_resetListenerCount() {
  LockGuard g(state().lock);
  return static_cast<int>(state().listeners.size());
}

// ---- settings --------------------------------------------------------------------------------

int Direct3D_aspectIndex(const char16_t* name) {
  static const char16_t* const names[] = {u"16:9", u"16:9.375", u"16:10", u"4:3", u"5:4"};
  if (!name) return 1;
  for (int i = 0; i < 5; i++) {
    const char16_t* a = name;
    const char16_t* b = names[i];
    // Both strings must end together for a match, so a prefix does not count: "16:9.375" runs past
    // the end of "16:9" and goes on to match at index 1. "16:10" differs from the first two names
    // at its fourth character and gives 2. Null or an unknown name also gives 1.
    while (*a && *b && (*a == *b || ((*a | 0x20) == (*b | 0x20) && *b >= u'a'))) {
      a++;
      b++;
    }
    if (!*a && !*b) return i;
  }
  return 1;
}

void Direct3D_loadConfig(const Direct3DConfigSource* src) {
  // A null source becomes one with empty slots, so the Hook_callOr lines below need no second path
  // and yield their defaults.
  Direct3DConfigSource none;
  const Direct3DConfigSource& s = src ? *src : none;
  auto engineInt = [&](const char16_t* sec, const char16_t* key, int def) {
    return Hook_callOr(s, def, &Direct3DConfigSource::engineInt, sec, key, def);
  };
  auto cfgInt = [&](const char16_t* sec, const char16_t* key, int def) {
    return Hook_callOr(s, def, &Direct3DConfigSource::cfgInt, sec, key, def);
  };
  auto cfgBool = [&](const char16_t* sec, const char16_t* key, bool def) {
    return Hook_callOr(s, def, &Direct3DConfigSource::cfgBool, sec, key, def);
  };
  Direct3DSettings st;
  st.screenWidth = engineInt(u"SYSTEM", u"ScreenWidth", 1024);
  st.screenHeight = engineInt(u"SYSTEM", u"ScreenHeight", 600);
  st.gdiCursor = cfgBool(u"SYSTEM", u"GDICursor", true);
  st.backBufferWidth = cfgInt(u"DIRECT3D", u"BackBufferWidth", 1280);
  // Multiplied before dividing, so only the final result is rounded down: 1280 gives 720, and 1366
  // gives 12294 / 16 = 768. The height is derived here and has no key of its own.
  st.backBufferHeight = st.backBufferWidth * 9 / 16;
  std::u16string aspect = Hook_callOr(s, u"16:9", &Direct3DConfigSource::cfgString, u"DIRECT3D",
                                      u"AspectRatio", u"16:9");
  if (aspect.size() > 64) aspect.resize(64);
  st.aspectMode = Direct3D_aspectIndex(aspect.c_str());
  DebugLog(u"BackbufferSize: %d x %d\r\n", st.backBufferWidth, st.backBufferHeight);
  st.managed = cfgBool(u"DIRECT3D", u"Managed", true);
  st.hicolor = cfgBool(u"DIRECT3D", u"Hicolor", false);
  st.pow2 = cfgBool(u"DIRECT3D", u"Pow2", true);
  st.changeResolution = cfgBool(u"DIRECT3D", u"ChangeResolution", false);
  st.fixedAspectRatio = cfgBool(u"DIRECT3D", u"FixedAspectRatio", true);
  // The engine's value serves both as the default and as the floor for the user's value: with 2
  // from the engine, a user value of 1 still gives 2, while 3 gives 3.
  int lodMax = engineInt(u"VARNECFG", u"TextureLODMax", 0);
  int lod = cfgInt(u"DIRECT3D", u"TextureLOD", lodMax);
  st.textureLOD = lod > lodMax ? lod : lodMax;
  // The lock is taken only now, after the readers have run, so they may call back into this module
  // from any thread. The settings are swapped in whole, which discards values set earlier through
  // Direct3D_setSettings.
  LockGuard g(state().lock);
  state().settings = st;
}

Direct3DSettings Direct3D_settings() {
  LockGuard g(state().lock);
  return state().settings;
}

void Direct3D_setSettings(const Direct3DSettings& settings) {
  LockGuard g(state().lock);
  state().settings = settings;
}

void Screen_getLogicalSize(int* width, int* height) {
  LockGuard g(state().lock);
  if (width) *width = state().settings.screenWidth;
  if (height) *height = state().settings.screenHeight;
}

void Screen_getBackBufferSize(int* width, int* height) {
  LockGuard g(state().lock);
  if (width) *width = state().settings.backBufferWidth;
  if (height) *height = state().settings.backBufferHeight;
}

// With a device the answer is the present parameters' size, which a reset may have changed;
// without one it is the configured size. Either pointer may be null.
void Screen_getSize(int* width, int* height) {
  LockGuard g(state().lock);
  Direct3DState& s = state();
  if (s.device) {
    if (width) *width = static_cast<int>(s.presentParams.BackBufferWidth);
    if (height) *height = static_cast<int>(s.presentParams.BackBufferHeight);
  } else {
    if (width) *width = s.settings.backBufferWidth;
    if (height) *height = s.settings.backBufferHeight;
  }
}

// Reads the present parameters without asking for a device: 0 before the first creation, and the
// last size after a release. Screen_getSize is the one that falls back to the settings.
int Screen_getWidth() {
  LockGuard g(state().lock);
  return static_cast<int>(state().presentParams.BackBufferWidth);
}

int Screen_getLogicalWidth() {
  int width = 0;
  Screen_getLogicalSize(&width, nullptr);
  return width;
}

int Screen_getHeight() {
  LockGuard g(state().lock);
  return static_cast<int>(state().presentParams.BackBufferHeight);
}

D3DFORMAT Render_backBufferFormat() {
  LockGuard g(state().lock);
  return state().presentParams.BackBufferFormat;
}

// ---- life cycle ------------------------------------------------------------------------------

IDirect3D9* Direct3D_create() {
  Direct3DState& s = state();
  // With the capabilities cleared, the queries that test their bits answer as if the device could
  // do nothing special until Direct3D_readCaps fills them again.
  std::memset(&s.caps, 0, sizeof s.caps);
  return Direct3DCreate9(D3D_SDK_VERSION);
}

IDirect3DDevice9* Direct3D_createDevice(IDirect3D9* d3d, HWND window, int width, int height) {
  Direct3DState& s = state();
  if (!d3d) return nullptr;
  s.window = window;
  D3DDISPLAYMODE mode;
  if (Gfx_Failed(d3d->GetAdapterDisplayMode(0, &mode))) return nullptr;
  // The device cannot draw into a 24-bit desktop; ours never reports one.
  if (mode.Format == D3DFMT_R8G8B8) return nullptr;
  D3DPRESENT_PARAMETERS& p = s.presentParams;
  std::memset(&p, 0, sizeof p);
  p.BackBufferWidth = static_cast<uint32_t>(width);
  p.BackBufferHeight = static_cast<uint32_t>(height);
  // A windowed back buffer takes the desktop's own format, so presenting needs no colour
  // conversion.
  p.BackBufferFormat = mode.Format;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = 1;
  p.EnableAutoDepthStencil = 0;
  // A lockable back buffer lets the CPU read and write its pixels directly.
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_VIDEO;
  // Present waits for the monitor's refresh, which is what holds the frame rate; pace() adds no
  // delay after an ordinary present.
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  static const struct {
    D3DDEVTYPE type;
    uint32_t vp;
  } tries[8] = {
      {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
      {D3DDEVTYPE_SW, D3DCREATE_MIXED_VERTEXPROCESSING},
      {D3DDEVTYPE_SW, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {D3DDEVTYPE_SW, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {D3DDEVTYPE_REF, D3DCREATE_MIXED_VERTEXPROCESSING},
      {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
  };
  // The first combination that works wins: hardware rasterising is tried before software and the
  // reference device last. The multithreaded flag goes into each try, since calls may reach the
  // device from more than one thread.
  for (const auto& t : tries) {
    IDirect3DDevice9* dev = nullptr;
    if (!Gfx_Failed(d3d->CreateDevice(0, t.type, window, D3DCREATE_MULTITHREADED | t.vp, &p, &dev)))
      return dev;
  }
  return nullptr;
}

void Direct3D_readCaps() {
  Direct3DState& s = state();
  if (s.device) s.device->GetDeviceCaps(&s.caps);
}

// Runs in a fixed order: the Direct3D object, the device, the present target, then the
// capabilities, each needing the one before. The back-buffer size comes from the settings, so the
// configuration has to be loaded first. On failure nothing created here is kept.
bool Direct3D_init(HWND window) {
  LockGuard g(state().lock);
  Direct3DState& s = state();
  DebugLog(u"Direct3D: init\r\n");
  s.d3d = Direct3D_create();
  if (!s.d3d) return false;
  // The driver is this program's own software device: log its name and version.
  D3DADAPTER_IDENTIFIER9 id;
  if (!Gfx_Failed(s.d3d->GetAdapterIdentifier(0, 0, &id))) {
    std::u16string name = Text_FromUtf8(id.Description);
    // The version packs four 16-bit parts, the highest first: 0x0001000200030004 is logged as
    // 1.2.3.4.
    uint64_t v = id.DriverVersion;
    DebugLog(u"Direct3D Driver: %s (ver:%d.%d.%d.%d) [%s]\r\n", name.c_str(),
             static_cast<int>(v >> 48), static_cast<int>((v >> 32) & 0xFFFF),
             static_cast<int>((v >> 16) & 0xFFFF), static_cast<int>(v & 0xFFFF), u"");
  }
  IDirect3DDevice9* dev =
      Direct3D_createDevice(s.d3d, window, s.settings.backBufferWidth, s.settings.backBufferHeight);
  if (!dev) {
    Direct3D_release();
    return false;
  }
  s.device = dev;
  // A target set before the device existed is handed over now. The pointer goes to the module's
  // own copy, which lives as long as the process.
  if (s.hasPresentTarget) dev->SetPresentTarget(&s.presentTarget);
  Direct3D_readCaps();
  return true;
}

IDirect3D9* Direct3D_get() { return state().d3d; }
IDirect3DDevice9* Direct3D_device() { return state().device; }
HWND Direct3D_deviceWindow() { return state().window; }
D3DPRESENT_PARAMETERS* Direct3D_presentParams() { return &state().presentParams; }

// Both pointers must be valid when a device exists, unlike those of Screen_getSize. Without a
// device they are left untouched.
bool Direct3D_backBufferSize(int* width, int* height) {
  Direct3DState& s = state();
  if (!s.device) return false;
  *width = static_cast<int>(s.presentParams.BackBufferWidth);
  *height = static_cast<int>(s.presentParams.BackBufferHeight);
  return true;
}

// Changes the parameters only; the live back buffer keeps its size until Direct3D_resetDevice
// runs. The size queries that read the parameters report the new values at once, so call this
// right before a reset.
void Direct3D_setBackBufferSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  D3DPRESENT_PARAMETERS& p = state().presentParams;
  p.BackBufferWidth = static_cast<uint32_t>(width);
  p.BackBufferHeight = static_cast<uint32_t>(height);
}
const D3DCAPS9& Direct3D_caps() { return state().caps; }

// May be called repeatedly, since each pointer is cleared after its release. The device goes
// before the Direct3D object that made it. Hooks, listeners, settings and the present target stay
// for a later Direct3D_init.
void Direct3D_release() {
  LockGuard g(state().lock);
  Direct3DState& s = state();
  if (s.device) {
    s.device->Release();
    s.device = nullptr;
  }
  if (s.d3d) {
    s.d3d->Release();
    s.d3d = nullptr;
  }
}

void Direct3D_setPresentTarget(const GfxPresentTarget* target) {
  LockGuard g(state().lock);
  Direct3DState& s = state();
  s.hasPresentTarget = target != nullptr;
  // Kept by value so that a device created later gets the same target; the caller's struct need
  // not outlive the call for that.
  s.presentTarget = target ? *target : GfxPresentTarget();
  if (s.device) s.device->SetPresentTarget(target);
}

// ---- frame and pacing ------------------------------------------------------------------------

bool Direct3D_beginScene() {
  Direct3DState& s = state();
  IDirect3DDevice9* d = s.device;
  if (!s.d3d || !d) {
    DebugLog(u"BeginScene Error\n");
    return false;
  }
  // The device state is asked before drawing. While the device is lost there is nothing to do but
  // skip the frame; once it can be reset, the branch below does so.
  GfxResult r = d->TestCooperativeLevel();
  if (r == D3DERR_DEVICELOST || r == D3DERR_DRIVERINTERNALERROR) {
    DebugLog(u"BeginScene Error\n");
    return false;
  }
  if (r == D3DERR_DEVICENOTRESET) {
    // Even after a successful reset this frame is given up: the caller gets false and the next
    // call starts clean. The half-second sleep keeps a failing reset from being retried in a tight
    // loop. Direct3D_handleDeviceReset marks the picture changed, so a new frame follows.
    Direct3D_handleDeviceReset();
    Thread_Sleep(500);
    DebugLog(u"BeginScene Error\n");
    return false;
  }
  if (Gfx_Failed(d->BeginScene())) {
    DebugLog(u"BeginScene Error\n");
    return false;
  }
  // With GREATEREQUAL and a reference of 1, pixels whose alpha is 0 are dropped before blending
  // and the rest pass.
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_ALPHAREF, 1);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_LIGHTING, 0);
  // No depth test or write: what is drawn later lies on top, so drawing order alone decides the
  // layering.
  d->SetRenderState(D3DRS_ZENABLE, 0);
  d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  // No culling, so a quad mirrored by a negative scale, whose corners then run the other way
  // round, still shows.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_DITHERENABLE, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // Stage 0 multiplies texture and vertex colour, alpha included, so a white opaque vertex colour
  // leaves the image unchanged.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  for (uint32_t i = 0; i < 2; i++) {
    // Clamping keeps linear filtering at an image's edge from mixing in texels of the opposite
    // edge.
    d->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  d->SetTransform(D3DTS_WORLD, &id);
  return true;
}

void Direct3D_endScene() {
  // A missing device is logged like a failed call and otherwise ignored.
  IDirect3DDevice9* d = state().device;
  if (!d || Gfx_Failed(d->EndScene())) DebugLog(u"EndScene Error\n");
}

void Render_countFrame() { state().frameCount++; }
int Render_frameCount() { return state().frameCount.load(); }

namespace {

// Presents the back buffer (or its dirty region) and clears the change tracking.
void presentRegion(const GfxDirtyRegion* region) {
  Direct3DState& s = state();
  if (IDirect3DDevice9* d = s.device) {
    // The counters are cleared before Present, not after: a change another thread makes while
    // Present waits for the refresh then stays counted and gets its own frame. Cleared afterwards,
    // it would be lost.
    s.changes.store(0);
    s.layerChanges.store(0);
    d->Present(nullptr, nullptr, nullptr, region);
    // Noted once the frame is out, so that Render_wholeFrameChanged sees only back-buffer work
    // done since. The frame is counted below even without a device.
    s.presentedDraws = d->backBufferDraws();
    s.presentedAccesses = d->backBufferAccesses();
  }
  Render_countFrame();
}

// The next frame is due now (the present waited for the refresh), 66 ms on while the game is
// in the background or skips slowly; `unsent` (nothing went to the window, so nothing waited):
// a refresh on.
void pace(bool unsent = false) {
  Direct3DHooks h;
  {
    // The table is copied under the lock and its slots are called outside it, so a hook may call
    // back into this module.
    LockGuard g(state().lock);
    h = state().hooks;
  }
  uint32_t tick = Hook_callOr(h, Timer_GetTime(), &Direct3DHooks::adjustedTime);
  // Auto mode cancels the background slowdown: behind another program it keeps full speed.
  bool background = Hook_call(h, &Direct3DHooks::otherAppForeground) && !Hook_call(h, &Direct3DHooks::autoMode);
  bool slowSkip = Tweener_isSkipping() &&
                  (Hook_call(h, &Direct3DHooks::skipSpeedHigh) || Hook_call(h, &Direct3DHooks::sceneSkipActive));
  // The slow case wins over the unsent one and the two do not add up. From tick 1000 the next
  // frame is due at 1066 when slow, at 1016 when merely unsent, and at 1000 after an ordinary
  // present.
  if (background || slowSkip)
    tick += 66;
  else if (unsent)
    tick += 16;
  state().frameTick = tick;
  Hook_call(h, &Direct3DHooks::setTick, tick);
}

}  // namespace

void Direct3D_present() { presentRegion(nullptr); }

void Direct3D_presentAndPace() {
  presentRegion(nullptr);
  pace();
}

void Direct3D_presentRectsAndPace(const GfxRect* rects, uint32_t count) {
  // presentedDraws and presentedAccesses are deliberately not renewed on this path: nothing was
  // sent, so back-buffer work since the last real present still makes Render_wholeFrameChanged
  // answer true.
  if (!rects || count == 0) {
    // Nothing changed on screen: the changes are taken, the frame counts, nothing is sent.
    state().changes.store(0);
    state().layerChanges.store(0);
    Render_countFrame();
    pace(true);
    return;
  }
  GfxDirtyRegion region;
  region.count = count;
  // The region only points at the caller's array, which has to stay valid until the present
  // returns.
  region.rects = rects;
  presentRegion(&region);
  pace();
}

// A change made while the main thread sleeps (by another thread) wakes it to draw.
void Render_invalidate() {
  // Counted before the signal, so the main thread finds the change when it wakes. Signalled first,
  // it could look, see nothing to draw and sleep again.
  state().invalidations.fetch_add(1);
  state().changes.fetch_add(1);
  MainWake_signal();
}
// Leaves `changes` and `invalidations` alone, so the frame is due but Render_wholeFrameChanged
// does not become true through this call.
void Render_invalidateLayers() {
  state().layerChanges.fetch_add(1);
  MainWake_signal();
}
bool Render_needsDraw() { return state().changes.load() != 0 || state().layerChanges.load() != 0; }
uint32_t Render_changeCount() { return state().changes.load(); }
uint32_t Render_invalidateCount() { return state().invalidations.load(); }

bool Render_wholeFrameChanged() {
  Direct3DState& s = state();
  if (s.changes.load() != 0) return true;
  IDirect3DDevice9* d = s.device;
  // Without a device the answer is true, the cautious one: there is no last frame to build a
  // partial one on.
  return !d || d->backBufferDraws() != s.presentedDraws || d->backBufferAccesses() != s.presentedAccesses;
}

void Render_clearTarget(uint32_t colour) {
  IDirect3DDevice9* d = state().device;
  // Only the colour target is cleared; the depth and stencil arguments have no effect without
  // their flags.
  if (d) d->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
}

void Render_clear() { Render_clearTarget(Render_clearColor()); }

void Render_setClearColor(uint32_t colour) {
  LockGuard g(state().lock);
  // Setting the same colour again causes no redraw. The signal precedes the store, but a woken
  // thread asking Render_clearColor waits for this lock and so reads the new colour.
  if (state().clearColour != colour) Render_invalidate();
  state().clearColour = colour;
}

uint32_t Render_clearColor() {
  LockGuard g(state().lock);
  return state().clearColour;
}

// GetBackBuffer adds a reference, so each non-null result needs one Release. Null without a
// device.
IDirect3DSurface9* Render_getBackBuffer() {
  IDirect3DDevice9* d = state().device;
  IDirect3DSurface9* s = nullptr;
  if (d) d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
  return s;
}

namespace {

// A plain tally that orders no other memory, hence the relaxed access.
std::atomic<uint32_t> g_patchesPut{0};

// The back buffer's storage and its row bytes per pixel, when `rect` lies inside it.
GfxSurfaceData* patchStorage(GfxSurface* back, const GfxRect& rect, size_t* pixelBytes) {
  if (!back) return nullptr;
  GfxSurfaceData& data = back->data();
  // The signs and order are checked first: with left and top at least 0 and right and bottom
  // larger, the casts to unsigned below cannot turn a negative number into a huge one. Empty
  // rectangles are refused too.
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
      static_cast<uint32_t>(rect.right) > data.width || static_cast<uint32_t>(rect.bottom) > data.height)
    return nullptr;
  *pixelBytes = static_cast<size_t>(Gfx_BytesPerPixel(data.format));
  return &data;
}

}  // namespace

bool Render_takeBackBufferPatch(const GfxRect& rect, RenderBackBufferPatch* out) {
  // Surface 0 marks an empty patch, which Render_backBufferPatchFits rejects, so a failed take
  // leaves nothing that could be put back.
  out->surface = 0;
  out->bytes.clear();
  IDirect3DSurface9* back = Render_getBackBuffer();
  size_t pixelBytes = 0;
  GfxSurfaceData* data = patchStorage(back, rect, &pixelBytes);
  if (data) {
    // Rows are packed without the surface's padding. For (10,20)-(14,22) at 4 bytes a pixel a row
    // is 16 bytes, the patch 32, and each copy starts 40 bytes into its surface row.
    const size_t row = static_cast<size_t>(rect.right - rect.left) * pixelBytes;
    out->bytes.resize(row * static_cast<size_t>(rect.bottom - rect.top));
    uint8_t* to = out->bytes.data();
    for (int y = rect.top; y < rect.bottom; ++y, to += row)
      std::memcpy(to, data->row(static_cast<uint32_t>(y)) + static_cast<size_t>(rect.left) * pixelBytes, row);
    out->rect = rect;
    out->surface = back->serial();
  }
  // Released only after the copying, because `data` points into the surface.
  if (back) back->Release();
  return data != nullptr;
}

bool Render_backBufferPatchFits(const RenderBackBufferPatch& patch) {
  if (patch.surface == 0) return false;
  IDirect3DSurface9* back = Render_getBackBuffer();
  size_t pixelBytes = 0;
  // The order matters: patchStorage sets pixelBytes, which the size comparison then uses. The
  // serial ties the patch to the very surface it came from, and the byte count catches a different
  // pixel size: a patch taken at 2 bytes a pixel does not fit at 4.
  bool fits = back && back->serial() == patch.surface && patchStorage(back, patch.rect, &pixelBytes) &&
              patch.bytes.size() == static_cast<size_t>(patch.rect.right - patch.rect.left) * pixelBytes *
                                        static_cast<size_t>(patch.rect.bottom - patch.rect.top);
  if (back) back->Release();
  return fits;
}

bool Render_putBackBufferPatch(const RenderBackBufferPatch& patch) {
  if (!Render_backBufferPatchFits(patch)) return false;
  IDirect3DSurface9* back = Render_getBackBuffer();
  size_t pixelBytes = 0;
  // The check above has shown that there is a back buffer and that the rectangle lies inside it,
  // so the storage is used without testing again.
  GfxSurfaceData* data = patchStorage(back, patch.rect, &pixelBytes);
  const GfxRect& rect = patch.rect;
  const size_t row = static_cast<size_t>(rect.right - rect.left) * pixelBytes;
  const uint8_t* from = patch.bytes.data();
  for (int y = rect.top; y < rect.bottom; ++y, from += row)
    std::memcpy(data->row(static_cast<uint32_t>(y)) + static_cast<size_t>(rect.left) * pixelBytes, from, row);
  back->Release();
  g_patchesPut.fetch_add(1, std::memory_order_relaxed);
  return true;
}

uint32_t Render_backBufferPatchesPut() { return g_patchesPut.load(std::memory_order_relaxed); }

// ---- reset -----------------------------------------------------------------------------------

bool Direct3D_resetDevice() {
  Direct3DState& s = state();
  if (!s.device) return false;
  GfxResult r = s.device->Reset(&s.presentParams);
  // D3DERR_INVALIDCALL is counted as done, so Direct3D_handleDeviceReset goes on to the restore
  // callbacks after it.
  return !Gfx_Failed(r) || r == D3DERR_INVALIDCALL;
}

void Direct3D_handleDeviceReset() {
  std::vector<ResetListener> listeners;
  {
    LockGuard g(state().lock);
    // A copy is walked, so callbacks may add or remove listeners without breaking the loops. Such
    // changes count from the next reset on; this one calls the same list both ways.
    listeners = state().listeners;
  }
  if (IDirect3DDevice9* d = state().device) {
    // The device holds a reference to each bound texture. Unbinding them first lets the listeners'
    // own releases really free the textures.
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
  }
  for (const ResetListener& l : listeners)
    if (l.lost) l.lost(l.user);
  // After a failed reset the restore callbacks do not run, and the next attempt calls the lost
  // ones again. A lost callback must therefore bear being called several times before one restore.
  if (!Direct3D_resetDevice()) return;
  // The reset discards the back buffer's contents, so the whole picture has to be drawn anew.
  Render_invalidate();
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    if (it->restore) it->restore(it->user);
}

// ---- capabilities and formats ------------------------------------------------------------------

bool Direct3D_checkTextureFormat(D3DFORMAT format) {
  Direct3DState& s = state();
  if (!s.d3d || !s.device) return false;
  D3DDEVICE_CREATION_PARAMETERS cp;
  // The question goes to the adapter and device type the device was really created with, since
  // Direct3D_createDevice may have fallen back to a software type.
  s.device->GetCreationParameters(&cp);
  D3DDISPLAYMODE mode;
  if (Gfx_Failed(s.d3d->GetAdapterDisplayMode(cp.AdapterOrdinal, &mode))) return false;
  return !Gfx_Failed(
      s.d3d->CheckDeviceFormat(cp.AdapterOrdinal, cp.DeviceType, mode.Format, 0, D3DRTYPE_TEXTURE, format));
}

bool Render_use32BitTextures() {
  // The hicolor setting alone is enough to force 16-bit textures; the device is asked only when it
  // is off.
  return !Direct3D_settings().hicolor && Direct3D_checkTextureFormat(D3DFMT_A8R8G8B8);
}

// Without 32-bit textures, 8 and 24 bits become R5G6B5, which has no alpha, and 32 bits become
// A4R4G4B4, which trades colour depth to keep it. Other values are taken as a D3DFORMAT already
// and come back unchanged.
D3DFORMAT Direct3D_textureFormat(int bits) {
  if (bits == 8 || bits == 24) return Render_use32BitTextures() ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5;
  if (bits == 32) return Render_use32BitTextures() ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
  return static_cast<D3DFORMAT>(bits);
}

bool Render_useManagedPool() { return Direct3D_settings().managed; }
bool Render_requireSquare() { return (state().caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0; }
bool Render_requirePow2() {
  return Direct3D_settings().pow2 || (state().caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
}
// Not the opposite of Render_requirePow2. With the setting off, a device reporting both capability
// bits makes both true, meaning other sizes work under Direct3D's conditions; a device reporting
// neither makes both false.
bool Render_allowNonPow2() {
  return !Direct3D_settings().pow2 &&
         (state().caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
}
bool Render_canStretchFromTextures() {
  return (state().caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) != 0;
}
