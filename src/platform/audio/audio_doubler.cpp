#include "platform/audio/audio_doubler.h"

#include <samplerate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr int kProbeAt = 128;          // the impulse's input frame
constexpr int kProbeFrames = 256;      // input frames of the probe
constexpr int kMostTaps = 96;          // a response longer than this is not taken
constexpr size_t kCompactAt = 4096;    // input frames consumed before the history moves down
constexpr int kBlockPairs = 32;        // output pairs worked out together

// The two phases' taps: output 2n + p = sum over k in [lo, hi] of taps[p][k - lo] * x[n + k].
struct Taps {
  bool ok = false;
  int lo = 0, hi = 0;
  std::vector<double> phase[2];
  size_t count() const { return phase[0].size(); }
  size_t history() const { return lo < 0 ? size_t(-lo) : 0; }
  // The library takes in more input once no more than its filter's half length is left ahead
  // of the output: one frame more than the last tap reaches.
  size_t ahead() const { return size_t(std::max(hi, 0)) + 1; }
};

// A probe's input for the library and for a doubler alike: `frames` frames of `channels`,
// played once or looping, handed out as the device's buffers hand theirs out.
struct ProbeInput {
  std::vector<float> data;
  int channels = 1;
  size_t at = 0;  // frames handed out
  bool loop = false, over = false;
  std::vector<float> chunk;
};

int probePull(void* context, float* dst, int frames) {
  auto* in = static_cast<ProbeInput*>(context);
  const size_t total = in->data.size() / size_t(in->channels);
  int done = 0;
  while (done < frames && !in->over) {
    const size_t k = std::min(size_t(frames - done), total - in->at);
    std::memcpy(dst + size_t(done) * in->channels, in->data.data() + in->at * in->channels, k * in->channels * sizeof(float));
    done += int(k);
    in->at += k;
    if (in->at == total) {
      in->at = 0;
      in->over = !in->loop;
    }
  }
  return done;
}

long probeCallback(void* context, float** data) {
  auto* in = static_cast<ProbeInput*>(context);
  in->chunk.resize(size_t(kAudioDoublerChunkFrames) * in->channels);
  *data = in->chunk.data();
  return probePull(in, in->chunk.data(), kAudioDoublerChunkFrames);
}

// What the library makes of the input, read in passes of `step` output frames until `frames`
// frames have come or the input has ended.
std::vector<float> libraryOutput(ProbeInput in, int frames, int step, size_t* pulled) {
  int error = 0;
  SRC_STATE* src = src_callback_new(probeCallback, SRC_SINC_FASTEST, in.channels, &error, &in);
  std::vector<float> out(size_t(frames) * in.channels);
  int done = 0;
  while (src && done < frames) {
    const long got = src_callback_read(src, 2.0, std::min(step, frames - done), out.data() + size_t(done) * in.channels);
    if (got <= 0) break;
    done += int(got);
  }
  if (src) src_delete(src);
  out.resize(size_t(done) * in.channels);
  *pulled = in.at;
  return out;
}

std::vector<float> doublerOutput(ProbeInput in, int frames, int step, size_t* pulled) {
  AudioDoubler d;
  AudioDoubler_Reset(&d, in.channels);
  std::vector<float> out(size_t(frames) * in.channels);
  int done = 0;
  while (done < frames) {
    const int got = AudioDoubler_Read(&d, out.data() + size_t(done) * in.channels, std::min(step, frames - done),
                                      probePull, &in);
    if (got <= 0) break;
    done += got;
  }
  out.resize(size_t(done) * in.channels);
  *pulled = in.at;
  return out;
}

