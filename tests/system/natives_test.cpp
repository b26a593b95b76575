// The system natives called as the machine calls them: argument cells (integers, script
// addresses, layer handles) of a processor that has them linked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "common/log_capture.h"
#include "format/csv.h"
#include "scene/frame_layer.h"
#include "script/natives.h"
#include "script/processor.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_address.h"
#include "script/script_memory.h"
#include "shell/adv_services.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace {

constexpr uint32_t kEnd = PROCESSOR_MEMORY_SIZE;

class NativesTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    VarneSystem_init();
    p = VarneSystem_getMainContext();
    Program* program = Program_New(0, 0, 0);
    program->code = {OP_STOP};
    program->codeSize = 1;
    ScenarioProcessor_Install(p, program, Scope_New(nullptr), FunctionTable_New());
  }
  void TearDown() override {
    VarneSystem_freeContexts();
    if (FrameLayer_getRoot()) FrameLayer_shutdown();
    SystemTest::TearDown();
  }

  // Calls a native as a program that declares it: the name in its function table, linked as a
  // loaded program's natives are.
  int32_t call(const char16_t* name, std::vector<int32_t> cells) {
    if (!FunctionTable_Find(p->memory->functions, name)) {
      FunctionTable_Add(p->memory->functions, name);
      VarneSystem_registerNatives(p);
    }
    FunctionEntry* entry = FunctionTable_Find(p->memory->functions, name);
    EXPECT_TRUE(entry && entry->callType == CALL_CDECL) << Text_ToUtf8(name);
    EXPECT_TRUE(entry && entry->native) << Text_ToUtf8(name);
    if (!entry || !entry->native) return 0;
    return entry->native(p, cells.data(), int32_t(cells.size()));
  }
  // A data-segment address and its bytes.
  int32_t data(uint32_t offset) const { return int32_t(ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), offset)); }
  uint8_t* bytes(uint32_t offset) const { return p->memory->area.get() + offset; }
  int32_t putText(uint32_t offset, const std::u16string& text) {
    std::memcpy(bytes(offset), text.c_str(), (text.size() + 1) * 2);
    return data(offset);
  }
  std::u16string textAt(uint32_t offset) const { return reinterpret_cast<const char16_t*>(bytes(offset)); }

  ScenarioProcessor* p = nullptr;
};

// The natives the sample game's program declares (its script library), in a program compiled and
// loaded as the game's is: each resolves to a native, and the program's calls reach them.
TEST_F(NativesTest, TheSampleProgramsNativesResolveAndAnswerItsCalls) {
  std::set<std::string> names;
  std::regex declaration(R"(^\s*extern\s+int\s+(\w+)\s*\(\s*\)\s*;)");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VARNE_SOURCE_DIR) + "/game/script")) {
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, declaration)) names.insert(m[1]);
  }
  ASSERT_TRUE(names.count("tag")) << "the sample program's natives were not found";
  // What the program below calls besides.
  for (const char* name : {"DayOfWeek", "Random", "qj_flag", "System_GetResult"}) names.insert(name);
  std::u16string source;
  for (const std::string& name : names) source += u"extern int " + Text_FromUtf8(name) + u"();\n";
  source +=
      u"int day;\nint drawn;\nint flag;\nint answer;\n"
      u"main:\n"
      u"\tday = DayOfWeek(2024, 2, 29);\n"
      u"\tdrawn = Random(1);\n"
      u"\tflag = qj_flag(9);\n"
      u"\tanswer = System_GetResult();\n"
      u"\tgoto done;\n"
      u"done:\n";
  writeProgram("data/system/exec.dat", source);
  ASSERT_TRUE(Scenario_load(u".\\data\\system\\exec.dat"));
  ScenarioProcessor* main = VarneSystem_getMainContext();
  for (const std::string& name : names) {
    FunctionEntry* entry = FunctionTable_Find(main->memory->functions, Text_FromUtf8(name));
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->callType, CALL_CDECL) << name;
    EXPECT_NE(entry->native, nullptr) << name << " does not resolve";
  }
  VarneSystem_setResult(5);
  VarneSystem_runMain();
  VarneSystem_stepScript();
  EXPECT_EQ(VarneSystem_getVar(u"day"), 4);
  EXPECT_EQ(VarneSystem_getVar(u"drawn"), 0);
  EXPECT_EQ(VarneSystem_getVar(u"flag"), 9);
  EXPECT_EQ(VarneSystem_getVar(u"answer"), 5);
}

