// The registry stand-in: a case-insensitive tree of keys and values kept in one text file.
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct StoredValue {
  std::u16string name;  // as first written
  RegValue value;
};

struct StoredKey {
  std::u16string path;                        // as first written
  std::map<std::u16string, StoredValue> values;  // by folded name
};

struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const Stamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct Store {
  std::mutex lock;
  fs::path file;
  bool loaded = false;
  Stamp stamp;
  std::map<std::u16string, StoredKey> keys;  // by folded path
  // The file as read lost something (not a store, a line dropped, not readable at all): it is
  // kept aside before the next write replaces it.
  bool damaged = false;
  int crashPoint = 0;
};

Store& store() {
  static Store instance;
  return instance;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = U16_Fold(c);
  return out;
}

// "a\\\\b\\" -> "a\\b": empty components dropped.
std::u16string CleanKey(std::u16string_view key) {
  std::u16string out;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find(u'\\', start);
    if (end == std::u16string_view::npos) end = key.size();
    if (end > start) {
      if (!out.empty()) out += u'\\';
      out.append(key.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

Stamp StampOf(const fs::path& file) {
  Stamp s;
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return s;
}

// ---- text form ----

void AppendEscaped(std::string* out, std::u16string_view text) {
  static const char* hex = "0123456789ABCDEF";
  size_t runStart = 0;
  auto flush = [&](size_t end) {
    if (end > runStart) *out += Text_ToUtf8(text.substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool escape = c < 0x21 || c == u'%' || c == 0x7F;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      escape = true;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      escape = true;
    }
    if (!escape) continue;
    flush(i);
    *out += '%';
    for (int shift = 12; shift >= 0; shift -= 4) *out += hex[(c >> shift) & 0xF];
    runStart = i + 1;
  }
  flush(text.size());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view in, std::u16string* out) {
  out->clear();
  size_t runStart = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') continue;
    *out += Text_FromUtf8(in.substr(runStart, i - runStart));
    if (in.size() - i < 5) return false;
    unsigned v = 0;
    for (size_t k = 1; k <= 4; ++k) {
      int d = HexDigit(in[i + k]);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out->push_back(static_cast<char16_t>(v));
    i += 4;
    runStart = i + 1;
  }
  *out += Text_FromUtf8(in.substr(runStart));
  return true;
}

// A REGV_SZ value whose bytes are whole units ending in exactly one terminator is kept as text.
bool AsText(const RegValue& v, std::u16string* text) {
  if (v.type != REGV_SZ || v.data.size() < 2 || v.data.size() % 2) return false;
  size_t n = v.data.size() / 2 - 1;
  text->resize(n);
  for (size_t i = 0; i < n; ++i) (*text)[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
  if (v.data[2 * n] || v.data[2 * n + 1]) return false;
  return text->find(u'\0') == std::u16string::npos;
}

std::string Serialise(const std::map<std::u16string, StoredKey>& keys) {
  std::string out = "varne-registry 1\n";
  static const char* hex = "0123456789abcdef";
  for (const auto& [folded, key] : keys) {
    out += "K\t";
    AppendEscaped(&out, key.path);
    out += '\n';
    for (const auto& [vf, v] : key.values) {
      out += "V\t";
      AppendEscaped(&out, v.name);
      out += '\t' + std::to_string(v.value.type) + '\t';
      std::u16string text;
      if (AsText(v.value, &text)) {
        out += 's';
        AppendEscaped(&out, text);
      } else {
        out += 'x';
        for (uint8_t b : v.value.data) out += hex[b >> 4], out += hex[b & 15];
      }
      out += '\n';
    }
  }
  return out;
}

// The line without the carriage return an editor may have put before its line feed.
std::string_view WithoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// The keys of the text; false when it is not a store at all. Lines end in LF or CR LF, and a
// UTF-8 signature may open the file (an editor's). *dropped counts the lines that could not be
// read (an unterminated last line among them: it may have been cut).
bool Parse(std::string_view text, std::map<std::u16string, StoredKey>* keys, int* dropped) {
  keys->clear();
  *dropped = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = text.find('\n');
  if (pos == std::string_view::npos || WithoutCr(text.substr(0, pos)) != "varne-registry 1") return false;
  ++pos;
  StoredKey* current = nullptr;
  int lineNo = 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    ++lineNo;
    if (end == std::string_view::npos) {
      DebugLog(u"! registry: unterminated last line %d ignored\n", lineNo);
      ++*dropped;
      break;
    }
    std::string_view line = WithoutCr(text.substr(pos, end - pos));
    pos = end + 1;
    std::vector<std::string_view> fields;
    size_t f = 0;
    while (true) {
      size_t tab = line.find('\t', f);
      fields.push_back(line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f));
      if (tab == std::string_view::npos) break;
      f = tab + 1;
    }
    std::u16string name;
    if (fields.size() == 2 && fields[0] == "K" && Unescape(fields[1], &name)) {
      std::u16string path = CleanKey(name);
      StoredKey& key = (*keys)[Fold(path)];
      if (key.path.empty()) key.path = path;
      current = &key;
      continue;
    }
    if (fields.size() == 4 && fields[0] == "V" && current && Unescape(fields[1], &name) &&
        !fields[3].empty()) {
      StoredValue v;
      v.name = name;
      char* endp = nullptr;
      std::string typeText(fields[2]);
      unsigned long type = std::strtoul(typeText.c_str(), &endp, 10);
      bool ok = !typeText.empty() && *endp == 0 && type <= 0xFFFFFFFFul;
      v.value.type = static_cast<uint32_t>(type);
      std::string_view payload = fields[3].substr(1);
      if (ok && fields[3][0] == 's') {
        std::u16string t;
        ok = Unescape(payload, &t);
        t.push_back(u'\0');
        for (char16_t c : t) v.value.data.push_back(static_cast<uint8_t>(c & 0xFF)), v.value.data.push_back(static_cast<uint8_t>(c >> 8));
      } else if (ok && fields[3][0] == 'x' && payload.size() % 2 == 0) {
        for (size_t i = 0; ok && i < payload.size(); i += 2) {
          int hi = HexDigit(payload[i]), lo = HexDigit(payload[i + 1]);
          ok = hi >= 0 && lo >= 0;
          v.value.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
      } else {
        ok = false;
      }
      if (ok) {
        current->values[Fold(name)] = std::move(v);
        continue;
      }
    }
    DebugLog(u"! registry: malformed line %d ignored\n", lineNo);
    ++*dropped;
  }
  return true;
}

// ---- file access ----

fs::path FileLocked(Store& s) {
  if (s.file.empty()) s.file = KnownFolder_Get(KnownFolder::Config) / "varne" / "registry";
  return s.file;
}

// Holds the advisory lock beside the store file (shared between processes).
class FileLock {
public:
  explicit FileLock(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path lockFile = file;
    lockFile += ".lock";
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

private:
  int fd_ = -1;
};

// Reads the file again when it changed since it was last read.
void RefreshLocked(Store& s) {
  fs::path file = FileLocked(s);
  Stamp now = StampOf(file);
  if (s.loaded && now == s.stamp) return;
  s.loaded = true;
  s.stamp = now;
  s.keys.clear();
  s.damaged = false;
  if (!now.exists) return;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DebugLog(u"! registry: cannot read %s\n", Text_FromUtf8(file.string()).c_str());
    s.damaged = true;
    return;
  }
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  int dropped = 0;
  if (n < 0) {
    DebugLog(u"! registry: reading %s failed\n", Text_FromUtf8(file.string()).c_str());
    s.damaged = true;
  } else if (!Parse(text, &s.keys, &dropped)) {
    DebugLog(u"! registry: %s is not a registry file\n", Text_FromUtf8(file.string()).c_str());
    s.damaged = true;
  } else if (dropped > 0) {
    s.damaged = true;
  }
}

// A store that was not read whole is renamed to "<file>.unreadable" (".unreadable-2", ... when
// that is taken) before a write replaces it, so whatever it held stays for the player to
// recover; standard error says so, as the player must act. False (and nothing written) when it
// cannot be moved.
bool KeepAsideLocked(Store& s) {
  fs::path file = FileLocked(s);
  if (!StampOf(file).exists) return true;
  for (int n = 1; n <= 1000; ++n) {
    fs::path aside = file;
    aside += n == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    std::error_code ec;
    if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
    fs::rename(file, aside, ec);
    if (ec) break;
    std::fprintf(stderr,
                 "varne: the settings in %s could not all be read; the file is kept as %s and the game writes a "
                 "new one from what it could read\n",
                 file.c_str(), aside.c_str());
    s.damaged = false;
    s.stamp = StampOf(file);  // none now: what was read stays until the new file is written
    return true;
  }
  std::fprintf(stderr, "varne: the settings in %s could not all be read, nor be kept aside; they are not changed\n",
               file.c_str());
  return false;
}

// Writes the keys to a temporary file, flushes it and renames it over the store.
bool SaveLocked(Store& s, const std::map<std::u16string, StoredKey>& keys) {
  fs::path file = FileLocked(s);
  int crash = s.crashPoint;
  s.crashPoint = 0;
  if (!AtomicFile_Replace(file, Serialise(keys), crash)) {
    if (!crash) DebugLog(u"! registry: writing %s failed\n", Text_FromUtf8(file.string()).c_str());
    return false;
  }
  s.keys = keys;
  s.stamp = StampOf(file);
  return true;
}

void AddKeyAndParents(std::map<std::u16string, StoredKey>* keys, const std::u16string& path) {
  for (size_t end = 0; end != std::u16string::npos;) {
    end = path.find(u'\\', end + 1);
    std::u16string prefix = path.substr(0, end);
    StoredKey& key = (*keys)[Fold(prefix)];
    if (key.path.empty()) key.path = prefix;
  }
}

// Runs one change under both locks on the freshly read store and saves the result.
template <typename Change>
bool Modify(Change change) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  FileLock fileLock(FileLocked(s));
  RefreshLocked(s);
  std::map<std::u16string, StoredKey> keys = s.keys;
  if (!change(&keys)) return false;
  // A change that leaves the store as it is (the same values written again at every start)
  // costs no rewrite and flush of the same bytes.
  if (s.stamp.exists && Serialise(keys) == Serialise(s.keys)) return true;
  if (s.damaged && !KeepAsideLocked(s)) return false;
  return SaveLocked(s, keys);
}

}  // namespace

void RegStore_SetFile(const fs::path& file) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.file = file;
  s.loaded = false;
  s.keys.clear();
}

