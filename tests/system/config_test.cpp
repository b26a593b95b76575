// The user configuration against a registry store and an engine ini in a temporary folder:
// loading each setting, saving them in one write, the items by name, the sound settings of the
// kinds and of the voice groups, and the save-data code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>

#include "base/registry.h"
#include "main/program.h"
#include "platform/random.h"
#include "platform/registry_store.h"
#include "script/processor.h"
#include "shell/display.h"
#include "shell/process.h"
#include "sound/sound_settings.h"
#include "system/config.h"
#include "system/setup.h"
#include "mixer/system_sound.h"
#include "system/system_fixture.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// Built from BRAND=V and TITLE=T of the engine ini in SetUp. Change them together, or the helpers
// will use a key the configuration does not read.
constexpr const char16_t* kKey = u"Software\\V\\T";

// Declares the script variables that some items by name read and write; a test that uses those
// items must call loadProgram first.
constexpr const char16_t* kProgram =
    u"int s_bgmname;\n"
    u"int s_bgname;\n"
    u"int s_ejaculate1;\n"
    u"main:\n";

// Each test starts from the same engine ini, whose defaults many expected values below repeat:
// opacity 60, master 70, BGM 55, second voice group 33.
class ConfigTest : public SystemTest {
protected:
  // The engine ini must exist before the setup and the configuration read it, so it is written
  // first and Config_init comes last.
  void SetUp() override {
    SystemTest::SetUp();
    writeEngineIni(
        u"[SYSTEM]\r\nBRAND=V\r\nTITLE=T\r\nMessageOpacity=60\r\nTextColor=#00FF00\r\n"
        u"[CONFIG]\r\nNAME03=花子\r\nCHARA01=hanako|hana,Hanako\r\nCHARA02=taro jiro\r\n"
        u"[SOUNDDEFAULTVOLUME]\r\nMASTER=70\r\nBGM=55\r\nCHARA02=33\r\n");
    Program_setTables();  // the document colour parser among them
    FreeVarne_LoadSetup();  // the user names; InstallDir written
    Config_init();
  }
  // Frees the contexts that loadProgram may have filled before the base fixture is torn down.
  void TearDown() override {
    VarneSystem_freeContexts();
    SystemTest::TearDown();
  }

  static void reg(const char16_t* name, const char16_t* text, const std::u16string& key = kKey) {
    ASSERT_TRUE(Registry_WriteUserString(key.c_str(), name, text));
  }
  static std::u16string stored(const char16_t* name, const std::u16string& key = kKey) {
    char16_t* text = Registry_ReadUserString(key.c_str(), name);
    std::u16string out = text ? text : u"<none>";
    free(text);
    return out;
  }
  // VarneSystem_init has to come first, since the image is loaded into the main context.
  static void loadProgram() {
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
  }
};

