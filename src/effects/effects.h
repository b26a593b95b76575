// The effect API: how the rest of the program starts effects, and the registration of the
// effect layer classes.
//
// Every effect is a layer of an effect class. The transition classes "EFFECT_" + a class word
// ("overlap", "wipe", "shade", "break", "ef", matched exactly) capture a subtree (the frame
// before a change) on command 1124 and, on command 1125, animate the captured picture away over
// the new frame in a modal frame loop, then hide themselves. They are reached through effect
// tags, tag strings whose "class" names the class and whose other attributes ("time", "type",
// "mask", "wipe", "src") are each class's (effects/transition.h, effects/wipe.h,
// effects/effect_ef.h).
//
// - Screen transitions: Effect_start captures the whole tree into a layer under the
//   "screenEffect" layer (id 12347, camera 4, between the message boxes and the IME, fade,
//   guide and cursor layers); the caller changes the screen; Effect_wait runs the transition
//   and ends it (Effect_end).
// - Scene effects: SceneEffect_start does the same under the scene root's EFFECT_ROOT;
//   SceneEffect_finish runs it and ends it (SceneEffect_end).
// An effect started before the previous one of its kind was run replaces it: the earlier layer
// stays in the tree, hidden. While a transition runs, or a scene effect exists, the effect-
// running flag is set (Effect_isRunning), and the layer tree ignores key-downs and wheel turns
// (Effect_holdsInput), so that they neither skip nor disturb the effect; a modal level opened
// while the flag is set (a box asked from inside the effect's wait, say the close box's end
// question) stands above the effect and gets them, or it could not be answered from the keyboard.
// A screen opened there may run transitions of its own: each run keeps its own layer, and when
// it ends the running state is the outer run's again, until that one ends in turn.
// However a run ends (an exception leaving the frame loop included), its effect is ended.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_device.h"

class GfxMesh;
struct FrameLayer;

// The commands of the transition classes: prepare captures (wparam: the subtree to capture;
// lparam: the parameter node), run animates.
inline constexpr int EFFECT_CMD_PREPARE = 1124;
inline constexpr int EFFECT_CMD_RUN = 1125;

// Registers every effect class (each once): the scene root calls this when it is first made.
void Effect_registerClasses();
void Effect_registerAll();
// Creates the "screenEffect" layer under the root (hidden, enabled) and keeps it.
FrameLayer* ScreenEffectLayer_create();

// Unless a fast-forward of the scene runs, steps the engine clock once, then creates the layer
// of the tag's class under "screenEffect", captures the tree into it and shows it. 1 when a
// layer was made (0: a skip, a tag that does not parse or names no class).
int Effect_start(const char16_t* tag);
// Steps the engine clock until no wake-up is due, sets the running flag, runs the transition
// Effect_start made and ends it; nothing without one.
void Effect_wait();
// Deletes the screen transition started and not yet run, hides "screenEffect" (unless a run
// still goes on in it) and clears the running flag; nothing without one.
void Effect_end();
// The same under EFFECT_ROOT (the engine clock is not stepped); sets the running flag.
void SceneEffect_start(const char16_t* tag);
void SceneEffect_finish();  // runs the current scene effect and ends it
// Deletes the current scene effect, hides EFFECT_ROOT and clears the running flag. The scene
// root calls it when it resets and before it saves.
void SceneEffect_end();
bool Effect_isRunning();
// The running flag is set and no modal level has been opened since: the layer tree drops
// key-downs and wheel turns.
bool Effect_holdsInput();

// The effect classes' loaders (effect_files.cpp). An effect texture: the name looked up in the
// effect folders (VarneSystem_findEffectFile), a PNG (also one whose first eight bytes are
// "VarneGF" and a zero byte) or BMP stretched over the next powers of two, so that coordinates
// 0..1 cover the picture, in a managed A8R8G8B8 texture of three box-filtered levels; null when
// it cannot be found or read. The caller owns it.
IDirect3DTexture9* Effect_loadTexture(const char16_t* name);
// The text ".x" mesh at the path (no folder search; platform/gfx/gfx_mesh.h), in the vertex
// format asked for (cloned when the file's differs); null after a "loadMesh %08x" debug line
// when it does not load. The caller owns it.
GfxMesh* loadMesh(const char16_t* path, uint32_t fvf);
// Starts the layer's timer 0, or restarts it when it runs (the start command of effect_run2,
// effect_blur and effect_chaptertitle).
void Effect_restartTimer(FrameLayer* layer);

// Ends the effects and forgets the module state, the effect screen's captures, the break mesh
// and the bloom's device objects (shut-down, and tests).
void Effects_shutdown();
