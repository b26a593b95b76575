#include "adv/scene_root.h"

#include <cstring>
#include <string_view>

#include "adv/adv_command.h"
#include "adv/adv_trace.h"
#include "adv/message_window.h"
#include "adv/varne_message.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

constexpr int kGameScreen = 300;
constexpr int kSceneCamera = 3;
constexpr int kFrameTimer = 0;
constexpr int kEventReset = 5;
constexpr int kEventPause = 14;
constexpr float kHideShift = 100.0f;

// The record's entries (10 to 12 stay empty).
enum Entry {
  PARENT = 0, BASE, MCBASE, BACK, CHARA, MESSAGE, MESSAGE2, DEFAULT, CUTIN, FRONT,
  AUTOMODE = 13, EFFECT_ROOT, EMOTION, ENTRY_COUNT
};

// The scene root's private record. The layers keep their creator's reference, as every layer
// of the tree does until it is deleted with the root.
struct Cutin2Layers {
  FrameLayer* layers[ENTRY_COUNT] = {};
};

struct RootState {
  FrameLayer* cached = nullptr;  // no reference: the tree keeps the root for the whole run
  bool registered = false;
};

RootState& rootState() {
  static RootState s;
  return s;
}

Cutin2Layers* recordOf(FrameLayer* root) {
  if (!root || !root->cls || std::u16string_view(root->cls->name) != u"CUTIN2") return nullptr;
  return static_cast<Cutin2Layers*>(root->data);
}

FrameLayer* entryOf(FrameLayer* root, Entry entry) {
  Cutin2Layers* record = recordOf(root);
  return record ? record->layers[entry] : nullptr;
}

// A plain layer that holds the scenario layers of a container until containers are built.
FrameLayer* makeContainer(int id, FrameLayer* parent) { return Sprite3D_create(id, parent); }

// The MESSAGE2 and AUTOMODE screen layers.
FrameLayer* makeScreenLayer(int id, FrameLayer* parent) { return SVGLayer2_create(id, parent); }

void setUp(FrameLayer* layer, const char16_t* text, int camera, int visible, int enabled) {
  if (!layer) return;
  FrameLayer_setText(layer, text);
  if (camera >= 0) FrameLayer_setCamera(layer, camera);
  if (visible >= 0) FrameLayer_SetVisible(layer, visible);
  if (enabled >= 0) FrameLayer_SetEnable(layer, enabled);
}

// Releases every layer of a container.
void clearContainer(FrameLayer* container) {
  if (!container) return;
  while (FrameLayer_childCount(container) > 0) FrameLayer_delete(FrameLayer_childAt(container, 0));
}

int onCreate(FrameLayer* layer) {
  auto* record = new Cutin2Layers();
  layer->data = record;
  FrameLayer_setCamera(layer, kSceneCamera);
  FrameLayer** l = record->layers;
  l[PARENT] = Sprite3D_create(0, layer);
  setUp(l[PARENT], u"PARENT", kSceneCamera, 1, 1);
  l[BASE] = Sprite3D_create(0, l[PARENT]);
  setUp(l[BASE], u"BASE", kSceneCamera, 1, 1);
  l[MCBASE] = Sprite3D_create(0, l[BASE]);
  setUp(l[MCBASE], u"MCBASE", kSceneCamera, -1, 1);
  l[BACK] = makeContainer(0, l[MCBASE]);
  setUp(l[BACK], u"back", kSceneCamera, 1, 1);
  l[CHARA] = makeContainer(1, l[MCBASE]);
  setUp(l[CHARA], u"chara", kSceneCamera, 1, 1);
  l[DEFAULT] = makeContainer(2, l[MCBASE]);
  setUp(l[DEFAULT], u"", kSceneCamera, 1, 1);
  l[CUTIN] = makeContainer(5, l[BASE]);
  setUp(l[CUTIN], u"cutin", kSceneCamera, 1, 1);
  l[EMOTION] = Sprite3D_create(23, l[PARENT]);
  setUp(l[EMOTION], u"Emotion", -1, 1, -1);
  l[MESSAGE2] = makeScreenLayer(22, l[PARENT]);
  setUp(l[MESSAGE2], u"MESSAGE2", 0, 1, -1);
  l[FRONT] = makeContainer(4, l[PARENT]);
  setUp(l[FRONT], u"front", 5, 1, 1);
  l[MESSAGE] = VarneMessage_createByName(20, l[PARENT]);
  setUp(l[MESSAGE], u"MESSAGE", 0, 1, -1);
  l[EFFECT_ROOT] = Sprite3D_create(50, l[PARENT]);
  setUp(l[EFFECT_ROOT], u"EFFECT_ROOT", kSceneCamera, 0, 1);
  l[AUTOMODE] = makeScreenLayer(21, l[PARENT]);
  setUp(l[AUTOMODE], u"AUTOMODE", 0, 0, 1);
  Cutin2_applyCameraMode();
  FrameLayer_setTimer(layer, kFrameTimer);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  Cutin2Layers* record = recordOf(layer);
  if (!record) return;
  delete record;
  layer->data = nullptr;
  if (rootState().cached == layer) rootState().cached = nullptr;
}

