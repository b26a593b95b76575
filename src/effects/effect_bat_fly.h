// effect_bat_fly: 50 bats crossing the 1024 x 600 area, each entering from outside it at a random
// angle, flying past its centre (turned by up to 30 degrees) to the far side in 0.6 to 1.2 s.
// A fixed-pool class (effects/particle_pools.h): the sheet on 1124 with "color" (opaque black by
// default; only its red, green and blue count, the layer opacity alone sets the alpha), the runs
// and timer 0 on 1125 (bat i starting 12 i ms back), one class-wide millisecond clock, respawns
// and one draw of 100 triangles in the draw slot.
//
// The sheet: the texture "bat_fly\layout_tex1.png" (512 x 512 texels) and the layout document
// "bat_fly\layout.svg", both in the effect folders. The layout holds six paths k01..k06, one a
// frame: a path's box is where the frame is drawn about the point (128, 128) of the layout, and
// its "m:srcrect" ("x y width height", texels) is the frame's place in the texture. The frame
// tables serve every layer of the class; the latest sheet load sets them. A layout that does not
// open keeps the tables; a missing frame element gives a zero box (the frame draws nothing),
// and an "m:srcrect" without four numbers a zero cell.
#pragma once
#include <cstdint>

#include "effects/particle_fx.h"

struct BatSprite {
  float startX, endX, startY, endY;
  float heading;  // radians: the turn that makes the frame's bat face its way
  float size;     // sets only the start distance
  int32_t frame;  // 0..5
  uint32_t startTime, duration;  // milliseconds of the class clock
};

struct BatFlyState : ParticleFxRecord {
  uint32_t colour = 0xFF000000;
  BatSprite bats[50] = {};
  ParticleVertex vertices[50 * 6] = {};
};

// The frame tables (class-wide).
struct BatFrames {
  float rect[6][4];  // left, top, right, bottom in layout units
  ParticleCell cell[6];
};

void EffectBatFly_registerClass();
void EffectBatFly_loadAtlas(BatFlyState* state);
const BatFrames& EffectBatFly_frames();
// A new run of the bat beginning at the millisecond time start.
void EffectBatFly_newRun(BatSprite* bat, uint32_t start);
