// The layer tree: every on-screen object is a `FrameLayer` node under the root layer of class
// "ROOT". A node's behaviour comes from its class, a `FrameLayerClass` of fifteen callback
// slots registered by name. This module owns nodes, classes, reference counts, the child
// order, per-frame layer timers, the tree-wide state (focus, capture, hover, modal stack,
// accelerator sets), visibility and enabling, broadcasts and commands.
//
// References: a node is born with one (its creator's). Attaching adds one to the child (held
// by the parent's child array) and one to the parent (held by the child's link). The focus,
// every live timer, every modal entry's focus-to-restore, a running key or mouse call, a queued
// command and the named-layer registry each hold one more. The last release frees the node.
// A node released to zero without a delete gets its `onDestroy` first (logged "debug"), so
// class data is never leaked.
//
// Deleted nodes (`FL_DELETED`) may stay allocated while referenced; lookups, slot calls,
// commands, broadcasts and timers skip them.
//
// Locks: the tree lock, then the timer lock (both recursive; never the reverse order). Timer
// callbacks run inside both on the main thread and may use every operation here.
//
// Sections: records and flags; classes; lifetime and structure; state of the node;
// visibility, focus, capture; messages and broadcasts; timers; modal stack and accelerators;
// start and end.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/array.h"
#include "platform/gfx/gfx_math.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerTimer;
struct LayerAnimProps;

struct FrameLayerPoint {
  int x, y;
};

// ---------------------------------------------------------------------------------------------
// Records and flags

enum : uint32_t {
  FL_ENABLED = 0x2,
  FL_DIRTY = 0x4,
  FL_DELETED = 0x8,
  FL_FOCUS_GROUP = 0x100,
  FL_HAS_TIMERS = 0x1000,
  FL_NAMED = 0x2000,
  FL_ZSORT = 0x8000,
  FL_TAB_STOP = 0x10000,
  FL_HAS_MATRIX = 0x100000,
  FL_DRAWS_CHILDREN = 0x200000,  // the class's onDraw draws the children (FrameLayer_drawChild)
  FL_VISIBLE = 0x10000000,
};

enum : uint32_t {
  IM_EDIT_KEYS = 0x1,
  IM_ALL_KEYS = 0x4,
  IM_CHARS = 0x80,
  IM_ENTER_KEYS = 0x2000,
  IM_RIGHT_BUTTON = 0x8000,
};

// Mouse slot kinds.
enum : int {
  MOUSE_MOVE = 0, MOUSE_LDOWN = 1, MOUSE_LUP = 2, MOUSE_RDOWN = 3, MOUSE_RUP = 4,
  MOUSE_HITTEST = 5, MOUSE_WHEEL = 6,
};

// Key slot kinds.
enum : int { KEY_DOWN = 0, KEY_CHAR = 2 };

// Clip block: rectangle (left, top, right, bottom) and its transform.
struct FrameLayerClip {
  float rect[4];
  D3DXMATRIX matrix;
};

// Argument of `onDraw` (filled by the render list).
struct FrameLayerDrawContext {
  D3DXMATRIX world;
  float alpha;
  uint32_t reserved[2];  // the tree passes 0
  const FrameLayerClip* clip;
};

// Argument of `onBounds`: world matrix, then the rectangle each slot grows by union.
struct FrameLayerBounds {
  D3DXMATRIX world;
  float rect[4];
};

