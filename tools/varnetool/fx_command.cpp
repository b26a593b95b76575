// varnetool fx [--data DIR] [--size WxH] [--seed N] [--from A.png] [--to B.png] [--shake CMD]
//              EFFECT T1,T2,.. OUT
// varnetool fx [--data DIR] [--size WxH] [--seed N] [--to B.png] --all T OUT.png
//
// Effects headless, as a player would see them, one frame every 1/60 s on a clock of its own:
// - EFFECT an effect tag ("<effect class='wipe' wipe='type1?count=8' time='1'>"): picture A is
//   shown, the tag's transition starts (capturing A), A is swapped for picture B and the
//   transition runs;
// - EFFECT "effect_NAME?key=value&..": picture B with the layer of class "effect_NAME" over it,
//   given the query as its parameters (commands 1124 and 1125);
// - EFFECT "": picture B alone (with --shake).
// The layer of an "effect_" class draws with camera 6 (1024 x 600 units over the screen); the
// classes whose coordinates centre on the origin are moved to the middle of it, and camera 3 (the
// scenario's scene camera, whose projection effect_run takes) looks at it in perspective.
// --all writes one sheet of every registered "effect_" class at time T, each over a dark card,
// a quarter of the frame's size, labelled with the class's name.
// --shake CMD moves B by a screen shake started with the run ("shake?amp=20&time=0.5").
// The frames at T1, T2, .. seconds after the run starts are written as OUT-T1.png, ... The
// pictures default to two test cards of the size (1280 x 720 by default). DIR is the game folder
// (default: the current folder), where the effects find their pictures ("data\picture\effect\..")
// and masks are found as "data\picture\mask\NAME.png"; a folder without the game's data (no
// "data" folder, no data archive) is refused. The generator is seeded with N (default 1).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "commands.h"
#include "effects/effects.h"
#include "effects/quake.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/windows.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "svg/svg_template.h"
#include "main/program.h"
#include "shell/adv_services.h"

namespace {

struct FxOptions {
  std::string data = ".", from, to, shake, effect, out;
  bool all = false;  // --all: every effect class in one sheet
  int width = 1280, height = 720;
  uint32_t seed = 1;
  std::vector<std::string> labels;  // the times as written
  std::vector<uint32_t> times;      // in milliseconds, as given
};

struct FxRun {
  const FxOptions* options = nullptr;
  bool running = false;
  uint32_t start = 0;
  size_t next = 0;  // the next time to write
  int failed = 0;
  FrameLayer* to = nullptr;
  QuakeState* quake = nullptr;
  std::vector<uint32_t>* capture = nullptr;  // --all: the frame kept here, not written
  uint32_t now = 1000;  // the run's own clock, moved on by every sleep
};

FxRun& run() {
  static FxRun r;
  return r;
}

uint32_t clockNow(void*) { return run().now; }
void clockSleep(uint32_t ms, void*) { run().now += ms; }

bool parseOptions(int argc, char** argv, FxOptions* o) {
  std::vector<std::string> rest;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (a == "--data" && value(&o->data)) continue;
    if (a == "--from" && value(&o->from)) continue;
    if (a == "--to" && value(&o->to)) continue;
    if (a == "--shake" && value(&o->shake)) continue;
    if (a == "--all") {
      o->all = true;
      continue;
    }
    if (a == "--size" && value(&text)) {
      if (std::sscanf(text.c_str(), "%dx%d", &o->width, &o->height) != 2 || o->width < 16 || o->height < 16 ||
          o->width > 4096 || o->height > 4096)
        return false;
      continue;
    }
    if (a == "--seed" && value(&text)) {
      o->seed = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
      continue;
    }
    if (a.rfind("--", 0) == 0) return false;
    rest.push_back(a);
  }
  if (o->all) {
    if (rest.size() != 2 || !Tool_ParseTimes(rest[0], 3600, &o->labels, &o->times) || o->times.size() != 1)
      return false;
    o->out = rest[1];
    return true;
  }
  if (rest.size() != 3 || !Tool_ParseTimes(rest[1], 3600, &o->labels, &o->times)) return false;
  o->effect = rest[0];
  o->out = rest[2];
  return true;
}

