// The movie player with its workers: the volume table, lateness, the Vorbis header split, the
// life of a movie (play, end, stop, close, loop), the workers it holds, its sound, and damaged
// and odd files.
#include <algorithm>
#include <cstring>

#include "common/peak_memory.h"
#include "movie_fixture.h"
#include "platform/text.h"

namespace movietest {
namespace {

TEST(MovieVolume, FollowsTheDecibelTable) {
  struct Case {
    int percent;
    int32_t hundredthsDb;
  } cases[] = {{100, 0}, {80, -193}, {50, -602}, {1, -4000}, {0, -10000}, {-3, -10000}, {140, 0}};
  for (const Case& c : cases) EXPECT_EQ(Movie_volumeFromPercent(c.percent), c.hundredthsDb) << c.percent;
}

TEST(MoviePacing, AFrame330MillisecondsLateIsSkipped) {
  EXPECT_TRUE(Movie_isLateAt(330, 0));
  EXPECT_FALSE(Movie_isLateAt(329, 0));
  EXPECT_TRUE(Movie_isLateAt(1330, 1000000000));
  EXPECT_FALSE(Movie_isLateAt(1329, 1000000000));
  EXPECT_FALSE(Movie_isLateAt(329, -5000000000));  // a negative time counts as 0
}

TEST(MovieVorbisHeaders, TheLacingMustFitTheTrack) {
  // Head: count, identification size, comment size in Xiph lacing; then the three packets.
  auto bytes = [](std::vector<uint8_t> head, size_t body) {
    head.resize(head.size() + body, 0x55);
    return head;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
    size_t sizes[3];
  } cases[] = {
      {"30, 7 and the rest", bytes({2, 30, 7}, 30 + 7 + 100), true, {30, 7, 100}},
      {"a comment of 255 + 10", bytes({2, 30, 255, 10}, 30 + 265 + 5), true, {30, 265, 5}},
      {"no setup left", bytes({2, 30, 7}, 37), false, {}},
      {"sizes past the end", bytes({2, 200, 7}, 50), false, {}},
      {"lacing past the end", {2, 30, 255, 255}, false, {}},
      {"too short", {2, 30}, false, {}},
  };
  for (const Case& c : cases) {
    VorbisHeaders h{};
    ASSERT_EQ(Movie_SplitVorbisHeaders(c.data.data(), c.data.size(), 0x102, &h), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(h.channels, 2u) << c.what;
    for (int i = 0; i < 3; i++) EXPECT_EQ(h.packet[i].size(), c.sizes[i]) << c.what << " packet " << i;
  }
}

// The file with its first VP8 key frame's header saying another picture size.
std::vector<uint8_t> Vp8KeyFrameSaying(std::vector<uint8_t> bytes, int w, int h) {
  for (size_t i = 3; i + 7 <= bytes.size(); i++)
    if (bytes[i] == 0x9D && bytes[i + 1] == 0x01 && bytes[i + 2] == 0x2A && !(bytes[i - 3] & 1)) {
      bytes[i + 3] = uint8_t(w), bytes[i + 4] = uint8_t(w >> 8);
      bytes[i + 5] = uint8_t(h), bytes[i + 6] = uint8_t(h >> 8);
      return bytes;
    }
  ADD_FAILURE() << "no key frame";
  return bytes;
}

TEST(MovieFrames, AKeyFrameHeaderSaysItsSize) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool said;
    int w, h;
  } cases[] = {
      {{0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0x40, 0x00, 0x30, 0x00}, true, 64, 48},
      {{0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0xFF, 0xFF, 0x01, 0xC0}, true, 16383, 1},  // scaling bits dropped
      {{0x11, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0x40, 0x00, 0x30, 0x00}, false, 0, 0},     // an inter frame
      {{0x10, 0x02, 0x00, 0x9D, 0x01, 0x2B, 0x40, 0x00, 0x30, 0x00}, false, 0, 0},     // no start code
      {{0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0x40, 0x00, 0x30}, false, 0, 0},           // cut short
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(Movie_vp8KeyFrameSize(c.bytes.data(), c.bytes.size(), &w, &h), c.said) << &c - cases;
    EXPECT_EQ(w, c.w) << &c - cases;
    EXPECT_EQ(h, c.h) << &c - cases;
  }
}

class MoviePlayer : public MovieTest {};

// A few bytes whose key frame says 16383 x 16383 in a 16 x 16 track: refused before the decoder
// would make buffers of that size (865 MB), and the movie plays out without a picture.
TEST_F(MoviePlayer, AKeyFrameLargerThanItsTrackIsNotDecoded) {
  std::vector<uint8_t> bytes = Vp8KeyFrameSaying(Webm_write(Colours({0x00FF00}, 16, 16)), 16383, 16383);
  Movie* m = open(file("bomb.webm", bytes));
  PeakMemory peak;
  Movie_Play(m);
  EXPECT_TRUE(RunToEnd(m, 3000));
  EXPECT_EQ(Movie_framesUploaded(m), 0u);
  EXPECT_TRUE(log_->contains(u"a frame of 16383 x 16383 in a track of 16 x 16 is not shown"));
  if (peak.growth() >= 0) { EXPECT_LT(peak.growth(), int64_t(64) << 20); }
}

TEST_F(MoviePlayer, PlaysToItsEndAndFinishesOnlyAfterItsJobsEnded) {
  WebmSpec spec = Colours({0xFF0000});
  AddTone(&spec, 2, 44100, 1.0);
  Movie* m = open(file("a.webm", Webm_write(spec)));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Eventually([m] { return m->setUp.load(); }));
  int32_t w = 0, h = 0;
  Movie_GetSize(m, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // Set up and not played: every job waits, which counts as finished.
  EXPECT_TRUE(Movie_IsFinished(m));
  Movie_Play(m);
  EXPECT_FALSE(Movie_IsFinished(m));  // not before a job has taken up the play
  ASSERT_TRUE(Eventually([m] { return Movie_framesUploaded(m) > 0; }));
  EXPECT_TRUE(Eventually([] { return MovieThreads_running() == 4; }));  // demux, video, audio and read-ahead
  std::vector<int16_t> out;
  ASSERT_TRUE(RunToEnd(m, 5000, &out));
  EXPECT_EQ(m->state, MOVIE_STOP);
  EXPECT_GE(Movie_framesUploaded(m), 20u);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return std::abs(s) > 3000; }));
  // The demux holds its worker until the owner closes the movie.
  EXPECT_TRUE(Eventually([] { return MovieThreads_running() == 1; }));
  EXPECT_EQ(MovieThreads_running(), 1);
  Movie_Close(m);
  forget(m);
  EXPECT_TRUE(Eventually([] { return MovieThreads_running() == 0 && MovieThreads_liveMovies() == 0; }));
}

