// varnetool message FRAME TEXT [--name N] [--progress P] [--game DIR] OUT.png: the message
// window headless with the frame of that name ("messageframe\FRAME.svg" under the game's
// screens), the speaker's name and the text, revealed to P (0..1, 1 by default), written as a
// 1024 x 600 PNG over black. TEXT and N are written as the converter writes message text into
// script source: the escapes "\n" (a line break), "\a\x06" (a click stop; the reveal shows the
// first segment) and the other escapes of the script language.
//
// Names are read as the game gives them, from the game folder: the current folder unless --game
// names another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/varne_message.h"
#include "commands.h"
#include "main/program.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "scene/frame_layer.h"
#include "script/compiler/lexer.h"
#include "shell/app.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 600;

struct Options {
  const char* frame = nullptr;
  const char* text = nullptr;
  const char* out = nullptr;
  const char* name = "";
  const char* game = nullptr;
  float progress = 1.0f;
};

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--name") && i + 1 < argc) {
      o->name = argv[++i];
    } else if (!std::strcmp(argv[i], "--progress") && i + 1 < argc) {
      char* end = nullptr;
      o->progress = std::strtof(argv[++i], &end);
      if (!end || *end) return false;
    } else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) {
      o->game = argv[++i];
    } else if (!o->frame) {
      o->frame = argv[i];
    } else if (!o->text) {
      o->text = argv[i];
    } else if (!o->out) {
      o->out = argv[i];
    } else {
      return false;
    }
  }
  return o->frame && o->text && o->out;
}

// The engine's services a window needs: streams, the engine ini, fonts, the device and the
// layer tree with the system screens (whose game screen makes the scene root and the window).
bool StartScene(const Options& o) {
  Tool_OpenGame(o.game);
  if (!Tool_StartSvgScene(kWidth, kHeight)) return false;
  Tool_StartFonts();
  App_setMainThread();
  VarneSystem_init();
  Tool_ShowGameScreen();
  return true;
}

void StopScene() {
  System_freeScreenList();
  MessageWindow_freeTweens();
  Tool_StopGame();
}

int MessageCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool message FRAME TEXT [--name N] [--progress P] [--game DIR] OUT.png\n");
    return 2;
  }
  if (!StartScene(o)) {
    std::fprintf(stderr, "message: no device\n");
    StreamIOMan_Release();
    return 1;
  }
  std::u16string text = Lexer_Unescape(Text_FromUtf8(o.text));
  std::u16string name = Lexer_Unescape(Text_FromUtf8(o.name));
  // A frame the game does not have would leave the window with the frame it had: refuse it.
  std::u16string frameFile = u"messageframe\\" + Text_FromUtf8(o.frame) + u".svg", found;
  if (!VarneSystem_screenFileExists(frameFile.c_str(), &found)) {
    StopScene();
    std::fprintf(stderr, "message: no frame %s (no %s among the game's screens)\n", o.frame,
                 Text_ToUtf8(frameFile).c_str());
    return 1;
  }
  VarneSystem_setMessageFrame(Text_FromUtf8(o.frame).c_str());
  VarneSystem_applyMessageFrame();
  FrameLayer* window = Cutin2_getMessage();
  FrameLayer* frame = VarneMessage_getFrame(window);
  bool loaded = frame && FrameLayer_childCount(frame) > 0;
  TextState_reset();
  MessageLog_setCurrentName(name.c_str());
  VarneMessage_setTextFromState();
  VarneMessage_setText(window, text.c_str());
  Config_setShowAnimation(false);  // the fades jump to their ends
  TextState_setFrameVisible(true);
  MessageWindow_updateShown();
  VarneMessage_applyStyle();
  VarneMessage_showFirstSegment(window, o.progress);
  VarneMessage_onFrameTimer();
  bool ok = loaded && Tool_WriteTreePng(o.out);
  StopScene();
  if (!loaded) {
    std::fprintf(stderr, "message: no frame %s\n", o.frame);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "message: cannot write %s\n", o.out);
    return 1;
  }
  std::printf("wrote %s (%dx%d)\n", o.out, kWidth, kHeight);
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(message, "message FRAME TEXT [--name N] [--progress P] [--game DIR] OUT.png   the message window headless",
                  MessageCommand);
