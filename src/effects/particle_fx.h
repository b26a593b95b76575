// What the particle effect classes share: the continuous effect classes "effect_" + a name that
// read their parameters on command 1124, start on 1125, run on timer 0 and draw many small
// textured quads. Emitters (effects/particle_emitters.h) spawn particles on a clock schedule and
// erase them when their life is over; fixed pools (effects/particle_pools.h,
// effects/effect_bat_fly.h) keep a fixed number of sprites and give each a new run when its run
// ends.
//
// Every particle class's private record (the layer's data) begins with its texture, so the
// texture operations here work on any of them: the texture is loaded by the class's loader
// (Effect_loadTexture of a fixed name; null when it fails, and the class then draws nothing),
// released on device loss (event 101), loaded again on device reset (102) and released by the
// destroy slot. Randomness comes from the generator (platform/random.h): a fraction is
// n / 32767, so 0 and 1 both occur. Main thread only.
//
// Sections: records and vertices; cells and quads; random fractions; parameters; textures;
// device state.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/gfx_device.h"
#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerDrawContext;
struct XmlNode;

// ---- records and vertices ---------------------------------------------------------------------

// The first field of every particle class's record.
struct ParticleFxRecord {
  IDirect3DTexture9* texture = nullptr;  // owned; null when none is loaded
};

// The emitter record. `spawned` counts in double: a huge "speed" moves the schedule past more
// slots than an int holds.
struct ParticleFxState : ParticleFxRecord {
  float clock = 0;        // emitter seconds: system seconds x speed
  float start = 0;        // emitter time at which the schedule began
  double spawned = 0;     // spawn slots used since start
  float interval = 0.1f;  // emitter seconds between two slots
  float speed = 1.0f;     // time scale
};

// Position, diffuse colour, one coordinate pair (24 bytes).
struct ParticleVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Position, one coordinate pair (20 bytes).
struct ParticleVertexUV {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(ParticleVertex) == 24 && sizeof(ParticleVertexUV) == 20);
inline constexpr uint32_t PARTICLE_VERTEX_FVF = 0x142;
inline constexpr uint32_t PARTICLE_VERTEX_UV_FVF = 0x102;

inline constexpr int PARTICLE_MAX_LIVE = 1000;  // the emitters' cap of live particles

// ---- cells and quads ----------------------------------------------------------------------------

struct ParticleCell {
  float umin, vmin, umax, vmax;
};
extern const ParticleCell kParticleQuarterGrid[4];
extern const ParticleCell kParticleColumnStrips[4];
inline constexpr ParticleCell kParticleWholeTexture = {0, 0, 1, 1};

enum ParticleQuadOrder : int {
  PARTICLE_EMITTER_ORDER,  // (l, t), (r, t), (r, b), (l, t), (r, b), (l, b)
  PARTICLE_POOL_ORDER,     // (l, t), (r, t), (l, b), (r, t), (r, b), (l, b)
};

// Where a sprite's corners go: rotated about z by angle, scaled, then moved to (x, y, z), then
// (when given) transformed by a matrix.
struct ParticlePlacement {
  float x = 0, y = 0, z = 0;
  float angle = 0;
  float scale = 1;
  const D3DXMATRIX* matrix = nullptr;
};

// The six vertices of the sprite (left, top) to (right, bottom) with the cell, in the order.
void ParticleFx_quad(ParticleVertex out[6], ParticleQuadOrder order, float left, float top, float right,
                     float bottom, const ParticleCell& cell, uint32_t colour, const ParticlePlacement& place);
void ParticleFx_quad(ParticleVertexUV out[6], ParticleQuadOrder order, float left, float top, float right,
                     float bottom, const ParticleCell& cell, const ParticlePlacement& place);

// White with the alpha byte o x 255 truncated (o clamped to 0..1 first).
uint32_t ParticleFx_white(float opacity);
// The alpha byte of an opacity, as above.
uint32_t ParticleFx_alphaByte(float opacity);

// ---- random fractions ---------------------------------------------------------------------------

float ParticleFx_random();                 // n / 32767
float ParticleFx_range(float a, float b);  // a + r (b - a)
int ParticleFx_choice(int k);              // n modulo k

// ---- clocks ---------------------------------------------------------------------------------------

