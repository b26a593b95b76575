// Index: the balloon layer (state, setters, build, following, appearance, show, segments,
// reveal, hide, save); the list (entries, message begin and play, temporary entries, save).
#include "adv/message/word_balloon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "adv/message/balloon_mesh.h"
#include "adv/stage/chara.h"
#include "adv/stage/chara_record.h"
#include "adv/message/message_log.h"
#include "adv/message/message_state.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/msg_text.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "resource/font_list.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

// WordballoonLayer_update picks out the fading children by the range kFrameId to kFaceId, so these
// ids must stay consecutive, and a new child that should fade needs an id inside that range.
constexpr int kFrameId = 1, kTextId = 2, kFallbackId = 3, kFaceId = 4;
// The start time of a timer sits in stamp[id - kShowTimer], so show uses slot 0, hide slot 1 and
// reveal slot 3. Renumbering the ids moves the slots.
constexpr int kShowTimer = 11, kHideTimer = 12, kIdleTimer = 13, kRevealTimer = 14;
// WordBalloonList_clear waits 200 ms for fades of this length, so a longer fade needs a longer
// wait there.
constexpr float kFadeMs = 150;
constexpr int kMeasureWidth = 400;
// Upper limit on the count that WordBalloonList_load accepts before it makes a single layer.
constexpr uint32_t kMaxSavedBalloons = 1024;

// One balloon of the list. A chara of -1 means no character, temporary marks a balloon that
// WordBalloon_removeTemporary takes away, and waiting holds the continue flag of the latest
// WordBalloonList_playLast, which decides whether the end of the reveal leaves the message.
struct Entry {
  int chara = -1;
  FrameLayer* layer = nullptr;  // one reference of the entry's
  int temporary = 0;
  int waiting = 0;
};

// The last element of entries is the current balloon: WordBalloonList_setText and
// WordBalloonList_playLast work on back().
struct ListState {
  std::vector<Entry> entries;
  bool registered = false;
};

ListState& list() {
  static ListState s;
  return s;
}

FrameLayer* child(FrameLayer* balloon, int id) { return FrameLayer_GetItem(balloon, id); }

// Clears the whole field first, because saveBalloon writes the full fixed width and not just the
// name. Text that is too long is cut to units - 1, so a terminator remains; a null input leaves
// the field empty.
void copyName(char16_t* out, int units, const char16_t* in) {
  std::memset(out, 0, sizeof(char16_t) * size_t(units));
  if (!in) return;
  for (int i = 0; i < units - 1 && in[i]; ++i) out[i] = in[i];
}

// Swaps the red and blue bytes and forces the alpha to opaque: 0x80112233 becomes 0xFF332211.
uint32_t swapRedBlue(uint32_t argb) {
  return 0xFF000000u | (argb & 0x00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

void logState(const char16_t* name) { DebugLog(u"%s\n", name); }

// The count of visible characters up to click stop k (0 for k < 0).
int stopCount(const char16_t* text, int k) {
  int cursor = 0, total = 0;
  int length = int(std::char_traits<char16_t>::length(text));
  for (int i = 0; i <= k && cursor <= length; ++i) {
    int count = 0;
    int next = MsgText_NextStop(text, cursor, &count);
    total += count;
    // A stop that does not move forward ends the walk, so a k beyond the last stop yields the
    // total of the text.
    if (next <= cursor) break;
    cursor = next;
  }
  return k < 0 ? 0 : total;
}

// Quarter sine wave, quick at first and slow at the end: t = 0.5 gives about 0.71, t = 1 gives 1.
float sinEase(float t) { return std::sin(t * 3.14159265f / 2); }

int findEntry(FrameLayer* balloon) {
  std::vector<Entry>& e = list().entries;
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].layer == balloon) return int(i);
  return -1;
}

// The entry leaves the list before the layer is deleted, so a lookup during the deletion cannot
// find it. The entry's own reference is released last because it keeps the pointer valid through
// FrameLayer_delete.
void dropEntry(size_t i) {
  std::vector<Entry>& e = list().entries;
  FrameLayer* layer = e[i].layer;
  e.erase(e.begin() + std::ptrdiff_t(i));
  if (layer) {
    FrameLayer_delete(layer);
    FrameLayer_release(layer);
  }
}

// ---- the class ----

int onCreate(FrameLayer* layer) {
  auto* s = new WordballoonState;
  layer->data = s;
  s->tween = SharedValueMap_new();
  // 1 means fully shown. WordballoonLayer_update multiplies the alpha by this value, so a balloon
  // that was never tweened is not dimmed by it.
  ValueMap_setNumber(s->tween, u"automode", 1);
  FrameLayer_setCamera(layer, 0);
  FrameLayer_setText(layer, u"Wordballoon");
  // The text is made last so that it draws over the frames and the face.
  FrameLayer* children[] = {BalloonMesh_create(kFrameId, layer), SVGLayer2_create(kFallbackId, layer),
                            SVGLayer2_create(kFaceId, layer), RichText3D_create(kTextId, layer)};
  const char16_t* texts[] = {u"WordballoonFrame", u"svgFrame", u"face", u"WordballoonText"};
  for (int i = 0; i < 4; ++i) {
    if (!children[i]) continue;
    FrameLayer_setText(children[i], texts[i]);
    FrameLayer_SetVisible(children[i], 1);
  }
  if (FrameLayer* text = children[3]) {
    RichText3D_setStyle(text, 1);
    RichText3D_setProgress(text, 0);
  }
  return 1;
}

