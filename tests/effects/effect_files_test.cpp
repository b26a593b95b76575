// The effect classes' loaders: effect textures (the "VarneGF" signature, the stretch over powers
// of two, three levels) and text ".x" meshes (what is read, what is refused).
#include <cstring>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "effects/particle_fixture.h"
#include "platform/gfx/gfx_mesh.h"
#include "resource/image_fixtures.h"

namespace effects_test {
namespace {

using EffectFilesTest = ParticleTest;

// A PNG of w x h whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
template <typename F>
std::string PngBytes(int w, int h, F colour) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[size_t(y) * w + x] = colour(x, y);
  return imgtest::PngBgra(w, h, px);
}

std::vector<uint32_t> Level(IDirect3DTexture9* texture, uint32_t level, uint32_t* w, uint32_t* h) {
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(level, &desc);
  *w = desc.Width;
  *h = desc.Height;
  D3DLOCKED_RECT lr;
  texture->LockRect(level, &lr, nullptr, D3DLOCK_READONLY);
  std::vector<uint32_t> px(size_t(desc.Width) * desc.Height);
  for (uint32_t y = 0; y < desc.Height; y++)
    std::memcpy(&px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, desc.Width * 4);
  texture->UnlockRect(level);
  return px;
}

uint32_t Quadrants(int x, int y) {  // four flat colours of a 300 x 200 picture, half transparent at the right
  return (x < 150 ? 0xFF000000 : 0x80000000) | (y < 100 ? 0xFF2000 : 0x00C0FF);
}

// A file starting with "VarneGF" and a zero byte is the PNG with its signature put back; any other
// start is given to the decoder as it stands, which reads only pictures it knows.
TEST_F(EffectFilesTest, TheEffectSignatureDecodesAsItsPng) {
  std::string png = PngBytes(300, 200, Quadrants);
  std::string signed_ = png, damaged = png;
  std::memcpy(signed_.data(), "VarneGF\0", 8);
  std::memcpy(damaged.data(), "Garbage!", 8);
  writeFile("data/picture/effect/tex/plain.png", png);
  writeFile("data/picture/effect/tex/signed.png", signed_);
  writeFile("data/picture/effect/tex/damaged.png", damaged);
  IDirect3DTexture9* plain = Effect_loadTexture(u"tex\\plain.png");
  IDirect3DTexture9* signedTexture = Effect_loadTexture(u"tex\\signed.png");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(signedTexture, nullptr);
  uint32_t w, h, w2, h2;
  EXPECT_EQ(Level(plain, 0, &w, &h), Level(signedTexture, 0, &w2, &h2));
  EXPECT_EQ(Effect_loadTexture(u"tex\\damaged.png"), nullptr);
  EXPECT_EQ(Effect_loadTexture(u"tex\\missing.png"), nullptr);
  plain->Release();
  signedTexture->Release();
}

// A 300 x 200 picture fills a 512 x 256 texture: coordinates 0..1 cover the whole picture, and
// the two smaller levels are there.
TEST_F(EffectFilesTest, APictureIsStretchedOverPowersOfTwo) {
  writeFile("data/picture/effect/tex/quad.png", PngBytes(300, 200, Quadrants));
  IDirect3DTexture9* texture = Effect_loadTexture(u"tex\\quad.png");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetLevelCount(), 3u);
  uint32_t w, h;
  std::vector<uint32_t> level0 = Level(texture, 0, &w, &h);
  ASSERT_EQ(w, 512u);
  ASSERT_EQ(h, 256u);
  struct Probe {
    uint32_t x, y;
    uint32_t colour;
  } probes[] = {{0, 0, 0xFFFF2000}, {250, 120, 0xFFFF2000}, {262, 0, 0x80FF2000},
                {0, 255, 0xFF00C0FF}, {511, 255, 0x8000C0FF}, {511, 136, 0x8000C0FF}};
  for (const Probe& p : probes) EXPECT_EQ(level0[p.y * w + p.x], p.colour) << p.x << "," << p.y;
  std::vector<uint32_t> level2 = Level(texture, 2, &w, &h);
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(h, 64u);
  EXPECT_EQ(level2[0], 0xFFFF2000u);
  texture->Release();
}

