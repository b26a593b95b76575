// The system layer: its command table, the fades on layer 302, the voice ducking, the tag built
// by commands, the save event (its part of the record, and a part it cannot write failing it).
#include <cstring>
#include <functional>
#include <string>

#include "adv/stage/chara.h"
#include "adv/message/message_log.h"
#include "adv/message/select.h"
#include "adv/tag/system_commands.h"
#include "adv/message/text_state.h"
#include "adv_fixture.h"
#include "common/log_capture.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "adv/save/save_file.h"
#include "system/system_fixture.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "sound_world.h"

namespace {

class SystemLayerTest : public AdvTest {
protected:
  // The index travels as the WPARAM and the pointer as the LPARAM. Some commands take a text in
  // the index as well, which is why both are integers wide enough for a pointer.
  intptr_t Send(int code, intptr_t index = 0, intptr_t pointer = 0) {
    return FrameLayer_SendMessage(system, code, static_cast<WPARAM>(index), pointer);
  }
  // The cast keeps no copy of the text, so it must outlive the command; the string literals used
  // here do.
  static intptr_t Text(const char16_t* text) { return reinterpret_cast<intptr_t>(text); }
};

struct CommandCase {
  int code;
  intptr_t index, pointer;
  std::vector<std::string> calls;  // what reached the stand-ins and the tags issued
  intptr_t result;
  // Left null in rows whose effect shows in the recorded calls or the result, or is checked after
  // the loop.
  std::function<bool()> holds = nullptr;  // the state the command leaves behind
};

TEST_F(SystemLayerTest, CommandsReachTheirServices) {
  // The lookup runs when a row's check runs, after its command, because the table is built before
  // any command is sent.
  auto hanako = [] { return Chara_findExisting(u"hanako"); };
  // The rows share one state and depend on their order. Choice 5 is added twice, the second time
  // as 0x10005, whose low 16 bits are 5, and one choice with id 5 remains. The expression
  // "big_smile_f" is kept as "big_smile", without its ending.
  const CommandCase cases[] = {
      {SYSCMD_TEXT_MODE, 2, 0, {}, 0, [] { return TextState_getTextMode() == 2; }},
      {SYSCMD_TEXT_MODE, 4, 0, {}, 0, [] { return TextState_getTextMode() == 2; }},  // no such mode: unchanged
      {SYSCMD_CHAR_SPEED, 1, 50, {}, 0, [] { return TextState_getCharMs() == 50; }},
      {SYSCMD_FONT_SIZE, 24, 0, {}, 0, [] { return TextState_getFontSize() == 24; }},
      {SYSCMD_SELECT_CLEAR, 0, 0, {}, 0, [] { return Select_count() == 0 && !Select_isActive(); }},
      {SYSCMD_SELECT_ADD, 5, Text(u"five"), {}, 0},
      {SYSCMD_SELECT_ADD, 0x10005, Text(u"five"), {}, 0,
       [] { return Select_count() == 1 && Select_getId(0) == 5 && Select_getText(0) == u"five"; }},
      {SYSCMD_SELECT_BEGIN, 0, 0, {}, 0, [] { return Select_isActive(); }},
      {SYSCMD_VOICE, 0, Text(u"v_hanako1"), {}, 0,
       [] { return std::u16string(MessageLog_getCurrentVoice()) == u"v_hanako1"; }},
      {SYSCMD_CHARA_TOUCH, Text(u"hanako"), 0, {}, 0, [=] { return Chara_shownIndex(hanako()) == 0; }},
      {SYSCMD_CHARA_UNSHOW, 0, 0, {}, 0, [] { return Chara_shownCount() == 0; }},
      {SYSCMD_CHARA_DRESS, Text(u"hanako"), Text(u""), {}, 0, [=] { return Chara_getDress(hanako()).empty(); }},
      {SYSCMD_CHARA_DRESS, Text(u"hanako"), Text(u"school"), {}, 0, [=] { return Chara_getDress(hanako()) == u"school"; }},
      {SYSCMD_CHARA_EXPRESSION, Text(u"hanako"), Text(u"big_smile_f"), {}, 0, [=] { return Chara_getExpression(hanako()) == u"big_smile"; }},
      {SYSCMD_CHARA_EXPRESSION, Text(u"hanako"), Text(u"frown"), {}, 0, [=] { return Chara_getExpression(hanako()) == u"frown"; }},
      {SYSCMD_CHARA_PLACE, Text(u"hanako"), 5, {}, 0, [=] { return Chara_getPlace(hanako()) == 5; }},
      {SYSCMD_SPEAKER, 0, Text(u"花子"), {}, 0, [] { return std::u16string(MessageLog_getCurrentName()) == u"花子"; }},
      {SYSCMD_FONT_POSITION, 2, 0, {}, 0, [] { return TextState_getFontPosition() == 2; }},
      {SYSCMD_TEXT_COLOR, 0xFF112233, 0, {}, 0, [] { return !TextState_isUserColor() && TextState_getTextColor() == 0xFF112233; }},
      {SYSCMD_CG_FILTER, 0, Text(u"sepia"), {}, 0},
      {SYSCMD_CHAR_FILTER, 0, Text(u"mono"), {}, 0},
      {SYSCMD_LAYER_WAIT, 0, -1, {"-> Cutin2_dispatchLayerTag <layerwait parent='back' id='bg' type='svg'>"}, 0},
      {SYSCMD_MOVIE, 0, Text(u"op"), {"-> ScenarioTag_movie <movie src='op'>"}, 0},
      {SYSCMD_EFFECT_SHOWN, 2, 0, {}, 1},
      {9999, 1, 1, {}, 0},
  };
  // Turned on beforehand, so that the text colour row can show that its command turns the user
  // colour off again.
  TextState_setUserColor(1);
  for (const CommandCase& c : cases) {
    // Emptied for each row, so that the calls compared below come from this command alone.
    rec.clear();
    EXPECT_EQ(Send(c.code, c.index, c.pointer), c.result) << c.code;
    if (c.holds) { EXPECT_TRUE(c.holds()) << "command " << c.code << " " << c.index; }
    std::vector<std::string> calls = rec.calls();
    if (c.code == SYSCMD_MOVIE) calls.resize(1);  // the movie's own tags are the dispatcher's business
    EXPECT_EQ(calls, c.calls) << "command " << c.code << " " << c.index;
  }
  // The two filter rows carry no check of their own; nothing after them changes the filters, so
  // they are read here.
  EXPECT_EQ(u8(VarneSystem_getCGFilter()), "sepia");
  EXPECT_EQ(u8(VarneSystem_getCharFilter()), "mono");
}

// The sound commands on real channels: a BGM by number, its loop flag and its stop, a looping
// effect, and a voice.
TEST_F(SystemLayerTest, SoundCommandsPlayOnTheChannels) {
  SoundWorld sound(&clock);
  sound.ogg("data/bgm/03.ogg", 3000);
  sound.ogg("data/se/02.ogg", 3000);
  sound.ogg("data/voice/hanako/v_hanako1.ogg", 500);
  // The loop flag is a command of its own and goes before the play command, which starts the
  // channel with it.
  Send(SYSCMD_BGM_LOOP, 0);
  Send(SYSCMD_BGM_PLAY, 3, 500);
  EXPECT_EQ(SoundChannel_GetBgm(), 3);
  EXPECT_TRUE(SoundChannel_IsPlaying(0));
  EXPECT_EQ(SoundChannel_Get(0).loop, 0);
  // The channel holds just a handle; the fade itself is read from the mixer's entry for that
  // handle.
  SoundMixerEntry bgm{};
  ASSERT_TRUE(SoundMixer_GetEntry(SoundChannel_Get(0).resource, &bgm));
  EXPECT_EQ(bgm.fadeMode, SOUND_FADE);  // the 500 ms fade-in
  EXPECT_EQ(bgm.fadeDuration, 500);
  Send(SYSCMD_BGM_PLAY, 3, 0);  // the same number again: nothing restarts
  EXPECT_TRUE(SoundMixer_GetEntry(SoundChannel_Get(0).resource, &bgm));
  Send(SYSCMD_SE_PLAY, 0);  // no number: nothing
  EXPECT_FALSE(SoundChannel_IsPlaying(1));
  // Sent before the effect starts, as with the music, and here with 1, so both values of the flag
  // are seen on a channel.
  Send(SYSCMD_SE_LOOP, 1);
  Send(SYSCMD_SE_PLAY, 2);
  EXPECT_EQ(SoundChannel_Get(1).number, 2);
  EXPECT_TRUE(SoundChannel_IsPlaying(1));
  EXPECT_EQ(SoundChannel_Get(1).loop, 1);
  Send(SYSCMD_VOICE, 0, Text(u"v_hanako1"));
  EXPECT_TRUE(SoundChannel_IsPlaying(9));
  Send(SYSCMD_BGM_STOP, 0, 700);
  // The number is back to 0 as soon as the stop is sent, while the 700 ms fade-out has yet to run.
  EXPECT_EQ(SoundChannel_GetBgm(), 0);
  EXPECT_FALSE(SoundChannel_IsBgmOn());
  // 800 ms outlasts the fade-out and the 500 ms voice, but not the 3000 ms effect, which is the
  // one sound left.
  sound.run(800);  // the 700 ms fade-out ends and the mixer lets the music go
  EXPECT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{1}));  // the voice has ended too
}

