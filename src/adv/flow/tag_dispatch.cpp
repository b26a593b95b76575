// The tag dispatcher and the scenario tag handlers that stand here; the background transition
// and the clear tag's sequence.
//
// Sections: small readers; the transition and the clear tag; the handlers in table order; the
// dispatch table.
#include <deque>
#include <mutex>
#include <string>

#include "adv/flow/adv_command.h"
#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/stage/layer_tags.h"
#include "adv/stage/media_path.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_system_layer.h"
#include "adv/message/word_balloon.h"
#include "base/debug_opt.h"
#include "base/hooks.h"
#include "base/wstr.h"
#include "effects/effects.h"
#include "format/translation.h"
#include "format/xml.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font_list.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_tag.h"
#include "mixer/system_sound.h"
#include "shell/screens_services.h"
#include "svg/color_value.h"
#include "svg/image_name.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

// ---- small readers ----

const char16_t* attr(const XmlNode* node, const char16_t* name) { return XmlNode_getAttr(node, name); }
// Attribute values and tag names are compared through this without regard to case, so "TD" and
// "td" choose the same branch.
bool is(const char16_t* value, const char16_t* word) { return U16_ICmp(value, word) == 0; }
bool blank(const char16_t* value) { return WStr_IsBlank(value); }

// A whole number as the C library's reader takes it: blanks, a sign, digits; 0 without digits.
int toInt(const char16_t* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  long long value = 0;
  // Once the value has reached 0x80000000 further digits are read but not added, so a long run of
  // digits cannot overflow the 64-bit value.
  for (; *text >= u'0' && *text <= u'9'; ++text)
    if (value < 0x80000000LL) value = value * 10 + (*text - u'0');
  // Out-of-range numbers are held at the ends of int: "3000000000" gives 2147483647 and
  // "-3000000000" gives -2147483648.
  if (value > 0x7FFFFFFFLL) value = negative ? 0x80000000LL : 0x7FFFFFFFLL;
  return static_cast<int>(negative ? -value : value);
}

// Up to two blank-separated numbers ("%f %f"); how many were read.
int readPair(const char16_t* text, float* x, float* y) {
  // Reads one number and moves p behind it, so the next call goes on from there. On failure the
  // output is left as it was.
  auto number = [](const char16_t*& p, float* out) {
    while (*p == u' ' || *p == u'\t') ++p;
    const char16_t* start = p;
    if (*p == u'-' || *p == u'+') ++p;
    // A sign or a point alone is not a number; at least one digit must be seen.
    bool digits = false;
    for (; (*p >= u'0' && *p <= u'9') || *p == u'.'; ++p)
      if (*p != u'.') digits = true;
    if (!digits) return false;
    *out = WStr_ToFloat(*start == u'+' ? start + 1 : start);
    return true;
  };
  // "12 -8" gives 2 and sets both. "12" gives 1 and leaves y untouched, which ScenarioTag_wbchar
  // uses to keep its stored offset.
  const char16_t* p = text;
  if (!number(p, x)) return 0;
  return number(p, y) ? 2 : 1;
}

void logicalSize(int* width, int* height) { Screen_getLogicalSize(width, height); }

// Whether the background transition may run: effects are not completed at once.
bool transitionsAllowed() { return !VarneSystem_isEffectSkip() && !VarneSystem_shouldSkipEffect(); }

// The cut-in's start offset from the centre by "dir".
void cutinOffset(const char16_t* dir, int* dx, int* dy) {
  *dx = is(dir, u"r") ? 100 : is(dir, u"l") ? -100 : 0;
  *dy = is(dir, u"b") ? 100 : is(dir, u"t") ? -100 : 0;
}

// Returns a reference to the static pointer, so an assignment to urlOpener() exchanges the opener
// used by the openurl tag.
bool (*&urlOpener())(std::u16string_view) {
  static bool (*open)(std::u16string_view) = Shell_OpenUrl;
  return open;
}

// The most recent dispatched tags, kept for whoever reads the routes. The lock covers both the
// list and the serial, so that the two agree.
struct Routes {
  std::mutex lock;
  std::deque<TagRoute> kept;
  // Raised before use, so the first route gets 1, and asking for the routes after 0 gives all that
  // are kept.
  uint64_t lastSerial = 0;
};

Routes& routes() {
  static Routes r;
  return r;
}

}  // namespace

// ---- the transition and the clear tag ----

