// The user configuration's settings. Sections: state; registry values; the save-data code;
// getters and setters; loading and saving; items by name.
#include "system/config.h"

#include <atomic>
#include <cstdlib>

#include "base/hooks.h"
#include "base/registry.h"
#include "format/decimal.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "resource/font_list.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "mixer/sound_mixer.h"
#include "mixer/system_sound.h"
#include "shell/screens_services.h"
#include "sound/sound_settings.h"
#include "system/setup.h"
#include "system/svg_services.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {

// ---- state ----

struct Settings {
  // These initial values hold until Config_load replaces them, and Config_resetForTests brings
  // them back by assigning a fresh Settings. Full screen, auto-save and the save-data code have no
  // member here because the shell keeps them.
  int messageSpeed = 5;
  int autoSpeed = 50;
  int messageOpacity = 80;
  int novelOpacity = 80;
  // Colours are 0xAARRGGBB in memory, so 0xFFFFFFFF is opaque white and 0xFF000000 opaque black.
  uint32_t textColor = 0xFFFFFFFF;
  uint32_t windowColor = 0xFFFFFFFF;
  bool windowColorEnabled = false;
  bool openFace = true;
  int wbOpacity = 80;
  uint32_t wbTextColor = 0xFF000000;
  uint32_t wbColor = 0xFFFFFFFF;
  bool wbColorEnabled = false;
  bool wbOpenFace = true;
  bool showAnimation = true;
  bool readColor = false;
  // The mixer thread reads this member too, so Config_getFadeBGM and Config_setFadeBGM go through
  // std::atomic_ref. A plain assignment from elsewhere would be a data race.
  bool fadeBGM = false;
  // A column of the system-voice table. Config_load replaces this 0 with the table's column count
  // less 2 when the registry holds no value.
  int systemVoice = 0;
  int skipMode = SKIP_READ_ONLY;
  bool skipSpeedHigh = false;
  bool autoMSG = true;
  bool inputComment = true;
  bool charaEffectSkip = false;
  bool cgEffectSkip = false;
  bool voiceCut = true;
};

// The object is built on the first call, so it can be used from other static initialisers without
// depending on their order.
Settings& settings() {
  static Settings s;  // main thread only
  return s;
}

// The length to which Config_load cuts a user string before handing it to its slot, one unit short
// of the slot size.
constexpr int kUserStringUnits = SYSTEM_SLOT_UNITS - 1;
constexpr int kColorUnits = 64;  // 63 characters of an ini colour

// Expects low <= high; both bounds are themselves allowed results.
int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The font list's selection: its index and the current face's name.
int fontSelection() { return FontList_getSelection(); }
void selectFont(int slot) { FontList_select(slot); }
// Gives an empty string in place of null because saveConfig turns the result into a
// std::u16string, which must not be built from a null pointer.
const char16_t* currentFontFace() {
  const char16_t* face = FontList_getCurrentFont();
  return face ? face : u"";
}

// ---- registry values ----

// The value under the settings key (or one of its subkeys); false when it is missing.
bool readValue(const std::u16string& key, const char16_t* name, std::u16string* text) {
  // The returned buffer belongs to this function: it is copied into *text and then released with
  // free. When the value is missing, *text keeps what it held.
  char16_t* value = Registry_ReadUserString(key.c_str(), name);
  if (!value) return false;
  *text = value;
  free(value);
  return true;
}

std::u16string settingsKey() { return Setup_getRegistryKey(); }
std::u16string stringKey() { return settingsKey() + u"\\String"; }

// A registry value's text, or null when it is missing.
class RegText {
public:
  // The value is read once, here. A missing value and an empty one stay distinct: get() returns
  // null for the first and a pointer to an empty string for the second.
  explicit RegText(const char16_t* name) { present_ = readValue(settingsKey(), name, &text_); }
  // The pointer refers to text_, so it is valid only while this object lives. A temporary RegText
  // inside a call expression lasts until that call has returned, which is what Config_regBool and
  // its siblings rely on.
  const char16_t* get() const { return present_ ? text_.c_str() : nullptr; }

private:
  bool present_ = false;
  std::u16string text_;
};

std::u16string decimal(int value) { return Fmt_String(u"%d", value); }
// Config_parseBool recognises only "TRUE", so this spelling has to stay in step with it for a
// saved true to load as true.
const char16_t* boolText(bool on) { return on ? u"TRUE" : u"FALSE"; }

