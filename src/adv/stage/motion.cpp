/*
 * Scatters realize particles over a mesh's surface, using a table built from its triangles' areas.
 */
#include "adv/stage/motion.h"

#include <algorithm>
#include <vector>

#include "effects/effect_hane.h"
#include "effects/effects.h"
#include "platform/gfx/gfx_mesh.h"
#include "platform/random.h"
#include "resource/realize_particles.h"

RealizeParticles* RealizeParticles_fromMesh(const char16_t* path) {
  GfxMesh* mesh = path ? loadMesh(path, D3DFVF_XYZ) : nullptr;
  if (!mesh) return nullptr;
  std::vector<float> table;
  MeshEmitter_buildAreaTable(&table, mesh);
  RealizeParticles* out = nullptr;
  if (!table.empty()) {
    out = new RealizeParticles;
    for (int i = 0; i < RealizeParticles::kCount; ++i) {
      RealizeParticle& p = out->particles[i];
      float pick = float(Random_Next()) / 32767.0f;
      // The table holds running shares of the area, so a large triangle spans more of 0 to 1: with
      // entries 0.25 and 1.0, a pick of 0.6 gives triangle 1. Rounding can leave the last entry
      // under 1; the min below keeps a pick above it on the last triangle.
      int triangle = int(std::lower_bound(table.begin(), table.end(), pick) - table.begin());
      D3DXVECTOR3 point = {};
      MeshEmitter_randomPoint(mesh, std::min(triangle, int(table.size()) - 1), &point);
      p.startMs = float(2 * i);
      p.x = point.x + float(Random_Next() % 50);
      p.y = point.y + float(Random_Next() % 50);
      p.z = 0;
      p.alphaScale = float(Random_Next() % 128 + 128) / 256.0f;
      p.size = float(Random_Next() % 64 + 64);
    }
  }
  mesh->Release();
  return out;
}