void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code != kEventReset && code != kEventPause) return;
  if (code == kEventReset) {
    SceneEffect_end();
    for (Entry entry : {DEFAULT, CUTIN, FRONT}) clearContainer(entryOf(layer, entry));
  }
  // Event 14 pauses or resumes the objects of the back, character and default layers: plain
  // containers have none.
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != kFrameTimer) return;
  float hide = MessageWindow_getHideAmount();
  if (FrameLayer* front = entryOf(layer, FRONT)) {
    D3DXMATRIX shift;
    D3DXMatrixTranslation(&shift, 0, kHideShift * hide, 0);
    FrameLayer_setMatrix(front, &shift);
    FrameLayer_setAlpha(front, 1.0f - hide);
  }
  Cutin2_applyCameraMode();
}

// The first registration also registers the effect classes (a scene effect lives under the
// root's EFFECT_ROOT).
void registerClass() {
  RootState& s = rootState();
  if (s.registered && FrameLayer_findClass(u"CUTIN2")) return;
  Effect_registerClasses();
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"CUTIN2", sizeof(u"CUTIN2"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onEvent = onEvent;
  cls.onTimer = onTimer;
  FrameLayer_registerClass(&cls);
  s.registered = true;
}

}  // namespace

FrameLayer* Cutin2_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"CUTIN2", id, parent);
}

FrameLayer* Cutin2_get() {
  RootState& s = rootState();
  if (!s.cached) s.cached = FrameLayer_GetItem(System_GetScreen(kGameScreen), CUTIN2_ID);
  return recordOf(s.cached) ? s.cached : nullptr;
}

FrameLayer* Cutin2_getContainer(FrameLayer* root, const char16_t* name) {
  if (!recordOf(root)) return nullptr;
  if (!name) name = u"";
  if (U16_IEquals(name, u"back")) return entryOf(root, BACK);
  if (U16_IEquals(name, u"chara")) return entryOf(root, CHARA);
  if (U16_IEquals(name, u"cutin")) return entryOf(root, CUTIN);
  if (U16_IEquals(name, u"front")) return entryOf(root, FRONT);
  return entryOf(root, DEFAULT);
}

FrameLayer* Cutin2_find(const char16_t* name) { return Cutin2_getContainer(Cutin2_get(), name); }

FrameLayer* Cutin2_getContainerOfTag(FrameLayer* root, const XmlNode* node) {
  return Cutin2_getContainer(root, XmlNode_getAttr(node, u"parent"));
}

int Cutin2_getContainerCamera(const char16_t* name) {
  FrameLayer* container = Cutin2_find(name);
  return container ? container->camera : -1;
}

