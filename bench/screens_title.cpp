// The title screen and the wiki:
// - exec to the title's entrance: the sample game exec'd as the program (a copy of build/game),
//   until the first frame presented after the title was shown under its entrance transition;
//   on the headless backend, and on the SDL backend under Xvfb when Xvfb is installed. The
//   child tells the parent when the title is asked for (the counter "title_ms" is the time from
//   there) and, from a per-frame layer timer made then, when its entrance is drawn, and ends;
// - a wiki page of 200 KB (CP932) in every construct of the notation: parsed and laid out at the
//   default page width, against libxml2's HTML parser reading the HTML our writer makes of the
//   same page (both free their trees inside the timing);
// - drawing the visible part of that page (960 x 288, mid-page) on the software device at
//   1024 x 600, against the 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/common/xvfb.h"
#include "adv/flow/screen_openers.h"
#include "effects/effects.h"
#include "game_process.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_cache.h"
#include "sample_game_services.h"
#include "scene/frame_layer.h"
#include "scene/named_layer.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"

namespace fs = std::filesystem;

namespace {

// ---- exec to the title's entrance -------------------------------------------------------------

constexpr const char* kTitleFd = "VARNE_BENCH_TITLE_FD";

void Tell(char byte) {
  if (write(std::atoi(std::getenv(kTitleFd)), &byte, 1) < 0) {
  }
}

// Once the title stands shown under a running transition, the next frame drawn is the first of
// its entrance: tell the parent, and end.
void TitleProbeTimer(FrameLayer*, FrameLayerTimer*) {
  static int drawnBefore = -1;
  if (drawnBefore < 0) {
    FrameLayer* title = NamedLayer_find(u"zelTitle");
    if (title && (title->flags & FL_VISIBLE) && Effect_isRunning()) drawnBefore = Render_frameCount();
    return;
  }
  if (Render_frameCount() <= drawnBefore) return;
  Tell('d');
  _exit(0);
}

// Runs before the benchmark's main in the exec'd child: the program as composed, with the title's
// opening preceded by the probe.
const bool g_titleChild = [] {
  if (!std::getenv(kTitleFd)) return false;
  Program_install();
  static ScreenOpener title{};
  ScreenOpeners_find(u"title", &title);
  ScreenOpeners_register(u"title", {[](void*, FrameLayer* parent) {
    Tell('o');
    FrameLayerClass cls{};
    std::u16string name = u"TITLEPROBE";
    std::copy(name.begin(), name.end(), cls.name);
    cls.onTimer = TitleProbeTimer;
    FrameLayer_registerClass(&cls);
    FrameLayer_setTimer(FrameLayer_create(u"TITLEPROBE", 77, FrameLayer_getRoot()), 1);
    return title.open(title.user, parent);
  }, nullptr});
  char name[] = "varne";
  char* argv[] = {name, nullptr};
  _exit(App_main(1, argv));
}();

void ExecToTitle(benchmark::State& state, const char* window) {
  fs::path dir = CopySampleGame(state, "title");
  if (dir.empty()) return;
  double titleMs = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("no pipe");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ExecSelfIn(dir, kTitleFd, fds, window);
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c != 'o') state.SkipWithError("the title was not asked for");
    auto asked = std::chrono::steady_clock::now();
    if (read(fds[0], &c, 1) != 1 || c != 'd') state.SkipWithError("the title's entrance was not seen");
    auto shown = std::chrono::steady_clock::now();
    titleMs += std::chrono::duration<double, std::milli>(shown - asked).count();
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  state.counters["title_ms"] = titleMs / double(std::max<int64_t>(1, int64_t(state.iterations())));
  fs::remove_all(dir);
}

