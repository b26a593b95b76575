/*
 * Turns scenario media names into file paths by trying folder after folder with a probe, and holds
 * the speaker-name table. Small helpers put one kind of folder into out and hand it to a probe; a
 * resolver chains them with ||, so the order of its expression is the search order and the first
 * hit ends the chain with its path in out. What a failed attempt leaves in out is overwritten by
 * the next. The name table stands apart and shares nothing with the resolvers.
 */
#include "adv/stage/media_path.h"

#include <map>

#include "base/hooks.h"
#include "base/path.h"
#include "format/csv.h"
#include "mixer/system_sound.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/profile.h"
#include "render/direct3d.h"
#include "shell/screens_services.h"
#include "stream/stream_forms.h"
#include "svg/image_name.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

// Folder kinds, passed one at a time to Setup_defaultFolder and Setup_productFolder; they are not
// combined here.
enum : int { kBg = 1, kEvent = 2, kMask = 4 };
constexpr int kIniValueUnits = 1024;

std::map<std::u16string, std::u16string>& nameTable() {
  static std::map<std::u16string, std::u16string> table;  // main thread
  return table;
}

const char16_t* productOf(const char16_t* product) {
  return product && *product ? product : Setup_currentFolder();
}

int probe(std::u16string* out, const char16_t* name, std::initializer_list<const char16_t*> extensions) {
  Path_Append(out, name ? name : u"");
  // The length of folder plus name. Cutting back to it before an extension keeps the candidates
  // apart: "room" is tried as room.svg, then room.png, not room.svg.png.
  size_t base = out->size();
  for (const char16_t* ext : extensions) {
    out->resize(base);
    *out += u'.';
    *out += ext;
    if (File_Exists(out->c_str())) return 1;
  }
  return 0;
}

int inStory(const char16_t* sub, const char16_t* name, std::u16string* out, MediaProbe how) {
  std::u16string folder;
  // Outside an additional story this fails before out is touched, and the resolver's chain goes on
  // to the next folder.
  if (!MediaPath_storyFolder(sub, &folder)) return 0;
  *out = folder;
  return how(out, name);
}

int inDefault(const char16_t* product, int kind, const char16_t* name, std::u16string* out, MediaProbe how) {
  out->clear();
  Setup_defaultFolder(product, kind, out);
  return how(out, name);
}

int inProduct(const char16_t* product, int kind, const char16_t* name, std::u16string* out, MediaProbe how) {
  out->clear();
  if (!Setup_productFolder(product, kind, out)) return 0;
  return how(out, name);
}

int inFolder(const char16_t* folder, const char16_t* name, std::u16string* out, MediaProbe how) {
  *out = folder;
  return how(out, name);
}

bool contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// The dummy-CG page of the row for the name, or the error text.
void placeholder(const std::u16string& name, std::u16string* out) {
  CsvTable* table = CSV_Load(u".\\system\\dummycg.csv");
  int row = CsvTable_FindString(table, 0, name.c_str());
  if (row < 0) {
    *out = u"?ERROR:" + name;
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    DebugLog(u"CG error: %s\r\n", name.c_str());
  } else {
    std::u16string macro = CsvTable_RefString(table, 1, row), comment = CsvTable_RefString(table, 2, row),
                   cg = CsvTable_RefString(table, 3, row);
    int width = 0, height = 0;
    // The page takes the size of the row's own png; when that cannot be read, the logical screen
    // size stands in.
    if (!Image_getSizeByName((u".\\system\\dummycg\\" + cg + u".png").c_str(), &width, &height))
      Screen_getLogicalSize(&width, &height);
    *out = Fmt_String(u"varne:///system/dummycg/dummycg.svg?name=%s&macro=%s&comment=%s&cg=%s&width=%d&height=%d",
                      name.c_str(), macro.c_str(), comment.c_str(), cg.c_str(), width, height);
  }
  CSV_Free(table);
}

}  // namespace

// ---- probes ----

int MediaPath_probeImage(std::u16string* out, const char16_t* name) {
  // The order is the preference: when room.svg and room.png both exist, the svg is taken.
  return probe(out, name, {u"svg", u"png", u"dzi", u"webm", u"mpg"});
}

int MediaPath_probeMask(std::u16string* out, const char16_t* name) {
  if (!name || !*name) return 0;
  return probe(out, name, {u"webp", u"png"});
}

int MediaPath_probeMovie(std::u16string* out, const char16_t* name) { return probe(out, name, {u"webm", u"mpg"}); }

int MediaPath_probeThumbnail(std::u16string* out, const char16_t* name) { return probe(out, name, {u"webp", u"png"}); }

int MediaPath_tryIniAlternates(std::u16string* out, const char16_t* name, const char16_t* key, MediaProbe how) {
  if (!name || !*name) return 0;
  char16_t value[kIniValueUnits] = {};
  Profile_GetString(u".\\as.ini", Setup_currentFolder(), key, u"", value, kIniValueUnits);
  std::u16string list = value;
  size_t start = 0;
  // For "a;b" the loop probes folder a, and the return below probes b, the rest after the last
  // ';'. A list without ';' skips the loop and counts as one folder.
  for (size_t semi; (semi = list.find(u';', start)) != std::u16string::npos; start = semi + 1) {
    if (inFolder(list.substr(start, semi - start).c_str(), name, out, how)) return 1;
  }
  return inFolder(list.substr(start).c_str(), name, out, how);
}

