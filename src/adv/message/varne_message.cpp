// Sections: the window's record and module state; the class; frames and layout; style and text;
// the reveal; visibility and the per-frame update; buttons and hints; the face tags; setters;
// the saved record.
#include "adv/message/varne_message.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "adv/stage/media_path.h"
#include "adv/message/adv_text.h"
#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/message/message_state.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/stage/scene_skip.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/msg_text.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/layer_events.h"
#include "scene/rich_text3d.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "mixer/sound_channel.h"
#include "stream/stream_io.h"
#include "svg/image_name.h"
#include "svg/svg_layer2.h"
#include "svg/svg_records.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr int kFrameTimer = 13;
constexpr int kRevealTimer = 14;
constexpr int kFrameNameUnits = 260;
constexpr int kFaceUnits = 32;
constexpr float kTextScale = 1.25f;
constexpr float kHideShift = 100.0f;
constexpr float kHintSeconds = 0.5f;
constexpr int kStateIdle = 0;
constexpr int kStateRevealing = 2;

// The window's private record.
struct VarneMessageState {
  char16_t frameName[kFrameNameUnits] = {};  // the frame's name, possibly with "?query"
  RECT textRect{};                           // bounds of "message", frame-document units
  int32_t fontSize = 0;
  int32_t drawFlags = 0;  // without the ADV-window flag
  char16_t fontFace[kFaceUnits] = {};
  uint32_t colour = 0;  // 0xFFBBGGRR, for the saved record only
  int32_t align = 0;
  std::u16string text;  // message string, variables expanded
  std::u16string name;  // message string, variables expanded
  int32_t revealStart = 0;  // visible characters
  int32_t revealEnd = 0;
  int32_t cursor = 0;  // units: the first code not yet revealed
  int32_t hasVoice = 0;
  int32_t state = kStateIdle;
  FrameLayer* nameLayer = nullptr;  // one reference of our own
  FrameLayer* textLayer = nullptr;  // one reference of our own
  float faceRect[4] = {};
  uint32_t revealStamp = 0;  // game time when timer 14 was armed
};

struct ModuleState {
  int playFlag = 0;
  int faceShown = 0;
  int lastSkip = 0;
  int lastAuto = 0;
  bool registered = false;
  bool resumeScript = false;  // a load ended the reveal its script waits on
  // The variables the battle status's gauges follow, read on every frame.
  VarneVarSlot gaugeVars[6] = {{u"hp0"}, {u"sp0"}, {u"na0"}, {u"sa0"}, {u"sb0"}, {u"am"}};
};

ModuleState& module() {
  static ModuleState s;
  return s;
}

int onCreate(FrameLayer* layer);

// A window of this class: the class's record is known by its own slot (a comparison of one
// word, not of the name, for a question asked several times on each frame).
VarneMessageState* stateOf(FrameLayer* window) {
  if (!window || !window->cls || window->cls->onCreate != onCreate) return nullptr;
  return static_cast<VarneMessageState*>(window->data);
}

FrameLayer* mainWindow() { return Cutin2_getMessage(); }

bool sceneSkip() { return SceneSkip_isActive(); }

void copyUnits(char16_t* out, int units, const char16_t* text) {
  int k = 0;
  for (; text && text[k] && k < units - 1; k++) out[k] = text[k];
  for (; k < units; k++) out[k] = 0;
}

void releaseLayer(FrameLayer*& layer) {
  if (!layer) return;
  FrameLayer_delete(layer);
  FrameLayer_release(layer);
  layer = nullptr;
}

struct Binding {
  const char16_t* element;
  int id;
  const char16_t* hint;  // null: none
};

const Binding kBindings[] = {
    {u"base", 4, nullptr},           {u"name_base", 6, nullptr},        {u"name_group", 7, nullptr},
    {u"hideframe", 5, nullptr},      {u"auto_chk", 1051, u"auto_h"},    {u"voice_btn", 1050, u"voice_h"},
    {u"qsave_btn", 1020, u"qsave_h"}, {u"qload_btn", 1019, u"qload_h"}, {u"save_btn", 1029, u"save_h"},
    {u"load_btn", 1028, u"load_h"},  {u"config_btn", 1030, u"config_h"}, {u"prevselect_btn", 1100, nullptr},
    {u"nextselect_btn", 1101, nullptr}, {u"backlog_btn", 1002, u"backlog_h"}, {u"skip_chk", 1022, u"skip_h"},
    {u"exit_btn", 1033, u"title_h"}, {u"title_btn", 1033, u"title_h"}, {u"end_btn", 1061, u"end_h"},
    {u"close_btn", 1004, nullptr},   {u"jump_btn", 1102, u"jump_h"},
};

const int kActingIds[] = {1002, 1004, 1019, 1020, 1022, 1028, 1029, 1030, 1033, 1050, 1051, 1061, 1100, 1101, 1102};
const int kHintedIds[] = {1029, 1028, 1020, 1019, 1051, 1022, 1102, 1002, 1050, 1030, 1033, 1061};

