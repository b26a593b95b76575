// Pictures through the resource group:
//   - a 1280 x 720 PNG and WebP through DibImage_load (a file of the game folder) against
//     libpng's png_image_finish_read and libwebp's WebPDecodeBGRA on the same bytes in memory;
//   - 200 pictures (256 x 256 PNGs) loaded as DIB resources by the eight loader threads against
//     one thread loading them in turn;
//   - opening and releasing a cached key (live, and parked).
#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "resource/dib_res.h"
#include "resource/image_file.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "stream/stream_io.h"

namespace {

// A picture with detail (gradients and a pattern), so the codecs do real work.
std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // For a 1280 x 720 picture the pixel (70, 10) gets red 70 * 255 / 1280 = 13, green 3, blue
      // (10 ^ 2) * 13 = 104 and alpha 255 - (80 & 63) = 239. Blue wraps at 256; alpha stays
      // between 192 and 255.
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      p[2] = uint8_t(((x / 7) ^ (y / 5)) * 13);
      p[3] = uint8_t(255 - ((x + y) & 63));
    }
  return rgba;
}

std::string pngBytes(int w, int h) {
  std::vector<uint8_t> px = picture(w, h);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only stores the encoded size, which the string is then sized
  // by. The second call takes that size as the room it may fill.
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
  return out;
}

