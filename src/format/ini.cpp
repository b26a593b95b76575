/*
 * Turns INI text into a flat map and answers text and integer lookups from it. Ini_parse pulls
 * tokens from a Lexer and files each value under the section in force. IniCache_getString loads a
 * path's map when that path is first asked for, then searches it for the joined section and key;
 * the integer lookup goes through the same function and converts the text. The cache's lock spans
 * loading, searching and copying, because the value being copied is only a view into the map.
 */
#include "format/ini.h"

#include "format/format_io.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr size_t kMaxToken = 1022;  // characters a token or a value keeps
constexpr size_t kMaxName = 31;     // characters of a section or key looked up

enum Tok { kIdent = 0, kEquals = 1, kOpen = 2, kClose = 3, kLineFeed = 4, kEnd = -1, kOther = -2 };

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(int c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

// Parsing and lookup both fold names through this, so "[Main]" in the file and a request for
// "MAIN" meet at the same key.
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = U16_Fold(c);
  return out;
}

// Byte-wise tokenizer; structural characters are ASCII, which never occur as CP932 trail bytes
// except letters, '[', ']', '\' and '_' - and those only matter outside values, where lines of
// text are not expected.
struct Lexer {
  std::string_view text;
  size_t pos = 0;
  int c = -1;           // current character, -1 at the end
  std::string token;    // identifier text

  // The cast to uint8_t turns byte 0xFF into 255, so it cannot be mistaken for the -1 that marks
  // the end.
  void Advance() { c = pos < text.size() ? uint8_t(text[pos++]) : -1; }
  void SkipLine() {     // rest of the line, its line feed included
    while (c != -1 && c != '\n') Advance();
    if (c == '\n') Advance();
  }
  int Next() {
    for (;;) {
      while (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') Advance();
      if (c == ';') {
        SkipLine();
        continue;
      }
      break;
    }
    if (c == -1) return kEnd;
    if (c == '\n') { Advance(); return kLineFeed; }
    if (IsLetter(c)) {
      token.clear();
      while (IsIdentChar(c)) {
        // Characters past the limit are dropped but still consumed, so an overlong name stays one
        // token instead of splitting in two.
        if (token.size() < kMaxToken) token.push_back(char(c));
        Advance();
      }
      return kIdent;
    }
    if (c == '=') { Advance(); return kEquals; }
    if (c == '[') { Advance(); return kOpen; }
    if (c == ']') { Advance(); return kClose; }
    // The caller has to skip the line itself, since another Next would return this same token
    // again.
    return kOther;  // not consumed
  }
};

std::u16string Decode(std::string_view bytes) {
  std::u16string out;
  if (!Text_FromCp932(bytes, &out)) {
    out.clear();
    for (unsigned char b : bytes) out.push_back(char16_t(b));
  }
  if (out.size() > kMaxToken) out.resize(kMaxToken);
  return out;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

IniCache& processCache() {
  static IniCache* cache = new IniCache;
  return *cache;
}

bool DefaultLoader(const char16_t* path, std::string* bytes) {
  return FormatIO_ReadBytes(path, u"FILE", bytes);
}

}  // namespace

void Ini_parse(std::string_view bytes, IniEntries* entries) {
  Lexer lx;
  lx.text = bytes;
  lx.Advance();
  std::u16string section;
  int tok = lx.Next();
  while (tok != kEnd) {
    if (tok == kOpen) {
      tok = lx.Next();
      if (tok != kIdent) {  // header without a name: drop the line
        // A line feed token is already consumed, so skipping here as well would lose the following
        // line. The previous section stays in force.
        if (tok != kLineFeed) lx.SkipLine();
        tok = lx.Next();
        continue;
      }
      section = Lower(Ascii(lx.token));
      tok = lx.Next();
      if (tok == kClose) {
        tok = lx.Next();
        if (tok == kLineFeed) tok = lx.Next();
      }
      continue;  // a key may follow on the same line
    }
    if (tok == kIdent) {
      // "[Main]" followed by "Size=3" is stored as "main/size" with the value "3". A key ahead of
      // the first header gets an empty section, as in "/size".
      std::u16string key = section + u"/" + Lower(Ascii(lx.token));
      tok = lx.Next();
      if (tok == kEquals) {
        std::string value;
        // The value is taken character by character because Next would swallow its blanks. The
        // line feed is left for the Next call below.
        while (lx.c != -1 && lx.c != '\n' && lx.c != ';') {
          if (lx.c != '\r') value.push_back(char(lx.c));
          lx.Advance();
        }
        if (lx.c == ';') lx.SkipLine();
        entries->emplace(key, Decode(value));  // keeps the first occurrence
      } else if (tok != kLineFeed) {
        lx.SkipLine();
      }
      tok = lx.Next();
      continue;
    }
    if (tok != kLineFeed) lx.SkipLine();
    tok = lx.Next();
  }
}

int IniCache_getString(IniCache* cache, const char16_t* section, const char16_t* key,
                       const char16_t* def, char16_t* out, int outSize, const char16_t* path) {
  std::u16string_view found = def ? std::u16string_view(def) : std::u16string_view();
  std::lock_guard<std::mutex> guard(cache->lock);
  if (section && key && path) {
    auto it = cache->files.find(path);
    if (it == cache->files.end()) {
      // The entry is made before loading, so a failed load leaves an empty map behind and later
      // requests fall back to their defaults.
      it = cache->files.emplace(path, IniEntries()).first;
      std::string bytes;
      IniLoader load = cache->loader ? cache->loader : DefaultLoader;
      // The loader runs with the lock held and the mutex is not recursive, so a loader must not
      // look anything up in this same cache.
      if (load(path, &bytes)) Ini_parse(bytes, &it->second);
    }
    std::u16string s(section), k(key);
    if (s.size() > kMaxName) s.resize(kMaxName);
    if (k.size() > kMaxName) k.resize(kMaxName);
    auto e = it->second.find(Lower(s) + u"/" + Lower(k));
    if (e != it->second.end()) found = e->second;
  }
  if (!out || outSize <= 0) return 0;
  // One unit is reserved for the terminator: with outSize 8, a value of 10 units is cut to 7 and 7
  // is returned.
  size_t n = std::min(found.size(), size_t(outSize - 1));
  if (n < found.size()) DebugLog(u"! ini : value of %s cut to %d units\n", key ? key : u"", outSize - 1);
  found.copy(out, n);
  out[n] = 0;
  return static_cast<int>(n);
}

int IniCache_getInt(IniCache* cache, const char16_t* section, const char16_t* key, int def,
                    const char16_t* path) {
  // The default travels as decimal text, so a found value and a missing key share one path: -5
  // becomes "-5" and is converted back. 32 units hold the longest int, which takes 11 characters.
  char16_t defText[32];
  Fmt_Print(defText, 32, u"%d", def);
  char16_t value[32];
  IniCache_getString(cache, section, key, defText, value, 32, path);
  return Text_ToInt(value);
}

int Ini_getString(const char16_t* section, const char16_t* key, const char16_t* def,
                  char16_t* out, int outSize, const char16_t* path) {
  return IniCache_getString(&processCache(), section, key, def, out, outSize, path);
}

int Ini_getInt(const char16_t* section, const char16_t* key, int def, const char16_t* path) {
  return IniCache_getInt(&processCache(), section, key, def, path);
}
