// The effects on the headless window system at 1280 x 720 with a fake clock, over the real
// layer tree, resource manager and tweener: two test cards (layers drawing a known picture
// each, A shown at first), the "screenEffect" layer and the effect classes, and a probe drawn
// last in every frame that lets a test look at the frame as it stands (also inside the modal
// runs). Frames are stepped either by the spine's modal loop (Effect_wait) or one by one
// (Tick, DrawFrame), which lets a test put a transition at an exact time.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/fake_time.h"
#include "common/game_folder.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "anim/tweener.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "scene/screen_ids.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "system/config.h"
#include "adv/tag/tag_parser.h"
#include "main/program.h"
#include "shell/adv_services.h"

namespace effects_test {

constexpr int kWidth = 1280, kHeight = 720;

// The two test cards, opaque, each channel a known function of the pixel.
inline uint32_t CardA(int x, int y) {
  uint32_t r = uint32_t(x * 255 / (kWidth - 1)), g = uint32_t(y * 255 / (kHeight - 1));
  uint32_t b = ((x / 64 + y / 64) & 1) ? 200 : 40;
  return 0xFF000000 | r << 16 | g << 8 | b;
}
inline uint32_t CardB(int x, int y) {
  uint32_t r = 30 + uint32_t(x * 200 / (kWidth - 1)), g = ((x / 40) & 1) ? 220 : 60;
  uint32_t b = 255 - uint32_t(y * 255 / (kHeight - 1));
  return 0xFF000000 | r << 16 | g << 8 | b;
}

inline uint32_t Black(int, int) { return 0xFF000000; }

inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 255); }

// The largest channel difference of two colours (alpha ignored).
inline int ColourDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int sh : {0, 8, 16}) most = std::max(most, std::abs(Channel(a, sh) - Channel(b, sh)));
  return most;
}

// w x old + (1 - w) x new, per channel.
inline uint32_t Mix(uint32_t old, uint32_t fresh, double w) {
  uint32_t out = 0xFF000000;
  for (int sh : {0, 8, 16}) out |= uint32_t(std::lround(w * Channel(old, sh) + (1 - w) * Channel(fresh, sh))) << sh;
  return out;
}

// A frame of the back buffer, rows top-down, alpha dropped.
struct Shot {
  std::vector<uint32_t> px;
  int width = 0, height = 0;
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000; }
};

inline Shot BackBuffer() {
  Shot shot;
  IDirect3DSurface9* bb = Render_getBackBuffer();
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  D3DLOCKED_RECT lr;
  bb->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  shot.width = int(desc.Width);
  shot.height = int(desc.Height);
  shot.px.resize(size_t(desc.Width) * desc.Height);
  for (uint32_t y = 0; y < desc.Height; y++)
    std::memcpy(&shot.px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, desc.Width * 4);
  bb->UnlockRect();
  bb->Release();
  return shot;
}

// Writes a grey picture g(x, y) as an RGB PNG at a host path (the engine decodes no grey PNGs).
template <typename F>
inline bool WriteGreyPng(const std::filesystem::path& path, int w, int h, F grey) {
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) px[(size_t(y) * w + x) * 3 + c] = uint8_t(grey(x, y));
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.format = PNG_FORMAT_RGB;
  std::filesystem::create_directories(path.parent_path());
  return png_image_write_to_file(&image, path.string().c_str(), 0, px.data(), 0, nullptr) != 0;
}

class EffectsTest : public GameFolderTest {
protected:
  struct CardData {
    IDirect3DTexture9* texture;
  };

  static inline EffectsTest* current = nullptr;

  FakeTime clock{1000};
  bool skipping = false;                 // the skip mode the spine sees
  bool sceneSkip = false;                // a fast-forward of the scene
  std::function<void()> onFrame;         // called as the probe is drawn, every frame
  std::function<void()> onTick;          // called from the probe's timer, every timer pass
  std::function<void(FrameLayer*)> onCardDraw;  // called as a test card is drawn
  std::vector<std::string> keys;         // keys that reached card A
  FrameLayer* cardA = nullptr;
  FrameLayer* cardB = nullptr;
  FrameLayer* probe = nullptr;

