// The script-context stack: the program loaded into the main context with its global and read
// data, the add-on program, pushing and popping contexts, jumps to labels, variables.
#include <gtest/gtest.h>

#include <vector>

#include "common/log_capture.h"
#include "script/processor.h"
#include "shell/app.h"
#include "script/script_io.h"
#include "script/script_memory.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace {

std::vector<int32_t> g_marks;  // arguments of the programs' calls to "Mark"

int32_t Mark(ScenarioProcessor*, const int32_t* cells, int32_t count) {
  g_marks.push_back(count > 0 ? cells[0] : -1);
  return 0;
}

// The main program: "main" marks 1 and stops; "title" marks 2.
constexpr const char16_t* kMain =
    u"extern int Mark();\n"
    u"static int g_seen;\n"
    u"int plain;\n"
    u"main:\n"
    u"\tMark(1);\n"
    u"\tplain = 7;\n"
    u"\tgoto done;\n"
    u"title:\n"
    u"\tMark(2);\n"
    u"done:\n";

// The add-on program: its "system_onLoad" marks 30, its label "extra" marks 31.
constexpr const char16_t* kAppend =
    u"extern int Mark();\n"
    u"int a_value;\n"
    u"void __stdcall system_onLoad() { Mark(30); a_value = 5; }\n"
    u"main:\n"
    u"\tMark(32);\n"
    u"\tgoto end;\n"
    u"extra:\n"
    u"\tMark(31);\n"
    u"end:\n";

class ContextTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    g_marks.clear();
    VarneSystem_addNative(u"Mark", Mark);
    VarneSystem_init();
  }
  void TearDown() override {
    VarneSystem_freeContexts();
    SystemTest::TearDown();
  }
  // Runs the current context until it stops or awaits.
  static void Step() { VarneSystem_stepScript(); }
  // What a previous run of the program left in the system save folder (here the game folder:
  // the folders are not set up): its static globals, g_seen at 9, and its read counts, one
  // label read.
  static void leaveSavedData(const char16_t* source, const char16_t* readFile, const char16_t* readLabel) {
    ScenarioProcessor* before = ScenarioProcessor_New(0);
    std::vector<uint8_t> image = CompileImage(source);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(before, image.data(), image.size()));
    if (uint8_t* seen = ProcessorMemory_GetAddress(before->memory, u"g_seen")) seen[0] = 9;
    ASSERT_TRUE(ScenarioProcessor_SaveGlobalsFile(before, u"global.dat"));
    ScenarioProcessor_MarkLabelRead(before, readLabel);
    ASSERT_TRUE(ScenarioProcessor_SaveReadLabel(before, readFile));
    ScenarioProcessor_Free(before);
  }
};

TEST_F(ContextTest, ProgramLoadsIntoTheMainContextWithItsGlobalAndReadData) {
  leaveSavedData(kMain, u"read.dat", u"title");
  writeProgram("data/system/exec.DAT", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.DAT"));
  ScenarioProcessor* main = VarneSystem_getMainContext();
  ASSERT_NE(main->program, nullptr);
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 9);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"title"), 1);

  VarneSystem_runMain();
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{1});  // the natives were linked
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 7);
  EXPECT_EQ(VarneSystem_setVar(u"plain", 11), 1);
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 11);
  EXPECT_EQ(VarneSystem_setVar(u"missing", 1), 0);
  EXPECT_EQ(VarneSystem_getVar(u"missing"), 0);
  VarneSystem_resetContextVars();  // non-static globals only
  EXPECT_EQ(VarneSystem_getVar(u"plain"), 0);
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 9);
}

