// The message boxes and the award screen inside the running sample game (screen_game.h): the
// answers of keys, buttons and cancel, the timed box, the input box's length check, the shortcut
// lock of nested boxes, the base's opacity, a missing layout; and, end to end, each box type's
// picture read back from the presented frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exits.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "scene/frame_layer.h"
#include "screen_game.h"
#include "screens/message_box.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/varne_system.h"
#include "frame_driver.h"
#include "scene/scene_hooks.h"
#include "svg/svg_node.h"
#include "scene/rich_text3d.h"
#include "scene/screen_ids.h"

namespace {

using screentest::Near;
using screentest::ScreenGame;

FrameLayer* MessageBoxGameScreen() { return System_GetScreen(SCREEN_GAME); }


class MessageBoxTest : public ScreenGame {};

// Keys typed into the queue before a box runs: its modal loop reads them.
void Type(std::initializer_list<uint32_t> keys) {
  for (uint32_t k : keys) {
    Headless_KeyDown(k);
    Headless_KeyUp(k);
  }
}

TEST_F(MessageBoxTest, KeysAndCancelAnswerEveryPlainBox) {
  ASSERT_TRUE(Run([] {
    struct Case {
      const char16_t* type;
      uint32_t key;
      int answer;
    } cases[] = {{u"mb_yesno", 'Y', 6}, {u"mb_yesno", 'N', 7}, {u"mb_yes", 'Y', 6},
                 {u"mb_yesno", VK_ESCAPE, 7}, {u"no_such_layout", 'Y', 6}, {u"no_such_layout", 'N', 7}};
    for (const Case& c : cases) {
      Type({c.key});
      EXPECT_EQ(MessageBox_show(MessageBoxGameScreen(), c.type, u"?"), c.answer) << Text_ToUtf8(c.type) << " " << c.key;
      EXPECT_TRUE(MessageBoxGameScreen()->flags & FL_ENABLED) << "the parent is enabled again";
      EXPECT_TRUE(VarneSystem_shortcutsEnabled()) << "the lock is released";
      EXPECT_EQ(FrameLayer_modalTop(), nullptr) << "the box's level is popped";
    }
  }));
}

TEST_F(MessageBoxTest, CommandsOfTheBoxAnswerLikeItsButtons) {
  ASSERT_TRUE(Run([] {
    struct Case {
      int command;
      int answer;
    } cases[] = {{1, 6}, {2, 7}, {3, 6}, {4, 7}};
    for (const Case& c : cases) {
      FrameLayer* box = MessageBox_create();
      LayerRef hold(box);
      MessageBox_loadLayout(box, u"mb_yesno");
      FrameLayer_pushModal(box);
      FrameLayer_SetVisible(box, 1);
      FrameLayer_SetEnable(box, 1);
      FrameLayer_postCommand(box, c.command, 0, 0);
      EXPECT_EQ(App_ModalLoop(), c.answer) << c.command;
      FrameLayer_popModal(box);
    }
  }));
}

TEST_F(MessageBoxTest, ATimedBoxAnswersYesAfterTwoAndAHalfSecondsAndNeverEndsALaterLoop) {
  ASSERT_TRUE(Run([] {
    uint32_t before = Scene_now();
    EXPECT_EQ(MessageBox_show2(nullptr, u"mb_yes", u"セーブしました。"), 6);
    EXPECT_GE(Scene_now() - before, 2500u);
    // Answered at once: its timer stops, so the next box waits for its own answer.
    Type({'Y'});
    EXPECT_EQ(MessageBox_show2(nullptr, u"mb_yes", u"!"), 6);
    Type({'N'});
    EXPECT_EQ(MessageBox_show(nullptr, u"mb_yesno", u"?"), 7);
  }));
}

FrameLayer* TopBox() { return screentest::TopMessageBox(); }
FrameLayer* TopDoc() { return MessageBox_document(TopBox()); }

// A step that types the text into the top box's edit field and clicks a button (3 write, 4 close).
std::function<bool()> Answer(std::u16string text, int button) {
  return [text, button] {
    if (!TopBox() || !SVGLayer2_getElement(TopDoc(), 6)) return false;
    if (!text.empty()) SVGLayer2_setText(TopDoc(), 6, text.c_str());
    FrameLayer_postCommand(TopBox(), button, 0, 0);
    return true;
  };
}

std::vector<std::u16string>& Notices() {
  static std::vector<std::u16string> n;
  return n;
}

// A step that reads the text of a plain box (no edit field) and answers yes.
std::function<bool()> AcceptNotice() {
  return [] {
    if (!TopBox() || SVGLayer2_getElement(TopDoc(), 6)) return false;
    Notices().push_back(screentest::MessageBoxText(TopBox()));
    FrameLayer_postCommand(TopBox(), 3, 0, 0);
    return true;
  };
}

TEST_F(MessageBoxTest, TheInputBoxTakesTextThatFitsAndRefusesLongerTextWithANotice) {
  ASSERT_TRUE(Run([] {
    Notices().clear();
    char16_t buffer[11] = u"abc";
    screentest::FrameDriver::start({Answer(u"0123456789X", 3), AcceptNotice(), Answer(u"0123456789", 3)});
    EXPECT_EQ(MessageBox_input(MessageBoxGameScreen(), u"mb_input", u"コメント", buffer, 11), 6);
    EXPECT_EQ(std::u16string(buffer), u"0123456789");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], u"入力は10文字までです。");
    EXPECT_TRUE(VarneSystem_shortcutsEnabled());

    screentest::FrameDriver::start({Answer(u"changed", 4)});
    EXPECT_EQ(MessageBox_input(MessageBoxGameScreen(), u"mb_input", u"コメント", buffer, 11), 7);
    EXPECT_EQ(std::u16string(buffer), u"0123456789") << "cancel leaves the buffer as it was";
  }));
}

