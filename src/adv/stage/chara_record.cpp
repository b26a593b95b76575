/*
 * Builds, frees, matches and serializes character records, and holds the table of motion variable
 * names that the rest of the code depends on. A new record gets its start position from the
 * logical screen size and a motion table with its names declared. A loaded one takes both from the
 * stream instead, without passing through the declaring step. Writer and reader walk the same
 * fields in the same fixed order, so the two functions must change together.
 */
#include "adv/stage/chara_record.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "format/bin_io.h"
#include "format/format_io.h"
#include "platform/text.h"
#include "render/direct3d.h"

namespace {

// The motion variables a new record declares, in their order; those with a value follow.
constexpr const char16_t* kDeclared[] = {
    u"realize", u"parts_scale", u"hair_scale", u"bust_scale", u"head_UD", u"head_LR", u"head_slant", u"body_UD",
    u"body_LR", u"face_eye_UD", u"face_eye_LR", u"face_eye_open", u"face_eyebrow", u"face_mouth", u"face_talk",
    u"face_tears", u"face_cheek", u"act_bg", u"all_UD", u"all_LR", u"all_slant", u"move_UD", u"move_LR",
    u"body_slant", u"act_sp", u"wind", u"windStart", u"windGoal", u"windSpeed", u"windPowMin", u"windPowMax",
    u"emote-neutral"};

// The member takes ownership of value, and a value already stored under the name is released. The
// caller holds the table's lock.
void setValue(tagVariables* v, const std::u16string& name, json::Value* value) { v->members[name].reset(value); }

bool writeVec(BinSink* sink, const float v[3]) {
  return Bin_WriteF32(sink, v[0]) && Bin_WriteF32(sink, v[1]) && Bin_WriteF32(sink, v[2]);
}
bool readVec(BinSource* source, float v[3]) {
  return Bin_ReadF32(source, &v[0]) && Bin_ReadF32(source, &v[1]) && Bin_ReadF32(source, &v[2]);
}
// On a failed read *out keeps its old value. The cast restores negatives: a place of -1 is written
// as 0xFFFFFFFF and comes back as -1.
bool readI32(BinSource* source, int32_t* out) {
  uint32_t u = 0;
  if (!Bin_ReadU32(source, &u)) return false;
  *out = static_cast<int32_t>(u);
  return true;
}

}  // namespace

void CharaRecord_declareMotion(tagVariables* v) {
  std::lock_guard<std::recursive_mutex> guard(v->lock);
  // Each name starts as null, so it exists in the table before it has a value; the lines after the
  // fades replace five of these nulls with real defaults.
  for (const char16_t* name : kDeclared) setValue(v, name, new json::NullValue);
  for (char16_t c = u'a'; c <= u'j'; ++c) setValue(v, std::u16string(u"fade_") + c, new json::NullValue);
  for (char16_t c = u'q'; c <= u'z'; ++c) setValue(v, std::u16string(u"fade_") + c, new json::NullValue);
  setValue(v, u"realize", new json::NumberValue(0));
  for (const char16_t* name : {u"parts_scale", u"hair_scale", u"bust_scale"}) setValue(v, name, new json::NumberValue(1));
  setValue(v, u"wind", new json::StringValue(u"stopped"));
}

const char16_t* CharaRecord_motionProperty(const char16_t* name) {
  // Built once on the first call and never changed, so the returned pointers stay valid after the
  // call.
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> list;
    for (const char16_t* n : kDeclared) list.push_back(n);
    // The order of kDeclared decides what counts as a layer property: the slice runs from
    // "head_UD" through "act_sp", 21 names, leaving out "realize", the scales, the wind group and
    // "emote-neutral". Both end names must stay in the table, in this order, or the slice is
    // invalid.
    auto from = std::find(list.begin(), list.end(), u"head_UD"), to = std::find(list.begin(), list.end(), u"act_sp");
    list = std::vector<std::u16string>(from, to + 1);
    // Adds the 20 fades that are declared, skipping k to p. "FADE_B" thus finds "fade_b", while
    // "fade_m" gives null.
    for (char16_t c = u'a'; c <= u'z'; ++c)
      if (c <= u'j' || c >= u'q') list.push_back(std::u16string(u"fade_") + c);
    return list;
  }();
  if (!name) return nullptr;
  for (const std::u16string& n : names)
    if (U16_IEquals(n, name)) return n.c_str();
  return nullptr;
}

CharaRecord* CharaRecord_new(const char16_t* folder, const char16_t* name) {
  auto* record = new (std::nothrow) CharaRecord;
  if (!record) return nullptr;
  record->folder = folder ? folder : u"";
  record->name = name ? name : u"";
  int width = 0, height = 0;
  Screen_getLogicalSize(&width, &height);
  // The division is done in float: a logical size of 1281 by 720 gives x 640.5 and y 720, with z
  // left at 0.
  record->position[0] = static_cast<float>(width) / 2;
  record->position[1] = static_cast<float>(height);
  record->motion = std::make_unique<tagVariables>();
  CharaRecord_declareMotion(record->motion.get());
  return record;
}

void CharaRecord_free(CharaRecord* record) { delete record; }

bool CharaRecord_matchName(const CharaRecord* record, const char16_t* key) {
  return record && key && U16_IEquals(record->name, key);
}

bool CharaRecord_write(const CharaRecord* r, BinSink* sink) {
  // No field names or tags are written, so position in the stream alone identifies a string. This
  // order differs from the struct's declaration order.
  for (const std::u16string* s : {&r->folder, &r->name, &r->dress, &r->expression, &r->balloonSrc, &r->balloonArt,
                                  &r->balloonTextColor, &r->balloonName, &r->emotionSrc, &r->filter})
    if (!LpStr_Write(sink, *s)) return false;
  bool ok = Bin_WriteU32(sink, uint32_t(r->place)) && writeVec(sink, r->position) && writeVec(sink, r->balloonOffset) &&
            Bin_WriteF32(sink, r->opacity) && Bin_WriteU32(sink, uint32_t(r->reserved)) &&
            Bin_WriteU32(sink, uint32_t(r->balloonCamera)) && Bin_WriteU32(sink, uint32_t(r->messageType)) &&
            Bin_WriteU32(sink, uint32_t(r->messageDir)) && Bin_WriteU32(sink, uint32_t(r->emotionMode)) &&
            writeVec(sink, r->emotionOffset);
  if (!ok) return false;
  // A record without a motion table still writes an empty one, because the reader expects a table
  // at the end of each record.
  if (!r->motion) return tagVariables().writeBinary(sink);
  std::lock_guard<std::recursive_mutex> guard(r->motion->lock);
  return r->motion->writeBinary(sink);
}

bool CharaRecord_write(const CharaRecord* record, StreamIO* stream) {
  StreamBinSink sink(stream);
  return CharaRecord_write(record, &sink);
}

CharaRecord* CharaRecord_read(BinSource* source) {
  // The unique_ptr frees the half-filled record on every early return; ownership passes to the
  // caller only at release.
  std::unique_ptr<CharaRecord> r(new (std::nothrow) CharaRecord);
  if (!r) return nullptr;
  for (std::u16string* s : {&r->folder, &r->name, &r->dress, &r->expression, &r->balloonSrc, &r->balloonArt,
                            &r->balloonTextColor, &r->balloonName, &r->emotionSrc, &r->filter})
    if (!LpStr_Read(source, s)) return nullptr;
  bool ok = readI32(source, &r->place) && readVec(source, r->position) && readVec(source, r->balloonOffset) &&
            Bin_ReadF32(source, &r->opacity) && readI32(source, &r->reserved) && readI32(source, &r->balloonCamera) &&
            readI32(source, &r->messageType) && readI32(source, &r->messageDir) && readI32(source, &r->emotionMode) &&
            readVec(source, r->emotionOffset);
  if (!ok) return nullptr;
  r->motion = std::make_unique<tagVariables>();
  if (!json_ObjectValue_read(r->motion.get(), source)) return nullptr;
  return r.release();
}

CharaRecord* CharaRecord_read(StreamIO* stream) {
  StreamBinSource source(stream);
  return CharaRecord_read(&source);
}
