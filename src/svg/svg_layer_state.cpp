/*
 * Ties a parsed document to one layer and runs it by time. Attaching installs the node hook and
 * builds the nodes, evaluating runs the walks over them, and detaching undoes the attachment and
 * hands the document back. Freeing goes through detaching, so both take nodes down the same way.
 * Script fields are written under the lock, with a counter raised at each write.
 */
#include "svg/svg_layer_state.h"

#include <new>
#include <utility>

#include "base/hash.h"
#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"
#include "svg/widgets_services.h"

SVGLayerState* SVGLayerState_new(FrameLayer* owner) {
  SVGLayerState* state = new (std::nothrow) SVGLayerState;
  if (!state) {
    DebugLog(u"! SVGLayerState_new: out of memory\n");
    return nullptr;
  }
  state->owner = owner;
  return state;
}

void SVGLayerState_free(SVGLayerState* state) {
  if (!state) return;
  XmlDocument* document = SVGLayerState_detach(state);
  // The nodes are gone by now, but the element tree stays until this hook has returned.
  if (state->scriptMachine) Hook_call(WidgetsServices_get(), &WidgetsServices::closeScript, state);
  XmlDocument_free(document);
  StrPool_release(state->imageSuffix);
  state->imageSuffix = nullptr;
  if (state->hooksRunning > 0) {
    state->freed = true;
    state->owner = nullptr;
    return;
  }
  delete state;
}

bool SVGLayerState_attach(SVGLayerState* state, XmlDocument* document) {
  if (!state || !document) return false;
  if (state->document) {
    XmlDocument* previous = SVGLayerState_detach(state);
    if (previous != document) XmlDocument_free(previous);
  }
  SVGLayerState_touch(state);
  // Keeps SVGLayerState_evaluate from walking a half-built tree.
  state->loading = 1;
  state->document = document;
  document->hook = SVGNode_onDocumentEvent;
  // The root's user-data word holds the document until the root gets its node.
  if (document->root && document->root->userData == document) document->root->userData = nullptr;
  state->time = 0;
  state->previous = 0;
  SVGFontTable_free(state->fonts);
  state->fonts = SVGFontTable_new();
  XmlDocument_rebuildIds(document);
  if (document->root) SVGDocument_buildNode(state, document->root);
  state->loading = 0;
  return true;
}

XmlDocument* SVGLayerState_detach(SVGLayerState* state) {
  if (!state || !state->document) return nullptr;
  XmlDocument* document = state->document;
  SVGLayerState_touch(state);
  SVGLayerState_forgetRestWalk(state);
  SVGFontTable_free(state->fonts);
  state->fonts = nullptr;
  // The node hook must still be installed here, since the unload reaches the nodes through it.
  XmlNode_fireUnload(document->root);
  document->hook = nullptr;
  if (document->root) document->root->userData = document;
  state->document = nullptr;
  return document;
}

void SVGLayerState_evaluate(SVGLayerState* state, float t) {
  if (!state) return;
  state->time = t;
  if (state->document && state->document->root && !state->loading) {
    SVGNode_timeWalk(state->document->root, state, nullptr);
    SVGNode_applyWalk(state->document->root, 1.0f);
  }
  // Set after the walks, so they see both times: evaluating at 2 and then 3 walks with time 3 and
  // previous 2.
  state->previous = state->time;
}

void SVGLayerState_keepRestWalk(SVGLayerState* state, SVGLayerState::RestWalk&& walk) {
  // References are added before the old walk's are released, so a layer in both lists cannot lose
  // its last one in between.
  for (FrameLayer* inner : walk.inners) FrameLayer_addRef(inner);
  SVGLayerState_forgetRestWalk(state);
  state->restWalk = std::move(walk);
}

void SVGLayerState_forgetRestWalk(SVGLayerState* state) {
  // The list is emptied before any release, so a release that leads back here finds nothing to
  // release twice.
  std::vector<FrameLayer*> inners;
  inners.swap(state->restWalk.inners);
  state->restWalk = SVGLayerState::RestWalk{};
  for (FrameLayer* inner : inners) FrameLayer_release(inner);
}

void SVGLayerState_setScript(SVGLayerState* state, void* machine) {
  if (!state) return;
  LockGuard guard(state->lock);
  state->scriptMachine = machine;
  state->scriptState = 0;
  state->scriptWrites.fetch_add(1, std::memory_order_release);
}

void SVGLayerState_setScriptState(SVGLayerState* state, uint32_t scriptState) {
  if (!state) return;
  LockGuard guard(state->lock);
  state->scriptState = scriptState;
  state->scriptWrites.fetch_add(1, std::memory_order_release);
}