// Sound that outlasts the picture: the video job waits for a block when the end of the data stops
// the movie. The step at which the movie has caught up after its stop finds it finished, however
// late that job is scheduled (else a headless run would play a step more).
TEST_F(MoviePlayer, AMovieWhoseSoundOutlastsItsPictureIsFinishedOnceCaughtUpAfterItsStop) {
  WebmSpec spec = Colours({0xFF0000});
  AddTone(&spec, 2, 44100, 1.5);
  Movie* m = open(file("a.webm", Webm_write(spec)));
  ASSERT_NE(m, nullptr);
  StartPlaying(m);
  int t = 0;
  for (; t < 5000 && m->state == MOVIE_PLAY; t += 10) Run(m, 10);
  ASSERT_EQ(m->state, MOVIE_STOP);
  EXPECT_GE(t, 1000);  // after the picture's last frame
  EXPECT_TRUE(Movie_IsFinished(m)) << "at " << t << " ms, jobs " << m->readAheadState << m->videoState
                                   << m->audioState;
}

TEST_F(MoviePlayer, TheSoundBufferRunsAtTheTracksRateAndStartsTwoThirdsFull) {
  struct Case {
    int channels, rate;
    float quality;
    uint32_t bytes;
  } cases[] = {{2, 44100, 0.1f, 32768}, {1, 22050, 0.1f, 16384}, {2, 48000, 0.1f, 32768}, {6, 44100, 0.1f, 98304},
               {2, 44100, -0.1f, 32768}};
  for (const Case& c : cases) {
    WebmSpec spec;
    AddTone(&spec, c.channels, c.rate, 1.0);
    spec.quality = c.quality;
    Movie* m = open(file("tone.webm", Webm_write(spec)));
    ASSERT_TRUE(Eventually([m] { return m->setUp.load(); }));
    Movie_Play(m);
    ASSERT_TRUE(Eventually([m] { return m->soundStarted; })) << c.rate;
    {
      std::lock_guard<std::mutex> guard(m->lock);
      ASSERT_NE(m->sound, nullptr);
      WaveFormat f = AudioBuffer_GetFormat(m->sound);
      EXPECT_EQ(f.samplesPerSec, uint32_t(c.rate));
      EXPECT_EQ(f.channels, c.channels);
      EXPECT_EQ(AudioBuffer_GetSize(m->sound), c.bytes);
      // Nothing was played yet, so what was written before the start is at least two thirds.
      EXPECT_GE(m->writeOffset == 0 ? c.bytes : m->writeOffset, c.bytes * 2 / 3);
    }
    ASSERT_TRUE(RunToEnd(m, 3000)) << c.channels << " channels at " << c.rate << ": state " << m->state << " jobs "
                                    << m->readAheadState << m->videoState << m->audioState << " queued "
                                    << m->audioBlocks.size() << " written " << m->writeOffset;
    Movie_Close(m);
    forget(m);
  }
}

