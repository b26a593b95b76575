#include "mixer/sound_mixer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"

namespace {

constexpr size_t kListCapacity = 32;

struct MixerState {
  std::recursive_mutex lock;
  std::vector<SoundMixerEntry*> list;  // guarded by lock, like every entry
  std::atomic<size_t> listed{0};       // list.size(), for the thread's sleep
  std::thread thread;                  // main thread only
  std::atomic<bool> stop{false};
  std::atomic<SoundKindVolumeFunc> kindVolume{nullptr};
  // The thread sleeps here while a pass would have nothing to do (nothing listed, or no kind
  // volume yet); never taken while waiting for the lock above.
  std::mutex sleepLock;
  std::condition_variable wake;  // an entry made, the kind volume set, a stop
  std::atomic<bool> asleep{false};
  MixerState() { list.reserve(kListCapacity); }
};

MixerState& mixer() {
  static MixerState m;
  return m;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// The entry of a resource, or null; under the lock.
SoundMixerEntry* entryOf(Resource* resource) {
  for (SoundMixerEntry* e : mixer().list)
    if (e->resource == resource) return e;
  return nullptr;
}

int saturate(double value) {
  if (std::isnan(value)) return 0;
  return int(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

void releaseHeld(SoundMixerEntry* e) {
  for (; e->held > 0; --e->held) Resource_release(e->resource);
}

// The kind volumes of one pass: each kind key asked once (every entry of a kind gets the same
// answer within a pass).
struct KindVolumes {
  uint32_t keys[kListCapacity];
  int volumes[kListCapacity];
  size_t count = 0;
  int of(uint32_t key, SoundKindVolumeFunc fn) {
    for (size_t i = 0; i < count; ++i)
      if (keys[i] == key) return volumes[i];
    const int v = fn(key);
    if (count < kListCapacity) {
      keys[count] = key;
      volumes[count++] = v;
    }
    return v;
  }
};

// The entry's volume scaled by its kind's, handed to the sound when it changed.
void applyVolume(SoundMixerEntry* e, KindVolumes* pass = nullptr) {
  SoundKindVolumeFunc kind = mixer().kindVolume.load();
  const int64_t k = !kind ? 100 : pass ? pass->of(e->kindKey, kind) : kind(e->kindKey);
  const int v = static_cast<int>(std::clamp<int64_t>(int64_t(e->volume) * k / 100, 0, 100));
  if (v == e->applied) return;
  e->applied = v;
  SoundRes_setVolume(e->resource, v);
}

int applyEntry(SoundMixerEntry* e, KindVolumes* pass, uint32_t now);

bool passHasWork(const MixerState& m) { return m.listed.load() > 0 && m.kindVolume.load() != nullptr; }

// Wakes a sleeping thread (its next pass runs at once).
void wakeThread() {
  MixerState& m = mixer();
  std::lock_guard<std::mutex> guard(m.sleepLock);
  m.wake.notify_one();
}

// A pass, then a millisecond's sleep, while anything is listed; otherwise the thread sleeps
// until an entry is made, so a waiting game costs no mixer passes.
void threadMain() {
  MixerState& m = mixer();
  for (;;) {
    {
      std::unique_lock<std::mutex> sleep(m.sleepLock);
      if (!m.stop.load() && !passHasWork(m)) {
        m.asleep.store(true);
        m.wake.wait(sleep, [&m] { return m.stop.load() || passHasWork(m); });
        m.asleep.store(false);
      }
      if (m.stop.load()) return;
    }
    SoundMixer_RunPass();
    Thread_Sleep(1);
  }
}

}  // namespace

void SoundMixer_Start() {
  MixerState& m = mixer();
  if (m.thread.joinable()) return;
  m.stop.store(false);
  m.thread = std::thread(threadMain);
  pthread_setname_np(m.thread.native_handle(), "varne-mixer");
}

void SoundMixer_Shutdown() {
  MixerState& m = mixer();
  if (m.thread.joinable()) {
    m.stop.store(true);
    wakeThread();
    m.thread.join();
  }
  Guard guard(m.lock);
  while (!m.list.empty()) SoundMixer_Stop(m.list.back()->resource);
}

SoundMixerLock::SoundMixerLock() { mixer().lock.lock(); }
SoundMixerLock::~SoundMixerLock() { mixer().lock.unlock(); }

void SoundMixer_SetKindVolumeFunc(SoundKindVolumeFunc func) {
  mixer().kindVolume.store(func);
  if (func) wakeThread();
}

void SoundMixer_Play(Resource* resource, uint32_t kindKey, int startMs, int volume, int fadeInMs, bool loop) {
  if (!resource) return;
  Guard guard(mixer().lock);
  SoundMixer_Stop(resource);
  SoundMixer_Add(resource, kindKey);
  if (!entryOf(resource)) return;  // no memory for the entry: nothing plays
  if (fadeInMs >= 1) {
    SoundMixer_SetVolume(resource, 0);
    SoundMixer_Fade(resource, SOUND_FADE, volume, fadeInMs);
  } else {
    SoundMixer_SetVolume(resource, volume);
  }
  SoundMixer_PlayAt(resource, startMs, loop);
}

void SoundMixer_PlayFull(Resource* resource, uint32_t kindKey, int startMs, bool loop) {
  SoundMixer_Play(resource, kindKey, startMs, 100, 0, loop);
}

void SoundMixer_Add(Resource* resource, uint32_t kindKey) {
  if (!resource) return;
  MixerState& m = mixer();
  Guard guard(m.lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) {
    e = new (std::nothrow) SoundMixerEntry;
    if (!e) {
      DebugLog(u"! SoundMixer_Add: no memory for an entry\n");
      return;
    }
    e->resource = resource;
    e->kindKey = kindKey;
    m.list.push_back(e);
    m.listed.store(m.list.size());
    wakeThread();
  }
  Resource_addRef(resource);
  ++e->held;
}

void SoundMixer_PlayAt(Resource* resource, int startMs, bool loop) {
  if (!resource) return;
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) return;
  Resource_addRef(resource);
  ++e->held;
  // The start as a sample position, within the sound: a start past its end (a begin time of
  // days) plays from the end, as a start at the end does; a negative one from the beginning.
  const double rate = SoundRes_sampleRate(resource);
  const int32_t total = SoundRes_sampleCount(resource);
  const double last = total > 0 ? total : INT32_MAX;
  SoundRes_play(resource, static_cast<int32_t>(std::clamp(rate * (startMs / 1000.0), 0.0, last)), loop);
}

void SoundMixer_SetVolume(Resource* resource, int volume) {
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) return;
  e->volume = volume;
  applyVolume(e);  // a running fade's line takes over again on the next pass
}

void SoundMixer_Fade(Resource* resource, int mode, int target, int durationMs) {
  if (!resource) return;
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) return;
  e->fadeMode = mode;
  e->fadeStart = e->volume;
  e->fadeTarget = target;
  e->fadeStartTick = Timer_GetTime();
  e->fadeDuration = durationMs;
}

