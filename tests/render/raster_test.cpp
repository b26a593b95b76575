// The software device's rasterisation rules and pixel pipeline, through the draw functions.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/textures.h"
#include "render_fixture.h"

namespace {

uint32_t Pattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 255) << 16 |
         static_cast<uint32_t>((x * 5 + y * 91) & 255) << 8 | static_cast<uint32_t>((x ^ y) * 3 & 255);
}

TEST_F(RenderTest, TextureAtIntegerCoordinatesIsCopiedExactly) {
  IDirect3DTexture9* t = MakeTexture(64, 64, Pattern);
  Render_clearTarget(0xFF000000);
  RectF dst = {30, 3, 94, 67}, src = {0, 0, 64, 64};
  Render_drawQuad(&dst, &src, t, 0xFFFFFFFF, 0);
  for (int y = 0; y < h_; y++)
    for (int x = 0; x < w_; x++) {
      bool in = x >= 30 && x < 94 && y >= 3 && y < 67;
      ASSERT_EQ(Pixel(x, y), in ? (Pattern(x - 30, y - 3) & 0xFFFFFF) : 0u) << x << "," << y;
    }
  t->Release();
}

TEST_F(RenderTest, PointAndBilinearAgreeOnTexelCentres) {
  IDirect3DTexture9* t = MakeTexture(16, 16, Pattern);
  for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    Direct3D_device()->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    Render_clearTarget(0xFF000000);
    RectF dst = {5, 5, 13, 13}, src = {4, 4, 12, 12};
    Render_drawImage(&dst, &src, t, 0xFFFFFFFF);
    for (int y = 5; y < 13; y++)
      for (int x = 5; x < 13; x++) ASSERT_EQ(Pixel(x, y), Pattern(x - 1, y - 1) & 0xFFFFFF);
  }
  t->Release();
}

// Each pixel of adjoining quads (edges on and off pixel centres) is drawn exactly once.
TEST_F(RenderTest, TopLeftRuleDrawsSharedEdgesOnce) {
  Render_clearTarget(0xFF000000);
  Render_setRenderState(D3DRS_ALPHATESTENABLE, 0);
  const float edges[] = {0, 10, 10.5f, 21.25f, 33, 47.5f};
  for (int i = 0; i + 1 < 6; i++)
    for (int j = 0; j + 1 < 6; j++) {
      RectF r = {edges[i] + 7, edges[j] + 3, edges[i + 1] + 7, edges[j + 1] + 3};
      Render_fillRectBlend(&r, 0xFF101010, BLEND_ADD);
    }
  // A rotated pair of triangles too: a diamond split along its diagonal.
  Render_setBlendMode(D3DTA_DIFFUSE, 0xFFFFFFFF, BLEND_ADD);
  VertexColour d[4] = {{100, 10.3f, 0, 0xFF101010}, {117.7f, 30, 0, 0xFF101010},
                       {100, 50.6f, 0, 0xFF101010}, {82.2f, 30, 0, 0xFF101010}};
  Direct3D_device()->SetFVF(FVF_COLOUR);
  Render_drawUP(D3DPT_TRIANGLEFAN, 2, d, sizeof(VertexColour));
  for (int y = 0; y < h_; y++)
    for (int x = 0; x < w_; x++) {
      uint32_t p = Pixel(x, y);
      ASSERT_TRUE(p == 0 || p == 0x101010) << x << "," << y << " " << std::hex << p;
    }
  // Coverage follows the pixel-centre rule: the grid covers 7..54 x 3..50.
  EXPECT_EQ(Pixel(7, 3), 0x101010u);
  EXPECT_EQ(Pixel(54, 50), 0x101010u);
  EXPECT_EQ(Pixel(55, 50), 0u);
  EXPECT_EQ(Pixel(6, 3), 0u);
  EXPECT_EQ(Pixel(54, 51), 0u);
}

