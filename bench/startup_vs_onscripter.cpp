// Start-up against a peer, ONScripter (Debian's "onscripter", when installed), each showing one
// line of text, both on one Xvfb display and interleaved round by round:
//  - exec to the window's first pixels: the screen first differs from the empty (white) root;
//  - exec to the first glyph of the line: ink pixels of the line's box at their final colour
//    (the final picture is taken once per engine in a warm-up run that also fills the page cache);
//  - the processor time the engine's threads used until then (less bent by a busy machine than
//    the wall times, though the 0.3 s fade's frames count in ours);
//  - resident memory and threads once the line has stood still for half a second.
// Ours is the sample game with a program of its own that plays a one-line story (a clear
// background, then the line) from its start, with no title or logo (bench/one_line_game.h), on
// the SDL backend; its message window fades in for 0.3 s before the reveal, as the game's rules
// say. The screen is read with
// XGetImage every few milliseconds, so times are good to one poll (about 5-10 ms).
// The counters are medians (and minimums) over the rounds, with the ratios the aims name.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../tests/common/xvfb.h"
#include "one_line_game.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kOnscripter = "/usr/games/onscripter";

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  bool operator==(const Picture& o) const { return pixels == o.pixels; }
};

struct Screen {
  Display* display = nullptr;
  Window root = 0;
  int width = 0, height = 0;
  explicit Screen(const std::string& name) {
    display = XOpenDisplay(name.c_str());
    if (!display) return;
    root = DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, root, &a);
    width = a.width;
    height = a.height;
  }
  ~Screen() {
    if (display) XCloseDisplay(display);
  }
  Picture grab() const {
    Picture p;
    XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(&p.pixels[static_cast<size_t>(y) * width], image->data + static_cast<size_t>(y) * image->bytes_per_line,
                  static_cast<size_t>(width) * 4);
    for (uint32_t& px : p.pixels) px &= 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  // The largest mapped top-level window: its rectangle on the screen.
  bool windowRect(int* x, int* y, int* w, int* h) const {
    Window rootOut, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootOut, &parent, &children, &count)) return false;
    long best = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
      if (static_cast<long>(a.width) * a.height > best) {
        best = static_cast<long>(a.width) * a.height;
        *x = a.x;
        *y = a.y;
        *w = a.width;
        *h = a.height;
      }
    }
    if (children) XFree(children);
    return best > 0;
  }
};

int channelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
  return d;
}

// An engine: how to start it, and where its line stands in its window.
struct Engine {
  const char* name;
  std::vector<std::string> argv;
  fs::path folder;
  std::vector<std::string> env;
  double boxX0, boxY0, boxX1, boxY1;  // the line's box, as fractions of the window's size
  // From the warm-up run: the final picture and the ink pixels of the line in it.
  Picture final;
  std::vector<size_t> ink;
};

pid_t Start(const Engine& e, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(e.folder.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const std::string& kv : e.env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : e.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The time the process's threads have run so far, in milliseconds (the first field of each
// thread's schedstat, in nanoseconds); threads that already ended are not counted.
double RunMs(pid_t pid) {
  double ns = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "schedstat");
    double run = 0;
    if (stat >> run) ns += run;
  }
  return ns / 1e6;
}

// Pixels that differ between two pictures of one size.
size_t Differing(const Picture& a, const Picture& b) {
  if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// The first picture that stands still for `stillMs` once it differs from `empty`: still means
// within a few hundred pixels of the picture where the still time began, so a blinking
// click-wait mark does not keep it moving while a line's reveal (many glyphs) does.
std::optional<Picture> WaitStill(const Screen& s, const Picture& empty, double stillMs, double timeoutMs) {
  constexpr size_t kBlink = 1000;
  auto start = Clock::now(), since = start;
  Picture last = empty;
  while (Ms(Clock::now() - start) < timeoutMs) {
    usleep(20000);
    Picture p = s.grab();
    if (Differing(p, last) <= kBlink && !(last == empty)) {
      if (Ms(Clock::now() - since) >= stillMs) return p;
    } else {
      last = std::move(p);
      since = Clock::now();
    }
  }
  return std::nullopt;
}

// Warm-up: the final picture and its ink in the line's box (pixels far from the box's most
// common colour).
bool Learn(Engine& e, const Screen& s, const std::string& display) {
  Picture empty = s.grab();
  pid_t pid = Start(e, display);
  std::optional<Picture> f = WaitStill(s, empty, 1500, 30000);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  bool placed = s.windowRect(&wx, &wy, &ww, &wh);
  Stop(pid);
  if (!f || !placed) return false;
  e.final = *f;
  std::vector<size_t> box;
  for (int y = wy + int(e.boxY0 * wh); y < wy + int(e.boxY1 * wh) && y < f->height; ++y)
    for (int x = wx + int(e.boxX0 * ww); x < wx + int(e.boxX1 * ww) && x < f->width; ++x)
      if (x >= 0 && y >= 0) box.push_back(static_cast<size_t>(y) * f->width + x);
  std::vector<uint32_t> colours;
  for (size_t i : box) colours.push_back(f->pixels[i]);
  std::sort(colours.begin(), colours.end());
  uint32_t common = 0;
  size_t bestRun = 0;
  for (size_t i = 0; i < colours.size();) {
    size_t j = i;
    while (j < colours.size() && colours[j] == colours[i]) ++j;
    if (j - i > bestRun) {
      bestRun = j - i;
      common = colours[i];
    }
    i = j;
  }
  e.ink.clear();
  for (size_t i : box)
    if (channelDistance(f->pixels[i], common) > 96) e.ink.push_back(i);
  return e.ink.size() >= 100;
}

struct Round {
  double firstPixels = -1, firstGlyph = -1;
  double cpuToGlyph = -1;  // processor time of all the engine's threads until the glyph was seen
  double rssMb = 0;
  int threads = 0;
};

void ReadStatus(pid_t pid, Round* r) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      r->rssMb = static_cast<double>(kb) / 1024.0;
    } else if (key == "Threads:") {
      status >> r->threads;
    }
  }
}

