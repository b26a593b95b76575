// The MOVIE3D layer: pictures of a red, a green and a blue second through the layer tree to the
// headless back buffer, split-alpha drawing, the one-row shift of the normal draw, bounds, the
// end notification, loops, stops and opening again.
#include <cstring>

#include "movie_fixture.h"

namespace movietest {
namespace {

struct Heard {
  std::vector<std::string> notes;
};
Heard* g_heard = nullptr;

class Movie3DTest : public MovieTest {
protected:
  void SetUp() override {
    MovieTest::SetUp();
    heard_ = {};
    g_heard = &heard_;
    FrameLayerClass c{};
    std::memcpy(c.name, u"PARENT", sizeof(u"PARENT"));
    c.onNotify = [](FrameLayer*, int child, int code, intptr_t data) -> intptr_t {
      g_heard->notes.push_back(std::to_string(child) + " " + std::to_string(code) + " " + std::to_string(data));
      return 0;
    };
    FrameLayer_registerClass(&c);
    parent_ = FrameLayer_create(u"PARENT", 1, FrameLayer_getRoot());
    FrameLayer_SetVisible(parent_, 1);
  }
  void TearDown() override {
    g_heard = nullptr;
    MovieTest::TearDown();
  }
  // A shown MOVIE3D layer on the back-buffer camera drawing into rect.
  FrameLayer* Layer(const RectF& rect, int id = 7) {
    FrameLayer* l = Movie3D_New(id, parent_);
    FrameLayer_SetVisible(l, 1);
    FrameLayer_setCamera(l, 4);
    Movie3D_SetSourceRect(l, &rect);
    return l;
  }
  static Movie* MovieOf(FrameLayer* l) { return Movie3D_data(l)->movie; }
  void PlayLayer(FrameLayer* l) {
    Movie3D_Play(l);
    ASSERT_TRUE(Eventually([l] { return Movie_framesUploaded(MovieOf(l)) > 0; }));
  }
  // Runs the clock to `ms` after the movie's clock started.
  void RunTo(FrameLayer* l, int ms) {
    Movie* m = MovieOf(l);
    Run(m, ms - int(Movie_now() - m->clockStart));
  }
  Heard heard_;
  FrameLayer* parent_ = nullptr;
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TEST_F(Movie3DTest, ShowsEachSecondsColourAtItsTime) {
  FrameLayer* l = Layer({0, 0, float(kW), float(kH)});
  ASSERT_EQ(Movie3D_Open(l, file("rgb.webm", Webm_write(Colours({kRed, kGreen, kBlue}))).c_str()), 1);
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_OPENED);
  PlayLayer(l);
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_PLAYING);
  struct Probe {
    int ms;
    uint32_t rgb;
  } probes[] = {{500, kRed}, {1500, kGreen}, {2500, kBlue}};
  for (const Probe& p : probes) {
    RunTo(l, p.ms);
    DrawTree(0xFF808080);
    for (auto [x, y] : {std::pair{2, 2}, {kW / 2, kH / 2}, {kW - 3, kH - 3}})
      EXPECT_LE(Distance(BackBufferPixel(x, y), p.rgb), 3) << p.ms << " ms at " << x << "," << y << ": " << std::hex
                                                           << BackBufferPixel(x, y);
  }
}

TEST_F(Movie3DTest, SplitAlphaMultipliesByTheMaskAndAddsThePicture) {
  // Left half the picture, right half the mask: over white, a white mask and a black picture
  // give black; a black mask leaves the white and adds the picture.
  struct Case {
    uint32_t picture, mask, expected;
  } cases[] = {{0x000000, 0xFFFFFF, 0x000000}, {0x000000, 0x000000, 0xFFFFFF}, {0x804020, 0xFFFFFF, 0x804020}};
  for (const Case& c : cases) {
    FrameLayer* l = Layer({0, 0, float(kW), float(kH)});
    Movie3D_SetSplitAlpha(l, true);
    WebmSpec s;
    s.width = 128;
    s.height = 48;
    s.frames = 10;
    s.picture = [c](int, uint32_t* rgb) {
      for (int y = 0; y < 48; y++)
        for (int x = 0; x < 128; x++) rgb[y * 128 + x] = x < 64 ? c.picture : c.mask;
    };
    Movie3D_Open(l, file("mask.webm", Webm_write(s)).c_str());
    PlayLayer(l);
    DrawTree(0xFFFFFFFF);
    EXPECT_LE(Distance(BackBufferPixel(kW / 2, kH / 2), c.expected), 3) << std::hex << c.picture << " " << c.mask;
    FrameLayer_delete(l);
  }
}

TEST_F(Movie3DTest, TheNormalDrawSamplesTheFrameOneRowHigher) {
  // Rows 0 to 15 white, the rest black (no colour, so only the full-size Y plane counts), drawn
  // 1:1: the layer's row 16 shows the frame's row 15.
  FrameLayer* l = Layer({0, 0, 64, 48});
  WebmSpec s = Colours({0});
  s.picture = [](int, uint32_t* rgb) {
    for (int i = 0; i < 64 * 48; i++) rgb[i] = i / 64 < 16 ? 0xFFFFFF : 0;
  };
  Movie3D_Open(l, file("rows.webm", Webm_write(s)).c_str());
  PlayLayer(l);
  DrawTree(0xFF0000FF);
  for (auto [y, rgb] : {std::pair{0, 0xFFFFFFu}, {16, 0xFFFFFFu}, {17, 0u}, {47, 0u}})
    EXPECT_LE(Distance(BackBufferPixel(30, y), rgb), 3) << "row " << y << ": " << std::hex << BackBufferPixel(30, y);
}

TEST_F(Movie3DTest, NotifiesItsParentOnceWhenTheMovieEnds) {
  FrameLayer* l = Layer({0, 0, 32, 32});
  Movie3D_Open(l, file("a.webm", Webm_write(Colours({kRed}))).c_str());
  Movie3D_Play(l);
  Movie3D_CheckFinished(l);  // right after play: not finished
  Run(nullptr, 10);
  EXPECT_TRUE(heard_.notes.empty());
  EXPECT_TRUE(Movie3D_IsPlaying(l));
  ASSERT_TRUE(Eventually([l] { return Movie_framesUploaded(MovieOf(l)) > 0; }));
  Run(MovieOf(l), 1500);
  EXPECT_EQ(heard_.notes, std::vector<std::string>{"7 102 0"});
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_STOPPED);
  EXPECT_FALSE(Movie3D_IsPlaying(l));
  EXPECT_EQ(FrameLayer_hasTimer(l, 0), 1);  // the timer runs on; the test does not fire again
  Run(nullptr, 100);
  EXPECT_EQ(heard_.notes.size(), 1u);
}

