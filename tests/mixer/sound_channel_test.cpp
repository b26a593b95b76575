// The sound channels, file lookup, system sounds and the sound tags on real sounds.
#include <fstream>
#include <set>

#include "anim/tweener.h"
#include "adv/tag/tag_parser.h"
#include "format/xml.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_path.h"
#include "mixer/sound_tag.h"
#include "mixer/system_sound.h"
#include "mixer_fixture.h"
#include "platform/format.h"
#include "platform/text.h"
#include "stream/archive_writer.h"
#include "stream/stream_io.h"

namespace {

// Runs scenario tags and direct calls through the sound channels on real ogg files in the
// temporary game folder, then reads back the channel records, the mixer's entries, the log and the
// sounds themselves. Tags go in through tagged(), entryOf() and fileOf() read what a channel ended
// up with, and fades move on with sound->run. The replaced hooks are lambdas without captures, so
// a value that a test varies lives in a static local. Channel 0 is the music, 1 the looping effect
// and 9 the voice.
class SoundChannelTest : public MixerTest {
protected:
  // A tag of the scenario's form, parsed, dispatched as the presentation does.
  static void tagged(const char16_t* text) {
    XmlNode* node = TagParser_parse(text);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_NE(node, nullptr);
    // The "se" tag has its own entry point, and every other tag goes through the dispatcher. The
    // name is compared without regard to case.
    if (U16_IEquals(XmlNode_name(node), u"se"))
      SoundTag_Se(node);
    else
      SoundTag_Dispatch(node);
    XmlNode_delete(node);
  }
  static SoundMixerEntry entryOf(int channel) {
    SoundMixerEntry e{};
    // Preset to a key no test expects, so an entry that was not filled in does not read as kind 0,
    // which is the music's.
    e.kindKey = 0xDEAD;
    SoundMixer_GetEntry(SoundChannel_Get(channel).resource, &e);
    return e;
  }
  // The resource's key is the path it was opened with, so this shows which of several candidate
  // files was chosen; a channel without a resource gives "".
  static std::string fileOf(int channel) {
    Resource* r = SoundChannel_Get(channel).resource;
    return r ? Text_ToUtf8(static_cast<const char16_t*>(Resource_key(r))) : "";
  }
  // Writes the whole table, so a second call in the same test replaces the first one's rows.
  void systemVoices(const std::string& csv) { writeFile("data/system/systemvoice.csv", csv); }
};

// Numbered files: an additional story's folder and its archive, then the product's folder, then
// the default folder; two digits below 100.
TEST_F(SoundChannelTest, NumberedFilesAreLookedUpInTheirOrder) {
  static bool inStory = false;
  hooks([](MixerHooks& h) {
    h.VarneSystem_inAnotherStory = [](void*) { return inStory; };
    // The comma expression stores the folder first and then returns true.
    h.AnotherStory_getFolder = [](void*, std::u16string* out) { return *out = u"story\\", true; };
    h.Setup_productFolder = [](void*, const char16_t* product, int kind, std::u16string* out) {
      *out = std::u16string(u"products\\") + product + (kind == 5 ? u"\\bgm\\" : u"\\se\\");
      // An empty product returns false although the path has already been written, so the lookup
      // must go by the result: product "" with number 7 ends at data\bgm\07.ogg.
      return *product != 0;
    };
  });
  // One byte is enough, since the lookup is asked only for a path and nothing is decoded.
  const std::string ogg = std::string(1, 'x');
  for (const char* f : {"story/data/bgm/07.ogg", "products/other/bgm/07.ogg", "products/other/bgm/123.ogg",
                        "data/bgm/07.ogg", "data/bgm/123.ogg"})
    writeFile(f, ogg);
  // Number 8 exists only inside this archive, so finding it shows that the archive is searched
  // too. In the path, "|" separates the archive from the name within it.
  PackNode root;
  root.folder = true;
  root.children.push_back(PackNode{u"08.ogg", false, ogg, {}, {}});
  std::string error;
  ASSERT_TRUE(LibArchive_writeTreeToFile(root, 0, dir_ / "story" / "data" / "bgm.lib", &error)) << error;
  // Number 7 lies in all three places, so only the story flag and the product decide which path
  // wins. Number 5 lies in none: the result is false, yet the path still holds the default
  // folder's name. Number 0 leaves the path empty.
  const struct {
    bool story;
    const char16_t* product;
    int number;
    bool found;
    const char16_t* path;
  } cases[] = {
      {true, u"other", 7, true, u"story\\data\\bgm\\07.ogg"},
      {true, u"other", 8, true, u"story\\data\\bgm.lib|08.ogg"},
      {false, u"other", 7, true, u"products\\other\\bgm\\07.ogg"},
      {false, u"other", 123, true, u"products\\other\\bgm\\123.ogg"},
      {false, u"", 7, true, u"data\\bgm\\07.ogg"},
      {false, u"", 123, true, u"data\\bgm\\123.ogg"},
      {false, u"", 5, false, u"data\\bgm\\05.ogg"},
      {false, u"", 0, false, u""},
  };
  for (const auto& c : cases) {
    inStory = c.story;
    // Without this, an error line from an earlier case could count for the present one.
    clearLog();
    std::u16string path;
    EXPECT_EQ(BgmPath_Find(c.product, c.number, &path), c.found) << c.number;
    EXPECT_EQ(path, c.path) << c.number;
    EXPECT_EQ(logged(Fmt_String(u"BGM error: %d\r\n", c.number)), !c.found);
  }
  inStory = false;
  std::u16string path;
  // A null product is accepted like an empty one; here the call fails only because no file 9
  // exists.
  EXPECT_FALSE(SePath_Find(nullptr, 9, &path));
  EXPECT_TRUE(logged(u"SE error: 9\r\n"));
  EXPECT_FALSE(EnvPath_Find(nullptr, 9, &path));
  EXPECT_TRUE(logged(u"ENV error: 9\r\n"));
}

// Voices lie in a folder named by their character key ("v_abc001" in "abc"), in an archive as
// "abc|v_abc001"; a key over 15 letters finds nothing.
TEST_F(SoundChannelTest, VoiceFilesAreFoundByTheirCharacterKey) {
  static bool inStory = false;
  hooks([](MixerHooks& h) {
    h.VarneSystem_inAnotherStory = [](void*) { return inStory; };
    // This folder has no trailing backslash, while the test of numbered files returns "story\"
    // with one. Both must give paths with a single separator, "story\data\...".
    h.AnotherStory_getFolder = [](void*, std::u16string* out) { return *out = u"story", true; };
  });
  writeFile("data/voice/abc/v_abc001.ogg", "x");
  writeFile("data/voice/narration_001.ogg", "x");
  // The key "abcdefghijklmnop" has 16 letters, one over the limit. The file really exists, so the
  // failed lookup below comes from the key's length and not from a missing file.
  writeFile("data/voice/abcdefghijklmnop/v_abcdefghijklmnop1.ogg", "x");
  writeFile("extra/spoken.ogg", "x");
  PackNode abc{u"abc", true, {}, {}, {PackNode{u"v_abc002.ogg", false, "x", {}, {}}}};
  PackNode root{u"", true, {}, {}, {abc}};
  std::string error;
  // No file written above lies under story, so the folder for the archive is made here.
  std::filesystem::create_directories(dir_ / "story" / "data");
  ASSERT_TRUE(LibArchive_writeTreeToFile(root, 0, dir_ / "story" / "data" / "voice.lib", &error)) << error;
  // A name without the "v_" form is looked for directly in data\voice, and one that already
  // carries a folder and extension is taken as a path of its own.
  const struct {
    bool story;
    const char16_t* name;
    const char16_t* path;  // null: not found
  } cases[] = {
      {false, u"v_abc001", u"data\\voice\\abc\\v_abc001.ogg"},
      {false, u"narration_001", u"data\\voice\\narration_001.ogg"},
      {true, u"v_abc002", u"story\\data\\voice.lib|abc|v_abc002.ogg"},
      {false, u"extra\\spoken.ogg", u"extra\\spoken.ogg"},
      {false, u"v_abcdefghijklmnop1", nullptr},
      {false, u"v_xyz001", nullptr},
  };
  for (const auto& c : cases) {
    inStory = c.story;
    std::u16string path;
    EXPECT_EQ(VoicePath_Find(c.name, &path), c.path != nullptr) << Text_ToUtf8(c.name);
    if (c.path) { EXPECT_EQ(path, c.path); }
  }
  EXPECT_TRUE(logged(u"VOICE error: v_xyz001\r\n"));
}

TEST_F(SoundChannelTest, TheSoundTagPlaysNumberedMusicAndChangesItsVolume) {
  sound->ogg("data/bgm/05.ogg", 3000);
  sound->ogg("data/bgm/120.ogg", 3000);
  tagged(u"<sound src='5'>");
  EXPECT_EQ(fileOf(0), "data\\bgm\\05.ogg");
  EXPECT_EQ(SoundChannel_Get(0).loop, 1);
  EXPECT_EQ(entryOf(0).volume, 100);
  EXPECT_EQ(entryOf(0).kindKey, 0u);
  // Number 0 means the music already playing, so without a volume there is nothing to change.
  tagged(u"<sound src='0'>");  // no volume: nothing
  EXPECT_EQ(entryOf(0).fadeMode, SOUND_FADE_NONE);
  // The factor 0.5 becomes 50 percent. No fade time is given, so the 500 ms checked below is the
  // default.
  tagged(u"<sound src='0' volume='0.5'>");
  EXPECT_EQ(entryOf(0).fadeMode, SOUND_FADE);
  EXPECT_EQ(entryOf(0).fadeTarget, 50);
  EXPECT_EQ(entryOf(0).fadeDuration, 500);
  sound->run(500);
  EXPECT_EQ(soundPercent(SoundChannel_Get(0).resource), 50);
  // No reference is taken here. The mixer's entry for the fading music keeps the resource alive,
  // and the clock does not move before the entry is read below.
  Resource* first = SoundChannel_Get(0).resource;
  // The fade time of 1 second belongs to the new music only; the previous one fades out over 300
  // ms whatever the tag says. "FALSE" shows that the loop value is read without regard to case.
  tagged(u"<sound src='120' loop='FALSE' fade-time='1' volume='0.8'>");
  EXPECT_EQ(fileOf(0), "data\\bgm\\120.ogg");
  EXPECT_EQ(SoundChannel_Get(0).loop, 0);
  EXPECT_EQ(entryOf(0).fadeTarget, 80);
  EXPECT_EQ(entryOf(0).fadeDuration, 1000);
  SoundMixerEntry old{};
  ASSERT_TRUE(SoundMixer_GetEntry(first, &old)) << "the previous music fades out";
  EXPECT_EQ(old.fadeMode, SOUND_FADE_STOP);
  EXPECT_EQ(old.fadeDuration, 300);
  tagged(u"<sound src='5' loop='no'>");
  EXPECT_EQ(SoundChannel_Get(0).loop, 1) << "only \"false\" plays once";
  EXPECT_GT(getbgmtime(), 0u);
  // The channel counts as off from the moment of the tag: both checks below hold before the clock
  // has moved through any of the 200 ms fade.
  tagged(u"<soundstop time='0.2'>");
  EXPECT_EQ(SoundChannel_GetBgm(), 0);
  EXPECT_EQ(getbgmtime(), 0u);
  tagged(u"<sound src='9'>");  // missing: logged, and the channel is active anyway
  EXPECT_TRUE(logged(u"BGM error: 9\r\n"));
  EXPECT_TRUE(SoundChannel_IsBgmOn());
  EXPECT_EQ(SoundChannel_Get(0).resource, nullptr);
}

// A begin time past the music's end (days of it) starts it at its end, not at a sample
// position that does not fit the sample counter.
TEST_F(SoundChannelTest, ABeginTimePastTheEndStartsTheMusicAtItsEnd) {
  sound->ogg("data/bgm/01.ogg", 2000);
  // At 44100 samples a second, 100000 seconds are 4,410,000,000 samples, more than the
  // 4,294,967,295 an unsigned 32-bit counter holds. A position that wrapped round would land
  // somewhere inside or before the end of the music.
  for (const char16_t* time : {u"100000", u"200000.5", u"1000000"}) {
    tagged((u"<sound src='1' loop='false' begin-time='" + std::u16string(time) + u"'>").c_str());
    Resource* r = SoundChannel_Get(0).resource;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SoundRes_positionSamples(r), SoundRes_sampleCount(r)) << Text_ToUtf8(time);
  }
}

