// A temporary folder as the game's base, with the streams, the resource types and the picture
// hooks set up, for benchmarks that load pictures and documents by name. Removed at exit.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"
#include "svg/image_name.h"

struct PictureFolder {
  std::filesystem::path dir;

  explicit PictureFolder(const std::string& name) {
    std::string pattern = "/tmp/varne_bench_" + name + "_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    DebugLog_setEnabled(false);
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    ResourceTypes_setup();
    ResourceHooks hooks = Resource_getHooks();
    Picture_fillResourceHooks(&hooks);
    Resource_setHooks(&hooks);
  }
  ~PictureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(dir / rel, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
};