TEST_F(NativesTest, RandomIsTheCExampleGeneratorAndZeroIsNoRange) {
  VarneSystem_seedRandom(1);
  uint32_t seed = 1;
  EXPECT_EQ(Rand_next(&seed), 16838);
  VarneSystem_seedRandom(1);
  EXPECT_EQ(call(u"Random", {32768}), 16838);  // the first draw, whole
  EXPECT_EQ(call(u"Random", {1}), 0);
  EXPECT_EQ(call(u"Random", {32768}), 10113);  // the third draw: n = 1 advanced too
  VarneSystem_seedRandom(1);
  EXPECT_EQ(call(u"Random", {0}), 0);
  EXPECT_EQ(call(u"Random", {32768}), 5758);  // the second draw: n = 0 advanced too
  VarneSystem_seedRandom(1);
  EXPECT_EQ(call(u"Random", {-2}), 16838);  // the division is unsigned
}

TEST_F(NativesTest, DayOfWeek) {
  struct Case {
    int year, month, day, expected;
  } cases[] = {
      {2000, 1, 1, 6}, {2024, 3, 1, 5}, {2024, 2, 29, 4}, {1970, 1, 1, 4}, {2023, 12, 31, 0},
      {2024, 0, 1, -1}, {2024, 13, 1, -1},  // no month: refused
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(u"DayOfWeek", {c.year, c.month, c.day}), c.expected) << c.year << "-" << c.month << "-" << c.day;
}

TEST_F(NativesTest, ToAddrNamesTheCallersDataArea) {
  int32_t address = call(u"toaddr", {8192});
  EXPECT_EQ(uint32_t(address), ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), 8192));
  putText(8192, u"x");
  EXPECT_EQ(std::u16string(Script_ResolveText(uint32_t(address))), u"x");
  EXPECT_EQ(call(u"toaddr", {int32_t(kEnd)}), 0);
  EXPECT_EQ(call(u"toaddr", {-4}), 0);
}

// Copies near the end of the data segment: what fits, one unit over, a count or a source that
// leaves the segment.
TEST_F(NativesTest, CopiesStayInsideBothSegments) {
  int32_t src = putText(1000, u"abcd");
  // strcpy: the destination has room for exactly "abcd" and its terminator.
  EXPECT_EQ(call(u"strcpy", {data(kEnd - 10), src}), data(kEnd - 10));
  EXPECT_EQ(textAt(kEnd - 10), u"abcd");
  // One unit short: cut, the terminator kept in the last unit.
  LogCapture log;
  call(u"strcpy", {data(kEnd - 8), src});
  EXPECT_EQ(textAt(kEnd - 8), u"abc");
  EXPECT_TRUE(log.contains(u"strcpy: 3 of 4 characters fit"));
  // strcat appends up to the end.
  putText(kEnd - 12, u"xy");
  call(u"strcat", {data(kEnd - 12), src});
  EXPECT_EQ(textAt(kEnd - 12), u"xyabc");
  // A destination without its own terminator inside the segment: nothing appended.
  std::memset(bytes(kEnd - 4), 'z', 4);
  log.clear();
  call(u"strcat", {data(kEnd - 4), src});
  EXPECT_TRUE(log.contains(u"strcat: refused"));
  EXPECT_EQ(bytes(kEnd - 1)[0], 'z');
  // A source without a terminator inside its segment: nothing copied.
  std::memset(bytes(kEnd - 6), 'q', 6);
  putText(2000, u"keep");
  call(u"strcpy", {data(2000), data(kEnd - 6)});
  EXPECT_EQ(textAt(2000), u"keep");
  // A read-only destination (the string pool) or none at all.
  log.clear();
  call(u"strcpy", {int32_t(ScriptAddr_Make(SEG_STRINGS, uint32_t(p->slot), 0)), src});
  call(u"strcpy", {0, src});
  EXPECT_EQ(log.lines(), (std::vector<std::u16string>{u"! strcpy: refused\n", u"! strcpy: refused\n"}));

  // memcpy: the count must fit both the source and the destination.
  std::memcpy(bytes(3000), "12345678", 8);
  EXPECT_EQ(call(u"memcpy", {data(kEnd - 8), data(3000), 8}), data(kEnd - 8));
  EXPECT_EQ(std::memcmp(bytes(kEnd - 8), "12345678", 8), 0);
  std::memset(bytes(kEnd - 8), 0, 8);
  call(u"memcpy", {data(kEnd - 8), data(3000), 9});  // one byte over: nothing
  EXPECT_EQ(bytes(kEnd - 8)[0], 0);
  call(u"memcpy", {data(4000), data(kEnd - 4), 8});  // the source leaves its segment
  call(u"memcpy", {data(4000), data(3000), -1});      // a count of 4 GiB
  EXPECT_EQ(bytes(4000)[0], 0);

  // sprintf: the output is bounded by the destination's segment.
  int32_t format = putText(5000, u"%d-%s");
  int32_t word = putText(5100, u"long word");
  EXPECT_EQ(call(u"sprintf", {data(6000), format, 42, word}), 12);
  EXPECT_EQ(textAt(6000), u"42-long word");
  EXPECT_EQ(call(u"sprintf", {data(kEnd - 8), format, 42, word}), -1);
  EXPECT_EQ(textAt(kEnd - 8), u"42-");
}

// sprintf's quick form, as the machine calls it before the native: where it takes the call,
// the native's result and units, and the native says nothing for it; where it leaves the call
// to the native (a destination refused, output cut or made by the general formatter), nothing
// written and nothing said.
TEST_F(NativesTest, SprintfsQuickFormGivesWhatSprintfGives) {
  call(u"sprintf", {data(6000), putText(5000, u"")});
  const FunctionEntry* entry = FunctionTable_Find(p->memory->functions, u"sprintf");
  ASSERT_TRUE(entry && entry->native);
  NativeQuickFn quick = Native_Quick(entry->native);
  ASSERT_NE(quick, nullptr);
  uint32_t freeSlot = 0;
  while (ScriptSlot_Processor(int(freeSlot))) ++freeSlot;
  const int32_t word = putText(5100, u"word");
  const int32_t pool = int32_t(ScriptAddr_Make(SEG_STRINGS, uint32_t(p->slot), 0));
  // The program's literals: "k%03d" at 0, "%d" closing the pool without its terminator; another
  // context's: "o%d" at 0.
  p->program->stringPool = {'k', 0, '%', 0, '0', 0, '3', 0, 'd', 0, 0, 0, '%', 0, 'd', 0};
  p->program->stringPoolSize = 16;
  ScenarioProcessor* other = ScenarioProcessor_New(0);
  Program* otherProgram = Program_New(0, 0, 0);
  otherProgram->stringPool = {'o', 0, '%', 0, 'd', 0, 0, 0};
  otherProgram->stringPoolSize = 8;
  ScenarioProcessor_Install(other, otherProgram, Scope_New(nullptr), FunctionTable_New());
  auto literal = [&](ScenarioProcessor* in, uint32_t offset) {
    return int32_t(ScriptAddr_Make(SEG_STRINGS, uint32_t(in->slot), offset));
  };
  struct Case {
    int32_t to;
    const char16_t* format;  // put into the data area; null: the literal
    std::vector<int32_t> arguments;
    bool taken;
    int32_t literal = 0;
  };
  const Case cases[] = {
      {data(6000), nullptr, {7}, true, literal(p, 0)},
      {data(6000), nullptr, {7}, true, literal(p, 4)},              // "03d", inside a literal
      {data(6000), nullptr, {7}, true, literal(other, 0)},          // another context's literal
      {data(6000), nullptr, {7}, false, literal(p, 12)},            // no terminator before the pool's end
      {data(6000), nullptr, {7}, false, literal(p, 1)},             // odd
      {data(6000), nullptr, {7}, false, literal(p, 16)},            // past the pool
      {data(kEnd - 10), nullptr, {7}, true, literal(p, 0)},         // exactly the room
      {data(kEnd - 8), nullptr, {7}, false, literal(p, 0)},         // a unit short
      {data(6000), u"f%02d_%03d", {7, 42}, true},
      {data(6000), u"%04d-%02d-%02d", {2025, 5, 3}, true},
      {data(6000), u"%s at %s", {word, word}, true},
      {data(kEnd - 16), u"v%02d_%03d", {1, 2}, true},        // exactly the room
      {data(kEnd - 14), u"v%02d_%03d", {1, 2}, false},       // a unit short: cut by the native
      {data(6001), u"%d", {1}, false},                         // odd
      {pool, u"%d", {1}, false},                               // read-only
      {int32_t(ScriptAddr_Make(SEG_DATA, freeSlot, 6000)), u"%d", {1}, false},  // no context
      {data(6000), u"%5.2f", {0, 0}, false},                   // the general formatter's
      {data(5000), u"ab%s", {word}, false},                    // over its own format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? Text_ToUtf8(c.format) : std::to_string(c.literal));
    std::vector<int32_t> cells = {c.to, c.format ? putText(5000, c.format) : c.literal};
    cells.insert(cells.end(), c.arguments.begin(), c.arguments.end());
    const std::vector<uint8_t> area(bytes(0), bytes(0) + kEnd);
    int32_t got = -2;
    bool taken;
    {
      LogCapture log;
      taken = quick(cells.data(), int32_t(cells.size()), &got);
      EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(taken, c.taken);
    const std::vector<uint8_t> quickArea(bytes(0), bytes(0) + kEnd);
    if (!taken) EXPECT_EQ(quickArea, area);
    std::memcpy(bytes(0), area.data(), kEnd);
    LogCapture log;
    int32_t native = call(u"sprintf", cells);
    if (taken) {
      EXPECT_EQ(got, native);
      EXPECT_TRUE(log.lines().empty());
      EXPECT_EQ(std::vector<uint8_t>(bytes(0), bytes(0) + kEnd), quickArea);
    }
  }
  ScenarioProcessor_Free(other);
}

// strcpy and strcat from the program's literals (its string pool) and from the data area,
// overlapping or not: what lands, the unit after it left alone, and the lines said. The pool's
// texts: "greet" at 0, "" at 12, 17 units at 14, "make_up" at 50, and "bye" closing the pool,
// its terminator the pool's last unit; a second pool of another context holds "other".
TEST_F(NativesTest, CopiesFromLiteralsAndTheDataAreaLandExactly) {
  auto pool = [](std::initializer_list<std::pair<uint32_t, std::u16string>> texts, uint32_t size) {
    std::vector<uint8_t> bytes(size, 0);
    for (const auto& [offset, text] : texts) std::memcpy(bytes.data() + offset, text.data(), text.size() * 2);
    return bytes;
  };
  const std::u16string seventeen = u"abcdefghijklmnopq";
  p->program->stringPool = pool({{0, u"greet"}, {14, seventeen}, {50, u"make_up"}, {66, u"bye"}}, 74);
  p->program->stringPoolSize = 74;
  ScenarioProcessor* other = ScenarioProcessor_New(0);
  Program* otherProgram = Program_New(0, 0, 0);
  otherProgram->stringPool = pool({{0, u"other"}}, 12);
  otherProgram->stringPoolSize = 12;
  ScenarioProcessor_Install(other, otherProgram, Scope_New(nullptr), FunctionTable_New());
  auto literal = [&](uint32_t offset) { return int32_t(ScriptAddr_Make(SEG_STRINGS, uint32_t(p->slot), offset)); };
  auto hex = [](int32_t address) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", uint32_t(address));
    return Text_FromUtf8(text);
  };
  const int32_t otherLiteral = int32_t(ScriptAddr_Make(SEG_STRINGS, uint32_t(other->slot), 0));
  uint32_t freeSlot = 0;
  while (ScriptSlot_Processor(int(freeSlot))) ++freeSlot;
  const int32_t noContext = int32_t(ScriptAddr_Make(SEG_DATA, freeSlot, 6000));
  const int32_t unterminated = literal(66);
  const int32_t noContextLiteral = int32_t(ScriptAddr_Make(SEG_STRINGS, freeSlot, 0));
  struct Case {
    const char16_t* native;
    uint32_t to;           // data offset of the destination (kEnd - k: k bytes of room)
    const char16_t* kept;  // the destination's text before the call (strcat appends to it)
    int32_t from;          // 0 here: the data text at 9000 ("src")
    const char16_t* landed;  // the destination's text after; null: left as it was
    std::vector<std::u16string> lines;
    bool poolCut = false;  // the pool's last terminator overwritten: "bye" ends past it
  };
  const int32_t src = data(9000);
  const Case cases[] = {
      {u"strcpy", 6000, u"zzzzzzzzzz", literal(0), u"greet", {}},
      {u"strcpy", 6000, u"zzzzzzzzzz", literal(12), u"", {}},
      {u"strcpy", 6000, u"zzzzzzzzzzzzzzzzzzzzzz", literal(14), seventeen.c_str(), {}},
      {u"strcpy", 6000, u"zzzzzzzzzz", literal(50), u"make_up", {}},
      {u"strcpy", 6000, u"zzzzzzzzzz", literal(66), u"bye", {}},  // its terminator the pool's last unit
      {u"strcpy", 6000, u"zzzzzzzzzz", literal(70), u"e", {}},
      {u"strcpy", 6000, u"zzzzzzzzzz", otherLiteral, u"other", {}},  // another context's literal
      {u"strcpy", kEnd - 12, u"zzzzz", literal(0), u"greet", {}},     // exactly the room
      {u"strcpy", kEnd - 10, u"zzzz", literal(0), u"gree", {u"! strcpy: 4 of 5 characters fit\n"}},
      {u"strcpy", kEnd - 2, u"", literal(0), u"", {u"! strcpy: 0 of 5 characters fit\n"}},
      {u"strcpy", 6000, u"keep", literal(1), nullptr,
       {u"! script text address " + hex(literal(1)) + u" is invalid\n", u"! strcpy: refused\n"}},
      {u"strcpy", 6000, u"keep", literal(74), nullptr,
       {u"! script text address " + hex(literal(74)) + u" is invalid\n", u"! strcpy: refused\n"}},
      {u"strcpy", 6000, u"keep", unterminated, nullptr,
       {u"! script text at " + hex(unterminated) + u" has no end inside its segment\n", u"! strcpy: refused\n"},
       true},
      {u"strcpy", 6000, u"keep", noContextLiteral, nullptr,
       {u"! script text address " + hex(noContextLiteral) + u" is invalid\n", u"! strcpy: refused\n"}},
      {u"strcpy", 6001, u"keep", literal(0), nullptr, {u"! strcpy: refused\n"}},  // odd destination
      {u"strcat", 6000, u"xy", literal(0), u"xygreet", {}},
      {u"strcat", 6000, u"xy", otherLiteral, u"xyother", {}},
      {u"strcat", kEnd - 10, u"xy", literal(50), u"xyma", {u"! strcat: 2 of 7 characters fit\n"}},
      {u"strcat", 6000, u"", 0, u"src", {}},
      {u"strcat", kEnd - 12, u"xy", literal(66), u"xybye", {}},  // exactly the room
      {u"strcat", kEnd - 10, u"xy", literal(66), u"xyby", {u"! strcat: 2 of 3 characters fit\n"}},
      {u"strcat", 9000, u"src", 0, u"srcsrc", {}},  // a text appended to itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.native) + " to " + std::to_string(c.to) + " from " + Text_ToUtf8(hex(c.from)));
    if (c.poolCut) p->program->stringPool[72] = 'x';
    putText(9000, u"src");
    uint32_t at = c.to & ~1u;
    std::u16string before = c.kept;
    std::memcpy(bytes(at), before.c_str(), std::min<size_t>((before.size() + 1) * 2, kEnd - at));
    if (at + (before.size() + 1) * 2 + 2 <= kEnd) std::memcpy(bytes(at + (before.size() + 1) * 2), u"#", 2);
    std::vector<uint8_t> area(bytes(0), bytes(0) + kEnd);
    LogCapture log;
    EXPECT_EQ(call(c.native, {data(c.to), c.from ? c.from : src}), data(c.to));
    EXPECT_EQ(log.lines(), c.lines);
    if (!c.landed) {
      EXPECT_EQ(std::memcmp(area.data(), bytes(0), kEnd), 0);
    } else {
      std::u16string landed = c.landed;
      EXPECT_EQ(textAt(at), landed);
      // Nothing else changed: the bytes past its terminator are the ones before the call.
      std::memcpy(area.data() + at, landed.c_str(), (landed.size() + 1) * 2);
      EXPECT_EQ(std::memcmp(area.data(), bytes(0), kEnd), 0);
    }
    p->program->stringPool[72] = 0;
  }
  // A destination in a slot no context holds, with a literal: said so, then refused.
  {
    LogCapture log;
    call(u"strcpy", {noContext, literal(0)});
    EXPECT_EQ(log.lines(), (std::vector<std::u16string>{u"! script address " + hex(noContext) + u" (" +
                                                            Text_FromUtf8(std::to_string(kEnd - 6000)) +
                                                            u" bytes) is outside its segment\n",
                                                        u"! strcpy: refused\n"}));
  }
  // Overlapping copies inside the data area, either way round, of every length the copy
  // treats apart: they land as if the text were read whole before anything is written.
  for (size_t length : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 30}) {
    for (int shift : {-3, -1, 1, 2, 5}) {
      std::u16string text;
      for (size_t i = 0; i < length; ++i) text += char16_t(u'A' + i);
      const uint32_t from = 12000, to = uint32_t(int(from) + 2 * shift);
      std::memset(bytes(11900), 0x55, 300);
      putText(from, text);
      std::vector<uint8_t> expected(bytes(0), bytes(0) + kEnd);
      std::memcpy(expected.data() + to, text.c_str(), (text.size() + 1) * 2);
      call(u"strcpy", {data(to), data(from)});
      EXPECT_EQ(std::memcmp(expected.data(), bytes(0), kEnd), 0) << "length " << length << " shift " << shift;
    }
  }
  ScenarioProcessor_Free(other);
}