TEST_F(SoundChannelTest, SoundwaitWaitsForTheRestOfTheMusic) {
  static std::u16string issued;
  hooks([](MixerHooks& h) { h.tag = [](void*, const char16_t* text) { issued = text; }; });
  // With no music on, the wait is still issued, with a length of 0 ms.
  tagged(u"<soundwait>");
  EXPECT_EQ(issued, u"<wait time='0ms'>");
  sound->ogg("data/bgm/05.ogg", 3000);
  tagged(u"<sound src='5'>");
  tagged(u"<soundwait>");
  // The decoder's position: the two seconds of the filled ring are counted as played.
  EXPECT_EQ(issued, u"<wait time='1000ms'>");
}

TEST_F(SoundChannelTest, SoundstopWhileSkippingStopsAtOnce) {
  static bool skipping = false;
  TweenerHooks tweener{};
  tweener.isSkipping = [](void*) { return skipping; };
  Tweener_setHooks(&tweener);
  sound->ogg("data/bgm/05.ogg", 3000);
  tagged(u"<sound src='5'>");
  Resource* r = SoundChannel_Get(0).resource;
  // The stop drops the mixer's references, so the test needs its own to ask the sound afterwards
  // whether it is playing.
  Resource_addRef(r);
  skipping = true;
  // The tag asks for a fade of 3 seconds. The clock does not move before the checks, so they pass
  // only if the fade is left out.
  tagged(u"<soundstop time='3'>");
  skipping = false;
  EXPECT_FALSE(SoundRes_isPlaying(r));
  EXPECT_EQ(SoundMixer_Count(), 0);
  Resource_release(r);
}

