/*
 * Runs the icons that float beside characters, kept as owning pointers in one list, oldest first.
 * Showing one copies the character's icon settings, builds a layer under the emotion layer, starts
 * its document and appends it to the list. The per-frame update moves each layer to its
 * character's anchor and frees icons whose fade has reached zero, so hiding by name merely starts
 * a fade that the update completes. Saving stores just name and play time, and loading takes the
 * rest from the character again.
 */
#include "adv/stage/emotion.h"

#include <memory>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/stage/chara_record.h"
#include "adv/message/scene_root.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

constexpr int kSceneCamera = 3;
constexpr uint32_t kMaxSavedIcons = 4096;

std::vector<EmotionIcon*>& icons() {
  static std::vector<EmotionIcon*> list;
  return list;
}

// The entry leaves the list before the icon is freed, so the list holds no dangling pointer.
// Erasing at i shifts only later entries, which is why callers walk from the end.
void removeAt(size_t i) {
  EmotionIcon* icon = icons()[i];
  icons().erase(icons().begin() + std::ptrdiff_t(i));
  Emotion_free(icon);
}

}  // namespace

int Emotion_modeFromName(const char16_t* name) {
  if (!name) return -1;
  if (U16_IEquals(name, u"normal")) return 0;
  if (U16_IEquals(name, u"fixed")) return 1;
  return -1;
}

FrameLayer* Emotion_newLayer() {
  FrameLayer* parent = Cutin2_getEmotion();
  return parent ? SVGLayer2_create(0, parent) : nullptr;
}

EmotionIcon* Emotion_new(const char16_t* name) {
  int index = Chara_find(name);
  CharaRecord* r = Chara_get(index);
  if (!r) return nullptr;
  auto icon = std::make_unique<EmotionIcon>();
  icon->key = r->name;
  icon->name = r->emotionSrc;
  icon->type = r->emotionMode;
  for (int i = 0; i < 3; ++i) icon->offset[i] = r->emotionOffset[i];
  icon->layer = Emotion_newLayer();
  if (!icon->layer) return nullptr;
  FrameLayer_setAlpha(icon->layer, 1);
  FrameLayer_SetVisible(icon->layer, 0);
  // A type 0 icon is drawn through the scene camera; others use camera 0, for which
  // Emotion_computePosition maps the anchor when the type is 1.
  FrameLayer_setCamera(icon->layer, icon->type == 0 ? kSceneCamera : 0);
  icon->tween = SharedValueMap_new();
  // Equals the layer's starting alpha, so a later fade sets out from fully opaque.
  ValueMap_setNumber(icon->tween, u"alpha", 1);
  std::u16string path;
  VarneSystem_screenFilePath(Fmt_String(u"emotion\\%s.svg", icon->name.c_str()).c_str(), &path);
  if (!SVGLayer2_loadDocument(icon->layer, path.c_str())) DebugLog(u"emotion: %s not loaded\n", path.c_str());
  return icon.release();
}

void Emotion_free(EmotionIcon* icon) {
  if (!icon) return;
  if (icon->tween) {
    // A fade may still be aimed at the map, so the tweener drops it before the reference is
    // released.
    Tweener_removeTarget(icon->tween, nullptr);
    SharedValueMap_release(icon->tween);
  }
  if (icon->layer) FrameLayer_delete(icon->layer);
  Render_invalidate();
  delete icon;
}

void Emotion_play(EmotionIcon* icon) {
  if (!icon || !icon->layer) return;
  SVGLayer2_play(icon->layer);
  FrameLayer_SetVisible(icon->layer, 1);
}

void Emotion_seek(EmotionIcon* icon, int32_t milliseconds) {
  if (icon && icon->layer) SVGLayer2_seek(icon->layer, milliseconds);
}

int32_t Emotion_getTime(EmotionIcon* icon) {
  if (!icon || icon->fading || !icon->layer) return -1;
  return SVGLayer2_getTime(icon->layer);
}

void Emotion_show(const char16_t* name) {
  EmotionIcon* icon = Emotion_new(name);
  if (!icon) return;
  Emotion_play(icon);
  icons().push_back(icon);
  float position[3];
  // Placed now instead of at the next Emotion_updateAll. Without an anchor the layer keeps the
  // matrix it was made with.
  if (Emotion_computePosition(icon, position)) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, position[0], position[1], position[2]);
    FrameLayer_setMatrix(icon->layer, &m);
  }
}

void Emotion_hide(const char16_t* name) {
  std::vector<EmotionIcon*>& list = icons();
  if (!name || !*name) {
    while (!list.empty()) removeAt(list.size() - 1);
    return;
  }
  for (size_t i = list.size(); i-- > 0;) {
    EmotionIcon* icon = list[i];
    // An icon already fading is passed over, so a second hide does not restart its quarter second.
    if (icon->fading || !U16_IEquals(icon->key, name)) continue;
    icon->fading = 1;
    TweenLock lock;
    ValueMap params;
    ValueMap_setNumber(&params, u"alpha", 0);
    ValueMap_setNumber(&params, u"time", 0.25f);
    ValueMap_setString(&params, u"transition", u"easeOutSine");
    Tweener_addTween(icon->tween, &params);
  }
}

