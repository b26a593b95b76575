// Movie playback at 1280 x 720: a 300-frame VP8 file of noise over a moving gradient (about
// 3 Mbit/s, written once by the project's WebM writer), per frame:
// - the engine: the demux, VP8 decode and plane upload on the movie workers and the MOVIE3D
//   draw to the headless back buffer, the clock moved 300 ms at a time (under the lateness
//   limit, so every frame is shown), each step waited for and drawn nine times (once for each
//   frame of the step), and without the draws (the workers' part);
// - libvpx alone on one thread, the same frames (taken out of the file beforehand), each
//   decoded and converted from I420 to BGRA in a plain loop;
// - the MOVIE3D draw alone, 1:1 and scaled by the layer, against a memcpy of one 1280 x 720
//   BGRA frame and pixman converting a YV12 frame of that size.
// Aims: the engine's CPU within 2x libvpx alone; the draw within 10x the memcpy.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/buffer_reader.h>
#include <webm/callback.h>
#include <webm/webm_parser.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "movie/movie.h"
#include "movie/movie3d.h"
#include "movie/movie_threads.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/yuv_shader.h"
#include "scene/frame_layer.h"
#include "shell/clock.h"
#include "stream/stream_io.h"
#include "noise_movie.h"

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 300;

FakeClock g_clock{1000};

