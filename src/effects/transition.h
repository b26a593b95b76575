// Transitions: what the transition classes share, and the class EFFECT_overlap.
//
// A transition captures a layer subtree (the frame before a change) into the one shared capture
// target, the texture resource "EFFECT$" of the back buffer's size, when it gets command 1124;
// command 1125 then runs it modally: timer 1 of the layer drives the progress from 0 (only the
// old frame) to 1 (only the new one) over the transition's time while the frame loop goes on
// drawing the whole tree, and the layer hides itself at the end. A skip (System_IsSkipping)
// ends the run at the next tick with progress 1; a time of 0 ends it at the first tick with
// progress 0 (EFFECT_overlap captures nothing for it: the frame drawn then shows the new one).
// Every capture replaces what the previous transition left in "EFFECT$".
//
// EFFECT_overlap takes the old frame away as a cross-fade (its alpha falls linearly with the
// progress, times the layer's opacity), or, with a "mask" picture, as a dissolve by the mask's
// grey levels: the old frame's weight at a point of grey m is clamp(2 - 2 progress - m, 0, 1),
// so bright parts change in the first half of the run and dark parts in the second. A mask
// that cannot be found or loaded gives the cross-fade.
//
// Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct FrameLayerTimer;
struct Resource;
struct XmlNode;

// The private record of EFFECT_overlap (and, with a wipe, of EFFECT_wipe).
struct TransitionState {
  Resource* capture;  // "EFFECT$"
  Resource* mask;     // EFFECT_overlap's mask picture, or null
  struct tagWipe* wipe;  // EFFECT_wipe's drawer (effects/wipe.h)
  float time;         // seconds
  float progress;     // 0..1
};

// Opens "EFFECT$" into *slot when it is empty and loads it (waiting) when it is not loaded.
void Transition_openCapture(Resource** slot);
void Transition_releaseCapture(Resource** slot);
// Draws the layer's subtree from the identity matrix into the texture resource, cleared first;
// 1, or 0 when the resource holds no texture.
int Layer_renderToTexture(FrameLayer* layer, Resource* target);
// The command-1125 handler: starts timer 1, runs frames until it is killed, hides the layer.
void Transition_run(FrameLayer* layer);
// One tick of timer 1 over a run of `time` seconds: the progress (elapsed / time, as an
// unsigned millisecond difference; left alone when time is 0), the timer killed once the time
// is over or while skipping. False for other timers. `trace` writes "! ol skip" while Shift is
// held and no skip runs.
bool Transition_tick(FrameLayer* layer, FrameLayerTimer* timer, float time, float* progress, bool trace);
// The "time" of an effect tag: 0 while the user has switched effects off, unless its "type" is
// "system"; else the tag's time (1 second when blank or missing).
float Transition_time(const XmlNode* tag);
// The capture for a transition given wparam: the layer itself, or the scene root's BASE layer
// for null.
FrameLayer* Transition_captureLayer(FrameLayer* wparamLayer);