int ScenarioTag_transition(const XmlNode* node) {
  // Missing attributes are compared and dereferenced without a null check here and in other
  // handlers, so the attribute reader must give an empty string for them and not null.
  const char16_t* wipe = attr(node, u"wipe");
  const char16_t* time = attr(node, u"time");
  // Character layers are waited for before the effect starts, so the transition does not begin in
  // the middle of their movement.
  tag(u"<layerwait parent='chara'>");
  std::u16string effect;
  if (is(wipe, u"shade"))
    effect = Fmt_String(u"<effect class='shade' time='%s'>", time);
  else if (is(wipe, u"break"))
    effect = Fmt_String(u"<effect class='break' time='%s'>", time);
  else if (*wipe)
    effect = Fmt_String(u"<effect class='wipe' wipe='%s' time='%s'>", wipe, time);
  else
    effect = Fmt_String(u"<effect class='%s' mask='%s' time='%s'>", u"overlap", attr(node, u"mask"), time);
  // The callers keep this result and wait for the transition if it is not zero.
  return Effect_start(effect.c_str());
}

void ScenarioTag_waitTransition() { Effect_wait(); }

void ScenarioTag_clear(const XmlNode*) {
  Chara_clearAll();
  tag(u"<soundstop>");
  tag(u"<layerclear parent='back'>");
  tag(u"<layerclear parent='chara'>");
  tag(u"<layerclear>");
  tag(u"<layerclear parent='cutin'>");
  tag(u"<layerclear parent='front'>");
  VarneMessage_clearText();
  WordBalloon_removeTemporary();
  tag(u"<msgframe src='normal' visibility='hidden'>");
  Select_clear();
  VarneSystem_setQuake(u"stop");
}

bool ScenarioTag_pictureSize(const char16_t* path, int* width, int* height) {
  *width = *height = 0;
  // A size with a zero side counts as a failure even when the lookup succeeded, so a true result
  // means that both sides are positive.
  return Image_getSizeByName(path, width, height) && *width > 0 && *height > 0;
}

void ScenarioTag_setUrlOpenerForTests(bool (*open)(std::u16string_view url)) {
  urlOpener() = open ? open : Shell_OpenUrl;
}

// The serial is not set back, so a serial taken before the reset still marks the right place for
// ScenarioTag_routesAfter.
void ScenarioTag_resetForTests() {
  urlOpener() = Shell_OpenUrl;
  std::lock_guard<std::mutex> guard(routes().lock);
  routes().kept.clear();
}

// ---- handlers, in table order ----

void ScenarioTag_wait(const XmlNode* node) {
  float seconds = Tag_getFloat(node, u"time", 0);
  // Seconds become milliseconds: 1.5 gives 1500. Negative times are turned into 0 first, since
  // converting a negative float to an unsigned number is undefined.
  GameTimer_waitMs(seconds > 0 ? static_cast<uint32_t>(seconds * 1000) : 0);
}

void ScenarioTag_cg(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  VarneSystem_markCGEffect();
  // The transition starts before the picture is exchanged and is waited for at the end, so all the
  // changes between fall inside it.
  int started = VarneSystem_isEffectSkip() ? 0 : ScenarioTag_transition(node);
  VarneSystem_clearCharaLayers();
  VarneSystem_setCurrentCG(src);
  // Puts the camera back to a fixed view, so a zoom or turn from the scene before does not carry
  // over to the new picture.
  tag(u"<layercamera zoom='1' rotate='0' position='400 300 -300'>");
  // The tall picture of cg_h lives in a layer of its own and would otherwise stay beside the new
  // background.
  tag(u"<layerclear parent='back' id='bgh'>");
  tag(u"<layer parent='back' id='bg' src='%s' opacity='1' time='0'>", src);
  if (Tag_getBool(node, u"msg-hide", 1)) MessageWindow_hide();
  if (started) ScenarioTag_waitTransition();
}

