// Known folders, the program's folder, the single-instance lock and opening web pages.
#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug_log.h"
#include "platform/text.h"

// Answers questions about the process's surroundings from the environment, the password database
// and /proc, and hands web addresses to the desktop. Folder lookups keep no state: each call reads
// the environment again and falls back step by step, starting from Home(), so a changed variable
// shows at the next call. The instance lock is one process-wide record behind a mutex; acquiring
// it builds a file name, asks KnownFolder_Get for the runtime folder and keeps the locked
// descriptor open until release.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An environment variable naming a folder; XDG requires absolute paths, others are ignored.
fs::path AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return fs::path(v);
  return {};
}

fs::path Home() {
  // HOME wins over the password database, so setting it moves the folders derived from it; the
  // temporary folder is the last resort.
  fs::path home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  // getpwuid_r returns 0 with a null result when the user has no entry, hence both tests. The
  // strings of pw lie in buffer, so the path is built before returning.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
    return fs::path(result->pw_dir);
  return fs::temp_directory_path();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
fs::path DocumentsFromUserDirs(const fs::path& configHome, const fs::path& home) {
  // A missing file just ends the loop at once, and the empty result sends the caller to
  // ~/Documents.
  std::ifstream in(configHome / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // 18 is the length of the key with its equals sign. A commented-out line fails here because
    // its first character is '#'.
    if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string value = line.substr(start + 18);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;  // the file escapes '"', '\\' and '$' with a backslash
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    // What follows must be empty or begin with a slash, so "$HOMEWORK/x" is not taken for the home
    // folder. The slash is cut off because appending an absolute path would replace home.
    if (unescaped.rfind("$HOME", 0) == 0) {
      std::string rest = unescaped.substr(5);
      if (rest.empty()) return home;
      if (rest[0] == '/') return home / rest.substr(1);
    } else if (!unescaped.empty() && unescaped[0] == '/') {
      return fs::path(unescaped);
    }
  }
  return {};
}

struct InstanceLock {
  std::mutex lock;
  // -1 means no lock is held; name has a meaning only while fd is open.
  int fd = -1;
  std::u16string name;
};

InstanceLock& instanceLock() {
  static InstanceLock instance;
  return instance;
}

}  // namespace

fs::path KnownFolder_Get(KnownFolder which) {
  fs::path home = Home();
  fs::path config = AbsoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = home / ".config";
  switch (which) {
    case KnownFolder::AppData: {
      fs::path data = AbsoluteEnv("XDG_DATA_HOME");
      return data.empty() ? home / ".local" / "share" : data;
    }
    case KnownFolder::Documents: {
      fs::path docs = DocumentsFromUserDirs(config, home);
      return docs.empty() ? home / "Documents" : docs;
    }
    case KnownFolder::Config:
      return config;
    case KnownFolder::Runtime: {
      fs::path runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
      std::error_code ec;
      // The error_code form gives an empty path instead of throwing when there is no temporary
      // folder.
      return runtime.empty() ? fs::temp_directory_path(ec) : runtime;
    }
  }
  return {};
}

fs::path Process_ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    DebugLog(u"! cannot read /proc/self/exe\n");
    return fs::current_path(ec);
  }
  return exe.parent_path();
}

bool SingleInstance_Acquire(std::u16string_view name) {
  InstanceLock& inst = instanceLock();
  std::lock_guard<std::mutex> guard(inst.lock);
  if (inst.fd >= 0) {
    // Asking again for the held name succeeds but is not counted: one release ends it.
    if (inst.name == name) return true;
    DebugLog(u"! single instance: another lock is already held\n");
    return false;
  }
  // The name becomes part of a file name: anything but letters, digits, '-' and '.' is
  // written as _XXXX so that no name can reach another folder.
  std::string file = "varne-";
  // Without a per-user runtime folder the file lands in the shared temporary folder, where the
  // user id keeps two users' locks apart.
  if (!std::getenv("XDG_RUNTIME_DIR")) file += std::to_string(getuid()) + "-";
  static const char* hex = "0123456789abcdef";
  for (char16_t c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        c == u'-' || (c == u'.' && !file.empty() && file.back() != '.')) {
      file += static_cast<char>(c);
    } else {
      file += '_';
      // Four digits, highest first: '/' becomes _002f. As '_' itself becomes _005f, two different
      // names cannot give the same file.
      for (int shift = 12; shift >= 0; shift -= 4) file += hex[(c >> shift) & 0xF];
    }
  }
  file += ".lock";
  fs::path path = KnownFolder_Get(KnownFolder::Runtime) / file;
  // O_CLOEXEC keeps the descriptor out of programs started later, such as the browser, which would
  // otherwise hold the lock after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DebugLog(u"! single instance: cannot open %s\n", Text_FromUtf8(path.string()).c_str());
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  inst.fd = fd;
  inst.name = std::u16string(name);
  return true;
}

void SingleInstance_Release() {
  InstanceLock& inst = instanceLock();
  std::lock_guard<std::mutex> guard(inst.lock);
  // Closing drops the lock; the file stays behind for the next acquire.
  if (inst.fd >= 0) ::close(inst.fd);
  inst.fd = -1;
  inst.name.clear();
}

bool Shell_OpenUrl(std::u16string_view url) {
  auto startsWithI = [&](std::u16string_view prefix) {
    return url.size() > prefix.size() && U16_IEquals(url.substr(0, prefix.size()), prefix);
  };
  if (!startsWithI(u"http://") && !startsWithI(u"https://")) {
    DebugLog(u"! open url: only http and https are opened\n");
    return false;
  }
  for (char16_t c : url)
    if (c <= 0x20 || c == 0x7F) {
      DebugLog(u"! open url: space or control character in the address\n");
      return false;
    }
  std::string address = Text_ToUtf8(url);
  char program[] = "xdg-open";
  char* argv[] = {program, address.data(), nullptr};
  pid_t pid;
  // Success means only that xdg-open was started; its exit status is not looked at.
  int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    DebugLog(u"! open url: cannot start xdg-open (%d)\n", rc);
    return false;
  }
  // Reap the child when it ends so that it leaves no zombie behind.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
