// The galleries' data. Sections: state and tables; the seen registry and its file; groups,
// movies, music and rates; scenes and replay; scene captions.
#include "screens/gallery_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adv/flow/message_flow.h"
#include "base/debug_opt.h"
#include "format/csv.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/vm.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/process.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/varne_system.h"

// One registered name and its flag. The name keeps the spelling it was first added with, although
// lookups ignore ASCII case; seen goes from 0 to 1 and the code here has no way back to 0.
struct CGModeEntry {
  std::u16string name;
  int32_t seen = 0;
};

// A hash table with chained buckets. A name's bucket is the sum of its ASCII-folded characters
// modulo 256, and CGModeInfo_add and Find must compute it alike or entries can't be found again.
struct CGModeInfo {
  std::vector<CGModeEntry> buckets[256];
};

namespace {

// The state shared by the CG, movie, music and scene functions. It owns the tables and the
// registry through plain pointers, so a pointer must be freed before it is replaced. A
// selectedCount of 0 means no selection, and groups are then the rows of the CG table themselves.
struct GalleryState {
  CsvTable* cg = nullptr;
  CsvTable* movie = nullptr;
  CsvTable* music = nullptr;
  CsvTable* scene = nullptr;
  CGModeInfo* registry = nullptr;
  std::vector<int> selected;  // room for every row once a selection was made
  int selectedCount = 0;
  std::u16string seenPath;
  int musicCount = 0;
  bool allOpen = false;
  bool replaying = false;
};

GalleryState& gs() {
  static GalleryState s;  // main thread
  return s;
}

// Folds A to Z only: 'Q' (81) becomes 'q' (113), while an accented capital stays as it is and so
// differs from its small form.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Equality without regard to ASCII case. The final test needs both strings to have ended, so
// "ev01" doesn't match "ev01a". b must not be null.
bool SameName(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return i == a.size() && !b[i];
}

// Null and empty text count as blank, as does text of spaces, tabs and newlines alone.
bool Blank(const char16_t* s) {
  for (; s && *s; ++s)
    if (*s != u' ' && *s != u'\t' && *s != u'\n') return false;
  return true;
}

// A file that is not found or doesn't load gives a new table instead, so the callers treat a
// missing CSV like any other table.
CsvTable* LoadTable(const char16_t* name) {
  std::u16string path;
  CsvTable* table = VarneSystem_findExtraFile(name, &path) ? CSV_Load(path.c_str()) : nullptr;
  return table ? table : CSV_NewTable();
}

// The argument order is column, then row. A cell the table lacks reads as empty text, so callers
// may dereference the result without a null test.
const char16_t* Cell(const CsvTable* table, int column, int row) {
  const char16_t* text = CsvTable_RefString(table, column, row);
  return text ? text : u"";
}

int Rows(const CsvTable* table) { return CsvTable_GetCount(table); }

// The row of "cg.csv" a group reads; -1 for a group without one.
int GroupRow(int group) {
  if (group < 0 || group >= CGMode_groupCount()) return -1;
  // With a selection, a group number is an index into the selected rows: when rows 4 and 9 are
  // selected, group 1 reads row 9. Without one, the group number is the row.
  return gs().selectedCount > 0 ? gs().selected[size_t(group)] : group;
}

// The cells of a row, from column 1 up to the last one the table holds.
int RowWidth(const CsvTable* table, int row) {
  // The result is an exclusive bound for loops that start at column 1: a row holding columns 0 to
  // 3 gives 4. It is 0 when column 1 is missing.
  int width = 0;
  for (int column = 1; column < 4096 && CsvTable_RefString(table, column, row); ++column) width = column + 1;
  return width;
}

// The sum ignores character order, so "ab" and "ba" (97 + 98 = 195) share a bucket and SameName
// tells them apart. The pointer returned goes into a vector, and a later add to that bucket may
// invalidate it.
CGModeEntry* Find(CGModeInfo* registry, const char16_t* name) {
  if (!registry || !name) return nullptr;
  unsigned sum = 0;
  for (const char16_t* p = name; *p; ++p) sum += FoldAscii(*p);
  for (CGModeEntry& e : registry->buckets[sum % 256])
    if (SameName(e.name, name)) return &e;
  return nullptr;
}

// Reads four bytes, lowest first: 1, 2, 0, 0 gives 513. A short read returns 0 and clears *ok,
// which is never set back to true here, so a caller can make several reads and test once.
uint32_t ReadU32(StreamIO* stream, bool* ok) {
  uint8_t b[4];
  if (StreamIO_Read(stream, b, 4) != 4) {
    *ok = false;
    return 0;
  }
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Writes the byte order ReadU32 expects, whatever the machine's own order is.
bool WriteU32(StreamIO* stream, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return StreamIO_Write(stream, b, 4) == 4;
}

// Climbs one level only: the parent of the current context if it has one, else the current
// context, which may be null.
ScenarioProcessor* RootContext() {
  ScenarioProcessor* current = VarneSystem_currentContext();
  return current && current->parent ? current->parent : current;
}

// Pushes a call of the label on the current context and leaves for the scenario. False (and
// nothing changed) when the label is missing or the call is refused.
bool RunLabel(const char16_t* label, int replayIndex) {
  // A replayIndex of 0 or more is a scene replay, which sets the replay state and logs a missing
  // label under that index. Scenario_jumpToLabel passes -1 and leaves the replay state alone.
  ScenarioProcessor* context = VarneSystem_currentContext();
  ScriptLabel* found = context && label ? ScenarioProcessor_GetLabel(context, label) : nullptr;
  if (!found || found->codeOffset < 0) {
    if (replayIndex >= 0) DebugLog(u"! scene (%d) %s\n", replayIndex, label ? label : u"");
    return false;
  }
  // The replay state is set before the call is pushed, so the refusal branch below has to take it
  // back. After a successful push it stays set until SceneMode_endReplay.
  if (replayIndex >= 0) SceneMode_beginReplay();
  if (!VM_PushCall(&context->registers, found->codeOffset)) {
    DebugLog(u"! scene: no room to call %s\n", label);
    if (replayIndex >= 0) SceneMode_endReplay();
    return false;
  }
  SystemSound_StopBgm();
  Screens_leaveToScenario();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void SceneMode_load() {
  CSV_Free(gs().scene);
  gs().scene = LoadTable(u"scene.csv");
  DebugLog(u"SceneMode: load %d\r\n", Rows(gs().scene));
}

// Must run before CGMode_load, which registers the movie names from this table; otherwise the seen
// file finds no movie entries to mark.
void MovieMode_load() {
  CSV_Free(gs().movie);
  gs().movie = LoadTable(u"movie.csv");
}

void CGMode_load() {
  GalleryState& s = gs();
  // "extra-debug" "true" opens every CG, movie and scene (a registration replaces the last).
  DebugOpt_register(u"extra-debug", [](void*, const char16_t* value) {
    CGMode_setAllOpen(value && SameName(u"true", value) ? 1 : 0);
  }, nullptr);
  CSV_Free(s.cg);
  s.cg = LoadTable(u"cg.csv");
  DebugLog(u"CGMode: load %d\r\n", Rows(s.cg));
  // The order from here matters. The new registry must exist before names are registered, and they
  // must be registered before the seen file is read, because loading marks known names only and
  // drops the others.
  CGModeInfo_destroy(s.registry);
  s.registry = CGModeInfo_create();
  MovieMode_registerAll();
  CGMode_registerAll();
  std::u16string path = Setup_systemFilePath(u"cgmode.dat");
  CGMode_loadSeen(path.c_str());
  DebugLog(u"load %s\r\n", path.c_str());
}

void MusicMode_load() {
  GalleryState& s = gs();
  CSV_Free(s.music);
  s.music = LoadTable(u"music.csv");
  s.musicCount = 0;
  // The entries lie across row 0, one per column, and the count ends at the first missing or zero
  // cell or at 100. A row of 3, 5, 0, 7 gives 2.
  while (s.musicCount < 100 && CsvTable_RefString(s.music, s.musicCount, 0) &&
         CsvTable_GetNumber(s.music, s.musicCount, 0) != 0)
    ++s.musicCount;
  DebugLog(u"MusicMode: load %d\r\n", s.musicCount);
}

// The selection goes with the table because its row numbers mean nothing for another one. The seen
// path and the all-open flag stay.
void CGMode_unload() {
  GalleryState& s = gs();
  CGModeInfo_destroy(s.registry);
  s.registry = nullptr;
  CSV_Free(s.cg);
  s.cg = nullptr;
  s.selected.clear();
  s.selectedCount = 0;
}

// The pointer is cleared because SceneMode_load frees whatever it holds; a stale one would be
// freed twice. The other unload functions do the same.
void SceneMode_unload() {
  CSV_Free(gs().scene);
  gs().scene = nullptr;
}

void MusicMode_unload() {
  CSV_Free(gs().music);
  gs().music = nullptr;
  gs().musicCount = 0;
}

void MovieMode_unload() {
  CSV_Free(gs().movie);
  gs().movie = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The seen registry

CGModeInfo* CGModeInfo_create() { return new CGModeInfo; }
void CGModeInfo_destroy(CGModeInfo* registry) { delete registry; }

// A name already present, in any ASCII case, is left alone with its flag, so one that appears in
// several cells or in both the CG and movie tables has a single entry.
void CGModeInfo_add(CGModeInfo* registry, const char16_t* name) {
  if (!registry || !name || Find(registry, name)) return;
  unsigned sum = 0;
  for (const char16_t* p = name; *p; ++p) sum += FoldAscii(*p);
  registry->buckets[sum % 256].push_back({name, 0});
}

// Returns 1 only when the flag changes from 0 to 1. Unknown and already seen names give 0, which
// lets CGMode_markSeen save just once for each new name.
int CGModeInfo_EntryCheck(CGModeInfo* registry, const char16_t* name) {
  CGModeEntry* e = Find(registry, name);
  if (!e || e->seen) return 0;
  DebugLog(u"CGModeInfo_EntryCheck : %s\n", name);
  e->seen = 1;
  return 1;
}

bool CGModeInfo_isSeen(const CGModeInfo* registry, const char16_t* name) {
  const CGModeEntry* e = Find(const_cast<CGModeInfo*>(registry), name);
  return e && e->seen;
}

int CGModeInfo_count(const CGModeInfo* registry) {
  int n = 0;
  if (registry)
    for (const auto& bucket : registry->buckets) n += int(bucket.size());
  return n;
}

int CGModeInfo_Save(const CGModeInfo* registry, const char16_t* path) {
  if (!registry || !path) return 0;
  StreamIO* stream = StreamIO_Open(path, u"FILE_O");  // a temporary file renamed over the old one
  if (!stream) return 0;
  // The file holds the save data code, the entry count, then a name and a 32-bit flag for each
  // entry. CGModeInfo_Load reads them in this order, so both must change together.
  bool ok = WriteU32(stream, System_getSaveDataCode()) && WriteU32(stream, uint32_t(CGModeInfo_count(registry)));
  for (const auto& bucket : registry->buckets)
    for (const CGModeEntry& e : bucket) {
      // This leaves only the current bucket's loop. The later buckets stop here too, at their
      // first entry, so nothing more is written after a failure.
      if (!ok) break;
      ok = WStr_Write(e.name.c_str(), stream) >= 0 && WriteU32(stream, uint32_t(e.seen));
    }
  if (!ok) {
    // The old file stays: the temporary copy is not renamed over it when a write failed.
    StreamIO_Seek(stream, 0, 0);
  }
  return StreamIO_Close(stream) == 0 && ok ? 1 : 0;
}

// Merges the file into the registry. A nonzero flag marks an entry seen, while a zero flag doesn't
// clear one, and names no longer registered are skipped.
void CGModeInfo_Load(CGModeInfo* registry, const char16_t* path) {
  StreamIO* stream = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!stream) return;
  bool ok = true;
  uint32_t stamp = ReadU32(stream, &ok);
  if (!ok || !System_isOwnSaveStamp(stamp)) {
    StreamIO_Close(stream);
    return;
  }
  uint32_t count = ReadU32(stream, &ok);
  // A record takes at least 8 bytes (an empty name's count and the flag).
  int64_t left = SaveFile_bytesLeft(stream);
  // Rejects a count the rest of the file can't hold: 10 records need at least 80 bytes. The
  // product is taken in 64 bits, since a large count times 8 would wrap in 32. A negative size
  // skips the test.
  if (ok && left >= 0 && uint64_t(count) * 8 > uint64_t(left)) ok = false;
  for (uint32_t i = 0; ok && i < count; ++i) {
    char16_t* name = WStr_Read(stream);
    uint32_t flag = ReadU32(stream, &ok);
    // A broken record ends the load, but the entries marked before it stay seen. The name is freed
    // on this path as well as at the end of the loop.
    if (!name || !ok) {
      std::free(name);
      break;
    }
    DebugLog(u"[%d/%d] %s : %d\n", int(i), int(count), name, int(flag));
    if (CGModeEntry* e = Find(registry, name); e && flag) {
      e->seen = 1;
      DebugLog(u"[%d/%d] %s : %d\n", int(i), int(count), e->name.c_str(), 1);
    }
    std::free(name);
  }
  StreamIO_Close(stream);
}

void CGMode_register(const char16_t* name) { CGModeInfo_add(gs().registry, name); }

// Column 0 holds the key that CGMode_selectChara matches, not a picture, so registration starts at
// column 1. A row with an empty key is skipped, and so are empty cells between pictures.
void CGMode_registerAll() {
  const CsvTable* cg = gs().cg;
  for (int row = 0; row < Rows(cg); ++row) {
    if (!*Cell(cg, 0, row)) continue;
    int width = RowWidth(cg, row);
    for (int column = 1; column < width; ++column)
      if (*Cell(cg, column, row)) CGMode_register(Cell(cg, column, row));
  }
}

// The registry test comes first: without a registry nothing is seen, even with the all-open flag.
// With the flag, names that were never registered count as seen too.
bool CGMode_isSeen(const char16_t* name) {
  if (!gs().registry) return false;
  if (gs().allOpen) return true;
  return CGModeInfo_isSeen(gs().registry, name);
}

void CGMode_markSeen(const char16_t* name) {
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (current && current->parent) return;  // an additional story's pictures are not recorded
  if (!gs().registry) return;
  // The whole file is written again as soon as a name is first seen, so the record doesn't depend
  // on a later save.
  if (CGModeInfo_EntryCheck(gs().registry, name)) CGModeInfo_Save(gs().registry, gs().seenPath.c_str());
}

void CGMode_loadSeen(const char16_t* path) {
  // The path is kept, cut to 260 characters, because CGMode_markSeen saves to it later. It is
  // stored even when no file exists there yet.
  gs().seenPath = std::u16string(path ? path : u"").substr(0, 260);
  CGModeInfo_Load(gs().registry, gs().seenPath.c_str());
}

bool CGMode_isAllOpen() { return gs().allOpen; }
void CGMode_setAllOpen(int flag) { gs().allOpen = flag != 0; }

// ---------------------------------------------------------------------------------------------
// Groups, movies, music and rates

int Gallery_rate(int seen, int total) {
  // Rounds down, except that any progress shows as at least 1: 1 of 300 gives 0 and is raised to
  // 1, while 299 of 300 stays at 99. The product is taken in 64 bits so that it can't overflow.
  int percent = total > 0 ? int(int64_t(seen) * 100 / total) : 0;
  if (percent == 0) return seen > 0 ? 1 : 0;
  return percent;
}

int CGMode_groupCount() { return gs().selectedCount > 0 ? gs().selectedCount : Rows(gs().cg); }

// Counts up to the first empty cell, whereas RowWidth goes on past empty cells the table holds.
// Variation n is in column n + 1, after the key.
int CGMode_variationCount(int group) {
  int row = GroupRow(group);
  if (row < 0) return 0;
  int n = 0;
  while (*Cell(gs().cg, n + 1, row)) ++n;
  return n;
}

const char16_t* CGMode_cell(int group, int variation) {
  int row = GroupRow(group);
  return row < 0 || variation < 0 ? u"" : Cell(gs().cg, variation + 1, row);
}

// Unlike CGMode_cell, this takes the table column itself, so column 0 is the row's key.
const char16_t* CGMode_groupKey(int column, int group) {
  int row = GroupRow(group);
  return row < 0 || column < 0 ? u"" : Cell(gs().cg, column, row);
}

// Replaces the selection with the rows whose key matches, in table order. A null key or one
// without a match leaves selectedCount at 0, which makes all rows the groups again.
void CGMode_selectChara(const char16_t* key) {
  GalleryState& s = gs();
  if (s.selected.empty()) s.selected.assign(size_t(Rows(s.cg)) + 1, 0);
  s.selectedCount = 0;
  for (int row = 0; row < Rows(s.cg) && size_t(s.selectedCount) < s.selected.size(); ++row)
    if (key && SameName(Cell(s.cg, 0, row), key)) s.selected[size_t(s.selectedCount++)] = row;
}

// Either output may be null. A group out of range has no variations, so it gives 0, 0 and false.
bool CGMode_groupStats(int group, int* seen, int* total) {
  int n = CGMode_variationCount(group), count = 0;
  for (int v = 0; v < n; ++v)
    if (*CGMode_cell(group, v) && CGMode_isSeen(CGMode_cell(group, v))) ++count;
  if (seen) *seen = count;
  if (total) *total = n;
  return count > 0;
}

int CGMode_groupSeenCount(int group) {
  if (group < 0 || group >= CGMode_groupCount()) return 0;
  int seen = 0;
  CGMode_groupStats(group, &seen, nullptr);
  return seen;
}

bool CGMode_isGroupSeen(int group) { return CGMode_groupSeenCount(group) > 0; }

// Covers the groups of the current selection, so CGMode_completionRate is the rate of what is
// selected. It counts cells, not distinct names: a picture listed twice adds two to the total.
void CGMode_countSeen(int* seen, int* total) {
  int s = 0, t = 0;
  for (int g = 0; g < CGMode_groupCount(); ++g) {
    int row = GroupRow(g);
    if (row < 0 || Blank(Cell(gs().cg, 0, row))) continue;
    int width = RowWidth(gs().cg, row);
    for (int column = 1; column < width; ++column) {
      const char16_t* name = Cell(gs().cg, column, row);
      if (Blank(name)) continue;
      ++t;
      if (CGMode_isSeen(name)) ++s;
    }
  }
  *seen = s;
  *total = t;
}

int CGMode_completionRate() {
  int seen = 0, total = 0;
  CGMode_countSeen(&seen, &total);
  return Gallery_rate(seen, total);
}

int MovieMode_count() { return Rows(gs().movie); }
const char16_t* MovieMode_getName(int index) { return Cell(gs().movie, 0, index); }
const char16_t* MovieMode_getThumbnail(int index) { return MovieMode_getName(index); }
const char16_t* MovieMode_getComment() { return u""; }
// Movies share the CG registry, so the seen file and the all-open flag apply to them as well.
bool MovieMode_isSeen(int index) { return CGMode_isSeen(MovieMode_getName(index)); }

void MovieMode_registerAll() {
  DebugLog(u"MovieMode: load %d\r\n", MovieMode_count());
  for (int i = 0; i < MovieMode_count(); ++i)
    if (!Blank(MovieMode_getName(i))) CGMode_register(MovieMode_getName(i));
}

void MovieMode_countSeen(int* seen, int* total) {
  int s = 0, t = 0;
  for (int i = 0; i < MovieMode_count(); ++i) {
    if (Blank(MovieMode_getName(i))) continue;
    ++t;
    if (MovieMode_isSeen(i)) ++s;
  }
  *seen = s;
  *total = t;
}

int MovieMode_completionRate() {
  int seen = 0, total = 0;
  MovieMode_countSeen(&seen, &total);
  return Gallery_rate(seen, total);
}

int MusicMode_count() { return gs().musicCount; }
int MusicMode_row(int index) { return CsvTable_RefString(gs().music, index, 0) ? CsvTable_GetNumber(gs().music, index, 0) : 0; }

// ---------------------------------------------------------------------------------------------
// Scenes and replay

int SceneMode_count() { return Rows(gs().scene); }
const char16_t* SceneMode_getLabel(int index) { return Cell(gs().scene, 1, index); }
const char16_t* SceneMode_getColumn3(int index) { return Cell(gs().scene, 3, index); }

// Asks with an ASCII-lowered copy of the label, on the parent context when there is one, so an
// additional story looks at its parent's record of read labels.
bool SceneMode_isLabelRead(const char16_t* label) {
  std::u16string name = label ? label : u"";
  for (char16_t& c : name) c = FoldAscii(c);
  ScenarioProcessor* root = RootContext();
  return root && ScenarioProcessor_IsLabelRead(root, name) != 0;
}

bool SceneMode_isAvailable(int index) {
  if (index < 0 || index >= SceneMode_count()) return false;
  return gs().allOpen || SceneMode_isLabelRead(SceneMode_getLabel(index));
}

// Asks for the read state directly, not through SceneMode_isAvailable, so the all-open flag opens
// scenes without raising this rate. The CG and movie rates do rise with it.
int SceneMode_completionRate() {
  int seen = 0, total = SceneMode_count();
  for (int i = 0; i < total; ++i)
    if (SceneMode_isLabelRead(SceneMode_getLabel(i))) ++seen;
  return Gallery_rate(seen, total);
}

// Keeps the flag and the script variable "s_scene" in step; SceneMode_endReplay must undo both.
void SceneMode_beginReplay() {
  gs().replaying = true;
  VarneSystem_setVar(u"s_scene", 1);
  System_configChanged(0);
}

void SceneMode_endReplay() {
  gs().replaying = false;
  VarneSystem_setVar(u"s_scene", 0);
  System_configChanged(0);
}

bool SceneMode_isReplaying() { return gs().replaying; }

bool SceneMode_replay(int index) {
  if (index < 0 || index >= SceneMode_count()) return false;
  return RunLabel(SceneMode_getLabel(index), index);
}

bool Scenario_jumpToLabel(const char16_t* label) { return RunLabel(label, -1); }

// RunLabel pushes its call before coming here, so the context that is resumed already has the
// label to run. Restarting the loop has to stay the last step.
void Screens_leaveToScenario() {
  VarneSystem_setGameInProgress(1);
  // A screen opened at a click wait: the scenario goes on elsewhere, not from that wait.
  VarneSystem_dropClickWait();
  VarneSystem_setResult(0);
  VarneSystem_resumeContext();
  App_restartLoop();
}

// ---------------------------------------------------------------------------------------------
// Scene captions

namespace {

// A short read counts as a mismatch, so the end of the file is handled like a wrong tag.
bool ReadTag(StreamIO* stream, const char tag[4]) {
  char got[4];
  return StreamIO_Read(stream, got, 4) == 4 && std::memcmp(got, tag, 4) == 0;
}

// Walks the records for the caption; when it is not found, next is where a new record goes and
// walked the number of records before that point. The count is read unsigned and the walk ends
// at the end of the file: a damaged count neither skips the records there are nor runs on.
bool SearchCaption(StreamIO* stream, const char16_t* caption, int64_t fileSize, int64_t* next, uint32_t* walked) {
  StreamIO_Seek(stream, 0, 0);
  bool ok = true;
  *next = 0;
  *walked = 0;
  if (!ReadTag(stream, "SCEN")) return false;
  uint32_t count = ReadU32(stream, &ok);
  int64_t pos = StreamIO_Tell(stream);
  for (uint32_t i = 0; ok && i < count && pos < fileSize; ++i) {
    StreamIO_Seek(stream, int(pos), 0);
    if (!ReadTag(stream, "ENTR")) break;  // the new record goes where this one starts
    uint32_t size = ReadU32(stream, &ok);
    // The stored size counts from the size field itself, including its own four bytes. A record at
    // 8 has its size field at 12; with a size of 28 it ends at 40.
    int64_t sizeField = pos + 4;
    // A good record ends at or before the end of the file: a size past it is damage, and the
    // next record goes where this one starts.
    if (!ok || sizeField + int64_t(size) > fileSize) break;
    char16_t* text = WStr_Read(stream);
    bool same = text && std::u16string(text) == caption;
    std::free(text);
    if (same) return true;
    // The step adds four bytes beyond the record's end: size field 12 and size 28 put the next
    // record at 44, not 40. SceneData_addEntryAt leaves the same gap, so the two must agree.
    pos = sizeField + 4 + int64_t(size);
    *walked = i + 1;
  }
  *next = pos;
  return false;
}

}  // namespace

void SceneData_addEntry(const char16_t* caption) {
  SceneData_addEntryAt(Setup_systemFilePath(u"scene.dat").c_str(), caption);
}

// Adds a caption once, together with the state SaveData_writeState writes. A blank caption or one
// already in the file leaves the records as they are.
void SceneData_addEntryAt(const char16_t* path, const char16_t* caption) {
  if (Blank(caption)) return;
  StreamIO* stream = StreamIO_Open(path, u"FILE_IO");
  if (!stream) return;
  bool ok = true;
  StreamIO_Seek(stream, 0, 0);
  if (ReadTag(stream, "SCEN")) ReadU32(stream, &ok);
  // Tag and count together take 8 bytes, so any other position means the header is missing or
  // incomplete, and a new one with a count of 0 is written.
  if (!ok || StreamIO_Tell(stream) != 8) {
    StreamIO_Seek(stream, 0, 0);
    StreamIO_Write(stream, "SCEN", 4);
    WriteU32(stream, 0);
  }
  StreamIO_Seek(stream, 0, 2);
  // A failed position query, if negative, is taken as an empty file, which keeps the seek below
  // from going negative.
  int64_t fileSize = std::max(StreamIO_Tell(stream), 0);
  int64_t next = 0;
  uint32_t walked = 0;
  if (SearchCaption(stream, caption, fileSize, &next, &walked)) {
    StreamIO_Close(stream);
    return;
  }
  // After a good last record the next one starts 4 bytes past the end: those bytes are zeros.
  StreamIO_Seek(stream, int(std::min(next, fileSize)), 0);
  for (int64_t gap = next; gap > fileSize; --gap) StreamIO_Write(stream, "", 1);
  StreamIO_Write(stream, "ENTR", 4);
  int p = StreamIO_Tell(stream);
  // Holds the place of the size, which is known only after the caption and state are written. It
  // is filled in from p below, so it includes these four bytes.
  WriteU32(stream, 0);
  WStr_Write(caption, stream);
  SaveData_writeState(stream);
  int end = StreamIO_Tell(stream);
  StreamIO_Seek(stream, p, 0);
  WriteU32(stream, uint32_t(end - p));
  // The count is that of the records before the new one: a damaged count (past the records
  // there are, negative as the walk reads it) would leave the new record out of later searches.
  StreamIO_Seek(stream, 4, 0);
  WriteU32(stream, walked + 1);
  StreamIO_Close(stream);
}

void Gallery_resetForTests() {
  // The unload calls come first because they free the tables and the registry; assigning a fresh
  // state alone would lose the pointers. The assignment then clears the path and the flags.
  CGMode_unload();
  SceneMode_unload();
  MusicMode_unload();
  MovieMode_unload();
  GalleryState& s = gs();
  s = GalleryState{};
}
