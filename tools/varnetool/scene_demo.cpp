// varnetool scene-demo GAME_DIR OUT.png: builds a fixed layer tree headless (sprites in every
// blend mode, a faded parent, clips, a nine-patch, a mask, a wave, rule wipes at 0, 0.5 and 1,
// outlined and slanted glyphs, a blurred picture, a YUV frame, the software cursor), draws one
// frame through the render list into a 640 x 360 back buffer and writes the presented frame as a
// PNG. Every picture is made here; the effects come from GAME_DIR/data/shader.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/paths.h"
#include "render/post_blur.h"
#include "render/yuv_shader.h"
#include "stream/stream_io.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/guide_cursor.h"
#include "scene/resource_draws.h"
#include "scene/scene_hooks.h"
#include "scene/sprite3d.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct Demo {
  std::vector<Resource*> pictures;
  Resource* ruleNew = nullptr;
  Resource* rule = nullptr;
  Resource* glyph = nullptr;
  Resource* cursorArrow = nullptr;
  IDirect3DTexture9* blurPlain = nullptr;
  IDirect3DTexture9* blurred = nullptr;
};

Demo& demo() {
  static Demo d;
  return d;
}

uint32_t argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A 32-bit TEXTURE of the size whose texels are f(x, y), kept until the end.
template <class F>
Resource* picture(const char* name, int w, int h, F f) {
  std::string key = std::string(name) + "$32," + std::to_string(w) + "," + std::to_string(h);
  std::u16string wide(key.begin(), key.end());
  Resource* r = Texture_open(wide.c_str());
  IDirect3DTexture9* t = Texture_d3d(r);
  D3DLOCKED_RECT lr;
  if (!t || Gfx_Failed(t->LockRect(0, &lr, nullptr, 0))) return r;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = f(x, y);
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch + 4 * x, &v, 4);
    }
  t->UnlockRect(0);
  demo().pictures.push_back(r);
  return r;
}

FrameLayer* sprite(FrameLayer* parent, Resource* texture, RectF dst, RectF src, uint32_t colour = 0xFFFFFFFF,
                   int mode = BLEND_TINTED) {
  static int nextId = 1000;
  FrameLayer* l = Sprite3D_create(nextId++, parent);
  FrameLayer_SetVisible(l, 1);
  FrameLayer_setCamera(l, 4);
  Sprite3D_setTexture(l, texture);
  Sprite3D_setDestRect(l, &dst);
  Sprite3D_setSrcRect(l, &src);
  Sprite3D_setColor(l, colour);
  Sprite3D_setBlendMode(l, mode);
  return l;
}

// A layer class whose draw slot runs a function of the demo.
FrameLayer* drawLayer(FrameLayer* parent, const char16_t* className, void (*draw)(FrameLayer*, FrameLayerDrawContext*)) {
  FrameLayerClass c{};
  std::memcpy(c.name, className, (std::char_traits<char16_t>::length(className) + 1) * sizeof(char16_t));
  c.onCreate = [](FrameLayer*) { return 1; };
  c.onDraw = draw;
  FrameLayer_registerClass(&c);
  FrameLayer* l = FrameLayer_create(className, 0, parent);
  FrameLayer_SetVisible(l, 1);
  FrameLayer_setCamera(l, 4);
  return l;
}

// Three rule wipes from a dark old picture (a sprite below) to a bright new one at 0, 0.5 and 1.
void drawRuleWipes(FrameLayer*, FrameLayerDrawContext* context) {
  Render_setTransform(D3DTS_WORLD, &context->world);
  const float progress[3] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    RectF rect = {16.0f + i * 112, 184, 112.0f + i * 112, 264};
    Render_drawRuleWipe(demo().ruleNew, demo().rule, &rect, progress[i]);
  }
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, BLEND_NORMAL);
}

// A row of glyphs: plain with a dark outline, the three one-sided outline styles, and slanted.
void drawGlyphs(FrameLayer*, FrameLayerDrawContext* context) {
  Render_setTransform(D3DTS_WORLD, &context->world);
  Render_setDefaultStates();
  Render_setTextColor(0xFFFFF0C0);
  Render_setTextOutlineColor(0xFF402000);
  RectF src = {0, 0, 32, 32};
  const uint32_t styles[5] = {0, 1, 3, 2, TEXT_STYLE_SLANT};
  for (int i = 0; i < 5; ++i) {
    RectF dst = {360.0f + i * 52, 200, 400.0f + i * 52, 240};
    Render_drawTextResStyled(&dst, &src, demo().glyph, styles[i]);
  }
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, BLEND_NORMAL);
}