TEST_F(ContextTest, AVariableReadInPlaceFollowsScriptsLoadsAndContextChanges) {
  // Every read gives what the lookup by name gives at that moment.
  VarneVarSlot plain{u"plain"}, seen{u"g_seen"}, addOn{u"a_value"}, appendFlag{u"S_APPEND"}, later{u"later"};
  auto same = [](VarneVarSlot& slot) {
    int32_t value = VarneSystem_readVar(&slot);
    EXPECT_EQ(value, VarneSystem_getVar(slot.name)) << char(slot.name[0]);
    return value;
  };
  EXPECT_EQ(same(plain), 0) << "no context yet";
  leaveSavedData(kMain, u"read.dat", u"title");
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(same(plain), 0);
  EXPECT_EQ(same(seen), 9);
  EXPECT_EQ(same(later), 0) << "not in this program";
  {
    // Its lookup is logged on every read, as the lookup by name logs it.
    LogCapture log;
    VarneSystem_getVar(u"later");
    size_t once = log.count();
    ASSERT_GT(once, 0u);
    VarneSystem_readVar(&later);
    VarneSystem_readVar(&later);
    EXPECT_EQ(log.count(), 3 * once);
  }
  VarneSystem_runMain();
  Step();
  EXPECT_EQ(same(plain), 7) << "set by the script";
  VarneSystem_setVar(u"plain", 11);
  EXPECT_EQ(same(plain), 11);
  VarneSystem_resetContextVars();
  EXPECT_EQ(same(plain), 0);
  ProcessorMemory_GetAddress(VarneSystem_getMainContext()->memory, u"g_seen")[0] = 4;
  EXPECT_EQ(same(seen), 4);
  ASSERT_TRUE(ScenarioProcessor_LoadGlobalsFile(VarneSystem_getMainContext(), u"global.dat"));
  EXPECT_EQ(same(seen), 9) << "loaded from the saved globals";

  // A context on top without the variable, then back.
  writeFile("story/side.vx", "int other;\nmain:\n");
  VarneSystem_setVar(u"plain", 12);
  ASSERT_EQ(VarneSystem_pushContext(2, u".\\story\\side.vx"), 1);
  EXPECT_EQ(same(plain), 0);
  VarneSystem_popContext();
  EXPECT_EQ(same(plain), 12);

  // Another program in the same context: the variable sits elsewhere in a new store.
  writeProgram("data/system/exec.dat",
               u"int first[40];\nint plain;\nint later;\nmain:\n\tplain = 3;\n\tlater = 2;\n\tfirst[0] = 8;\n");
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(same(plain), 0);
  VarneSystem_runMain();
  Step();
  EXPECT_EQ(same(plain), 3);
  EXPECT_EQ(same(later), 2) << "there now";
  EXPECT_EQ(same(seen), 0) << "gone with the first program";

  // The add-on's variable, found there while the main program lacks it.
  EXPECT_EQ(same(appendFlag), 0);
  EXPECT_EQ(same(addOn), 0);
  writeProgram("data/system/append.dat", kAppend);
  ASSERT_EQ(VarneSystem_loadAppend(u".\\data\\system\\append.dat"), 1);
  EXPECT_EQ(same(appendFlag), 1);
  EXPECT_EQ(same(addOn), 5);
  VarneSystem_setVar(u"a_value", 6);
  EXPECT_EQ(same(addOn), 6);
  EXPECT_EQ(same(plain), 3);
  VarneSystem_setCurrentContext(VarneSystem_getAppendContext());
  EXPECT_EQ(same(plain), 0) << "neither the add-on nor the add-on after it has it";
  VarneSystem_setCurrentContext(VarneSystem_getMainContext());
  EXPECT_EQ(same(plain), 3);

  VarneSystem_freeContexts();
  EXPECT_EQ(same(plain), 0);
  EXPECT_EQ(same(addOn), 0);
  EXPECT_EQ(same(appendFlag), 0);
}

TEST_F(ContextTest, GlobalAndReadDataStayOutOfAContextThatSeeksOrHasAParent) {
  leaveSavedData(kMain, u"read.dat", u"title");
  writeProgram("data/system/exec.dat", kMain);
  ScenarioProcessor* main = VarneSystem_getMainContext();
  main->status |= PROC_SEEK;
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 0);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"title"), 0);

  ScenarioProcessor other;
  main->status &= ~PROC_SEEK;
  main->parent = &other;  // (no ASSERT until it is reset: the contexts' free follows parents)
  EXPECT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 0);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"title"), 0);
  main->parent = nullptr;
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(VarneSystem_getVar(u"g_seen"), 9);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(main, u"title"), 1);
}

