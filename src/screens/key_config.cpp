// Key assignment. Sections: the tables; the assignment, its storage and its dispatch; the key
// page: its elements, icons on targets, dragging.
#include "screens/key_config.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "adv/message/message_state.h"
#include "adv/message/select.h"
#include "adv/tag/tag_parser.h"
#include "base/registry.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/geometry.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/notification.h"
#include "scene/screen_ids.h"
#include "screens/config_screen.h"
#include "screens/screen_tween.h"
#include "shell/app.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The tables

struct Action {
  // Case is ignored when this is looked up. It is also the text KeyConfig_save stores, so renaming
  // an action makes values saved under the old name load as "Disable".
  const char16_t* name;
  const char16_t* label;
  // -1 means nothing to issue; KeyConfig_postCommand returns 0 for it.
  int command;
};

// The row number is the action number held in KeyState::assigned and in kPalette, so a row that
// moves must be renumbered in kPalette too. Row 0 has to stay "Disable": a zeroed assignment and
// the fallback in KeyConfig_assign both rely on it.
const Action kActions[KEYCONFIG_ACTION_COUNT] = {
    {u"Disable", u"無効", -1},
    {u"GameConfig", u"ゲーム設定", GAME_CMD_CONFIG},
    {u"TextConfig", u"テキスト設定", GAME_CMD_TEXT_CONFIG},
    {u"SoundConfig", u"サウンド設定", GAME_CMD_SOUND_CONFIG},
    {u"VoiceConfig", u"ボイス設定", GAME_CMD_VOICE_CONFIG},
    {u"Shortcut", u"ショートカット一覧", GAME_CMD_SHORTCUT_LIST},
    {u"KeyConfig", u"ショートカット設定", GAME_CMD_KEY_CONFIG},
    {u"Hide", u"ウィンドウ消去", GAME_CMD_HIDE_WINDOW},
    {u"Menu", u"メニュー", GAME_CMD_MENU},
    {u"Backlog", u"バックログ", GAME_CMD_BACKLOG},
    {u"Save", u"セーブ", GAME_CMD_SAVE_SCREEN},
    {u"Load", u"ロード", GAME_CMD_LOAD_SCREEN},
    {u"QSave", u"クイックセーブ", GAME_CMD_QUICK_SAVE},
    {u"QLoad", u"クイックロード", GAME_CMD_QUICK_LOAD},
    {u"VoiceRepeat", u"音声再生", GAME_CMD_REPLAY_VOICE},
    {u"Click", u"クリック", GAME_CMD_CLICK},
    {u"Auto", u"オートモード", GAME_CMD_AUTO},
    {u"Skip", u"スキップ", GAME_CMD_SKIP},
    {u"Minimize", u"最小化", GAME_CMD_MINIMIZE},
    {u"Title", u"タイトルに戻る", GAME_CMD_TITLE},
    {u"End", u"終了", GAME_CMD_END},
};

struct Slot {
  // One name serves as the registry value name, the [Shortcut] ini key and the notification name
  // the key page observes.
  const char16_t* name;
  int code;
  // The id of the page element whose rectangle receives the icon. The icon placed there gets the
  // id "target_" plus this, for example "target_key_1".
  const char16_t* target;
};

// The row number also indexes assigned, targets and shown in KeyState, so these run in the same
// order.
const Slot kSlots[KEYCONFIG_SLOT_COUNT] = {
    {u"Key1", '1', u"key_1"}, {u"Key2", '2', u"key_2"}, {u"Key3", '3', u"key_3"},
    {u"Key4", '4', u"key_4"}, {u"Key5", '5', u"key_5"}, {u"Key6", '6', u"key_6"},
    {u"Key7", '7', u"key_7"}, {u"Key8", '8', u"key_8"}, {u"Key9", '9', u"key_9"},
    {u"Key0", '0', u"key_0"}, {u"MouseRButtonClick", KEY_INPUT_RIGHT_CLICK, u"rclick"},
    {u"MouseGestureUp", KEY_INPUT_GESTURE_UP, u"gesture_up"},
    {u"MouseGestureLeft", KEY_INPUT_GESTURE_LEFT, u"gesture_left"},
    {u"MouseGestureDown", KEY_INPUT_GESTURE_DOWN, u"gesture_down"},
    {u"MouseGestureRight", KEY_INPUT_GESTURE_RIGHT, u"gesture_right"},
};