std::string webpBytes(int w, int h) {
  std::vector<uint8_t> px = picture(w, h);
  uint8_t* out = nullptr;
  // The encoder allocates the output itself, so the bytes are copied into the string before
  // WebPFree gives the buffer back. 80 is the lossy quality on a scale of 0 to 100.
  size_t n = WebPEncodeRGBA(px.data(), w, h, w * 4, 80, &out);
  std::string bytes(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return bytes;
}

// One game folder for the whole program, with the stream classes and the resource types.
struct Folder {
  std::filesystem::path dir;
  Folder() {
    DebugLog_setEnabled(false);
    char pattern[] = "/tmp/varne_bench_images_XXXXXX";
    dir = mkdtemp(pattern);
    // The base folder, the stream classes and the resource types are in place before any benchmark
    // loads a picture by its relative name.
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    ResourceTypes_setup();
    ResourceHooks hooks{};
    hooks.isOffscreenRender = [](void*) { return true; };  // no frame loop here: no throttle
    Resource_setHooks(&hooks);
    write("big.png", pngBytes(1280, 720));
    write("big.webp", webpBytes(1280, 720));
    // Encoded once and written under 200 names: the bytes are equal, but each name is a separate
    // resource to load.
    std::string small = pngBytes(256, 256);
    for (int i = 0; i < 200; i++) write("set/p" + std::to_string(i) + ".png", small);
  }
  ~Folder() {
    ResMan_shutdown();
    // With an error code passed in, a failed removal is ignored instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string read(const std::string& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The first call builds the folder and later calls return the same one; it is destroyed at program
// exit. The benchmarks call it before their loops, which keeps the encoding and writing of the
// files out of the measured time.
Folder& folder() {
  static Folder f;
  return f;
}

void BM_DibImageLoad_Png(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    DibImage* d = DibImage_load(u"big.png");
    benchmark::DoNotOptimize(d);
    DibImage_free(d);
  }
}
BENCHMARK(BM_DibImageLoad_Png)->Unit(benchmark::kMillisecond);

void BM_LibPng_FinishRead(benchmark::State& state) {
  std::string bytes = folder().read("big.png");
  // Has to match the size of big.png: 1280 * 720 * 4 = 3,686,400 bytes. It is allocated once, so
  // the loop times decoding into existing memory.
  std::vector<uint8_t> out(1280 * 720 * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // The begin call fills in the format found in the file. Changing it between begin and finish
    // makes libpng convert to BGRA, the byte order the WebP benchmark also decodes to.
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LibPng_FinishRead)->Unit(benchmark::kMillisecond);

void BM_DibImageLoad_Webp(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    DibImage* d = DibImage_load(u"big.webp");
    benchmark::DoNotOptimize(d);
    DibImage_free(d);
  }
}
BENCHMARK(BM_DibImageLoad_Webp)->Unit(benchmark::kMillisecond);

void BM_LibWebp_DecodeBGRA(benchmark::State& state) {
  std::string bytes = folder().read("big.webp");
  for (auto _ : state) {
    int w = 0, h = 0;
    // Unlike the libpng loop, this allocates a new pixel buffer each round, so the allocation and
    // WebPFree are part of the measured time.
    uint8_t* px = WebPDecodeBGRA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h);
    benchmark::DoNotOptimize(px);
    WebPFree(px);
  }
}
BENCHMARK(BM_LibWebp_DecodeBGRA)->Unit(benchmark::kMillisecond);

// Builds the same 200 names that Folder writes. Widening char by char is enough because they are
// plain ASCII.
std::vector<std::u16string> setNames() {
  std::vector<std::u16string> names;
  for (int i = 0; i < 200; i++) {
    std::string n = "set/p" + std::to_string(i) + ".png";
    names.emplace_back(n.begin(), n.end());
  }
  return names;
}

void BM_TwoHundredPictures_EightLoaders(benchmark::State& state) {
  folder();
  std::vector<std::u16string> names = setNames();
  for (auto _ : state) {
    std::vector<Resource*> objects;
    for (const std::u16string& n : names) {
      objects.push_back(Resource_open(n.c_str(), u"DIB"));
      // Loading can begin while later names are still being opened, so the time runs from the
      // first open until the cache is no longer busy, plus up to about one 50 microsecond poll.
      ResourceCache_request(objects.back());
    }
    while (ResourceCache_isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.PauseTiming();
    for (Resource* r : objects) Resource_release(r);
    // Released data stays parked in the cache. Without this purge the next round would find the
    // pictures already loaded and measure no decoding.
    ResMan_purgeType(u"DIB");
    state.ResumeTiming();
  }
}
// Real time is needed because the loader threads do the work while this thread mostly sleeps; its
// own CPU time would miss the loading.
BENCHMARK(BM_TwoHundredPictures_EightLoaders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoHundredPictures_OneThread(benchmark::State& state) {
  folder();
  std::vector<std::u16string> names = setNames();
  for (auto _ : state) {
    std::vector<Resource*> objects;
    for (const std::u16string& n : names) objects.push_back(Resource_openLoad(n.c_str(), u"DIB"));
    state.PauseTiming();
    for (Resource* r : objects) Resource_release(r);
    ResMan_purgeType(u"DIB");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TwoHundredPictures_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenRelease_LiveKey(benchmark::State& state) {
  folder();
  // This reference is kept through the whole loop, so the release inside it is not the last one
  // and the entry stays live. That relies on the capital spelling in the loop finding the same
  // key.
  Resource* held = Resource_openLoad(u"set/p1.png", u"DIB");
  for (auto _ : state) {
    Resource* r = Resource_open(u"SET/P1.PNG", u"DIB");
    benchmark::DoNotOptimize(r);
    Resource_release(r);
  }
  Resource_release(held);
}
BENCHMARK(BM_OpenRelease_LiveKey);

void BM_OpenRelease_ParkedKey(benchmark::State& state) {
  folder();
  Resource_release(Resource_openLoad(u"set/p2.png", u"DIB"));  // parked
  // Nothing else holds p2, so each release here is the last one and parks the data for the next
  // open. Only the first load, before the loop, has to read the file.
  for (auto _ : state) {
    Resource* r = Resource_open(u"set/p2.png", u"DIB");  // takes the parked data, parks it again
    benchmark::DoNotOptimize(r);
    Resource_release(r);
  }
}
BENCHMARK(BM_OpenRelease_ParkedKey);

}  // namespace
