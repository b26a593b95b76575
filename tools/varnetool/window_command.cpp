// varnetool window [--aspect N] [--fullscreen] [--pointer-top] [--open-menu] [--size WxH] OUT.png:
// the main window as the player sees it, built headless as the spine builds it: the menu bar,
// the render window placed for the aspect mode (letterbox or pillarbox, black around it) and one
// frame of a test picture (four coloured quarters with a white frame, on the logical screen).
// --fullscreen switches to full screen first; --pointer-top then puts the pointer on the top
// row of the display, where the menu bar comes back; --open-menu clicks "ファイル" on the bar.
// The window layer's picture of the whole window goes to OUT.png.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/shell_game.h"
#include "shell/windows.h"

namespace {

struct Options {
  int aspect = 0;
  bool fullScreen = false, pointerTop = false, openMenu = false;
  int width = 640, height = 360;  // the back buffer, and so the window's client area
  const char* out = nullptr;
};

Options& options() {
  static Options o;
  return o;
}

void Pump() {
  WinMsg msg;
  for (int i = 0; i < 200 && Window_PeekMessage(&msg, true); ++i)
    if (msg.message != WM_QUIT && msg.message != WM_TIMER) Window_Dispatch(&msg);
}

// The test picture in the logical screen (1024 x 600): quarters and a white frame.
void BuildPicture() {
  struct Part {
    RectF rect;
    uint32_t colour;
  } parts[] = {{{0, 0, 1024, 600}, 0xFFFFFFFF},     {{16, 16, 512, 300}, 0xFF283C8C},
               {{512, 16, 1008, 300}, 0xFF3C8C28}, {{16, 300, 512, 584}, 0xFF8C283C},
               {{512, 300, 1008, 584}, 0xFF1780F0}};
  int id = 9000;
  for (const Part& p : parts) {
    FrameLayer* layer = Sprite3D_create(id++, FrameLayer_getRoot());
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_setCamera(layer, 5);
    Sprite3D_setDestRect(layer, &p.rect);
    Sprite3D_setColor(layer, p.colour);
  }
}

// One frame: the display step (the back buffer follows the render window), then the draw.
void DrawFrame() {
  Display_update();
  Pump();
  FrameLayer_setupCameras();
  FrameLayer_renderFrame(FrameLayer_getRootLayer());
}

int Run(int argc, char** argv) {
  Options& o = options();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--aspect" && i + 1 < argc) o.aspect = std::atoi(argv[++i]);
    else if (a == "--fullscreen") o.fullScreen = true;
    else if (a == "--pointer-top") o.pointerTop = true;
    else if (a == "--open-menu") o.openMenu = true;
    else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
    else if (!o.out) o.out = argv[i];
    else return 2;
  }
  if (!o.out || o.aspect < 0 || o.aspect > 4 || o.width < 64 || o.height < 64 || o.width > 4096 || o.height > 4096) {
    std::fprintf(stderr, "usage: varnetool window [--aspect 0-4] [--fullscreen] [--pointer-top] [--open-menu] "
                         "[--size WxH] OUT.png\n");
    return 2;
  }
  if (!Window_Init("headless")) return 1;
  ShellGame game{};
  game.CfgIni_getAspectMode = [](void*) { return options().aspect; };
  game.VarneSystem_currentContextKind = [](void*) { return 0; };
  ShellGame_set(&game);
  Direct3DSettings settings;
  settings.backBufferWidth = o.width;
  settings.backBufferHeight = o.height;
  settings.aspectMode = o.aspect;
  Direct3D_setSettings(settings);
  bool ok = Tool_OpenMainWindow();
  BuildPicture();
  if (o.fullScreen) {
    System_SetFullScreen(1);
    DrawFrame();
    if (o.pointerTop) {
      Headless_MouseMove(Headless_Native().width / 2, 1);
      Pump();
      FullScreen_trackMenuBarOnTimer();
      Pump();
    }
  }
  DrawFrame();
  if (o.openMenu) {
    Headless_Button(0, true, 10, 5);
    Headless_Button(0, false, 10, 5);
    Pump();
  }
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ok = ok && Headless_ComposedWindow(&pixels, &width, &height) &&
       Tool_WriteFramePng(o.out, pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height));

  FrameLayer_shutdown();
  Direct3D_release();
  Direct3D_setPresentTarget(nullptr);
  App_removeHooks();
  Window_Shutdown();
  ShellGame_set(nullptr);
  if (!ok) {
    std::fprintf(stderr, "window: cannot draw the window into %s\n", o.out);
    return 1;
  }
  return 0;
}

}  // namespace

bool Tool_OpenMainWindow() {
  App_setMainThread();
  App_installHooks();
  FrameLayer_init();
  AppWnd_create(nullptr, nullptr);
  ImageWnd_create(AppWnd_getMain());
  Display_adjustWindowRect();
  Window_Show(AppWnd_getMain(), SW_SHOW);
  Pump();
  static GfxPresentTarget target;
  target.context = ImageWnd_get();
  target.present = Window_PresentTarget;
  Direct3D_setPresentTarget(&target);
  return Direct3D_init(ImageWnd_get());
}

VARNETOOL_COMMAND(window,
                  "window [--aspect N] [--fullscreen] [--pointer-top] [--open-menu] [--size WxH] OUT.png"
                  "  the main window with its menu bar and picture, as a PNG",
                  Run);
