// varnetool sq: scripts run under the default budget and cap, which the options change, and
// every uncaught error is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

// Gives each test a temporary folder of its own for the scripts, the compiled files and the
// captured output, and runs the tool as a separate program, so that exit statuses and both output
// streams are checked as a user would see them.
class SqTool : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char pattern[] = "/tmp/varne_sqtool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the script with the options; its exit status, with stderr in err_.
  int Run(const std::string& script, std::vector<std::string> options = {}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. Each call overwrites the previous script.
    std::ofstream(dir_ / "s.nut") << script;
    return RunFile("s.nut", options);
  }
  // Runs a file already in the folder, such as compiled code from an earlier run. The options go
  // before the path.
  int RunFile(const std::string& name, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {std::string(VARNE_BINARY_DIR) + "/tools/varnetool", "sq"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir_ / name).string());
    std::string errPath = (dir_ / "err.txt").string(), outPath = (dir_ / "out.txt").string();
    int status = RunProgram(args, outPath, errPath);
    std::ifstream in(errPath), out(outPath);
    // Both texts are replaced, not appended to, so they describe the latest run alone.
    err_.assign(std::istreambuf_iterator<char>(in), {});
    out_.assign(std::istreambuf_iterator<char>(out), {});
    return status;
  }

  std::filesystem::path dir_;
  std::string err_, out_;
};

// Status 0 means the script ran to its end, 1 an uncaught error and 2 an option value that is
// refused. Two scripts appear both with and without an option, so the changed limit alone explains
// the different result.
TEST_F(SqTool, LimitsByDefaultAndByOption) {
  struct Case {
    const char* script;
    std::vector<std::string> options;
    const char* error;  // null: runs to its end
  } cases[] = {
      {"while (true) {}", {}, "operation limit exceeded"},
      {"for (local i = 0; i < 100000; i++) {}", {}, nullptr},
      {"for (local i = 0; i < 100000; i++) {}", {"--op-limit", "1000"}, "operation limit exceeded"},
      {"local a = array(200000000, 1)", {}, "out of memory"},
      {"local a = array(2000000, 1)", {}, nullptr},
      {"local a = array(2000000, 1)", {"--memory-limit", "16"}, "out of memory"},
      {"function r(n) { return r(n + 1) + 1; } r(0);", {}, "stack overflow"},
  };
  for (const Case& c : cases) {
    int status = Run(c.script, c.options);
    if (!c.error) {
      EXPECT_EQ(status, 0) << c.script << "\n" << err_;
      continue;
    }
    EXPECT_EQ(status, 1) << c.script;
    // Matching on through the CALLSTACK heading checks that the report goes on after the message.
    EXPECT_NE(err_.find("\nAN ERROR HAS OCCURED [" + std::string(c.error) + "]\n\nCALLSTACK\n"), std::string::npos)
        << c.script << "\n" << err_.substr(0, 300);
  }
  EXPECT_EQ(Run("print(1)", {"--op-limit", "x"}), 2);
}

TEST_F(SqTool, CompilesTracesAndWakesUp) {
  const char* script =
      "function gen() { yield \"a\"; yield \"b\" }\n"
      "local g = gen(); print(resume g + resume g)\n"
      "local r = suspend(\"top\")\n"
      "print(\" woke \" + r)\n";
  ASSERT_EQ(Run(script, {"--compile", (dir_ / "s.cnut").string()}), 0) << err_;
  EXPECT_EQ(out_, "") << "compiling does not run it";
  ASSERT_EQ(RunFile("s.cnut"), 0) << err_;
  // The two resumes yield "a" and "b". The wake-up hands suspend a null, which is what r prints
  // as.
  EXPECT_EQ(out_, "ab woke (null : 0x00000000)");
  EXPECT_NE(err_.find("suspended with top; woken up"), std::string::npos) << err_;
  // The whole of stderr is compared, so a trace has one entry per executed line between the call
  // and the return, and nothing else.
  ASSERT_EQ(Run("local x = 1\nx += 2\n", {"--trace"}), 0) << err_;
  EXPECT_EQ(err_, "call main\nline " + (dir_ / "s.nut").string() + ":1 in main\nline " + (dir_ / "s.nut").string() +
                      ":2 in main\nreturn main\n");
  std::ofstream(dir_ / "bad.cnut") << "\xFA\xFAVSQC";
  EXPECT_EQ(RunFile("bad.cnut"), 1);
  EXPECT_NE(err_.find("the compiled code is cut short"), std::string::npos) << err_;
}

// The io library documents have: its paths are relative to the folder the tool runs in, as a
// document's are to the game folder.
TEST_F(SqTool, ScriptsHaveTheIoLibraryOfDocuments) {
  // The tool inherits this folder, which lets the script below use bare file names.
  std::filesystem::current_path(dir_);
  std::ofstream(dir_ / "lib.nut") << "return \"lib\"";
  // The sum runs from left to right: 3 + 3 is added as integers to give 6, and only then does
  // "lib" turn it into text.
  ASSERT_EQ(Run("writeclosuretofile(\"c.cnut\", compilestring(\"enum E { a = 3 } return E.a\"))\n"
                "print(dofile(\"c.cnut\") + loadfile(\"c.cnut\")() + dofile(\"lib.nut\") + \" \" + typeof file)\n"),
            0)
      << err_;
  EXPECT_EQ(out_, "6lib class");
}

}  // namespace