void onDestroy(FrameLayer* layer) {
  WordballoonState* s = Wordballoon_state(layer);
  if (!s) return;
  if (s->tween) {
    // The tweens must come off the map before its reference is given up, or the tweener would go
    // on working for a balloon that is gone.
    Tweener_removeTarget(s->tween, nullptr);
    SharedValueMap_release(s->tween);
  }
  delete s;
  layer->data = nullptr;
}

// Drives the balloon over time: the show timer fades in and then starts the first segment and the
// idle timer, the hide timer fades out and deletes the layer, and the reveal timer uncovers the
// text.
void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  WordballoonState* s = Wordballoon_state(layer);
  if (!s) return;
  int id = timer->id;
  if (id == kShowTimer || id == kHideTimer) {
    // Fraction of the fade that has passed: 75 ms of 150 gives 0.5. Skipping, a request for the
    // full text, disabled animation or a balloon hidden in auto mode ends the fade at once.
    float t = float(GameTimer_now() - s->stamp[id - kShowTimer]) / kFadeMs;
    if (t >= 1 || System_IsSkipping() || TextState_isFullTextRequested() || !Config_getShowAnimation() ||
        !Wordballoon_isShownInAuto(layer)) {
      FrameLayer_killTimer(layer, id);
      t = 1;
      if (id == kHideTimer) {
        WordballoonLayer_update(layer, 0);
        s->state = WB_INIT;
        logState(u"S_Init");
        FrameLayer_delete(layer);
        // Return straight away: deleting the layer can run onDestroy, which frees s.
        return;
      }
      WordballoonLayer_update(layer, 1);
      // The fade-in ends with the first segment, so the count starts again from 0 before
      // WordballoonLayer_Play reads and advances it.
      s->segment = 0;
      WordballoonLayer_Play(layer);
      FrameLayer_setTimer(layer, kIdleTimer);
      Wordballoon_followChara(layer);
      return;
    }
    if (id == kShowTimer) Wordballoon_followChara(layer);
    WordballoonLayer_update(layer, id == kShowTimer ? sinEase(t) : 1 - sinEase(t));
  } else if (id == kIdleTimer) {
    // Repeated on each idle tick so that a change of the message window's hide amount, of auto
    // mode or of the character's position reaches a balloon that is standing still.
    WordballoonLayer_update(layer, 1);
    Wordballoon_followChara(layer);
  } else if (id == kRevealTimer) {
    Wordballoon_stepReveal(layer);
  }
}

// Registers again when the flag is set but the class can no longer be found, so a balloon can
// still be created after the class table was emptied.
void registerClass() {
  ListState& l = list();
  if (l.registered && FrameLayer_findClass(u"Wordballoon")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"Wordballoon", sizeof(u"Wordballoon"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onTimer = onTimer;
  FrameLayer_registerClass(&cls);
  l.registered = true;
}

void styleText(FrameLayer* text, const WordballoonState* s, const char16_t* face, uint32_t colour, uint32_t outline) {
  RichText3D_setFontName(text, face);
  RichText3D_setFontSize(text, s->fontSize);
  RichText3D_setStyle(text, s->flags);
  RichText3D_setAlignment(text, s->align);
  RichText3D_setTextColor(text, colour);
  RichText3D_setOutlineColor(text, outline);
  RichText3D_setText(text, s->text.c_str());
  // The cache is filled ahead of drawing only in normal play; while skipping, the text passes too
  // quickly for that work to pay off.
  if (!System_IsSkipping()) RichText3D_addCache(text);
}

}  // namespace

// ---- the balloon layer ----

FrameLayer* Wordballoon_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"Wordballoon", id, parent);
}

// Returns null when the layer has no data of this class, which is why the functions here test the
// result before using it.
WordballoonState* Wordballoon_state(FrameLayer* balloon) {
  return static_cast<WordballoonState*>(FrameLayer_classData(balloon, u"Wordballoon"));
}

