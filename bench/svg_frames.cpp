// Pictures by name: a 30-shape frame document with gradients stretched to 1280 x 240 by the
// frame rasteriser, against librsvg rendering the same file into a cairo surface of that size
// (both read and parse the file each time); and the col, inv, mask and colorkey filters over a
// 1280 x 720 32-bit picture against a plain copy of its pixels.
#include <benchmark/benchmark.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "picture_folder.h"
#include "svg/dib_filter.h"
#include "svg/stretched_frame.h"

namespace {

// 30 shapes: a rounded background and an inner panel with gradients, corner discs, ornaments,
// curved flourishes, rules and ellipses; "message" and "center" lay the stretch out.
std::string FrameDocument() {
  // Shapes that paint add up to 30: 2 paths here, then 4 x 2 circles, 6 polygons, 6 curved paths,
  // 4 lines and 4 ellipses. The "message" and "center" rects stand before the opaque background
  // path, so a renderer that gives them the default black fill has them covered by it. With
  // preserveAspectRatio "none" the 320 x 120 viewBox scales by 4 across and by 2 down to fill 1280
  // x 240.
  std::string s = R"svg(<svg width="320" height="120" viewBox="0 0 320 120" preserveAspectRatio="none">
<defs>
<linearGradient id="bg_1_" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="120"><stop offset="0" style="stop-color:#F8FBFF"/><stop offset="0.5" style="stop-color:#A8C8F0"/><stop offset="1" style="stop-color:#305890"/></linearGradient>
<linearGradient id="panel" gradientUnits="userSpaceOnUse" x1="0" y1="20" x2="320" y2="100"><stop offset="0" style="stop-color:#FFFFFF"/><stop offset="1" style="stop-color:#D0E0F8"/></linearGradient>
<linearGradient id="gold" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="40" y2="40"><stop offset="0" style="stop-color:#FFE080"/><stop offset="0.6" style="stop-color:#D0A020"/><stop offset="1" style="stop-color:#806010"/></linearGradient>
<linearGradient id="rose" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="320" y2="0"><stop offset="0" style="stop-color:#C03050"/><stop offset="1" style="stop-color:#6030A0"/></linearGradient>
</defs>
<rect id="message" x="40" y="30" width="240" height="60"/>
<rect id="center" x="150" y="50" width="20" height="20"/>
<path d="M16 4 L304 4 C312 4 316 8 316 16 L316 104 C316 112 312 116 304 116 L16 116 C8 116 4 112 4 104 L4 16 C4 8 8 4 16 4 Z" fill="url(#bg_1_)" stroke="#203050" stroke-width="3"/>
<path d="M28 18 L292 18 C298 18 302 22 302 28 L302 92 C302 98 298 102 292 102 L28 102 C22 102 18 98 18 92 L18 28 C18 22 22 18 28 18 Z" fill="url(#panel)" stroke="#5070A0" stroke-width="1"/>
)svg";
  // The gold gradient is in user space and runs from (0,0) to (40,40), so the disc at (12,12) lies
  // 0.3 along it, while the one at (308,12) lies past its end and takes the last stop's colour.
  const int corners[4][2] = {{12, 12}, {308, 12}, {12, 108}, {308, 108}};
  for (const auto& c : corners) {
    std::string x = std::to_string(c[0]), y = std::to_string(c[1]);
    s += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"6\" fill=\"url(#gold)\" stroke=\"#604000\" stroke-width=\"1\"/>\n";
    s += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"2\" fill=\"#FFFFFF\"/>\n";
  }
  // Diamonds 12 wide and 8 high, centred on y = 12: the first has the points 60,8 66,12 60,16
  // 54,12.
  for (int i = 0; i < 6; ++i) {
    int x = 60 + i * 40;
    s += "<polygon points=\"" + std::to_string(x) + ",8 " + std::to_string(x + 6) + ",12 " + std::to_string(x) + ",16 " +
         std::to_string(x - 6) + ",12\" fill=\"url(#gold)\" stroke=\"#806010\" stroke-width=\"1\" stroke-linejoin=\"round\"/>\n";
  }
  // S takes its first control point by reflecting the previous one: for x = 30 the curve reaches
  // (60,110) with control (50,120), so the next piece starts with control (70,100).
  for (int i = 0; i < 6; ++i) {
    int x = 30 + i * 45;
    s += "<path d=\"M" + std::to_string(x) + " 110 C" + std::to_string(x + 10) + " 100 " + std::to_string(x + 20) + " 120 " +
         std::to_string(x + 30) + " 110 S" + std::to_string(x + 50) + " 100 " + std::to_string(x + 40) +
         " 108 Z\" fill=\"url(#rose)\" stroke=\"#401030\" stroke-width=\"1.5\" stroke-linecap=\"round\"/>\n";
  }
  for (int i = 0; i < 4; ++i) {
    int y = 24 + i * 24;
    s += "<line x1=\"24\" y1=\"" + std::to_string(y) + "\" x2=\"296\" y2=\"" + std::to_string(y) +
         "\" stroke=\"#90A8D0\" stroke-width=\"1\"/>\n";
  }
  for (int i = 0; i < 4; ++i) {
    int x = 70 + i * 60;
    s += "<ellipse cx=\"" + std::to_string(x) + "\" cy=\"60\" rx=\"14\" ry=\"6\" fill=\"url(#rose)\" stroke=\"#301030\" stroke-width=\"1\"/>\n";
  }
  return s + "</svg>\n";
}