// The built-in pictures: two test cards of smooth ramps and stripes.
uint32_t cardFrom(int x, int y, int w, int h) {
  uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1)), b = ((x / 64 + y / 64) & 1) ? 200 : 40;
  return 0xFF000000 | r << 16 | g << 8 | b;
}
uint32_t cardTo(int x, int y, int w, int h) {
  uint32_t r = 30 + uint32_t(x * 200 / (w - 1)), g = ((x / 40) & 1) ? 220 : 60, b = 255 - uint32_t(y * 255 / (h - 1));
  return 0xFF000000 | r << 16 | g << 8 | b;
}

// A texture of a PNG file (any host path), or of a test card when path is empty; null on failure.
IDirect3DTexture9* loadPicture(const std::string& path, uint32_t (*card)(int, int, int, int), int w, int h) {
  std::vector<uint32_t> pixels;
  if (!path.empty()) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width);
    h = int(image.height);
    pixels.resize(size_t(w) * h);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
  } else {
    pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) pixels[size_t(y) * w + x] = card(x, y, w, h);
  }
  IDirect3DTexture9* texture = nullptr;
  if (Gfx_Failed(Direct3D_device()->CreateTexture(uint32_t(w), uint32_t(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                  &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT lr;
  texture->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < h; y++) std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &pixels[size_t(y) * w], size_t(w) * 4);
  texture->UnlockRect(0);
  return texture;
}

// A picture stretched over the screen (camera 4).
FrameLayer* makePicture(int id, IDirect3DTexture9* texture) {
  static const bool registered = [] {
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"FXPICTURE", sizeof(u"FXPICTURE"));
    cls.onDestroy = [](FrameLayer* l) {
      if (l->data) static_cast<IDirect3DTexture9*>(l->data)->Release();
      l->data = nullptr;
    };
    cls.onDraw = [](FrameLayer* l, FrameLayerDrawContext* context) {
      auto* texture = static_cast<IDirect3DTexture9*>(l->data);
      D3DSURFACE_DESC desc;
      texture->GetLevelDesc(0, &desc);
      int w = 0, h = 0;
      Screen_getSize(&w, &h);
      Render_setTransform(D3DTS_WORLD, &context->world);
      RectF src = {0, 0, float(desc.Width), float(desc.Height)}, dst = {0, 0, float(w), float(h)};
      Render_drawQuad(&dst, &src, texture, 0xFFFFFFFF, BLEND_NORMAL);
    };
    FrameLayer_registerClass(&cls);
    return true;
  }();
  (void)registered;
  FrameLayer* layer = FrameLayer_create(u"FXPICTURE", id, FrameLayer_getRoot());
  layer->data = texture;
  FrameLayer_setCamera(layer, 4);
  FrameLayer_SetVisible(layer, 1);
  return layer;
}

// The frame as it stands, written at every time it has reached.
void writeDueFrames() {
  FxRun& r = run();
  const FxOptions& o = *r.options;
  if (!r.running || r.next >= o.times.size() || Clock_now() - r.start < o.times[r.next]) return;
  IDirect3DSurface9* back = Render_getBackBuffer();
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  D3DLOCKED_RECT lr;
  back->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
  for (uint32_t y = 0; y < desc.Height; y++)
    std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, desc.Width * 4);
  back->UnlockRect();
  back->Release();
  for (; r.next < o.times.size() && Clock_now() - r.start >= o.times[r.next]; r.next++) {
    if (r.capture) {
      *r.capture = pixels;
      continue;
    }
    std::string path = o.out + "-" + o.labels[r.next] + ".png";
    if (Tool_WriteFramePng(path.c_str(), pixels, desc.Width, desc.Height)) {
      std::printf("%s: %u ms\n", path.c_str(), Clock_now() - r.start);
    } else {
      std::fprintf(stderr, "fx: cannot write %s\n", path.c_str());
      r.failed++;
    }
  }
  // Every frame written: a transition still running ends here (its timer goes).
  if (r.next == o.times.size()) {
    FrameLayer* container = FrameLayer_GetItem(FrameLayer_getRoot(), 12347);
    for (int i = 0, n = FrameLayer_childCount(container); i < n; i++)
      FrameLayer_killTimer(FrameLayer_childAt(container, i), 1);
  }
}

