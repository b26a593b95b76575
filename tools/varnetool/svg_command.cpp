// varnetool svg-open NAME [--game DIR]: the text the document opener parses for a name (an SVG
// file, an expanded page template, a generated page), printed as UTF-8.
// varnetool svg-shot DOC OUT.png [--time T] [--game DIR]: the document a name opens shown on an
// "SVG" layer, headless, at T seconds (0 by default), written as a PNG of the document's width
// and height (640 x 480 when it gives none).
//
// Names are read as the game gives them, from the game folder: the current folder unless --game
// names another. Image elements show their pictures by name as the game loads them ("@" filters
// and inline tags included), and picture, cursor and movie names make the pages the engine
// generates for them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "format/format_io.h"
#include "format/url.h"
#include "format/xml.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "stream/stream_io.h"
#include "svg/svg_gen.h"
#include "svg/svg_layer.h"
#include "svg/svg_opener.h"
#include "svg/svg_template.h"

namespace {

struct Options {
  const char* name = nullptr;
  const char* out = nullptr;
  float time = 0;
  const char* game = nullptr;
};

// NAME [OUT] [--time T] [--game DIR]; false on anything else.
bool ReadOptions(int argc, char** argv, bool wantsOut, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--time") && i + 1 < argc && wantsOut) {
      char* end = nullptr;
      o->time = std::strtof(argv[++i], &end);
      if (!end || *end) return false;
    } else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) {
      o->game = argv[++i];
    } else if (!o->name) {
      o->name = argv[i];
    } else if (wantsOut && !o->out) {
      o->out = argv[i];
    } else {
      return false;
    }
  }
  return o->name && (!wantsOut || o->out);
}

void StartStreams(const Options& o) {
  std::error_code ec;
  PathResolver_SetBase(o.game ? std::filesystem::path(o.game) : std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  SVGTemplate_install();
}

std::u16string StreamText(StreamIO* page) {
  std::u16string text;
  if (!page) return text;
  text.resize(MemStream_Size(page) / 2);
  StreamIO_Seek(page, 0, 0);
  MemStream_CopyOut(page, text.data(), text.size() * 2);
  StreamIO_Close(page);
  return text;
}

// The text SVGDocument_open would parse for the name; false when it makes none.
bool SourceText(const std::u16string& name, std::u16string* text) {
  std::u16string argument;
  switch (SVGDocument_classify(name.c_str(), &argument)) {
    case SVG_OPEN_DUMMY_CG: *text = StreamText(SVGGen_dummyCgStream(argument.c_str())); return true;
    case SVG_OPEN_IMAGE: *text = StreamText(SVGGen_imagePageStream(argument.c_str())); break;
    case SVG_OPEN_CURSOR: *text = StreamText(SVGGen_cursorPageStream(argument.c_str())); break;
    case SVG_OPEN_ANI: *text = StreamText(SVGGen_aniPageStream(argument.c_str())); break;
    case SVG_OPEN_MOVIE: *text = StreamText(SVGGen_moviePageStream(argument.c_str(), 1)); break;
    case SVG_OPEN_SVG: {
      if (argument.find(u'?') != std::u16string::npos || Url_isEngineUrl(argument.c_str())) {
        StreamIO* page = SVGTemplate_openUrl(argument.c_str());
        if (!page) return false;
        *text = StreamText(page);
        return true;
      }
      // A plain file: the opener's own rule for extensions, then the file as UTF-8.
      XmlDocument* doc = SVGDocument_openSvg(argument.c_str());
      if (!doc) return false;
      std::u16string path = doc->path;
      XmlDocument_free(doc);
      return FormatIO_ReadText(path.c_str(), u"UTF8_I", text);
    }
    default: return false;
  }
  return !text->empty();
}

int SvgOpenCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, false, &o)) {
    std::fprintf(stderr, "usage: varnetool svg-open NAME [--game DIR]\n");
    return 2;
  }
  StartStreams(o);
  std::u16string text;
  bool made = SourceText(Text_FromUtf8(o.name), &text);
  StreamIOMan_Release();
  if (!made) {
    std::fprintf(stderr, "svg-open: %s opens nothing\n", o.name);
    return 1;
  }
  Tool_Print(text);
  return 0;
}

