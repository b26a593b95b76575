// The sample game's characters, headless on the fake clock, its presented frames read back:
// Hanako (pink) on the left and Taro (teal) on the right after their char tags; Hanako's line in
// a word balloon beside her with glyphs inside; her face changed (amber) with a sweat drop beside
// her; Taro's face in the message window's face box; then Taro sent to her place makes her leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/select.h"
#include "adv/flow/varne_flows.h"
#include "common/hang_limit.h"
#include "common/png_compare.h"
#include "common/run_program.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "sample_game_fixture.h"
#include "shell/clock.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPink = 0xE66E96, kAmber = 0xFAB428, kTeal = 0x288C6E, kSweat = 0x40A0FF;

struct Box {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int centreX() const { return (left + right) / 2; }
};

struct Shot {
  std::vector<uint32_t> px;
  uint32_t width = 0, height = 0;
  // The pixels within 2 per channel of a colour inside a region (fractions of the frame).
  Box find(uint32_t colour, double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1) const {
    Box b;
    for (uint32_t y = uint32_t(y0 * height); y < uint32_t(y1 * height); ++y)
      for (uint32_t x = uint32_t(x0 * width); x < uint32_t(x1 * width); ++x) {
        uint32_t c = px[size_t(y) * width + x] & 0xFFFFFF;
        bool near = true;
        for (int shift : {0, 8, 16}) near &= std::abs(int((c >> shift) & 255) - int((colour >> shift) & 255)) <= 2;
        if (!near) continue;
        ++b.count;
        b.left = std::min(b.left, int(x)), b.right = std::max(b.right, int(x));
        b.top = std::min(b.top, int(y)), b.bottom = std::max(b.bottom, int(y));
      }
    return b;
  }
  // The light pixels (every channel at least 0xC0: the balloon's pale body at the user's
  // balloon opacity over the sky), inside a region.
  Box light(double x0 = 0, double y0 = 0, double x1 = 1, double y1 = 1) const {
    Box b;
    for (uint32_t y = uint32_t(y0 * height); y < uint32_t(y1 * height); ++y)
      for (uint32_t x = uint32_t(x0 * width); x < uint32_t(x1 * width); ++x) {
        uint32_t c = px[size_t(y) * width + x];
        if (((c >> 16) & 255) < 0xC0 || ((c >> 8) & 255) < 0xC0 || (c & 255) < 0xC0) continue;
        ++b.count;
        b.left = std::min(b.left, int(x)), b.right = std::max(b.right, int(x));
        b.top = std::min(b.top, int(y)), b.bottom = std::max(b.bottom, int(y));
      }
    return b;
  }
  // Dark pixels (every channel below 0x60) inside a box.
  int dark(const Box& box) const {
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
      for (int x = box.left; x <= box.right; ++x) {
        uint32_t c = px[size_t(y) * width + size_t(x)];
        n += ((c >> 16) & 255) < 0x60 && ((c >> 8) & 255) < 0x60 && (c & 255) < 0x60;
      }
    return n;
  }
};

// The lines whose waits are photographed, in story order.
const char16_t* const kLines[] = {u"Look at the flowers!", u"So many of them.", u"Let us sit down.",
                                  u"The flowers are open."};
constexpr int kLineCount = 4;

struct CharaRun {
  HangLimit limit;
  int passes = 0;
  int next = 0;            // the line waited for
  uint32_t waitStart = 0;  // when its wait was first seen
  Shot shots[kLineCount];
};
CharaRun* g_chara = nullptr;

void CharaPass() {
  CharaRun& r = *g_chara;
  ++r.passes;
  SampleGame::SoundFollowsClock();  // the opening movie before the garden scene plays to its end
  if (Select_isActive()) {
    Select_setCursorIndex(0);
    Select_choose();
  }
  if (r.next < kLineCount && VarneSystem_isWaitingClick()) {
    const char16_t* text = MessageLog_getCurrentText();
    bool ours = text && std::u16string_view(text).find(kLines[r.next]) != std::u16string_view::npos;
    uint32_t now = Timer_GetTime();
    if (!ours) {
      VarneSystem_advanceMessage();
    } else if (!r.waitStart) {
      r.waitStart = now;
    } else if (now - r.waitStart >= 600) {  // every fade, reveal and move has ended
      Shot& shot = r.shots[r.next];
      WndRect dst{};
      if (Headless_LastFrame(&shot.px, &shot.width, &shot.height, &dst) && !shot.px.empty()) {
        ++r.next;
        r.waitStart = 0;
        VarneSystem_advanceMessage();
      }
    }
  }
  if (r.next == kLineCount || r.limit.reached()) Headless_ClickCloseBox();
  if (r.limit.overdue()) App_exit();
}