Round Measure(const Engine& e, const Screen& s, const std::string& display) {
  Round r;
  Picture empty = s.grab();
  auto start = Clock::now();
  pid_t pid = Start(e, display);
  size_t need = std::min<size_t>(30, e.ink.size() / 4);
  while (Ms(Clock::now() - start) < 30000) {
    auto at = Clock::now();
    Picture p = s.grab();
    if (r.firstPixels < 0 && !(p == empty)) r.firstPixels = Ms(at - start);
    if (r.firstPixels >= 0) {
      size_t shown = 0;
      for (size_t i : e.ink) shown += channelDistance(p.pixels[i], e.final.pixels[i]) <= 24;
      if (shown >= need) {
        r.firstGlyph = Ms(at - start);
        r.cpuToGlyph = RunMs(pid);
        break;
      }
    }
    usleep(2000);
  }
  if (r.firstGlyph >= 0) {
    WaitStill(s, empty, 500, 10000);
    ReadStatus(pid, &r);
  }
  Stop(pid);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double Min(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }

void BM_StartupVsOnscripter(benchmark::State& state) {
  if (access(kOnscripter, X_OK) != 0) {
    state.SkipWithError("onscripter is not installed (apt-get install onscripter)");
    return;
  }
  XvfbServer xvfb(30, "-wr");
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  Screen screen(xvfb.display());
  if (!screen.display) {
    state.SkipWithError("cannot read the Xvfb screen");
    return;
  }
  fs::path ours = OneLineGame("peer");
  if (ours.empty()) {
    state.SkipWithError("the sample game or varnec is not built");
    return;
  }
  // The peer's one-line game: its script in CP932 and the IPA Gothic face as its font.
  fs::path peer = OnscripterLineGame("onscripter");
  if (peer.empty()) {
    state.SkipWithError("no IPA Gothic face for the peer (fonts-ipafont-gothic)");
    return;
  }
  std::string home = (ours / "home").string();
  Engine engines[2] = {
      {"onscripter", {kOnscripter, "-r", peer.string()}, peer, {}, 0, 0, 1, 0.2, {}, {}},
      {"varne", {(ours / "varne").string()}, ours,
       {"VARNE_WINDOW=sdl2", "XDG_RUNTIME_DIR=" + (ours / "run").string(), "HOME=" + home,
        "XDG_CONFIG_HOME=" + (ours / "config").string(), "XDG_DATA_HOME=" + (ours / "data-home").string()},
       // the text box of the message window, below its buttons (the window has a menu bar)
       0.07, 0.76, 0.89, 0.97, {}, {}},
  };
  for (Engine& e : engines)
    if (!Learn(e, screen, xvfb.display())) {
      state.SkipWithError((std::string("no line seen from ") + e.name).c_str());
      return;
    }
  std::vector<double> pixels[2], glyph[2], cpu[2], rss[2], threads[2];
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      Round r = Measure(engines[i], screen, xvfb.display());
      if (r.firstGlyph < 0) {
        state.SkipWithError((std::string("no line seen from ") + engines[i].name).c_str());
        return;
      }
      pixels[i].push_back(r.firstPixels);
      glyph[i].push_back(r.firstGlyph);
      cpu[i].push_back(r.cpuToGlyph);
      rss[i].push_back(r.rssMb);
      threads[i].push_back(r.threads);
    }
  }
  const char* tag[2] = {"ons_", "varne_"};
  for (int i = 0; i < 2; ++i) {
    state.counters[std::string(tag[i]) + "first_pixels_ms"] = Median(pixels[i]);
    state.counters[std::string(tag[i]) + "first_glyph_ms"] = Median(glyph[i]);
    state.counters[std::string(tag[i]) + "first_glyph_min_ms"] = Min(glyph[i]);
    state.counters[std::string(tag[i]) + "cpu_to_glyph_ms"] = Median(cpu[i]);
    state.counters[std::string(tag[i]) + "rss_mb"] = Median(rss[i]);
    state.counters[std::string(tag[i]) + "threads"] = Median(threads[i]);
  }
  // The aims: memory at most 0.8x the peer's; first pixels no later than the peer's first glyph;
  // the first text no later than that plus the 0.3 s fade and one 60 Hz frame.
  state.counters["rss_ratio"] = Median(rss[1]) / Median(rss[0]);
  state.counters["pixels_vs_peer_glyph"] = Median(pixels[1]) / Median(glyph[0]);
  state.counters["text_vs_peer_glyph_fade_frame"] = Median(glyph[1]) / (Median(glyph[0]) + 300.0 + 1000.0 / 60.0);
  fs::remove_all(ours);
  fs::remove_all(peer);
}
BENCHMARK(BM_StartupVsOnscripter)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
