// Shared set-up of the sound tests: Ogg Vorbis fixtures encoded with libvorbisenc, the game
// folder with the stream classes, a fake clock for the timer threads and the null device.
#pragma once
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_time.h"
#include "common/game_folder.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "sound/direct_sound.h"
#include "sound/ogg_reader.h"
#include "stream/archive.h"
#include "stream/archive_writer.h"
#include "stream/stream_io.h"

namespace soundtest {

// A test signal: a sine per channel (a different pitch on each) with a slow ramp, so every
// position of the file sounds different.
inline std::vector<int16_t> Signal(int frames, int channels, int rate, double hz = 440.0) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    for (int c = 0; c < channels; ++c) {
      const double amp = 0.3 + 0.2 * std::sin(2 * M_PI * 0.7 * t + c);
      pcm[size_t(i) * channels + c] = int16_t(12000 * amp * std::sin(2 * M_PI * hz * (1 + 0.25 * c) * t));
    }
  }
  return pcm;
}

struct EncodeOptions {
  float quality = 0.1f;
  bool endOfStream = true;  // false clears the flag of the last page (checksum fixed)
};

// Changes the header of an Ogg file's last page (change(header)) and sets its checksum again.
inline void RewriteLastPage(std::string* ogg, const std::function<void(unsigned char*)>& change) {
  auto* bytes = reinterpret_cast<unsigned char*>(ogg->data());
  size_t at = 0, next = 0;
  for (size_t page = 0; page + 27 <= ogg->size(); page = next) {  // walks the pages' lengths
    at = page;
    next = page + 27 + bytes[page + 26];
    for (int s = 0; s < bytes[page + 26] && page + 27 + size_t(s) < ogg->size(); ++s) next += bytes[page + 27 + s];
  }
  unsigned char* p = bytes + at;
  change(p);
  ogg_page page;
  page.header = p;
  page.header_len = 27 + p[26];
  page.body = p + page.header_len;
  page.body_len = long(ogg->size() - at) - page.header_len;
  ogg_page_checksum_set(&page);
}

// Encodes interleaved 16-bit PCM as Ogg Vorbis.
inline std::string EncodeOgg(const std::vector<int16_t>& pcm, int channels, int rate,
                             EncodeOptions options = {}) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, options.quality), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  std::string out;
  std::vector<size_t> pageStarts;
  auto takePage = [&](const ogg_page& og) {
    pageStarts.push_back(out.size());
    out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) takePage(og);
  const int frames = int(pcm.size() / size_t(channels));
  int done = 0;
  bool finished = false;
  while (!finished) {
    const int n = std::min(1024, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = pcm[size_t(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
      finished = true;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) takePage(og);
      }
    }
  }
  while (ogg_stream_flush(&os, &og)) takePage(og);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!options.endOfStream && !pageStarts.empty())
    RewriteLastPage(&out, [](unsigned char* header) { header[5] &= uint8_t(~0x4); });
  return out;
}

// Every sample the reader delivers, read in blocks of `block` samples.
inline std::vector<int16_t> DecodeAll(OggReader* r, int block = 4096) {
  const int ch = OggReader_Format(r).channels;
  std::vector<int16_t> all;
  std::vector<int16_t> buf(size_t(block) * ch);
  int n;
  while ((n = OggReader_Read(r, buf.data(), block)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n * ch);
  return all;
}

inline std::vector<int16_t> DecodeAll(const std::string& ogg) {
  OggReader* r = OggReader_OpenMemory(ogg.data(), ogg.size(), 16);
  EXPECT_NE(r, nullptr);
  if (!r) return {};
  std::vector<int16_t> all = DecodeAll(r);
  OggReader_Close(r);
  return all;
}

// The game-folder fixture with a fake clock for the timer threads and the null device.
class SoundTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    clock_ = std::make_unique<FakeTime>(100000);
    AudioDevice_SetDefaultBackend(AudioBackend::Null);
  }

  void TearDown() override {
    DirectSound_Release();
    TimeEvent_WaitThreadsEnded();
    clock_.reset();
    AudioDevice_SetDefaultBackend(AudioBackend::Sdl);
    GameFolderTest::TearDown();
  }

  // Runs the null device and the timers for `ms` milliseconds in 10 ms steps, appending the
  // mixed stereo output.
  void run(int ms, std::vector<int16_t>* out = nullptr) {
    std::vector<int16_t> step(2 * kAudioMixStepFrames);
    for (int t = 0; t < ms; t += 10) {
      ASSERT_EQ(AudioNull_Render(step.data(), kAudioMixStepFrames), kAudioMixStepFrames);
      if (out) out->insert(out->end(), step.begin(), step.end());
      clock_->advance(10);
      TimeEvent_Pump();
    }
  }

  std::unique_ptr<FakeTime> clock_;
};

}  // namespace soundtest