const char16_t* hintOf(int id) {
  for (const Binding& b : kBindings)
    if (b.id == id) return b.hint;
  return nullptr;
}

// The layer of a frame-document element by name; null when the document lacks it.
FrameLayer* elementLayer(FrameLayer* frame, const char16_t* element) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_find(frame, element));
  return node ? node->layer : nullptr;
}

RECT truncated(const float r[4]) { return RECT{int(r[0]), int(r[1]), int(r[2]), int(r[3])}; }

// Shows characters 0 to the reveal end at once, as after a load or a refresh.
void showToRevealEnd(VarneMessageState* s) {
  if (!s->textLayer) return;
  RichText3D_setRange(s->textLayer, 0, s->revealEnd);
  RichText3D_setProgress(s->textLayer, 1.0f);
}

// The reveal's length in milliseconds for n characters: each fades in over msPerChar and the
// next starts (1 - overlap) x msPerChar later. An overlap above 1 would make it 0 or negative
// (a division by zero, or a reveal that never ends): one character's time is taken instead.
int revealDuration(int n, int msPerChar, float overlap) {
  float duration = ((1.0f - overlap) * float(n - 1) + 1.0f) * float(msPerChar);
  int whole = int(duration);
  return whole > 0 ? whole : msPerChar;
}

// ---- the class ----

int onCreate(FrameLayer* layer) { return VarneMessage_create(layer); }
void onDestroy(FrameLayer* layer) { VarneMessage_destroy(layer); }
void onEvent(FrameLayer* layer, int code, intptr_t, void*) { VarneMessage_onLayoutEvent(layer, code); }
void onTimer(FrameLayer* layer, FrameLayerTimer* timer) { VarneMessage_onTimer(layer, timer->id); }

bool scriptStoppedAwaiting();

void addLayer(FrameLayerStateDigest& digest, const FrameLayer* layer) {
  digest.add(layer);
  if (layer) digest.add(layer->alpha), digest.add(layer->matrix), digest.add(layer->flags & FL_HAS_MATRIX);
}

// The frame document's elements whose opacity the frame timer sets.
constexpr uint32_t kFadedElements[] = {4, 5, 6, 7};

// An element's opacity as it stands (the element itself, then its base and animated numbers).
void addOpacity(FrameLayerStateDigest& digest, FrameLayer* frame, uint32_t id) {
  const SVGAnimFloat* value = SVGLayer2_getAnimValue(frame, id);
  digest.add(value);
  if (value) digest.add(value->base), digest.add(value->anim);
}

// What the frame timer reads and sets: the window's fades and hide shift, the skip and auto
// marks, the second window, and the script variables the battle status's gauges follow; what it
// set, as it stands now (the frame's faded elements, both windows' matrices and opacities, and
// the second window's document, whose "base" it fades, by its change key). A change to any of
// them wakes the resting timer. The reveal timer moves the text on every frame while it stands.
uint64_t timerState(FrameLayer*, const FrameLayerTimer* timer) {
  if (timer->id != kFrameTimer) return 0;
  ModuleState& m = module();
  if (m.resumeScript && !scriptStoppedAwaiting()) return 0;
  FrameLayerStateDigest digest;
  digest.add(m.resumeScript);
  digest.add(MessageWindow_getAlpha()), digest.add(MessageWindow_getNameAlpha());
  digest.add(MessageWindow_getHideAmount()), digest.add(VarneSystem_getWindowAlpha());
  digest.add(VarneSystem_isSkipMode() || System_IsSkipping()), digest.add(VarneSystem_isAutoMode());
  digest.add(m.lastSkip), digest.add(m.lastAuto);
  FrameLayer* window = mainWindow();
  addLayer(digest, window);
  if (FrameLayer* frame = window ? VarneMessage_getFrame(window) : nullptr) {
    digest.add(frame);
    for (uint32_t id : kFadedElements) addOpacity(digest, frame, id);
  }
  FrameLayer* second = Cutin2_getMessage2();
  addLayer(digest, second);
  if (second) SVGLayer2_addChangeKey(second, &digest);
  for (VarneVarSlot& var : m.gaugeVars) digest.add(VarneSystem_readVar(&var));
  return digest.result();
}

void registerClass() {
  if (module().registered && FrameLayer_findClass(u"VarneMessage")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"VarneMessage", sizeof(u"VarneMessage"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onEvent = onEvent;
  cls.onTimer = onTimer;
  cls.timerState = timerState;
  cls.timerRestsWhenSettled = true;
  FrameLayer_registerClass(&cls);
  module().registered = true;
}

}  // namespace

FrameLayer* VarneMessage_createByName(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"VarneMessage", id, parent);
}

int VarneMessage_create(FrameLayer* layer) {
  MessageWindow_initTweens();
  FrameLayer_setCamera(layer, 0);
  FrameLayer_setText(layer, u"Message");
  layer->data = new VarneMessageState();
  if (FrameLayer* frame = SVGLayer2_create(VARNEMESSAGE_FRAME_ID, layer)) {
    FrameLayer_setText(frame, u"MessageFrame");
    FrameLayer_setAlpha(frame, 1.0f);
    FrameLayer_SetEnable(frame, 1);
    FrameLayer_SetVisible(frame, 1);
  }
  FrameLayer_setTimer(layer, kFrameTimer);
  return 1;
}

void VarneMessage_destroy(FrameLayer* layer) {
  VarneMessageState* s = stateOf(layer);
  if (!s) return;
  VarneMessage_clearFrame(layer);
  delete s;
  layer->data = nullptr;
}

void VarneMessage_onTimer(FrameLayer* layer, int timer) {
  VarneMessageState* s = stateOf(layer);
  if (!s) return;
  if (timer == kFrameTimer) {
    VarneMessage_onFrameTimer();
    Hook_call(ScreensServices_get(), &ScreensServices::BattleStatus_update);
  } else if (timer == kRevealTimer) {
    uint32_t elapsed = GameTimer_now() - s->revealStamp;
    int n = s->revealEnd - s->revealStart;
    int msPerChar = TextState_getCharMs();
    float progress = 1.0f;
    if (msPerChar > 0) progress = float(elapsed) / float(revealDuration(n, msPerChar, TextState_getOverlap()));
    VarneMessage_setRevealProgress(layer, progress);
  }
}

void VarneMessage_onLayoutEvent(FrameLayer* layer, int event) {
  if (event == LAYER_EVENT_CONFIG_CHANGED && stateOf(layer) && MessageWindow_isShown()) VarneMessage_refreshText();
}

// ---- frames and layout ----

FrameLayer* VarneMessage_getFrame(FrameLayer* window) {
  return stateOf(window) ? FrameLayer_GetItem(window, VARNEMESSAGE_FRAME_ID) : nullptr;
}

void VarneMessage_frameFileName(const char16_t* name, std::u16string* out) {
  std::u16string whole = name ? name : u"";
  size_t query = whole.find(u'?');
  std::u16string part = whole.substr(0, query);
  VarneSystem_screenFileExists((u"messageframe\\" + part + u".svg").c_str(), out);
  if (query != std::u16string::npos) *out += whole.substr(query);
}