TEST_F(MoviePlayer, TheMovieVolumeFollowsTheUsersMovieVolumeMuteAndMaster) {
  WebmSpec spec;
  AddTone(&spec, 2, 44100, 2.0);
  Movie* m = open(file("tone.webm", Webm_write(spec)));
  ASSERT_TRUE(Eventually([m] { return m->setUp.load(); }));
  struct Case {
    int movie, master;
    bool muted;
    int32_t hundredthsDb;
  } cases[] = {{100, 100, false, 0}, {80, 100, false, -193}, {50, 100, false, -602},
               {0, 100, false, -10000}, {100, 50, false, -602}, {100, 100, true, -10000}};
  for (const Case& c : cases) {
    Config_setVolume(5, c.movie);
    Config_setVolume(8, c.master);
    Config_setMute(5, c.muted);
    Movie_Update(m);
    int32_t db = 1;
    ASSERT_TRUE(Movie_getVolume(m, &db));
    EXPECT_EQ(db, c.hundredthsDb) << c.movie << " " << c.master << " " << c.muted;
  }
}

TEST_F(MoviePlayer, AStoppedMovieDoesNotPlayAgain) {
  Movie* m = open(file("a.webm", Webm_write(Colours({0xFF0000, 0x00FF00}))));
  StartPlaying(m);
  Movie_Stop(m);
  ASSERT_TRUE(Eventually([m] { return Movie_IsFinished(m) != 0; }));
  uint32_t frames = Movie_framesUploaded(m);
  Movie_Play(m);
  EXPECT_TRUE(Movie_IsFinished(m));
  Run(nullptr, 500);
  EXPECT_EQ(Movie_framesUploaded(m), frames);
}

TEST_F(MoviePlayer, ALoopingMovieGoesOnWithTheDurationAddedAndNeverFinishes) {
  Movie* m = open(file("loop.webm", Webm_write(Colours({0xFF0000}))), 1);
  StartPlaying(m);
  uint32_t start = m->clockStart;
  Run(m, 1500);
  EXPECT_FALSE(Movie_IsFinished(m));
  EXPECT_EQ(m->clockStart, start);  // the clock was not started again
  // 1.5 s after the start the second pass shows its frame of 0.5 s: 1 s plus its own time.
  EXPECT_GT(Movie_shownTime(m), 1500000000);
  EXPECT_LE(Movie_shownTime(m), 1540000000);
}