bool Emotion_getCharaAnchor(int index, float position[3], float scale[2]) {
  CharaRecord* r = Chara_get(index);
  return r && Chara_queryLayerAnchor(r->name.c_str(), position, scale);
}

bool Emotion_computePosition(EmotionIcon* icon, float out[3]) {
  int index = Chara_findExisting(icon->key.c_str());
  float position[3], scale[2];
  if (index < 0 || !Emotion_getCharaAnchor(index, position, scale)) return false;
  // The anchor's scale stretches the offset by size alone: scale -2, offset 30 and anchor 400 give
  // 2 * 30 + 400 = 460, so a mirrored character keeps its icon on the same side. Depth is added
  // unscaled.
  out[0] = std::abs(scale[0]) * icon->offset[0] + position[0];
  out[1] = std::abs(scale[1]) * icon->offset[1] + position[1];
  out[2] = position[2] + icon->offset[2];
  if (icon->type == 1) {
    Chara_mapCamera(out, Chara_getBalloonCamera(index), icon->layer ? icon->layer->camera : 0, out);
    out[2] = 0;
  }
  return true;
}

void Emotion_updateAll() {
  std::vector<EmotionIcon*>& list = icons();
  // Backward, because removeAt(i) below erases from the list being walked.
  for (size_t i = list.size(); i-- > 0;) {
    EmotionIcon* icon = list[i];
    float position[3];
    if (Emotion_computePosition(icon, position)) {
      D3DXMATRIX m;
      D3DXMatrixTranslation(&m, position[0], position[1], position[2]);
      FrameLayer_setMatrix(icon->layer, &m);
    }
    if (!icon->fading) continue;
    // A fading icon without a tween map reads as alpha 0 and is removed in this same pass.
    float alpha = icon->tween ? ValueMap_getNumber(icon->tween, u"alpha") : 0;
    FrameLayer_setAlpha(icon->layer, alpha);
    if (alpha <= 0) removeAt(i);
  }
}

void Emotion_setOffset(int index, const float offset[3]) {
  CharaRecord* r = Chara_get(index);
  if (!r) return;
  std::vector<EmotionIcon*>& list = icons();
  for (size_t i = list.size(); i-- > 0;)
    if (U16_IEquals(list[i]->key, r->name)) {
      list[i]->offset[0] = offset[0];
      list[i]->offset[1] = offset[1];
      return;
    }
}

void Emotion_saveAll(StreamIO* stream) {
  StreamBinSink sink(stream);
  std::vector<EmotionIcon*>& list = icons();
  Bin_WriteU32(&sink, uint32_t(list.size()));
  for (EmotionIcon* icon : list) {
    LpStr_Write(&sink, icon->key);
    // A fading icon is written too, with time -1, so the number of entries matches the count
    // above.
    Bin_WriteU32(&sink, uint32_t(Emotion_getTime(icon)));
  }
}

bool Emotion_loadAll(StreamIO* stream) {
  Emotion_hide(nullptr);
  StreamBinSource source(stream);
  uint32_t count = 0;
  if (!Bin_ReadU32(&source, &count)) return false;
  int64_t left = source.Remaining();
  // An entry needs at least 8 bytes, a string length and a time, so 10 icons need 80. The product
  // is taken in 64 bits so it cannot wrap, and a negative remainder skips the size test.
  if (count > kMaxSavedIcons || (left >= 0 && int64_t(count) * 8 > left)) {
    DebugLog(u"! Emotion_loadAll: %u icons do not fit the data\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string key;
    uint32_t time = 0;
    if (!LpStr_Read(&source, &key) || !Bin_ReadU32(&source, &time)) return false;
    // Both fields are already read, so skipping a fading icon or an unregistered character leaves
    // the stream at the next entry.
    if (int32_t(time) == -1 || Chara_findExisting(key.c_str()) < 0) continue;
    EmotionIcon* icon = Emotion_new(key.c_str());
    if (!icon) continue;
    Emotion_seek(icon, int32_t(time));
    Emotion_play(icon);
    icons().push_back(icon);
  }
  return true;
}

int Emotion_count() { return int(icons().size()); }
EmotionIcon* Emotion_at(int index) {
  return index >= 0 && index < Emotion_count() ? icons()[size_t(index)] : nullptr;
}

void Emotion_resetForTests() {
  for (EmotionIcon* icon : icons()) {
    if (icon->tween) SharedValueMap_release(icon->tween);
    delete icon;
  }
  icons().clear();
}
