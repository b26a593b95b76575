#include "sound/sound_channel.h"

#include "base/wstr.h"
#include "format/csv.h"
#include "format/xml.h"

namespace {

constexpr const char16_t* kSystemVoiceTable = u".\\data\\system\\systemvoice.csv";
constexpr size_t kCharacterKeyMax = 15;

SoundChannelStandIn& standIn() {
  static SoundChannelStandIn s{};  // set by tests on the main thread
  return s;
}

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void report(const char* function, int number, const char16_t* text = nullptr) {
  const SoundChannelStandIn& s = standIn();
  if (s.called) s.called(s.user, function, number, text);
}

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_StopAll() { report("SoundChannel_StopAll", 0); }

// STAND-IN(sound channels): nothing plays (the sound stand-in may answer).
bool SoundChannel_IsPlaying(int channel) {
  const SoundChannelStandIn& s = standIn();
  return s.isPlaying ? s.isPlaying(s.user, channel) : false;
}

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_PlayVoice(const char16_t* name) {
  if (name && *name) report("SoundChannel_PlayVoice", 0, name);
}
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_StopVoice(int milliseconds) { report("SoundChannel_StopVoice", milliseconds); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_StopSe(int milliseconds) { report("SoundChannel_StopSe", milliseconds); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_StopBgm(int milliseconds) { report("SoundChannel_StopBgm", milliseconds); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_StopMusic(int milliseconds) { report("SoundChannel_StopMusic", milliseconds); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_SetLoop(int channel, int loop) { report(loop ? "SoundChannel_SetLoop(1)" : "SoundChannel_SetLoop(0)", channel); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundTag_Dispatch(const XmlNode* node) { report("SoundTag_Dispatch", 0, XmlNode_name(node)); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundTag_Se(const XmlNode* node) { report("SoundTag_Se", 0, XmlNode_getAttr(node, u"src")); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundMixer_FadeOutKind(int kind, int milliseconds) { report("SoundMixer_FadeOutKind", kind * 100000 + milliseconds); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SystemSound_PlaySystemBgm(const char16_t* name) { report("SystemSound_PlaySystemBgm", 0, name); }

// STAND-IN(sound channels): no voice starts (false); the sound stand-in sees the call.
bool SoundChannel_PlayVoiceVolume(const char16_t* name, float volume) {
  report("SoundChannel_PlayVoiceVolume", static_cast<int>(volume * 100 + 0.5f), name);
  return false;
}

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_FadeStop(int channel, int milliseconds) { report("SoundChannel_FadeStop", channel * 100000 + milliseconds); }
// STAND-IN(sound channels): no BGM (-1).
int SoundChannel_GetBgm() { return -1; }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_SetBgm(int number) { report("SoundChannel_SetBgm", number); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_RestartBgm(int fadeInMs) { report("SoundChannel_RestartBgm", fadeInMs); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_SetBgmLoop(int loop) { report("SoundChannel_SetBgmLoop", loop); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_SetSe(int number) { report("SoundChannel_SetSe", number); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_RestartSe() { report("SoundChannel_RestartSe", 0); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_SetSeLoop(int loop) { report("SoundChannel_SetSeLoop", loop); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void VarneSystem_PlaySystemSE(int index) { report("VarneSystem_PlaySystemSE", index); }

// STAND-IN(sound channels): silent (0); the sound stand-in sees the call.
int SystemSound_PlayByName(const char16_t* name) {
  report("SystemSound_PlayByName", 0, name);
  return 0;
}

// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SystemSound_Suppress(bool on) { report("SystemSound_Suppress", on ? 1 : 0); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SystemSound_ResetSuppress() { report("SystemSound_ResetSuppress", 0); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_WriteState(StreamIO*) { report("SoundChannel_WriteState", 0); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SoundChannel_ReadState(StreamIO*) { report("SoundChannel_ReadState", 0); }
// STAND-IN(sound channels): nothing plays, stops or is kept; the sound stand-in sees the call.
void SystemSound_StopBgm() { report("SystemSound_StopBgm", 0); }
// STAND-IN(sound channels): nothing plays (0).
uint32_t getbgmtime() { return 0; }

int SystemVoice_ColumnCount() {
  CsvTable* table = CSV_Load(kSystemVoiceTable);
  int count = 1;
  if (table && !table->rows.empty()) {
    const std::vector<std::u16string>& header = table->rows[0];
    for (size_t column = 1; column < header.size(); ++column)
      if (!WStr_IsBlank(header[column].c_str())) ++count;
  }
  CSV_Free(table);
  return count;
}

bool VoiceName_Character(const char16_t* name, std::u16string* key) {
  key->clear();
  if (!name || name[0] != u'v' || name[1] != u'_') return false;
  for (const char16_t* p = name + 2; asciiLetter(*p) && key->size() < kCharacterKeyMax; ++p) *key += *p;
  return !key->empty();
}

void SoundChannel_setStandInForTests(const SoundChannelStandIn* s) { standIn() = s ? *s : SoundChannelStandIn{}; }
