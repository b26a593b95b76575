// The "SVG" layer class: documents on a layer, the clock and its frame timer, the script hooks and
// the rebuild of changed elements. The loader thread is in svg_loader.cpp.
//
// Sections: the class; documents; the clock; queries; events, elements and scripts.
#include "svg/svg_layer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "svg/svg_float.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/svg_opener.h"
#include "svg/svg_records.h"
#include "svg/widgets_services.h"

namespace {

constexpr int32_t kClockTimer = 0;

// The check of resting documents (tests): a step that finds its document resting evaluates it
// anyway and counts whether that changed any layer.
struct RestCheck {
  bool on = false;
  SVGRestStats stats;
};

RestCheck& restCheck() {
  static RestCheck c;  // main thread
  return c;
}

SVGLayerState* stateOf(FrameLayer* layer) { return SVGLayer_state(layer); }

// The state when it shows a document.
SVGLayerState* documentState(FrameLayer* layer) {
  SVGLayerState* state = stateOf(layer);
  return state && state->document ? state : nullptr;
}

void notifyDocument(SVGLayerState* state, int code, intptr_t argument, intptr_t data) {
  if (state && state->document) XmlDocument_notifyAll(state->document, code, argument, data);
}

// --- The class ------------------------------------------------------------------------------------

int onCreate(FrameLayer* layer) {
  layer->data = SVGLayerState_new(layer);  // a failed allocation leaves a layer without state
  return 1;
}

void onDestroy(FrameLayer* layer) {
  SVGLayer_unload(layer);
  SVGLayerState_free(stateOf(layer));
  layer->data = nullptr;
}

void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  // A named layer detached from its parent: its document is rewound and its clock stopped.
  if (code == LAYER_EVENT_DETACHED) SVGLayer_reset(layer);
}

intptr_t answerNothing(FrameLayer*, int, WPARAM, LPARAM) { return 0; }
intptr_t notifyNothing(FrameLayer*, int, int, intptr_t) { return 0; }
intptr_t mouseNothing(FrameLayer*, int, WPARAM) { return 0; }

uint64_t timerState(FrameLayer* layer, const FrameLayerTimer* timer);

// The clock step. A document that rests and is as the step that last evaluated it left it (the
// timer's state unchanged since: SVGNode_restsFrom, the document's generation, the world it is
// shown in) would get from its walks what it already holds, so they are left out; only its time
// moves on. Its script hooks are left out too: the state worked out just now found no script
// waiting to start and none with an onUpdate (either keeps the state at 0, which never rests), so
// they would call nothing. Every other step runs them.
void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  SVGLayerState* state = documentState(layer);
  if (!state || timer->id != kClockTimer) return;
  if (state->running && !state->paused)
    state->elapsed = static_cast<float>(Clock_now() - timer->startTime) / 1000.0f;
  const float t = state->base + state->elapsed;
  uint32_t layerChanges = 0, frameChanges = 0;
  bool rests = false;
  if (timer->settled != 0) {
    state->restDigestFresh = false;  // this step's state, not one kept from before
    const uint64_t digest = timerState(layer, timer);
    rests = digest == timer->settled;
    if (rests && !restCheck().on) {
      state->time = state->previous = t;
      state->restDigest = digest;
      state->restDigestFresh = true;
      return;
    }
    layerChanges = FrameLayer_changeCount();
    frameChanges = Render_changeCount();
  }
  SVGLayer_setTime(layer, t);
  if (rests) {
    SVGRestStats& stats = restCheck().stats;
    ++stats.rests;
    if (FrameLayer_changeCount() != layerChanges || Render_changeCount() != frameChanges) ++stats.wrong;
  }
  if (state->document) SVGDocument_runScriptHooks(state->document->root);
}

// Whether a document's script runs each step: it waits to start, or it has an onUpdate. A
// document without a script to run stays so until its machine or script state is written, which
// moves scriptWrites: until then the answer is known without the lock.
bool scriptRunsEachStep(SVGLayerState* state) {
  if (state->scriptIdleKnown && state->scriptWrites.load(std::memory_order_acquire) == state->scriptIdleAt)
    return false;
  LockGuard guard(state->lock);
  if (!state->scriptMachine || state->scriptState == 0) {
    state->scriptIdleKnown = true;
    state->scriptIdleAt = state->scriptWrites.load(std::memory_order_relaxed);
    return false;
  }
  if (state->scriptState == 1 || state->scriptState == 2) return true;
  return state->scriptState == 3 &&
         Hook_callOr(WidgetsServices_get(), true, &WidgetsServices::hasScriptGlobal, state, u"onUpdate");
}

