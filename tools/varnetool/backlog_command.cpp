// varnetool backlog N OUT.png [--scroll Y] [--select E,S] [--game DIR]: the backlog layer
// headless over a message log of N generated entries (the log keeps the last 32), written as a
// 1024 x 600 PNG over a dark panel. The entries take turns among three speakers (花子, shown
// through the game's name-conversion table, none, and "Taro") and hold two segments each.
// --scroll Y scrolls the list to content offset Y; --select E,S selects segment S of entry E
// (-1: the whole entry) and scrolls it into view, as the keys would. The quick-jump pictures come
// from the game's "config\backlog.svg", the separator from "config\line.png".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv/message/backlog.h"
#include "adv/stage/media_path.h"
#include "adv/message/message_log.h"
#include "commands.h"
#include "format/xml.h"
#include "main/program.h"
#include "platform/gfx/gfx_math.h"
#include "platform/text.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "stream/stream_io.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

constexpr int kWidth = 1024, kHeight = 600;
// The list's place on the screen: a view of 904 x 480 at (60, 60); the texts start 240 in,
// right of the names and the quick-jump buttons. (The separator picture is wider than the
// screen: it runs on to the edge.)
constexpr int kViewX = 60, kViewY = 60, kViewWidth = 904, kViewHeight = 480, kMargin = 240;

struct Options {
  int count = -1;
  const char* out = nullptr;
  const char* game = nullptr;
  int scroll = -1;
  bool select = false;
  BacklogPair selection;
};

bool ReadInt(const char* text, int* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < -1 || value > 1000000) return false;
  *out = int(value);
  return true;
}

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scroll") && i + 1 < argc) {
      if (!ReadInt(argv[++i], &o->scroll) || o->scroll < 0) return false;
    } else if (!std::strcmp(argv[i], "--select") && i + 1 < argc) {
      std::string pair = argv[++i];
      size_t comma = pair.find(',');
      if (comma == std::string::npos || !ReadInt(pair.substr(0, comma).c_str(), &o->selection.entry) ||
          !ReadInt(pair.substr(comma + 1).c_str(), &o->selection.segment) || o->selection.entry < 0)
        return false;
      o->select = true;
    } else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) {
      o->game = argv[++i];
    } else if (o->count < 0) {
      if (!ReadInt(argv[i], &o->count) || o->count < 0) return false;
    } else if (!o->out) {
      o->out = argv[i];
    } else {
      return false;
    }
  }
  return o->count >= 0 && o->out;
}

// The log of count entries; entry k's text: two paragraphs (two segments).
void MakeLog(int count) {
  static const char16_t* const kNames[] = {u"花子", u"", u"Taro"};
  static const char16_t* const kFirst[] = {u"おはよう。今日は早いね。", u"The garden is quiet this morning.",
                                           u"Let us sit down under the cherry tree."};
  static const char16_t* const kSecond[] = {u"Line %d: the sun is up already, and the flowers are open.",
                                            u"Line %d: 風が吹いている。", u"Line %d: a breeze plays in the leaves."};
  MessageLogRing* ring = MessageLog_newRing();
  for (int k = 0; k < count; ++k) {
    MessageLogEntry entry;
    entry.name = kNames[k % 3];
    std::u16string second = kSecond[k % 3];
    second.replace(second.find(u"%d"), 2, Text_FromUtf8(std::to_string(k)));
    entry.text = std::u16string(kFirst[k % 3]) + u"\n" + second;
    entry.fontSize = 24;
    MessageLog_push(ring, &entry);
  }
  MessageLog_adoptRing(ring);
}

// A screen document beside the game's "config\backlog.svg" that includes it (out of sight), as
// the backlog screen's document does, and draws the panel under the list.
FrameLayer* MakeScreen() {
  static const char kDocument[] =
      "<svg width=\"1024\" height=\"600\">\n"
      "  <rect x=\"20\" y=\"20\" width=\"984\" height=\"560\" rx=\"12\" fill=\"#18243c\" stroke=\"#c8d8f0\" stroke-width=\"3\"/>\n"
      "  <ui:include id=\"backlog\" xlink:href=\"backlog.svg\" transform=\"translate(-2000 0)\"/>\n"
      "</svg>\n";
  XmlDocument* doc = XmlDocument_parseUtf8(kDocument, u".\\data\\screen\\config\\backlog_view.svg");
  if (!doc) return nullptr;
  FrameLayer* screen = SVGLayer2_create(2, FrameLayer_getRoot());
  FrameLayer_setCamera(screen, 4);  // one unit per back-buffer pixel
  FrameLayer_SetVisible(screen, 1);
  SVGLayer2_setDocument(screen, doc);
  SVGLayer2_play(screen);
  SVGLayer2_pause(screen);
  return screen;
}

void Place(FrameLayer* layer, float x, float y) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, 0);
  FrameLayer_setMatrix(layer, &m);
}

// The backlog goes before the log: its rows hold the entries' text layers.
void Stop(FrameLayer* layer) {
  if (layer) FrameLayer_delete(layer);
  MessageLog_free();
  NameConv_free();
  Tool_StopGame();
}

int BacklogCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool backlog N OUT.png [--scroll Y] [--select E,S] [--game DIR]\n");
    return 2;
  }
  Tool_OpenGame(o.game);
  if (!Tool_StartSvgScene(kWidth, kHeight)) {
    std::fprintf(stderr, "backlog: no device\n");
    StreamIOMan_Release();
    return 1;
  }
  Tool_StartFonts();
  App_setMainThread();
  VarneSystem_init();
  NameConv_Load();
  MakeLog(o.count);
  FrameLayer* screen = MakeScreen();
  FrameLayer* layer = VarneSystem_Backlog_create(3, screen ? screen : FrameLayer_getRoot());
  FrameLayer_setCamera(layer, 4);
  Place(layer, kViewX, kViewY);
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  Backlog_setView(layer, kViewWidth, kViewHeight);
  Backlog_setMargin(layer, kMargin);
  Backlog_initButtons(layer, screen);
  BacklogLayer_UpdateLog(layer);
  Backlog_updateVisibleRows(layer);
  if (o.scroll >= 0) Backlog_scrollTo(layer, o.scroll);
  if (o.select) Backlog_ensureVisible(layer, o.selection, false);
  ResourceCache_wait();  // the rows' glyphs
  ResourceCache_releaseDone();
  int rows = Backlog_visibleRowCount(), entries = MessageLog_count();
  bool ok = Tool_WriteTreePng(o.out);
  Stop(layer);
  if (!ok) {
    std::fprintf(stderr, "backlog: cannot write %s\n", o.out);
    return 1;
  }
  std::printf("wrote %s (%dx%d): %d entries, %d rows shown\n", o.out, kWidth, kHeight, entries, rows);
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(backlog, "backlog N OUT.png [--scroll Y] [--select E,S] [--game DIR]   the backlog layer over N log entries, headless",
                  BacklogCommand);
