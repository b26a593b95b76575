// SDL2, loaded when a program first asks for a window or the sound output, not linked into the
// programs: a tool that draws offscreen or writes its sound to a file never loads it, nor the
// fifty libraries it brings (X11, Wayland, PulseAudio, ALSA, ...).
//
// The backends call SDL through the table here. A source that calls SDL includes this header
// (it brings <SDL.h>) and writes SDL_CALLS_HERE inside the namespace its calls are made from: that
// declares, for each function of the list, a reference of the same name to the loaded pointer,
// which hides SDL's own declaration there, so the calls read as plain SDL calls and none of
// them reaches the linker. A function missing from the list is a link error, not a silent
// dependency.
#pragma once
#include <SDL.h>

// Every SDL function the backends call, by the names SDL exports (SDL_BlitSurface and
// SDL_BlitScaled are macros for SDL_UpperBlit and SDL_UpperBlitScaled). SDL_GetWindowWMInfo is
// declared by <SDL_syswm.h>, which brings Xlib's names, so it is typed here by hand.
#define SDL_LIBRARY_FUNCTIONS(X)                                                                                    \
  X(SDL_UpperBlit) X(SDL_UpperBlitScaled) X(SDL_CaptureMouse) X(SDL_CloseAudioDevice) X(SDL_CreateColorCursor)     \
  X(SDL_CreateRGBSurfaceWithFormat) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateRenderer)                    \
  X(SDL_CreateSystemCursor) X(SDL_CreateTexture) X(SDL_CreateWindow) X(SDL_Delay) X(SDL_DestroyRenderer)          \
  X(SDL_DestroyTexture) X(SDL_DestroyWindow) X(SDL_FillRect) X(SDL_FreeCursor) X(SDL_FreeSurface)                 \
  X(SDL_GameControllerClose) X(SDL_GameControllerGetAttached) X(SDL_GameControllerGetAxis)                        \
  X(SDL_GameControllerGetButton) X(SDL_GameControllerGetJoystick) X(SDL_GameControllerOpen)                       \
  X(SDL_GetClipboardText) X(SDL_GetClosestDisplayMode) X(SDL_GetCurrentAudioDriver) X(SDL_GetCurrentDisplayMode)  \
  X(SDL_GetCurrentVideoDriver)                                                                                     \
  X(SDL_GetCursor) X(SDL_GetDefaultCursor) X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayBounds)                   \
  X(SDL_GetDisplayMode) X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetHint) X(SDL_GetMouseState)        \
  X(SDL_GetNumDisplayModes) X(SDL_GetNumVideoDisplays) X(SDL_GetRendererInfo) X(SDL_GetWindowDisplayIndex)        \
  X(SDL_GetWindowPosition) X(SDL_GetWindowSurface) X(SDL_HasClipboardText) X(SDL_HasEvent) X(SDL_HasEvents)     \
  X(SDL_HideWindow) X(SDL_InitSubSystem) X(SDL_IntersectRect) X(SDL_IsGameController) X(SDL_IsTextInputActive)   \
  X(SDL_JoystickInstanceID)                                                                                        \
  X(SDL_MapRGB) X(SDL_MinimizeWindow) X(SDL_NumJoysticks) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice)          \
  X(SDL_PollEvent) X(SDL_PumpEvents) X(SDL_QuitSubSystem) X(SDL_RaiseWindow) X(SDL_RenderClear) X(SDL_RenderCopy) \
  X(SDL_RenderPresent) X(SDL_RestoreWindow) X(SDL_SetClipboardText) X(SDL_SetCursor) X(SDL_SetHint)               \
  X(SDL_SetRenderDrawColor) X(SDL_SetSurfaceBlendMode) X(SDL_SetTextInputRect) X(SDL_SetWindowAlwaysOnTop)        \
  X(SDL_SetWindowBordered) X(SDL_SetWindowDisplayMode) X(SDL_SetWindowFullscreen) X(SDL_SetWindowPosition)        \
  X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_ShowCursor) X(SDL_ShowMessageBox) X(SDL_ShowWindow)            \
  X(SDL_SoftStretchLinear) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_UpdateTexture)                        \
  X(SDL_UpdateWindowSurface) X(SDL_UpdateWindowSurfaceRects) X(SDL_WarpMouseInWindow) X(SDL_WasInit)             \
  X(SDL_atoi) X(SDL_free) X(SDL_getenv) X(SDL_strcasecmp)

struct SDL_SysWMinfo;

struct SdlLibrary {
#define SDL_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
  SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_POINTER)
#undef SDL_LIBRARY_POINTER
  SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info) = nullptr;
};

// Loads SDL and looks up every function of the list, once per process (later calls wait for
// the first and give its answer); false when the library or one of its functions is missing,
// which is written once to standard error with what to install.
bool SdlLibrary_load();
// The table the calls go through: filled once SdlLibrary_load returned true, null pointers
// before.
SdlLibrary& SdlLibrary_table();

#define SDL_LIBRARY_REFERENCE(name) [[maybe_unused]] decltype(&::name)& name = SdlLibrary_table().name;
#define SDL_CALLS_HERE                             \
  SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_REFERENCE)     \
  [[maybe_unused]] decltype(SdlLibrary::SDL_GetWindowWMInfo)& SDL_GetWindowWMInfo = SdlLibrary_table().SDL_GetWindowWMInfo;