struct Icon {
  const char16_t* suffix;
  // Index into kActions, not a command number.
  int action;
};

constexpr int kPaletteCount = 19;
// Two of the actions, KeyConfig (6) and Menu (8), have no icon here and cannot be assigned by
// dragging. Entry 0 can be dragged like the others, but dropping it on a target empties that
// target, since KeyConfigPage_placeIcon draws nothing for index 0.
const Icon kPalette[kPaletteCount] = {
    {u"disable", 0},  {u"game", 1},     {u"text", 2},   {u"sound", 3},       {u"voice", 4},
    {u"shortcut", 5}, {u"hide", 7},     {u"backlog", 9}, {u"save", 10},      {u"load", 11},
    {u"qsave", 12},   {u"qload", 13},   {u"voicerepeat", 14}, {u"click", 15}, {u"auto", 16},
    {u"skip", 17},    {u"minimize", 18}, {u"title", 19}, {u"end", 20},
};

constexpr float kPageScale = 0.5333f;

struct Rect4 {
  float l = 0, t = 0, r = 0, b = 0;
  // The edges count as inside, so two touching rectangles both contain a point on their shared
  // edge and the caller's search order decides. A rectangle without area contains nothing, so a
  // default one is never hit, even at (0, 0).
  bool contains(float x, float y) const { return r > l && b > t && x >= l && x <= r && y >= t && y <= b; }
};

struct Drag {
  int icon = 0;     // palette index dragged
  int source = -1;  // the target it came from, -1 for the palette
  float pressX = 0, pressY = 0;
  float offX = 0, offY = 0;  // source target's corner minus the icon's home corner
  float dx = 0, dy = 0;      // the displacement
  float cx = 0, cy = 0;      // the icon's home centre
  int over = -1;             // the target under the dragged icon
};

struct KeyState {
  // Indices into kActions. Values are set through KeyConfig_assign, which stores only valid ones;
  // that is why the readers index kActions without a range check.
  int assigned[KEYCONFIG_SLOT_COUNT] = {};
  // The page.
  FrameLayer* screen = nullptr;
  Rect4 icons[kPaletteCount];
  Rect4 targets[KEYCONFIG_SLOT_COUNT];
  // Palette indices, unlike assigned, with 0 for a target that has no icon. A slot assigned to
  // Menu therefore has 8 in assigned and 0 here.
  int shown[KEYCONFIG_SLOT_COUNT] = {};
  bool dragging = false;
  Drag drag;
  // Non-null while the page is subscribed to the slot notifications; KeyConfigPage_release
  // unsubscribes and releases it.
  NSLayer* observer = nullptr;
  // KeyConfigPage_build leaves this running, so a new fly-away icon does not reuse the id of one
  // still animating.
  int flights = 0;  // fly-away icons made
};

KeyState& ks() {
  static KeyState s;  // main thread
  return s;
}

std::u16string KeyPath() { return std::u16string(Setup_getRegistryKey()) + u"\\Key"; }

// The result 0 stands both for "Disable" and for an action without an icon; either way the target
// is drawn empty.
int PaletteOf(int action) {
  for (int i = 0; i < kPaletteCount; ++i)
    if (kPalette[i].action == action) return i;
  return 0;
}

FrameLayer* Doc() { return ConfigScreen_state().document; }

Rect4 RectOf(const char16_t* id) {
  XmlRect r = XmlNode_getRect(KeyConfigPage_element(id));
  return {r.left, r.top, r.right, r.bottom};
}

FrameLayer* LayerOf(XmlNode* element) {
  SVGNode* node = SVGNode_fromElement(element);
  return node ? node->layer : nullptr;
}

// Appends a tag's element to "base" and builds it; the element as now in the tree. Only the new
// element is built: a rebuild of "base" would make every element in it anew and end the
// animations of the dragged and flying icons.
XmlNode* AppendToBase(XmlNode* element) {
  XmlNode* base = KeyConfigPage_element(u"base");
  // The element is handed over in either case: it goes into the tree or is deleted here, so
  // callers must not free it. They should also go on with the returned element rather than the one
  // they passed.
  if (!base || !element) {
    XmlNode_delete(element);
    return nullptr;
  }
  XmlNode_insertChild(base, -1, element);
  return SVGLayer2_rebuildElement(Doc(), element);
}

