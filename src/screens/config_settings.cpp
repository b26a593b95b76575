// The game, text, sound and voice tabs of the configuration screen. Sections: option groups;
// binding; refreshing; the text samples; sound tests; commands; timers.
#include "screens/config_screen.h"

#include <string>

#include "adv/tag/tag_parser.h"
#include "adv/message/text_state.h"
#include "format/xml.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "scene/rich_text3d.h"
#include "scene/scene_hooks.h"
#include "screens/screen_tween.h"
#include "shell/display.h"
#include "shell/game_commands.h"
#include "shell/process.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"
#include "widgets/svg_movie.h"

namespace {

// The numbers below are the ones ConfigScreen_onCommand receives and the refresh functions write
// to. The tabs share some of them, 5034 being bound on both the game and text tabs, so a number
// has to stand for the same setting wherever it is bound. An option click stores the setting and
// then shows what the setting reads back as. The text tab edits whichever sample, window or
// balloon, ConfigScreenState records.
constexpr int kWindowSample = 5800, kBalloonSample = 5801;
constexpr int kWindowText = 5510, kWindowBase = 5511, kBalloonBase = 5802, kBalloonText = 5803, kFrame = 5804;
constexpr int kTextColorSwatch = 5520, kWinColorSwatch = 5530;
constexpr const char16_t* kSampleText = u"メッセージサンプル";

FrameLayer* Doc() { return ConfigScreen_state().document; }
bool Balloon() { return ConfigScreen_state().sample == kBalloonSample; }
// Picks the setting name for the sample in view. Window and balloon settings come in pairs, so
// ConfigScreen_applyWindowSample has to record the sample before it asks for a name here.
const char16_t* Item(const char16_t* window, const char16_t* balloon) { return Balloon() ? balloon : window; }

// ---------------------------------------------------------------------------------------------
// Option groups: a click sets the setting, the group shows the value read back.

struct Group {
  // The options of a group take consecutive numbers, so option o is element first + o. ShowGroup
  // and the click handler both do this arithmetic; a new option must therefore extend the run
  // without a gap.
  int first, count;
  int (*get)();          // the option shown, 0-based
  void (*set)(int option);
};

// Option 0 is the "yes" button, so true gives 0 and false gives 1. The setters of these groups
// undo it by testing o == 0.
int On(bool value) { return value ? 0 : 1; }  // "yes" first
int ByName(const char16_t* item) { return Config_getByName(item); }

// The ranges must not overlap, because FindGroup takes the first match. They must also stay clear
// of the slider numbers, which ConfigScreen_onCommand tests before it looks for a group.
const Group kGroups[] = {
    {5028, 2, [] { return System_isFullScreen() ? 1 : 0; }, [](int o) { System_SetFullScreen(o); }},
    {5620, 2, [] { return CfgIni_getAspectMode() == 0 ? 0 : 1; },
     [](int o) {
       // The second option is stored as 3, while the getter shows it for anything other than 0.
       // The setting is written before the render window and the resolution are worked out again.
       CfgIni_setAspectMode(o ? 3 : 0);
       System_setConfigDirty();
       Display_placeRenderWindow();
       VarneSystem_updateResolution();
     }},
    {5052, 2, [] { return Config_getCharaEffectSkip() ? 1 : 0; }, [](int o) { Config_setCharaEffectSkip(o == 1); }},
    {5054, 2, [] { return Config_getCGEffectSkip() ? 1 : 0; }, [](int o) { Config_setCGEffectSkip(o == 1); }},
    {5502, 2, [] { return On(Config_getShowAnimation()); }, [](int o) { Config_setShowAnimation(o == 0); }},
    {5058, 2, [] { return On(Config_getInputComment()); }, [](int o) { Config_setInputComment(o == 0); }},
    {5610, 2, [] { return On(VarneSystem_getVar(u"g_hint") != 0); }, [](int o) { VarneSystem_setVar(u"g_hint", o == 0 ? 1 : 0); }},
    {5056, 2, [] { return On(Config_isAutoSave()); }, [](int o) { Config_setAutoSave(o == 0); }},
    {5060, 2, [] { return On(Config_getVoiceCut()); }, [](int o) { Config_setVoiceCut(o == 0); }},
    {5064, 2, [] { return On(Config_getFadeBGM()); }, [](int o) { Config_setFadeBGM(o == 0); }},
    {5034, 2, [] { return On(Config_isAutoMSG()); }, [](int o) { Config_setAutoMSG(o == 0); }},
    {5042, 3, [] { return Config_getSkipMode(); }, [](int o) { Config_setSkipMode(o); }},
    {5062, 2, [] { return Config_getSkipSpeedHigh() ? 1 : 0; }, [](int o) { Config_setSkipSpeedHigh(o == 1); }},
    {5066, 2, [] { return On(Config_getReadColor()); }, [](int o) { Config_setReadColor(o == 0); }},
    {5500, 2, [] { return On(ByName(Item(u"openface", u"wbopenface")) != 0); },
     [](int o) {
       // A click writes the window's and the balloon's setting together, although the getter reads
       // the one for the sample in view.
       Config_setByName(u"openface", o == 0);
       Config_setByName(u"wbopenface", o == 0);
     }},
    {5100, 2, [] { return On(ByName(u"bgmtitle") != 0); }, [](int o) { Config_setByName(u"bgmtitle", o == 0); }},
    {5102, 2, [] { return On(ByName(u"placetitle") != 0); }, [](int o) { Config_setByName(u"placetitle", o == 0); }},
    {5104, 3, [] { return ByName(u"ejaculate1"); }, [](int o) { Config_setByName(u"ejaculate1", o); }},
    {5107, 3, [] { return ByName(u"ejaculate2"); }, [](int o) { Config_setByName(u"ejaculate2", o); }},
    {5534, 2, [] { return On(ByName(Item(u"wincolorenable", u"wbwincolorenable")) != 0); },
     [](int o) { Config_setByName(Item(u"wincolorenable", u"wbwincolorenable"), o == 0); }},
    {6390, 2, [] { return Config_getSystemVoice() == 0 ? 0 : 1; }, [](int o) { Config_setSystemVoice(o); }},
};

// Accepts the number of any option, not just the first: 5044 falls in the group that starts at
// 5042 with three options, and the caller gets option 2 by subtracting first. A number outside the
// table gives null, which ConfigScreen_onCommand uses to ignore it.
const Group* FindGroup(int number) {
  for (const Group& g : kGroups)
    if (number >= g.first && number < g.first + g.count) return &g;
  return nullptr;
}

// Reads the setting back instead of trusting the click, so a value the setter changed or refused
// still shows correctly.
void ShowGroup(const Group& g) {
  int o = g.get();
  SVGLayer2_setRadio(Doc(), uint32_t(g.first), uint32_t(g.first + g.count - 1), uint32_t(g.first + o));
}

void ShowGroupAt(int first) {
  if (const Group* g = FindGroup(first)) ShowGroup(*g);
}

// Sliders that store a setting: the number, its reader and its writer.
struct Slider {
  int number;
  int (*get)();
  void (*set)(int value);
};

const Slider kSliders[] = {
    {5033, [] { return Config_getAutoSpeed(); }, [](int v) { Config_setAutoSpeed(v); }},
    {5041, [] { return Config_getMessageSpeed(); }, [](int v) { Config_setMessageSpeed(v); }},
    {5806, [] { return ByName(u"novel"); }, [](int v) {
       // The setting is stored before the hook runs, so whatever the hook refreshes can read the
       // new value.
       Config_setByName(u"novel", v);
       VarneSystem_callSystemHook(SYSHOOK_FRAME_REFRESH);
     }},
};

struct Volume {
  int number;
  uint32_t channel;
};
// Each slider number is paired with a mixer channel. The sound tests pass the same channels as
// their kind: the voice test plays on 2, the channel of slider 5005, and the environment test on
// 7, that of slider 5084.
const Volume kVolumes[] = {{5008, 8}, {5003, 0}, {5007, 1}, {5005, 2}, {5051, 3}, {5083, 5}, {5086, 6}, {5084, 7}};

// ---------------------------------------------------------------------------------------------
// Binding

struct Binding {
  const char16_t* path;
  int number;
};

// Two paths may share a number, as charaeffect_normal_opt and cheffect_normal_opt do, so a
// document can use either name for the same option. The first and second options of a group have
// to keep the order that kGroups expects.
const Binding kGameBindings[] = {
    {u"game#screen_window_opt", 5028},     {u"game#screen_full_opt", 5029},
    {u"game#aspect_16_9_opt", 5620},       {u"game#aspect_4_3_opt", 5621},
    {u"game#last", 5045},                  {u"game#first", 5046},
    {u"game#charaeffect_normal_opt", 5052}, {u"game#cheffect_normal_opt", 5052},
    {u"game#charaeffect_high_opt", 5053},  {u"game#cheffect_high_opt", 5053},
    {u"game#cgeffect_normal_opt", 5054},   {u"game#cgeffect_high_opt", 5055},
    {u"game#msgwineffect_normal_opt", 5502}, {u"game#mweffect_normal_opt", 5502},
    {u"game#msgwineffect_high_opt", 5503}, {u"game#mweffect_high_opt", 5503},
    {u"game#savecomment_yes_opt", 5058},   {u"game#savecomment_no_opt", 5059},
    {u"game#hint_yes_opt", 5610},          {u"game#hint_no_opt", 5611},
    {u"game#autosave_yes_opt", 5056},      {u"game#autosave_no_opt", 5057},
    {u"game#voicecut_yes_opt", 5060},      {u"game#voicecut_no_opt", 5061},
    {u"game#fadebgm_yes_opt", 5064},       {u"game#fadebgm_no_opt", 5065},
    {u"game#autovoice_yes_opt", 5034},     {u"game#autovoice_no_opt", 5035},
    {u"game#autospeed_vol", 5033},
    {u"game#skip_readonly_opt", 5042},     {u"game#skip_all_opt", 5043},    {u"game#skip_auto_opt", 5044},
    {u"game#skipspeed_normal_opt", 5062},  {u"game#skspeed_normal_opt", 5062},
    {u"game#skipspeed_high_opt", 5063},    {u"game#skspeed_high_opt", 5063},
    {u"game#readcolor_yes_opt", 5066},     {u"game#readcolor_no_opt", 5067},
    {u"game#window_vol", 5040},            {u"game#textspeed_vol", 5041},
    {u"game#openface_yes_opt", 5500},      {u"game#openface_no_opt", 5501},
    {u"game#bgmtitle_yes_opt", 5100},      {u"game#bgmtitle_no_opt", 5101},
    {u"game#placetitle_yes_opt", 5102},    {u"game#placetitle_no_opt", 5103},
    {u"game#ejaculate1_0_opt", 5104},      {u"game#ejaculate1_1_opt", 5105}, {u"game#ejaculate1_2_opt", 5106},
    {u"game#ejaculate2_0_opt", 5107},      {u"game#ejaculate2_1_opt", 5108}, {u"game#ejaculate2_2_opt", 5109},
};

const Binding kTextBindings[] = {
    {u"text#tab_window_opt", 5800},      {u"text#tab_wb_opt", 5801},       {u"text#textsample", 5510},
    {u"text#window_base", 5511},         {u"text#wbsample", 5803},         {u"text#wb_base", 5802},
    {u"text#text_frame", 5804},          {u"text#window_vol", 5040},       {u"text#wbwindow_vol", 5805},
    {u"text#novel_vol", 5806},           {u"text#textspeed_vol", 5041},    {u"text#openface_yes_opt", 5500},
    {u"text#openface_no_opt", 5501},     {u"text#textcolor", 5520},        {u"text#textcolor_r_vol", 5521},
    {u"text#textcolor_g_vol", 5522},     {u"text#textcolor_b_vol", 5523},  {u"text#wincolor", 5530},
    {u"text#wincolor_r_vol", 5531},      {u"text#wincolor_g_vol", 5532},   {u"text#wincolor_b_vol", 5533},
    {u"text#wincolor_yes_opt", 5534},    {u"text#wincolor_no_opt", 5535},  {u"text#autovoice_yes_opt", 5034},
    {u"text#autovoice_no_opt", 5035},    {u"text#autospeed_vol", 5033},    {u"text#skip_readonly_opt", 5042},
    {u"text#skip_all_opt", 5043},        {u"text#skip_auto_opt", 5044},    {u"text#skspeed_normal_opt", 5062},
    {u"text#skspeed_high_opt", 5063},    {u"text#readcolor_yes_opt", 5066}, {u"text#readcolor_no_opt", 5067},
};

// The chk and btn forms of a sound test share one number, so both reach the same case in
// ConfigScreen_startSoundTest.
const Binding kSoundBindings[] = {
    {u"sound#master_vol", 5008},        {u"sound#bgm_vol", 5003},          {u"sound#se_vol", 5007},
    {u"sound#voice_vol", 5005},         {u"sound#systemse_vol", 5051},     {u"sound#movie_vol", 5083},
    {u"sound#bgv_vol", 5086},           {u"sound#env_vol", 5084},          {u"sound#playvoice_chk", 5080},
    {u"sound#playvoice_btn", 5080},     {u"sound#playse_chk", 5081},       {u"sound#playse_btn", 5081},
    {u"sound#playsystemse_chk", 5082},  {u"sound#playsystemse_btn", 5082}, {u"sound#playenv_chk", 5085},
    {u"sound#playenv_btn", 5085},       {u"sound#playbgv_chk", 5087},      {u"sound#playbgv_btn", 5087},
    {u"sound#playmovie_chk", 5088},     {u"sound#systemvoice_yes_opt", 6390}, {u"sound#systemvoice_no_opt", 6391},
    {u"sound#fadebgm_yes_opt", 5064},   {u"sound#fadebgm_no_opt", 5065},
};

template <size_t N>
void BindAll(const Binding (&table)[N]) {
  for (const Binding& b : table) ConfigScreen_bindElement(Doc(), b.path, b.number);
}

// The RICHTEXT3D of a bound ui:richtext.
FrameLayer* TextLayer(int number) { return FrameLayer_GetItem(SVGLayer2_getElementLayer(Doc(), uint32_t(number)), 0); }

// The row state of a voice group n (1-based): the variable "g_cvNN" when the program has it, else 1.
int RowState(int n) {
  std::u16string name = Fmt_String(u"g_cv%02d", n);
  uint32_t size = 0;
  if (!Setup_findVar(name.c_str(), &size)) return 1;
  return VarneSystem_getVar(name.c_str());
}

// A tween of length 0 sets the value at once, which suits a refresh; a click on a voice group uses
// 0.5 for the same elements instead.
void SetAlphaNow(int number, float alpha) { Screen_tween(SVGLayer2_getAnimProps(Doc(), uint32_t(number)), {{u"alpha", alpha}}, 0); }

}  // namespace