TEST_F(NativesTest, SscanfTakesASizeAfterEachStringAddress) {
  int32_t input = putText(100, u"12 toolongword ok");
  int32_t format = putText(200, u"%d %s %s");
  int32_t number = data(300);
  int32_t small = data(400), large = data(500);
  EXPECT_EQ(call(u"sscanf", {input, format, number, small, 4, large, 8}), 1);
  int32_t n;
  std::memcpy(&n, bytes(300), 4);
  EXPECT_EQ(n, 12);
  input = putText(100, u"12 abc ok");
  EXPECT_EQ(call(u"sscanf", {input, format, number, small, 4, large, 8}), 3);
  EXPECT_EQ(textAt(400), u"abc");
  EXPECT_EQ(textAt(500), u"ok");
}

// A class that notes the commands sent to it and whether they came from a script.
struct Sent {
  int command;
  bool fromScript;
  std::u16string text;  // wparam resolved as a script text
  intptr_t lparam;
};
std::vector<Sent> g_sent;

intptr_t NoteCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  Sent sent{command, VarneSystem_isScriptCommand(layer, command), u"", lparam};
  if (sent.fromScript)
    if (const char16_t* text = Script_ResolveText(uint32_t(wparam))) sent.text = text;
  g_sent.push_back(sent);
  return command + 1;
}