// Decimal text modulo 2^32, so the signed and the unsigned form of a value read the same.
uint32_t parseU32(const char16_t* text) {
  // Takes leading blanks, one optional sign and then digits, and stops at the first other
  // character; text without digits gives 0. For example "-1" and "4294967295" both give
  // 0xFFFFFFFF.
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  uint32_t value = 0;
  // Unsigned arithmetic wraps modulo 2^32 by definition, so a number that is too long does not
  // cause undefined behaviour.
  for (; *p >= u'0' && *p <= u'9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - u'0');
  // Negation is done as an unsigned subtraction for the same reason: "-2" becomes 0u - 2, which is
  // 0xFFFFFFFE.
  return negative ? 0u - value : value;
}

// ---- the save-data code ----
//
// The stored form hides nothing; it only keeps the code from being the plain random value in
// the registry. Each step is a bijection of 32-bit values: xor, multiplication by an odd
// constant (undone by its inverse modulo 2^32), rotation.

constexpr uint32_t kCodeMask = 0x5A3C96E1u;
// Must stay odd: an even factor has no inverse modulo 2^32, and the multiplication could then not
// be undone.
constexpr uint32_t kCodeFactor = 0x9E3779B1u;  // odd
constexpr uint32_t kCodeSalt = 0x27D4EB2Fu;
// Must lie in 1..31, since rotl and rotr also shift by 32 minus this number and a shift of a
// 32-bit value by 32 is undefined.
constexpr int kCodeRotation = 11;

constexpr uint32_t inverseOf(uint32_t odd) {
  // The start works because the square of an odd number is 1 modulo 8, as with 3 * 3 = 9. The
  // correct bits then go 3, 6, 12, 24, 48, so the fourth step already covers 32 bits and the fifth
  // changes nothing.
  uint32_t inverse = odd;  // correct to 3 bits; each Newton step doubles that
  for (int i = 0; i < 5; ++i) inverse *= 2u - odd * inverse;
  return inverse;
}
constexpr uint32_t kCodeInverse = inverseOf(kCodeFactor);
// Stops the build if a new factor has no proper inverse, before any code could be stored that
// cannot be read back.
static_assert(kCodeFactor * kCodeInverse == 1u);

constexpr uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }
constexpr uint32_t rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }

// Written unsigned, so the text has no sign; parseU32 would read the signed form of the same bits
// just as well.
std::u16string storedCode(uint32_t code) {
  return Fmt_String(u"%u", static_cast<unsigned>(Config_encodeSaveDataCode(code)));
}

}  // namespace

// The default stands in only for null or empty text. Other text is a definite answer: "true" gives
// true, while "1" or "yes" gives false even when def is true.
bool Config_parseBool(const char16_t* text, bool def) {
  if (!text || !*text) return def;
  return U16_IEquals(text, u"TRUE");
}

// As with the booleans, def covers only absent text. Text that is present but has no digits goes
// through the conversion and does not fall back to def.
int Config_parseInt(const char16_t* text, int def) { return text && *text ? Text_ToInt(text) : def; }

// Null or empty text returns before the parser is called and leaves *argb alone, so callers can
// preload it with a default.
bool Config_parseColor(const char16_t* text, uint32_t* argb) {
  if (!text || !*text) return false;
  return Hook_call(SvgServices_get(), &SvgServices::Color_parse, text, argb);
}

// The top byte is dropped: 0x80FF8000 becomes "#FF8000". A translucent colour therefore loses its
// alpha when it is saved and loaded again.
std::u16string Config_formatColor(uint32_t argb) {
  return Fmt_String(u"#%02X%02X%02X", static_cast<unsigned>(argb >> 16 & 0xFF), static_cast<unsigned>(argb >> 8 & 0xFF),
                    static_cast<unsigned>(argb & 0xFF));
}

// Only queues the value; the registry is untouched until saveConfig hands the whole batch to
// RegStore_SetValues.
void Config_regWriteColor(std::vector<RegWrite>* batch, const char16_t* name, uint32_t argb) {
  batch->push_back({settingsKey(), name, RegStore_StringValue(Config_formatColor(argb))});
}

bool Config_regBool(const char16_t* name, bool def) { return Config_parseBool(RegText(name).get(), def); }
int Config_regInt(const char16_t* name, int def) { return Config_parseInt(RegText(name).get(), def); }
// The parse result is ignored on purpose of layering: Config_load first puts the ini colour in
// *argb, and this call replaces it only if the registry has a usable one.
void Config_regColor(const char16_t* name, uint32_t* argb) { Config_parseColor(RegText(name).get(), argb); }