TEST_F(SystemLayerTest, SlotTextsComeBackAndGoIn) {
  Send(SYSCMD_SET_SLOT_NAME, 3, Text(u"花子"));
  // The text comes back as a pointer in the command's integer result.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Send(SYSCMD_SLOT_TEXT, 3))), u"花子");
  // With a null text the speaker command takes the name from the slot given by the index, here
  // slot 3.
  Send(SYSCMD_SPEAKER, 3, 0);
  EXPECT_EQ(std::u16string(MessageLog_getCurrentName()), u"花子");
  // A null text empties the slot; reading it afterwards gives an empty string, not null.
  Send(SYSCMD_SET_SLOT_NAME, 3, 0);
  EXPECT_EQ(std::u16string(System_getSlotName(3)), u"");
}

TEST_F(SystemLayerTest, LocalTimeParts) {
  // A fixed time in place of the machine's clock makes each part predictable.
  VarneSystem_setLocalTimeForTests([](VarneLocalTime* out) {
    *out = {2015, 3, 14, 9, 26, 53};
    return true;
  });
  LogCapture log;
  // The parts count as in the C struct tm: the year from 1900, 2015 - 1900 = 115, and the month
  // from 0, so March is 2. Part 6, past the seconds, gives 0.
  const int expected[] = {115, 2, 14, 9, 26, 53, 0};
  for (int part = 0; part <= 6; ++part) EXPECT_EQ(Send(SYSCMD_LOCAL_TIME, part), expected[part]) << part;
  EXPECT_TRUE(log.contains(u"time = 09:26:53\n"));
}

// A tag built attribute by attribute is dispatched at once (it is not issued through the tag
// entry): no queue, even with a delay.
TEST_F(SystemLayerTest, ATagBuiltByCommandsRunsAtOnce) {
  SoundWorld sound(&clock);
  sound.ogg("data/se/bell.ogg", 500);
  Send(SYSCMD_TAG_ATTR, Text(u"src"), Text(u"lost"));  // no tag under construction: nothing
  Send(SYSCMD_TAG_ISSUE);
  EXPECT_TRUE(rec.calls().empty());
  Send(SYSCMD_TAG_START, Text(u"se"));
  Send(SYSCMD_TAG_ATTR, Text(u"src"), Text(u"bell"));
  Send(SYSCMD_TAG_ATTR, Text(u"delay"), Text(u"5"));
  Send(SYSCMD_TAG_ISSUE);
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{".\\data\\se\\bell.ogg"}) << "the effect rings at once";
  EXPECT_TRUE(rec.only({"-> "}).empty());
  EXPECT_EQ(TagQueue_count(), 0);
  rec.clear();
  // The first sound is silenced and the record cleared, so a second dispatch of the same tag would
  // show in either check below.
  SoundWorld::silence();
  Send(SYSCMD_TAG_ISSUE);  // dispatched once only
  EXPECT_TRUE(rec.calls().empty());
  EXPECT_TRUE(SoundWorld::files().empty());
}

TEST_F(SystemLayerTest, ABlockingFadeEndsAtFullEffectAndOnlyOncePerDirection) {
  LogCapture log;
  // With duration 0 the fade reaches its final state before the call returns, without any step of
  // the clock.
  VarneSystem_fade(1, 0);
  EXPECT_TRUE(fade->flags & FL_VISIBLE);
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
  EXPECT_TRUE(VarneSystem_isFadedOut());
  VarneSystem_fade(1, 500);  // already out: returns at once
  // The early return can't be seen in the layer, which stays at full opacity either way; the
  // absent log line is what shows it.
  EXPECT_EQ(log.text().find(u"begin fade out 500"), std::u16string::npos);
  VarneSystem_fade(0, 300);
  EXPECT_TRUE(log.contains(u"begin fade in 300\n"));
  EXPECT_TRUE(log.contains(u"end fade in\n"));
  EXPECT_FALSE(fade->flags & FL_VISIBLE);
  EXPECT_FALSE(VarneSystem_isFadedOut());
}

TEST_F(SystemLayerTest, SkippingEndsARunningFadeOnItsNextStep) {
  // The fade is cut when the game reports both that text may be skipped and that skip mode is
  // active.
  ShellGame game{};
  game.VarneSystem_canSkipText = [](void*) { return true; };
  game.VarneSystem_isSkipModeActive = [](void*) { return true; };
  ShellGame_set(&game);
  uint32_t before = clock.now();
  // The call blocks until the fade ends, so the fake clock's advance is its real length: under 1 s
  // out of 60. Being cut still leaves the layer at full opacity.
  VarneSystem_fade(1, 60000);
  ShellGame_set(nullptr);
  EXPECT_LT(clock.now() - before, 1000u);
  EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
}

// The script's one-second fade: layer 302 follows the clock; the notify layer is looked up when
// the fade ends, so one deleted meanwhile is not told.
TEST_F(SystemLayerTest, AScriptFadeTellsItsNotifyLayerOnlyWhileItLives) {
  // Static, so that the callback below can reach it without a capture; a static keeps its content,
  // hence the clearing.
  static std::vector<std::pair<int, WPARAM>> told;
  told.clear();
  FrameLayerClass cls{};
  std::u16string name = u"FADEPROBE";
  // The copy brings no terminator; the zeroed class record supplies it, so the name must be
  // shorter than the array.
  std::copy(name.begin(), name.end(), cls.name);
  cls.onCommand = [](FrameLayer*, int command, WPARAM wparam, LPARAM) -> intptr_t {
    told.push_back({command, wparam});
    return 0;
  };
  FrameLayer_registerClass(&cls);
  // The second pass begins with the layer already at full opacity and still reads 0.5 after 500
  // ms: unlike the blocking fade, the script's fade starts anew.
  for (bool deleteIt : {false, true}) {
    told.clear();
    FrameLayer* notify = FrameLayer_create(u"FADEPROBE", 55, FrameLayer_getRoot());
    Send(SYSCMD_SCRIPT_FADE, 1, reinterpret_cast<intptr_t>(notify));
    EXPECT_TRUE(fade->flags & FL_VISIBLE);
    step(500);
    EXPECT_NEAR(fade->alpha, 0.5f, 0.01f);
    if (deleteIt) FrameLayer_delete(notify);
    // 500 + 501 = 1001 ms, just past the fade's second, so the layer is full and timer 4 has
    // stopped.
    step(501);
    EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
    EXPECT_NE(FrameLayer_hasTimer(system, 4), 1);
    if (deleteIt)
      EXPECT_TRUE(told.empty());
    else
      EXPECT_EQ(told, (std::vector<std::pair<int, WPARAM>>{{4001, 1}}));
    // In the other pass the layer is already deleted and must not be deleted twice.
    if (!deleteIt) FrameLayer_delete(notify);
  }
  Send(SYSCMD_SCRIPT_FADE, 0, 0);  // in: 302 is hidden at the end
  step(250);
  // Fading in runs the opacity down from 1: 1 - 250 / 1000 = 0.75.
  EXPECT_NEAR(fade->alpha, 0.75f, 0.01f);
  step(800);
  EXPECT_FALSE(fade->flags & FL_VISIBLE);
}

TEST_F(SystemLayerTest, TheDuckFallsInAFifthOfASecondAndRisesInASecond) {
  SoundWorld sound(&clock);
  sound.ogg("data/voice/a/v_a.ogg", 3000);
  // The duck follows a playing voice. Once the voice stops, the level rises by itself, without a
  // call to end the duck.
  ASSERT_TRUE(SoundChannel_PlayVoiceVolume(u"v_a", 1.0f));
  VarneSystem_beginVoiceDuck();
  step(0);
  EXPECT_FLOAT_EQ(VarneSystem_getDuckLevel(), 1.0f);
  // The fall is linear over 300 ms: 150 ms brings the level from 1 to 0.5, the next 150 ms to 0.
  // At level 0 the factor is 0.5, not silence.
  step(150);
  EXPECT_NEAR(VarneSystem_getDuckLevel(), 0.5f, 0.01f);
  step(150);
  EXPECT_NEAR(VarneSystem_getDuckLevel(), 0.0f, 0.01f);
  EXPECT_FLOAT_EQ(VarneSystem_getDuckFactor(), 0.5f);
  SoundChannel_StopVoice(0);
  step(0);  // the held duck sees the voice end
  step(500);
  EXPECT_NEAR(VarneSystem_getDuckLevel(), 0.5f, 0.01f);
  // A voice starting now resumes falling from the present level.
  VarneSystem_beginVoiceDuck();
  // Falling from 0.5 at the same rate, 75 ms take off 75 / 300 = 0.25.
  step(75);
  EXPECT_NEAR(VarneSystem_getDuckLevel(), 0.25f, 0.01f);
  VarneSystem_endVoiceDuck();
  // The rise goes at 1 per second, so from 0.25 the remaining 0.75 takes exactly 750 ms. At the
  // top timer 100 stops.
  step(750);
  EXPECT_FLOAT_EQ(VarneSystem_getDuckLevel(), 1.0f);
  EXPECT_NE(FrameLayer_hasTimer(system, 100), 1);
}