TEST_F(SoundChannelTest, SystemMusicPlaysOnceByName) {
  sound->ogg("data/bgm/04.ogg", 3000);
  // The name leads to a number, 4, and the number to data\bgm\04.ogg through the ordinary lookup
  // of music.
  sound->ini(u"SYSTEMBGM", u"title", u"4");
  tagged(u"<sound type='system' src='title'>");
  EXPECT_EQ(SystemSound_SystemBgm(), 4);
  Resource* r = SoundChannel_Get(0).resource;
  ASSERT_NE(r, nullptr);
  tagged(u"<sound type='SYSTEM' src='title'>");
  EXPECT_EQ(SoundChannel_Get(0).resource, r) << "already on: not restarted";
  EXPECT_EQ(SoundMixer_Count(), 1);
  // Clears both the system music's own number and the channel, which are kept apart.
  SystemSound_StopBgm();
  EXPECT_EQ(SystemSound_SystemBgm(), 0);
  EXPECT_EQ(SoundChannel_GetBgm(), 0);
}

TEST_F(SoundChannelTest, TheSeTagPlaysNamesOnceAndNumbersLooping) {
  sound->ogg("data/se/door.ogg", 300);
  sound->ogg("data/se/12.ogg", 3000);
  // A name without loop is played as a one-shot of kind 1 that the channel knows nothing of.
  tagged(u"<se src='door'>");
  EXPECT_EQ(SoundWorld::kinds(), std::vector<uint32_t>{1});
  EXPECT_EQ(SoundChannel_Get(1).resource, nullptr) << "not on the channel";
  tagged(u"<se src='do'>");  // two characters: a number, 0
  EXPECT_TRUE(logged(u"SE error\r\n"));
  tagged(u"<se src='12' loop='true' fade-time='0.5'>");
  EXPECT_EQ(SoundChannel_Get(1).number, 12);
  EXPECT_EQ(SoundChannel_Get(1).loop, 1);
  EXPECT_EQ(entryOf(1).fadeDuration, 500);
  // As with music, number 0 changes the volume of the effect on the channel, here to 30 percent
  // over one second.
  tagged(u"<se src='0' volume='0.3' fade-time='1'>");
  EXPECT_EQ(entryOf(1).fadeTarget, 30);
  sound->run(600);
  EXPECT_EQ(SoundWorld::kinds(), std::vector<uint32_t>{1}) << "the door has ended, the loop goes on";
  // With loop, a named effect does take the channel, and its file replaces that of number 12.
  tagged(u"<se src='door' loop='true'>");
  EXPECT_EQ(fileOf(1), ".\\data\\se\\door.ogg");
  EXPECT_EQ(SoundChannel_Get(1).number, 12) << "a name leaves the number as it was";
}