// A picture taller than the screen, scrolled top to bottom ("td") or bottom to top ("bu") in
// three seconds; "time" only sets the transition. Another type places the picture at its own
// size and does not move it.
void ScenarioTag_cgH(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  const char16_t* type = attr(node, u"type");
  tag(u"<layerwait parent='chara'>");
  VarneSystem_markCGEffect();
  // A time of 0 or less shows the picture without a transition; a missing time counts as 1 and
  // allows it.
  int started = transitionsAllowed() && Tag_getFloat(node, u"time", 1) > 0 ? ScenarioTag_transition(node) : 0;
  std::u16string path;
  MediaPath_resolveCG(VarneSystem_getCurrentCGFolder().c_str(), src, &path);
  int w = 0, h = 0, screenW = 0, screenH = 0;
  ScenarioTag_pictureSize(path.c_str(), &w, &h);
  logicalSize(&screenW, &screenH);
  int startX = w, startY = h, endX = w, endY = h;
  if (is(type, u"td")) {
    startX = startY = endX = 0;
    // A picture 1600 high on a screen 600 high moves from 0 to -1000, which brings its lower edge
    // to the bottom of the screen. The "bu" case runs the same way back.
    endY = screenH - h;
  } else if (is(type, u"bu")) {
    startX = endX = endY = 0;
    startY = screenH - h;
  }
  VarneSystem_setCurrentCG(src);
  VarneSystem_clearCharaLayers();
  tag(u"<layer parent='back' id='bgh' src='%s' position='%d %d'>", src, startX, startY);
  if (started) ScenarioTag_waitTransition();
  // Names the same layer without a source, so the picture placed above is moved and not loaded
  // again.
  tag(u"<layer parent='back' id='bgh' position='%d %d' time='3s'>", endX, endY);
  // Holds the script until the scroll has ended.
  tag(u"<layerwait parent='back' id='bgh'>");
}

void ScenarioTag_cutin(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  const char16_t* time = attr(node, u"time");
  int screenW = 0, screenH = 0;
  logicalSize(&screenW, &screenH);
  std::u16string path;
  MediaPath_resolveCG(u"", src, &path);
  int w = 0, h = 0;
  // When the size cannot be read, the picture is taken to be as large as the screen, so the centre
  // below is still usable.
  if (!ScenarioTag_pictureSize(path.c_str(), &w, &h)) w = screenW, h = screenH;
  int dx = 0, dy = 0;
  cutinOffset(attr(node, u"dir"), &dx, &dy);
  // First placed off centre, then moved to the centre by the next tag. On an 800 by 600 screen a
  // 400 by 200 picture with dir "r" has its centre at 200 100, starts at 500 300 and slides to 400
  // 300.
  tag(u"<layer id='cutin' center='%d %d' position='%d %d'>", w / 2, h / 2, screenW / 2 + dx, screenH / 2 + dy);
  tag(u"<layer id='cutin' src='%s' position='%d %d' time='%s'>", src, screenW / 2, screenH / 2, time);
  tag(u"<wait time='%s'>", time);
}

void ScenarioTag_cutinclear(const XmlNode* node) {
  const char16_t* time = attr(node, u"time");
  int screenW = 0, screenH = 0;
  logicalSize(&screenW, &screenH);
  int dx = 0, dy = 0;
  cutinOffset(attr(node, u"dir"), &dx, &dy);
  // Here "dir" names the side the picture leaves to, so a cut-in that came from the right goes
  // back there with the same "r".
  tag(u"<layerclear id='cutin' position='%d %d' time='%s'>", screenW / 2 + dx, screenH / 2 + dy, time);
  tag(u"<wait time='%s'>", time);
}

void ScenarioTag_ef(const XmlNode* node) {
  // Skipping leaves the effect out altogether, not just its waiting time.
  if (System_IsSkipping()) return;
  std::u16string effect = Fmt_String(u"<effect class='ef' src='%s'>", attr(node, u"src"));
  SceneEffect_start(effect.c_str());
  SceneEffect_finish();
}

