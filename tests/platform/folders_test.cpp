/*
 * Checks the folder, executable-path, single-instance and URL-opening functions against a real
 * file system and real processes. Apart from the executable check, a test makes a scratch
 * directory, points environment variables into it and compares what the functions return or leave
 * on disk. The variables go back to their old state when the guard objects leave scope.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope of a test.
class EnvVar {
public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // name is kept only as a pointer, so it must outlive the guard.
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

private:
  const char* name_;
  bool had_;
  std::string old_;
};

fs::path TempDir(const char* tag) {
  fs::path dir = fs::temp_directory_path() / (std::string("varne-") + tag + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(Folders, KnownFoldersFollowXdg) {
  fs::path dir = TempDir("xdg");
  EnvVar home("HOME", (dir / "home").string());
  EnvVar config("XDG_CONFIG_HOME", (dir / "cfg").string());
  // A relative XDG path must not be used, so AppData falls back to .local/share under HOME.
  EnvVar data("XDG_DATA_HOME", "relative/ignored");
  fs::create_directories(dir / "cfg");
  EXPECT_EQ(KnownFolder_Get(KnownFolder::AppData), dir / "home/.local/share");
  EXPECT_EQ(KnownFolder_Get(KnownFolder::Config), dir / "cfg");
  EXPECT_EQ(KnownFolder_Get(KnownFolder::Documents), dir / "home/Documents");
  struct Case {
    const char* line;
    fs::path expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", dir / "home/Dokumente"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", dir / "home"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", dir / "home/Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", dir / "home/Documents"},
  };
  for (const Case& c : cases) {
    // The temporary stream truncates the file and closes at the end of the statement, so each case
    // is on disk before the lookup; a result cached from the first case would make later ones
    // fail.
    std::ofstream(dir / "cfg/user-dirs.dirs") << c.line;
    EXPECT_EQ(KnownFolder_Get(KnownFolder::Documents), c.expected) << c.line;
  }
  fs::remove_all(dir);
}

TEST(Folders, ExecutableDir) {
  fs::path dir = Process_ExecutableDir();
  EXPECT_TRUE(fs::exists(dir / "test_platform"));
}

TEST(Folders, SingleInstanceLockExcludesOtherProcesses) {
  fs::path dir = TempDir("run");
  EnvVar runtime("XDG_RUNTIME_DIR", dir.string());
  auto childCanAcquire = [] {
    pid_t pid = fork();
    if (pid == 0) {
      SingleInstance_Release();  // forget the parent's lock state, as a new process would
      // _exit skips the exit handlers and buffered output inherited from the test process; the
      // exit status carries the answer, 0 for acquired.
      _exit(SingleInstance_Acquire(u"Brand/Title") ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(SingleInstance_Acquire(u"Brand/Title"));
  EXPECT_TRUE(SingleInstance_Acquire(u"Brand/Title"));  // already ours
  // The child's release must leave the parent's lock standing, or its own attempt would succeed.
  EXPECT_FALSE(childCanAcquire());
  // The name cannot reach outside the runtime folder.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
  SingleInstance_Release();
  EXPECT_TRUE(childCanAcquire());
  fs::remove_all(dir);
}

TEST(Folders, OpenUrlOnlyHttpThroughAnArgumentVector) {
  fs::path dir = TempDir("url");
  fs::path out = dir / "args";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << out.string() << "'; done\necho >> '"
           << out.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  EnvVar path("PATH", dir.string());
  const char16_t* refused[] = {u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://x", u"http://",
                               u"http://a b", u"https://x\n--help", u"mailto:a@b", u"-http://x", u"http:x"};
  for (const char16_t* url : refused) EXPECT_FALSE(Shell_OpenUrl(url));
  ASSERT_TRUE(Shell_OpenUrl(u"HTTPS://example.com/a?b=$(id)&c=`x`;d"));
  std::string text;
  // The script writes its newline last, so finding one means the record is complete; until then
  // the file is polled up to 500 times at 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  EXPECT_EQ(text, "[HTTPS://example.com/a?b=$(id)&c=`x`;d]\n");
  fs::remove_all(dir);
}
