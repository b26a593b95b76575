// The data behind the galleries: the tables "cg.csv", "movie.csv", "music.csv" and "scene.csv"
// (found through VarneSystem_findExtraFile; a missing one is empty), the seen registry of CG
// and movie names with its file "cgmode.dat", the completion rates, whether a scene is open, the
// start and end of a scene replay, running a scenario label from a screen, and the scene
// captions of "scene.dat". Both files live in the system save folder.
//
// cgmode.dat (little-endian): the installation stamp (u32), the record count N (u32), then N
// records of a length-prefixed name and a u32 seen flag, buckets 0..255 in chain order. It is
// rewritten whole, through a temporary file renamed over the old one, at each name newly seen.
// A count or a record that the bytes left in the file cannot hold ends the load; flags read
// before it stay.
//
// scene.dat: "SCEN", a u32 record count, then records "ENTR", u32 size (from the size field to
// the record's end), the caption and the state block; 4 zero bytes after each record. A record
// is appended only when its caption is not found. The file is changed in a temporary copy that
// replaces it when closed. A record whose size runs past the end of the file ends the search as
// a bad tag does: the new record is written where that one starts. The count written is that of
// the records before the new one, plus one: a damaged count (negative as a 32-bit integer, or
// past the records there are) is mended, so the new record is found by the next search.
//
// Decisions: names fold ASCII letters only; labels are tested whole (no 63-character cut); a
// group index outside 0..CGMode_groupCount() - 1 has no row (0 variations, "" cells); a replay
// whose call the virtual machine refuses fails like a missing label. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct CGModeInfo;

// Loading and unloading (the system unit's start-up and shut-down, in this order).
void SceneMode_load();
void MovieMode_load();
void CGMode_load();
void MusicMode_load();
void CGMode_unload();
void SceneMode_unload();
void MusicMode_unload();
void MovieMode_unload();

// CG groups (a selection of rows by character key, or every row).
int CGMode_groupCount();
int CGMode_variationCount(int group);
const char16_t* CGMode_cell(int group, int variation);
const char16_t* CGMode_groupKey(int column, int group);
void CGMode_selectChara(const char16_t* key);
bool CGMode_groupStats(int group, int* seen, int* total);
int CGMode_groupSeenCount(int group);
bool CGMode_isGroupSeen(int group);
void CGMode_countSeen(int* seen, int* total);
int CGMode_completionRate();

// The seen registry.
void CGMode_register(const char16_t* name);
void CGMode_registerAll();
bool CGMode_isSeen(const char16_t* name);
void CGMode_markSeen(const char16_t* name);
void CGMode_loadSeen(const char16_t* path);
bool CGMode_isAllOpen();
void CGMode_setAllOpen(int flag);
CGModeInfo* CGModeInfo_create();
void CGModeInfo_destroy(CGModeInfo* registry);
void CGModeInfo_add(CGModeInfo* registry, const char16_t* name);
int CGModeInfo_EntryCheck(CGModeInfo* registry, const char16_t* name);  // 1 when it became seen now
bool CGModeInfo_isSeen(const CGModeInfo* registry, const char16_t* name);
int CGModeInfo_count(const CGModeInfo* registry);
void CGModeInfo_Load(CGModeInfo* registry, const char16_t* path);
// 1 when the file was written whole.
int CGModeInfo_Save(const CGModeInfo* registry, const char16_t* path);

// Movies and music.
int MovieMode_count();
const char16_t* MovieMode_getName(int index);
const char16_t* MovieMode_getThumbnail(int index);
const char16_t* MovieMode_getComment();
bool MovieMode_isSeen(int index);
void MovieMode_registerAll();
void MovieMode_countSeen(int* seen, int* total);
int MovieMode_completionRate();
int MusicMode_count();
int MusicMode_row(int index);

// Scenes and replay.
int SceneMode_count();
const char16_t* SceneMode_getLabel(int index);
const char16_t* SceneMode_getColumn3(int index);
bool SceneMode_isLabelRead(const char16_t* label);
bool SceneMode_isAvailable(int index);
int SceneMode_completionRate();
// Starts the replay of a scene; on success it does not return. False when its label is missing.
bool SceneMode_replay(int index);
void SceneMode_beginReplay();
void SceneMode_endReplay();
bool SceneMode_isReplaying();
// Runs a scenario label from a screen; on success it does not return. False when it is missing.
bool Scenario_jumpToLabel(const char16_t* label);
[[noreturn]] void Screens_leaveToScenario();
// Records a scene caption in "scene.dat" (the scenario's "scene" tag).
void SceneData_addEntry(const char16_t* caption);
void SceneData_addEntryAt(const char16_t* path, const char16_t* caption);

// A percentage as the gallery pages show it: seen x 100 / total, at least 1 when any is seen.
int Gallery_rate(int seen, int total);

void Gallery_resetForTests();