TEST_F(ContextTest, ProgramNeedsTheDatExtensionAndAProgram) {
  writeProgram("data/system/exec.bin", kMain);
  EXPECT_FALSE(Scenario_load(u".\\data\\system\\exec.bin"));
  EXPECT_FALSE(Scenario_load(u".\\data\\system\\missing.dat"));
  writeFile("data/system/broken.dat", "not a program");
  EXPECT_FALSE(Scenario_load(u".\\data\\system\\broken.dat"));
}

TEST_F(ContextTest, AddOnProgramBecomesTheAdditionalScenarioContext) {
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  EXPECT_EQ(VarneSystem_getVar(u"S_APPEND"), 0);
  EXPECT_EQ(VarneSystem_loadAppend(u".\\data\\system\\append.dat"), 0);  // none yet
  EXPECT_EQ(VarneSystem_getAppendContext(), nullptr);

  leaveSavedData(kAppend, u"appendread.dat", u"extra");
  writeProgram("data/system/append.dat", kAppend);
  ASSERT_EQ(VarneSystem_loadAppend(u".\\data\\system\\append.dat"), 1);
  ScenarioProcessor* append = VarneSystem_getAppendContext();
  ASSERT_NE(append, nullptr);
  EXPECT_EQ(append->id, 3);
  EXPECT_EQ(append->parent, nullptr);
  EXPECT_EQ(ScenarioProcessor_IsLabelRead(append, u"extra"), 1);  // appendread.dat
  EXPECT_EQ(g_marks, std::vector<int32_t>{30});                    // system_onLoad ran
  EXPECT_EQ(VarneSystem_currentContext(), VarneSystem_getMainContext());
  EXPECT_EQ(VarneSystem_getVar(u"s_append"), 1);
  EXPECT_EQ(VarneSystem_getVar(u"a_value"), 5);  // found in the add-on when main lacks it

  // The add-on stands at "main", ready to run when it becomes current.
  VarneSystem_setCurrentContext(append);
  Step();
  EXPECT_EQ(g_marks, (std::vector<int32_t>{30, 32}));
}

TEST_F(ContextTest, PushRunsTheFileOnTopAndPopReturnsToTheSuspendedParent) {
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  ScenarioProcessor* main = VarneSystem_getMainContext();
  VarneSystem_runMain();

  // A file that does not compile: nothing changes.
  writeFile("story/bad.vx", "main:\n\tMark(;\n");
  EXPECT_EQ(VarneSystem_pushContext(2, u".\\story\\bad.vx"), 0);
  EXPECT_EQ(VarneSystem_pushContext(2, u".\\story\\missing.vx"), 0);
  EXPECT_EQ(VarneSystem_currentContext(), main);
  EXPECT_FALSE(VarneSystem_isAwaiting());

  writeFile("story/side.vx", "extern int Mark();\nmain:\n\tMark(50);\n");
  ASSERT_EQ(VarneSystem_pushContext(2, u".\\story\\side.vx"), 1);
  ScenarioProcessor* side = VarneSystem_currentContext();
  EXPECT_NE(side, main);
  EXPECT_EQ(side->parent, main);
  EXPECT_EQ(VarneSystem_currentContextKind(), 2);
  EXPECT_TRUE(VarneSystem_inAnotherStory());
  EXPECT_TRUE(main->status & PROC_AWAIT);
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{50});

  EXPECT_EQ(VarneSystem_popContext(), 1);
  EXPECT_EQ(VarneSystem_currentContext(), main);
  EXPECT_TRUE(VarneSystem_isAwaiting());  // the parent waits until someone resumes it
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{50});
  VarneSystem_resumeContext();
  Step();
  EXPECT_EQ(g_marks, (std::vector<int32_t>{50, 1}));

  // The main context has no parent: popping it changes nothing.
  EXPECT_EQ(VarneSystem_popContext(), 1);
  EXPECT_EQ(VarneSystem_currentContext(), main);
}

