// Durability of what the game writes, with real files in child processes: a slot save killed
// (kill -9) at random moments leaves the old or the new file whole and nothing the next save
// does not replace; on a full disk (a file-size limit of 512 bytes, RLIMIT_FSIZE, with SIGXFSZ
// ignored so that a write fails as it does on a full disk) a slot save, a quick save and the
// configuration keep their old files whole and report the failure to their caller.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "system/config.h"
#include "adv/save_fixture.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class SaveDurabilityTest : public SaveTest {};

// The stand-ins number what they write: each save starts from the same number, so that two
// saves of one state are the same bytes.
int SaveOnce(SaveFake& fake, int slot) {
  fake.serial = 0;
  return SaveData_saveSlot(slot);
}

TEST_F(SaveDurabilityTest, ASlotSaveKilledAtRandomMomentsLeavesTheOldOrTheNewFileWhole) {
  VarneSystem_setChapter(u"new chapter");
  ASSERT_EQ(SaveOnce(fake, 5), 1);
  const std::string newer = readHost(slotFile(5));
  VarneSystem_setChapter(u"old");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SaveOnce(fake, 5), 1);
  auto oneSave = std::chrono::steady_clock::now() - start;
  const std::string older = readHost(slotFile(5));
  ASSERT_TRUE(older != newer);
  const std::set<std::string> before = Names(saveFolder());

  // Each child saves "new chapter" again and again from the moment it says it is ready; it is
  // killed at a moment drawn from the first three saves' time, so most kills land inside one.
  std::mt19937 random(52);
  int64_t span = std::max<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count() * 3, 300);
  int olds = 0, news = 0;
  for (int moment = 0; moment < 40; ++moment) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      VarneSystem_setChapter(u"new chapter");
      if (write(ready[1], "r", 1) != 1) _exit(2);
      for (;;) SaveOnce(fake, 5);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, span)(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string now = readHost(slotFile(5));
    ASSERT_TRUE(now == older || now == newer) << "a torn file of " << now.size() << " bytes after kill " << moment;
    (now == older ? olds : news)++;
  }
  RecordProperty("span_us", std::to_string(span));
  RecordProperty("old_files", olds);
  RecordProperty("new_files", news);
  // Whatever a killed save left, the next save replaces: the folder holds what it held before.
  ASSERT_EQ(SaveOnce(fake, 5), 1);
  EXPECT_TRUE(readHost(slotFile(5)) == older);
  EXPECT_EQ(Names(saveFolder()), before);
}

TEST_F(SaveDurabilityTest, OnAFullDiskSavesAndTheConfigurationKeepTheirOldFilesAndSaySo) {
  VarneSystem_setGameInProgress(1);
  Config_init();
  Config_load();
  ASSERT_TRUE(saveConfig());
  const fs::path registry = user_ / "config/varne/registry";
  const std::string oldRegistry = readHost(registry.string());
  ASSERT_GT(oldRegistry.size(), 512u);
  VarneSystem_setChapter(u"old");
  for (int slot : {5, 48, 49, 50, 51, 52, 53}) ASSERT_EQ(SaveData_saveSlot(slot), 1);
  // Equal times: the quick ring's newest is its first slot, so the quick save goes to 49.
  for (int slot = 48; slot <= 53; ++slot) fs::last_write_time(slotFile(slot), fs::last_write_time(slotFile(48)));
  ASSERT_EQ(SaveData_nextRingSlot(48), 49);
  const std::string oldSlot = readHost(slotFile(5)), oldQuick = readHost(slotFile(49));
  const std::set<std::string> saves = Names(saveFolder()), configs = Names(registry.parent_path());
  // The system sounds and the quick save's "qsave" voice, written before the disk fills.
  SoundWorld sound(dir_, nullptr);
  sound.systemSounds();
  sound.ogg("data/voice/qs.ogg", 500);
  writeFile("data/system/systemvoice.csv", "key,a\nqsave,qs\n");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{512, 512};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    VarneSystem_setChapter(u"new chapter, never written");
    int reported = 0;
    if (SaveData_saveSlot(5) == 0) reported |= 1;
    fake.calls.clear();
    VarneSystem_requestQuickSave();
    if (SoundWorld::played("ERROR") && fake.called("box mb_yes セーブできませんでした。") &&
        fake.since("timed box").empty() && !SoundChannel_IsPlaying(9))
      reported |= 2;
    Config_setMessageSpeed(Config_getMessageSpeed() == 1 ? 2 : 1);
    if (!saveConfig()) reported |= 4;
    _exit(reported);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 1) << "SaveData_saveSlot did not return 0";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 2) << "the quick save did not sound and say its failure, or said it saved";
  EXPECT_EQ(WEXITSTATUS(status) & 4, 4) << "saveConfig did not report the failure";
  EXPECT_TRUE(readHost(slotFile(5)) == oldSlot);
  EXPECT_TRUE(readHost(slotFile(49)) == oldQuick);
  EXPECT_TRUE(readHost(registry.string()) == oldRegistry);
  EXPECT_EQ(Names(saveFolder()), saves);
  EXPECT_EQ(Names(registry.parent_path()), configs);
}

}  // namespace