void BM_ExecToTitleEntrance(benchmark::State& state) { ExecToTitle(state, "headless"); }
BENCHMARK(BM_ExecToTitleEntrance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExecToTitleEntranceXvfb(benchmark::State& state) {
  XvfbServer xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  ExecToTitle(state, "sdl2");
}
BENCHMARK(BM_ExecToTitleEntranceXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- the wiki page ----------------------------------------------------------------------------

// A page of sections, each an anchored heading, paragraphs of Japanese and Latin runs with
// breaks, and a table with a header row, widths, fills, borders, a column span, a row span and
// pictures; as many sections as make 200 KB in CP932.
std::u16string WikiPage() {
  static std::u16string page;
  if (!page.empty()) return page;
  std::string bytes;
  for (int k = 0; bytes.size() < 200 * 1024; ++k) {
    std::u16string s, anchor;
    for (int n = k; n > 0 || anchor.empty(); n /= 26) anchor += char16_t(u'a' + n % 26);  // letters only
    s += u"p(#" + anchor + u"). 第" + Text_FromUtf8(std::to_string(k)) + u"節 庭の記録\n";
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 12; ++w) s += (w % 3) ? u"花子は朝の庭で石と葉を数えた。" : u"garden lamp ";
      s += p == 1 ? u"<br>二行目も ここに 続きます。\n" : u"\n";
    }
    s += u"|_{background:#335}.名前|_{background:#335}.場所|_{width:200px}.説明|\n";
    s += u"|/2{background:#243}.ミナ|!lamp.png! ランプの下|朝が好き。<br/>庭に住む。|\n";
    s += u"|!{width:40}.leaf.png! 葉|{border:0}.二列目の説明は少し長めに書いてあります。|\n";
    s += u"|\\2{background:#f80}.二列にまたがる説明|!stone.png!|\n";
    s += u"|左|中|右の列は長い文章で折り返して二行以上になるように書いてあります。|\n\n";
    std::string cp932;
    Text_ToCp932(s, &cp932);
    bytes += cp932;
    page += s;
  }
  page += u"p. おわり<br/>\n";
  return page;
}

bool StartWiki() {
  static bool ready = false, ok = false;
  if (ready) return ok;
  ready = true;
  ok = Bench_StartSampleGameServices();
  return ok;
}

void BM_WikiParseAndLayout(benchmark::State& state) {
  if (!StartWiki()) {
    state.SkipWithError("no device");
    return;
  }
  std::u16string page = WikiPage();
  WikiContext context;
  Wiki_fontMetrics(&context);
  int height = 0;
  for (auto _ : state) {
    Table::Node* root = Wiki_parseText(page);
    height = Table_layoutDocument(&context, root);
    root->release();
  }
  std::string cp932;
  Text_ToCp932(page, &cp932);
  state.counters["page_kb"] = double(cp932.size()) / 1024;
  state.counters["page_height"] = height;
}
BENCHMARK(BM_WikiParseAndLayout)->Unit(benchmark::kMillisecond);

// libxml2's HTML parser on the HTML our writer makes of the same page.
void BM_Libxml2HtmlOfThePage(benchmark::State& state) {
  if (!StartWiki()) {
    state.SkipWithError("no device");
    return;
  }
  Table::Node* root = Wiki_parseText(WikiPage());
  std::string html = Text_ToUtf8(Wiki_html(root));
  root->release();
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), "wiki.html", "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.counters["html_kb"] = double(html.size()) / 1024;
}
BENCHMARK(BM_Libxml2HtmlOfThePage)->Unit(benchmark::kMillisecond);

// One draw of the page's visible part, mid-page (text images and pictures loaded by a first draw).
void BM_WikiDrawVisible(benchmark::State& state) {
  if (!StartWiki()) {
    state.SkipWithError("no device");
    return;
  }
  Wiki_setRoot(Wiki_parseText(WikiPage()));
  Wiki_setPageSize(960, 288);
  int height = Wiki_layout(nullptr);
  FrameLayerDrawContext draw{};
  D3DXMatrixIdentity(&draw.world);
  draw.alpha = 1;
  auto frame = [&] {
    Direct3D_beginScene();
    Render_clearTarget(0xFF000000);
    Wiki_drawPage(&draw, float(height / 2), 1.0f);
    Direct3D_endScene();
  };
  frame();
  ResourceCache_wait();
  ResourceCache_releaseDone();
  for (auto _ : state) frame();
}
BENCHMARK(BM_WikiDrawVisible)->Unit(benchmark::kMicrosecond);

}  // namespace
