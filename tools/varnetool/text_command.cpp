// varnetool fonts: the font lists as the engine builds them in the current folder (the game
// folder): every face of the font list (the game's ".\data\font\*.otf" and the installed faces),
// the selectable ones, the system fonts of the engine ini, the system and message fonts.
//
// varnetool text [--face F] [--size N] TEXT OUT.png: a message written as scenario text (the
// converter's inline tags: <rb "reading">base</rb>, <fc colour>, <fs size>, <i>, $e, ...),
// converted by the scenario converter, laid out and drawn by a RICHTEXT3D layer on a headless
// 480 x 200 device in white with a black outline over a dark background, written as a PNG. The
// face defaults to the system font; an '@' face is laid out in vertical columns.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "script/compiler/lexer.h"
#include "script/conv/scenario_conv.h"
#include "stream/stream_io.h"
#include "system/setup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480, kHeight = 200, kMargin = 8;

void startFontLists() {
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  StreamIOMan_Setup();
  FontList_create();
  SystemFont_init(Setup_getIniString);
  FontList_setup(Setup_getIniString);
}

int FontsCommand(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: varnetool fonts\n");
    return 2;
  }
  startFontLists();
  Tool_Print(u"font list:\n");
  for (int i = 0; i < FontList_count(); i++)
    Tool_Print(u"  " + Text_FromUtf8(std::to_string(i)) + u" " + FontList_faceName(i) +
               (FontList_isSystemFont(i) ? u" (installed)\n" : u" (face file)\n"));
  Tool_Print(u"selectable:\n");
  for (int s = 0; s < FontList_selectionCount(); s++)
    Tool_Print(u"  " + Text_FromUtf8(std::to_string(s)) + u" " + FontList_faceName(FontList_selectionItem(s)) + u"\n");
  Tool_Print(u"system fonts:\n");
  for (int id = 1; id <= SystemFont_count(); id++)
    Tool_Print(u"  " + Text_FromUtf8(std::to_string(id)) + u" " + SystemFont_name(id) + u"\n");
  Tool_Print(u"system font: " + std::u16string(FontList_getSystemFont()) + u"\n");
  Tool_Print(u"message font: " + std::u16string(FontList_getMessageFont()) + u"\n");
  FreeType_done();
  StreamIOMan_Release();
  return 0;
}

// The converter's warnings and errors, each line on standard error without the temporary
// file's name: what it dropped (half-width words are no message text) is said, not silent.
void SayConverterMessages(StreamIO* said) {
  std::u16string text(MemStream_Size(said) / 2, u'\0');
  MemStream_CopyOut(said, text.data(), text.size() * 2);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    start = end == std::u16string::npos ? text.size() : end + 1;
    size_t place = line.find(u"): ");
    if (place != std::u16string::npos) line.erase(0, place + 3);
    while (!line.empty() && (line.back() == u'\r' || line.back() == u'\n')) line.pop_back();
    if (!line.empty()) std::fprintf(stderr, "text: converter %s\n", Text_ToUtf8(line).c_str());
  }
}

