/*
 * Works out the percentage volume of a kind key and keeps one background voice whose name outlives
 * the stream playing it. The name says what should play, the resource what does. A tween moves the
 * ducking level in a value map, and its callbacks copy it into an atomic that the volume function
 * can read from the mixer thread. Until Bgv_Init makes the map, no ducking tween starts.
 */
#include "mixer/background_voice.h"

#include <atomic>
#include <cstdlib>

#include "anim/tweener.h"
#include "anim/value.h"
#include "base/hooks.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "stream/stream_forms.h"

namespace {

constexpr uint32_t kMusicKey = 0;
constexpr int kVoiceKind = 9, kBgvKind = 6, kMasterKind = 8, kGeneralVoiceKind = 2;
constexpr int kVoiceChannel = 9;
constexpr int kStopFadeMs = 300;
constexpr size_t kNameMax = 31;

struct BgvState {
  std::u16string name;
  Resource* resource = nullptr;  // owned reference to the running voice
  bool suspended = false;
  bool lastVoicePlaying = false;
  SharedValueMap* duck = nullptr;  // the tween target, "volume"
  // The target's "volume" as the mixer thread reads it; 0 while there is no target.
  std::atomic<float> duckVolume{0.0f};
};

BgvState& bgv() {
  static BgvState s;  // main thread, but for duckVolume
  return s;
}

// The tween's steps publish the duck target's volume for the mixer thread, whose next pass
// applies it at once.
void publishDuck(SharedValueMap* target, ValueArray*) {
  bgv().duckVolume.store(ValueMap_getNumber(target, u"volume"));
  SoundMixer_kindVolumesChanged();
}

void stopRunning() {
  BgvState& s = bgv();
  if (!s.resource) return;
  SoundMixer_FadeOut(s.resource, kStopFadeMs);
  Resource_release(s.resource);
  s.resource = nullptr;
}

// The name kept, or refused (empty, with a debug line) when it is longer than a name may be.
void keepName(const char16_t* name) {
  std::u16string kept = name ? name : u"";
  // Counted in UTF-16 units: 31 pass, 32 leave the name empty, so Bgv_Start then finds nothing to
  // play.
  if (kept.size() > kNameMax) {
    DebugLog(u"! background voice: name over %d characters refused: %s\n", int(kNameMax), kept.c_str());
    kept.clear();
  }
  bgv().name = kept;
}

int volume(const MixerHooks& h, uint32_t key) { return Hook_call(h, &MixerHooks::Config_getVolume, key); }

}  // namespace

int SoundVolume_ForKind(uint32_t key) {
  const MixerHooks& h = Mixer_hooks();
  if (Hook_call(h, &MixerHooks::Config_isMuted, key)) return 0;
  const int64_t master = volume(h, kMasterKind);
  const uint32_t kind = key & 0xFFFF;
  // The whole key is compared, so 0x10000, whose low half is also 0, takes the plain formula at
  // the end. Music 80 under master 50 gives 4000, thus 40 percent; a duck factor of 0.5 makes it
  // 20.
  if (key == kMusicKey) {
    const int64_t v = volume(h, key) * master;  // percent x 100
    if (!Hook_call(h, &MixerHooks::Config_getFadeBGM)) return int(v / 100);
    return int(double(v) * Hook_callOr(h, 1.0f, &MixerHooks::VarneSystem_getDuckFactor) / 100.0);
  }
  if (kind == kVoiceKind) return int(volume(h, key) * volume(h, kGeneralVoiceKind) * master / 10000);
  if (kind == kBgvKind) {
    // Key 0x20006 looks up the same character's voice volume under 0x20009. Voice 80, background
    // 50 and master 100 multiply to 400000; a duck level of 0.25 leaves 100000, thus 10 percent.
    const uint32_t voiceKey = (key & 0xFFFF0000u) | kVoiceKind;
    const int64_t v = volume(h, voiceKey) * volume(h, kBgvKind) * master;  // percent x 10000
    return int(double(v) * Bgv_DuckFactor() / 10000.0);
  }
  return int(volume(h, key) * master / 100);
}