void VarneMessage_frameColorFilter(std::u16string* out) {
  out->clear();
  if (!Config_getWindowColorEnabled()) return;
  uint32_t c = Config_getWindowColor();
  *out = Fmt_String(u"col #%02X%02X%02X 100", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

void VarneMessage_clearFrame(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  releaseLayer(s->textLayer);
  releaseLayer(s->nameLayer);
  if (FrameLayer* frame = VarneMessage_getFrame(window)) SVGLayer2_unload(frame);
  // The board's posts go with the frame (the main window's board only).
  if (window == mainWindow()) {
    BBS_clear();
    BBS_attach(Cutin2_getParent(), false);
  }
}

void VarneSystem_MessageLayer_update(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  releaseLayer(s->textLayer);
  releaseLayer(s->nameLayer);
  if (window == mainWindow()) BBS_attach(Cutin2_getParent(), VarneSystem_getEffectiveFrameType() == FRAME_BOARD);
  FrameLayer* frame = VarneMessage_getFrame(window);
  float bounds[4] = {};
  if (SVGNode* node = SVGNode_fromElement(SVGLayer2_find(frame, u"message")); node && node->layer) {
    s->textLayer = RichText3D_create(VARNEMESSAGE_TEXT_ID, node->layer);
    if (s->textLayer) {
      FrameLayer_addRef(s->textLayer);
      RichText3D_setProgress(s->textLayer, 0.0f);
      FrameLayer_setAlpha(s->textLayer, 1.0f);
      FrameLayer_SetVisible(s->textLayer, 1);
    }
    SVGNode_getRect(node, bounds);
    s->textRect = truncated(bounds);
  }
  if (SVGNode* node = SVGNode_fromElement(SVGLayer2_find(frame, u"name")); node && node->layer) {
    s->nameLayer = RichText3D_create(VARNEMESSAGE_NAME_ID, node->layer);
    if (s->nameLayer) {
      FrameLayer_addRef(s->nameLayer);
      FrameLayer_setText(s->nameLayer, u"MessageName");
      FrameLayer_setAlpha(s->nameLayer, 1.0f);
      FrameLayer_SetVisible(s->nameLayer, 1);
      SVGNode_getRect(node, bounds);
      RECT rect = truncated(bounds);
      RichText3D_setRect(s->nameLayer, &rect);
    }
  }
  std::memset(s->faceRect, 0, sizeof s->faceRect);
  if (SVGNode* node = SVGNode_fromElement(SVGLayer2_find(frame, u"face"))) SVGNode_getRect(node, s->faceRect);
}

void VarneMessage_loadFrame(FrameLayer* window, const char16_t* name) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  VarneMessage_setFrameName(window, name);
  if (sceneSkip()) return;
  std::u16string filter, path;
  VarneMessage_frameColorFilter(&filter);
  module().lastSkip = 0;
  module().lastAuto = 0;
  VarneMessage_frameFileName(s->frameName, &path);
  FrameLayer_killTimer(window, kFrameTimer);
  FrameLayer* frame = VarneMessage_getFrame(window);
  FrameLayer_SetVisible(frame, 0);
  VarneMessage_clearFrame(window);
  SVGLayer2_loadWithSuffix(frame, path.c_str(), filter.c_str());
  // Play, pause and play again, so that the document's clock runs from 0.
  SVGLayer2_play(frame);
  SVGLayer2_pause(frame);
  SVGLayer2_play(frame);
  // Bound after the battle status, which rebuilds the part of the document ("hideframe") that
  // holds some of these elements: bound before, they would be the elements it deleted.
  Hook_call(ScreensServices_get(), &ScreensServices::BattleStatus_build, window);
  for (const Binding& b : kBindings) SVGLayer2_bind(frame, b.element, uint32_t(b.id), VarneMessage_onButton);
  VarneSystem_MessageLayer_update(window);
  VarneMessage_onFrameTimer();
  VarneMessage_hideHints(window);
  FrameLayer_SetVisible(frame, 1);
  FrameLayer_setTimer(window, kFrameTimer);
}

void VarneSystem_applyMessageFrame() {
  MessageFlowState& s = MessageFlow_state();
  uint32_t colour = Config_getWindowColor();
  int colourSwitch = Config_getWindowColorEnabled() ? 1 : 0;
  if (SceneSkip_isActive()) return;
  if (colour != s.seenWindowColor || colourSwitch != s.seenColorSwitch) {
    s.seenWindowColor = colour;
    s.seenColorSwitch = colourSwitch;
    s.frameDirty = 1;
  }
  if (!s.frameDirty) return;
  s.frameDirty = 0;
  FrameLayer* message = Cutin2_getMessage();
  VarneMessage_loadFrame(message, s.frameName.c_str());
  // The companion document is named after the frame's name part and takes the same query.
  size_t query = s.frameName.find(u'?');
  std::u16string background = s.frameName.substr(0, query) + u"_bg";
  if (query != std::u16string::npos) background += s.frameName.substr(query);
  std::u16string path;
  VarneMessage_frameFileName(background.c_str(), &path);
  FrameLayer* second = Cutin2_getMessage2();
  SVGLayer2_loadWithSuffix(second, path.c_str(), nullptr);
  // Played, paused and played again: the document's clock starts over at 0.
  SVGLayer2_play(second);
  SVGLayer2_pause(second);
  SVGLayer2_play(second);
}

// ---- style and text ----

void VarneMessage_setTextFromState() {
  FrameLayer* window = mainWindow();
  if (!stateOf(window)) return;
  VarneMessage_setFontFace(window, FontList_getMessageFont());
  VarneMessage_setFontSize(window, TextState_getFontSize());
  uint32_t c = TextState_getTextColor();
  VarneMessage_setColor(window, 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
  VarneMessage_setFlags(window, TextState_getDrawFlags());
  VarneMessage_setAlign(window, TextState_alignFromPosition(TextState_getFontPosition()));
  VarneMessage_setText(window, MessageLog_getCurrentText());
  VarneMessage_setName(window, NameConv_Lookup(MessageLog_getCurrentName()));
  VarneMessageState* s = stateOf(window);
  s->revealStart = s->revealEnd = s->cursor = 0;
}

void VarneMessage_applyStyle() { VarneMessage_applyTextStyle(mainWindow()); }

void VarneMessage_applyTextStyle(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  bool skipping = System_IsSkipping();
  uint32_t colour = TextState_getEffectiveColor();
  uint32_t outline = Config_getOpenFace() ? TextState_getOutlineColor() : 0;
  if (FrameLayer* t = s->textLayer) {
    RichText3D_setFontScale(t, kTextScale);
    RichText3D_setRect(t, &s->textRect);
    RichText3D_setFontName(t, s->fontFace);
    RichText3D_setFontSize(t, s->fontSize);
    RichText3D_setStyle(t, s->drawFlags);
    RichText3D_setAlignment(t, s->align);
    RichText3D_setTextColor(t, colour);
    RichText3D_setOutlineColor(t, outline);
    RichText3D_setText(t, s->text.c_str());
    RichText3D_setProgress(t, 0.0f);
    if (!skipping) RichText3D_addCache(t);
  }
  if (FrameLayer* n = s->nameLayer) {
    RichText3D_setFontScale(n, kTextScale);
    RichText3D_setFontName(n, s->fontFace);
    RichText3D_setFontSize(n, TextState_defaultFontSize());
    RichText3D_setAlignment(n, 1);
    RichText3D_setTextColor(n, colour);
    RichText3D_setOutlineColor(n, outline);
    RichText3D_setText(n, s->name.c_str());
    if (!skipping) RichText3D_addCache(n);
  }
  if (!skipping) {
    ResourceCache_wait();
    ResourceCache_releaseDone();
  }
}

void VarneMessage_clearText() {
  FrameLayer* window = mainWindow();
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  s->revealStart = s->revealEnd = s->cursor = 0;
  s->text.clear();
  s->name.clear();
  if (s->textLayer) {
    RichText3D_setText(s->textLayer, u"");
    RichText3D_setProgress(s->textLayer, 0.0f);
  }
  if (s->nameLayer) RichText3D_setText(s->nameLayer, u"");
}

void VarneMessage_refreshText() {
  FrameLayer* window = mainWindow();
  VarneMessageState* s = stateOf(window);
  if (!s || !MessageWindow_isShown()) return;
  VarneSystem_applyMessageFrame();
  VarneMessage_applyTextStyle(window);
  showToRevealEnd(s);
}

void VarneMessage_reloadFrame() {
  FrameLayer* window = mainWindow();
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  std::u16string name = VarneSystem_getMessageFrameName();
  VarneSystem_setMessageFrame(name.c_str());
  VarneSystem_markFrameDirty();
  VarneSystem_applyMessageFrame();
  VarneMessage_applyTextStyle(window);
  showToRevealEnd(s);
}

// ---- the reveal ----

void VarneMessage_playFromScript(int continueFlag) {
  TextState_setFrameVisible(true);
  MessageWindow_updateShown();
  VarneMessage_play(mainWindow(), continueFlag);
}

int VarneMessage_play(FrameLayer* window, int continueFlag) {
  VarneMessageState* s = stateOf(window);
  if (!s) return 0;
  for (;;) {
    module().playFlag = continueFlag;
    s->revealStart = s->revealEnd;
    // Inline tags at the cursor go to the tag entry as they stand, before any character shows.
    const char16_t* text = s->text.c_str();
    int length = int(s->text.size());
    while (s->cursor + 1 < length && text[s->cursor] == 7 && text[s->cursor + 1] == u'<') {
      const char16_t* tagText = text + s->cursor + 1;
      ScenarioTag_issue(tagText);
      s->cursor += 1 + int(std::char_traits<char16_t>::length(tagText)) + 1;
    }
    int count = 0;
    if (s->cursor <= length) s->cursor = MsgText_NextStop(text, s->cursor, &count);
    s->revealEnd = s->revealStart + count;
    if (sceneSkip()) return 1;
    if (count == 0) return 0;
    if (s->textLayer) {
      RichText3D_setRange(s->textLayer, s->revealStart, s->revealEnd);
      RichText3D_setProgress(s->textLayer, 0.0f);
    }
    s->state = kStateRevealing;
    DebugLog(u"S_Play\n");
    if (!continueFlag) TextState_enterMessage();
    s->revealStamp = GameTimer_now();
    FrameLayer_setTimer(window, kRevealTimer);
    VarneMessage_setRevealProgress(window, 0.0f);
    App_waitTimer(window, kRevealTimer, 0);
    if (!continueFlag) {
      TextState_leaveMessage();
      return 0;
    }
    if (VarneSystem_getEffectiveFrameType() != FRAME_NORMAL || VarneMessage_isRevealDone()) return 1;
  }
}

int VarneMessage_getPlayFlag() { return module().playFlag; }

bool VarneMessage_isRevealDone() {
  VarneMessageState* s = stateOf(mainWindow());
  if (!s || !s->textLayer) return true;
  return s->cursor >= int(s->text.size());
}

void VarneMessage_setRevealProgress(FrameLayer* window, float progress) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  if (progress >= 1.0f || System_IsSkipping() || TextState_isFullTextRequested()) {
    VarneMessage_stopReveal(window);
    if (s->textLayer) RichText3D_setProgress(s->textLayer, 1.0f);
  } else if (s->textLayer) {
    RichText3D_setProgress(s->textLayer, progress);
  }
}

void VarneMessage_showFirstSegment(FrameLayer* window, float progress) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  int count = 0;
  s->revealStart = 0;
  s->cursor = MsgText_NextStop(s->text.c_str(), 0, &count);
  s->revealEnd = count;
  if (!s->textLayer) return;
  RichText3D_setRange(s->textLayer, 0, count);
  RichText3D_setProgress(s->textLayer, progress < 0 ? 0.0f : progress > 1 ? 1.0f : progress);
}

