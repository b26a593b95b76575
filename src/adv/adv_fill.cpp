/*
 * Connects the AdvServices table to the ADV units, so that code holding the table can drive tags,
 * text, choices, characters, saving and the game flows without calling those units itself. Each
 * entry is a captureless lambda that ignores its leading void* and calls a free function, so the
 * state lives in the units and not in the table. Where the two sides differ, the entry converts:
 * empty text becomes null, a colour string becomes a number, motion objects travel as void*, and
 * some arguments change places. A second function puts the units' state back between tests.
 */
#include "adv/adv_fill.h"

#include "adv/adv_command.h"
#include "adv/adv_frame.h"
#include "adv/adv_overlays.h"
#include "adv/quick_jump.h"
#include "adv/balloon_mesh.h"
#include "adv/backlog.h"
#include "adv/media_path.h"
#include "adv/board.h"
#include "adv/chara.h"
#include "adv/emotion.h"
#include "adv/layer_camera.h"
#include "adv/layer_tags.h"
#include "adv/ol3d.h"
#include "adv/splitter.h"
#include "adv/message_log.h"
#include "adv/message_window.h"
#include "adv/motion.h"
#include "adv/scenario_tag.h"
#include "adv/select.h"
#include "adv/scene_root.h"
#include "adv/tag_parser.h"
#include "adv/tag_queue.h"
#include "adv/text_state.h"
#include "adv/varne_flows.h"
#include "adv/varne_message.h"
#include "adv/varne_system_layer.h"
#include "adv/word_balloon.h"
#include "scene/frame_layer.h"
#include "shell/adv_services.h"
#include "svg/color_value.h"

namespace {

// The system unit asks "no speaker" and "no voice" with null.
const char16_t* orNull(const char16_t* text) { return text && *text ? text : nullptr; }

}  // namespace

