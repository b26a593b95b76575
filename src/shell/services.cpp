/*
 * Supplies the service defaults that need real code and the pointer through which callers reach
 * the current services. ShellServices_set swaps that pointer without taking ownership, so an
 * installed object must outlive its use.
 */
#include "shell/services.h"

#include <filesystem>

#include "platform/paths.h"
#include "platform/window/window.h"
#include "shell/clock.h"
#include "shell/system.h"
#include "shell/windows.h"
#include <vector>

namespace {

// Cuts the text to outSize - 1 units and terminates it; a null default gives an empty text.
void CopyDefault(const char16_t* def, char16_t* out, int outSize) {
  if (!out || outSize <= 0) return;
  int n = 0;
  for (; def && def[n] && n < outSize - 1; ++n) out[n] = def[n];
  out[n] = 0;
}

ShellServices g_defaults;
ShellServices* g_services = &g_defaults;

}  // namespace

void ShellServices::Setup_getIniString(const char16_t*, const char16_t*, const char16_t* def,
                                       char16_t* out, int outSize) {
  CopyDefault(def, out, outSize);
}

void ShellServices::CfgIni_getString(const char16_t*, const char16_t*, const char16_t* def,
                                     char16_t* out, int outSize) {
  CopyDefault(def, out, outSize);
}

bool ShellServices::Scenario_load(const char16_t* path) {
  std::filesystem::path real;
  // Only checks that the path resolves to a regular file; nothing is read.
  return path && PathResolver_Resolve(path, PathAccess::Read, &real) &&
         std::filesystem::is_regular_file(real);
}

void ShellServices::VarneSystem_startup() { GameTimer_init(); }

void ShellServices::FrameLayer_frameUpdate() {
  // Polls first, since the dispatch works from the polled state.
  GamePad_poll();
  GamePad_dispatchKeys();
}

void ShellServices::Direct3D_present() {
  HWND image = ImageWnd_get();
  WndRect rc;
  // An empty client area has nothing to present.
  if (!Window_GetClientRect(image, &rc) || rc.right <= 0 || rc.bottom <= 0) return;
  size_t count = static_cast<size_t>(rc.right) * static_cast<size_t>(rc.bottom);
  // Reallocated only when the pixel count changes; the zeros stay valid for another shape of equal
  // area.
  if (blackFrame_.size() != count) blackFrame_.assign(count, 0);
  // The last argument is the row length in bytes, four per pixel.
  Window_Present(image, blackFrame_.data(), static_cast<uint32_t>(rc.right),
                 static_cast<uint32_t>(rc.bottom), rc.right * 4);
}

ShellServices* Svc() { return g_services; }

void ShellServices_set(ShellServices* services) { g_services = services ? services : &g_defaults; }
