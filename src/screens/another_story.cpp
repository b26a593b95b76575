// Additional stories. Sections: the list; conversion and launch; the saved state.
// The launcher screen is another_story_screen.cpp.
#include "screens/another_story.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "script/conv/scenario_conv.h"
#include "script/processor.h"
#include "script/script_io.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

// The state all functions below share. The stories are held by pointer, so what AnotherStory_get
// returned stays valid while the list grows, until the list is cleared or enumerated again.
struct StoryState {
  std::vector<std::unique_ptr<AnotherStory>> list;
  // Set from outside through AnotherStory_setActive and by loading a save; launching a story does
  // not touch it. While it is 0, a save holds no folder and no context state.
  int32_t running = 0;
  std::u16string current;  // folder of the story converted or running
  // Filled by AnotherStory_start and read by AnotherStory_compile, so start has to set it first.
  std::u16string scriptFolder;
};

StoryState& st() {
  static StoryState s;  // main thread
  return s;
}

// Writes the lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00. ReadI32
// must keep the same order or existing saves become unreadable.
bool WriteI32(StreamIO* stream, int32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  return StreamIO_Write(stream, b, 4) == 4;
}

// On a short read *v keeps its old value, but some bytes may already have been consumed.
bool ReadI32(StreamIO* stream, int32_t* v) {
  uint8_t b[4];
  if (StreamIO_Read(stream, b, 4) != 4) return false;
  *v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

constexpr const char16_t* kLocalRoot = u".\\アナザーストーリー";

std::u16string ConfigPath(const std::u16string& folder) {
  std::u16string path = folder;
  Path_Append(&path, u"config.cfg");
  return path;
}

std::u16string Read(const std::u16string& cfg, const char16_t* section, const char16_t* key, const char16_t* def) {
  // Limits a value to 255 characters and the closing zero.
  char16_t buffer[256];
  Profile_GetString(cfg.c_str(), section, key, def, buffer, 256);
  return buffer;
}

// Reads leading digits and ignores what follows: " -12abc" gives -12, and text without digits
// gives 0. The value is capped at each digit, so a long number ends at 2147483647 and cannot
// overflow v.
int ToInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - u'0'), INT32_MAX);
  return int(negative ? -v : v);
}

// Null means the folder has no "config.cfg" and is not a story. The defaults matter to ScanFolder:
// a missing StoryType becomes 9, which it accepts, while a missing Character becomes 25, which
// matches none of the numbers 1 to 12, so such a story is not listed.
std::unique_ptr<AnotherStory> ReadConfig(const std::u16string& folder) {
  std::u16string cfg = ConfigPath(folder);
  if (!File_Exists(cfg.c_str())) return nullptr;
  auto story = std::make_unique<AnotherStory>();
  story->folder = folder;
  story->title = Read(cfg, u"Info", u"Title", u"(無題)");
  story->storyType = ToInt(Read(cfg, u"Info", u"StoryType", u"9"));
  story->textSize = ToInt(Read(cfg, u"Info", u"TextSize", u"1"));
  story->maker = Read(cfg, u"Info", u"Maker", u"(不明)");
  story->character = ToInt(Read(cfg, u"Info", u"Character", u"25"));
  story->comment = Read(cfg, u"Info", u"Comment", u"コメント無し");
  story->initialFile = Read(cfg, u"Scenario", u"InitialFile", u"scenario.txt");
  story->macroFile = Read(cfg, u"Scenario", u"MacroFile", u"macro.txt");
  return story;
}

// The folder names of a root: "." and "..", then its folders by name.
std::vector<std::u16string> FolderNames(const std::u16string& root) {
  std::vector<std::u16string> names;
  fs::path dir;
  // A root that cannot be resolved, or is not a folder, gives no names at all, not even "." and
  // "..".
  if (!PathResolver_Resolve(root, PathAccess::Read, &dir)) return names;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return names;
  names = {u".", u".."};
  std::vector<std::u16string> found;
  // The error_code forms keep a file system error from throwing; the listing then ends with the
  // folders found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) found.push_back(Text_FromUtf8(it->path().filename().string()));
  // A directory_iterator has no set order, and the list's indexes should not depend on the disk.
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
  return names;
}

