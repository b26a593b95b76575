// The layer class "SVG": one SVG document shown as a layer subtree, with the document's clock.
//
// Setting a document builds its render-node tree (svg_node.h), rewinds it, makes the script's
// document object (the script body runs) and schedules the script hooks. The clock is left
// stopped at 0: nothing is evaluated until SVGLayer_play or SVGLayer_setTime. While the clock's
// frame timer (timer 0) lives, every frame evaluates the whole tree at base + the seconds since
// the last play, then runs the script hooks: onStart once, then onUpdate every frame, on the
// main thread only. A frame whose document rests (no animation of it can change anything from
// its time on, no script runs each frame) and is as that frame's predecessor left it (no node
// changed by anything but the clock, SVGLayerState::generation; its layer neither shown, hidden
// nor moved) leaves the walks out: they would give what the layers already hold. It leaves the
// script hooks out as well, which would call nothing (no onStart due, no onUpdate).
//
// Clock flags: running and paused. Play sets running and clears paused (event 18 with 0 when it
// was paused, else event 11 with the time in milliseconds) and (re)starts the timer; pause sets
// paused (event 18 with 1) and keeps the timer, which then re-applies the frozen time; seek moves
// the base without evaluating (callers follow it with SVGLayer_setTime); reset and unload stop
// the clock with every time at 0 and kill the timer. A seek while the clock runs does not
// restart the timer, so the next frame shows the sought time plus the seconds since the last
// play; callers wanting the sought time exactly pause, seek, set the time and play again.
//
// The loader: SVGLayer_setDocumentAsync and SVGLayer_loadAsync queue a request for the loader
// thread and wait for it with frames running (App_waitHandle). The loader thread only opens and
// parses the request's document and loads the pictures its image elements name, within the
// resource loaders' frame budget (ResourceCache_throttle), and never touches layers; when the
// wait ends the main thread builds the document with SVGLayer_setDocument. The loader starts
// when the class is registered and stops at engine shut-down (SVGLayer_stopLoadThread).
//
// Every operation takes an "SVG" layer; a null layer, a layer without document or one whose
// state could not be allocated does nothing and answers 0, null or false. Main thread only,
// except where a function says otherwise.
#pragma once
#include <cstdint>

struct FrameLayer;
struct FrameLayerStateDigest;
struct SVGLayerState;
struct XmlDocument;
struct XmlNode;

// --- The class and documents --------------------------------------------------------------------

// Registers "SVG" (once) and starts the loader thread.
void SVGLayer_registerClass();
FrameLayer* SVGLayer_create(int32_t id, FrameLayer* parent);
// The layer's state (its private data); null for a layer of another class.
SVGLayerState* SVGLayer_state(FrameLayer* layer);
// Whether the documents of the SVG layers under host (a ui:include's layer) rest as the host's
// time walk drives them on (SVGNode_restsFrom at each one's time, unseen when the host is or
// the layer is hidden or clear, no script updating each step); adds what may change between
// walks to the digest.
bool SVGLayer_includedRest(FrameLayer* host, bool unseen, FrameLayerStateDigest* digest);

// Opens the name with SVGDocument_open (paths, engine URLs, every supported extension) and sets
// it; when nothing opens the layer is left unloaded and 0 returned.
int SVGLayer_load(FrameLayer* layer, const char16_t* name);
// The same steps; whether the layer has a document afterwards.
bool SVGLayer_loadPath(FrameLayer* layer, const char16_t* name);
// Unloads the previous document, then shows this one (the layer owns it from then on): the
// tree is built, events 14 (rewind) and 18 (resumed) are sent, the script's document object is
// made, onStart becomes due. 0 for a null layer or document (the document stays the caller's).
int SVGLayer_setDocument(FrameLayer* layer, XmlDocument* document);
// The same through the loader thread: the caller waits with frames running. Whether the layer
// has the document afterwards (when not, it stays the caller's).
bool SVGLayer_setDocumentAsync(FrameLayer* layer, XmlDocument* document);
// The path form of a loader request: the loader opens and parses the name, the main thread
// sets it when the wait ends (the layer is unloaded when nothing opens). Whether the layer has a
// document afterwards.
bool SVGLayer_loadAsync(FrameLayer* layer, const char16_t* name);
// Reset; then, with a document: the font table, every node (leaves first, with their layers) and
// the script machine are freed, the document unhooked and freed.
void SVGLayer_unload(FrameLayer* layer);
XmlDocument* SVGLayer_getDocument(FrameLayer* layer);

