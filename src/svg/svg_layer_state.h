// The record of one shown SVG document: the private data of an "SVG" layer with its document
// clock. Every render node points to it (SVGNode::state); the builder fills its font table and
// counts its nodes. The layer class that owns it and runs the clock is built on the functions
// at the end: attaching a document builds its nodes, evaluating runs the two walks at a time,
// detaching frees the nodes again.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/sync.h"

struct FrameLayer;
struct Hash;
struct PooledString;
struct XmlDocument;

struct SVGLayerState {
  FrameLayer* owner = nullptr;       // the layer that shows the document
  XmlDocument* document = nullptr;   // null when none
  float time = 0;                    // seconds: document time of the last evaluation
  float previous = 0;                // seconds: the evaluation before (a:audio starts once)
  uint32_t loading = 0;              // 1 while a document is being set: no evaluation
  uint32_t running = 0;              // clock flag
  float base = 0;                    // seconds: time at the last start or seek
  float elapsed = 0;                 // seconds since the clock was last started
  uint32_t paused = 0;
  PooledString* imageSuffix = nullptr;  // "@" options for every picture name; null: none
  Hash* fonts = nullptr;             // font elements by font-family (SVGFontTable_*)
  void* scriptMachine = nullptr;     // the document script's machine, null without m:script
  uint32_t scriptState = 0;          // 0 none, 1 loaded, 2 in onStart, 3 running
  RecursiveLock lock;                // guards scriptMachine and scriptState
  // Moved on, under the lock, by every write of scriptMachine or scriptState
  // (SVGLayerState_setScriptState, SVGLayerState_setScript), so that a reader can tell without
  // the lock that neither changed since it last looked.
  std::atomic<uint32_t> scriptWrites{0};
  // Main thread: the clock step found no script to run (no machine, or script state 0) when
  // scriptWrites stood at scriptIdleAt; that holds while scriptWrites stays there.
  bool scriptIdleKnown = false;
  uint32_t scriptIdleAt = 0;
  int nodeCount = 0;                 // live render nodes of the document (bounds use instances)
  // Moved on by every change of a node that does not come from the clock (SVGLayerState_touch:
  // a setter, a style, an event, a rebuilt element), so that a clock step can tell that a
  // resting document is as its last evaluation left it.
  uint32_t generation = 0;
  // The clock step's rest digest, worked out by the step that found the document resting, for
  // the timer's state asked right after it (one walk instead of two).
  uint64_t restDigest = 0;
  bool restDigestFresh = false;
  // The last rest walk over the whole tree (SVGNode_restsFrom): when it found the document
  // resting, that answer and its digest hold while the document, its generation, whether it is
  // seen and the included documents it met (their layers, documents, generations and
  // visibility, as a digest) are as they were then; an animation settled at one time stays
  // settled at every later one.
  struct RestWalk {
    bool known = false;
    const XmlDocument* document = nullptr;
    uint32_t generation = 0;
    bool unseen = false;
    bool rests = false;
    uint64_t digest = 0;
    std::vector<FrameLayer*> inners;  // ui:include elements' inner layers, nested ones too (held)
    uint64_t innerDigest = 0;
  } restWalk;
  int hooksRunning = 0;              // script hooks running on it: a free waits for their end
  bool freed = false;                // freed while a hook ran: the last hook deletes the record
};

// A zeroed state shown by owner (which may be null for a document evaluated without layers
// above it), or null when memory runs out.
SVGLayerState* SVGLayerState_new(FrameLayer* owner);
// Detaches the document when one is attached, closes the script machine, frees the document,
// then the state; while a script hook of the state runs (a hook may delete its own layer), the
// record itself stays until that hook returns. Null accepted.
void SVGLayerState_free(SVGLayerState* state);

// Shows a document: the state and the node hook go into the document, the font table starts
// empty, times go to 0, the id index is rebuilt and the render-node tree is built from the
// root. A previous document is detached first, and freed unless it is this one (which is then
// built afresh). The state owns the document until it is detached. False for a null state or
// document.
bool SVGLayerState_attach(SVGLayerState* state, XmlDocument* document);
// Frees the font table and every node (leaves first, with their layers), unhooks the document
// and hands it back to the caller (null when none was attached).
XmlDocument* SVGLayerState_detach(SVGLayerState* state);
// One evaluation at t seconds: the time walk, then the apply walk over the whole tree (skipped
// while loading or without a document), then previous := t.
void SVGLayerState_evaluate(SVGLayerState* state, float t);
// Under the state's lock: the document script's machine (null: none) and script state 0.
void SVGLayerState_setScript(SVGLayerState* state, void* machine);
// Under the state's lock: the script state (0 none, 1 loaded, 2 in onStart, 3 running).
void SVGLayerState_setScriptState(SVGLayerState* state, uint32_t scriptState);
// Keeps the rest walk (the references on its inner layers move with it), or forgets it.
void SVGLayerState_keepRestWalk(SVGLayerState* state, SVGLayerState::RestWalk&& walk);
void SVGLayerState_forgetRestWalk(SVGLayerState* state);
// A node of the state's document changed otherwise than by the clock (null accepted).
inline void SVGLayerState_touch(SVGLayerState* state) {
  if (state) ++state->generation;
}
