// The sample game's movies, made at build time with the project's WebM writer (libvpx's VP8
// encoder, libvorbisenc); the same bytes on every run.
//  - "op" (data/movie/op.webm): three seconds at 320 x 240 and 30 frames per second of eight
//    colour bars over a dark strip in which a black marker with a white rim moves from left to
//    right, with a steady 440 Hz tone (stereo, 44100 Hz).
//  - "pv1" and "pv2" (the title's background movies, data/picture/event/pv1.webm, pv2.webm):
//    two seconds at 256 x 144 and 30 frames per second, without sound, of one flat colour (pv1
//    red 0xB03030, pv2 blue 0x3050B0) across which a white bar of 16 columns moves from the left
//    edge (first frame) to the right edge (last frame).
//
//   make_movie OUT.webm [op|pv1|pv2]
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "webm_writer.h"

namespace {

constexpr int kW = 320, kH = 240, kFps = 30, kSeconds = 3;
constexpr int kBarsBottom = 192, kMarker = 24, kMarkerTop = 204;
constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

void picture(int frame, uint32_t* rgb) {
  int markerLeft = frame * (kW - kMarker) / (kFps * kSeconds - 1);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      uint32_t c = y < kBarsBottom ? kBars[x / (kW / 8)] : 0x303030;
      bool inMarker = x >= markerLeft && x < markerLeft + kMarker && y >= kMarkerTop && y < kMarkerTop + kMarker;
      bool rim = x < markerLeft + 2 || x >= markerLeft + kMarker - 2 || y < kMarkerTop + 2 || y >= kMarkerTop + kMarker - 2;
      if (inMarker) c = rim ? 0xFFFFFF : 0x000000;
      rgb[y * kW + x] = c;
    }
}

constexpr int kPvW = 256, kPvH = 144, kPvSeconds = 2, kPvBar = 16;

template <uint32_t kBackground>
void pvPicture(int frame, uint32_t* rgb) {
  int barLeft = frame * (kPvW - kPvBar) / (kFps * kPvSeconds - 1);
  for (int y = 0; y < kPvH; y++)
    for (int x = 0; x < kPvW; x++) rgb[y * kPvW + x] = x >= barLeft && x < barLeft + kPvBar ? 0xFFFFFF : kBackground;
}

// The video of a movie at kFps frames a second.
WebmSpec videoSpec(int width, int height, int seconds, int kbps, void (*draw)(int, uint32_t*)) {
  WebmSpec s;
  s.width = width;
  s.height = height;
  s.fps = kFps;
  s.frames = kFps * seconds;
  s.bitrateKbps = kbps;
  s.picture = draw;
  return s;
}

WebmSpec opSpec() {
  WebmSpec s = videoSpec(kW, kH, kSeconds, 300, picture);
  s.channels = 2;
  s.rate = 44100;
  s.samples = int64_t(44100) * kSeconds;
  s.sound = [](int, int64_t i) { return 0.3f * float(std::sin(2 * M_PI * 440.0 * double(i) / 44100.0)); };
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc == 3 ? argv[2] : "op";
  if (argc < 2 || argc > 3 || (kind != "op" && kind != "pv1" && kind != "pv2")) {
    std::fprintf(stderr, "usage: make_movie OUT.webm [op|pv1|pv2]\n");
    return 2;
  }
  WebmSpec s = kind == "op"    ? opSpec()
               : kind == "pv1" ? videoSpec(kPvW, kPvH, kPvSeconds, 150, pvPicture<0xB03030>)
                               : videoSpec(kPvW, kPvH, kPvSeconds, 150, pvPicture<0x3050B0>);
  std::vector<uint8_t> bytes = Webm_write(s);
  if (bytes.empty()) {
    std::fprintf(stderr, "make_movie: the encoders did not start\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_movie: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[1], bytes.size());
  return 0;
}