uint32_t Config_readColor(const char16_t* section, const char16_t* key, const char16_t* def) {
  char16_t text[kColorUnits];
  Setup_getIniString(section, key, def, text, kColorUnits);
  // Three layers, the later ones winning: opaque black, then the default text, then the ini text.
  // With def "white" and an ini text that is no colour the result stays white; black remains only
  // if neither text parses.
  uint32_t argb = 0xFF000000u;
  Config_parseColor(def, &argb);
  Config_parseColor(text, &argb);
  return argb;
}

// Worked example: code 0x5A3C96E1 equals the mask, so the xor gives 0, the product and the
// rotation stay 0, and the last xor leaves 0x27D4EB2F, stored as "668265263".
uint32_t Config_encodeSaveDataCode(uint32_t code) {
  return rotl((code ^ kCodeMask) * kCodeFactor, kCodeRotation) ^ kCodeSalt;
}

// Undoes the steps of Config_encodeSaveDataCode in reverse order: salt, rotation, factor, mask.
// Changing one of these constants would make codes already in users' registries decode to
// different values.
uint32_t Config_decodeSaveDataCode(uint32_t stored) {
  return (rotr(stored ^ kCodeSalt, kCodeRotation) * kCodeInverse) ^ kCodeMask;
}

void Config_loadSaveDataCode() {
  RegText stored(u"SaveDataCode");
  uint32_t code = 0;
  // An empty value counts as missing and leads to a new code; "0" is a present value and is
  // decoded like other numbers.
  if (stored.get() && *stored.get()) {
    code = Config_decodeSaveDataCode(parseU32(stored.get()));
  } else {
    // Each draw fills one hexadecimal digit from the bottom up, so the draws 1, 2, 3, 4, 5, 6, 7,
    // 8 give 0x87654321.
    for (int i = 0; i < 8; ++i) code |= static_cast<uint32_t>(Random_Next() & 0xF) << (4 * i);
    // Written now and not left to saveConfig, so that the next start finds the same code even if
    // the configuration is never saved. If the write fails, the new code still serves for this
    // run.
    if (!Registry_WriteUserString(settingsKey().c_str(), u"SaveDataCode", storedCode(code).c_str()))
      DebugLog(u"! Config: the new save-data code could not be stored\n");
  }
  // The shell holds the code from here on; saveConfig asks it for the code and encodes it again.
  System_setSaveDataCode(code);
}

// ---- getters and setters ----

int Config_getMessageSpeed() { return settings().messageSpeed; }
// The old speed is returned as it was before clamping the new one: with 5 in force, passing 12
// stores 9 and returns 5.
int Config_setMessageSpeed(int speed) {
  int previous = settings().messageSpeed;
  settings().messageSpeed = clamp(speed, 1, 9);
  return previous;
}
int Config_getAutoSpeed() { return settings().autoSpeed; }
void Config_setAutoSpeed(int speed) { settings().autoSpeed = clamp(speed, 0, 100); }
int Config_getMessageOpacity() { return settings().messageOpacity; }
void Config_setMessageOpacity(int opacity) { settings().messageOpacity = clamp(opacity, 0, 100); }
int Config_getNovelOpacity() { return settings().novelOpacity; }
void Config_setNovelOpacity(int opacity) { settings().novelOpacity = clamp(opacity, 0, 100); }
uint32_t Config_getTextColor() { return settings().textColor; }
void Config_setTextColor(uint32_t argb) { settings().textColor = argb; }
uint32_t Config_getWindowColor() { return settings().windowColor; }
void Config_setWindowColor(uint32_t argb) { settings().windowColor = argb; }
bool Config_getWindowColorEnabled() { return settings().windowColorEnabled; }
void Config_setWindowColorEnabled(bool on) { settings().windowColorEnabled = on; }
bool Config_getOpenFace() { return settings().openFace; }
void Config_setOpenFace(bool on) { settings().openFace = on; }
int Config_getWbOpacity() { return settings().wbOpacity; }
void Config_setWbOpacity(int opacity) { settings().wbOpacity = opacity; }
uint32_t Config_getWbTextColor() { return settings().wbTextColor; }
void Config_setWbTextColor(uint32_t argb) { settings().wbTextColor = argb; }
uint32_t Config_getWbColor() { return settings().wbColor; }
void Config_setWbColor(uint32_t argb) { settings().wbColor = argb; }
bool Config_getWbColorEnabled() { return settings().wbColorEnabled; }
void Config_setWbColorEnabled(bool on) { settings().wbColorEnabled = on; }
bool Config_getWbOpenFace() { return settings().wbOpenFace; }
void Config_setWbOpenFace(bool on) { settings().wbOpenFace = on; }
bool Config_getShowAnimation() { return settings().showAnimation; }
void Config_setShowAnimation(bool on) { settings().showAnimation = on; }
bool Config_getReadColor() { return settings().readColor; }
void Config_setReadColor(bool on) { settings().readColor = on; }
// Read by the mixer thread through the kind volumes (a change has its next pass run at once).
bool Config_getFadeBGM() { return std::atomic_ref<bool>(settings().fadeBGM).load(); }
void Config_setFadeBGM(bool on) {
  // The store comes before the notification, so the mixer pass started by the change already sees
  // the new value.
  std::atomic_ref<bool>(settings().fadeBGM).store(on);
  SoundMixer_kindVolumesChanged();
}
int Config_getSystemVoice() { return settings().systemVoice; }

