// Sections: tree state; classes; references and freeing; create, attach, move, delete; state of
// the node; visibility, focus, capture; messages and broadcasts; timers; modal stack and
// accelerators; start and end.
#include "scene/frame_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/hash.h"
#include "base/hooks.h"
#include "base/wstr.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/layer_anim.h"
#include "scene/named_layer.h"
#include "scene/scene_hooks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNE_LAYER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VARNE_LAYER_ASAN)
#define VARNE_LAYER_ASAN 1
#endif

#ifdef VARNE_LAYER_ASAN
#include <sanitizer/asan_interface.h>
#endif

// ---------------------------------------------------------------------------------------------
// Tree state: the one process-wide tree, behind the tree lock (timers behind the timer lock).

namespace {

struct TreeState {
  RecursiveLock treeLock;
  RecursiveLock timerLock;
  Hash* classes = nullptr;
  FrameLayer* root = nullptr;
  FrameLayer* focus = nullptr;    // holds a reference
  FrameLayer* capture = nullptr;  // no reference
  FrameLayer* hover = nullptr;    // no reference
  std::vector<FrameLayerModalEntry*> modals;
  FrameLayerAccelSet baseAccel;
  std::vector<FrameLayerAccel> baseTable;
  std::vector<FrameLayerTimer*> timers;
  // Timer records are taken from slabs and given back there, so the pass walks records that lie
  // together in memory rather than one allocation each.
  std::vector<std::unique_ptr<FrameLayerTimer[]>> timerSlabs;
  std::vector<FrameLayerTimer*> freeTimers;  // the lowest address last, taken first
  int passDepth = 0;  // timer passes running (a wait loop inside a callback nests them)
  int32_t serial = 0;
  uint32_t enableChanges = 0;  // FrameLayer_enableChangeCount
};

TreeState& treeState() {
  static TreeState* state = new TreeState();  // lives to the end of the process
  return *state;
}

}  // namespace

void Mem_freeIfSet(void* block) {
  if (block) free(block);
}

namespace {
// The tree lock's holds through FrameLayer_lock on this thread: a hold inside another (a timer's
// state or a draw slot under the frame pass, which hold it already) is counted, not taken again.
thread_local int t_treeHolds = 0;
}  // namespace

