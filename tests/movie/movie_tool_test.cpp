// End to end through `varnetool movie`: the sample game's opening movie (made by the build) and
// a movie of a red, a green and a blue second, drawn headless at given times to PNGs whose
// pixels are probed, the sample movie's sound written as a WAV that is not silent, tracks too
// large for the game refused, the largest it shows drawn in one frame's memory, and a WAV that
// cannot be written said.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"
#include "movie_fixture.h"

namespace movietest {
namespace {

namespace fs = std::filesystem;

class MovieTool : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varne-movie-tool-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on a movie with the built game folder (its YUV effect); its exit status, and
  // what it used in `usage` when given.
  int Movie(const fs::path& file, const std::vector<std::string>& more, rusage* usage = nullptr) {
    std::vector<std::string> args = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "movie", file.string(),
                                     "--game", std::string(VARNE_BINARY_DIR) + "/game", "--out", dir_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args, (dir_ / "out.txt").string(), (dir_ / "out.txt").string(), usage);
  }
  std::string Output() {
    std::ifstream in(dir_ / "out.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteMovie(const std::string& name, const WebmSpec& spec) {
    std::vector<uint8_t> bytes = Webm_write(spec);
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
  }
  uint32_t Pixel(const std::string& png, int x, int y) {
    PngPixels p;
    EXPECT_TRUE(Png_read((dir_ / png).string(), &p)) << png;
    return p.width ? p.at(uint32_t(x), uint32_t(y)) & 0xFFFFFF : 0xDEAD;
  }
  fs::path dir_;
};

TEST_F(MovieTool, TheSampleMovieShowsItsBarsAndMovingMarkerAndSounds) {
  fs::path op = fs::path(VARNE_BINARY_DIR) / "game" / "data" / "movie" / "op.webm";
  ASSERT_TRUE(fs::exists(op)) << "the build makes the sample movie";
  ASSERT_EQ(Movie(op, {"--probe"}), 0);
  std::ifstream size(dir_ / "out.txt");
  std::string line;
  std::getline(size, line);
  EXPECT_EQ(line, "320x240");
  ASSERT_EQ(Movie(op, {"--at", "0.5,2.5", "--wav", (dir_ / "op.wav").string()}), 0);
  // Bars of 40 pixels: red sixth, blue seventh; the marker's black middle moves from left to
  // right along the strip below them.
  struct Probe {
    const char* png;
    int x, y;
    uint32_t rgb;
  } probes[] = {{"op_500.png", 220, 100, 0xFF0000}, {"op_500.png", 260, 100, 0x0000FF},
                {"op_500.png", 60, 216, 0x000000},  {"op_500.png", 260, 216, 0x303030},
                {"op_2500.png", 220, 100, 0xFF0000}, {"op_2500.png", 260, 100, 0x0000FF},
                {"op_2500.png", 260, 216, 0x000000}, {"op_2500.png", 60, 216, 0x303030}};
  for (const Probe& p : probes)
    EXPECT_LE(Distance(Pixel(p.png, p.x, p.y), p.rgb), 3) << p.png << " " << p.x << "," << p.y << ": " << std::hex
                                                          << Pixel(p.png, p.x, p.y);
  // The WAV: 44 bytes of header, then 16-bit stereo.
  std::ifstream wav(dir_ / "op.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u + 44100 * 4);
  int loud = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    if (std::abs(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)) > 2000) loud++;
  EXPECT_GT(loud, 44100);  // a second's worth of samples well above silence
}

// The sound starts with the movie's first frame and ends where the movie ends, however the
// movie's threads are scheduled: the same WAV from every run. The runs are squeezed onto one
// core, where the tool's main thread and the movie's audio job take turns.
TEST_F(MovieTool, TheSampleMovieSoundIsTheSameEveryRun) {
  fs::path op = fs::path(VARNE_BINARY_DIR) / "game" / "data" / "movie" / "op.webm";
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the tool inherits it
  std::vector<std::vector<char>> wavs;
  for (int run = 0; run < 8; run++) {
    int status = Movie(op, {"--wav", (dir_ / "op.wav").string()});
    EXPECT_EQ(status, 0);
    if (status != 0) break;
    std::ifstream wav(dir_ / "op.wav", std::ios::binary);
    wavs.emplace_back((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  }
  sched_setaffinity(0, sizeof all, &all);
  ASSERT_EQ(wavs.size(), 8u);
  // Its first 10 ms (441 stereo frames after the 44-byte header) are not silent: the movie's
  // sound starts at once.
  for (const std::vector<char>& wav : wavs) {
    ASSERT_GT(wav.size(), 44u + 441 * 4);
    EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.begin() + 44 + 441 * 4, [](char b) { return b != 0; }));
  }
  for (size_t run = 1; run < wavs.size(); run++) {
    EXPECT_EQ(wavs[run].size(), wavs[0].size()) << "run " << run;
    EXPECT_TRUE(wavs[run] == wavs[0]) << "run " << run;
  }
}

TEST_F(MovieTool, FramesOfColouredSecondsComeOutAtTheirTimes) {
  std::vector<uint8_t> bytes = Webm_write(Colours({0xFF0000, 0x00FF00, 0x0000FF}));
  std::ofstream(dir_ / "rgb.webm", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
  ASSERT_EQ(Movie(dir_ / "rgb.webm", {"--at", "0.5,1.5,2.5"}), 0);
  struct Probe {
    const char* png;
    uint32_t rgb;
  } probes[] = {{"rgb_500.png", 0xFF0000}, {"rgb_1500.png", 0x00FF00}, {"rgb_2500.png", 0x0000FF}};
  for (const Probe& p : probes)
    for (auto [x, y] : {std::pair{1, 1}, {32, 24}, {62, 46}})
      EXPECT_LE(Distance(Pixel(p.png, x, y), p.rgb), 3) << p.png << " " << x << "," << y;
  EXPECT_EQ(Movie(dir_ / "missing.webm", {"--at", "1"}), 1);
}

// A track larger than the game shows is refused as the game refuses it (the tool's back buffer
// would be sized to it: 5 GB for 16384 x 16384); the largest the game shows is taken.
TEST_F(MovieTool, TracksLargerThanTheGameShowsAreRefused) {
  struct Case {
    int w, h;
    int status;
  } cases[] = {{16384, 16384, 1}, {16383, 4097, 1}, {2048, 1024, 0}};
  for (const Case& c : cases) {
    WebmSpec s = Colours({0xFF0000});
    s.declaredWidth = c.w;
    s.declaredHeight = c.h;
    std::vector<uint8_t> bytes = Webm_write(s);
    std::ofstream(dir_ / "big.webm", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
    EXPECT_EQ(Movie(dir_ / "big.webm", {"--probe"}), c.status) << c.w << "x" << c.h;
  }
  std::ifstream out(dir_ / "out.txt");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, "2048x1024");
}

// The folder of --out is made when it is not there, with the folders above it.
TEST_F(MovieTool, TheFramesFolderIsMadeWhenItIsNotThere) {
  WriteMovie("green.webm", Colours({0x00FF00}));
  ASSERT_EQ(Movie(dir_ / "green.webm", {"--out", (dir_ / "new" / "frames").string(), "--at", "0.5"}), 0);
  EXPECT_LE(Distance(Pixel("new/frames/green_500.png", 32, 24), 0x00FF00), 3);
}

// A WAV that cannot be written says why, as a PNG that cannot be written does: its path is a
// folder, lies under a regular file, or is on a full disk.
TEST_F(MovieTool, AWavThatCannotBeWrittenSaysWhy) {
  WriteMovie("red.webm", Colours({0xFF0000}));
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  struct Case {
    fs::path wav;
    std::errc why;
  } cases[] = {{dir_ / "folder", std::errc::is_a_directory},
               {dir_ / "plain" / "red.wav", std::errc::not_a_directory},
               {"/dev/full", std::errc::no_space_on_device}};
  for (const Case& c : cases) {
    EXPECT_EQ(Movie(dir_ / "red.webm", {"--wav", c.wav.string()}), 1) << c.wav;
    std::string said = "movie: cannot write " + c.wav.string() + ": " + std::make_error_code(c.why).message();
    EXPECT_NE(Output().find(said), std::string::npos) << c.wav << ": " << Output();
  }
}

// A track declaring the largest picture the game shows (8192 x 8192) is drawn with one frame of
// that size and its planes (about 400 MB), not with copies of it: the tool's peak memory stays
// under 600 MB, and the PNG has the track's size.
TEST_F(MovieTool, TheLargestPictureIsDrawnWithOneFramesMemory) {
  WebmSpec s = Colours({0xFF0000});
  s.declaredWidth = s.declaredHeight = 8192;
  WriteMovie("large.webm", s);
  rusage used{};
  ASSERT_EQ(Movie(dir_ / "large.webm", {"--at", "0.5"}, &used), 0) << Output();
  RecordProperty("peak_resident_kib", std::to_string(used.ru_maxrss));
  EXPECT_LT(int64_t(used.ru_maxrss) * 1024, int64_t(600) << 20) << "peak resident memory";
  PngPixels png;
  ASSERT_TRUE(Png_read((dir_ / "large_500.png").string(), &png));
  EXPECT_EQ(png.width, 8192u);
  EXPECT_EQ(png.height, 8192u);
}

}  // namespace
}  // namespace movietest