// The included documents the rest walk under way meets (null outside one).
std::vector<FrameLayer*>*& innersMet() {
  static std::vector<FrameLayer*>* inners = nullptr;  // main thread
  return inners;
}

// What an included document's rest depends on besides its nodes: its layer, document,
// generation and visibility, and whether its script runs each step (then it never rests).
bool innerKey(FrameLayer* inner, FrameLayerStateDigest* digest) {
  digest->add(inner->flags & FL_DELETED);
  SVGLayerState* state = stateOf(inner);
  if (!state) return true;
  digest->add(inner), digest->add(state->document), digest->add(state->loading), digest->add(state->generation);
  if (!state->document) return true;
  if (scriptRunsEachStep(state)) return false;
  digest->add(!(inner->flags & FL_VISIBLE) || inner->alpha == 0);
  return true;
}

// Whether the document rests from its time on, adding the rest walk's digest: from the last
// walk when that found it resting and nothing it depends on changed since
// (SVGLayerState::RestWalk), else by a walk over the whole tree (one that did not rest may
// rest later: its animations end).
bool documentRests(SVGLayerState* state, bool unseen, FrameLayerStateDigest* digest) {
  SVGLayerState::RestWalk& last = state->restWalk;
  if (last.known && last.rests && last.document == state->document && last.generation == state->generation &&
      last.unseen == unseen) {
    FrameLayerStateDigest inner;
    bool innersRest = true;
    for (FrameLayer* layer : last.inners) innersRest = innerKey(layer, &inner) && innersRest;
    if (innersRest && inner.result() == last.innerDigest) {
      digest->add(last.digest);
      return true;
    }
  }
  SVGLayerState::RestWalk now;
  now.known = true;
  now.document = state->document;
  now.generation = state->generation;
  now.unseen = unseen;
  FrameLayerStateDigest walk;
  innersMet() = &now.inners;
  now.rests = SVGNode_restsFrom(state->document->root, state->time, unseen, &walk);
  innersMet() = nullptr;
  now.digest = walk.result();
  FrameLayerStateDigest inner;
  for (FrameLayer* layer : now.inners) innerKey(layer, &inner);
  now.innerDigest = inner.result();
  const bool rests = now.rests;
  digest->add(now.digest);
  SVGLayerState_keepRestWalk(state, std::move(now));
  return rests;
}

// What the clock's step applies: nothing new while the clock stands (stopped or paused) or
// runs through a document that rests (SVGNode_restsFrom; a document on a hidden or clear layer
// is seen again only after it is evaluated afresh), and no script waits to start or updates
// each step.
// The document's generation and the world it is shown in count too: a node changed from
// outside, and a moved owner (clip paths and masks follow its world matrix), need evaluating.
uint64_t timerState(FrameLayer* layer, const FrameLayerTimer* timer) {
  SVGLayerState* state = documentState(layer);
  if (!state || timer->id != kClockTimer) return 1;
  if (state->restDigestFresh) {
    state->restDigestFresh = false;
    return state->restDigest;
  }
  if (scriptRunsEachStep(state)) return 0;
  FrameLayerStateDigest digest;
  const bool runs = state->running && !state->paused;
  digest.add(state->document), digest.add(runs), digest.add(state->loading), digest.add(state->generation);
  if (!runs) digest.add(state->base + state->elapsed);
  FrameLayerLock lock;
  // The world matrix is the product of the owners' matrices in turn (FrameLayer_worldMatrix): the
  // same matrices give the same product, so they stand in for it without the multiplications.
  bool unseen = false;
  for (const FrameLayer* l = layer; l; l = l->parent) {
    unseen = unseen || !(l->flags & FL_VISIBLE) || l->alpha == 0;
    if (l->flags & FL_HAS_MATRIX) digest.add(l->matrix);
  }
  digest.add(unseen);
  // A standing clock evaluates at the same time again: its animations give what they gave.
  if (!documentRests(state, unseen || !runs, &digest)) return 0;
  return digest.result();
}

// The script machine's slots, under the state's lock.
void closeScript(SVGLayerState* state) {
  if (state->scriptMachine) Hook_call(WidgetsServices_get(), &WidgetsServices::closeScript, state);
  SVGLayerState_setScript(state, nullptr);
}

