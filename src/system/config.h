// The user configuration: the player's settings, read from the registry once at start-up
// (defaults from the engine ini) and written back in one write of the registry store; the
// items by name of the configuration screen; the sound settings of the kinds and of the voice
// groups; the save-data code. Main thread only.
//
// Registry: every value is a string under HKEY_CURRENT_USER\Software\BRAND\TITLE; the user
// strings in its subkey "String", the sound settings in "Sound" (sound/sound_settings.h).
// Booleans are written "TRUE" or "FALSE" and read true only for "TRUE" in any letter case;
// numbers are signed decimal text read as the C run-time's conversion does (no digits: 0);
// colours are written "#RRGGBB" (alpha is not stored) and read by the document colour parser
// (SvgServices::Color_parse) in any form it accepts. A missing or empty value gives the default.
//
// Until the font list keeps a selection, the item "fontface" reads 0 and sets nothing, and the
// value "FontFace" is written empty.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RegWrite;

// Skip settings: read text only, all text, auto (fast-forward from the first read text).
enum : int { SKIP_READ_ONLY = 0, SKIP_ALL = 1, SKIP_AUTO = 2 };

void Config_init();  // the sound-settings table with its defaults and the voice groups
void Config_load();
bool saveConfig();   // one write of the registry store; false (logged) when it was not written

// Settings: getters and setters. The setters clamp where noted.
int Config_getMessageSpeed();
int Config_setMessageSpeed(int speed);  // 1..9; returns the previous speed
int Config_getAutoSpeed();
void Config_setAutoSpeed(int speed);  // 0..100
int Config_getMessageOpacity();
void Config_setMessageOpacity(int opacity);  // 0..100
int Config_getNovelOpacity();
void Config_setNovelOpacity(int opacity);  // 0..100
uint32_t Config_getTextColor();
void Config_setTextColor(uint32_t argb);
uint32_t Config_getWindowColor();
void Config_setWindowColor(uint32_t argb);
bool Config_getWindowColorEnabled();
void Config_setWindowColorEnabled(bool on);
bool Config_getOpenFace();
void Config_setOpenFace(bool on);
int Config_getWbOpacity();
void Config_setWbOpacity(int opacity);  // not clamped
uint32_t Config_getWbTextColor();
void Config_setWbTextColor(uint32_t argb);
uint32_t Config_getWbColor();
void Config_setWbColor(uint32_t argb);
bool Config_getWbColorEnabled();
void Config_setWbColorEnabled(bool on);
bool Config_getWbOpenFace();
void Config_setWbOpenFace(bool on);
bool Config_getShowAnimation();
void Config_setShowAnimation(bool on);
bool Config_getReadColor();
void Config_setReadColor(bool on);
bool Config_getFadeBGM();
void Config_setFadeBGM(bool on);
int Config_getSystemVoice();
// At or above the system-voice table's column count: count - 2; negative: 0.
void Config_setSystemVoice(int voice);
int Config_getSkipMode();
void Config_setSkipMode(int mode);
bool Config_isSkipReadOnly();              // the skip setting is not "all"
void Config_setSkipReadOnly(bool on);      // read text only, else all text
bool Config_getSkipSpeedHigh();
void Config_setSkipSpeedHigh(bool on);
bool Config_isAutoSave();  // kept by the shell (System_getAutoSave)
void Config_setAutoSave(bool on);
bool Config_isAutoMSG();
void Config_setAutoMSG(bool on);
bool Config_getInputComment();
void Config_setInputComment(bool on);
bool Config_getCharaEffectSkip();
void Config_setCharaEffectSkip(bool on);
bool Config_getCGEffectSkip();
void Config_setCGEffectSkip(bool on);
bool Config_getVoiceCut();
void Config_setVoiceCut(bool on);

