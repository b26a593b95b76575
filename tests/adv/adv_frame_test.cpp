// The ADV frame's routing and the hide mode, over the real game screen.
#include "adv/adv_command_fixture.h"

#include <cstring>

#include "adv/message/adv_frame.h"
#include "adv/message/select.h"
#include "platform/clock.h"
#include "scene/rich_text3d.h"
#include "scene/screen_ids.h"
#include "shell/game_commands.h"
#include "shell/windows.h"
#include "system/config.h"

namespace {

// Probe children of the frame that note the commands they receive ("id:command", and apart
// "id:command index value").
std::vector<std::string>& heard() {
  static std::vector<std::string> lines;
  return lines;
}
std::vector<std::string>& heardValues() {
  static std::vector<std::string> lines;
  return lines;
}

FrameLayer* Probe(int id, FrameLayer* parent) {
  if (!FrameLayer_findClass(u"FRAMEPROBE")) {
    FrameLayerClass c{};
    std::memcpy(c.name, u"FRAMEPROBE", sizeof(u"FRAMEPROBE"));
    c.onCommand = [](FrameLayer* layer, int command, WPARAM index, LPARAM value) -> intptr_t {
      heard().push_back(std::to_string(layer->id) + ":" + std::to_string(command));
      heardValues().push_back(heard().back() + " " + std::to_string(index) + " " + std::to_string(value));
      return 0;
    };
    FrameLayer_registerClass(&c);
  }
  return FrameLayer_create(u"FRAMEPROBE", id, parent);
}

using AdvFrameTest = AdvCommandTest;

TEST_F(AdvFrameTest, TheFrameRoutesColourChangesChoiceButtonsAndVisibility) {
  FrameLayer* frame = AdvFrame_getFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(std::u16string(frame->cls->name), u"ADV_FRAME");
  heard().clear();
  for (int id : {1, 2, 3, 10, 11, 19}) Probe(id, frame);
  FrameLayer_SendMessage(System_GetScreen(SCREEN_GAME), GAME_CMD_TEXT_COLOR, 0, 0xFF102030);
  EXPECT_EQ(heard(), (std::vector<std::string>{"10:5011", "11:5011", "19:5011", "3:5011"}));

  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_VISIBILITY, 1, 0);
  for (int id : {1, 2, 3}) {
    EXPECT_TRUE(FrameLayer_GetItem(frame, id)->flags & FL_VISIBLE) << id;
    FrameLayer_SetVisible(FrameLayer_GetItem(frame, id), 0);
  }
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_VISIBILITY, 1, 0);
  for (int id : {1, 2, 3}) EXPECT_FALSE(FrameLayer_GetItem(frame, id)->flags & FL_VISIBLE) << id << ": the same index again";

  Select_add(4, u"tea");
  Select_add(5, u"coffee");
  Select_begin(1);
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_CHOICE_BUTTON + 1, 1, 0);  // the second button focused
  EXPECT_EQ(Select_getCursor(), 1);
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_CHOOSE, 0, 0);
  EXPECT_FALSE(Select_isActive()) << "the choice was taken";
}

// The script's text colour (5011) becomes the text colour of the frame's rich text (child 2); its
// outline stays as it was.
TEST_F(AdvFrameTest, AColourChangeSetsTheTextColourOfTheFramesRichText) {
  FrameLayer* text = RichText3D_create(2, AdvFrame_getFrame());
  ASSERT_NE(text, nullptr);
  RichText3D_setText(text, u"abc");
  RichText3D_setTextColor(text, 0xFFFFFFFF);
  RichText3D_setOutlineColor(text, 0xFF000000);
  FrameLayer_SendMessage(System_GetScreen(SCREEN_GAME), GAME_CMD_TEXT_COLOR, 0, LPARAM(0xFF102030u));
  EXPECT_EQ(RichText3D_getTextColor(text), 0x102030u);
  EXPECT_EQ(RichText3D_getOutlineColor(text), 0xFF000000u);
  FrameLayer_delete(text);
}

// The frame reports to its owner as the command of its id; the suspended click shows in bit 16
// of the value once.
TEST_F(AdvFrameTest, AClickSuspendedOnTheFrameIsReportedOnceByCommand2003) {
  FrameLayer* owner = Probe(60, FrameLayer_getRoot());
  FrameLayer* frame = AdvFrame_create(owner, ADV_FRAME_ID);
  ASSERT_NE(frame, nullptr);
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_CHOICE, 0, 0);
  EXPECT_TRUE(AdvFrame_isPending());
  EXPECT_TRUE(VarneSystem_isAwaiting());
  heardValues().clear();
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_BALLOON_NOTICE, GAME_MESSAGE_PENDING, 5);
  EXPECT_FALSE(AdvFrame_isPending());
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_BALLOON_NOTICE, GAME_MESSAGE_PENDING, 5);
  FrameLayer_SendMessage(frame, ADV_FRAME_CMD_BALLOON_NOTICE, GAME_MESSAGE_ENTER, 7);
  EXPECT_EQ(heardValues(), (std::vector<std::string>{"60:4 2003 " + std::to_string(0x10005), "60:4 2003 5", "60:4 2001 7"}));
  FrameLayer_delete(owner);
}

