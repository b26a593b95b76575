/*
 * Plays interface sounds, system voices and system music, taking file names and numbers from ini
 * sections and a voice table. A voice request first looks up the file name in the table, then
 * finds the file, and falls back to an ini sound only when that file is missing. Both interface
 * sounds and voices check a shared suppression counter; the music does not. The table is loaded
 * and freed within each call, so nothing from it is kept between calls.
 */
#include "mixer/system_sound.h"

#include "base/hooks.h"
#include "base/wstr.h"
#include "format/csv.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_path.h"
#include "platform/random.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"

namespace {

constexpr const char16_t* kSystemVoiceTable = u".\\data\\system\\systemvoice.csv";
// Indexed by SystemSoundIndex, so the order must match that enum; an entry left out would leave a
// null key at the end.
constexpr const char16_t* kKeys[kSystemSoundCount] = {u"OK",       u"CANCEL", u"FOCUS", u"MOUSEOVER",
                                                      u"SETFOCUS", u"ERROR",  u"CHECK", u"PAGE",
                                                      u"START",    u"LOGO",   u"TITLE", u"MENUOK"};
constexpr uint32_t kVoiceKind = 2, kSystemKind = 3;
constexpr int kPathUnits = 260;

struct SystemSoundState {
  int suppressed = 0;
  // The number started by name; 0 means none.
  int systemBgm = 0;
};

SystemSoundState& state() {
  static SystemSoundState s;  // main thread only
  return s;
}

std::u16string iniString(const char16_t* section, const char16_t* key) {
  char16_t text[kPathUnits] = {};
  Hook_call(Mixer_hooks(), &MixerHooks::Setup_getIniString, section, key, u"", text, kPathUnits);
  // Forces a terminator whatever the hook wrote, so the result has at most 259 units; it is empty
  // when the hook writes nothing.
  text[kPathUnits - 1] = 0;
  return text;
}

// Opens the file and plays it once through the mixer, which keeps it until it ends.
void playOnce(const std::u16string& path, uint32_t kind) {
  if (path.empty()) return;
  Resource* r = SoundStream_open(path.c_str());
  if (!r) return;
  SoundMixer_PlayFull(r, kind, 0, false);
  Resource_release(r);
}

bool isAnyOf(const char16_t* name, std::initializer_list<const char16_t*> words) {
  for (const char16_t* w : words)
    if (U16_IEquals(name, w)) return true;
  return false;
}

}  // namespace

void VarneSystem_PlaySystemSE(int index) {
  // The range test must come before kKeys is indexed.
  if (SystemSound_IsSuppressed() || index < 0 || index >= kSystemSoundCount) return;
  playOnce(iniString(u"SYSTEMSE", kKeys[index]), kSystemKind);
}

int SystemSound_PlayByName(const char16_t* name) {
  if (SystemSound_IsSuppressed() || !name) return 1;
  std::u16string file;
  // A name without a table entry ends here in silence; the fallback sounds below are only for an
  // entry whose file is missing.
  if (!SystemVoice_Lookup(name, &file)) return 1;
  std::u16string path;
  if (VoicePath_Find(file.c_str(), &path)) {
    if (U16_IEquals(name, u"skip"))
      playOnce(path, kVoiceKind);  // beside the voice channel, also while skipping
    else
      SoundChannel_PlayVoice(file.c_str());
    return 1;
  }
  if (isAnyOf(name, {u"logo", u"title", u"end2", u"save2", u"qsave", u"title2"})) return 1;
  playOnce(U16_IEquals(name, u"test") ? iniString(u"CONFIG", u"VoiceTest") : iniString(u"SYSTEMSE", u"OK"), kSystemKind);
  return 1;
}

void SystemSound_Suppress(bool on) {
  // Raises and drops must pair up: after two raises and one drop the sounds are still silent. A
  // surplus drop is ignored, so it cannot cancel a later raise.
  int& n = state().suppressed;
  if (on)
    ++n;
  else if (n > 0)
    --n;
}

bool SystemSound_IsSuppressed() { return state().suppressed > 0; }
void SystemSound_ResetSuppress() { state().suppressed = 0; }

int SystemSound_BgmNumber(const char16_t* name) {
  return name ? Hook_callOr(Mixer_hooks(), 0, &MixerHooks::Setup_getIniInt, u"SYSTEMBGM", name, 0) : 0;
}

void SystemSound_PlaySystemBgm(const char16_t* name) {
  const int n = SystemSound_BgmNumber(name);
  if (n < 1) return;
  SystemSoundState& s = state();
  const int current = s.systemBgm ? s.systemBgm : SoundChannel_GetBgm();
  if (current == n && SoundChannel_IsBgmOn()) return;
  SoundChannel_PlayBgm(n);
  s.systemBgm = n;
}

void SystemSound_StopBgm() {
  // Fades channel 0 whatever started its music, not only music started by name.
  SoundChannel_StopBgm(300);
  state().systemBgm = 0;
}

int SystemSound_SystemBgm() { return state().systemBgm; }

bool SystemVoice_Lookup(const char16_t* name, std::u16string* file) {
  file->clear();
  CsvTable* table = CSV_Load(kSystemVoiceTable);
  if (!table) return false;
  if (!table->rows.empty() && name) {
    // The added 1 steps over the key column: setting 0 reads column 1.
    size_t column = size_t(Hook_call(Mixer_hooks(), &MixerHooks::Config_getSystemVoice)) + 1;
    const std::vector<std::u16string>& header = table->rows[0];
    if (column < header.size() && !WStr_IsBlank(header[column].c_str())) {
      bool valid = true;
      if (header[column] == u"*") {
        // Loads the table a second time while this one is still held, so both loads must be freed
        // on their own.
        const int random = SystemVoice_RandomColumn();
        valid = random >= 0;
        // For -1 the sum wraps to column 0, the key column, but valid is then false and the row
        // loop never runs.
        column = size_t(random) + 1;
      }
      for (size_t r = 1; valid && r < table->rows.size(); ++r) {
        const std::vector<std::u16string>& row = table->rows[r];
        if (row.empty() || !U16_IEquals(row[0], name)) continue;
        // A row too short for the column leaves the file empty, and the search still ends at this
        // first match.
        if (column < row.size()) *file = row[column];
        break;
      }
    }
  }
  CSV_Free(table);
  // A cell of blanks becomes empty, so it counts as no voice.
  if (WStr_IsBlank(file->c_str())) file->clear();
  return !file->empty();
}

int SystemVoice_ColumnCount() {
  CsvTable* table = CSV_Load(kSystemVoiceTable);
  // Starts at 1 for the key column, whose own header cell is not looked at.
  int count = 1;
  if (table && !table->rows.empty()) {
    const std::vector<std::u16string>& header = table->rows[0];
    for (size_t column = 1; column < header.size(); ++column)
      if (!WStr_IsBlank(header[column].c_str())) ++count;
  }
  CSV_Free(table);
  return count;
}

int SystemVoice_RandomColumn() {
  // Leaves out the key column and the "*" column: a header of key, A, B, "*" counts 4 and gives 0
  // or 1, which the lookup turns into column 1 or 2. Blank cells are not counted, so the character
  // columns must stand together from column 1, before "*".
  const int characters = SystemVoice_ColumnCount() - 2;
  // The test also keeps the modulo from dividing by zero.
  return characters >= 1 ? Random_Next() % characters : -1;
}

void SystemSound_resetForTests() { state() = SystemSoundState{}; }