void Wordballoon_setText(FrameLayer* balloon, const char16_t* key, const char16_t* name) {
  if (WordballoonState* s = Wordballoon_state(balloon)) {
    copyName(s->key, WORDBALLOON_NAME_UNITS, key);
    copyName(s->name, WORDBALLOON_NAME_UNITS, name);
  }
}
void Wordballoon_setFont(FrameLayer* balloon, const char16_t* face) {
  if (WordballoonState* s = Wordballoon_state(balloon)) copyName(s->face, WORDBALLOON_FACE_UNITS, face);
}
void Wordballoon_setFontSize(FrameLayer* balloon, int size) {
  if (WordballoonState* s = Wordballoon_state(balloon)) s->fontSize = size;
}
void Wordballoon_setFlags(FrameLayer* balloon, int flags) {
  // Bit 0x10 is made to follow bit 1: 0x03 becomes 0x13, and 0x12 becomes 0x02.
  if (WordballoonState* s = Wordballoon_state(balloon)) s->flags = (flags & 1) ? (flags | 0x10) : (flags & ~0x10);
}
void Wordballoon_setColor(FrameLayer* balloon, uint32_t argb) {
  if (WordballoonState* s = Wordballoon_state(balloon)) s->colour = swapRedBlue(argb);
}
void Wordballoon_setAlign(FrameLayer* balloon, int align) {
  if (WordballoonState* s = Wordballoon_state(balloon)) s->align = align;
}
void Wordballoon_setMessage(FrameLayer* balloon, const char16_t* text) {
  if (WordballoonState* s = Wordballoon_state(balloon)) {
    s->text = text ? text : u"";
    // Kept with the text so that Wordballoon_isShownInAuto, which runs on every update, need not
    // scan a message without voice.
    s->hasVoice = MsgText_VoiceCount(s->text.c_str()) > 0 ? 1 : 0;
  }
}
// Holds until the next Wordballoon_rebuild for a character, which reloads the offset from that
// character. The new value shows when Wordballoon_followChara next runs.
void Wordballoon_setOffset(FrameLayer* balloon, float x, float y) {
  if (WordballoonState* s = Wordballoon_state(balloon)) s->offset[0] = x, s->offset[1] = y;
}
void Wordballoon_setScreenPos(FrameLayer* balloon, float x, float y) {
  if (WordballoonState* s = Wordballoon_state(balloon)) {
    s->position[0] = x, s->position[1] = y;
    Wordballoon_applyMatrix(balloon);
  }
}

// Scales first and moves second, so the balloon grows around its own origin. In the other order
// the position would shrink too: x = 300 at scale 0.5 would land at 150.
void Wordballoon_applyMatrix(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  D3DXMATRIX scale, move, m;
  D3DXMatrixScaling(&scale, s->scale, s->scale, 1);
  D3DXMatrixTranslation(&move, s->position[0], s->position[1], 0);
  D3DXMatrixMultiply(&m, &scale, &move);
  FrameLayer_setMatrix(balloon, &m);
}

bool Wordballoon_placeOnChara(int chara, float position[3], float scale[2]) {
  CharaRecord* r = Chara_get(chara);
  return r && Chara_queryLayerAnchor(r->name.c_str(), position, scale);
}

void Wordballoon_followChara(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  // A balloon without a character key keeps the position that Wordballoon_loadFrame gave it.
  if (!s || !s->key[0]) return;
  int chara = Chara_findExisting(s->key);
  float position[3], scale[2];
  if (chara < 0 || !Wordballoon_placeOnChara(chara, position, scale)) return;
  // The offset grows with the character's size, but the sign of the scale is dropped so that a
  // mirrored character does not throw the balloon to the other side: position 100, scale -2 and
  // offset 30 give 160.
  float p[3] = {position[0] + std::abs(scale[0]) * s->offset[0], position[1] + std::abs(scale[1]) * s->offset[1],
                position[2]};
  // Converts the point from the character's camera to the balloon's own, in place, before it is
  // used as a screen position.
  Chara_mapCamera(p, s->camera, balloon->camera, p);
  Wordballoon_setScreenPos(balloon, p[0], p[1]);
}

// Works from the text outwards: the message is measured first, the frame is built to that size,
// and the frame then tells where the text and the face go. Font, size, alignment, flags and
// message must therefore be set beforehand.
void Wordballoon_build(FrameLayer* balloon, int chara) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  TextMeasureItem item{s->text.c_str(), s->face, s->fontSize, s->align, s->flags};
  RECT measured{};
  TextState_measureRect(&item, kMeasureWidth, &measured);
  FrameLayer* frame = child(balloon, kFrameId);
  BalloonMesh_build(frame, int(measured.right - measured.left), int(measured.bottom - measured.top));
  RECT textRect;
  BalloonMesh_getMessageRect(frame, &textRect);
  float faceRect[4];
  BalloonMesh_getFaceRect(frame, faceRect);
  std::u16string art;
  FrameLayer* face = child(balloon, kFaceId);
  // Three outcomes: no answer leaves the face as it is, an empty path unloads it, and a path loads
  // the new drawing.
  if (Chara_resolveWordBalloonArt(chara, &art)) {
    if (art.empty()) {
      SVGLayer2_unload(face);
    } else if (SVGLayer2_loadDocument(face, art.c_str())) {
      float w = 0, h = 0;
      SVGLayer2_getSize(face, &w, &h);
      if (w > 0) {
        // The drawing is fitted to the width of the face rectangle and keeps its proportions: a
        // width of 200 in a rectangle 100 wide gives k = 0.5, whatever the height.
        float k = (faceRect[2] - faceRect[0]) / w;
        D3DXMATRIX a, b, c, m;
        D3DXMatrixTranslation(&a, -w * 0.5f, -h * 0.5f, 0);
        D3DXMatrixScaling(&b, k, k, 1);
        D3DXMatrixTranslation(&c, (faceRect[0] + faceRect[2]) / 2, (faceRect[1] + faceRect[3]) / 2, 0);
        // Order matters: the drawing's centre goes to the origin, is scaled there, and then moves
        // to the centre of the face rectangle.
        D3DXMatrixMultiply(&m, &a, &b);
        D3DXMatrixMultiply(&m, &m, &c);
        FrameLayer_setMatrix(face, &m);
      }
    }
  }
  BalloonMesh_setColor(frame, 0xFFFFFFFF);
  // The frame stays invisible until WordballoonLayer_update sets the alpha, so a rebuild of a
  // visible balloon must be followed by an update, as in Wordballoon_showAll.
  FrameLayer_setAlpha(frame, 0);
  if (FrameLayer* text = child(balloon, kTextId)) {
    RichText3D_setRect(text, &textRect);
    // The colour for read text wins over the character's own, but only if the setting is on and
    // the current text has been read before.
    uint32_t colour = Config_getReadColor() && VarneSystem_isCurrentTextRead() ? TextState_getReadColor()
                                                                               : Chara_getBalloonTextColor(chara);
    styleText(text, s, s->face, colour, Config_getWbOpenFace() ? 0xFF000000u : 0);
  }
}

