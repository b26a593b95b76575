// The system unit's tests: a temporary game folder (GameFolderTest) and, beside it, a temporary
// home with the XDG folders and the registry store, so nothing reaches the user's own.
// Programs are compiled from script source held in the test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "script/compiler/compiler.h"
#include "script/natives.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_io.h"

// Sets an environment variable for the life of the object.
class EnvVar {
public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The image of a program compiled from source (empty, with the errors printed, when it fails).
inline std::vector<uint8_t> CompileImage(const std::u16string& source) {
  std::vector<CompileError> errors;
  CompileOptions options;
  options.errors = &errors;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_CompileText(u"test.vx", source, &options);
  std::vector<uint8_t> bytes;
  if (program) {
    MemoryOut out;
    if (Program_Write(program, options.globalScope, options.functions, out)) bytes = out.bytes();
  } else {
    ADD_FAILURE() << Text_ToUtf8(CompileErrors_Format(errors));
  }
  Program_Free(program);
  Scope_Free(options.globalScope);
  FunctionTable_Free(options.functions);
  return bytes;
}

class SystemTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    char pattern[] = "/tmp/varne_user_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    user_ = std::filesystem::canonical(pattern);
    home_ = std::make_unique<EnvVar>("HOME", (user_ / "home").string());
    config_ = std::make_unique<EnvVar>("XDG_CONFIG_HOME", (user_ / "config").string());
    data_ = std::make_unique<EnvVar>("XDG_DATA_HOME", (user_ / "data").string());
    RegStore_SetFile({});
  }
  void TearDown() override {
    RegStore_SetFile({});
    data_.reset();
    config_.reset();
    home_.reset();
    std::error_code ec;
    std::filesystem::remove_all(user_, ec);
    GameFolderTest::TearDown();
  }

  // The engine ini, written as the engine reads it (CP932).
  void writeEngineIni(const std::u16string& text) { writeFile("data/system/varne.ini", cp932(text)); }
  void writeProgram(const std::string& rel, const std::u16string& source) {
    std::vector<uint8_t> image = CompileImage(source);
    writeFile(rel, std::string(image.begin(), image.end()));
  }
  static std::string cp932(const std::u16string& text) {
    std::string bytes;
    EXPECT_TRUE(Text_ToCp932(text, &bytes));
    return bytes;
  }
  std::u16string gameText() const { return Text_FromUtf8(dir_.string()); }
  std::u16string userText(const std::string& rel) const { return Text_FromUtf8((user_ / rel).string()); }

  std::filesystem::path user_;  // home/, config/, data/
  std::unique_ptr<EnvVar> home_, config_, data_;
};
