// SVGUIINCLUDE: the ui:include layer, its loads and the nesting guard, and the forwarding of
// time and events into the included document.
#include "widgets/svg_include.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "widgets/widget_common.h"
#include "svg/svg_layer.h"
#include "svg/svg_node.h"
#include "widgets/widget_attrs.h"

namespace {

// The inner layer's child id. A load makes the new layer under this id while the old one may still
// be attached, so the state holds the current one by pointer.
constexpr int32_t kInnerId = 1;

// Only SVGUIInclude_createFromElement sets host. A layer made by SVGUIInclude_create alone keeps
// it empty, and its loads are then checked against the loads in progress.
struct SVGUIIncludeState {
  std::u16string suffix;  // the image-name suffix; empty: none
  FrameLayer* inner = nullptr;
  RecursiveLock lock;
  std::u16string host;  // the normalised path of the document the include stands in
};

// The loads in progress, outermost first: the including document and the included path of each.
struct Loading {
  std::u16string host, path;
};

std::vector<Loading>& loading() {
  static std::vector<Loading> stack;  // main thread only
  return stack;
}

// One load in progress, for the time of its scope (an exit leaving the load pops it too).
class LoadingScope {
public:
  // Pushing and popping in one scope keeps the stack in step with the nested calls, so the entry
  // popped is the one pushed here.
  explicit LoadingScope(Loading entry) { loading().push_back(std::move(entry)); }
  ~LoadingScope() { loading().pop_back(); }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;
};

// This function pointer also serves as the class's identity: SVGUIInclude_is compares a layer's
// class with it before stateOf casts the data.
constexpr auto onCreate = WidgetData_create<SVGUIIncludeState>;

SVGUIIncludeState* stateOf(const FrameLayer* layer) {
  return SVGUIInclude_is(layer) ? static_cast<SVGUIIncludeState*>(layer->data) : nullptr;
}

// The guard has a scope of its own because the lock is a member of the state: it must be released
// before the delete destroys it.
void onDestroy(FrameLayer* layer) {
  auto* s = static_cast<SVGUIIncludeState*>(layer->data);
  if (!s) return;
  {
    LockGuard guard(s->lock);
    layer->data = nullptr;  // a late operation finds no state
  }
  delete s;
}

// Whether a load of path (normalised) from the host document may go ahead.
bool mayLoad(const std::u16string& host, const std::u16string& path) {
  // For example, main.svg loads b.svg, which includes main.svg: the stack holds {main.svg, b.svg},
  // the new path matches that entry's host, and the load is refused. Comparing with the host
  // argument also catches a document that includes itself when nothing is loading.
  const std::vector<Loading>& stack = loading();
  bool repeated = path == host || std::any_of(stack.begin(), stack.end(), [&](const Loading& l) {
                    return l.host == path || l.path == path;
                  });
  if (repeated) {
    DebugLog(u"! ui:include : %s is already being loaded above it, not loaded again\n", path.c_str());
    return false;
  }
  // With eight loads already on the stack the ninth is refused, which bounds chains of documents
  // that are all different.
  if (static_cast<int>(stack.size()) >= SVGUIINCLUDE_MAX_DEPTH) {
    DebugLog(u"! ui:include : includes nest deeper than %d, %s not loaded\n", SVGUIINCLUDE_MAX_DEPTH, path.c_str());
    return false;
  }
  return true;
}

}  // namespace

void SVGUIInclude_registerClass() {
  FrameLayerClass c{};
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  Widget_registerClass(u"SVGUIINCLUDE", c);
}

FrameLayer* SVGUIInclude_create(int32_t id, FrameLayer* parent) {
  SVGUIInclude_registerClass();
  return FrameLayer_create(u"SVGUIINCLUDE", id, parent);
}

bool SVGUIInclude_is(const FrameLayer* layer) { return layer && layer->cls && layer->cls->onCreate == onCreate; }

FrameLayer* SVGUIInclude_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element) {
  FrameLayer* layer = SVGUIInclude_create(id, parent);
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return layer;
  SVGNode* node = SVGNode_fromElement(element);
  const auto* record = node && node->type == SVG_NODE_INCLUDE ? static_cast<SVGIncludeAttrs*>(node->attributes) : nullptr;
  bool enable = record ? record->enable : true;
  // Without a record the attribute decides: missing or empty means enabled, "true" in any letter
  // case too, and any other text disables the layer.
  if (!record) {
    const char16_t* text = XmlNode_getAttr(element, u"enable");
    enable = !*text || U16_ICmp(text, u"true") == 0;
  }
  FrameLayer_SetEnable(layer, enable ? 1 : 0);
  if (element && element->document) s->host = SVGUIInclude_normalizePath(element->document->path.c_str());
  return layer;
}

void SVGUIInclude_setImageSuffix(FrameLayer* layer, const char16_t* suffix) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return;
  LockGuard guard(s->lock);
  s->suffix = suffix ? suffix : u"";
}

