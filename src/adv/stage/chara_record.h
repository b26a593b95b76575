// The record of one character of the scenario: its dress and expression, its place and position
// on stage, the settings of its word balloon, emotion icon and text, its picture filter and the
// motion variables that drive a motion model. The character registry (adv/stage/chara.h) owns the
// records; this module gives their defaults, their name match and their saved form.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "format/json.h"

struct StreamIO;
class BinSink;
class BinSource;

struct CharaRecord {
  int32_t index = 0;            // position in the registry; not saved
  std::u16string folder;        // "AS" or the product whose folders hold the pictures
  std::u16string name;          // the registry key
  std::u16string dress;         // the third word of a character source
  std::u16string expression;    // the second word, without a trailing "_f"
  int32_t place = -1;           // stage-place slot, -1 none
  float position[3] = {};       // of the character layer
  float balloonOffset[3] = {150, -350, 0};
  float emotionOffset[3] = {150, -350, 0};
  std::u16string emotionSrc;
  int32_t emotionMode = 0;      // 0 normal, 1 fixed
  std::u16string balloonSrc;    // frame name and side
  std::u16string balloonName;   // picks the character for automatic balloons
  int32_t balloonCamera = 0;
  std::u16string balloonArt = u"none";
  float opacity = 1;
  int32_t reserved = 0;         // saved and loaded only
  int32_t messageType = 0;      // 1 message window, 0 word balloon
  int32_t messageDir = 0;       // 0 horizontal, 1 vertical
  std::u16string filter;        // "" = the game-wide character filter
  std::u16string balloonTextColor;  // "" = the user's colour
  std::unique_ptr<tagVariables> motion;
};

// A record with the defaults (position: half the logical width, the logical height, 0) and the
// motion variables declared.
CharaRecord* CharaRecord_new(const char16_t* folder, const char16_t* name);
void CharaRecord_free(CharaRecord* record);  // null-safe
bool CharaRecord_matchName(const CharaRecord* record, const char16_t* key);  // any letter case
// Declares the motion variables of a new record in the table.
void CharaRecord_declareMotion(tagVariables* variables);
// The motion variable that a layer property of that name sets (the variables from "head_UD" to
// "act_sp", the fades among them), in its declared spelling; null for any other name. Names are
// compared ignoring case.
const char16_t* CharaRecord_motionProperty(const char16_t* name);

bool CharaRecord_write(const CharaRecord* record, BinSink* sink);
bool CharaRecord_write(const CharaRecord* record, StreamIO* stream);
// A record read from its saved form (index 0); null when the data is short or damaged.
CharaRecord* CharaRecord_read(BinSource* source);
CharaRecord* CharaRecord_read(StreamIO* stream);
