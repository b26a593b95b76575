// effect_chaptertitle (effect_chaptertitle.h).
#include "effects/effect_chaptertitle.h"

#include <algorithm>
#include <string>

#include "anim/tweener.h"
#include "effects/effects.h"
#include "effects/effects_internal.h"
#include "format/csv.h"
#include "format/xml.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"

namespace {

constexpr const char16_t* kScreenFolder = u".\\data\\screen\\";
// This order is a contract: EffectChapterTitle_restValues returns its values in it and applySprite
// reads them back by index. x and y place the pivot, cx and cy locate it inside the picture, sx
// and sy scale about it.
constexpr const char16_t* kKeys[7] = {u"x", u"y", u"cx", u"cy", u"sx", u"sy", u"alpha"};

// The tweens write to target, not to the sprite; applySprite carries the numbers over at each
// timer tick.
struct TitleSprite {
  FrameLayer* sprite;      // one reference held
  SharedValueMap* target;  // owned
  ChapterTitlePicture rect;
};

// Holds one full set of CHAPTER_TITLE_PICTURES entries per prepare command, later sets after
// earlier ones. EffectChapterTitle_sprite depends on that layout.
struct TitleList {
  std::vector<TitleSprite*> sprites;
};

TitleList* listOf(FrameLayer* layer) { return static_cast<TitleList*>(layer->data); }

// The extra reference keeps the pointer usable until freeSprite. The sprite may be null; the entry
// and its target still exist, so the tweens need no special case.
TitleSprite* newSprite(FrameLayer* layer) {
  auto* entry = new TitleSprite{Sprite3D_create(0, layer), SharedValueMap_new(), {}};
  if (entry->sprite) FrameLayer_addRef(entry->sprite);
  return entry;
}

// The sprite is deleted while the held reference still covers it, and that reference goes last.
// The tweens come off target before it is released, so none goes on writing to it.
void freeSprite(TitleSprite* entry) {
  if (entry->sprite) {
    FrameLayer_delete(entry->sprite);
    FrameLayer_release(entry->sprite);
  }
  Tweener_removeAll(entry->target);
  SharedValueMap_release(entry->target);
  delete entry;
}

void applySprite(const TitleSprite* entry) {
  if (!entry->sprite) return;
  float v[7];
  {
    // The seven numbers are copied under the lock, so they belong to one moment; the matrix work
    // happens outside it.
    TweenLock lock;
    for (int k = 0; k < 7; k++) v[k] = ValueMap_getNumber(entry->target, kKeys[k]);
  }
  // Pivot to the origin, scale, then move to x, y. A picture 200 wide with its pivot at x = 400
  // has its left edge at 300, and at 280 with sx = 1.2, so it grows evenly to both sides.
  D3DXMATRIX toPivot, scale, place, m;
  D3DXMatrixTranslation(&toPivot, -v[2], -v[3], 0);
  D3DXMatrixScaling(&scale, v[4], v[5], 1);
  D3DXMatrixTranslation(&place, v[0], v[1], 0);
  D3DXMatrixMultiply(&m, &toPivot, &scale);
  D3DXMatrixMultiply(&m, &m, &place);
  FrameLayer_setMatrix(entry->sprite, &m);
  // Keeps the alpha in range whatever value a tween has left in the map.
  FrameLayer_setAlpha(entry->sprite, std::clamp(v[6], 0.0f, 1.0f));
}

void applyAll(FrameLayer* layer) {
  if (TitleList* list = listOf(layer))
    for (const TitleSprite* entry : list->sprites) applySprite(entry);
}

void playSound(SharedValueMap*, ValueArray*) { Effects_issueTag(u"<se src='52'>"); }

void build(FrameLayer* layer, const char16_t* name) {
  TitleList* list = listOf(layer);
  std::u16string folder = std::u16string(kScreenFolder) + u"ChapterTitle\\" + (name ? name : u"") + u"\\";
  CsvTable* table = CSV_Load((folder + u"layout.csv").c_str());
  ChapterTitleLayout layout = EffectChapterTitle_readLayout(table);
  CSV_Free(table);
  // The timeline names pictures by number within this build, while list->sprites may already hold
  // earlier builds.
  TitleSprite* made[CHAPTER_TITLE_PICTURES];
  for (int i = 0; i < CHAPTER_TITLE_PICTURES; i++) {
    TitleSprite* entry = newSprite(layer);
    entry->rect = layout[i];
    if (FrameLayer* sprite = entry->sprite) {
      Resource* picture = layout[i].file.empty() ? nullptr : Texture_open((folder + layout[i].file).c_str());
      int tw = 0, th = 0;
      if (picture) Texture_size(picture, &tw, &th);
      Sprite3D_setTexture(sprite, picture);
      if (picture) Resource_release(picture);
      Sprite3D_setColor(sprite, 0xFFFFFFFF);
      FrameLayer_SetVisible(sprite, 1);
      FrameLayer_setAlpha(sprite, 1.0f);
      // The whole picture is stretched to the size the layout gives, whatever the file's own size.
      RectF source{0, 0, float(tw), float(th)}, dest{0, 0, float(layout[i].width), float(layout[i].height)};
      Sprite3D_setSrcRect(sprite, &source);
      Sprite3D_setDestRect(sprite, &dest);
    }
    // The resting values go in first, as a tween without a time. Many timeline steps name only
    // some keys, an alpha alone for example, and the others must already be in the map for
    // applySprite.
    std::array<float, 7> rest = EffectChapterTitle_restValues(layout[i]);
    {
      TweenLock lock;
      // This parameter map is shared, so it is filled and handed over under one lock. Clearing it
      // before and after keeps keys from leaking from one tween into the next.
      ValueMap& map = TweenParams();
      map.clear();
      for (int k = 0; k < 7; k++) ValueMap_setNumber(&map, kKeys[k], rest[k]);
      Tweener_addTween(entry->target, &map);
      map.clear();
    }
    list->sprites.push_back(entry);
    made[i] = entry;
  }
  if (made[1]->sprite) Sprite3D_setBlendMode(made[1]->sprite, BLEND_EXCLUSION);
  for (int i : {3, 6})
    if (made[i]->sprite) Sprite3D_setBlendMode(made[i]->sprite, BLEND_ADD);
  // Added after the resting values, as the opening steps have no delay and must override them with
  // the hidden state.
  for (const ChapterTitleTween& t : EffectChapterTitle_timeline(layout)) {
    TweenLock lock;
    ValueMap& map = TweenParams();
    map.clear();
    for (int k = 0; k < t.keyCount; k++) ValueMap_setNumber(&map, t.keys[k].name, t.keys[k].value);
    // Zero times and delays are left out of the map instead of being written as 0.
    if (t.time > 0) ValueMap_setNumber(&map, u"time", t.time);
    if (t.delay > 0) ValueMap_setNumber(&map, u"delay", t.delay);
    if (t.curve) ValueMap_setString(&map, u"transition", t.curve);
    if (t.sound) ValueMap_setFunction(&map, u"onComplete", playSound);
    Tweener_addTween(made[t.picture]->target, &map);
    map.clear();
  }
}

int create(FrameLayer* layer) {
  layer->data = new TitleList;
  return 1;
}

// Every build's entries are freed, with their tweens. Nulling data makes applyAll and a second
// call find nothing to do.
void destroy(FrameLayer* layer) {
  TitleList* list = listOf(layer);
  if (!list) return;
  for (TitleSprite* entry : list->sprites) freeSprite(entry);
  delete list;
  layer->data = nullptr;
}

intptr_t command(FrameLayer* layer, int code, WPARAM, LPARAM lparam) {
  if (code == EFFECT_CMD_PREPARE) {
    const auto* node = reinterpret_cast<const XmlNode*>(lparam);
    // Prepare makes the sprites and adds all the tweens. The run command only restarts the timer,
    // whose ticks bring the tweened values to the sprites.
    build(layer, node ? XmlNode_getAttr(node, u"name") : nullptr);
  } else if (code == EFFECT_CMD_RUN) {
    Effect_restartTimer(layer);
  }
  return 0;
}

}  // namespace