// --- The clock ----------------------------------------------------------------------------------

float SVGLayer_getTime(FrameLayer* layer);  // seconds
void SVGLayer_play(FrameLayer* layer);
void SVGLayer_pause(FrameLayer* layer);
// base := seconds, elapsed := 0, previous := the current time, event 17 with the milliseconds;
// no evaluation. 1 when the event went to a document, else 0.
int SVGLayer_seek(FrameLayer* layer, float seconds);
// One evaluation at seconds under the layer-tree lock (nothing while a document is being set).
void SVGLayer_setTime(FrameLayer* layer, float seconds);
// Events 14 and 12, every time and flag to 0, timer 0 killed. Returns 0.
int SVGLayer_reset(FrameLayer* layer);
// running := 1 or 0 and paused := 0, without events (an included document follows its host).
void SVGLayer_startClock(FrameLayer* layer);
void SVGLayer_stopClock(FrameLayer* layer);

// --- Queries --------------------------------------------------------------------------------------

// Width and height of the document's svg element (SVGDocument_getSize).
bool SVGLayer_getSize(FrameLayer* layer, float* width, float* height);
// The latest begin + dur over every animate, animateTransform and animateMotion of the document
// (a use counting its instance); 0 without animations.
float SVGLayer_getDuration(FrameLayer* layer);
float SVGElement_getDuration(XmlNode* element);  // the same over one element's subtree
// The state of the last m:movie in document order; false when the document has none.
bool SVGLayer_getMovieState(FrameLayer* layer, int32_t* state);
bool SVGLayer_isMoviePlaying(FrameLayer* layer);

// --- Events, elements and scripts ---------------------------------------------------------------

void SVGLayer_refresh(FrameLayer* layer);  // event 21: metafile pictures loaded again
// An element event to the whole tree from the document's top node.
void SVGLayer_sendEvent(FrameLayer* layer, int code, intptr_t argument, intptr_t data);
// The "@" options for every picture the document loads afterwards (null or "" clears them).
void SVGLayer_setImageSuffix(FrameLayer* layer, const char16_t* text);
// Keyboard focus to the widget element of that id.
void SVGLayer_focusElement(FrameLayer* layer, const char16_t* id);
// After an element's attributes changed (null: the document's top node): a copy replaces it at
// its index (the old subtree's nodes and layers freed) and is built there, or the top node is
// built again in place; the parent layer's children are put back in document order. The element now in the
// tree (the copy, or the top node); null without a document.
XmlNode* SVGLayer_rebuildElement(FrameLayer* layer, XmlNode* element);
void SVGLayer_callScript(FrameLayer* layer, const char16_t* name);

// The per-frame script hooks: on the main thread and with a script machine only, state 1 calls
// "onStart" (state 2 meanwhile, then 3); state 3 calls "onUpdate". So the first frame calls both.
void SVGLayer_runScriptHooks(SVGLayerState* state);
void SVGDocument_runScriptHooks(XmlNode* root);  // the state of the document's top node

// --- The loader thread ------------------------------------------------------------------------------

void SVGLayer_startLoadThread();  // nothing when it runs
// Stops and joins the thread; queued requests are dropped (their waiters released, documents
// the loader opened freed).
void SVGLayer_stopLoadThread();
// Asked by the frame loop and the camera tracks; nothing of this group counts a pending load,
// so the answer is false.
bool SVG_isLoadPending();

// Tests: the loader stopped and its queue emptied.
void SVGLayer_resetForTests();

// Tests: with the check on, a clock step that finds its document resting (and leaves its walks
// out otherwise) evaluates it anyway; `wrong` counts those evaluations that changed a layer (a
// told layer change or a whole-frame change), which leaving them out would have missed.
struct SVGRestStats {
  int rests = 0;
  int wrong = 0;
};
void SVGLayer_setRestCheck(bool on);
SVGRestStats SVGLayer_restStats();
