// A temporary game folder for fuzz targets that read files: made once, registered as the path
// resolver's base with the stream classes, and removed when the process ends.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "stream/stream_io.h"

inline std::filesystem::path& FuzzFolder() {
  static std::filesystem::path dir;
  return dir;
}

// Makes the folder (named after prefix) and sets the resolver and the stream classes up.
inline void FuzzFolder_create(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  FuzzFolder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(FuzzFolder(), ec);
  });
  PathResolver_SetBase(FuzzFolder());
  StreamIOMan_Setup();
}

// Writes bytes to a file under the folder (relative name with '/').
inline void FuzzFolder_put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = FuzzFolder() / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