// Used when no character is found: the balloon takes its look from a drawing and its place from
// the element named message in it.
void Wordballoon_loadFrame(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  FrameLayer* fallback = child(balloon, kFallbackId);
  std::u16string path;
  VarneSystem_screenFilePath(u"messageframe\\normal.svg", &path);
  FrameLayer* text = child(balloon, kTextId);
  if (SVGLayer2_loadDocument(fallback, path.c_str())) {
    float r[4] = {};
    SVGNode_bounds(SVGLayer2_find(fallback, u"message"), r);
    if (r[2] > r[0] || r[3] > r[1]) {
      RECT rect{int(r[0]), int(r[1]), int(r[2]), int(r[3])};
      if (text) RichText3D_setRect(text, &rect);
      float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
      D3DXMATRIX shift;
      // Both children are shifted so that the message centre becomes the balloon's origin, and the
      // position then adds the centre back. With bounds 100 to 500 in x the shift is -300 and the
      // position 300, so at full scale nothing moves, while the fade scales around the centre.
      D3DXMatrixTranslation(&shift, -cx, -cy, 0);
      FrameLayer_setMatrix(fallback, &shift);
      if (text) FrameLayer_setMatrix(text, &shift);
      s->position[0] = cx, s->position[1] = cy;
      Wordballoon_applyMatrix(balloon);
    }
  }
  if (text) {
    const char16_t* face = FontList_variantFace(0);
    styleText(text, s, face ? face : u"", TextState_getEffectiveColor(),
              Config_getOpenFace() ? 0xFF000000u : 0);
  }
}

// Chooses between the character's balloon and the fallback drawing, and refreshes offset, camera
// and frame name from the character each time it takes the first path.
void Wordballoon_rebuild(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  int chara = s->key[0] ? Chara_findExisting(s->key) : -1;
  if (chara < 0) {
    Wordballoon_loadFrame(balloon);
    return;
  }
  float offset[3];
  Chara_getBalloonOffset(chara, offset);
  std::memcpy(s->offset, offset, sizeof offset);
  s->camera = Chara_getBalloonCamera(chara);
  char16_t frameName[TAG_WORD_UNITS] = {}, side[TAG_WORD_UNITS] = {};
  TagParser_splitWords(Chara_getBalloonSrc(chara).c_str(), frameName, side, nullptr);
  std::u16string name = frameName[0] ? frameName : u"wb01";
  // Without an explicit side the sign of the x offset chooses it: an offset of -40 with no frame
  // name gives wb01l, and 0 or more gives wb01r.
  name += side[0] ? std::u16string(side) : std::u16string(s->offset[0] < 0 ? u"l" : u"r");
  BalloonMesh_setFrameName(child(balloon, kFrameId), name.c_str());
  Wordballoon_build(balloon, chara);
  Wordballoon_followChara(balloon);
}

// False only in auto mode, outside an automatic message, for a text whose first voice belongs to a
// channel that is not muted. A muted voice cannot be heard, so its text stays visible.
bool Wordballoon_isShownInAuto(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s || !VarneSystem_isAutoMode() || VarneSystem_isAutoMessage() || !s->hasVoice) return true;
  const char16_t* text = s->text.c_str();
  int at = MsgText_VoiceSpan(text, 0, nullptr, nullptr);
  return at < 0 || Config_isMuted(Config_getVoiceChannel(text + at));
}

// Amount is the fade from 0 to 1. It is multiplied by the visible share of the message window and
// by the auto mode value, and the result sets both the alpha and the scale.
void WordballoonLayer_update(FrameLayer* balloon, float amount) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  float base = (1 - MessageWindow_getHideAmount()) * amount;
  s->appearance = amount;
  int shown = Wordballoon_isShownInAuto(balloon) ? 1 : 0;
  // A tween starts only when the answer changes. Without the stored value this would add a new one
  // on every tick.
  if (shown != s->shownInAuto) {
    s->shownInAuto = shown;
    TweenLock lock;
    ValueMap params;
    ValueMap_setNumber(&params, u"automode", float(shown));
    ValueMap_setNumber(&params, u"time", 0.3f);
    Tweener_addTween(s->tween, &params);
  }
  float alpha = s->tween ? ValueMap_getNumber(s->tween, u"automode") * base : 0;
  // One pass over the four children (this runs for every balloon on every frame).
  for (int i = 0, count = FrameLayer_childCount(balloon); i < count; ++i) {
    FrameLayer* c = FrameLayer_childAt(balloon, i);
    if (c && c->id >= kFrameId && c->id <= kFaceId && !(c->flags & FL_DELETED)) FrameLayer_setAlpha(c, alpha);
  }
  // The balloon grows from half size to full size as it appears: alpha 0 gives 0.5, alpha 0.5
  // gives 0.75 and alpha 1 gives 1.
  s->scale = alpha * 0.5f + 0.5f;
  Wordballoon_applyMatrix(balloon);
}

