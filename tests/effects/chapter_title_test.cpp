// effect_chaptertitle over the effects' headless fixture: the eight sprites of a layout, their
// positions, scales and alphas along the timeline, the sound effect once at 1.2 s, and a missing
// layout.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "effects/effect_chaptertitle.h"
#include "effects_fixture.h"
#include "format/csv.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "shell/adv_services.h"

namespace effects_test {
namespace {

// Checks the chapter title effect against a fake clock, from the layout file through to the drawn
// pixels. The fixture swaps the adv services' tag hook for one that records each tag, and the
// hook's lambda captures nothing, so it reaches the running test's list through this global. A
// test writes a layout, notes the clock, builds the title layer by messages, then steps to chosen
// moments and compares sprite matrices, recorded tags or a drawn frame with the expected values.
// The last test needs no layer: it reads a layout from text and inspects the timeline made from
// it.
std::vector<std::string>* g_tags = nullptr;

class ChapterTitleTest : public EffectsTest {
protected:
  std::vector<std::string> tags;

  void SetUp() override {
    EffectsTest::SetUp();
    g_tags = &tags;
    AdvServices adv = AdvServices_get();
    adv.tag = [](void*, const char16_t* text) {
      g_tags->push_back(Text_ToUtf8(text));
      return 1;
    };
    AdvServices_set(&adv);
    // Card B is the background that the drawing tests compare with: a pixel still equal to CardB
    // has nothing visible over it.
    ShowOnly(cardB);
  }
  void TearDown() override {
    g_tags = nullptr;
    EffectsTest::TearDown();
  }

  // A layout under data\screen\ChapterTitle\NAME\ of the game folder: every picture at (100,
  // 200), 200 x 40, but picture 0, 400 wide; each a small opaque picture.
  void WriteLayout(const std::string& name) {
    std::filesystem::path folder = dir_ / "data/screen/ChapterTitle" / name;
    std::filesystem::create_directories(folder);
    std::ofstream csv(folder / "layout.csv");
    for (int i = 0; i < CHAPTER_TITLE_PICTURES; i++) {
      // Columns are index, name, x, y, width, height, file. The centres the tests expect follow
      // from them: 100 + 400 / 2 = 300 for picture 0, 100 + 200 / 2 = 200 for the others, and 200
      // + 40 / 2 = 220 down.
      csv << i << ",p" << i << ",100,200," << (i == 0 ? 400 : 200) << ",40,p" << i << ".png\r\n";
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_TRUE(WriteGreyPng(folder / ("p" + std::to_string(i) + ".png"), 8, 8, [](int, int) { return 200; }));
    }
  }

  FrameLayer* MakeTitle(const char16_t* name) {
    FrameLayer* layer = FrameLayer_create(u"effect_chaptertitle", 0, FrameLayer_getRoot());
    EXPECT_NE(layer, nullptr);
    FrameLayer_setCamera(layer, 4);
    XmlNode* node = XmlNode_create(u"param", nullptr);
    XmlNode_addAttr(node, u"name", name);
    // Message 1124 builds the sprites from the node's name attribute; sent again to the same
    // layer, it adds another eight. The node remains the sender's to delete.
    FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(node));
    XmlNode_delete(node);
    FrameLayer_SendMessage(layer, 1125, 0, 0);
    FrameLayer_SetVisible(layer, 1);
    return layer;
  }

