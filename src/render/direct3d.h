// The one 3D device of the program: display settings, creation for the render window, the
// capability and format queries, the frame's begin and end with the default states, present
// with frame pacing, and the device-reset sequence.
//
// The pacing reads the engine clock and the skip state through Direct3DHooks (filled by the
// spine); the modules that hold device objects register reset listeners in phases. The
// settings are read through a Direct3DConfigSource.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/gfx_device.h"
#include "platform/win_msg.h"

// Display settings and what derives from them.
struct Direct3DSettings {
  int screenWidth = 1024;       // logical screen
  int screenHeight = 600;
  bool gdiCursor = true;
  int backBufferWidth = 1280;   // configured back buffer; height = width x 9 / 16
  int backBufferHeight = 720;
  int aspectMode = 0;           // Direct3D_aspectIndex of AspectRatio
  bool managed = true;
  bool hicolor = false;
  bool pow2 = true;
  bool changeResolution = false;
  bool fixedAspectRatio = true;
  int textureLOD = 0;
};

// Readers of the engine ini and the user configuration file (values "TRUE"/"FALSE" for bools).
// Empty slots: every setting keeps its default.
struct Direct3DConfigSource {
  int (*engineInt)(void* user, const char16_t* section, const char16_t* key, int def) = nullptr;
  int (*cfgInt)(void* user, const char16_t* section, const char16_t* key, int def) = nullptr;
  bool (*cfgBool)(void* user, const char16_t* section, const char16_t* key, bool def) = nullptr;
  std::u16string (*cfgString)(void* user, const char16_t* section, const char16_t* key,
                              const char16_t* def) = nullptr;
  void* user = nullptr;
};

// The pacing's view of the engine clock and the skip state (skipping itself is the tweener's
// answer, anim/tweener.h). Empty slots: Timer_GetTime, no tick kept elsewhere, foreground, not
// auto, not skipping fast, no scene skip.
struct Direct3DHooks {
  uint32_t (*adjustedTime)(void* user);  // the engine's adjusted time
  void (*setTick)(void* user, uint32_t tick);
  bool (*otherAppForeground)(void* user);
  bool (*autoMode)(void* user);
  bool (*skipSpeedHigh)(void* user);
  // A fast-forward of the scene runs: the one answer every group from here up asks through
  // Direct3D_sceneSkipActive.
  bool (*sceneSkipActive)(void* user);
  void* user;
};

inline constexpr int DEVICE_EVENT_BEFORE_RESET = 101;
inline constexpr int DEVICE_EVENT_AFTER_RESET = 102;

void Direct3D_setHooks(const Direct3DHooks* hooks);  // copied; null empties every slot
Direct3DHooks Direct3D_getHooks();                   // a copy of the table in use
bool Direct3D_sceneSkipActive();                     // the sceneSkipActive slot's answer

// The device-reset sequence in phases. Before the reset the `lost` callbacks run by ascending
// phase (within a phase in the order of registration); after a successful reset the `restore`
// callbacks run by descending phase (within a phase in reverse order), so whatever was stopped
// first comes back last. Either callback may be null.
enum Direct3DResetPhase : int {
  RESET_PHASE_LAYERS = 0,    // the layer tree hears event 101 first and event 102 last
  RESET_PHASE_LOADERS = 10,  // tile and resource loaders stop, and start again after
  RESET_PHASE_CACHES = 20,   // cached images and textures released
  RESET_PHASE_BLOOM = 25,    // the bloom's targets: lost before the other targets, restored after
  RESET_PHASE_TARGETS = 30,  // render targets and effects of the post-process and movie shaders
};
using Direct3DResetFn = void (*)(void* user);
void Direct3D_addResetListener(int phase, Direct3DResetFn lost, Direct3DResetFn restore, void* user);
// Removes the listener registered with exactly these callbacks and user.
void Direct3D_removeResetListener(Direct3DResetFn lost, Direct3DResetFn restore, void* user);
int Direct3D_resetListenerCount();