// Null is accepted, so the result of a failed lookup can be passed straight in. The unload event
// has to fire first, while the element still exists.
void RemoveElement(XmlNode* element) {
  if (!element) return;
  XmlNode_fireUnload(element);
  XmlNode_delete(element);
}

// The pointer in page coordinates: through the document layer's camera onto its z = 0 plane.
bool PagePoint(float* x, float* y) {
  FrameLayer* doc = Doc();
  if (!doc) return false;
  int px = 0, py = 0;
  Input_getCursorPos(&px, &py);
  Ray ray;
  FrameLayer_screenToWorld(doc, float(px), float(py), &ray);
  D3DXMATRIX world;
  FrameLayer_worldMatrix(doc, &world);
  // The layer's own size. Its centre (512, 288) comes out as roughly (960, 540) in page units
  // after the division below.
  RectF rect{0, 0, 1024, 576};
  D3DXVECTOR2 local;
  // The pointer's ray can miss the layer, and then x and y are left unset; KeyConfigPage_onMouse
  // drops the event.
  if (!Render_rayToLocalPoint(&ray, &world, &rect, &local)) return false;
  *x = local.x / kPageScale;
  *y = local.y / kPageScale;
  return true;
}

void OnSlotNotification(NSObject*, NSNotification* notification) {
  if (!notification || !notification->name) return;
  int slot = KeyConfig_findSlot(notification->name->c_str());
  // Only the picture is refreshed, from the assignment as it stands now, so whoever posts the
  // notification must change the assignment first.
  if (slot >= 0) KeyConfigPage_placeIcon(slot, PaletteOf(ks().assigned[slot]));
}

void SetDragProps(XmlNode* element, float alpha, float scale) {
  KeyState& s = ks();
  LayerAnimProps* props = LayerAnim_props(LayerOf(element));
  // The position is the displaced centre, since scaling is about (cx, cy). With a home centre of
  // (100, 50) and a displacement of (30, -10), x is 130 and y is 40. The duration of 0 applies the
  // values without an animation.
  Screen_tween(props, {{u"alpha", alpha}, {u"cx", s.drag.cx}, {u"cy", s.drag.cy}, {u"sx", scale}, {u"sy", scale},
                       {u"x", s.drag.dx + s.drag.cx}, {u"y", s.drag.dy + s.drag.cy}}, 0);
}

// The fly-away icon of a drop outside every target goes when its tween ends. It is found by
// its number: a later rebuild of "base" replaces every element in it.
std::u16string FlyId(int number) { return Fmt_String(u"fly_%d", number); }

