// varnetool ui DOC [--events FILE] [--shot OUT.png] [--draw-debug] [--game DIR]: any document
// shown as an SVGLayer2 screen of 1024 x 600 (the document at its top-left, one unit per
// pixel), its clock running, every element with an id bound to one handler that prints
// "id code data" for each notification its widget sends.
//
// With --events or --shot it runs headless on a fake clock: it plays the events file, one
// event a line ('#' starts a comment), each followed by one frame of 16 ms, then writes the
// last frame to OUT.png:
//   move X Y     the pointer to (X, Y)
//   down [X Y]   the left button pressed (where the pointer is, or at X Y)
//   up [X Y]     the left button released
//   key K        a key pressed and released: a letter, a digit, enter, space, tab, escape,
//                left, up, right, down, home, end, pageup, pagedown, backspace, delete, or a
//                virtual-key number; "shift+K" and "ctrl+K" hold the modifier meanwhile
//   char C       a character typed
//   text T       text typed (the rest of the line, as the input method delivers it)
//   paste T      T put on the clipboard, then Ctrl+V
//   compose T [S L]  the input method's composition T, the range S, L under conversion
//   commit T     the composition committed as T
//   cancel       the composition emptied
//   wheel N      N wheel notches (negative: toward the user)
//   wait MS      frames for MS milliseconds
// Without them it opens a window in which a person drives the screen, until it is closed.
// --draw-debug shows the widgets' hit areas. Names are read as the game gives them, from the
// game folder: the current folder unless --game names another; so are the external characters of
// rich texts ("%N": data\screen\char\NN.png, loaded at the start as the game loads them).
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "base/debug_opt.h"
#include "commands.h"
#include "input_events.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/varne_system.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_template.h"
#include "svg/widgets_services.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "widgets/sq_bind.h"
#include "scene/scene_hooks.h"
#include "widgets/text_edit_ime.h"
#include "widgets/widgets.h"

namespace {

constexpr int kWidth = APP_CLIENT_WIDTH, kHeight = APP_CLIENT_HEIGHT;
constexpr uint32_t kFrameMs = 16;

struct Options {
  const char* document = nullptr;
  const char* events = nullptr;
  const char* shot = nullptr;
  const char* game = nullptr;
  bool drawDebug = false;
};

struct UiState {
  std::vector<std::u16string> ids;  // bound id n is ids[n - 1]
  std::atomic<uint32_t> now{1000};   // the fake clock of a headless run (sleeps move it on)
  bool headless = false;
  int pointerX = 0, pointerY = 0;
};

UiState& ui() {
  static UiState s;
  return s;
}

uint32_t FakeNow(void*) { return ui().now.load(); }
void FakeSleep(uint32_t ms, void*) { ui().now.fetch_add(ms); }

// Every clock user of the engine on the fake clock, or back on the real one.
void UseFakeClock(bool on) {
  Timer_SetSource(on ? FakeNow : nullptr, nullptr);
  Clock_setSource(on ? FakeNow : nullptr, nullptr, on ? FakeSleep : nullptr);
  Window_SetSleepHook(on ? FakeSleep : nullptr, nullptr);
}

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--events") && i + 1 < argc) o->events = argv[++i];
    else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc) o->shot = argv[++i];
    else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) o->game = argv[++i];
    else if (!std::strcmp(argv[i], "--draw-debug")) o->drawDebug = true;
    else if (!o->document) o->document = argv[i];
    else return false;
  }
  return o->document != nullptr;
}

int32_t PrintNotification(FrameLayer*, int32_t id, int32_t code, intptr_t data) {
  const std::vector<std::u16string>& ids = ui().ids;
  std::string name = id >= 1 && size_t(id) <= ids.size() ? Text_ToUtf8(ids[size_t(id) - 1]) : std::to_string(id);
  std::printf("%s %d %ld\n", name.c_str(), code, static_cast<long>(data));
  std::fflush(stdout);
  return 0;
}

// Every element with an id, in document order, under the numbers 1, 2, ...
void BindEveryId(FrameLayer* screen) {
  XmlDocument* doc = SVGLayer2_getDocument(screen);
  if (!doc) return;
  std::vector<XmlNode*> elements;
  XmlNode_walk(doc->root, [](XmlNode* e, void* user) {
    if (*XmlNode_getAttr(e, u"id")) static_cast<std::vector<XmlNode*>*>(user)->push_back(e);
    return 1;
  }, &elements);
  for (XmlNode* e : elements) {
    ui().ids.push_back(XmlNode_getAttr(e, u"id"));
    SVGLayer2_bindElement(screen, e, uint32_t(ui().ids.size()), PrintNotification);
  }
}