TEST_F(ConfigTest, EachSettingLoadsFromItsRegistryValue) {
  struct Case {
    const char16_t* name;
    const char16_t* text;  // null: no value
    std::function<int64_t()> get;
    // Wide enough for a colour such as 0xFF00FF00 to stay positive, and for the numbers, modes and
    // booleans of the other getters.
    int64_t expected;
  } cases[] = {
      {u"MessageSpeed", nullptr, Config_getMessageSpeed, 5},
      {u"MessageSpeed", u"0", Config_getMessageSpeed, 1},
      {u"MessageSpeed", u"12", Config_getMessageSpeed, 9},
      {u"MessageSpeed", u"7 fast", Config_getMessageSpeed, 7},
      {u"MessageSpeed", u"fast", Config_getMessageSpeed, 1},  // no digits: 0, clamped
      {u"AutoSpeed", u"150", Config_getAutoSpeed, 100},
      {u"MessageOpacity", nullptr, Config_getMessageOpacity, 60},  // the engine ini's default
      {u"MessageOpacity", u"", Config_getMessageOpacity, 60},      // empty: the default too
      {u"novel", u"-5", Config_getNovelOpacity, 0},
      {u"WbOpacity", u"250", Config_getWbOpacity, 250},  // not clamped
      {u"SkipMode", u"ALL", Config_getSkipMode, SKIP_ALL},
      {u"SkipMode", u"Auto", Config_getSkipMode, SKIP_AUTO},
      {u"SkipMode", u"", Config_getSkipMode, SKIP_READ_ONLY},
      {u"SkipMode", u"fast", Config_getSkipMode, SKIP_READ_ONLY},
      {u"TextColor", nullptr, Config_getTextColor, 0xFF00FF00},  // the engine ini's colour
      {u"TextColor", u"#FF0000", Config_getTextColor, 0xFFFF0000},
      {u"TextColor", u"red", Config_getTextColor, 0xFFFF0000},
      {u"TextColor", u"nonsense", Config_getTextColor, 0xFF00FF00},
      {u"WbTextColor", nullptr, Config_getWbTextColor, 0xFF000000},
      {u"VoiceCut", u"false", [] { return Config_getVoiceCut(); }, 0},
      {u"VoiceCut", u"no", [] { return Config_getVoiceCut(); }, 0},  // only "TRUE" is true
      {u"VoiceCut", nullptr, [] { return Config_getVoiceCut(); }, 1},
      {u"CGEffectSkip", u"tRuE", [] { return Config_getCGEffectSkip(); }, 1},
      {u"AutoSave", u"FALSE", [] { return Config_isAutoSave(); }, 0},
      {u"FullScreen", u"TRUE", [] { return System_isFullScreen() || Display_fullScreenRequest(); }, 1},
      {u"OpenFace", nullptr, [] { return Config_getOpenFace(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.name) + " = " + (c.text ? Text_ToUtf8(c.text) : "(none)"));
    // Rows must not see each other's values: the VoiceCut row without a value follows one that
    // wrote "no", and would read that instead of its default.
    RegStore_DeleteValue(kKey, c.name);
    if (c.text) reg(c.name, c.text);
    Config_load();
    EXPECT_EQ(c.get(), c.expected);
  }
}

// With OpenFace=FALSE in the ini and no stored value, OpenFace copies EnableWindowColor, so it
// turns from true to false with it. WbOpenFace=TRUE ignores the colour switch: it stays true
// although WbEnableColor is FALSE.
TEST_F(ConfigTest, OpenFaceDefaultsToTheColourSwitchWhenTheIniSaysSo) {
  writeEngineIni(u"[SYSTEM]\r\nBRAND=V\r\nTITLE=T\r\nOpenFace=FALSE\r\nWbOpenFace=TRUE\r\n");
  // SetUp has already loaded the setup from the earlier ini, so it is reset for the new one to
  // count.
  Setup_resetForTests();
  reg(u"EnableWindowColor", u"TRUE");
  reg(u"WbEnableColor", u"FALSE");
  Config_load();
  EXPECT_TRUE(Config_getOpenFace());
  EXPECT_TRUE(Config_getWbOpenFace());
  reg(u"EnableWindowColor", u"FALSE");
  Config_load();
  EXPECT_FALSE(Config_getOpenFace());
}

TEST_F(ConfigTest, DelaysAndWaitsFollowTheSpeeds) {
  // Indexed by speed - 1: speed 1 waits 110 and speed 9 does not wait. The steps are uneven, so
  // the values are listed and not computed.
  const int delays[] = {110, 95, 80, 65, 50, 37, 24, 5, 0};
  for (int speed = 1; speed <= 9; ++speed) {
    Config_setMessageSpeed(speed);
    EXPECT_EQ(Config_getTextDelay(), delays[speed - 1]);
  }
  EXPECT_EQ(Config_setMessageSpeed(0), 9);  // the previous speed
  EXPECT_EQ(Config_getMessageSpeed(), 1);
  Config_setAutoSpeed(50);
  // For the same argument of 20, a higher speed gives a shorter wait: 2800 ms at 50 and 1300 ms at
  // 100.
  EXPECT_EQ(Config_getAutoWaitMs(20), 2800);
  Config_setAutoSpeed(100);
  EXPECT_EQ(Config_getAutoWaitMs(20), 1300);
  EXPECT_TRUE(Config_isEffectShown(1));
  // This switch hides effect 1 only; effect 2 stays shown.
  Config_setCharaEffectSkip(true);
  EXPECT_FALSE(Config_isEffectShown(1));
  EXPECT_TRUE(Config_isEffectShown(2));
  EXPECT_FALSE(Config_isEffectShown(3));
}

// Loading reduces the text to a mode and saving writes that mode's own spelling, so "ALL" comes
// back as "all" and unknown or empty text as "readonly".
TEST_F(ConfigTest, SkipModeIsSavedByItsName) {
  const struct {
    const char16_t* loaded;
    const char16_t* saved;
  } cases[] = {{u"", u"readonly"}, {u"other", u"readonly"}, {u"ALL", u"all"}, {u"auto", u"auto"}};
  for (const auto& c : cases) {
    reg(u"SkipMode", c.loaded);
    Config_load();
    saveConfig();
    EXPECT_EQ(stored(u"SkipMode"), c.saved) << Text_ToUtf8(c.loaded);
  }
  // The two-state setter picks between two of the three modes: off gives SKIP_ALL, on gives
  // SKIP_READ_ONLY.
  Config_setSkipReadOnly(false);
  EXPECT_EQ(Config_getSkipMode(), SKIP_ALL);
  EXPECT_FALSE(Config_isSkipReadOnly());
  Config_setSkipReadOnly(true);
  EXPECT_EQ(Config_getSkipMode(), SKIP_READ_ONLY);
}

TEST_F(ConfigTest, TheSystemVoiceStaysInsideTheVoiceTable) {
  Config_load();
  EXPECT_EQ(Config_getSystemVoice(), 0);  // no table: fewer than 2 columns
  writeFile("data/system/systemvoice.csv", "key,hanako,taro,jiro,*\r\nok,a.ogg,b.ogg,c.ogg,\r\n");
  ASSERT_EQ(SystemVoice_ColumnCount(), 5);
  Config_load();
  EXPECT_EQ(Config_getSystemVoice(), 3);  // the default: columns - 2
  // With 5 columns the accepted voices are 0 to 4. A number past the end, 5 or 7, falls back to
  // the default 3 and not to the nearest column, while a negative one becomes 0.
  const std::pair<const char16_t*, int> cases[] = {{u"7", 3}, {u"5", 3}, {u"4", 4}, {u"1", 1}, {u"-2", 0}};
  for (const auto& [text, voice] : cases) {
    reg(u"SystemVoice", text);
    Config_load();
    EXPECT_EQ(Config_getSystemVoice(), voice) << Text_ToUtf8(text);
  }
  EXPECT_TRUE(logged(u"systemvoice : 0\r\n"));
}

TEST_F(ConfigTest, ItemsByNameInAnyLetterCase) {
  loadProgram();
  EXPECT_EQ(Config_getByName(u"CGEFFECT"), 1);
  // The item has the opposite sense to the setting behind it: 0 for the effect means that skipping
  // is on.
  Config_setByName(u"CgEffect", 0);
  EXPECT_TRUE(Config_getCGEffectSkip());
  EXPECT_EQ(Config_getByName(u"cgeffect"), 0);
  // CHARA01 and CHARA02 make the two groups, so cv01 and cv02 exist, while cv00 and cv03 in the
  // table below ignore the set and read 0.
  ASSERT_EQ(Config_getVoiceGroupCount(), 2);
  // Rows show which items clamp: textspeed 12 becomes 9 and window 120 becomes 100, but wbwindow
  // keeps 120. Colours pass through the signed type with their bits unchanged.
  struct Case {
    const char16_t* item;
    int32_t set;       // the value given
    int32_t expected;  // what reads back
  } cases[] = {
      {u"textspeed", 12, 9},      {u"window", 120, 100},     {u"wbwindow", 120, 120},
      {u"textcolor", int32_t(0x80123456), int32_t(0x80123456)},
      {u"skip", 2, 2},            {u"master", 130, 100},    {u"BGMMUTE", 1, 1},
      {u"cv02", 45, 45},          {u"CVMUTE01", 1, 1},      {u"cv03", 45, 0},
      {u"cv00", 45, 0},           {u"cvmute03", 1, 0},      {u"bgmtitle", 0, 0},
      {u"placetitle", 1, 1},      {u"ejaculate1", 6, 6},    {u"nothing", 5, 0},
  };
  for (const Case& c : cases) {
    Config_setByName(c.item, c.set);
    EXPECT_EQ(Config_getByName(c.item), c.expected) << Text_ToUtf8(c.item);
  }
  EXPECT_EQ(VarneSystem_getVar(u"s_bgmname"), 1);  // "bgmtitle" 0 sets it
  // Inverted like the title above: "placetitle" 1 stores 0 in its variable.
  EXPECT_EQ(VarneSystem_getVar(u"s_bgname"), 0);
  // Item names count the groups from 1 and the functions from 0, so "cv02" is group 1 and
  // "CVMUTE01" is group 0.
  EXPECT_EQ(Config_getVoiceGroupVolume(1), 45);
  EXPECT_TRUE(Config_isVoiceGroupMuted(0));
  EXPECT_TRUE(Config_isMuted(SoundKind_Key(0, 0)));
}

TEST_F(ConfigTest, SoundDefaultsComeFromTheEngineIni) {
  // Pairs of kind and volume. Kind 8 takes MASTER=70 and kind 0 takes BGM=55; the rest have no ini
  // entry and use built-in defaults, 80 for kind 4 and 100 otherwise.
  const std::pair<int, int> kinds[] = {{8, 70}, {0, 55}, {1, 100}, {2, 100}, {3, 100},
                                       {4, 80}, {5, 100}, {6, 100}, {7, 100}};
  for (const auto& [kind, volume] : kinds) EXPECT_EQ(Config_getVolume(SoundKind_Key(0, kind)), volume) << kind;
  // The ini gives no volume for CHARA01, so group 0 gets 80, while group 1 gets its 33.
  EXPECT_EQ(Config_getVoiceGroupVolume(0), 80);
  EXPECT_EQ(Config_getVoiceGroupVolume(1), 33);
  EXPECT_EQ(std::u16string(Config_getVoiceGroupName(0)), u"Hanako");
  // The list "taro jiro" has no comma part, so the group has no display name. Index 2 is past the
  // last group and also gives empty text.
  EXPECT_EQ(std::u16string(Config_getVoiceGroupName(1)), u"");
  EXPECT_EQ(std::u16string(Config_getVoiceGroupName(2)), u"");
}

TEST_F(ConfigTest, VoiceChannelsByCharacterName) {
  EXPECT_EQ(Config_getVoiceChannel(u"HANA"), SoundKind_Key(0, 9));
  EXPECT_EQ(Config_getVoiceChannel(u"jiro"), SoundKind_Key(1, 9));
  uint32_t none = Config_getVoiceChannel(u"saburo");
  EXPECT_EQ(none, 0xFFFF0009u);
  // A name in no group gets a key with 0xFFFF in its high half. That key still answers, with
  // volume 80 and not muted, so callers need no check of their own.
  EXPECT_EQ(Config_getVolume(none), 80);
  EXPECT_FALSE(Config_isVoiceMutedFor(u"saburo"));
  // The name "others" catches every character no group lists. Saburo therefore moves to the new
  // group 2 and follows its mute, while taro stays in group 1.
  EXPECT_EQ(Config_addVoiceGroup(u"mob|others"), 2);
  EXPECT_EQ(Config_getVoiceChannel(u"saburo"), SoundKind_Key(2, 9));
  Config_setVoiceGroupMute(2, true);
  EXPECT_TRUE(Config_isVoiceMutedFor(u"saburo"));
  EXPECT_FALSE(Config_isVoiceMutedFor(u"taro"));
}

// Names are separated by a bar or spaces, with one optional display name after a comma. A
// separator or comma may trail, but an empty name before or between separators is an error, as is
// a name that starts with a digit or holds a character outside ASCII letters, digits and
// underscore.
TEST_F(ConfigTest, VoiceGroupListsFollowTheirGrammar) {
  struct Case {
    const char16_t* list;
    std::vector<std::u16string> names;  // empty: a syntax error
    const char16_t* display;
  } cases[] = {
      {u"a|b,Name", {u"a", u"b"}, u"Name"},
      {u"a b", {u"a", u"b"}, u""},
      {u"a|", {u"a"}, u""},
      {u" _x9 | y ,  Disp  ", {u"_x9", u"y"}, u"Disp"},
      {u"a,", {u"a"}, u""},
      {u"a|,N", {u"a"}, u"N"},
      {u",x", {}, u""},
      {u"a||b", {}, u""},
      {u"|a", {}, u""},
      {u"a,b c", {}, u""},
      {u"a,b,c", {}, u""},
      {u"9a", {}, u""},
      {u"a-b", {}, u""},
      {u"花子", {}, u""},
      {u"", {}, u""},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> names;
    std::u16string display;
    bool valid = Config_splitVoiceGroup(c.list, &names, &display);
    EXPECT_EQ(valid, !c.names.empty()) << Text_ToUtf8(c.list);
    // For an invalid list both outputs must be empty too, so names parsed before the error do not
    // leak out: "a||b" leaves no "a".
    EXPECT_EQ(names, c.names) << Text_ToUtf8(c.list);
    EXPECT_EQ(display, c.display) << Text_ToUtf8(c.list);
  }
  // The limit on a name lies between these two: 31 characters are accepted and 32 are refused.
  std::u16string name31(31, u'n'), name32(32, u'n');
  int before = Config_getVoiceGroupCount();
  EXPECT_EQ(Config_parseVoiceGroup(name32.c_str()), -1);
  EXPECT_EQ(Config_parseVoiceGroup(u"a||b"), -1);
  EXPECT_EQ(Config_addVoiceGroup(u"  \t"), -1);
  EXPECT_EQ(Config_getVoiceGroupCount(), before);  // errors add nothing
  // A successful parse returns the index of the new group, which equals the count before it.
  EXPECT_EQ(Config_parseVoiceGroup(name31.c_str()), before);
  EXPECT_EQ(Config_getVolume(SoundKind_Key(before, 9)), 80);
}

TEST_F(ConfigTest, LoadSaveLoadKeepsEverySetting) {
  loadProgram();
  Config_load();
  // The order matters: the check at the end of the test takes cv02 from index 42 and cvmute02 from
  // index 44 of the values.
  const char16_t* items[] = {u"cheffect", u"cgeffect", u"mweffect", u"readcolor", u"voicecut", u"fadebgm",
                             u"skspeed", u"savecomment", u"autosave", u"autovoice", u"skip", u"systemvoice",
                             u"autospeed", u"textspeed", u"window", u"openface", u"textcolor", u"wincolor",
                             u"wincolorenable", u"wbwindow", u"wbopenface", u"wbtextcolor", u"wbwincolor",
                             u"wbwincolorenable", u"novel", u"master", u"bgm", u"se", u"voice", u"systemse",
                             u"movie", u"bgv", u"env", u"mastermute", u"bgmmute", u"semute", u"voicemute",
                             u"systemsemute", u"moviemute", u"bgvmute", u"envmute", u"cv01", u"cv02",
                             u"cvmute01", u"cvmute02"};
  // A value unlike each default: flags flipped, numbers moved, colours opaque and new.
  std::vector<int32_t> values;
  for (const char16_t* item : items) {
    int32_t before = Config_getByName(item);
    // Colours are the negative ones, as their alpha sets the sign bit. For example textcolor, at
    // index 16, becomes 0xFF101010, and master goes from 70 to 67.
    int32_t value = before == 0 ? 1 : before == 1 ? 0 : before < 0 ? int32_t(0xFF000000u | (values.size() * 0x10101u)) : before - 3;
    if (std::u16string_view(item) == u"skip") value = SKIP_AUTO;
    Config_setByName(item, value);
    // Keeps what reads back and not what was set, because a setter may clamp or refuse a value.
    // The comparison after the reload then tests only saving and loading.
    values.push_back(Config_getByName(item));
  }
  System_SetFullScreen(1);
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) System_setSlotName(i, (u"name" + std::u16string(1, char16_t(u'0' + i))).c_str());
  uint32_t code = System_getSaveDataCode();
  saveConfig();

  // Everything in memory is cleared before the second load, slot names and save-data code
  // included; otherwise a match could come from values never written to the registry.
  Config_resetForTests();
  Config_init();
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) System_setSlotName(i, u"");
  System_setSaveDataCode(0);
  Config_load();
  for (size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(Config_getByName(items[i]), values[i]) << Text_ToUtf8(items[i]);
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i)
    EXPECT_EQ(std::u16string(System_getSlotName(i)), u"name" + std::u16string(1, char16_t(u'0' + i)));
  EXPECT_EQ(System_getSaveDataCode(), code);
  EXPECT_EQ(stored(u"FullScreen"), System_isFullScreen() ? u"TRUE" : u"FALSE");
  EXPECT_EQ(stored(u"TextColor"), Config_formatColor(Config_getTextColor()));
  // A sound entry holds the mute flag, a comma and the volume. Here 33 moved to 30 and the flag
  // was flipped, which gives "True,30".
  std::u16string cv02 = (values[44] ? u"True," : u"False,") + Text_FromUtf8(std::to_string(values[42]));
  EXPECT_EQ(stored(u"CV02", std::u16string(kKey) + u"\\Sound"), cv02);
}

