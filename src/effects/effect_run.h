// Speed lines, both from the soft spot "tex\circle.png" (EffectHibana_loadTexture), added to
// the screen.
//
// effect_run: up to 50 glowing streaks racing along the wall of a tunnel toward the camera, each
// living 0.1 s; "type" ("c", "l", "r", "u" or "d", any case; anything else "c") turns the tunnel
// to face the centre or a side (radius 1024 and depth 1024 for "c", 512 and 2048 otherwise). The
// trails are one list for every effect_run layer, renewed at each draw (at most 10 new a draw).
// It views from (0, 0, -300) with camera 3's projection, and leaves camera 3 on the device.
//
// effect_run2: "count" lines of each kind, streaks and dots, streaming outward from the centre
// of the 1024 x 600 layer ("type" "c") or across it from a side, in "color", at "speed", from
// "radius"; a line repeats every 1000 / (rate x speed) ms. 1124 builds the lines and zeroes the
// elapsed time; 1125 (Effect_restartTimer) starts timer 0, whose ticks advance the elapsed time.
// Keys are matched without regard to case.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/particle_fx.h"

struct RunState : ParticleFxRecord {
  float clock = 0;      // system seconds
  char16_t type = u'C';
  float radius = 0, depth = 0;
};

struct RunTrail {
  float radius, angle, birth;
};

struct Run2Line {
  float startX, startY, endX, endY;
  float startSize, endSize;
  float phase;  // 0..1
  float rate;   // 0.75..1.25
};

struct Run2State : ParticleFxRecord {
  uint32_t elapsed = 0;   // milliseconds the timer has run
  uint32_t lastTick = 0;  // system milliseconds of the last tick
  char16_t type = u'C';
  uint32_t colour = 0xFFFFFFFF;
  int32_t count = 0;
  float speed = 1, radius = 0;
  std::vector<Run2Line> dots, streaks;
};

void EffectRun_registerClass();
void EffectRun2_registerClass();
// The trails every effect_run layer shares.
const std::vector<RunTrail>& EffectRun_trails();
// Point k (0..9) of a trail at age ratio t, before the type's rotation.
D3DXVECTOR3 EffectRun_trailPoint(const RunTrail& trail, float depth, int k, float t);
// The fraction of its way a line stands at, m ms into the run.
float EffectRun2_position(const Run2Line& line, float speed, uint32_t m);
