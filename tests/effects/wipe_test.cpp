// Wipe drawers: what a description makes, the stripe wipe's schedule, order and cover, the
// mask dissolve, and wipes made on two threads at once.
#include <set>
#include <thread>

#include "effects/effects_fixture.h"
#include "effects/transition.h"
#include "effects/wipe.h"
#include "resource/texture_res.h"

namespace effects_test {
namespace {

class WipeTest : public EffectsTest {
protected:
  Resource* image = nullptr;  // card A, as a texture resource of the screen's size

  void SetUp() override {
    EffectsTest::SetUp();
    image = Texture_openAsync(u"WIPEIMAGE$");
    ASSERT_EQ(Layer_renderToTexture(cardA, image), 1);
  }
  void TearDown() override {
    Resource_release(image);
    EffectsTest::TearDown();
  }

  // Card B drawn, then the wipe of card A over it.
  Shot DrawWipe(tagWipe* wipe, float progress, int direction) {
    ShowOnly(cardB);
    if (Direct3D_beginScene()) {
      Render_clear();
      FrameLayer_drawSubtree(FrameLayer_getRoot());
      FrameLayer_applyCamera(4);
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      Render_setTransform(D3DTS_WORLD, &identity);
      RectF whole = {0, 0, float(kWidth), float(kHeight)};
      Wipe_draw(wipe, image, &whole, progress, direction);
      Direct3D_endScene();
    }
    return BackBuffer();
  }
};

// Points spread over the whole screen, corners and edges included.
std::vector<std::pair<int, int>> Grid() {
  std::vector<std::pair<int, int>> points;
  for (int y : {0, 1, 180, 359, 360, 540, 718, 719})
    for (int x : {0, 1, 320, 639, 640, 960, 1278, 1279}) points.push_back({x, y});
  return points;
}

TEST_F(WipeTest, TheDescriptionChoosesTheWipeAndItsStripes) {
  struct Case {
    const char16_t* text;
    bool stripes;
    int count;
    float rotate, time;
  } cases[] = {
      {u"type1", true, 16, 0, 1},
      {u"TYPE1?count=40", true, 32, 0, 0},
      {u"type1?count=0", true, 1, 0, 0},
      {u"type1?count=abc", true, 1, 0, 0},
      {u"type1?count=8&rotate=45&time=300ms", true, 8, 45, 0.3f},
      {u"type1?count", true, 16, 0, 1},  // a query that does not parse keeps the defaults
      {u"mask", false, 0, 0, 0},
      {u"masks?src=x", false, 0, 0, 0},
      {u"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.text));
    tagWipe* wipe = Wipe_create(c.text);
    ASSERT_NE(wipe, nullptr);
    auto* stripes = dynamic_cast<WipeType1*>(wipe);
    EXPECT_EQ(stripes != nullptr, c.stripes);
    EXPECT_EQ(Wipe_hasOwnTime(wipe), c.stripes ? 1.0f : 0.0f);
    if (stripes) {
      EXPECT_EQ(stripes->count, c.count);
      EXPECT_FLOAT_EQ(stripes->rotate, c.rotate);
      EXPECT_FLOAT_EQ(stripes->duration(), c.time);
    }
    Wipe_delete(wipe);
  }
  EXPECT_EQ(Wipe_hasOwnTime(nullptr), 0.0f);
}

// Stripe k of the order starts at k x 0.8 / n / 1.8 of the run and moves for 1 / 1.8 of it: with
// 16 stripes the starts run from 0 to 0.417 and the last is done at 0.972. The order is a
// random permutation.
TEST_F(WipeTest, TheStripesStartInARandomOrderOverTheFirstPartOfTheRun) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    Random_Seed(seed);
    auto* wipe = static_cast<WipeType1*>(Wipe_create(u"type1"));
    std::set<int> slots(wipe->order.begin(), wipe->order.end());
    EXPECT_EQ(slots.size(), 16u);
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), 15);
    float first = 1, last = 0, lastEnd = 0;
    for (int i = 0; i < 16; i++) {
      first = std::min(first, wipe->start(i));
      last = std::max(last, wipe->start(i));
      lastEnd = std::max(lastEnd, wipe->end(i));
      EXPECT_NEAR(wipe->end(i) - wipe->start(i), 0.556f, 0.001f);
    }
    EXPECT_FLOAT_EQ(first, 0);
    EXPECT_NEAR(last, 0.417f, 0.001f);
    EXPECT_NEAR(lastEnd, 0.972f, 0.001f);
    Wipe_delete(wipe);
  }
  for (int count : {1, 2, 5, 32}) {
    auto* wipe = static_cast<WipeType1*>(Wipe_create((u"type1?count=" + Text_FromUtf8(std::to_string(count))).c_str()));
    std::vector<int> sorted = wipe->order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < count; i++) EXPECT_EQ(sorted[i], i) << "count " << count;
    Wipe_delete(wipe);
  }
}