void Wordballoon_show(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s || s->state == WB_SHOW) return;
  s->shownInAuto = Wordballoon_isShownInAuto(balloon) ? 1 : 0;
  // Old tweens are dropped and the value is set directly, so a new appearance does not begin
  // halfway through an earlier auto mode fade.
  Tweener_removeTarget(s->tween, nullptr);
  ValueMap_setNumber(s->tween, u"automode", float(s->shownInAuto));
  // While skipping there is no fade: these are the steps that onTimer takes at the end of the show
  // timer, done at once.
  if (System_IsSkipping()) {
    Wordballoon_followChara(balloon);
    WordballoonLayer_update(balloon, 1);
    s->segment = 0;
    WordballoonLayer_Play(balloon);
    FrameLayer_setTimer(balloon, kIdleTimer);
    return;
  }
  s->state = WB_SHOW;
  logState(u"S_Show");
  if (FrameLayer* text = child(balloon, kTextId)) RichText3D_setProgress(text, 0);
  s->stamp[kShowTimer - kShowTimer] = GameTimer_now();
  WordballoonLayer_update(balloon, 0);
  FrameLayer_setTimer(balloon, kShowTimer);
}

// Starts the next segment. If the stops lie at 5 and 8 visible characters, segment 1 covers the
// range 5 to 8 with a length of 3. The stored segment is then already the number of the following
// one.
void WordballoonLayer_Play(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  int k = s->segment;
  int start = stopCount(s->text.c_str(), k - 1), end = stopCount(s->text.c_str(), k);
  s->segment = k + 1;
  s->segmentLength = end - start;
  if (FrameLayer* text = child(balloon, kTextId)) {
    RichText3D_setRange(text, start, end);
    RichText3D_setProgress(text, 0);
  }
  s->stamp[kRevealTimer - kShowTimer] = GameTimer_now();
  FrameLayer_setTimer(balloon, kRevealTimer);
  s->state = WB_PLAY;
  logState(u"S_Play");
  // Must come last: when skipping or when the full text is requested, this call finishes the
  // segment at once, stops the reveal timer and sets WB_PAUSE. Starting the timer or setting
  // WB_PLAY afterwards would undo that.
  Wordballoon_setRevealProgress(balloon, 0);
}

// Share of the segment that should be visible. At 50 ms per character, 20 characters take one
// second, so 250 ms gives 0.25. An empty segment or a speed of 0 counts as finished, which also
// avoids a division by zero.
float Wordballoon_revealProgress(uint32_t elapsedMs, int msPerChar, int segmentLength) {
  float divisor = float(msPerChar) * float(segmentLength) / 1000.0f;
  if (!(divisor > 0)) return 1;
  return (float(elapsedMs) / 1000.0f) / divisor;
}

void Wordballoon_stepReveal(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  uint32_t elapsed = GameTimer_now() - s->stamp[kRevealTimer - kShowTimer];
  Wordballoon_setRevealProgress(balloon, Wordballoon_revealProgress(elapsed, TextState_getCharMs(), s->segmentLength));
}

// The one place where a segment ends: it stops the timer, lets the list leave the message, moves
// to WB_PAUSE and uncovers the whole range.
void Wordballoon_setRevealProgress(FrameLayer* balloon, float progress) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  FrameLayer* text = child(balloon, kTextId);
  if (progress >= 1 || System_IsSkipping() || TextState_isFullTextRequested() || !Wordballoon_isShownInAuto(balloon)) {
    FrameLayer_killTimer(balloon, kRevealTimer);
    WordBalloonList_releaseChara(balloon);
    s->state = WB_PAUSE;
    logState(u"S_Pause");
    if (text) RichText3D_setProgress(text, 1);
  } else if (text) {
    RichText3D_setProgress(text, progress);
  }
}

void Wordballoon_hide(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  // A second call during the fade does nothing, so the fade does not start over.
  if (!s || s->state == WB_HIDE) return;
  s->state = WB_HIDE;
  logState(u"S_Hide");
  if (VarneSystem_isEffectSkip() || System_IsSkipping() || !Wordballoon_isShownInAuto(balloon)) {
    WordballoonLayer_update(balloon, 0);
    // The layer is deleted here without a fade; a caller that still uses the pointer needs a
    // reference of its own, as the list's entries have.
    FrameLayer_delete(balloon);
    return;
  }
  // Idle and show ticks would keep setting their own alpha and work against the fade-out.
  FrameLayer_killTimer(balloon, kIdleTimer);
  FrameLayer_killTimer(balloon, kShowTimer);
  s->stamp[kHideTimer - kShowTimer] = GameTimer_now();
  FrameLayer_setTimer(balloon, kHideTimer);
}