// The font table from the document's font elements in document order, as a full build leaves
// it: a rebuilt font never stays in the table after its element was deleted.
void refillFonts(SVGLayerState* state) {
  SVGFontTable_free(state->fonts);
  state->fonts = SVGFontTable_new();
  XmlNode_walk(state->document->root, [](XmlNode* element, void* user) {
    SVGNode* node = SVGNode_fromElement(element);
    if (node && node->type == SVG_NODE_FONT) SVGFontTable_add(static_cast<Hash*>(user), element);
    return 1;
  }, state->fonts);
}

// The parent layer's children in the order of the parent element's children that have layers;
// layers of other origin keep their order after them.
void restoreDrawingOrder(XmlNode* parentElement) {
  SVGNode* parentNode = SVGNode_fromElement(parentElement);
  FrameLayer* parent = parentNode ? parentNode->layer : nullptr;
  if (!parent || !parent->children) return;
  FrameLayerLock lock;
  std::vector<FrameLayer*> order;
  for (XmlNode* child : parentElement->children) {
    SVGNode* node = SVGNode_fromElement(child);
    if (node && node->layer && node->layer->parent == parent) order.push_back(node->layer);
  }
  std::vector<FrameLayer*> current;
  for (int i = 0; i < Array_Count(parent->children); ++i)
    current.push_back(static_cast<FrameLayer*>(Array_Get(parent->children, i)));
  for (FrameLayer* layer : current)
    if (std::find(order.begin(), order.end(), layer) == order.end()) order.push_back(layer);
  if (order == current) return;
  for (size_t i = 0; i < order.size(); ++i) Array_Set(parent->children, static_cast<int>(i), order[i]);
  Render_invalidate();
}

}  // namespace

void SVGLayer_registerClass() {
  if (!FrameLayer_findClass(u"SVG")) {
    FrameLayerClass c{};
    std::memcpy(c.name, u"SVG", sizeof(u"SVG"));
    c.onCreate = onCreate;
    c.onDestroy = onDestroy;
    c.onEvent = onEvent;
    c.onCommand = answerNothing;
    c.onNotify = notifyNothing;
    c.onMouse = mouseNothing;
    c.onTimer = onTimer;
    c.timerState = timerState;
    FrameLayer_registerClass(&c);
  }
  SVGLayer_startLoadThread();
}

FrameLayer* SVGLayer_create(int32_t id, FrameLayer* parent) {
  SVGLayer_registerClass();
  return FrameLayer_create(u"SVG", id, parent);
}

// A layer of this class: its record is known by its own slot (one word compared, not the name:
// each document's clock step asks several times on every frame).
SVGLayerState* SVGLayer_state(FrameLayer* layer) {
  if (!layer || !layer->cls || !layer->data || layer->cls->onCreate != onCreate) return nullptr;
  return static_cast<SVGLayerState*>(layer->data);
}

bool SVGLayer_includedRest(FrameLayer* host, bool unseen, FrameLayerStateDigest* digest) {
  if (!host) return true;
  FrameLayerLock lock;
  for (int i = 0, count = host->children ? Array_Count(host->children) : 0; i < count; ++i) {
    auto* inner = static_cast<FrameLayer*>(Array_Get(host->children, i));
    SVGLayerState* state = stateOf(inner);
    if (!state) continue;
    if (innersMet()) innersMet()->push_back(inner);
    // Its own clock, when it runs one, is judged by its own timer; the host's time walk sets the
    // time of the rest.
    if (!innerKey(inner, digest)) return false;
    if (!state->document) continue;
    const bool hidden = !(inner->flags & FL_VISIBLE) || inner->alpha == 0;
    if (!SVGNode_restsFrom(state->document->root, state->time, unseen || hidden, digest)) return false;
  }
  return true;
}

// --- Documents ------------------------------------------------------------------------------------

int SVGLayer_load(FrameLayer* layer, const char16_t* name) {
  if (!stateOf(layer)) return 0;
  XmlDocument* document = SVGDocument_open(name);
  if (!document) {
    SVGLayer_unload(layer);
    return 0;
  }
  return SVGLayer_setDocument(layer, document);
}

bool SVGLayer_loadPath(FrameLayer* layer, const char16_t* name) {
  SVGLayer_load(layer, name);
  return SVGLayer_getDocument(layer) != nullptr;
}