PictureFolder& folder() {
  static PictureFolder f("frames");
  // The comma expression discards the result of write and yields true; as a static initialiser it
  // runs once, on the first call, after the folder above has been constructed.
  static const bool written = (f.write("frame.svg", FrameDocument()), true);
  (void)written;
  return f;
}

void BM_RenderStretched_1280x240(benchmark::State& state) {
  // Called for its effect: the document must be on disk before the loop, and writing it must stay
  // out of the timing.
  folder();
  for (auto _ : state) {
    DibImage* image = SVGDocument_renderStretched(u"frame.svg", 1280, 240, nullptr);
    if (!image) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(image);
    DibImage_free(image);
  }
}
BENCHMARK(BM_RenderStretched_1280x240)->Unit(benchmark::kMillisecond);

void BM_Librsvg_1280x240(benchmark::State& state) {
  // The path is built before the loop; opening, reading and parsing the file happen in each
  // iteration, as the comparison requires.
  std::string path = (folder().dir / "frame.svg").string();
  for (auto _ : state) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
      state.SkipWithError("librsvg cannot read the document");
      // SkipWithError only marks the run as failed and does not leave the loop, so the break keeps
      // the null handle from being used below.
      break;
    }
    // Surface and context are made anew in each iteration, so their allocation counts towards the
    // time, as does that of the picture in the benchmark above.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 240);
    cairo_t* cr = cairo_create(surface);
    // The viewport is the target size in pixels, and librsvg fits the document into it.
    RsvgRectangle viewport = {0, 0, 1280, 240};
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
  }
}
BENCHMARK(BM_Librsvg_1280x240)->Unit(benchmark::kMillisecond);

// A 1280 x 720 picture with varied colours and the top-left colour repeated (the colour key).
DibImage* Picture() {
  // Built on the first call, then shared by the filter and copy benchmarks, which must therefore
  // not free it or write to it.
  static DibImage* image = [] {
    DibImage* d = DibImage_create(32, 1280, 720);
    uint32_t seed = 12345;
    for (int y = 0; y < 720; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(DibImage_rowFromTop(d, y));
      for (int x = 0; x < 1280; ++x) {
        // The fixed seed gives the same pixels in each run, so results can be compared between
        // runs.
        seed = seed * 1103515245u + 12345u;
        // Every seventh pixel along a row is opaque green, shifted by one from row to row. The
        // others take the upper 24 bits of the seed, since the low bits of such a generator repeat
        // quickly, under an alpha of 255.
        row[x] = (x + y) % 7 == 0 ? 0xFF00FF00u : (0xFF000000u | (seed >> 8));
      }
    }
    *reinterpret_cast<uint32_t*>(DibImage_rowFromTop(d, 0)) = 0xFF00FF00u;
    return d;
  }();
  return image;
}

// BENCHMARK_CAPTURE passes the filter text after the state and adds its second argument to the
// reported name, as in BM_Filter/col.
void BM_Filter(benchmark::State& state, const char16_t* filter) {
  DibImage* image = Picture();
  for (auto _ : state) {
    DibImage* out = DibFilter_apply(image, filter);
    benchmark::DoNotOptimize(out);
    // The result is freed in each iteration, so the timing covers its release as well as the
    // filtering.
    DibImage_free(out);
  }
  // One pass counts as 1280 x 720 x 4 = 3,686,400 bytes, the same as in the copy below, so the two
  // rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 720 * 4);
}
BENCHMARK_CAPTURE(BM_Filter, col, u"col red 50")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, inv, u"inv")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, mask, u"mask")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, colorkey, u"colorkey")->Unit(benchmark::kMicrosecond);

void BM_Memcpy_1280x720(benchmark::State& state) {
  DibImage* image = Picture();
  // Allocated once outside the loop, so only the copying is timed. Rows of 32-bit pixels need no
  // padding, which lets one block of this size cover the picture.
  std::vector<uint8_t> copy(size_t(1280) * 720 * 4);
  for (auto _ : state) {
    std::memcpy(copy.data(), DibImage_pixels(image), copy.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 720 * 4);
}
BENCHMARK(BM_Memcpy_1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace
