// varnetool screen NAME --shot over the sample game, against a committed golden (a channel may
// differ by 2 on at most 0.5% of the pixels; VARNE_UPDATE_GOLDENS=1 writes them again), with
// probes (±2 a channel) of what each shows. The gallery pages cg|music|scene|movie as a player
// opens them at the story's first click wait (the CG page on its first tab's nine groups, with
// ev_01a, ev_04a and ev_04d seen, the movie page with "op" seen): seen thumbnails with their
// variation signs, closed items, no page dots for one page, the track buttons and the volume
// slider, the title overlays hidden while nothing plays. The save, load, route and story screens: slot frames, page buttons, route buttons and
// story entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/png_compare.h"
#include "common/run_program.h"

namespace {

namespace fs = std::filesystem;

struct GalleryShotsProbe {
  int x, y;  // in the 1280 x 720 shot
  uint32_t rgb;
  const char* what;
};

struct Page {
  const char* name;
  const char* seen;  // --seen, or null
  std::vector<GalleryShotsProbe> probes;
};

// The centre of list item i of the first page in the shot (the list's units scaled into the
// page, the page into the screen).
int GalleryShotsItemX(int i) { return int((40 - 60 + (125 + (i % 5) * 209 + 98) * 0.72) * 1.25); }
int GalleryShotsItemY(int i) { return int((72 - 100 + (171 + (i / 5) * 123 + 55) * 0.72) * 1.25); }

constexpr uint32_t kGalleryShotsClosed = 0x30343C, kGround = 0x0E1218;

bool GalleryShotsNear(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string Read(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The screen's shot against the golden tests/data/screens/<prefix><name>.png, and its probes.
void CheckShot(const fs::path& dir, const Page& page, const std::string& prefix) {
  std::string shot = (dir / (std::string(page.name) + ".png")).string(), log = (dir / "log.txt").string();
  std::vector<std::string> args = {VARNE_BINARY_DIR "/tools/varnetool", "screen", page.name, "--game",
                                   VARNE_BINARY_DIR "/game", "--shot", shot};
  if (page.seen) args.insert(args.end(), {"--seen", page.seen});
  ASSERT_EQ(RunProgram(args, log, log), 0) << Read(log);
  std::string golden = std::string(VARNE_SOURCE_DIR) + "/tests/data/screens/" + prefix + page.name + ".png";
  if (std::getenv("VARNE_UPDATE_GOLDENS"))
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  EXPECT_TRUE(Png_matchesGolden(shot, golden, 2, 1280 * 720 / 200));
  PngPixels p;
  ASSERT_TRUE(Png_read(shot, &p));
  ASSERT_EQ(p.width, 1280u);
  for (const GalleryShotsProbe& probe : page.probes) {
    uint32_t got = p.at(uint32_t(probe.x), uint32_t(probe.y)) & 0xFFFFFF;
    EXPECT_TRUE(GalleryShotsNear(got, probe.rgb)) << probe.what << ": " << std::hex << got;
  }
}

TEST(GalleryShots, EachPageMatchesItsGoldenAndShowsItsItems) {
  ASSERT_TRUE(fs::exists(fs::path(VARNE_BINARY_DIR) / "game" / "varne")) << "the sample game is built with the project";
  fs::path dir = fs::path(testing::TempDir()) / ("gallery-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Page pages[] = {
      {"cg",
       "ev_01a,ev_04a,ev_04d",
       {{GalleryShotsItemX(0), GalleryShotsItemY(0), 0xD86161, "ev_01's thumbnail"},
        {GalleryShotsItemX(1), GalleryShotsItemY(1), 0xD8B761, "ev_04's thumbnail"},
        {91, 215, 0xFFD040, "ev_01's sign: seen"},
        {279, 215, 0xFFD040, "ev_04's first sign: seen"},
        {GalleryShotsItemX(2), GalleryShotsItemY(2), kGalleryShotsClosed, "ev_07 closed"},
        {GalleryShotsItemX(8), GalleryShotsItemY(8), kGalleryShotsClosed, "ev_25, the first tab's last group, closed"},
        {GalleryShotsItemX(9), GalleryShotsItemY(9), kGround, "nothing past the first tab's nine groups"},
        {618, 595, kGround, "one page: no page dots"}}},
      {"music",
       nullptr,
       {{350, 260, 0x5070A0, "track 2's button"},
        {700, 215, 0x5070A0, "the play button"},
        {1043, 407, 0x9090A0, "the volume slider's thumb"},
        {900, 502, kGround, "no title overlay while nothing plays"}}},
      {"scene",
       nullptr,
       {{GalleryShotsItemX(0), GalleryShotsItemY(0), kGalleryShotsClosed, "the prologue not read yet"},
        {GalleryShotsItemX(1), GalleryShotsItemY(1), kGalleryShotsClosed, "the garden not read yet"},
        {GalleryShotsItemX(2), GalleryShotsItemY(2), kGround, "no third scene"}}},
      {"movie",
       "op",
       {{GalleryShotsItemX(0), GalleryShotsItemY(0), 0xC83CA0, "op's thumbnail"},
        {GalleryShotsItemX(1), GalleryShotsItemY(1), kGalleryShotsClosed, "ed not seen"},
        {GalleryShotsItemX(2), GalleryShotsItemY(2), kGround, "no third movie"}}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    CheckShot(dir, page, "gallery_");
  }
  fs::remove_all(dir);
}

TEST(ScreenShots, TheSaveLoadRouteAndStoryScreensMatchTheirGoldens) {
  ASSERT_TRUE(fs::exists(fs::path(VARNE_BINARY_DIR) / "game" / "varne")) << "the sample game is built with the project";
  fs::path dir = fs::path(testing::TempDir()) / ("screen-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Page screens[] = {
      {"save",
       nullptr,
       {{424, 291, 0xB04040, "slot 1's save frame"},
        {205, 677, 0x40A060, "page 1's button on, left of its number"},
        {275, 677, 0x5070A0, "page 2's button, left of its number"},
        {860, 677, 0x182030, "no automatic-save page in save mode"}}},
      {"load",
       nullptr,
       {{424, 291, 0x3060B0, "slot 1's load frame"},
        {884, 57, 0x40A060, "the load check on, left of its word"},
        {765, 677, 0x5070A0, "the quick-save page's button, left of its letter"},
        {835, 677, 0x5070A0, "the automatic-save page's button, left of its letter"}}},
      {"route", nullptr, {{537, 187, 0x80E090, "the focused first route button"}}},
      {"story",
       nullptr,
       {{800, 250, 0x505058, "the first entry locked"},
        {800, 388, 0x505058, "the second entry locked"},
        {300, 300, 0x181428, "the screen's ground"}}},
  };
  for (const Page& screen : screens) {
    SCOPED_TRACE(screen.name);
    CheckShot(dir, screen, "screen_");
  }
  fs::remove_all(dir);
}

}  // namespace
