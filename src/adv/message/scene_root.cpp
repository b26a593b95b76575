#include "adv/message/scene_root.h"

#include <cstring>
#include <string_view>

#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/layer_tags.h"
#include "adv/message/message_state.h"
#include "adv/tag/scenario_tag.h"
#include "adv/stage/scene_layer.h"
#include "adv/stage/scene_skip.h"
#include "adv/tag/splitter.h"
#include "adv/message/message_window.h"
#include "adv/message/varne_message.h"
#include "adv/message/word_balloon.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/aspect.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

constexpr int kSceneCamera = 3;
constexpr int kFrameTimer = 0;
constexpr float kHideShift = 100.0f;

// The record's entries (11 and 12 stay empty; 10 is the character layer that owns "chara").
enum Entry {
  PARENT = 0, BASE, MCBASE, BACK, CHARA, MESSAGE, MESSAGE2, DEFAULT, CUTIN, FRONT,
  CHARA_SYSTEM = 10, AUTOMODE = 13, EFFECT_ROOT, EMOTION, ENTRY_COUNT
};

// The scene root's private record. The layers keep their creator's reference, as every layer
// of the tree does until it is deleted with the root.
struct Cutin2Layers {
  FrameLayer* layers[ENTRY_COUNT] = {};
};

struct RootState {
  FrameLayer* cached = nullptr;  // no reference: the tree keeps the root for the whole run
  bool registered = false;
  D3DXMATRIX shake;  // taken with the cameras each frame
  RootState() { D3DXMatrixIdentity(&shake); }
};

RootState& rootState() {
  static RootState s;
  return s;
}

int onCreate(FrameLayer* layer);

// The root's record: the class is known by its own slot (one word compared, not the name: the
// scene's entries are asked for several times on every frame).
Cutin2Layers* recordOf(FrameLayer* root) {
  return root && root->cls && root->cls->onCreate == onCreate ? static_cast<Cutin2Layers*>(root->data) : nullptr;
}

FrameLayer* entryOf(FrameLayer* root, Entry entry) {
  Cutin2Layers* record = recordOf(root);
  return record ? record->layers[entry] : nullptr;
}

FrameLayer* makeContainer(int id, FrameLayer* parent) { return LayerContainer_create(parent, id); }

// The five containers in their saved order.
constexpr Entry kContainers[] = {BACK, CHARA, DEFAULT, CUTIN, FRONT};

// The MESSAGE2 and AUTOMODE screen layers.
FrameLayer* makeScreenLayer(int id, FrameLayer* parent) { return SVGLayer2_create(id, parent); }