TEST_F(SoundChannelTest, TwoVoicesInARowOverlapForTheFadeOfTheFirst) {
  sound->ogg("data/voice/hanako/v_hanako001.ogg", 2000);
  sound->ogg("data/voice/hanako/v_hanako002.ogg", 2000);
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"v_hanako001", 1.0f));
  Resource* first = SoundChannel_Get(9).resource;
  // Keeps the first voice readable after its fade has ended and the mixer has let go of it.
  Resource_addRef(first);
  SoundChannel_PlayVoice(u"v_hanako002");
  EXPECT_EQ(SoundMixer_Count(), 2);
  // The fade lasts 300 ms, so 150 ms leave 50 percent, and 50 * 80 / 100 = 40. The 200 ms that
  // follow go past its end.
  sound->run(150);
  EXPECT_EQ(soundPercent(first), 50 * 80 / 100) << "half way down, at the character's volume of 80";
  sound->run(200);
  EXPECT_EQ(SoundMixer_Count(), 1);
  EXPECT_FALSE(SoundRes_isPlaying(first));
  Resource_release(first);
  // Both an empty name and a voice whose file is missing return false.
  EXPECT_FALSE(SoundChannel_PlayVoiceVolume(u"", 1.0f));
  EXPECT_FALSE(SoundChannel_PlayVoiceVolume(u"v_nobody001", 1.0f));
}