// The message string the converter makes of one line of scenario text: its message literals,
// unescaped, one after the other. Empty (with a message) when the line does not convert.
std::u16string ConvertLine(const std::string& utf8) {
  std::error_code ec;
  char pattern[] = "/tmp/varnetool_text_XXXXXX";
  if (!mkdtemp(pattern)) return u"";
  fs::path dir = pattern;
  fs::create_directories(dir / "out", ec);
  PathResolver_AddRoot(dir);
  std::string cp932;
  if (!Text_ToCp932(Text_FromUtf8(utf8 + "\n"), &cp932)) {
    std::fprintf(stderr, "text: the text has characters outside code page 932\n");
    fs::remove_all(dir, ec);
    return u"";
  }
  std::ofstream(dir / "s.txt", std::ios::binary) << cp932;
  std::u16string out = Text_FromUtf8((dir / "out").string()), scenario = Text_FromUtf8((dir / "s.txt").string());
  ScenarioConvArgs args;
  args.outputFolder = out.c_str();
  args.scenarioPath = scenario.c_str();
  StreamIO* said = StreamIO_Open(u"", u"MEM_O");
  args.errorTo = said ? ConvErrorTo::Stream : ConvErrorTo::None;
  args.errorStream = said;
  args.nameWarningLength = -1;
  int ok = ScenarioConv_RunEx(args);
  if (said) SayConverterMessages(said);
  StreamIO_Close(said);
  std::string source;
  Tool_ReadFile((dir / "out" / "_varnescenario.vx").c_str(), &source);
  fs::remove_all(dir, ec);
  if (!ok) {
    std::fprintf(stderr, "text: the converter refused the text\n");
    return u"";
  }
  std::u16string text = Text_FromUtf8(source), message;
  for (size_t at = text.find(u"$\""); at != std::u16string::npos; at = text.find(u"$\"", at)) {
    size_t end = at + 2;
    while (end < text.size() && text[end] != u'"') end += text[end] == u'\\' ? 2 : 1;
    message += Lexer_Unescape(text.substr(at + 2, end - at - 2));
    at = end + 1;
  }
  if (message.empty())
    std::fprintf(stderr, "text: no message text is left to draw (half-width characters are not message text: write "
                         "them in full width)\n");
  return message;
}

// Draws the frame and writes it; false when nothing could be drawn or written.
bool DrawToPng(const char* path) {
  Tool_ScreenCamera(float(kWidth), float(kHeight));
  return Tool_WriteTreePng(path, 0xFF203040);
}

int TextCommand(int argc, char** argv) {
  std::u16string face;
  int size = 24;
  const char* text = nullptr;
  const char* out = nullptr;
  bool bad = false;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--face") && i + 1 < argc) {
      face = Text_FromUtf8(argv[++i]);
    } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      size = std::atoi(argv[++i]);
      bad = bad || size < 1 || size > 200;
    } else if (!text) {
      text = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      bad = true;
    }
  }
  if (bad || !text || !out) {
    std::fprintf(stderr, "usage: varnetool text [--face F] [--size N (1..200)] TEXT OUT.png\n");
    return 2;
  }
  startFontLists();
  std::u16string message = ConvertLine(text);
  if (message.empty()) return 1;
  Direct3DSettings s;
  s.screenWidth = s.backBufferWidth = kWidth;
  s.screenHeight = s.backBufferHeight = kHeight;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr)) {
    std::fprintf(stderr, "text: no device\n");
    return 1;
  }
  ResourceTypes_setup();
  FreeType_init();
  FrameLayer_init();
  FrameLayer_setupCameras();
  FrameLayer* layer = RichText3D_create(1, FrameLayer_getRoot());
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_setCamera(layer, 4);
  RECT rect{kMargin, kMargin, kWidth - kMargin, kHeight - kMargin};
  RichText3D_setRect(layer, &rect);
  RichText3D_setOutlineColor(layer, 0xFF000000);
  RichText3D_setFontSize(layer, size);
  RichText3D_setFontName(layer, face.c_str());
  RichText3D_setText(layer, message.c_str());
  int glyphs = RichText3D_glyphCount(layer);
  bool ok = DrawToPng(out);
  FrameLayer_shutdown();
  ResMan_shutdown();
  FreeType_done();
  Direct3D_release();
  StreamIOMan_Release();
  if (!ok) {
    std::fprintf(stderr, "text: cannot draw into %s\n", out);
    return 1;
  }
  std::printf("%s: %dx%d, %d glyphs\n", out, kWidth, kHeight, glyphs);
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(fonts, "fonts   the font list, the selectable faces and the system fonts of the game folder", FontsCommand);
VARNETOOL_COMMAND(text, "text [--face F] [--size N] TEXT OUT.png   a message in scenario notation drawn by a rich-text layer into a PNG", TextCommand);