TEST_F(MoviePlayer, ALoopWithoutADurationStepsByItsLastBlock) {
  WebmSpec spec = Colours({0x0000FF});
  spec.duration = false;
  Movie* m = open(file("loop.webm", Webm_write(spec)), 1);
  StartPlaying(m);
  Run(m, 1200);
  EXPECT_FALSE(Movie_IsFinished(m));
  // The last block is at 966 ms: the second pass is offset by that much.
  EXPECT_GT(Movie_shownTime(m), 1200000000);
  EXPECT_LE(Movie_shownTime(m), 1240000000);
}

TEST_F(MoviePlayer, ClosingBeforeTheDemuxRanStillFreesEverything) {
  std::u16string path = file("a.webm", Webm_write(Colours({0xFF0000})));
  for (int i = 0; i < 40; i++) Movie_Close(Movie_Open(path.c_str(), i & 1));
  EXPECT_TRUE(Eventually([] { return MovieThreads_liveMovies() == 0 && MovieThreads_running() == 0; }));
}

// A played movie whose jobs wait for a worker has not caught up: a frame loop on a fake clock
// must not run the clock (and the sound) past a movie that has not started.
TEST_F(MoviePlayer, APlayedMovieWaitingForWorkersHoldsTheClockUntilItsJobsRun) {
  WebmSpec sounding = Colours({0xFF0000});
  AddTone(&sounding, 2, 44100, 1.0);
  std::u16string withSound = file("a.webm", Webm_write(sounding)), silent = file("b.webm", Webm_write(Colours({0xFF0000})));
  // Movies opened and not played hold their workers: five with sound (four jobs each) and one
  // without (three) leave one worker, for the last movie's demux.
  static_assert(kMovieWorkers == 5 * 4 + 3 + 1);
  for (int i = 0; i < 5; i++) ASSERT_NE(open(withSound), nullptr);
  Movie* blocking = open(silent);
  ASSERT_TRUE(Eventually([] { return MovieThreads_running() == kMovieWorkers - 1 && MovieThreads_queued() == 0; }));
  Movie* m = open(withSound);
  ASSERT_TRUE(Eventually([m] { return m->setUp.load(); }));
  ASSERT_TRUE(Eventually([] { return MovieThreads_queued() == 3; }));  // its read-ahead, video and audio jobs
  uint32_t playedAt = Movie_now();
  Movie_Play(m);
  EXPECT_FALSE(CaughtUp(m));
  // Three workers come free; the movie plays from the clock's reading at the play.
  Movie_Close(blocking);
  forget(blocking);
  std::vector<int16_t> out;
  ASSERT_TRUE(RunToEnd(m, 3000, &out));
  EXPECT_GE(Movie_framesUploaded(m), 20u);
  EXPECT_LE(m->clockStart - playedAt, 10u);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return std::abs(s) > 3000; }));
}

// Every worker busy with a job that waits on its movie, and jobs queued behind them: the stop wakes
// the waiting jobs, drops the queued ones and has every worker end (none left behind after its
// 1000 ms); the movies are then freed by their close, and the pool starts again for the next one.
TEST_F(MoviePlayer, ThePoolStopsWithEveryWorkerWaitingAndJobsQueuedAndStartsAgain) {
  WebmSpec sounding = Colours({0xFF0000});
  AddTone(&sounding, 2, 44100, 1.0);
  std::u16string withSound = file("a.webm", Webm_write(sounding)), silent = file("b.webm", Webm_write(Colours({0xFF0000})));
  std::vector<Movie*> movies;
  for (int i = 0; i < 5; i++) movies.push_back(open(withSound));
  movies.push_back(open(silent));
  ASSERT_TRUE(Eventually([] { return MovieThreads_running() == kMovieWorkers - 1 && MovieThreads_queued() == 0; }));
  movies.push_back(open(withSound));
  ASSERT_TRUE(Eventually([] { return MovieThreads_queued() == 3; }));
  Movie_Play(movies.back());  // its demux runs on; its other jobs wait for a worker
  MovieThreads_Stop();
  // A worker the stop did not wake is given up on after its wait and logged, whatever the load.
  EXPECT_FALSE(log_->contains(u"did not end"));
  EXPECT_EQ(MovieThreads_running(), 0);
  EXPECT_EQ(MovieThreads_queued(), 0);
  for (Movie* m : movies) {
    Movie_Close(m);
    forget(m);
  }
  EXPECT_EQ(MovieThreads_liveMovies(), 0);
  Movie* again = open(silent);
  StartPlaying(again);
  ASSERT_TRUE(RunToEnd(again, 3000));
  EXPECT_GE(Movie_framesUploaded(again), 20u);
}