// Drawn last in every frame: writes the frames due; its timer moves picture B by the shake and
// asks for every frame to be drawn.
FrameLayer* makeProbe() {
  static FrameLayerClass cls{};
  std::memcpy(cls.name, u"FXPROBE", sizeof(u"FXPROBE"));
  cls.onDraw = [](FrameLayer*, FrameLayerDrawContext*) { writeDueFrames(); };
  cls.onTimer = [](FrameLayer*, FrameLayerTimer*) {
    FxRun& r = run();
    if (r.quake && r.to) {
      D3DXMATRIX m;
      Quake_getMatrix(r.quake, &m);
      FrameLayer_setMatrix(r.to, &m);
    }
    Render_invalidate();
  };
  if (!FrameLayer_findClass(u"FXPROBE")) FrameLayer_registerClass(&cls);
  FrameLayer* probe = FrameLayer_create(u"FXPROBE", 99, FrameLayer_getRoot());
  FrameLayer_SetVisible(probe, 1);
  FrameLayer_setTimer(probe, 0);
  return probe;
}

bool openWindows(int w, int h) {
  if (!AppWnd_create(nullptr, nullptr) || !ImageWnd_create(AppWnd_getMain())) return false;
  Window_Show(AppWnd_getMain(), SW_SHOW);
  WinMsg msg;
  for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i) Window_Dispatch(&msg);
  Direct3DSettings settings;
  settings.backBufferWidth = w;
  settings.backBufferHeight = h;
  Direct3D_setSettings(settings);
  GfxPresentTarget target;
  target.context = ImageWnd_get();
  target.present = Window_PresentTarget;
  Direct3D_setPresentTarget(&target);
  if (!Direct3D_init(ImageWnd_get())) return false;
  Window_SetPos(ImageWnd_get(), 0, 0, w, h, SWP_NOZORDER);
  AppWnd_setClientSize(w, h);
  return true;
}

// The engine's services the effects use, on the headless window system and the run's clock.
bool start(const FxOptions& o) {
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::absolute(o.data, ec));
  StreamIOMan_Setup();
  Timer_SetSource(clockNow, nullptr);
  Clock_setSource(clockNow, nullptr, clockSleep);
  Window_SetSleepHook(clockSleep, nullptr);
  Random_Seed(o.seed);
  Program_setTables();
  // Masks are pictures under data\picture\mask\.
  AdvServices adv = AdvServices_get();
  adv.MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
    *path = u"data\\picture\\mask\\" + std::u16string(name) + u".png";
    return File_Exists(path->c_str());
  };
  AdvServices_set(&adv);
  if (!Window_Init("headless")) return false;
  App_setMainThread();
  App_installHooks();
  ResourceTypes_setup();
  Tweener_startup();
  FrameLayer_init();
  if (!openWindows(o.width, o.height)) return false;
  FrameLayer_setupCameras();
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
  return true;
}

void stop() {
  Effects_shutdown();
  Quake_delete(run().quake);
  run().quake = nullptr;
  FrameLayer_shutdown();
  Tweener_cleanup();
  ResMan_shutdown();
  Direct3D_release();
  Direct3D_setPresentTarget(nullptr);
  App_removeHooks();
  Window_Shutdown();
  Program_clearTables();
  Window_SetSleepHook(nullptr, nullptr);
  Clock_setSource(nullptr, nullptr, nullptr);
  Timer_SetSource(nullptr, nullptr);
  StreamIOMan_Release();
}

// The run from its start to the last time (or a frame bound).
void runFrames() {
  FxRun& r = run();
  for (int frames = 0; r.next < r.options->times.size() && frames < 100000; frames++) App_frameStep();
}

// The parameters of "?k=v&..": the query as a layer item's is read, else (a name the query
// grammar does not take, such as "mesh-src") split at each '&' and the first '='.
XmlNode* queryParams(const char16_t* query) {
  if (XmlNode* node = UrlQuery_parse(query)) return node;
  std::u16string text(query + 1);
  XmlNode* node = XmlNode_create(u"param", nullptr);
  for (size_t from = 0; from <= text.size();) {
    size_t amp = text.find(u'&', from), end = amp == std::u16string::npos ? text.size() : amp;
    std::u16string pair = text.substr(from, end - from);
    size_t eq = pair.find(u'=');
    XmlNode_addAttr(node, pair.substr(0, eq).c_str(), eq == std::u16string::npos ? u"" : pair.substr(eq + 1).c_str());
    from = end + 1;
  }
  return node;
}

