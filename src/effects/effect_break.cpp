// EFFECT_break: the captured frame shattered into 1200 triangles (a 30 x 20 grid of cells, each
// cut along a diagonal that alternates like a chequer board) that spin, drift towards the
// viewer and fade, starting at the screen centre and spreading to the corners: a piece at
// distance d from the centre starts d / R x time / 2 later (R the corner's distance) and is gone
// half a run after it started. The random motion comes from the generator (platform/random.h).
// The user's switch that turns effects off does not apply. One break mesh serves the module:
// one break runs at a time.
#include <cmath>
#include <vector>

#include "effects/effects_internal.h"
#include "effects/transition.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/random.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"

namespace {

constexpr int kColumns = 30, kRows = 20, kPieces = kColumns * kRows * 2;
constexpr float kPi = 3.14159265f;

// The state of one layer. The capture lives until breakDestroy, longer than the shared mesh, which
// goes when the run ends.
struct BreakState {
  Resource* capture;  // "EFFECT$"
  float time;         // seconds
  float progress;     // 0..1
};

// Everything but alpha, position and angles is fixed by meshBuild. meshUpdate derives those three
// from the elapsed time alone, so no error builds up and progress may jump. Lengths are in pixels
// of the capture, times in seconds.
struct BreakPiece {
  float startOffset;  // seconds added to the break's time: 0 at the centre, -time / 2 at the corners
  float alpha;
  D3DXVECTOR3 position, centroid, acceleration, velocity, angles, rates;
  D3DXVECTOR3 corners[3];
  float uv[3][2];
};

struct BreakMesh {
  std::vector<BreakPiece> pieces;
  IDirect3DVertexBuffer9* vertices = nullptr;  // kPieces x 3 vertices of VertexColourTex
  float progress = 0, time = 0;
  int triangles = 0;  // written by the last upload
};

BreakMesh& mesh() {
  static BreakMesh m;
  return m;
}

// rand() / 32767 spread over [lo, hi].
float randomIn(float lo, float hi) { return lo + float(Random_Next()) / float(RANDOM_MAX) * (hi - lo); }

// Leaves a mesh the other functions accept: no pieces to update, no buffer to fill, and triangles
// at 0, which makes meshDraw return at once.
void meshRelease() {
  BreakMesh& m = mesh();
  m.pieces.clear();
  m.pieces.shrink_to_fit();
  if (m.vertices) m.vertices->Release();
  m.vertices = nullptr;
  m.triangles = 0;
}

// Drops the previous mesh first. On failure the pieces may exist without a buffer; meshUpload then
// returns early and nothing is drawn.
bool meshAlloc() {
  meshRelease();
  BreakMesh& m = mesh();
  m.pieces.assign(kPieces, BreakPiece{});
  // The buffer holds 3600 vertices. Direct3D restores managed resources by itself after a device
  // reset, so this module needs no reset listener.
  IDirect3DDevice9* device = Direct3D_device();
  return device && !Gfx_Failed(device->CreateVertexBuffer(kPieces * 3 * sizeof(VertexColourTex), 0, FVF_COLOUR_TEX,
                                                              D3DPOOL_MANAGED, &m.vertices, nullptr));
}

// W and H are the picture's size and set the geometry. TW and TH are the texture's own size, which
// may differ, and serve only to scale the texture coordinates.
void meshBuild(IDirect3DTexture9* texture, float W, float H, float time) {
  BreakMesh& m = mesh();
  m.time = time;
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  float TW = float(desc.Width), TH = float(desc.Height);
  float cx = W / 2, cy = H / 2, R = std::sqrt(cx * cx + cy * cy);
  int n = 0;
  for (int row = 0; row < kRows; row++)
    for (int column = 0; column < kColumns; column++) {
      // A cell's right edge comes from the same expression as its neighbour's left edge, so no
      // gaps open between cells. With W = 900, column 1 runs from 30 to 60.
      float x0 = column * W / kColumns, x1 = (column + 1) * W / kColumns;
      float y0 = row * H / kRows, y1 = (row + 1) * H / kRows;
      // Even cells are cut from top left to bottom right, odd ones from top right to bottom left.
      float even[2][3][2] = {{{x0, y0}, {x1, y0}, {x1, y1}}, {{x0, y0}, {x1, y1}, {x0, y1}}};
      float odd[2][3][2] = {{{x0, y0}, {x1, y0}, {x0, y1}}, {{x1, y0}, {x1, y1}, {x0, y1}}};
      auto& cells = (row + column) % 2 == 0 ? even : odd;
      for (auto& triangle : cells) {
        BreakPiece& p = m.pieces[n++];
        p = BreakPiece{};
        // Negative z points to the viewer, so each piece speeds up towards the screen while it
        // drifts a little sideways.
        p.acceleration = {0, 0, randomIn(-400, -200)};
        p.velocity.x = randomIn(-32, 32);
        p.velocity.y = randomIn(-24, 24);
        p.velocity.z = randomIn(-50, 0);
        p.rates.x = randomIn(-2 * kPi, 2 * kPi);
        p.rates.y = randomIn(-2 * kPi, 2 * kPi);
        p.rates.z = randomIn(-2 * kPi, 2 * kPi);
        for (int c = 0; c < 3; c++) {
          p.corners[c] = {triangle[c][0], triangle[c][1], 0};
          // Half a texel is added because Direct3D 9 samples at texel centres, which keeps the
          // unbroken picture sharp.
          p.uv[c][0] = (triangle[c][0] + 0.5f) / TW;
          p.uv[c][1] = (triangle[c][1] + 0.5f) / TH;
          p.centroid.x += triangle[c][0] / 3;
          p.centroid.y += triangle[c][1] / 3;
        }
        float dx = p.centroid.x - cx, dy = p.centroid.y - cy;
        // With time = 2, a piece halfway to the corner gets -0.5 and starts to move after half a
        // second. A picture of zero size has R = 0 and would otherwise divide by zero.
        p.startOffset = R > 0 ? -(std::sqrt(dx * dx + dy * dy) / R) * time / 2 : 0;
      }
    }
}

void meshUpload() {
  BreakMesh& m = mesh();
  void* locked = nullptr;
  // On a failed lock, triangles and the buffer keep the values of the previous upload.
  if (!m.vertices || Gfx_Failed(m.vertices->Lock(0, 0, &locked, 0))) return;
  auto* out = static_cast<VertexColourTex*>(locked);
  int count = 0;
  for (const BreakPiece& p : m.pieces) {
    // Truncation turns an alpha below 1/255 into 0. Such pieces are left out and the rest packed
    // together, so the first triangles x 3 vertices are the ones to draw.
    uint32_t a = uint32_t(p.alpha * 255.0f);
    if (a == 0) continue;
    D3DXMATRIX toOrigin, turn, place, matrix;
    // The piece turns about its own centroid: that point goes to the origin, the rotation follows,
    // then the move to position. At t = 0 position equals the centroid and the piece lies where it
    // was cut.
    D3DXMatrixTranslation(&toOrigin, -p.centroid.x, -p.centroid.y, 0);
    // The function takes yaw, pitch and roll, which are the angles about y, x and z, hence the
    // order of the arguments.
    D3DXMatrixRotationYawPitchRoll(&turn, p.angles.y, p.angles.x, p.angles.z);
    D3DXMatrixTranslation(&place, p.position.x, p.position.y, p.position.z);
    D3DXMatrixMultiply(&matrix, &toOrigin, &turn);
    D3DXMatrixMultiply(&matrix, &matrix, &place);
    for (int c = 0; c < 3; c++) {
      D3DXVECTOR3 v;
      D3DXVec3TransformCoord(&v, &p.corners[c], &matrix);
      out[count * 3 + c] = {v.x, v.y, v.z, a << 24 | 0xFFFFFF, p.uv[c][0], p.uv[c][1]};
    }
    count++;
  }
  m.vertices->Unlock();
  m.triangles = count;
}

void meshUpdate() {
  BreakMesh& m = mesh();
  float T = m.progress * m.time, half = m.time / 2;
  DebugLog(u"effect time : %f\n", double(T));
  for (BreakPiece& p : m.pieces) {
    // Before its turn a piece has a negative time. Clamping it to 0 holds the piece in place,
    // fully opaque.
    float t = std::max(p.startOffset + T, 0.0f);
    // Falls from 1 to 0 along a quarter sine over half the run, fast at first: halfway through,
    // alpha is 1 - sin(45 degrees), about 0.29. A run of zero length gives 0, so nothing is
    // uploaded.
    p.alpha = half > 0 ? 1 - std::sin(std::min(t, half) / half * kPi / 2) : 0;
    for (int axis = 0; axis < 3; axis++) {
      // The axis loop relies on x, y and z lying one after another in D3DXVECTOR3.
      float* position = &p.position.x;
      const float* centroid = &p.centroid.x;
      const float* velocity = &p.velocity.x;
      const float* acceleration = &p.acceleration.x;
      position[axis] = centroid[axis] + velocity[axis] * t + acceleration[axis] * t * t / 2;
      (&p.angles.x)[axis] = (&p.rates.x)[axis] * t;
    }
  }
  meshUpload();
}

// The caller must have set the texture, the world matrix and the pixel camera. The stage
// multiplies by the vertex colour here, as each piece fades on its own.
void meshDraw() {
  BreakMesh& m = mesh();
  IDirect3DDevice9* device = Direct3D_device();
  if (m.triangles == 0 || !device) return;
  Render_setRenderState(D3DRS_LIGHTING, 0);
  Render_setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setFVF(FVF_COLOUR_TEX);
  device->SetStreamSource(0, m.vertices, 0, sizeof(VertexColourTex));
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(m.triangles));
  // Unbinds the buffer, so the device holds no reference to it when meshRelease lets it go.
  device->SetStreamSource(0, nullptr, 0, 0);
  // Puts the second arguments back to the texture factor.
  Render_setTextureStage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  Render_setTextureStage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

BreakState* breakState(FrameLayer* layer) { return static_cast<BreakState*>(layer->data); }

// The mesh needs its own copy of the progress before meshUpdate reads it. The vertices are
// computed here, on a change, and drawing only submits them.
void setProgress(BreakState* s, float progress) {
  s->progress = progress;
  mesh().progress = progress;
  meshUpdate();
  Render_invalidate();
}

void breakDestroy(FrameLayer* layer) {
  BreakState* s = breakState(layer);
  if (!s) return;
  Transition_releaseCapture(&s->capture);
  delete s;
  layer->data = nullptr;
}

void breakStart(FrameLayer* layer, FrameLayer* captured, const XmlNode* tag) {
  BreakState* s = breakState(layer);
  struct PausedClock {  // the preparation does not count as elapsed time
    PausedClock() { Clock_pause(1); }
    ~PausedClock() { Clock_pause(0); }
  } paused;
  // The duration must be known before meshBuild, which works the start offsets out from it.
  s->time = Effects_tagSeconds(tag, u"time", 1.0f);
  Transition_openCapture(&s->capture);
  Layer_renderToTexture(Transition_captureLayer(captured), s->capture);
  IDirect3DTexture9* texture = Texture_d3d(s->capture);
  int width = 0, height = 0;
  Texture_size(s->capture, &width, &height);
  if (texture && meshAlloc()) meshBuild(texture, float(width), float(height), s->time);
  // At progress 0 no piece has started, so the buffer holds the picture still whole. That must be
  // in place before the layer becomes visible.
  setProgress(s, 0);
  FrameLayer_SetVisible(layer, 1);
}

void breakRun(FrameLayer* layer) {
  struct Release {  // the mesh goes however the run ends
    ~Release() { meshRelease(); }
  } release;
  Transition_run(layer);
}

void breakDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  BreakState* s = breakState(layer);
  Render_setTransform(D3DTS_WORLD, &context->world);
  IDirect3DTexture9* texture = Texture_d3d(s->capture);
  if (!texture) return;
  // The vertices are in pixels of the capture, so the pixel camera applies for this draw and the
  // layer's own camera is set again afterwards.
  FrameLayer_applyCamera(EFFECT_CAMERA_PIXELS);
  Render_setTexture(0, texture);
  meshDraw();
  Render_setTexture(0, nullptr);
  FrameLayer_applyCamera(layer->camera);
}

void breakTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  BreakState* s = breakState(layer);
  // Transition_tick works on a copy, and the mesh is rebuilt only if it returns true and the run
  // has a length.
  float progress = s->progress;
  if (Transition_tick(layer, timer, s->time, &progress, false) && s->time > 0) setProgress(s, progress);
}

}  // namespace

void EffectBreak_releaseMesh() { meshRelease(); }

void EffectBreak_register() {
  FrameLayerClass cls{};
  cls.onCreate = Effects_createRecord<BreakState>;
  cls.onDestroy = breakDestroy;
  cls.onCommand = Effects_transitionCommand<breakStart, breakRun>;
  cls.onDraw = breakDraw;
  cls.onTimer = breakTimer;
  Effects_registerClass(u"EFFECT_break", cls);
}