// A frame loop on a fake clock that waits for every live movie at each step finds each of them
// caught up with the clock after the wait, and their frames moving on.
TEST_F(MoviePlayer, WaitingForEveryMovieLeavesEachCaughtUp) {
  Movie* movies[2] = {open(file("a.webm", Webm_write(Colours({0xFF0000, 0x00FF00})))),
                      open(file("b.webm", Webm_write(Colours({0x0000FF, 0xFFFFFF}))))};
  for (Movie* m : movies) StartPlaying(m);
  for (int t = 0; t < 1000; t += 10) {
    scene_test::SceneTest::Frame(10);
    ASSERT_TRUE(MovieThreads_waitCaughtUp(20000)) << t;
    for (Movie* m : movies) ASSERT_TRUE(CaughtUp(m)) << t;
  }
  for (Movie* m : movies) EXPECT_GT(Movie_shownTime(m), 0);
}

// What a frame loop on a fake clock sees at each 10 ms step: the frame up and the sound mixed.
struct Playback {
  std::vector<int64_t> shown;
  std::vector<int16_t> sound;
  bool caughtUp = true;
};

// A loop that announces its clock's moves gets what a loop that does not gets, step by step; its
// movie's waits sleep until told, so a change nobody announced would hold the loop (and fail it).
TEST_F(MoviePlayer, ALoopAnnouncingItsClockGetsTheSameFramesAndSound) {
  WebmSpec spec = Colours({0xFF0000, 0x00FF00});
  AddTone(&spec, 2, 44100, 2.0);
  std::u16string path = file("a.webm", Webm_write(spec));
  Playback runs[2];
  for (bool announce : {false, true}) {
    Movie_announceClock(announce);
    Playback& run = runs[announce];
    Movie* m = open(path);
    StartPlaying(m);
    // The sound buffer filled (and started) before the first step mixes it.
    ASSERT_TRUE(Movie_waitCaughtUp(m, 20000));
    std::vector<int16_t> step(2 * kAudioMixStepFrames);
    for (int t = 0; t < 4000 && !Movie_IsFinished(m); t += 10) {
      Frame(10);
      AudioNull_Render(step.data(), kAudioMixStepFrames);
      run.sound.insert(run.sound.end(), step.begin(), step.end());
      if (announce) Movie_clockMoved();
      if (!(announce ? Movie_waitCaughtUp(m, 20000) : Eventually([m] { return CaughtUp(m); }))) {
        run.caughtUp = false;
        break;
      }
      run.shown.push_back(Movie_shownTime(m));
    }
    EXPECT_TRUE(Movie_IsFinished(m)) << announce;
    Movie_Close(m);
    forget(m);
  }
  Movie_announceClock(false);
  EXPECT_TRUE(runs[1].caughtUp);
  // Alike until the last block is read: how the end meets the steps (the sound stops with its
  // job, whatever is left in its buffer) is the workers' own timing.
  constexpr size_t kSteps = 150;  // of about 197
  ASSERT_GE(runs[0].shown.size(), kSteps);
  ASSERT_GE(runs[1].shown.size(), kSteps);
  runs[0].shown.resize(kSteps);
  runs[1].shown.resize(kSteps);
  EXPECT_EQ(runs[1].shown, runs[0].shown);
  EXPECT_TRUE(std::equal(runs[1].sound.begin(), runs[1].sound.begin() + kSteps * 2 * kAudioMixStepFrames,
                         runs[0].sound.begin()));
  EXPECT_TRUE(std::any_of(runs[1].sound.begin(), runs[1].sound.end(), [](int16_t s) { return std::abs(s) > 3000; }));
}

