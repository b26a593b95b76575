// The effect classes' two loaders: effect textures and meshes (effects.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "effects/effects.h"
#include "platform/debug_log.h"
#include "platform/gfx/gfx_mesh.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/textures.h"
#include "resource/image_file.h"
#include "stream/stream_io.h"
#include "system/varne_system.h"

namespace {

// Files larger than this are not effect textures or meshes.
constexpr int kMaxFileBytes = 64 << 20;
// Sides and texels of an effect texture after rounding up to powers of two.
constexpr int kMaxTextureSide = 16384;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kEffectSignature[8] = {'V', 'a', 'r', 'n', 'e', 'G', 'F', 0};

// The whole file through the stream class FILE; false when it cannot be opened, is empty, too
// large or cut short.
bool readWhole(const char16_t* path, std::vector<uint8_t>* bytes) {
  StreamIO* stream = StreamIO_Open(path, u"FILE");
  if (!stream) return false;
  int length = StreamIO_Seek(stream, 0, 2) == 0 ? StreamIO_Tell(stream) : -1;
  bool ok = length > 0 && length <= kMaxFileBytes && StreamIO_Seek(stream, 0, 0) == 0;
  if (ok) {
    bytes->resize(size_t(length));
    ok = StreamIO_ReadFull(stream, bytes->data(), length) == length;
  }
  StreamIO_Close(stream);
  return ok;
}

int powerOfTwo(int side) {
  int p = 1;
  while (p < side) p *= 2;
  return p;
}

// The picture of a PNG or BMP file in memory, 32 bits; null for anything else.
DibImage* decodePicture(const std::vector<uint8_t>& bytes) {
  int kind = IMAGE_KIND_NONE;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) kind = IMAGE_KIND_PNG;
  else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') kind = IMAGE_KIND_BMP;
  if (kind == IMAGE_KIND_NONE) return nullptr;
  DibImage* image = ImageFile_decodeMemory(kind, bytes.data(), int(bytes.size()), 0);
  if (image && image->header.biBitCount != 32) {
    DibImage* wide = DibImage_to32(image);
    DibImage_free(image);
    image = wide;
  }
  return image;
}

// A managed A8R8G8B8 texture of the picture stretched over powers of two, with three levels
// each box-filtered from the one above; null when the device refuses it.
IDirect3DTexture9* textureOf(const DibImage* image) {
  int width = image->header.biWidth, height = std::abs(image->header.biHeight);
  int w = powerOfTwo(width), h = powerOfTwo(height);
  if (w > kMaxTextureSide || h > kMaxTextureSide || int64_t(w) * h > kDibMaxPixels) return nullptr;
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return nullptr;
  IDirect3DSurface9* picture = nullptr;
  if (Gfx_Failed(device->CreateOffscreenPlainSurface(uint32_t(width), uint32_t(height), D3DFMT_A8R8G8B8,
                                                     D3DPOOL_SYSTEMMEM, &picture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked;
  picture->LockRect(&locked, nullptr, 0);
  for (int y = 0; y < height; y++)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, DibImage_rowFromTop(image, y),
                size_t(width) * 4);
  picture->UnlockRect();
  IDirect3DTexture9* texture = Render_createTextureSized(w, h, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  bool ok = texture != nullptr;
  IDirect3DSurface9* above = picture;
  above->AddRef();
  for (uint32_t level = 0; ok && level < texture->GetLevelCount(); level++) {
    IDirect3DSurface9* surface = nullptr;
    ok = !Gfx_Failed(texture->GetSurfaceLevel(level, &surface)) &&
         !Gfx_Failed(Gfx_LoadSurfaceFromSurface(surface, nullptr, above, nullptr, D3DX_FILTER_BOX, 0));
    above->Release();
    above = surface;
  }
  if (above) above->Release();
  picture->Release();
  if (!ok && texture) {
    texture->Release();
    texture = nullptr;
  }
  return texture;
}

}  // namespace

IDirect3DTexture9* Effect_loadTexture(const char16_t* name) {
  std::u16string path;
  if (!name || !VarneSystem_findEffectFile(name, &path)) return nullptr;
  std::vector<uint8_t> bytes;
  if (!readWhole(path.c_str(), &bytes)) return nullptr;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kEffectSignature, 8) == 0)
    std::memcpy(bytes.data(), kPngSignature, 8);
  DibImage* image = decodePicture(bytes);
  if (!image) {
    DebugLog(u"Effect_loadTexture %s: not a picture\n", path.c_str());
    return nullptr;
  }
  IDirect3DTexture9* texture = textureOf(image);
  DibImage_free(image);
  return texture;
}

GfxMesh* loadMesh(const char16_t* path, uint32_t fvf) {
  std::vector<uint8_t> bytes;
  if (!path || !readWhole(path, &bytes)) return nullptr;
  GfxMesh* mesh = nullptr;
  std::string why;
  GfxResult result = GfxMesh_loadX(bytes.data(), bytes.size(), D3DXMESH_SYSTEMMEM, &mesh, &why);
  if (Gfx_Failed(result)) {
    DebugLog(u"loadMesh %08x\n", unsigned(result));
    DebugLog(u"loadMesh %s: %s\n", path, Text_FromUtf8(why).c_str());
    return nullptr;
  }
  if (mesh->GetFVF() == fvf) return mesh;
  GfxMesh* clone = nullptr;
  result = mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, fvf, Direct3D_device(), &clone);
  mesh->Release();
  if (Gfx_Failed(result)) DebugLog(u"loadMesh %08x\n", unsigned(result));
  return clone;
}
