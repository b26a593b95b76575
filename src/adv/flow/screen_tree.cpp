// The system screen tree: the fixed children of the root layer, created once at start-up in
// drawing order. Layers of the screens, above adv, come through their table of services;
// a missing one is left out (its place in the order and in the screen list stays).
#include "adv/flow/varne_flows.h"
#include "adv/flow/varne_system_layer.h"
#include "base/hooks.h"
#include "effects/effect_screen.h"
#include "effects/effects.h"
#include "base/rect.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/guide_cursor.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "svg/svg_layer2.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "system/varne_system.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Names and settles a new child of the root; the tree keeps the creator's reference.
FrameLayer* Settle(FrameLayer* layer, const char16_t* text) {
  if (!layer) return nullptr;
  FrameLayer_setText(layer, text);
  return layer;
}

void Show(FrameLayer* layer) {
  FrameLayer_SetVisible(layer, 1);
}

}  // namespace

void System_createScreens(FrameLayer* root) {
  if (!root) {
    DebugLog(u"! System_createScreens: no root layer\n");
    return;
  }
  Hook_call(ScreensServices_get(), &ScreensServices::ConfigScreen_register);

  Settle(VarneSystem_create(root, SCREEN_SYSTEM_LAYER), u"VarneSystem");
  System_addScreen(SCREEN_SYSTEM_LAYER, u"VarneSystem");
  Settle(EffectScreen_create(SCREEN_EFFECT, root), u"EffectScreen");
  // The screen list's name is kept as the game's data knows it.
  System_addScreen(SCREEN_EFFECT, u"EeffectScreen");
  Settle(GameScreen_create(SCREEN_GAME, root), u"Game");
  System_addScreen(SCREEN_GAME, u"ADV");

  if (FrameLayer* host = Settle(Sprite3D_create(SCREEN_MESSAGE_BOX_HOST, root), u"MESSAGEBOX")) {
    Show(host);
    FrameLayer_SetEnable(host, 1);
  }
  Settle(ScreenEffectLayer_create(), u"screenEffect");
  Show(Settle(SVGLayer2_createWithIme(SCREEN_IME, root), u"IME3D"));
  if (FrameLayer* fade = Settle(Sprite3D_create(SCREEN_FADE, root), u"FADE")) {
    FrameLayer_setCamera(fade, 0);
    Sprite3D_setColor(fade, kOpaqueBlack);
    RectF whole{0, 0, 2048, 2048};
    Sprite3D_setDestRect(fade, &whole);
  }
  if (FrameLayer* guide = Settle(ImageGuideLayer_create(SCREEN_GUIDE, root), u"GUID")) FrameLayer_setCamera(guide, 4);
  Settle(CursorScreen_create(SCREEN_CURSOR, root), u"CURSOR");
}