TEST_F(MessageBoxTest, LettersReachTheInputBoxsFieldAndNestedBoxesHoldTheLockTwice) {
  ASSERT_TRUE(Run([] {
    static int depth = 0;
    char16_t buffer[8] = u"";
    screentest::FrameDriver::start({
        [] {
          if (!TopBox()) return false;
          Headless_KeyDown('Y');  // a letter, not an answer
          Headless_Char(u'y');
          return true;
        },
        [] {
          if (!TopBox()) return false;
          depth = VarneSystem_shortcutsEnabled() ? 0 : 1;
          Type({'Y'});
          return true;
        },
        [] {
          FrameLayer_postCommand(TopBox(), 3, 0, 0);
          return true;
        }});
    EXPECT_EQ(MessageBox_input(nullptr, u"mb_input", u"?", buffer, 8), 6);
    EXPECT_EQ(std::u16string(buffer), u"y") << "Y typed a letter";
    EXPECT_EQ(depth, 1);
  }));
}

// A restart of the main loop from inside a box's loop (the window menu's quick load or return to
// the title chosen while the box waits) leaves the parent enabled and the shortcut lock released.
TEST_F(MessageBoxTest, ARestartFromInsideABoxEnablesItsParentAndReleasesTheLock) {
  ASSERT_TRUE(Run([] {
    for (bool input : {false, true}) {
      screentest::FrameDriver::start({[]() -> bool {
        if (!TopBox()) return false;
        throw ExitToMainLoop{};
      }});
      bool restarted = false;
      char16_t buffer[8] = u"";
      try {
        if (input) MessageBox_input(MessageBoxGameScreen(), u"mb_input", u"?", buffer, 8);
        else MessageBox_show(MessageBoxGameScreen(), u"mb_yesno", u"?");
      } catch (const ExitToMainLoop&) {
        restarted = true;
      }
      ASSERT_TRUE(restarted);
      FrameLayer_popAllModals();  // as the main loop does at its restart point
      EXPECT_TRUE(MessageBoxGameScreen()->flags & FL_ENABLED) << input;
      EXPECT_TRUE(VarneSystem_shortcutsEnabled()) << input;
    }
  }));
}