TEST_F(SoundChannelTest, SystemSoundsByIndexAndByName) {
  sound->ogg("data/se/ok.ogg", 2000);
  sound->ogg("data/voice/a_skip.ogg", 2000);
  sound->ogg("data/voice/a_save.ogg", 2000);
  sound->ini(u"SYSTEMSE", u"OK", u"data\\se\\ok.ogg");
  systemVoices("key,a,b\nskip,a_skip,b_skip\nsave,a_save,\nmissing,a_none,\nqsave,a_none,\n");
  VarneSystem_PlaySystemSE(-1);
  VarneSystem_PlaySystemSE(12);
  EXPECT_EQ(SoundMixer_Count(), 0);
  // Suppression is counted. Two calls on and one off leave it at 1, still silent; the second off
  // brings it to 0, and the third must leave it there, or the sound played next would be affected.
  SystemSound_Suppress(true);
  SystemSound_Suppress(true);
  VarneSystem_PlaySystemSE(0);
  SystemSound_PlayByName(u"save");
  SystemSound_Suppress(false);
  VarneSystem_PlaySystemSE(0);
  EXPECT_EQ(SoundMixer_Count(), 0) << "silent while suppressed";
  SystemSound_Suppress(false);
  SystemSound_Suppress(false);  // not below 0
  VarneSystem_PlaySystemSE(0);
  EXPECT_EQ(SoundWorld::kinds(), std::vector<uint32_t>{3});
  // Names are matched without regard to case. "skip" plays as kind 2 and leaves channel 9 free,
  // while "save" below goes through the voice channel.
  EXPECT_EQ(SystemSound_PlayByName(u"SKIP"), 1);  // beside the voice channel
  EXPECT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{3, 2}));
  EXPECT_FALSE(SoundChannel_IsPlaying(9));
  SystemSound_PlayByName(u"save");
  EXPECT_TRUE(SoundChannel_IsPlaying(9));
  // Falls back to the OK sound, which moves that sound's entry from the front of the list to its
  // end: {3, 2, voice} becomes {2, voice, 3}.
  SystemSound_PlayByName(u"missing");  // its file is missing: the OK sound
  SystemSound_PlayByName(u"qsave");    // ... but not for these
  SystemSound_PlayByName(u"unknown");
  // The OK sound again: the one sound of that file starts over, at the end of the list.
  EXPECT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{2, 0xFFFF0009, 3}));
}

