// The text state: alignment codes, defaults from the engine ini and the user settings, the
// overrides, the message nesting around the script, the full-text request and the saved words.
#include <gtest/gtest.h>

#include <cstring>

#include "adv/message/text_state.h"
#include "message_fixture.h"
#include "script/processor.h"
#include "system/config.h"
#include "system/setup.h"

namespace {

using TextStateTest = MessageTest;

TEST(TextStateAlign, CodesOfTheAlignmentTable) {
  // Up to code 7 the high digit is the code modulo 3 and the low digit the code divided by 3: code
  // 5 gives 0x21. The pattern then breaks, as 0x22 belongs to code 9, while 8, 10 and negative
  // codes fall back to 0.
  const int expected[] = {0x00, 0x10, 0x20, 0x01, 0x11, 0x21, 0x02, 0x12, 0x00, 0x22, 0x00};
  for (int code = 0; code <= 10; code++) EXPECT_EQ(TextState_alignFromPosition(code), expected[code]) << code;
  EXPECT_EQ(TextState_alignFromPosition(-1), 0);
}

TEST_F(TextStateTest, SizeZeroIs20WithoutTheIniKey) {
  // Sets another size first, so that the 20 must come from the call with 0.
  TextState_setFontSize(33);
  TextState_setFontSize(0);
  EXPECT_EQ(TextState_getFontSize(), 20);
}

TEST_F(TextStateTest, SizeBelowOneTakesTheIniFontSize) {
  writeEngineIni(u"[SYSTEM]\r\nFontSize=28\r\n");
  // The ini size is looked up when the setter is called, with no setup load in between. Sizes from
  // 1 up are taken as given.
  TextState_setFontSize(-3);
  TextState_setWbFontSize(0);
  EXPECT_EQ(TextState_getFontSize(), 28);
  EXPECT_EQ(TextState_getWbFontSize(), 28);
  TextState_setFontSize(31);
  EXPECT_EQ(TextState_getFontSize(), 31);
}

TEST_F(TextStateTest, WithoutOverridesTheSpeedFollowsTheUserAndTheOverlapIsHalf) {
  Config_setMessageSpeed(9);
  EXPECT_FLOAT_EQ(TextState_getOverlap(), 0.5f);
  EXPECT_EQ(TextState_getCharMs(), Config_getTextDelay());
  TextState_setCharMs(1, 7);
  TextState_setOverlap(1, 0.25f);
  EXPECT_EQ(TextState_getCharMs(), 7);
  EXPECT_FLOAT_EQ(TextState_getOverlap(), 0.25f);
  // The first argument switches the override on or off. With 0 the value passed along has no
  // effect, and the getter follows the user's speed setting again.
  TextState_setCharMs(0, 7);
  TextState_setOverlap(0, 0.25f);
  EXPECT_EQ(TextState_getCharMs(), Config_getTextDelay());
  EXPECT_FLOAT_EQ(TextState_getOverlap(), 0.5f);
}

TEST_F(TextStateTest, ResetTakesRubyAndFontSizeFromTheIniAndTheUserColour) {
  writeEngineIni(u"[SYSTEM]\r\nRuby=TRUE\r\nFontSize=24\r\n");
  // Ruby reaches the text state only through this load, so it has to come after the ini is written
  // and before the reset.
  FreeVarne_LoadSetup();  // hands Ruby and ReadColor over, as at start-up
  Config_setTextColor(0xFF123456);
  // Moves these settings away from their defaults, so that the reset has something to undo.
  TextState_setFontPosition(9);
  TextState_setCharMs(1, 5);
  TextState_setOverlap(1, 2.0f);
  TextState_setTextMode(3);
  TextState_setUserColor(0);
  TextState_reset();
  EXPECT_TRUE(TextState_getRuby());
  EXPECT_EQ(TextState_getDrawFlags(), TEXT_FLAG_RUBY);  // the ADV-window flag is set but not shown
  EXPECT_EQ(TextState_getFontSize(), 24);
  EXPECT_EQ(TextState_getWbFontSize(), 24);
  EXPECT_EQ(TextState_getFontPosition(), 0);
  EXPECT_EQ(TextState_getTextMode(), 0);
  EXPECT_TRUE(TextState_isUserColor());
  EXPECT_EQ(TextState_getTextColor(), 0xFF123456u);
  EXPECT_FLOAT_EQ(TextState_getOverlap(), 0.5f);
  EXPECT_EQ(TextState_getReadColor(), 0xFFFF0000u);  // "red", the default
}

TEST_F(TextStateTest, ResetWithoutRubyLeavesTheRubyFlagOff) {
  writeEngineIni(u"[SYSTEM]\r\nRuby=no\r\n");
  FreeVarne_LoadSetup();
  TextState_reset();
  EXPECT_EQ(TextState_getDrawFlags(), 0);
}

TEST_F(TextStateTest, TheReadColourServesTextReadBeforeWhenTheSettingIsOn) {
  // With the user colour off, the text colour set in the state counts instead of the one from the
  // settings.
  TextState_setUserColor(0);
  TextState_setTextColor(0x00112233);
  TextState_setReadColor(0xFF00FF00);
  // Two similar names: Config_setReadColor is the user's switch, TextState_setReadColor the colour
  // itself. Switched off, the effective colour is the plain text colour again.
  Config_setReadColor(true);
  EXPECT_EQ(TextState_getEffectiveColor(), 0xFF00FF00u);  // without a read label every text is read
  Config_setReadColor(false);
  EXPECT_EQ(TextState_getEffectiveColor(), 0x00112233u);
}

TEST_F(TextStateTest, EnteringTwiceAndLeavingTwiceAwaitsAndResumesOnce) {
  loadMessages({u"a"});
  clearLog();
  // Only the outermost enter puts the script into await, and only the last leave signals it; the
  // inner pair just moves the counter. The log gives the counter after the change, hence 2 for the
  // second enter and 0 for the last leave.
  TextState_enterMessage();
  EXPECT_TRUE(status() & PROC_AWAIT);
  TextState_enterMessage();
  EXPECT_TRUE(TextState_inMessage());
  TextState_leaveMessage();
  EXPECT_TRUE(status() & PROC_AWAIT);  // still one level open
  TextState_leaveMessage();
  EXPECT_FALSE(TextState_inMessage());
  EXPECT_TRUE(status() & PROC_SIGNAL);
  EXPECT_TRUE(logged(u"i message enter: 2"));
  EXPECT_TRUE(logged(u"i message leave: 0"));
}

// A load restarts the game's loop from the saved state, also when it cuts a reveal short that
// had entered its message: the loaded game has no message open, so the next message awaits the
// script again (and a balloon block can end with its click wait).
TEST_F(TextStateTest, ALoadLeavesNoMessageOpen) {
  loadMessages({u"a"});
  // Saved while no message is open. The enter further down raises the counter to 1, and if the
  // load kept it, the next enter would log 2 instead of 1 and would not await the script.
  StreamIO* stream = memoryStream();
  ASSERT_EQ(TextState_save(stream), 1);
  std::string bytes = streamBytes(stream);
  StreamIO_Close(stream);
  TextState_enterMessage();  // the reveal the load cuts short
  StreamIO* in = memoryStream(bytes);
  ASSERT_EQ(TextState_load(in), 1);
  StreamIO_Close(in);
  EXPECT_FALSE(TextState_inMessage());
  clearLog();
  TextState_enterMessage();
  EXPECT_TRUE(logged(u"i message enter: 1"));
  TextState_leaveMessage();
  EXPECT_FALSE(TextState_inMessage());
}

TEST_F(TextStateTest, AFullTextRequestStaysSetUntilCleared) {
  EXPECT_FALSE(TextState_isFullTextRequested());
  TextState_requestFullText();
  // The request is a flag, not a count: one clear undoes both calls.
  TextState_requestFullText();
  EXPECT_TRUE(TextState_isFullTextRequested());
  EXPECT_TRUE(TextState_isFullTextRequestedAlias());
  TextState_clearFullTextRequest();
  EXPECT_FALSE(TextState_isFullTextRequested());
}

TEST_F(TextStateTest, TheThirteenWordsComeBackAndAShortRecordChangesNothing) {
  TextState_setFontPosition(7);
  TextState_setFontSize(33);
  TextState_setTextColor(0x00ABCDEF);
  TextState_setWbFontSize(17);
  TextState_setUserColor(0);
  TextState_setFlags(1);
  TextState_setFrameVisible(false);
  TextState_setCharMs(1, 45);
  TextState_setTextMode(2);
  TextState_setOverlap(1, 0.75f);
  StreamIO* stream = memoryStream();
  ASSERT_EQ(TextState_save(stream), 1);
  std::string bytes = streamBytes(stream);
  StreamIO_Close(stream);
  // Thirteen words of 4 bytes each make 52. Position and size are the record's only format, so a
  // moved or added word makes existing saves load wrongly or not at all.
  ASSERT_EQ(bytes.size(), 52u);
  uint32_t words[13];
  std::memcpy(words, bytes.data(), 52);
  // Word 0 is the font position, word 1 the size, word 9 the 45 ms per character and word 10 the
  // text mode. Word 12 holds the overlap as a float, so its bits are copied out and compared
  // separately.
  const uint32_t expected[12] = {7, 33, 0x00ABCDEF, 17, 0, 1, 0, 0, 1, 45, 2, 1};
  for (int k = 0; k < 12; k++) EXPECT_EQ(words[k], expected[k]) << k;
  float overlap = 0;
  std::memcpy(&overlap, &words[12], 4);
  EXPECT_FLOAT_EQ(overlap, 0.75f);

  // Back to defaults, so that values still standing from above cannot pass for loaded ones.
  TextState_resetForTests();
  // 50 bytes hold twelve whole words and half of the last. The size 33 is among the whole ones,
  // yet 20 remains afterwards: the load must have the complete record before it changes anything.
  StreamIO* shortOne = memoryStream(bytes.substr(0, 50));
  EXPECT_EQ(TextState_load(shortOne), 0);
  StreamIO_Close(shortOne);
  EXPECT_EQ(TextState_getFontSize(), 20);

  StreamIO* whole = memoryStream(bytes);
  ASSERT_EQ(TextState_load(whole), 1);
  StreamIO_Close(whole);
  EXPECT_EQ(TextState_getFontPosition(), 7);
  EXPECT_EQ(TextState_getFontSize(), 33);
  EXPECT_EQ(TextState_getTextColor(), 0x00ABCDEFu);
  EXPECT_EQ(TextState_getWbFontSize(), 17);
  EXPECT_FALSE(TextState_isFrameVisible());
  // 45 comes back only if the override switch was restored with its value; otherwise the user's
  // speed would show here. The same holds for the overlap of 0.75 against the default 0.5.
  EXPECT_EQ(TextState_getCharMs(), 45);
  EXPECT_EQ(TextState_getTextMode(), 2);
  EXPECT_FLOAT_EQ(TextState_getOverlap(), 0.75f);
}

}  // namespace