TEST_F(ConfigTest, UserStringsFallBackToTheUserNames) {
  reg(u"String01", u"太郎", std::u16string(kKey) + u"\\String");
  // Slot 2 has an empty stored text and no NAME02 in the ini, so it stays empty; slot 3 has no
  // stored value and takes NAME03.
  reg(u"String02", u"", std::u16string(kKey) + u"\\String");
  Config_load();
  EXPECT_EQ(std::u16string(System_getSlotName(1)), u"太郎");
  EXPECT_EQ(std::u16string(System_getSlotName(3)), u"花子");  // NAME03 of the engine ini
  EXPECT_EQ(std::u16string(System_getSlotName(2)), u"");
}

TEST_F(ConfigTest, TheSaveDataCodeIsMadeOnceAndSurvivesReloads) {
  EXPECT_EQ(stored(u"SaveDataCode"), u"<none>");
  Random_Seed(7);
  Config_load();
  uint32_t code = System_getSaveDataCode();
  std::u16string first = stored(u"SaveDataCode");
  EXPECT_NE(first, u"<none>");  // written at once, before any save
  EXPECT_EQ(first, Text_FromUtf8(std::to_string(Config_encodeSaveDataCode(code))));
  for (int i = 0; i < 3; ++i) {
    // A new seed and a cleared code in each round mean that a code made afresh would differ; only
    // one read back from the registry can match.
    Random_Seed(100 + i);
    System_setSaveDataCode(0);
    Config_load();
    EXPECT_EQ(System_getSaveDataCode(), code);
  }
  saveConfig();
  EXPECT_EQ(stored(u"SaveDataCode"), first);
  // The stored form is a bijection with an exact inverse; a signed decimal form reads the same.
  for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, code}) {
    EXPECT_EQ(Config_decodeSaveDataCode(Config_encodeSaveDataCode(value)), value);
    EXPECT_EQ(Config_encodeSaveDataCode(Config_decodeSaveDataCode(value)), value);
  }
  // Written through int32_t, so a value with the top bit set is stored with a minus sign. The load
  // must turn it back into the same 32 bits.
  reg(u"SaveDataCode", Text_FromUtf8(std::to_string(int32_t(Config_encodeSaveDataCode(0xCAFEF00Du)))).c_str());
  Config_load();
  EXPECT_EQ(System_getSaveDataCode(), 0xCAFEF00Du);
}

