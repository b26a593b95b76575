// The private-profile reader and writer. See profile.h for the rules.
//
// The file is taken as lines (split after '\n'; a '\r' before it belongs to the line ending).
// Lookups and edits work on the decoded, trimmed view of each line; an edit replaces or inserts
// whole lines and copies every other line byte for byte.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct ProfileState {
  std::mutex writeLock;  // one read-modify-write at a time
  int crashPoint = 0;
};

ProfileState& profile() {
  static ProfileState s;
  return s;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of the file: where its bytes lie and what it says.
struct Line {
  size_t begin = 0, end = 0;  // bytes of the line with its ending
  enum Kind { Other, Section, Key } kind = Other;
  std::u16string name;   // section or key name, trimmed
  std::u16string value;  // key lines: the value, trimmed and unquoted
};

std::vector<Line> Split(std::string_view bytes, bool* crlf) {
  std::vector<Line> lines;
  size_t pos = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  *crlf = false;
  bool first = true;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    size_t textEnd = nl == std::string_view::npos ? bytes.size() : nl;
    if (textEnd > pos && bytes[textEnd - 1] == '\r') --textEnd;
    if (first && nl != std::string_view::npos) *crlf = textEnd < nl;
    first = false;
    Line line;
    line.begin = pos;
    line.end = end;
    std::u16string text = Text_FromUtf8(bytes.substr(pos, textEnd - pos));
    std::u16string_view t = Trim(text);
    if (!t.empty() && t.front() == u'[') {
      size_t close = t.find(u']');
      line.kind = Line::Section;
      line.name = Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
    } else if (!t.empty() && t.front() != u';') {
      size_t eq = t.find(u'=');
      if (eq != std::u16string_view::npos) {
        line.kind = Line::Key;
        line.name = Trim(t.substr(0, eq));
        std::u16string_view v = Trim(t.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        line.value = v;
      }
    }
    lines.push_back(std::move(line));
    pos = end;
  }
  return lines;
}

// Index of the first line of the first section with that name, or -1.
int FindSection(const std::vector<Line>& lines, std::u16string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::Section && U16_IEquals(lines[i].name, Trim(section))) return int(i);
  return -1;
}

// One past the last line of the section that starts at index `header`.
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != Line::Section) ++i;
  return i;
}

int FindKey(const std::vector<Line>& lines, size_t header, std::u16string_view key) {
  size_t end = SectionEnd(lines, header);
  for (size_t i = header + 1; i < end; ++i)
    if (lines[i].kind == Line::Key && U16_IEquals(lines[i].name, Trim(key))) return int(i);
  return -1;
}

bool HasLineBreak(std::u16string_view s) {
  return s.find(u'\n') != std::u16string_view::npos || s.find(u'\r') != std::u16string_view::npos;
}

// ---- file access ----

bool ReadAll(const fs::path& file, std::string* bytes) {
  bytes->clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    bytes->append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

// The bytes of the file a profile name reads; empty when it does not exist.
std::string ReadProfile(const char16_t* file) {
  std::string bytes;
  fs::path host;
  if (!file || !*file) return bytes;
  if (PathResolver_Resolve(file, PathAccess::Read, &host)) ReadAll(host, &bytes);
  return bytes;
}

}  // namespace

bool ProfileText_Get(std::string_view bytes, std::u16string_view section, std::u16string_view key,
                     std::u16string* value) {
  bool crlf = false;
  std::vector<Line> lines = Split(bytes, &crlf);
  int header = FindSection(lines, section);
  if (header < 0) return false;
  int at = FindKey(lines, size_t(header), key);
  if (at < 0) return false;
  if (value) *value = lines[size_t(at)].value;
  return true;
}

bool ProfileText_Set(std::string_view bytes, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value, std::string* out) {
  std::u16string_view s = Trim(section), k = Trim(key), v = Trim(value);
  if (k.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      k.find(u'=') != std::u16string_view::npos || k.front() == u'[' || k.front() == u';' ||
      s.find(u']') != std::u16string_view::npos)
    return false;
  // A value that starts and ends with the same quote would lose them on reading: quote it.
  std::u16string stored(v);
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    stored = u"\"" + stored + u"\"";
  bool crlf = false;
  std::vector<Line> lines = Split(bytes, &crlf);
  const char* eol = crlf ? "\r\n" : "\n";
  std::string entry = Text_ToUtf8(k) + "=" + Text_ToUtf8(stored) + eol;
  out->clear();
  int header = FindSection(lines, s);
  if (header < 0) {
    out->assign(bytes);
    if (!out->empty() && out->back() != '\n') *out += eol;
    *out += "[" + Text_ToUtf8(s) + "]" + eol + entry;
    return true;
  }
  int at = FindKey(lines, size_t(header), k);
  if (at >= 0) {
    const Line& line = lines[size_t(at)];
    *out = std::string(bytes.substr(0, line.begin)) + entry + std::string(bytes.substr(line.end));
    return true;
  }
  // After the section's last line that is not blank.
  size_t end = SectionEnd(lines, size_t(header));
  size_t after = size_t(header);
  for (size_t i = size_t(header) + 1; i < end; ++i) {
    std::string_view text = bytes.substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) after = i;
  }
  size_t split = lines[after].end;
  std::string head(bytes.substr(0, split));
  if (!head.empty() && head.back() != '\n') head += eol;
  *out = head + entry + std::string(bytes.substr(split));
  return true;
}

int Profile_GetString(const char16_t* file, const char16_t* section, const char16_t* key,
                      const char16_t* def, char16_t* out, int outSize) {
  std::u16string value;
  if (!section || !key || !ProfileText_Get(ReadProfile(file), section, key, &value)) value = def ? def : u"";
  if (!out || outSize <= 0) return 0;
  size_t n = std::min(value.size(), size_t(outSize - 1));
  value.copy(out, n);
  out[n] = 0;
  return int(n);
}

int Profile_GetInt(const char16_t* file, const char16_t* section, const char16_t* key, int def) {
  std::u16string value;
  if (!section || !key || !ProfileText_Get(ReadProfile(file), section, key, &value)) return def;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  int64_t n = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
    if (n <= INT32_MAX) n = n * 10 + (value[i] - u'0');
  if (n > INT32_MAX) n = INT32_MAX;
  return int(negative ? -n : n);
}

bool Profile_WriteString(const char16_t* file, const char16_t* section, const char16_t* key,
                         const char16_t* value) {
  if (!file || !*file || !section || !key || !value) {
    DebugLog(u"! profile: nothing to write\n");
    return false;
  }
  ProfileState& s = profile();
  std::lock_guard<std::mutex> guard(s.writeLock);
  fs::path host;
  if (!PathResolver_Resolve(file, PathAccess::Write, &host)) return false;
  std::string bytes;
  ReadAll(host, &bytes);
  std::string changed;
  if (!ProfileText_Set(bytes, section, key, value, &changed)) {
    DebugLog(u"! profile: [%s] %s refused (a line break or a separator in it)\n", section, key);
    return false;
  }
  int crash = s.crashPoint;
  s.crashPoint = 0;
  if (!AtomicFile_Replace(host, changed, crash)) {
    DebugLog(u"! profile: cannot write %s\n", file);
    return false;
  }
  return true;
}

void Profile_SetCrashPointForTest(int point) {
  ProfileState& s = profile();
  std::lock_guard<std::mutex> guard(s.writeLock);
  s.crashPoint = point;
}