// The taps from the library's response to one impulse (mono; its channels are filtered alike).
Taps readTaps() {
  Taps t;
  ProbeInput impulse;
  impulse.data.assign(kProbeFrames, 0.0f);
  impulse.data[kProbeAt] = 1.0f;
  size_t pulled = 0;
  const std::vector<float> y = libraryOutput(impulse, 2 * kProbeFrames, 2 * kProbeFrames, &pulled);
  int first = -1, last = -1;
  for (int m = 0; m < int(y.size()); ++m)
    if (y[size_t(m)] != 0.0f) {
      if (first < 0) first = m;
      last = m;
    }
  // The whole response, away from the probe's ends.
  if (int(y.size()) != 2 * kProbeFrames || first <= 1 || last >= int(y.size()) - 2) return t;
  // Output m = 2n + p holds the tap of phase p at k = kProbeAt - n.
  t.hi = kProbeAt - first / 2;
  t.lo = kProbeAt - last / 2;
  if (t.hi - t.lo + 1 > kMostTaps) return t;
  for (int p = 0; p < 2; ++p) {
    t.phase[p].assign(size_t(t.hi - t.lo + 1), 0.0);
    for (int k = t.lo; k <= t.hi; ++k) {
      const int m = 2 * (kProbeAt - k) + p;
      if (m >= 0 && m < int(y.size())) t.phase[p][size_t(k - t.lo)] = y[size_t(m)];
    }
  }
  t.ok = true;
  return t;
}

Taps& taps() {
  static Taps t = readTaps();
  return t;
}

// A test signal: full-scale noise, scaled as a down-mix would scale it.
ProbeInput noise(int channels, size_t frames, bool loop) {
  ProbeInput in;
  in.channels = channels;
  in.loop = loop;
  in.data.resize(frames * size_t(channels));
  uint32_t seed = 12345u + uint32_t(frames);
  for (float& v : in.data) {
    seed = seed * 1664525u + 1013904223u;
    v = float(int32_t(seed >> 16) - 32768) * 0.70710678f;
  }
  return in;
}

// The doubler against the library: looping and ending input, one and two channels, read in
// passes of a mixing step and of an odd length. Equal output and equal input taken, or no use.
bool matchesLibrary() {
  struct Case {
    int channels;
    size_t frames;
    bool loop;
    int step;
  } cases[] = {{1, 1501, true, 441}, {2, 1501, true, 441}, {1, 999, false, 441}, {2, 777, false, 97}, {1, 500, true, 1}};
  for (const Case& c : cases) {
    const ProbeInput in = noise(c.channels, c.frames, c.loop);
    size_t pulledByLibrary = 0, pulledByDoubler = 0;
    const std::vector<float> expected = libraryOutput(in, 4000, c.step, &pulledByLibrary);
    const std::vector<float> got = doublerOutput(in, 4000, c.step, &pulledByDoubler);
    if (expected != got || pulledByLibrary != pulledByDoubler) return false;
  }
  return true;
}

// One output of phase p, x pointing at the input frame of the first tap.
inline float tapSum(const Taps& t, int p, const float* x) {
  const double* h = t.phase[p].data();
  double sum = 0;
  for (size_t k = 0; k < t.count(); ++k) sum += h[k] * x[k];
  return float(sum);
}

// out[i * stride] = the output of phase p whose first tap reads x[i], for i < n: each sum over the
// taps in order, in doubles, as tapSum's (each product rounded, then added: the same bits). Sixteen
// or eight outputs at a time side by side in vector registers (the widest the processor has),
// the rest one by one.
#if defined(__SSE2__)
bool cpuHasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

bool cpuHasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}

// As blockSumsWide, in eight-double registers. The products and sums are the rounding forms at
// the current rounding (this target has fused multiply-adds, which these never become).
__attribute__((target("avx512f"))) size_t blockSumsWidest(const double* h, size_t count, const float* x, size_t n,
                                                          float* out, size_t stride) {
  constexpr int kRound = _MM_FROUND_CUR_DIRECTION;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512d a0 = _mm512_setzero_pd(), a1 = _mm512_setzero_pd();
    const float* xi = x + i;
    for (size_t k = 0; k < count; ++k) {
      const __m512d hk = _mm512_set1_pd(h[k]);
      a0 = _mm512_add_round_pd(a0, _mm512_mul_round_pd(hk, _mm512_cvtps_pd(_mm256_loadu_ps(xi + k)), kRound), kRound);
      a1 = _mm512_add_round_pd(a1, _mm512_mul_round_pd(hk, _mm512_cvtps_pd(_mm256_loadu_ps(xi + k + 8)), kRound),
                               kRound);
    }
    alignas(32) float f[16];
    _mm256_store_ps(f, _mm512_cvtpd_ps(a0));
    _mm256_store_ps(f + 8, _mm512_cvtpd_ps(a1));
    for (size_t j = 0; j < 16; ++j) out[(i + j) * stride] = f[j];
  }
  return i;
}