void setUp(FrameLayer* layer, const char16_t* text, int camera, int visible, int enabled) {
  if (!layer) return;
  FrameLayer_setText(layer, text);
  if (camera >= 0) FrameLayer_setCamera(layer, camera);
  if (visible >= 0) FrameLayer_SetVisible(layer, visible);
  if (enabled >= 0) FrameLayer_SetEnable(layer, enabled);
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
  setUp(l[MCBASE], u"MCBASE", kSceneCamera, 1, 1);  // shown: the containers under it are the scene
  l[BACK] = makeContainer(0, l[MCBASE]);
  setUp(l[BACK], u"back", kSceneCamera, 1, 1);
  l[CHARA_SYSTEM] = CharaSystem_create(1, l[MCBASE]);
  setUp(l[CHARA_SYSTEM], u"VARNESYSTEM_CHARA", kSceneCamera, 1, 1);
  l[CHARA] = CharaSystem_container(l[CHARA_SYSTEM]);
  setUp(l[CHARA], u"chara", kSceneCamera, 1, 1);
  l[DEFAULT] = makeContainer(2, l[MCBASE]);
  setUp(l[DEFAULT], u"", kSceneCamera, 1, 1);
  l[CUTIN] = makeContainer(5, l[BASE]);
  setUp(l[CUTIN], u"cutin", kSceneCamera, 1, 1);
  l[EMOTION] = Sprite3D_create(23, l[PARENT]);
  setUp(l[EMOTION], u"Emotion", -1, 1, -1);
  BBS_register();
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
  layer->flags |= FL_DRAWS_CHILDREN;
  Splitter_create();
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

void onEvent(FrameLayer* layer, int code, intptr_t, void* data) {
  if (code == LAYER_EVENT_RESET) {
    SceneEffect_end();
    for (Entry entry : {DEFAULT, CUTIN, FRONT}) LayerContainer_clearAll(entryOf(layer, entry));
  } else if (code == LAYER_EVENT_PAUSE) {
    for (Entry entry : {BACK, CHARA, DEFAULT}) LayerContainer_pause(entryOf(layer, entry), data ? 1 : 0);
  }
}

// Slot 3 to a scenario camera (shaken), and the device's view and projection with it.
void useCamera(int index, const D3DXMATRIX& shake) {
  D3DXMATRIX view, projection, shaken;
  Camera_getMatrices(index, &view, &projection);
  D3DXMatrixMultiply(&shaken, &shake, &view);
  FrameLayer_setCameraMatrices(kSceneCamera, &projection, &shaken);
  FrameLayer_applyCamera(kSceneCamera);
}

void setClipPlane(const D3DXPLANE* plane) {
  IDirect3DDevice9* device = Direct3D_device();
  if (!device) return;
  if (plane) device->SetClipPlane(0, &plane->a);
  Render_setRenderState(D3DRS_CLIPPLANEENABLE, plane ? 1 : 0);
}

// The subtree through camera "0"; with camera "1" visible, the scene (BASE) a second time
// beyond the splitter, each half clipped by its plane; the layers above the scene (icons, message
// layers, the front container, effects) once and unclipped after both halves.
void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  Cutin2Layers* record = recordOf(layer);
  if (!record) return;
  D3DXMATRIX shake = rootState().shake, savedProjection, savedView;
  FrameLayer_getCameraMatrices(kSceneCamera, &savedProjection, &savedView);
  int second = CameraList_find(u"1");
  bool split = second >= 0 && Camera_isVisible(second);
  if (!split) {
    useCamera(0, shake);
    for (int i = 0; i < FrameLayer_childCount(layer); ++i)
      FrameLayer_drawChild(FrameLayer_childAt(layer, i), &context->world, context->alpha, context->clip);
  } else if (FrameLayer* parent = record->layers[PARENT]) {
    D3DXMATRIX world;
    D3DXMatrixMultiply(&world, &parent->matrix, &context->world);
    float alpha = context->alpha * parent->alpha;
    FrameLayer* base = record->layers[BASE];
    D3DXPLANE plane;
    useCamera(0, shake);
    Splitter_getClipPlaneB(&plane);
    setClipPlane(&plane);
    FrameLayer_drawChild(base, &world, alpha, context->clip);
    useCamera(second, shake);
    Splitter_getClipPlaneA(&plane);
    setClipPlane(&plane);
    FrameLayer_drawChild(base, &world, alpha, context->clip);
    setClipPlane(nullptr);
    useCamera(0, shake);
    for (int i = 0; i < FrameLayer_childCount(parent); ++i) {
      FrameLayer* child = FrameLayer_childAt(parent, i);
      if (child != base) FrameLayer_drawChild(child, &world, alpha, context->clip);
    }
  }
  FrameLayer_setCameraMatrices(kSceneCamera, &savedProjection, &savedView);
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
  Emotion_updateAll();
}

// What the frame timer reads and writes: the window's hide amount and the front's matrix and
// opacity, the screen shake, the cameras, the screen's logical size and aspect, the scene
// camera's matrices; 0 while a camera moves or an emotion icon stands (it follows its character).
// The cameras' own matrices follow from the rest (only the camera list's update writes them).
uint64_t timerState(FrameLayer* layer, const FrameLayerTimer*) {
  if (Emotion_count() > 0) return 0;
  FrameLayerStateDigest digest;
  D3DXMATRIX shake;
  VarneSystem_getQuakeMatrix(&shake);
  digest.add(MessageWindow_getHideAmount()), digest.add(shake), digest.add(CameraList_current());
  for (int i = 0; i < CameraList_count(); ++i) {
    const Camera* c = CameraList_get(i);
    for (const Tween3* track : {&c->fieldOfView, &c->position, &c->rotation, &c->zoom}) {
      if (track->active) return 0;
      digest.add(*track);
    }
    digest.add(c->perspective), digest.add(c->visible);
  }
  int width = 0, height = 0;
  Screen_getLogicalSize(&width, &height);
  D3DXMATRIX screen, projection, view;
  Aspect_screenMatrix(&screen);
  FrameLayer_getCameraMatrices(kSceneCamera, &projection, &view);
  digest.add(width), digest.add(height), digest.add(CfgIni_getAspectMode()), digest.add(screen);
  digest.add(projection), digest.add(view), digest.add(rootState().shake);
  const FrameLayer* front = entryOf(layer, FRONT);
  digest.add(front);
  if (front) digest.add(front->matrix), digest.add(front->alpha);
  return digest.result();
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
  cls.onDraw = onDraw;
  cls.onTimer = onTimer;
  cls.timerState = timerState;
  cls.timerRestsWhenSettled = true;
  FrameLayer_registerClass(&cls);
  s.registered = true;
}

}  // namespace

FrameLayer* Cutin2_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"CUTIN2", id, parent);
}