TEST_F(SystemLayerTest, TheDuckRisesFullyOneSecondAfterTheEnd) {
  // No voice is started here, so the rise is asked for by the explicit end. From level 0 it needs
  // the whole 1000 ms, and the factor returns to 1.
  VarneSystem_beginVoiceDuck();
  step(300);
  step(0);
  VarneSystem_endVoiceDuck();
  step(1000);
  EXPECT_FLOAT_EQ(VarneSystem_getDuckLevel(), 1.0f);
  EXPECT_FLOAT_EQ(VarneSystem_getDuckFactor(), 1.0f);
}

TEST_F(SystemLayerTest, AMutedCharactersVoiceAndAnyVoiceWhileSkippingDoNotPlay) {
  SoundWorld sound(&clock);
  sound.ogg("data/voice/hanako/v_hanako001.ogg", 500);
  sound.ogg("data/voice/taro/v_taro001.ogg", 500);
  Config_init();
  // The group's index, 0, is what the mute below refers to, so it is asserted first.
  ASSERT_EQ(Config_addVoiceGroup(u"hanako"), 0);
  Config_setVoiceGroupMute(0, true);
  VarneSystem_playVoice(u"v_hanako001", 1);
  EXPECT_TRUE(rec.calls().empty()) << "no lip movement";
  EXPECT_FALSE(SoundChannel_IsPlaying(9)) << "no voice";
  // No group was added for this character, so the voice plays on channel 9 at the volume asked
  // for.
  VarneSystem_playVoice(u"v_taro001", 0.5f);
  EXPECT_TRUE(rec.calls().empty());
  EXPECT_TRUE(SoundChannel_IsPlaying(9));
  EXPECT_FLOAT_EQ(SoundChannel_Get(9).volume, 0.5f);
  // Channel 9 must be quiet before the skipping case, or its last check would see this voice
  // instead.
  SoundChannel_StopVoice(0);
  rec.clear();
  ShellGame game{};
  game.VarneSystem_canSkipText = [](void*) { return true; };
  game.VarneSystem_isSkipModeActive = [](void*) { return true; };
  ShellGame_set(&game);
  VarneSystem_playVoice(u"v_taro001", 1);
  ShellGame_set(nullptr);
  EXPECT_TRUE(rec.calls().empty()) << "nothing plays while skipping";
  EXPECT_FALSE(SoundChannel_IsPlaying(9));
}

TEST_F(SystemLayerTest, ImageBlockCompletesEffectsAndPlaysOneTransition) {
  // Opening the block captures the screen at once but leaves the transition waiting for the
  // closing tag.
  tag(u"<imgblk wipe='shade' time='1'>");
  EXPECT_TRUE(VarneSystem_isEffectSkip());
  FrameLayer* container = FrameLayer_GetItem(FrameLayer_getRoot(), SCREEN_EFFECT_CONTAINER);
  ASSERT_EQ(FrameLayer_childCount(container), 1);
  EXPECT_EQ(std::u16string(FrameLayer_childAt(container, 0)->cls->name), u"EFFECT_shade") << "the block's capture";
  tag(u"<cg src='room'>");
  EXPECT_EQ(FrameLayer_childCount(container), 1) << "only the block's own transition";
  EXPECT_TRUE(transitions().classes.empty()) << "nothing ran inside the block";
  // Read before the closing tag, because that call blocks while the transition runs.
  uint32_t before = Clock_now();
  tag(u"</imgblk>");
  EXPECT_FALSE(VarneSystem_isEffectSkip());
  EXPECT_EQ(transitions().classes, std::vector<std::string>{"EFFECT_shade"});
  EXPECT_GE(Clock_now() - before, 1000u) << "the shade ran its second";
  EXPECT_EQ(FrameLayer_childCount(container), 0);
}

