// Screen shake: the offsets each mode traces over time on the fake clock, the commands that
// start nothing, the saved command's bytes and what a load restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "common/fake_time.h"
#include "effects/quake.h"
#include "platform/gfx/gfx_math.h"
#include "platform/random.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "shell/adv_services.h"

namespace {

class QuakeTest : public ::testing::Test {
protected:
  static inline QuakeTest* current = nullptr;
  FakeTime clock{1000};
  std::vector<std::string> tags;  // tags the shake issued
  QuakeState* state = nullptr;

  void SetUp() override {
    current = this;
    StreamIOMan_Setup();
    Tweener_startup();
    Random_Seed(3);
    AdvServices adv{};
    adv.tag = [](void*, const char16_t* text) {
      current->tags.push_back(Text_ToUtf8(text));
      return 1;
    };
    AdvServices_set(&adv);
    state = Quake_create();
  }
  void TearDown() override {
    Quake_delete(state);
    Tweener_cleanup();
    StreamIOMan_Release();
    current = nullptr;
  }

  // The fake clock on to ms after the start in frames of 10 ms, each with the tweener's step
  // (a looping shake adds its next round at the step that ends the last).
  uint32_t start = 1000;
  void At(uint32_t ms) {
    while (clock.now() - start < ms) {
      clock.set(std::min(clock.now() + 10, start + ms));
      Tweener_tick();
    }
  }
  void Offset(float* x, float* y) {
    D3DXMATRIX m;
    Quake_getMatrix(state, &m);
    *x = m._41;
    *y = m._42;
  }
  std::vector<uint8_t> Save() {
    StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
    Quake_writeState(state, stream);
    std::vector<uint8_t> bytes(MemStream_Size(stream));
    MemStream_CopyOut(stream, bytes.data(), bytes.size());
    StreamIO_Close(stream);
    return bytes;
  }
  void Load(QuakeState* into, const std::vector<uint8_t>& bytes) {
    StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
    StreamIO_Write(stream, bytes.data(), static_cast<int>(bytes.size()));
    StreamIO_Seek(stream, 0, 0);
    Quake_readState(into, stream);
    StreamIO_Close(stream);
  }
};

// The offsets along a run: "shake" and "hshake" go to -A by T/4, to +A by 3T/4 and back by T;
// "bound" dips to -A at T/2; a negative amp goes the other way; the mode name in any case; the
// looping modes begin their next round at T.
TEST_F(QuakeTest, EachModeTracesItsOffsets) {
  struct Case {
    const char16_t* command;
    std::vector<std::tuple<uint32_t, float, float>> at;  // ms, x, y
    const char* wait;                                   // the tag issued, if any
  } cases[] = {
      {u"shake?amp=10&time=0.5", {{125, 0, -10}, {250, 0, 0}, {375, 0, 10}, {500, 0, 0}}, "<wait time='0.500000'>"},
      {u"SHAKE?amp=10&time=500ms", {{125, 0, -10}, {375, 0, 10}, {500, 0, 0}}, "<wait time='0.500000'>"},
      {u"hshake?amp=10&time=0.5", {{125, -10, 0}, {250, 0, 0}, {375, 10, 0}, {500, 0, 0}}, nullptr},
      {u"shake?amp=-6&time=1", {{250, 0, 6}, {750, 0, -6}, {1000, 0, 0}}, "<wait time='1.000000'>"},
      {u"bound?amp=8&time=1", {{500, 0, -8}, {1000, 0, 0}, {1500, 0, 0}}, nullptr},
      {u"boundloop?amp=8&time=1", {{500, 0, -8}, {1000, 0, 0}, {1500, 0, -8}, {2500, 0, -8}}, nullptr},
      {u"shakeloop?amp=4&time=0.4", {{100, 0, -4}, {300, 0, 4}, {500, 0, -4}, {700, 0, 4}}, nullptr},
      {u"hshakeloop?amp=4&time=0.4", {{100, -4, 0}, {500, -4, 0}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.command));
    tags.clear();
    start = clock.now();
    Quake_set(state, c.command);
    for (auto [ms, x, y] : c.at) {
      At(ms);
      float ox = 0, oy = 0;
      Offset(&ox, &oy);
      EXPECT_NEAR(ox, x, 0.05f) << "x at " << ms << " ms";
      EXPECT_NEAR(oy, y, 0.05f) << "y at " << ms << " ms";
    }
    EXPECT_EQ(tags, c.wait ? std::vector<std::string>{c.wait} : std::vector<std::string>{})
        << "only 'shake' makes the scenario wait";
    Quake_set(state, u"stop");
  }
}

// A random shake wanders within [-A, A] and comes back to (0, 0) after T; the looping one never
// comes back by itself.
TEST_F(QuakeTest, RandomShakesWanderWithinTheirAmp) {
  for (bool loop : {false, true}) {
    start = clock.now();
    Quake_set(state, loop ? u"randomloop?amp=5&time=1" : u"random?amp=5&time=1");
    bool moved = false;
    for (uint32_t ms = 50; ms <= 3000; ms += 50) {
      At(ms);
      float x = 0, y = 0;
      Offset(&x, &y);
      EXPECT_LE(std::abs(x), 5.01f);
      EXPECT_LE(std::abs(y), 5.01f);
      moved |= x != 0 || y != 0;
      if (!loop && ms >= 1000) { EXPECT_TRUE(x == 0 && y == 0) << ms << " ms"; }
      if (loop && ms % 500 == 0) { EXPECT_FALSE(x == 0 && y == 0) << ms << " ms"; }
    }
    EXPECT_TRUE(moved);
    Quake_set(state, u"stop");
  }
}

// A command that starts nothing stops the running shake; only "" and "stop" also forget the
// saved command.
TEST_F(QuakeTest, CommandsThatStartNothingStopTheShake) {
  struct Case {
    const char16_t* command;
    bool keepsSaved;
  } cases[] = {{u"shake", true}, {u"shake?amp=0&time=1", true}, {u"shake?amp=5&time=0", true},
               {u"shake?amp=5&time=-1", true}, {u"wobble?amp=5&time=1", true}, {u"shake?amp", true},
               {u"stop", false}, {u"STOP", false}, {u"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.command));
    Quake_set(state, u"boundloop?amp=8&time=1");
    start = clock.now();
    At(500);
    Quake_set(state, c.command);
    EXPECT_EQ(state->target, nullptr);
    EXPECT_EQ(Tweener_count(), 0u);
    float x = 1, y = 1;
    Offset(&x, &y);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(state->saved, c.keepsSaved ? u"boundloop?amp=8&time=1" : u"");
  }
  Quake_set(state, u"stop");  // while nothing runs: only the saved command goes
  EXPECT_EQ(state->saved, u"");
}

// The saved command is a length-prefixed UTF-16 string: its byte count with the terminator and
// bit 31 set, then the units; nothing saved is the count 0x80000002 and a zero unit.
TEST_F(QuakeTest, TheSavedCommandIsALengthPrefixedString) {
  EXPECT_EQ(Save(), (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x80, 0x00, 0x00}));
  Quake_set(state, u"boundloop?amp=8&time=1");
  std::vector<uint8_t> bytes = Save();
  std::u16string command = u"boundloop?amp=8&time=1";
  uint32_t count = uint32_t(command.size() + 1) * 2;
  ASSERT_EQ(bytes.size(), 4 + count);
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24, count | 0x80000000u);
  for (size_t i = 0; i < command.size(); i++) EXPECT_EQ(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8, command[i]);
  EXPECT_EQ(bytes[bytes.size() - 2] | bytes[bytes.size() - 1], 0);
}