void ConfigScreen_bindGame() { BindAll(kGameBindings); }
void ConfigScreen_bindText() { BindAll(kTextBindings); }

void ConfigScreen_bindSoundVolumes() {
  BindAll(kSoundBindings);
  FrameLayer* doc = Doc();
  // Rows are numbered from 1 in the document, while voice groups count from 0. Row 3 gets 5206 and
  // 5207 for on and off, 6003 and 6053 for its two check boxes, and 6403 for its test;
  // ConfigScreen_onCommand turns each of them back into group 2.
  for (int n = 1; n <= 29; ++n) {
    auto bind = [&](const char16_t* format, int number) { ConfigScreen_bindElement(doc, Fmt_String(format, n).c_str(), number); };
    bind(u"voice#chara%02d_on_opt", 5202 + 2 * (n - 1));
    bind(u"voice#chara%02d_off_opt", 5203 + 2 * (n - 1));
    bind(u"voice#chara%02d_chk", 6000 + n);
    bind(u"voice#chara%02ds_chk", 6050 + n);
    bind(u"voice#chara%02d_e", 6100 + n);
    bind(u"voice#chara%02d_vol", 6200 + n);
    bind(u"voice#sv_%02d_opt", 6300 + n);
    bind(u"voice#cvtest%02d_btn", 6400 + n);
    bind(u"voice#cvtest%02d_chk", 6400 + n);
    bind(u"voice#chara%02d_0", 5930 + n);
    bind(u"voice#chara%02d_1", 5900 + n);
    bind(u"voice#chara%02ds_1", 5960 + n);
  }
}