// Puts the balloon on screen complete, without fade or reveal, as after a load or a redraw.
void Wordballoon_showAll(FrameLayer* balloon) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) return;
  Wordballoon_rebuild(balloon);
  if (FrameLayer* text = child(balloon, kTextId)) {
    // The segment number already points past the last one played, so 1 is taken off: with segment
    // = 2 the text up to the second stop is shown, and with 0 none of it.
    RichText3D_setRange(text, 0, stopCount(s->text.c_str(), s->segment - 1));
    RichText3D_setProgress(text, 1);
  }
  WordballoonLayer_update(balloon, 1);
  FrameLayer_setTimer(balloon, kIdleTimer);
}

namespace {

// Writes the low byte first whatever the machine's byte order, in the form readUnits expects:
// 0x3042 becomes 0x42, 0x30.
void writeUnits(BinSink* sink, const char16_t* units, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t b[2] = {uint8_t(units[i] & 0xFF), uint8_t(units[i] >> 8)};
    sink->Write(b, 2);
  }
}

// A fixed field of units; its last unit is forced to the terminator.
bool readUnits(BinSource* source, char16_t* units, int count) {
  std::string bytes;
  if (!Bin_ReadBytes(source, size_t(count) * 2, &bytes)) return false;
  for (int i = 0; i < count; ++i) units[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  units[count - 1] = 0;
  return true;
}

bool readI32(BinSource* source, int32_t* out) {
  uint32_t u = 0;
  if (!Bin_ReadU32(source, &u)) return false;
  *out = int32_t(u);
  return true;
}

// Writes the fields in the exact order in which loadBalloon reads them, so a change here needs the
// same change there and in kSmallestEntry. A layer without state is written as a default record to
// keep the stream in step.
void saveBalloon(FrameLayer* balloon, BinSink* sink) {
  WordballoonState empty;
  WordballoonState* s = Wordballoon_state(balloon);
  if (!s) s = &empty;
  Bin_WriteF32(sink, s->scale);
  sink->Write(s->reserved, sizeof s->reserved);
  for (float v : s->position) Bin_WriteF32(sink, v);
  for (float v : s->offset) Bin_WriteF32(sink, v);
  writeUnits(sink, s->key, WORDBALLOON_NAME_UNITS);
  writeUnits(sink, s->name, WORDBALLOON_NAME_UNITS);
  Bin_WriteU32(sink, uint32_t(s->fontSize));
  Bin_WriteU32(sink, uint32_t(s->flags));
  writeUnits(sink, s->face, WORDBALLOON_FACE_UNITS);
  Bin_WriteU32(sink, s->colour);
  Bin_WriteU32(sink, uint32_t(s->align));
  MsgText_Write(s->text.c_str(), sink);
  Bin_WriteU32(sink, uint32_t(s->segment));
  Bin_WriteU32(sink, uint32_t(s->segmentLength));
  Bin_WriteU32(sink, uint32_t(s->state));
}

// A null balloon reads the record and drops it (a balloon with nowhere to show).
bool loadBalloon(FrameLayer* balloon, BinSource* source) {
  WordballoonState* s = Wordballoon_state(balloon);
  if (balloon && !s) return false;
  // Everything is read into this local record first. The balloon is changed only after the last
  // field has arrived, so a short stream leaves it as it was.
  WordballoonState r;
  std::string reserved;
  bool ok = Bin_ReadF32(source, &r.scale) && Bin_ReadBytes(source, sizeof r.reserved, &reserved);
  for (float& v : r.position) ok = ok && Bin_ReadF32(source, &v);
  for (float& v : r.offset) ok = ok && Bin_ReadF32(source, &v);
  ok = ok && readUnits(source, r.key, WORDBALLOON_NAME_UNITS) && readUnits(source, r.name, WORDBALLOON_NAME_UNITS) &&
       readI32(source, &r.fontSize) && readI32(source, &r.flags) && readUnits(source, r.face, WORDBALLOON_FACE_UNITS) &&
       Bin_ReadU32(source, &r.colour) && readI32(source, &r.align);
  if (!ok) return false;
  char16_t* text = Stream_ReadBlob(source);
  if (!text) return false;
  r.text = text;
  // The blob belongs to this function; it is freed right after the copy so that the early returns
  // below cannot leak it.
  std::free(text);
  if (!readI32(source, &r.segment) || !readI32(source, &r.segmentLength) || !readI32(source, &r.state)) return false;
  if (!s) return true;
  s->scale = r.scale;
  std::memcpy(s->reserved, reserved.data(), sizeof s->reserved);
  std::memcpy(s->position, r.position, sizeof r.position);
  std::memcpy(s->offset, r.offset, sizeof r.offset);
  std::memcpy(s->key, r.key, sizeof r.key);
  std::memcpy(s->name, r.name, sizeof r.name);
  s->fontSize = r.fontSize;
  s->flags = r.flags;
  std::memcpy(s->face, r.face, sizeof r.face);
  s->colour = r.colour;
  s->align = r.align;
  // Goes through the setter because hasVoice is not in the record and has to be worked out from
  // the text again.
  Wordballoon_setMessage(balloon, r.text.c_str());
  s->segment = r.segment;
  s->segmentLength = r.segmentLength;
  s->state = r.state;
  Wordballoon_showAll(balloon);
  return true;
}

}  // namespace

