// The system layer: an invisible layer of class "VARNESYSTEM" (id 1000 among the system screens)
// through which the scenario program reaches most engine services, by sending it commands
// (FrameLayer_SendMessage with a code, an index and a pointer). It also runs the screen fades
// on layer 302 (a blocking fade, and the script's one-second fade of command 127), the voice
// wait, the voice ducking, the image block, the tag built attribute by attribute (commands 230
// to 232), and it writes and reads the game-wide state when the layer tree broadcasts the
// save and load events. Beside it: the load hooks run around restoring a saved state, the
// restart from a save slot, and the voice routine.
//
// Script cells: a command sent by a script carries 32-bit script cells, not host pointers.
// Names in the index (codes 150 to 163, 230, 231) and texts in the pointer are resolved through
// Script_ResolveText when the command is used; 165 and 166 hand the slot's text back through the
// context's text arena (ScriptText_Put); 180 keeps the cell as it is; the notify layer of 127 is
// a layer handle, looked up when the fade ends, so a layer deleted meanwhile is not told.
// Commands sent by the engine itself pass host pointers.
//
// The stores of commands 108 and 180 and the script timer start of 124 are kept here, in the
// layer's own state, since nothing of the game-wide state reads them yet.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerTimer;
struct StreamIO;
struct XmlNode;

// Registers the class once and creates the layer (the creator's reference is returned).
FrameLayer* VarneSystem_create(FrameLayer* parent, int id);
// The command callback: the value FrameLayer_SendMessage hands back (0 unless the code gives one).
intptr_t VarneSystem_command(FrameLayer* layer, int code, WPARAM index, LPARAM pointer);
void VarneSystem_onStreamEvent(FrameLayer* layer, int event, intptr_t ignored, void* stream);
void VarneSystem_onTimer(FrameLayer* layer, FrameLayerTimer* timer);

// Text mode 0 normal, 1 sync, 2 slow, 3 auto; above 3 ignored. Leaves and enters auto mode.
void VarneSystem_setTextMode(int mode);
// Blocking screen fade over layer 302 (out nonzero: to black); returns at once when the screen
// already fades that way.
void VarneSystem_fade(int out, int milliseconds);
bool VarneSystem_isFadedOut();
// Waits (frames run) until the voice has finished, then stops it with a 300 ms fade.
void VarneSystem_waitVoiceEnd();
// The script waits (a system wait) until the voice has finished.
void VarneSystem_beginVoiceWait();
// Voice ducking: the ducked sound kinds fall to half volume within 300 ms of a voice starting
// and return to full volume over a second after it ends. Factor 0.5 + 0.5 x level.
void VarneSystem_beginVoiceDuck();
void VarneSystem_endVoiceDuck();
float VarneSystem_getDuckFactor();
float VarneSystem_getDuckLevel();  // 1 no ducking, 0 fully ducked

// The layer that the layer tag's "parent" and "id" name, as a new "layer" node the caller frees;
// null when there is none or the text is no tag.
XmlNode* VarneSystem_queryLayer(const char16_t* text);
// The image block: every layer transition inside completes at once; the screen captured at its
// begin is played into the changed scene at its end. The kept tag (the opening "imgblk" tag, or
// null for command 179) gives the transition.
void VarneSystem_keepImageBlockTag(XmlNode* tag);  // takes ownership; replaces a kept one
void VarneSystem_beginImageBlock();
void VarneSystem_endImageBlock();
void VarneSystem_clearCharaLayers();  // "<layerclear parent='chara'>" through the characters

// The voice routine: nothing for a voice of a muted character or while skipping; else the
// speaker's layer gets the voice (lip movement) and channel 9 plays it.
void VarneSystem_playVoice(const char16_t* name, float volume);
void VarneSystem_playVoiceFull(const char16_t* name);
void VarneSystem_stopVoice();  // a 500 ms fade

// The load hooks around restoring a saved state.
void VarneSystem_beginLoad();
void VarneSystem_endLoad();
void VarneSystem_endLoadToNextSelect();
// Fades out, loads the slot and restarts the main loop (does not return).
[[noreturn]] void VarneSystem_restartGame(FrameLayer* layer, int slot);

// Tests and tools: the local time command 129 reads (default: the platform's local time).
struct VarneLocalTime {
  int year, month, day, hour, minute, second;  // year 2015, month 1..12
};
void VarneSystem_setLocalTimeForTests(bool (*now)(VarneLocalTime* out));
// Tests: the layer's state (tags kept, fade, duck) back to its start.
void VarneSystem_resetLayerForTests();