void Config_setSystemVoice(int voice) {
  int columns = SystemVoice_ColumnCount();
  // Only values from the column count up are redirected. With 5 columns, 4 is accepted as it is,
  // while 5 or more becomes 3.
  if (voice >= columns) voice = columns - 2;
  // Has to follow the upper check, which itself gives a negative number when the table has fewer
  // than two columns.
  if (voice < 0) voice = 0;
  settings().systemVoice = voice;
  DebugLog(u"systemvoice : %d\r\n", voice);
}

int Config_getSkipMode() { return settings().skipMode; }
// The number is stored unchecked; saveConfig writes anything but SKIP_ALL and SKIP_AUTO as
// "readonly".
void Config_setSkipMode(int mode) { settings().skipMode = mode; }
// SKIP_AUTO also answers true here. Passing that true back to Config_setSkipReadOnly would turn
// SKIP_AUTO into SKIP_READ_ONLY, so the pair does not preserve all three modes.
bool Config_isSkipReadOnly() { return settings().skipMode != SKIP_ALL; }
void Config_setSkipReadOnly(bool on) { settings().skipMode = on ? SKIP_READ_ONLY : SKIP_ALL; }
bool Config_getSkipSpeedHigh() { return settings().skipSpeedHigh; }
void Config_setSkipSpeedHigh(bool on) { settings().skipSpeedHigh = on; }
bool Config_isAutoSave() { return System_getAutoSave() != 0; }
void Config_setAutoSave(bool on) { System_setAutoSave(on ? 1 : 0); }
bool Config_isAutoMSG() { return settings().autoMSG; }
void Config_setAutoMSG(bool on) { settings().autoMSG = on; }
bool Config_getInputComment() { return settings().inputComment; }
void Config_setInputComment(bool on) { settings().inputComment = on; }
bool Config_getCharaEffectSkip() { return settings().charaEffectSkip; }
void Config_setCharaEffectSkip(bool on) { settings().charaEffectSkip = on; }
bool Config_getCGEffectSkip() { return settings().cgEffectSkip; }
void Config_setCGEffectSkip(bool on) { settings().cgEffectSkip = on; }
bool Config_getVoiceCut() { return settings().voiceCut; }
void Config_setVoiceCut(bool on) { settings().voiceCut = on; }

int Config_getTextDelay() {
  static const int delays[] = {110, 95, 80, 65, 50, 37, 24, 5, 0};
  // Speed 1 is the slowest at 110 and speed 9 shows text without delay; the default 5 picks index
  // 4, which is 50. The clamp keeps the index inside the nine entries.
  return delays[clamp(settings().messageSpeed, 1, 9) - 1];
}

int Config_getAutoWaitMs(int characters) {
  // A fixed 1000 ms, 15 ms per character, and from 3000 ms at auto speed 0 down to nothing at 100.
  // For 20 characters at speed 50 that is 300 + 1500 + 1000 = 2800 ms.
  return 15 * characters + 10 * ((100 - settings().autoSpeed) * 300 / 100) + 1000;
}

// The settings say "skip" and this function says "shown", hence the negations. A kind other than 1
// or 2 counts as not shown.
bool Config_isEffectShown(int kind) {
  if (kind == 1) return !settings().charaEffectSkip;
  if (kind == 2) return !settings().cgEffectSkip;
  return false;
}

// ---- loading and saving ----