// STAND-IN(layer containers): nothing is dispatched; the trace sees the tag.
void Cutin2_dispatchLayerTag(FrameLayer* root, const XmlNode* node) {
  AdvTrace_called("Cutin2_dispatchLayerTag", AdvTrace_args(node));
  if (!root || !node) return;
  DebugLog(u"i layer tag <%s> has no container to go to\n", XmlNode_name(node));
}

// STAND-IN(layer containers): there is no such layer; the trace sees the tag.
XmlNode* Cutin2_getLayerOfTag(FrameLayer*, const XmlNode* node) {
  AdvTrace_called("Cutin2_getLayerOfTag", AdvTrace_args(node));
  return nullptr;
}

FrameLayer* Cutin2_getParent() { return entryOf(Cutin2_get(), PARENT); }
FrameLayer* Cutin2_getBase() { return entryOf(Cutin2_get(), BASE); }
FrameLayer* Cutin2_getChara() { return entryOf(Cutin2_get(), CHARA); }
FrameLayer* Cutin2_getChara(FrameLayer* root) { return entryOf(root, CHARA); }
FrameLayer* Cutin2_getMessage() { return entryOf(Cutin2_get(), MESSAGE); }
FrameLayer* Cutin2_getMessage2() { return entryOf(Cutin2_get(), MESSAGE2); }
FrameLayer* Cutin2_getEmotion() { return entryOf(Cutin2_get(), EMOTION); }
FrameLayer* Cutin2_getEffectRoot() { return entryOf(Cutin2_get(), EFFECT_ROOT); }
FrameLayer* Cutin2_getAutomode() { return entryOf(Cutin2_get(), AUTOMODE); }

void Cutin2_applyCameraMode() {
  // Without scenario cameras the scene is seen as the design space (camera 0) is, shaken.
  D3DXMATRIX projection, view, shake, shaken;
  FrameLayer_getCameraMatrices(0, &projection, &view);
  VarneSystem_getQuakeMatrix(&shake);
  D3DXMatrixMultiply(&shaken, &shake, &view);
  FrameLayer_setCameraMatrices(kSceneCamera, &projection, &shaken);
}

int Cutin2_refreshLayers(int) {
  // Nothing to re-create while a fast-forward runs; plain containers hold no sources either.
  return SceneSkip_isActive() ? 1 : 0;
}

// STAND-IN(layer containers): plain containers hold no sources to re-create; the trace sees the
// call.
void Cutin2_refreshCgLayers() {
  AdvTrace_called("Cutin2_refreshCgLayers");
  Cutin2_refreshLayers(1);
}
// STAND-IN(layer containers): as Cutin2_refreshCgLayers.
void Cutin2_refreshCharaLayers() {
  AdvTrace_called("Cutin2_refreshCharaLayers");
  Cutin2_refreshLayers(2);
}
// STAND-IN(layer containers): plain containers have nothing to resume; the trace sees the call.
void Cutin2_clearItemFlag() { AdvTrace_called("Cutin2_clearItemFlag"); }
// STAND-IN(layer containers): the default container has nothing to process.
void Cutin2_processDefault() {}

void Layer_clearBack() { clearContainer(Cutin2_find(u"back")); }

void Cutin2_scaleBase(FrameLayer* layer) {
  VarneMessage_setElementOpacity(layer, u"base", VarneSystem_getWindowAlpha() * MessageWindow_getAlpha());
}

int Tag_getVector3(const XmlNode* node, const char16_t* name, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  const char16_t* text = XmlNode_getAttr(node, name);
  if (!text || !*text) return 0;
  Fmt_ScanS(text, u"%f %f %f", &out[0], &out[1], &out[2]);
  return 1;
}

void Cutin2_saveState(StreamIO* stream) {
  SceneEffect_end();
  // Cameras, containers and balloons write nothing until they are built; the shake does.
  VarneSystem_saveQuake(stream);
}

void Cutin2_loadState(StreamIO* stream) { VarneSystem_readQuake(stream); }

void Cutin2_resetForTests() { rootState() = RootState{}; }