// Overlapping triangles of one draw blend in draw order, exactly as the same triangles drawn
// one call each (one draw gathers its triangles and writes them row by row).
TEST_F(RenderTest, TrianglesOfOneDrawBlendInDrawOrder) {
  Render_setBlendMode(D3DTA_DIFFUSE, 0xFFFFFFFF, 0);
  Direct3D_device()->SetFVF(FVF_COLOUR);
  const VertexColour tris[9] = {
      {5, 5, 0, 0x80FF2000},    {100, 12.5f, 0, 0x80FF2000}, {20, 60, 0, 0x80FF2000},
      {90, 2, 0, 0x9000FF40},   {110, 70, 0, 0x9000FF40},    {10, 40.5f, 0, 0x9000FF40},
      {60, 0.5f, 0, 0x702040FF}, {70, 71, 0, 0x702040FF},     {3.5f, 20, 0, 0x702040FF}};
  auto frame = [&](auto draw) { return Frame(0xFF304050, draw); };
  std::vector<uint32_t> together = frame([&] { Render_drawUP(D3DPT_TRIANGLELIST, 3, tris, sizeof(VertexColour)); });
  std::vector<uint32_t> apart = frame([&] {
    for (int i = 0; i < 3; i++) Render_drawUP(D3DPT_TRIANGLELIST, 1, tris + 3 * i, sizeof(VertexColour));
  });
  std::vector<uint32_t> reversed = frame([&] {
    for (int i = 2; i >= 0; i--) Render_drawUP(D3DPT_TRIANGLELIST, 1, tris + 3 * i, sizeof(VertexColour));
  });
  EXPECT_EQ(together, apart);
  EXPECT_NE(together, reversed);  // the order shows where the triangles overlap
}