TEST_F(SampleGame, CharactersTakeTheStageWithABalloonAnIconAndAFace) {
  ASSERT_TRUE(fs::exists(game / "data/picture/chara/hanako/day/smile.png")) << "the sample game's characters";
  CharaRun run;
  g_chara = &run;
  CoarseFrames(true);  // each shot is taken 600 ms into its wait, after every fade and move ended
  EXPECT_EQ(RunGame(CharaPass), 0);
  g_chara = nullptr;
  ASSERT_EQ(run.next, kLineCount) << "every line was reached";

  const Shot& first = run.shots[0];
  Box hanako = first.find(kPink), taro = first.find(kTeal, 0, 0, 1, 0.65);
  ASSERT_GT(hanako.count, 2000) << "Hanako shows";
  ASSERT_GT(taro.count, 2000) << "Taro shows";
  EXPECT_LT(hanako.centreX(), int(first.width / 2)) << "Hanako on the left";
  EXPECT_GT(taro.centreX(), int(first.width / 2)) << "Taro on the right";
  Box balloon = first.light(0, 0, 1, 0.65);
  ASSERT_GT(balloon.count, 3000) << "the balloon's frame";
  EXPECT_LT(balloon.bottom, hanako.bottom) << "above her feet";
  EXPECT_LT(std::abs(balloon.left - hanako.centreX()), int(first.width / 3)) << "beside the speaker";
  EXPECT_GT(first.dark(balloon), 100) << "glyphs inside the balloon";

  const Shot& second = run.shots[1];
  Box laugh = second.find(kAmber);
  EXPECT_GT(laugh.count, 2000) << "the expression changed";
  // Her balloon's art is pink as well: the smile is looked for outside the balloon.
  Box balloon2 = second.light(0, 0, 1, 0.65);
  int artPink = second.find(kPink, double(balloon2.left) / second.width, double(balloon2.top) / second.height,
                            double(balloon2.right + 1) / second.width, double(balloon2.bottom + 1) / second.height)
                    .count;
  EXPECT_LT(second.find(kPink, 0, 0, 1, 0.65).count - artPink, 200) << "the smile is gone";
  Box sweat = second.find(kSweat);
  EXPECT_GT(sweat.count, 100) << "the sweat drop";
  EXPECT_LT(double(sweat.count) / ((sweat.right - sweat.left + 1) * (sweat.bottom - sweat.top + 1)), 0.84)
      << "a drop, not a block";
  EXPECT_LT(std::abs(sweat.centreX() - laugh.centreX()), int(second.width / 4)) << "beside Hanako";

  const Shot& third = run.shots[2];
  // The message frame's face box, on screen at 850, 300, 128 x 118.
  const double box[4] = {850.0 / 1024, 300.0 / 600, 978.0 / 1024, 418.0 / 600};
  EXPECT_GT(third.find(kTeal, box[0], box[1], box[2], box[3]).count - first.find(kTeal, box[0], box[1], box[2], box[3]).count,
            1000)
      << "Taro's face shows in the window's face box with his line";

  // Taro himself, left of his face still showing in the face box.
  const Shot& last = run.shots[3];
  Box moved = last.find(kTeal, 0, 0, box[0], 0.65);
  EXPECT_GT(moved.count, 2000);
  EXPECT_LT(moved.centreX(), int(last.width / 2)) << "Taro took the left place";
  EXPECT_LT(last.find(kAmber).count, 100) << "Hanako left it";
}

// The round art of the characters (Hanako's balloon art, the sweat drop) as a document layer
// draws it: round, so the corners of its box show nothing.
TEST(SampleCharaArt, TheBalloonArtAndTheSweatDropAreRound) {
  const std::string tool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
  const std::string game = std::string(VARNE_SOURCE_DIR) + "/game";
  const fs::path dir = fs::path(testing::TempDir()) / "sample_chara_art";
  fs::create_directories(dir);
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  struct Case {
    const char* doc;
    std::vector<Probe> probes;
  } cases[] = {
      {"data/picture/wbchar/hanako/mini.svg",
       {{28, 40, kPink}, {19, 24, 0x1E1E1E}, {37, 24, 0x1E1E1E}, {4, 4, 0}, {51, 4, 0}, {4, 51, 0}, {51, 51, 0}}},
      {"data/screen/emotion/sweat.svg", {{20, 36, kSweat}, {20, 12, kSweat}, {10, 10, 0}, {29, 10, 0}, {9, 45, 0}}},
  };
  for (const Case& c : cases) {
    std::string out = (dir / "art.png").string(), log = (dir / "art.txt").string();
    ASSERT_EQ(RunProgram({tool, "svg-shot", c.doc, out, "--time", "0", "--game", game}, log, log), 0) << c.doc;
    PngPixels shot;
    ASSERT_TRUE(Png_read(out, &shot)) << c.doc;
    for (const Probe& p : c.probes) {
      uint32_t got = shot.at(uint32_t(p.x), uint32_t(p.y)) & 0xFFFFFF;
      bool near = true;
      for (int shift : {0, 8, 16}) near &= std::abs(int((got >> shift) & 255) - int((p.rgb >> shift) & 255)) <= 2;
      EXPECT_TRUE(near) << c.doc << " at " << p.x << "," << p.y << ": " << std::hex << got;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