// The game folder with the YUV effect and the movie, a 1280 x 720 device, the layer tree.
struct Setup {
  std::filesystem::path dir;
  std::vector<uint8_t> file;
  Setup() {
    char pattern[] = "/tmp/varne_bench_movie_XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "data/shader");
    std::filesystem::create_directories(dir / "data/movie");
    std::ofstream(dir / "data/shader/yuv.fx") << "// yuv\n";
    file = NoiseMovie(kW, kH, kFrames);
    std::ofstream(dir / "data/movie/bench.webm", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    Timer_SetSource(FakeClock_Source, &g_clock);
    Movie_announceClock(true);  // every move of g_clock is followed by Movie_clockMoved
    GameTimer_init();
    Direct3DSettings d;
    d.screenWidth = d.backBufferWidth = kW;
    d.screenHeight = d.backBufferHeight = kH;
    Direct3D_setSettings(d);
    Direct3D_init(nullptr);
    FrameLayer_init();
    FrameLayer_setupCameras();
    YUVShader_init();
  }
  ~Setup() {
    FrameLayer_shutdown();
    MovieThreads_Stop();
    YUVShader_release();
    Direct3D_release();
    StreamIOMan_Release();
    Timer_SetSource(nullptr, nullptr);
    std::filesystem::remove_all(dir);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The movie layer, its rectangle the frame's size times percent / 100.
FrameLayer* movieLayer(int percent = 100) {
  FrameLayer* l = Movie3D_New(1, FrameLayer_getRoot());
  FrameLayer_SetVisible(l, 1);
  FrameLayer_setCamera(l, 4);
  RectF rect = {0, 0, float(kW) * float(percent) / 100.0f, float(kH) * float(percent) / 100.0f};
  Movie3D_SetSourceRect(l, &rect);
  return l;
}

// The clock moved: the movie is told and waited for, without polling.
void waitFor(Movie* m) {
  Movie_clockMoved();
  Movie_waitCaughtUp(m, 20000);
}

void drawTree() {
  Direct3D_beginScene();
  Render_clearTarget(0xFF000000);
  FrameLayer_drawSubtree(FrameLayer_getRoot());
  Direct3D_endScene();
}

// The whole file through the engine; the time per frame.
void BM_EnginePlayback(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    FrameLayer* l = movieLayer();
    Movie3D_Open(l, u"data\\movie\\bench.webm");
    Movie* m = Movie3D_data(l)->movie;
    Movie3D_Play(l);
    Movie_waitFirstFrame(m, 20000);
    while (Movie3D_IsPlaying(l)) {
      g_clock.now += 300;
      waitFor(m);
      for (int i = 0; i < state.range(0); i++) drawTree();  // 9: the frames of 300 ms each draw once
    }
    benchmark::DoNotOptimize(Movie_framesUploaded(m));
    state.counters["frames shown"] = Movie_framesUploaded(m);
    FrameLayer_delete(l);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The frames of the file, taken out with libwebm's parser over memory.
std::vector<std::vector<uint8_t>> frames() {
  struct Collect : webm::Callback {
    std::vector<std::vector<uint8_t>> out;
    webm::Status OnFrame(const webm::FrameMetadata& meta, webm::Reader* reader, std::uint64_t* left) override {
      std::vector<uint8_t> bytes(meta.size);
      std::uint64_t got = 0;
      while (*left > 0) {
        webm::Status s = reader->Read(*left, bytes.data() + (bytes.size() - *left), &got);
        *left -= got;
        if (!s.ok()) return s;
      }
      out.push_back(std::move(bytes));
      return webm::Status(webm::Status::kOkCompleted);
    }
  } collect;
  webm::BufferReader reader(setup().file);
  webm::WebmParser parser;
  parser.Feed(&collect, &reader);
  return collect.out;
}

uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// libvpx alone: decode and a plain I420 to BGRA loop (BT.601, limited range, integers).
void BM_LibvpxAlone(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> packets = frames();
  std::vector<uint32_t> bgra(size_t(kW) * kH);
  for (auto _ : state) {
    vpx_codec_ctx_t codec;
    vpx_codec_dec_cfg_t cfg = {1, 0, 0};
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &cfg, 0);
    for (const std::vector<uint8_t>& p : packets) {
      vpx_codec_decode(&codec, p.data(), unsigned(p.size()), nullptr, 0);
      vpx_codec_iter_t iter = nullptr;
      const vpx_image_t* img = vpx_codec_get_frame(&codec, &iter);
      if (!img) continue;
      for (int y = 0; y < kH; y++) {
        const uint8_t* py = img->planes[0] + y * img->stride[0];
        const uint8_t* pu = img->planes[1] + (y / 2) * img->stride[1];
        const uint8_t* pv = img->planes[2] + (y / 2) * img->stride[2];
        uint32_t* out = &bgra[size_t(y) * kW];
        for (int x = 0; x < kW; x++) {
          int c = 298 * (py[x] - 16), d = pu[x / 2] - 128, e = pv[x / 2] - 128;
          out[x] = 0xFF000000u | uint32_t(clamp8((c + 409 * e + 128) >> 8)) << 16 |
                   uint32_t(clamp8((c - 100 * d - 208 * e + 128) >> 8)) << 8 | clamp8((c + 516 * d + 128) >> 8);
        }
      }
      benchmark::DoNotOptimize(bgra.data());
    }
    vpx_codec_destroy(&codec);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The MOVIE3D draw of a frame already in the planes; argument: the layer's scale in percent
// (100 draws the frame 1:1; above 100 the layer reaches past the screen, which cuts it).
void BM_Movie3DDraw(benchmark::State& state) {
  setup();
  FrameLayer* l = movieLayer(static_cast<int>(state.range(0)));
  Movie3D_Open(l, u"data\\movie\\bench.webm");
  Movie* m = Movie3D_data(l)->movie;
  Movie3D_Play(l);
  Movie_waitFirstFrame(m, 20000);
  for (auto _ : state) drawTree();
  state.SetItemsProcessed(state.iterations());
  FrameLayer_delete(l);
}

// pixman converting a YV12 frame of the same size onto an x8r8g8b8 picture (its own
// conversion, nearest chroma).
void BM_PixmanYV12Frame(benchmark::State& state) {
  std::vector<uint8_t> planes(size_t(kW) * kH * 3 / 2);
  std::mt19937 random(11);
  for (uint8_t& b : planes) b = uint8_t(random());
  std::vector<uint32_t> bgra(size_t(kW) * kH);
  pixman_image_t* yuv = pixman_image_create_bits(PIXMAN_yv12, kW, kH, reinterpret_cast<uint32_t*>(planes.data()), kW);
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, bgra.data(), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, yuv, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(bgra.data());
  }
  pixman_image_unref(out);
  pixman_image_unref(yuv);
  state.SetItemsProcessed(state.iterations());
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(kW) * kH, 0x12345678), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Argument: draws per 300 ms step (0: the workers' part alone).
// CPU: the whole process's (the movie workers' included), to set beside libvpx alone on one thread.
BENCHMARK(BM_EnginePlayback)
    ->Arg(9)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_LibvpxAlone)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Movie3DDraw)->Arg(100)->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanYV12Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