void Config_load() {
  Settings& s = settings();
  DebugLog(u"Config: load\r\n");
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i) {
    std::u16string text;
    // An empty stored string is treated like a missing one, so a player who clears a user string
    // gets the name from VarneSystem_getUserName at the next load.
    if (!readValue(stringKey(), Fmt_String(u"String%02d", i).c_str(), &text) || text.empty())
      text = VarneSystem_getUserName(i);
    System_setSlotName(i, VarneSystem_cutText(text.c_str(), kUserStringUnits).c_str());
  }
  // Goes through the setter so that an out-of-range number in the registry is clamped; members
  // assigned directly through s below take the value as read.
  Config_setMessageSpeed(Config_regInt(u"MessageSpeed", 5));
  // The ini value is only the default of the registry lookup, so a saved player setting wins over
  // it, and 80 applies when neither exists.
  Config_setMessageOpacity(Config_regInt(u"MessageOpacity", Setup_getIniInt(u"SYSTEM", u"MessageOpacity", 80)));
  Config_setNovelOpacity(Config_regInt(u"novel", Setup_getIniInt(u"SYSTEM", u"novel", 80)));
  s.textColor = Config_readColor(u"SYSTEM", u"TextColor", u"white");
  // Runs after the ini colour is in place and overwrites it only with a valid registry colour; the
  // other colours are loaded by the same pair of calls.
  Config_regColor(u"TextColor", &s.textColor);
  s.windowColor = Config_readColor(u"SYSTEM", u"WindowColor", u"white");
  Config_regColor(u"WindowColor", &s.windowColor);
  // Must be loaded before openFace, whose default below may depend on it.
  s.windowColorEnabled = Config_regBool(u"EnableWindowColor", false);
  char16_t flag[16];
  Setup_getIniString(u"SYSTEM", u"OpenFace", u"TRUE", flag, 16);
  // A registry value decides first. Without one, an ini flag of "TRUE" gives true, and any other
  // ini text makes the setting follow windowColorEnabled.
  s.openFace = Config_regBool(u"OpenFace", U16_IEquals(flag, u"TRUE") ? true : s.windowColorEnabled);
  s.wbOpacity = Config_regInt(u"WbOpacity", Setup_getIniInt(u"SYSTEM", u"WbOpacity", 80));
  s.wbTextColor = Config_readColor(u"SYSTEM", u"WbTextColor", u"black");
  Config_regColor(u"WbTextColor", &s.wbTextColor);
  s.wbColor = Config_readColor(u"SYSTEM", u"WbColor", u"white");
  Config_regColor(u"WbColor", &s.wbColor);
  s.wbColorEnabled = Config_regBool(u"WbEnableColor", false);
  Setup_getIniString(u"SYSTEM", u"WbOpenFace", u"TRUE", flag, 16);
  // The same rule as for openFace, with wbColorEnabled as the fallback, which is why that member
  // is read first.
  s.wbOpenFace = Config_regBool(u"WbOpenFace", U16_IEquals(flag, u"TRUE") ? true : s.wbColorEnabled);
  s.showAnimation = Config_regBool(u"EnableShowAnimation", true);
  s.readColor = Config_regBool(u"EnableReadColor", false);
  // Uses the setter for its atomic store and its notice to the mixer, which a direct assignment to
  // s.fadeBGM would lack.
  Config_setFadeBGM(Config_regBool(u"FadeBGM", false));
  Config_setSystemVoice(Config_regInt(u"SystemVoice", SystemVoice_ColumnCount() - 2));
  // A media-center launch forces full screen even if the registry says FALSE. Since saveConfig
  // stores the actual screen state, a save during such a run can record TRUE.
  System_SetFullScreen(Config_regBool(u"FullScreen", false) || App_isMediaCenterLaunch() ? 1 : 0);
  // Kept as a named object because mode below is a view into its text; a temporary would leave the
  // view dangling.
  RegText skip(u"SkipMode");
  std::u16string_view mode = skip.get() && *skip.get() ? skip.get() : u"readonly";
  // Text that is neither "all" nor "auto" falls back to read-only skipping. The three words must
  // match those saveConfig writes.
  s.skipMode = U16_IEquals(mode, u"all") ? SKIP_ALL : U16_IEquals(mode, u"auto") ? SKIP_AUTO : SKIP_READ_ONLY;
  s.skipSpeedHigh = Config_regBool(u"SkipSpeedHigh", false);
  Config_setAutoSave(Config_regBool(u"AutoSave", true));
  s.autoMSG = Config_regBool(u"IsAutoMSG", true);
  s.inputComment = Config_regBool(u"InputComment", true);
  s.charaEffectSkip = Config_regBool(u"CharaEffectSkip", false);
  s.cgEffectSkip = Config_regBool(u"CGEffectSkip", false);
  s.voiceCut = Config_regBool(u"VoiceCut", true);
  Config_setAutoSpeed(Config_regInt(u"AutoSpeed", 50));
  Config_loadSaveDataCode();
  Config_loadSound();
  Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_load);
}

