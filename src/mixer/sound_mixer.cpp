#include "mixer/sound_mixer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"

namespace {

constexpr size_t kListCapacity = 32;
// The longest the thread waits between passes while anything is listed, in real time: what
// changes without a word to the mixer (a kind-volume function whose answers move by
// themselves) is applied at most this late. Every change the program makes wakes the thread at
// once, so this is only a safety net, and a long one: each wake of a waiting thread costs
// about as much as a whole pass.
constexpr uint32_t kRecheckMs = 500;

// The earliest next fade step of the list, on the engine clock (Timer_GetTime).
struct NextStep {
  bool any = false;
  uint32_t at = 0;
};

struct MixerState {
  std::recursive_mutex lock;
  std::vector<SoundMixerEntry*> list;  // guarded by lock, like every entry
  std::atomic<size_t> listed{0};       // list.size(), for the thread's sleep
  std::thread thread;                  // main thread only
  std::atomic<bool> stop{false};
  std::atomic<SoundKindVolumeFunc> kindVolume{nullptr};
  // The thread waits here between passes; never taken while waiting for the lock above. The
  // fields below are guarded by it.
  std::mutex sleepLock;
  std::condition_variable wake;  // a change, a stop
  bool changed = true;           // something changed since the last pass began: one runs at once
  bool waiting = false;          // the thread waits with nothing due before `step`
  NextStep step;                 // what it waits for, besides a change and the recheck
  std::atomic<uint32_t> recheckMs{kRecheckMs};
  std::atomic<bool> asleep{false};
  std::atomic<uint64_t> passes{0};
  MixerState() { list.reserve(kListCapacity); }
};

MixerState& mixer() {
  static MixerState m;
  return m;
}

// Whether this thread is stopping a sound whose entry it takes away next: the device's word
// that the sound stopped (on the stopping thread) then asks for no pass.
bool& removingHere() {
  thread_local bool removing = false;
  return removing;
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
NextStep runPass();

bool passHasWork(const MixerState& m) { return m.listed.load() > 0 && m.kindVolume.load() != nullptr; }

// Something a pass applies has changed: the thread's next pass runs at once.
void wakeThread() {
  MixerState& m = mixer();
  std::lock_guard<std::mutex> guard(m.sleepLock);
  m.changed = true;
  m.wake.notify_one();
}

// A pass runs when something changed (an entry made or changed, a kind volume, a sound that
// stopped) and when the next fade step is due, and at least every recheck while anything is
// listed; between them the thread sleeps. With nothing listed, or no kind-volume function, it
// sleeps until that changes.
void threadMain() {
  using Clock = std::chrono::steady_clock;
  MixerState& m = mixer();
  NextStep step;
  Clock::time_point lastPass = Clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> sleep(m.sleepLock);
      for (;;) {
        if (m.stop.load()) return;
        if (!passHasWork(m)) {
          m.asleep.store(true);
          m.wake.wait(sleep);
          m.asleep.store(false);
          continue;
        }
        if (m.changed) break;
        const Clock::duration recheck = lastPass + std::chrono::milliseconds(m.recheckMs.load()) - Clock::now();
        if (recheck <= Clock::duration::zero()) break;
        Clock::duration wait = recheck;
        if (step.any) {
          const int32_t toStep = static_cast<int32_t>(step.at - Timer_GetTime());
          if (toStep <= 0) break;
          // A fake clock (tests) moves without a word: it is looked at every millisecond.
          wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(Timer_isReal() ? toStep : 1));
        }
        m.waiting = true;
        m.step = step;
        m.wake.wait_for(sleep, wait);
        m.waiting = false;
      }
      m.changed = false;
    }
    step = runPass();
    lastPass = Clock::now();
  }
}