int SVGLayer_setDocument(FrameLayer* layer, XmlDocument* document) {
  SVGLayerState* state = stateOf(layer);
  if (!state || !document) return 0;
  state->loading = 1;
  if (state->document == document) {
    // The same document again: built afresh, not freed.
    SVGLayer_reset(layer);
    SVGLayerState_detach(state);
    closeScript(state);
  } else {
    SVGLayer_unload(layer);
  }
  state->loading = 1;
  SVGLayerState_attach(state, document);  // hook, user data, times 0, fonts, ids, the tree
  state->loading = 1;
  notifyDocument(state, SVG_EVENT_REWIND, 0, 0);
  notifyDocument(state, SVG_EVENT_PAUSE, 0, 0);
  Hook_call(WidgetsServices_get(), &WidgetsServices::makeScriptDocument, state);
  SVGLayerState_setScriptState(state, 1);
  state->loading = 0;
  return 1;
}

void SVGLayer_unload(FrameLayer* layer) {
  SVGLayerState* state = stateOf(layer);
  if (!state) return;
  SVGLayer_reset(layer);
  if (!state->document) return;
  XmlDocument* document = SVGLayerState_detach(state);
  closeScript(state);
  XmlDocument_free(document);
}

XmlDocument* SVGLayer_getDocument(FrameLayer* layer) {
  SVGLayerState* state = stateOf(layer);
  return state ? state->document : nullptr;
}

// --- The clock ------------------------------------------------------------------------------------

float SVGLayer_getTime(FrameLayer* layer) {
  SVGLayerState* state = stateOf(layer);
  return state ? state->time : 0;
}

void SVGLayer_play(FrameLayer* layer) {
  SVGLayerState* state = documentState(layer);
  if (!state) return;
  float t = state->time;
  state->running = 1;
  notifyDocument(state, SVG_EVENT_START, 0, 0);
  if (state->paused) {
    state->paused = 0;
    notifyDocument(state, SVG_EVENT_PAUSE, 0, 0);
  } else {
    notifyDocument(state, SVG_EVENT_BEGIN, 0, SVG_milliseconds(t));
  }
  FrameLayer_setTimer(layer, kClockTimer);
  state->base = t;
  SVGLayer_setTime(layer, t);
}

void SVGLayer_pause(FrameLayer* layer) {
  SVGLayerState* state = stateOf(layer);
  if (!state) return;
  if (!state->paused) {
    state->paused = 1;
    notifyDocument(state, SVG_EVENT_PAUSE, 1, 0);
  }
  SVGLayer_setTime(layer, state->time);
}

int SVGLayer_seek(FrameLayer* layer, float seconds) {
  SVGLayerState* state = stateOf(layer);
  if (!state) return 0;
  state->base = seconds;
  state->elapsed = 0;
  state->previous = state->time;
  if (!state->document) return 0;
  notifyDocument(state, SVG_EVENT_SEEK, 0, SVG_milliseconds(seconds));
  return 1;
}

void SVGLayer_setTime(FrameLayer* layer, float seconds) {
  SVGLayerState* state = stateOf(layer);
  if (!state) return;
  FrameLayerLock lock;
  SVGLayerState_evaluate(state, seconds);
}

int SVGLayer_reset(FrameLayer* layer) {
  SVGLayerState* state = documentState(layer);
  if (!state) return 0;
  notifyDocument(state, SVG_EVENT_REWIND, 0, 0);
  notifyDocument(state, SVG_EVENT_RESET, 0, 0);
  state->running = state->paused = 0;
  state->time = state->previous = state->elapsed = state->base = 0;
  FrameLayer_killTimer(layer, kClockTimer);
  return 0;
}

void SVGLayer_startClock(FrameLayer* layer) {
  if (SVGLayerState* state = documentState(layer)) {
    state->running = 1;
    state->paused = 0;
  }
}

void SVGLayer_stopClock(FrameLayer* layer) {
  if (SVGLayerState* state = documentState(layer)) {
    state->running = 0;
    state->paused = 0;
  }
}

// --- Queries ----------------------------------------------------------------------------------------

bool SVGLayer_getSize(FrameLayer* layer, float* width, float* height) {
  return SVGDocument_getSize(SVGLayer_getDocument(layer), width, height);
}

float SVGLayer_getDuration(FrameLayer* layer) {
  XmlDocument* document = SVGLayer_getDocument(layer);
  return document ? SVGElement_getDuration(document->root) : 0;
}

