// The ADV commands: what the player asks of a running scenario outside its text (quick load,
// the next or the previous choice, the next scene, clearing the quick-save and autosave rings),
// the predicates the game screen and the menu bar ask before offering them, the ADV menu's
// disabled flag, the fast-forward to the next choice or scene (scene skip) and the ring of
// previous-choice snapshots.
//
// Every command that asks first plays system sound 0, disables the menu, asks its translated
// question in a "mb_yesno" box on the current screen (the game's message box when the screens
// provide one, else the system's own) and takes 6 as yes; a "no" enables the menu again.
//
// The fast-forward runs the script at full speed behind the now-loading overlay
// (adv/message/adv_overlays.h) with input off and the sounds faded (BGM and looping effect kept for
// resumption); while it runs every wait completes at once. It stops where skipping is no longer
// allowed (a choice opens, a modal screen comes up, unread text that may not be skipped), and a
// scene skip also at the next chapter tag.
//
// The ring keeps the game state at each of the last ten choices made (memory streams), oldest
// first: going back restores the newest and keeps it as the pending snapshot, so the same choice
// can be made and pushed again. Main thread only.
#pragma once
#include "adv/stage/scene_skip.h"  // the fast-forward's flags these commands set

// Predicates -----------------------------------------------------------------------------------
bool AdvCommand_isEnabled();     // menu not disabled and input enabled
bool AdvCommand_canUse();        // enabled and no fast-forward running
bool AdvCommand_canUseAlias();   // the same as AdvCommand_canUse
bool AdvCommand_canResume();     // autosave allowed by the script, no scene replay
bool AdvCommand_canSave();       // canUse and canResume
bool AdvCommand_canQuickSave();  // enabled and a game in progress
bool AdvCommand_canBacklog();    // canUse, autosave allowed, saving possible now
bool AdvCommand_canSkip();       // canBacklog and a quick save possible on this screen
bool AdvCommand_canMenu();       // canUse, no scene replay, no choice open
bool AdvCommand_canNextSelect();
bool AdvCommand_canPrevSelect();
bool AdvCommand_hasQuickSave();  // canResume and a file in the quick-save ring
bool AdvCommand_canQuickLoad();  // enabled, hasQuickSave and the game screen exists

// Commands -------------------------------------------------------------------------------------
void AdvCommand_quickLoad(int slot);  // -1: the newest quick save
void AdvCommand_nextSelect();
void AdvCommand_prevSelect();
void AdvCommand_nextScene();
void AdvCommand_resetAutoSave();
void AdvCommand_resetQuickSave();

// The ADV menu's disabled flag (a flag, not a count: one enable clears it).
void VarneSystem_Menu_disable();
void VarneSystem_Menu_enable();
bool VarneSystem_Menu_isDisabled();

// Fast-forward ---------------------------------------------------------------------------------
// Its run flag, its kind and its start time are in scene_skip.h.
bool SceneSkip_isAllowed();
bool SceneSkip_canStart();
void SceneSkip_start();
void SceneSkip_stop();
void SceneSkip_checkStop();  // stops a fast-forward that is no longer allowed
void SceneSkip_end();        // the menu enabled and the run flag cleared
void SceneSkip_stopSceneSkip();  // ends a scene fast-forward (the chapter tag)

// Previous-choice ring -------------------------------------------------------------------------
inline constexpr int PREV_SELECT_MAX = 10;
bool PrevSelect_exists();   // no modal layer and a snapshot in the ring
void PrevSelect_capture();  // a choice opened: its state becomes the pending snapshot
void PrevSelect_push();     // the choice was made: the pending snapshot enters the ring
void PrevSelect_clear();
int PrevSelect_count();
bool PrevSelect_hasPending();

void AdvCommand_resetForTests();