// Configuration and sizes.
void Direct3D_loadConfig(const Direct3DConfigSource* source);  // null source: all defaults
Direct3DSettings Direct3D_settings();
void Direct3D_setSettings(const Direct3DSettings& settings);
int Direct3D_aspectIndex(const char16_t* name);
void Screen_getLogicalSize(int* width, int* height);
int Screen_getLogicalWidth();
void Screen_getBackBufferSize(int* width, int* height);
void Screen_getSize(int* width, int* height);
int Screen_getWidth();
int Screen_getHeight();
D3DFORMAT Render_backBufferFormat();

// Life cycle.
bool Direct3D_init(HWND window);
IDirect3D9* Direct3D_create();
IDirect3DDevice9* Direct3D_createDevice(IDirect3D9* d3d, HWND window, int width, int height);
void Direct3D_readCaps();
IDirect3D9* Direct3D_get();
IDirect3DDevice9* Direct3D_device();
void Direct3D_release();
// Tests: the device released, the hooks emptied, the listeners dropped, the settings, clear
// colour and present target back to their defaults.
void Direct3D_resetForTests();
HWND Direct3D_deviceWindow();
// The present parameters: the render window writes a new back-buffer size here before it asks
// for a reset.
D3DPRESENT_PARAMETERS* Direct3D_presentParams();
// The back buffer's size; false without a device.
bool Direct3D_backBufferSize(int* width, int* height);
// The size the next reset gives the back buffer; sizes below 1 are ignored.
void Direct3D_setBackBufferSize(int width, int height);
const D3DCAPS9& Direct3D_caps();
// Where presented frames go (the window layer); null keeps them in the device for tests.
void Direct3D_setPresentTarget(const GfxPresentTarget* target);

// Frame.
bool Direct3D_beginScene();
void Direct3D_endScene();
void Direct3D_presentAndPace();
void Direct3D_present();
// Presents only the rectangles of the back buffer (pixels) that changed since the last present,
// the rest of the frame being the last one's; then paces as Direct3D_presentAndPace. No
// rectangle: nothing is presented, the changes are taken and the frame counts.
void Direct3D_presentRectsAndPace(const GfxRect* rects, uint32_t count);
void Render_countFrame();
// Change tracking, the one place that decides whether a frame is drawn: anything that can alter
// the picture calls Render_invalidate (the layer tree's setters, class setters, the clear
// colour, a device reset, a window exposure); a present clears it. A due frame with nothing
// changed and no tween running is neither drawn nor presented. Any thread.
//
// Render_invalidateLayers is the lighter form for the layer tree's own changes (a layer's
// opacity, a layer shown, hidden or moved): the frame pass works out which part of the frame
// they touch and draws and presents only that part. Render_wholeFrameChanged: a change of the
// first kind is pending, or the back buffer was drawn, copied or locked since the last present
// (an off-screen render through it, a capture), so the next frame must be drawn whole.
void Render_invalidate();
void Render_invalidateLayers();
bool Render_needsDraw();
bool Render_wholeFrameChanged();
// The whole-frame changes so far (a count that a present sets back to 0): the frame pass notes
// it before drawing a part of the frame, to learn whether a draw slot asked for a whole frame.
uint32_t Render_changeCount();
// Every Render_invalidate call so far (a count that only grows), for checks that learn whether
// anything changed the picture, besides the layer tree's lighter changes, since they last looked.
uint32_t Render_invalidateCount();
int Render_frameCount();
void Render_clear();
void Render_clearTarget(uint32_t colour);
void Render_setClearColor(uint32_t colour);
uint32_t Render_clearColor();
IDirect3DSurface9* Render_getBackBuffer();  // the caller releases it

// Device loss.
void Direct3D_handleDeviceReset();  // the listeners around Direct3D_resetDevice
bool Direct3D_resetDevice();

// Capabilities and formats.
bool Direct3D_checkTextureFormat(D3DFORMAT format);
bool Render_use32BitTextures();
D3DFORMAT Direct3D_textureFormat(int bits);
bool Render_useManagedPool();
bool Render_requireSquare();
bool Render_requirePow2();
bool Render_allowNonPow2();
bool Render_canStretchFromTextures();