// A quad drawn as a fan takes the rectangle path where it is a rectangle on the screen; the same
// two triangles drawn as a list take the general one. Both give the same pixels for quads on and
// off pixel centres, scaled, flipped, partly outside the target, tinted with one colour or a
// colour per corner, and for quads that are no rectangle (which the fan draws as triangles).
// A texture drawn as glyphs are: modulated by the vertex colour, blended by source alpha.
void DrawGlyphsWith(IDirect3DTexture9* t) {
  Render_setTexture(0, t);
  Render_setFVF(FVF_COLOUR_TEX);
  Render_setStageOps(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Render_setRenderState(D3DRS_ALPHABLENDENABLE, 1);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

TEST_F(RenderTest, RectanglePathMatchesTheTriangles) {
  struct Case {
    float x0, y0, x1, y1;  // corners on the screen (x1 < x0 flips)
    float u0, v0, u1, v1;  // texels at the corners
    uint32_t colour[4];
    float skew;            // moves the third corner: no rectangle
    uint32_t filter;
  } cases[] = {
      {10, 10, 34, 34, 0.5f, 0.5f, 24.5f, 24.5f, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},  // a glyph as drawn: texel centres
      {40, 20, 64, 44, 0.5f, 0.5f, 24.5f, 24.5f, {0xC0FF8040, 0xC0FF8040, 0xC0FF8040, 0xC0FF8040}, 0, D3DTEXF_LINEAR},
      {3.25f, 7.5f, 27.25f, 31.5f, 0.3f, 0.2f, 24.3f, 24.2f, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_POINT},  // off centres
      {50, 30, 74, 54, 2.5f, 0.5f, 26.5f, 24.5f, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},  // reads past the edge
      {100, -8, 124, 16, 0.5f, 0.5f, 24.5f, 24.5f, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},  // cut by the target
      {10, 10, 34, 34, 0, 0, 24, 24, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},           // between texels
      {10.5f, 3.25f, 40.5f, 20.75f, 0, 0, 24, 24, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},
      {-7.3f, 50.1f, 30.6f, 90, 2, 3, 20, 17, {0xC0FF8040, 0xC0FF8040, 0xC0FF8040, 0xC0FF8040}, 0, D3DTEXF_LINEAR},
      {60, 5, 20, 45, 0, 0, 24, 24, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_POINT},           // flipped in x
      {100, 60, 140, 80, 24, 24, 0, 0, {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF}, 0, D3DTEXF_LINEAR},
      {5, 5, 29, 29, 0, 0, 24, 24, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF}, 0, D3DTEXF_LINEAR},
      {7, 9, 31, 41, 0.5f, 0.5f, 24.5f, 24.5f, {0xFFFF8000, 0xFFFF8000, 0x800000FF, 0x800000FF}, 0, D3DTEXF_LINEAR},  // top to bottom
      {7, 9, 31, 41, 0, 0, 24, 24, {0xFFFF8000, 0x800000FF, 0x800000FF, 0xFFFF8000}, 0, D3DTEXF_LINEAR},  // left to right
      {5, 5, 29, 29, 0, 0, 24, 24, {~0u, ~0u, ~0u, ~0u}, 3.5f, D3DTEXF_LINEAR},         // no rectangle
      {0, 0, 128, 72, 0, 0, 24, 24, {~0u, ~0u, ~0u, ~0u}, 0, D3DTEXF_LINEAR},           // the whole target
  };
  IDirect3DTexture9* t = MakeTexture(24, 24, [](int x, int y) {
    return static_cast<uint32_t>((x * 11 + y * 7) & 255) << 24 | (Pattern(x, y) & 0xFFFFFF);
  });
  DrawGlyphsWith(t);
  for (const Case& c : cases) {
    Direct3D_device()->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
    Direct3D_device()->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
    VertexColourTex q[4] = {{c.x0, c.y0, 0, c.colour[0], c.u0 / 24, c.v0 / 24},
                            {c.x1, c.y0, 0, c.colour[1], c.u1 / 24, c.v0 / 24},
                            {c.x1 + c.skew, c.y1, 0, c.colour[2], c.u1 / 24, c.v1 / 24},
                            {c.x0, c.y1, 0, c.colour[3], c.u0 / 24, c.v1 / 24}};
    VertexColourTex list[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    // The same list behind a triangle that draws nothing (diffuse alpha 0) but keeps the halves
    // from being taken as a rectangle: the triangles' own path.
    VertexColourTex behind[9] = {{120, 60, 0, 0x00FFFFFFu, 0, 0}, {127, 60, 0, 0x00FFFFFFu, 1, 0},
                                 {120, 70, 0, 0x00FFFFFFu, 0, 1}, q[0], q[1], q[2], q[0], q[2], q[3]};
    auto frame = [&](auto draw) { return Frame(0xFF304050, draw); };
    std::vector<uint32_t> fan = frame([&] { Render_drawUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(VertexColourTex)); });
    std::vector<uint32_t> list2 = frame([&] { Render_drawUP(D3DPT_TRIANGLELIST, 2, list, sizeof(VertexColourTex)); });
    std::vector<uint32_t> triangles = frame([&] { Render_drawUP(D3DPT_TRIANGLELIST, 3, behind, sizeof(VertexColourTex)); });
    EXPECT_EQ(fan, triangles) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    EXPECT_EQ(list2, triangles) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    EXPECT_NE(fan, frame([] {})) << "the quad drew nothing";
  }
  Render_setTexture(0, nullptr);
  t->Release();
}

// A glyph's outline copies and the glyph, overlapping quads of one list, blend in list order
// whether each is drawn as a rectangle or the list row by row as triangles.
TEST_F(RenderTest, OverlappingQuadsOfOneListBlendInOrder) {
  IDirect3DTexture9* t = MakeTexture(24, 24, [](int x, int y) {
    return static_cast<uint32_t>((x * 7 + y * 11) & 255) << 24 | (Pattern(x, y) & 0xFFFFFF);
  });
  DrawGlyphsWith(t);
  Direct3D_device()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  Direct3D_device()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  const float offsets[][2] = {{0, 1}, {0.25f, 0.25f}, {1.75f, 1.75f}, {2, 1}, {1, 0}, {1, 1}};
  // The quads alone, and each behind a triangle that draws nothing but keeps it from being
  // taken as a rectangle.
  const VertexColourTex nothing[3] = {{120, 60, 0, 0x00FFFFFFu, 0, 0}, {127, 60, 0, 0x00FFFFFFu, 1, 0},
                                      {120, 70, 0, 0x00FFFFFFu, 0, 1}};
  std::vector<VertexColourTex> quads, behind;
  for (int k = 0; k < 6; k++) {
    float x = 30 + offsets[k][0], y = 20 + offsets[k][1];
    uint32_t colour = k == 5 ? 0xFFF0E0D0u : 0xC0201008u + 0x10u * k;
    float u0 = 0.5f / 24, v0 = 0.5f / 24, u1 = 24.5f / 24, v1 = 24.5f / 24;
    VertexColourTex q[4] = {{x, y, 0, colour, u0, v0},
                            {x + 24, y, 0, colour, u1, v0},
                            {x + 24, y + 24, 0, colour, u1, v1},
                            {x, y + 24, 0, colour, u0, v1}};
    behind.insert(behind.end(), nothing, nothing + 3);
    for (int i : {0, 1, 3, 1, 2, 3}) {
      quads.push_back(q[i]);
      behind.push_back(q[i]);
    }
  }
  auto frame = [&](auto draw) { return Frame(0xFF304050, draw); };
  std::vector<uint32_t> rectangles =
      frame([&] { Render_drawUP(D3DPT_TRIANGLELIST, 12, quads.data(), sizeof(VertexColourTex)); });
  std::vector<uint32_t> triangles =
      frame([&] { Render_drawUP(D3DPT_TRIANGLELIST, 18, behind.data(), sizeof(VertexColourTex)); });
  EXPECT_EQ(rectangles, triangles);
  EXPECT_NE(rectangles, frame([] {})) << "the quads drew nothing";
  Render_setTexture(0, nullptr);
  t->Release();
}

// The blend table: destination x texel alpha x colour, each mode against its formula.
TEST_F(RenderTest, BlendModesFollowTheirFormulas) {
  const uint32_t dests[] = {0x000000, 0x204080, 0xFFFFFF, 0x80C010};
  const uint32_t alphas[] = {0, 128, 255};
  const uint32_t colours[] = {0xFFFFFFFF, 0x80FF4020, 0xC0204060};
  const uint32_t texRgb = 0x60A0F0;
  auto ch = [](uint32_t c, int i) { return static_cast<double>((c >> (16 - 8 * i)) & 255) / 255.0; };
  for (int mode = 0; mode <= 8; mode++)
    for (uint32_t dest : dests)
      for (uint32_t a : alphas)
        for (uint32_t colour : colours) {
          uint32_t texel = a << 24 | texRgb;
          IDirect3DTexture9* t = MakeTexture(4, 4, [&](int, int) { return texel; });
          Render_clearTarget(0xFF000000 | dest);
          RectF dst = {0, 0, 4, 4}, src = {0, 0, 4, 4};
          Render_drawQuad(&dst, &src, t, colour, mode);
          t->Release();
          double ta = a / 255.0, ca = (colour >> 24) / 255.0;
          // Stage results are 8-bit values: the expectation rounds them as the device stores them.
          auto q8 = [](double v) { return std::round(v * 255.0) / 255.0; };
          double alpha = q8(ta * ca);
          uint32_t got = Pixel(1, 1);
          for (int i = 0; i < 3; i++) {
            double tc = ch(texel, i), cc = ch(colour, i), d = ch(dest, i);
            double fc = (mode == 2 || mode == 4 || mode == 5) ? 0.0 : cc;
            double s = q8(mode <= 1 ? tc * (mode == 0 ? 1.0 : cc) : tc * alpha + fc * (1 - alpha));
            double as = mode == 0 ? ta : alpha;
            double r;
            switch (mode) {
              case 0: case 1: r = s * as + d * (1 - as); break;
              case 2: r = s * (1 - d) + d; break;
              case 3: r = d * s; break;
              case 4: r = s * (1 - d) + d * (1 - s); break;
              case 5: r = s * alpha + d; break;
              case 6: r = d - s * alpha; break;
              case 7: r = std::max(s, d); break;
              default: r = std::min(s, d); break;
            }
            if (as == 0) r = d;  // alpha 0 is never written
            r = std::clamp(r, 0.0, 1.0) * 255.0;
            double g = ch(got, i) * 255.0;
            ASSERT_NEAR(g, r, 1.01) << "mode " << mode << " dest " << std::hex << dest << " a "
                                    << a << " colour " << colour << " channel " << i;
          }
        }
}

// Exclusion of a nearly transparent sprite leaves the screen nearly as it was, whatever the
// sprite's colour (a white one once inverted it).
TEST_F(RenderTest, ExclusionAtLowAlphaKeepsTheScreen) {
  IDirect3DTexture9* t = MakeTexture(4, 4, [](int, int) { return 0x0360A0F0u; });
  for (uint32_t colour : {0xFFFFFFFFu, 0xFF80FF20u})
    for (uint32_t dest : {0x000000u, 0x204080u, 0xFFFFFFu}) {
      Render_clearTarget(0xFF000000 | dest);
      RectF r = {0, 0, 4, 4};
      Render_drawQuad(&r, &r, t, colour, BLEND_EXCLUSION);
      uint32_t got = Pixel(1, 1);
      for (int sh = 0; sh < 24; sh += 8)
        EXPECT_NEAR(int((got >> sh) & 255), int((dest >> sh) & 255), 3)
            << "colour " << std::hex << colour << " dest " << dest << " shift " << std::dec << sh;
    }
  t->Release();
}

TEST_F(RenderTest, BlendModeStates) {
  IDirect3DDevice9* d = Direct3D_device();
  uint32_t tf;
  Render_setBlendMode(D3DTA_TEXTURE, 0x80FF0000, 2);
  d->GetRenderState(D3DRS_TEXTUREFACTOR, &tf);
  EXPECT_EQ(tf, 0x80000000u);
  Render_setBlendMode(D3DTA_TEXTURE, 0x80FF0000, 5);
  d->GetRenderState(D3DRS_TEXTUREFACTOR, &tf);
  EXPECT_EQ(tf, 0x80000000u);
  Render_setBlendMode(D3DTA_TEXTURE, 0x80FF0000, 3);
  d->GetRenderState(D3DRS_TEXTUREFACTOR, &tf);
  EXPECT_EQ(tf, 0x80FF0000u);
  for (int mode : {9, -1}) {
    GfxDrawState before = d->drawState();
    Render_setBlendMode(D3DTA_TEXTURE, 0x12345678, mode);
    const GfxDrawState& after = d->drawState();
    EXPECT_EQ(std::memcmp(before.rs, after.rs, sizeof before.rs), 0);
    EXPECT_EQ(std::memcmp(before.stage, after.stage, sizeof before.stage), 0);
  }
  // The quad draw leaves mode 0 behind.
  Render_setBlendMode(D3DTA_TEXTURE, 0xFFFFFFFF, 6);
  RectF r = {0, 0, 4, 4};
  IDirect3DTexture9* t = MakeTexture(4, 4, [](int, int) { return 0xFFFFFFFFu; });
  Render_drawQuad(&r, &r, t, 0xFFFFFFFF, 6);
  uint32_t op, src, dst;
  d->GetRenderState(D3DRS_BLENDOP, &op);
  d->GetRenderState(D3DRS_SRCBLEND, &src);
  d->GetRenderState(D3DRS_DESTBLEND, &dst);
  EXPECT_EQ(op, uint32_t(D3DBLENDOP_ADD));
  EXPECT_EQ(src, uint32_t(D3DBLEND_SRCALPHA));
  EXPECT_EQ(dst, uint32_t(D3DBLEND_INVSRCALPHA));
  d->GetTextureStageState(1, D3DTSS_COLOROP, &op);
  EXPECT_EQ(op, uint32_t(D3DTOP_DISABLE));
  t->Release();
}

TEST(ColorModulate, RoundsDown) {
  EXPECT_EQ(Color_modulate(0xFF808080, 0x80FFFFFF), 0x80808080u);
  EXPECT_EQ(Color_modulate(0xFFFFFFFF, 0x01020304), 0x01020304u);
  EXPECT_EQ(Color_modulate(0x7F7F7F7F, 0x7F7F7F7F), 0x3F3F3F3Fu);
}

TEST_F(RenderTest, LinesAndOutlines) {
  Render_clearTarget(0xFF000000);
  RectF r = {10, 10, 20, 20};
  Render_drawRectOutline(&r, 0xFFFFFFFF);
  int lit = 0;
  for (int y = 0; y < h_; y++)
    for (int x = 0; x < w_; x++) {
      bool edge = (x == 10 || x == 20) && y >= 10 && y <= 20;
      edge |= (y == 10 || y == 20) && x >= 10 && x <= 20;
      ASSERT_EQ(Pixel(x, y), edge ? 0xFFFFFFu : 0u) << x << "," << y;
      lit += edge;
    }
  EXPECT_EQ(lit, 40);
  Render_setDefaultStates();  // the coloured line uses the current states
  Render_setTexture(0, nullptr);
  Render_drawColorLine(30, 5, 0, 0xFFFF0000, 40, 5, 0, 0xFF0000FF);
  EXPECT_EQ(Pixel(30, 5), 0xFF0000u);
  EXPECT_EQ(Pixel(40, 5), 0u);  // last pixel excluded
  EXPECT_NEAR(static_cast<int>(Pixel(39, 5) & 0xFF), 230, 1);
}

// Under the device's frame clip (a frame drawn in part) a line draws exactly the pixels it draws
// unclipped within the clip, in the same colours along its gradient, and nothing outside: lines
// along either axis in either direction, ending inside, starting inside, crossing, missing.
TEST_F(RenderTest, ALineUnderTheFrameClipDrawsItsOwnPixelsThere) {
  struct Case {
    float x0, y0, x1, y1;
    bool reaches;  // some of its pixels lie inside the clip
  } const kCases[] = {
      {5, 20, 60, 26, true},   // x-major, rightwards
      {60, 14, 5, 22, true},   // x-major, leftwards
      {30, 2, 36, 60, true},   // y-major, downwards
      {40, 60, 25, 3, true},   // y-major, upwards
      {10, 5, 55, 50, true},   // diagonal
      {5, 18, 30, 20, true},   // ends inside
      {30, 25, 70, 28, true},  // starts inside
      {50, 29, 10, 13, true},  // leftwards, in by its last row
      {0, 5, 100, 5, false},   // above it
      {50, 0, 50, 70, false},  // right of it
  };
  const GfxRect clip = {20, 12, 44, 30};
  Render_setDefaultStates();
  Render_setTexture(0, nullptr);
  for (const Case& c : kCases) {
    auto line = [&] { Render_drawColorLine(c.x0, c.y0, 0, 0xFF2040F0, c.x1, c.y1, 0, 0xFFF04020); };
    std::vector<uint32_t> whole = Frame(0xFF000000, line);
    std::vector<uint32_t> part = Frame(0xFF000000, [&] {
      Direct3D_device()->SetFrameClip(&clip);
      line();
      Direct3D_device()->SetFrameClip(nullptr);
    });
    int inside = 0;
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) {
        const size_t i = static_cast<size_t>(y * w_ + x);
        const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        ASSERT_EQ(part[i], in ? whole[i] : 0u) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " at " << x
                                               << "," << y;
        inside += in && whole[i] != 0;
      }
    EXPECT_EQ(inside > 0, c.reaches) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// A vertex whose position is not a finite number cannot be placed: its triangle or line draws
// nothing (and nothing converts the value to an integer), while the others still draw.
TEST_F(RenderTest, PrimitivesWithNonFiniteVerticesDrawNothing) {
  const float kBad[] = {NAN, -NAN, INFINITY, -INFINITY};
  Render_setBlendMode(D3DTA_DIFFUSE, 0xFFFFFFFF, 0);
  Direct3D_device()->SetFVF(FVF_COLOUR);
  for (float bad : kBad)
    for (int corner = 0; corner < 3; ++corner)
      for (int axis = 0; axis < 3; ++axis) {
        Render_clearTarget(0xFF000000);
        VertexColour t[3] = {{10, 10, 0, 0xFFFFFFFF}, {50, 10, 0, 0xFFFFFFFF}, {10, 50, 0, 0xFFFFFFFF}};
        (&t[corner].x)[axis] = bad;
        Render_drawUP(D3DPT_TRIANGLELIST, 1, t, sizeof(VertexColour));
        Render_drawUP(D3DPT_LINELIST, 1, t + (corner == 2 ? 1 : corner), sizeof(VertexColour));
        for (int y = 0; y < h_; y++)
          for (int x = 0; x < w_; x++) ASSERT_EQ(Pixel(x, y), 0u) << bad << " at corner " << corner << ", axis " << axis;
      }
  RectF rect = {10, NAN, 30, 20};
  Render_fillRect(&rect, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(20, 15), 0u);
  rect.top = 10;
  Render_fillRect(&rect, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(20, 15), 0xFFFFFFu);
}

TEST_F(RenderTest, UserClipPlaneAndCulling) {
  IDirect3DDevice9* d = Direct3D_device();
  Render_clearTarget(0xFF000000);
  float plane[4] = {-1, 0, 0, 20};  // keeps x <= 20
  d->SetClipPlane(0, plane);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  RectF r = {10, 10, 30, 20};
  Render_fillRect(&r, 0xFFFFFFFF);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  EXPECT_EQ(Pixel(19, 15), 0xFFFFFFu);
  EXPECT_EQ(Pixel(20, 15), 0u);
  // With CCW culling the clockwise-on-screen quad stays, its mirror image goes.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  RectF cw = {40, 10, 50, 20}, ccw = {70, 10, 60, 20};
  Render_fillRect(&cw, 0xFFFFFFFF);
  Render_fillRect(&ccw, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(45, 15), 0xFFFFFFu);
  EXPECT_EQ(Pixel(65, 15), 0u);
}

TEST_F(RenderTest, PerspectiveProjectionDrawsCentredQuad) {
  D3DXMATRIX view, proj;
  D3DXVECTOR3 eye = {0, 0, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&proj, 3.14159265f / 2, static_cast<float>(w_) / h_, 1, 100);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &proj);
  Render_clearTarget(0xFF000000);
  RectF r = {-1, 1, 1, -1};
  Render_fillRect(&r, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(w_ / 2, h_ / 2), 0xFFFFFFu);
  EXPECT_EQ(Pixel(w_ / 2 + 5, h_ / 2), 0u);  // 1/10 of half the height
}

}  // namespace