void ScenarioTag_msgframe(const XmlNode* node) {
  const char16_t* type = attr(node, u"type");
  // Each attribute is handled on its own, and one that is blank or unknown changes nothing. The
  // type comes first because the "src" part below asks for the effective type, which this may just
  // have changed.
  if (!blank(type)) {
    if (is(type, u"wb") || is(type, u"wordballoon"))
      VarneSystem_setFrameType(FRAME_BALLOON);
    else if (is(type, u"normal"))
      VarneSystem_setFrameType(FRAME_NORMAL);
    else if (is(type, u"auto"))
      VarneSystem_setFrameType(FRAME_AUTO);
    else if (is(type, u"bbs"))
      VarneSystem_setFrameType(FRAME_BOARD);
  }
  const char16_t* dir = attr(node, u"dir");
  if (is(dir, u"h") || is(dir, u"horizontal"))
    VarneSystem_setVerticalText(0);
  else if (is(dir, u"v") || is(dir, u"vertical"))
    VarneSystem_setVerticalText(1);
  const char16_t* src = attr(node, u"src");
  if (!blank(src)) {
    // What the current frame shows is cleared before the new frame is set, so the old face or the
    // old posts do not appear in it.
    int frame = VarneSystem_getEffectiveFrameType();
    if (frame == FRAME_NORMAL) {
      ScenarioTag_faceclear(node);
      MessageWindow_hide();
    } else if (frame == FRAME_BOARD) {
      BBS_reset();
    }
    VarneSystem_setMessageFrame(src);
  }
  // Handled after the source, which may have hidden the window: a tag with both "src" and
  // visibility "visible" ends with the frame shown.
  const char16_t* visibility = attr(node, u"visibility");
  if (is(visibility, u"true") || is(visibility, u"visible")) {
    TextState_setFrameVisible(true);
    MessageWindow_updateShown();
  } else if (is(visibility, u"false") || is(visibility, u"hidden")) {
    TextState_setFrameVisible(false);
    MessageWindow_updateShown();
  }
  // The font is chosen by number. For the two sizes below, "normal" is passed on as 0.
  if (const char16_t* font = attr(node, u"font"); !blank(font)) SystemFont_use(toInt(font));
  if (const char16_t* size = attr(node, u"fontsize"); !blank(size))
    TextState_setFontSize(is(size, u"normal") ? 0 : toInt(size));
  if (const char16_t* size = attr(node, u"wb-fontsize"); !blank(size))
    TextState_setWbFontSize(is(size, u"normal") ? 0 : toInt(size));
  const char16_t* ruby = attr(node, u"ruby");
  // Changes the ruby bit alone and keeps the other drawing flags.
  if (is(ruby, u"true"))
    TextState_setFlags(TextState_getDrawFlags() | TEXT_FLAG_RUBY);
  else if (is(ruby, u"false"))
    TextState_setFlags(TextState_getDrawFlags() & ~TEXT_FLAG_RUBY);
  if (const char16_t* opacity = attr(node, u"opacity"); !blank(opacity))
    VarneSystem_setWindowAlphaOverride(is(opacity, u"user") ? -1.0f : WStr_ToFloat(opacity));
}

void ScenarioTag_char(const XmlNode* node) { Chara_dispatchTag(node); }

void ScenarioTag_movie(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  // Marked before the movie plays, so one that is cancelled counts as seen too.
  Hook_call(ScreensServices_get(), &ScreensServices::CGMode_markSeen, src);
  tag(u"<msgframe visibility='hidden'>");
  // The source is itself a whole param tag. Its attributes stand in single quotes, so the outer
  // ones need double quotes.
  tag(u"<layer id=\"bg\" parent=\"back\" src=\"<param src-type='movie' src='%s' width='1024' height='600' loop='%s'>\">",
      src, attr(node, u"loop"));
  tag(u"<layerclear parent='chara'>");
  tag(u"<layerclear>");
  tag(u"<layerwait id='bg' parent='back' type='movie' cancel='%s'>", attr(node, u"cancel"));
  // The movie's layer goes with its end (or its skip): its last frame does not stay behind the
  // scene that follows.
  tag(u"<layerclear parent='back' id='bg'>");
  tag(u"<msgframe visibility='visible'>");
}

void ScenarioTag_se(const XmlNode* node) {
  // Running effects are stopped with no fade before the new one starts, so two se tags in a row do
  // not overlap.
  SoundChannel_StopSe(0);
  SoundMixer_FadeOutKind(1, 0);
  SoundTag_Se(node);
}

void ScenarioTag_sestop(const XmlNode* node) {
  float seconds = Tag_getFloat(node, u"time", 0);
  // A time of 0.5 gives a fade of 500; a missing or negative time stops at once.
  int milliseconds = seconds > 0 ? static_cast<int>(seconds * 1000) : 0;
  SoundChannel_StopSe(milliseconds);
  // Sounds that were started as layers are cleared as well, since stopping the channel and the
  // mixer does not go through the layer container.
  LayerContainer_clearKind(Cutin2_getContainer(Cutin2_get(), u""), LAYER_SOURCE_SOUND, node);
  SoundMixer_FadeOutKind(1, milliseconds);
}

void ScenarioTag_shake(const XmlNode* node) { VarneSystem_setQuake(attr(node, u"src")); }