int SvgShotCommand(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, true, &o)) {
    std::fprintf(stderr, "usage: varnetool svg-shot DOC OUT.png [--time T] [--game DIR]\n");
    return 2;
  }
  StartStreams(o);
  XmlDocument* doc = SVGDocument_open(Text_FromUtf8(o.name).c_str());
  if (!doc) {
    std::fprintf(stderr, "svg-shot: %s opens nothing\n", o.name);
    StreamIOMan_Release();
    return 1;
  }
  int width = 0, height = 0;
  Tool_SvgDocumentSize(doc, &width, &height);
  if (!Tool_StartSvgScene(width, height)) {
    std::fprintf(stderr, "svg-shot: no device\n");
    XmlDocument_free(doc);
    StreamIOMan_Release();
    return 1;
  }
  FrameLayer* layer = SVGLayer_create(0, FrameLayer_getRoot());
  FrameLayer_setCamera(layer, 4);  // one unit per back-buffer pixel, inherited by every layer
  FrameLayer_SetVisible(layer, 1);
  SVGLayer_setDocument(layer, doc);
  SVGLayer_play(layer);
  SVGLayer_pause(layer);
  SVGLayer_seek(layer, o.time);
  SVGLayer_setTime(layer, o.time);
  bool ok = Tool_WriteTreePng(o.out);
  Tool_StopSvgScene();
  StreamIOMan_Release();
  if (!ok) {
    std::fprintf(stderr, "svg-shot: cannot write %s\n", o.out);
    return 1;
  }
  std::printf("wrote %s (%dx%d) at %g s\n", o.out, width, height, double(o.time));
  return 0;
}

}  // namespace

void Tool_SvgDocumentSize(XmlDocument* doc, int* width, int* height) {
  *width = 640, *height = 480;
  float w = 0, h = 0;
  if (!SVGDocument_getSize(doc, &w, &h)) return;
  if (w >= 1 && w <= 4096) *width = static_cast<int>(w);
  if (h >= 1 && h <= 4096) *height = static_cast<int>(h);
}

bool Tool_StartSvgScene(int width, int height, float scale) {
  Direct3DSettings settings;
  settings.screenWidth = width;
  settings.screenHeight = height;
  settings.backBufferWidth = int(float(width) * scale + 0.5f);
  settings.backBufferHeight = int(float(height) * scale + 0.5f);
  Direct3D_setSettings(settings);
  if (!Direct3D_init(nullptr)) return false;
  ResourceTypes_setup();
  Tool_UsePictureNames();
  FrameLayer_init();
  FrameLayer_setupCameras();
  return true;
}

bool Tool_WriteTreePng(const char* path, uint32_t background) {
  if (!Direct3D_beginScene()) return false;
  Render_clearTarget(background);
  FrameLayer_drawSubtree(FrameLayer_getRoot());
  Direct3D_endScene();
  Direct3D_present();
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  return Direct3D_device()->GetLastPresentedFrame(&px, &w, &h) && Tool_WriteFramePng(path, px, w, h);
}

void Tool_StopSvgScene() {
  FrameLayer_shutdown();
  SVGLayer_stopLoadThread();
  ResMan_shutdown();
  Direct3D_release();
}

static const bool varnetool_registered_svg_open = ToolCommand_Register(
    {"svg-open", "svg-open NAME [--game DIR]   the text the SVG document opener parses for a name", SvgOpenCommand});
static const bool varnetool_registered_svg_shot = ToolCommand_Register(
    {"svg-shot", "svg-shot DOC OUT.png [--time T] [--game DIR]   a document on an SVG layer drawn headless at T seconds",
     SvgShotCommand});
