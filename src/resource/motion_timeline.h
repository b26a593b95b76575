// Timelines and variable tables that drive motion players: timelines read from JSON (a voice's
// lip-sync timeline among them) and their final values, the variables text, and the objects the
// system unit holds and releases without knowing which they are. These are plain data; the
// players they drive sit behind the motion device (resource/motion_device.h), and the
// characters' motion variables take their values too (adv/stage/chara.h).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/json.h"

struct StreamIO;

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
// A copy that is not running; null for null.
Timeline* Timeline_copy(const Timeline* timeline);
void Timeline_start(Timeline* timeline);  // running, from now
void Timeline_stop(Timeline* timeline);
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
// The same from a stream read to its end as UTF-8; null for a null stream.
MotionVariables* VariablesText_load(StreamIO* stream);

// The mouth's timeline of a voice: one frame per 735 samples (a 60th of a second at 44100 Hz),
// its level the block's peak x 5 / 32768 x gain, capped at 5, keyed where the level changes;
// the label "face_talk". Null when the voice does not open or holds no full block.
Timeline* LipSync_fromVoice(const char16_t* voice, float gain = 1.0f);
// The timeline document for keys of (block, level), as its JSON text would read: the last key is
// the end entry (content null, type 0), the others frames of type 2 at their level to three
// decimals.
json::Value* LipSync_timelineDocument(const std::vector<std::pair<int, float>>& keys);

void Motion_release(MotionObject* object);  // null-safe
