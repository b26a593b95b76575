// Key assignment: one of 21 actions on each of 15 inputs (the number keys 1 to 0, the right
// click and four mouse gestures), kept for the process, stored in the registry under the user
// settings' "Key" subkey (one string value per input, named after it: "Key1".."Key9", "Key0",
// "MouseRButtonClick", "MouseGestureUp", "MouseGestureLeft", "MouseGestureDown",
// "MouseGestureRight"), with the engine ini's [Shortcut] section as defaults. Action names
// compare without regard to case; an unknown one is "Disable". The right click is always "Menu"
// after a load.
//
// Dispatch: an input issues its action's command only while the game screen (300) owns the
// key table, and, except for "Skip", "Minimize" and "Auto", only at a click wait or while a
// choice is open. 1060, 1061 and 1120 become the window's menu commands (minimise, quit, the
// shortcut list); the others are posted to the game screen.
//
// The key page (tab 8 of the configuration screen, "./key.svg"): the icons "icon_SUFFIX" of the
// palette and the targets ("key_1".."key_0", "rclick", "gesture_up", ...) are read for their
// rectangles; a target shows its action's icon as "<use id='target_TARGET'>" inside "base". The
// player drags icons from the palette or from a target onto a target (a target-to-target drop
// swaps), or off every target (the source is emptied, with a fly-away animation). Page
// coordinates are the document's own: the pointer projected onto the document layer, divided
// by 0.5333 (the configuration document is drawn at 1024 / 1920 of its units).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_msg.h"

struct FrameLayer;
struct RegWrite;
struct XmlNode;

inline constexpr int KEYCONFIG_ACTION_COUNT = 21;
inline constexpr int KEYCONFIG_SLOT_COUNT = 15;

void KeyConfig_load();
// Appends each input's action name to the batch the configuration writes.
void KeyConfig_save(std::vector<RegWrite>* batch);
int KeyConfig_dispatch(int code);  // 1 when a command was issued
int KeyConfig_commandForKey(int code);  // -1 when the code is no input's
bool KeyConfig_isAssigned(int code, int command);
int KeyConfig_postCommand(int command);  // 0 for -1
void KeyConfig_dispatchByName(const char16_t* name);
int KeyConfig_commandFromName(const char16_t* name);
int KeyConfig_findAction(const char16_t* name);  // -1 when unknown
int KeyConfig_findSlot(const char16_t* name);    // -1 when unknown
int KeyConfig_slotCount();
const char16_t* KeyConfig_actionNameOfSlot(const char16_t* slot);  // "" for an unknown slot
void KeyConfig_assign(const char16_t* slot, const char16_t* action);
// The tables: an action's name and command, an input's name and code.
const char16_t* KeyConfig_actionName(int action);
int KeyConfig_actionCommand(int action);
const char16_t* KeyConfig_slotName(int slot);
int KeyConfig_slotCode(int slot);

// The key page.
void KeyConfigPage_build(FrameLayer* screen);
intptr_t KeyConfigPage_onMouse(FrameLayer* screen, int kind, WPARAM wparam);
// The mouse handling at a point in page coordinates (what onMouse does with the pointer).
intptr_t KeyConfigPage_mouseAt(FrameLayer* screen, int kind, float x, float y);
void KeyConfigPage_placeIcon(int target, int paletteIndex);
XmlNode* KeyConfigPage_element(const char16_t* id);
void KeyConfigPage_release();
// A drag the page's hiding cuts short ends: its icon goes, nothing is assigned.
void KeyConfigPage_cancelDrag();
// The palette index shown on a target (0 none), and the rectangle (left, top, right, bottom) of a
// target or palette icon in page coordinates.
int KeyConfigPage_shown(int target);
void KeyConfigPage_targetRect(int target, float out[4]);
void KeyConfigPage_iconRect(int paletteIndex, float out[4]);
const char16_t* KeyConfigPage_iconSuffix(int paletteIndex);

void KeyConfig_resetForTests();
