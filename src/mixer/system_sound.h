// System sounds: the interface sounds by index from the engine ini's [SYSTEMSE] section, the
// system voices by name from the system-voice table (one voice per selectable character), the
// system BGM by name from [SYSTEMBGM], and the suppression counter that screens raise while
// they open. Main thread.
//
// The system-voice table ".\data\system\systemvoice.csv" is read on every use: row 0 is the
// header (column 0 the key column, then one non-blank cell per character, "*" for a random
// character), each later row a system-sound name (any letter case, first match) and the voice
// file of each character. The column in use is the user's system voice + 1.
#pragma once
#include <string>

// The [SYSTEMSE] sounds by index.
enum SystemSoundIndex : int {
  SYSTEM_SE_OK = 0,
  SYSTEM_SE_CANCEL = 1,
  SYSTEM_SE_FOCUS = 2,
  SYSTEM_SE_MOUSEOVER = 3,
  SYSTEM_SE_SETFOCUS = 4,
  SYSTEM_SE_ERROR = 5,
  SYSTEM_SE_CHECK = 6,
  SYSTEM_SE_PAGE = 7,
  SYSTEM_SE_START = 8,
  SYSTEM_SE_LOGO = 9,
  SYSTEM_SE_TITLE = 10,
  SYSTEM_SE_MENUOK = 11,
};
constexpr int kSystemSoundCount = 12;

// Plays the [SYSTEMSE] sound of index 0..11 as kind 3; other values play nothing (names come
// through SystemSound_PlayByName). Nothing while suppressed.
void VarneSystem_PlaySystemSE(int index);
// The system voice of that name: on the voice channel ("skip" as kind 2 beside it, also while
// skipping); when its file is missing, the [SYSTEMSE] "OK" sound (the "test" voice: [CONFIG]
// "VoiceTest"; "logo", "title", "end2", "save2", "qsave" and "title2": nothing). 1.
int SystemSound_PlayByName(const char16_t* name);
// Nesting counter: true adds one, false removes one (not below 0); above 0 system sounds are
// silent.
void SystemSound_Suppress(bool on);
bool SystemSound_IsSuppressed();
void SystemSound_ResetSuppress();  // 0 (a game was loaded)
// [SYSTEMBGM] numbers: PlaySystemBgm plays the name's number on channel 0 unless that music is
// already on; StopBgm fades channel 0 out over 300 ms and forgets the system BGM.
int SystemSound_BgmNumber(const char16_t* name);  // 0 when absent
void SystemSound_PlaySystemBgm(const char16_t* name);
void SystemSound_StopBgm();
int SystemSound_SystemBgm();  // the number last started by name; 0 after a stop

// The voice file of a system-sound name for the user's character ("*": a random one of the
// character columns; a table with no character column plays nothing). False when there is none.
bool SystemVoice_Lookup(const char16_t* name, std::u16string* file);
// 1 for the key column plus one per non-blank header cell from column 1 on; 1 when the table
// is missing or empty.
int SystemVoice_ColumnCount();
int SystemVoice_RandomColumn();  // rand() modulo (column count - 2); -1 without a character column

void SystemSound_resetForTests();
