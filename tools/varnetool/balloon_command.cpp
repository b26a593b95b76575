// varnetool balloon FRAME TEXT [--scale S] [--game DIR] OUT.png: a word balloon headless, its
// frame "wordballoon\FRAMEr.svg" (FRAME followed by the side "r") around TEXT, anchored to a
// character standing at the middle of the 1024 x 600 screen, written as a PNG over black. The
// back buffer is S times the screen (1 by default), so the frame is rendered at that scale. TEXT
// is written with the script language's escapes, as in `varnetool message`.
//
// Names are read as the game gives them, from the game folder: the current folder unless --game
// names another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv/stage/chara.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/message/word_balloon.h"
#include "commands.h"
#include "main/program.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "script/compiler/lexer.h"
#include "shell/app.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "svg/image_name.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 600;

struct Options {
  const char* frame = nullptr;
  const char* text = nullptr;
  const char* out = nullptr;
  const char* game = nullptr;
  float scale = 1.0f;
};

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
      char* end = nullptr;
      o->scale = std::strtof(argv[++i], &end);
      if (!end || *end || !(o->scale >= 0.25f && o->scale <= 4.0f)) return false;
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

// The services a balloon needs: streams, the engine ini, fonts, a device whose back buffer is the
// screen times the scale, and the layer tree with the system screens (whose game screen makes
// the scene root).
bool StartScene(const Options& o) {
  Tool_OpenGame(o.game);
  if (!Tool_StartSvgScene(kWidth, kHeight, o.scale)) return false;
  Tool_StartFonts();
  App_setMainThread();
  VarneSystem_init();
  Tool_ShowGameScreen();
  return true;
}

void StopScene() {
  WordBalloonList_reset();
  System_freeScreenList();
  MessageWindow_freeTweens();
  Tool_StopGame();
}

int BalloonCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool balloon FRAME TEXT [--scale S] [--game DIR] OUT.png\n");
    return 2;
  }
  if (!StartScene(o)) {
    std::fprintf(stderr, "balloon: no device\n");
    StreamIOMan_Release();
    return 1;
  }
  std::u16string frame = Text_FromUtf8(o.frame), found;
  if (!VarneSystem_screenFileExists((u"wordballoon\\" + frame + u"r.svg").c_str(), &found)) {
    StopScene();
    std::fprintf(stderr, "balloon: no frame %s (no wordballoon\\%sr.svg among the game's screens)\n", o.frame, o.frame);
    return 1;
  }
  std::u16string text = Lexer_Unescape(Text_FromUtf8(o.text));
  Config_setShowAnimation(false);
  TextState_reset();
  tag(u"<char src='speaker' position='512 500 0' wb-src='%s r' wb-pos='-100 -200'>", frame.c_str());
  int speaker = Chara_findExisting(u"speaker");
  Chara_setWordBalloonChara(u"speaker");
  MessageLog_setCurrentName(u"speaker");
  WordBalloonList_add(speaker, nullptr, -100, -200);
  FrameLayer* balloon = WordBalloonList_layerAt(0);
  Wordballoon_setText(balloon, u"speaker", u"speaker");
  Wordballoon_setFont(balloon, Chara_getBalloonFace(speaker).c_str());
  Wordballoon_setFontSize(balloon, TextState_getWbFontSize());
  Wordballoon_setFlags(balloon, TextState_getDrawFlags());
  Wordballoon_setAlign(balloon, TextState_alignFromPosition(TextState_getFontPosition()) & 0xF);
  Wordballoon_setColor(balloon, TextState_getTextColor());
  Wordballoon_setMessage(balloon, text.c_str());
  Wordballoon_state(balloon)->segment = 1;
  Wordballoon_showAll(balloon);
  bool ok = balloon && Tool_WriteTreePng(o.out);
  StopScene();
  if (!ok) {
    std::fprintf(stderr, "balloon: cannot write %s\n", o.out);
    return 1;
  }
  std::printf("wrote %s (%dx%d)\n", o.out, int(float(kWidth) * o.scale + 0.5f), int(float(kHeight) * o.scale + 0.5f));
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(balloon, "balloon FRAME TEXT [--scale S] [--game DIR] OUT.png   a word balloon headless", BalloonCommand);