// Camera 3 for the run: a perspective view of camera 6's 1024 x 600 units (the presentation
// sets the scene camera in a game).
void setSceneCamera() {
  D3DXMATRIX projection, flip, look, view;
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, h > 0 ? float(w) / float(h) : 1.0f, 1, 3000);
  D3DXVECTOR3 eye{512, -300, -300}, at{512, -300, 0}, up{0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  FrameLayer_setCameraMatrices(3, &projection, &view);
}

// The classes whose coordinates centre on the layer's origin.
bool centred(const std::u16string& name) {
  for (const char16_t* c : {u"effect_rakuu", u"effect_yuki", u"effect_hanahubuki", u"effect_ice2", u"effect_smoke",
                            u"effect_syouten", u"effect_ryuusi", u"effect_hane"})
    if (name == c) return true;
  return false;
}

// The layer of an "effect_" class over the pictures, or null when the class is not registered.
FrameLayer* makeOverlay(const std::u16string& name) {
  FrameLayer* overlay = FrameLayer_create(name.c_str(), 0, FrameLayer_getRoot());
  if (!overlay) return nullptr;
  FrameLayer_setCamera(overlay, 6);
  if (centred(name)) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 512, 300, 0);
    FrameLayer_setMatrix(overlay, &m);
  }
  return overlay;
}

// One run of the effect named on the command line.
int runEffect(const FxOptions& o) {
  FxRun& r = run();
  r = FxRun();
  r.options = &o;
  if (!start(o)) {
    std::fprintf(stderr, "fx: no headless device\n");
    stop();
    return 1;
  }
  setSceneCamera();
  int code = 0;
  IDirect3DTexture9* from = loadPicture(o.from, cardFrom, o.width, o.height);
  IDirect3DTexture9* to = loadPicture(o.to, cardTo, o.width, o.height);
  if (!from || !to) {
    std::fprintf(stderr, "fx: cannot read %s\n", !from ? o.from.c_str() : o.to.c_str());
    if (from) from->Release();
    if (to) to->Release();
    stop();
    return 1;
  }
  FrameLayer* a = makePicture(1, from);
  r.to = makePicture(2, to);
  FrameLayer_SetVisible(r.to, 0);
  ScreenEffectLayer_create();
  Effect_registerClasses();
  std::u16string text = Text_FromUtf8(o.effect);
  bool transition = !text.empty() && text[0] == u'<';
  FrameLayer* overlay = nullptr;
  XmlNode* params = nullptr;
  if (!transition && !text.empty()) {
    size_t question = text.find(u'?');
    std::u16string name = text.substr(0, question);
    if (name.rfind(u"effect_", 0) != 0 || !(overlay = makeOverlay(name))) {
      std::fprintf(stderr, "fx: %s names no effect class\n", o.effect.c_str());
      code = 1;
    }
    if (question != std::u16string::npos) params = queryParams(text.c_str() + question);
  }
  makeProbe();
  if (code == 0 && transition && !Effect_start(text.c_str())) {
    std::fprintf(stderr, "fx: %s makes no effect\n", o.effect.c_str());
    code = 1;
  }
  if (code == 0) {
    FrameLayer_SetVisible(a, 0);
    FrameLayer_SetVisible(r.to, 1);
    if (!o.shake.empty()) {
      r.quake = Quake_create();
      Quake_set(r.quake, Text_FromUtf8(o.shake).c_str());
    }
    if (overlay) {
      FrameLayer_SendMessage(overlay, 1124, 0, reinterpret_cast<LPARAM>(params));
      FrameLayer_SendMessage(overlay, 1125, 0, 0);
      FrameLayer_SetVisible(overlay, 1);
    }
    r.start = Clock_now();
    r.running = true;
    if (transition) Effect_wait();
    runFrames();
    if (r.next < o.times.size() || r.failed) code = 1;
  }
  XmlNode_delete(params);
  stop();
  return code;
}

// ---- the sheet of every class (--all) -----------------------------------------------------------