void VarneMessage_stopReveal(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  s->revealStart = s->revealEnd;
  FrameLayer_killTimer(window, kRevealTimer);
  s->state = kStateIdle;
  DebugLog(u"S_Init\n");
}

// ---- visibility and the per-frame update ----

bool VarneMessage_isVisible() {
  VarneMessageState* s = stateOf(mainWindow());
  if (!TextState_isFrameVisible()) return false;
  const char16_t* text = s ? s->text.c_str() : u"";
  if (VarneSystem_isAutoMode() && !VarneSystem_isAutoMessage() && MsgText_VoiceCount(text) > 0 &&
      SoundChannel_IsPlaying(VOICE_CHANNEL)) {
    // The window gives way to a playing voice of a character whose voice is heard.
    int at = MsgText_VoiceSpan(text, 0, nullptr, nullptr);
    if (at >= 0 && !Config_isMuted(Config_getVoiceChannel(text + at))) return false;
  }
  // In board mode the window holds no text of its own, yet it stays on screen.
  return MsgText_VisibleLength(text) > 0 || VarneSystem_getEffectiveFrameType() == FRAME_BOARD;
}

bool VarneMessage_isNameVisible() {
  VarneMessageState* s = stateOf(mainWindow());
  return s && !s->name.empty() && VarneMessage_isVisible();
}