bool saveConfig() {
  const Settings& s = settings();
  DebugLog(u"i saveConfig\n");
  std::u16string key = settingsKey(), strings = stringKey();
  std::vector<RegWrite> batch;
  // Adds a string value to the batch without writing it, so the settings go out together in the
  // single call at the end.
  auto put = [&](const std::u16string& in, const char16_t* name, const std::u16string& text) {
    batch.push_back({in, name, RegStore_StringValue(text)});
  };
  for (int i = 0; i < SYSTEM_SLOT_COUNT; ++i)
    put(strings, Fmt_String(u"String%02d", i).c_str(), System_getSlotName(i));
  put(key, u"MessageSpeed", decimal(s.messageSpeed));
  put(key, u"MessageOpacity", decimal(s.messageOpacity));
  put(key, u"novel", decimal(s.novelOpacity));
  Config_regWriteColor(&batch, u"TextColor", s.textColor);
  Config_regWriteColor(&batch, u"WindowColor", s.windowColor);
  put(key, u"EnableWindowColor", boolText(s.windowColorEnabled));
  put(key, u"EnableShowAnimation", boolText(s.showAnimation));
  put(key, u"OpenFace", boolText(s.openFace));
  put(key, u"EnableReadColor", boolText(s.readColor));
  put(key, u"WbOpacity", decimal(s.wbOpacity));
  Config_regWriteColor(&batch, u"WbTextColor", s.wbTextColor);
  Config_regWriteColor(&batch, u"WbColor", s.wbColor);
  put(key, u"WbEnableColor", boolText(s.wbColorEnabled));
  put(key, u"WbOpenFace", boolText(s.wbOpenFace));
  put(key, u"FontFace", currentFontFace());
  // Asked from the shell at save time, since the window may have changed mode after Config_load.
  put(key, u"FullScreen", boolText(System_isFullScreen()));
  put(key, u"SkipMode", s.skipMode == SKIP_ALL ? u"all" : s.skipMode == SKIP_AUTO ? u"auto" : u"readonly");
  put(key, u"SkipSpeedHigh", boolText(s.skipSpeedHigh));
  put(key, u"FadeBGM", boolText(s.fadeBGM));
  put(key, u"AutoSave", boolText(Config_isAutoSave()));
  put(key, u"IsAutoMSG", boolText(s.autoMSG));
  put(key, u"InputComment", boolText(s.inputComment));
  put(key, u"CharaEffectSkip", boolText(s.charaEffectSkip));
  put(key, u"CGEffectSkip", boolText(s.cgEffectSkip));
  put(key, u"VoiceCut", boolText(s.voiceCut));
  put(key, u"SystemVoice", decimal(s.systemVoice));
  // The encoding has no random part, so an unchanged code produces the same text as before.
  put(key, u"SaveDataCode", storedCode(System_getSaveDataCode()));
  put(key, u"AutoSpeed", decimal(s.autoSpeed));
  // The sound and key settings append to the same batch, so both calls have to stay ahead of
  // RegStore_SetValues or their values would be left out.
  Config_collectSoundWrites(key.c_str(), &batch);
  Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_save, &batch);
  if (RegStore_SetValues(batch)) return true;
  DebugLog(u"! saveConfig: the registry was not written\n");
  return false;
}

// ---- items by name ----

