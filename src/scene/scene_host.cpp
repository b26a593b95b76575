/*
 * Keeps one table of callbacks and wraps them in queries that test the pointer first and fall back
 * to a fixed answer. SceneHost_set replaces the whole table, so hooks set earlier don't survive
 * it. There is no lock; the table must be filled before the first query.
 */
#include "scene/scene_host.h"

namespace {
SceneHost g_host;  // written once at start-up on the main thread, read there only
}

void SceneHost_set(const SceneHost* host) { g_host = host ? *host : SceneHost{}; }
const SceneHost& SceneHost_get() { return g_host; }

HWND SceneHost_mainWindow() { return g_host.mainWindow ? g_host.mainWindow() : nullptr; }
int16_t SceneHost_keyState(uint32_t vk) { return g_host.getKeyState ? g_host.getKeyState(vk) : 0; }
bool SceneHost_keyHeld(uint32_t vk) { return (SceneHost_keyState(vk) & 0x8000) != 0; }

void SceneHost_cursorPos(int* x, int* y) {
  int cx = 0, cy = 0;
  if (g_host.getCursorPos) g_host.getCursorPos(&cx, &cy);
  if (x) *x = cx;
  if (y) *y = cy;
}

bool SceneHost_inputEnabled() { return g_host.inputEnabled ? g_host.inputEnabled() : true; }
bool SceneHost_effectRunning() { return g_host.effectRunning ? g_host.effectRunning() : false; }
bool SceneHost_showAnimation() { return g_host.showAnimation ? g_host.showAnimation() : true; }
int SceneHost_aspectMode() { return g_host.aspectMode ? g_host.aspectMode() : 1; }

// Unlike SceneHost_cursorPos, both output pointers must be valid here.
void SceneHost_logicalSize(int* w, int* h) {
  int cw = 1024, ch = 600;
  if (g_host.logicalSize) g_host.logicalSize(&cw, &ch);
  *w = cw;
  *h = ch;
}

void SceneHost_backBufferSize(int* w, int* h) {
  int cw = 1024, ch = 600;
  if (g_host.backBufferSize) g_host.backBufferSize(&cw, &ch);
  *w = cw;
  *h = ch;
}

// The identities are set again when the hook returns false, since it may have written part of
// either matrix before giving up.
void SceneHost_cameraMatrices(int index, D3DXMATRIX* projection, D3DXMATRIX* view) {
  D3DXMatrixIdentity(projection);
  D3DXMatrixIdentity(view);
  if (g_host.cameraMatrices && !g_host.cameraMatrices(index, projection, view)) {
    D3DXMatrixIdentity(projection);
    D3DXMatrixIdentity(view);
  }
}
