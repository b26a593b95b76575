// The main of every test suite: GoogleTest with the engine reset before each test. One process
// runs many tests (ctest runs a suite in shards), so what a test changes of the process itself,
// its environment variables and its working folder, is also put back as it was at the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine_reset.h"

extern char** environ;

namespace {
std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return vars;
}

class ResetBetweenTests : public ::testing::EmptyTestEventListener {
public:
  ResetBetweenTests() : environment_(Environment()), folder_(std::filesystem::current_path()) {}

private:
  void OnTestStart(const ::testing::TestInfo&) override {
    // Only the variables that differ are touched.
    for (const auto& [name, value] : Environment()) {
      auto kept = environment_.find(name);
      if (kept == environment_.end()) unsetenv(name.c_str());
      else if (kept->second != value) setenv(name.c_str(), kept->second.c_str(), 1);
    }
    for (const auto& [name, value] : environment_)
      if (!getenv(name.c_str())) setenv(name.c_str(), value.c_str(), 1);
    std::error_code error;
    if (std::filesystem::current_path(error) != folder_) std::filesystem::current_path(folder_, error);
    Engine_resetForTests();
  }

  std::map<std::string, std::string> environment_;
  std::filesystem::path folder_;
};

// Each test process gets a temporary folder of its own, so suites running side by side (the
// shards of one suite, other checkouts on the same machine) never write the same file in it.
// Returns the folder made, or an empty path when the caller already chose one.
std::filesystem::path MakeProcessTempFolder() {
  if (const char* chosen = getenv("TEST_TMPDIR"); chosen && *chosen) return {};
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "varne_test_XXXXXX").string();
  if (error || !mkdtemp(pattern.data())) return {};
  setenv("TEST_TMPDIR", pattern.c_str(), 1);
  return pattern;
}
}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path temp = MakeProcessTempFolder();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  const int result = RUN_ALL_TESTS();
  std::error_code error;
  if (!temp.empty()) std::filesystem::remove_all(temp, error);
  return result;
}
