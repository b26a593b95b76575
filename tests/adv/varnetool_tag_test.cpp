// varnetool tag: the node and the route of each tag as a scenario writer would check them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/run_program.h"

namespace {

TEST(VarnetoolTag, PrintsEachNodeAndItsRoute) {
  std::string out = (std::filesystem::temp_directory_path() / ("varnetool-tag-" + std::to_string(getpid()))).string();
  EXPECT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "tag", "<TextMode type='AUTO'>", "</textspeed>", "<nope",
                        "<se src='bell' delay='2'>"},
                       out, out),
            1);  // one text was no tag
  std::ifstream in(out);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(out);
  EXPECT_EQ(text,
            "<TextMode type='AUTO'>\n"
            "  name: TextMode\n"
            "  attribute type = 'AUTO'\n"
            "  route:\n"
            "    -> ScenarioTag_textmode <TextMode type='AUTO'>\n"
            "      TextState_setTextMode 3\n"
            "</textspeed>\n"
            "  name: /textspeed\n"
            "  route:\n"
            "    -> ScenarioTag_textspeed </textspeed>\n"
            "      TextState_setCharMs 0 0\n"
            "<nope\n"
            "  not a tag\n"
            "<se src='bell' delay='2'>\n"
            "  name: se\n"
            "  attribute src = 'bell'\n"
            "  attribute delay = '2'\n"
            "  route:\n"
            "    queued (a positive delay)\n");
}

}  // namespace
