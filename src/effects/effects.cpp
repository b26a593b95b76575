#include "effects/effects.h"

#include <string>

#include "base/wstr.h"
#include "effects/effect_screen.h"
#include "effects/effects_internal.h"
#include "effects/effect_bat_fly.h"
#include "effects/effect_blur.h"
#include "effects/effect_chaptertitle.h"
#include "effects/effect_hane.h"
#include "effects/effect_kik_site.h"
#include "effects/effect_onpa.h"
#include "effects/effect_particle.h"
#include "effects/effect_run.h"
#include "effects/particle_emitters.h"
#include "effects/particle_pools.h"
#include "format/xml.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/clock.h"

namespace {

constexpr int kScreenEffectId = 12347;

struct ApiState {
  FrameLayer* screen = nullptr;  // the current screen transition (one reference held)
  FrameLayer* scene = nullptr;   // the current scene effect (one reference held)
  bool running = false;          // the effect-running flag
  int modalDepth = 0;            // the modal depth when the flag was last set
};

ApiState& api() {
  static ApiState s;
  return s;
}

FrameLayer* screenEffectLayer() { return FrameLayer_GetItem(FrameLayer_getRootLayer(), kScreenEffectId); }

// An effect tag parsed for the scope.
struct ParsedTag {
  XmlNode* node;
  explicit ParsedTag(const char16_t* text) : node(Effects_parseTag(text)) {}
  ~ParsedTag() { XmlNode_delete(node); }
  ParsedTag(const ParsedTag&) = delete;
  ParsedTag& operator=(const ParsedTag&) = delete;
};

// Forgets an effect that was never run: it stays in the tree, hidden, so that it draws no
// stale capture beneath the effects that follow.
void supersede(FrameLayer*& slot) {
  if (!slot) return;
  FrameLayer_SetVisible(slot, 0);
  FrameLayer_release(slot);
  slot = nullptr;
}

// The layer of the tag's class under parent, prepared (the whole tree captured) and shown, with
// one reference for the caller; null when the tag names no registered class.
FrameLayer* prepare(const XmlNode* tag, FrameLayer* parent) {
  const char16_t* word = XmlNode_getAttr(tag, u"class");
  if (!parent || WStr_IsBlank(word)) return nullptr;
  std::u16string name = u"EFFECT_" + std::u16string(word);
  FrameLayer* layer = FrameLayer_create(name.c_str(), 0, parent);
  if (!layer) return nullptr;
  FrameLayer_addRef(layer);
  FrameLayer_SendMessage(layer, EFFECT_CMD_PREPARE, reinterpret_cast<WPARAM>(FrameLayer_getRootLayer()),
                         reinterpret_cast<LPARAM>(tag));
  FrameLayer_SetVisible(layer, 1);
  return layer;
}

// Runs an effect's transition; `end` ends it however the run leaves.
void run(FrameLayer* layer, void (*end)()) {
  struct Ending {
    void (*end)();
    ~Ending() { end(); }
  } ending{end};
  FrameLayer_SendMessage(layer, EFFECT_CMD_RUN, 0, 0);
}

// Sets the running flag at the modal level that stands now: levels opened later (a box opened
// from inside the effect's wait) lie above the effect.
void raiseRunning() {
  api().running = true;
  api().modalDepth = FrameLayer_modalDepth();
}

// Deletes an effect, hides its container and clears the running flag; nothing without one.
void finish(FrameLayer*& slot, FrameLayer* container) {
  if (!slot) return;
  FrameLayer* layer = slot;
  slot = nullptr;
  FrameLayer_delete(layer);
  FrameLayer_release(layer);
  FrameLayer_SetVisible(container, 0);
  api().running = false;
}

}  // namespace

void Effect_registerClasses() { Effect_registerAll(); }

// In the order of the class table; effect_blur last, as it loads its shader.
void Effect_registerAll() {
  EffectEf_register();
  EffectOverlap_register();
  EffectBreak_register();
  EffectShade_register();
  EffectWipe_register();
  EffectParticle_registerClass();
  EffectKikSite_registerClass();
  EffectRyuusi_registerClass();
  EffectRakuu_registerClass();
  EffectHanahubuki_registerClass();
  EffectIce2_registerClass();
  EffectYuki_registerClass();
  EffectHane_registerClass();
  EffectRun_registerClass();
  EffectRun2_registerClass();
  EffectSmoke_registerClass();
  EffectSyouten_registerClass();
  EffectSakura_registerClass();
  EffectChapterTitle_registerClass();
  EffectBatFly_registerClass();
  EffectStorm_registerClass();
  EffectKira_registerClass();
  EffectHibana_registerClass();
  EffectSmoke3_registerClass();
  EffectOnpa_registerClass();
  EffectKawaii_registerClass();
  EffectOtogiKira_registerClass();
  EffectRain_registerClass();
  EffectHana_registerClass();
  EffectKaisou_registerClass();
  EffectBlur_registerClass();
}

FrameLayer* ScreenEffectLayer_create() {
  FrameLayer* layer = Sprite3D_create(kScreenEffectId, FrameLayer_getRootLayer());
  if (!layer) return nullptr;
  FrameLayer_setText(layer, u"screenEffect");
  FrameLayer_setCamera(layer, EFFECT_CAMERA_PIXELS);
  FrameLayer_SetEnable(layer, 1);
  return layer;
}

int Effect_start(const char16_t* text) {
  if (Effects_sceneSkipActive()) return 0;
  Clock_update();
  ParsedTag tag(text);
  if (!tag.node) return 0;
  ApiState& s = api();
  supersede(s.screen);
  FrameLayer* container = screenEffectLayer();
  s.screen = prepare(tag.node, container);
  if (!s.screen) return 0;
  FrameLayer_SetVisible(container, 1);
  return 1;
}

void Effect_wait() {
  ApiState& s = api();
  if (!s.screen) return;
  while (Clock_update()) {
  }
  raiseRunning();
  run(s.screen, Effect_end);
}

void Effect_end() { finish(api().screen, screenEffectLayer()); }

void SceneEffect_start(const char16_t* text) {
  ParsedTag tag(text);
  if (!tag.node) return;
  ApiState& s = api();
  supersede(s.scene);
  FrameLayer* container = Effects_sceneEffectRoot();
  s.scene = prepare(tag.node, container);
  if (!s.scene) return;
  FrameLayer_SetVisible(container, 1);
  raiseRunning();
}

void SceneEffect_finish() {
  ApiState& s = api();
  if (s.scene) run(s.scene, SceneEffect_end);
}

void SceneEffect_end() { finish(api().scene, Effects_sceneEffectRoot()); }

bool Effect_isRunning() { return api().running; }

bool Effect_holdsInput() { return api().running && FrameLayer_modalDepth() <= api().modalDepth; }

void Effects_shutdown() {
  Effect_end();
  SceneEffect_end();
  api() = ApiState();
  EffectScreen_releaseCaptures();
  EffectBreak_releaseMesh();
  Bloom_shutdown();
}

void Effect_restartTimer(FrameLayer* layer) { FrameLayer_setTimer(layer, 0); }
