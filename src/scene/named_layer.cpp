/*
 * Keeps layers under names, with one reference each, so that they outlive their time in the tree
 * and can be attached again. Attaching finds the layer, gives it a parent and tells its subtree;
 * detaching hides it, tells the subtree, posts "leaveCache" and then takes it off its parent. A
 * second list holds the observers through which layers are refreshed when the resolution changes.
 * The names and the observers each have a lock of their own, and shut-down empties both.
 */
#include "scene/named_layer.h"

#include <map>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "platform/sync.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/scene_hooks.h"

namespace {

// The locks must be recursive: NamedLayer_unobserveResolution calls NamedLayer_observerIndex while
// it already holds the observer lock.
struct NamedState {
  RecursiveLock namedLock;
  RecursiveLock observerLock;
  std::map<std::u16string, FrameLayer*, std::less<>> names;  // one reference each
  std::vector<NSLayer*> observers;
  NSString* changeResolution = nullptr;  // made with the observer lock, kept for the process
};

NamedState& namedState() {
  // Not deleted, so it can still be used while static objects are destroyed at exit.
  static NamedState* state = new NamedState();
  return *state;
}

NSString* ChangeResolutionName(NamedState& s) {
  if (!s.changeResolution) s.changeResolution = NSString_new(u"changeResolution");
  return s.changeResolution;
}

}  // namespace

void NamedLayer_register(std::u16string_view name, FrameLayer* layer, NotificationCallback callback) {
  if (!layer) return;
  NamedState& s = namedState();
  LockGuard guard(s.namedLock);
  // The first layer under a name stays; a later one does not replace it.
  if (s.names.find(name) == s.names.end()) {
    s.names.emplace(std::u16string(name), layer);
    FrameLayer_addRef(layer);
  }
  layer->flags |= FL_NAMED;
  if (!callback) return;
  NSLayer* observer = NSLayer_new(layer);
  NSString* leave = NSString_new(u"leaveCache");
  NotificationCenter_addObserver(observer, callback, leave, observer);
  NSObject_release(leave);
  NSObject_release(observer);
}

void NamedLayer_postLeaveCache(FrameLayer* layer) {
  NamedState& s = namedState();
  LockGuard guard(s.namedLock);
  NSString* name = NSString_new(u"leaveCache");
  NSLayer* object = NSLayer_new(layer);
  NotificationCenter_post(name, object);
  NSObject_release(name);
  NSObject_release(object);
}

// Does not look for an earlier entry, so two calls for one layer need two calls of
// NamedLayer_unobserveResolution.
void NamedLayer_observeResolution(FrameLayer* layer) {
  NamedState& s = namedState();
  LockGuard guard(s.observerLock);
  NSLayer* observer = NSLayer_new(layer);
  s.observers.push_back(observer);  // the array keeps the first reference
  NotificationCenter_addObserver(observer, NamedLayer_onChangeResolution, ChangeResolutionName(s), nullptr);
}

// The index holds only while the observer lock is kept, since an erase shifts the later ones.
int NamedLayer_observerIndex(FrameLayer* layer) {
  NamedState& s = namedState();
  LockGuard guard(s.observerLock);
  for (size_t i = 0; i < s.observers.size(); ++i)
    if (s.observers[i]->layer == layer) return static_cast<int>(i);
  return -1;
}

void NamedLayer_unobserveResolution(FrameLayer* layer) {
  NamedState& s = namedState();
  LockGuard guard(s.observerLock);
  int index = NamedLayer_observerIndex(layer);
  if (index < 0) return;
  NSLayer* observer = s.observers[static_cast<size_t>(index)];
  s.observers.erase(s.observers.begin() + index);
  NotificationCenter_removeObserver(observer);
  // Released last, so the observer is still alive while the centre removes it.
  NSObject_release(observer);
}

void NamedLayer_postChangeResolution() {
  NamedState& s = namedState();
  LockGuard guard(s.observerLock);
  NotificationCenter_post(ChangeResolutionName(s), nullptr);
}

FrameLayer* NamedLayer_find(std::u16string_view name) {
  NamedState& s = namedState();
  auto it = s.names.find(name);
  // The pointer is lent: no reference is added for the caller.
  return it == s.names.end() ? nullptr : it->second;
}

FrameLayer* NamedLayer_attach(std::u16string_view name, FrameLayer* parent) {
  FrameLayer* layer = NamedLayer_find(name);
  if (!layer) return nullptr;
  // Comes before the broadcast, so the event handlers already see the new parent.
  FrameLayer_setParent(layer, parent);
  FrameLayer_broadcast(layer, LAYER_EVENT_ATTACHED, 0, nullptr);
  return layer;
}

void NamedLayer_detach(FrameLayer* layer) {
  if (!layer) return;
  // Keeps the layer alive to the end, as leaving the parent may drop the last other reference.
  LayerRef hold(layer);
  FrameLayer_SetVisible(layer, 0);
  FrameLayer_broadcast(layer, LAYER_EVENT_DETACHED, 0, nullptr);
  NamedLayer_postLeaveCache(layer);
  FrameLayer_setParent(layer, nullptr);
}

void NamedLayer_onChangeResolution(NSObject* observer, NSNotification* notification) {
  (void)notification;
  auto* l = dynamic_cast<NSLayer*>(observer);
  // Skips a layer already marked deleted but still observed.
  if (!l || !l->layer || (l->layer->flags & FL_DELETED)) return;
  Hook_call(Scene_hooks(), &SceneHooks::refreshSvgLayer, l->layer);
}

// The tree is going away: every registered layer is deleted for good (its destroy slot runs)
// and the registry's reference dropped; resolution observers are released.
void NamedLayer_shutdown() {
  NamedState& s = namedState();
  std::map<std::u16string, FrameLayer*, std::less<>> names;
  std::vector<NSLayer*> observers;
  {
    LockGuard named(s.namedLock);
    LockGuard observer(s.observerLock);
    // Both lists are emptied under the locks and worked through without them, so a destroy slot
    // that looks up a name finds nothing.
    names.swap(s.names);
    observers.swap(s.observers);
  }
  for (NSLayer* observer : observers) {
    NotificationCenter_removeObserver(observer);
    NSObject_release(observer);
  }
  for (auto& [name, layer] : names) {
    layer->flags &= ~FL_NAMED;
    FrameLayer_delete(layer);
    // The registry's reference keeps the pointer valid through the delete, so it goes last.
    FrameLayer_release(layer);
  }
}
