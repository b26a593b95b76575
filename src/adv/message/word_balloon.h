// Word balloons: when a message is shown in the balloon frame type, its text hangs in a speech
// balloon beside the speaking character and follows the character's layer on screen. A balloon
// is a layer of the class "Wordballoon" under the scene root's PARENT layer with four children:
// 1 the frame ("Mesh", adv/message/balloon_mesh.h), 2 the text (RICHTEXT3D), 3 a fallback frame document
// for a balloon without a character, 4 the speaker's picture. It grows and fades in and out
// (timers 11 and 12, 150 ms of game time), follows its character every frame (timer 13) and
// reveals its text segment by segment (timer 14). The list holds one entry per balloon; the
// newest receives the next message. Temporary entries (made outside a balloon block) go at the
// begin and end of each message. Balloons are saved with the scene.
//
// Main thread.
#pragma once
#include <cstdint>
#include <string>

#include "base/rect.h"

struct FrameLayer;
struct SharedValueMap;
struct StreamIO;

inline constexpr int WORDBALLOON_NAME_UNITS = 16;  // with the terminator
inline constexpr int WORDBALLOON_FACE_UNITS = 32;

enum WordballoonStateCode : int32_t { WB_INIT = 0, WB_SHOW, WB_PLAY, WB_PAUSE, WB_HIDE };

struct WordballoonState {
  float scale = 1;
  uint8_t reserved[64] = {};
  float position[3] = {};
  float offset[3] = {};
  int32_t camera = 0;
  char16_t key[WORDBALLOON_NAME_UNITS] = {};
  char16_t name[WORDBALLOON_NAME_UNITS] = {};
  int32_t fontSize = 0;
  int32_t flags = 0;
  char16_t face[WORDBALLOON_FACE_UNITS] = {};
  uint32_t colour = 0;  // red and blue exchanged, alpha 0xFF
  int32_t align = 0;
  std::u16string text;
  int32_t segment = 0;        // segments started
  int32_t segmentLength = 0;  // characters in the current segment
  int32_t hasVoice = 0;
  int32_t state = WB_INIT;
  int32_t shownInAuto = 1;
  SharedValueMap* tween = nullptr;  // "automode"
  uint32_t stamp[4] = {};           // game time at the start of timers 11..14
  float appearance = 0;             // the last appearance amount
};

// ---- the balloon layer ----

FrameLayer* Wordballoon_create(int id, FrameLayer* parent);
WordballoonState* Wordballoon_state(FrameLayer* balloon);  // null for another class
void Wordballoon_setText(FrameLayer* balloon, const char16_t* key, const char16_t* name);  // cut at 15 units
void Wordballoon_setFont(FrameLayer* balloon, const char16_t* face);
void Wordballoon_setFontSize(FrameLayer* balloon, int size);
void Wordballoon_setFlags(FrameLayer* balloon, int flags);
void Wordballoon_setColor(FrameLayer* balloon, uint32_t argb);
void Wordballoon_setAlign(FrameLayer* balloon, int align);
void Wordballoon_setMessage(FrameLayer* balloon, const char16_t* text);
void Wordballoon_setOffset(FrameLayer* balloon, float x, float y);
void Wordballoon_setScreenPos(FrameLayer* balloon, float x, float y);
void Wordballoon_rebuild(FrameLayer* balloon);
void Wordballoon_build(FrameLayer* balloon, int chara);
void Wordballoon_loadFrame(FrameLayer* balloon);
void Wordballoon_followChara(FrameLayer* balloon);
void Wordballoon_applyMatrix(FrameLayer* balloon);
void Wordballoon_show(FrameLayer* balloon);
void WordballoonLayer_Play(FrameLayer* balloon);
void Wordballoon_setRevealProgress(FrameLayer* balloon, float progress);
void Wordballoon_stepReveal(FrameLayer* balloon);
void Wordballoon_hide(FrameLayer* balloon);
void Wordballoon_showAll(FrameLayer* balloon);
void WordballoonLayer_update(FrameLayer* balloon, float amount);
bool Wordballoon_isShownInAuto(FrameLayer* balloon);
// The reveal's progress after elapsed milliseconds: 1 when the segment takes no time.
float Wordballoon_revealProgress(uint32_t elapsedMs, int msPerChar, int segmentLength);
void Wordballoon_save(FrameLayer* balloon, StreamIO* stream);
bool Wordballoon_load(FrameLayer* balloon, StreamIO* stream);
bool Wordballoon_placeOnChara(int chara, float position[3], float scale[2]);

// ---- the list ----

void WordBalloonList_create();
void WordBalloonList_destroy();
void WordBalloonList_reset();  // every entry freed (new game)
FrameLayer* WordBalloonList_newLayer();
void WordBalloonList_setText();
void WordBalloonList_playLast(int continueFlag);
void WordBalloonList_releaseChara(FrameLayer* balloon);
void WordBalloon_removeTemporary();
void WordBalloonList_clear();
// A new balloon entry for the character: a non-empty source becomes its balloon source, the
// position its balloon offset.
void WordBalloonList_add(int chara, const char16_t* source, float x, float y);
void WordBalloonList_forward(int chara, float x, float y);  // the character's newest balloon's offset
void WordBalloonList_showAll(int chara);  // the whole text of the character's newest balloon
void WordBalloon_redrawAll();
bool WordBalloonList_isBusy();  // some balloon shows or reveals
void WordBalloonList_waitIdle();  // a modal wait until none does
void WordBalloonList_save(StreamIO* stream);
bool WordBalloonList_load(StreamIO* stream);  // false on a damaged record

int WordBalloonList_count();
FrameLayer* WordBalloonList_layerAt(int index);
int WordBalloonList_charaAt(int index);

void WordBalloonList_resetForTests();
