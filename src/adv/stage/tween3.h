// Three-value tracks tweened in game time: the transform tracks of the scenario layers and the
// tracks of the layer cameras. A track holds where it goes (to), where it came from (from), when
// it began, how long it runs and the typed easing curve (anim/easing.h); an inactive track
// shows its target. Stored as 40 bytes: active, elapsed milliseconds, from x y z, to x y z,
// duration in seconds and the easing number.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_math.h"

class BinSink;
class BinSource;

struct Tween3 {
  int32_t active = 0;
  uint32_t start = 0;  // game milliseconds; 0: stamped at the next evaluation
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
  float duration = 0;  // seconds
  int32_t easing = 0;
};

// The parameters of one layer at one moment.
struct LayerParams {
  float opacity = 1;
  float position[3] = {0, 0, 0};
  float center[2] = {0, 0};
  float rotation = 0;  // degrees about Z
  float scale[2] = {1, 1};
};

enum LayerTrack : int {
  TRACK_POSITION = 0, TRACK_CENTER, TRACK_ROTATION, TRACK_SCALE, TRACK_OPACITY, TRACK_SPARE, TRACK_COUNT
};

inline constexpr int TWEEN3_BYTES = 40;

// The time base of every track: the game time (it stops while the game is paused).
uint32_t Camera_now();

// With duration > 0, from becomes the previous target; otherwise the new value. The active
// flag is left as it is.
void Tween3_set(Tween3* track, float x, float y, float z, float duration, int easing);
// Active (stamped at the next evaluation) when from and to differ in any component; NaN differs.
void Tween3_start(Tween3* track);
// Any output may be null. A track whose time is up (or asked before its start) ends.
void Tween3_evaluate(Tween3* track, uint32_t time, float* x, float* y, float* z);
// The end of an active track in game milliseconds (start + duration); 0 when inactive.
uint32_t Tween3_endTime(const Tween3* track);
bool Tween3_write(const Tween3* track, BinSink* sink);
// Reads the record; start = now - the saved elapsed. False on a short read (track unchanged).
bool Tween3_read(Tween3* track, BinSource* source);

// The five evaluated tracks of a layer (the sixth is kept but never evaluated).
void LayerTransform_evaluate(Tween3 tracks[TRACK_COUNT], uint32_t time, LayerParams* params);
bool LayerTransform_write(const Tween3 tracks[TRACK_COUNT], BinSink* sink);
bool LayerTransform_read(Tween3 tracks[TRACK_COUNT], BinSource* source);

// The picture matrix (row vectors): -center, scale, rotation about Z, then position.
void Tween3_toMatrix(const LayerParams* params, D3DXMATRIX* out);

// Seconds to whole milliseconds, saturating at the 32-bit range; NaN and negatives give 0.
uint32_t Tween3_milliseconds(float seconds);
