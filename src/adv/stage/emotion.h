// Emotion icons: small animated documents ("emotion\NAME.svg") that float beside a character
// and follow its layer. Each belongs to one character by name and takes the character's icon
// name, anchor type and offset when it is made; it lives in the scene root's emotion layer,
// is placed every frame (the scene root calls Emotion_updateAll), fades out when hidden and is
// saved with the characters.
//
// Main thread.
#pragma once
#include <cstdint>
#include <string>

struct FrameLayer;
struct SharedValueMap;
struct StreamIO;

struct EmotionIcon {
  std::u16string key;    // the character's name
  std::u16string name;   // the icon name when made
  int32_t type = 0;      // 0 normal (scene camera), 1 fixed (screen camera)
  float offset[3] = {};  // from the character's anchor
  FrameLayer* layer = nullptr;        // an "SVG2" screen layer under the emotion layer
  int32_t fading = 0;
  SharedValueMap* tween = nullptr;    // "alpha"
};

int Emotion_modeFromName(const char16_t* name);  // normal 0, fixed 1, else -1
void Emotion_show(const char16_t* name);
void Emotion_hide(const char16_t* name);  // null or empty: every icon removed at once
void Emotion_updateAll();
void Emotion_setOffset(int index, const float offset[3]);  // the newest icon takes x and y
void Emotion_saveAll(StreamIO* stream);
bool Emotion_loadAll(StreamIO* stream);  // false on a damaged record

EmotionIcon* Emotion_new(const char16_t* name);  // null when the name is no character
FrameLayer* Emotion_newLayer();
void Emotion_free(EmotionIcon* icon);
void Emotion_play(EmotionIcon* icon);
void Emotion_seek(EmotionIcon* icon, int32_t milliseconds);
int32_t Emotion_getTime(EmotionIcon* icon);  // -1 while fading
bool Emotion_computePosition(EmotionIcon* icon, float out[3]);
bool Emotion_getCharaAnchor(int index, float position[3], float scale[2]);

int Emotion_count();
void Emotion_resetForTests();  // the list forgotten (the layer tree is reset on its own)
EmotionIcon* Emotion_at(int index);