// ---------------------------------------------------------------------------------------------
// Refreshing

void ConfigScreen_refreshGame(FrameLayer*) {
  // The window colour switch and the system voice are left out because the game bindings do not
  // contain them; the text and sound refreshes show those two.
  for (const Group& g : kGroups)
    if (g.first != 5534 && g.first != 6390) ShowGroup(g);
  SVGLayer2_setText(Doc(), 5045, System_getSlotName(2));
  SVGLayer2_setText(Doc(), 5046, System_getSlotName(1));
  SVGLayer2_setScrollValue(Doc(), 5033, Config_getAutoSpeed());
}

void ConfigScreen_refreshText(FrameLayer* screen) {
  FrameLayer* doc = Doc();
  // The recorded sample is passed back in, so the tab returns to the sample last chosen and the
  // sliders are filled from its settings.
  ConfigScreen_applyWindowSample(screen, ConfigScreen_state().sample);
  // Timer 0 starts the sample's character-by-character display, which ConfigScreen_onTimer then
  // repeats.
  FrameLayer_setTimer(screen, 0);
  const char16_t* font = FontList_getCurrentFont();
  // Both samples get the font and the text, whichever is in view, so switching between them needs
  // no further refresh of either.
  for (int number : {kWindowText, kBalloonText}) {
    SVGLayer2_setFontFamily(doc, uint32_t(number), font ? font : u"");
    SVGLayer2_setText(doc, uint32_t(number), kSampleText);
  }
  SVGLayer2_setScrollValue(doc, 5041, Config_getMessageSpeed());
  SVGLayer2_setScrollValue(doc, 5033, Config_getAutoSpeed());
  // Groups 5500 and 5534 are missing here because ConfigScreen_applyWindowSample has already shown
  // them for the current sample.
  for (int first : {5060, 5064, 5058, 5056, 5034, 5042, 5062, 5066}) ShowGroupAt(first);
}

