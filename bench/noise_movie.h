// The movie benchmarks' file: `frames` frames of width x height of noise over a moving gradient
// at about 3 Mbit/s, no sound, written by the project's WebM writer (the encoder's real-time
// speed); the same bytes on every run. Empty when the encoder could not be set up.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "webm_writer.h"

inline std::vector<uint8_t> NoiseMovie(int width, int height, int frames) {
  WebmSpec s;
  s.width = width;
  s.height = height;
  s.frames = frames;
  s.bitrateKbps = 3000;
  s.fast = true;
  std::vector<uint8_t> noise(size_t(width) * height);
  std::mt19937 random(7);
  for (uint8_t& n : noise) n = uint8_t(random() & 63);
  s.picture = [&noise, width, height](int f, uint32_t* rgb) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint32_t n = noise[(size_t(y) * width + x + size_t(f) * 7919) % noise.size()];
        uint32_t r = (x + f * 4) & 255, g = (y + f * 2) & 255, b = (x + y) & 255;
        rgb[size_t(y) * width + x] =
            (std::min(255u, r + n) << 16) | (std::min(255u, g + n) << 8) | std::min(255u, b + n);
      }
  };
  return Webm_write(s);
}
