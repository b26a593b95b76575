// varnetool motionfilter NAME OPTIONS OUT.png: the texture filter a motion name's options ("col
// COLOUR [PERCENT]", "sil COLOUR", "inv [PERCENT]", the text after '@') would run over the
// pictures inside its motion data, run over a picture instead (any image name, through the DIB
// chain as 32 bits) and written as a PNG with its alpha. Names are read from the current folder
// as the game folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/dib_image.h"
#include "commands.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/dib_res.h"
#include "resource/motion_device.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"

namespace {

int MotionFilterCommand(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: varnetool motionfilter NAME OPTIONS OUT.png\n");
    return 2;
  }
  MotionFilter filter = MotionFilter_parse(Text_FromUtf8(argv[2]).c_str());
  if (filter.kind == MotionFilter::kNone) {
    std::fprintf(stderr, "motionfilter: \"%s\" names no filter\n", argv[2]);
    return 2;
  }
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  ResourceTypes_setup();
  Resource* dib = DibRes_open(Text_FromUtf8(argv[1]).c_str());
  DibImage* image = dib ? DibImage_to32(static_cast<const DibImage*>(Resource_data(dib))) : nullptr;
  Resource_release(dib);
  bool ok = false;
  if (image) {
    int w = image->header.biWidth, h = image->header.biHeight;
    for (int y = 0; y < h; ++y) MotionFilter_apply(filter, DibImage_rowFromTop(image, y), size_t(w));
    ok = Tool_WriteDibPng(argv[3], image);
    if (ok) std::printf("%s: %dx%d\n", argv[3], w, h);
  }
  DibImage_free(image);
  ResMan_shutdown();
  if (!ok) std::fprintf(stderr, "motionfilter: %s gives no picture for %s\n", argv[1], argv[3]);
  return ok ? 0 : 1;
}

}  // namespace

VARNETOOL_COMMAND(motionfilter, "motionfilter NAME OPTIONS OUT.png   a motion texture filter (col/sil/inv) over a picture, into a PNG", MotionFilterCommand);
