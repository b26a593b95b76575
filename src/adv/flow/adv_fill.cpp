/*
 * Fills a service table with callbacks into the presentation's tags, message, choices, characters,
 * timelines and commands, and resets that state for tests. Most callbacks only drop the user
 * pointer, while some convert between the caller's plain types and the ones used here. Timeline
 * objects cross as untyped pointers, which must always be made from and read back as MotionObject
 * pointers.
 */
#include "adv/flow/adv_fill.h"

#include "adv/flow/adv_command.h"
#include "adv/message/adv_frame.h"
#include "adv/message/adv_overlays.h"
#include "adv/save/quick_jump.h"
#include "adv/message/balloon_mesh.h"
#include "adv/message/backlog.h"
#include "adv/stage/media_path.h"
#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/splitter.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/stage/motion.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/select.h"
#include "adv/message/scene_root.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "adv/message/word_balloon.h"
#include "scene/frame_layer.h"
#include "shell/adv_services.h"
#include "svg/color_value.h"

namespace {

// The system group asks "no speaker" and "no voice" with null.
const char16_t* orNull(const char16_t* text) { return text && *text ? text : nullptr; }

}  // namespace

// The whole table is cleared first, so a slot that a test wants to replace has to be set after
// this call.
void Adv_fillServices(AdvServices* a) {
  *a = AdvServices{};

  // Tags and text state.
  a->tag = [](void*, const char16_t* text) { return ScenarioTag_issue(text); };
  // The caller gets the parsed node itself and frees it with XmlNode_delete; a text that does not
  // parse gives null.
  a->parseTag = [](void*, const char16_t* text) { return TagParser_parse(text); };
  a->TextState_setRuby = [](void*, bool on) { TextState_setRuby(on); };
  a->TextState_setReadColor = [](void*, const char16_t* colour) {
    uint32_t argb = 0;
    // Only a text that parses to a colour value is passed on; with any other result the read
    // colour stays as it was.
    if (Color_parse(colour, &argb) == COLOR_VALUE) TextState_setReadColor(argb);
  };
  a->MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
    return MediaPath_resolveMask(u"", name, path) != 0;
  };

  // The message, the scene and the choices.
  a->MessageLog_getCurrentVoice = [](void*) { return orNull(MessageLog_getCurrentVoice()); };
  a->Cutin2_getBase = [](void*) { return Cutin2_getBase(); };
  a->Cutin2_getEffectRoot = [](void*) { return Cutin2_getEffectRoot(); };
  a->VarneMessage_refreshText = [](void*) { VarneMessage_refreshText(); };
  a->MessageWindow_updateHidden = [](void*) { MessageWindow_updateShown(); };
  a->WordBalloon_redrawAll = [](void*) { WordBalloon_redrawAll(); };
  a->Select_isActive = [](void*) { return Select_isActive(); };
  a->Select_onFrame = [](void*) { Select_onFrame(); };

  // Characters and voice timelines.
  a->Chara_indexOfVoice = [](void*, const char16_t* key) { return CharaLayer_findCharaIndex(key); };
  a->Chara_applyTimeline = [](void*, int chara, void* variables) {
    // An untyped pointer carries no class, so it is first read as the base and then checked. Null
    // or an object of another kind gives null, and nothing is applied.
    if (auto* v = dynamic_cast<MotionVariables*>(static_cast<MotionObject*>(variables))) Chara_applyTimeline(chara, &v->values);
  };
  // Converted to the base before it loses its type: the base part may lie at another address than
  // the Timeline, and the other slots read the pointer back as MotionObject.
  a->Timeline_load = [](void*, const char16_t* path) -> void* { return static_cast<MotionObject*>(Timeline_load(path)); };
  a->Timeline_getVariables = [](void*, void* timeline) -> void* {
    // An object that is no Timeline reaches Timeline_getVariables as null.
    auto* t = dynamic_cast<Timeline*>(static_cast<MotionObject*>(timeline));
    // Handed out as the base again, the form in which the Chara_applyTimeline slot above takes it.
    return static_cast<MotionObject*>(Timeline_getVariables(t));
  };
  a->Object_release = [](void*, void* object) { Motion_release(static_cast<MotionObject*>(object)); };

  // The system layer's fades and the ADV menu.
  a->VarneSystem_fade = [](void*, int direction, int milliseconds) { VarneSystem_fade(direction, milliseconds); };
  // This sets a flag and counts nothing. AdvCommand_isEnabled is false from here until
  // VarneSystem_Menu_enable runs, however often the menu was disabled.
  a->VarneSystem_Menu_disable = [](void*) { VarneSystem_Menu_disable(); };

  // The ADV commands of the menu bar.
  a->AdvCommand_isEnabled = [](void*) { return AdvCommand_isEnabled(); };
  a->AdvCommand_canQuickLoad = [](void*) { return AdvCommand_canQuickLoad(); };
  // The command checks AdvCommand_canQuickLoad itself and does nothing when that is false. Slot -1
  // picks the newest quick save. After a load that succeeds, control does not come back here.
  a->AdvCommand_quickLoad = [](void*, int slot) { AdvCommand_quickLoad(slot); };
  a->AdvCommand_canQuickSave = [](void*) { return AdvCommand_canQuickSave(); };
  // Asks the player first, and leaves the menu enabled on "yes" and on "no" alike, as does the
  // autosave reset below.
  a->AdvCommand_resetQuickSave = [](void*) { AdvCommand_resetQuickSave(); };
  a->AdvCommand_resetAutoSave = [](void*) { AdvCommand_resetAutoSave(); };
  a->AdvCommand_canSkip = [](void*) { return AdvCommand_canSkip(); };
  // While the first choice is open its snapshot is only pending and the ring is empty, so this
  // gives false; it can turn true once PrevSelect_push has moved the snapshot into the ring.
  a->AdvCommand_canPrevSelect = [](void*) { return AdvCommand_canPrevSelect(); };
  a->AdvCommand_canNextSelect = [](void*) { return AdvCommand_canNextSelect(); };

  // The game flows.
  a->openDialogByName = [](void*, const char16_t* name, FrameLayer* parent) {
    return VarneSystem_openDialogByName(name, parent);
  };
  a->openDialog = [](void*, int screenId) { VarneSystem_OpenDialog(screenId); };
  a->qjFlag = [](void*, int32_t value) { return qj_flag(value); };
}

void Adv_resetForTests() {
  TagQueue_clear();
  OL3D_resetForTests();
  Select_resetForTests();
  BBS_resetForTests();
  Splitter_destroy();
  CameraList_reset();
  VarneSystem_resetLayerForTests();
  ScenarioTag_resetForTests();
  Chara_resetForTests();
  Emotion_resetForTests();
  WordBalloonList_resetForTests();
  BalloonMesh_resetForTests();
  // Forgets the snapshot streams without closing them, so the engine reset that frees them has to
  // come before this.
  AdvCommand_resetForTests();
  AdvOverlays_resetForTests();
  AdvFrame_resetForTests();
  Backlog_resetForTests();
  NameConv_free();
}
