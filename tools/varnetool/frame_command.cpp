// varnetool frame DOC W H OUT.png: a frame document stretched to W x H as the engine renders
// frames (its "message" part stretched, the borders kept, the "fixed" part following the
// "center" point), relative to the current folder as the game folder, written as an RGBA PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/dib_image.h"
#include "commands.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"
#include "svg/stretched_frame.h"

namespace {

bool ReadSize(const char* text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text, &end);
  return end && end != text && !*end && *out > 0;
}

int FrameCommand(int argc, char** argv) {
  float width = 0, height = 0;
  if (argc != 5 || !ReadSize(argv[2], &width) || !ReadSize(argv[3], &height)) {
    std::fprintf(stderr, "usage: varnetool frame DOC W H OUT.png\n");
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  ResourceTypes_setup();  // the pictures a frame names are loaded as DIB resources
  Tool_UsePictureNames();
  DibImage* image = SVGDocument_renderStretched(Text_FromUtf8(argv[1]).c_str(), width, height, nullptr);
  bool ok = image && Tool_WriteDibPng(argv[4], image);
  if (ok) std::printf("%s: %dx%d\n", argv[4], image->header.biWidth, image->header.biHeight);
  else std::fprintf(stderr, "frame: %s gives no picture at %gx%g\n", argv[1], double(width), double(height));
  DibImage_free(image);
  ResMan_shutdown();
  StreamIOMan_Release();
  return ok ? 0 : 1;
}

}  // namespace

VARNETOOL_COMMAND(frame, "frame DOC W H OUT.png   a frame document stretched to W x H into a PNG", FrameCommand);