namespace {

struct Item {
  // Names are compared without regard to case. The accessors are plain function pointers, so the
  // lambdas in the table must not capture anything.
  const char16_t* name;
  int32_t (*get)();
  void (*set)(int32_t value);
  // Such an item can be read and set by name, but Config_itemNames leaves it out.
  bool scriptFlag = false;  // a variable of the script, not a setting
};

// Keeps the bits and changes only the type, so opaque white, 0xFFFFFFFF, is read by name as -1;
// argbValue turns -1 back into the same colour.
int32_t argbItem(uint32_t argb) { return static_cast<int32_t>(argb); }
uint32_t argbValue(int32_t value) { return static_cast<uint32_t>(value); }

// In the order the names are compared.
const Item kItems[] = {
    {u"cheffect", [] { return int32_t(!Config_getCharaEffectSkip()); }, [](int32_t v) { Config_setCharaEffectSkip(v == 0); }},
    {u"cgeffect", [] { return int32_t(!Config_getCGEffectSkip()); }, [](int32_t v) { Config_setCGEffectSkip(v == 0); }},
    {u"mweffect", [] { return int32_t(Config_getShowAnimation()); }, [](int32_t v) { Config_setShowAnimation(v != 0); }},
    {u"readcolor", [] { return int32_t(Config_getReadColor()); }, [](int32_t v) { Config_setReadColor(v != 0); }},
    {u"voicecut", [] { return int32_t(Config_getVoiceCut()); }, [](int32_t v) { Config_setVoiceCut(v != 0); }},
    {u"fadebgm", [] { return int32_t(Config_getFadeBGM()); }, [](int32_t v) { Config_setFadeBGM(v != 0); }},
    {u"skspeed", [] { return int32_t(Config_getSkipSpeedHigh()); }, [](int32_t v) { Config_setSkipSpeedHigh(v != 0); }},
    {u"savecomment", [] { return int32_t(Config_getInputComment()); }, [](int32_t v) { Config_setInputComment(v != 0); }},
    {u"autosave", [] { return int32_t(Config_isAutoSave()); }, [](int32_t v) { Config_setAutoSave(v != 0); }},
    {u"autovoice", [] { return int32_t(Config_isAutoMSG()); }, [](int32_t v) { Config_setAutoMSG(v != 0); }},
    {u"skip", [] { return int32_t(Config_getSkipMode()); }, [](int32_t v) { Config_setSkipMode(v); }},
    {u"systemvoice", [] { return int32_t(Config_getSystemVoice()); }, [](int32_t v) { Config_setSystemVoice(v); }},
    {u"autospeed", [] { return int32_t(Config_getAutoSpeed()); }, [](int32_t v) { Config_setAutoSpeed(v); }},
    {u"textspeed", [] { return int32_t(Config_getMessageSpeed()); }, [](int32_t v) { Config_setMessageSpeed(v); }},
    {u"fontface", [] { return int32_t(fontSelection()); }, [](int32_t v) { selectFont(v); }},
    {u"bgmtitle", [] { return int32_t(VarneSystem_getVar(u"s_bgmname") == 0); },
     [](int32_t v) { VarneSystem_setVar(u"s_bgmname", v == 0 ? 1 : 0); }, true},
    {u"placetitle", [] { return int32_t(VarneSystem_getVar(u"s_bgname") == 0); },
     [](int32_t v) { VarneSystem_setVar(u"s_bgname", v == 0 ? 1 : 0); }, true},
    {u"ejaculate1", [] { return VarneSystem_getVar(u"s_ejaculate1"); }, [](int32_t v) { VarneSystem_setVar(u"s_ejaculate1", v); }, true},
    {u"ejaculate2", [] { return VarneSystem_getVar(u"s_ejaculate2"); }, [](int32_t v) { VarneSystem_setVar(u"s_ejaculate2", v); }, true},
    {u"window", [] { return int32_t(Config_getMessageOpacity()); }, [](int32_t v) { Config_setMessageOpacity(v); }},
    {u"openface", [] { return int32_t(Config_getOpenFace()); }, [](int32_t v) { Config_setOpenFace(v != 0); }},
    {u"textcolor", [] { return argbItem(Config_getTextColor()); }, [](int32_t v) { Config_setTextColor(argbValue(v)); }},
    {u"wincolor", [] { return argbItem(Config_getWindowColor()); }, [](int32_t v) { Config_setWindowColor(argbValue(v)); }},
    {u"wincolorenable", [] { return int32_t(Config_getWindowColorEnabled()); },
     [](int32_t v) { Config_setWindowColorEnabled(v != 0); }},
    {u"wbwindow", [] { return int32_t(Config_getWbOpacity()); }, [](int32_t v) { Config_setWbOpacity(v); }},
    {u"wbopenface", [] { return int32_t(Config_getWbOpenFace()); }, [](int32_t v) { Config_setWbOpenFace(v != 0); }},
    {u"wbtextcolor", [] { return argbItem(Config_getWbTextColor()); }, [](int32_t v) { Config_setWbTextColor(argbValue(v)); }},
    {u"wbwincolor", [] { return argbItem(Config_getWbColor()); }, [](int32_t v) { Config_setWbColor(argbValue(v)); }},
    {u"wbwincolorenable", [] { return int32_t(Config_getWbColorEnabled()); },
     [](int32_t v) { Config_setWbColorEnabled(v != 0); }},
    {u"novel", [] { return int32_t(Config_getNovelOpacity()); }, [](int32_t v) { Config_setNovelOpacity(v); }},
};

struct KindItem {
  const char16_t* name;
  // The number given to SoundKind_Key, which is unrelated to the position in kKinds: "master"
  // comes first but is kind 8.
  int kind;
};
// The order here is the order in which Config_itemNames lists the kinds.
const KindItem kKinds[] = {{u"master", 8}, {u"bgm", 0}, {u"se", 1},    {u"voice", 2},
                           {u"systemse", 3}, {u"movie", 5}, {u"bgv", 6}, {u"env", 7}};

const Item* findItem(const char16_t* name) {
  // A linear search in which the first match wins. The pointer refers to the static table, so it
  // stays valid and needs no release.
  for (const Item& item : kItems)
    if (U16_IEquals(name, item.name)) return &item;
  return nullptr;
}

// The kind key of "master", "bgm", ... (mute false) or of "mastermute", ... (mute true).
bool findKind(const char16_t* name, uint32_t* key, bool* mute) {
  for (const KindItem& k : kKinds) {
    // Builds the second accepted name, such as "bgmmute" from "bgm". Both are compared whole, so
    // the order of the table cannot make a short name hide a longer one.
    std::u16string muteName = std::u16string(k.name) + u"mute";
    if (U16_IEquals(name, k.name) || U16_IEquals(name, muteName)) {
      *key = SoundKind_Key(0, k.kind);
      *mute = U16_IEquals(name, muteName);
      return true;
    }
  }
  // Leaves *key and *mute as the caller set them.
  return false;
}

// The group of "cv%02d" (mute false) or "cvmute%02d" (mute true), numbered from 1.
int findGroupItem(const char16_t* name, bool* mute) {
  for (int i = 0; i < Config_getVoiceGroupCount(); ++i) {
    // The name is one higher than the index: "cv01" is group 0. The comparison is with the padded
    // form, so "cv1" matches nothing, and the hundredth group is "cv100".
    if (U16_IEquals(name, Fmt_String(u"cv%02d", i + 1))) {
      *mute = false;
      return i;
    }
    if (U16_IEquals(name, Fmt_String(u"cvmute%02d", i + 1))) {
      *mute = true;
      return i;
    }
  }
  return -1;
}

}  // namespace

