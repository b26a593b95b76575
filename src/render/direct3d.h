// The one 3D device of the program: display settings, creation for the render window, the
// capability and format queries, the frame's begin and end with the default states, present
// with frame pacing, and the device-reset sequence.
//
// The services this module calls in other subsystems (the layer-tree broadcast, the loader
// threads, the image caches, the device-lost and device-reset handlers, the engine clock and
// the skip state) reach it through Direct3DHooks, filled in by the composition root; an empty
// hook is skipped. The settings are read through a Direct3DConfigSource.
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
struct Direct3DConfigSource {
  int (*engineInt)(const char16_t* section, const char16_t* key, int def) = nullptr;
  int (*cfgInt)(const char16_t* section, const char16_t* key, int def) = nullptr;
  bool (*cfgBool)(const char16_t* section, const char16_t* key, bool def) = nullptr;
  std::u16string (*cfgString)(const char16_t* section, const char16_t* key,
                              const char16_t* def) = nullptr;
};

struct Direct3DHooks {
  // Reset sequence, in the order they run.
  void (*broadcast)(int event) = nullptr;  // to the whole layer tree from the root (101, 102)
  void (*stopTileLoaders)() = nullptr;
  void (*stopResourceLoaders)() = nullptr;
  void (*releaseImageCaches)() = nullptr;
  void (*bloomLost)() = nullptr;
  void (*postBlurLost)() = nullptr;
  void (*motionLost)() = nullptr;
  void (*overlayTargetsRelease)() = nullptr;
  void (*yuvReset)() = nullptr;
  void (*motionReset)() = nullptr;
  void (*bloomReset)() = nullptr;
  void (*postBlurReset)() = nullptr;
  void (*yuvRestore)() = nullptr;
  void (*startTileLoaders)() = nullptr;
  void (*startResourceLoaders)() = nullptr;
  // Pacing.
  uint32_t (*adjustedTime)() = nullptr;  // the engine's adjusted time; null: Timer_GetTime
  void (*setTick)(uint32_t tick) = nullptr;
  bool (*otherAppForeground)() = nullptr;
  bool (*autoMode)() = nullptr;
  bool (*skipping)() = nullptr;
  bool (*skipSpeedHigh)() = nullptr;
  bool (*sceneSkipActive)() = nullptr;
};

inline constexpr int DEVICE_EVENT_BEFORE_RESET = 101;
inline constexpr int DEVICE_EVENT_AFTER_RESET = 102;

void Direct3D_setHooks(const Direct3DHooks* hooks);  // null clears every hook

// Configuration and sizes.
void Direct3D_loadConfig(const Direct3DConfigSource* source);  // null source: all defaults
Direct3DSettings Direct3D_settings();
void Direct3D_setSettings(const Direct3DSettings& settings);
int Direct3D_aspectIndex(const char16_t* name);
void Screen_getLogicalSize(int* width, int* height);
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
HWND Direct3D_deviceWindow();
// The present parameters: the render window writes a new back-buffer size here before it asks
// for a reset.
D3DPRESENT_PARAMETERS* Direct3D_presentParams();
const D3DCAPS9& Direct3D_caps();
// Where presented frames go (the window layer); null keeps them in the device for tests.
void Direct3D_setPresentTarget(const GfxPresentTarget* target);

// Frame.
bool Direct3D_beginScene();
void Direct3D_endScene();
void Direct3D_presentAndPace();
void Direct3D_present();
void Render_countFrame();
int Render_frameCount();
void Render_clear();
void Render_clearTarget(uint32_t colour);
void Render_setClearColor(uint32_t colour);
uint32_t Render_clearColor();
IDirect3DSurface9* Render_getBackBuffer();  // the caller releases it

// Device loss.
void Direct3D_handleDeviceReset();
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
