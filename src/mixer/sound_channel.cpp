/*
 * Plays sounds on a fixed set of channels and keeps what a channel should play (number, product,
 * loop, active) apart from the stream that plays it. The low half of a key picks the channel,
 * while the whole key goes on to the mixer. Number and loop flag are set first, because the play
 * calls build the path from the number and start the stream with the flag. The active flag can
 * outlive a stream, which lets a fast-forward or a saved game drop the sound and
 * SoundChannel_Resume open it again.
 */
#include "mixer/sound_channel.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "anim/tweener.h"
#include "base/hooks.h"
#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"

namespace {

constexpr int kBgmChannel = 0, kSeChannel = 1, kEnvChannel = 7, kVoiceChannel = 9;
constexpr int kSwitchFadeMs = 300;
constexpr int kResumeFadeMs = 1000;
constexpr uint32_t kVoiceKind = 9;

using Channels = std::array<SoundChannel, kSoundChannels>;

Channels& channels() {
  static Channels c;  // main thread only
  return c;
}

// Key 0x30009 and plain 9 both mean channel 9. An index past the array gives null, which the
// callers treat as nothing to do.
SoundChannel* channelOf(uint32_t key) {
  const uint32_t index = key & 0xFFFF;
  return index < kSoundChannels ? &channels()[index] : nullptr;
}

// The current product's name, refused (empty, with a debug line) when it is too long to keep.
std::u16string keptProduct() {
  const char16_t* name = Hook_call(Mixer_hooks(), &MixerHooks::Setup_currentFolder);
  std::u16string product = name ? name : u"";
  if (product.size() > size_t(kProductNameMax)) {
    DebugLog(u"! sound channel: product name over %d characters: %s\n", kProductNameMax, product.c_str());
    product.clear();
  }
  return product;
}

// SoundChannel_Stop clears the active flag, so it is set again afterwards; otherwise
// SoundChannel_Resume would not restart the channel.
void stopKeepingActive(int channel) {
  SoundChannel_Stop(uint32_t(channel), kSwitchFadeMs);
  channels()[size_t(channel)].active = 1;
}

// Low byte first whatever the machine's own order: bytes 1, 2, 0, 0 give 513. A short read leaves
// the value untouched.
bool readU32(StreamIO* stream, uint32_t* value) {
  uint8_t b[4];
  if (StreamIO_ReadFull(stream, b, 4) != 4) return false;
  *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

void writeU32(StreamIO* stream, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  StreamIO_Write(stream, b, 4);
}

}  // namespace

void SoundChannel_Play(uint32_t key, int startMs, float volume, int fadeInMs, const char16_t* path) {
  SoundChannel* c = channelOf(key);
  if (!c) return;
  c->volume = volume;
  SoundChannel_Stop(key, kSwitchFadeMs);
  // During a scene skip no stream is opened, yet the channel still becomes active below, as it
  // does when the open fails. The saved record and the resume thus see what should be playing.
  if (!Direct3D_sceneSkipActive()) {
    c->resource = SoundStream_open(path);
    if (c->resource) SoundMixer_Play(c->resource, key, startMs, SoundMixer_percent(volume), fadeInMs, c->loop != 0);
  }
  c->active = 1;
}

void SoundChannel_Stop(uint32_t key, int milliseconds) {
  SoundChannel* c = channelOf(key);
  if (!c) return;
  if (Resource* r = c->resource) {
    if (milliseconds < 1)
      SoundMixer_Stop(r);
    else
      SoundMixer_FadeOut(r, milliseconds);
    // The channel forgets the stream before giving up its reference. The active flag is cleared
    // below even when there was no stream, since a channel can be active without one.
    c->resource = nullptr;
    Resource_release(r);
  }
  c->active = 0;
}

void SoundChannel_FadeStop(int channel, int milliseconds) { SoundChannel_Stop(uint32_t(channel), milliseconds); }

void SoundChannel_SetVolume(uint32_t key, float volume, int milliseconds) {
  SoundChannel* c = channelOf(key);
  if (!c) return;
  c->volume = volume;
  if (c->resource) SoundMixer_Fade(c->resource, SOUND_FADE, SoundMixer_percent(volume), milliseconds);
}

// Only the flag changes here; SoundChannel_Play passes it on when it next starts a stream.
void SoundChannel_SetLoop(int channel, int loop) {
  if (SoundChannel* c = channelOf(uint32_t(channel))) c->loop = loop ? 1 : 0;
}

// Asks the stream, not the active flag, which stays 1 after a sound has run to its end.
bool SoundChannel_IsPlaying(int channel) {
  SoundChannel* c = channelOf(uint32_t(channel));
  return c && c->resource && SoundRes_isPlaying(c->resource);
}

void SoundChannel_StopAll() {
  for (int c = 0; c < kSoundChannels; ++c) SoundChannel_Stop(uint32_t(c), 0);
}

void SoundChannel_StopMusic(int milliseconds) {
  SystemSound_StopBgm();
  SoundChannel_StopSe(milliseconds);
  SoundChannel_StopVoice(milliseconds);
}

// An index outside the range wraps onto an existing channel, unlike channelOf, which refuses it.
const SoundChannel& SoundChannel_Get(int channel) { return channels()[size_t(channel) % kSoundChannels]; }

// ---- BGM ----

void SoundChannel_SetBgm(int number) {
  SoundChannel& c = channels()[kBgmChannel];
  c.number = number;
  // The product is kept with the number, so a later restart looks in the same product even if
  // another has been selected since.
  c.product = keptProduct();
}

void SoundChannel_SetBgmLoop(int loop) { SoundChannel_SetLoop(kBgmChannel, loop); }

void SoundChannel_PlayBgmFile(int startMs, float volume, int fadeInMs) {
  const SoundChannel& c = channels()[kBgmChannel];
  std::u16string path;
  // The result is not tested: with no file found the old music still fades out and the channel
  // counts as active. SoundChannel_PlaySeFile instead leaves the running effect alone.
  BgmPath_Find(c.product.c_str(), c.number, &path);
  SoundChannel_Play(kBgmChannel, startMs, volume, fadeInMs, path.c_str());
}

void SoundChannel_RestartBgm(int fadeInMs) { SoundChannel_PlayBgmFile(0, 1.0f, fadeInMs); }

void SoundChannel_PlayBgm(int number) {
  SoundChannel_SetBgm(number);
  SoundChannel_SetBgmLoop(1);
  SoundChannel_RestartBgm(0);
}

void SoundChannel_StopBgm(int milliseconds) {
  channels()[kBgmChannel].number = 0;
  SoundChannel_Stop(kBgmChannel, milliseconds);
}

// The points go straight to the open stream; the channel keeps no copy, so the saved record does
// not hold them.
void SoundChannel_SetBgmLoopPoints(int32_t begin, int32_t end) {
  SoundRes_setLoop(channels()[kBgmChannel].resource, true, begin, end);
}

int SoundChannel_GetBgm() { return channels()[kBgmChannel].number; }
bool SoundChannel_IsBgmOn() { return channels()[kBgmChannel].active != 0; }
const std::u16string& SoundChannel_BgmFolder() { return channels()[kBgmChannel].product; }

// ---- the looping sound effect ----

void SoundChannel_SetSe(int number) {
  SoundChannel& c = channels()[kSeChannel];
  c.number = number;
  c.product = keptProduct();
}

void SoundChannel_SetSeLoop(int loop) {
  SoundChannel_SetLoop(kSeChannel, loop);
  if (!loop) SoundChannel_Stop(kSeChannel, 0);
}

void SoundChannel_PlaySeFile(int startMs, float volume, int fadeInMs) {
  const SoundChannel& c = channels()[kSeChannel];
  std::u16string path;
  if (SePath_Find(c.product.c_str(), c.number, &path)) SoundChannel_Play(kSeChannel, startMs, volume, fadeInMs, path.c_str());
}

void SoundChannel_RestartSe(int fadeInMs) { SoundChannel_PlaySeFile(0, 1.0f, fadeInMs); }

void SoundChannel_PlaySeName(const char16_t* name, int startMs, float volume, int fadeInMs) {
  std::u16string path = u".\\data\\se\\";
  path += name ? name : u"";
  path += u".ogg";
  SoundChannel_Play(kSeChannel, startMs, volume, fadeInMs, path.c_str());
}

void SoundChannel_StopSe(int milliseconds) {
  channels()[kSeChannel].number = 0;
  SoundChannel_Stop(kSeChannel, milliseconds);
}

// ---- the voice ----

bool SoundChannel_PlayVoiceVolume(const char16_t* name, float volume) {
  if (!name || !*name) return false;
  std::u16string path;
  // Names without a file return before anything is stopped, so the voice already playing goes on.
  if (!VoicePath_Find(name, &path)) return false;
  std::u16string character;
  VoiceName_Character(name, &character);
  const MixerHooks& h = Mixer_hooks();
  const uint32_t key = Hook_callOr(h, kVoiceKind, &MixerHooks::Config_getVoiceChannel, character.c_str());
  if (Tweener_isSkipping()) return false;
  SoundChannel_Play(key, 0, volume, 0, path.c_str());
  // The group keys have 9 as their low half, so the stream lands on this channel whatever the
  // character. It is null after a failed open or during a scene skip, and the result is then
  // false.
  return channels()[kVoiceChannel].resource != nullptr;
}

void SoundChannel_PlayVoice(const char16_t* name) { SoundChannel_PlayVoiceVolume(name, 1.0f); }
void SoundChannel_StopVoice(int milliseconds) { SoundChannel_Stop(kVoiceChannel, milliseconds); }

// ---- fast-forward ----

void SoundChannel_FadeAllKeep() {
  Hook_call(Mixer_hooks(), &MixerHooks::VarneSystem_stopVoice);
  SoundChannel_Stop(kEnvChannel, kSwitchFadeMs);
  if (channels()[kBgmChannel].active) stopKeepingActive(kBgmChannel);
  const SoundChannel& se = channels()[kSeChannel];
  if (se.active && se.loop) stopKeepingActive(kSeChannel);
  Bgv_Suspend();
}

void SoundChannel_Resume() {
  const MixerHooks& h = Mixer_hooks();
  if (Hook_call(h, &MixerHooks::QuickJump_isReplaying)) return;
  if (channels()[kBgmChannel].active) SoundChannel_RestartBgm(kResumeFadeMs);
  const SoundChannel& se = channels()[kSeChannel];
  // With the loop flag off this stops the effect at once and clears its active flag; with it on,
  // nothing changes.
  SoundChannel_SetSeLoop(se.loop);
  if (se.active && se.loop) SoundChannel_RestartSe(kResumeFadeMs);
  Bgv_Start();
  Hook_call(h, &MixerHooks::Cutin2_processDefault);
}

// ---- saved state ----

void SoundChannel_WriteRecord(StreamIO* stream, int channel) {
  const SoundChannel& c = SoundChannel_Get(channel);
  uint32_t volumeBits;
  // The float's bits are stored unconverted: volume 1.0 is written as 0x3F800000.
  std::memcpy(&volumeBits, &c.volume, 4);
  for (uint32_t v : {1u, uint32_t(c.active), uint32_t(c.loop), uint32_t(c.number), volumeBits, c.reserved[0], c.reserved[1]})
    writeU32(stream, v);
  WStr_Write(c.product.c_str(), stream);
}

bool SoundChannel_ReadRecord(StreamIO* stream, int channel) {
  uint32_t v[7];
  for (uint32_t& value : v)
    if (!readU32(stream, &value)) {
      DebugLog(u"! sound channel %d: the saved record is cut short\n", channel);
      return false;
    }
  char16_t* product = WStr_Read(stream);
  if (!product) {
    DebugLog(u"! sound channel %d: the saved product name cannot be read\n", channel);
    return false;
  }
  // The channel is touched only after the whole record has been read, so a short one leaves it as
  // it was.
  SoundChannel& c = channels()[size_t(channel) % kSoundChannels];
  c.active = v[1] ? 1 : 0;
  c.loop = v[2] ? 1 : 0;
  c.number = int32_t(v[3]);
  std::memcpy(&c.volume, &v[4], 4);
  c.reserved[0] = c.reserved[1] = 0;
  c.product = product;
  free(product);
  // An overlong name does not fail the record: its bytes are already consumed, so the next record
  // can still be read.
  if (c.product.size() > size_t(kProductNameMax)) {
    DebugLog(u"! sound channel %d: product name over %d characters refused\n", channel, kProductNameMax);
    c.product.clear();
  }
  return true;
}

void SoundChannel_WriteState(StreamIO* stream) {
  SoundChannel_WriteRecord(stream, kBgmChannel);
  SoundChannel_WriteRecord(stream, kSeChannel);
  Bgv_WriteState(stream);
}

void SoundChannel_ReadState(StreamIO* stream) {
  // Records carry no channel number, so the order must match SoundChannel_WriteState. After a
  // failed one the stream position means nothing and the rest is left unread; the resume runs
  // either way.
  if (SoundChannel_ReadRecord(stream, kBgmChannel) && SoundChannel_ReadRecord(stream, kSeChannel)) Bgv_ReadState(stream);
  SoundChannel_Resume();
}

uint32_t getbgmtime() {
  Resource* r = channels()[kBgmChannel].resource;
  if (!r) return 0;
  // Time left, not time played: length 90000 at position 30000 gives 60000.
  const int rest = SoundRes_lengthMs(r) - SoundRes_positionMs(r);
  return rest > 0 ? uint32_t(rest) : 0;
}

void SoundChannel_resetForTests() {
  for (SoundChannel& c : channels()) {
    // Released without telling the mixer, which Mixer_resetForTests has shut down beforehand.
    if (c.resource) Resource_release(c.resource);
    c = SoundChannel{};
  }
}