TEST_F(SoundChannelTest, ARandomSystemVoiceIsOneOfTheCharacterColumns) {
  // Counts the columns after the key from 0, so 3 is the "*" column, which stands for a random
  // choice among a, b and c.
  static int voice = 3;
  hooks([](MixerHooks& h) { h.Config_getSystemVoice = [](void*) { return voice; }; });
  systemVoices("key,a,b,c,*\nok,va,vb,vc,\n");
  std::set<std::u16string> seen;
  // If the three are drawn evenly, the chance that 60 draws miss one of them is about 3 *
  // (2/3)^60, less than one in a billion.
  for (int i = 0; i < 60; ++i) {
    std::u16string file;
    ASSERT_TRUE(SystemVoice_Lookup(u"OK", &file));
    seen.insert(file);
  }
  EXPECT_EQ(seen, (std::set<std::u16string>{u"va", u"vb", u"vc"}));
  // Now column 0 is the "*" itself. The row has a file under it, but with no character column to
  // draw from the lookup fails.
  voice = 0;
  systemVoices("key,*\nok,va\n");  // no character column: nothing
  std::u16string file;
  EXPECT_FALSE(SystemVoice_Lookup(u"ok", &file));
  // The static outlives the test, so its starting value is put back for a repeated run.
  voice = 3;
}

// A fast-forward silences the music and the looping effect but keeps them active; its end
// starts them again from their beginning with a one-second fade-in, and the background voice.
TEST_F(SoundChannelTest, AFastForwardKeepsAndResumes) {
  static int stopVoice = 0, layers = 0;
  hooks([](MixerHooks& h) {
    // Counts the call and also does the real work, stopping the voice channel.
    h.VarneSystem_stopVoice = [](void*) { ++stopVoice, SoundChannel_StopVoice(500); };
    h.Cutin2_processDefault = [](void*) { ++layers; };
  });
  Bgv_Init();
  sound->ogg("data/bgm/05.ogg", 4000);
  sound->ogg("data/se/12.ogg", 4000);
  sound->ogg("data/voice/hanako/v_hanako_bg.ogg", 4000);
  tagged(u"<sound src='5'>");
  tagged(u"<se src='12' loop='true'>");
  Bgv_Set(u"v_hanako_bg");
  // Moves the sounds well past their start, so that a resume from the beginning can be told from
  // one that carries on.
  sound->run(1000);
  SoundChannel_FadeAllKeep();
  EXPECT_EQ(stopVoice, 1);
  EXPECT_TRUE(SoundChannel_IsBgmOn());
  EXPECT_TRUE(SoundChannel_Get(1).active);
  EXPECT_EQ(Bgv_Name(), u"v_hanako_bg");
  sound->run(400);
  EXPECT_EQ(SoundMixer_Count(), 0) << "everything faded out";
  SoundChannel_Resume();
  EXPECT_EQ(layers, 1);
  // The music, the looping effect and the background voice.
  EXPECT_EQ(SoundMixer_Count(), 3);
  for (int c : {0, 1}) {
    EXPECT_EQ(entryOf(c).fadeDuration, 1000);
    EXPECT_EQ(entryOf(c).fadeTarget, 100);
    // The position counts what has been decoded ahead, about 2000 ms for a full ring. A fresh
    // start therefore reads about 2000, whereas a sound carried on from 1000 ms would read about
    // 3000.
    EXPECT_LT(SoundRes_positionMs(SoundChannel_Get(c).resource), 2100) << "from the beginning";
  }
}

TEST_F(SoundChannelTest, NothingResumesDuringAQuickJumpReplay) {
  hooks([](MixerHooks& h) { h.QuickJump_isReplaying = [](void*) { return true; }; });
  sound->ogg("data/bgm/05.ogg", 3000);
  tagged(u"<sound src='5'>");
  SoundChannel_FadeAllKeep();
  // Lets the fades finish first, so that an entry in the list afterwards could come only from the
  // resume.
  sound->run(400);
  SoundChannel_Resume();
  EXPECT_EQ(SoundMixer_Count(), 0);
}