// ---- resolvers ----

int MediaPath_resolveCG(const char16_t* product, const char16_t* name, std::u16string* out) {
  std::u16string full = name ? name : u"";
  // Markup and URLs are sources already and pass unchanged, without a search. The URL marks count
  // anywhere in the name, the '<' just as its first character.
  if ((!full.empty() && full[0] == u'<') || contains(full, u"http://") || contains(full, u"varne://")) {
    *out = full;
    return 1;
  }
  if (full.empty()) {  // no picture asked for: nothing to find, and no error
    out->clear();
    return 1;
  }
  // A query, such as the "?x=1" of "room?x=1", is not part of the file name: it is cut for the
  // search and put back behind the path found. n points into full, so it must be taken after this
  // cut.
  std::u16string query;
  if (size_t mark = full.find(u'?'); mark != std::u16string::npos) {
    query = full.substr(mark);
    full.resize(mark);
  }
  product = productOf(product);
  const char16_t* n = full.c_str();
  bool found = inStory(u"data\\picture\\bg\\", n, out, MediaPath_probeImage) ||
               inStory(u"data\\picture\\event\\", n, out, MediaPath_probeImage) ||
               inDefault(product, kBg, n, out, MediaPath_probeImage) ||
               inDefault(product, kEvent, n, out, MediaPath_probeImage) ||
               MediaPath_tryIniAlternates(out, n, u"EVENT", MediaPath_probeImage) ||
               inProduct(product, kBg, n, out, MediaPath_probeImage);
  if (found) {
    *out += query;
    return 1;
  }
  // A miss returns 1 as well, so the result does not tell it from a hit; out then holds the
  // replacement, without the query.
  placeholder(full, out);
  return 1;
}

int MediaPath_resolveMask(const char16_t* product, const char16_t* name, std::u16string* out) {
  std::u16string full = name ? name : u"";
  if (contains(full, u"http://")) {
    *out = full;
    return 1;
  }
  product = productOf(product);
  const char16_t* n = full.c_str();
  // The story's mask folder is probed with the picture extensions, so an svg can be a mask there,
  // while a webp is found just in the default and product folders.
  if (inStory(u"data\\picture\\mask\\", n, out, MediaPath_probeImage) ||
      inDefault(product, kMask, n, out, MediaPath_probeMask) || inProduct(product, kMask, n, out, MediaPath_probeMask))
    return 1;
  out->clear();
  return 0;
}

int MediaPath_resolveMovie(const char16_t* product, const char16_t* name, std::u16string* out) {
  product = productOf(product);
  // Two of these folders are probed for pictures, whose list begins with svg, png and dzi: there a
  // still of the same name wins over the movie beside it.
  if (inStory(u"data\\movie\\", name, out, MediaPath_probeMovie) ||
      inStory(u"data\\picture\\event\\", name, out, MediaPath_probeImage) ||
      inFolder(u".\\data\\movie\\", name, out, MediaPath_probeImage) ||
      inDefault(product, kBg, name, out, MediaPath_probeMovie) ||
      inDefault(product, kEvent, name, out, MediaPath_probeMovie) ||
      MediaPath_tryIniAlternates(out, name, u"EVENT", MediaPath_probeMovie))
    return 1;
  return inProduct(product, kBg, name, out, MediaPath_probeMovie);
}

int MediaPath_resolveThumbnail(const char16_t* name, std::u16string* out) {
  for (const char16_t* folder : {u".\\data\\extra\\Thumbnail\\", u".\\data\\picture\\event\\thumbnl\\", u".\\system\\Thumbnail\\"})
    if (inFolder(folder, name, out, MediaPath_probeThumbnail)) return 1;
  return 0;
}

// ---- name conversion ----

void NameConv_Load() {
  // Emptying first makes a second load a replacement, since emplace keeps an entry that is already
  // there. For the same reason the first of two rows with one key wins.
  NameConv_free();
  CsvTable* table = CSV_Load(u".\\data\\system\\nameconv.csv");
  for (int row = 0, rows = CsvTable_GetCount(table); row < rows; ++row) {
    std::u16string key = CsvTable_RefString(table, 0, row);
    if (key.find_first_not_of(u" \t\r\n") == std::u16string::npos) continue;
    nameTable().emplace(key, CsvTable_RefString(table, 1, row));
  }
  CSV_Free(table);
}

void NameConv_free() { nameTable().clear(); }

const char16_t* NameConv_Lookup(const char16_t* name) {
  if (!name) return name;
  auto it = nameTable().find(name);
  // The pointer of a hit belongs to the table and dies with NameConv_free or the next load, so a
  // caller that keeps the name must copy it.
  return it == nameTable().end() ? name : it->second.c_str();
}

int NameConv_count() { return int(nameTable().size()); }

bool MediaPath_storyFolder(const char16_t* sub, std::u16string* out) {
  if (!VarneSystem_inAnotherStory()) return false;
  std::u16string folder;
  // A failed hook call and an empty folder both count as no story. out is written after these
  // checks, so a false return leaves it as it was.
  if (!Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_getFolder, &folder) || folder.empty()) return false;
  Path_Append(&folder, sub);
  *out = folder;
  return true;
}