struct FrameLayerClass {
  char16_t name[32];  // terminator included
  int (*onCreate)(FrameLayer* layer);
  void (*onDestroy)(FrameLayer* layer);
  void (*onEvent)(FrameLayer* layer, int code, intptr_t argument, void* data);
  intptr_t (*onCommand)(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
  intptr_t (*onNotify)(FrameLayer* layer, int childId, int code, intptr_t data);
  void (*onDraw)(FrameLayer* layer, FrameLayerDrawContext* context);
  void (*onBounds)(FrameLayer* layer, FrameLayerBounds* bounds);
  intptr_t (*onKey)(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam);
  intptr_t (*onMouse)(FrameLayer* layer, int kind, WPARAM wparam);
  void (*onTimer)(FrameLayer* layer, FrameLayerTimer* timer);
  int (*onShow)(FrameLayer* layer, int show);
  void* reserved;  // never filled, never called
  void (*onFocus)(FrameLayer* layer, int gained);
  intptr_t (*onMessage)(FrameLayer* layer, uint32_t message, WPARAM wparam, LPARAM lparam);
  void (*onFrame)(FrameLayer* layer);
  // What the layer's timer would apply if it fired now, as one value: 0 while something it
  // follows runs (it is needed every frame), else a digest of everything it reads. A timer
  // whose value is the one it had after its last firing has nothing to do: it keeps no frame
  // coming (FrameLayer_timersNeedFrames). Without the slot, a timer slot is always needed.
  uint64_t (*timerState)(FrameLayer* layer, const FrameLayerTimer* timer);
  // Set when timerState digests everything the timer slot reads and writes, its own results
  // included (a value it writes that something else changed since shows in the digest): a
  // timer whose firing left its state as it found it is then not fired again while its state
  // stays so; the pass only reads its state.
  bool timerRestsWhenSettled;
};

struct FrameLayer {
  int32_t refCount = 1;
  Array* children = nullptr;  // node pointers, drawing order; made on the first attach
  FrameLayer* parent = nullptr;
  FrameLayerClass* cls = nullptr;  // the registry's record
  char16_t* text = nullptr;
  int32_t id = 0;
  int32_t serial = 0;
  void* data = nullptr;  // class private data
  uint32_t flags = 0;
  float alpha = 1.0f;  // always within [0, 1]
  uint32_t inputMode = 0;
  int32_t camera = 0;  // 0..9
  D3DXMATRIX matrix;   // identity unless FL_HAS_MATRIX
  FrameLayerClip* clip = nullptr;
  LayerAnimProps* anim = nullptr;
  bool detachedRef = false;  // detached by a move: still carries its old child array's reference
};

struct FrameLayerTimer {
  FrameLayer* layer = nullptr;  // holds a reference while live; null once dead
  int32_t id = -1;              // -1 dead, -2 the animation hook
  int32_t fireCount = 0;
  uint32_t startTime = 0;  // engine time (Scene_now) at start and restart
  uint64_t settled = 0;    // the class's timerState after the last firing (0: none yet)
  bool idle = false;       // the last firing found settled as it left it (timerRestsWhenSettled)
};

// A digest for timerState slots: the bytes of each value added in turn, eight at a time (the
// last few zero-padded), each word mixed in by a multiply and a shift (both one-to-one on the
// digest, so a value that differs in one word always gives another digest; the shift carries
// the high bits down, so that changes in two words do not cancel).
struct FrameLayerStateDigest {
  uint64_t value = 14695981039346656037ull;
  void mix(uint64_t word) {
    value = (value ^ word) * 0x9E3779B97F4A7C15ull;
    value ^= value >> 29;
  }
  void add(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (; size >= 8; p += 8, size -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      mix(word);
    }
    if (size > 0) {
      uint64_t word = 0;
      std::memcpy(&word, p, size);
      mix(word ^ (static_cast<uint64_t>(size) << 56));
    }
  }
  template <class T>
  void add(const T& item) {
    add(&item, sizeof item);
  }
  uint64_t result() const { return value | 1; }  // never 0
};

// An accelerator entry, laid out as the original's 6-byte table entry.
struct FrameLayerAccel {
  uint8_t modifiers;  // 0x10 Alt, 0x08 Ctrl, 0x04 Shift
  uint16_t key;       // virtual key
  uint16_t command;
};
static_assert(sizeof(FrameLayerAccel) == 6);

struct FrameLayerAccelSet {
  FrameLayer* owner = nullptr;
  const FrameLayerAccel* table = nullptr;
  int count = 0;
};

struct FrameLayerModalEntry {
  FrameLayer* reenable = nullptr;  // disabled by the push
  FrameLayer* modal = nullptr;
  FrameLayer* focus = nullptr;  // focus to restore (holds a reference)
  FrameLayerAccelSet accel;     // table points into `accelTable`
  std::vector<FrameLayerAccel> accelTable;
  int32_t result = 0;
  bool hasResult = false;
};

// ---------------------------------------------------------------------------------------------
// Classes

// Copies the record under its name; a second registration of a name logs and keeps the first.
void FrameLayer_registerClass(const FrameLayerClass* cls);
FrameLayerClass* FrameLayer_findClass(const char16_t* name);
// The class data of a layer of that class (exact name); null for null, another class or none.
void* FrameLayer_classData(const FrameLayer* layer, const char16_t* className);

// ---------------------------------------------------------------------------------------------
// Lifetime and structure

FrameLayer* FrameLayer_create(const char16_t* className, int32_t id, FrameLayer* parent);
void FrameLayer_delete(FrameLayer* layer);
void FrameLayer_addRef(FrameLayer* layer);
int32_t FrameLayer_release(FrameLayer* layer);  // the new count (0: freed)
void FrameLayer_addRefUnlocked(FrameLayer* layer);
int32_t FrameLayer_releaseUnlocked(FrameLayer* layer);
void FrameLayer_attach(FrameLayer* parent, FrameLayer* child);
void FrameLayer_setParent(FrameLayer* layer, FrameLayer* newParent);
FrameLayer* FrameLayer_getRoot();
FrameLayer* FrameLayer_getRootLayer();
FrameLayer* FrameLayer_GetItem(FrameLayer* parent, int32_t id);
// A layer's children, read in place (the array holds their pointers; a frame's render-list
// build reads them for every layer): 0 and null for a null layer or an index outside.
inline int FrameLayer_childCount(const FrameLayer* layer) {
  return layer && layer->children ? layer->children->count : 0;
}
inline FrameLayer* FrameLayer_childAt(const FrameLayer* layer, int index) {
  if (!layer || !layer->children || index < 0 || index >= layer->children->count) return nullptr;
  return static_cast<FrameLayer* const*>(layer->children->items)[index];
}

// Holds a reference to a layer for a scope (null allowed).
class LayerRef {
public:
  explicit LayerRef(FrameLayer* layer) : layer_(layer) { FrameLayer_addRef(layer_); }
  ~LayerRef() { FrameLayer_release(layer_); }
  LayerRef(const LayerRef&) = delete;
  LayerRef& operator=(const LayerRef&) = delete;
  FrameLayer* get() const { return layer_; }

private:
  FrameLayer* layer_;
};

// The direct children of a layer, each held by a reference for the snapshot's life.
class LayerSnapshot {
public:
  explicit LayerSnapshot(const FrameLayer* parent);
  ~LayerSnapshot();
  LayerSnapshot(const LayerSnapshot&) = delete;
  LayerSnapshot& operator=(const LayerSnapshot&) = delete;
  const std::vector<FrameLayer*>& items() const { return items_; }

private:
  std::vector<FrameLayer*> items_;
};

// ---------------------------------------------------------------------------------------------
// State of the node

void FrameLayer_setText(FrameLayer* layer, const char16_t* text);
void FrameLayer_setMatrix(FrameLayer* layer, const D3DXMATRIX* m);
void FrameLayer_resetMatrix(FrameLayer* layer);
void FrameLayer_setClip(FrameLayer* layer, const FrameLayerClip* block);
void FrameLayer_setCamera(FrameLayer* layer, int32_t index);
void FrameLayer_setAlpha(FrameLayer* layer, float alpha);
float FrameLayer_totalAlpha(const FrameLayer* layer);
void FrameLayer_worldMatrix(const FrameLayer* layer, D3DXMATRIX* out);
void FrameLayer_setDirty(FrameLayer* layer);
void FrameLayer_clearDirty(FrameLayer* layer);
bool FrameLayer_isDirty(const FrameLayer* layer);
void FrameLayer_lock();
void FrameLayer_unlock();
void Mem_freeIfSet(void* block);

// Holds the tree lock for a scope.
class FrameLayerLock {
public:
  FrameLayerLock() { FrameLayer_lock(); }
  ~FrameLayerLock() { FrameLayer_unlock(); }
  FrameLayerLock(const FrameLayerLock&) = delete;
  FrameLayerLock& operator=(const FrameLayerLock&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Visibility, enabling, focus and capture

void FrameLayer_SetVisible(FrameLayer* layer, int show);
void FrameLayer_SetEnable(FrameLayer* layer, int enable);
// Layers enabled or disabled so far (each flip counts): with Render_changeCount, for checks
// that learn whether what input reaches may have changed.
uint32_t FrameLayer_enableChangeCount();
void FrameLayer_SetFocus(FrameLayer* layer);
FrameLayer* FrameLayer_getFocus();
void FrameLayer_setCapture(FrameLayer* layer);
void FrameLayer_releaseCapture();
FrameLayer* FrameLayer_getCapture();
FrameLayer* FrameLayer_getHover();
void FrameLayer_setHover(FrameLayer* layer);  // the field only (no reference)
FrameLayer* FrameLayer_getPointerTarget();
bool FrameLayer_isInputEnabled(const FrameLayer* layer);
bool FrameLayer_isEnabledToModal(const FrameLayer* layer);
void FrameLayer_setImeOpen(bool open);
// True when `ancestor` is the layer or lies above it.
bool FrameLayer_isWithin(const FrameLayer* layer, const FrameLayer* ancestor);

// ---------------------------------------------------------------------------------------------
// Messages and broadcasts

// The `onCommand` answer; 0 for a null or deleted layer or a class without the slot.
intptr_t FrameLayer_SendMessage(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
intptr_t FrameLayer_callMessage(FrameLayer* layer, uint32_t msg, WPARAM wparam, LPARAM lparam);
intptr_t FrameLayer_notifyParent(FrameLayer* parent, int childId, int code, intptr_t data);
// An event to the layer and then its subtree (parents first, children in drawing order); null
// means the root. Children are walked in a referenced snapshot taken when the walk reaches
// them: a child deleted or moved elsewhere meanwhile is passed over, one added is not visited.
void FrameLayer_broadcast(FrameLayer* layer, int code, intptr_t argument, void* data);

// ---------------------------------------------------------------------------------------------
// Timers

int FrameLayer_setTimer(FrameLayer* layer, int32_t id);
void FrameLayer_killTimer(FrameLayer* layer, int32_t id);
void FrameLayer_killTimers(FrameLayer* layer);
int FrameLayer_hasTimer(FrameLayer* layer, int32_t id);  // 1, 0, or -1 without FL_HAS_TIMERS
FrameLayerTimer* FrameLayer_findTimer(FrameLayer* layer, int32_t id);
int FrameLayer_timerCount(FrameLayer* layer);
void FrameLayer_tickTimers();
// Whether a live timer does something when it fires (a class's timer slot, unless its
// timerState is unchanged since it last fired; an animation hook other than the empty one the
// animation properties install): while one does, the frame step runs every frame; while none
// does, the timers need no frame of their own.
bool FrameLayer_timersNeedFrames();

// ---------------------------------------------------------------------------------------------
// Modal stack and accelerators

void FrameLayer_pushModal(FrameLayer* modal);
void FrameLayer_pushModalDisabling(FrameLayer* modal, FrameLayer* layerToDisable);
void FrameLayer_popModal(FrameLayer* modal);
void FrameLayer_popAllModals();
FrameLayer* FrameLayer_modalTop();
FrameLayerModalEntry* FrameLayer_modalTopEntry();
int FrameLayer_modalDepth();
int FrameLayer_setModalResult(FrameLayer* layer, int32_t value);
int FrameLayer_getModalResult(int32_t* out);  // 0 with the value, 1 without a result
void FrameLayer_setModalFocus(FrameLayer* layer);
void FrameLayer_hideModals();
void FrameLayer_showModals();
// The table is copied.
void FrameLayer_setAccelerators(FrameLayer* owner, const FrameLayerAccel* table, int count);
void FrameLayer_getAccelerators(FrameLayerAccelSet* out);

// ---------------------------------------------------------------------------------------------
// Input routing and focus (input.cpp): window messages reach layers only through the dispatcher, which
// offers each one in turn to the game screen's key assignment, the accelerators of the current
// modal level, the focused layer, the layer under the mouse (or holding the capture), the
// modal layer and finally the focus group. Mouse movement is polled once per frame (the hover
// step). Focus moves with Tab and the arrows inside focus groups. Commands that must not run
// inside a callback are queued and delivered at the start of the next frame update.
//
// Key states and the pointer come from the scene host (scene/scene_host.h). Main thread only.
//
// A key or mouse slot runs holding a reference on its layer; when the slot leaves by one of
// the engine's exits (platform/exits.h) the reference is dropped and the exit passes on.
//
// Queued commands hold a reference on their layer and are dropped when it is deleted. A flush
// delivers what was queued and what the deliveries queue, round after round, up to 64 rounds;
// anything still queued then waits for the next frame (logged), so a command that requeues
// itself forever cannot hang the frame.

LRESULT FrameLayer_dispatchWindowMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Kinds as the mouse slot's; kind 5 answers the hit-test layer (as an integer).
LRESULT FrameLayer_injectMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y);
FrameLayer* FrameLayer_hitTest(FrameLayer* layer, int x, int y);
// The hover step: the layer under the pointer (the capture, else the hit search from the modal
// layer or the root) becomes the hover and gets a move. The search is left out while the
// pointer stands where the last one ran and nothing it reads changed since: no whole-frame
// change (Render_invalidateCount: the tree, matrices, visibility, clips, cameras), no layer enabled
// or disabled, the same cameras and viewport. Changes of opacity alone (FrameLayer_setAlpha,
// animation properties) do not count: no hit test reads them.
void FrameLayer_updateHover();

intptr_t FrameLayer_callKey(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam);
intptr_t FrameLayer_callMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y);
intptr_t FrameLayer_groupKeyHandler(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam);

FrameLayer* FrameLayer_focusGroup(FrameLayer* layer);
FrameLayer* FrameLayer_findNextFocus(FrameLayer* group, FrameLayer* from, bool backward);
void FrameLayer_moveFocusFrom(FrameLayer* layer, bool backward);
void FrameLayer_moveFocus(bool backward);
void FrameLayer_focusAndLog(FrameLayer* layer);

int FrameLayer_runAccelerators(FrameLayer* owner, const FrameLayerAccel* table, int count,
                               uint32_t key, LPARAM lparam);

void FrameLayer_setActiveScreen(FrameLayer* layer);
FrameLayer* FrameLayer_getActiveScreen();

int FrameLayer_postCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
void FrameLayer_flushCommands();
int FrameLayer_pendingCommands();
void FrameLayer_dropCommands(FrameLayer* layer);  // the layer's queued commands
// Called when a layer is deleted or freed: its queued commands go, and it stops being the
// active screen.
void FrameLayer_forgetLayer(FrameLayer* layer);
void FrameLayer_clearCommands();                  // every queued command (at shut-down)

void FrameLayer_updateInput();
void FrameLayer_frameUpdate();
HWND FrameLayer_mainWindow();

// The mouse-move filter: forgets the last delivered position (the next move is delivered).
void FrameLayer_resetMouseFilter();

// ---------------------------------------------------------------------------------------------
// Cameras, render list and frame render (render_list.cpp)
//
// Ten camera slots chosen by a layer's `camera`: 0 the design space (every layer's default), 3
// the scenario's scene camera, 4 the back buffer, 5 the logical screen, 6 a second design-space
// camera; 1, 2, 7, 8 and 9 are never set. Every frame the tree is flattened into the render
// list (one entry per visible drawable layer, in drawing order, with its world matrix,
// accumulated opacity and inherited clip block) and drawn entry by entry.

inline constexpr int FRAMELAYER_CAMERA_COUNT = 10;
inline constexpr int FRAMELAYER_RENDER_MAX = 1024;

struct FrameLayerCamera {
  D3DXMATRIX view;
  D3DXMATRIX projection;
  D3DXVECTOR3 eye;        // (view x projection)^-1 of (0, 0, -1)
  D3DXVECTOR3 direction;  // the image of (0, 0, 0) minus eye: the depth order's axis
  D3DXPLANE planes[6];    // near, far, left, right, top, bottom
};

struct FrameLayerRenderEntry {
  FrameLayer* layer;
  int32_t order;  // index when appended
  float depth;    // z-sort key
  D3DXMATRIX world;
  float alpha;
  const FrameLayerClip* clip;
  int32_t visit = -1;  // its record in the frame pass's record of visits, or -1
};

struct Ray;
struct SharedValueMap;

void FrameLayer_setupCameras();  // cameras 4, 5, 0 and 6 from the sizes and the aspect mode
// Stores the matrices given (null keeps one) and recomputes eye, direction and planes.
void FrameLayer_setCameraMatrices(int index, const D3DXMATRIX* projection, const D3DXMATRIX* view);
void FrameLayer_getCameraMatrices(int index, D3DXMATRIX* projection, D3DXMATRIX* view);
// The cameras change only through FrameLayer_setCameraMatrices (and setupCameras).
const FrameLayerCamera* FrameLayer_cameraEntry(int index);  // null outside 0..9
const FrameLayerCamera* FrameLayer_cameraOf(const FrameLayer* layer);
// The camera changes made so far (each call of FrameLayer_setCameraMatrices that changed a
// camera's matrices), for checks that learn whether any camera changed since they last looked.
uint32_t FrameLayer_cameraChangeCount();
void FrameLayer_applyCamera(int index);  // projection, then view, to the device
// A draw set the device's view or projection itself: the render list applies the next entry's
// camera afresh, even when it is the camera it applied last.
void FrameLayer_invalidateAppliedCamera();
void FrameLayer_screenViewport(D3DVIEWPORT9* out);
void FrameLayer_screenToWorld(const FrameLayer* layer, float x, float y, Ray* out);
// The cursor in the layer's local space (truncated toward zero), through its camera.
void FrameLayer_screenToLayer(const FrameLayer* layer, FrameLayerPoint* point);

void FrameLayer_buildRenderList(FrameLayer* layer, const FrameLayerRenderEntry* parent);
// Appends the subtree from {base (null: identity), alpha 1, no clip} under the tree lock.
void FrameLayer_collectRenderList(FrameLayer* layer, const D3DXMATRIX* base, int* from, int* to);
void FrameLayer_drawRenderList(FrameLayer* layer, uint32_t value, int from, int to);
// A nested draw: collect, draw, restore the list length.
void FrameLayer_drawTree(FrameLayer* layer, const D3DXMATRIX* base, uint32_t value);
// Inside the onDraw of a layer flagged FL_DRAWS_CHILDREN (whose children the render list does
// not walk): the child's subtree drawn as if under a parent of this world matrix, opacity and
// clip. The child's own visibility flag is not asked, so a hidden child can be drawn this way.
void FrameLayer_drawChild(FrameLayer* child, const D3DXMATRIX* parentWorld, float parentAlpha,
                          const FrameLayerClip* clip);
// A top-level draw: the list starts afresh.
void FrameLayer_drawSubtree(FrameLayer* layer);
void FrameLayer_drawScene(FrameLayer* layer);
void FrameLayer_getBounds(FrameLayer* layer, FrameLayerBounds* bounds);
// For onBounds slots: grows bounds->rect by the back-buffer pixels that `rect` (in the layer's
// drawing space under bounds->world) covers through the layer's camera.
struct RectF;
void FrameLayer_boundRect(const FrameLayer* layer, FrameLayerBounds* bounds, const RectF& rect);
int FrameLayer_renderCount();
void FrameLayer_setRenderCount(int n);
const FrameLayerRenderEntry* FrameLayer_renderEntry(int index);  // null outside the list

// The frame pass: begin, clear, draw the subtree, camera 3 and its world transform, end,
// present and pace. False when the device could not draw (nothing presented).
//
// The pass keeps a record of every layer it visited (the nested draws of draw slots included),
// with the world matrix, opacity, camera and clip each was drawn with and, for the classes that
// give one (onBounds), its rectangle on screen. When the only changes since the last frame are
// layers' own (FrameLayer_invalidateLayer) and each of them kept its place, the pass draws and
// presents only the rectangles those layers cover, then checks the new record against the old
// one: a difference it did not foresee outside those rectangles has the frame drawn whole at
// once. Anything else draws the whole frame.
bool FrameLayer_renderFrame(FrameLayer* layer);
// The layer's opacity, visibility or matrix changed (its animation properties included): the
// next frame pass finds the part of the frame it covers. Whole-frame changes go through
// Render_invalidate. Main thread.
void FrameLayer_invalidateLayer(FrameLayer* layer);
// The layer changes told so far (each FrameLayer_invalidateLayer call), for checks that learn
// whether a step changed any layer (with Render_changeCount for the whole-frame changes).
uint32_t FrameLayer_changeCount();
// A tween wrote into this target: a layer's animation properties change that layer alone (as
// FrameLayer_invalidateLayer), any other map may be read by anything that draws (the whole
// frame). The tweener's hook of the program.
void FrameLayer_invalidateTweenTarget(SharedValueMap* target);
// Partial frames on (the default) or off (every frame drawn whole; for tests that compare both).
void FrameLayer_setPartialFrames(bool on);
// Tests: with the check on, every frame drawn in part is drawn whole again at once and the two
// back buffers compared pixel by pixel; the counts say how it went.
struct FrameLayerPartialStats {
  int partialFrames = 0;  // frames drawn and presented in part
  int wholeFrames = 0;    // frames drawn whole
  int checkedFrames = 0;  // partial frames compared with the whole frame
  int differingFrames = 0;
  int64_t partialVisits = 0;  // layers the checked partial frames' records hold
  int64_t keptVisits = 0;     // of them, taken from the last frame's record without a visit
};
void FrameLayer_setPartialFrameCheck(bool on);
FrameLayerPartialStats FrameLayer_partialFrameStats();
// The pass's record and the layers changed since the last frame are forgotten (the tree's end).
void FrameLayer_forgetFrameRecord();
// The rectangles the last frame pass drew (back-buffer pixels; the whole back buffer for a whole
// frame); tests and benchmarks read them.
void FrameLayer_lastFrameRegion(std::vector<GfxRect>* out);

// On-screen pixel lengths of the layer's unit x and y axes (text and vector art render at it).
void Layer_getScreenScale(const FrameLayer* layer, float* sx, float* sy);

// ---------------------------------------------------------------------------------------------
// Start and end

void FrameLayer_init();
void FrameLayer_shutdown();
