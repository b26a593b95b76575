/*
 * Renders screens outside the normal frame: into two shared capture textures, into a bitmap, or
 * into the back buffer alone. The captures, the mask and the flags sit in one static state, not in
 * the layer, so the capture functions ignore their layer argument. A capture first tries to draw
 * straight into its texture and falls back to drawing on the back buffer and copying. Once the
 * disabled flag is up, captures return early until EffectScreen_releaseCaptures resets the whole
 * state.
 */
#include "effects/effect_screen.h"

#include "effects/effects_internal.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "shell/windows.h"

namespace {

constexpr int kCommandColor = 101;

struct ScreenState {
  Resource* captures[2] = {};  // "EFFECT_SCREEN1$", "EFFECT_SCREEN2$"
  Resource* mask = nullptr;    // the last EffectScreen_loadMask picture
  bool disabled = false;       // captures do nothing
  bool offscreen = false;      // an off-screen render runs
};

ScreenState& screenState() {
  static ScreenState s;
  return s;
}

struct EffectScreenState {
  uint32_t colour;  // set by command 101
};

int onCreate(FrameLayer* layer) {
  FrameLayer_setCamera(layer, EFFECT_CAMERA_PIXELS);
  layer->data = new EffectScreenState{0x00FFFFFF};
  return 1;
}

void onDestroy(FrameLayer* layer) {
  delete static_cast<EffectScreenState*>(layer->data);
  layer->data = nullptr;
}

intptr_t onCommand(FrameLayer* layer, int command, WPARAM, LPARAM lparam) {
  if (command == kCommandColor) static_cast<EffectScreenState*>(layer->data)->colour = uint32_t(lparam);
  return 0;
}

// Nulls each slot through a reference to the array element, so a second call finds no stale
// pointer to release again.
void releaseCaptures() {
  ScreenState& s = screenState();
  for (Resource*& capture : s.captures) {
    Resource_release(capture);
    capture = nullptr;
  }
}

// Draws nothing: it only finds captures a device reset emptied.
void onDraw(FrameLayer*, FrameLayerDrawContext* context) {
  Render_setTransform(D3DTS_WORLD, &context->world);
  if (IDirect3DDevice9* device = Direct3D_device()) {
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  }
  ScreenState& s = screenState();
  for (Resource* capture : s.captures)
    if (capture && Resource_isUnloaded(capture)) {
      // Both slots go even if one alone was emptied. The return is needed because the loop's
      // current pointer has just been released.
      releaseCaptures();
      s.disabled = true;
      return;
    }
}

// One scene on the current render target, cleared first, drawn by draw.
template <typename Draw>
void drawScene(Draw draw) {
  // When the scene cannot begin, draw is not called and no end is issued, which keeps begin and
  // end paired.
  if (!Direct3D_beginScene()) return;
  Render_clear();
  draw();
  Direct3D_endScene();
}

// The screen's subtree drawn as if it were shown (its visible flag put back afterwards).
void drawShown(FrameLayer* screen) {
  if (!screen) return;
  // The old visibility is read before the flag is forced on; a screen that was already visible
  // therefore stays visible afterwards.
  bool hidden = !(screen->flags & FL_VISIBLE);
  screen->flags |= FL_VISIBLE;
  FrameLayer_drawScene(screen);
  if (hidden) screen->flags &= ~FL_VISIBLE;
}

// The screen drawn for a capture, with the game screen over it when that is another screen.
void renderLayer(FrameLayer* screen) {
  // World transform and camera are shared device state, so both are set here instead of inheriting
  // what the last draw left. The screen must not be null, since its id is read below;
  // EffectScreen_capture filters that out.
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Render_setTransform(D3DTS_WORLD, &identity);
  FrameLayer_applyCamera(0);
  drawShown(screen);
  FrameLayer* game = System_GetScreen(SCREEN_GAME);
  if (screen->id != SCREEN_GAME && game && (game->flags & FL_VISIBLE)) FrameLayer_drawScene(game);
}

// Straight into the target when it is a render target (and the window exists).
bool renderDirect(FrameLayer* screen, IDirect3DTexture9* target) {
  D3DSURFACE_DESC desc;
  // The order matters: desc is filled by GetLevelDesc before its pool and usage are read. A false
  // result sends the caller to the back buffer route.
  if (!AppWnd_getMain() || Gfx_Failed(target->GetLevelDesc(0, &desc)) || desc.Pool != D3DPOOL_DEFAULT ||
      !(desc.Usage & D3DUSAGE_RENDERTARGET))
    return false;
  // The scope outlives drawScene, so the previous target returns only after the scene has ended.
  // The null viewport keeps the current one in use on the texture.
  EffectTargetScope scope(target, nullptr);
  if (!scope.ok()) return false;
  drawScene([&] { renderLayer(screen); });
  return true;
}

// Through the back buffer; false when there is none.
bool renderThroughBackBuffer(FrameLayer* screen, IDirect3DTexture9* target) {
  drawScene([&] { renderLayer(screen); });
  IDirect3DSurface9* back = Render_getBackBuffer();
  if (!back) return false;
  IDirect3DSurface9* level = nullptr;
  D3DSURFACE_DESC desc;
  if (!Gfx_Failed(target->GetSurfaceLevel(0, &level)) && level && !Gfx_Failed(back->GetDesc(&desc))) {
    // The source is the full back buffer: at 1280 x 720 the rectangle is {0, 0, 1280, 720},
    // whatever the size of the texture.
    GfxRect whole = {0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    Render_blitSurface(level, back, &whole);
  }
  if (level) level->Release();
  back->Release();
  return true;
}

// The off-screen flag for a scope.
struct OffscreenRender {
  OffscreenRender() { Screen_beginOffscreenRender(); }
  ~OffscreenRender() { Screen_endOffscreenRender(); }
};

}  // namespace

FrameLayer* EffectScreen_create(int id, FrameLayer* parent) {
  FrameLayerClass cls{};
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onCommand = onCommand;
  cls.onDraw = onDraw;
  Effects_registerClass(u"EFFECT_SCREEN", cls);
  return FrameLayer_create(u"EFFECT_SCREEN", id, parent);
}

void EffectScreen_capture(FrameLayer*, int slot, FrameLayer* screen) {
  ScreenState& s = screenState();
  if (s.disabled || slot < 0 || slot > 1) return;
  // Skipping is tested at the moment of capture, and a true result sticks, because the check above
  // then returns before this line is reached again.
  s.disabled = System_IsSkipping();
  if (s.disabled || !screen) return;
  // A reference to the slot, so the newly opened handle lands in the shared state, where onDraw
  // and releaseCaptures find it.
  Resource*& capture = s.captures[slot];
  Resource_release(capture);
  capture = Texture_openAsync(slot == 0 ? u"EFFECT_SCREEN1$" : u"EFFECT_SCREEN2$");
  if (!Resource_loadWait(capture)) {
    s.disabled = true;
    return;
  }
  IDirect3DTexture9* texture = Texture_d3d(capture);
  if (!texture || renderDirect(screen, texture)) return;
  if (!renderThroughBackBuffer(screen, texture)) s.disabled = true;
}

void EffectScreen_loadMask(FrameLayer*, const char16_t* path) {
  ScreenState& s = screenState();
  Resource_release(s.mask);
  s.mask = System_IsSkipping() ? Texture_openAsync(path) : Texture_open(path);
}

int Layer_isVisible(const FrameLayer* layer) { return layer && (layer->flags & FL_VISIBLE) ? 1 : 0; }

DibImage* Screen_renderToDib(int screenId) {
  OffscreenRender flag;
  FrameLayer* screen = System_GetScreen(screenId);
  if (!AppWnd_getMain()) return nullptr;
  drawScene([&] {
    // Modals are hidden only around this draw and shown again before the scene ends, so they are
    // missing from the image but not from later frames.
    FrameLayer_hideModals();
    drawShown(screen);
    FrameLayer_showModals();
  });
  // Read after the scene has ended, with the off-screen flag still raised until the function
  // returns.
  return Render_captureScreen();
}

void Screen_renderOffscreen() {
  OffscreenRender flag;
  if (AppWnd_getMain()) drawScene([] { FrameLayer_drawSubtree(FrameLayer_getRootLayer()); });
}

void Screen_beginOffscreenRender() { screenState().offscreen = true; }
void Screen_endOffscreenRender() { screenState().offscreen = false; }
bool Screen_isOffscreenRender() { return screenState().offscreen; }

void EffectScreen_releaseCaptures() {
  ScreenState& s = screenState();
  releaseCaptures();
  Resource_release(s.mask);
  // Besides dropping the released mask pointer, this clears the disabled flag, which lets captures
  // work again.
  s = ScreenState();
}
