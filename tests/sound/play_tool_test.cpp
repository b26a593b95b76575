// varnetool play on files it cannot play: it says so and fails instead of writing silence.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "sound_fixture.h"

extern char** environ;

namespace {

using namespace soundtest;

// Runs `varnetool play FILE --out WAV` with its output in `log`; the exit status.
int Play(const std::filesystem::path& file, const std::filesystem::path& wav, const std::filesystem::path& log) {
  std::string tool = std::string(VARNE_BINARY_DIR) + "/tools/varnetool";
  std::vector<std::string> args = {tool, "play", file.string(), "--out", wav.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same file with the end position (granule) of its last page replaced.
std::string WithLastGranule(std::string ogg, uint64_t granule) {
  size_t last = ogg.rfind("OggS");
  auto* p = reinterpret_cast<unsigned char*>(&ogg[last]);
  for (int i = 0; i < 8; ++i) p[6 + i] = uint8_t(granule >> (8 * i));
  ogg_page page;
  page.header = p;
  page.header_len = 27 + p[26];
  page.body = p + page.header_len;
  page.body_len = long(ogg.size() - last) - page.header_len;
  ogg_page_checksum_set(&page);
  return ogg;
}

TEST(PlayTool, FilesWithoutPlayableAudioFail) {
  char pattern[] = "/tmp/varne_play_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  const std::string sound = EncodeOgg(Signal(22050, 1, 22050), 1, 22050);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"sound.ogg", sound, 0},
      {"headers.ogg", EncodeOgg({}, 1, 22050), 1},
      {"zero_end.ogg", WithLastGranule(sound, 0), 1},
      {"huge_end.ogg", WithLastGranule(sound, 0x7FFFFFFFFFFFFFFFull), 1},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    std::filesystem::path wav = dir / (std::string(c.name) + ".wav"), log = dir / "log.txt";
    EXPECT_EQ(Play(dir / c.name, wav, log), c.status) << c.name;
    EXPECT_EQ(std::filesystem::exists(wav), c.status == 0) << c.name;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (c.status != 0) EXPECT_NE(text.find("holds no audio"), std::string::npos) << c.name << ": " << text;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
