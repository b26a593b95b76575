// Metafile pictures: one drawing of 31 shapes (a filled background, twelve outlined discs, twelve
// outlined diamonds, six thick lines) as an EMF file drawn into a 640 x 360 picture by the
// metafile reader (GdipImage_loadMetafile), against the same drawing as an SVG document through
// the project's SVG frame rasteriser (SVGDocument_renderStretched to the same size); both read
// and parse their file each time.
//
// And hostile files, each drawn as far as the reader's work budget lets it, beside a busy picture
// that is drawn whole: fills of a whole 8192 x 8192 picture (2,000 and 100,000 of them), a
// 512 x 512 EMF+ bitmap drawn 10,000 times over that picture, a polygon of a million points
// down and up its rows, 10,000 lines a million pixels wide, and 100 runs of 2,000 glyphs
// 8,000 pixels high.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/resource/emf_fixtures.h"
#include "base/dib_image.h"
#include "picture_folder.h"
#include "resource/dib_res.h"
#include "svg/stretched_frame.h"

namespace {

using emftest::Emf;
using emftest::rgb;

std::string hex(int r, int g, int b) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", r, g, b);
  return s;
}

// The drawing both ways.
void Drawing(std::string* emf, std::string* svg) {
  Emf e(640, 360);
  std::string s = "<svg width=\"640\" height=\"360\">\n";
  e.brush(1, rgb(32, 48, 80)).select(1).nullPen().poly16(EMR_POLYGON16, {0, 0, 640, 0, 640, 360, 0, 360});
  s += "<path d=\"M0 0 L640 0 L640 360 L0 360 Z\" fill=\"#203050\"/>\n";
  uint32_t id = 2;
  for (int i = 0; i < 12; ++i) {
    int cx = 40 + (i % 6) * 110, cy = 90 + (i / 6) * 120, r = 20 + i % 3 * 5;
    int red = 80 + i * 14, green = 200 - i * 10, blue = 60 + i * 8;
    e.brush(id, rgb(red, green, blue)).select(id).pen(id + 1, 0x12000, 2, rgb(255, 255, 255)).select(id + 1);
    e.ellipse(cx - r, cy - r, cx + r, cy + r).select(0x80000004u).select(0x80000007u).words(EMR_DELETEOBJECT, {int32_t(id)}).words(EMR_DELETEOBJECT, {int32_t(id + 1)});
    s += "<circle cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\" r=\"" + std::to_string(r) + "\" fill=\"" +
         hex(red, green, blue) + "\" stroke=\"#FFFFFF\" stroke-width=\"2\"/>\n";
    int dx = 70 + (i % 6) * 100, dy = 40 + (i / 6) * 280;
    e.brush(id, rgb(blue, red, green)).select(id).pen(id + 1, 0x12000, 1, rgb(0, 0, 0)).select(id + 1);
    e.poly16(EMR_POLYGON16, {dx, dy - 14, dx + 14, dy, dx, dy + 14, dx - 14, dy});
    e.select(0x80000004u).select(0x80000007u).words(EMR_DELETEOBJECT, {int32_t(id)}).words(EMR_DELETEOBJECT, {int32_t(id + 1)});
    std::string pts = std::to_string(dx) + "," + std::to_string(dy - 14) + " " + std::to_string(dx + 14) + "," +
                      std::to_string(dy) + " " + std::to_string(dx) + "," + std::to_string(dy + 14) + " " +
                      std::to_string(dx - 14) + "," + std::to_string(dy);
    s += "<polygon points=\"" + pts + "\" fill=\"" + hex(blue, red, green) + "\" stroke=\"#000000\" stroke-width=\"1\" stroke-linejoin=\"round\"/>\n";
  }
  for (int i = 0; i < 6; ++i) {
    int y = 20 + i * 64;
    e.pen(2, 0x10200, 3, rgb(240, 200, 40)).select(2).moveTo(10, y).lineTo(630, y + 20).select(0x80000007u).words(EMR_DELETEOBJECT, {2});
    s += "<line x1=\"10\" y1=\"" + std::to_string(y) + "\" x2=\"630\" y2=\"" + std::to_string(y + 20) +
         "\" stroke=\"#F0C828\" stroke-width=\"3\"/>\n";
  }
  *emf = e.bytes();
  *svg = s + "</svg>\n";
}

