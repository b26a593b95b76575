/*
 * Turns sound elements of a scenario into calls on the sound channels, the mixer and the system
 * music. Attributes are read as text that is never null, then converted, with defaults chosen at
 * each call. Music and looping effects go through channels 0 and 1, where the loop flag is set
 * before playback starts; one-shot effects go straight to the mixer. Skipping drops one-shot
 * effects and shortens the music's fade-out, but music and looping effects still start.
 */
#include "mixer/sound_tag.h"

#include <string>

#include "anim/tweener.h"
#include "base/hooks.h"
#include "base/wstr.h"
#include "format/decimal.h"
#include "format/xml.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"

namespace {

constexpr uint32_t kSeKind = 1;

// A missing attribute reads as empty text, so callers may dereference the result or take its
// length without a null test.
const char16_t* attr(const XmlNode* node, const char16_t* name) {
  const char16_t* value = XmlNode_getAttr(node, name);
  return value ? value : u"";
}

bool blank(const char16_t* text) { return WStr_IsBlank(text); }

// Milliseconds of a time attribute (seconds), truncated and saturating; def when it is empty.
int milliseconds(const char16_t* text, float defSeconds) {
  // Holds the default before the hook runs, so the default also stands if the hook writes nothing.
  float seconds = defSeconds;
  if (*text) Hook_call(Mixer_hooks(), &MixerHooks::ValueParse_time, text, &seconds);
  return SoundMixer_milliseconds(seconds);
}

// Blank text gives full volume, so a caller that must tell "no volume given" from 1.0 has to test
// the text itself.
float factor(const char16_t* text) { return blank(text) ? 1.0f : WStr_ToFloat(text); }

bool skipping() { return Tweener_isSkipping(); }

bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A sound effect played once as kind 1; the mixer keeps it until it ends.
void playSeOnce(const std::u16string& path, float volume, int fadeInMs) {
  Resource* r = SoundStream_open(path.c_str());
  if (!r) return;
  SoundMixer_Play(r, kSeKind, 0, SoundMixer_percent(volume), fadeInMs, false);
  // Drops only the reference taken by the open above.
  Resource_release(r);
}

}  // namespace

void SoundTag_Dispatch(const XmlNode* node) {
  const char16_t* name = XmlNode_name(node);
  if (!name) return;
  if (U16_IEquals(name, u"sound"))
    SoundTag_Sound(node);
  else if (U16_IEquals(name, u"soundwait"))
    SoundTag_SoundWait(node);
  else if (U16_IEquals(name, u"soundstop"))
    SoundTag_SoundStop(node);
}

void SoundTag_Sound(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  if (U16_IEquals(attr(node, u"type"), u"system")) {
    SystemSound_PlaySystemBgm(src);
    return;
  }
  // "name" counts only when "src" is blank; a result below 1 turns the tag into a volume change.
  const int number = Text_ToInt(blank(src) ? attr(node, u"name") : src);
  const char16_t* fade = attr(node, u"fade-time");
  const char16_t* volume = attr(node, u"volume");
  if (number >= 1) {
    SoundChannel_SetBgmLoop(U16_IEquals(attr(node, u"loop"), u"false") ? 0 : 1);
    SoundChannel_SetBgm(number);
    SoundChannel_PlayBgmFile(milliseconds(attr(node, u"begin-time"), 0), factor(volume), milliseconds(fade, 0));
    const int begin = Text_ToInt(attr(node, u"loop-begin")), end = Text_ToInt(attr(node, u"loop-end"));
    // One non-zero end is enough: begin 0 with end 441000 is passed on, while 0 and 0 set no
    // points.
    if (begin || end) SoundChannel_SetBgmLoopPoints(begin, end);
    return;
  }
  // With volume "0.5" and no "fade-time" the music moves to half volume over 500 ms; with neither
  // number nor volume nothing happens.
  if (!blank(volume)) SoundChannel_SetVolume(0, factor(volume), milliseconds(fade, 0.5f));
}

void SoundTag_SoundWait(const XmlNode*) {
  Hook_call(Mixer_hooks(), &MixerHooks::tag, Fmt_String(u"<wait time='%dms'>", int(getbgmtime())).c_str());
}

void SoundTag_SoundStop(const XmlNode* node) {
  const int ms = skipping() ? 0 : milliseconds(attr(node, u"time"), 0);
  SoundChannel_StopBgm(ms);
}

void SoundTag_Se(const XmlNode* node) {
  const char16_t* src = attr(node, u"src");
  const char16_t* loop = attr(node, u"loop");
  const char16_t* volumeText = attr(node, u"volume");
  const float volume = factor(volumeText);
  const int fadeIn = milliseconds(attr(node, u"fade-time"), 0);
  const bool looping = U16_IEquals(loop, u"true");
  const size_t length = std::char_traits<char16_t>::length(src);
  // The last character decides: "bell" is a file name, while "12", or a name ending in a digit,
  // goes on to the number path.
  if (length > 2 && asciiLetter(src[length - 1])) {
    if (looping) {
      SoundChannel_SetLoop(1, 1);
      SoundChannel_PlaySeName(src, 0, volume, fadeIn);
      return;
    }
    // Cleared before the skip test, so channel 1 loses its loop flag even when the effect itself
    // is not played.
    SoundChannel_SetLoop(1, 0);
    if (skipping()) return;
    playSeOnce(Fmt_String(u".\\data\\se\\%s.ogg", src), volume, fadeIn);
    return;
  }
  const int number = Text_ToInt(src);
  if (number < 1) {
    // Tests the text because the parsed factor is 1.0 for a blank volume too. The fade time
    // defaults to 0 here, not to half a second as for music.
    if (blank(volumeText))
      DebugLog(u"SE error\r\n");
    else
      SoundChannel_SetVolume(1, volume, fadeIn);
    return;
  }
  if (looping) {
    SoundChannel_SetLoop(1, 1);
    SoundChannel_SetSe(number);
    SoundChannel_PlaySeFile(0, volume, fadeIn);
    return;
  }
  SoundChannel_SetLoop(1, 0);
  if (skipping()) return;
  std::u16string path;
  if (SePath_Find(nullptr, number, &path)) playSeOnce(path, volume, fadeIn);
}