void FlyAwayDone(SharedValueMap*, ValueArray* params) {
  if (!params || params->items.empty()) return;
  // The first parameter is the flight number that the drop in KeyConfigPage_mouseAt pushed.
  RemoveElement(KeyConfigPage_element(FlyId(int(Value_toNumber(params->items[0]))).c_str()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tables

const char16_t* KeyConfig_actionName(int action) { return action >= 0 && action < KEYCONFIG_ACTION_COUNT ? kActions[action].name : u""; }
// The -1 for an invalid index lets the result of a failed KeyConfig_findAction pass through to
// KeyConfig_postCommand, which then does nothing.
int KeyConfig_actionCommand(int action) { return action >= 0 && action < KEYCONFIG_ACTION_COUNT ? kActions[action].command : -1; }
const char16_t* KeyConfig_slotName(int slot) { return slot >= 0 && slot < KEYCONFIG_SLOT_COUNT ? kSlots[slot].name : u""; }
int KeyConfig_slotCode(int slot) { return slot >= 0 && slot < KEYCONFIG_SLOT_COUNT ? kSlots[slot].code : 0; }
int KeyConfig_slotCount() { return KEYCONFIG_SLOT_COUNT; }

int KeyConfig_findAction(const char16_t* name) {
  if (!name) return -1;
  for (int i = 0; i < KEYCONFIG_ACTION_COUNT; ++i)
    if (U16_ICmp(kActions[i].name, name) == 0) return i;
  return -1;
}

int KeyConfig_findSlot(const char16_t* name) {
  if (!name) return -1;
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i)
    if (U16_ICmp(kSlots[i].name, name) == 0) return i;
  return -1;
}

const char16_t* KeyConfig_actionNameOfSlot(const char16_t* slot) {
  int i = KeyConfig_findSlot(slot);
  return i < 0 ? u"" : kActions[ks().assigned[i]].name;
}

// The two unknowns differ: an unknown slot changes nothing, while an unknown or null action sets
// the slot to "Disable".
void KeyConfig_assign(const char16_t* slot, const char16_t* action) {
  int i = KeyConfig_findSlot(slot);
  if (i < 0) return;
  int a = KeyConfig_findAction(action);
  ks().assigned[i] = a < 0 ? 0 : a;
}

// ---------------------------------------------------------------------------------------------
// Storage

void KeyConfig_load() {
  std::u16string key = KeyPath();
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i) {
    std::u16string action;
    // The registry value wins, and the ini is consulted only when there is none. The returned
    // string belongs to this function, so it is copied and freed.
    if (char16_t* value = Registry_ReadUserString(key.c_str(), kSlots[i].name)) {
      action = value;
      free(value);
    } else {
      char16_t text[64] = {};
      Setup_getIniString(u"Shortcut", kSlots[i].name, u"Disable", text, 64);
      action = text;
    }
    KeyConfig_assign(kSlots[i].name, action.c_str());
  }
  // This has to follow the loop, because it overrides whatever the registry or the ini gave for
  // the right click.
  KeyConfig_assign(u"MouseRButtonClick", u"Menu");
}

// Nothing is written here; the caller commits the batch. Names are stored instead of action
// numbers, so reordering kActions does not change the meaning of saved settings.
void KeyConfig_save(std::vector<RegWrite>* batch) {
  if (!batch) return;
  std::u16string key = KeyPath();
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i)
    batch->push_back({key, kSlots[i].name, RegStore_StringValue(kActions[ks().assigned[i]].name)});
}

// ---------------------------------------------------------------------------------------------
// Dispatch

int KeyConfig_commandForKey(int code) {
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i)
    if (kSlots[i].code == code) return kActions[ks().assigned[i]].command;
  return -1;
}

// A slot set to "Disable" matches a command of -1; a code that belongs to no slot gives false for
// any command.
bool KeyConfig_isAssigned(int code, int command) {
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i)
    if (kSlots[i].code == code && kActions[ks().assigned[i]].command == command) return true;
  return false;
}

int KeyConfig_postCommand(int command) {
  if (command == -1) return 0;
  // 0 means the command is not one of the three and goes to the game screen instead.
  int menu = 0;  // the three that the window's menu bar carries out
  if (command == GAME_CMD_MINIMIZE) menu = CMD_MINIMIZE;
  else if (command == GAME_CMD_END) menu = CMD_END;
  else if (command == GAME_CMD_SHORTCUT_LIST) menu = CMD_SHORTCUT_LIST;
  if (menu) Window_Post(AppWnd_getMain(), WM_COMMAND, WPARAM(menu), 0);
  else FrameLayer_postCommand(System_GetScreen(SCREEN_GAME), command, 0, 0);
  return 1;
}

int KeyConfig_dispatch(int code) {
  FrameLayerAccelSet accel;
  FrameLayer_getAccelerators(&accel);
  FrameLayer* game = System_GetScreen(SCREEN_GAME);
  // While another screen owns the accelerators the input is ignored, so game shortcuts do not fire
  // underneath it.
  if (!game || accel.owner != game) return 0;
  int command = KeyConfig_commandForKey(code);
  if (command == -1) return 0;
  // These three skip the wait test below. With neither a click wait nor an open choice, a key set
  // to "Save" returns 0, while one set to "Skip" is still posted.
  bool anyTime = command == GAME_CMD_SKIP || command == GAME_CMD_MINIMIZE || command == GAME_CMD_AUTO;
  if (!anyTime && !VarneSystem_isWaitingClick() && !Select_isActive()) return 0;
  return KeyConfig_postCommand(command);
}

// This bypasses the screen and wait tests of KeyConfig_dispatch. An unknown name becomes -1 and
// issues nothing.
void KeyConfig_dispatchByName(const char16_t* name) { KeyConfig_postCommand(KeyConfig_actionCommand(KeyConfig_findAction(name))); }