  void SetUp() override {
    GameFolderTest::SetUp();
    current = this;
    Random_Seed(1);
    Program_setTables();
    // The spine's skip state is the test's.
    ShellGame game{};
    game.VarneSystem_canSkipText = [](void*) { return true; };
    game.VarneSystem_isSkipModeActive = [](void*) { return current->skipping; };
    ShellGame_set(&game);
    // Masks are found as pictures under data\picture\mask\.
    AdvServices adv = AdvServices_get();
    adv.MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
      std::filesystem::path file = current->dir_ / "data/picture/mask" / (Text_ToUtf8(name) + ".png");
      if (!std::filesystem::exists(file)) return false;
      *path = u"data\\picture\\mask\\" + std::u16string(name) + u".png";
      return true;
    };
    AdvServices_set(&adv);
    ASSERT_TRUE(Window_Init("headless"));
    App_setMainThread();
    Direct3DHooks device{};  // a scene skip is the test's
    device.sceneSkipActive = [](void*) { return current->sceneSkip; };
    App_installHooks(nullptr, nullptr, &device);
    SceneHooks scene = Scene_hooks();
    scene.effectHoldsInput = [](void*) { return Effect_holdsInput(); };
    Scene_setHooks(&scene);
    ResourceTypes_setup();
    Tweener_startup();
    FrameLayer_init();
    OpenWindows();
    FrameLayer_setupCameras();
    Clock_setTick(Clock_adjusted(Clock_realTime()));  // the engine clock at the fake clock's time
    Clock_update();
    Config_setCGEffectSkip(false);
    registerClasses();
    cardA = MakeCard(1, CardA);
    cardB = MakeCard(2, CardB);
    FrameLayer_SetVisible(cardB, 0);
    FrameLayer_SetFocus(cardA);
    ScreenEffectLayer_create();
    Effect_registerClasses();
    probe = FrameLayer_create(u"EFFECTPROBE", 99, FrameLayer_getRoot());
    FrameLayer_SetVisible(probe, 1);
    FrameLayer_setTimer(probe, 0);
  }

  void TearDown() override {
    Effects_shutdown();
    FrameLayer_shutdown();
    Tweener_cleanup();
    ResMan_shutdown();
    Direct3D_release();
    Direct3D_setPresentTarget(nullptr);
    App_removeHooks();
    Window_Shutdown();
    Config_setCGEffectSkip(false);
    current = nullptr;
    GameFolderTest::TearDown();
  }

  // One test card shown, the other hidden; card B in place of A is the change a transition
  // hides.
  void ShowOnly(FrameLayer* card) {
    FrameLayer_SetVisible(cardA, card == cardA);
    FrameLayer_SetVisible(cardB, card == cardB);
  }
  void SwapCards() { ShowOnly(cardB); }

  static FrameLayer* ScreenEffect() { return FrameLayer_GetItem(FrameLayer_getRoot(), SCREEN_EFFECT_CONTAINER); }
  // The newest effect layer under "screenEffect", or null.
  static FrameLayer* EffectLayer() {
    FrameLayer* container = ScreenEffect();
    int n = FrameLayer_childCount(container);
    return n > 0 ? FrameLayer_childAt(container, n - 1) : nullptr;
  }

  // The fake clock moved on by ms, then what a frame step does before drawing: the engine
  // clock to the tick (running the layer timers) and the tweener.
  static void Tick(uint32_t ms) {
    current->clock.advance(ms);
    Clock_setTick(Clock_adjusted(Clock_realTime()));
    while (Clock_update()) {
    }
    Tweener_tick();
  }
  // Timer 1 of an effect started as command 1125 starts it, then ticks until ms after it.
  static void RunTo(FrameLayer* effect, uint32_t ms) {
    if (!FrameLayer_findTimer(effect, 1)) FrameLayer_setTimer(effect, 1);
    FrameLayerTimer* timer = FrameLayer_findTimer(effect, 1);
    uint32_t start = timer->startTime;
    Tick(ms - (Clock_now() - start));
  }
  // The tree drawn into the back buffer as a frame draws it, and read back.
  static Shot DrawFrame() {
    if (Direct3D_beginScene()) {
      Render_clear();
      FrameLayer_drawSubtree(FrameLayer_getRoot());
      Direct3D_endScene();
    }
    return BackBuffer();
  }
  // A layer under parent (null: the root; camera 4, shown, taking keys) drawing a picture
  // colour(x, y).
  static FrameLayer* MakeCard(int id, uint32_t (*colour)(int, int), FrameLayer* parent = nullptr) {
    FrameLayer* layer = FrameLayer_create(u"TESTCARD", id, parent ? parent : FrameLayer_getRoot());
    FrameLayer_setCamera(layer, 4);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(Direct3D_device()->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3D_OK);
    layer->data = new CardData{t};
    Paint(layer, colour);
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_SetEnable(layer, 1);
    layer->inputMode = IM_ALL_KEYS;
    return layer;
  }
  // A card's picture painted anew.
  static void Paint(FrameLayer* card, uint32_t (*colour)(int, int)) {
    IDirect3DTexture9* t = static_cast<CardData*>(card->data)->texture;
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < kHeight; y++) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch);
      for (int x = 0; x < kWidth; x++) row[x] = colour(x, y);
    }
    t->UnlockRect(0);
    Render_invalidate();
  }

  // Writes a mask picture data\picture\mask\NAME.png of the game folder: a 160 x 90 picture
  // (stretched over the screen when drawn) of grey(x, y) at the screen point each pixel covers.
  template <typename F>
  void WriteMask(const std::string& name, F grey) {
    ASSERT_TRUE(WriteGreyPng(dir_ / "data/picture/mask" / (name + ".png"), kWidth / 8, kHeight / 8,
                             [&](int x, int y) { return grey(x * 8 + 4, y * 8 + 4); }));
  }