// Fields 2 to 5 hold the position and size and field 6 the file name, with i choosing the picture.
// The layout is complete after this, so build frees the table at once.
ChapterTitleLayout EffectChapterTitle_readLayout(const CsvTable* table) {
  ChapterTitleLayout layout;
  for (int i = 0; i < CHAPTER_TITLE_PICTURES; i++) {
    ChapterTitlePicture& p = layout[i];
    p.x = CsvTable_GetNumber(table, 2, i);
    p.y = CsvTable_GetNumber(table, 3, i);
    p.width = CsvTable_GetNumber(table, 4, i);
    p.height = CsvTable_GetNumber(table, 5, i);
    p.file = CsvTable_RefString(table, 6, i);
  }
  return layout;
}

// The pivot is the picture's centre. A 200 x 100 picture at (300, 50) gives x = 400, y = 100, cx =
// 100, cy = 50, both scales 1 and alpha 1.
std::array<float, 7> EffectChapterTitle_restValues(const ChapterTitlePicture& p) {
  float cx = float(p.width) / 2, cy = float(p.height) / 2;
  return {float(p.x) + cx, float(p.y) + cy, cx, cy, 1, 1, 1};
}

std::vector<ChapterTitleTween> EffectChapterTitle_timeline(const ChapterTitleLayout& layout) {
  // Tweens of x move the pivot, so they need the centre and not the left edge from the layout.
  auto centreX = [&](int i) { return float(layout[i].x) + float(layout[i].width) / 2; };
  // Picture 0's width over the flash picture's: it flashes from picture 0's width.
  auto ratio = [&](int i) { return layout[i].width != 0 ? float(layout[0].width) / float(layout[i].width) : 1.0f; };
  // If picture 0 is 800 wide and picture 4 is 400, r4 is 2 and the flash starts as wide as picture
  // 0. A zero width falls back to 1 instead of dividing.
  float c3 = centreX(3), c6 = centreX(6), r4 = ratio(4), r7 = ratio(7);
  const char16_t* sine = u"easeOutSine";
  std::vector<ChapterTitleTween> out;
  auto add = [&](int picture, std::initializer_list<ChapterTitleTween::Key> keys, float delay, float time,
                 const char16_t* curve, bool sound = false) {
    // keyCount tells build how many entries of keys are filled; the steps below pass one to three.
    ChapterTitleTween t{picture, {}, 0, delay, time, curve, sound};
    for (const auto& key : keys) t.keys[t.keyCount++] = key;
    out.push_back(t);
  };
  // Everything hidden or away, then in.
  add(0, {{u"sx", 1.2f}, {u"sy", 1.2f}, {u"alpha", 0}}, 0, 0, nullptr);
  // Scaled to zero width, the picture is invisible although its alpha is 1.
  add(1, {{u"sx", 0}, {u"alpha", 1}}, 0, 0, nullptr);
  add(3, {{u"x", c3 - 500}, {u"alpha", 0}}, 0, 0, nullptr);
  add(6, {{u"x", c6 + 500}, {u"alpha", 0}}, 0, 0, nullptr);
  add(4, {{u"alpha", 0}, {u"sx", r4}, {u"sy", 0}}, 0, 0, nullptr);
  add(7, {{u"alpha", 0}, {u"sx", r7}, {u"sy", 0}}, 0, 0, nullptr);
  add(2, {{u"alpha", 0}}, 0, 0, nullptr);
  add(5, {{u"alpha", 0}}, 0, 0, nullptr);
  add(0, {{u"sx", 1}, {u"sy", 1}, {u"alpha", 1}}, 0, 0.5f, sine);
  // Widens from its centre between 0.5 and 1.0 s while it fades to a faint 0.08, once picture 0
  // has settled.
  add(1, {{u"sx", 1}, {u"alpha", 0.08f}}, 0.5f, 0.5f, sine);
  add(3, {{u"x", c3}, {u"alpha", 1}}, 1.0f, 0.1f, sine);
  add(6, {{u"x", c6}, {u"alpha", 1}}, 1.0f, 0.1f, sine);
  // Pictures 4 and 7 turn opaque at once at 1.0 s, shrink in width and open in height for 0.1 s,
  // and are switched off at 1.1 s.
  add(4, {{u"alpha", 1}}, 1.0f, 0, nullptr);
  add(7, {{u"alpha", 1}}, 1.0f, 0, nullptr);
  add(4, {{u"sx", 1}, {u"sy", 1}}, 1.0f, 0.1f, sine);
  add(7, {{u"sx", 1}, {u"sy", 1}}, 1.0f, 0.1f, sine);
  add(4, {{u"alpha", 0}}, 1.1f, 0, nullptr);
  add(7, {{u"alpha", 0}}, 1.1f, 0, nullptr);
  // From 1.1 to 1.2 s pictures 3 and 6, which have just slid in, cross-fade into 2 and 5 in front
  // of the flash's end.
  add(3, {{u"alpha", 0}}, 1.1f, 0.1f, nullptr);
  add(6, {{u"alpha", 0}}, 1.1f, 0.1f, nullptr);
  add(2, {{u"alpha", 1}}, 1.1f, 0.1f, nullptr);
  // The one step with a sound: it plays on completion, at 1.2 s.
  add(5, {{u"alpha", 1}}, 1.1f, 0.1f, nullptr, true);
  // And out again.
  add(3, {{u"alpha", 1}}, 6.2f, 0.1f, nullptr);
  add(6, {{u"alpha", 1}}, 6.2f, 0.1f, nullptr);
  add(2, {{u"alpha", 0}}, 6.2f, 0.1f, nullptr);
  add(5, {{u"alpha", 0}}, 6.2f, 0.1f, nullptr);
  // The way out runs the way in backwards: 3 and 6, faded in again from 6.2 s, slide off to their
  // own sides.
  add(3, {{u"x", c3 - 500}, {u"alpha", 0}}, 6.3f, 0.1f, sine);
  add(6, {{u"x", c6 + 500}, {u"alpha", 0}}, 6.3f, 0.1f, sine);
  add(4, {{u"alpha", 1}}, 6.3f, 0, nullptr);
  add(7, {{u"alpha", 1}}, 6.3f, 0, nullptr);
  add(4, {{u"sx", r4}, {u"sy", 0}}, 6.3f, 0.1f, sine);
  add(7, {{u"sx", r7}, {u"sy", 0}}, 6.3f, 0.1f, sine);
  add(4, {{u"alpha", 0}}, 6.4f, 0, nullptr);
  add(7, {{u"alpha", 0}}, 6.4f, 0, nullptr);
  // Picture 1 closes from 6.4 to 6.9 s and picture 0 leaves after it, so the whole timeline ends
  // at 7.4 s.
  add(1, {{u"sx", 0}, {u"alpha", 1}}, 6.4f, 0.5f, sine);
  add(0, {{u"sx", 1.2f}, {u"sy", 1.2f}, {u"alpha", 0}}, 6.9f, 0.5f, sine);
  return out;
}

void EffectChapterTitle_registerClass() {
  FrameLayerClass cls{};
  cls.onCreate = create;
  cls.onDestroy = destroy;
  cls.onEvent = [](FrameLayer*, int, intptr_t, void*) {};
  cls.onCommand = command;
  // Nothing to draw here, as the pictures are sprites of their own; the timer below keeps them up
  // to date.
  cls.onDraw = [](FrameLayer*, FrameLayerDrawContext*) {};
  cls.onTimer = [](FrameLayer* layer, FrameLayerTimer*) { applyAll(layer); };
  Effects_registerClass(u"effect_chaptertitle", cls);
}

// Picture i of build n sits at n x CHAPTER_TITLE_PICTURES + i. A negative number wraps in the
// index, but the test rejects it before use. The sprite comes back without a new reference and may
// be null.
FrameLayer* EffectChapterTitle_sprite(FrameLayer* layer, int build, int i) {
  TitleList* list = layer ? listOf(layer) : nullptr;
  size_t at = size_t(build) * CHAPTER_TITLE_PICTURES + size_t(i);
  if (!list || build < 0 || i < 0 || i >= CHAPTER_TITLE_PICTURES || at >= list->sprites.size()) return nullptr;
  return list->sprites[at]->sprite;
}
