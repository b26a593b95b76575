// effect_kik_site: a spinning, scrolling, glowing tunnel that fills the screen. The camera sits
// inside a vertical cylinder looking at its far wall, where 18 stacked rings turn at different
// speeds in alternating directions, two stacks of gradient bands scroll up and down and two rings
// of tall panels turn against each other, all added to the screen from "tex\kik_site.png" (rings:
// the top half, left or right; bands and panels: the column u 0..0.25 of the bottom half).
//
// 1124 loads the texture and builds the geometry (the parameter node is not read); 1125 starts
// the clock and timer 0. The picture is a function of one class-wide millisecond clock. The draw
// sets the device's view (flipped in y) and projection (54 degrees, near 0.1, far 20000) and
// leaves them; the render list applies the next layer's camera afresh.
#pragma once
#include <cstdint>

#include "effects/particle_fx.h"

struct KikSiteState : ParticleFxRecord {
  ParticleVertexUV ring[384] = {};
  ParticleVertexUV band0[384] = {};
  ParticleVertexUV band1[384] = {};
  ParticleVertexUV panels1[192] = {};
  ParticleVertexUV panels0[192] = {};
};

void EffectKikSite_registerClass();
// The geometry's builders (the random numbers in this order: ring, band 0, band 1, panels 1,
// panels 0).
void EffectKikSite_buildRing(ParticleVertexUV out[384]);
void EffectKikSite_buildBand(ParticleVertexUV out[384], int flag);
void EffectKikSite_buildPanels(ParticleVertexUV out[192], int count, int flag);
// The world matrix of ring i (-11..6) at the clock's milliseconds, without the tilt.
void EffectKikSite_ringMatrix(int i, uint32_t now, D3DXMATRIX* out);
// The y of band copy i (0..17) of the band with the flag at the clock's milliseconds.
float EffectKikSite_bandY(int i, int flag, uint32_t now);
