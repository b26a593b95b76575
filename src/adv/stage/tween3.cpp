/*
 * Moves groups of three floats from one value to another over game time. A caller sets a track and
 * then starts it; the first evaluation stamps the start, and the one that finds the time used up
 * clears the active flag. The layer functions run these steps over an array of tracks, and the
 * evaluated parameters then give the picture matrix.
 */
#include "adv/stage/tween3.h"

#include <cmath>

#include "anim/easing.h"
#include "format/bin_io.h"
#include "shell/clock.h"

namespace {

constexpr float kDegree = 0.017453292f;

bool differs(float a, float b) { return !(a == b); }  // NaN differs from everything

}  // namespace

uint32_t Camera_now() { return GameTimer_now(); }

uint32_t Tween3_milliseconds(float seconds) {
  if (!(seconds > 0)) return 0;
  double ms = double(seconds) * 1000.0;
  // Converting a double beyond the 32-bit range is undefined, so it is capped first; 1.5 seconds
  // gives 1500.
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

void Tween3_set(Tween3* track, float x, float y, float z, float duration, int easing) {
  // The old target must be copied before it is overwritten below. A track resting at 10 and set to
  // 30 over 2 seconds runs from 10 to 30; with no duration both ends are 30.
  if (duration > 0) {
    for (int i = 0; i < 3; ++i) track->from[i] = track->to[i];
  } else {
    track->from[0] = x, track->from[1] = y, track->from[2] = z;
  }
  track->to[0] = x, track->to[1] = y, track->to[2] = z;
  track->duration = duration;
  track->easing = easing;
}

void Tween3_start(Tween3* track) {
  for (int i = 0; i < 3; ++i)
    if (differs(track->from[i], track->to[i])) {
      track->active = 1;
      track->start = 0;
      return;
    }
}

void Tween3_evaluate(Tween3* track, uint32_t time, float* x, float* y, float* z) {
  if (track->start == 0) track->start = Camera_now();
  float* out[3] = {x, y, z};
  if (!track->active) {
    for (int i = 0; i < 3; ++i)
      if (out[i]) *out[i] = track->to[i];
    return;
  }
  // Unsigned subtraction stays right when the timer wraps. A time before the start becomes huge:
  // 900 against a start of 1000 gives 4294967196 ms, which ends any track of ordinary length.
  float elapsed = float(uint32_t(time - track->start)) / 1000.0f;
  // Written as a negation so that a NaN duration ends the track too.
  if (!(elapsed < track->duration)) {
    track->active = 0;
    elapsed = track->duration;
  }
  // The easing takes a begin value and a change, not two ends: from 100 to 40 passes 100 and -60.
  for (int i = 0; i < 3; ++i)
    if (out[i])
      *out[i] = float(Easing_eval(track->easing, elapsed, track->from[i], double(track->to[i]) - track->from[i],
                                  track->duration));
}

uint32_t Tween3_endTime(const Tween3* track) {
  if (!track->active) return 0;
  return track->start + Tween3_milliseconds(track->duration);
}

bool Tween3_write(const Tween3* track, BinSink* sink) {
  bool ok = Bin_WriteU32(sink, uint32_t(track->active)) && Bin_WriteU32(sink, Camera_now() - track->start);
  for (int i = 0; i < 3 && ok; ++i) ok = Bin_WriteF32(sink, track->from[i]);
  for (int i = 0; i < 3 && ok; ++i) ok = Bin_WriteF32(sink, track->to[i]);
  return ok && Bin_WriteF32(sink, track->duration) && Bin_WriteU32(sink, uint32_t(track->easing));
}

bool Tween3_read(Tween3* track, BinSource* source) {
  Tween3 t;
  uint32_t active = 0, elapsed = 0, easing = 0;
  bool ok = Bin_ReadU32(source, &active) && Bin_ReadU32(source, &elapsed);
  for (int i = 0; i < 3 && ok; ++i) ok = Bin_ReadF32(source, &t.from[i]);
  for (int i = 0; i < 3 && ok; ++i) ok = Bin_ReadF32(source, &t.to[i]);
  ok = ok && Bin_ReadF32(source, &t.duration) && Bin_ReadU32(source, &easing);
  if (!ok) return false;
  t.active = int32_t(active);
  // May wrap below zero harmlessly: 600 ms saved and read back at time 200 gives 4294966896, and
  // the subtraction in Tween3_evaluate yields 600 again.
  t.start = Camera_now() - elapsed;
  t.easing = int32_t(easing);
  *track = t;
  return true;
}

void LayerTransform_evaluate(Tween3 tracks[TRACK_COUNT], uint32_t time, LayerParams* p) {
  float o = 0;
  Tween3_evaluate(&tracks[TRACK_OPACITY], time, &o, nullptr, nullptr);
  p->opacity = o < 0 ? 0 : (o > 1 ? 1 : o);
  // NaN fails both comparisons above and would pass through unclamped.
  if (std::isnan(o)) p->opacity = 0;
  Tween3_evaluate(&tracks[TRACK_POSITION], time, &p->position[0], &p->position[1], &p->position[2]);
  Tween3_evaluate(&tracks[TRACK_CENTER], time, &p->center[0], &p->center[1], nullptr);
  Tween3_evaluate(&tracks[TRACK_ROTATION], time, &p->rotation, nullptr, nullptr);
  Tween3_evaluate(&tracks[TRACK_SCALE], time, &p->scale[0], &p->scale[1], nullptr);
}

bool LayerTransform_write(const Tween3 tracks[TRACK_COUNT], BinSink* sink) {
  for (int i = 0; i < TRACK_COUNT; ++i)
    if (!Tween3_write(&tracks[i], sink)) return false;
  return true;
}

bool LayerTransform_read(Tween3 tracks[TRACK_COUNT], BinSource* source) {
  // Read aside first, so that a failure at a later track leaves all of the caller's tracks as they
  // were.
  Tween3 read[TRACK_COUNT];
  for (int i = 0; i < TRACK_COUNT; ++i)
    if (!Tween3_read(&read[i], source)) return false;
  for (int i = 0; i < TRACK_COUNT; ++i) tracks[i] = read[i];
  return true;
}

// With row vectors the leftmost matrix acts first, so center is the pivot that lands on position.
// With center (50, 20), scale 2, no rotation and position (100, 100), the point (60, 20) becomes
// (10, 0), (20, 0), then (120, 100).
void Tween3_toMatrix(const LayerParams* p, D3DXMATRIX* out) {
  D3DXMATRIX m, step;
  D3DXMatrixTranslation(&m, -p->center[0], -p->center[1], 0);
  D3DXMatrixScaling(&step, p->scale[0], p->scale[1], 1);
  D3DXMatrixMultiply(&m, &m, &step);
  D3DXMatrixRotationZ(&step, p->rotation * kDegree);
  D3DXMatrixMultiply(&m, &m, &step);
  D3DXMatrixTranslation(&step, p->position[0], p->position[1], p->position[2]);
  D3DXMatrixMultiply(out, &m, &step);
}