// The elapsed time at which a fade's volume next differs from its volume at `elapsed` (the
// passes apply nothing new before it): the line's volume moves one way only, so the first
// change is found by halving. A fade that stops its sound is due at its end at the latest; one
// that holds its target and reached it, or moves no more, is not due at all (false).
bool nextFadeStep(const SoundMixerEntry* e, uint32_t elapsed, uint32_t* step) {
  const uint32_t duration = static_cast<uint32_t>(std::max(e->fadeDuration, 0));
  if (elapsed >= duration) return false;
  auto volumeAt = [e](uint32_t t) {
    const float fraction = e->fadeDuration > 0 ? float(t) / float(e->fadeDuration) : 1.0f;
    return static_cast<int32_t>(float(e->fadeTarget - e->fadeStart) * fraction + float(e->fadeStart));
  };
  const int32_t now = volumeAt(elapsed);
  if (e->fadeMode != SOUND_FADE_STOP && volumeAt(duration) == now) return false;
  uint32_t same = elapsed, other = duration;  // volumeAt(same) == now; `other` is a step
  while (other - same > 1) {
    const uint32_t mid = same + (other - same) / 2;
    (volumeAt(mid) != now ? other : same) = mid;
  }
  *step = other;
  return true;
}

}  // namespace

void SoundMixer_Start() {
  MixerState& m = mixer();
  if (m.thread.joinable()) return;
  m.stop.store(false);
  {
    std::lock_guard<std::mutex> guard(m.sleepLock);
    m.changed = true;
  }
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
  }
  wakeThread();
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
  wakeThread();
}

void SoundMixer_SetVolume(Resource* resource, int volume) {
  Guard guard(mixer().lock);
  SoundMixerEntry* e = entryOf(resource);
  if (!e) return;
  e->volume = volume;
  applyVolume(e);  // a running fade's line takes over again on the next pass
  if (e->fadeMode != SOUND_FADE_NONE) wakeThread();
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
  wakeThread();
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
  bool& removing = removingHere();
  const bool was = std::exchange(removing, true);
  SoundMixer_StopSound(resource);
  removing = was;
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

void SoundMixer_RunPass() { runPass(); }

namespace {

// One pass; the earliest next fade step.
NextStep runPass() {
  MixerState& m = mixer();
  NextStep next;
  if (!m.kindVolume.load()) return next;
  Guard guard(m.lock);
  const uint32_t now = Timer_GetTime();  // after the lock: no fade starts later than it
  m.passes.fetch_add(1, std::memory_order_relaxed);
  KindVolumes kinds;
  for (size_t i = 0; i < m.list.size();) {
    SoundMixerEntry* e = m.list[i];
    if (applyEntry(e, &kinds, now) == 0) continue;  // a finished fade-out removed it
    if (!SoundRes_isPlaying(e->resource)) {
      SoundMixer_Stop(e->resource);
      continue;
    }
    uint32_t step;
    if (e->fadeMode != SOUND_FADE_NONE && nextFadeStep(e, now - e->fadeStartTick, &step)) {
      const uint32_t at = e->fadeStartTick + step;
      if (!next.any || static_cast<int32_t>(at - next.at) < 0) next = {true, at};
    }
    ++i;
  }
  return next;
}

}  // namespace

void SoundMixer_kindVolumesChanged() {
  if (mixer().listed.load() > 0) wakeThread();
}

void SoundMixer_soundsStopped() {
  if (mixer().listed.load() > 0 && !removingHere()) wakeThread();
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

uint64_t SoundMixer_passCount() { return mixer().passes.load(); }

bool SoundMixer_isWaiting() {
  MixerState& m = mixer();
  std::lock_guard<std::mutex> guard(m.sleepLock);
  return m.waiting && !m.changed && (!m.step.any || static_cast<int32_t>(m.step.at - Timer_GetTime()) > 0);
}

void SoundMixer_setRecheckForTests(uint32_t ms) { mixer().recheckMs.store(ms); }

void SoundMixer_resetForTests() {
  SoundMixer_Shutdown();
  SoundMixer_SetKindVolumeFunc(nullptr);
  SoundMixer_setRecheckForTests(kRecheckMs);
}

int SoundMixer_percent(float factor) { return saturate(double(factor) * 100.0); }
int SoundMixer_milliseconds(float seconds) { return saturate(double(seconds) * 1000.0); }