  // The clock moved to ms after the build, the values copied into the sprites.
  void At(FrameLayer* layer, uint32_t since, uint32_t ms) {
    // Ticks only the time still missing: 500 ms after the build, a call for 1050 ticks 550. The
    // arithmetic is unsigned, so a moment already past would wrap to a huge step; calls for one
    // layer must go forward in time.
    Tick(ms - (Clock_now() - since));
    layer->cls->onTimer(layer, nullptr);
  }
};

// Since x and y are the pivot, scaling alone leaves them unchanged: picture 0 stays at (300, 220)
// at scale 1.2 and at 1.
struct Values {
  float x, y, sx, sy, alpha;
};

// A sprite's pivot position, scale and alpha, read back from its matrix (the pivot is the
// picture's centre: 100 x 20, or 200 x 20 for picture 0).
Values Read(FrameLayer* sprite, int i) {
  const D3DXMATRIX& m = sprite->matrix;
  float cx = i == 0 ? 200 : 100, cy = 20;
  // The matrix's translation places the sprite's origin, so the scaled centre is added back:
  // picture 0 at scale 1.2 with its pivot at 300 has _41 = 60, and 60 + 200 * 1.2 = 300.
  return {m._41 + cx * m._11, m._42 + cy * m._22, m._11, m._22, sprite->alpha};
}

TEST_F(ChapterTitleTest, EveryPictureFollowsTheTimeline) {
  WriteLayout("t");
  uint32_t since = Clock_now();
  FrameLayer* layer = MakeTitle(u"t");
  ASSERT_EQ(FrameLayer_childCount(layer), CHAPTER_TITLE_PICTURES);
  // easeOutSine half way.
  const float h = std::sin(3.14159265f / 4), k = 1 - h;
  struct Row {
    uint32_t ms;
    Values v[8];
  } rows[] = {
      {0,
       {{300, 220, 1.2f, 1.2f, 0}, {200, 220, 0, 1, 1}, {200, 220, 1, 1, 0}, {-300, 220, 1, 1, 0},
        {200, 220, 2, 0, 0}, {200, 220, 1, 1, 0}, {700, 220, 1, 1, 0}, {200, 220, 2, 0, 0}}},
      {500,
       {{300, 220, 1, 1, 1}, {200, 220, 0, 1, 1}, {200, 220, 1, 1, 0}, {-300, 220, 1, 1, 0},
        {200, 220, 2, 0, 0}, {200, 220, 1, 1, 0}, {700, 220, 1, 1, 0}, {200, 220, 2, 0, 0}}},
      {1050,
       {{300, 220, 1, 1, 1}, {200, 220, 1, 1, 0.08f}, {200, 220, 1, 1, 0}, {-300 + 500 * h, 220, 1, 1, h},
        {200, 220, 2 - h, h, 1}, {200, 220, 1, 1, 0}, {700 - 500 * h, 220, 1, 1, h}, {200, 220, 2 - h, h, 1}}},
      {1200,
       {{300, 220, 1, 1, 1}, {200, 220, 1, 1, 0.08f}, {200, 220, 1, 1, 1}, {200, 220, 1, 1, 0},
        {200, 220, 1, 1, 0}, {200, 220, 1, 1, 1}, {200, 220, 1, 1, 0}, {200, 220, 1, 1, 0}}},
      {6350,
       {{300, 220, 1, 1, 1}, {200, 220, 1, 1, 0.08f}, {200, 220, 1, 1, 0}, {200 - 500 * h, 220, 1, 1, k},
        {200, 220, 1 + h, k, 1}, {200, 220, 1, 1, 0}, {200 + 500 * h, 220, 1, 1, k}, {200, 220, 1 + h, k, 1}}},
      {7400,
       {{300, 220, 1.2f, 1.2f, 0}, {200, 220, 0, 1, 1}, {200, 220, 1, 1, 0}, {-300, 220, 1, 1, 0},
        {200, 220, 2, 0, 0}, {200, 220, 1, 1, 0}, {700, 220, 1, 1, 0}, {200, 220, 2, 0, 0}}},
  };
  // The rows must stay in rising time, as At cannot go back. The last one repeats the values of 0
  // ms, so the title ends as it began.
  for (const Row& row : rows) {
    At(layer, since, row.ms);
    for (int i = 0; i < CHAPTER_TITLE_PICTURES; i++) {
      SCOPED_TRACE("at " + std::to_string(row.ms) + " ms, picture " + std::to_string(i));
      Values got = Read(EffectChapterTitle_sprite(layer, 0, i), i), want = row.v[i];
      EXPECT_NEAR(got.x, want.x, 0.05f);
      EXPECT_NEAR(got.y, want.y, 0.05f);
      EXPECT_NEAR(got.sx, want.sx, 1e-3f);
      EXPECT_NEAR(got.sy, want.sy, 1e-3f);
      EXPECT_NEAR(got.alpha, want.alpha, 1e-3f);
    }
  }
  // One tag after the whole 7.4 s also shows that the closing half plays no sound.
  EXPECT_EQ(tags, std::vector<std::string>{"<se src='52'>"});
}

TEST_F(ChapterTitleTest, TheSoundPlaysOncePerBuildAtOnePointTwoSeconds) {
  WriteLayout("t");
  uint32_t since = Clock_now();
  FrameLayer* layer = MakeTitle(u"t");
  At(layer, since, 1190);
  EXPECT_TRUE(tags.empty());
  At(layer, since, 1200);
  EXPECT_EQ(tags.size(), 1u);
  // A second build adds eight more sprites and its own sound 1.2 s later.
  XmlNode* node = XmlNode_create(u"param", nullptr);
  XmlNode_addAttr(node, u"name", u"t");
  FrameLayer_SendMessage(layer, 1124, 0, reinterpret_cast<LPARAM>(node));
  XmlNode_delete(node);
  EXPECT_EQ(FrameLayer_childCount(layer), 2 * CHAPTER_TITLE_PICTURES);
  // Counted from the first build, so 6.8 s after the second, made at 1200 ms. A total of two means
  // that neither build repeated its sound.
  At(layer, since, 8000);
  EXPECT_EQ(tags.size(), 2u);
  // Deleted before its time, a title plays no sound.
  FrameLayer* early = MakeTitle(u"t");
  FrameLayer_delete(early);
  // Only the clock moves here, past the 1.2 s mark; At would use the deleted layer.
  Tick(2000);
  EXPECT_EQ(tags.size(), 2u);
}

TEST_F(ChapterTitleTest, AMissingLayoutGivesEightEmptySpritesAndTheSoundOnce) {
  uint32_t since = Clock_now();
  FrameLayer* layer = MakeTitle(u"nowhere");
  ASSERT_EQ(FrameLayer_childCount(layer), CHAPTER_TITLE_PICTURES);
  At(layer, since, 7400);
  // The sound does not depend on the pictures, and a single step over the whole timeline still
  // plays it just once.
  EXPECT_EQ(tags, std::vector<std::string>{"<se src='52'>"});
  Shot shot = DrawFrame();
  EXPECT_EQ(shot.at(640, 360), CardB(640, 360));
}

// The layout as drawn: at 1.2 s the bright title pictures stand at their rectangles.
TEST_F(ChapterTitleTest, TheTitleIsDrawnWhereItsLayoutPutsIt) {
  WriteLayout("t");
  uint32_t since = Clock_now();
  FrameLayer* layer = MakeTitle(u"t");
  // At this moment the pictures span y 200 to 240 and x 100 to 300, picture 0 to 500, so the
  // probes at y 300 and x 700 lie outside them all.
  At(layer, since, 1200);
  Shot shot = DrawFrame();
  EXPECT_NE(shot.at(200, 220), CardB(200, 220)) << "inside the pictures";
  EXPECT_EQ(shot.at(200, 300), CardB(200, 300)) << "below them";
  EXPECT_EQ(shot.at(700, 220), CardB(700, 220)) << "right of them";
}

TEST(ChapterTitleLayout, TheFlashOfAPictureOfNoWidthStartsAtScaleOne) {
  // Rows 1, 2, 3, 5 and 6 hold only their index, so the reader must also accept short rows.
  CsvTable* table = CSV_ReadText(u"0,a,0,0,300,10,a.png\n1\n2\n3\n4,e,0,0,0,10,e.png\n5\n6\n7,h,0,0,150,10,h.png\n");
  ChapterTitleLayout layout = EffectChapterTitle_readLayout(table);
  // The table goes before the layout is used, so the layout must hold its own copies of the file
  // names.
  CSV_Free(table);
  EXPECT_EQ(layout[0].width, 300);
  EXPECT_EQ(layout[7].file, u"h.png");
  std::vector<ChapterTitleTween> timeline = EffectChapterTitle_timeline(layout);
  ASSERT_EQ(timeline.size(), 36u);
  // Tweens 5 and 6: picture 4 (width 0) from scale 1, picture 7 from 300 / 150.
  EXPECT_EQ(timeline[4].picture, 4);
  // The starting scale is picture 0's width over the picture's own; 300 / 0 has no value, so 1
  // stands in.
  EXPECT_FLOAT_EQ(timeline[4].keys[1].value, 1.0f);
  EXPECT_EQ(timeline[5].picture, 7);
  EXPECT_FLOAT_EQ(timeline[5].keys[1].value, 2.0f);
  int sounds = 0;
  for (const ChapterTitleTween& t : timeline) sounds += t.sound;
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(timeline[21].picture, 5);
  EXPECT_TRUE(timeline[21].sound);
  // The sound belongs to the end of its tween, delay plus duration, the moment at which picture 5
  // is expected at full alpha in the 1200 ms row above.
  EXPECT_FLOAT_EQ(timeline[21].delay + timeline[21].time, CHAPTER_TITLE_SOUND_TIME);
}

}  // namespace
}  // namespace effects_test