// blockSums' sums sixteen at a time in four-double registers, for the outputs i < n rounded down
// to sixteen; returns how many it wrote. Each lane multiplies and adds as the two-double code
// does (no fused multiply-add: the target has none), so the bits are the same.
__attribute__((target("avx"))) size_t blockSumsWide(const double* h, size_t count, const float* x, size_t n,
                                                     float* out, size_t stride) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
    const float* xi = x + i;
    for (size_t k = 0; k < count; ++k) {
      const __m256d hk = _mm256_broadcast_sd(h + k);
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(hk, _mm256_cvtps_pd(_mm_loadu_ps(xi + k))));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(hk, _mm256_cvtps_pd(_mm_loadu_ps(xi + k + 4))));
      a2 = _mm256_add_pd(a2, _mm256_mul_pd(hk, _mm256_cvtps_pd(_mm_loadu_ps(xi + k + 8))));
      a3 = _mm256_add_pd(a3, _mm256_mul_pd(hk, _mm256_cvtps_pd(_mm_loadu_ps(xi + k + 12))));
    }
    alignas(16) float f[16];
    _mm_store_ps(f, _mm256_cvtpd_ps(a0));
    _mm_store_ps(f + 4, _mm256_cvtpd_ps(a1));
    _mm_store_ps(f + 8, _mm256_cvtpd_ps(a2));
    _mm_store_ps(f + 12, _mm256_cvtpd_ps(a3));
    for (size_t j = 0; j < 16; ++j) out[(i + j) * stride] = f[j];
  }
  return i;
}
#endif

void blockSums(const Taps& t, int p, const float* x, size_t n, float* out, size_t stride) {
  const double* h = t.phase[p].data();
  const size_t count = t.count();
  size_t i = 0;
#if defined(__SSE2__)
  if (cpuHasAvx512()) i = blockSumsWidest(h, count, x, n, out, stride);
  else if (cpuHasAvx()) i = blockSumsWide(h, count, x, n, out, stride);
  // Two input frames as two doubles (a 64-bit load: no alignment, no aliasing assumed).
  auto two = [](const float* f) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f))));
  };
  for (; i + 8 <= n; i += 8) {
    __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
    const float* xi = x + i;
    for (size_t k = 0; k < count; ++k) {
      const __m128d hk = _mm_set1_pd(h[k]);
      a0 = _mm_add_pd(a0, _mm_mul_pd(hk, two(xi + k)));
      a1 = _mm_add_pd(a1, _mm_mul_pd(hk, two(xi + k + 2)));
      a2 = _mm_add_pd(a2, _mm_mul_pd(hk, two(xi + k + 4)));
      a3 = _mm_add_pd(a3, _mm_mul_pd(hk, two(xi + k + 6)));
    }
    alignas(16) float f[8];
    _mm_store_ps(f, _mm_movelh_ps(_mm_cvtpd_ps(a0), _mm_cvtpd_ps(a1)));
    _mm_store_ps(f + 4, _mm_movelh_ps(_mm_cvtpd_ps(a2), _mm_cvtpd_ps(a3)));
    for (size_t j = 0; j < 8; ++j) out[(i + j) * stride] = f[j];
  }
#endif
  for (; i < n; ++i) out[i * stride] = tapSum(t, p, x + i);
}

// Pulls the next chunk into `held`; at the end of the input, zeros follow its last frame.
void pullChunk(AudioDoubler* d, AudioPullFn pull, void* context) {
  const Taps& t = taps();
  const int got = pull(context, d->chunk.data(), kAudioDoublerChunkFrames);
  if (got > 0) {
    d->held = got;
    return;
  }
  d->ended = true;
  d->end = d->input[0].size();
  for (int c = 0; c < d->channels; ++c) d->input[c].resize(d->end + size_t(std::max(t.hi, 0)) + 1, 0.0f);
}