// A load replays the saved command: an endless shake restarts from its beginning, a finished or
// non-endless one does not.
TEST_F(QuakeTest, ALoadRestartsOnlyTheEndlessModes) {
  for (auto [command, restarts] : {std::pair{u"boundloop?amp=8&time=1", true}, {u"bound?amp=8&time=1", false},
                                   {u"shakeloop?amp=4&time=0.4", true}, {u"random?amp=5&time=1", false},
                                   {u"randomloop?amp=5&time=1", true}}) {
    SCOPED_TRACE(Text_ToUtf8(command));
    Quake_set(state, command);
    std::vector<uint8_t> saved = Save();
    Quake_set(state, u"stop");
    QuakeState* loaded = Quake_create();
    Load(loaded, saved);
    EXPECT_EQ(loaded->target != nullptr, restarts);
    EXPECT_EQ(loaded->saved, restarts ? std::u16string(command) : u"");
    Quake_delete(loaded);
    EXPECT_EQ(Tweener_count(), 0u) << "deleting a state ends its tweens";
  }
}

// Deleting a state with an endless shake running ends its tweens, so nothing goes on adding
// them; the matrix without a shake is the identity.
TEST_F(QuakeTest, DeletingAStateStopsItsShake) {
  Quake_set(state, u"randomloop?amp=5&time=0.2");
  At(100);
  EXPECT_GT(Tweener_count(), 0u);
  Quake_delete(state);
  state = Quake_create();
  for (uint32_t ms : {300u, 600u, 900u}) At(ms);
  EXPECT_EQ(Tweener_count(), 0u);
  D3DXMATRIX m;
  Quake_getMatrix(state, &m);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
  Quake_getMatrix(nullptr, &m);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
}

}  // namespace
