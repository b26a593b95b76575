// Loading a screen and expanding a page template, as the SVG layers do them:
// - SVGLayer2_load of a 500-element screen from a file: parse, build (groups, rects, paths,
//   lines, texts laid out from an SVG font, animations) and the first evaluation (play, then
//   pause). Aim: under one 60 Hz frame.
// - A 1 MB template with 10,000 brace substitutions expanded through SVGTemplate_openUrl, against
//   copying the same file through UTF8_I into memory unit by unit. Aim: within 3x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "scene/frame_layer.h"
#include "stream/stream_io.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_template.h"

namespace {

// A temporary game folder with the screen and the template, set up once.
struct Folder {
  Folder() {
    DebugLog_setEnabled(false);
    char pattern[] = "/tmp/varne_bench_svg_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    std::filesystem::create_directories(dir / "screen");
    std::ofstream(dir / "screen" / "s.svg") << Screen();
    std::ofstream(dir / "screen" / "big.svg") << Template();
    PathResolver_SetBase(dir);
    StreamIOMan_Setup();
    SVGTemplate_install();
    FrameLayer_init();
  }
  ~Folder() {
    FrameLayer_shutdown();
    SVGLayer_stopLoadThread();
    StreamIOMan_Release();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // 500 elements: an SVG font of 10 glyphs (24 elements with svg and defs), 59 groups of 8 (a
  // group, its animation, 2 rects, a path, a line, a text of 6 glyphs, an empty group) and 4
  // rects.
  static std::string Screen() {
    std::string s = "<svg width='1280' height='720'><defs><font horiz-adv-x='500'>"
                    "<font-face font-family='F' units-per-em='1000'/>";
    for (char c = 'A'; c < 'A' + 10; ++c)
      s += std::string("<glyph unicode='") + c + "'><path d='M 0 0 L 250 700 L 500 0' stroke='white'/></glyph>";
    s += "</font></defs>";
    int elements = 24;
    for (int g = 0; elements + 8 <= 500; ++g, elements += 8) {
      int x = (g % 8) * 150, y = (g / 8) * 80;
      s += "<g id='g" + std::to_string(g) + "' transform='translate(" + std::to_string(x) + " " + std::to_string(y) +
           ")'><animate attributeName='opacity' values='1;0.5;1' dur='2s' repeatCount='indefinite'/>"
           "<rect width='120' height='60' fill='#204080'/><rect x='4' y='4' width='20' height='20' fill='red'/>"
           "<path d='M 0 0 C 40 40 80 40 120 0' stroke='lime'/><line x1='0' y1='60' x2='120' y2='60' stroke='white'/>"
           "<text x='10' y='40' font-family='F' font-size='16'>ABCDEF</text><g/></g>";
    }
    for (; elements < 500; ++elements) s += "<rect x='0' y='700' width='10' height='10' fill='white'/>";
    return s + "</svg>";
  }

  // About 1 MB of page text with 10,000 substitutions of a 3-character value.
  static std::string Template() {
    std::string line = "<rect x='10' y='20' width='30' height='40' fill='{$v}' stroke='none' opacity='1'/>\n";
    std::string filler(100 - line.size() % 100, ' ');
    std::string s;
    for (int i = 0; i < 10000; ++i) s += line + filler;
    return s;
  }

  std::filesystem::path dir;
};

Folder& folder() {
  static Folder f;
  return f;
}

void BM_SVGLayer2_load500(benchmark::State& state) {
  folder();
  FrameLayer* screen = SVGLayer2_create(0, FrameLayer_getRoot());
  for (auto _ : state) {
    if (!SVGLayer2_load(screen, u"screen\\s.svg")) state.SkipWithError("no document");
  }
  FrameLayer_delete(screen);
}
BENCHMARK(BM_SVGLayer2_load500)->Unit(benchmark::kMillisecond);

void BM_Template_expand1MB(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    StreamIO* page = SVGTemplate_openUrl(u"screen\\big.svg?v=red");
    if (!page || MemStream_Size(page) == 0) state.SkipWithError("no page");
    StreamIO_Close(page);
  }
}
BENCHMARK(BM_Template_expand1MB)->Unit(benchmark::kMillisecond);

// The baseline: the same file read through UTF8_I and written as UTF-16 into memory.
void BM_Template_copyUtf8I(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    StreamIO* in = StreamIO_Open(u"screen\\big.svg", u"UTF8_I");
    StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
    std::u16string buffer;
    for (int c; (c = StreamIO_Getc(in)) >= 0;) {
      buffer.push_back(static_cast<char16_t>(c));
      if (buffer.size() == 65536) {
        StreamIO_Write(out, buffer.data(), int(buffer.size() * 2));
        buffer.clear();
      }
    }
    StreamIO_Write(out, buffer.data(), int(buffer.size() * 2));
    StreamIO_Close(in);
    StreamIO_Close(out);
  }
}
BENCHMARK(BM_Template_copyUtf8I)->Unit(benchmark::kMillisecond);

}  // namespace