void Bgv_Init() {
  BgvState& s = bgv();
  if (!s.duck) s.duck = SharedValueMap_new();
  if (!s.duck) {
    DebugLog(u"! background voice: no memory for the duck target\n");
    return;
  }
  ValueMap_setNumber(s.duck, u"volume", 1.0f);
  s.duckVolume.store(1.0f);
}

void Bgv_UpdateDucking() {
  BgvState& s = bgv();
  const bool playing = SoundChannel_IsPlaying(kVoiceChannel);
  // Only a change adds a tween; without this test every frame would start another.
  if (playing == s.lastVoicePlaying) return;
  s.lastVoicePlaying = playing;
  if (!s.duck) return;
  // The parameter map is shared, so the lock covers filling it, handing it over and clearing it
  // for the next user.
  TweenLock lock;
  ValueMap& params = TweenParams();
  ValueMap_setNumber(&params, u"volume", playing ? 0.0f : 1.0f);
  ValueMap_setNumber(&params, u"time", playing ? 0.3f : 1.0f);
  ValueMap_setFunction(&params, u"onUpdate", publishDuck);
  ValueMap_setFunction(&params, u"onComplete", publishDuck);
  Tweener_addTween(s.duck, &params);
  params.clear();
}

void Bgv_Set(const char16_t* name) {
  stopRunning();
  keepName(name);
  if (!bgv().suspended) Bgv_Start();
}

void Bgv_Start() {
  BgvState& s = bgv();
  // Cleared before the name is checked, so a resume with no name still lets a later Bgv_Set start
  // its voice.
  s.suspended = false;
  std::u16string character;
  if (s.name.empty() || !VoiceName_Character(s.name.c_str(), &character)) return;
  // A running voice is replaced, not left looping without an owner (a load while one runs).
  stopRunning();
  std::u16string path;
  if (!VoicePath_Find(s.name.c_str(), &path)) {
    DebugLog(u"bgv error: %s\r\n", s.name.c_str());
    return;
  }
  s.resource = SoundStream_open(path.c_str());
  if (!s.resource) {
    DebugLog(u"bgv load error: %s\r\n", s.name.c_str());
    return;
  }
  const uint32_t group = Hook_callOr(Mixer_hooks(), uint32_t(kVoiceKind), &MixerHooks::Config_getVoiceChannel, character.c_str());
  // Only the low half changes: group key 0x20009 plays as 0x20006, from which SoundVolume_ForKind
  // rebuilds the voice key.
  SoundMixer_PlayFull(s.resource, (group & 0xFFFF0000u) | kBgvKind, 0, true);
}

// Leaves the suspended flag alone: a name set during a fast-forward still waits for Bgv_Start.
void Bgv_Stop() {
  bgv().name.clear();
  stopRunning();
}

void Bgv_Suspend() {
  bgv().suspended = true;
  stopRunning();
}

float Bgv_DuckFactor() { return bgv().duckVolume.load(); }
const std::u16string& Bgv_Name() { return bgv().name; }
bool Bgv_IsRunning() { return bgv().resource != nullptr; }

void Bgv_WriteState(StreamIO* stream) { WStr_Write(bgv().name.c_str(), stream); }

void Bgv_ReadState(StreamIO* stream) {
  // The buffer is freed here once keepName has copied it; a null result leaves the name empty.
  char16_t* name = WStr_Read(stream);
  keepName(name);
  free(name);
}

void Bgv_resetForTests() {
  BgvState& s = bgv();
  if (s.resource) Resource_release(s.resource);
  s.resource = nullptr;
  if (s.duck) {
    // The tweens go first, while the map they write to still exists.
    Tweener_removeAll(s.duck);
    SharedValueMap_release(s.duck);
  }
  s.duck = nullptr;
  s.name.clear();
  s.suspended = s.lastVoicePlaying = false;
  s.duckVolume.store(0.0f);
}