void ConfigScreen_refreshSoundValues() {
  FrameLayer* doc = Doc();
  for (const Volume& v : kVolumes) SVGLayer2_setScrollValue(doc, uint32_t(v.number), Config_getVolume(v.channel));
  // Stops at 29, the number of rows bound by ConfigScreen_bindSoundVolumes, even when the
  // configuration has more voice groups.
  for (int n = 1; n <= Config_getVoiceGroupCount() && n <= 29; ++n) {
    int g = n - 1;
    // State 1 uses the check box at 6000 + n and state 2 the one at 6050 + n. State 0 switches off
    // the row's check boxes, volume and test button.
    int state = RowState(n);
    bool on = !Config_isVoiceGroupMuted(g);
    if (state == 2) {
      SVGLayer2_setValue(doc, uint32_t(6050 + n), on ? 1 : 0);
    } else {
      SVGLayer2_setValue(doc, uint32_t(6000 + n), on ? 1 : 0);
      SVGLayer2_setRadio(doc, uint32_t(5202 + 2 * g), uint32_t(5203 + 2 * g), uint32_t(on ? 5202 + 2 * g : 5203 + 2 * g));
    }
    SVGLayer2_setScrollValue(doc, uint32_t(6200 + n), Config_getVoiceGroupVolume(g));
    SetAlphaNow(6100 + n, on ? 1.0f : 0.0f);
    SetAlphaNow(5900 + n, state == 1 ? 1.0f : 0.0f);
    SetAlphaNow(5930 + n, state == 0 ? 1.0f : 0.0f);
    SetAlphaNow(5960 + n, state == 2 ? 1.0f : 0.0f);
    // Any other state leaves the enabling and visibility of the controls as they were, while the
    // three alphas above have already gone to 0.
    if (state >= 0 && state <= 2) {
      bool first = state == 1, second = state == 2;
      SVGLayer2_setEnable(doc, uint32_t(6000 + n), first ? 1 : 0);
      SVGLayer2_SetUIShow(doc, uint32_t(6000 + n), first ? 1 : 0);
      SVGLayer2_setEnable(doc, uint32_t(6050 + n), second ? 1 : 0);
      SVGLayer2_SetUIShow(doc, uint32_t(6050 + n), second ? 1 : 0);
      SVGLayer2_setEnable(doc, uint32_t(6200 + n), state != 0 ? 1 : 0);
      SVGLayer2_setEnable(doc, uint32_t(6400 + n), state != 0 ? 1 : 0);
    }
  }
  ShowGroupAt(6390);
  ShowGroupAt(5064);
}