// The saved state: two channel records and the background voice's name, byte by byte; loading
// restarts the looping effect and the music.
TEST_F(SoundChannelTest, TheChannelRecordsAreSavedByteByByteAndLoadingRestartsThem) {
  static const char16_t* product = u"ab";
  hooks([](MixerHooks& h) { h.Setup_currentFolder = [](void*) { return product; }; });
  sound->ogg("data/se/12.ogg", 3000);
  sound->ogg("data/bgm/03.ogg", 3000);
  // The effect is started before the music, yet the music's record comes first in the saved bytes:
  // the order is that of the channels.
  tagged(u"<se src='12' loop='true' volume='0.5'>");
  tagged(u"<sound src='3'>");
  Bgv_Set(u"v_bg");
  StreamIO* out = StreamIO_Open(nullptr, u"MEM_IO");
  SoundChannel_WriteState(out);
  std::string bytes(MemStream_Size(out), '\0');
  MemStream_CopyOut(out, bytes.data(), bytes.size());
  StreamIO_Close(out);
  // Lowest byte first: 12 becomes 0C 00 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // A text is its length in bytes, terminator included, with the top bit set, followed by its
  // 16-bit units. "ab" gives (2 + 1) * 2 = 6, so 0x80000006, then 61 00 62 00 00 00.
  auto text = [&](const std::u16string& s) {
    std::string b = u32(uint32_t((s.size() + 1) * 2) | 0x80000000u);
    for (char16_t c : s + u'\0') b += std::string{char(c), char(c >> 8)};
    return b;
  };
  // The bit patterns of the floats 0.5 and 1.0, the volumes of the two tags.
  const std::string half = u32(0x3F000000), one = u32(0x3F800000);
  // Each record is seven 32-bit values and a text. The fourth value is the number and the fifth
  // the volume factor; the text is the product folder.
  const std::string expected = u32(1) + u32(1) + u32(1) + u32(3) + one + u32(0) + u32(0) + text(u"ab") +  // BGM
                               u32(1) + u32(1) + u32(1) + u32(12) + half + u32(0) + u32(0) + text(u"ab") +  // SE
                               text(u"v_bg");
  EXPECT_EQ(bytes, expected);

  // The old world must be gone before the new one is built; assigning directly would construct the
  // second while the first still exists.
  sound.reset();  // a new session: nothing playing, nothing kept
  sound = std::make_unique<SoundWorld>(dir_, clock.get());
  StreamIO* in = StreamIO_Open(nullptr, u"MEM_IO");
  StreamIO_Write(in, bytes.data(), int(bytes.size()));
  // Writing left the position at the end, and reading has to start at the first byte.
  StreamIO_Seek(in, 0, 0);
  SoundChannel_ReadState(in);
  StreamIO_Close(in);
  EXPECT_EQ(SoundChannel_Get(1).number, 12);
  EXPECT_EQ(SoundChannel_BgmFolder(), u"ab");
  EXPECT_EQ(fileOf(1), "data\\se\\12.ogg");
  // The restored effect comes back with a fade-in of one second.
  EXPECT_EQ(entryOf(1).fadeDuration, 1000);
  EXPECT_EQ(fileOf(0), "data\\bgm\\03.ogg");
  EXPECT_EQ(Bgv_Name(), u"v_bg");
}

TEST_F(SoundChannelTest, LongProductNamesAreRefused) {
  // This name has 31 characters, the longest that is accepted; with "s" added below it has 32.
  static const char16_t* product = u"a_product_name_of_thirty_two_ch";
  hooks([](MixerHooks& h) { h.Setup_currentFolder = [](void*) { return product; }; });
  SoundChannel_SetBgm(3);
  EXPECT_EQ(SoundChannel_BgmFolder(), product);
  product = u"a_product_name_of_thirty_two_chs";
  SoundChannel_SetBgm(3);
  // A refused name leaves the folder empty: it is neither cut to 31 characters nor replaced by the
  // name set before.
  EXPECT_EQ(SoundChannel_BgmFolder(), u"");
  EXPECT_TRUE(logged(u"product name over 31 characters"));
}

}  // namespace
