// How much the resident memory of this process grew at its peak while a piece of a test ran:
// the peak is reset on construction (writing 5 to /proc/self/clear_refs) and read back from
// VmHWM in /proc/self/status. Unavailable (growth -1) where the kernel refuses the reset.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

class PeakMemory {
public:
  PeakMemory() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    available_ = bool(reset);
    start_ = field("VmRSS:");
  }
  // Bytes from the resident size at construction to the peak since; -1 when unknown.
  int64_t growth() const {
    if (!available_ || start_ < 0) return -1;
    int64_t peak = field("VmHWM:");
    return peak < 0 ? -1 : peak - start_;
  }

private:
  static int64_t field(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kib = 0;
    while (status >> key) {
      if (key == name && status >> kib) return kib * 1024;
      std::getline(status, key);
    }
    return -1;
  }

  bool available_ = false;
  int64_t start_ = -1;
};
