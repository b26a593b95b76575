// varnetool mediapath KIND NAME [--game DIR]: the path a scenario name resolves to, as the
// presentation's media paths find it in the game folder (the current folder unless --game names
// another): KIND is cg, mask, movie or thumbnail. A cg found nowhere prints its dummy-CG page or
// its error text; the other kinds print "not found" and give exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "adv/stage/media_path.h"
#include "commands.h"
#include "main/program.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {

int MediaPathCommand(int argc, char** argv) {
  const char* kind = nullptr;
  const char* name = nullptr;
  const char* game = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--game") && i + 1 < argc) game = argv[++i];
    else if (!kind) kind = argv[i];
    else if (!name) name = argv[i];
    else kind = nullptr, i = argc;
  }
  using Resolve = int (*)(const char16_t*, const char16_t*, std::u16string*);
  Resolve resolve = nullptr;
  bool thumbnail = false;
  if (kind && !std::strcmp(kind, "cg")) resolve = MediaPath_resolveCG;
  else if (kind && !std::strcmp(kind, "mask")) resolve = MediaPath_resolveMask;
  else if (kind && !std::strcmp(kind, "movie")) resolve = MediaPath_resolveMovie;
  else thumbnail = kind && !std::strcmp(kind, "thumbnail");
  if (!name || (!resolve && !thumbnail)) {
    std::fprintf(stderr, "usage: varnetool mediapath cg|mask|movie|thumbnail NAME [--game DIR]\n");
    return 2;
  }
  Tool_OpenGame(game);
  std::u16string wide = Text_FromUtf8(name), out;
  int found = thumbnail ? MediaPath_resolveThumbnail(wide.c_str(), &out) : resolve(u"", wide.c_str(), &out);
  Program_clearTables();
  StreamIOMan_Release();
  if (!found) {
    std::printf("not found\n");
    return 1;
  }
  std::printf("%s\n", Text_ToUtf8(out).c_str());
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(mediapath, "mediapath KIND NAME [--game DIR]  the path a cg, mask, movie or thumbnail name resolves to",
                  MediaPathCommand);
