/*
 * Implements the program's service table by forwarding each call to the engine module that does
 * the work, and adds the small adapters through which those modules call back. Start-up runs from
 * VarneSystem_init, which makes the script context, through VarneSystem_startup, which brings up
 * hooks, device, layer tree and tweener, to Scenario_load and VarneSystem_runMain; after that the
 * per-frame calls step the script and draw. The script methods share main_ and current_, which are
 * null before VarneSystem_init and after VarneSystem_freeContexts, and they test for that. Natives
 * must be added before Scenario_load, because only a load links them.
 */
#include "shell/engine_services.h"

#include <cstring>
#include <ctime>

#include "anim/tweener.h"
#include "base/debug_log.h"
#include "base/path.h"
#include "format/ini.h"
#include "format/msg_text.h"
#include "format/translation.h"
#include "platform/audio/audio_device.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/input.h"
#include "scene/named_layer.h"
#include "scene/notification.h"
#include "scene/scene_host.h"
#include "script/processor.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/system.h"
#include "shell/windows.h"
#include "sound/direct_sound.h"
#include "stream/archive.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"

namespace {

// Relative to the working directory, so the process must run from the folder that holds data.
constexpr const char16_t* kEngineIni = u".\\data\\system\\varne.ini";
constexpr const char16_t* kDefaultTitle = u"サンプル";
// Characters without the terminator; the buffer in Setup_getTitle adds one for it.
constexpr int kTitleMax = 127;
constexpr const char16_t* kConfirmEnd = u"終了します。\nよろしいですか？";
constexpr uint32_t kClearColour = 0xFF000000;

// ---- hooks of the device, the layer tree and the tweener -----------------------------------

int EngineIniInt(const char16_t* section, const char16_t* key, int def) {
  // Same lookup as the member Setup_getIniInt, as a free function because Direct3DConfigSource
  // takes a plain function pointer.
  return Ini_getInt(section, key, def, kEngineIni);
}

void BroadcastToTree(int event) { ::FrameLayer_broadcast(nullptr, event, 0, nullptr); }
uint32_t AdjustedNow() { return Clock_adjusted(Clock_realTime()); }
bool OtherAppForeground() { return !App_isForeground(); }
// Svc() is asked on each call, so this and the two answers below follow whichever ShellServices is
// installed at that moment.
bool AutoMode() { return Svc()->VarneSystem_isAutoMode(); }
bool SkipSpeedHigh() { return Svc()->Config_getSkipSpeedHigh(); }
bool SceneSkipActive() { return Svc()->SceneSkip_isActive(); }

// Narrowing to 16 bits makes bit 15 the sign, so a state with that bit set reads as negative.
int16_t HostKeyState(uint32_t vk) { return static_cast<int16_t>(Input_getKeyState(vk)); }

// The cursor lies over the main window (the render window or its parent).
bool HostCursorOverWindow() {
  int x = 0, y = 0;
  Window_GetCursorPos(&x, &y);
  WndRect rc;
  // Without a window rectangle the cursor counts as outside.
  if (!Window_GetWindowRect(AppWnd_getMain(), &rc)) return false;
  // The right and bottom edges are exclusive: with left 100 and right 900, x = 100 is inside and x
  // = 900 is not. An empty rectangle contains no point.
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

void HostSetImeOpen(bool open) { Ime_SetOpen(ImageWnd_get(), open); }
int HostAspectMode() { return Direct3D_settings().aspectMode; }

// The layer tree's wait runs the spine's wait loop; the two conditions differ only in type.
struct WaitCondition {
  bool (*condition)(void* context);
  void* context;
};
// Unpacks the WaitCondition passed as the argument and turns its bool into the int that
// App_waitWhile expects.
int WaitTrampoline(void* argument) {
  auto* wait = static_cast<WaitCondition*>(argument);
  return wait->condition(wait->context) ? 1 : 0;
}
void HostWaitWhile(bool (*condition)(void* context), void* context) {
  // Lives on this stack frame, so the pointer is good only until App_waitWhile returns; nothing
  // may keep it longer.
  WaitCondition wait{condition, context};
  App_waitWhile(WaitTrampoline, &wait);
}

// The context is unused, which is why the hook is installed with a null one.
bool TweenSkipTest(void*) { return System_IsSkipping(); }

bool PresentToWindow(void* window, const uint32_t* pixels, uint32_t width, uint32_t height,
                     int32_t pitchBytes) {
  return Window_PresentTarget(window, pixels, width, height, pitchBytes);
}

// Must run before Direct3D_init and FrameLayer_init, so that both find their callbacks in place.
// The callbacks carry no object pointer; those that need game state reach it through Svc() or
// module functions.
void InstallHooks() {
  Direct3DHooks hooks;
  hooks.broadcast = BroadcastToTree;
  hooks.releaseImageCaches = System_releaseImageCaches;
  hooks.adjustedTime = AdjustedNow;
  hooks.setTick = Clock_setTick;
  hooks.otherAppForeground = OtherAppForeground;
  hooks.autoMode = AutoMode;
  hooks.skipping = System_IsSkipping;
  hooks.skipSpeedHigh = SkipSpeedHigh;
  hooks.sceneSkipActive = SceneSkipActive;
  Direct3D_setHooks(&hooks);

  SceneHost host;
  host.mainWindow = ImageWnd_get;
  host.getKeyState = HostKeyState;
  host.getCursorPos = Input_getCursorPos;
  host.cursorOverWindow = HostCursorOverWindow;
  host.setImeOpen = HostSetImeOpen;
  host.defWindowProc = Window_DefProc;
  host.aspectMode = HostAspectMode;
  host.logicalSize = Screen_getLogicalSize;
  host.backBufferSize = Screen_getSize;
  host.currentScreen = FrameLayer_getActiveScreen;
  host.gamePadPoll = GamePad_poll;
  host.gamePadDispatchKeys = GamePad_dispatchKeys;
  host.waitWhile = HostWaitWhile;
  SceneHost_set(&host);

  Tweener_setSkipTest(TweenSkipTest, nullptr);
}

// Undoes InstallHooks in reverse order: tweener, scene host, device.
void RemoveHooks() {
  Tweener_setSkipTest(nullptr, nullptr);
  SceneHost_set(nullptr);
  Direct3D_setHooks(nullptr);
}

// Does nothing without a processor or its memory.
void ZeroVariables(ScenarioProcessor* processor) {
  if (processor && processor->memory) ProcessorMemory_ClearAll(processor->memory);
}

}  // namespace

// Also covers a run that ended without an explicit VarneSystem_freeContexts. If that was called,
// main_ is already null here.
EngineServices::~EngineServices() { VarneSystem_freeContexts(); }

// Only stores the pair. A native added after Scenario_load stays unlinked until the next load.
void EngineServices::addNative(const std::u16string& name, NativeFn function) {
  natives_.emplace_back(name, function);
}

// Registers a stored native only if the loaded program's function table lists its name, so natives
// the program does not use are skipped. Works in the order of addNative, with a name added twice
// registered twice.
void EngineServices::linkNatives(ScenarioProcessor* processor) {
  // The system unit's own natives are not built yet; a program's calls to them run nothing
  // and give 0.
  for (const auto& [name, function] : natives_)
    if (FunctionTable_Find(processor->memory->functions, name))
      ScenarioProcessor_RegisterFunction(processor, name, CALL_CDECL, function);
}

// ---- program start and end --------------------------------------------------------------------

void EngineServices::StreamIOMan_Setup() {
  ::StreamIOMan_Setup();
  // The two cipher streams are registered once the manager has been set up.
  EncoStream_register();
  DeciStream_register();
}

// The leading :: selects the free function. Without it the name would find this member, which
// would call itself; the same holds for the other forwarders of equal name.
void EngineServices::StreamIOMan_Release() { ::StreamIOMan_Release(); }
void EngineServices::MsgText_InitLocks() { ::MsgText_InitLocks(); }
void EngineServices::MsgText_FreeLocks() { ::MsgText_FreeLocks(); }
void EngineServices::Translation_init() { ::Translation_init(); }
void EngineServices::DataArchives_closeAll() { ::DataArchives_closeAll(); }

// ---- engine ini -------------------------------------------------------------------------------

void EngineServices::Setup_getIniString(const char16_t* section, const char16_t* key,
                                        const char16_t* def, char16_t* out, int outSize) {
  Ini_getString(section, key, def, out, outSize, kEngineIni);
}

int EngineServices::Setup_getIniInt(const char16_t* section, const char16_t* key, int def) {
  return Ini_getInt(section, key, def, kEngineIni);
}

const char16_t* EngineServices::Setup_getTitle() {
  // Reads the ini once and keeps the result, default included, so later edits of the file are not
  // seen. title_ is not assigned again, which keeps the returned pointer valid for the life of
  // this object.
  if (!titleRead_) {
    titleRead_ = true;
    char16_t title[kTitleMax + 1];
    Setup_getIniString(u"SYSTEM", u"TITLE", kDefaultTitle, title, kTitleMax + 1);
    title_ = title;
  }
  return title_.c_str();
}

// ---- start-up and shut-down -------------------------------------------------------------------

void EngineServices::VarneSystem_init() {
  // Cut to 32 bits and logged as signed: a seed of 2147483648 appears as -2147483648.
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
  DebugLog(u"random seed : %d\n", static_cast<int>(seed));
  Random_Seed(seed);
  // A second call keeps the existing context and its program, but seeds the generator again and
  // makes the main context current.
  if (!main_) main_ = ScenarioProcessor_New(0);
  current_ = main_;
}

// The services in their start order, as far as they exist: the engine ini, the display
// settings, the device on the render window presenting into it, the first clear, the game
// timer, the layer tree with its host, the tweener.
void EngineServices::VarneSystem_startup() {
  out_debug(u"FreeVarne_LoadSetup : %s\n", kEngineIni);
  // The result is dropped; the call fills the title cache early.
  Setup_getTitle();
  Direct3DConfigSource config;
  config.engineInt = EngineIniInt;
  Direct3D_loadConfig(&config);
  InstallHooks();
  GfxPresentTarget target;
  // The same render window serves as the present target's context and as the device window. The
  // target is set before Direct3D_init, so the device has somewhere to present from its first
  // frame.
  target.context = ImageWnd_get();
  target.present = PresentToWindow;
  Direct3D_setPresentTarget(&target);
  // A missing device is logged and start-up goes on.
  if (!Direct3D_init(ImageWnd_get())) DebugLog(u"! Direct3D: no device\n");
  Render_setClearColor(kClearColour);
  Render_clear();
  GameTimer_init();
  FrameLayer_init();
  Tweener_startup();
}

bool EngineServices::Scenario_load(const char16_t* path) {
  out_debug(u"Scenario load\r\n");
  // A null path fails even where the program could come from the resource, which is tried first.
  if (!main_ || !path) return false;
  int loaded = ScenarioProcessor_LoadResource(main_);
  if (!loaded) {
    const char16_t* ext = Path_GetExtension(path);
    // The extension is compared without its dot, and a path with any other extension is refused
    // before the file is opened.
    if (!ext || !U16_IEquals(ext, u"dat")) return false;
    loaded = ScenarioProcessor_LoadFile(main_, path);
  }
  if (!loaded || !main_->program) return false;
  // Variables are cleared before the natives are linked and before VarneSystem_runMain jumps to
  // the program's main label.
  ZeroVariables(main_);
  linkNatives(main_);
  // The global and read data files live in the save folders, which are not set up yet.
  return true;
}

void EngineServices::VarneSystem_runMain() {
  if (current_ && current_->program) ScenarioProcessor_Jump(current_, u"main");
}

void EngineServices::ScenarioProcessor_CallLabel(const char16_t* label) {
  if (current_ && label) ::ScenarioProcessor_CallLabel(current_, label);
}

uint8_t* EngineServices::Setup_findVar(const char16_t* name, uint32_t* size) {
  *size = 0;
  // The size is already 0 here, so each early return leaves the caller with null and 0. The size
  // pointer itself must not be null.
  if (!current_ || !current_->memory || !name) return nullptr;
  Symbol* symbol = nullptr;
  uint8_t* bytes = ProcessorMemory_Find(current_->memory, name, &symbol);
  if (!bytes || !symbol) return nullptr;
  // A type without a positive size yields a valid pointer with size 0, so callers must check the
  // size before touching the bytes.
  int32_t bytesOf = TypeChain_Size(symbol->type);
  *size = bytesOf > 0 ? static_cast<uint32_t>(bytesOf) : 0;
  return bytes;
}

void EngineServices::VarneSystem_freeContexts() {
  // Contexts pushed later hang below the main context through their parent links; only the
  // main context exists here.
  ScenarioProcessor_Free(main_);
  // With both pointers null, later script calls such as VarneSystem_stepScript do nothing, and
  // VarneSystem_init can make a new context.
  main_ = nullptr;
  current_ = nullptr;
}

// The services in their stop order, as far as they exist.
void EngineServices::VarneSystem_shutdown() {
  // The layer tree goes first, while the host and tweener hooks it may call are still installed.
  FrameLayer_shutdown();
  NotificationCenter_destroy();
  ::DirectSound_Release();
  Tweener_cleanup();
  // Last, after every module stopped above. The device is released separately, by
  // Direct3D_release.
  RemoveHooks();
}

void EngineServices::Direct3D_release() {
  ::Direct3D_release();
  // Cleared after the release, so the target outlasts the device that presents into it.
  Direct3D_setPresentTarget(nullptr);
}

// ---- main loop and frame step -----------------------------------------------------------------

void EngineServices::FrameLayer_popAllModals() { ::FrameLayer_popAllModals(); }

void EngineServices::VarneSystem_stepScript() {
  if (current_) ScenarioProcessor_Update(current_);
}

void EngineServices::FrameLayer_tickTimers() { ::FrameLayer_tickTimers(); }
void EngineServices::Tweener_tick() { ::Tweener_tick(); }
void EngineServices::FrameLayer_frameUpdate() { ::FrameLayer_frameUpdate(); }

// The render list and its cameras are not built yet: a frame is the cleared back buffer.
void EngineServices::FrameLayer_renderFrame() {
  // Direct3D_endScene may only follow a successful begin, so a refused scene skips the whole
  // frame.
  if (!Direct3D_beginScene()) return;
  Render_clear();
  Direct3D_endScene();
}

void EngineServices::Direct3D_present() { ::Direct3D_present(); }

bool EngineServices::FrameLayer_hasTimer(FrameLayer* layer, int id) {
  // Only an answer of exactly 1 counts as true.
  return ::FrameLayer_hasTimer(layer, id) == 1;
}

// ---- script contexts --------------------------------------------------------------------------

void EngineServices::System_Await() {
  if (current_) ScenarioProcessor_Await(current_);
}

void EngineServices::System_Signal() {
  // Signals only a context that is waiting. A signal that arrives before the wait is dropped, not
  // saved for it.
  if (current_ && current_->program && (current_->status & PROC_AWAIT))
    ScenarioProcessor_Signal(current_);
}

// -1 means that no context exists; the main context is kind 0.
int EngineServices::VarneSystem_getContextKind() { return current_ ? current_->id : -1; }

// ---- layer tree -------------------------------------------------------------------------------

FrameLayer* EngineServices::System_getRootLayer() { return FrameLayer_getRootLayer(); }

FrameLayer* EngineServices::FrameLayer_GetItem(FrameLayer* parent, int id) {
  return ::FrameLayer_GetItem(parent, id);
}

void EngineServices::FrameLayer_SetVisible(FrameLayer* layer, bool visible) {
  ::FrameLayer_SetVisible(layer, visible ? 1 : 0);
}

bool EngineServices::FrameLayer_isVisible(FrameLayer* layer) {
  // Looks at the layer's own flags, not its parents'. A layer marked deleted counts as hidden even
  // with FL_VISIBLE still set.
  return layer && (layer->flags & FL_VISIBLE) && !(layer->flags & FL_DELETED);
}

void EngineServices::FrameLayer_setActiveScreen(FrameLayer* screen) { ::FrameLayer_setActiveScreen(screen); }

void EngineServices::FrameLayer_broadcast(int event, WPARAM wparam, LPARAM lparam) {
  ::FrameLayer_broadcast(nullptr, event, static_cast<intptr_t>(wparam), reinterpret_cast<void*>(lparam));
}

LRESULT EngineServices::FrameLayer_sendCommand(int layerId, int command, WPARAM wparam, LPARAM lparam) {
  FrameLayer* layer = ::FrameLayer_GetItem(FrameLayer_getRootLayer(), layerId);
  // A missing layer gives 0, which the caller cannot tell from a handler that answers 0.
  return layer ? FrameLayer_SendMessage(layer, command, wparam, lparam) : 0;
}

LRESULT EngineServices::FrameLayer_dispatchWindowMessage(HWND hwnd, uint32_t message, WPARAM wparam,
                                                         LPARAM lparam) {
  return ::FrameLayer_dispatchWindowMessage(hwnd, message, wparam, lparam);
}

// The free function takes the key flags before the coordinates, unlike this method.
void EngineServices::FrameLayer_injectMouse(int kind, int x, int y, WPARAM keyFlags) {
  ::FrameLayer_injectMouse(nullptr, kind, keyFlags, x, y);
}

void EngineServices::NamedLayer_postChangeResolution() { ::NamedLayer_postChangeResolution(); }

// ---- sound device -----------------------------------------------------------------------------

void EngineServices::DirectSound_Init(HWND hwnd) {
  // Without a display there is no one to listen either: the headless window system plays
  // into the null device.
  const char* backend = Window_BackendName();
  // Must come before DirectSound_Init, which opens the device.
  if (backend && std::strcmp(backend, "headless") == 0) AudioDevice_SetDefaultBackend(AudioBackend::Null);
  if (!::DirectSound_Init(hwnd)) DebugLog(u"! DirectSound: no sound device\n");
}

void EngineServices::DirectSound_Release() { ::DirectSound_Release(); }

// ---- device and sizes -------------------------------------------------------------------------

int EngineServices::Screen_getLogicalWidth() {
  int width = 0;
  // Null for the height, which is not wanted here.
  Screen_getLogicalSize(&width, nullptr);
  return width;
}

// A client point of the render window scaled by back buffer / render rectangle; unchanged
// while the rectangle is narrower than one pixel.
void EngineServices::Display_screenToLogical(int* x, int* y) {
  WndRect rc;
  // On this and the next return the point is left as it came.
  if (!Window_GetClientRect(ImageWnd_get(), &rc)) return;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (width < 1 || height <= 0) return;
  int bbWidth = 0, bbHeight = 0;
  // With a 1600x900 client area and a 1280x720 back buffer, (801, 450) becomes (640, 360): 801 *
  // 1280 / 1600 is 640.8, and the division drops the fraction. The product is formed in 64 bits so
  // that it cannot overflow an int.
  Screen_getSize(&bbWidth, &bbHeight);
  *x = static_cast<int>(static_cast<int64_t>(*x) * bbWidth / width);
  *y = static_cast<int>(static_cast<int64_t>(*y) * bbHeight / height);
}

void EngineServices::Direct3D_handleDeviceReset() { ::Direct3D_handleDeviceReset(); }

bool EngineServices::Direct3D_backBufferSize(int* width, int* height) {
  // Without a device both outputs stay untouched.
  if (!Direct3D_device()) return false;
  D3DPRESENT_PARAMETERS* p = Direct3D_presentParams();
  *width = static_cast<int>(p->BackBufferWidth);
  *height = static_cast<int>(p->BackBufferHeight);
  return true;
}

void EngineServices::Direct3D_setBackBufferSize(int width, int height) {
  // Refused because the unsigned fields would turn -1 into 4294967295.
  if (width <= 0 || height <= 0) return;
  // Changes only the stored parameters; no reset of the device happens here.
  D3DPRESENT_PARAMETERS* p = Direct3D_presentParams();
  p->BackBufferWidth = static_cast<uint32_t>(width);
  p->BackBufferHeight = static_cast<uint32_t>(height);
}

// ---- end of the program -----------------------------------------------------------------------

// The game's own end dialog is a screen, and screens are not built yet: the question goes to
// a system message box; yes leaves through the run function's exit point.
void EngineServices::VarneSystem_confirmEnd() {
  // Every answer other than yes, including a box that failed to open, keeps the program running.
  if (AppWnd_messageBox(Translation_get(kConfirmEnd), MB_YESNO) != IDYES) return;
  // Hidden before App_exit, so the window is off the screen while the program shuts down.
  Window_Show(AppWnd_getMain(), SW_HIDE);
  App_exit();
}