void VarneMessage_setElementOpacity(FrameLayer* layer, const char16_t* element, float opacity) {
  if (SVGNode* node = SVGNode_fromElement(SVGLayer2_find(layer, element))) SVGNode_setAnimValue(node, opacity);
}

// Whether the current script awaits while stopped: a load stops it until every record is
// read, and frames can run inside the load (while a picture is still on a loader thread). A
// signal then is refused, so the resume that a load asks for waits until the script runs.
namespace {
bool scriptStoppedAwaiting() {
  ScenarioProcessor* current = VarneSystem_currentContext();
  return current && (current->status & PROC_AWAIT) && !(current->status & PROC_RUN);
}
}  // namespace

void VarneMessage_onFrameTimer() {
  if (module().resumeScript && !scriptStoppedAwaiting()) {
    module().resumeScript = false;
    VarneSystem_resumeContext();
  }
  float a = MessageWindow_getAlpha();
  float n = MessageWindow_getNameAlpha();
  float h = MessageWindow_getHideAmount();
  D3DXMATRIX shift;
  D3DXMatrixTranslation(&shift, 0, kHideShift * h, 0);
  if (FrameLayer* window = mainWindow()) {
    FrameLayer* frame = VarneMessage_getFrame(window);
    float o = VarneSystem_getWindowAlpha();
    SVGLayer2_setAnimValue(frame, 4, o * a);
    SVGLayer2_setAnimValue(frame, 6, n);
    SVGLayer2_setAnimValue(frame, 7, n);
    SVGLayer2_setAnimValue(frame, 5, a);
    FrameLayer_setMatrix(window, &shift);
    FrameLayer_setAlpha(window, (1.0f - h) * a);
    ModuleState& m = module();
    int skip = VarneSystem_isSkipMode() || System_IsSkipping() ? 1 : 0;
    if (skip != m.lastSkip) {
      m.lastSkip = skip;
      SVGLayer2_setValue(frame, 1022, skip);
    }
    int automatic = VarneSystem_isAutoMode() ? 1 : 0;
    if (automatic != m.lastAuto) {
      m.lastAuto = automatic;
      SVGLayer2_setValue(frame, 1051, automatic);
    }
  }
  if (FrameLayer* second = Cutin2_getMessage2()) {
    FrameLayer_setMatrix(second, &shift);
    FrameLayer_setAlpha(second, (1.0f - h) * a);
    Cutin2_scaleBase(second);
  }
}

// ---- buttons and hints ----

int32_t VarneMessage_onButton(FrameLayer* parent, int32_t id, int32_t code, intptr_t data) {
  bool acts = false;
  for (int acting : kActingIds) acts = acts || acting == id;
  if (!acts) return 0;
  FrameLayer* frame = VarneMessage_getFrame(parent);
  const char16_t* hint = hintOf(id);
  FrameLayer* hintLayer = hint ? elementLayer(frame, hint) : nullptr;
  switch (code) {
    case 0: FrameLayer_SendMessage(System_GetScreen(SCREEN_GAME), id, 0, data); break;
    case 5:
      VarneSystem_playUiSE(5);
      if (hintLayer) LayerAnim_fadeIn(hintLayer, kHintSeconds);
      break;
    case 6:
      if (hintLayer) LayerAnim_fadeOut(hintLayer, kHintSeconds);
      break;
    default: VarneSystem_playUiSE(code); break;
  }
  return 0;
}

void VarneMessage_hideHints(FrameLayer* window) {
  FrameLayer* frame = VarneMessage_getFrame(window);
  for (int id : kHintedIds)
    if (FrameLayer* hint = elementLayer(frame, hintOf(id))) LayerAnim_fadeOut(hint, 0.0f);
}

// ---- the face tags ----

void VarneMessage_clearFaceFlag() { module().faceShown = 0; }
bool VarneMessage_isFaceShown() { return module().faceShown != 0; }