// ---------------------------------------------------------------------------------------------
// The text samples

uint32_t ConfigScreen_sliderColor(int red) {
  // The three sliders must be numbered red, green, blue in a row. Each value is cut to 8 bits and
  // the result is always opaque: 255, 128 and 0 give 0xFFFF8000. A document without the red slider
  // gives opaque black.
  FrameLayer* doc = Doc();
  if (!SVGLayer2_getElement(doc, uint32_t(red))) return 0xFF000000u;
  uint32_t r = uint32_t(SVGLayer2_getScrollValue(doc, uint32_t(red))) & 0xFF;
  uint32_t g = uint32_t(SVGLayer2_getScrollValue(doc, uint32_t(red + 1))) & 0xFF;
  uint32_t b = uint32_t(SVGLayer2_getScrollValue(doc, uint32_t(red + 2))) & 0xFF;
  return 0xFF000000u + r * 65536 + g * 256 + b;
}

void ConfigScreen_setFilterColor(FrameLayer*, int sample, uint32_t color) {
  // The alpha byte is dropped, so 0xFFFF8000 becomes "col #ff8000 100". The filter goes on the
  // base behind the text and leaves the text colour alone.
  std::u16string filter = Fmt_String(u"col #%02x%02x%02x 100", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  SVGLayer2_setAttr(Doc(), uint32_t(sample == kBalloonSample ? kBalloonBase : kWindowBase), u"m:filter", filter.c_str());
}

namespace {

// The reverse of ConfigScreen_sliderColor: it splits the colour over three consecutive sliders and
// ignores alpha.
void ShowSliders(int red, uint32_t color) {
  SVGLayer2_setScrollValue(Doc(), uint32_t(red), int32_t((color >> 16) & 0xFF));
  SVGLayer2_setScrollValue(Doc(), uint32_t(red + 1), int32_t((color >> 8) & 0xFF));
  SVGLayer2_setScrollValue(Doc(), uint32_t(red + 2), int32_t(color & 0xFF));
}

// Switching the edge off writes a fully transparent colour instead of removing the attribute.
void SetEdge(int number, bool on) { SVGLayer2_setColor(Doc(), uint32_t(number), u"edge-color", on ? 0xFF000000u : 0x00000000u); }

// The settings hold whole percentages, so 75 becomes an opacity of 0.75.
void SetOpacity(int number, int percent) { SVGLayer2_setStyleFloat(Doc(), uint32_t(number), u"opacity", float(percent) / 100.0f); }

}  // namespace

void ConfigScreen_applyWindowSample(FrameLayer* screen, int sample) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  // Anything other than the balloon's number falls back to the window sample. This has to come
  // before the calls to Balloon and Item below, since both read the recorded sample.
  s.sample = sample == kBalloonSample ? kBalloonSample : kWindowSample;
  bool balloon = Balloon();
  SVGLayer2_setRadio(doc, kWindowSample, kBalloonSample, uint32_t(s.sample));
  SVGLayer2_setAttr(doc, kFrame, u"xlink:href", balloon ? u"wb_frame" : u"window_frame");
  ShowGroupAt(5500);
  SetEdge(kWindowText, ByName(u"openface") != 0);
  SetEdge(kBalloonText, ByName(u"wbopenface") != 0);
  // Colours are kept as signed integers, so an opaque one is negative: -32768 cast back to
  // unsigned is 0xFFFF8000 again.
  uint32_t text = uint32_t(ByName(Item(u"textcolor", u"wbtextcolor")));
  ShowSliders(5521, text);
  SVGLayer2_setColor(doc, kTextColorSwatch, u"fill", text);
  // The sliders and the swatch follow the sample in view, but each sample text takes its own
  // stored colour, so both are right before the user switches.
  SVGLayer2_setColor(doc, kWindowText, u"color", uint32_t(ByName(u"textcolor")));
  SVGLayer2_setColor(doc, kBalloonText, u"color", uint32_t(ByName(u"wbtextcolor")));
  uint32_t window = uint32_t(ByName(Item(u"wincolor", u"wbwincolor")));
  ShowSliders(5531, window);
  SVGLayer2_setColor(doc, kWinColorSwatch, u"fill", window);
  if (ByName(u"wincolorenable")) ConfigScreen_setFilterColor(screen, kWindowSample, uint32_t(ByName(u"wincolor")));
  if (ByName(u"wbwincolorenable")) ConfigScreen_setFilterColor(screen, kBalloonSample, uint32_t(ByName(u"wbwincolor")));
  // Slider 5040 shows the opacity of the sample in view, whereas 5805 below stays with the
  // balloon.
  SVGLayer2_setScrollValue(doc, 5040, ByName(Item(u"window", u"wbwindow")));
  SetOpacity(kWindowBase, ByName(u"window"));
  SetOpacity(kBalloonBase, ByName(u"wbwindow"));
  SVGLayer2_setScrollValue(doc, 5805, ByName(u"wbwindow"));
  ShowGroupAt(5534);
  SVGLayer2_setScrollValue(doc, 5806, ByName(u"novel"));
}