// Overwrites the whole struct first, so anything the caller had put in it is lost and a member
// with no assignment below keeps its AdvServices default. A new service therefore needs its own
// line here. The function only writes to the table it is given; putting the table into use is left
// to the caller.
void Adv_fillServices(AdvServices* a) {
  *a = AdvServices{};

  // Tags and the delayed-tag queue.
  a->tag = [](void*, const char16_t* text) { return ScenarioTag_issue(text); };
  a->parseTag = [](void*, const char16_t* text) { return TagParser_parse(text); };
  a->TagQueue_poll = [](void*) { TagQueue_poll(); };
  a->TagQueue_save = [](void*, StreamIO* stream) { TagQueue_save(stream); };
  a->TagQueue_load = [](void*, StreamIO* stream) { TagQueue_load(stream); };
  a->TagQueue_create = [](void*) { TagQueue_create(); };
  a->TagQueue_clear = [](void*) { TagQueue_clear(); };
  // The table's entry carries no argument, so the tag handler is given null in its place.
  a->ScenarioTag_faceclear = [](void*) { ScenarioTag_faceclear(nullptr); };

  // Text state.
  a->TextState_setRuby = [](void*, bool on) { TextState_setRuby(on); };
  // The colour arrives as text, and only a COLOR_VALUE result from Color_parse changes the state.
  // With any other result the read colour set earlier stays, and the zero that argb starts with is
  // not passed on.
  a->TextState_setReadColor = [](void*, const char16_t* colour) {
    uint32_t argb = 0;
    if (Color_parse(colour, &argb) == COLOR_VALUE) TextState_setReadColor(argb);
  };
  a->TextState_getTextMode = [](void*) { return TextState_getTextMode(); };
  a->TextState_clearFullTextRequest = [](void*) { TextState_clearFullTextRequest(); };
  a->TextState_setFrameVisible = [](void*, bool visible) { TextState_setFrameVisible(visible); };
  a->TextState_onClick = [](void*) { TextState_onClick(); };
  a->TextState_enterMessage = [](void*) { TextState_enterMessage(); };
  a->TextState_leaveMessage = [](void*) { TextState_leaveMessage(); };
  a->TextState_inMessage = [](void*) { return TextState_inMessage(); };
  a->TextState_requestFullText = [](void*) { TextState_requestFullText(); };
  a->TextState_reset = [](void*) { TextState_reset(); };
  a->TextState_save = [](void*, StreamIO* stream) { TextState_save(stream); };
  a->TextState_load = [](void*, StreamIO* stream) { TextState_load(stream); };

  // Message log.
  a->MessageLog_create = [](void*) { MessageLog_create(); };
  a->MessageLog_free = [](void*) { MessageLog_free(); };
  a->MessageLog_reset = [](void*) { MessageLog_reset(); };
  a->MessageLog_begin = [](void*, int32_t message) { MessageLog_begin(message); };
  a->MessageLog_nextSegment = [](void*) { MessageLog_nextSegment(); };
  a->MessageLog_clearNameFlag = [](void*) { MessageLog_clearNameFlag(); };
  a->MessageLog_commit = [](void*) { MessageLog_commit(); };
  // orNull turns an empty string into null, so the caller can test the pointer alone. The text is
  // not copied here: a non-null result is the very pointer the message log returned, and is valid
  // only as long as that one is.
  a->MessageLog_getCurrentVoice = [](void*) { return orNull(MessageLog_getCurrentVoice()); };
  a->MessageLog_getCurrentName = [](void*) { return orNull(MessageLog_getCurrentName()); };
  a->MessageLog_currentVoiceLength = [](void*) { return MessageLog_currentVoiceLength(); };
  a->MessageLog_count = [](void*) { return MessageLog_count(); };
  a->MessageLog_hasVoice = [](void*) { return MessageLog_hasVoice(); };
  a->MessageLog_replayVoice = [](void*) { MessageLog_replayVoice(); };
  a->MessageLog_saveCurrent = [](void*, StreamIO* stream) { MessageLog_saveCurrent(stream); };
  a->MessageLog_loadCurrent = [](void*, StreamIO* stream) { MessageLog_loadCurrent(stream); };

  // Message window and its text.
  a->MessageWindow_hide = [](void*) { MessageWindow_hide(); };
  // The two names are opposites, but nothing is inverted: the entry takes no argument and simply
  // runs the window's own update.
  a->MessageWindow_updateHidden = [](void*) { MessageWindow_updateShown(); };
  // The amount follows the scale of the hide mode, where 0 is the window shown and 1 is the window
  // hidden.
  a->MessageWindow_setHideAmount = [](void*, float amount) { MessageWindow_setHideAmount(amount); };
  a->VarneMessage_loadFrame = [](void*, FrameLayer* message, const char16_t* name) {
    VarneMessage_loadFrame(message, name);
  };
  // The file name comes back only through the caller's string. The entry itself returns nothing,
  // so path must point to a live string.
  a->VarneMessage_frameFileName = [](void*, const char16_t* name, std::u16string* path) {
    VarneMessage_frameFileName(name, path);
  };
  a->VarneMessage_playFromScript = [](void*, int position) { VarneMessage_playFromScript(position); };
  a->VarneMessage_isRevealDone = [](void*) { return VarneMessage_isRevealDone(); };
  a->VarneMessage_clearText = [](void*) { VarneMessage_clearText(); };
  a->VarneMessage_setTextFromState = [](void*) { VarneMessage_setTextFromState(); };
  a->VarneMessage_applyStyle = [](void*) { VarneMessage_applyStyle(); };
  a->VarneMessage_refreshText = [](void*) { VarneMessage_refreshText(); };
  a->VarneMessage_getPlayFlag = [](void*) { return VarneMessage_getPlayFlag(); };
  a->VarneMessage_clearFaceFlag = [](void*) { VarneMessage_clearFaceFlag(); };
  a->VarneMessage_save = [](void*, StreamIO* stream) { VarneMessage_save(stream); };
  a->VarneMessage_load = [](void*, StreamIO* stream) { VarneMessage_load(stream); };

  // Scene root (the creator's reference stays with the tree).
  a->Cutin2_create = [](void*, int id, FrameLayer* parent) { return Cutin2_create(id, parent); };
  a->Cutin2_get = [](void*) { return Cutin2_get(); };
  a->Cutin2_getMessage = [](void*) { return Cutin2_getMessage(); };
  a->Cutin2_getMessage2 = [](void*) { return Cutin2_getMessage2(); };
  a->Cutin2_getBase = [](void*) { return Cutin2_getBase(); };
  a->Cutin2_getEffectRoot = [](void*) { return Cutin2_getEffectRoot(); };
  a->Cutin2_writeState = [](void*, StreamIO* stream) { Cutin2_saveState(stream); };
  a->Cutin2_readState = [](void*, StreamIO* stream) { Cutin2_loadState(stream); };
  // Adv_resetForTests calls this same function, so a change to what it clears affects the running
  // game and the tests alike.
  a->CameraList_reset = [](void*) { CameraList_reset(); };

  // Choices and the bulletin board.
  a->Select_init = [](void*) { Select_init(); };
  a->Select_destroy = [](void*) { Select_destroy(); };
  a->Select_clear = [](void*) { Select_clear(); };
  a->Select_isActive = [](void*) { return Select_isActive(); };
  a->Select_onFrame = [](void*) { Select_onFrame(); };
  a->Select_moveCursor = [](void*, int step) { Select_moveCursor(step); };
  a->Select_getCursor = [](void*) { return Select_getCursor(); };
  a->Select_setCursor = [](void*, int index) { Select_setCursor(index); };
  a->Select_openWindow = [](void*) { Select_openWindow(); };
  a->Select_save = [](void*, StreamIO* stream) { Select_save(stream); };
  a->Select_load = [](void*, StreamIO* stream) { Select_load(stream); };
  a->BBS_addPost = [](void*) { BBS_addPost(); };
  a->BBS_reset = [](void*) { BBS_reset(); };

  // The speaking character's layer.
  a->Chara_indexOfVoice = [](void*, const char16_t* key) { return CharaLayer_findCharaIndex(key); };
  // Goes to the character layer unit and not to the character registry that the Chara_ entries
  // below use. The argument is the voice's name, not a character index.
  a->Chara_skipVoice = [](void*, const char16_t* voice) { CharaLayer_voiceStop(voice); };

  // Characters, emotion icons and word balloons.
  a->Chara_createRegistry = [](void*) { Chara_init(); };
  a->Chara_clearRegistry = [](void*) { Chara_clearAll(); };
  a->Chara_freeRegistry = [](void*) { Chara_free(); };
  a->Chara_findBalloonChara = [](void*, const char16_t* name) { return Chara_findByBalloonName(name); };
  a->Chara_getBalloonMode = [](void*, int chara) { return Chara_getMessageType(chara); };
  a->Chara_setWordBalloonChara = [](void*, const char16_t* name) { Chara_setWordBalloonChara(name); };
  a->Chara_save = [](void*, StreamIO* stream) { Chara_save(stream); };
  a->Chara_load = [](void*, StreamIO* stream) { Chara_load(stream); };
  a->Emotion_hide = [](void*, const char16_t* name) { Emotion_hide(name); };
  a->WordBalloon_removeTemporary = [](void*) { WordBalloon_removeTemporary(); };
  a->WordBalloon_redrawAll = [](void*) { WordBalloon_redrawAll(); };
  a->WordBalloonList_playLast = [](void*, int position) { WordBalloonList_playLast(position); };
  a->WordBalloonList_setText = [](void*) { WordBalloonList_setText(); };
  a->WordBalloonList_reset = [](void*) { WordBalloonList_reset(); };
  // The timeline is converted to MotionObject* before it becomes void*, because the entries below
  // cast the void* back to exactly that type. Storing a Timeline* directly would be wrong wherever
  // the base part sits at another address within the object.
  a->Timeline_load = [](void*, const char16_t* path) -> void* { return static_cast<MotionObject*>(Timeline_load(path)); };
  // The handle must be one that went out as a MotionObject*, such as the result of Timeline_load.
  // The dynamic_cast gives null both for a null handle and for a motion object of another kind,
  // and that null is what Timeline_getVariables then receives. The result goes out through
  // MotionObject* again, so it fits Chara_applyTimeline and Object_release.
  a->Timeline_getVariables = [](void*, void* timeline) -> void* {
    auto* t = dynamic_cast<Timeline*>(static_cast<MotionObject*>(timeline));
    return static_cast<MotionObject*>(Timeline_getVariables(t));
  };
  // Takes the handle that Timeline_getVariables gave. If it is null or not a MotionVariables,
  // nothing is applied and the caller is not told. Otherwise the character unit gets a pointer to
  // the values inside the object, so the object must stay alive during the call.
  a->Chara_applyTimeline = [](void*, int chara, void* variables) {
    if (auto* v = dynamic_cast<MotionVariables*>(static_cast<MotionObject*>(variables))) Chara_applyTimeline(chara, &v->values);
  };
  // Works for timelines and variables alike, since both travel as MotionObject*. A pointer of any
  // other origin must not be passed, as the static_cast cannot check it.
  a->Object_release = [](void*, void* object) { Motion_release(static_cast<MotionObject*>(object)); };

  // System layer: fades, the voice wait, loading a state and the restart.
  a->VarneSystem_create = [](void*, int id, FrameLayer* parent) { return VarneSystem_create(parent, id); };
  a->VarneSystem_fade = [](void*, int direction, int milliseconds) { VarneSystem_fade(direction, milliseconds); };
  a->VarneSystem_isFadedOut = [](void*) { return VarneSystem_isFadedOut(); };
  a->VarneSystem_waitVoiceEnd = [](void*) { VarneSystem_waitVoiceEnd(); };
  a->VarneSystem_beginLoad = [](void*) { VarneSystem_beginLoad(); };
  a->VarneSystem_endLoad = [](void*) { VarneSystem_endLoad(); };
  a->VarneSystem_endLoadToNextSelect = [](void*) { VarneSystem_endLoadToNextSelect(); };
  a->VarneSystem_restartGame = [](void*, FrameLayer* layer, int slot) { VarneSystem_restartGame(layer, slot); };

  // Media paths.
  a->MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
    // The scenario processor the caller passes is not used. The resolver's number is reduced to a
    // bool, any non-zero result being true, and the path itself is written to the caller's string.
    return MediaPath_resolveMask(u"", name, path) != 0;
  };

  // The ADV commands, the fast-forward, the ring, the overlays, the frame and the hide mode.
  a->AdvCommand_isEnabled = [](void*) { return AdvCommand_isEnabled(); };
  // The AdvCommand_ functions are not declared in adv/adv_command.h, which holds only the wait
  // cursor, the auto-mode indicator and the fast-forward; they come from another of the headers
  // above.
  a->AdvCommand_canUse = [](void*) { return AdvCommand_canUse(); };
  a->AdvCommand_canUseAlias = [](void*) { return AdvCommand_canUseAlias(); };
  a->AdvCommand_canQuickLoad = [](void*) { return AdvCommand_canQuickLoad(); };
  // The table adds no check of its own between a question such as AdvCommand_canQuickLoad and its
  // action: the slot goes straight on to the command.
  a->AdvCommand_quickLoad = [](void*, int slot) { AdvCommand_quickLoad(slot); };
  a->AdvCommand_canQuickSave = [](void*) { return AdvCommand_canQuickSave(); };
  a->AdvCommand_resetQuickSave = [](void*) { AdvCommand_resetQuickSave(); };
  a->AdvCommand_resetAutoSave = [](void*) { AdvCommand_resetAutoSave(); };
  a->AdvCommand_canSkip = [](void*) { return AdvCommand_canSkip(); };
  a->AdvCommand_canSave = [](void*) { return AdvCommand_canSave(); };
  a->AdvCommand_canBacklog = [](void*) { return AdvCommand_canBacklog(); };
  a->AdvCommand_canMenu = [](void*) { return AdvCommand_canMenu(); };
  a->AdvCommand_nextScene = [](void*) { AdvCommand_nextScene(); };
  a->AdvCommand_canPrevSelect = [](void*) { return AdvCommand_canPrevSelect(); };
  a->AdvCommand_prevSelect = [](void*) { AdvCommand_prevSelect(); };
  a->AdvCommand_canNextSelect = [](void*) { return AdvCommand_canNextSelect(); };
  a->AdvCommand_nextSelect = [](void*) { AdvCommand_nextSelect(); };
  a->VarneSystem_Menu_disable = [](void*) { VarneSystem_Menu_disable(); };
  a->VarneSystem_Menu_enable = [](void*) { VarneSystem_Menu_enable(); };
  // adv_command.cpp asks the trace for this answer with 0 as the default, so it is false unless
  // the trace supplies a non-zero number.
  a->SceneSkip_isActive = [](void*) { return SceneSkip_isActive(); };
  a->SceneSkip_checkStop = [](void*) { SceneSkip_checkStop(); };
  // Not the same function as SceneSkip_stopSceneSkip in adv/adv_command.h, which has no entry in
  // this table.
  a->SceneSkip_stop = [](void*) { SceneSkip_stop(); };
  a->PrevSelect_clear = [](void*) { PrevSelect_clear(); };
  a->NowLoading_begin = [](void*) { NowLoading_begin(); };
  a->NowLoading_end = [](void*) { NowLoading_end(); };
  a->AutoMode_syncIndicator = [](void*) { AutoMode_syncIndicator(); };
  // The table passes the id first and the parent second, while AdvFrame_create takes the parent
  // first, so the two change places here. Cutin2_create keeps the table's order, so an entry
  // should not be copied from one to the other unchanged.
  a->AdvFrame_create = [](void*, int id, FrameLayer* parent) { return AdvFrame_create(parent, id); };
  // This call blocks: the hide mode runs its own message loop and returns only when the window is
  // back or a quit message has arrived. Other messages are handled meanwhile, so the caller should
  // not rely on state it read before. The modal result is dropped, and a null layer means the
  // dialog layer as parent.
  a->PspHide_run = [](void*, FrameLayer* layer) { PspHide_run(layer); };

  // The game flows.
  a->openDialogByName = [](void*, const char16_t* name, FrameLayer* parent) {
    return VarneSystem_openDialogByName(name, parent);
  };
  // Unlike openDialogByName, this one takes a number, has no parent to choose and gives nothing
  // back to the caller.
  a->openDialog = [](void*, int screenId) { VarneSystem_OpenDialog(screenId); };
  a->qjFlag = [](void*, int32_t value) { return qj_flag(value); };
}

// The units keep their state outside any object a test could throw away, so it would otherwise
// carry over from one test to the next. A unit that gains such state needs its reset added here.
// TextState and MessageLog are not called from here; their resets are reached through the table.
void Adv_resetForTests() {
  TagQueue_clear();
  OL3D_resetForTests();
  Select_resetForTests();
  BBS_resetForTests();
  // This is the ordinary teardown, not a reset made for tests, and it is called whether or not the
  // test made a splitter. It must therefore go on accepting the case where there is none.
  Splitter_destroy();
  CameraList_reset();
  VarneSystem_resetLayerForTests();
  ScenarioTag_resetForTests();
  Chara_resetForTests();
  Emotion_resetForTests();
  WordBalloonList_resetForTests();
  BalloonMesh_resetForTests();
  AdvCommand_resetForTests();
  AdvOverlays_resetForTests();
  AdvFrame_resetForTests();
  Backlog_resetForTests();
  // Called without asking whether the test loaded any name conversions, so it too has to cope with
  // having nothing to free.
  NameConv_free();
}