// Moves the held chunk behind the input.
void takeHeld(AudioDoubler* d) {
  const size_t ch = size_t(d->channels);
  for (size_t c = 0; c < ch; ++c) {
    std::vector<float>& in = d->input[c];
    const size_t at = in.size();
    in.resize(at + size_t(d->held));
    for (int i = 0; i < d->held; ++i) in[at + size_t(i)] = d->chunk[size_t(i) * ch + c];
  }
  d->held = 0;
}

// Frames of input from the next output's on.
size_t ahead(const AudioDoubler* d) { return d->input[0].size() - d->center; }

// Drops the input that no later output reads.
void compact(AudioDoubler* d) {
  const Taps& t = taps();
  if (d->center < kCompactAt) return;
  const size_t drop = d->center - t.history();
  for (int c = 0; c < d->channels; ++c) d->input[c].erase(d->input[c].begin(), d->input[c].begin() + ptrdiff_t(drop));
  d->center -= drop;
  if (d->ended) d->end -= drop;
}

// The input frame of the next output's first tap, in channel c.
const float* firstTap(const AudioDoubler* d, int c) {
  return d->input[c].data() + (ptrdiff_t(d->center) + taps().lo);
}

}  // namespace

bool AudioDoubler_Available() {
  static const bool available = taps().ok && matchesLibrary();
  return available;
}

void AudioDoubler_Reset(AudioDoubler* d, int channels) {
  const Taps& t = taps();
  d->channels = std::clamp(channels, 1, 2);
  for (std::vector<float>& in : d->input) in.clear();
  for (int c = 0; c < d->channels; ++c) {
    // Room for all the input held between two compactions: no allocation on the output's thread.
    d->input[c].reserve(kCompactAt + t.history() + size_t(kBlockPairs + kAudioDoublerChunkFrames + kMostTaps));
    d->input[c].assign(t.history(), 0.0f);
  }
  d->chunk.resize(size_t(kAudioDoublerChunkFrames) * size_t(d->channels));
  d->center = t.history();
  d->phase = 0;
  d->ended = false;
  d->end = 0;
  d->held = 0;
}

int AudioDoubler_Read(AudioDoubler* d, float* out, int frames, AudioPullFn pull, void* context) {
  const Taps& t = taps();
  if (!t.ok) return 0;
  const int ch = d->channels;
  const size_t least = t.ahead();
  int done = 0;
  // As the library's callback reader: a chunk is pulled whenever none is held, and taken in when
  // the input ahead runs short.
  for (bool starved = true; starved && done < frames;) {
    if (!d->held && !d->ended) pullChunk(d, pull, context);
    starved = false;
    while (done < frames) {
      if (!d->ended && ahead(d) <= least) {
        if (d->held) takeHeld(d);
        if (ahead(d) <= least) {
          starved = true;
          break;
        }
      }
      if (d->ended && d->center >= d->end) break;
      if (d->phase == 1 || frames - done == 1) {
        // One output on its own: the half step after a frame, or the last of an odd count.
        for (int c = 0; c < ch; ++c) out[size_t(done) * ch + c] = tapSum(t, d->phase, firstTap(d, c));
        ++done;
        if (d->phase == 1) ++d->center;
        d->phase ^= 1;
        continue;
      }
      // Pairs of outputs (on a frame, then halfway past it) for a run of frames whose input
      // is in.
      size_t pairs = std::min<size_t>(size_t((frames - done) / 2), kBlockPairs);
      pairs = std::min(pairs, d->ended ? d->end - d->center : ahead(d) - least);
      for (int c = 0; c < ch; ++c)
        for (int p = 0; p < 2; ++p)
          blockSums(t, p, firstTap(d, c), pairs, out + (size_t(done) + size_t(p)) * ch + c, 2 * size_t(ch));
      done += int(2 * pairs);
      d->center += pairs;
      compact(d);
    }
  }
  return done;
}