// The face picture of the speaker in the front container, placed by the frame's "face" box.
// Only the first steps can run yet: the characters' dresses, expressions and pictures are not
// built, so a known character reports that its picture cannot be found.
void ScenarioTag_face(const XmlNode* node) {
  const char16_t* src = XmlNode_getAttr(node, u"src");
  char16_t name[TAG_WORD_UNITS], expression[TAG_WORD_UNITS], dress[TAG_WORD_UNITS];
  if (!TagParser_splitWordsW(src, name, expression, dress)) return;
  int chara = Chara_find(name);
  if (chara < 0) {
    DebugLog(u"face error: %s\r\n", src);
    return;
  }
  // Blank words take the character's current dress and expression; a face is the expression's
  // "_f" picture.
  std::u16string w3 = dress[0] ? std::u16string(dress) : Chara_getDress(chara);
  std::u16string w2 = expression[0] ? std::u16string(expression) : Chara_getExpression(chara);
  if (!w2.empty()) w2 += u"_f";
  std::u16string picture;
  int width = 0, height = 0;
  // A picture without a width could not be scaled into the box: it is not shown either.
  if (!Chara_resolvePicture(0, name, w3.c_str(), w2.c_str(), &picture) ||
      !Image_getSizeByName(picture.c_str(), &width, &height) || width <= 0) {
    DebugLog(u"face image error: %s\r\n", src);
    return;
  }
  VarneSystem_applyMessageFrame();  // the face box of the current frame
  VarneMessageState* s = stateOf(Cutin2_getMessage());
  float box[4] = {};
  if (s) std::memcpy(box, s->faceRect, sizeof box);
  float x = box[0] * 0.533333f, y = box[1] * 0.533333f;
  float scale = (box[2] * 0.533333f - x) / static_cast<float>(width);
  ScenarioTag_issue(
      Fmt_String(u"<layer parent='front' id='face' position='%d %d' scale='%f'>", int(x), int(y), double(scale)).c_str());
  ScenarioTag_issue(
      Fmt_String(u"<layer parent='front' id='face' char-src='%s %s %s' time='0.3'>", name, w2.c_str(), w3.c_str()).c_str());
  module().faceShown = 1;
}

void ScenarioTag_faceclear(const XmlNode*) {
  ScenarioTag_issue(u"<layerclear parent='front' id='face' time='0.3'>");
  module().faceShown = 0;
}

// ---- setters ----

void VarneMessage_setFrameName(FrameLayer* window, const char16_t* name) {
  if (VarneMessageState* s = stateOf(window)) copyUnits(s->frameName, kFrameNameUnits, name);
}
void VarneMessage_setTextRect(FrameLayer* window, const RECT* rect) {
  if (VarneMessageState* s = stateOf(window); s && rect) s->textRect = *rect;
}
void VarneMessage_setFontFace(FrameLayer* window, const char16_t* face) {
  if (VarneMessageState* s = stateOf(window)) copyUnits(s->fontFace, kFaceUnits, face);
}
void VarneMessage_setFontSize(FrameLayer* window, int size) {
  if (VarneMessageState* s = stateOf(window)) s->fontSize = size;
}
void VarneMessage_setFlags(FrameLayer* window, int flags) {
  if (VarneMessageState* s = stateOf(window)) s->drawFlags = flags;
}
void VarneMessage_setColor(FrameLayer* window, uint32_t colour) {
  if (VarneMessageState* s = stateOf(window)) s->colour = colour;
}
void VarneMessage_setAlign(FrameLayer* window, int align) {
  if (VarneMessageState* s = stateOf(window)) s->align = align;
}
void VarneMessage_setText(FrameLayer* window, const char16_t* text) {
  VarneMessageState* s = stateOf(window);
  if (!s) return;
  s->text = AdvText_expand(text);
  s->hasVoice = MsgText_VoiceCount(s->text.c_str()) > 0 ? 1 : 0;
}
void VarneMessage_setName(FrameLayer* window, const char16_t* name) {
  if (VarneMessageState* s = stateOf(window)) s->name = AdvText_expand(name);
}
const char16_t* VarneMessage_getText(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  return s ? s->text.c_str() : u"";
}
const char16_t* VarneMessage_getName(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  return s ? s->name.c_str() : u"";
}
int VarneMessage_getRevealEnd(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  return s ? s->revealEnd : 0;
}
int VarneMessage_getState(FrameLayer* window) {
  VarneMessageState* s = stateOf(window);
  return s ? s->state : 0;
}

// ---- the saved record ----

