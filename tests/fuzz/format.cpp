// Fuzzes the UTF-16 printer: the input is the format (UTF-16LE); the arguments come from a
// fixed source that answers every request, so no conversion can read past what exists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/format.h"

namespace {

class FixedArgs : public FmtArgs {
public:
  int64_t Int(int bytes) override {
    static const int64_t values[] = {0, -1, 42, INT32_MIN, INT64_MAX, 0x41, 1000000, -7};
    int64_t v = values[next_++ % 8];
    return bytes == 4 ? static_cast<int32_t>(v) : v;
  }
  double Double() override {
    static const double values[] = {0.0, -1.5, 1e300, 1e-300, 3.14159, 1.0 / 0.0, 0.0 / 0.0};
    return values[next_++ % 7];
  }
  const char16_t* WStr() override { return (next_++ % 3) ? u"wide\U0001F600text" : nullptr; }
  const char* Str() override { return (next_++ % 3) ? "narrow\x83\x54" : nullptr; }
  const void* Ptr() override { return reinterpret_cast<const void*>(static_cast<uintptr_t>(next_++)); }

private:
  unsigned next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t cap = data[0];  // output capacity 0..255
  std::u16string fmt((size - 1) / 2, u'\0');
  std::memcpy(fmt.data(), data + 1, fmt.size() * 2);
  std::u16string out(cap, u'\0');
  FixedArgs args;
  int n = Fmt_Format(cap ? out.data() : nullptr, cap, fmt.c_str(), args);
  if (n >= 0 && static_cast<size_t>(n) >= cap) __builtin_trap();
  if (cap && out.find(u'\0') == std::u16string::npos) __builtin_trap();  // always terminated
  return 0;
}
