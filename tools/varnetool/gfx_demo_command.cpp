// varnetool gfx-demo OUT.png: draws the device's test scene into a 320 x 180 back buffer
// headless and writes the presented frame as a PNG.
#include <png.h>

#include <cstdio>
#include <vector>

#include "render/direct3d.h"
#include "render/gfx_demo.h"

// The frame's X8R8G8B8 pixels as an RGB PNG (libpng's simplified writer).
static bool writePng(const char* path, const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> opaque(px);
  for (uint32_t& c : opaque) c |= 0xFF000000u;
  image.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < opaque.size(); i++) {
    // The low byte is blue, so 0x00112233 becomes the bytes 33 22 11, the order PNG_FORMAT_BGR
    // expects.
    rgb[3 * i] = static_cast<uint8_t>(opaque[i]);
    rgb[3 * i + 1] = static_cast<uint8_t>(opaque[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(opaque[i] >> 16);
  }
  // A row stride of 0 tells libpng the rows are packed, w * 3 bytes each without padding.
  return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

int GfxDemoCommand(int argc, char** argv) {
  // argv[0] is the subcommand name, so a single path makes argc 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: varnetool gfx-demo OUT.png\n");
    return 2;
  }
  Direct3DSettings s;
  s.backBufferWidth = 320;
  s.backBufferHeight = 180;
  Direct3D_setSettings(s);
  // The back buffer size has to be set before the device is created, and drawing needs the device.
  if (!Direct3D_init(nullptr) || !GfxDemo_draw()) {
    std::fprintf(stderr, "gfx-demo: the device could not draw\n");
    Direct3D_release();
    return 1;
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  // The fetch fills px, w and h, so it must come before the write.
  bool ok = Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && writePng(argv[1], px, w, h);
  Direct3D_release();
  if (!ok) {
    std::fprintf(stderr, "gfx-demo: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %ux%u\n", argv[1], w, h);
  return 0;
}

#include "commands.h"
// This initializer runs before main, which puts the command in the list that main searches.
static const bool varnetool_registered_gfx_demo =
    ToolCommand_Register({"gfx-demo", "gfx-demo OUT.png   draw the 3D device's test scene headless", GfxDemoCommand});
