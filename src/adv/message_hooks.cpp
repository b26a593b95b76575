/*
 * Connects the message presentation to two tables of callbacks, so that the system unit and the
 * game shell can reach it through slots. Each slot gets a lambda without captures that ignores its
 * first argument and calls a free function, so the state stays with the modules behind those
 * functions. Most slots pass their arguments straight on; a few adapt them, by parsing a colour,
 * turning empty text into null or adding a reference.
 */
#include "adv/message_hooks.h"

#include "adv/message_log.h"
#include "adv/message_window.h"
#include "adv/scenario_tag.h"
#include "adv/scene_root.h"
#include "adv/text_state.h"
#include "adv/varne_message.h"
#include "scene/frame_layer.h"
#include "shell/shell_game.h"
#include "svg/color_value.h"
#include "system/varne_system.h"

namespace {

// The system unit asks "no speaker" and "no voice" with null.
const char16_t* orNull(const char16_t* text) { return text && *text ? text : nullptr; }

}  // namespace

// Assigns only the slots of the message presentation and leaves the table's other members as they
// were. The table has to outlive this call only for its own users, as nothing here keeps the
// pointer.
void AdvMessage_fillSystemHooks(SystemHooks* h) {
  // Text state.
  h->TextState_setRuby = [](void*, bool on) { TextState_setRuby(on); };
  h->TextState_setReadColor = [](void*, const char16_t* colour) {
    uint32_t argb = 0;
    int kind = Color_parse(colour, &argb);
    // The read colour changes only when the text parses to a plain colour value. Any other kind of
    // result is dropped and the current read colour stays in force.
    if (kind == COLOR_VALUE) TextState_setReadColor(argb);
  };
  h->TextState_getTextMode = [](void*) { return TextState_getTextMode(); };
  h->TextState_clearFullTextRequest = [](void*) { TextState_clearFullTextRequest(); };
  h->TextState_setFrameVisible = [](void*, bool visible) { TextState_setFrameVisible(visible); };
  h->TextState_onClick = [](void*) { TextState_onClick(); };
  h->TextState_enterMessage = [](void*) { TextState_enterMessage(); };
  h->TextState_leaveMessage = [](void*) { TextState_leaveMessage(); };
  h->TextState_inMessage = [](void*) { return TextState_inMessage(); };
  h->TextState_requestFullText = [](void*) { TextState_requestFullText(); };
  h->TextState_reset = [](void*) { TextState_reset(); };
  h->TextState_save = [](void*, StreamIO* stream) { TextState_save(stream); };
  h->TextState_load = [](void*, StreamIO* stream) { TextState_load(stream); };

  // Message log.
  h->MessageLog_create = [](void*) { MessageLog_create(); };
  h->MessageLog_free = [](void*) { MessageLog_free(); };
  h->MessageLog_reset = [](void*) { MessageLog_reset(); };
  h->MessageLog_begin = [](void*, int32_t message) { MessageLog_begin(message); };
  h->MessageLog_nextSegment = [](void*) { MessageLog_nextSegment(); };
  h->MessageLog_clearNameFlag = [](void*) { MessageLog_clearNameFlag(); };
  h->MessageLog_commit = [](void*) { MessageLog_commit(); };
  // Text that is present is passed on as the log's own pointer, without a copy, so it is good only
  // as long as the log keeps that string.
  h->MessageLog_getCurrentVoice = [](void*) { return orNull(MessageLog_getCurrentVoice()); };
  h->MessageLog_getCurrentName = [](void*) { return orNull(MessageLog_getCurrentName()); };
  h->MessageLog_currentVoiceLength = [](void*) { return MessageLog_currentVoiceLength(); };
  h->MessageLog_count = [](void*) { return MessageLog_count(); };
  h->MessageLog_hasVoice = [](void*) { return MessageLog_hasVoice(); };
  h->MessageLog_replayVoice = [](void*) { MessageLog_replayVoice(); };
  h->MessageLog_saveCurrent = [](void*, StreamIO* stream) { MessageLog_saveCurrent(stream); };
  h->MessageLog_loadCurrent = [](void*, StreamIO* stream) { MessageLog_loadCurrent(stream); };

  // Showing and hiding: the system unit's "show" slot is the hide of a new game and of the
  // switch to word balloons, its "update hidden" the wanted visibility applied.
  h->MessageWindow_show = [](void*) { MessageWindow_hide(); };
  h->MessageWindow_updateHidden = [](void*) { MessageWindow_updateShown(); };
  h->MessageWindow_setHideAmount = [](void*, float amount) { MessageWindow_setHideAmount(amount); };

  // Scene root.
  // The game screen releases the reference it is handed; the creator's stays with the tree.
  h->Cutin2_create = [](void*, int id, FrameLayer* parent) {
    FrameLayer* root = Cutin2_create(id, parent);
    // Two owners need two references: without this one, the screen's release would use up the
    // reference that the tree relies on. A failed creation gives null, which is passed on without
    // a reference.
    if (root) FrameLayer_addRef(root);
    return root;
  };
  h->Cutin2_get = [](void*) { return Cutin2_get(); };
  h->Cutin2_getMessage = [](void*) { return Cutin2_getMessage(); };
  h->Cutin2_getMessage2 = [](void*) { return Cutin2_getMessage2(); };
  h->Cutin2_writeState = [](void*, StreamIO* stream) { Cutin2_saveState(stream); };
  h->Cutin2_readState = [](void*, StreamIO* stream) { Cutin2_loadState(stream); };

  // Message window.
  h->VarneMessage_loadFrame = [](void*, FrameLayer* message, const char16_t* name) {
    VarneMessage_loadFrame(message, name);
  };
  h->VarneMessage_frameFileName = [](void*, const char16_t* name, std::u16string* path) {
    // The result comes back through the caller's string, so the path must point to a live one.
    VarneMessage_frameFileName(name, path);
  };
  h->VarneMessage_playFromScript = [](void*, int position) { VarneMessage_playFromScript(position); };
  h->VarneMessage_isRevealDone = [](void*) { return VarneMessage_isRevealDone(); };
  h->VarneMessage_clearText = [](void*) { VarneMessage_clearText(); };
  h->VarneMessage_setTextFromState = [](void*) { VarneMessage_setTextFromState(); };
  h->VarneMessage_applyStyle = [](void*) { VarneMessage_applyStyle(); };
  h->VarneMessage_getPlayFlag = [](void*) { return VarneMessage_getPlayFlag(); };
  h->VarneMessage_clearFaceFlag = [](void*) { VarneMessage_clearFaceFlag(); };
  h->VarneMessage_save = [](void*, StreamIO* stream) { VarneMessage_save(stream); };
  h->VarneMessage_load = [](void*, StreamIO* stream) { VarneMessage_load(stream); };
  // The handler also serves a script tag and so takes a node; null stands for a call that comes
  // from no tag.
  h->ScenarioTag_faceclear = [](void*) { ScenarioTag_faceclear(nullptr); };
}

// Kept apart from the system hooks because the shell has its own table. It needs just the text
// refresh, and its other members are left untouched.
void AdvMessage_fillShellGame(ShellGame* game) {
  game->VarneMessage_refreshText = [](void*) { VarneMessage_refreshText(); };
}