constexpr const char* kHeader = "xof 0303txt 0032\n";

// Meshes in text ".x" files: what loads (with its vertices and triangles) and what is refused
// with the "loadMesh" line.
TEST_F(EffectFilesTest, TextMeshesLoadAndBadOnesAreRefused) {
  std::string many = std::string(kHeader) + "Mesh Big { 70000;\n";
  for (int i = 0; i < 70000; i++) many += "0;0;0;,";
  many += "\n1; 3;0,1,2;; }\n";
  struct Case {
    const char* name;
    std::string text;
    int vertices, triangles;  // -1: refused
  } cases[] = {
      {"triangle", std::string(kHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", 3, 1},
      {"quad fan", std::string(kHeader) + "Mesh Q { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;; }", 4, 2},
      {"in a frame",
       std::string(kHeader) +
           "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices]; [...] }\n"
           "Material Red { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
           "Frame Root { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           "  Frame Inner { Mesh M { 3; 0;0;0;, 2;0;0;, 0;2;0;; 1; 3;2,1,0;;\n"
           "    MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; } { Red } } } }",
       3, 1},
      {"binary", "xof 0303bin 0032\x01\x02\x03", -1, -1},
      {"compressed", "xof 0303tzip0032xxxx", -1, -1},
      {"index past the vertices", std::string(kHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }", -1, -1},
      {"a face of two corners", std::string(kHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }", -1, -1},
      {"cut short", std::string(kHeader) + "Mesh { 3; 0;0;0;, 1;0;0;", -1, -1},
      {"70000 vertices", many, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("mesh.x", c.text);
    clearLog();
    GfxMesh* mesh = loadMesh(u"mesh.x", D3DFVF_XYZ);
    if (c.vertices < 0) {
      EXPECT_EQ(mesh, nullptr);
      EXPECT_TRUE(logged(u"loadMesh 88760b59"));
      continue;
    }
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ);
    EXPECT_EQ(int(mesh->GetNumVertices()), c.vertices);
    EXPECT_EQ(int(mesh->GetNumFaces()), c.triangles);
    mesh->Release();
  }
  EXPECT_EQ(loadMesh(u"missing.x", D3DFVF_XYZ), nullptr);
}

// A fan's triangles share its first corner; a mesh is cloned to the format asked for, keeping
// positions and coordinates, and returned as loaded when its format already matches.
TEST_F(EffectFilesTest, MeshFormatsAndFans) {
  writeFile("quad.x", std::string(kHeader) +
                          "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;;\n"
                          "MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; } }");
  GfxMesh* textured = loadMesh(u"quad.x", D3DFVF_XYZ | D3DFVF_TEX1);
  ASSERT_NE(textured, nullptr);
  EXPECT_EQ(textured->GetNumBytesPerVertex(), 20u);
  void* data = nullptr;
  textured->LockIndexBuffer(D3DLOCK_READONLY, &data);
  const uint16_t* indices = static_cast<const uint16_t*>(data);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  textured->UnlockIndexBuffer();
  textured->LockVertexBuffer(D3DLOCK_READONLY, &data);
  const float* v = static_cast<const float*>(data);
  EXPECT_FLOAT_EQ(v[2 * 5 + 0], 1.0f);  // vertex 2: (1, 1, 0), (1, 1)
  EXPECT_FLOAT_EQ(v[2 * 5 + 4], 1.0f);
  textured->UnlockVertexBuffer();
  textured->Release();

  GfxMesh* plain = loadMesh(u"quad.x", D3DFVF_XYZ);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetFVF(), D3DFVF_XYZ);
  EXPECT_EQ(plain->GetNumBytesPerVertex(), 12u);
  GfxMesh* coloured = nullptr;
  ASSERT_EQ(plain->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_DIFFUSE, nullptr, &coloured), D3D_OK);
  coloured->LockVertexBuffer(D3DLOCK_READONLY, &data);
  uint32_t colour;
  std::memcpy(&colour, static_cast<uint8_t*>(data) + 16 + 12, 4);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  coloured->UnlockVertexBuffer();
  coloured->Release();
  plain->Release();
}

}  // namespace
}  // namespace effects_test
