// The main of every test suite: GoogleTest with the engine reset before each test. One process
// runs many tests (ctest runs a suite in shards), so what a test changes of the process itself,
// its environment variables and its working folder, is also put back as it was at the start.
#include <gtest/gtest.h>
#include <unistd.h>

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
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  return RUN_ALL_TESTS();
}
