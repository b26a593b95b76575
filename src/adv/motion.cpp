/*
 * Reads motion data into variable sets without playing it. A timeline comes from a JSON document,
 * which it keeps because its frame lists point into it; one value per label is then taken from
 * those lists. A second parser builds the same kind of set from lines of text. Results are handed
 * over as raw pointers that the caller must release.
 */
#include "adv/motion.h"

#include <cctype>
#include <cstdlib>

#include "platform/debug_log.h"

namespace {

// Gives null for a null or non-object parent, so lookups can be nested and checked once at the
// end.
const json::Value* member(const json::Value* object, std::u16string_view key) {
  if (!object || object->type != json::kObject) return nullptr;
  return static_cast<const json::ObjectValue*>(object)->find(key);
}

float numberOf(const json::Value* value) {
  if (!value) return 0;
  if (value->type == json::kNumber) return static_cast<const json::NumberValue*>(value)->value;
  if (value->type == json::kString) {
    std::string text;
    // Characters outside ASCII become question marks, where strtof stops; text without a leading
    // number gives 0.
    for (char16_t c : static_cast<const json::StringValue*>(value)->value) text += c < 0x80 ? char(c) : '?';
    return std::strtof(text.c_str(), nullptr);
  }
  return 0;
}

}  // namespace

// There is no player to draw through a blur: the shader is not loaded.
void Blur_init() {}

Timeline* Timeline_fromDocument(json::Value* document) {
  // Ownership is taken at once, so the document is freed on the early return too.
  std::unique_ptr<json::Value> owned(document);
  const json::Value* list = member(member(document, u"value"), u"variableList");
  if (!list || list->type != json::kArray) return nullptr;
  auto timeline = std::make_unique<Timeline>();
  for (const auto& item : static_cast<const json::ArrayValue*>(list)->items) {
    const json::Value* label = member(item.get(), u"label");
    const json::Value* frames = member(item.get(), u"frameList");
    // A malformed entry is skipped and the rest are still read.
    if (!label || label->type != json::kString || !frames || frames->type != json::kArray) continue;
    // Stores a pointer into the document, not a copy; a repeated label keeps its last list.
    timeline->frames[static_cast<const json::StringValue*>(label)->value] = static_cast<const json::ArrayValue*>(frames);
  }
  // The document must move into the timeline, or its frame pointers would dangle after this
  // function.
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

void Timeline_delete(Timeline* timeline) { delete timeline; }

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
  auto out = std::make_unique<MotionVariables>();
  for (const auto& [label, frames] : timeline->frames) {
    size_t n = frames->items.size();
    if (n == 0) continue;
    // Takes the last frame but one: of three frames, index 1. A single frame is used itself, and
    // an empty list gives no variable.
    const json::Value* frame = frames->items[n >= 2 ? n - 2 : 0].get();
    out->values.members[label] = std::make_unique<json::NumberValue>(Timeline_readFrame(frame).value);
  }
  return out.release();
}

MotionVariables* Timeline_getVariables(const Timeline* timeline) { return Timeline_finalValues(timeline); }

// Reads "name,number" lines and stops at the first malformed one, keeping the pairs before it:
// "a,1\nb,x" yields only a. The result is never null.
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
    bool digits = false, point = false;
    while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
      point |= text[i] == '.';
      digits |= text[i] != '.';
      ++i;
    }
    // At least one digit is required, so "." or a lone sign ends the parse.
    if (!digits) break;
    std::string number(text.substr(numberStart, i - numberStart));
    blanks();
    // The pair is stored only after its line ends properly. Exponents are not read, so "1e5" stops
    // here and is dropped.
    if (i < n && text[i] != '\n') break;
    if (i < n) ++i;
    out->values.members[std::u16string(name.begin(), name.end())] =
        std::make_unique<json::NumberValue>(std::strtof(number.c_str(), nullptr));
  }
  return out.release();
}

void Motion_release(MotionObject* object) { delete object; }

void Motion_releaseAll() {}