TEST_F(Movie3DTest, ALoopingLayerNeverNotifiesAndPlaysUntilStopped) {
  FrameLayer* l = Layer({0, 0, 32, 32});
  Movie3D_SetLoop(l, true);
  Movie3D_Open(l, file("a.webm", Webm_write(Colours({kRed}))).c_str());
  PlayLayer(l);
  Run(MovieOf(l), 2500);
  EXPECT_TRUE(heard_.notes.empty());
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_PLAYING);
  EXPECT_TRUE(Movie3D_IsPlaying(l));
  Movie3D_Stop(l);
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_STOPPED);
  EXPECT_NE(FrameLayer_hasTimer(l, 0), 1);
  EXPECT_TRUE(Eventually([l] { return !Movie3D_IsPlaying(l); }));
  EXPECT_TRUE(heard_.notes.empty());
}

TEST_F(Movie3DTest, OpeningAgainClosesTheEarlierMovie) {
  FrameLayer* l = Layer({0, 0, 32, 32});
  std::u16string path = file("a.webm", Webm_write(Colours({kRed})));
  // More replays than the pool could hold if each left its movie open.
  for (int i = 0; i < 10; i++) {
    ASSERT_EQ(Movie3D_Open(l, path.c_str()), 1);
    PlayLayer(l);
    Movie3D_Stop(l);
  }
  EXPECT_TRUE(Eventually([] { return MovieThreads_liveMovies() == 1; }));
  EXPECT_EQ(Movie3D_Open(l, std::u16string(300, u'x').c_str()), 0);
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_OPEN_FAILED);
  EXPECT_TRUE(Eventually([] { return MovieThreads_liveMovies() == 0; }));
}

TEST_F(Movie3DTest, WithoutAMovieNothingIsDrawnAndTheSizeIsLeftAlone) {
  FrameLayer* l = Layer({0, 0, float(kW), float(kH)});
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_CREATED);
  EXPECT_EQ(Movie3D_data(l)->blendMode, 1);
  int32_t w = 5, h = 6;
  Movie3D_GetSize(l, &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 6);
  Movie3D_Play(l);
  EXPECT_EQ(Movie3D_GetState(l), MOVIE3D_CREATED);
  EXPECT_FALSE(Movie3D_IsPlaying(l));
  DrawTree(0xFF204060);
  EXPECT_EQ(BackBufferPixel(kW / 2, kH / 2), 0x204060u);
  // Opened and not played: still nothing (the draw does not wait for a frame that cannot come).
  Movie3D_Open(l, file("a.webm", Webm_write(Colours({kRed}))).c_str());
  DrawTree(0xFF204060);
  EXPECT_EQ(BackBufferPixel(kW / 2, kH / 2), 0x204060u);
}

TEST_F(Movie3DTest, BoundsJoinTheWholeBackBufferUnlessTheRectangleIsEmpty) {
  struct Case {
    RectF rect;
    float expected[4];
  } cases[] = {{{0, 0, 0, 10}, {5, 5, 6, 6}}, {{0, 0, 10, 0}, {5, 5, 6, 6}}, {{1, 2, 3, 4}, {0, 0, float(kW), float(kH)}}};
  for (const Case& c : cases) {
    FrameLayer* l = Layer(c.rect);
    FrameLayerBounds b{};
    float start[4] = {5, 5, 6, 6};
    std::memcpy(b.rect, start, sizeof start);
    l->cls->onBounds(l, &b);
    for (int i = 0; i < 4; i++) EXPECT_EQ(b.rect[i], c.expected[i]) << c.rect.right << " " << i;
    FrameLayer_delete(l);
  }
}

}  // namespace
}  // namespace movietest