// Items of the configuration screen, by name in any letter case (the settings' item names, the
// script flags "bgmtitle", "placetitle", "ejaculate1", "ejaculate2", the volumes and mutes of the
// kinds, "cv%02d" and "cvmute%02d" of the voice groups); any other name reads 0 and sets nothing.
int32_t Config_getByName(const char16_t* item);
void Config_setByName(const char16_t* item, int32_t value);
// The names of the items the configuration keeps (the script's flags left out), in the order
// they are compared: the settings, the volumes and mutes of the kinds, then of each voice group.
std::vector<std::u16string> Config_itemNames();

int Config_getTextDelay();          // per-character delay of the message speed, milliseconds
int Config_getAutoWaitMs(int characters);
bool Config_isEffectShown(int kind);  // 1 character effects, 2 CG effects

// Sound settings by kind key (sound/sound_settings.h); a key without setting reads 80, not muted.
int Config_getVolume(uint32_t key);
void Config_setVolume(uint32_t key, int volume);
bool Config_isMuted(uint32_t key);
void Config_setMute(uint32_t key, bool muted);
void Config_loadSound();
bool Config_saveSound();
void Config_loadDefaultVolumes();     // [SOUNDDEFAULTVOLUME] of the kinds, 100 when absent
void Config_loadVoiceGroupVolumes();  // [SOUNDDEFAULTVOLUME] "CHARA%02d", 80 when absent
void Config_freeSoundChannels();

// Voice groups: from [CONFIG] "CHARA01" on. A list is one or more names (an ASCII letter or "_",
// then letters, digits and "_", at most 31 characters) separated by "|" or blanks, a "|" after the
// last one allowed, then optionally "," and an optional display name of the same form. Anything
// else ("a||b", "|a", a longer name, another character) is a syntax error.
int Config_addVoiceGroup(const char16_t* list);    // -1 for a blank list, else parse
int Config_parseVoiceGroup(const char16_t* list);  // the new group's index, or -1 (nothing added)
// The grammar alone: names and display name of a valid list; false for a syntax error or no name.
bool Config_splitVoiceGroup(const char16_t* list, std::vector<std::u16string>* names,
                            std::u16string* display);
int Config_findVoiceGroup(const char16_t* name);  // first group holding it (any case), or -1
// The kind key of the name's group, else of the group holding "others", else -1 x 0x10000 + 9.
uint32_t Config_getVoiceChannel(const char16_t* name);
int Config_getVoiceGroupCount();
const char16_t* Config_getVoiceGroupName(int index);  // "" outside the list
int Config_getVoiceGroupVolume(int index);
void Config_setVoiceGroupVolume(int index, int volume);
bool Config_isVoiceGroupMuted(int index);
void Config_setVoiceGroupMute(int index, bool muted);
bool Config_isVoiceMutedFor(const char16_t* name);

// Registry values under the settings key, and their parsing (null or empty text: the default).
bool Config_regBool(const char16_t* name, bool def);
int Config_regInt(const char16_t* name, int def);
void Config_regColor(const char16_t* name, uint32_t* argb);  // unchanged when missing or no colour
bool Config_parseBool(const char16_t* text, bool def);
int Config_parseInt(const char16_t* text, int def);
bool Config_parseColor(const char16_t* text, uint32_t* argb);
std::u16string Config_formatColor(uint32_t argb);  // "#RRGGBB"
// A colour value under the settings key appended to the batch saveConfig writes.
void Config_regWriteColor(std::vector<RegWrite>* batch, const char16_t* name, uint32_t argb);
// The engine ini's colour (at most 63 characters), over the parsed default text.
uint32_t Config_readColor(const char16_t* section, const char16_t* key, const char16_t* def);

// The save-data code: kept by the shell (System_getSaveDataCode), stored transformed as decimal
// text. A missing value makes a new code of eight random 4-bit draws (the first the lowest) and
// stores it at once.
void Config_loadSaveDataCode();
// The stored form: a fixed bijection of 32-bit values and its exact inverse.
uint32_t Config_encodeSaveDataCode(uint32_t code);
uint32_t Config_decodeSaveDataCode(uint32_t stored);