// Asks first; on yes opens the address, which the opener allows only for http and https (a story
// cannot start a program through it).
void ScenarioTag_openurl(const XmlNode* node) {
  const char16_t* text = Translation_get(attr(node, u"message"));
  FrameLayer* parent = System_GetScreen(System_getCurrentScreenId());
  // If no message box service is set the answer is 2, which is not the yes tested below, so
  // nothing is opened without a question.
  int answer = Hook_callOr(ScreensServices_get(), 2, &ScreensServices::MessageBox_show, parent, u"mb_yesno", text);
  if (answer == 6) urlOpener()(attr(node, u"href"));
}

void ScenarioTag_screen(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  VarneSystem_markCGEffect();
  int started = transitionsAllowed() && Tag_getFloat(node, u"time", 1) > 0 ? ScenarioTag_transition(node) : 0;
  // A name other than adv or map is passed on as -1.
  int id = is(src, u"adv") ? SCREEN_GAME : is(src, u"map") ? SCREEN_MAP : -1;
  System_ChangeScreen(id);
  if (started) ScenarioTag_waitTransition();
  // On the game screen the script goes on. On another screen it stays waiting until something
  // resumes it, as the event tag does.
  if (id == SCREEN_GAME)
    VarneSystem_resumeContext();
  else
    System_Await();
}

void ScenarioTag_imgblk(const XmlNode* node) {
  // The opening and the closing tag share this handler; the leading slash tells them apart.
  if (XmlNode_name(node)[0] == u'/') {
    VarneSystem_endImageBlock();
    return;
  }
  // A clone is kept, so the block does not depend on how long the caller's node lives.
  VarneSystem_keepImageBlockTag(XmlNode_clone(node));
  VarneSystem_beginImageBlock();
}

void ScenarioTag_voice(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  if (blank(src)) return;
  // System voices are played without touching the log, so they do not replace the voice noted for
  // the current message.
  if (is(attr(node, u"type"), u"system")) {
    SystemSound_PlayByName(src);
    return;
  }
  const char16_t* volume = attr(node, u"volume");
  // The log must know the voice: VarneSystem_advanceMessage asks it for the current one when the
  // user has voices cut at a click.
  MessageLog_setCurrentVoice(src);
  VarneSystem_playVoice(src, blank(volume) ? 1.0f : WStr_ToFloat(volume));
}

void ScenarioTag_voicewait(const XmlNode*) { VarneSystem_beginVoiceWait(); }

void ScenarioTag_save(const XmlNode* node) {
  const char16_t* enable = attr(node, u"enable");
  // Without a value the setting stays; a value other than "true" forbids auto saves.
  if (blank(enable)) return;
  VarneSystem_setAutoSaveAllowed(is(enable, u"true") ? 1 : 0);
}

void ScenarioTag_autosave(const XmlNode*) {
  // The tag merely asks for a save, and the user's own setting decides whether the request is
  // made.
  if (Config_isAutoSave()) Select_requestAutoSave();
}

void ScenarioTag_message(const XmlNode* node) {
  const char16_t* color = attr(node, u"color");
  if (!*color) return;
  // Hands the colour over to the user's choice and keeps the script's last one. A real colour
  // below switches that choice off again.
  if (is(color, u"user")) {
    TextState_setUserColor(1);
    return;
  }
  uint32_t argb = 0;
  Color_parse(color, &argb);
  TextState_setTextColor(argb);
  TextState_setUserColor(0);
}

// The words are owned strings: a word may be 63 units long, and the selection joins two.
void ScenarioTag_wbchar(const XmlNode* node) {
  char16_t words[3][TAG_WORD_UNITS];
  TagParser_splitWordsW(attr(node, u"src"), words[0], words[1], words[2]);
  std::u16string name = words[0], second = words[1], third = words[2];
  int chara = Chara_find(name.c_str());
  // For a character that is not found nothing is changed, neither the balloon's speaker nor the
  // list.
  if (chara < 0) return;
  Chara_setWordBalloonChara(name.c_str());
  float offset[3];
  // The stored offset is the starting value and "position" overwrites what it holds: "20" changes
  // x and keeps y, and a missing position keeps both.
  Chara_getBalloonOffset(chara, offset);
  readPair(attr(node, u"position"), &offset[0], &offset[1]);
  std::u16string selection = second;
  // The words "smile" and "left" become "smile left"; without a third word no blank is added.
  if (!third.empty()) selection += u" " + third;
  WordBalloonList_add(chara, selection.c_str(), offset[0], offset[1]);
  // Written back, so the next balloon of this character without a position appears at the same
  // offset.
  Chara_setBalloonOffset(chara, offset);
}