int SVGUIInclude_load(FrameLayer* layer, const char16_t* path) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s || !path) return 0;
  std::u16string normalized = SVGUIInclude_normalizePath(path);
  if (!mayLoad(s->host, normalized)) return 0;
  // Loading can end with this layer destroyed. The reference keeps the layer itself readable, so
  // that stateOf can be asked again afterwards; it is dropped on the last line.
  FrameLayer_addRef(layer);
  FrameLayer* fresh = nullptr;
  std::u16string suffix;
  {
    FrameLayerLock tree;
    LockGuard guard(s->lock);
    fresh = SVGLayer_create(kInnerId, layer);
    FrameLayer_setParent(fresh, nullptr);  // not drawn while its document loads
    // Copied under the lock, because the load that uses it runs without the lock.
    suffix = s->suffix;
  }
  {
    // The entry stands while the document loads, so an include inside that document which loads in
    // turn finds it in mayLoad. The path is loaded as given; the normalised form serves only for
    // comparison.
    LoadingScope scope({s->host, normalized});
    SVGLayer_setImageSuffix(fresh, suffix.c_str());
    SVGLayer_loadPath(fresh, path);
  }
  // The state is fetched anew, since s may have been deleted during the load. The new layer was
  // detached, so it did not go with its parent and has to be deleted here in that case.
  if (SVGUIIncludeState* now = stateOf(layer)) {
    FrameLayerLock tree;
    LockGuard guard(now->lock);
    FrameLayer_delete(now->inner);
    now->inner = fresh;
    FrameLayer_setParent(fresh, layer);
    FrameLayer_SetVisible(fresh, 1);
    FrameLayer_SetEnable(fresh, 1);
  } else {
    FrameLayer_delete(fresh);  // the include went while its document loaded
  }
  return FrameLayer_release(layer);
}

// The lock covers only the reading of the pointer. The next successful load deletes this layer, so
// callers should ask again and not keep it.
FrameLayer* SVGUIInclude_getInner(FrameLayer* layer) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return nullptr;
  LockGuard guard(s->lock);
  return s->inner;
}

XmlNode* SVGUIInclude_findElement(FrameLayer* layer, const char16_t* id) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s || !id) return nullptr;
  LockGuard guard(s->lock);
  return s->inner ? XmlDocument_findByUrl(SVGLayer_getDocument(s->inner), id) : nullptr;
}

void SVGUIInclude_rebuildElement(FrameLayer* layer, XmlNode* element) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return;
  FrameLayerLock tree;  // the rebuild makes layers
  LockGuard guard(s->lock);
  if (s->inner) SVGLayer_rebuildElement(s->inner, element);
}

void SVGUIInclude_setTime(FrameLayer* layer, float seconds) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return;
  FrameLayerLock tree;  // the evaluation takes it too
  LockGuard guard(s->lock);
  if (s->inner) SVGLayer_setTime(s->inner, seconds);
}

void SVGUIInclude_onDocumentEvent(FrameLayer* layer, int code, intptr_t argument, intptr_t data) {
  SVGUIIncludeState* s = stateOf(layer);
  if (!s) return;
  FrameLayerLock tree;
  LockGuard guard(s->lock);
  FrameLayer* inner = s->inner;
  if (!inner) return;
  // The clock is moved before the event goes in, so the included document receives it with its
  // clock already changed. A seek with data 1500 goes to 1.5 seconds; other codes are forwarded
  // without touching the clock.
  if (code == SVG_EVENT_BEGIN) SVGLayer_startClock(inner);
  else if (code == SVG_EVENT_RESET) SVGLayer_stopClock(inner);
  else if (code == SVG_EVENT_SEEK) SVGLayer_seek(inner, static_cast<float>(data) / 1000.0f);
  SVGLayer_sendEvent(inner, code, argument, data);
}

// Works on the text alone, without looking at the file system. Letter folding aside,
// "ui/./menu/../common//a.svg" becomes "ui\common\a.svg".
std::u16string SVGUIInclude_normalizePath(const char16_t* path) {
  std::vector<std::u16string> steps;
  std::u16string step;
  auto close = [&] {
    if (step == u"..") {
      // A ".." with no step left to take back is kept, so "../../a" stays two levels up and does
      // not shrink to "a".
      if (!steps.empty() && steps.back() != u"..") steps.pop_back();
      else steps.push_back(step);
    } else if (step != u"." && !(step.empty() && !steps.empty())) {
      steps.push_back(step);
    }
    step.clear();
  };
  for (const char16_t* p = path ? path : u""; *p; ++p) {
    if (*p == u'/' || *p == u'\\') close();
    else step += U16_Fold(*p);
  }
  // No separator follows the last step, so it is closed here.
  close();
  std::u16string out;
  for (size_t i = 0; i < steps.size(); ++i) out += (i ? u"\\" : u"") + steps[i];
  return out;
}