void FrameLayer_lock() {
  if (t_treeHolds++ == 0) treeState().treeLock.lock();
}
void FrameLayer_unlock() {
  if (--t_treeHolds == 0) treeState().treeLock.unlock();
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace {
int ClassHash(const void* key) { return WStr_HashSum(static_cast<const char16_t*>(key)); }
int ClassEqual(const void* value, const void* key) {
  return U16_Cmp(static_cast<const FrameLayerClass*>(value)->name, static_cast<const char16_t*>(key)) == 0;
}
void ClassFree(void* value) { free(value); }

Hash* Classes(TreeState& t) {
  if (!t.classes) t.classes = Hash_New(256, ClassHash, ClassEqual, ClassFree);
  return t.classes;
}
}  // namespace

void FrameLayer_registerClass(const FrameLayerClass* cls) {
  if (!cls) return;
  TreeState& t = treeState();
  FrameLayerLock guard;
  FrameLayerClass named = *cls;
  named.name[31] = 0;
  if (Hash_Find(Classes(t), named.name)) {
    DebugLog(u"クラスの再定義 %s\n", named.name);
    return;
  }
  auto* copy = static_cast<FrameLayerClass*>(malloc(sizeof(FrameLayerClass)));
  if (!copy) return;
  *copy = named;
  copy->reserved = nullptr;
  if (!Hash_Insert(Classes(t), copy->name, copy)) free(copy);
}

void* FrameLayer_classData(const FrameLayer* layer, const char16_t* className) {
  if (!layer || !layer->cls || !className) return nullptr;
  // Asked for every layer on every frame: one pass over the two names.
  const char16_t* a = layer->cls->name;
  const char16_t* b = className;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b ? layer->data : nullptr;
}

FrameLayerClass* FrameLayer_findClass(const char16_t* name) {
  if (!name) return nullptr;
  TreeState& t = treeState();
  FrameLayerLock guard;
  return t.classes ? static_cast<FrameLayerClass*>(Hash_Find(t.classes, name)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// References and freeing

namespace {

void RemoveChild(FrameLayer* parent, FrameLayer* child) {
  if (!parent || !parent->children) return;
  int index = Array_IndexOf(parent->children, child);
  if (index >= 0) Array_Remove(parent->children, index);
}

void AppendChild(FrameLayer* parent, FrameLayer* child) {
  if (!parent->children) parent->children = Array_New(32, 32, kArrayPointerSize);
  if (parent->children) Array_Append(parent->children, child);
}

void FreeNode(FrameLayer* layer) {
  Array_Delete(layer->children);
  Mem_freeIfSet(layer->text);
  delete layer->clip;
  delete layer;
}

// Runs the destroy slot of a node that is not deleted yet and clears its data. Timers and
// animation properties go with it.
void RunDestroy(FrameLayer* layer) {
  layer->flags |= FL_DELETED;
  if (layer->cls && layer->cls->onDestroy) layer->cls->onDestroy(layer);
  layer->data = nullptr;
  FrameLayer_killTimers(layer);
  if (layer->anim) LayerAnim_release(layer);
}

}  // namespace

void FrameLayer_addRefUnlocked(FrameLayer* layer) {
  if (layer) ++layer->refCount;
}

int32_t FrameLayer_releaseUnlocked(FrameLayer* layer) {
  if (!layer) return 0;
  if (--layer->refCount > 0) return layer->refCount;
  if (!(layer->flags & FL_DELETED)) {
    // Released without a delete: the class data still needs its destroy slot. The node is
    // held once more while the slot runs, and survives if the slot took a reference.
    DebugLog(u"debug\r\n");
    layer->refCount = 1;
    RunDestroy(layer);
    if (--layer->refCount > 0) return layer->refCount;
  }
  TreeState& t = treeState();
  if (t.focus == layer) t.focus = nullptr;
  if (t.capture == layer) t.capture = nullptr;
  if (t.hover == layer) t.hover = nullptr;
  FrameLayer_forgetLayer(layer);
  if (layer->anim) {  // only when its timer already died: the timer holds a reference
    layer->refCount = 1;
    LayerAnim_release(layer);
    if (--layer->refCount > 0) return layer->refCount;
  }
  FreeNode(layer);
  return 0;
}

void FrameLayer_addRef(FrameLayer* layer) {
  if (!layer) return;
  FrameLayerLock guard;
  FrameLayer_addRefUnlocked(layer);
}

int32_t FrameLayer_release(FrameLayer* layer) {
  if (!layer) return 0;
  FrameLayerLock guard;
  return FrameLayer_releaseUnlocked(layer);
}

LayerSnapshot::LayerSnapshot(const FrameLayer* parent) {
  if (!parent) return;
  FrameLayerLock guard;
  int count = Array_Count(parent->children);
  items_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* child = static_cast<FrameLayer*>(Array_Get(parent->children, i));
    if (!child) continue;
    FrameLayer_addRefUnlocked(child);
    items_.push_back(child);
  }
}

LayerSnapshot::~LayerSnapshot() {
  if (items_.empty()) return;
  FrameLayerLock guard;
  for (FrameLayer* child : items_) FrameLayer_releaseUnlocked(child);
}

// ---------------------------------------------------------------------------------------------
// Create, attach, move, delete

FrameLayer* FrameLayer_create(const char16_t* className, int32_t id, FrameLayer* parent) {
  FrameLayerClass* cls = FrameLayer_findClass(className);
  if (!cls) return nullptr;
  TreeState& t = treeState();
  FrameLayerLock guard;
  auto* layer = new FrameLayer();
  layer->cls = cls;
  layer->id = id;
  layer->serial = t.serial++;
  layer->camera = parent ? parent->camera : 0;
  D3DXMatrixIdentity(&layer->matrix);
  if (parent) FrameLayer_attach(parent, layer);
  if (cls->onCreate && cls->onCreate(layer) == 0) {
    // Failed: undo the attach and free the node; its destroy slot does not run.
    layer->flags |= FL_DELETED;
    layer->data = nullptr;
    FrameLayer_killTimers(layer);
    if (layer->anim) LayerAnim_release(layer);
    if (FrameLayer* p = layer->parent) {
      layer->parent = nullptr;
      RemoveChild(p, layer);
      FrameLayer_releaseUnlocked(p);
      FrameLayer_releaseUnlocked(layer);
    }
    FrameLayer_releaseUnlocked(layer);
    return nullptr;
  }
  return layer;
}

void FrameLayer_attach(FrameLayer* parent, FrameLayer* child) {
  if (!parent || !child) return;
  FrameLayerLock guard;
  FrameLayer_addRefUnlocked(parent);
  FrameLayer_addRefUnlocked(child);
  child->parent = parent;
  AppendChild(parent, child);
  Render_invalidate();
}

void FrameLayer_setParent(FrameLayer* layer, FrameLayer* newParent) {
  if (!layer) return;
  FrameLayerLock guard;
  FrameLayer* old = layer->parent;
  if (old == newParent) return;
  if (old) {
    RemoveChild(old, layer);
    layer->parent = nullptr;
    layer->detachedRef = true;  // the old array's reference stays with the layer
    FrameLayer_releaseUnlocked(old);
  }
  if (newParent) {
    if (!layer->detachedRef) FrameLayer_addRefUnlocked(layer);  // never attached before
    layer->detachedRef = false;
    FrameLayer_addRefUnlocked(newParent);
    layer->parent = newParent;
    AppendChild(newParent, layer);
  }
  Render_invalidate();
}

void FrameLayer_delete(FrameLayer* layer) {
  if (!layer) return;
  TreeState& t = treeState();
  FrameLayerLock guard;
  if (layer->flags & FL_NAMED) {
    NamedLayer_detach(layer);
    return;
  }
  if (t.focus == layer) {
    t.focus = nullptr;
    if (FrameLayer_releaseUnlocked(layer) == 0) return;
  }
  if (layer->flags & FL_DELETED) return;

  LayerRef hold(layer);  // the node outlives its own delete until the end of this call
  layer->flags |= FL_DELETED;
  Render_invalidate();
  if (layer->cls->onDestroy) layer->cls->onDestroy(layer);
  layer->data = nullptr;
  FrameLayer_killTimers(layer);
  LayerAnim_release(layer);
  FrameLayer_forgetLayer(layer);
  if (t.hover == layer) t.hover = nullptr;
  if (t.capture == layer) t.capture = nullptr;

  {
    LayerSnapshot children(layer);
    const auto& items = children.items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) FrameLayer_delete(*it);
  }
  if (Array_Count(layer->children) == 0) {
    Array_Delete(layer->children);
    layer->children = nullptr;
  }

  if (FrameLayer* parent = layer->parent) {
    layer->parent = nullptr;
    RemoveChild(parent, layer);
    FrameLayer_releaseUnlocked(parent);
    FrameLayer_releaseUnlocked(layer);  // the parent's child array
    FrameLayer_releaseUnlocked(layer);  // the creator's (the hold keeps the node meanwhile)
  } else {
    if (layer->detachedRef) {  // the reference of the child array it left
      layer->detachedRef = false;
      FrameLayer_releaseUnlocked(layer);
    }
    FrameLayer_releaseUnlocked(layer);
  }
}

FrameLayer* FrameLayer_getRoot() { return treeState().root; }
FrameLayer* FrameLayer_getRootLayer() { return treeState().root; }

FrameLayer* FrameLayer_GetItem(FrameLayer* parent, int32_t id) {
  if (!parent) return nullptr;
  FrameLayerLock guard;
  int count = Array_Count(parent->children);
  for (int i = 0; i < count; ++i) {
    auto* child = static_cast<FrameLayer*>(Array_Get(parent->children, i));
    if (child && child->id == id && !(child->flags & FL_DELETED)) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// State of the node

void FrameLayer_setText(FrameLayer* layer, const char16_t* text) {
  if (!layer) return;
  char16_t* copy = WStr_Dup(text);
  Mem_freeIfSet(layer->text);
  layer->text = copy;
  Render_invalidate();
}

// Setting the same matrix again (a cursor that stands still) changes no picture.
void FrameLayer_setMatrix(FrameLayer* layer, const D3DXMATRIX* m) {
  if (!layer || !m) return;
  if ((layer->flags & FL_HAS_MATRIX) && std::memcmp(&layer->matrix, m, sizeof *m) == 0) return;
  layer->matrix = *m;
  layer->flags |= FL_HAS_MATRIX;
  Render_invalidate();
}

void FrameLayer_resetMatrix(FrameLayer* layer) {
  if (!layer) return;
  D3DXMatrixIdentity(&layer->matrix);
  if (layer->flags & FL_HAS_MATRIX) Render_invalidate();
  layer->flags &= ~FL_HAS_MATRIX;
}

void FrameLayer_setClip(FrameLayer* layer, const FrameLayerClip* block) {
  if (!layer) return;
  Render_invalidate();
  if (!block) {
    delete layer->clip;
    layer->clip = nullptr;
    return;
  }
  if (!layer->clip) layer->clip = new FrameLayerClip();
  *layer->clip = *block;
}

void FrameLayer_setCamera(FrameLayer* layer, int32_t index) {
  if (!layer || index < 0 || index > 9 || layer->camera == index) return;
  layer->camera = index;
  Render_invalidate();
}

void FrameLayer_setAlpha(FrameLayer* layer, float alpha) {
  if (!layer) return;
  if (!(alpha > 0.0f)) alpha = 0.0f;  // NaN counts as 0
  if (alpha > 1.0f) alpha = 1.0f;
  if (layer->alpha == alpha) return;
  layer->alpha = alpha;
  FrameLayer_invalidateLayer(layer);
}

float FrameLayer_totalAlpha(const FrameLayer* layer) {
  float a = 1.0f;
  for (; layer; layer = layer->parent) a *= layer->alpha;
  return a;
}

void FrameLayer_worldMatrix(const FrameLayer* layer, D3DXMATRIX* out) {
  if (!out) return;
  D3DXMatrixIdentity(out);
  for (; layer; layer = layer->parent)
    if (layer->flags & FL_HAS_MATRIX) D3DXMatrixMultiply(out, out, &layer->matrix);
}

void FrameLayer_setDirty(FrameLayer* layer) {
  if (layer) layer->flags |= FL_DIRTY;
}
void FrameLayer_clearDirty(FrameLayer* layer) {
  if (layer) layer->flags &= ~FL_DIRTY;
}
bool FrameLayer_isDirty(const FrameLayer* layer) { return layer && (layer->flags & FL_DIRTY); }

// ---------------------------------------------------------------------------------------------
// Visibility, focus, capture

bool FrameLayer_isWithin(const FrameLayer* layer, const FrameLayer* ancestor) {
  if (!ancestor) return false;
  for (; layer; layer = layer->parent)
    if (layer == ancestor) return true;
  return false;
}

void FrameLayer_SetVisible(FrameLayer* layer, int show) {
  // Already as asked (an evaluation sets every layer's visibility each frame): nothing to hold.
  if (!layer || ((layer->flags & FL_VISIBLE) != 0) == (show != 0)) return;
  TreeState& t = treeState();
  LayerRef hold(layer);
  if (show) {
    if (layer->flags & FL_VISIBLE) return;
    if (layer->cls->onShow && layer->cls->onShow(layer, 1) == 0) return;
    layer->flags |= FL_VISIBLE;
    Render_invalidate();
    return;
  }
  if (!(layer->flags & FL_VISIBLE)) return;
  if (FrameLayer_isWithin(t.focus, layer)) FrameLayer_SetFocus(nullptr);
  if (layer->cls->onShow && layer->cls->onShow(layer, 0) == 0) return;
  layer->flags &= ~FL_VISIBLE;
  Render_invalidate();
  if (FrameLayer_isWithin(t.capture, layer)) FrameLayer_setCapture(nullptr);
}

void FrameLayer_SetEnable(FrameLayer* layer, int enable) {
  if (!layer) return;
  TreeState& t = treeState();
  if (((layer->flags & FL_ENABLED) != 0) != (enable != 0)) ++t.enableChanges;
  if (enable) {
    layer->flags |= FL_ENABLED;
    return;
  }
  FrameLayerLock guard;
  if (t.capture == layer) t.capture = nullptr;
  if (t.hover == layer) t.hover = nullptr;
  layer->flags &= ~FL_ENABLED;
}

void FrameLayer_SetFocus(FrameLayer* layer) {
  TreeState& t = treeState();
  FrameLayerLock guard;
  if (t.focus == layer) return;
  if (layer && (layer->flags & FL_DELETED)) return;
  FrameLayer* old = t.focus;
  t.focus = layer;
  FrameLayer_addRefUnlocked(layer);
  if (old && !(old->flags & FL_DELETED) && old->cls->onFocus) old->cls->onFocus(old, 0);
  if (layer && layer->cls->onFocus) layer->cls->onFocus(layer, 1);
  FrameLayer_releaseUnlocked(old);
  if (t.focus) DebugLog(u"setFocus %d %s\n", t.focus->id, t.focus->cls->name);
  else DebugLog(u"setFocus NULL\n");
}

FrameLayer* FrameLayer_getFocus() { return treeState().focus; }

void FrameLayer_setCapture(FrameLayer* layer) {
  TreeState& t = treeState();
  {
    FrameLayerLock guard;
    t.capture = layer;
  }
  if (layer) Hook_call(Scene_hooks(), &SceneHooks::setWindowCapture, true);
}

void FrameLayer_releaseCapture() {
  TreeState& t = treeState();
  {
    FrameLayerLock guard;
    t.capture = nullptr;
  }
  Hook_call(Scene_hooks(), &SceneHooks::setWindowCapture, false);
}

uint32_t FrameLayer_enableChangeCount() { return treeState().enableChanges; }

FrameLayer* FrameLayer_getCapture() { return treeState().capture; }
FrameLayer* FrameLayer_getHover() { return treeState().hover; }
void FrameLayer_setHover(FrameLayer* layer) { treeState().hover = layer; }

FrameLayer* FrameLayer_getPointerTarget() {
  TreeState& t = treeState();
  return t.capture ? t.capture : t.hover;
}

namespace {
// The upward walk of the input tests: every node up to the modal top (tested) or the root.
bool WalkFlags(const FrameLayer* layer, uint32_t required) {
  if (!layer) return false;
  const FrameLayer* top = FrameLayer_modalTop();
  for (; layer; layer = layer->parent) {
    if ((layer->flags & required) != required) return false;
    if (layer == top) break;
  }
  return true;
}
}  // namespace

bool FrameLayer_isInputEnabled(const FrameLayer* layer) { return WalkFlags(layer, FL_ENABLED | FL_VISIBLE); }
bool FrameLayer_isEnabledToModal(const FrameLayer* layer) { return WalkFlags(layer, FL_ENABLED); }

void FrameLayer_setImeOpen(bool open) {
  Hook_call(Scene_hooks(), &SceneHooks::setImeOpen, open);
}

// ---------------------------------------------------------------------------------------------
// Messages and broadcasts

intptr_t FrameLayer_SendMessage(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  if (!layer || (layer->flags & FL_DELETED) || !layer->cls->onCommand) return 0;
  LayerRef hold(layer);
  return layer->cls->onCommand(layer, command, wparam, lparam);
}

intptr_t FrameLayer_callMessage(FrameLayer* layer, uint32_t msg, WPARAM wparam, LPARAM lparam) {
  if (!layer || (layer->flags & FL_DELETED) || !layer->cls->onMessage) return 0;
  LayerRef hold(layer);
  return layer->cls->onMessage(layer, msg, wparam, lparam);
}

intptr_t FrameLayer_notifyParent(FrameLayer* parent, int childId, int code, intptr_t data) {
  if (!parent || (parent->flags & FL_DELETED) || !parent->cls->onNotify) return 0;
  LayerRef hold(parent);
  return parent->cls->onNotify(parent, childId, code, data);
}

namespace {
void Broadcast(FrameLayer* layer, int code, intptr_t argument, void* data) {
  if (layer->flags & FL_DELETED) return;
  if (layer->cls->onEvent) layer->cls->onEvent(layer, code, argument, data);
  if (!layer->children) return;
  LayerSnapshot children(layer);
  for (FrameLayer* child : children.items())
    if (child->parent == layer) Broadcast(child, code, argument, data);
}
}  // namespace

void FrameLayer_broadcast(FrameLayer* layer, int code, intptr_t argument, void* data) {
  if (!layer) layer = treeState().root;
  if (!layer) return;
  LayerRef hold(layer);
  Broadcast(layer, code, argument, data);
}

// ---------------------------------------------------------------------------------------------
// Timers

namespace {

FrameLayerTimer* LiveTimer(TreeState& t, const FrameLayer* layer, int32_t id) {
  for (FrameLayerTimer* timer : t.timers)
    if (timer->layer == layer && timer->id == id && id != -1) return timer;
  return nullptr;
}

bool HasLiveTimer(TreeState& t, const FrameLayer* layer) {
  for (FrameLayerTimer* timer : t.timers)
    if (timer->layer == layer) return true;
  return false;
}

// Makes the record dead and drops its reference; the record stays until a pass removes it.
void KillRecord(TreeState& t, FrameLayerTimer* timer) {
  FrameLayer* layer = timer->layer;
  if (!layer) return;
  timer->layer = nullptr;
  timer->id = -1;
  if (!HasLiveTimer(t, layer)) layer->flags &= ~FL_HAS_TIMERS;
  FrameLayer_releaseUnlocked(layer);
}

// Whether firing the timer now would change nothing: the animation hook is the empty one, or
// the class vouches for its state (timerRestsWhenSettled) and the state is still the one the
// last firing found and left. Such a timer is not fired.
bool Rests(FrameLayerTimer* timer, uint64_t* state) {
  FrameLayer* layer = timer->layer;
  if (!layer || timer->id == -1 || (layer->flags & FL_DELETED)) return false;
  const FrameLayerClass* cls = layer->cls;
  if (timer->id == -2 && cls->onFrame) return LayerAnim_isEmptyFrameHook(cls->onFrame);
  if (!cls->onTimer || !cls->timerState || !cls->timerRestsWhenSettled || timer->settled == 0) return false;
  *state = cls->timerState(layer, timer);
  return timer->idle && *state == timer->settled;
}

// `before` is the state Rests read (0 when it read none).
void Fire(FrameLayerTimer* timer, uint64_t before) {
  FrameLayer* layer = timer->layer;
  if (!layer || timer->id == -1 || (layer->flags & FL_DELETED)) return;
  const FrameLayerClass* cls = layer->cls;
  if (timer->id == -2 && cls->onFrame) {
    cls->onFrame(layer);
  } else if (cls->onTimer) {
    cls->onTimer(layer, timer);
    if (cls->timerState && timer->id != -1 && timer->layer) {
      timer->settled = cls->timerState(layer, timer);
      timer->idle = before != 0 && timer->settled == before;
    }
  } else {
    return;
  }
  ++timer->fireCount;
}

// A record on the free list is poisoned under the address sanitizer, so that a use of a timer
// that is gone is reported as a use of freed memory would be.
void GiveBackRecord(TreeState& t, FrameLayerTimer* timer) {
  t.freeTimers.push_back(timer);
#ifdef VARNE_LAYER_ASAN
  ASAN_POISON_MEMORY_REGION(timer, sizeof *timer);
#endif
}

FrameLayerTimer* NewRecord(TreeState& t) {
  constexpr size_t kSlab = 32;
  if (t.freeTimers.empty()) {
    t.timerSlabs.push_back(std::make_unique<FrameLayerTimer[]>(kSlab));
    for (size_t i = kSlab; i-- > 0;) GiveBackRecord(t, &t.timerSlabs.back()[i]);
  }
  FrameLayerTimer* timer = t.freeTimers.back();
  t.freeTimers.pop_back();
#ifdef VARNE_LAYER_ASAN
  ASAN_UNPOISON_MEMORY_REGION(timer, sizeof *timer);
#endif
  *timer = FrameLayerTimer{};
  return timer;
}

// Removes dead records, unless a pass is walking the list.
void Compact(TreeState& t) {
  if (t.passDepth > 0) return;
  auto dead = std::stable_partition(t.timers.begin(), t.timers.end(),
                                    [](FrameLayerTimer* timer) { return timer->layer != nullptr; });
  for (auto it = dead; it != t.timers.end(); ++it) GiveBackRecord(t, *it);
  t.timers.erase(dead, t.timers.end());
}

}  // namespace

int FrameLayer_setTimer(FrameLayer* layer, int32_t id) {
  if (!layer || id == -1) return 0;
  TreeState& t = treeState();
  FrameLayerLock tree;
  LockGuard timers(t.timerLock);
  if (FrameLayerTimer* timer = LiveTimer(t, layer, id)) {
    timer->fireCount = 0;
    timer->settled = 0;
    timer->startTime = Scene_now();
    return 1;
  }
  FrameLayerTimer* timer = NewRecord(t);
  timer->layer = layer;
  timer->id = id;
  timer->startTime = Scene_now();
  t.timers.push_back(timer);
  layer->flags |= FL_HAS_TIMERS;
  FrameLayer_addRefUnlocked(layer);
  return 1;
}

void FrameLayer_killTimer(FrameLayer* layer, int32_t id) {
  if (!layer || !(layer->flags & FL_HAS_TIMERS)) return;
  TreeState& t = treeState();
  FrameLayerLock tree;
  LockGuard timers(t.timerLock);
  if (FrameLayerTimer* timer = LiveTimer(t, layer, id)) KillRecord(t, timer);
}

void FrameLayer_killTimers(FrameLayer* layer) {
  if (!layer || !(layer->flags & FL_HAS_TIMERS)) return;
  TreeState& t = treeState();
  FrameLayerLock tree;
  LockGuard timers(t.timerLock);
  LayerRef hold(layer);  // the last timer's release must not free the node inside the walk
  for (size_t i = 0; i < t.timers.size(); ++i)
    if (t.timers[i]->layer == layer) KillRecord(t, t.timers[i]);
}

int FrameLayer_hasTimer(FrameLayer* layer, int32_t id) {
  if (!layer || !(layer->flags & FL_HAS_TIMERS)) return -1;
  TreeState& t = treeState();
  LockGuard timers(t.timerLock);
  return LiveTimer(t, layer, id) ? 1 : 0;
}

FrameLayerTimer* FrameLayer_findTimer(FrameLayer* layer, int32_t id) {
  if (!layer || !(layer->flags & FL_HAS_TIMERS)) return nullptr;
  TreeState& t = treeState();
  LockGuard timers(t.timerLock);
  return LiveTimer(t, layer, id);
}

int FrameLayer_timerCount(FrameLayer* layer) {
  if (!layer || !(layer->flags & FL_HAS_TIMERS)) return 0;
  TreeState& t = treeState();
  LockGuard timers(t.timerLock);
  return static_cast<int>(std::count_if(t.timers.begin(), t.timers.end(),
                                        [&](FrameLayerTimer* timer) { return timer->layer == layer; }));
}

// Timers started during the pass wait for the next one. A pass may nest (a wait loop run from
// a callback); records are only removed once the outermost pass ends, so indices hold.
void FrameLayer_tickTimers() {
  TreeState& t = treeState();
  FrameLayerLock tree;  // the timers' state slots take it too: their holds are only counted
  LockGuard timers(t.timerLock);
  if (!t.root) return;
  struct Depth {
    explicit Depth(TreeState& s) : state(s) { ++state.passDepth; }
    ~Depth() {
      --state.passDepth;
      Compact(state);
    }
    TreeState& state;
  } depth(t);
  const size_t count = t.timers.size();
  // A frame apart, the records and their layers have left the caches: asked for all together,
  // their loads overlap instead of following one another.
  for (size_t i = 0; i < count; ++i) __builtin_prefetch(t.timers[i]);
  for (size_t i = 0; i < count; ++i) __builtin_prefetch(t.timers[i]->layer);
  for (size_t i = 0; i < count; ++i) {
    FrameLayerTimer* timer = t.timers[i];
    FrameLayer* layer = timer->layer;
    if (!layer) continue;
    uint64_t state = 0;
    if (Rests(timer, &state)) continue;
    FrameLayer_addRefUnlocked(layer);
    struct Release {
      FrameLayer* layer;
      ~Release() { FrameLayer_releaseUnlocked(layer); }
    } release{layer};
    Fire(timer, state);
    if (timer->layer && (timer->id == -1 || (layer->flags & FL_DELETED))) KillRecord(t, timer);
  }
}

bool FrameLayer_timersNeedFrames() {
  TreeState& t = treeState();
  FrameLayerLock tree;
  LockGuard timers(t.timerLock);
  for (const FrameLayerTimer* timer : t.timers) {
    FrameLayer* layer = timer->layer;
    if (!layer || timer->id == -1 || (layer->flags & FL_DELETED)) continue;
    const FrameLayerClass* cls = layer->cls;
    bool busy;
    if (timer->id == -2 && cls->onFrame) busy = !LayerAnim_isEmptyFrameHook(cls->onFrame);
    else busy = cls->onTimer && !(cls->timerState && timer->settled && cls->timerState(layer, timer) == timer->settled);
    if (busy) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Modal stack and accelerators

namespace {
void FreeEntry(FrameLayerModalEntry* entry) {
  FrameLayer_releaseUnlocked(entry->focus);
  FrameLayer_releaseUnlocked(entry->reenable);
  FrameLayer_releaseUnlocked(entry->modal);
  delete entry;
}
}  // namespace

void FrameLayer_pushModal(FrameLayer* modal) { FrameLayer_pushModalDisabling(modal, nullptr); }

// The entry holds references on the modal layer and on the layer to re-enable, so a modal
// layer deleted behind the stack's back is never reached freed.
void FrameLayer_pushModalDisabling(FrameLayer* modal, FrameLayer* other) {
  TreeState& t = treeState();
  FrameLayerLock guard;
  if (modal && modal == FrameLayer_modalTop()) return;
  if (t.capture) FrameLayer_setCapture(nullptr);
  if (other) FrameLayer_SetEnable(other, 0);
  auto* entry = new FrameLayerModalEntry();
  entry->modal = modal;
  entry->reenable = other;
  FrameLayer_addRefUnlocked(modal);
  FrameLayer_addRefUnlocked(other);
  t.modals.push_back(entry);
  FrameLayer_setModalFocus(t.focus);
}

void FrameLayer_popModal(FrameLayer* modal) {
  TreeState& t = treeState();
  FrameLayerLock guard;
  for (size_t i = t.modals.size(); i-- > 0;) {
    FrameLayerModalEntry* entry = t.modals[i];
    if (entry->modal != modal) continue;
    if (entry->reenable) FrameLayer_SetEnable(entry->reenable, 1);
    if (entry->focus) {
      if (Scene_hooks().restoreFocus) Hook_call(Scene_hooks(), &SceneHooks::restoreFocus, entry->focus);
      else FrameLayer_SetFocus(entry->focus);
    }
    auto it = std::find(t.modals.begin(), t.modals.end(), entry);  // callbacks may have pushed
    if (it != t.modals.end()) t.modals.erase(it);
    FrameLayer_delete(entry->modal);
    FreeEntry(entry);
    return;
  }
}

void FrameLayer_popAllModals() {
  TreeState& t = treeState();
  FrameLayerLock guard;
  while (!t.modals.empty()) {
    FrameLayerModalEntry* entry = t.modals.back();
    t.modals.pop_back();
    if (entry->reenable) FrameLayer_SetEnable(entry->reenable, 1);
    FrameLayer_delete(entry->modal);
    FreeEntry(entry);
  }
}

FrameLayerModalEntry* FrameLayer_modalTopEntry() {
  TreeState& t = treeState();
  return t.modals.empty() ? nullptr : t.modals.back();
}

FrameLayer* FrameLayer_modalTop() {
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  return entry ? entry->modal : nullptr;
}

int FrameLayer_modalDepth() { return static_cast<int>(treeState().modals.size()); }

int FrameLayer_setModalResult(FrameLayer* layer, int32_t value) {
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  if (!layer || !entry || entry->modal != layer) return 0;
  entry->result = value;
  entry->hasResult = true;
  return 1;
}

int FrameLayer_getModalResult(int32_t* out) {
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  if (!entry || !entry->hasResult) return 1;
  if (out) *out = entry->result;
  return 0;
}

void FrameLayer_setModalFocus(FrameLayer* layer) {
  FrameLayerLock guard;
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  if (!entry) return;
  FrameLayer_addRefUnlocked(layer);
  FrameLayer* old = entry->focus;
  entry->focus = layer;
  FrameLayer_releaseUnlocked(old);
}

void FrameLayer_hideModals() {
  Render_invalidate();
  for (FrameLayerModalEntry* entry : treeState().modals)
    if (entry->modal) entry->modal->flags &= ~FL_VISIBLE;
}

void FrameLayer_showModals() {
  Render_invalidate();
  for (FrameLayerModalEntry* entry : treeState().modals)
    if (entry->modal) entry->modal->flags |= FL_VISIBLE;
}

void FrameLayer_setAccelerators(FrameLayer* owner, const FrameLayerAccel* table, int count) {
  TreeState& t = treeState();
  FrameLayerLock guard;
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  std::vector<FrameLayerAccel>& store = entry ? entry->accelTable : t.baseTable;
  FrameLayerAccelSet& set = entry ? entry->accel : t.baseAccel;
  if (!table || count < 0) count = 0;
  store.assign(table, table + count);
  set.owner = owner;
  set.table = store.empty() ? nullptr : store.data();
  set.count = count;
}

void FrameLayer_getAccelerators(FrameLayerAccelSet* out) {
  if (!out) return;
  TreeState& t = treeState();
  FrameLayerModalEntry* entry = FrameLayer_modalTopEntry();
  *out = entry ? entry->accel : t.baseAccel;
}

// ---------------------------------------------------------------------------------------------
// Start and end

// The whole tree hears of a device reset first (event 101) and of its end last (event 102).
static void resetLost(void*) { FrameLayer_broadcast(nullptr, DEVICE_EVENT_BEFORE_RESET, 0, nullptr); }
static void resetRestored(void*) { FrameLayer_broadcast(nullptr, DEVICE_EVENT_AFTER_RESET, 0, nullptr); }

void FrameLayer_init() {
  out_debug(u"Layer: init\r\n");
  TreeState& t = treeState();
  FrameLayerLock guard;
  if (t.root) return;
  Classes(t);
  FrameLayerClass root{};
  memcpy(root.name, u"ROOT", sizeof(u"ROOT"));
  if (!FrameLayer_findClass(root.name)) FrameLayer_registerClass(&root);
  t.root = FrameLayer_create(u"ROOT", 0, nullptr);
  t.root->flags |= FL_VISIBLE | FL_ENABLED;
  Direct3D_addResetListener(RESET_PHASE_LAYERS, resetLost, resetRestored, nullptr);
  FrameLayer_setupCameras();
  Render_invalidate();
}

// Named layers survive the root's delete, so they are deleted on their own before the classes
// they point to are freed; timers of layers outside the tree die with the tree.
void FrameLayer_shutdown() {
  TreeState& t = treeState();
  FrameLayerLock tree;
  FrameLayer_forgetFrameRecord();
  Direct3D_removeResetListener(resetLost, resetRestored, nullptr);
  FrameLayer_popAllModals();
  FrameLayer_clearCommands();
  FrameLayer_setActiveScreen(nullptr);
  FrameLayer* root = t.root;
  FrameLayer_delete(root);
  t.root = nullptr;
  NamedLayer_shutdown();
  FrameLayer_SetFocus(nullptr);
  {
    LockGuard timers(t.timerLock);
    for (size_t i = 0; i < t.timers.size(); ++i) KillRecord(t, t.timers[i]);
    Compact(t);
  }
  t.capture = nullptr;
  t.hover = nullptr;
  t.baseTable.clear();
  t.baseAccel = FrameLayerAccelSet{};
  Hash_Free(t.classes);
  t.classes = nullptr;
}
