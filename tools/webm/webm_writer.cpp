// The WebM writer. Sections: EBML elements; the VP8 track; the Vorbis track; the file.
#include "webm_writer.h"

#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VARNE_LSAN 1
#endif
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// ---- EBML elements ------------------------------------------------------------------------------

class Ebml {
public:
  std::vector<uint8_t> bytes;

  // Writes an unsigned integer big-endian in the fewest bytes that hold it: 1000000 is 0x0F4240
  // and takes three, while 0 still takes one. Testing n < 8 before shifting keeps the shift at 56
  // or less; a shift by 64 would be undefined.
  void uint(uint32_t id, uint64_t value) {
    int n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) n++;
    head(id, static_cast<uint64_t>(n));
    for (int i = n - 1; i >= 0; i--) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  void real(uint32_t id, double value) {
    uint64_t bits;
    // Copies the bit pattern of the double, so the shifts below put it out big-endian whatever the
    // host's byte order.
    std::memcpy(&bits, &value, 8);
    head(id, 8);
    for (int i = 7; i >= 0; i--) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void text(uint32_t id, const std::string& value) { binary(id, reinterpret_cast<const uint8_t*>(value.data()), value.size()); }
  void binary(uint32_t id, const uint8_t* data, size_t size) {
    head(id, size);
    bytes.insert(bytes.end(), data, data + size);
  }
  // The child's size goes in front of its bytes and the bytes are copied, so a child must be
  // complete before it is added; anything appended to it later is not picked up.
  void master(uint32_t id, const Ebml& child) { binary(id, child.bytes.data(), child.bytes.size()); }

private:
  // IDs are given with their length marker bits already in them, so they go out unchanged and only
  // their byte count is worked out: 0x4286 takes two bytes, 0x1A45DFA3 four.
  void head(uint32_t id, uint64_t size) {
    int n = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    for (int i = n - 1; i >= 0; i--) bytes.push_back(static_cast<uint8_t>(id >> (8 * i)));
    // The size as a variable-length integer of the fewest bytes that hold it (all ones is
    // reserved for "unknown").
    int len = 1;
    while (len < 8 && size >= (uint64_t(1) << (7 * len)) - 1) len++;
    // The marker bit above the value tells a reader the length. Size 126 becomes the single byte
    // 0xFE; 127 would become 0xFF, the reserved pattern, so it takes two bytes, 0x40 0x7F.
    uint64_t coded = size | (uint64_t(1) << (7 * len));
    for (int i = len - 1; i >= 0; i--) bytes.push_back(static_cast<uint8_t>(coded >> (8 * i)));
  }
};

// One encoded packet of either track. Both encoders append to the same list, which Webm_write then
// sorts by time and cuts into clusters.
struct Block {
  int track;       // 1 video, 2 audio
  int64_t timeMs;  // from the start
  bool key;
  std::vector<uint8_t> data;
};

// ---- the VP8 track ------------------------------------------------------------------------------

bool encodeVideo(const WebmSpec& s, std::vector<Block>* out) {
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) return false;
  cfg.g_w = static_cast<unsigned>(s.width);
  cfg.g_h = static_cast<unsigned>(s.height);
  // One tick is one frame, so the frame index serves directly as the timestamp given to the
  // encoder.
  cfg.g_timebase = {1, s.fps};
  cfg.rc_target_bitrate = static_cast<unsigned>(s.bitrateKbps);
  cfg.g_threads = 1;
  cfg.g_lag_in_frames = 0;
  // At most one second of frames between key frames, which bounds how far back a player must go to
  // start decoding.
  cfg.kf_max_dist = static_cast<unsigned>(s.fps);
  vpx_codec_ctx_t codec;
  if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) return false;
  vpx_image_t image;
  if (!vpx_img_alloc(&image, VPX_IMG_FMT_I420, cfg.g_w, cfg.g_h, 1)) {
    vpx_codec_destroy(&codec);
    return false;
  }
  std::vector<uint32_t> rgb(size_t(s.width) * s.height);
  auto drain = [&] {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&codec, &iter)) {
      if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      const auto* data = static_cast<const uint8_t*>(p->data.frame.buf);
      // The time is computed from the frame number rather than summed, so rounding does not build
      // up: at 30 fps frames 1, 2 and 3 fall at 33, 66 and 100 ms. The packet is copied because
      // its buffer belongs to the encoder.
      out->push_back({1, p->data.frame.pts * 1000 / s.fps, (p->data.frame.flags & VPX_FRAME_IS_KEY) != 0,
                      std::vector<uint8_t>(data, data + p->data.frame.sz)});
    }
  };
  for (int f = 0; f < s.frames; f++) {
    // The buffer is reused, so it is cleared for a callback that draws only part of the frame;
    // with no callback the frame is black.
    std::fill(rgb.begin(), rgb.end(), 0u);
    if (s.picture) s.picture(f, rgb.data());
    // Rounded up, so an odd last column or row still gets a chroma sample: width 5 gives 3.
    int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
    for (int y = 0; y < s.height; y++)
      for (int x = 0; x < s.width; x++) {
        uint8_t yy, uu, vv;
        Webm_rgbToYuv(rgb[size_t(y) * s.width + x], &yy, &uu, &vv);
        image.planes[0][y * image.stride[0] + x] = yy;
      }
    // Chroma: the mean of each 2 x 2 square (what lies inside the picture).
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) {
        int su = 0, sv = 0, n = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++) {
            int px = 2 * x + dx, py = 2 * y + dy;
            if (px >= s.width || py >= s.height) continue;
            uint8_t yy, uu, vv;
            Webm_rgbToYuv(rgb[size_t(py) * s.width + px], &yy, &uu, &vv);
            su += uu;
            sv += vv;
            n++;
          }
        // n is 4 inside the picture, 2 on an odd edge and 1 in an odd corner, never 0, because the
        // square's first pixel is always inside. Adding n / 2 rounds to nearest: a sum of 10 over
        // 4 gives 3.
        image.planes[1][y * image.stride[1] + x] = static_cast<uint8_t>((su + n / 2) / n);
        image.planes[2][y * image.stride[2] + x] = static_cast<uint8_t>((sv + n / 2) / n);
      }
    if (vpx_codec_encode(&codec, &image, f, 1, 0, s.fast ? VPX_DL_REALTIME : VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK) break;
    drain();
  }
  // A null image tells the encoder that the input has ended; the drain after it collects whatever
  // is still held.
  vpx_codec_encode(&codec, nullptr, -1, 1, 0, VPX_DL_GOOD_QUALITY);
  drain();
  vpx_img_free(&image);
  vpx_codec_destroy(&codec);
  return true;
}

