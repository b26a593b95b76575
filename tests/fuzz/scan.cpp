// Fuzzes the secure scanner: input text and format both come from the data (UTF-16LE, split
// at the first 0xFFFF unit); every destination has a fixed capacity that the store enforces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/format.h"

namespace {

class CheckedArgs : public ScanArgs {
public:
  bool StoreInt(int64_t, int bytes) override {
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) __builtin_trap();
    return true;
  }
  bool StoreDouble(double, bool) override { return true; }
  bool StoreText(const char16_t* text, size_t len, bool terminate) override {
    if (len + terminate > sizeof(wide_) / 2) return false;
    std::memcpy(wide_, text, len * 2);
    return true;
  }
  bool StoreTextA(const char* text, size_t len, bool terminate) override {
    if (len + terminate > sizeof(narrow_)) return false;
    std::memcpy(narrow_, text, len);
    return true;
  }

private:
  char16_t wide_[16];
  char narrow_[16];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string all(size / 2, u'\0');
  std::memcpy(all.data(), data, all.size() * 2);
  size_t split = all.find(u'\xFFFF');
  std::u16string input = all.substr(0, split);
  std::u16string fmt = split == std::u16string::npos ? u"%d %s %f" : all.substr(split + 1);
  CheckedArgs args;
  int n = Fmt_Scan(input.c_str(), fmt.c_str(), args);
  if (n < -1) __builtin_trap();
  return 0;
}