void SoundMixer_FadeOut(Resource* resource, int durationMs) {
  SoundMixer_Fade(resource, SOUND_FADE_STOP, 0, durationMs);
}

int SoundMixer_FadeOutKind(uint32_t kindKey, int durationMs) {
  MixerState& m = mixer();
  Guard guard(m.lock);
  for (size_t i = m.list.size(); i-- > 0;)
    if (m.list[i]->kindKey == kindKey) SoundMixer_FadeOut(m.list[i]->resource, durationMs);
  return 0;
}

void SoundMixer_Stop(Resource* resource) {
  if (!resource) return;
  Guard guard(mixer().lock);
  SoundMixer_StopSound(resource);
  SoundMixer_Remove(resource);
}

void SoundMixer_StopSound(Resource* resource) {
  if (!resource) return;
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) return;
  SoundRes_stop(resource);
  if (e->held > 1) {
    --e->held;
    Resource_release(resource);
  }
}

void SoundMixer_Remove(Resource* resource) {
  if (!resource) return;
  MixerState& m = mixer();
  Guard guard(m.lock);
  auto it = std::find_if(m.list.begin(), m.list.end(), [&](SoundMixerEntry* e) { return e->resource == resource; });
  if (it == m.list.end()) return;
  SoundMixerEntry* e = *it;
  m.list.erase(it);
  m.listed.store(m.list.size());
  releaseHeld(e);
  delete e;
}

int SoundMixer_ApplyEntry(SoundMixerEntry* e) { return applyEntry(e, nullptr, Timer_GetTime()); }

namespace {

int applyEntry(SoundMixerEntry* e, KindVolumes* pass, uint32_t now) {
  if (e->fadeMode != SOUND_FADE_NONE) {
    uint32_t elapsed = now - e->fadeStartTick;
    const uint32_t duration = static_cast<uint32_t>(std::max(e->fadeDuration, 0));
    if (elapsed >= duration) {
      if (e->fadeMode == SOUND_FADE_STOP) {
        e->fadeMode = SOUND_FADE_NONE;
        SoundMixer_Stop(e->resource);
        return 0;
      }
      elapsed = duration;
    }
    const float fraction = e->fadeDuration > 0 ? float(elapsed) / float(e->fadeDuration) : 1.0f;
    e->volume = static_cast<int32_t>(float(e->fadeTarget - e->fadeStart) * fraction + float(e->fadeStart));
  }
  applyVolume(e, pass);
  return 1;
}

}  // namespace

void SoundMixer_RunPass() {
  MixerState& m = mixer();
  if (!m.kindVolume.load()) return;
  Guard guard(m.lock);
  KindVolumes kinds;
  const uint32_t now = Timer_GetTime();
  for (size_t i = 0; i < m.list.size();) {
    SoundMixerEntry* e = m.list[i];
    if (applyEntry(e, &kinds, now) == 0) continue;  // a finished fade-out removed it
    if (SoundRes_isPlaying(e->resource)) {
      ++i;
      continue;
    }
    SoundMixer_Stop(e->resource);
  }
}

int SoundMixer_Count() {
  MixerState& m = mixer();
  Guard guard(m.lock);
  return static_cast<int>(m.list.size());
}

bool SoundMixer_GetEntry(Resource* resource, SoundMixerEntry* out) {
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (e) *out = *e;
  return e != nullptr;
}

std::vector<SoundMixerEntry> SoundMixer_Entries() {
  MixerState& m = mixer();
  Guard guard(m.lock);
  std::vector<SoundMixerEntry> copies;
  for (const SoundMixerEntry* e : m.list) copies.push_back(*e);
  return copies;
}

bool SoundMixer_IsRunning() { return mixer().thread.joinable(); }
bool SoundMixer_IsAsleep() { return mixer().asleep.load(); }

void SoundMixer_resetForTests() {
  SoundMixer_Shutdown();
  SoundMixer_SetKindVolumeFunc(nullptr);
}

int SoundMixer_percent(float factor) { return saturate(double(factor) * 100.0); }
int SoundMixer_milliseconds(float seconds) { return saturate(double(seconds) * 1000.0); }