void ScenarioTag_wbclear(const XmlNode*) { WordBalloonList_clear(); }

void ScenarioTag_wbblk(const XmlNode* node) {
  if (XmlNode_name(node)[0] != u'/') {
    VarneSystem_beginBalloonBlock();
    return;
  }
  // The balloons finish first, then the block ends, and then comes the click wait that the page
  // ends inside the block left out.
  WordBalloonList_waitIdle();
  VarneSystem_endBalloonBlock();
  VarneSystem_waitClick();
}

void ScenarioTag_systemvoice(const XmlNode* node) { SystemSound_PlayByName(attr(node, u"src")); }
void ScenarioTag_systembgm(const XmlNode* node) { SystemSound_PlaySystemBgm(attr(node, u"src")); }

void ScenarioTag_systemse(const XmlNode* node) {
  // The place in this list is the number of the sound: "ok" is 0, "page" 7 and "title" 10. A new
  // name therefore belongs at the end; an unknown one plays nothing.
  static constexpr const char16_t* kNames[] = {u"ok",    u"cancel", u"focus", u"mouseover", u"setfocus", u"error",
                                               u"check", u"page",   u"start", u"logo",      u"title"};
  const char16_t* src = attr(node, u"src");
  for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i)
    if (is(src, kNames[i])) {
      VarneSystem_PlaySystemSE(i);
      return;
    }
}

void ScenarioTag_automode(const XmlNode* node) {
  VarneSystem_setForceAutoMessage(is(attr(node, u"showmsg"), u"true") ? 1 : 0);
}

void ScenarioTag_textmode(const XmlNode* node) {
  // The index is the mode: "normal" is 0 and "sync" 1, the values the message flow tests at a page
  // end and at a click. The order must not change.
  static constexpr const char16_t* kModes[] = {u"normal", u"sync", u"slow", u"auto"};
  const char16_t* type = attr(node, u"type");
  for (int mode = 0; mode < 4; ++mode)
    if (is(type, kModes[mode])) {
      VarneSystem_setTextMode(mode);
      return;
    }
}

void ScenarioTag_novel(const XmlNode* node) {
  int flags = TextState_getDrawFlags();
  // The flag stands for the opposite of the tag: novel mode on clears it, and a missing or
  // different value sets it.
  if (is(attr(node, u"enable"), u"true"))
    flags &= ~TEXT_FLAG_ADV_WINDOW;
  else
    flags |= TEXT_FLAG_ADV_WINDOW;
  TextState_setFlags(flags);
}

void ScenarioTag_chapter(const XmlNode* node) {
  VarneSystem_setChapter(attr(node, u"name"));
  // A scene skip ends at a chapter, so it does not run on into the next one.
  SceneSkip_stopSceneSkip();
}

void ScenarioTag_cgfilter(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  if (!*src) return;
  // "none" is stored as an empty filter, while an empty attribute has already returned and left
  // the old filter in place. The refresh then brings the layers on screen in line.
  VarneSystem_setCGFilter(is(src, u"none") ? u"" : src);
  Cutin2_refreshCgLayers();
}

void ScenarioTag_charfilter(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  if (!*src) return;
  VarneSystem_setCharFilter(is(src, u"none") ? u"" : src);
  Cutin2_refreshCharaLayers();
}

void ScenarioTag_scene(const XmlNode* node) {
  Hook_call(ScreensServices_get(), &ScreensServices::SceneData_addEntry, attr(node, u"caption"));
}

void ScenarioTag_label(const XmlNode* node) {
  const char16_t* id = attr(node, u"id");
  if (blank(id)) return;
  // Labels are marked in the context that is running, so without one there is nothing to mark.
  if (ScenarioProcessor* context = VarneSystem_currentContext()) ScenarioProcessor_MarkLabelRead(context, id);
}

void ScenarioTag_await(const XmlNode*) { System_Await(); }

