// Motion-character support without a motion player: there is no player here (motion pictures
// fall back to pictures, and the blur shader a player would be drawn through is not needed), but
// the engine's side of the timelines and variables that would drive one is: timelines read from
// JSON (a voice's lip-sync timeline among them) and their final values, and the variables text.
// Those values are set on the characters' motion variables (adv/chara.h).
//
// Timelines and variable sets handed to the system unit are motion objects it releases through
// Motion_release.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "format/json.h"

void Blur_init();

// What the system unit holds and releases without knowing which it is.
struct MotionObject {
  virtual ~MotionObject() = default;
};

// A parsed timeline: every variable's frame list by its label.
struct Timeline : MotionObject {
  std::unique_ptr<json::Value> document;
  std::map<std::u16string, const json::ArrayValue*, std::less<>> frames;  // into document
  bool running = false;
  uint32_t startTime = 0;
};

struct MotionVariables : MotionObject {
  tagVariables values;
};

// A timeline from a JSON file (".txtz" inflated first); null when it does not parse or holds no
// variable list.
Timeline* Timeline_load(const char16_t* path);
// The same from a parsed document (the timeline takes it; null when it is not a timeline).
Timeline* Timeline_fromDocument(json::Value* document);
void Timeline_delete(Timeline* timeline);
// Each variable with frames at the value of the frame before the last (the last is a generated
// timeline's end entry); a single frame gives its own value.
MotionVariables* Timeline_finalValues(const Timeline* timeline);
MotionVariables* Timeline_getVariables(const Timeline* timeline);
// A frame's type, time, value and easing ("content"."value", "content"."easing"; a string read as
// a number; missing: 0).
struct TimelineFrame {
  float type = 0, time = 0, value = 0, easing = 0;
};
TimelineFrame Timeline_readFrame(const json::Value* frame);

// Lines of a name, a comma and a number; the parse ends at the first line that is not, with the
// lines before it read. Every name becomes a declared variable with its number.
MotionVariables* VariablesText_parse(std::string_view utf8);

void Motion_release(MotionObject* object);  // null-safe
// Releases what motion players would hold at shut-down: nothing without a player.
void Motion_releaseAll();
