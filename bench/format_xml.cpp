// Parsing a 5 MB SVG document into the DOM, against libxml2's xmlReadMemory on the same bytes.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace {

// An SVG document shaped like an exported illustration: nested groups, many paths with long
// path data, shapes with style attributes and repeated ids, some text.
const std::string& Document() {
  // Built on the first call and then kept, so all three benchmarks parse the same bytes. Each of
  // them calls this before its timing loop, which leaves the cost of building out of the figures.
  static const std::string doc = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- generated -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"1280\" height=\"720\" viewBox=\"0 0 1280 720\">\n";
    unsigned seed = 1;
    // The fixed seed repeats the same sequence on each run, and unsigned arithmetic lets the
    // product wrap. The result lies in 0 to n-1: from seed 1 the first step gives 1103527590,
    // whose upper 16 bits are 16838, so rnd(1280) would return 198.
    auto rnd = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % unsigned(n));
    };
    int id = 0;
    // The size is tested only between whole groups, so the text ends somewhat above 5242880 bytes
    // with every group closed.
    while (s.size() < 5 * 1024 * 1024) {
      s += "  <g id=\"layer_" + std::to_string(id++) + "\" transform=\"translate(" +
           std::to_string(rnd(1280)) + "," + std::to_string(rnd(720)) + ")\" opacity=\"0.8\">\n";
      for (int k = 0; k < 20; k++) {
        // Adding 100000 keeps the colour at six digits. The d attribute stays open here for the
        // curves and is closed after them.
        s += "    <path id=\"p" + std::to_string(id++) + "\" fill=\"#" + std::to_string(100000 + rnd(800000)) +
             "\" stroke=\"none\" d=\"M" + std::to_string(rnd(1000)) + " " + std::to_string(rnd(1000));
        for (int q = 0; q < 12; q++)
          s += " C" + std::to_string(rnd(1000)) + "." + std::to_string(rnd(100)) + "," +
               std::to_string(rnd(1000)) + " " + std::to_string(rnd(1000)) + "," + std::to_string(rnd(1000));
        s += " Z\"/>\n";
        s += "    <rect x=\"" + std::to_string(rnd(1280)) + "\" y=\"" + std::to_string(rnd(720)) +
             "\" width=\"40\" height=\"20\" style=\"fill:#ffffff;stroke:#000000;stroke-width:1\"/>\n";
      }
      // The entity and the multibyte characters make the parsers decode text as well as copy it.
      // Each group uses 21 ids, so the first caption ends in 21.
      s += "    <text x=\"10\" y=\"20\" font-size=\"16\">Label &amp; caption " + std::to_string(id) +
           " テキスト</text>\n  </g>\n";
    }
    s += "</svg>\n";
    return s;
  }();
  return doc;
}

void BM_VarneParseUtf8(benchmark::State& state) {
  DebugLog_setEnabled(false);
  const std::string& doc = Document();
  for (auto _ : state) {
    XmlDocument* d = XmlDocument_parseUtf8(doc, u"bench.svg");
    benchmark::DoNotOptimize(d->root);
    // Freed inside the timed loop, so the figure covers building and releasing the tree.
    XmlDocument_free(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_VarneParseUtf8)->Unit(benchmark::kMillisecond);

void BM_VarneParseText(benchmark::State& state) {
  DebugLog_setEnabled(false);
  // Converted once before the loop, which leaves only the parse and the free timed.
  const std::u16string text = Text_FromUtf8(Document());
  for (auto _ : state) {
    XmlDocument* d = XmlDocument_parseText(text, u"bench.svg");
    benchmark::DoNotOptimize(d->root);
    XmlDocument_free(d);
  }
  // Counts the UTF-8 size, not that of the UTF-16 text, so the rate compares directly with the
  // other two.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_VarneParseText)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadMemory(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    // With a null encoding libxml2 goes by the document's own declaration.
    xmlDocPtr d = xmlReadMemory(doc.data(), int(doc.size()), "bench.svg", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond);

}  // namespace