// The checker board as it is and blurred, side by side; the colour bars as a YUV frame.
void drawEffects(FrameLayer*, FrameLayerDrawContext* context) {
  Render_setTransform(D3DTS_WORLD, &context->world);
  RectF src = {0, 0, 48, 48}, plain = {512, 88, 560, 136}, blurred = {568, 88, 616, 136};
  if (demo().blurPlain) Render_drawQuad(&plain, &src, demo().blurPlain, 0xFFFFFFFF, BLEND_NORMAL);
  if (demo().blurred) Render_drawQuad(&blurred, &src, demo().blurred, 0xFFFFFFFF, BLEND_NORMAL);
  Tool_DrawYuvBars({16, 288, 336, 336});
}

void makePictures() {
  Demo& d = demo();
  d.rule = picture("rule", 96, 80, [](int x, int y) {
    int v = (x * 255 / 95 + y * 64 / 79) * 255 / (255 + 64);
    return argb(255, v, v, v);
  });
  d.ruleNew = picture("wipe", kWidth, kHeight, [](int x, int y) {
    return argb(255, 255, 200 + (x & 31), 80 + (y * 2 & 127));
  });
  d.glyph = picture("glyph", 32, 32, [](int x, int y) {
    // An "A"-like shape: two slanted strokes and a bar, antialiased by distance.
    double fx = x + 0.5, fy = y + 0.5;
    double strokeL = std::fabs(fx - (16 - (fy - 3) * 0.4)), strokeR = std::fabs(fx - (16 + (fy - 3) * 0.4));
    double bar = std::fabs(fy - 20) < 2 && std::fabs(fx - 16) < 6 ? 0 : 9;
    double dist = std::min({strokeL, strokeR, bar});
    int a = fy < 3 || fy > 30 ? 0 : static_cast<int>(std::max(0.0, 1.0 - std::max(0.0, dist - 1.5)) * 255);
    return argb(a, 255, 255, 255);
  });
  d.cursorArrow = picture("arrow", 16, 24, [](int x, int y) {
    bool inside = x <= y * 2 / 3 && y < 22;
    bool edge = inside && (x == 0 || x == y * 2 / 3 || y == 21);
    return inside ? (edge ? argb(255, 0, 0, 0) : argb(255, 255, 255, 255)) : 0u;
  });
}

void buildTree(FrameLayer* root) {
  Resource* gradient = picture("gradient", 64, 64, [](int x, int y) { return argb(255, x * 4, 64 + y * 2, 160 - x * 2); });
  sprite(root, gradient, {0, 0, kWidth, kHeight}, {0, 0, 64, 64});
  Resource* disc = picture("disc", 32, 32, [](int x, int y) {
    double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy) / 16.0;
    int a = r >= 1 ? 0 : static_cast<int>(255 * (1 - r * r));
    return argb(a, x * 8, y * 8, ((x / 4 + y / 4) & 1) ? 255 : 64);
  });
  RectF whole = {0, 0, 32, 32};
  // Row 1: the nine blend modes with a tint.
  for (int mode = 0; mode <= 8; ++mode)
    sprite(root, disc, {16.0f + mode * 68, 12, 72.0f + mode * 68, 68}, whole, 0xC0FFC080, mode);

  // Row 2: a faded parent with two children; a clipped container; nine-patch; mask; wave.
  FrameLayer* faded = Sprite3D_create(1, root);
  FrameLayer_SetVisible(faded, 1);
  FrameLayer_setAlpha(faded, 0.5f);
  sprite(faded, disc, {16, 88, 80, 152}, whole);
  sprite(faded, nullptr, {40, 100, 72, 160}, whole, 0xFF2040FF, BLEND_NORMAL);

  FrameLayer* clipped = Sprite3D_create(2, root);
  FrameLayer_SetVisible(clipped, 1);
  FrameLayerClip clip = {{104, 96, 152, 144}, {}};
  D3DXMatrixIdentity(&clip.matrix);
  FrameLayer_setClip(clipped, &clip);
  sprite(clipped, nullptr, {96, 88, 160, 152}, whole, 0xFFFF4040, BLEND_NORMAL);
  sprite(clipped, nullptr, {128, 120, 176, 168}, whole, 0xFF40FF40, BLEND_NORMAL);

  Resource* frame = picture("frame", 24, 24, [](int x, int y) {
    bool border = x < 6 || y < 6 || x >= 18 || y >= 18;
    bool line = x == 2 || y == 2 || x == 21 || y == 21;
    return border ? (line ? argb(255, 255, 230, 120) : argb(255, 90, 60, 30)) : argb(200, 30, 30, 60);
  });
  FrameLayer* patch = sprite(root, frame, {176, 88, 304, 152}, {0, 0, 24, 24});
  RectF centre = {6, 6, 18, 18};
  Sprite3D_setNinePatch(patch, &centre);

  Resource* stripes = picture("stripes", 64, 64, [](int x, int y) {
    return ((x / 8 + y / 8) & 1) ? argb(255, 240, 240, 240) : argb(255, 40, 120, 200);
  });
  Resource* mask = picture("mask", 64, 64, [](int x, int y) {
    double dx = x - 31.5, dy = y - 31.5;
    return std::sqrt(dx * dx + dy * dy) < 30 ? argb(255, 255, 255, 255) : 0u;
  });
  FrameLayer* masked = sprite(root, stripes, {320, 88, 384, 152}, {0, 0, 64, 64});
  Sprite3D_setMask(masked, mask);
  RectF maskRect = {320, 88, 384, 152};
  Sprite3D_setMaskRect(masked, &maskRect);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Sprite3D_setMaskMatrix(masked, &identity);

  FrameLayer* wave = sprite(root, stripes, {400, 88, 496, 152}, {0, 0, 64, 64});
  Sprite3D_setWave(wave, 6, 32, 0);

  // Row 3: the old picture under the rule wipes, then the glyphs.
  Resource* old = picture("old", 16, 16, [](int x, int y) { return argb(255, 30 + x * 4, 20, 60 + y * 4); });
  for (int i = 0; i < 3; ++i) sprite(root, old, {16.0f + i * 112, 184, 112.0f + i * 112, 264}, {0, 0, 16, 16});
  drawLayer(root, u"DEMO_RULE_WIPES", drawRuleWipes);
  drawLayer(root, u"DEMO_GLYPHS", drawGlyphs);
  drawLayer(root, u"DEMO_EFFECTS", drawEffects);

  // The software cursor, last: its picture is a sprite standing in for the document layer.
  FrameLayer* cursor = CursorScreen_create(452, root);
  FrameLayer_SetVisible(cursor, 1);
}

int SceneDemoCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnetool scene-demo GAME_DIR OUT.png\n");
    return 2;
  }
  const char* out = argv[2];
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::absolute(argv[1], ec));
  StreamIOMan_Setup();
  Direct3DSettings s;
  s.backBufferWidth = kWidth;
  s.backBufferHeight = kHeight;
  s.screenWidth = kWidth;
  s.screenHeight = kHeight;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr)) {
    std::fprintf(stderr, "scene-demo: no device\n");
    return 1;
  }
  SceneHooks hooks{};
  hooks.getCursorPos = [](void*, int* x, int* y) {
    *x = 584;
    *y = 290;
  };
  hooks.svgDocumentCreate = [](void*, int id, FrameLayer* parent) {
    FrameLayer* l = Sprite3D_create(id, parent);
    RectF dst = {0, 0, 16, 24};
    Sprite3D_setTexture(l, demo().cursorArrow);
    Sprite3D_setDestRect(l, &dst);
    Sprite3D_setSrcRect(l, &dst);
    return l;
  };
  Scene_setHooks(&hooks);
  ResourceTypes_setup();
  FrameLayer_init();
  makePictures();
  buildTree(FrameLayer_getRoot());
  bool effects = !Gfx_Failed(PostBlur_Load());
  YUVShader_init();
  effects = effects && YUVShader_hasEffect() && Tool_BlurCheckerBoard(&demo().blurPlain, &demo().blurred);
  FrameLayer_tickTimers();  // the cursor's timer: the arrow moves to the pointer
  bool drawn = Direct3D_beginScene();
  if (drawn) {
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(FrameLayer_getRoot());
    Direct3D_endScene();
    Direct3D_present();
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  bool ok = drawn && effects && Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) &&
            Tool_WriteFramePng(out, px, w, h);
  FrameLayer_shutdown();
  for (IDirect3DTexture9* t : {demo().blurPlain, demo().blurred})
    if (t) t->Release();
  demo().blurPlain = demo().blurred = nullptr;
  YUVShader_release();
  for (Resource* r : demo().pictures) Resource_release(r);
  demo().pictures.clear();
  ResMan_shutdown();
  Scene_setHooks(nullptr);
  Direct3D_release();
  StreamIOMan_Release();
  if (!ok) {
    std::fprintf(stderr, "scene-demo: cannot draw %s (the effects of %s/data/shader are needed)\n", out, argv[1]);
    return 1;
  }
  std::printf("%s: %ux%u\n", out, w, h);
  return 0;
}

}  // namespace

static const bool varnetool_registered_scene_demo = ToolCommand_Register(
    {"scene-demo", "scene-demo GAME_DIR OUT.png   draw a fixed layer tree headless (sprites, clips, special draws, effects, cursor)",
     SceneDemoCommand});