void RegStore_SetCrashPointForTest(int point) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.crashPoint = point;
}

bool RegStore_KeyExists(std::u16string_view key) {
  std::u16string path = CleanKey(key);
  if (path.empty()) return true;  // the root itself
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  RefreshLocked(s);
  return s.keys.count(Fold(path)) != 0;
}

bool RegStore_CreateKey(std::u16string_view key) {
  std::u16string path = CleanKey(key);
  if (path.empty()) return true;
  if (RegStore_KeyExists(path)) return true;
  return Modify([&](std::map<std::u16string, StoredKey>* keys) {
    AddKeyAndParents(keys, path);
    return true;
  });
}

bool RegStore_GetValue(std::u16string_view key, std::u16string_view name, RegValue* out) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  RefreshLocked(s);
  auto k = s.keys.find(Fold(CleanKey(key)));
  if (k == s.keys.end()) return false;
  auto v = k->second.values.find(Fold(name));
  if (v == k->second.values.end()) return false;
  if (out) *out = v->second.value;
  return true;
}

bool RegStore_SetValue(std::u16string_view key, std::u16string_view name, const RegValue& value) {
  return RegStore_SetValues({RegWrite{std::u16string(key), std::u16string(name), value}});
}

RegValue RegStore_StringValue(std::u16string_view text) {
  RegValue value;
  value.type = REGV_SZ;
  value.data.reserve(2 * text.size() + 2);
  for (char16_t unit : text) {
    value.data.push_back(static_cast<uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<uint8_t>(unit >> 8));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

bool RegStore_SetValues(const std::vector<RegWrite>& writes) {
  if (writes.empty()) return true;
  for (const RegWrite& w : writes)
    if (CleanKey(w.key).empty()) {
      DebugLog(u"! registry: no values at the root\n");
      return false;
    }
  return Modify([&](std::map<std::u16string, StoredKey>* keys) {
    for (const RegWrite& w : writes) {
      std::u16string path = CleanKey(w.key);
      AddKeyAndParents(keys, path);
      StoredValue& v = (*keys)[Fold(path)].values[Fold(w.name)];
      if (v.name.empty()) v.name = w.name;
      v.value = w.value;
    }
    return true;
  });
}

bool RegStore_DeleteValue(std::u16string_view key, std::u16string_view name) {
  return Modify([&](std::map<std::u16string, StoredKey>* keys) {
    auto k = keys->find(Fold(CleanKey(key)));
    if (k == keys->end()) return false;
    return k->second.values.erase(Fold(name)) != 0;
  });
}