TEST_F(SystemLayerTest, SavingLogsTheSystemStatesSize) {
  StreamIOMan_Setup();
  LogCapture log;
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  // The stream travels as the event's last argument, and the system layer writes its part into it.
  FrameLayer_broadcast(nullptr, LAYER_EVENT_SAVE_STATE, 0, stream);
  // The stream starts empty, so its position after the broadcast is the number of bytes written.
  // It has to be read before the stream is closed.
  int written = StreamIO_Tell(stream);
  StreamIO_Close(stream);
  StreamIOMan_Release();
  EXPECT_GT(written, 0);
  EXPECT_TRUE(log.contains(u"VarneSystem_writeStreamIO = " + Text_FromUtf8(std::to_string(written)) + u"\r\n"));
}

// A stream holding at most g_room bytes: a write past them fails, as on a full disk.
int g_room = 0;
// The callbacks capture nothing and read g_room at each write, so a new limit also holds for
// streams opened later without registering the class again.
void RegisterCrampedClass() {
  struct Bytes {
    std::string data;
    int at = 0;
  };
  StreamIOClass c{};
  StreamIOClass_setName(c, u"CRAMPED_IO");
  // Each open makes its own buffer, which the close callback deletes, so each opened stream must
  // be closed.
  c.open = [](const StreamArg&, const char16_t*) -> void* { return new Bytes; };
  c.close = [](void* o) {
    delete static_cast<Bytes*>(o);
    return 0;
  };
  c.write = [](void* o, const void* buffer, int count) {
    auto* b = static_cast<Bytes*>(o);
    // A write is taken whole or refused whole: with room for 20 bytes, 4 bytes at position 18
    // would end at 22, so 0 is returned and nothing changes.
    if (count < 0 || b->at + count > g_room) return 0;
    // The buffer grows but never shrinks here, so writing over earlier bytes after a seek back
    // keeps what follows them.
    if (b->data.size() < size_t(b->at + count)) b->data.resize(size_t(b->at + count));
    std::memcpy(&b->data[size_t(b->at)], buffer, size_t(count));
    b->at += count;
    return count;
  };
  c.tell = [](void* o) { return static_cast<Bytes*>(o)->at; };
  c.seek = [](void* o, int offset, int whence) {
    auto* b = static_cast<Bytes*>(o);
    // A whence of 1 counts from the present position, 2 from the end, and any other value from the
    // start.
    b->at = (whence == 1 ? b->at : whence == 2 ? int(b->data.size()) : 0) + offset;
    return 0;
  };
  StreamIO_RegisterClass(c);
}

// The record of a running program, written into a stream that has room for everything before
// the system layer's part and nothing more: the layer cannot write its part, and the record
// (so the save that writes it) fails.
TEST_F(SystemLayerTest, AStateTheLayerCannotWriteFailsTheRecord) {
  StreamIOMan_Setup();
  RegisterCrampedClass();
  VarneSystem_init();
  // A small compiled program is loaded into the main context, so that the record has a real
  // program to describe.
  std::vector<uint8_t> image = CompileImage(u"int a;\nmain:\n\ta = 1;\n");
  ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
  LogCapture log;
  // The first save has practically no limit. It must succeed, and its log gives the position at
  // which the layer's part begins.
  g_room = INT32_MAX;
  StreamIO* roomy = StreamIO_Open(nullptr, u"CRAMPED_IO");
  EXPECT_EQ(GlobalSave(roomy), 1);
  StreamIO_Close(roomy);
  // Where the layer's part begins.
  std::u16string text = log.text();
  size_t at = text.find(u"VarneSystem_writeStreamIO:");
  ASSERT_NE(at, std::u16string::npos);
  // The label is 26 characters long, so the number starts right after it; stoi skips leading
  // blanks and stops at the first character that is no digit.
  g_room = std::stoi(Text_ToUtf8(text.substr(at + 26, 12)));
  ASSERT_GT(g_room, 16);
  StreamIO* cramped = StreamIO_Open(nullptr, u"CRAMPED_IO");
  // The same program gives the same layout up to that position. There the room is used up, so the
  // layer's first write is refused and the whole save must return 0.
  EXPECT_EQ(GlobalSave(cramped), 0);
  StreamIO_Close(cramped);
  VarneSystem_freeContexts();
  StreamIOMan_Release();
}

}  // namespace
