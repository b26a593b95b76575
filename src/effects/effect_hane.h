// effect_hane and the mesh emitter.
//
// effect_hane: 100 small glowing sprites born at random points on the surface of a mesh (x and
// y scaled by 1000), drifting outward from it, fading in and out over 0.5 to 1 s and reborn at
// once, added to the screen. 1124 names the mesh ("mesh-src", a path opened without folder
// search, read as position-only vertices) and loads it with "tex\yuki.png", whose top-left
// quarter the sprites show; a second 1124 releases the earlier mesh, texture and name first.
// 1125 spawns all 100 with births spread over the last second and starts timer 0. One clock
// in seconds serves every effect_hane layer. Without a mesh, or with a mesh without triangles,
// nothing is spawned or drawn.
//
// The mesh emitter (the characters' particles use it too): a table of cumulative triangle
// areas, and a random point on a triangle found by eight random subdivisions. Meshes are read
// as position-only vertices (the first 12 bytes of each) with 16-bit indices, three a triangle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/particle_fx.h"

class GfxMesh;

struct HaneParticle {
  D3DXVECTOR3 acceleration, velocity, start;
  float halfSize;
  float birth;  // seconds of the effect clock
  float life;
};

struct HaneState {
  std::u16string meshName;
  GfxMesh* mesh = nullptr;  // owned
  IDirect3DTexture9* texture = nullptr;  // owned
  HaneParticle particles[100] = {};
  ParticleVertex vertices[600] = {};
};

void EffectHane_registerClass();
// The effect clock (seconds).
float EffectHane_clock();

// One entry per triangle: the running sum of the areas up to it over the total, the last 1. A
// mesh whose areas are all 0 gets the uniform table (entry i = (i + 1) / n). Empty without a
// mesh or triangles.
std::vector<float>* MeshEmitter_buildAreaTable(std::vector<float>* table, GfxMesh* mesh);
// A random point on the triangle (x and y times 1000, z 0); 0, the point untouched, for an
// index outside the mesh's triangles.
int MeshEmitter_randomPoint(GfxMesh* mesh, int triangle, D3DXVECTOR3* out);