TEST_F(MoviePlayer, LongNamesAreRefused) {
  std::u16string name(259, u'a');
  Movie* m = open(name);
  EXPECT_NE(m, nullptr);  // 259 units and the terminator fit
  EXPECT_EQ(open(name + u"a"), nullptr);
}

TEST_F(MoviePlayer, AFrameTooLateIsDecodedButNotShown) {
  Movie* m = open(file("a.webm", Webm_write(Colours({0xFF0000, 0x00FF00}))));
  StartPlaying(m);
  int skipped = Movie_skipCount();
  uint32_t frames = Movie_framesUploaded(m);
  // One jump of a second: the frames more than 330 ms behind it are passed over.
  W().clock.now += 1000;
  ASSERT_TRUE(Eventually([m] { return CaughtUp(m); }));
  EXPECT_GE(Movie_skipCount() - skipped, 18);
  EXPECT_LE(Movie_framesUploaded(m) - frames, 12u);
  EXPECT_GT(Movie_shownTime(m), 1000000000);
}

// Damaged and odd files: each opens, plays and ends (or shows what it has), without a hang.
TEST_F(MoviePlayer, DamagedAndOddFilesHaveTheirOutcomes) {
  WebmSpec good = Colours({0xFF0000, 0x0000FF});
  AddTone(&good, 2, 44100, 2.0);
  std::vector<uint8_t> whole = Webm_write(good);
  auto cut = [&whole](size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + std::min(n, whole.size())); };
  // The clusters start with their ID; one a second.
  std::vector<size_t> clusters;
  for (size_t i = 0; i + 4 <= whole.size(); i++)
    if (whole[i] == 0x1F && whole[i + 1] == 0x43 && whole[i + 2] == 0xB6 && whole[i + 3] == 0x75) clusters.push_back(i);
  ASSERT_EQ(clusters.size(), 2u);
  auto spec = [&](auto change) {
    WebmSpec s = good;
    change(s);
    return Webm_write(s);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file
    bool video, sound;           // what comes out
    int32_t width, height;       // the size it reports
  } cases[] = {
      {"missing", {}, false, false, 0, 0},
      {"not WebM", std::vector<uint8_t>(4000, 'x'), false, false, 0, 0},
      {"no video", spec([](WebmSpec& s) { s.width = s.height = 0; }), false, true, 0, 0},
      {"no audio", spec([](WebmSpec& s) { s.channels = 0; }), true, false, 64, 48},
      {"no clusters", spec([](WebmSpec& s) { s.clusters = false; }), false, false, 64, 48},
      {"cut in the header", cut(20), false, false, 0, 0},
      {"cut in the audio track", cut(clusters[0] - 100), false, false, 64, 48},
      {"cut in the first cluster", cut(clusters[0] + 2000), true, true, 64, 48},
      {"cut in the second cluster", cut((clusters[1] + whole.size()) / 2), true, true, 64, 48},
      {"cut one byte short", cut(whole.size() - 1), true, true, 64, 48},
      {"bad Vorbis lacing", spec([](WebmSpec& s) { s.editCodecPrivate = [](std::vector<uint8_t>& p) { p[2] = 255; p[3] = 255; }; }),
       true, false, 64, 48},
      {"damaged Vorbis setup", spec([](WebmSpec& s) {
         s.editCodecPrivate = [](std::vector<uint8_t>& p) { std::fill(p.end() - 200, p.end(), 0x11); };
       }), true, false, 64, 48},
      {"6 channels", spec([](WebmSpec& s) { AddTone(&s, 6, 44100, 1.0); }), true, true, 64, 48},
      {"4096-sample blocks", spec([](WebmSpec& s) { s.quality = -0.1f; }), true, true, 64, 48},
      {"48 kHz", spec([](WebmSpec& s) { AddTone(&s, 2, 48000, 1.0); }), true, true, 64, 48},
      {"321 x 241", spec([](WebmSpec& s) { s.width = 321, s.height = 241; }), true, true, 321, 241},
      // Frames of another size than the track's are not decoded; a track too large is not set up.
      {"a picture larger than declared", spec([](WebmSpec& s) { s.declaredWidth = 32, s.declaredHeight = 24; }),
       false, true, 32, 24},
      {"a picture smaller than declared", spec([](WebmSpec& s) { s.declaredWidth = 128, s.declaredHeight = 96; }),
       false, true, 128, 96},
      // The first second's key frame is refused with the frames after it; the second second's
      // key frame has the track's size and plays on.
      {"a first key frame of 16383 x 16383", Vp8KeyFrameSaying(whole, 16383, 16383), true, true, 64, 48},
      {"declared 16384 x 16384", spec([](WebmSpec& s) { s.declaredWidth = s.declaredHeight = 16384; }), false, true, 0, 0},
      {"declared 8192 x 8193", spec([](WebmSpec& s) { s.declaredWidth = 8192, s.declaredHeight = 8193; }), false, true,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = c.bytes.empty() ? u"data\\movie\\none.webm" : file("odd.webm", c.bytes);
    Movie* m = open(path);
    ASSERT_NE(m, nullptr) << c.what;
    ASSERT_TRUE(Eventually([m] { return m->setUp.load(); })) << c.what;
    int32_t w = -1, h = -1;
    Movie_GetSize(m, &w, &h);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
    Movie_Play(m);
    std::vector<int16_t> out;
    EXPECT_TRUE(RunToEnd(m, 5000, &out)) << c.what << ": state " << m->state << ", jobs " << m->readAheadState
                                         << m->videoState << m->audioState << ", queued " << m->videoBlocks.size() << "/"
                                         << m->audioBlocks.size() << ", parsed " << m->parsed << ", shown "
                                         << Movie_shownTime(m) << ", now " << Movie_now() - m->clockStart;
    EXPECT_EQ(Movie_framesUploaded(m) > 0, c.video) << c.what << Text_ToUtf8(log_->text());
    log_->clear();
    EXPECT_EQ(std::any_of(out.begin(), out.end(), [](int16_t s) { return std::abs(s) > 2000; }), c.sound) << c.what;
    Movie_Close(m);
    forget(m);
    EXPECT_TRUE(Eventually([] { return MovieThreads_liveMovies() == 0; })) << c.what;
  }
}

