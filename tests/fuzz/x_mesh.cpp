// Fuzzes the text ".x" mesh reader: any bytes give a mesh whose indices lie below its vertex
// count (at most 65535), or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/gfx_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string text = "xof 0303txt 0032";
  // Inputs that do not begin with a header get one, so the body's grammar is reached.
  std::string bytes = size >= 4 && std::string(reinterpret_cast<const char*>(data), 4) == "xof "
                          ? std::string(reinterpret_cast<const char*>(data), size)
                          : text + std::string(reinterpret_cast<const char*>(data), size);
  GfxMesh* mesh = nullptr;
  std::string error;
  GfxResult r = GfxMesh_loadX(bytes.data(), bytes.size(), D3DXMESH_SYSTEMMEM, &mesh, &error);
  if (Gfx_Failed(r)) {
    if (mesh || error.empty()) __builtin_trap();
    return 0;
  }
  if (!mesh || mesh->GetNumVertices() > 65535 || mesh->GetNumVertices() == 0) __builtin_trap();
  void* indices = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
  for (uint32_t i = 0; i < mesh->GetNumFaces() * 3; i++)
    if (static_cast<const uint16_t*>(indices)[i] >= mesh->GetNumVertices()) __builtin_trap();
  mesh->UnlockIndexBuffer();
  GfxMesh* clone = nullptr;
  if (Gfx_Failed(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, nullptr, &clone)))
    __builtin_trap();
  clone->Release();
  mesh->Release();
  return 0;
}