private:

  static void registerClasses() {
    FrameLayerClass card{};
    std::memcpy(card.name, u"TESTCARD", sizeof(u"TESTCARD"));
    card.onCreate = [](FrameLayer*) { return 1; };
    card.onDestroy = [](FrameLayer* l) {
      if (auto* d = static_cast<CardData*>(l->data)) d->texture->Release();
      delete static_cast<CardData*>(l->data);
      l->data = nullptr;
    };
    card.onDraw = [](FrameLayer* l, FrameLayerDrawContext* context) {
      if (current->onCardDraw) current->onCardDraw(l);
      Render_setTransform(D3DTS_WORLD, &context->world);
      RectF whole = {0, 0, float(kWidth), float(kHeight)};
      Render_drawQuad(&whole, &whole, static_cast<CardData*>(l->data)->texture, 0xFFFFFFFF, BLEND_NORMAL);
    };
    card.onKey = [](FrameLayer* l, int kind, uint32_t code, LPARAM) -> intptr_t {
      if (kind == KEY_DOWN) current->keys.push_back(std::to_string(l->id) + " " + std::to_string(code));
      return 1;
    };
    FrameLayer_registerClass(&card);
    FrameLayerClass probe{};
    std::memcpy(probe.name, u"EFFECTPROBE", sizeof(u"EFFECTPROBE"));
    probe.onDraw = [](FrameLayer*, FrameLayerDrawContext*) {
      if (current->onFrame) current->onFrame();
    };
    probe.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      if (current->onTick) current->onTick();
    };
    FrameLayer_registerClass(&probe);
  }

  // Both windows shown at the back buffer's size, the render window focused; the device
  // presents into it (paced to 60 Hz on the fake clock).
  void OpenWindows() {
    ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
    ASSERT_TRUE(ImageWnd_create(AppWnd_getMain()));
    Window_Show(AppWnd_getMain(), SW_SHOW);
    WinMsg msg;
    for (int i = 0; i < 100 && Window_PeekMessage(&msg, true); ++i) Window_Dispatch(&msg);
    Direct3DSettings settings;
    settings.screenWidth = 1024;
    settings.screenHeight = 576;
    settings.backBufferWidth = kWidth;
    settings.backBufferHeight = kHeight;
    Direct3D_setSettings(settings);
    GfxPresentTarget target;
    target.context = ImageWnd_get();
    target.present = Window_PresentTarget;
    Direct3D_setPresentTarget(&target);
    ASSERT_TRUE(Direct3D_init(ImageWnd_get()));
    Window_SetPos(ImageWnd_get(), 0, 0, kWidth, kHeight, SWP_NOZORDER);
    AppWnd_setClientSize(kWidth, kHeight);
  }
};

}  // namespace effects_test
