// Doubling a buffer's rate (22050 Hz to the output's 44100), for the mixer of the output device.
//
// libsamplerate's sinc converter works out every output sample from its coefficient table,
// interpolating between entries at the sample's fractional position. At the ratio 2 only two
// positions ever occur (on an input frame and halfway to the next), so the filter it applies
// is two fixed sets of taps; they are read once from the library's own response to an impulse,
// and a doubler applies them directly: the same output, at a third of the library's cost. It
// takes its input as the library's callback reader does (chunks of 64 frames, one held ahead of
// what the filter has taken in), so a buffer's play cursor moves as before. The first use checks
// both against the library on a test signal; where either differs (another version of the
// library) the library converts as before. Other ratios stay with the library.
#pragma once
#include <cstddef>
#include <vector>

// Reads up to `frames` frames of input (interleaved, `channels` floats a frame) into dst;
// fewer than asked at the end of the input, 0 once it has ended.
using AudioPullFn = int (*)(void* context, float* dst, int frames);

struct AudioDoubler {
  int channels = 1;               // 1 or 2
  std::vector<float> input[2];    // each channel's frames: the filter's history, then those ahead
  size_t center = 0;              // the input frame of the next output
  int phase = 0;                  // 0: the next output is on `center`, 1: halfway past it
  bool ended = false;             // the input has ended (zeros follow it)
  size_t end = 0;                 // the first frame past the input, once it has ended
  std::vector<float> chunk;       // one pull of interleaved input
  int held = 0;                   // frames pulled into `chunk` and not yet taken in
};

// The input frames the doubler asks for at a time (as the library's callback reader is fed).
constexpr int kAudioDoublerChunkFrames = 64;

// Whether doublers give the library's output here (worked out on the first call; thread-safe).
bool AudioDoubler_Available();
// Empties the doubler's history as the library's reset does: the next output is the input's
// first frame.
void AudioDoubler_Reset(AudioDoubler* d, int channels);
// Writes up to `frames` output frames (interleaved) to out, pulling input as it needs it; fewer
// once the input has ended and its last frame's outputs are written.
int AudioDoubler_Read(AudioDoubler* d, float* out, int frames, AudioPullFn pull, void* context);
