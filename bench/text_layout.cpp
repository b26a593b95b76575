// Text through fonts, layout and glyph images, with IPAGothic as the game's face "T":
//   - layout of a 200-character Japanese message with ruby (RichString_begin/draw/end with a
//     FreeType context, as the rich-text layer does it);
//   - a cold 60-character message until its glyph images are loaded: a RICHTEXT3D layer laid
//     out and every glyph's TextTex loaded, with the text-image caches emptied each time, and
//     also with FreeType and the font files started afresh (the first text after start-up),
//     against FreeType alone opening the face and rendering the same glyphs.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "platform/fonts/fonts.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "stream/stream_io.h"

namespace {

const char16_t kSixty[] =
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    u"ニャーニャー泣いていた。";

std::string& faceFile() {
  static std::string path;
  return path;
}

// The game folder and the engine services the text needs, once per run.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  DebugLog_setEnabled(false);
  char pattern[] = "/tmp/varne_bench_text_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  std::filesystem::path dir = pattern;
  Gdi_faceFile(u"IPAGothic", &faceFile(), nullptr);
  std::filesystem::create_directories(dir / "data/font");
  std::filesystem::copy_file(faceFile(), dir / "data/font/T.otf");
  PathResolver_SetBase(dir);
  StreamIOMan_Setup();
  MsgText_InitLocks();
  Direct3DSettings s;
  s.screenWidth = s.backBufferWidth = 1280;
  s.screenHeight = s.backBufferHeight = 720;
  Direct3D_setSettings(s);
  if (!Direct3D_init(nullptr)) std::abort();
  ResourceTypes_setup();
  FontList_addFile(u"T.otf");
  FrameLayer_init();
  FrameLayer_setupCameras();
}

// 200 characters: ten sentences with ruby over two of their words.
std::u16string rubyMessage() {
  std::u16string text;
  while (MsgText_VisibleLength(text.c_str()) < 200) {
    text += u"今日は";
    text += {7, 1};
    text += u"晴天";
    text += {10};
    text += u"せいてん";
    text += {0};
    text += u"なので、「散歩」に出かけよう。";
    text += {7, 1};
    text += u"公園";
    text += {10};
    text += u"こうえん";
    text += {0};
    text += u"の桜がきれいだ。";
  }
  return text;
}

void BM_LayoutRubyMessage(benchmark::State& state) {
  setUp();
  std::u16string text = rubyMessage();
  int n = MsgText_VisibleLength(text.c_str());
  std::vector<RichGlyph> glyphs(static_cast<size_t>(n));
  RECT box{0, 0, 900, 400}, bounds{};
  for (auto _ : state) {
    MsgText_Lock();
    VX_FONT* font = Font_create(24, u"T");
    VX_DC* dc = FontDC_create(font);
    FontDC_selectFont(dc, font);
    RichString_begin(dc, 0, 24, 0xFFFFFF, u"T", 0);
    benchmark::DoNotOptimize(RichString_draw(dc, text.c_str(), &box, glyphs.data(), n, &bounds));
    RichString_end(dc);
    FontDC_destroy(dc);
    Font_release(font);
    MsgText_Unlock();
  }
  state.counters["chars"] = n;
}
BENCHMARK(BM_LayoutRubyMessage)->Unit(benchmark::kMicrosecond);

// A laid-out 60-character layer with every glyph image loaded, from empty text-image caches;
// with `fresh`, FreeType and the font files start afresh as well.
void coldMessage(benchmark::State& state, bool fresh) {
  setUp();
  for (auto _ : state) {
    state.PauseTiming();
    ResMan_purgeType(u"TextTex");
    ResMan_purgeType(u"TextBmp");
    if (fresh) {
      FreeType_done();
      FontFile_resetForTests();
    }
    FrameLayer* layer = RichText3D_create(1, FrameLayer_getRoot());
    FrameLayer_setCamera(layer, 4);
    RECT r{0, 0, 1200, 200};
    RichText3D_setRect(layer, &r);
    RichText3D_setFontSize(layer, 28);
    state.ResumeTiming();
    RichText3D_setFontName(layer, u"T");
    RichText3D_setText(layer, kSixty);
    FrameLayerDrawContext context{};
    D3DXMatrixIdentity(&context.world);
    context.alpha = 1;
    Direct3D_beginScene();
    layer->cls->onDraw(layer, &context);  // loads every glyph image, waiting
    Direct3D_endScene();
    state.PauseTiming();
    FrameLayer_delete(layer);
    state.ResumeTiming();
  }
}

void BM_ColdMessageGlyphImages(benchmark::State& state) { coldMessage(state, false); }
void BM_FirstMessageAfterStart(benchmark::State& state) { coldMessage(state, true); }
BENCHMARK(BM_ColdMessageGlyphImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstMessageAfterStart)->Unit(benchmark::kMillisecond);

// FreeType alone: open the face and render each distinct glyph of the message once.
void BM_FreeTypeAloneSameGlyphs(benchmark::State& state) {
  setUp();
  std::set<char16_t> distinct(std::begin(kSixty), std::end(kSixty) - 1);
  FT_Library library;
  FT_Init_FreeType(&library);
  for (auto _ : state) {
    FT_Face face;
    FT_New_Face(library, faceFile().c_str(), 0, &face);
    FT_Set_Char_Size(face, 0, 28 * 64, 0, 0);
    for (char16_t c : distinct) {
      FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  state.counters["glyphs"] = double(distinct.size());
}
BENCHMARK(BM_FreeTypeAloneSameGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace
