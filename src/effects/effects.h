// Visual effects as the presentation starts them: the screen transition around a change
// (Effect_start captures the screen and prepares the transition an effect tag names,
// Effect_wait plays it), the scene effects under the scene root's effect container, and the
// screen-transition mask of the effect screen.
//
// Not built yet: no transition is prepared (Effect_start gives 0), nothing is played, no scene
// effect is made and no mask is kept. Tests and tools may stand in for them: every placeholder
// passes its call to the stand-in (the function's name and its text), and Effect_start answers
// from it.
#pragma once

struct FrameLayer;

// Unless a skip runs, captures the screen and prepares the transition of the effect tag (its
// "class"); nonzero when one was prepared.
int Effect_start(const char16_t* tag);
void Effect_wait();  // runs the prepared transition in a frame loop
void SceneEffect_start(const char16_t* tag);  // the effect layer of the tag's class
void SceneEffect_finish();                    // runs it to its end
void EffectScreen_loadMask(FrameLayer* layer, const char16_t* path);

struct EffectsStandIn {
  void (*called)(void* user, const char* function, const char16_t* text);
  int (*started)(void* user, const char16_t* tag);  // Effect_start's answer
  void* user;
};
void Effects_setStandInForTests(const EffectsStandIn* standIn);  // copied; null removes it