PictureFolder& folder() {
  static PictureFolder f("emf");
  static const bool written = [] {
    std::string emf, svg;
    Drawing(&emf, &svg);
    f.write("pic.emf", emf);
    f.write("pic.svg", svg);
    return true;
  }();
  (void)written;
  return f;
}

void BM_Emf_640x360(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    DibImage* image = GdipImage_loadMetafile(u"pic.emf", nullptr);
    if (!image) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(image);
    DibImage_free(image);
  }
}
BENCHMARK(BM_Emf_640x360)->Unit(benchmark::kMillisecond);

void BM_SvgFrame_640x360(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    DibImage* image = SVGDocument_renderStretched(u"pic.svg", 640, 360, nullptr);
    if (!image) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(image);
    DibImage_free(image);
  }
}
BENCHMARK(BM_SvgFrame_640x360)->Unit(benchmark::kMillisecond);

// The hostile files, and a busy picture of 4096 x 4096 drawn whole (10,000 outlined shapes
// and 500 lines of text).
std::string Hostile(int which) {
  switch (which) {
    case 0: case 1: {
      Emf e(8192, 8192);
      e.brush(1, rgb(255, 0, 0)).select(1).nullPen();
      for (int i = 0, n = which == 0 ? 2000 : 100000; i < n; ++i) e.rect(0, 0, 8192, 8192);
      return e.bytes();
    }
    case 2: {
      Emf e(8192, 8192);
      e.plus({Emf::plusHeader(), {EmfPlusObject, 0x500, emftest::plusBitmap(512, 512, 0xFF808000u)}});
      std::vector<Emf::Plus> draws(10000, {EmfPlusDrawImage, 0, emftest::plusDrawImage(512, 512, 0, 0, 8192, 8192)});
      return e.plus(draws).bytes();
    }
    case 3: {
      Emf e(8192, 8192);
      std::vector<int> xy;
      for (int i = 0; i < 1000000; ++i) xy.push_back(i % 8192), xy.push_back(i % 2 ? 8191 : 0);
      return e.brush(1, rgb(255, 0, 0)).select(1).nullPen().poly16(EMR_POLYGON16, xy).bytes();
    }
    case 4: {
      Emf e(8192, 8192);
      e.words(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x10000, 1000000, 0, 0xFF, 0, 0}).select(1);
      for (int i = 0; i < 10000; ++i) e.moveTo(0, i % 8192).lineTo(8192, (i * 7) % 8192);
      return e.bytes();
    }
    case 5: {
      Emf e(8192, 8192);
      e.font(1, -8000, u"IPAGothic").select(1).textColor(rgb(0, 0, 255));
      for (int i = 0; i < 100; ++i) e.text(0, 0, std::u16string(2000, u'\u25A0'), 1);
      return e.bytes();
    }
    default: {
      Emf e(4096, 4096);
      e.brush(1, rgb(255, 0, 0)).select(1).pen(2, 0, 3, rgb(0, 0, 0)).select(2).font(3, -24, u"IPAGothic").select(3);
      for (int i = 0; i < 10000; i++) {
        int x = (i * 37) % 4000, y = (i * 91) % 4000;
        if (i % 3 == 0) e.ellipse(x, y, x + 90, y + 60);
        else if (i % 3 == 1) e.rect(x, y, x + 80, y + 80);
        else e.poly16(EMR_POLYGON16, {x, y, x + 100, y + 20, x + 50, y + 90, x + 10, y + 40});
        if (i % 20 == 0) e.text(x, y, u"A line of text on a busy picture.", 0);
      }
      return e.bytes();
    }
  }
}

void BM_EmfHostile(benchmark::State& state) {
  static const char* const names[] = {"2000_fills", "100000_fills", "10000_images", "million_point_polygon",
                                      "10000_wide_lines", "huge_text", "busy_4096"};
  const int which = int(state.range(0));
  state.SetLabel(names[which]);
  const std::string file = "hostile" + std::to_string(which) + ".emf";
  const std::u16string name(file.begin(), file.end());
  folder().write(file, Hostile(which));
  for (auto _ : state) {
    DibImage* image = GdipImage_loadMetafile(name.c_str(), nullptr);
    if (!image) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(image);
    DibImage_free(image);
  }
}
BENCHMARK(BM_EmfHostile)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace
