// "scene.dat" over any bytes: a caption recorded in it makes the file at most one record and
// its gap of 4 bytes longer, and recording the same caption again finds it and changes
// nothing. The first byte chooses the caption; the file is the rest.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "screens/gallery_mode.h"

namespace {

const char16_t* const kCaptions[] = {u"one", u"\u5ead", u"a caption long enough to take more than sixty-four bytes here"};

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The bytes one record of the caption takes, from a file that holds only it.
size_t RecordSize(int index) {
  static size_t sizes[3] = {};
  if (!sizes[index]) {
    std::filesystem::path fresh = FuzzFolder() / "fresh.dat";
    std::filesystem::remove(fresh);
    SceneData_addEntryAt(Text_FromUtf8(fresh.string()).c_str(), kCaptions[index]);
    sizes[index] = Read(fresh).size() - 8;
  }
  return sizes[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), FuzzFolder_create("fuzz_scene_data"), true);
  (void)ready;
  if (size == 0 || size > (1u << 20)) return 0;
  int index = data[0] % 3;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  FuzzFolder_put("scene.dat", bytes);
  std::filesystem::path file = FuzzFolder() / "scene.dat";
  std::u16string path = Text_FromUtf8(file.string());

  SceneData_addEntryAt(path.c_str(), kCaptions[index]);
  std::string once = Read(file);
  size_t limit = std::max(bytes.size(), size_t(8)) + 4 + RecordSize(index);
  if (once.size() > limit) __builtin_trap();
  SceneData_addEntryAt(path.c_str(), kCaptions[index]);
  if (Read(file) != once) __builtin_trap();
  return 0;
}