TEST_F(ContextTest, GotoLabelReachesTheAddOnOnlyFromTheMainContext) {
  writeProgram("data/system/exec.dat", kMain);
  writeProgram("data/system/append.dat", kAppend);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  ASSERT_EQ(VarneSystem_loadAppend(u".\\data\\system\\append.dat"), 1);
  ScenarioProcessor* main = VarneSystem_getMainContext();
  VarneSystem_runMain();
  Step();
  g_marks.clear();

  // A label of the current context itself.
  EXPECT_EQ(VarneSystem_gotoLabel(u"title"), 1);
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{2});
  EXPECT_EQ(VarneSystem_currentContext(), main);
  EXPECT_EQ(VarneSystem_gotoLabel(u"nowhere"), 0);

  // From a pushed context the add-on is out of reach.
  writeFile("story/side.vx", "main:\n");
  ASSERT_EQ(VarneSystem_pushContext(2, u".\\story\\side.vx"), 1);
  EXPECT_EQ(VarneSystem_gotoLabel(u"extra"), 0);
  VarneSystem_popContext();

  // From the main context it becomes current and runs there.
  g_marks.clear();
  ASSERT_EQ(VarneSystem_gotoLabel(u"extra"), 1);
  EXPECT_EQ(VarneSystem_currentContext(), VarneSystem_getAppendContext());
  EXPECT_EQ(VarneSystem_currentContextKind(), 3);
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{31});
}

TEST_F(ContextTest, PlayLabelEndsTheRunningModalLoopOnlyWhenTheLabelIsFound) {
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  VarneSystem_runMain();
  Step();
  g_marks.clear();
  VarneSystem_playLabel(u"nowhere");
  VarneSystem_playLabel(u"title");
  // One end-modal request, with 0: the next modal loop ends at its first pass.
  EXPECT_EQ(App_RunModal([](int* result) {
              *result = 99;
              return 1;
            }),
            0);
  EXPECT_EQ(App_RunModal([](int* result) {
              *result = 99;
              return 1;
            }),
            99);
  Step();
  EXPECT_EQ(g_marks, std::vector<int32_t>{2});
}

// A native that pops the context it runs in: the context goes once its run has returned.
int32_t PopSelf(ScenarioProcessor*, const int32_t*, int32_t) {
  VarneSystem_popContext();
  return 0;
}

TEST_F(ContextTest, AContextPoppedByItsOwnNativeIsFreedAfterItsRun) {
  VarneSystem_addNative(u"PopSelf", PopSelf);
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  writeFile("story/side.vx", "extern int PopSelf();\nextern int Mark();\nmain:\n\tPopSelf();\n\tMark(60);\n");
  ASSERT_EQ(VarneSystem_pushContext(2, u".\\story\\side.vx"), 1);
  Step();  // runs on after the native until it stops; then it is freed (ASan watches)
  EXPECT_EQ(g_marks, std::vector<int32_t>{60});
  EXPECT_EQ(VarneSystem_currentContext(), VarneSystem_getMainContext());
}

TEST_F(ContextTest, AwaitResultAndTheNeutralAnswersWithoutContexts) {
  writeProgram("data/system/exec.dat", kMain);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  VarneSystem_setResult(42);
  EXPECT_EQ(System_GetResult(), 42);
  EXPECT_FALSE(VarneSystem_isAwaiting());
  EXPECT_EQ(System_Await(), 1);
  EXPECT_TRUE(VarneSystem_isAwaiting());

  VarneSystem_freeContexts();
  EXPECT_EQ(VarneSystem_currentContext(), nullptr);
  EXPECT_EQ(VarneSystem_currentContextKind(), -1);
  EXPECT_EQ(System_GetResult(), 0);
  EXPECT_FALSE(VarneSystem_isAwaiting());
  EXPECT_EQ(VarneSystem_runLabel(u"main"), 0);
  EXPECT_EQ(VarneSystem_gotoLabel(u"main"), 0);
  EXPECT_EQ(VarneSystem_stepScript(), 0);
}

}  // namespace
