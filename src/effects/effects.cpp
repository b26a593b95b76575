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
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "shell/clock.h"

namespace {


struct ApiState {
  FrameLayer* screen = nullptr;  // the screen transition started and not yet run (one reference)
  FrameLayer* scene = nullptr;   // the current scene effect (one reference held)
  bool running = false;          // the effect-running flag
  int modalDepth = 0;            // the modal depth when the flag was last set
  int runs = 0;                  // runs under way, screen transitions and scene effects (nested too)
  int screenRuns = 0;            // of which screen transitions, each with its layer in "screenEffect"
};

ApiState& api() {
  static ApiState s;
  return s;
}

FrameLayer* screenEffectLayer() { return FrameLayer_GetItem(FrameLayer_getRootLayer(), SCREEN_EFFECT_CONTAINER); }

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

// Sets the running flag at the modal level that stands now: levels opened later (a box opened
// from inside the effect's wait) lie above the effect.
void raiseRunning() {
  api().running = true;
  api().modalDepth = FrameLayer_modalDepth();
}

// Runs an effect's transition (raising the running flag first when asked); `end` ends it however
// the run leaves. A run may begin inside another's wait (a screen opened meanwhile runs its own
// transitions): once it has ended, the running state is the outer run's again, whatever its end
// cleared, so the keys for the layers under the outer transition stay held until that one ends.
void run(FrameLayer* layer, bool raise, void (*end)(FrameLayer*)) {
  struct Ending {
    FrameLayer* layer;
    void (*end)(FrameLayer*);
    bool running;
    int modalDepth;
    ~Ending() {
      end(layer);
      ApiState& s = api();
      if (--s.runs > 0) {
        s.running = running;
        s.modalDepth = modalDepth;
      }
    }
  } ending{layer, end, api().running, api().modalDepth};
  api().runs++;
  if (raise) raiseRunning();
  FrameLayer_SendMessage(layer, EFFECT_CMD_RUN, 0, 0);
}

// Deletes a screen transition and clears the running flag; "screenEffect" is hidden once no
// transition is left in it (none started, none running).
void dropScreenLayer(FrameLayer* layer) {
  ApiState& s = api();
  FrameLayer_delete(layer);
  FrameLayer_release(layer);
  if (s.screenRuns == 0 && !s.screen) FrameLayer_SetVisible(screenEffectLayer(), 0);
  s.running = false;
}

void endScreenRun(FrameLayer* layer) {
  api().screenRuns--;
  dropScreenLayer(layer);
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
  FrameLayer* layer = Sprite3D_create(SCREEN_EFFECT_CONTAINER, FrameLayer_getRootLayer());
  if (!layer) return nullptr;
  FrameLayer_setText(layer, u"screenEffect");
  FrameLayer_setCamera(layer, EFFECT_CAMERA_PIXELS);
  FrameLayer_SetEnable(layer, 1);
  return layer;
}

int Effect_start(const char16_t* text) {
  if (Direct3D_sceneSkipActive()) return 0;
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

// The run takes the layer: a transition started inside the run's wait is another one, which
// neither replaces nor ends this one.
void Effect_wait() {
  ApiState& s = api();
  if (!s.screen) return;
  while (Clock_update()) {
  }
  FrameLayer* layer = s.screen;
  s.screen = nullptr;
  s.screenRuns++;
  run(layer, true, endScreenRun);
}

void Effect_end() {
  ApiState& s = api();
  if (!s.screen) return;
  FrameLayer* layer = s.screen;
  s.screen = nullptr;
  dropScreenLayer(layer);
}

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
  if (s.scene) run(s.scene, false, [](FrameLayer*) { SceneEffect_end(); });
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