// Turned stripes are enlarged to still cover the screen: a quarter turn on 1280 x 720 scales
// the pattern by 0.5625 across and 1.7778 along.
TEST_F(WipeTest, TurnedStripesAreScaledToCoverTheScreen) {
  struct Case {
    const char16_t* text;
    float sx, sy;
  } cases[] = {{u"type1", 1, 1}, {u"type1?rotate=90", 0.5625f, 1.7778f}, {u"type1?rotate=45", 1.1049f, 1.9642f}};
  for (const Case& c : cases) {
    auto* wipe = static_cast<WipeType1*>(Wipe_create(c.text));
    float sx = 0, sy = 0;
    wipe->coverScale(kWidth, kHeight, &sx, &sy);
    EXPECT_NEAR(sx, c.sx, 0.001f) << Text_ToUtf8(c.text);
    EXPECT_NEAR(sy, c.sy, 0.001f) << Text_ToUtf8(c.text);
    Wipe_delete(wipe);
  }
}

// Outgoing (direction 1), the picture covers the whole screen at progress 0 and nothing of it
// is left at 1; incoming (direction 0), the reverse: also with the stripes turned.
TEST_F(WipeTest, TheStripesCoverTheScreenAtOneEndAndNothingAtTheOther) {
  for (const char16_t* text : {u"type1", u"type1?count=8&rotate=45", u"type1?count=3&rotate=90"}) {
    tagWipe* wipe = Wipe_create(text);
    for (auto [progress, direction, showsImage] : {std::tuple{0.0f, 1, true}, {1.0f, 1, false}, {0.0f, 0, false}, {1.0f, 0, true}}) {
      Shot shot = DrawWipe(wipe, progress, direction);
      for (auto [x, y] : Grid())
        EXPECT_EQ(shot.at(x, y), showsImage ? CardA(x, y) : CardB(x, y))
            << Text_ToUtf8(text) << " progress " << progress << " direction " << direction << " at " << x << "," << y;
    }
    Wipe_delete(wipe);
  }
}

// The mask dissolve: the new picture's weight at grey m is clamp(m + 2p - 1), so white parts
// change in the first half of the run and black ones in the second; without a mask it
// cross-fades.
TEST_F(WipeTest, TheMaskDissolvesByItsGreyLevels) {
  WriteMask("bands", [](int x, int) { return x < 640 ? 0 : 255; });
  struct Case {
    const char16_t* text;
    float progress;
    int direction;
  } cases[] = {{u"mask?src=bands", 0.25f, 0}, {u"mask?src=bands", 0.75f, 0}, {u"mask?src=bands", 0.25f, 1},
               {u"mask?src=bands", 0.75f, 1}, {u"mask", 0.25f, 0},          {u"mask", 0.25f, 1},
               {u"mask?src=nowhere", 0.25f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.text) + " p " + std::to_string(c.progress) + " direction " + std::to_string(c.direction));
    bool masked = std::u16string(c.text) == u"mask?src=bands";
    tagWipe* wipe = Wipe_create(c.text);
    Shot shot = DrawWipe(wipe, c.progress, c.direction);
    for (auto [x, m] : {std::pair{300, 0.0}, {900, 1.0}}) {
      // The weight of card A, the wiped picture.
      double incoming = std::clamp(m + 2 * c.progress - 1, 0.0, 1.0);
      double weight = c.direction ? 1 - incoming : incoming;
      if (!masked) weight = std::floor((c.direction ? 1 - c.progress : c.progress) * 255) / 255;
      EXPECT_LE(ColourDistance(shot.at(x, 300), Mix(CardA(x, 300), CardB(x, 300), weight)), 2) << "at " << x;
    }
    Wipe_delete(wipe);
  }
}

// Wipes made on two threads at once each read their own query (the template variables are
// taken under their lock) and load their masks.
TEST_F(WipeTest, WipesAreMadeOnTwoThreadsAtOnce) {
  WriteMask("bands", [](int x, int) { return x < 640 ? 0 : 255; });
  std::vector<tagWipe*> made[2];
  auto build = [&](int side) {
    for (int i = 0; i < 20; i++) {
      made[side].push_back(Wipe_create(side ? u"type1?count=7" : u"type1?count=5"));
      made[side].push_back(Wipe_create(u"mask?src=bands"));
    }
  };
  std::thread other(build, 1);
  build(0);
  other.join();
  for (int side : {0, 1})
    for (size_t i = 0; i < made[side].size(); i++) {
      tagWipe* wipe = made[side][i];
      if (auto* stripes = dynamic_cast<WipeType1*>(wipe)) {
        EXPECT_EQ(stripes->count, side ? 7 : 5);
      } else if (i < 4) {  // a mask wipe of each side: the dissolve, not a cross-fade
        EXPECT_EQ(DrawWipe(wipe, 0.25f, 0).at(300, 300), CardB(300, 300));
      }
      Wipe_delete(wipe);
    }
}

}  // namespace
}  // namespace effects_test
