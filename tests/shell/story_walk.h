// The walk the shell's game tests take through the sample game on the fake clock, one frame at a
// time: the first line's click-wait mark blinking, the save screen opened over the game with its
// transition and closed again, then the story's first lines on through their background changes,
// fades, the scene's shake and the windows' changes of frame.
#pragma once
#include "adv/flow/message_flow.h"
#include "effects/effects.h"
#include "platform/clock.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "scene/frame_layer.h"

struct StoryWalk {
  int waited = 0, step = 0, lines = 0, screenFrames = 0;
  bool screenSeen = false;
};

// Click waits passed before the walk ends (the story then asks a question).
constexpr int kStoryWalkLines = 5;

inline void StoryWalk_key(uint32_t vk) {
  Headless_KeyDown(vk);
  Headless_KeyUp(vk);
}

// One frame of the walk (every frame, also inside the screens' and effects' own loops);
// `beforeScreen()` runs as the save screen is asked for. The program ends with the walk, or when a
// step never comes (two minutes of the game's clock).
template <class BeforeScreen>
void StoryWalk_step(StoryWalk& w, BeforeScreen beforeScreen) {
  if (Timer_GetTime() >= 120000) App_exit();
  w.waited = VarneSystem_isWaitingClick() && !FrameLayer_modalTop() ? w.waited + 1 : 0;
  switch (w.step) {
    case 0:  // the first line: its mark blinks for a while, then S opens the save screen
      if (w.waited >= 60) {
        beforeScreen();
        StoryWalk_key('S');
        ++w.step;
      }
      break;
    case 1:  // the screen over the game, its opening over: Escape closes it
      if (FrameLayer_modalTop() && !Effect_isRunning()) {
        w.screenSeen = true;
        if (++w.screenFrames == 30) {
          StoryWalk_key(VK_ESCAPE);
          ++w.step;
        }
      }
      break;
    default:  // the story on, a line after each click wait has stood a little
      if (w.waited >= 20) {
        w.waited = 0;
        if (++w.lines == kStoryWalkLines) App_exit();
        VarneSystem_advanceMessage();
      }
      break;
  }
}
