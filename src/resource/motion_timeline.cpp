/*
 * Builds timelines, which map a label to its list of key frames, from JSON documents or from the
 * loudness of a voice recording, and reads final values out of them. A Timeline owns its document
 * and its frame lists are bare pointers into it, so the two have to live and die together; a copy
 * therefore clones the document and indexes it again. A recording becomes a generated document and
 * passes through the same indexing as a loaded file. Separately, name and number pairs in plain
 * text parse into the same MotionVariables that hold final values.
 */
#include "resource/motion_timeline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "sound/ogg_reader.h"
#include "stream/stream_io.h"

namespace {

// Timelines are started, stopped and copied from the players' calls and the main thread.
std::recursive_mutex& timelineLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Null and non-object values give null, so lookups can be chained without checks in between.
const json::Value* member(const json::Value* object, std::u16string_view key) {
  if (!object || object->type != json::kObject) return nullptr;
  return static_cast<const json::ObjectValue*>(object)->find(key);
}

// Text goes through strtof, so "1.5x" gives 1.5 and "x" gives 0. A non-ASCII character becomes
// '?', which ends the number there.
float numberOf(const json::Value* value) {
  if (!value) return 0;
  if (value->type == json::kNumber) return static_cast<const json::NumberValue*>(value)->value;
  if (value->type == json::kString) {
    std::string text;
    for (char16_t c : static_cast<const json::StringValue*>(value)->value) text += c < 0x80 ? char(c) : '?';
    return std::strtof(text.c_str(), nullptr);
  }
  return 0;
}

}  // namespace

// Takes the document over at once: it is deleted even when the list is absent and null comes back,
// so a caller must not touch it after the call.
Timeline* Timeline_fromDocument(json::Value* document) {
  std::unique_ptr<json::Value> owned(document);
  const json::Value* list = member(member(document, u"value"), u"variableList");
  if (!list || list->type != json::kArray) return nullptr;
  auto timeline = std::make_unique<Timeline>();
  for (const auto& item : static_cast<const json::ArrayValue*>(list)->items) {
    const json::Value* label = member(item.get(), u"label");
    const json::Value* frames = member(item.get(), u"frameList");
    if (!label || label->type != json::kString || !frames || frames->type != json::kArray) continue;
    timeline->frames[static_cast<const json::StringValue*>(label)->value] = static_cast<const json::ArrayValue*>(frames);
  }
  // Moving the unique_ptr leaves the document where it is in memory, so the list pointers gathered
  // above stay good.
  timeline->document = std::move(owned);
  return timeline.release();
}

Timeline* Timeline_load(const char16_t* path) {
  json::Value* document = path ? json_loadFile(path) : nullptr;
  if (!document) {
    DebugLog(u"! Timeline_load: %s does not parse\n", path ? path : u"");
    return nullptr;
  }
  return Timeline_fromDocument(document);
}

void Timeline_delete(Timeline* timeline) {
  std::lock_guard<std::recursive_mutex> hold(timelineLock());
  delete timeline;
}

Timeline* Timeline_copy(const Timeline* timeline) {
  if (!timeline || !timeline->document) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(timelineLock());
  return Timeline_fromDocument(timeline->document->clone());
}

void Timeline_start(Timeline* timeline) {
  if (!timeline) return;
  std::lock_guard<std::recursive_mutex> hold(timelineLock());
  timeline->running = true;
  timeline->startTime = Timer_GetTime();
}

void Timeline_stop(Timeline* timeline) {
  if (!timeline) return;
  std::lock_guard<std::recursive_mutex> hold(timelineLock());
  timeline->running = false;
}

// An absent member reads as 0, and so do the value and easing of an end entry whose content is
// null.
TimelineFrame Timeline_readFrame(const json::Value* frame) {
  TimelineFrame f;
  f.type = numberOf(member(frame, u"type"));
  f.time = numberOf(member(frame, u"time"));
  const json::Value* content = member(frame, u"content");
  f.value = numberOf(member(content, u"value"));
  f.easing = numberOf(member(content, u"easing"));
  return f;
}

MotionVariables* Timeline_finalValues(const Timeline* timeline) {
  if (!timeline) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(timelineLock());
  auto out = std::make_unique<MotionVariables>();
  for (const auto& [label, frames] : timeline->frames) {
    size_t n = frames->items.size();
    if (n == 0) continue;
    // Generated timelines close with an end entry that holds no value, so the frame before the
    // last is taken: index 3 of 5. A lone frame is read itself.
    const json::Value* frame = frames->items[n >= 2 ? n - 2 : 0].get();
    out->values.members[label] = std::make_unique<json::NumberValue>(Timeline_readFrame(frame).value);
  }
  return out.release();
}

MotionVariables* Timeline_getVariables(const Timeline* timeline) { return Timeline_finalValues(timeline); }

