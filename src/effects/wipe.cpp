// Sections: the cross-fade; the mask dissolve; the stripe wipe; the entry points.
#include "effects/wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "anim/easing.h"
#include "base/wstr.h"
#include "format/decimal.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/resource_draws.h"
#include "svg/svg_template.h"
#include "svg/value_parse.h"
#include "system/setup.h"

namespace {

constexpr size_t kNameMax = 255;
constexpr int kMaxStripes = 32;
constexpr float kDegrees = 0.017453292f;
constexpr float kStagger = 0.8f;  // the spread of the stripes' starts, in stripe durations
// The index Easing_eval takes for the curve each stripe moves along.
constexpr int kEaseInOutSine = 33;

// The query part of a description ("?..."), or null.
const char16_t* queryOf(const char16_t* description) {
  const char16_t* q = description;
  while (*q && *q != u'?') q++;
  return *q ? q : nullptr;
}

void crossFade(Resource* image, const RectF* rect, float progress, int direction) {
  IDirect3DTexture9* texture = Texture_d3d(image);
  if (!texture || !rect) return;
  int width = 0, height = 0;
  Texture_size(image, &width, &height);
  RectF src = {0, 0, float(width), float(height)};
  // Any direction but 0 fades the picture out, 0 fades it in.
  float a = direction ? 1.0f - progress : progress;
  // Clamped before the conversion, since a value outside 0..1 would spill over into other bits of
  // the colour. Progress 0.75 going out gives 0.25 x 255 = 63.75, cut to 63.
  uint32_t alpha = uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f);
  Render_drawQuad(rect, &src, texture, alpha << 24 | 0xFFFFFF, BLEND_TINTED);
}

// ---- the cross-fade ------------------------------------------------------------------------------

struct WipeOverlap : tagWipe {
  void draw(Resource* image, const RectF* rect, float progress, int direction) override {
    crossFade(image, rect, progress, direction);
  }
};

// ---- the mask dissolve ---------------------------------------------------------------------------

struct WipeMask : tagWipe {
  Resource* mask = nullptr;

  // The description must not be null, which Wipe_create sees to. Without a "src" the name passed
  // on is empty.
  explicit WipeMask(const char16_t* description) {
    std::u16string name;
    if (const char16_t* query = queryOf(description)) {
      SVGTemplateSession variables(query);
      if (variables.ok()) name = variables.evaluate(u"$src");
    }
    mask = Setup_loadScenarioImage(name.c_str());
  }
  ~WipeMask() override { Resource_release(mask); }

  void draw(Resource* image, const RectF* rect, float progress, int direction) override {
    // Checked on every draw, so a mask that cannot be loaded turns each frame into a cross-fade
    // and never leaves the picture undrawn.
    if (!mask || !Resource_loadWait(mask)) {
      crossFade(image, rect, progress, direction);
    } else if (direction) {
      Render_drawRuleWipeBlend(image, mask, rect, progress);
    } else {
      Render_drawRuleWipe(image, mask, rect, progress);
    }
  }
};

// A point through a row-vector matrix (z 0).
D3DXVECTOR3 transform(float x, float y, const D3DXMATRIX& m) {
  D3DXVECTOR3 in = {x, y, 0}, out;
  D3DXVec3TransformCoord(&out, &in, &m);
  return out;
}

}  // namespace

// ---- the stripe wipe -----------------------------------------------------------------------------

WipeType1::WipeType1(const char16_t* description) {
  std::u16string src;
  if (const char16_t* query = queryOf(description)) {
    SVGTemplateSession variables(query);
    if (variables.ok()) {
      std::u16string timeText = variables.evaluate(u"$time"), countText = variables.evaluate(u"$count");
      std::u16string rotateText = variables.evaluate(u"$rotate");
      src = variables.evaluate(u"$src");
      ValueParse_time(timeText.c_str(), &time);
      // Empty text keeps the default of 16, while "0" becomes 1 and "100" becomes 32. The lower
      // bound matters: count is a divisor here and in the schedule.
      if (!countText.empty()) count = std::clamp(Text_ToInt(countText.c_str()), 1, kMaxStripes);
      if (!rotateText.empty()) rotate = WStr_ToFloat(rotateText.c_str());
    }
  }
  order.resize(count);
  for (int i = 0; i < count; i++) order[i] = i;
  // Starting from 0..count-1 and only swapping entries keeps order a permutation, which draw needs
  // so that each stripe gets a vertex slot of its own.
  for (int round = 0; round < count; round++) {
    int a = Random_Next() % count, b = Random_Next() % count;
    if (a != b) std::swap(order[a], order[b]);
  }
  vertices.assign(size_t(count) * 6, VertexColourTex{});
  edgePoints.assign(size_t(count) * 2, 0.0f);
  if (!src.empty()) edge = Texture_open(Fmt_String(u".\\data\\picture\\effect\\wipe\\%s.png", src.c_str()).c_str());
}