void ScenarioTag_textspeed(const XmlNode* node) {
  if (XmlNode_name(node)[0] == u'/') {
    // The closing tag takes back the speed but not the overlap.
    TextState_setCharMs(0, 0);
    return;
  }
  const char16_t* time = attr(node, u"time");
  bool normal = is(time, u"normal");
  // The overlap can be given without a time; a "normal" time switches it off, whatever number it
  // holds.
  if (const char16_t* overlap = attr(node, u"overlap"); !blank(overlap)) {
    if (normal)
      TextState_setOverlap(0, 0);
    else
      TextState_setOverlap(1, toInt(overlap));
  }
  if (blank(time)) return;
  if (normal) {
    TextState_setCharMs(0, 0);
    return;
  }
  float seconds = Tag_getFloat(node, u"time", 0);
  // The leading 1 says that the script sets the speed: "0.5" gives 500 for a character. A time of
  // "0" is a speed of its own and not the same as "normal", which passes 0 there.
  TextState_setCharMs(1, seconds > 0 ? static_cast<int>(seconds * 1000) : 0);
}

void ScenarioTag_varnesystem(const XmlNode* node) {
  // Each attribute is one option, its name and value passed on as they stand, so a single tag can
  // set several.
  for (int i = 0; i < XmlNode_attrCount(node); ++i) DebugOpt_set(XmlNode_attrName(node, i), XmlNode_attrValue(node, i));
}

void ScenarioTag_bgv(const XmlNode* node) { Bgv_Set(attr(node, u"src")); }

void ScenarioTag_event(const XmlNode*) {
  // Resumes a script that is already waiting. An event that comes earlier is not remembered.
  if (VarneSystem_isAwaiting()) VarneSystem_resumeContext();
}

// ---- the dispatch table ----

namespace {

void layerTag(const XmlNode* node) {
  // Without the root layer the tag is dropped.
  if (FrameLayer* root = Cutin2_get()) Cutin2_dispatchLayerTag(root, node);
}

// One handler with the names that lead to it. Up to five fit; places not filled are null and are
// passed over by findRow.
struct Row {
  const char16_t* names[5];
  void (*handler)(const XmlNode* node);
  // Kept as text beside the function pointer, since the route list reports handlers by name. The
  // two must be changed together.
  const char16_t* handlerName;
};

// In the order of comparison; the first row holding the name wins.
const Row kRows[] = {
    {{u"layer", u"layerclear", u"layerwait", u"layercamera", u"layercmd"}, layerTag, u"Cutin2_dispatchLayerTag"},
    {{u"sound", u"soundwait", u"soundstop"}, SoundTag_Dispatch, u"SoundTag_Dispatch"},
    {{u"wait"}, ScenarioTag_wait, u"ScenarioTag_wait"},
    {{u"cg"}, ScenarioTag_cg, u"ScenarioTag_cg"},
    {{u"cg_h"}, ScenarioTag_cgH, u"ScenarioTag_cgH"},
    {{u"cutin"}, ScenarioTag_cutin, u"ScenarioTag_cutin"},
    {{u"cutinclear"}, ScenarioTag_cutinclear, u"ScenarioTag_cutinclear"},
    {{u"ef"}, ScenarioTag_ef, u"ScenarioTag_ef"},
    {{u"msgframe"}, ScenarioTag_msgframe, u"ScenarioTag_msgframe"},
    {{u"char", u"char-setup", u"charclear"}, ScenarioTag_char, u"ScenarioTag_char"},
    {{u"movie"}, ScenarioTag_movie, u"ScenarioTag_movie"},
    {{u"se"}, ScenarioTag_se, u"ScenarioTag_se"},
    {{u"sestop"}, ScenarioTag_sestop, u"ScenarioTag_sestop"},
    {{u"shake"}, ScenarioTag_shake, u"ScenarioTag_shake"},
    {{u"openurl"}, ScenarioTag_openurl, u"ScenarioTag_openurl"},
    {{u"screen"}, ScenarioTag_screen, u"ScenarioTag_screen"},
    {{u"imgblk", u"/imgblk"}, ScenarioTag_imgblk, u"ScenarioTag_imgblk"},
    {{u"voice"}, ScenarioTag_voice, u"ScenarioTag_voice"},
    {{u"voicewait"}, ScenarioTag_voicewait, u"ScenarioTag_voicewait"},
    {{u"save"}, ScenarioTag_save, u"ScenarioTag_save"},
    {{u"autosave"}, ScenarioTag_autosave, u"ScenarioTag_autosave"},
    {{u"message"}, ScenarioTag_message, u"ScenarioTag_message"},
    {{u"wbchar"}, ScenarioTag_wbchar, u"ScenarioTag_wbchar"},
    {{u"wbclear"}, ScenarioTag_wbclear, u"ScenarioTag_wbclear"},
    {{u"wbblk", u"/wbblk"}, ScenarioTag_wbblk, u"ScenarioTag_wbblk"},
    {{u"systemvoice"}, ScenarioTag_systemvoice, u"ScenarioTag_systemvoice"},
    {{u"systemse"}, ScenarioTag_systemse, u"ScenarioTag_systemse"},
    {{u"systembgm"}, ScenarioTag_systembgm, u"ScenarioTag_systembgm"},
    {{u"automode"}, ScenarioTag_automode, u"ScenarioTag_automode"},
    {{u"textmode"}, ScenarioTag_textmode, u"ScenarioTag_textmode"},
    {{u"novel"}, ScenarioTag_novel, u"ScenarioTag_novel"},
    {{u"chapter"}, ScenarioTag_chapter, u"ScenarioTag_chapter"},
    {{u"cgfilter"}, ScenarioTag_cgfilter, u"ScenarioTag_cgfilter"},
    {{u"charfilter"}, ScenarioTag_charfilter, u"ScenarioTag_charfilter"},
    {{u"face"}, ScenarioTag_face, u"ScenarioTag_face"},
    {{u"faceclear"}, ScenarioTag_faceclear, u"ScenarioTag_faceclear"},
    {{u"clear"}, ScenarioTag_clear, u"ScenarioTag_clear"},
    {{u"scene"}, ScenarioTag_scene, u"ScenarioTag_scene"},
    {{u"label"}, ScenarioTag_label, u"ScenarioTag_label"},
    {{u"k"}, ScenarioTag_await, u"ScenarioTag_await"},
    {{u"textspeed", u"/textspeed"}, ScenarioTag_textspeed, u"ScenarioTag_textspeed"},
    {{u"varnesystem"}, ScenarioTag_varnesystem, u"ScenarioTag_varnesystem"},
    {{u"bgv"}, ScenarioTag_bgv, u"ScenarioTag_bgv"},
    {{u"await"}, ScenarioTag_await, u"ScenarioTag_await"},
    {{u"event"}, ScenarioTag_event, u"ScenarioTag_event"},
};

// A closing tag is found just when its row lists it with the slash, as "/imgblk" and "/wbblk" are;
// the slash is part of the name compared.
const Row* findRow(const char16_t* name) {
  for (const Row& row : kRows)
    for (const char16_t* candidate : row.names)
      if (candidate && is(name, candidate)) return &row;
  return nullptr;
}

}  // namespace

