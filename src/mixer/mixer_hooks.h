// The mixer group's calls up: the configuration and the set-up of the system group, the quick
// jump and the presentation's tag queue, voice duck, voice stop and scene layers, and the time
// parser of the documents (whether the game skips, and whether a scene skip runs, the mixer asks through
// Tweener_isSkipping and Direct3D_sceneSkipActive). The composition root fills the slots
// (ARCHITECTURE.md). Every slot receives `user` first; an empty slot gives the
// answer its comment names.
//
// Threads: the slots marked "mixer thread" are called from the mixer's thread while the main
// thread may change what they read; their owners guard those values (atomics or their own
// locks). Every other slot is called on the main thread.
#pragma once
#include <cstdint>
#include <string>

struct MixerHooks {
  // The user volume (0..100) of a kind key; mixer thread. Empty: 0.
  int (*Config_getVolume)(void* user, uint32_t key);
  // Whether the kind key is muted; mixer thread. Empty: false.
  bool (*Config_isMuted)(void* user, uint32_t key);
  // The user option that ducks the music under voices; mixer thread. Empty: false.
  bool (*Config_getFadeBGM)(void* user);
  // The music's voice-duck factor, 0.5 + 0.5 x duck level; mixer thread. Empty: 1 (no duck).
  float (*VarneSystem_getDuckFactor)(void* user);
  // The kind key of a character's voice group (group x 65536 + 9). Empty: 9.
  uint32_t (*Config_getVoiceChannel)(void* user, const char16_t* character);
  // The system-voice character chosen by the user (0-based). Empty: 0.
  int (*Config_getSystemVoice)(void* user);
  // The engine ini's text and integer values. Empty: the default.
  void (*Setup_getIniString)(void* user, const char16_t* section, const char16_t* key,
                             const char16_t* def, char16_t* out, int outSize);
  int (*Setup_getIniInt)(void* user, const char16_t* section, const char16_t* key, int def);
  // A linked product's folder of a media kind (5 BGM, 6 SE, 7 voice, 9 ambient), and the default
  // folder of the kind; false when there is none. Empty: false.
  bool (*Setup_productFolder)(void* user, const char16_t* product, int kind, std::u16string* out);
  bool (*Setup_defaultFolder)(void* user, const char16_t* product, int kind, std::u16string* out);
  // The selected product's name. Empty: "".
  const char16_t* (*Setup_currentFolder)(void* user);
  // The current script context runs an additional story, and that story's folder (ending in a
  // separator). Empty: false, and no folder.
  bool (*VarneSystem_inAnotherStory)(void* user);
  bool (*AnotherStory_getFolder)(void* user, std::u16string* out);
  // A quick-jump replay runs (sounds are not resumed then). Empty: false.
  bool (*QuickJump_isReplaying)(void* user);
  // Issues a scenario tag. Empty: nothing.
  void (*tag)(void* user, const char16_t* text);
  // Fades the voice channel out over 500 ms (the start of a fast-forward). Empty: nothing.
  void (*VarneSystem_stopVoice)(void* user);
  // Restarts the sounds of the scenario's sound layers. Empty: nothing.
  void (*Cutin2_processDefault)(void* user);
  // Seconds of a document time value ("1.5", "300ms", "00:01.5"); false (0) when it is not one.
  // Empty: false.
  bool (*ValueParse_time)(void* user, const char16_t* text, float* seconds);
  void* user;
};

void Mixer_setHooks(const MixerHooks* hooks);  // copied; null empties it
const MixerHooks& Mixer_hooks();

// Tests: the mixer thread stopped, every channel, the background voice, the system sounds and
// the mixer's entries released and cleared, the kind-volume function and the hooks emptied.
void Mixer_resetForTests();