TEST_F(NativesTest, LayersAreHandlesAndScriptCommandsAreMarked) {
  FrameLayer_init();
  FrameLayerClass cls{};
  std::u16string name = u"NATIVEPROBE";
  std::copy(name.begin(), name.end(), cls.name);
  cls.onCommand = NoteCommand;
  FrameLayer_registerClass(&cls);
  FrameLayer* screen = FrameLayer_create(u"NATIVEPROBE", 1000, FrameLayer_getRoot());
  FrameLayer* child = FrameLayer_create(u"NATIVEPROBE", 7, screen);
  g_sent.clear();

  int32_t handle = call(u"System_GetScreen", {1000});
  ASSERT_NE(handle, 0);
  EXPECT_EQ(call(u"System_GetScreen", {1000}), handle);  // one handle per layer
  EXPECT_EQ(VarneSystem_layerFromHandle(uint32_t(handle)), screen);
  EXPECT_EQ(call(u"System_GetScreen", {999}), 0);
  int32_t item = call(u"FrameLayer_GetItem", {handle, 7});
  EXPECT_EQ(VarneSystem_layerFromHandle(uint32_t(item)), child);
  EXPECT_EQ(call(u"FrameLayer_GetItem", {0, 7}), 0);

  int32_t title = putText(64, u"title");
  EXPECT_EQ(call(u"FrameLayer_SendMessage", {handle, 157, title, -1}), 158);
  FrameLayer_SendMessage(screen, 158, 0, 0);  // sent by the host: not marked
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_TRUE(g_sent[0].fromScript);
  EXPECT_EQ(g_sent[0].text, u"title");
  EXPECT_EQ(g_sent[0].lparam, -1);
  EXPECT_FALSE(g_sent[1].fromScript);

  call(u"FrameLayer_SetVisible", {item, 1});
  EXPECT_TRUE(child->flags & FL_VISIBLE);
  call(u"FrameLayer_SetEnable", {item, 1});
  EXPECT_TRUE(child->flags & FL_ENABLED);
  call(u"FrameLayer_SetFocus", {item});
  EXPECT_EQ(FrameLayer_getFocus(), child);
  EXPECT_EQ(call(u"System_ChangeScreen", {1000}), handle);  // not a listed screen: stays, answers its handle

  // A deleted layer's handle gives null everywhere; the reference it held goes (ASan).
  FrameLayer_delete(child);
  EXPECT_EQ(VarneSystem_layerFromHandle(uint32_t(item)), nullptr);
  EXPECT_EQ(call(u"FrameLayer_SendMessage", {item, 5, 0, 0}), 0);
  EXPECT_EQ(call(u"FrameLayer_GetItem", {handle, 7}), 0);
  EXPECT_EQ(VarneSystem_layerFromHandle(0x12345), nullptr);
  EXPECT_EQ(g_sent.size(), 2u);
}

