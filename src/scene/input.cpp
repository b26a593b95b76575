// Sections: state; slot calls; dispatcher; hit test and hover; focus search; accelerators and
// the active screen; deferred commands; frame update.
#include "scene/frame_layer.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/layer_events.h"
#include "scene/scene_hooks.h"

// ---------------------------------------------------------------------------------------------
// State

namespace {

// A message waiting for FrameLayer_flushCommands. FrameLayer_postCommand takes the reference, and
// whichever of the flush, FrameLayer_dropCommands or FrameLayer_clearCommands removes the entry
// must release it exactly once.
struct Command {
  FrameLayer* layer;  // holds a reference
  int command;
  WPARAM wparam;
  LPARAM lparam;
};

// What the last hit search of the hover step found, and what it was found with.
struct HitMemo {
  // False until a search has been stored, so a fresh or forgotten memo never matches. It also
  // tells "searched and hit nothing" (a null hit) from "not searched".
  bool known = false;
  FrameLayer* root = nullptr;  // no reference (forgotten when the layer goes)
  FrameLayer* hit = nullptr;   // no reference (likewise)
  int x = 0, y = 0;
  // The three counts are only compared for equality; a difference in any of them makes HoverSearch
  // walk the tree again.
  uint32_t frameChanges = 0;
  uint32_t enableChanges = 0;
  uint32_t cameraChanges = 0;
  D3DVIEWPORT9 viewport;
};

struct InputState {
  int lastX = 0, lastY = 0;
  // Lets the first move through even at (0, 0), which would otherwise equal the initial lastX and
  // lastY and be dropped as a repeat.
  bool firstMove = true;
  FrameLayer* activeScreen = nullptr;  // no reference
  std::vector<Command> commands;
  HitMemo hit;
};

// The state is allocated once and never deleted, so no destructor runs at process exit and layers
// torn down late can still reach it.
InputState& inputState() {
  static InputState* state = new InputState();  // main thread only; lives to the end
  return *state;
}

// Bounds one flush. A handler that posts a new command each time it runs would otherwise keep the
// loop going forever.
constexpr int kFlushRounds = 64;

// Backspace is in this set and in IsEditKey. ToFocus runs before the stages that cancel, so a
// focused layer with IM_EDIT_KEYS gets the key and nothing is cancelled.
bool IsCancelKey(uint32_t key) {
  return key == VK_BACK || key == VK_ESCAPE || key == 'X' || key == VK_NUMPAD0;
}
// The four arrow codes are consecutive: left, up, right, down.
bool IsArrow(uint32_t key) { return key >= VK_LEFT && key <= VK_DOWN; }
bool IsEditKey(uint32_t key) {
  return key == VK_BACK || key == VK_END || key == VK_HOME || IsArrow(key) || key == VK_DELETE;
}
bool IsBackward(uint32_t key) { return key == VK_UP || key == VK_LEFT; }
// Tab is turned into an arrow so that IsBackward alone gives the direction: Shift+Tab becomes up,
// hence backward, and plain Tab becomes down, hence forward.
uint32_t TabToArrow() { return Scene_keyHeld(VK_SHIFT) ? VK_UP : VK_DOWN; }

// Drops a slot call's reference also when the slot leaves by an exit of the engine.
struct SlotHold {
  // A slot may delete its own layer. The reference keeps the object valid until the slot has
  // returned.
  explicit SlotHold(FrameLayer* l) : layer(l) { FrameLayer_addRef(layer); }
  ~SlotHold() { FrameLayer_release(layer); }
  FrameLayer* layer;
};

// Accepts null, so the stages can hand over a focus that may not exist without testing it first.
bool Callable(const FrameLayer* layer) {
  return layer && !(layer->flags & FL_DELETED) && (layer->flags & FL_VISIBLE) &&
         FrameLayer_isInputEnabled(layer);
}

}  // namespace

