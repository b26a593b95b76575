/*
 * Runs the mixer on a null audio backend, with settings from a map and sound files made on the
 * spot, so a test can render step by step and ask which sounds the mixer holds. Both constructors
 * end in start(), which puts the map in front of the program's own settings; run() then moves
 * audio, clock, time events and mixer on together. The hooks reach the map through one file-wide
 * pointer, so worlds must not overlap.
 */
#include "sound_world.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "fake_time.h"
#include "main/program.h"
#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "stream/stream_io.h"
#include "format/decimal.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "sound/direct_sound.h"
#include "sound/sound_fixture.h"

namespace {

std::u16string upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return text;
}

std::map<std::u16string, std::u16string>* g_ini = nullptr;

// Null means the test set no such value, and the hooks then ask the real settings. Both names are
// upper-cased, as ini() does when storing, so case does not matter.
const std::u16string* iniValue(const char16_t* section, const char16_t* key) {
  if (!g_ini || !section || !key) return nullptr;
  auto found = g_ini->find(upper(section) + u"/" + upper(key));
  return found == g_ini->end() ? nullptr : &found->second;
}

}  // namespace

SoundWorld::SoundWorld(const std::filesystem::path& gameFolder, FakeTime* clock) : folder_(gameFolder), clock_(clock) {
  start();
}

SoundWorld::SoundWorld(FakeTime* clock) : clock_(clock), ownFolder_(true) {
  char pattern[] = "/tmp/varne_sound_XXXXXX";
  if (mkdtemp(pattern)) folder_ = std::filesystem::canonical(pattern);
  PathResolver_Reset();
  PathResolver_SetBase(folder_);
  StreamIOMan_Setup();
  start();
}

void SoundWorld::start() {
  g_ini = &ini_;
  AudioDevice_SetDefaultBackend(AudioBackend::Null);
  DirectSound_Init(nullptr);
  // Types that are already registered are left alone; ownTypes_ then keeps the destructor from
  // resetting the resource manager.
  if (ResMan_findType(u"SOUND_STREAM") < 0) {
    ownTypes_ = true;
    ResMan_init();
    SoundStatic_registerType();
    SoundStream_registerType();
  }
  MixerHooks hooks = Mixer_hooks();
  Program_fillMixerHooks(&hooks);
  // The lambdas capture nothing and reach the wrapped hooks through this static. It is assigned
  // separately because an initializer would run for the first world only, and before the overrides
  // below, or the fallback would call itself.
  static MixerHooks real;
  real = hooks;
  hooks.Setup_getIniString = [](void*, const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out,
                                int size) {
    if (const std::u16string* v = iniValue(section, key)) {
      // Leaves room for the terminator: with size 4, "12345" is stored as "123".
      std::u16string t = v->substr(0, size_t(size - 1));
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
    } else {
      real.Setup_getIniString(real.user, section, key, def, out, size);
    }
  };
  hooks.Setup_getIniInt = [](void*, const char16_t* section, const char16_t* key, int def) {
    const std::u16string* v = iniValue(section, key);
    return v ? Text_ToInt(v->c_str()) : real.Setup_getIniInt(real.user, section, key, def);
  };
  Mixer_setHooks(&hooks);
  SoundMixer_SetKindVolumeFunc(SoundVolume_ForKind);
}

SoundWorld::~SoundWorld() {
  Mixer_resetForTests();
  if (ownTypes_) ResMan_resetForTests();
  DirectSound_Release();
  TimeEvent_WaitThreadsEnded();
  AudioDevice_SetDefaultBackend(AudioBackend::Sdl);
  // The pointer must not outlive ini_, which is destroyed after this body.
  g_ini = nullptr;
  if (ownFolder_) {
    StreamIOMan_Release();
    PathResolver_Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

void SoundWorld::ogg(const std::string& relative, int milliseconds, double hz) {
  constexpr int kRate = 22050;
  std::filesystem::path file = folder_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The sample count is worked out in int, product first: 200 ms gives 22050 * 200 / 1000 = 4410
  // mono samples.
  std::ofstream(file, std::ios::binary) << soundtest::EncodeOgg(soundtest::Signal(kRate * milliseconds / 1000, 1, kRate, hz), 1, kRate);
}

void SoundWorld::ini(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  ini_[upper(section) + u"/" + upper(key)] = value;
}

// Works in whole steps of 10 ms, so 25 ms renders three steps and moves the clock by 30. Samples
// are appended to out, two per frame, after whatever it already holds.
void SoundWorld::run(int milliseconds, std::vector<int16_t>* out) {
  std::vector<int16_t> step(2 * kAudioMixStepFrames);
  for (int t = 0; t < milliseconds; t += 10) {
    AudioNull_Render(step.data(), kAudioMixStepFrames);
    if (out) out->insert(out->end(), step.begin(), step.end());
    if (clock_) clock_->advance(10);
    TimeEvent_Pump();
    SoundMixer_RunPass();
  }
}

void SoundWorld::playMusicAndLoop(int bgm, int se) {
  char name[32];
  std::snprintf(name, sizeof name, "data/bgm/%02d.ogg", bgm);
  ogg(name, 3000);
  std::snprintf(name, sizeof name, "data/se/%02d.ogg", se);
  ogg(name, 3000);
  SoundChannel_PlayBgm(bgm);
  SoundChannel_SetSeLoop(1);
  SoundChannel_SetSe(se);
  SoundChannel_RestartSe(0);
}

void SoundWorld::systemSounds() {
  for (const char* key : {"OK", "CANCEL", "FOCUS", "MOUSEOVER", "SETFOCUS", "ERROR", "CHECK", "PAGE", "START", "LOGO",
                          "TITLE", "MENUOK"}) {
    // The file is written with slashes, while the setting below names it with backslashes, the
    // form played() compares with.
    ogg(std::string("data/se/") + key + ".ogg", 200);
    std::u16string name(key, key + std::strlen(key));
    ini(u"SYSTEMSE", name, u"data\\se\\" + name + u".ogg");
  }
}

std::vector<std::string> SoundWorld::files() {
  std::vector<std::string> names;
  for (const SoundMixerEntry& e : SoundMixer_Entries())
    names.push_back(Text_ToUtf8(static_cast<const char16_t*>(Resource_key(e.resource))));
  return names;
}

// Compares the whole name, case included: "OK" matches only data\se\OK.ogg. It sees just the
// entries the mixer holds now, so a sound whose entry is gone no longer counts.
bool SoundWorld::played(const std::string& systemSound) {
  for (const std::string& f : files())
    if (f == "data\\se\\" + systemSound + ".ogg") return true;
  return false;
}

void SoundWorld::silence() {
  for (const SoundMixerEntry& e : SoundMixer_Entries()) SoundMixer_Stop(e.resource);
}

// One key per entry, in the mixer's order, so a kind with two entries appears twice.
std::vector<uint32_t> SoundWorld::kinds() {
  std::vector<uint32_t> keys;
  for (const SoundMixerEntry& e : SoundMixer_Entries()) keys.push_back(e.kindKey);
  return keys;
}