void Wordballoon_save(FrameLayer* balloon, StreamIO* stream) {
  StreamBinSink sink(stream);
  saveBalloon(balloon, &sink);
}

bool Wordballoon_load(FrameLayer* balloon, StreamIO* stream) {
  if (!Wordballoon_state(balloon)) return false;
  StreamBinSource source(stream);
  return loadBalloon(balloon, &source);
}

// ---- the list ----

void WordBalloonList_create() { list().entries.clear(); }
void WordBalloonList_destroy() { WordBalloonList_reset(); }

void WordBalloonList_reset() {
  std::vector<Entry>& e = list().entries;
  while (!e.empty()) dropEntry(e.size() - 1);
}

// Returns null when there is no parent layer to hang the balloon on; callers must expect that.
FrameLayer* WordBalloonList_newLayer() {
  FrameLayer* parent = Cutin2_getParent();
  if (!parent) return nullptr;
  FrameLayer* layer = Wordballoon_create(0, parent);
  if (!layer) return nullptr;
  FrameLayer_setCamera(layer, 0);
  FrameLayer_setAlpha(layer, 1);
  FrameLayer_SetVisible(layer, 1);
  return layer;
}

namespace {

// The returned pointer points into the vector, so it is good only until the next entry is added or
// removed. The added reference is the one that dropEntry and the other removals release.
Entry* newEntry(int chara, int temporary) {
  FrameLayer* layer = WordBalloonList_newLayer();
  if (!layer) return nullptr;
  FrameLayer_addRef(layer);
  std::vector<Entry>& e = list().entries;
  e.push_back(Entry{chara, layer, temporary, 0});
  return &e.back();
}

// Searches from the end, so when a character has several balloons the latest one is meant.
Entry* newestOf(int chara) {
  std::vector<Entry>& e = list().entries;
  for (size_t i = e.size(); i-- > 0;)
    if (e[i].chara == chara) return &e[i];
  return nullptr;
}

}  // namespace

// Fills the newest balloon with the current message. A balloon is made only if the list is empty,
// and it is temporary unless a balloon block is open.
void WordBalloonList_setText() {
  std::vector<Entry>& e = list().entries;
  const char16_t* name = MessageLog_getCurrentName();
  std::u16string key = Chara_getWordBalloonChara();
  if (e.empty()) {
    int chara = (!name || !*name) ? -1 : Chara_find(key.c_str());
    if (!newEntry(chara, VarneSystem_inBalloonBlock() ? 0 : 1)) return;
  }
  Entry& entry = e.back();
  FrameLayer* balloon = entry.layer;
  // Without a character the key is left empty, which sends Wordballoon_rebuild to the fallback
  // drawing.
  Wordballoon_setText(balloon, entry.chara >= 0 ? key.c_str() : u"", name);
  Wordballoon_setFont(balloon, Chara_getBalloonFace(entry.chara).c_str());
  Wordballoon_setFontSize(balloon, TextState_getWbFontSize());
  Wordballoon_setColor(balloon, TextState_getTextColor());
  Wordballoon_setFlags(balloon, TextState_getDrawFlags());
  Wordballoon_setAlign(balloon, TextState_alignFromPosition(TextState_getFontPosition()) & 0xF);
  Wordballoon_setMessage(balloon, MessageLog_getCurrentText());
  // Last, because the frame is measured from the text and font settings made above.
  Wordballoon_rebuild(balloon);
}

void WordBalloonList_playLast(int continueFlag) {
  std::vector<Entry>& e = list().entries;
  if (e.empty()) return;
  // Paired with TextState_leaveMessage in WordBalloonList_releaseChara, which runs when the reveal
  // ends and waiting is 0.
  if (!continueFlag) TextState_enterMessage();
  Entry& entry = e.back();
  // Set before the balloon plays: while skipping, the segment can end inside the call below, and
  // WordBalloonList_releaseChara reads this flag then.
  entry.waiting = continueFlag;
  // The first segment fades the balloon in and plays when the fade is over; later segments play at
  // once in the balloon already shown.
  if (MessageLog_getSegment() == 0) Wordballoon_show(entry.layer);
  else WordballoonLayer_Play(entry.layer);
}

void WordBalloonList_releaseChara(FrameLayer* balloon) {
  int at = findEntry(balloon);
  if (at >= 0 && list().entries[size_t(at)].waiting == 0) TextState_leaveMessage();
}

void WordBalloon_removeTemporary() {
  std::vector<Entry>& e = list().entries;
  // Runs backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = e.size(); i-- > 0;) {
    if (!e[i].temporary) continue;
    Wordballoon_hide(e[i].layer);
    FrameLayer* layer = e[i].layer;
    e.erase(e.begin() + std::ptrdiff_t(i));
    FrameLayer_release(layer);  // a hiding balloon deletes itself when its fade ends
  }
}

