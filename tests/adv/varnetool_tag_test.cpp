// varnetool tag: the node and the route of each tag as a scenario writer would check them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/run_program.h"

namespace {

// The eight argument texts are echoed and explained in the order given, so one run covers an
// opening tag, a closing tag, a text without its closing bracket, a delayed tag and a handler that
// issues further tags.
TEST(VarnetoolTag, PrintsEachNodeAndItsRoute) {
  // The process id keeps test processes running side by side from sharing one output file.
  std::string out = (std::filesystem::temp_directory_path() / ("varnetool-tag-" + std::to_string(getpid()))).string();
  EXPECT_EQ(RunProgram({VARNE_BINARY_DIR "/tools/varnetool", "tag", "<TextMode type='AUTO'>", "</textspeed>", "<nope",
                        "<se src='bell' delay='2'>", "<cutinclear dir='l' time='0.5'>", "<sestop time='0.5'>"},
                       out, out),
            1);  // one text was no tag
  std::ifstream in(out);
  // Stream-buffer iterators skip no white space, so the newlines and the indentation reach the
  // comparison.
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(out);
  // The whole output is compared, so an extra line or a changed order fails too. With delay 2, se
  // shows only the queue and no handler, while cutinclear passes its time of 0.5 on to both
  // layerclear and wait.
  EXPECT_EQ(text,
            "<TextMode type='AUTO'>\n"
            "  name: TextMode\n"
            "  attribute type = 'AUTO'\n"
            "  route:\n"
            "    -> ScenarioTag_textmode <TextMode type='AUTO'>\n"
            "</textspeed>\n"
            "  name: /textspeed\n"
            "  route:\n"
            "    -> ScenarioTag_textspeed </textspeed>\n"
            "<nope\n"
            "  not a tag\n"
            "<se src='bell' delay='2'>\n"
            "  name: se\n"
            "  attribute src = 'bell'\n"
            "  attribute delay = '2'\n"
            "  route:\n"
            "    queued (a positive delay)\n"
            // the tags a handler issues follow it
            "<cutinclear dir='l' time='0.5'>\n"
            "  name: cutinclear\n"
            "  attribute dir = 'l'\n"
            "  attribute time = '0.5'\n"
            "  route:\n"
            "    -> ScenarioTag_cutinclear <cutinclear dir='l' time='0.5'>\n"
            "    -> Cutin2_dispatchLayerTag <layerclear id='cutin' position='412 300' time='0.5'>\n"
            "    -> ScenarioTag_wait <wait time='0.5'>\n"
            // what reaches the stand-ins, indented
            "<sestop time='0.5'>\n"
            "  name: sestop\n"
            "  attribute time = '0.5'\n"
            "  route:\n"
            "    -> ScenarioTag_sestop <sestop time='0.5'>\n");
}

}  // namespace