// The design-space camera (0), on which a text edit stands whatever its document's camera, made
// the back buffer's (4) like the document's: the game's screens stand on the design cameras (0
// and 6), one space with the edits in them.
void SetUpCameras() {
  FrameLayer_setupCameras();
  D3DXMATRIX projection, view, designProjection, designView;
  FrameLayer_getCameraMatrices(4, &projection, &view);
  FrameLayer_getCameraMatrices(0, &designProjection, &designView);
  if (std::memcmp(&projection, &designProjection, sizeof projection) || std::memcmp(&view, &designView, sizeof view))
    FrameLayer_setCameraMatrices(0, &projection, &view);
}

// One frame: the clocks, the timers, the tweens, the input step and a drawing when due.
void Step() {
  if (ui().headless) {
    Tool_WaitForLoaders();  // loads take no time of the fake clock
    ui().now.fetch_add(kFrameMs);
  }
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
  Tweener_tick();
  FrameLayer_frameUpdate();
  SetUpCameras();
  if (Render_needsDraw()) FrameLayer_renderFrame(FrameLayer_getRootLayer());
}

// Delivers what waits in the queue; false once the window was closed.
bool Pump() {
  WinMsg msg;
  while (Window_PeekMessage(&msg, true)) {
    if (msg.message == WM_QUIT || msg.message == WM_CLOSE) return false;
    if (msg.message != WM_TIMER) Window_Dispatch(&msg);
  }
  return true;
}

// The text edit's verbs of an events file (text, paste, commit, compose, cancel, a key with
// shift+ or ctrl+); *handled is false for the others, which the shared reader takes.
bool PlayTextEvent(const std::string& line, int lineNumber, bool* handled) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::string verb;
  *handled = false;
  if (!(in >> verb)) return true;
  auto bad = [&] {
    std::fprintf(stderr, "ui: line %d: cannot read \"%s\"\n", lineNumber, line.c_str());
    return false;
  };
  if (verb == "key") {
    std::string name;
    if (!(in >> name)) return true;
    uint32_t modifier = 0;
    for (auto [prefix, vk] : {std::pair{"shift+", VK_SHIFT}, {"ctrl+", VK_CONTROL}})
      if (name.rfind(prefix, 0) == 0) {
        modifier = vk;
        name = name.substr(std::strlen(prefix));
      }
    if (!modifier) return true;
    *handled = true;
    uint32_t vk = Tool_KeyCode(name);
    if (!vk) return bad();
    // The modifier is held (as its state is read when the key arrives) until the key was taken.
    Headless_KeyDown(modifier);
    Pump();
    Headless_KeyDown(vk);
    Headless_KeyUp(vk);
    Pump();
    Headless_KeyUp(modifier);
  } else if (verb == "text" || verb == "paste" || verb == "commit") {
    *handled = true;
    std::string text;
    std::getline(in >> std::ws, text);
    if (text.empty()) return bad();
    if (verb == "paste") {
      Window_SetClipboardText(Text_FromUtf8(text));
      Headless_KeyDown(VK_CONTROL);
      Headless_KeyDown('V');
      Headless_KeyUp('V');
      Headless_KeyUp(VK_CONTROL);
    } else {
      Headless_Text(Text_FromUtf8(text));
    }
  } else if (verb == "compose") {
    *handled = true;
    std::string text;
    int start = 0, length = 0;
    if (!(in >> text)) return bad();
    std::u16string units = Text_FromUtf8(text);
    if (!(in >> start >> length)) start = static_cast<int>(units.size()), length = 0;
    Headless_Compose(units, start, length);
  } else if (verb == "cancel") {
    *handled = true;
    Headless_Compose(u"", 0, 0);
  }
  return true;
}

// One line of an events file, then a frame (or the frames of a wait); false for a bad line.
bool PlayEvent(const std::string& line, int lineNumber) {
  bool handled = false;
  if (!PlayTextEvent(line, lineNumber, &handled)) return false;
  ToolPointer pointer{ui().pointerX, ui().pointerY};
  int ms = 0;
  if (!handled && !Tool_PostEvent("ui", line, lineNumber, &pointer, &ms)) return false;
  ui().pointerX = pointer.x, ui().pointerY = pointer.y;
  if (ms > 0) {
    for (int t = 0; t < ms; t += kFrameMs) {
      Pump();
      Step();
    }
    return true;
  }
  Pump();
  Step();
  return true;
}