// After this the next WM_MOUSEMOVE that finds a pointer target is delivered, even if the pointer
// has not moved since the last one.
void FrameLayer_resetMouseFilter() {
  inputState().firstMove = true;
  inputState().lastX = inputState().lastY = 0;
}

HWND FrameLayer_mainWindow() { return Scene_mainWindow(); }

// ---------------------------------------------------------------------------------------------
// Slot calls

intptr_t FrameLayer_callKey(FrameLayer* layer, int kind, uint32_t code, LPARAM lparam) {
  if (!Callable(layer) || !layer->cls->onKey) return 0;
  SlotHold hold(layer);
  return layer->cls->onKey(layer, kind, code, lparam);
}

intptr_t FrameLayer_callMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y) {
  (void)x;
  (void)y;  // the slots read the cursor themselves
  if (!Callable(layer) || !layer->cls->onMouse) return 0;
  // Moves don't arm the timer: FrameLayer_updateHover produces one per frame while the pointer
  // rests on a layer, without the user doing anything.
  if (kind != MOUSE_MOVE) Hook_call(Scene_hooks(), &SceneHooks::armIdleTimer);
  SlotHold hold(layer);
  return layer->cls->onMouse(layer, kind, wparam);
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

namespace {

// These are the messages that the dispatcher drops while scene input is off; others, such as the
// IME ones, still go through.
bool IsInputMessage(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_MOUSEMOVE: case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

bool IsMouseMessage(uint32_t message) {
  switch (message) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

// Stage 4: the focused layer. True when the message was handled (or dropped).
bool ToFocus(uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  FrameLayer* focus = FrameLayer_getFocus();
  if (!focus || (message != WM_KEYDOWN && message != WM_CHAR)) return false;
  *result = 0;
  // A focused layer with input disabled swallows key-down and character messages, so they reach
  // neither the modal layer nor the group.
  if (!FrameLayer_isInputEnabled(focus)) return true;
  uint32_t code = static_cast<uint32_t>(wparam);
  uint32_t mode = focus->inputMode;
  if (message == WM_KEYDOWN) {
    // Enter, Space and Z all arrive as VK_RETURN, so a button-like layer has one key to handle.
    // This test precedes IM_ALL_KEYS: a layer with both modes never sees Space or Z as themselves.
    if ((mode & IM_ENTER_KEYS) && (code == VK_RETURN || code == VK_SPACE || code == 'Z')) {
      FrameLayer_callKey(focus, KEY_DOWN, VK_RETURN, lparam);
      return true;
    }
    if ((mode & IM_ALL_KEYS) || ((mode & IM_EDIT_KEYS) && IsEditKey(code))) {
      FrameLayer_callKey(focus, KEY_DOWN, code, lparam);
      return true;
    }
    // A key the focus does not want goes on to the modal and group stages, which is how arrows and
    // cancel keys work while a button has the focus.
    return false;
  }
  if (mode & IM_CHARS) {
    FrameLayer_callKey(focus, KEY_CHAR, code, lparam);
    return true;
  }
  return false;
}

// Stage 5: the pointer target.
bool ToPointer(uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  FrameLayer* target = FrameLayer_getPointerTarget();
  if (!IsMouseMessage(message) || !target || !FrameLayer_isInputEnabled(target)) return false;
  InputState& in = inputState();
  int x = LParamX(lparam), y = LParamY(lparam);
  *result = 0;
  switch (message) {
    case WM_MOUSEMOVE:
      if (x == 0 && y == 0) DebugLog(u"WM_MOUSEMOVE : %d,%d\n", 0, 0);
      // Windows can send WM_MOUSEMOVE without any movement. A repeat of the last position is not
      // delivered to the target, but the later stages still see the message.
      if (!in.firstMove && x == in.lastX && y == in.lastY) return false;
      in.firstMove = false;
      in.lastX = x;
      in.lastY = y;
      *result = FrameLayer_callMouse(target, MOUSE_MOVE, wparam, x, y);
      return true;
    case WM_LBUTTONDOWN:
      *result = FrameLayer_callMouse(target, MOUSE_LDOWN, wparam, x, y);
      return true;
    case WM_LBUTTONUP:
      *result = FrameLayer_callMouse(target, MOUSE_LUP, wparam, x, y);
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      // Without IM_RIGHT_BUTTON the click passes on, so a right click over an ordinary layer can
      // still cancel the modal layer or reach the group.
      if (!(target->inputMode & IM_RIGHT_BUTTON)) return false;
      FrameLayer_callMouse(target, message == WM_RBUTTONDOWN ? MOUSE_RDOWN : MOUSE_RUP, wparam, x, y);
      return true;
    case WM_MOUSEWHEEL:
      *result = FrameLayer_callMouse(target, MOUSE_WHEEL, wparam, x, y);
      return true;
    default:
      return false;
  }
}

// Stage 6: the modal layer.
bool ToModal(uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  FrameLayer* modal = FrameLayer_modalTop();
  if (!modal) return false;
  *result = 0;
  // A modal layer that is hidden or disabled still blocks: every message that gets this far ends
  // here with result 0.
  if (!(modal->flags & FL_VISIBLE) || !(modal->flags & FL_ENABLED)) return true;
  if (message == WM_KEYDOWN) {
    uint32_t key = static_cast<uint32_t>(wparam);
    if (IsCancelKey(key)) {
      FrameLayer_SendMessage(modal, IDCANCEL, 0, 0);
    } else if (key == VK_TAB || IsArrow(key)) {
      if (key == VK_TAB) key = TabToArrow();
      // Moves the focus from the focused layer, not from the modal one. With no focus there is no
      // group to find, and the key does nothing.
      FrameLayer_groupKeyHandler(FrameLayer_getFocus(), KEY_DOWN, key, lparam);
    } else {
      *result = FrameLayer_callKey(modal, KEY_DOWN, key, lparam);
    }
    return true;
  }
  // Only the release cancels. The press returns false below and goes on to ToGroup.
  if (message == WM_RBUTTONUP) {
    FrameLayer_SendMessage(modal, IDCANCEL, 0, 0);
    return true;
  }
  return false;
}

// Stage 7: the focus group, else the active screen.
bool ToGroup(uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  FrameLayer* focus = FrameLayer_getFocus();
  FrameLayer* group = FrameLayer_focusGroup(focus);
  // Without a focus group the current screen stands in, so cancel keys and focus movement still
  // work when nothing has the focus.
  if (!group) group = Hook_call(Scene_hooks(), &SceneHooks::currentScreen);
  if (!group || !(group->flags & FL_ENABLED)) return false;
  *result = 0;
  int x = LParamX(lparam), y = LParamY(lparam);
  switch (message) {
    case WM_KEYDOWN: {
      uint32_t key = static_cast<uint32_t>(wparam);
      if (IsCancelKey(key)) {
        FrameLayer_SendMessage(group, IDCANCEL, 0, 0);
      } else if (key == VK_TAB || IsArrow(key)) {
        if (key == VK_TAB) key = TabToArrow();
        // With a null focus the search starts at the group's first child, or its last when going
        // backward, so the first arrow press gives the focus to something.
        if (FrameLayer* next = FrameLayer_findNextFocus(group, focus, IsBackward(key)))
          FrameLayer_focusAndLog(next);
      } else {
        *result = FrameLayer_callKey(group, KEY_DOWN, key, lparam);
      }
      return true;
    }
    case WM_CHAR:
      // Characters go to the focused layer rather than the group. A null focus is refused by
      // Callable.
      FrameLayer_callKey(focus, KEY_CHAR, static_cast<uint32_t>(wparam), lparam);
      return true;
    case WM_RBUTTONDOWN:
      FrameLayer_callMouse(group, MOUSE_RDOWN, wparam, x, y);
      return true;
    case WM_RBUTTONUP:
      FrameLayer_callMouse(group, MOUSE_RUP, wparam, x, y);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Key-downs first pass the effect hold, the key configuration and the accelerators. Then the four
// stages run in order, and the first to return true ends the dispatch with its result. Reordering
// them changes who owns a key: focus comes before modal so that a text field in a dialog can use
// Backspace.
LRESULT FrameLayer_dispatchWindowMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (!FrameLayer_mainWindow()) return 0;
  if (IsInputMessage(message) && !Scene_inputEnabled()) return 0;
  if (message == WM_KEYDOWN) {
    if (Scene_effectHoldsInput()) return 0;
    if (Hook_call(Scene_hooks(), &SceneHooks::keyConfigDispatch, message, wparam, lparam)) return 0;
    FrameLayerAccelSet accel;
    FrameLayer_getAccelerators(&accel);
    // Accelerators come before the focus, so a key in the table fires its command even while a
    // focused layer takes all keys.
    if (FrameLayer_runAccelerators(accel.owner, accel.table, accel.count,
                                   static_cast<uint32_t>(wparam), lparam))
      return 0;
  }
  LRESULT result = 0;
  if (ToFocus(message, wparam, lparam, &result)) return result;
  if (ToPointer(message, wparam, lparam, &result)) return result;
  if (ToModal(message, wparam, lparam, &result)) return result;
  if (ToGroup(message, wparam, lparam, &result)) return result;

  switch (message) {
    case WM_MOVE: case WM_IME_STARTCOMPOSITION: case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION: case WM_IME_NOTIFY:
      return Hook_call(Scene_hooks(), &SceneHooks::textEditWndHook, window, message, wparam, lparam);
    case WM_IME_SETCONTEXT:
      // Bit 31 of lparam asks the system to show its own composition window. Clearing it, as in
      // 0xC000000F to 0x4000000F, keeps that window hidden while the other flags still reach the
      // default procedure.
      return Hook_call(Scene_hooks(), &SceneHooks::defWindowProc, window, message, wparam,
                       static_cast<LPARAM>(static_cast<uint32_t>(lparam) & 0x7FFFFFFFu));
    default:
      return 0;
  }
}

// Except for the hit test, the layer argument is not used: the message takes the same path as a
// real one and goes to the current pointer target, subject to the same gates.
LRESULT FrameLayer_injectMouse(FrameLayer* layer, int kind, WPARAM wparam, int x, int y) {
  uint32_t message;
  switch (kind) {
    case MOUSE_MOVE: message = WM_MOUSEMOVE; break;
    case MOUSE_LDOWN: message = WM_LBUTTONDOWN; break;
    case MOUSE_LUP: message = WM_LBUTTONUP; break;
    case MOUSE_RDOWN: message = WM_RBUTTONDOWN; break;
    case MOUSE_RUP: message = WM_RBUTTONUP; break;
    case MOUSE_WHEEL:
      // The dispatcher applies the effect hold to key-downs only, so injected wheel turns are
      // stopped here.
      if (Scene_effectHoldsInput()) return 0;
      message = WM_MOUSEWHEEL;
      break;
    case MOUSE_HITTEST:
      return reinterpret_cast<LRESULT>(FrameLayer_hitTest(layer, x, y));
    default:
      return 0;
  }
  return FrameLayer_dispatchWindowMessage(FrameLayer_mainWindow(), message, wparam, MakeLParam(x, y));
}

// ---------------------------------------------------------------------------------------------
// Hit test and hover

namespace {

// Depth first from the last child to the first; a layer's descendants before the layer.
FrameLayer* HitSearch(FrameLayer* layer) {
  // A hidden or deleted layer takes its whole subtree out of the search. Disabled layers are not
  // skipped: they can be hit, and the callers then turn the hit into nothing, so a disabled layer
  // shields what lies behind it.
  if (!layer || !(layer->flags & FL_VISIBLE) || (layer->flags & FL_DELETED)) return nullptr;
  for (int i = FrameLayer_childCount(layer) - 1; i >= 0; --i) {
    // With five children, if the slot of child 4 removes three, the count is 2: indices 3 and 2
    // are skipped and the search resumes at 1.
    if (i >= FrameLayer_childCount(layer)) continue;  // a hit-test slot changed the children
    if (FrameLayer* hit = HitSearch(FrameLayer_childAt(layer, i))) return hit;
  }
  // A class without onMouse can't be hit itself, though its children can.
  if (layer->cls->onMouse && layer->cls->onMouse(layer, MOUSE_HITTEST, 0) != 0) return layer;
  return nullptr;
}

}  // namespace

namespace {

// The hit search of the hover step, or the last one's answer while nothing it reads changed.
// The counts are taken before the search: a hit-test slot that changes something has the
// next step search again.
FrameLayer* HoverSearch(FrameLayer* root) {
  HitMemo& m = inputState().hit;
  HitMemo now;
  now.known = true;
  now.root = root;
  Scene_cursorPos(&now.x, &now.y);
  now.frameChanges = Render_invalidateCount();
  now.enableChanges = FrameLayer_enableChangeCount();
  now.cameraChanges = FrameLayer_cameraChangeCount();
  FrameLayer_screenViewport(&now.viewport);
  // Everything must match, the root included, because opening a modal layer changes where the
  // search starts without moving the pointer.
  if (m.known && m.root == now.root && m.x == now.x && m.y == now.y && m.frameChanges == now.frameChanges &&
      m.enableChanges == now.enableChanges && m.cameraChanges == now.cameraChanges &&
      std::memcmp(&m.viewport, &now.viewport, sizeof now.viewport) == 0)
    return m.hit;
  now.hit = HitSearch(root);
  m = now;
  return now.hit;
}

}  // namespace

FrameLayer* FrameLayer_hitTest(FrameLayer* layer, int x, int y) {
  (void)x;
  (void)y;  // the slots answer from the cursor position
  FrameLayerLock lock;
  FrameLayer* hit = FrameLayer_getCapture();
  // A captured layer wins without any search; a null layer means the whole tree.
  if (!hit) hit = HitSearch(layer ? layer : FrameLayer_getRoot());
  if (hit && !FrameLayer_isInputEnabled(hit)) hit = nullptr;
  if (hit && !hit->cls->onMouse) hit = nullptr;
  FrameLayer_setHover(hit);
  return hit;
}

void FrameLayer_updateHover() {
  FrameLayer_setHover(nullptr);
  FrameLayer* root = FrameLayer_modalTop();
  // While a modal layer is open only its subtree is searched, so nothing behind it gets the hover.
  if (!root) root = FrameLayer_getRoot();
  FrameLayer* capture = FrameLayer_getCapture();
  FrameLayer* hover = nullptr;
  // Capture keeps the hover on its layer even when the cursor has left the window, as a drag
  // needs.
  if (capture || Hook_callOr(Scene_hooks(), true, &SceneHooks::cursorOverWindow)) {
    hover = capture ? capture : HoverSearch(root);
    if (hover && !FrameLayer_isInputEnabled(hover)) {
      FrameLayer_setHover(nullptr);
      return;
    }
    FrameLayer_setHover(hover);
  }
  bool cursorShown = Hook_callOr(Scene_hooks(), true, &SceneHooks::cursorShown);
  if (cursorShown && hover && hover->cls->onMouse) {
    int x, y;
    Scene_cursorPos(&x, &y);
    // Calls the slot directly, past the repeat filter in ToPointer, so the hovered layer gets a
    // move every frame. Layers that move under a resting pointer are thus noticed.
    FrameLayer_callMouse(hover, MOUSE_MOVE, 0, x, y);
  }
}

// ---------------------------------------------------------------------------------------------
// Focus search

FrameLayer* FrameLayer_focusGroup(FrameLayer* layer) {
  // The search includes the layer itself: a layer with FL_FOCUS_GROUP is its own group.
  for (; layer; layer = layer->parent)
    if (layer->flags & FL_FOCUS_GROUP) return layer;
  return nullptr;
}

namespace {

// Whether the search may look inside a layer. Unlike Candidate it needs neither onKey nor
// FL_TAB_STOP, so plain containers are walked through.
bool Enterable(const FrameLayer* layer) {
  return (layer->flags & FL_VISIBLE) && (layer->flags & FL_ENABLED) && layer->alpha != 0.0f &&
         !(layer->flags & FL_DELETED);
}

bool Candidate(const FrameLayer* layer) {
  return layer->cls->onKey && (layer->flags & FL_VISIBLE) && (layer->flags & FL_ENABLED) &&
         (layer->flags & FL_TAB_STOP) && layer->alpha > 0.0f && !(layer->flags & FL_DELETED);
}

// Stop means that the walk came back to its starting layer, so there is no other candidate; None
// means only that this stretch of children is used up.
enum class Found { None, Layer, Stop };

// Walks the children of `node` from `index` in the search direction, entering containers.
Found SearchChildren(FrameLayer* node, int index, bool backward, const FrameLayer* from,
                     FrameLayer** out) {
  int step = backward ? -1 : 1;
  // The index may be -1 or the child count, which callers pass when they step off either end. The
  // loop then does nothing and the result is None.
  for (int i = index; i >= 0 && i < FrameLayer_childCount(node); i += step) {
    FrameLayer* child = FrameLayer_childAt(node, i);
    if (!child) continue;
    if (child == from) return Found::Stop;
    // A container that is itself a candidate is taken before its children, in both directions.
    if (Candidate(child)) {
      *out = child;
      return Found::Layer;
    }
    if (Enterable(child)) {
      int first = backward ? FrameLayer_childCount(child) - 1 : 0;
      Found inner = SearchChildren(child, first, backward, from, out);
      if (inner != Found::None) return inner;
    }
  }
  return Found::None;
}

int IndexIn(const FrameLayer* parent, const FrameLayer* child) {
  return parent ? Array_IndexOf(parent->children, child) : -1;
}

}  // namespace

FrameLayer* FrameLayer_findNextFocus(FrameLayer* group, FrameLayer* from, bool backward) {
  if (!group) return nullptr;
  FrameLayerLock lock;
  FrameLayer* node;
  int index;
  if (from) {
    // The group serves only to check that `from` lies below it. The search itself climbs past the
    // group, up to the modal layer or the top-level screen.
    if (from == group || !FrameLayer_isWithin(from, group)) return nullptr;
    node = from->parent;
    // From child 2 the search starts at 3 going forward, or at 1 going backward.
    index = IndexIn(node, from) + (backward ? -1 : 1);
  } else {
    node = group;
    index = backward ? FrameLayer_childCount(node) - 1 : 0;
  }
  if (!Enterable(node)) return nullptr;
  FrameLayer* modal = FrameLayer_modalTop();
  bool wrapped = false;
  for (;;) {
    FrameLayer* found = nullptr;
    Found r = SearchChildren(node, index, backward, from, &found);
    if (r == Found::Layer) return found;
    if (r == Found::Stop) return nullptr;
    // Without a starting layer, one pass over the group's children is all; there is no climbing
    // and no wrapping.
    if (!from && node == group) return nullptr;
    // True for a direct child of the root, which is a whole screen. The focus wraps within it and
    // never crosses to another screen.
    bool topLevel = node->parent && !node->parent->parent;
    if (topLevel || node == modal) {
      if (wrapped) return nullptr;  // `from` cannot be reached again (its container closed)
      wrapped = true;
      // With candidates A, B and C and the focus on C, forward starts at 3, finds nothing,
      // restarts at 0 and returns A. If C is the only candidate, the second pass meets C and
      // stops.
      index = backward ? FrameLayer_childCount(node) - 1 : 0;
      continue;
    }
    FrameLayer* parent = node->parent;
    if (!parent || !Enterable(parent)) return nullptr;
    // Continues beside the container just left, so its children are not searched twice.
    index = IndexIn(parent, node) + (backward ? -1 : 1);
    node = parent;
  }
}

void FrameLayer_focusAndLog(FrameLayer* layer) {
  if (!layer) return;
  FrameLayer_SetFocus(layer);
  DebugLog(u"focus : %p\n", static_cast<void*>(layer));
}

void FrameLayer_moveFocusFrom(FrameLayer* layer, bool backward) {
  if (!layer) return;
  if (FrameLayer* next = FrameLayer_findNextFocus(layer->parent, layer, backward))
    FrameLayer_focusAndLog(next);
}

void FrameLayer_moveFocus(bool backward) {
  FrameLayer* focus = FrameLayer_getFocus();
  FrameLayer* group = FrameLayer_focusGroup(focus);
  if (!focus || !group) return;
  if (FrameLayer* next = FrameLayer_findNextFocus(group, focus, backward)) FrameLayer_focusAndLog(next);
}

// Enter and cancel keys become IDOK and IDCANCEL for the enclosing group; Tab and arrows move the
// focus. A layer outside any group gets none of this, not even focus movement.
intptr_t FrameLayer_groupKeyHandler(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam) {
  (void)lparam;
  if (kind != KEY_DOWN) return 0;
  FrameLayer* group = FrameLayer_focusGroup(layer);
  if (!group) return 0;
  if (key == VK_RETURN || key == VK_SPACE || key == 'Z') {
    FrameLayer_SendMessage(group, IDOK, 0, 0);
  } else if (IsCancelKey(key)) {
    FrameLayer_SendMessage(group, IDCANCEL, 0, 0);
  } else if (key == VK_TAB || IsArrow(key)) {
    if (key == VK_TAB) key = TabToArrow();
    FrameLayer_moveFocusFrom(layer, IsBackward(key));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Accelerators and the active screen

int FrameLayer_runAccelerators(FrameLayer* owner, const FrameLayerAccel* table, int count,
                               uint32_t key, LPARAM lparam) {
  (void)lparam;
  if (!owner || !table || !(owner->flags & FL_VISIBLE) || !(owner->flags & FL_ENABLED)) return 0;
  static const struct {
    uint8_t bit;
    uint32_t vk;
  } kModifiers[] = {{0x10, VK_MENU}, {0x08, VK_CONTROL}, {0x04, VK_SHIFT}};
  for (int i = 0; i < count; ++i) {
    const FrameLayerAccel& a = table[i];
    if (a.key != key) continue;
    // Only the modifiers an entry asks for are checked; extra ones don't matter. An entry for S
    // without modifiers also matches Ctrl+S, so a Ctrl+S entry must stand before it in the table.
    bool held = true;
    for (const auto& m : kModifiers)
      if ((a.modifiers & m.bit) && Scene_keyState(m.vk) == 0) held = false;
    if (!held) continue;
    FrameLayer_SendMessage(owner, a.command, 0, 0);
    return 1;
  }
  return 0;
}

void FrameLayer_setActiveScreen(FrameLayer* layer) {
  InputState& in = inputState();
  if (layer == in.activeScreen) return;
  // Only a direct child of the root can be active. Anything else, null included, clears the active
  // screen without sending the previous one a deactivation event.
  if (!layer || !layer->parent || layer->parent->parent) {
    in.activeScreen = nullptr;
    return;
  }
  FrameLayer* previous = in.activeScreen;
  if (previous && !(previous->flags & FL_DELETED)) FrameLayer_broadcast(previous, LAYER_EVENT_ACTIVATE, 0, nullptr);
  // Set between the two broadcasts: handlers of the deactivation still see the old screen as
  // active, and handlers of the activation see the new one.
  in.activeScreen = layer;
  FrameLayer_broadcast(layer, LAYER_EVENT_ACTIVATE, 1, nullptr);
}

FrameLayer* FrameLayer_getActiveScreen() { return inputState().activeScreen; }

// ---------------------------------------------------------------------------------------------
// Deferred commands

int FrameLayer_postCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  if (!layer || !layer->cls->onCommand || (layer->flags & FL_DELETED)) return 0;
  // Keeps the layer valid until the command is delivered or dropped, even if it is deleted
  // meanwhile.
  FrameLayer_addRef(layer);
  inputState().commands.push_back(Command{layer, command, wparam, lparam});
  return 1;
}

void FrameLayer_flushCommands() {
  InputState& in = inputState();
  for (int round = 0; round < kFlushRounds && !in.commands.empty(); ++round) {
    std::vector<Command> batch;
    // Handlers may post while the batch runs. Their commands land in the emptied queue and run in
    // the next round, so the vector being walked never changes.
    batch.swap(in.commands);
    // An exit out of a handler puts the undelivered rest back in front of the queue.
    struct Rest {
      std::vector<Command>& batch;
      std::vector<Command>& queue;
      size_t next = 0;
      ~Rest() {
        if (next >= batch.size()) return;
        // If the batch is A, B, C and B's handler posts D and then exits, the queue becomes C, D
        // and the order of posting is kept.
        queue.insert(queue.begin(), batch.begin() + static_cast<ptrdiff_t>(next), batch.end());
      }
    } rest{batch, in.commands};
    while (rest.next < batch.size()) {
      // The index advances before the call, so a command whose handler exits is not delivered a
      // second time.
      Command c = batch[rest.next++];
      // Must come before the release below, which may drop the last other reference.
      LayerRef hold(c.layer);
      FrameLayer_release(c.layer);  // the queue's reference; `hold` keeps it for the call
      FrameLayer_SendMessage(c.layer, c.command, c.wparam, c.lparam);
    }
  }
  if (!in.commands.empty())
    DebugLog(u"! FrameLayer_flushCommands: %d commands left for the next frame\n",
             static_cast<int>(in.commands.size()));
}

int FrameLayer_pendingCommands() { return static_cast<int>(inputState().commands.size()); }

// Clears the pointers held here without a reference, then the queued commands. Otherwise the hover
// memo could return a layer that no longer exists.
void FrameLayer_forgetLayer(FrameLayer* layer) {
  if (!layer) return;
  if (inputState().activeScreen == layer) inputState().activeScreen = nullptr;
  HitMemo& memo = inputState().hit;
  if (memo.root == layer || memo.hit == layer) memo = HitMemo{};
  FrameLayer_dropCommands(layer);
}

void FrameLayer_dropCommands(FrameLayer* layer) {
  if (!layer) return;
  std::vector<Command>& queue = inputState().commands;
  std::vector<FrameLayer*> dropped;
  for (size_t i = 0; i < queue.size();) {
    if (queue[i].layer == layer) {
      dropped.push_back(layer);
      queue.erase(queue.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Releases wait until the loop is over, because destroying a layer may come back to this queue
  // and shift the indices.
  for (FrameLayer* l : dropped) FrameLayer_release(l);
}

void FrameLayer_clearCommands() {
  std::vector<Command> queue;
  // The queue is emptied before any release, so code run by a layer's destruction finds no entry
  // whose reference is already gone.
  queue.swap(inputState().commands);
  for (const Command& c : queue) FrameLayer_release(c.layer);
}

// ---------------------------------------------------------------------------------------------
// Frame update

void FrameLayer_updateInput() {
  if (!Scene_inputEnabled()) return;
  Hook_call(Scene_hooks(), &SceneHooks::gamePadPoll);
  // The hover is brought up to date between polling the pad and dispatching its keys, so those
  // keys act on this frame's pointer target.
  FrameLayer_updateHover();
  Hook_call(Scene_hooks(), &SceneHooks::gamePadDispatchKeys);
}

void FrameLayer_frameUpdate() {
  // Commands run first, and also while input is off. Those posted by this frame's input below wait
  // for the next flush.
  FrameLayer_flushCommands();
  FrameLayer_updateInput();
}