int KeyConfig_commandFromName(const char16_t* name) {
  if (!name) return -1;
  static const struct {
    const char16_t* name;
    int command;
  } kAnswers[] = {{u"OK", 1}, {u"YES", 6}, {u"NO", 7}, {u"CANCEL", 2}};
  // The dialog answers are tried before the action table, so they would win over an action of the
  // same name. A name found in neither gives -1.
  for (const auto& a : kAnswers)
    if (U16_ICmp(a.name, name) == 0) return a.command;
  return KeyConfig_actionCommand(KeyConfig_findAction(name));
}

// ---------------------------------------------------------------------------------------------
// The key page

XmlNode* KeyConfigPage_element(const char16_t* id) {
  // The plain id is tried first, then the same id behind "key#", so "base" is also found as
  // "key#base".
  if (XmlNode* element = SVGLayer2_find(Doc(), id)) return element;
  return SVGLayer2_find(Doc(), (u"key#" + std::u16string(id)).c_str());
}

const char16_t* KeyConfigPage_iconSuffix(int paletteIndex) {
  return paletteIndex >= 0 && paletteIndex < kPaletteCount ? kPalette[paletteIndex].suffix : u"";
}

int KeyConfigPage_shown(int target) { return target >= 0 && target < KEYCONFIG_SLOT_COUNT ? ks().shown[target] : 0; }

void KeyConfigPage_targetRect(int target, float out[4]) {
  Rect4 r = target >= 0 && target < KEYCONFIG_SLOT_COUNT ? ks().targets[target] : Rect4{};
  out[0] = r.l, out[1] = r.t, out[2] = r.r, out[3] = r.b;
}

void KeyConfigPage_iconRect(int paletteIndex, float out[4]) {
  Rect4 r = paletteIndex >= 0 && paletteIndex < kPaletteCount ? ks().icons[paletteIndex] : Rect4{};
  out[0] = r.l, out[1] = r.t, out[2] = r.r, out[3] = r.b;
}

// Changes only what the page draws. The assignment is separate, so a caller that alters a key must
// also call KeyConfig_assign.
void KeyConfigPage_placeIcon(int target, int paletteIndex) {
  KeyState& s = ks();
  if (target < 0 || target >= KEYCONFIG_SLOT_COUNT) return;
  std::u16string id = std::u16string(u"target_") + kSlots[target].target;
  // The old icon goes first, because the new one takes the same id and later lookups by id must
  // find a single element.
  if (s.shown[target]) {
    RemoveElement(KeyConfigPage_element(id.c_str()));
    s.shown[target] = 0;
  }
  if (paletteIndex <= 0 || paletteIndex >= kPaletteCount) return;
  s.shown[target] = paletteIndex;
  const Rect4& t = s.targets[target];
  const Rect4& icon = s.icons[paletteIndex];
  // The "use" element draws the icon at its home place in the palette, so it is shifted by the
  // difference of the corners. An icon at home at (100, 200) and a target at (400, 50) give
  // translate(300 -150).
  AppendToBase(Tag_format(u"<use id='%s' xlink:href='#icon_%s' transform='translate(%f %f)'>", id.c_str(),
                          kPalette[paletteIndex].suffix, double(t.l - icon.l), double(t.t - icon.t)));
}

void KeyConfigPage_build(FrameLayer* screen) {
  KeyState& s = ks();
  s.screen = screen;
  // The palette rectangles must be read before the loop below, since KeyConfigPage_placeIcon
  // computes its shift from them.
  for (int i = 0; i < kPaletteCount; ++i) s.icons[i] = RectOf((std::u16string(u"icon_") + kPalette[i].suffix).c_str());
  for (int i = 0; i < KEYCONFIG_SLOT_COUNT; ++i) {
    s.targets[i] = RectOf(kSlots[i].target);
    // Cleared so that KeyConfigPage_placeIcon does not try to remove an icon recorded for an
    // earlier build of the page.
    s.shown[i] = 0;
    KeyConfigPage_placeIcon(i, PaletteOf(s.assigned[i]));
  }
  FrameLayer_SetVisible(screen, 1);
  FrameLayer_SetEnable(screen, 1);
  // Drops the observer of an earlier build; without this a second build would overwrite the
  // pointer and leave the old observer registered.
  KeyConfigPage_release();
  s.observer = NSLayer_new(screen);
  for (const Slot& slot : kSlots) {
    NSString* name = NSString_new(slot.name);
    NotificationCenter_addObserver(s.observer, OnSlotNotification, name, nullptr);
    NSObject_release(name);
  }
}