// Every "effect_" class of the registration table, with the parameters the sheet gives it.
constexpr const char* kSheet[] = {
    "effect_particle?src=smoke", "effect_kik_site", "effect_ryuusi", "effect_rakuu", "effect_hanahubuki", "effect_ice2",
    "effect_yuki", "effect_hane?mesh-src=data\\picture\\effect\\mesh\\ring.x", "effect_run", "effect_run2",
    "effect_smoke", "effect_syouten", "effect_sakura", "effect_chaptertitle?name=sample", "effect_bat_fly?color=#802040",
    "effect_storm", "effect_kira", "effect_hibana", "effect_smoke3", "effect_onpa?src=effect2", "effect_kawaii",
    "effect_otogi_kira", "effect_rain?count=200", "effect_hana", "effect_kaisou", "effect_blur",
};

uint32_t cardDark(int x, int y, int, int h) {
  uint32_t v = 24 + uint32_t(y * 24 / (h - 1));
  return 0xFF000000 | v << 16 | v << 8 | (v + 8 + uint32_t(x % 2));
}

// A 3 x 5 font of the letters, digits and '_' (rows top-down, '#' a dot), two pixels a dot.
const char* glyph(char c) {
  static const char* letters[26] = {".#.#.#####.##.#", "##.#.###.#.###.", ".###..#..#...##", "##.#.##.##.###.", "####..##.#..###", "####..##.#..#..", ".###..#.##.#.##", "#.##.#####.##.#", "###.#..#..#.###", "..#..#..##.#.#.", "#.##.###.#.##.#", "#..#..#..#..###", "#.########.##.#", "##.#.##.##.##.#", ".#.#.##.##.#.#.", "##.#.###.#..#..", ".#.#.##.###..##", "##.#.###.#.##.#", ".###...#...###.", "###.#..#..#..#.", "#.##.##.##.####", "#.##.##.##.#.#.", "#.##.########.#", "#.##.#.#.#.##.#", "#.##.#.#..#..#.", "###..#.#.#..###"};
  static const char* digits[10] = {"####.##.##.####", ".#.##..#..#.###", "##...#.#.#..###", "##...#.#...###.", "#.##.####..#..#", "####..##...###.", ".###..####.####", "###..#.#..#..#.", "####.#####.####", "####.####..###."};
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= '0' && c <= '9') return digits[c - '0'];
  return c == '_' ? "............###" : "";
}

void drawLabel(std::vector<uint32_t>* sheet, int width, int x0, int y0, const std::string& text) {
  for (size_t i = 0; i < text.size(); i++) {
    const char* dots = glyph(text[i]);
    for (int k = 0; dots[k] && k < 15; k++) {
      if (dots[k] != '#') continue;
      int row = k / 3, col = k % 3;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++)
          (*sheet)[size_t(y0 + row * 2 + dy) * width + size_t(x0 + int(i) * 8 + col * 2 + dx)] = 0xFFFFFFFF;
    }
  }
}