namespace {

bool writeUnits(BinSink* sink, const char16_t* units, int count) {
  std::vector<uint8_t> bytes(size_t(count) * 2);
  for (int k = 0; k < count; k++) {
    bytes[size_t(k) * 2] = uint8_t(units[k] & 0xFF);
    bytes[size_t(k) * 2 + 1] = uint8_t(units[k] >> 8);
  }
  return sink->Write(bytes.data(), bytes.size());
}

bool readUnits(BinSource* source, char16_t* units, int count) {
  std::string bytes;
  if (!Bin_ReadBytes(source, size_t(count) * 2, &bytes)) return false;
  for (int k = 0; k < count; k++)
    units[k] = char16_t(uint8_t(bytes[size_t(k) * 2]) | (uint8_t(bytes[size_t(k) * 2 + 1]) << 8));
  units[count - 1] = 0;  // a record's field is always terminated here
  return true;
}

bool writeText(BinSink* sink, const std::u16string& text) {
  uint32_t bytes = text.empty() ? 0 : uint32_t(text.size() + 1) * 2;
  if (!Bin_WriteU32(sink, bytes)) return false;
  return bytes == 0 || writeUnits(sink, text.c_str(), int(text.size() + 1));
}

// A byte length, then that many bytes of message text: even, within the bytes left, and
// holding a whole message string.
bool readText(BinSource* source, std::u16string* out) {
  uint32_t bytes = 0;
  if (!Bin_ReadU32(source, &bytes)) return false;
  out->clear();
  if (bytes == 0) return true;
  int64_t left = source->Remaining();
  if ((bytes & 1) || (left >= 0 && int64_t(bytes) > left) || bytes > (1u << 26)) return false;
  std::vector<char16_t> units(bytes / 2 + 1, 0);
  if (!readUnits(source, units.data(), int(bytes / 2))) return false;
  if (!MsgText_Validate(units.data(), bytes / 2)) return false;
  *out = AdvText_own(units.data());
  return true;
}

bool writeI32s(BinSink* sink, std::initializer_list<int32_t> values) {
  for (int32_t v : values)
    if (!Bin_WriteU32(sink, uint32_t(v))) return false;
  return true;
}

bool readI32(BinSource* source, int32_t* out) {
  uint32_t v = 0;
  if (!Bin_ReadU32(source, &v)) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace

int VarneMessage_save(StreamIO* stream) {
  VarneMessageState empty;
  VarneMessageState* s = stateOf(mainWindow());
  if (!s) s = &empty;
  StreamBinSink sink(stream);
  bool ok = writeUnits(&sink, s->frameName, kFrameNameUnits) &&
            writeI32s(&sink, {s->textRect.left, s->textRect.top, s->textRect.right, s->textRect.bottom, s->fontSize,
                              s->drawFlags}) &&
            writeUnits(&sink, s->fontFace, kFaceUnits) && writeI32s(&sink, {int32_t(s->colour), s->align}) &&
            writeText(&sink, s->name) && writeText(&sink, s->text) &&
            writeI32s(&sink, {s->cursor, s->revealStart, s->revealEnd, s->hasVoice, s->state, module().faceShown});
  if (ok) BBS_save(stream);
  return ok ? 1 : 0;
}

int VarneMessage_load(StreamIO* stream) {
  StreamBinSource source(stream);
  VarneMessageState r;
  int32_t rect[4] = {}, colour = 0, faceShown = 0;
  bool ok = readUnits(&source, r.frameName, kFrameNameUnits);
  for (int32_t& v : rect) ok = ok && readI32(&source, &v);
  ok = ok && readI32(&source, &r.fontSize) && readI32(&source, &r.drawFlags) &&
       readUnits(&source, r.fontFace, kFaceUnits) && readI32(&source, &colour) && readI32(&source, &r.align) &&
       readText(&source, &r.name) && readText(&source, &r.text) && readI32(&source, &r.cursor) &&
       readI32(&source, &r.revealStart) && readI32(&source, &r.revealEnd) && readI32(&source, &r.hasVoice) &&
       readI32(&source, &r.state) && readI32(&source, &faceShown);
  BBSRecord board;
  ok = ok && BBS_readRecord(stream, &board);
  int length = int(r.text.size());
  int visible = MsgText_VisibleLength(r.text.c_str());
  if (ok && (r.cursor < 0 || r.cursor > length + 1 || r.revealEnd < 0 || r.revealEnd > visible || r.revealStart < 0 ||
             r.revealStart > r.revealEnd))
    ok = false;
  if (!ok) {
    DebugLog(u"! VarneMessage_load: damaged record\n");
    return 0;
  }
  module().faceShown = faceShown;
  FrameLayer* window = mainWindow();
  VarneMessageState* s = stateOf(window);
  if (!s) return 1;
  std::memcpy(s->frameName, r.frameName, sizeof r.frameName);
  s->textRect = RECT{rect[0], rect[1], rect[2], rect[3]};
  s->fontSize = r.fontSize;
  s->drawFlags = r.drawFlags;
  std::memcpy(s->fontFace, r.fontFace, sizeof r.fontFace);
  s->colour = uint32_t(colour);
  s->align = r.align;
  s->name = std::move(r.name);
  s->text = std::move(r.text);
  s->cursor = r.cursor;
  // Whatever was being revealed when the game was saved comes back shown.
  s->revealStart = r.revealEnd;
  s->revealEnd = r.revealEnd;
  s->hasVoice = r.hasVoice;
  s->state = kStateIdle;
  VarneSystem_markFrameDirty();
  VarneSystem_applyMessageFrame();
  MessageWindow_updateShown();
  VarneMessage_applyTextStyle(window);
  showToRevealEnd(s);
  BBS_applyRecord(board);
  // A game saved during a reveal was saved with its script waiting on that reveal, which lets
  // it go on when the segment ends. The segment is shown whole now and no reveal runs to end
  // it, so the script is let go on the next frame, as the reveal's end would have (not here:
  // the load keeps the script from running until every record is read).
  module().resumeScript = r.state == kStateRevealing;
  return 1;
}

void VarneMessage_resetForTests() { module() = ModuleState{}; }