// ---------------------------------------------------------------------------------------------
// Sound tests

namespace {

std::u16string IniText(const char16_t* key) {
  // A key missing from the CONFIG section leaves the text empty, which OpenVoice answers with
  // null, so that test simply does not start.
  char16_t text[260] = {};
  Setup_getIniString(u"CONFIG", key, u"", text, 260);
  return text;
}

Resource* OpenVoice(const std::u16string& name) {
  std::u16string path;
  if (name.empty() || !VoicePath_Find(name.c_str(), &path)) return nullptr;
  return SoundStream_open(path.c_str());
}

// The lookup function is a parameter so that the sound effect and environment tests can share
// this. A number that finds no path gives null, as in OpenVoice.
Resource* OpenNumbered(bool (*find)(const char16_t*, int, std::u16string*), int number) {
  std::u16string path;
  if (!find(nullptr, number, &path)) return nullptr;
  return SoundStream_open(path.c_str());
}

bool StartPreview(FrameLayer*) {
  ConfigScreenState& s = ConfigScreen_state();
  FrameLayer* doc = Doc();
  // The anchor only marks where the film goes: the movie element takes its rectangle and is
  // inserted before it. Without an anchor or its parent no test begins, and the button is left
  // unset.
  XmlNode* anchor = SVGLayer2_find(doc, u"sound#moviepreview");
  if (!anchor) anchor = SVGLayer2_find(doc, u"moviepreview");
  if (!anchor || !anchor->parent) return false;
  XmlRect r = XmlNode_getRect(anchor);
  // The rectangle holds edges, so width and height are differences: left 100 and right 420 give a
  // width of 320.
  XmlNode* movie = Tag_format(u"<m:movie id='preview' x='%f' y='%f' width='%f' height='%f' xlink:href='preview.webm' loop='false'>",
                              double(r.left), double(r.top), double(r.right - r.left), double(r.bottom - r.top));
  if (!movie) return false;
  XmlNode_insertBefore(anchor->parent, movie, anchor);
  // The rebuilt element is kept because TestPlaying asks its layer whether it still runs and
  // ConfigScreen_stopTest deletes it.
  s.preview = SVGLayer2_rebuildElement(doc, movie);
  SVGNode* node = SVGNode_fromElement(s.preview);
  // A movie without a layer still counts as started. TestPlaying then reports false and timer 2
  // clears the test away.
  if (node && node->layer) SVGMMovie_play(node->layer);
  return true;
}

bool TestPlaying() {
  ConfigScreenState& s = ConfigScreen_state();
  // A test is either a film or a sound. The preview is asked first, and a preview without a node
  // or layer counts as finished.
  if (s.preview) {
    SVGNode* node = SVGNode_fromElement(s.preview);
    return node && node->layer && SVGMMovie_isPlaying(node->layer);
  }
  return s.testSound && SoundRes_isPlaying(s.testSound);
}

}  // namespace

void ConfigScreen_stopTest(FrameLayer*) {
  ConfigScreenState& s = ConfigScreen_state();
  // Each pointer is cleared once it has been given up, so calling this again, or with no test
  // running, does no harm.
  if (s.testSound) {
    SoundMixer_FadeOut(s.testSound, 300);
    Resource_release(s.testSound);
    s.testSound = nullptr;
  }
  if (s.preview) {
    XmlNode_fireUnload(s.preview);
    XmlNode_delete(s.preview);
    s.preview = nullptr;
  }
  // The button is reset while s.test still holds its number; clearing s.test first would leave it
  // shown as pressed.
  if (s.test) SVGLayer2_setValue(Doc(), uint32_t(s.test), 0);
  s.test = 0;
}