TEST_F(MoviePlayer, TheProbeReadsTheFirstVideoTracksSize) {
  WebmSpec odd = Colours({0xFF0000}, 321, 241);
  WebmSpec declared = Colours({0xFF0000});
  declared.declaredWidth = 1280;
  declared.declaredHeight = 720;
  WebmSpec sound;
  AddTone(&sound, 1, 22050, 0.5);
  auto declaring = [](int w, int h) {
    WebmSpec s = Colours({0xFF0000});
    s.declaredWidth = w;
    s.declaredHeight = h;
    return Webm_write(s);
  };
  struct Case {
    std::u16string path;
    bool ok;
    int32_t w, h;
  } cases[] = {{file("odd.webm", Webm_write(odd)), true, 321, 241},
               {file("big.webm", Webm_write(declared)), true, 1280, 720},
               // The largest pictures a movie may have: 16383 a side and 2^26 pixels.
               {file("wide.webm", declaring(16383, 4096)), true, 16383, 4096},
               {file("wider.webm", declaring(16383, 4097)), false, 7, 7},
               {file("huge.webm", declaring(16384, 16384)), false, 7, 7},
               {file("thin.webm", declaring(1, 48)), false, 7, 7},
               {file("sound.webm", Webm_write(sound)), false, 7, 7},
               {file("text.webm", {'h', 'e', 'l', 'l', 'o'}), false, 7, 7},
               {u"data\\movie\\missing.webm", false, 7, 7}};
  for (const Case& c : cases) {
    int32_t w = 7, h = 7;
    EXPECT_EQ(Movie_Probe(c.path.c_str(), &w, &h), c.ok) << Text_ToUtf8(c.path);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

}  // namespace
}  // namespace movietest
