// Showing and hiding the message window: the window and its name window fade in and out over
// 0.3 s instead of popping. Each has an alpha in a tweened map that the window's per-frame update
// applies to the frame document and the window layers; a separate hide amount (0 in place, 1
// faded out and 100 units lower) lets screens slide the window away. Whether the window should
// be shown is the window's own question (VarneMessage_isVisible); this module only applies it.
//
// Main thread; the tween parameters are built under the tweener's lock.
#pragma once
#include "adv/message/varne_message.h"  // the window whose wanted visibility these apply

void MessageWindow_initTweens();  // both maps made with alpha 0, both shown flags 0
void MessageWindow_freeTweens();
float MessageWindow_getAlpha();      // 0 without the map
float MessageWindow_getNameAlpha();  // 0 without the map
float MessageWindow_getHideAmount();
void MessageWindow_setHideAmount(float amount);
bool MessageWindow_isShown();
// Fades the window in (1) or out (0), waiting modally for the fade unless skipping or the
// "EnableShowAnimation" setting is off, when the alpha jumps at once.
void MessageWindow_setShown(int shown);
void MessageWindow_hide();
void MessageWindow_setNameShown(int shown);  // no wait
// Brings the window and the name window to their wanted visibility.
void MessageWindow_updateShown();
void MessageWindow_updateName();
// The window's fade runs: its completion has not come and no skip has started.
bool MessageWindow_isTweenRunning();
void MessageWindow_onTweenComplete();
void MessageWindow_waitTween();

void MessageWindow_resetForTests();
