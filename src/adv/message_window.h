// The message window: its text and name, the face picture, showing and hiding. Not built yet:
// there is no window, no text, no face and no tween. Every placeholder reports its call to the
// trace (adv/adv_trace.h). The face tags' handlers (ScenarioTag_face, ScenarioTag_faceclear)
// are declared with the other tag handlers (adv/scenario_tag.h).
#pragma once

void MessageWindow_freeTweens();
void MessageWindow_hide();
// Shows or hides the window to match the wanted visibility of the text state.
void MessageWindow_updateShown();
void VarneMessage_clearText();  // the window's text and name emptied