void ConfigScreen_startSoundTest(FrameLayer* screen, int number) {
  ConfigScreenState& s = ConfigScreen_state();
  // One test runs at a time. Clicking the running test's own button just stops it, while another
  // button stops it and goes on to start the new one.
  if (s.test) {
    int was = s.test;
    ConfigScreen_stopTest(screen);
    if (was == number) return;
  }
  Resource* sound = nullptr;
  uint32_t kind = 0;
  switch (number) {
    case 5080: sound = OpenVoice(IniText(u"VoiceTest")), kind = 2; break;
    case 5081: sound = OpenNumbered(SePath_Find, Setup_getIniInt(u"CONFIG", u"SeTest", 1)), kind = 1; break;
    // A system sound is played and forgotten: it is not recorded in s.test, so its button is never
    // marked and no second click is needed to stop it.
    case 5082: VarneSystem_PlaySystemSE(SYSTEM_SE_OK); return;
    case 5085: sound = OpenNumbered(EnvPath_Find, Setup_getIniInt(u"CONFIG", u"EnvTest", 1)), kind = 7; break;
    case 5087: sound = OpenVoice(IniText(u"BGVTest")), kind = 6; break;
    case 5088:
      if (!StartPreview(screen)) return;
      break;
    default: {
      // Numbers from 6401 up are the voice groups' own tests, so 6403 plays group 2. The channel
      // comes from the character part of the group's name.
      if (number < 6401 || number > 6430) return;
      const char16_t* name = Config_getVoiceGroupName(number - 6401);
      std::u16string key;
      VoiceName_Character(name, &key);
      sound = OpenVoice(name ? name : u"");
      kind = Config_getVoiceChannel(key.c_str());
      break;
    }
  }
  if (number != 5088) {
    // Leaving before s.test is set keeps the button unset when there is nothing to play.
    if (!sound) return;
    SoundMixer_PlayFull(sound, kind, 0, false);
    // The state owns the opened sound from here on, and ConfigScreen_stopTest releases it.
    s.testSound = sound;
  }
  s.test = number;
  SVGLayer2_setValue(Doc(), uint32_t(number), 1);
}

// ---------------------------------------------------------------------------------------------
// Commands