// ---- the Vorbis track ---------------------------------------------------------------------------

void xiphLacing(std::vector<uint8_t>* out, size_t size) {
  // A size is a run of 255s and a final byte below 255, so 600 is 255, 255, 90. An exact 255 needs
  // a closing 0, which is why the loop test is >=.
  for (; size >= 255; size -= 255) out->push_back(255);
  out->push_back(static_cast<uint8_t>(size));
}

bool encodeAudio(const WebmSpec& s, std::vector<uint8_t>* codecPrivate, std::vector<Block>* out) {
  vorbis_info vi;
  vorbis_info_init(&vi);
#ifdef VARNE_LSAN
  // libvorbisenc 1.3.7 loses a block of its set-up for more than two channels.
  __lsan_disable();
#endif
  int result = vorbis_encode_init_vbr(&vi, s.channels, s.rate, s.quality);
#ifdef VARNE_LSAN
  __lsan_enable();
#endif
  if (result != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet h[3];
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  // The packet count less one. Only the first two sizes follow, since the third packet is whatever
  // remains of the data.
  codecPrivate->push_back(2);
  xiphLacing(codecPrivate, static_cast<size_t>(h[0].bytes));
  xiphLacing(codecPrivate, static_cast<size_t>(h[1].bytes));
  for (const ogg_packet& p : h) codecPrivate->insert(codecPrivate->end(), p.packet, p.packet + p.bytes);

  // A packet's granule position is the sample count at its end, so the end of the previous packet
  // serves as the start time of the next. At 44100 Hz a previous end of 1024 gives 23 ms.
  int64_t previousGranule = 0;
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet p;
      while (vorbis_bitrate_flushpacket(&vd, &p)) {
        out->push_back({2, previousGranule * 1000 / s.rate, true, std::vector<uint8_t>(p.packet, p.packet + p.bytes)});
        if (p.granulepos > previousGranule) previousGranule = p.granulepos;
      }
    }
  };
  constexpr int kChunk = 1024;
  for (int64_t at = 0; at < s.samples; at += kChunk) {
    // The last chunk may be short: 2500 samples go in as 1024, 1024 and 452. It is never 0 here,
    // which matters because writing 0 samples means end of stream.
    int n = static_cast<int>(std::min<int64_t>(kChunk, s.samples - at));
    float** buffer = vorbis_analysis_buffer(&vd, n);
    for (int c = 0; c < s.channels; c++)
      for (int i = 0; i < n; i++) buffer[c][i] = s.sound ? s.sound(c, at + i) : 0.0f;
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Marks the end of the stream, so that the last drain also gets the final blocks.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  // The block and the analysis state refer to the info structure, so that one is cleared last.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace

void Webm_rgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v) {
  double r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  // Rounds to nearest before narrowing. Black gives 16, 128, 128, white 235, 128, 128 and pure red
  // 81, 90, 240.
  auto clamp = [](double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
  *y = clamp(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
  *u = clamp(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
  *v = clamp(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
}

// ---- the file -----------------------------------------------------------------------------------

std::vector<uint8_t> Webm_write(const WebmSpec& s) {
  bool video = s.width > 0 && s.height > 0, audio = s.channels > 0;
  std::vector<Block> blocks;
  std::vector<uint8_t> codecPrivate;
  if (video && !encodeVideo(s, &blocks)) return {};
  if (audio && !encodeAudio(s, &codecPrivate, &blocks)) return {};
  // Must run after the audio is encoded and before the track entry copies the bytes. Without audio
  // the callback gets an empty vector.
  if (s.editCodecPrivate) s.editCodecPrivate(codecPrivate);
  // The list holds all video and then all audio; sorting interleaves them, and the cluster loop
  // relies on ascending times. Stability keeps each track's packets in coding order when times are
  // equal, and puts video before audio on a tie.
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.timeMs < b.timeMs; });

  Ebml header;
  header.uint(0x4286, 1);  // EBMLVersion
  header.uint(0x42F7, 1);  // EBMLReadVersion
  header.uint(0x42F2, 4);  // EBMLMaxIDLength
  header.uint(0x42F3, 8);  // EBMLMaxSizeLength
  header.text(0x4282, "webm");
  header.uint(0x4287, 2);  // DocTypeVersion
  header.uint(0x4285, 2);  // DocTypeReadVersion

  double durationMs = 0;
  if (video) durationMs = 1000.0 * s.frames / s.fps;
  // The longer track sets the duration: 90 frames at 30 fps with two seconds of sound gives 3000
  // ms.
  if (audio) durationMs = std::max(durationMs, 1000.0 * static_cast<double>(s.samples) / s.rate);
  Ebml info;
  info.uint(0x2AD7B1, 1000000);  // TimecodeScale: milliseconds
  if (s.duration) info.real(0x4489, durationMs);
  info.text(0x4D80, "varne webm writer");
  info.text(0x5741, "varne webm writer");

  Ebml tracks;
  if (video) {
    Ebml entry, picture;
    entry.uint(0xD7, 1);   // TrackNumber
    entry.uint(0x73C5, 1); // TrackUID
    entry.uint(0x83, 1);   // TrackType: video
    entry.text(0x86, "V_VP8");
    picture.uint(0xB0, static_cast<uint64_t>(s.declaredWidth ? s.declaredWidth : s.width));
    picture.uint(0xBA, static_cast<uint64_t>(s.declaredHeight ? s.declaredHeight : s.height));
    entry.master(0xE0, picture);
    tracks.master(0xAE, entry);
  }
  if (audio) {
    Ebml entry, sound;
    // The same number as in the audio blocks' track field, which is how a reader matches blocks to
    // this entry.
    entry.uint(0xD7, 2);
    entry.uint(0x73C5, 2);
    entry.uint(0x83, 2);  // TrackType: audio
    entry.text(0x86, "A_VORBIS");
    entry.binary(0x63A2, codecPrivate.data(), codecPrivate.size());
    sound.real(0xB5, s.rate);
    sound.uint(0x9F, static_cast<uint64_t>(s.channels));
    entry.master(0xE1, sound);
    tracks.master(0xAE, entry);
  }

  Ebml segment;
  segment.master(0x1549A966, info);
  segment.master(0x1654AE6B, tracks);
  // Clusters of one second each.
  for (size_t i = 0; s.clusters && i < blocks.size();) {
    // Rounded down to a whole second, so a block at 2345 ms opens the cluster at 2000. A second
    // without blocks gets no cluster, and the block that set the start always fits, so the outer
    // loop always advances.
    int64_t start = blocks[i].timeMs / 1000 * 1000;
    Ebml cluster;
    cluster.uint(0xE7, static_cast<uint64_t>(start));  // Timecode
    for (; i < blocks.size() && blocks[i].timeMs < start + 1000; i++) {
      const Block& b = blocks[i];
      // The track number is itself a variable-length integer, one byte here: 0x81 for video, 0x82
      // for audio.
      std::vector<uint8_t> body = {static_cast<uint8_t>(0x80 | b.track)};
      // Between 0 and 999 because of the loop's bound, so it fits the signed 16-bit field, high
      // byte first: 999 is 0x03 0xE7.
      auto relative = static_cast<int16_t>(b.timeMs - start);
      body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(relative) >> 8));
      body.push_back(static_cast<uint8_t>(relative & 0xFF));
      // The top flag bit marks a key frame; the lacing bits stay 0, so each block holds one
      // packet.
      body.push_back(b.key ? 0x80 : 0x00);
      body.insert(body.end(), b.data.begin(), b.data.end());
      cluster.binary(0xA3, body.data(), body.size());
    }
    segment.master(0x1F43B675, cluster);
  }

  Ebml file;
  file.master(0x1A45DFA3, header);
  file.master(0x18538067, segment);
  return file.bytes;
}
