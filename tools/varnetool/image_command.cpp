// varnetool image NAME OUT.png [--info] [--texture] [--bits 16]: any image name as the engine
// opens it (files, ",N" cursor entries and animated-cursor frames, "diff.csv" composites,
// "$bits,width,height" blanks, deep-zoom descriptors, "@" filter chains, inline slice9 and
// metafile image tags), relative to the current folder as the game folder, through the DIB
// chain into a PNG with its alpha.
//
// --info prints what the file's header says (DibImage_readInfo). --texture draws the picture
// instead on a headless device whose back buffer has the picture's size, as a TEXTURE (or as
// IMAGETEX tiles when a side exceeds 1024), and writes the presented frame; --bits 16 makes
// the device use 16-bit textures, which shows the ordered dither.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/adv_fill.h"
#include "commands.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/dib_res.h"
#include "resource/image_file.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "shell/adv_services.h"
#include "stream/stream_io.h"
#include "svg/image_name.h"

namespace {

void printInfo(const char16_t* name) {
  BitmapInfoHeader h;
  if (!DibImage_readInfo(name, &h)) {
    std::printf("info: none\n");
    return;
  }
  std::printf("info: %dx%d, %d bits, %u palette entries\n", h.biWidth, h.biHeight, int(h.biBitCount), h.biClrUsed);
}

// Draws the picture on a headless device of its size and writes the presented frame.
int drawAsTexture(const char16_t* name, int width, int height, bool sixteen, const char* out) {
  Direct3DSettings s;
  s.backBufferWidth = width;
  s.backBufferHeight = height;
  s.hicolor = sixteen;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr) || !Direct3D_beginScene()) {
    std::fprintf(stderr, "image: no device\n");
    return 1;
  }
  Tool_ScreenCamera(float(width), float(height));
  Render_clearTarget(0xFF000000);
  RectF dst = {0, 0, float(width), float(height)};
  bool tiled = width > 1024 || height > 1024;
  Resource* object = tiled ? ImageTex_open(name) : Texture_open(name);
  bool drawn = false;
  if (object && tiled) {
    ImageTex_draw(object, &dst, &dst);
    drawn = !Resource_isUnloaded(object);
  } else if (IDirect3DTexture9* t = Texture_d3d(object)) {
    Render_drawQuad(&dst, &dst, t, 0xFFFFFFFF, BLEND_NORMAL);
    drawn = true;
  }
  Resource_release(object);
  Direct3D_endScene();
  Direct3D_present();
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  bool ok = drawn && Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(out, px, w, h);
  ResMan_shutdown();
  Direct3D_release();
  if (!ok) {
    std::fprintf(stderr, "image: cannot draw the texture into %s\n", out);
    return 1;
  }
  std::printf("%s: %ux%u texture%s\n", out, w, h, sixteen ? " (16 bits)" : "");
  return 0;
}

int ImageCommand(int argc, char** argv) {
  const char* nameArg = nullptr;
  const char* out = nullptr;
  bool info = false, texture = false, sixteen = false;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--info")) {
      info = true;
    } else if (!std::strcmp(argv[i], "--texture")) {
      texture = true;
    } else if (!std::strcmp(argv[i], "--bits") && i + 1 < argc) {
      sixteen = std::strcmp(argv[++i], "16") == 0;
    } else if (!nameArg) {
      nameArg = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      nameArg = nullptr;
      break;
    }
  }
  if (!nameArg || !out) {
    std::fprintf(stderr, "usage: varnetool image NAME OUT.png [--info] [--texture] [--bits 16]\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  std::u16string name = Text_FromUtf8(nameArg);
  if (info) printInfo(name.c_str());
  ResourceTypes_setup();
  Tool_UsePictureNames();
  Resource* dib = DibRes_open(name.c_str());
  if (!dib) {
    std::fprintf(stderr, "image: %s gives no image\n", nameArg);
    ResMan_shutdown();
    return 1;
  }
  auto* image = static_cast<const DibImage*>(Resource_data(dib));
  int width = image->header.biWidth, height = image->header.biHeight;
  if (texture) {
    Resource_release(dib);
    return drawAsTexture(name.c_str(), width, height, sixteen, out);
  }
  DibImage* wide = DibImage_to32(image);
  Resource_release(dib);
  bool ok = wide && Tool_WriteDibPng(out, wide);
  DibImage_free(wide);
  ResMan_shutdown();
  if (!ok) {
    std::fprintf(stderr, "image: cannot write %s\n", out);
    return 1;
  }
  std::printf("%s: %dx%d\n", out, width, height);
  return 0;
}

}  // namespace

void Tool_UsePictureNames() {
  ResourceHooks hooks = Resource_getHooks();
  Picture_fillResourceHooks(&hooks);
  Resource_setHooks(&hooks);
  AdvServices adv;
  Adv_fillServices(&adv);
  AdvServices_set(&adv);
}

bool Tool_WriteDibPng(const char* path, const DibImage* image) {
  int w = image->header.biWidth, h = image->header.biHeight;
  std::vector<uint8_t> top(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++) std::memcpy(&top[static_cast<size_t>(y) * w * 4], DibImage_rowFromTop(image, y), size_t(w) * 4);
  png_image out = {};
  out.version = PNG_IMAGE_VERSION;
  out.width = uint32_t(w);
  out.height = uint32_t(h);
  out.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&out, path, 0, top.data(), 0, nullptr) != 0;
}

VARNETOOL_COMMAND(image, "image NAME OUT.png [--info] [--texture] [--bits 16]   an image name through the DIB chain (or drawn as a texture) into a PNG", ImageCommand);