void KeyConfigPage_release() {
  KeyState& s = ks();
  // Makes a repeated call harmless, which KeyConfigPage_build relies on when it calls this before
  // the first observer exists.
  if (!s.observer) return;
  NotificationCenter_removeObserver(s.observer);
  NSObject_release(s.observer);
  s.observer = nullptr;
}

void KeyConfigPage_cancelDrag() {
  KeyState& s = ks();
  if (!s.dragging) return;
  // With the flag down, a move or button release that still arrives is ignored by
  // KeyConfigPage_mouseAt.
  s.dragging = false;
  RemoveElement(KeyConfigPage_element(u"drag"));
}

intptr_t KeyConfigPage_onMouse(FrameLayer* screen, int kind, WPARAM) {
  float x = 0, y = 0;
  if (!PagePoint(&x, &y)) return 0;
  return KeyConfigPage_mouseAt(screen, kind, x, y);
}

// A drag runs from button down through moves to button up, with its state in KeyState::drag
// between calls. The result is 1 when the event was used, or when the hit test finds something,
// and 0 otherwise.
intptr_t KeyConfigPage_mouseAt(FrameLayer* screen, int kind, float x, float y) {
  KeyState& s = ks();
  Drag& d = s.drag;
  auto displace = [&] {
    // Measured from the icon's home place, not from the press. If the home left edge is 100 and
    // the source target's is 400, offX is 300; a press at 410 moved to 430 gives 320, which puts
    // the icon's left edge at 420.
    d.dx = x - d.pressX + d.offX;
    d.dy = y - d.pressY + d.offY;
  };
  // The target the dragged icon overlaps most (the first on ties), -1 for none.
  auto targetUnder = [&] {
    const Rect4& home = s.icons[d.icon];
    // Uses the current displacement, so displace() has to run first. The enlargement of the
    // dragged icon is not counted.
    Rect4 moved{home.l + d.dx, home.t + d.dy, home.r + d.dx, home.b + d.dy};
    float best = 0;
    int over = -1;
    for (int t = 0; t < KEYCONFIG_SLOT_COUNT; ++t) {
      const Rect4& r = s.targets[t];
      float w = std::min(r.r, moved.r) - std::max(r.l, moved.l);
      float h = std::min(r.b, moved.b) - std::max(r.t, moved.t);
      // Overlaps of 30 x 40 = 1200 and 20 x 40 = 800 pick the first target. Rectangles that merely
      // touch do not count.
      if (w > 0 && h > 0 && w * h > best) best = w * h, over = t;
    }
    return over;
  };
  switch (kind) {
    case MOUSE_LDOWN: {
      int icon = -1, source = -1;
      // Palette icons are tried before targets and win where the two overlap.
      for (int i = 0; i < kPaletteCount && icon < 0; ++i)
        if (s.icons[i].contains(x, y)) icon = i;
      // Only a target that shows an icon can start a drag; pressing an empty one returns 0 below.
      if (icon < 0)
        for (int t = 0; t < KEYCONFIG_SLOT_COUNT && icon < 0; ++t)
          if (s.shown[t] && s.targets[t].contains(x, y)) icon = s.shown[t], source = t;
      if (icon < 0) return 0;
      // Clears the offsets of the previous drag, which a palette drag would otherwise inherit
      // because it does not set them.
      d = Drag{};
      d.icon = icon;
      d.source = source;
      d.pressX = x, d.pressY = y;
      const Rect4& home = s.icons[icon];
      if (source >= 0) d.offX = s.targets[source].l - home.l, d.offY = s.targets[source].t - home.t;
      d.cx = (home.l + home.r) / 2, d.cy = (home.t + home.b) / 2;
      s.dragging = true;
      // The move and release cases act only while this screen holds the capture, so a drag cannot
      // continue without it.
      FrameLayer_setCapture(screen);
      XmlNode* element = AppendToBase(Tag_format(u"<use id='drag' xlink:href='#icon_%s'>", kPalette[icon].suffix));
      displace();
      // Released before any move, the icon drops where it was pressed: a click on a target's
      // icon leaves its key as it was.
      d.over = targetUnder();
      // Sets the full starting state first, so that the half-second pick-up animation below has
      // defined values to begin from.
      SetDragProps(element, 1.0f, 1.0f);
      Screen_tween(LayerAnim_props(LayerOf(element)), {{u"alpha", 0.75f}, {u"sx", 1.1f}, {u"sy", 1.1f}}, 0.5f);
      return 1;
    }
    case MOUSE_MOVE: {
      if (!s.dragging || FrameLayer_getCapture() != screen) return 0;
      displace();
      d.over = targetUnder();
      // The element is looked up by id at each move instead of being kept as a pointer, which a
      // rebuild of the page could invalidate.
      Screen_tween(LayerAnim_props(LayerOf(KeyConfigPage_element(u"drag"))),
                   {{u"x", d.dx + d.cx}, {u"y", d.dy + d.cy}}, 0);
      DebugLog(u"%f %f\r\n", double(x), double(y));
      return 1;
    }
    case MOUSE_LUP: {
      if (!s.dragging || FrameLayer_getCapture() != screen) return 0;
      FrameLayer_releaseCapture();
      // The drag ends here, but its data stays in d, and the branches below still read it.
      s.dragging = false;
      int src = d.source, dst = d.over;
      if (src >= 0 && dst >= 0 && src != dst) {
        // Must be read before the icons are placed, because that overwrites shown. Dragging "save"
        // (palette 8) from Key1 onto Key2 showing "load" (9) leaves Key1 with Load and Key2 with
        // Save. An empty destination gives 0, which sets the source to "Disable".
        int swapped = s.shown[dst];
        KeyConfigPage_placeIcon(src, swapped);
        KeyConfig_assign(kSlots[src].name, kActions[kPalette[swapped].action].name);
        KeyConfigPage_placeIcon(dst, d.icon);
        KeyConfig_assign(kSlots[dst].name, kActions[kPalette[d.icon].action].name);
      } else if (dst < 0) {
        // Incremented before use, so the first id is "fly_1".
        int number = ++s.flights;
        XmlNode* fly = AppendToBase(Tag_format(u"<use id='%s' xlink:href='#icon_%s'>", FlyId(number).c_str(), kPalette[d.icon].suffix));
        // Starts the new icon at the place and with the look of the dragged one, taken from the
        // same drag data, so the hand-over does not show.
        SetDragProps(fly, 0.75f, 1.1f);
        ValueArray* params = ValueArray_new();
        ValueArray_pushNumber(params, float(number));
        Screen_tween(LayerAnim_props(LayerOf(fly)), {{u"alpha", 0.0f}, {u"sx", 0.5f}, {u"sy", 0.5f}, {u"rotation", 1.5707964f}},
                     0.5f, nullptr, 0, FlyAwayDone, params);
        // Drops this function's own reference once the array has been handed to the tween.
        ValueArray_release(params);
        // An icon dragged from the palette has no source to empty; its drop outside only plays the
        // animation.
        if (src >= 0) {
          KeyConfigPage_placeIcon(src, 0);
          KeyConfig_assign(kSlots[src].name, u"Disable");
        }
      } else if (src != dst) {
        // A palette icon replaces what the target had, without a swap. A drop back on the source
        // target reaches none of the branches and changes nothing.
        KeyConfigPage_placeIcon(dst, d.icon);
        KeyConfig_assign(kSlots[dst].name, kActions[kPalette[d.icon].action].name);
      }
      // Comes after the branches because each outcome, including the unchanged one, has to take
      // the dragged icon off the page.
      RemoveElement(KeyConfigPage_element(u"drag"));
      return 1;
    }
    case MOUSE_HITTEST: {
      for (const Rect4& r : s.icons)
        if (r.contains(x, y)) return 1;
      // Targets count even when they are empty, unlike in the button-down case.
      for (const Rect4& r : s.targets)
        if (r.contains(x, y)) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

void KeyConfig_resetForTests() {
  // Must come before the state is replaced, or the pointer to a still registered observer would be
  // lost.
  KeyConfigPage_release();
  ks() = KeyState{};
}
