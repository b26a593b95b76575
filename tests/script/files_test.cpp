/*
 * Saves a tiny program, its read labels and its static variables from one processor to files in a
 * temporary directory, then loads them into a second one. The path root and the stream manager are
 * set up before the first file is touched. The second processor starts empty and gets its labels
 * and variables from the program image, so that is loaded before the two data files.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "script/script_io.h"
#include "script_fixture.h"
#include "stream/stream_io.h"

namespace {

TEST(ScriptFiles, ImageReadLabelsAndGlobalsThroughStreams) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("varne_script_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PathResolver_AddRoot(dir);
  StreamIOMan_Setup();
  Scope* globals = Scope_New(nullptr);
  DefineInt(globals, u"g_total", STORAGE_STATIC);
  ScenarioProcessor* a = MakeProcessor({OP_STOP}, {}, globals, {{u"main", 0}, {u"next", 0}});
  auto path = [&](const char* name) { return Text_FromUtf8((dir / name).string()); };

  MemoryOut image;
  ASSERT_TRUE(ScenarioProcessor_WriteImage(a, image));
  ASSERT_TRUE(ScriptFile_Write(path("exec.dat"), image.bytes()));
  ScenarioProcessor_MarkLabelRead(a, u"next");
  // Sets each of the four bytes to 7, so comparing the first byte after loading is enough to tell
  // it from a cleared variable.
  memset(ProcessorMemory_GetAddress(a->memory, u"g_total"), 7, 4);
  EXPECT_EQ(ScenarioProcessor_SaveReadLabel(a, path("read.dat")), 1);
  EXPECT_EQ(ScenarioProcessor_SaveGlobalsFile(a, path("global.dat")), 1);

  ScenarioProcessor* b = ScenarioProcessor_New(0);
  ASSERT_EQ(ScenarioProcessor_LoadFile(b, path("exec.dat")), 1);
  EXPECT_EQ(ScenarioProcessor_LoadReadLabels(b, path("read.dat")), 1);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(b, u"next"), 1);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(b, u"main"), 0);
  EXPECT_EQ(ScenarioProcessor_LoadGlobalsFile(b, path("global.dat")), 1);
  EXPECT_EQ(*ProcessorMemory_GetAddress(b->memory, u"g_total"), 7);
  EXPECT_EQ(ScenarioProcessor_LoadFile(b, path("missing.dat")), 0);
  EXPECT_EQ(ScenarioProcessor_LoadReadLabels(b, path("missing.dat")), 0);
  EXPECT_NE(b->program, nullptr);  // a missing file changes nothing
  ScenarioProcessor_Free(a);
  ScenarioProcessor_Free(b);
  StreamIOMan_Release();
  fs::remove_all(dir);
}

}  // namespace