intptr_t ConfigScreen_onCommand(FrameLayer* screen, int number, int code, intptr_t data) {
  FrameLayer* doc = Doc();
  bool slider = false;
  // Sliders are sorted out first because they act on code 9, whereas the options further down act
  // on code 0.
  for (const Slider& sl : kSliders) slider |= sl.number == number;
  for (const Volume& v : kVolumes) slider |= v.number == number;
  slider |= number == 5040 || number == 5805 || (number >= 5521 && number <= 5523) || (number >= 5531 && number <= 5533) ||
            (number >= 6201 && number <= 6230);
  if (slider) {
    if (code != 9) {
      VarneSystem_playUiNotifySE(code, int(data));
      return 0;
    }
    // The value is read from the element, not from the notification's data, which serves only for
    // the interface sound above.
    int value = SVGLayer2_getScrollValue(doc, uint32_t(number));
    for (const Slider& sl : kSliders)
      if (sl.number == number) sl.set(value);
    for (const Volume& v : kVolumes)
      if (v.number == number) Config_setVolume(v.channel, value);
    if (number >= 6201 && number <= 6230) Config_setVoiceGroupVolume(number - 6201, value);
    if (number == 5040 || number == 5805) {
      // 5805 always edits the balloon, while 5040 edits the sample in view. The matching base is
      // updated directly, and the hook runs after the setting is stored.
      bool balloon = number == 5805 || Balloon();
      Config_setByName(balloon ? u"wbwindow" : u"window", value);
      SetOpacity(balloon ? kBalloonBase : kWindowBase, value);
      VarneSystem_callSystemHook(SYSHOOK_FRAME_REFRESH);
    }
    if (number >= 5521 && number <= 5523) {
      // Moving one slider rebuilds the whole colour from all three, so the other two must already
      // hold the current values; ConfigScreen_applyWindowSample sees to that.
      uint32_t color = ConfigScreen_sliderColor(5521);
      Config_setByName(Item(u"textcolor", u"wbtextcolor"), int32_t(color));
      SVGLayer2_setColor(doc, kTextColorSwatch, u"fill", color);
      SVGLayer2_setColor(doc, uint32_t(Balloon() ? kBalloonText : kWindowText), u"color", color);
    }
    // While the window colour is switched off, moving these sliders stores nothing and leaves the
    // swatch and filter unchanged.
    if (number >= 5531 && number <= 5533 && ByName(Item(u"wincolorenable", u"wbwincolorenable"))) {
      uint32_t color = ConfigScreen_sliderColor(5531);
      Config_setByName(Item(u"wincolor", u"wbwincolor"), int32_t(color));
      SVGLayer2_setColor(doc, kWinColorSwatch, u"fill", color);
      ConfigScreen_setFilterColor(screen, ConfigScreen_state().sample, color);
    }
    return 0;
  }
  bool option = FindGroup(number) || number == kWindowSample || number == kBalloonSample ||
                (number >= 5202 && number <= 5261) || (number >= 6001 && number <= 6030) ||
                (number >= 6051 && number <= 6080) || (number >= 6301 && number <= 6330) ||
                number == 5080 || number == 5081 || number == 5082 || number == 5085 || number == 5087 || number == 5088 ||
                (number >= 6401 && number <= 6430);
  if (!option) return 0;
  if (code != 0) {
    VarneSystem_playUiSE(code);
    return 0;
  }
  if (number == kWindowSample || number == kBalloonSample) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    ConfigScreen_applyWindowSample(screen, number);
  } else if (number >= 5202 && number <= 5261) {
    // Even offsets are "on" and odd ones "off": 5207 is offset 5, so group 2 and muted.
    int g = (number - 5202) / 2;
    Config_setVoiceGroupMute(g, (number - 5202) % 2 == 1);
    bool muted = Config_isVoiceGroupMuted(g);
    SVGLayer2_setRadio(doc, uint32_t(5202 + 2 * g), uint32_t(5203 + 2 * g), uint32_t(muted ? 5203 + 2 * g : 5202 + 2 * g));
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  } else if ((number >= 6001 && number <= 6030) || (number >= 6051 && number <= 6080)) {
    // Both check boxes of a row lead to the same group, so 6003 and 6053 each give 2. The click
    // reverses the stored mute instead of reading the box.
    int g = number <= 6030 ? number - 6001 : number - 6051;
    Config_setVoiceGroupMute(g, !Config_isVoiceGroupMuted(g));
    bool on = !Config_isVoiceGroupMuted(g);
    SVGLayer2_setValue(doc, uint32_t(number), on ? 1 : 0);
    Screen_tween(SVGLayer2_getAnimProps(doc, uint32_t(6101 + g)), {{u"alpha", on ? 1.0f : 0.0f}}, 0.5f);
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
  } else if (number >= 6301 && number <= 6330) {
    Config_setSystemVoice(number - 6301);
    SystemSound_PlayByName(u"change");
    SVGLayer2_setRadio(doc, 6301, 6330, uint32_t(6301 + Config_getSystemVoice()));
  } else if (number == 6390 || number == 6391) {
    Config_setSystemVoice(number - 6390);
    SystemSound_PlayByName(u"change");
    ShowGroupAt(6390);
  } else if (number == 5080 || number == 5081 || number == 5082 || number == 5085 || number == 5087 || number == 5088 ||
             (number >= 6401 && number <= 6430)) {
    ConfigScreen_startSoundTest(screen, number);
  } else if (const Group* g = FindGroup(number)) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_CHECK);
    g->set(number - g->first);
    ShowGroup(*g);
    // These two groups also change how the sample looks, which ShowGroup does not touch, so the
    // sample in view is updated here.
    if (g->first == 5500) {
      bool on = number == 5500;
      SetEdge(Balloon() ? kBalloonText : kWindowText, on);
    } else if (g->first == 5534) {
      bool on = number == 5534;
      int base = Balloon() ? kBalloonBase : kWindowBase;
      if (on) ConfigScreen_setFilterColor(screen, ConfigScreen_state().sample, uint32_t(ByName(Item(u"wincolor", u"wbwincolor"))));
      else SVGLayer2_setAttr(doc, uint32_t(base), u"m:filter", u"");
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Timers

void ConfigScreen_onTimer(FrameLayer* screen, int id, uint32_t startTime) {
  ConfigScreenState& s = ConfigScreen_state();
  // Unsigned subtraction keeps the elapsed time right even if the clock wraps past its largest
  // value.
  uint32_t elapsed = Scene_now() - startTime;
  if (id == 0) {
    FrameLayer* window = TextLayer(kWindowText);
    int n = RichText3D_glyphCount(window);
    // No glyphs yet means nothing to time. Returning leaves timer 0 running to try again, and
    // keeps the division below away from zero.
    if (n == 0) return;
    int t = TextState_getCharMs();
    // With 9 glyphs at 50 ms each, 225 ms gives 225 / 450 = 0.5, half the text. A character time
    // of 0 or less shows it whole at once.
    float fraction = t > 0 ? float(elapsed) / float(n * t) : 1.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    RichText3D_setProgress(window, fraction);
    // The balloon follows the window text's glyph count, so both samples finish together.
    RichText3D_setProgress(TextLayer(kBalloonText), fraction);
    if (fraction >= 1.0f) {
      // The wait must be stored before timer 1 starts, as that timer compares against it. Timers 0
      // and 1 then hand over to each other, and the sample repeats.
      s.sampleWait = uint32_t(Config_getAutoWaitMs(n));
      FrameLayer_killTimer(screen, 0);
      FrameLayer_setTimer(screen, 1);
    }
  } else if (id == 1) {
    if (elapsed > s.sampleWait) {
      FrameLayer_killTimer(screen, 1);
      FrameLayer_setTimer(screen, 0);
    }
  } else if (id == 2) {
    if (s.test && !TestPlaying()) ConfigScreen_stopTest(screen);
  }
}