// Reads lines of "name,number" and stops at the first that does not fit, keeping the pairs before
// it: with lines "a,1", "b,x" and "c,2" only a is kept. A name starts with a letter or '_', goes
// on with letters, digits or '_', and has at most 63 characters.
MotionVariables* VariablesText_parse(std::string_view text) {
  auto out = std::make_unique<MotionVariables>();
  size_t i = 0, n = text.size();
  auto blanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  };
  while (true) {
    blanks();
    if (i >= n) break;
    if (text[i] == '\n') {  // an empty line is no pair: the parse ends
      break;
    }
    size_t start = i;
    if (!(std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_')) break;
    while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    if (i - start > 63) break;
    std::string name(text.substr(start, i - start));
    blanks();
    if (i >= n || text[i] != ',') break;
    ++i;
    blanks();
    size_t numberStart = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // A lone sign or point is refused for want of a digit, while "5." and ".5" pass. A second
    // point ends the number, and the end-of-line check below then stops the parse.
    bool digits = false, point = false;
    while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
      point |= text[i] == '.';
      digits |= text[i] != '.';
      ++i;
    }
    if (!digits) break;
    std::string number(text.substr(numberStart, i - numberStart));
    blanks();
    if (i < n && text[i] != '\n') break;
    if (i < n) ++i;
    out->values.members[std::u16string(name.begin(), name.end())] =
        std::make_unique<json::NumberValue>(std::strtof(number.c_str(), nullptr));
  }
  return out.release();
}

MotionVariables* VariablesText_load(StreamIO* stream) {
  if (!stream) return nullptr;
  std::string text;
  char buffer[4096];
  for (int n; (n = StreamIO_Read(stream, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return VariablesText_parse(text);
}

json::Value* LipSync_timelineDocument(const std::vector<std::pair<int, float>>& keys) {
  // The document a generated timeline's text reads as: every key a frame of "face_talk" at its
  // block with its level to three decimals, the last key the end entry.
  auto object = [](std::initializer_list<std::pair<const char16_t*, json::Value*>> members) {
    auto* o = new json::ObjectValue;
    for (const auto& [key, value] : members) o->insert(key, value);
    return o;
  };
  auto number = [](float v) { return new json::NumberValue(v); };
  auto* frames = new json::ArrayValue;
  for (size_t k = 0; k < keys.size(); ++k) {
    json::Value* content = nullptr;
    float type = 0;
    // The last key gives only its time: its content is null and its type 0, with its level unused.
    if (k + 1 == keys.size()) {
      content = new json::NullValue;
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", double(keys[k].second));
      content = object({{u"value", number(std::strtof(text, nullptr))}, {u"easing", number(0)}});
      type = 2;
    }
    frames->items.emplace_back(object({{u"time", number(float(keys[k].first))}, {u"content", content}, {u"type", number(type)}}));
  }
  auto* variables = new json::ArrayValue;
  variables->items.emplace_back(object({{u"frameList", frames}, {u"label", new json::StringValue(u"face_talk")}}));
  json::Value* value = object({{u"variableList", variables},
                               {u"loopBegin", number(-1)},
                               {u"lastTime", number(-1)},
                               {u"loopEnd", number(-1)},
                               {u"label", new json::StringValue(u"voice")}});
  return object({{u"value", value}, {u"id", new json::StringValue(u"emote_timeline")}});
}

Timeline* LipSync_fromVoice(const char16_t* voice, float gain) {
  constexpr int kBlock = 735;  // a 60th of a second at 44100 Hz
  OggReader* reader = voice ? OggReader_Open(voice, 16) : nullptr;
  if (!reader) return nullptr;
  const int channels = std::max<int>(1, OggReader_Format(reader).channels);
  std::vector<int16_t> samples(size_t(kBlock) * channels);
  std::vector<std::pair<int, float>> keys;
  float previous = 0;
  for (int block = 0;; ++block) {
    // A block is full when all its samples arrive, however the reader splits them.
    int got = 0;
    while (got < kBlock) {
      // got and n count samples per channel, so the offset into the interleaved buffer is
      // multiplied by channels.
      int n = OggReader_Read(reader, samples.data() + size_t(got) * channels, kBlock - got);
      if (n <= 0) break;
      got += n;
    }
    // The end of the voice and a read failure both stop here, and a partly filled block is
    // dropped. A voice shorter than one block leaves no keys and gives null.
    if (got < kBlock) break;
    int peak = 0;
    // Widened to int first, since the absolute value of -32768 does not fit in 16 bits.
    for (int16_t v : samples) peak = std::max(peak, std::abs(int(v)));
    // A peak of 16384 at a gain of 1 gives 2.5; larger products are held at 5.
    float level = std::min(5.0f, float(peak) * 5.0f / 32768.0f * gain);
    // A key is written only where the level changes: blocks at levels 1, 1, 2 give keys at blocks
    // 0 and 2.
    if (keys.empty() || level != previous) keys.emplace_back(block, level);
    previous = level;
  }
  OggReader_Close(reader);
  if (keys.empty()) return nullptr;
  return Timeline_fromDocument(LipSync_timelineDocument(keys));
}

void Motion_release(MotionObject* object) { delete object; }