bool StartWindows(bool headless) {
  if (!Window_Init(headless ? "headless" : nullptr)) return false;
  ShellGame game{};
  game.CfgIni_getAspectMode = [](void*) { return 1; };  // 1024 x 600 shown as it is
  ShellGame_set(&game);
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = kWidth;
  settings.screenHeight = settings.backBufferHeight = kHeight;
  settings.aspectMode = 1;
  Direct3D_setSettings(settings);
  if (!Tool_OpenMainWindow()) return false;
  ResourceTypes_setup();
  // The game's faces, as start-up sets them up, for the texts.
  FreeVarne_LoadSetup();
  Tool_StartFonts();
  Tool_UsePictureNames();
  ResourceHooks hooks = Resource_getHooks();
  VarneSystem_fillResourceHooks(&hooks);  // the screen folder's files, as the game finds them
  Resource_setHooks(&hooks);
  // The external characters of rich texts ("%N"), from the screen folder as start-up loads them.
  ExtChar_loadImages();
  WidgetsServices widgets;
  Widgets_fillServices(&widgets);
  WidgetsServices_set(&widgets);
  ScriptFunctionHooks scripts;  // the document script's tween callbacks
  SqBind_fillScriptFunctionHooks(&scripts);
  ScriptFunction_setHooks(&scripts);
  SceneHooks scene = Scene_hooks();  // the text edits hear the window's IME messages
  scene.textEditWndHook = [](void*, HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return TextEdit3D_wndHook(window, message, wparam, lparam);
  };
  Scene_setHooks(&scene);
  System_setCursorShown(true);
  Tweener_startup();
  SetUpCameras();
  return true;
}

void StopWindows() {
  FrameLayer_shutdown();  // the documents go with their layers, their widgets' records with them
  WidgetsServices_set(nullptr);
  SVGLayer_stopLoadThread();
  Tweener_cleanup();
  ScriptFunction_setHooks(nullptr);
  ExtChar_releaseImages();
  ResMan_shutdown();
  FontList_free();
  FontList_freeSelection();
  FreeType_done();
  Direct3D_release();
  Direct3D_setPresentTarget(nullptr);
  App_removeHooks();
  Window_Shutdown();
  ShellGame_set(nullptr);
}

int UiCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool ui DOC [--events FILE] [--shot OUT.png] [--draw-debug] [--game DIR]\n");
    return 2;
  }
  std::vector<std::string> events;
  if (o.events) {
    std::ifstream in(o.events);
    if (!in) {
      std::fprintf(stderr, "ui: cannot read %s\n", o.events);
      return 1;
    }
    for (std::string line; std::getline(in, line);) events.push_back(line);
  }
  UiState& s = ui();
  s.headless = o.events || o.shot;
  if (s.headless) UseFakeClock(true);
  std::error_code ec;
  PathResolver_SetBase(o.game ? std::filesystem::path(o.game) : std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  SVGTemplate_install();
  if (!StartWindows(s.headless)) {
    std::fprintf(stderr, "ui: no window%s\n", s.headless ? "" : " (without a display, give --events or --shot)");
    StopWindows();
    StreamIOMan_Release();
    return 1;
  }
  DebugOpt_setDrawDebug(o.drawDebug ? 1 : 0);
  FrameLayer* screen = GroupLayer_create(1, FrameLayer_getRoot());
  FrameLayer_setCamera(screen, 4);  // one unit per back-buffer pixel, inherited by every layer
  FrameLayer_SetVisible(screen, 1);
  FrameLayer_SetEnable(screen, 1);
  FrameLayer* layer = SVGLayer2_create(2, screen);
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  // Over the document, as the game's screen 5: the composition of a focused text edit.
  FrameLayer_SetVisible(SVGLayer2_createWithIme(3, screen), 1);
  int status = 0;
  if (!SVGLayer2_load(layer, Text_FromUtf8(o.document).c_str())) {
    std::fprintf(stderr, "ui: %s opens nothing\n", o.document);
    status = 1;
  } else {
    BindEveryId(layer);
    SVGLayer2_play(layer);
    Step();
    if (s.headless) {
      for (size_t i = 0; i < events.size() && status == 0; ++i)
        if (!PlayEvent(events[i], int(i + 1))) status = 2;
      if (status == 0 && o.shot) {
        Render_invalidate();  // the last frame drawn and presented whatever changed
        Step();
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        WndRect placed;
        if (Headless_LastFrame(&pixels, &w, &h, &placed) && Tool_WriteFramePng(o.shot, pixels, w, h)) {
          std::printf("wrote %s (%ux%u)\n", o.shot, w, h);
        } else {
          std::fprintf(stderr, "ui: cannot write %s\n", o.shot);
          status = 1;
        }
      }
    } else {
      while (Pump()) Step();
    }
  }
  StopWindows();
  StreamIOMan_Release();
  if (s.headless) UseFakeClock(false);
  return status;
}

}  // namespace

VARNETOOL_COMMAND(ui, "ui DOC [--events FILE] [--shot OUT.png] [--draw-debug] [--game DIR]   a document as a screen of widgets",
                  UiCommand);