// A probe under the root whose timer runs `each` on every frame of the hide mode's loop.
std::function<void()>& each() {
  static std::function<void()> f;
  return f;
}

void Ticker() {
  if (!FrameLayer_findClass(u"HIDETICKER")) {
    FrameLayerClass c{};
    std::memcpy(c.name, u"HIDETICKER", sizeof(u"HIDETICKER"));
    c.onTimer = [](FrameLayer*, FrameLayerTimer*) {
      if (each()) each()();
    };
    FrameLayer_registerClass(&c);
  }
  FrameLayer_setTimer(FrameLayer_create(u"HIDETICKER", 78, FrameLayer_getRoot()), 1);
}

TEST_F(AdvFrameTest, TheHideModeHidesTheWindowUntilAskedAndTakesOneRequestOnly) {
  // The key configuration gives the hide command (1004) the key H.
  ScreensServices screens = ScreensServices_get();
  screens.KeyConfig_isAssigned = [](void*, int code, int command) { return code == 'H' && command == 1004; };
  ScreensServices_set(&screens);
  for (bool animation : {true, false}) {
    Config_setShowAnimation(animation);
    Ticker();
    float hiddenAt = -1;
    int frames = 0, sent = 0, step = 0;
    uint32_t start = Timer_GetTime();
    each() = [&] {
      FrameLayer* layer = PspHide_getLayer();
      if (!layer) return;
      ++frames;
      if (MessageWindow_getHideAmount() == 1.0f && hiddenAt < 0) hiddenAt = float(frames);
      uint32_t since = Timer_GetTime() - start;
      if (step == 0 && since >= 400) {
        ++step;
        Window_Post(AppWnd_getMain(), WM_KEYDOWN, 'X', 0);  // not one of the mode's keys
      } else if (step == 1 && since >= 600) {
        ++step;
        EXPECT_EQ(MessageWindow_getHideAmount(), 1.0f) << "other keys are ignored";
        Window_Post(AppWnd_getMain(), WM_KEYDOWN, 'H', 0);
      } else if (step == 2 && MessageWindow_getHideAmount() < 1.0f && sent < 3) {
        ++sent;
        FrameLayer_SendMessage(layer, 2, 0, 0);  // more requests while it returns
      } else if (step == 2 && since >= 5000) {
        ++step;
        ADD_FAILURE() << "the H key did not bring the window back";
        FrameLayer_SendMessage(layer, 2, 0, 0);
      }
    };
    EXPECT_EQ(PspHide_run(nullptr), 0);
    each() = nullptr;
    EXPECT_GT(hiddenAt, 0) << animation;
    if (!animation) { EXPECT_EQ(hiddenAt, 1) << "no tween"; }
    EXPECT_EQ(MessageWindow_getHideAmount(), 0.0f);
    EXPECT_EQ(PspHide_getLayer(), nullptr);
    EXPECT_EQ(FrameLayer_modalTop(), nullptr);
    FrameLayer_delete(FrameLayer_GetItem(FrameLayer_getRoot(), 78));
  }
}

// Each of the mode's own keys brings the window back: Enter, Space and H (its accelerators; the
// key configuration gives the hide command another key here), and that other key, which the
// mode's loop takes. (A click does it in the sample game's run.)
TEST_F(AdvFrameTest, EnterSpaceHAndTheAssignedKeyEachBringTheWindowBack) {
  ScreensServices screens = ScreensServices_get();
  screens.KeyConfig_isAssigned = [](void*, int code, int command) { return code == 'K' && command == 1004; };
  ScreensServices_set(&screens);
  Config_setShowAnimation(false);
  Ticker();
  for (uint32_t key : {uint32_t(VK_RETURN), uint32_t(VK_SPACE), uint32_t('H'), uint32_t('K')}) {
    SCOPED_TRACE("key " + std::to_string(key));
    static uint32_t s_key;
    static int s_frames;
    static bool s_late;
    s_key = key;
    s_frames = 0;
    s_late = false;
    each() = [] {
      FrameLayer* layer = PspHide_getLayer();
      if (!layer) return;
      ++s_frames;
      if (s_frames == 5) {
        EXPECT_EQ(MessageWindow_getHideAmount(), 1.0f);
        if (s_key == 'K') Window_Post(AppWnd_getMain(), WM_KEYDOWN, s_key, 0);  // through the mode's loop
        else {  // as the tree takes a key down: the top modal level's accelerators first
          FrameLayerAccelSet keys;
          FrameLayer_getAccelerators(&keys);
          FrameLayer_runAccelerators(keys.owner, keys.table, keys.count, s_key, 0);
        }
      } else if (s_frames == 200) {
        s_late = true;
        FrameLayer_SendMessage(layer, 2, 0, 0);
      }
    };
    EXPECT_EQ(PspHide_run(nullptr), 0);
    each() = nullptr;
    EXPECT_FALSE(s_late) << "the key did not bring the window back";
    EXPECT_EQ(MessageWindow_getHideAmount(), 0.0f);
    EXPECT_EQ(FrameLayer_modalTop(), nullptr);
  }
  FrameLayer_delete(FrameLayer_GetItem(FrameLayer_getRoot(), 78));
}

}  // namespace