float SVGElement_getDuration(XmlNode* element) { return SVGNode_getDuration(SVGNode_fromElement(element)); }

bool SVGLayer_getMovieState(FrameLayer* layer, int32_t* state) {
  XmlDocument* document = SVGLayer_getDocument(layer);
  int32_t last = document ? SVGNode_lastMovieState(document->root) : -1;
  if (last < 0) return false;
  if (state) *state = last;
  return true;
}

bool SVGLayer_isMoviePlaying(FrameLayer* layer) {
  XmlDocument* document = SVGLayer_getDocument(layer);
  return document && SVGNode_anyMoviePlaying(document->root);
}

// --- Events, elements and scripts ---------------------------------------------------------------

void SVGLayer_refresh(FrameLayer* layer) { notifyDocument(documentState(layer), SVG_EVENT_REFRESH, 0, 0); }

void SVGLayer_sendEvent(FrameLayer* layer, int code, intptr_t argument, intptr_t data) {
  if (XmlDocument* document = SVGLayer_getDocument(layer)) XmlNode_notifyAll(document->root, code, argument, data);
}

void SVGLayer_setImageSuffix(FrameLayer* layer, const char16_t* text) {
  SVGLayerState* state = stateOf(layer);
  if (!state) return;
  StrPool_release(state->imageSuffix);
  state->imageSuffix = text && *text ? StrPool_intern(text) : nullptr;
}

void SVGLayer_focusElement(FrameLayer* layer, const char16_t* id) {
  XmlDocument* document = SVGLayer_getDocument(layer);
  if (document && id) SVGNode_setFocus(SVGNode_fromElement(XmlDocument_findByUrl(document, id)));
}

void SVGLayer_setRestCheck(bool on) {
  restCheck().on = on;
  restCheck().stats = SVGRestStats{};
}

SVGRestStats SVGLayer_restStats() { return restCheck().stats; }

XmlNode* SVGLayer_rebuildElement(FrameLayer* layer, XmlNode* element) {
  SVGLayerState* state = documentState(layer);
  if (!state) return nullptr;
  SVGLayerState_touch(state);
  if (!element) element = state->document->root;
  XmlNode* parent = element->parent;
  XmlNode* now = element;
  if (parent) {
    // The copy takes the old element's place (and its ids) before it is built, so references
    // inside it ("url(#id)" of its own masks and clip paths) find the copy's elements, never
    // the deleted ones.
    XmlNode* copy = XmlNode_clone(element);
    int index = XmlNode_indexOf(element);
    XmlNode_fireUnload(element);
    XmlNode_delete(element);
    XmlNode_insertChild(parent, index, copy);
    SVGDocument_buildNode(state, copy);
    now = copy;
  } else {
    XmlNode_fireUnload(element);
    SVGFontTable_free(state->fonts);
    state->fonts = SVGFontTable_new();
    SVGDocument_buildNode(state, element);
  }
  refillFonts(state);
  if (parent) restoreDrawingOrder(parent);
  return now;
}

void SVGLayer_callScript(FrameLayer* layer, const char16_t* name) {
  SVGLayerState* state = documentState(layer);
  if (!state || !name) return;
  Hook_call(WidgetsServices_get(), &WidgetsServices::callScriptFunction, state, name);
}

void SVGLayer_runScriptHooks(SVGLayerState* state) {
  if (!state || !App_isMainThread()) return;
  // onStart may delete the layer (freeing this record: it stays until the count drops) or
  // close or replace the machine; onUpdate runs only for the machine that started.
  ++state->hooksRunning;
  {
    LockGuard guard(state->lock);
    void* machine = state->scriptMachine;
    auto same = [state, machine] { return !state->freed && machine && state->scriptMachine == machine; };
    if (same() && state->scriptState == 1) {
      SVGLayerState_setScriptState(state, 2);
      Hook_call(WidgetsServices_get(), &WidgetsServices::callScriptGlobal, state, u"onStart");
      if (same() && state->scriptState == 2) SVGLayerState_setScriptState(state, 3);
    }
    if (same() && state->scriptState == 3) Hook_call(WidgetsServices_get(), &WidgetsServices::callScriptGlobal, state, u"onUpdate");
  }
  if (--state->hooksRunning == 0 && state->freed) delete state;
}

void SVGDocument_runScriptHooks(XmlNode* root) {
  SVGNode* node = SVGNode_fromElement(root);
  if (node) SVGLayer_runScriptHooks(node->state);
}