// Only the scene root is kept: another layer at its id is not it, and may go before the root comes.
FrameLayer* Cutin2_get() {
  RootState& s = rootState();
  if (!s.cached) {
    FrameLayer* found = FrameLayer_GetItem(System_GetScreen(SCREEN_GAME), CUTIN2_ID);
    if (recordOf(found)) s.cached = found;
  }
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

void Cutin2_dispatchLayerTag(FrameLayer* root, const XmlNode* node) {
  if (!root || !node) return;
  Layer_dispatchTag(Cutin2_getContainerOfTag(root, node), node);
}

XmlNode* Cutin2_getLayerOfTag(FrameLayer* root, const XmlNode* node) {
  FrameLayer* container = Cutin2_getContainerOfTag(root, node);
  return LayerContainer_layerToTag(container, LayerContainer_findLayer(container, XmlNode_getAttr(node, u"id")));
}

FrameLayer* Cutin2_getParent() { return entryOf(Cutin2_get(), PARENT); }
FrameLayer* Cutin2_getBase() { return entryOf(Cutin2_get(), BASE); }
FrameLayer* Cutin2_getChara() { return entryOf(Cutin2_get(), CHARA); }
FrameLayer* Cutin2_getChara(FrameLayer* root) { return entryOf(root, CHARA); }
FrameLayer* Cutin2_getCharaSystem() { return entryOf(Cutin2_get(), CHARA_SYSTEM); }
FrameLayer* Cutin2_getMessage() { return entryOf(Cutin2_get(), MESSAGE); }
FrameLayer* Cutin2_getMessage2() { return entryOf(Cutin2_get(), MESSAGE2); }
FrameLayer* Cutin2_getEmotion() { return entryOf(Cutin2_get(), EMOTION); }
FrameLayer* Cutin2_getEffectRoot() { return entryOf(Cutin2_get(), EFFECT_ROOT); }
FrameLayer* Cutin2_getAutomode() { return entryOf(Cutin2_get(), AUTOMODE); }

void Cutin2_applyCameraMode() {
  CameraList_update();
  D3DXMATRIX projection, view, shake, shaken;
  Camera_getCurrentMatrices(&view, &projection);
  VarneSystem_getQuakeMatrix(&shake);
  rootState().shake = shake;  // the frame is drawn with the shake its cameras were updated with
  D3DXMatrixMultiply(&shaken, &shake, &view);
  FrameLayer_setCameraMatrices(kSceneCamera, &projection, &shaken);
}

int Cutin2_refreshLayers(int kind) {
  if (SceneSkip_isActive()) return 1;
  FrameLayer* root = Cutin2_get();
  for (Entry entry : {BACK, DEFAULT, CUTIN, FRONT, CHARA}) LayerContainer_reloadSources(entryOf(root, entry), kind);
  return 0;
}

void Cutin2_refreshCgLayers() { Cutin2_refreshLayers(1); }
void Cutin2_refreshCharaLayers() { Cutin2_refreshLayers(2); }

void Cutin2_clearItemFlag() {
  FrameLayer* root = Cutin2_get();
  for (Entry entry : {BACK, DEFAULT, CUTIN, FRONT, CHARA}) LayerContainer_pause(entryOf(root, entry), 0);
}

void Cutin2_processDefault() {
  if (!SceneSkip_isActive()) LayerContainer_restartSounds(Cutin2_find(u""));
}

void Layer_clearBack() { tag(u"<layerclear parent='back'>"); }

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
  FrameLayer* root = Cutin2_get();
  CameraList_save(stream);
  for (Entry entry : kContainers) LayerContainer_save(entryOf(root, entry), stream);
  VarneSystem_saveQuake(stream);
  WordBalloonList_save(stream);
}

bool Cutin2_loadState(StreamIO* stream) {
  SceneEffect_end();
  FrameLayer* root = Cutin2_get();
  bool ok = CameraList_load(stream);
  // A container that is missing still has its record read, so that what follows is read from
  // its own place; its layers have nowhere to go.
  for (Entry entry : kContainers) {
    FrameLayer* container = entryOf(root, entry);
    if (!ok) LayerContainer_releaseAll(container);
    else ok = container ? LayerContainer_load(container, stream) : LayerContainer_skip(stream);
  }
  if (!ok) {
    DebugLog(u"! Cutin2_loadState: a damaged scene record is refused\n");
    return false;
  }
  VarneSystem_readQuake(stream);
  if (!WordBalloonList_load(stream)) {
    DebugLog(u"! Cutin2_loadState: a damaged balloon record is refused\n");
    return false;
  }
  return true;
}

void Cutin2_resetForTests() { rootState() = RootState{}; }