int runAll(FxOptions o) {
  constexpr int kColumns = 5, kLabel = 14;
  int tw = o.width / 4, th = o.height / 4;
  struct Tile {
    std::string name;
    std::vector<uint32_t> frame;
  };
  std::vector<Tile> tiles;
  // One engine for every class, each run over the backdrop alone from the same seed.
  FxRun& r = run();
  r = FxRun();
  r.options = &o;
  IDirect3DTexture9* to = nullptr;
  if (!start(o) || !(to = loadPicture(o.to, o.to.empty() ? cardDark : cardTo, o.width, o.height))) {
    std::fprintf(stderr, "fx: no headless device or no backdrop\n");
    stop();
    return 1;
  }
  setSceneCamera();
  r.to = makePicture(2, to);
  ScreenEffectLayer_create();
  Effect_registerClasses();
  for (const char* entry : kSheet) {
    std::u16string text = Text_FromUtf8(entry);
    size_t question = text.find(u'?');
    std::u16string name = text.substr(0, question);
    if (!FrameLayer_findClass(name.c_str())) continue;
    Random_Seed(o.seed);
    Tile tile{Text_ToUtf8(name), {}};
    XmlNode* params = question == std::u16string::npos ? nullptr : queryParams(text.c_str() + question);
    FrameLayer* overlay = makeOverlay(name);
    FrameLayer_SendMessage(overlay, 1124, 0, reinterpret_cast<LPARAM>(params));
    FrameLayer_SendMessage(overlay, 1125, 0, 0);
    FrameLayer_SetVisible(overlay, 1);
    XmlNode_delete(params);
    FrameLayer* probe = makeProbe();  // drawn after the effect
    r.capture = &tile.frame;
    r.next = 0;
    r.start = Clock_now();
    r.running = true;
    runFrames();
    r.running = false;
    FrameLayer_delete(overlay);
    FrameLayer_delete(probe);
    if (!tile.frame.empty()) tiles.push_back(std::move(tile));
  }
  stop();
  if (tiles.empty()) {
    std::fprintf(stderr, "fx: no effect class drew\n");
    return 1;
  }
  int rows = (int(tiles.size()) + kColumns - 1) / kColumns;
  int width = kColumns * tw, height = rows * (th + kLabel);
  std::vector<uint32_t> sheet(size_t(width) * height, 0xFF101010);
  for (size_t i = 0; i < tiles.size(); i++) {
    int x0 = int(i % kColumns) * tw, y0 = int(i / kColumns) * (th + kLabel);
    drawLabel(&sheet, width, x0 + 2, y0 + 2, tiles[i].name);
    // Each tile pixel the mean of the 4 x 4 frame pixels it covers.
    for (int y = 0; y < th; y++)
      for (int x = 0; x < tw; x++) {
        uint32_t sum[3] = {0, 0, 0};
        for (int dy = 0; dy < 4; dy++)
          for (int dx = 0; dx < 4; dx++) {
            uint32_t p = tiles[i].frame[size_t(y * 4 + dy) * o.width + size_t(x * 4 + dx)];
            for (int c = 0; c < 3; c++) sum[c] += (p >> (c * 8)) & 255;
          }
        sheet[size_t(y0 + kLabel + y) * width + size_t(x0 + x)] =
            0xFF000000 | (sum[2] / 16) << 16 | (sum[1] / 16) << 8 | sum[0] / 16;
      }
  }
  if (!Tool_WriteFramePng(o.out.c_str(), sheet, uint32_t(width), uint32_t(height))) {
    std::fprintf(stderr, "fx: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("%s: %zu classes\n", o.out.c_str(), tiles.size());
  return 0;
}

// The game's data, as loose files under "data" or in the archives "data1.dat" .. "data9.dat".
bool holdsGameData(const std::string& dir) {
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::absolute(dir, ec));
  std::filesystem::path found;
  if (PathResolver_Resolve(u"data", PathAccess::Read, &found) && std::filesystem::is_directory(found, ec)) return true;
  for (char16_t n = u'1'; n <= u'9'; n++)
    if (PathResolver_Resolve(u"data" + std::u16string(1, n) + u".dat", PathAccess::Read, &found)) return true;
  return false;
}

int FxCommand(int argc, char** argv) {
  FxOptions o;
  if (!parseOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool fx [--data DIR] [--size WxH] [--seed N] [--from A.png] [--to B.png] "
                         "[--shake CMD] EFFECT T1,T2,.. OUT\n"
                         "       varnetool fx [--data DIR] [--size WxH] [--seed N] [--to B.png] --all T OUT.png\n"
                         "DIR is the game folder (the current folder by default)\n");
    return 2;
  }
  // Without the game's data every effect draws nothing: a sheet of empty cards.
  if (!holdsGameData(o.data)) {
    std::fprintf(stderr, "fx: %s is not a game folder (no data folder or data archive in it): give the game folder "
                         "with --data DIR\n", o.data.c_str());
    return 1;
  }
  return o.all ? runAll(o) : runEffect(o);
}

}  // namespace

VARNETOOL_COMMAND(fx,
                  "fx [--data DIR] [--size WxH] [--seed N] [--from A.png] [--to B.png] [--shake CMD] EFFECT T1,T2,.. OUT"
                  "   an effect headless at 1/60 s a frame, its frames at T1.. seconds as OUT-T.png; "
                  "--all T OUT.png every effect class at T in one sheet; DIR is the game folder (the current folder "
                  "by default)",
                  FxCommand);
