// Fuzzes the saved records of the scene objects: the first byte picks a reader (the layer
// cameras and splitter, a layer container, the choice list, the bulletin board), the rest is
// its record. A record is read or refused without reading past its bytes; cameras and choices
// that were read save again and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "adv/message/board.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/scene_layer.h"
#include "adv/message/select.h"
#include "anim/tweener.h"
#include "fuzz_scene.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "stream/stream_io.h"
#include "adv/save/save_file.h"

namespace {

FakeClock fakeClock;
FrameLayer* container = nullptr;

std::string bytesOf(StreamIO* stream) {
  std::string bytes(MemStream_Size(stream), '\0');
  MemStream_CopyOut(stream, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  container = FuzzScene_start("fuzz_scene_records", &fakeClock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  int reader = data[0] % 4;
  StreamIO* in = SaveFile_memoryStream(data + 1, size - 1);
  if (!in) return 0;
  bool ok = false;
  auto save = [&](StreamIO* out) {
    if (reader == 0) CameraList_save(out);
    else if (reader == 1) LayerContainer_save(container, out);
    else if (reader == 2) Select_save(out);
    else BBS_save(out);
  };
  auto load = [&](StreamIO* from) {
    if (reader == 0) return CameraList_load(from);
    if (reader == 1) return LayerContainer_load(container, from);
    if (reader == 2) return Select_load(from);
    return BBS_load(from);
  };
  ok = load(in);
  if (StreamIO_Tell(in) > int64_t(size - 1)) std::abort();
  StreamIO_Close(in);
  if (ok && (reader == 0 || reader == 2)) {
    StreamIO* first = StreamIO_Open(nullptr, u"MEM_IO");
    save(first);
    std::string once = bytesOf(first);
    StreamIO_Seek(first, 0, 0);
    if (!load(first)) std::abort();
    StreamIO_Close(first);
    StreamIO* second = StreamIO_Open(nullptr, u"MEM_IO");
    save(second);
    if (bytesOf(second) != once) std::abort();
    StreamIO_Close(second);
  }
  LayerContainer_releaseAll(container);
  Select_clear();
  BBS_resetForTests();
  CameraList_reset();
  return 0;
}