WipeType1::~WipeType1() { Resource_release(edge); }

// f comes to 1.8, the length of the whole schedule in stripe durations. With 16 stripes, order 0
// runs from 0 to 0.556 and order 15 from 0.75 / 1.8 = 0.417 to 1.75 / 1.8 = 0.972, so all have
// finished by progress 1.
float WipeType1::start(int i) const {
  float f = (count * kStagger) / count + 1.0f;
  return (order[i] * kStagger / count) / f;
}

float WipeType1::end(int i) const {
  float f = (count * kStagger) / count + 1.0f;
  return (order[i] * kStagger / count + 1.0f) / f;
}

void WipeType1::coverScale(float width, float height, float* sx, float* sy) const {
  float c = std::cos(rotate * kDegrees), s = std::sin(rotate * kDegrees);
  float ux = c, uy = s, vx = -s, vy = c;  // (1, 0) and (0, 1) turned by the angle
  *sx = *sy = 0;
  // Each screen corner is measured along the turned axes, and the farthest one sets the scale in
  // half-sides. For 800 x 600 turned by 90 degrees, sx is 300 / 400 = 0.75 and sy is 400 / 300 =
  // 1.333: the stripes become 600 x 800 and cover the screen once turned.
  for (float cx : {-width / 2, width / 2})
    for (float cy : {-height / 2, height / 2}) {
      *sx = std::max(*sx, std::fabs(cx * ux + cy * uy) / (width / 2));
      *sy = std::max(*sy, std::fabs(cx * vx + cy * vy) / (height / 2));
    }
}

