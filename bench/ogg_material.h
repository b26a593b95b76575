// Ogg Vorbis material for the sound benchmarks, encoded with libvorbisenc.
#pragma once
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Music-like material: a few tones with vibrato and some noise, so the encoder spends bits.
inline std::vector<float> Material(int frames, int channels, int rate) {
  std::vector<float> pcm(size_t(frames) * channels);
  // The seed is fixed and the unsigned arithmetic wraps, so the same arguments give the same noise
  // on every call.
  uint32_t seed = 12345;
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    for (int c = 0; c < channels; ++c) {
      seed = seed * 1103515245u + 12345u;
      // Bits 8 to 23 of the seed, mapped to -0.5 up to just under 0.5. With the weights below a
      // sample stays within 0.2 + 0.1 + 0.025 = 0.325, far from clipping.
      const double noise = ((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
      pcm[size_t(i) * channels + c] = float(0.2 * std::sin(2 * M_PI * (220 + 3 * std::sin(5 * t)) * t) +
                                            0.1 * std::sin(2 * M_PI * (660 + 110 * c) * t) + 0.05 * noise);
    }
  }
  return pcm;
}

inline std::string Encode(int frames, int channels, int rate) {
  const std::vector<float> pcm = Material(frames, channels, rate);
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.4f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  ogg_page og;
  // The page points into the stream's own buffers, so its bytes are copied out before the next
  // call on the stream.
  auto take = [&] {
    out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
  };
  // The three Vorbis headers go first and are flushed, which makes the audio start on a page of
  // its own as the format requires.
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  while (ogg_stream_flush(&os, &og)) take();
  // 10000 frames go in as 4096, 4096 and 1808; a last pass with n = 0 ends the stream.
  for (int done = 0;;) {
    const int n = std::min(4096, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = pcm[size_t(done + i) * channels + c];
    }
    // Writing 0 samples marks the end, so the blockout loop below can drain what the encoder still
    // holds.
    vorbis_analysis_wrote(&vd, n > 0 ? n : 0);
    done += n > 0 ? n : 0;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) take();
      }
    }
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&os, &og)) take();
  // Torn down in reverse, since the block and the analysis state refer to vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

