// The motion properties of a character's layer: its motion variables, its neutral timeline and
// its lips, handed to the model of the layer's picture.
#include "adv/stage/chara.h"
#include "adv/stage/chara_record.h"
#include "adv/stage/ol3d.h"
#include "base/wstr.h"
#include "platform/text.h"
#include "resource/motion_timeline.h"

namespace {

bool is(const std::u16string& a, const char16_t* b) { return U16_IEquals(a, b); }

// The neutral timeline: a previous one still playing is played once more, and the new one loops;
// a model without that timeline takes the character's timeline file of the name as attachment.
void setNeutral(int index, FrameLayer* picture, const char16_t* value) {
  std::u16string previous = Chara_getMotionString(index, u"emote-neutral");
  bool stopOnly = false;
  if (!is(previous, u"stop") && OL3D_emoteIsPlaying(picture, previous.c_str())) {
    OL3D_emotePlay(picture, previous.c_str());
    stopOnly = is(value, u"stop");
  }
  if (!stopOnly && !OL3D_playEmoteTimeline(picture, value)) {
    CharaRecord* record = Chara_get(index);
    std::u16string path;
    if (record && Chara_hasTextFile(record->name.c_str(), value, &path)) {
      Timeline* timeline = Timeline_load(path.c_str());
      OL3D_setEmoteAttachment(picture, timeline);
      Timeline_delete(timeline);
    }
  }
  Chara_setMotionString(index, u"emote-neutral", value);
}

}  // namespace

bool Chara_setMotionProperty(int index, FrameLayer* picture, const char16_t* name, const char16_t* value) {
  if (!name) return false;
  if (!value) value = u"";
  if (const char16_t* variable = CharaRecord_motionProperty(name)) {
    Chara_setMotionNumber(index, variable, WStr_ToFloat(value));
    OL3D_setEmoteRealize(picture, variable, value);
  } else if (U16_IEquals(name, u"emote-neutral")) {
    setNeutral(index, picture, value);
  } else if (U16_IEquals(name, u"voice")) {
    OL3D_emoteCommand(picture, value);
  } else {
    return false;
  }
  return true;
}
