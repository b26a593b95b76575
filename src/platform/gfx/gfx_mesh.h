// Meshes of the software 3D device: our stand-in for the D3DX mesh object and its loader of
// ".x" files, with what the effects call.
//
// A mesh holds one vertex buffer in a flexible vertex format (position, then an optional
// diffuse colour, then an optional texture coordinate pair) and one buffer of 16-bit indices,
// three a triangle. Buffers are locked whole; a read-only lock and a write lock alike hand out
// the storage (the device draws from system memory).
//
// The loader reads the text form of the format ("xof 0302txt" or "xof 0303txt" and a float size
// of 0032 or 0064): template declarations are skipped; every Mesh data object, at the top or
// inside Frame objects at any depth, is read (its vertex list and its faces, a face of n corners
// becoming a fan of n - 2 triangles), and all meshes of a file are joined into one, in file
// order, without the frames' transforms; other data objects and references are skipped. A
// MeshTextureCoords object inside a mesh gives the vertices their texture coordinates (the
// mesh's format then carries D3DFVF_TEX1). Binary and compressed files, more than 65535
// vertices, a face of fewer than three corners, a corner index past the mesh's vertices and
// anything that does not read as the format are refused with D3DXERR_INVALIDDATA, and a
// message says why.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"

inline constexpr uint32_t D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr int GFX_MESH_MAX_VERTICES = 65535;

class GfxMesh : public GfxUnknown {
public:
  uint32_t GetFVF() const { return fvf_; }
  uint32_t GetOptions() const { return options_; }
  uint32_t GetNumVertices() const { return vertexCount_; }
  uint32_t GetNumFaces() const { return static_cast<uint32_t>(indices_.size() / 3); }
  uint32_t GetNumBytesPerVertex() const { return stride_; }
  GfxResult LockVertexBuffer(uint32_t flags, void** data);
  GfxResult UnlockVertexBuffer();
  GfxResult LockIndexBuffer(uint32_t flags, void** data);
  GfxResult UnlockIndexBuffer();
  // A copy in another vertex format: positions, colours and texture coordinates carried over
  // where both formats have them; a colour the source lacks is opaque white, coordinates 0.
  // D3DERR_INVALIDCALL for a format without D3DFVF_XYZ or with parts the device has not.
  GfxResult CloneMeshFVF(uint32_t options, uint32_t fvf, GfxDevice* device, GfxMesh** out);

  // Our own: a mesh of the vertices (vertexCount of the format's size, null for a format
  // the meshes do not hold) and triangles (indices below vertexCount, or null).
  static GfxMesh* make(uint32_t fvf, uint32_t options, uint32_t vertexCount, std::vector<uint8_t> vertices,
                       std::vector<uint16_t> indices);

private:
  GfxMesh() = default;
  uint32_t fvf_ = 0, options_ = 0, stride_ = 0, vertexCount_ = 0;
  std::vector<uint8_t> vertices_;
  std::vector<uint16_t> indices_;
};

using ID3DXMesh = GfxMesh;

// The byte size of one vertex of a format the meshes hold; 0 for another format.
uint32_t GfxMesh_vertexSize(uint32_t fvf);

// Loads the text ".x" file held in memory. The adjacency, materials and effect instances are
// not made (the pointers, when given, are set to null; *materialCount to 0). On failure *out is
// null, the code is returned and, when error is given, it gets a message.
GfxResult D3DXLoadMeshFromXInMemory(const void* data, uint32_t size, uint32_t options, GfxDevice* device,
                                    void** adjacency, void** materials, void** effectInstances,
                                    uint32_t* materialCount, GfxMesh** out);
GfxResult GfxMesh_loadX(const void* data, size_t size, uint32_t options, GfxMesh** out, std::string* error);