TEST_F(MessageBoxTest, TheBaseFollowsTheMessageWindowOpacity) {
  ASSERT_TRUE(Run([] {
    Config_setMessageOpacity(80);
    FrameLayer* box = MessageBox_create();
    LayerRef hold(box);
    MessageBox_loadLayout(box, u"mb_yes");
    SVGNode* node = SVGNode_fromElement(SVGLayer2_getElement(MessageBox_document(box), 7));
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(SVGNode_getOpacity(node), 0.8f, 1e-4);
    FrameLayer_delete(box);
  }));
}

}  // namespace

namespace {

// End to end: a yes/no box over the game, read back from the presented frame: the plate and
// its two buttons, the focused yes standing out; 'Y' then answers it.
TEST_F(MessageBoxTest, AYesNoBoxShowsItsPlateAndButtonsAndYAnswers) {
  ASSERT_TRUE(Run([] {
    static uint32_t plate = 0, yes = 0, no = 0;
    static int frames = 0;
    frames = 0;
    screentest::FrameDriver::start({[] {
      if (!screentest::TopMessageBox() || ++frames < 45) return false;  // slid in
      // The design space (1024 x 576) on the 1280 x 720 back buffer: 1.25 units a pixel.
      plate = ScreenGame::Pixel(int(300 * 1.25), int(200 * 1.25));
      yes = ScreenGame::Pixel(int(350 * 1.25), int(360 * 1.25));
      no = ScreenGame::Pixel(int(570 * 1.25), int(360 * 1.25));
      Headless_KeyDown('Y');
      Headless_KeyUp('Y');
      return true;
    }});
    EXPECT_EQ(MessageBox_show(MessageBoxGameScreen(), u"mb_yesno", u"よろしいですか？"), 6);
    // The plate (#203050 at the message window's opacity over the dark scene), the focused yes
    // button in its focus colour (#4a6494) and the no button in its plain one (#34486a).
    EXPECT_GT(plate & 0xFF, (plate >> 16) & 0xFF) << std::hex << plate;
    EXPECT_TRUE(Near(yes, 0x4a6494, 4)) << std::hex << yes;
    EXPECT_TRUE(Near(no, 0x34486a, 4)) << std::hex << no;
  }));
}

std::vector<std::u16string>& Opened() {
  static std::vector<std::u16string> urls;
  return urls;
}

// The award screen: cancel closes it with 0; the link asks and opens the page only on yes.
TEST_F(MessageBoxTest, TheAwardLinkAsksBeforeOpeningAndCancelCloses) {
  ASSERT_TRUE(Run([] {
    Opened().clear();
    AwardScreen_setOpener([](const std::u16string& url) {
      Opened().push_back(url);
      return true;
    });
    auto award = [] {
      FrameLayer* top = FrameLayer_modalTop();
      return top && top->cls && std::u16string(top->cls->name) == u"AWARD_SCREEN" ? top : nullptr;
    };
    static FrameLayer* (*awardTop)() = nullptr;
    awardTop = award;
    screentest::AskedTexts().clear();
    screentest::FrameDriver::start({
        [] {
          if (!awardTop()) return false;
          FrameLayer_postCommand(awardTop(), 102, 0, 0);  // the link
          return true;
        },
        screentest::AnswerBox(4),  // no: nothing opens
        [] {
          if (!awardTop()) return false;
          FrameLayer_postCommand(awardTop(), 102, 0, 0);
          return true;
        },
        screentest::AnswerBox(3),  // yes: the page opens, the screen stays
        [] {
          if (!awardTop()) return false;
          FrameLayer_postCommand(awardTop(), 2, 0, 0);  // cancel
          return true;
        }});
    EXPECT_EQ(AwardScreen_run(nullptr), 0);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], AwardScreen_url());
    ASSERT_EQ(screentest::AskedTexts().size(), 2u);
    EXPECT_NE(screentest::AskedTexts()[0].find(u"のページを開きますか？"), std::u16string::npos);
    AwardScreen_setOpener(nullptr);
  }));
}

}  // namespace