void WipeType1::draw(Resource* image, const RectF*, float progress, int direction) {
  IDirect3DTexture9* texture = Texture_d3d(image);
  if (!texture) return;
  int backW = 0, backH = 0;
  Screen_getSize(&backW, &backH);
  float W = float(backW), H = float(backH), n = float(count);
  IDirect3DTexture9* edgeTexture = Texture_d3d(edge);
  // Without an edge picture ew stays 0, and the stripes travel just the screen's width.
  float k = 1, ew = 0, tw = 0, th = 0;
  if (edgeTexture) {
    int w = 0, h = 0;
    Texture_size(edge, &w, &h);
    tw = float(w), th = float(h);
    // Makes th x k half of the stripe's height plus 20 pixels. The picture is later drawn th x E
    // to either side of its point, so it ends up that full height times the cover scale.
    if (th > 0) k = ((H / n + 20) * 0.5f) / th;
    ew = tw * k;
  }
  float sx = 0, sy = 0;
  coverScale(W, H, &sx, &sy);
  float E = std::max(sx, sy) * k;
  D3DXMATRIX toCentre, scale, turn, back, D;
  // Row vectors apply the leftmost matrix first: centre to the origin, scale, turn, then back.
  // Scaling after the turn would skew the stripes.
  D3DXMatrixTranslation(&toCentre, -W / 2, -H / 2, 0);
  D3DXMatrixScaling(&scale, sx, sy, 1);
  D3DXMatrixRotationZ(&turn, rotate * kDegrees);
  D3DXMatrixTranslation(&back, W / 2, H / 2, 0);
  D3DXMatrixMultiply(&D, &toCentre, &scale);
  D3DXMatrixMultiply(&D, &D, &turn);
  D3DXMatrixMultiply(&D, &D, &back);
  int texW = 0, texH = 0;
  Texture_surfaceSize(image, &texW, &texH);
  float TW = float(std::max(texW, 1)), TH = float(std::max(texH, 1));
  uint32_t now = Timer_GetTime();
  VertexColourTex* out = vertices.data();
  for (int i = 0; i < count; i++) {
    float s = start(i), e = end(i);
    float eased = float(Easing_eval(kEaseInOutSine, (progress - s) / (e - s), 0, 1, 1));
    // Runs from -ew to W + ew, so the edge picture starts and ends outside the unturned screen.
    // With W 800 and ew 50 it goes from -50 to 850 and is at 400 halfway.
    float pos = (W + 2 * ew) * eased - ew;
    float y0 = i / n * H, y1 = (i + 1) / n * H;
    // An outgoing picture lies to the right of the moving edge and is pushed off; an incoming one
    // lies to its left and is drawn in behind it.
    float x0 = direction ? 0 : -(W + ew), x1 = direction ? W + ew : 0;
    D3DXMATRIX shift, P;
    D3DXMatrixTranslation(&shift, pos, 0, 0);
    // The shift comes before D, so a stripe slides along its own turned axis and not along the
    // screen's.
    D3DXMatrixMultiply(&P, &shift, &D);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    VertexColourTex quad[4];
    for (int c = 0; c < 4; c++) {
      D3DXVECTOR3 p = transform(corners[c][0], corners[c][1], P);
      // Texture coordinates come from the final screen position, so the picture stands still while
      // the stripes move over it; the half pixel lines texels up with Direct3D 9 pixel centres.
      quad[c] = {p.x, p.y, 0, 0xFFFFFFFF, (p.x + 0.5f) / TW, (p.y + 0.5f) / TH};
    }
    VertexColourTex* slot = out + size_t(order[i]) * 6;
    const int fan[6] = {0, 1, 2, 0, 2, 3};
    for (int v = 0; v < 6; v++) slot[v] = quad[fan[v]];
    D3DXVECTOR3 point = transform(pos, (y0 + y1) / 2, D);
    // The absolute sine only ever lifts the picture, by up to 16 x E pixels, and the stripe's
    // start time shifts the phase so that stripes do not bob together.
    if (edgeTexture) point.y -= E * 16 * std::fabs(std::sin((float(now) / 100 + s) * 3.14159265f));
    edgePoints[size_t(i) * 2] = point.x;
    edgePoints[size_t(i) * 2 + 1] = point.y;
  }
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, BLEND_NORMAL);
  Render_setTexture(0, texture);
  Render_setFVF(FVF_COLOUR_TEX);
  Render_drawUP(D3DPT_TRIANGLELIST, uint32_t(count) * 2, out, sizeof(VertexColourTex));
  // Drawn in a second pass, after all stripes, so that no stripe covers an edge picture.
  if (edgeTexture) {
    RectF src = {0, 0, tw, th};
    for (int i = 0; i < count; i++) {
      float x = edgePoints[size_t(i) * 2], y = edgePoints[size_t(i) * 2 + 1];
      RectF dst = {x - tw * E, y - th * E, x + tw * E, y + th * E};
      Render_drawImage(&dst, &src, edgeTexture, 0xFFFFFFFF);
    }
  }
  // Unbinds the picture, as the shared capture may next be bound as a render target.
  Render_setTexture(0, nullptr);
}

// ---- the entry points ----------------------------------------------------------------------------

tagWipe* Wipe_create(const char16_t* description) {
  if (!description) description = u"";
  size_t length = 0;
  while (description[length] && description[length] != u'?') length++;
  // Only the name is cut to the limit; the drawers get the whole description and find the query
  // themselves.
  std::u16string name(description, std::min(length, kNameMax));
  if (U16_IEquals(name, u"type1")) return new (std::nothrow) WipeType1(description);
  if (U16_IEquals(name, u"mask")) return new (std::nothrow) WipeMask(description);
  return new (std::nothrow) WipeOverlap();
}

void Wipe_draw(tagWipe* wipe, Resource* image, const RectF* rect, float progress, int direction) {
  if (wipe) wipe->draw(image, rect, progress, direction);
}

float Wipe_hasOwnTime(const tagWipe* wipe) { return wipe && wipe->fullScreen() ? 1.0f : 0.0f; }

void Wipe_delete(tagWipe* wipe) { delete wipe; }