// The three values checked lie in the main key, its Sound subkey and its String subkey, so a
// partly finished write would show as a mix of old and new.
TEST_F(ConfigTest, SaveConfigWritesEverythingOrNothing) {
  Config_setMessageSpeed(3);
  Config_setVolume(SoundKind_Key(0, 0), 20);
  System_setSlotName(0, u"first");
  saveConfig();
  Config_setMessageSpeed(8);
  Config_setVolume(SoundKind_Key(0, 0), 90);
  System_setSlotName(0, u"second");
  RegStore_SetCrashPointForTest(1);  // the write stops half-way, as a crash would
  saveConfig();
  // The crash point outlives the call, so it is cleared before the next save.
  RegStore_SetCrashPointForTest(0);
  EXPECT_EQ(stored(u"MessageSpeed"), u"3");
  EXPECT_EQ(stored(u"BGM", std::u16string(kKey) + u"\\Sound"), u"False,20");
  EXPECT_EQ(stored(u"String00", std::u16string(kKey) + u"\\String"), u"first");
  EXPECT_TRUE(logged(u"the registry was not written"));
  // The failed save left the settings in memory untouched, so saving again writes the newer
  // values.
  saveConfig();
  EXPECT_EQ(stored(u"MessageSpeed"), u"8");
  EXPECT_EQ(stored(u"BGM", std::u16string(kKey) + u"\\Sound"), u"False,90");
}

}  // namespace
