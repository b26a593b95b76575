// A small WebM writer for the movies the project makes itself: the sample game's movie, the
// movie tests' fixtures and the movie benchmark's file. Pictures are drawn by a callback in RGB,
// converted to limited-range BT.601 I420 and encoded with libvpx's VP8 encoder (one thread, no
// lag, so the output is the same on every run); sound is drawn by a callback and encoded with
// libvorbisenc. The file is an EBML header and one segment (Info, Tracks, Clusters of
// SimpleBlocks), written whole in memory; video is track 1 and audio track 2.
//
// The spec's fields can also make odd files for tests: a declared picture size other than the
// encoded one, no duration, no clusters, or codec-private bytes edited before they are written.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct WebmSpec {
  // Video: none when width or height is 0.
  int width = 0, height = 0;
  int declaredWidth = 0, declaredHeight = 0;  // the track header's size; 0: the encoded size
  int fps = 30;
  int frames = 0;
  int bitrateKbps = 400;
  bool fast = false;  // the encoder's real-time speed (large files in benchmarks)
  // Fills frame `index` as 0xRRGGBB pixels, rows top-down (width x height).
  std::function<void(int index, uint32_t* rgb)> picture;

  // Audio: none when channels is 0.
  int channels = 0;
  int rate = 44100;
  float quality = 0.1f;  // libvorbisenc's VBR quality, -0.1 to 1
  int64_t samples = 0;   // per channel
  // Sample `sample` of `channel`, -1 to 1.
  std::function<float(int channel, int64_t sample)> sound;

  bool duration = true;  // write the segment's duration
  bool clusters = true;  // false: the tracks only
  // Edits the audio track's codec-private bytes (the Vorbis headers in Xiph lacing).
  std::function<void(std::vector<uint8_t>& codecPrivate)> editCodecPrivate;
};

// The file's bytes; empty when an encoder could not be set up.
std::vector<uint8_t> Webm_write(const WebmSpec& spec);

// BT.601 limited range of an RGB colour: Y 16..235, U and V 16..240.
void Webm_rgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v);
