// Fuzzes the deep-zoom descriptor reader and what is built on the grid it trusts: the first 8
// bytes are a source rectangle (four int16) and the next one a scale, the rest the descriptor's
// text (CP932 on disk). A valid descriptor is opened as a DZI object and drawn on a small
// headless device with the tile loaders running, so tile ranges, masks and stand-ins meet
// whatever grid and rectangle the input gives. The folder holds two real tiles ("a" as PNG,
// "b" as WebP) for names to hit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../resource/image_fixtures.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/deep_zoom.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"

namespace {

constexpr int kScreen = 64;

int16_t int16At(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_dzi_descriptor");
  Direct3DSettings s;
  s.backBufferWidth = kScreen;
  s.backBufferHeight = kScreen;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr)) std::abort();
  ResourceTypes_setup();
  ResourceCache_shutdown();  // only the tile loaders run here
  FuzzFolder_put("z/tex/a.png", imgtest::PngBgra(256, 256, std::vector<uint32_t>(256 * 256, 0xFF7F7F7F)));
  FuzzFolder_put("z/tex/b.webp", imgtest::Webp(100, 40, std::vector<uint32_t>(100 * 40, 0xFF7F7F7F)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 4096) return 0;
  RECT source = {int16At(data), int16At(data + 2), int16At(data + 4), int16At(data + 6)};
  float scale = float(1 + data[8] % 64) / 16;
  FuzzFolder_put("z/d.dzi", std::string(reinterpret_cast<const char*>(data + 9), size - 9));
  int w = 0, h = 0;
  DZI_getFileSize(u"z/d.dzi", &w, &h);
  Resource* object = DZI_open(u"z/d.dzi");
  if (Resource_loadWait(object)) {
    auto* image = static_cast<DziImage*>(Resource_data(object));
    if (image->levelCount < 1 || image->levelCount > kDziMaxLevels || image->level != image->levelCount - 1)
      __builtin_trap();
    for (int frame = 0; frame < 2; frame++) {
      if (!Direct3D_beginScene()) break;
      D3DXMATRIX world;
      D3DXMatrixScaling(&world, 2.0f / kScreen, -2.0f / kScreen, 1);
      world._41 = -1;
      world._42 = 1;
      Render_setTransform(D3DTS_VIEW, &world);
      D3DXMATRIX id;
      D3DXMatrixIdentity(&id);
      Render_setTransform(D3DTS_PROJECTION, &id);
      RectF dst = {0, 0, float(source.right - source.left) * scale, float(source.bottom - source.top) * scale};
      DZI_drawRect(&dst, &id, object, &source);
      RectF visible;
      DZI_visibleRect(object, &visible);
      Direct3D_endScene();
      DZI_waitLoads();
      Render_countFrame();
    }
  }
  Resource_release(object);
  ResMan_purgeType(u"DZI");
  ResMan_purgeType(u"TEXTURE");
  return 0;
}