// Adds the stories of one character under one root. The folders are read anew on each call, so
// AnotherStory_enumerate goes through every root twelve times.
void ScanFolder(const std::u16string& root, int character) {
  for (const std::u16string& name : FolderNames(root)) {
    std::u16string folder = root;
    Path_Append(&folder, name.c_str());
    std::unique_ptr<AnotherStory> story = ReadConfig(folder);
    if (!story) continue;
    DebugLog(u"AS : %s\n", folder.c_str());
    // A title that begins with "0" keeps a story off the list, as does a story type outside 1 to
    // 14.
    if (!story->title.empty() && story->title[0] == u'0') continue;
    if (story->storyType < 1 || story->storyType > 14 || story->character != character) continue;
    st().list.push_back(std::move(story));
  }
}

// A name inside the story folder: relative, without a drive and without "..".
bool InsideFolder(const std::u16string& name) {
  if (name.empty() || name[0] == u'\\' || name[0] == u'/' || name.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    // The loop runs one step past the end so that the last part is checked too. Whole parts are
    // compared: "sub\..\a.txt" is refused, "a..b.txt" is accepted. The "|" counts as a separator
    // because paths here use it to enter an archive.
    if (i == name.size() || name[i] == u'\\' || name[i] == u'/' || name[i] == u'|') {
      if (name.compare(start, i - start, u"..") == 0) return false;
      start = i + 1;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list

void AnotherStory_clear() { st().list.clear(); }

// Rebuilds the list from nothing, so indexes and pointers taken earlier no longer hold. Scanning
// one character at a time gives the order by character without a sort.
void AnotherStory_enumerate() {
  AnotherStory_clear();
  const std::u16string roots[] = {kLocalRoot, Setup_anotherStoryFolder()};
  for (const std::u16string& root : roots) {
    // Skips the second root when the setup gives no folder for it.
    if (root.empty()) continue;
    for (int n = 1; n <= 12; ++n) ScanFolder(root, n);
  }
}

int AnotherStory_count() { return int(st().list.size()); }

const AnotherStory* AnotherStory_get(int index) {
  if (index < 0 || index >= AnotherStory_count()) return nullptr;
  return st().list[size_t(index)].get();
}

int AnotherStory_findByName(const char16_t* name) {
  if (!name) return -1;
  for (int i = 0; i < AnotherStory_count(); ++i) {
    const std::u16string& folder = st().list[size_t(i)]->folder;
    // Cuts after the last separator, so "C:\Stories\ABC" is compared as "ABC". When both roots
    // hold that name, the story from the local root comes first in the list and is the one found.
    size_t cut = folder.find_last_of(u"\\/|");
    std::u16string last = cut == std::u16string::npos ? folder : folder.substr(cut + 1);
    if (U16_ICmp(last.c_str(), name) == 0) return i;
  }
  return -1;
}

// Compares whole paths exactly, so a story of the same name under the other root is not mistaken
// for the current one.
int AnotherStory_currentIndex() {
  if (st().current.empty()) return -1;
  for (int i = 0; i < AnotherStory_count(); ++i)
    if (st().list[size_t(i)]->folder == st().current) return i;
  return -1;
}

std::u16string AnotherStory_getFolder() { return st().current; }
void AnotherStory_clearCurrent() { st().current.clear(); }

// ---------------------------------------------------------------------------------------------
// Conversion and launch

std::u16string AnotherStory_findScriptFolder() {
  // Loose files are preferred to the archive, and the system folder is the fallback, returned
  // without a test. Each result ends in a separator, because the callers append file names
  // directly.
  if (File_Exists(u".\\data\\as\\as.txt")) return u".\\data\\as\\";
  if (File_Exists(u".\\data\\as.lib|as.txt")) return u".\\data\\as.lib|";
  return u".\\system\\as\\";
}

int AnotherStory_compile(int index) {
  const AnotherStory* story = AnotherStory_get(index);
  if (!story) return 0;
  StoryState& s = st();
  // Set before anything can fail, so a failed conversion leaves it set. AnotherStory_launch and
  // DropSavedStory clear it again.
  s.current = story->folder;
  std::u16string cfg = ConfigPath(story->folder);
  // Errors go to a file unless the setting holds something other than "TRUE" in any case; a
  // missing setting counts as "TRUE".
  bool errors = U16_ICmp(Read(cfg, u"System", u"OutputError", u"TRUE").c_str(), u"TRUE") == 0;
  // Tested before the paths are joined: an InitialFile of "..\other.txt" ends the launch here,
  // with nothing converted.
  if (!InsideFolder(story->initialFile) || !InsideFolder(story->macroFile)) {
    DebugLog(u"! AS : %s names a file outside its folder\n", story->folder.c_str());
    return 0;
  }
  std::u16string scenario = story->folder, macro = story->folder;
  Path_Append(&scenario, story->initialFile.c_str());
  Path_Append(&macro, story->macroFile.c_str());
  // Converted scripts are written as loose files (the user's overlay): an archive's folder
  // cannot take them.
  std::u16string output = s.scriptFolder.find(u'|') != std::u16string::npos ? u".\\data\\as\\" : s.scriptFolder;
  return ScenarioConv_Run(output.c_str(), scenario.c_str(), macro.c_str(), errors ? ConvErrorTo::File : ConvErrorTo::None);
}

// The order is fixed: the script folder is chosen first because the conversion needs it, and the
// context is pushed last because it reads the converted scripts.
int AnotherStory_start(int index) {
  StoryState& s = st();
  s.scriptFolder = AnotherStory_findScriptFolder();
  if (!AnotherStory_compile(index)) return 0;
  std::u16string script = s.scriptFolder + u"as.txt";
  return VarneSystem_pushContext(2, script.c_str());
}

// The game is marked as in progress only once the story's context is there. After a failure the
// folder is cleared, so AnotherStory_currentIndex does not report a story that is not running.
int AnotherStory_launch(int index) {
  if (AnotherStory_start(index)) {
    VarneSystem_setGameInProgress(1);
    return 1;
  }
  st().current.clear();
  return 0;
}

int AnotherStory_launchByName(const char16_t* name) {
  int index = AnotherStory_findByName(name);
  return index >= 0 ? AnotherStory_launch(index) : 0;
}

void AnotherStory_setActive() { st().running = 1; }
void AnotherStory_clearActive() { st().running = 0; }
bool AnotherStory_isActive() { return st().running != 0; }

// ---------------------------------------------------------------------------------------------
// The saved state: the flag; with it the folder and the story context's state (its byte count
// first).

int VarneSystem_Another_writeStreamIO(StreamIO* stream) {
  StoryState& s = st();
  DebugLog(u"VarneSystem_Another_writeStreamIO:%d\n", StreamIO_Tell(stream));
  if (!WriteI32(stream, s.running)) return 0;
  // Without a running story the record is these four bytes alone.
  if (!s.running) return 1;
  ScenarioProcessor* current = VarneSystem_currentContext();
  // A context without a parent is the main program, so there is no story state to save. The empty
  // folder tells the reader that neither a byte count nor a state follows.
  if (!current || !current->parent) return WStr_Write(u"", stream) > 0 ? 1 : 0;
  if (WStr_Write(s.current.c_str(), stream) <= 0) return 0;
  // Comes before ScenarioProcessor_WriteState so that the state written includes the saved
  // registers.
  ScenarioProcessor_SaveRegisters(current);
  // The state is collected in memory first because its size has to go into the stream ahead of it.
  MemoryOut out;
  if (!ScenarioProcessor_WriteState(current, out) || out.bytes().size() > size_t(INT32_MAX)) return 0;
  int size = int(out.bytes().size());
  return WriteI32(stream, size) && StreamIO_Write(stream, out.bytes().data(), size) == size ? 1 : 0;
}

namespace {

// The saved context state: its bytes, or false when the stream ends first.
bool ReadState(StreamIO* stream, std::vector<uint8_t>* bytes) {
  int32_t size = 0;
  // A negative count is refused before the loop, which would otherwise take it for an empty state.
  if (!ReadI32(stream, &size) || size < 0) return false;
  bytes->clear();
  uint8_t chunk[4096];
  for (int32_t left = size; left > 0;) {  // in pieces: a damaged count costs only what is there
    // A count of 10000 is read as 4096, 4096 and 1808 bytes. A shorter read is accepted and
    // continued; only a read that brings nothing fails.
    int n = StreamIO_Read(stream, chunk, int(std::min<int32_t>(left, sizeof chunk)));
    if (n <= 0) return false;
    bytes->insert(bytes->end(), chunk, chunk + n);
    left -= n;
  }
  return true;
}

// A saved story that cannot run again: its state is read past, the main program stays.
int DropSavedStory(StreamIO* stream) {
  std::vector<uint8_t> ignored;
  // The bytes are thrown away, but reading them moves the stream to whatever was saved after this
  // record.
  ReadState(stream, &ignored);
  st().running = 0;
  st().current.clear();
  VarneSystem_popContext();
  DebugLog(u"! AS : the saved story cannot be started again\n");
  return 0;
}

}  // namespace

bool VarneSystem_Another_checkStreamIO(StreamIO* stream) {
  int at = StreamIO_Tell(stream);
  // Seeks to the end only to learn where the stream stops; the position is put back before the
  // record is read.
  if (at < 0 || StreamIO_Seek(stream, 0, SEEK_END) != 0) return false;
  int64_t end = StreamIO_Tell(stream);
  StreamIO_Seek(stream, at, SEEK_SET);
  int32_t running = 0;
  bool whole = ReadI32(stream, &running) && (running == 0 || running == 1);
  if (whole && running) {
    char16_t* folder = WStr_Read(stream);
    whole = folder != nullptr;
    int32_t size = 0;
    // An empty folder has no count behind it. The count is compared with what is left after it:
    // 500 with 300 bytes remaining is not whole.
    if (whole && folder[0]) whole = ReadI32(stream, &size) && size >= 0 && size <= end - StreamIO_Tell(stream);
    // WStr_Read's buffer belongs to the caller; free accepts the null of a failed read.
    std::free(folder);
  }
  StreamIO_Seek(stream, at, SEEK_SET);
  return whole;
}

// Brings the contexts in line with the save before loading the state: the story context is
// dropped, kept or started again, and only then filled from the stream.
int VarneSystem_Another_readStreamIO(StreamIO* stream) {
  StoryState& s = st();
  DebugLog(u"VarneSystem_Another_readStreamIO:%d\n", StreamIO_Tell(stream));
  int32_t running = 0;
  // A stream that ends here counts as a save without a story, so any running story is closed.
  if (!ReadI32(stream, &running)) running = 0;
  s.running = running;
  if (!running) {
    s.current.clear();
    VarneSystem_popContext();
    return 0;
  }
  bool changed = false;
  if (char16_t* folder = WStr_Read(stream)) {
    // For the same folder the running context can stay, which avoids converting the story again;
    // only its state is replaced.
    if (s.current != folder) {
      VarneSystem_popContext();
      s.current = folder;
      changed = true;
    }
    std::free(folder);
  }
  // Written when the flag was set but no story context existed. No state follows, and the answer 1
  // lets the current context run its load label.
  if (s.current.empty()) {
    VarneSystem_popContext();
    return 1;
  }
  // Looks the folder up in the list as it is now, so the stories must be enumerated before a save
  // is loaded; otherwise a valid story is dropped as unknown.
  int index = AnotherStory_currentIndex();
  if (index == -1) return DropSavedStory(stream);
  ScenarioProcessor* current = VarneSystem_currentContext();
  // The story is started again when the folder differs or when the current context is the main
  // program, which has no parent.
  if (changed || !current || !current->parent) {
    // After a change of folder this is the second call in one load, so it has to leave the main
    // program in place when no story context remains.
    VarneSystem_popContext();
    if (!AnotherStory_start(index)) return DropSavedStory(stream);
  }
  std::vector<uint8_t> bytes;
  if (!ReadState(stream, &bytes)) return 0;
  MemoryIn in(bytes);
  // Fetched again because AnotherStory_start may have pushed a new context since the last look.
  current = VarneSystem_currentContext();
  if (!current || !ScenarioProcessor_ReadState(current, in)) return 0;
  ScenarioProcessor_Dump(current);
  return 1;
}

void AnotherStory_resetForTests() { st() = StoryState{}; }
