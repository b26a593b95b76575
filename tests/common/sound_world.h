// Real sounds for the tests above the mixer: the null device started, the sound resource types
// registered, the mixer's hooks filled as the program fills them (the engine ini's values can
// be given here), and small Ogg Vorbis files written where the game data lies. Needs a game
// folder as the path resolver's base and a fake clock (the refill timers are pumped by run).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class FakeTime;

class SoundWorld {
public:
  SoundWorld(const std::filesystem::path& gameFolder, FakeTime* clock);
  // With a temporary game folder of its own as the path resolver's base (the stream classes
  // set up), removed at the end.
  explicit SoundWorld(FakeTime* clock);
  ~SoundWorld();  // every channel and mixer entry released, the device stopped
  SoundWorld(const SoundWorld&) = delete;
  SoundWorld& operator=(const SoundWorld&) = delete;

  // A mono 22050 Hz sine of that length under the game folder ("data/voice/v_abc001.ogg").
  void ogg(const std::string& relative, int milliseconds, double hz = 440.0);
  // BGM `bgm` on channel 0 and the looping effect `se` on channel 1, their files (3 s each,
  // "data/bgm/NN.ogg", "data/se/NN.ogg") written first.
  void playMusicAndLoop(int bgm, int se);
  // An engine-ini value the mixer reads ([SYSTEMSE], [SYSTEMBGM], [CONFIG]).
  void ini(const std::u16string& section, const std::u16string& key, const std::u16string& value);
  // The null device and the refill timers run for that long (10 ms steps on the fake clock the
  // test installed, advanced here unless it is null), with a mixer pass per step; the mixed
  // stereo is appended.
  void run(int milliseconds, std::vector<int16_t>* out = nullptr);
  const std::filesystem::path& folder() const { return folder_; }
  // The twelve [SYSTEMSE] sounds as "data/se/NAME.ogg" (OK, CANCEL, ..., MENUOK), 200 ms each.
  void systemSounds();
  // The kind keys of the mixer's entries, in order, and the files they play ("data\se\OK.ogg").
  static std::vector<uint32_t> kinds();
  static std::vector<std::string> files();
  // Whether the [SYSTEMSE] sound of that key (systemSounds) is in the mixer, and every sound of
  // the mixer stopped.
  static bool played(const std::string& systemSound);
  static void silence();

private:
  std::filesystem::path folder_;
  FakeTime* clock_;
  std::map<std::u16string, std::u16string> ini_;  // "SECTION/KEY"
  bool ownTypes_ = false;
  bool ownFolder_ = false;
  void start();
};