float ParticleFx_seconds();    // the system milliseconds / 1000
uint32_t ParticleFx_millis();  // the system milliseconds

// ---- parameters ----------------------------------------------------------------------------------
// A null node reads as one without attributes; blank is missing, empty or white space only.

// Equal without regard to the case of ASCII letters (null is "").
bool ParticleFx_equalNoCase(const char16_t* a, const char16_t* b);
// An attribute whose name matches without regard to case (null when none does).
const char16_t* ParticleFx_attrNoCase(const XmlNode* node, const char16_t* name);
// "count": when not blank, the number clamped to 1..1000 and truncated; interval = 1 / (count
// x perCount); blank gives the default count. Set on every call.
void ParticleFx_readCount(const XmlNode* node, ParticleFxState* state, int defaultCount, float perCount);
// "speed" when not blank: 0 becomes 1.0, a negative number keeps the speed it had; blank keeps it.
void ParticleFx_readSpeed(const XmlNode* node, float* speed);
// The colour reset to def, then "color" through Color_parse when not blank.
void ParticleFx_readColour(const XmlNode* node, uint32_t* colour, uint32_t def);
// The 1124 action of effect_hana, _hibana, _kira, _otogi_kira, _rain and _storm: "count" (1000)
// and "speed" into the layer's emitter record.
void ParticleFx_setCountSpeed(FrameLayer* layer, WPARAM wparam, const XmlNode* node);

// ---- textures --------------------------------------------------------------------------------------

// Releases the record's texture, if any, and clears the field.
void ParticleFx_freeTexture(ParticleFxRecord* record);
void ParticleFx_releaseTexture(ParticleFxRecord* record);
// Releases what the field holds, then loads the effect texture of that name into it (null when
// it fails).
void ParticleFx_loadTexture(ParticleFxRecord* record, const char16_t* name);
// The destroy slot of a particle class whose record is a State: the texture released, the record
// freed.
template <typename State>
void ParticleFx_destroy(FrameLayer* layer);
// The event slot's device events: 101 releases the record's texture, 102 runs the loader; false
// for other codes.
bool ParticleFx_deviceEvent(ParticleFxRecord* record, int code, void (*load)(ParticleFxRecord* record));
// "tex\circle.png": the texture of effect_hibana, effect_storm, effect_run and effect_run2.
void EffectHibana_loadTexture(ParticleFxRecord* record);

// ---- device state ----------------------------------------------------------------------------------

enum ParticleRecipe : int {
  PARTICLE_RECIPE_DIFFUSE,         // colour and alpha: texture x diffuse
  PARTICLE_RECIPE_FACTOR,          // colour and alpha: texture x texture factor
  PARTICLE_RECIPE_TINT,            // colour: diffuse; alpha: texture x diffuse
  PARTICLE_RECIPE_TEXTURE_COLOUR,  // colour: texture; alpha: texture x diffuse
  PARTICLE_RECIPE_SOFT,            // colour: texture x factor; alpha: texture x diffuse; factor white,
                                   // mirror addressing and linear filters
};
// Texture stage 0 for the recipe (the factor recipe's factor is the caller's).
void ParticleFx_setRecipe(ParticleRecipe recipe);
// Blending on: source alpha with inverse source alpha, or with one when additive.
void ParticleFx_setBlend(bool additive);
// The texture factor: the layer opacity as alpha, white.
void ParticleFx_setFactorOpacity(float opacity);
// The 3D particle camera: a left-handed perspective (field of view pi/2, the back buffer's
// aspect, near 1, far 3000) seen from (0, 0, -300) toward the origin.
void ParticleFx_apply3DCamera();
// The device's projection and view set back to camera 3's; the render list applies the next
// entry's own camera afresh.
void ParticleFx_restoreCamera3();
// The device's view or projection was set by an effect: the render list applies the next
// entry's camera afresh.
void ParticleFx_cameraChanged();

// The layer's class private data (FrameLayer::data), reached without the scene's header.
void*& ParticleFx_layerData(FrameLayer* layer);

template <typename State>
void ParticleFx_destroy(FrameLayer* layer) {
  auto* s = static_cast<State*>(ParticleFx_layerData(layer));
  if (!s) return;
  ParticleFx_freeTexture(s);
  delete s;
  ParticleFx_layerData(layer) = nullptr;
}
