// effect_chaptertitle: a fixed 7.4-second chapter-title animation of eight pictures.
//
// Command 1124 reads the attribute "name" and builds the title from the chapter's layout table
// ".\data\screen\ChapterTitle\NAME\layout.csv": rows 0 to 7, one picture each, columns 2 to 5 its
// rectangle (x, y, width, height, pixels of the layer) and column 6 its file in the same folder.
// Each picture becomes a Sprite3D child of the layer with a tween target ("x", "y": where its
// pivot stands; "cx", "cy": the pivot in the picture; "sx", "sy": its scale; "alpha"), and the
// 36 tweens of the timeline start at once: picture 0 zooms in, picture 1 opens from its centre,
// 3 and 6 slide in from the sides, 4 and 7 flash, 2 and 5 show the title and sound effect 52
// plays (the presentation's "<se src='52'>") as picture 5 is fully shown, 1.2 s in; from 6.2 s
// it all runs backwards, every picture gone by 7.4 s. The owner deletes the layer afterwards. A
// second 1124 adds a second set of pictures and tweens. Command 1125 (Effect_restartTimer)
// starts timer 0, whose ticks copy the tween values into the sprites.
//
// A missing table gives eight empty sprites (no picture, zero size) whose tweens and sound still
// run; a missing picture draws nothing. Picture 4 or 7 of width 0 flashes from scale 1 instead
// of picture 0's width over its own. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct CsvTable;
struct FrameLayer;

inline constexpr int CHAPTER_TITLE_PICTURES = 8;
inline constexpr float CHAPTER_TITLE_SOUND_TIME = 1.2f;  // seconds after 1124
inline constexpr float CHAPTER_TITLE_LENGTH = 7.4f;

struct ChapterTitlePicture {
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::u16string file;
};
using ChapterTitleLayout = std::array<ChapterTitlePicture, CHAPTER_TITLE_PICTURES>;

// One tween of the timeline: up to three keys of one picture's target, after `delay` seconds,
// over `time` (0: set at once), along `curve` (null: the tweener's default); `sound` plays the
// chapter sound at its end.
struct ChapterTitleTween {
  int picture;
  struct Key {
    const char16_t* name;
    float value;
  } keys[3];
  int keyCount;
  float delay, time;
  const char16_t* curve;
  bool sound;
};

// The rows of a layout table (a null table reads as empty: zeros and no files).
ChapterTitleLayout EffectChapterTitle_readLayout(const CsvTable* table);
// The values a picture's target starts with: its pivot at its rectangle's centre, scale 1,
// alpha 1 (seven keys: x, y, cx, cy, sx, sy, alpha).
std::array<float, 7> EffectChapterTitle_restValues(const ChapterTitlePicture& picture);
// The 36 tweens of the timeline for the layout, in the order they are added.
std::vector<ChapterTitleTween> EffectChapterTitle_timeline(const ChapterTitleLayout& layout);

void EffectChapterTitle_registerClass();
// The sprite of picture i (0 to 7) of the build-th 1124 (0 the first), or null.
FrameLayer* EffectChapterTitle_sprite(FrameLayer* layer, int build, int i);