TEST_F(NativesTest, TagFormatsAndGoesToThePresentation) {
  static std::vector<std::u16string> tags;
  tags.clear();
  EXPECT_EQ(call(u"tag", {putText(10, u"<se src='%s'>"), putText(100, u"chime")}), 0);  // no owner yet
  AdvServices adv{};
  adv.tag = [](void*, const char16_t* text) {
    tags.push_back(text);
    return 3;
  };
  AdvServices_set(&adv);
  EXPECT_EQ(call(u"tag", {putText(10, u"<layer id='%d' src='%s'>"), 4, putText(100, u"bg")}), 3);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0], u"<layer id='4' src='bg'>");
  // 511 characters reach the dispatcher; a longer tag is refused whole, never cut.
  std::u16string text511 = u"<a>" + std::u16string(508, u'x');
  EXPECT_EQ(call(u"tag", {putText(2000, text511)}), 3);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[1], text511);
  LogCapture log;
  EXPECT_EQ(call(u"tag", {putText(2000, text511 + u"x")}), 0);
  EXPECT_EQ(tags.size(), 2u);
  EXPECT_TRUE(log.contains(u"! tag: over 511 characters, not sent"));
}

TEST_F(NativesTest, CsvTablesAndTheirTexts) {
  writeFile("data/t.csv", "id,name\n1,hanako\n2,taro\n");
  int32_t table = call(u"CSV_Open", {putText(10, u"data\\t.csv")});
  ASSERT_NE(table, 0);
  EXPECT_EQ(call(u"CSV_GetCount", {table}), 3);
  EXPECT_EQ(call(u"CSV_GetNumber", {table, 0, 2}), 2);
  EXPECT_EQ(call(u"CSV_FindString", {table, 1, putText(100, u"TARO")}), 2);
  uint32_t text = uint32_t(call(u"CSV_RefString", {table, 1, 1}));
  ASSERT_NE(text, 0u);
  EXPECT_EQ(std::u16string(Script_ResolveText(text)), u"hanako");
  call(u"CSV_Close", {table});
  EXPECT_EQ(Script_ResolveText(text), nullptr);  // the text went with the table
  EXPECT_EQ(call(u"CSV_GetCount", {table}), 0);
  EXPECT_EQ(call(u"CSV_RefString", {table, 1, 1}), 0);
}