// Null means that no row takes the name, and a null name is treated as an empty one.
const char16_t* ScenarioTag_handlerName(const char16_t* tagName) {
  const Row* row = findRow(tagName ? tagName : u"");
  return row ? row->handlerName : nullptr;
}

void ScenarioTag_noteRoute(const XmlNode* node, bool layerContainer) {
  if (!node) return;
  TagRoute route;
  route.layerContainer = layerContainer;
  route.handler = layerContainer ? u"Layer_dispatchTag" : ScenarioTag_handlerName(XmlNode_name(node));
  // The tag is written out as text, so the kept route does not point into a node that may be gone.
  // This is done before the lock is taken, to hold it briefly.
  route.tag = TagParser_write(node);
  Routes& r = routes();
  std::lock_guard<std::mutex> guard(r.lock);
  // The serial is given and the route appended under one lock, so the list stays in rising order
  // even with several threads.
  route.serial = ++r.lastSerial;
  r.kept.push_back(std::move(route));
  // The oldest route goes when the limit is passed. A reader that comes late can therefore find
  // the first serial larger than the one it asked after plus one.
  if (r.kept.size() > TAG_ROUTES_KEPT) r.kept.pop_front();
}

std::vector<TagRoute> ScenarioTag_routesAfter(uint64_t serial) {
  Routes& r = routes();
  // The routes are copied while the lock is held, so the caller can read the result without it.
  std::lock_guard<std::mutex> guard(r.lock);
  std::vector<TagRoute> after;
  for (const TagRoute& route : r.kept)
    if (route.serial > serial) after.push_back(route);
  return after;
}

uint64_t ScenarioTag_lastRouteSerial() {
  Routes& r = routes();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.lastSerial;
}

// A null node or a name without a row is ignored without a message; ScenarioTag_handlerName tells
// beforehand whether a name is known.
void ScenarioTag_dispatch(const XmlNode* node) {
  if (!node) return;
  const Row* row = findRow(XmlNode_name(node));
  if (row) row->handler(node);
}
