// Reading pixels of the headless window's last frame, as the end-to-end checks probe it: a grid
// of points over a 1280 x 720 frame (the 1,600 points a slot's overflow check reads), each read
// by itself. One pixel read in place against the whole frame copied out for each point, which is
// what a probe through Headless_LastFrame costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

LRESULT Proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
  return Window_DefProc(hwnd, message, wparam, lparam);
}

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A headless window that has presented one 1280 x 720 frame.
struct PresentedFrame {
  PresentedFrame() {
    Window_Init("headless");
    Window_RegisterClass(u"PROBEBENCH", Proc);
    HWND window = Window_Create(u"PROBEBENCH", u"probes", WS_POPUP, 0, 0, kWidth, kHeight, nullptr);
    Window_Show(window, SW_SHOW);
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
    Window_Present(window, frame.data(), kWidth, kHeight, int32_t(kWidth * 4));
  }
  ~PresentedFrame() { Window_Shutdown(); }
};

// The probe points: every 4th pixel of a 320 x 80 block.
template <typename Read>
uint32_t ProbeGrid(Read read) {
  uint32_t sum = 0;
  for (uint32_t y = 400; y < 480; y += 4)
    for (uint32_t x = 300; x < 620; x += 4) sum += read(x, y);
  return sum;
}

void BM_ProbesReadInPlace(benchmark::State& state) {
  PresentedFrame presented;
  for (auto _ : state) {
    uint32_t sum = ProbeGrid([](uint32_t x, uint32_t y) {
      uint32_t argb = 0;
      Headless_LastFramePixel(x, y, &argb);
      return argb;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1600);
}

void BM_ProbesCopyingTheFrame(benchmark::State& state) {
  PresentedFrame presented;
  for (auto _ : state) {
    uint32_t sum = ProbeGrid([](uint32_t x, uint32_t y) {
      std::vector<uint32_t> px;
      uint32_t w = 0, h = 0;
      WndRect dst;
      if (!Headless_LastFrame(&px, &w, &h, &dst) || px.empty()) return 0u;
      return px[size_t(y) * w + x];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1600);
}

}  // namespace

BENCHMARK(BM_ProbesReadInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbesCopyingTheFrame)->Unit(benchmark::kMillisecond);