TEST_F(NativesTest, AwaitResultAndSystemSoundArguments) {
  VarneSystem_setResult(5);
  EXPECT_EQ(call(u"System_GetResult", {}), 5);
  EXPECT_EQ(call(u"System_Await", {}), 1);
  EXPECT_TRUE(VarneSystem_isAwaiting());
  EXPECT_EQ(call(u"qj_flag", {9}), 9);
  EXPECT_EQ(call(u"getbgmtime", {}), 0);
  EXPECT_EQ(call(u"System_TimerWait", {0}), 1);
  EXPECT_EQ(call(u"System_TakeScreen", {2}), 0);
  SoundWorld sound(dir_, nullptr);
  sound.systemSounds();
  sound.ogg("data/voice/v1.ogg", 500);
  writeFile("data/system/systemvoice.csv", "key,a\ntitle1,v1\n");
  LogCapture log;
  call(u"VarneSystem_PlaySystemSE", {11});
  EXPECT_EQ(SoundWorld::files(), std::vector<std::string>{"data\\se\\MENUOK.ogg"});
  call(u"VarneSystem_PlaySystemSE", {putText(10, u"title1")});
  EXPECT_TRUE(SoundChannel_IsPlaying(9)) << "the system voice of that name";
  EXPECT_FALSE(log.contains(u"neither"));
  call(u"VarneSystem_PlaySystemSE", {12});  // neither an index nor an address
  EXPECT_TRUE(log.contains(u"neither a sound index nor a name"));
}

}  // namespace