void WordBalloonList_clear() {
  std::vector<Entry>& e = list().entries;
  if (e.empty()) return;
  for (Entry& entry : e) Wordballoon_hide(entry.layer);
  // Longer than the 150 ms fade, so the balloons can fade out while the entries still hold their
  // references.
  App_waitMs(200);
  while (!e.empty()) {
    FrameLayer* layer = e.back().layer;
    e.pop_back();
    FrameLayer_release(layer);
  }
}

void WordBalloonList_add(int chara, const char16_t* source, float x, float y) {
  if (!Chara_get(chara)) return;
  newEntry(chara, 0);
  // An empty source keeps the character's present frame. Source and offset are stored with the
  // character, and Wordballoon_rebuild picks them up from there.
  if (source && *source) Chara_setBalloonSrc(chara, source);
  float offset[3] = {x, y, 0};
  Chara_setBalloonOffset(chara, offset);
}

void WordBalloonList_forward(int chara, float x, float y) {
  if (Entry* entry = newestOf(chara)) Wordballoon_setOffset(entry->layer, x, y);
}

void WordBalloonList_showAll(int chara) {
  if (Entry* entry = newestOf(chara)) Wordballoon_showAll(entry->layer);
}

void WordBalloon_redrawAll() {
  for (Entry& entry : list().entries) Wordballoon_showAll(entry.layer);
}

// Fading in and revealing count as busy; fading out and standing idle do not.
bool WordBalloonList_isBusy() {
  for (Entry& entry : list().entries)
    if (FrameLayer_hasTimer(entry.layer, kShowTimer) == 1 || FrameLayer_hasTimer(entry.layer, kRevealTimer) == 1)
      return true;
  return false;
}

void WordBalloonList_waitIdle() {
  App_waitWhile([](void*) { return WordBalloonList_isBusy() ? 1 : 0; }, nullptr);
}

// Layout: the count, then chara, temporary and the balloon record for each entry, then the current
// balloon character's name. The waiting flag is not saved and loads as 0.
void WordBalloonList_save(StreamIO* stream) {
  StreamBinSink sink(stream);
  std::vector<Entry>& e = list().entries;
  Bin_WriteU32(&sink, uint32_t(e.size()));
  for (Entry& entry : e) {
    Bin_WriteU32(&sink, uint32_t(entry.chara));
    Bin_WriteU32(&sink, uint32_t(entry.temporary));
    saveBalloon(entry.layer, &sink);
  }
  LpStr_Write(&sink, Chara_getWordBalloonChara());
}

// Replaces the present list. A failure partway empties it again, so a half-read list never
// remains. Characters should be restored first, since each balloon is rebuilt during the load and
// takes the fallback drawing if its key finds none.
bool WordBalloonList_load(StreamIO* stream) {
  WordBalloonList_reset();
  StreamBinSource source(stream);
  uint32_t count = 0;
  if (!Bin_ReadU32(&source, &count)) return false;
  // A balloon record holds at least its fixed fields (scale to alignment, the blob's length and
  // the three words after it).
  constexpr int64_t kSmallestEntry = 8 + 4 + 64 + 24 + 64 + 8 + 64 + 8 + 4 + 12;
  int64_t left = source.Remaining();
  // The smallest entry is 260 bytes, its first 8 being chara and temporary, so 10 balloons need at
  // least 2600 bytes. A negative remainder skips the size test and leaves only the limit of 1024.
  if (count > kMaxSavedBalloons || (left >= 0 && int64_t(count) * kSmallestEntry > left)) {
    DebugLog(u"! WordBalloonList_load: %u balloons do not fit the data\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    int32_t chara = -1, temporary = 0;
    if (!readI32(&source, &chara) || !readI32(&source, &temporary)) {
      WordBalloonList_reset();
      return false;
    }
    // Without the scene root no balloon can be made: its record is read past all the same.
    Entry* entry = newEntry(chara, temporary);
    if (!loadBalloon(entry ? entry->layer : nullptr, &source)) {
      WordBalloonList_reset();
      return false;
    }
  }
  std::u16string name;
  if (!LpStr_Read(&source, &name)) {
    WordBalloonList_reset();
    return false;
  }
  Chara_setWordBalloonChara(name.c_str());
  return true;
}

int WordBalloonList_count() { return int(list().entries.size()); }
// The pointer is lent without an added reference, so it must not be kept past the entry's removal.
FrameLayer* WordBalloonList_layerAt(int index) {
  std::vector<Entry>& e = list().entries;
  return index >= 0 && index < int(e.size()) ? e[size_t(index)].layer : nullptr;
}
// The result -1 stands both for an index out of range and for a balloon without a character;
// WordBalloonList_count tells them apart.
int WordBalloonList_charaAt(int index) {
  std::vector<Entry>& e = list().entries;
  return index >= 0 && index < int(e.size()) ? e[size_t(index)].chara : -1;
}

void WordBalloonList_resetForTests() {
  // The layer tree has been shut down (its layers deleted): the entries' references go.
  std::vector<Entry>& e = list().entries;
  // Only the reference is released; calling FrameLayer_delete as dropEntry does would delete the
  // layers a second time.
  for (Entry& entry : e) FrameLayer_release(entry.layer);
  e.clear();
}