int32_t Config_getByName(const char16_t* name) {
  if (!name) return 0;
  // Looks in the settings table, then the kinds, then the voice groups. Config_setByName uses the
  // same order, so a name reads and writes the same item.
  if (const Item* item = findItem(name)) return item->get();
  uint32_t key = 0;
  bool mute = false;
  // The conditional mixes bool and int, so a mute reads as 1 or 0 and a volume as its number.
  if (findKind(name, &key, &mute)) return mute ? Config_isMuted(key) : Config_getVolume(key);
  int group = findGroupItem(name, &mute);
  if (group >= 0) return mute ? Config_isVoiceGroupMuted(group) : Config_getVoiceGroupVolume(group);
  return 0;
}

void Config_setByName(const char16_t* name, int32_t value) {
  if (!name) return;
  if (const Item* item = findItem(name)) {
    item->set(value);
    return;
  }
  uint32_t key = 0;
  bool mute = false;
  if (findKind(name, &key, &mute)) {
    // For mutes, any nonzero value mutes; for volumes the number is passed on as given.
    if (mute) Config_setMute(key, value != 0);
    else Config_setVolume(key, value);
    return;
  }
  int group = findGroupItem(name, &mute);
  if (group < 0) return;
  if (mute) Config_setVoiceGroupMute(group, value != 0);
  else Config_setVoiceGroupVolume(group, value);
}

std::vector<std::u16string> Config_itemNames() {
  std::vector<std::u16string> names;
  for (const Item& item : kItems)
    if (!item.scriptFlag) names.push_back(item.name);
  // Lists the volumes of all kinds before the first mute: "master", "bgm" and so on to "env", then
  // "mastermute", "bgmmute" and onward.
  for (const char16_t* suffix : {u"", u"mute"})
    for (const KindItem& k : kKinds) names.push_back(std::u16string(k.name) + suffix);
  // Counts from 1 to agree with findGroupItem. Two groups give "cv01", "cv02", "cvmute01",
  // "cvmute02", so the list grows with the groups present at the time of the call.
  for (const char16_t* form : {u"cv%02d", u"cvmute%02d"})
    for (int i = 1; i <= Config_getVoiceGroupCount(); ++i) names.push_back(Fmt_String(form, i));
  return names;
}

void Config_resetForTests() {
  // Restores the member defaults only; the auto-save flag, the full-screen state and the save-data
  // code held by the shell are not part of this object.
  settings() = Settings{};
  Config_resetSoundForTests();
}
