// The close box's end question in the game's own message box, the sample game headless on the
// fake clock, answered by the player's keys at the story's first click wait: 'N' keeps the story
// going and 'Y' then ends the run; a termination request while the box is up ends the run too
// (the box's modal loop hands the quit on to the main loop).
#include "adv/flow/varne_flows.h"
#include "sample_game_fixture.h"

#include "adv/flow/message_flow.h"
#include "common/hang_limit.h"
#include "platform/window/window.h"
#include "system/varne_system.h"

namespace {

struct Case {
  const char* name;
  bool terminate;  // a quit message instead of the keys
};

struct EndRun {
  bool terminate = false;
  HangLimit limit;
  int step = 0;
  bool waitingAfterNo = false;
  std::vector<std::u16string> asked;
};
EndRun* g_end = nullptr;

bool BoxUp() {
  FrameLayer* top = FrameLayer_modalTop();
  return BoxAnswer_isBox(top) && (top->flags & FL_ENABLED);
}

void EndQuestionKey(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

// Every frame, also inside the box's modal loop, where the main loop's passes stop.
void EndTimer(FrameLayer*, FrameLayerTimer*) {
  EndRun& r = *g_end;
  if (r.limit.reached()) App_exit();  // a box nobody can answer fails the case instead of hanging it
  switch (r.step) {
    case 0:
      if (VarneSystem_isWaitingClick()) {
        Headless_ClickCloseBox();
        ++r.step;
      }
      break;
    case 1:
    case 3:
      if (!BoxUp()) break;
      r.asked.push_back(BoxAnswer_text(FrameLayer_modalTop()));
      if (r.step == 3) EndQuestionKey('Y');
      else if (r.terminate) Window_PostQuit(0);
      else EndQuestionKey('N');
      ++r.step;
      break;
    case 2:  // the box gone, the story where it was
      if (BoxAnswer_isBox(FrameLayer_modalTop())) break;
      r.waitingAfterNo = VarneSystem_isWaitingClick();
      Headless_ClickCloseBox();
      ++r.step;
      break;
    default: break;
  }
}

void MakeProbe() {
  if (FrameLayer_GetItem(FrameLayer_getRoot(), 91)) return;
  FrameLayerClass cls{};
  std::u16string name = u"ENDPROBE";
  std::copy(name.begin(), name.end(), cls.name);
  cls.onTimer = EndTimer;
  FrameLayer_registerClass(&cls);
  FrameLayer_setTimer(FrameLayer_create(u"ENDPROBE", 91, FrameLayer_getRoot()), 1);
}

class EndQuestion : public SampleGame, public ::testing::WithParamInterface<Case> {};

TEST_P(EndQuestion, IsAnsweredInTheGamesOwnBoxAndATerminationEndsItToo) {
  EndRun run;
  run.terminate = GetParam().terminate;
  g_end = &run;
  BoxAnswer().enabled = false;  // the keys above answer
  EXPECT_EQ(RunGame(MakeProbe), 0);
  g_end = nullptr;
  EXPECT_FALSE(run.limit.reached());
  EXPECT_TRUE(Headless_Boxes().empty()) << "not the system's box";
  const std::u16string question = u"終了します。\nよろしいですか？";
  if (run.terminate) {
    EXPECT_EQ(run.step, 2) << "ended while the question stood";
    EXPECT_EQ(run.asked, std::vector<std::u16string>{question});
  } else {
    EXPECT_EQ(run.step, 4);
    EXPECT_TRUE(run.waitingAfterNo) << "'N' gave the story back";
    EXPECT_EQ(run.asked, (std::vector<std::u16string>{question, question}));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, EndQuestion,
                         ::testing::Values(Case{"NoThenYes", false}, Case{"Termination", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
