// Fuzz target: the archive directory reader (header, directory, sector table) and lookups.
// Whatever it accepts must keep every file inside the container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "stream/archive.h"
#include "stream/stream_io.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  StreamIO* mem = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(mem, data, int(size));
  StreamIO_Seek(mem, 0, 0);
  std::unique_ptr<LibArchive> archive = LibArchive_parse(mem, int64_t(size));
  if (archive) {
    for (const LibEntry& e : archive->entries) {
      if (e.isFolder()) {
        if (e.b && uint64_t(e.a) + e.b > archive->entries.size()) std::abort();
        continue;
      }
      int64_t start = archive->dataOffset(e);
      if (start + int64_t(e.b) > int64_t(size)) std::abort();
      std::vector<char> body(std::min<size_t>(e.b, 4096));
      StreamIO_Seek(mem, int(start), 0);
      if (StreamIO_Read(mem, body.data(), int(body.size())) != int(body.size())) std::abort();
    }
    // Look up each entry's name below the root and one level deeper.
    for (size_t i = 1; i < archive->entries.size() && i < 64; ++i) {
      LibArchive_findComponents(archive.get(), {archive->entries[i].name});
      LibArchive_findComponents(archive.get(), {archive->entries[i].name, "a"});
    }
    LibArchive_findPath(archive.get(), u".\\data\\x.png");
  }
  StreamIO_Close(mem);
  return 0;
}
