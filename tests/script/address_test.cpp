#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/debug_log.h"
#include "script/script_address.h"
#include "script/script_format.h"
#include "script_fixture.h"

namespace {

TEST(HostText, LivesUntilItsOwnerGoes) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint32_t a = ScriptText_Put(p, 1, u"table text");
  uint32_t b = ScriptText_Put(p, 2, u"slot");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(ScriptAddr_Segment(a), uint32_t(SEG_HOSTTEXT));
  EXPECT_EQ(std::u16string(Script_ResolveText(a)), u"table text");
  EXPECT_EQ(Script_Resolve(a, 2, true), nullptr);  // read-only for scripts
  ScriptText_ReleaseEverywhere(1);
  EXPECT_EQ(Script_ResolveText(a), nullptr);
  EXPECT_EQ(std::u16string(Script_ResolveText(b)), u"slot");
  uint32_t c = ScriptText_Put(p, 3, u"x");  // reuses the freed block
  EXPECT_EQ(ScriptAddr_Offset(c), ScriptAddr_Offset(a));
  // Reading past the end of a block is refused even though the arena goes on.
  EXPECT_EQ(Script_Resolve(c, 64, false), nullptr);
  ScriptText_Release(p, 2);
  ScriptText_Release(p, 3);
  EXPECT_EQ(ScriptText_LiveCount(p), 0u);
  ScenarioProcessor_Free(p);
}

TEST(HostText, AddressesOfOneContextResolveWhileAnotherRuns) {
  ScenarioProcessor* a = MakeProcessor({OP_STOP});
  ScenarioProcessor* b = MakeProcessor({OP_STOP});
  uint32_t text = ScriptText_Put(a, 7, u"from a");
  ScenarioProcessor_Jump(b, u"main");
  ScenarioProcessor_Run(b);
  EXPECT_EQ(std::u16string(Script_ResolveText(text)), u"from a");
  EXPECT_NE(ScriptAddr_Slot(text), uint32_t(b->slot));
  ScenarioProcessor_Free(a);
  EXPECT_EQ(Script_ResolveText(text), nullptr);
  ScenarioProcessor_Free(b);
}

// A destination of the string natives is what the general resolver gives for the units from
// the address to the end of its data area, debug lines included.
TEST(HostText, DestinationsAreTheGeneralResolversBuffers) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint32_t slot = uint32_t(p->slot), other = (slot + 1) % SCRIPT_SLOT_COUNT;
  uint32_t hostText = ScriptText_Put(p, 1, u"host");
  const uint32_t addresses[] = {
      ScriptAddr_Make(SEG_DATA, slot, 0),      ScriptAddr_Make(SEG_DATA, slot, 8192),
      ScriptAddr_Make(SEG_DATA, slot, 8193),   ScriptAddr_Make(SEG_DATA, slot, PROCESSOR_MEMORY_SIZE - 2),
      ScriptAddr_Make(SEG_DATA, slot, PROCESSOR_MEMORY_SIZE - 1),
      ScriptAddr_Make(SEG_DATA, slot, PROCESSOR_MEMORY_SIZE),
      ScriptAddr_Make(SEG_DATA, other, 64),    ScriptAddr_Make(SEG_STRINGS, slot, 0),
      hostText,                                ScriptAddr_Make(SEG_NONE, slot, 64),
      0};
  std::vector<std::u16string> lines;
  DebugLogHooks hooks{[](void* user, const char16_t* text) {
                        static_cast<std::vector<std::u16string>*>(user)->push_back(text);
                      },
                      &lines};
  for (uint32_t address : addresses) {
    uint32_t offset = ScriptAddr_Offset(address);
    size_t room = offset < PROCESSOR_MEMORY_SIZE ? (PROCESSOR_MEMORY_SIZE - offset) / 2 : 0;
    bool data = ScriptAddr_Segment(address) == SEG_DATA && room > 0;
    DebugLog_setHooks(&hooks);
    lines.clear();
    char16_t* general = data ? Script_ResolveTextBuffer(address, room) : nullptr;
    std::vector<std::u16string> generalLines = lines;
    lines.clear();
    size_t units = 99;
    char16_t* got = Script_ResolveDestination(address, &units);
    DebugLog_setHooks(nullptr);
    EXPECT_EQ(got, general) << std::hex << address;
    EXPECT_EQ(units, general ? room : 0) << std::hex << address;
    EXPECT_EQ(lines, generalLines) << std::hex << address;
  }
  ScriptText_Release(p, 1);
  ScenarioProcessor_Free(p);
}

TEST(Handles, ValidatedByIndexGenerationAndType) {
  HandleTable table;
  int x = 0, y = 0;
  uint32_t h = HandleTable_Add(&table, &x, 1);
  ASSERT_NE(h, 0u);
  EXPECT_LT(int32_t(h), 0x7FFFFFFF);
  EXPECT_GT(int32_t(h), 0);
  EXPECT_EQ(HandleTable_Get(&table, h, 1), &x);
  EXPECT_EQ(HandleTable_Get(&table, h, 2), nullptr);
  EXPECT_TRUE(HandleTable_Remove(&table, h));
  EXPECT_FALSE(HandleTable_Remove(&table, h));
  uint32_t h2 = HandleTable_Add(&table, &y, 1);  // same slot, new generation
  EXPECT_NE(h2, h);
  EXPECT_EQ(HandleTable_Get(&table, h, 1), nullptr);
  EXPECT_EQ(HandleTable_Get(&table, h2, 1), &y);
  EXPECT_EQ(HandleTable_Get(&table, 0, 1), nullptr);
  EXPECT_EQ(HandleTable_Get(&table, 0x12345, 1), nullptr);
}

TEST(CellFormat, PrintfReadsCellsByFormat) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint32_t fmt = ScriptText_Put(p, 1, u"%s=%d %.2f %lld|%5s");
  uint32_t name = ScriptText_Put(p, 1, u"x");
  double d = 2.5;
  int64_t big = 1LL << 40;
  int32_t cells[9];
  cells[0] = int32_t(fmt);
  cells[1] = int32_t(name);
  cells[2] = -3;
  memcpy(&cells[3], &d, 8);
  memcpy(&cells[5], &big, 8);
  cells[7] = int32_t(ScriptAddr_Make(SEG_DATA, uint32_t(p->slot + 1) % SCRIPT_SLOT_COUNT, 0));  // no context there: "(null)"
  std::u16string out = ScriptFmt_String(cells, 8, 0);
  EXPECT_EQ(out, u"x=-3 2.50 1099511627776|(null)");
  // Missing cells read as 0; %n is refused.
  EXPECT_EQ(ScriptFmt_String(cells, 1, 0), u"(null)=0 0.00 0|(null)");
  cells[0] = int32_t(ScriptText_Put(p, 1, u"%d%n"));
  char16_t buffer[8];
  EXPECT_EQ(ScriptFmt_Format(buffer, 8, cells, 2, 0), -1);
  ScriptText_Release(p, 1);
  ScenarioProcessor_Free(p);
}

// Random formats (mostly of the conversions the quick form takes, some of the others; some in
// host text, some running into the end of the data area unterminated), random cells and
// destinations, some of them overlapping the format or a text it prints: the
// formatter gives what the general formatter alone gives, the same result, the same units
// anywhere in the data area and the same debug lines; sprintf's quick form gives the same
// where it takes the call, and leaves the area as it was where it does not.
TEST(CellFormat, QuickFormsGiveTheGeneralFormattersResult) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint8_t* area = p->memory->area.get();
  auto data = [&](uint32_t offset) { return ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), offset); };
  auto put = [&](uint32_t offset, const std::u16string& text) {
    memcpy(area + offset, text.c_str(), (text.size() + 1) * 2);
  };
  const std::u16string texts[] = {u"abc", u"", u"a longer text of the scenario", u"\U0001F600x",
                                  std::u16string(40, u'w')};
  std::vector<uint32_t> textAddresses;
  for (int i = 0; i < 5; ++i) {
    put(8192 + 128 * i, texts[i]);
    textAddresses.push_back(data(8192 + 128 * i));
  }
  textAddresses.push_back(ScriptText_Put(p, 1, u"host text"));
  textAddresses.push_back(data(8193));                                                 // odd
  textAddresses.push_back(ScriptAddr_Make(SEG_DATA, uint32_t(p->slot + 1) % SCRIPT_SLOT_COUNT, 0));  // no context
  textAddresses.push_back(0);

  std::mt19937 random(20261214);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  auto number = [&](int maxDigits) {
    std::u16string s;
    for (int i = pick(maxDigits + 1); i > 0; --i) s += char16_t(u'0' + pick(10));
    return s;
  };
  const char16_t* quickConversions = u"diuxXocs%";
  const char16_t* otherConversions = u"fegpnSCqZ";
  const char16_t* modifiers[] = {u"", u"", u"", u"", u"l", u"ll", u"h", u"hh", u"I64", u"w", u"L", u"z"};

  std::vector<std::u16string> lines[2];
  DebugLogHooks hooks{[](void* user, const char16_t* text) {
                        static_cast<std::vector<std::u16string>*>(user)->push_back(text);
                      },
                      nullptr};
  std::vector<uint8_t> before(area, area + PROCESSOR_MEMORY_SIZE), after[2];
  int printedQuick = 0;
  for (int round = 0; round < 5000; ++round) {
    std::u16string format;
    // The forms scenarios write most, and their neighbours.
    // The wide ones leave a number or a text the last few units of the quick formatter's room.
    const char16_t* common[] = {u"%d",        u"%s",        u"%01d",      u"%02d",   u"%03d",   u"%04d",
                                u"%09d",      u"%0d",       u"%00d",      u"%010d",  u"%2d",    u"%02x",
                                u"%497d",     u"%505d%03d", u"%508d%04d", u"%509d%04d", u"%505d%s", u"%509d%s"};
    for (int piece = pick(5); piece >= 0; --piece) {
      if (pick(3) == 0) {
        format += pick(8) ? char16_t(u'a' + pick(26)) : u'\u3042';
        continue;
      }
      if (pick(4) == 0) {
        format += common[pick(int(std::size(common)))];
        continue;
      }
      format += u'%';
      for (int f = pick(3); f > 0; --f) format += u"-+ #0"[pick(5)];
      format += pick(12) ? number(2) : (pick(2) ? u"*" : u"70000");
      if (pick(3) == 0) format += u"." + (pick(12) ? number(2) : (pick(2) ? u"*" : u"70000"));
      format += modifiers[pick(12)];
      if (pick(30) == 0) break;  // a '%' at the end
      format += pick(6) ? quickConversions[pick(9)] : otherConversions[pick(9)];
    }
    // The format sits apart, where the output goes, in host text, or at the very end of the
    // data area with no room left for its terminator.
    uint32_t formatAddress;
    switch (pick(10)) {
      case 0: {
        uint32_t at = PROCESSOR_MEMORY_SIZE - 2 * uint32_t(format.size());
        memcpy(area + at, format.data(), 2 * format.size());
        formatAddress = data(at);
        break;
      }
      case 1: formatAddress = ScriptText_Put(p, 2, format); break;
      default: {
        uint32_t formatOffset = pick(4) ? 16384 : 20480 + 2 * pick(8);
        put(formatOffset, format);
        formatAddress = data(formatOffset);
      }
    }
    int32_t cells[12];
    int32_t count = 1 + pick(11);
    cells[0] = int32_t(formatAddress);
    for (int i = 1; i < 12; ++i) {
      switch (pick(5)) {
        case 0: cells[i] = int32_t(textAddresses[size_t(pick(int(textAddresses.size())))]); break;
        case 1: cells[i] = pick(200) - 100; break;
        case 2: cells[i] = int32_t(random()); break;
        case 3: {  // a power of ten or one below it, either sign: where a number gains a digit
          int32_t ten = 1;
          for (int k = pick(10); k > 0; --k) ten *= 10;
          cells[i] = (ten - pick(2)) * (pick(2) ? 1 : -1);
          break;
        }
        default: cells[i] = pick(2) ? INT32_MIN : 0x7FFFFFFF; break;
      }
    }
    // The output goes apart from everything, over the format, or over a text.
    uint32_t outOffset = 20480;
    switch (pick(3)) {
      case 0: outOffset = 32768; break;
      case 1: outOffset = 20480 + 2 * pick(16); break;
      default: outOffset = 8192 + 128 * pick(5) - 2 * pick(8); break;
    }
    size_t cap = pick(3) ? (PROCESSOR_MEMORY_SIZE - outOffset) / 2 : size_t(pick(40));
    memcpy(before.data(), area, before.size());
    int result[2];
    for (int general = 0; general < 2; ++general) {
      memcpy(area, before.data(), before.size());
      lines[general].clear();
      hooks.user = &lines[general];
      DebugLog_setHooks(&hooks);
      char16_t* out = reinterpret_cast<char16_t*>(area + outOffset);
      result[general] = general ? ScriptFmt_FormatGeneral(out, cap, cells, count, 0)
                                : ScriptFmt_Format(out, cap, cells, count, 0);
      DebugLog_setHooks(nullptr);
      after[general].assign(area, area + PROCESSOR_MEMORY_SIZE);
    }
    ASSERT_EQ(result[0], result[1]) << round;
    ASSERT_TRUE(after[0] == after[1]) << round;
    ASSERT_EQ(lines[0], lines[1]) << round;
    if (cap == (PROCESSOR_MEMORY_SIZE - outOffset) / 2) {
      // sprintf's quick form, the destination's room the rest of the data area: the formatter's
      // result and units where it gives true, nothing written where it gives false; never a line.
      int32_t printCells[13] = {int32_t(data(outOffset))};
      memcpy(printCells + 1, cells, sizeof cells);
      memcpy(area, before.data(), before.size());
      std::vector<std::u16string> quickLines;
      hooks.user = &quickLines;
      DebugLog_setHooks(&hooks);
      int32_t printed = -2;
      bool quick = ScriptFmt_PrintQuick(printCells, count + 1, &printed);
      DebugLog_setHooks(nullptr);
      EXPECT_TRUE(quickLines.empty()) << round;
      if (quick) {
        ++printedQuick;
        ASSERT_EQ(printed, result[1]) << round;
        ASSERT_TRUE(std::equal(after[1].begin(), after[1].end(), area)) << round;
      } else {
        ASSERT_EQ(printed, -2) << round;
        ASSERT_EQ(memcmp(area, before.data(), before.size()), 0) << round;
      }
    }
    ScriptText_Release(p, 2);
  }
  EXPECT_GT(printedQuick, 500);
  ScriptText_Release(p, 1);
  ScenarioProcessor_Free(p);
}

// Formats called again and again from one place, as scripts make keys: each call gives what the
// general formatter gives (result and every unit of the data area), the same call after call,
// when the text at that place changes to another format between calls, when it loses its
// terminator there, and when the output goes over it. sprintf's quick form gives the same where
// it takes the call and leaves the area as it was where it does not.
TEST(CellFormat, FormatsCalledAgainGiveTheGeneralFormattersResult) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint8_t* area = p->memory->area.get();
  auto data = [&](uint32_t offset) { return ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), offset); };
  auto put = [&](uint32_t offset, const std::u16string& text, bool terminated = true) {
    memcpy(area + offset, text.c_str(), (text.size() + (terminated ? 1 : 0)) * 2);
  };
  put(8192, u"text");
  const std::u16string formats[] = {
      u"f%02d_%03d", u"g%03d-%02d", u"%d", u"%d%%%d", u"key", u"", u"%%", u"%04d%04d%04d", u"name_%d_of_%d",
      u"%09d.%01d", u"abcdefgh%02dijklmnop", u"%0d", u"%00d", u"%010d", u"%5d", u"%-3d|", u"%s_%02d", u"%02x",
      u"%02d%02d%02d%02d%02d%d",                       // the most output a kept format writes
      u"%02d%02d%02d%02d%02d%02d%d",                   // a little more
      u"a%01db%01dc%01dd%01de%01df%01dg%01dh%01di",    // many short pieces
      u"%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d%1d",  // too many
      std::u16string(31, u'x'), std::u16string(32, u'y'), std::u16string(29, u'z') + u"%d",
  };
  const int32_t values[][3] = {{1, 0, 5},        {8, 49, 7},         {9, 100, 0},     {99, 999, 12},
                               {100, 1000, -3},  {-1, -42, 10000},   {10000, 12345, 99999},
                               {INT32_MIN, INT32_MAX, 1000000000},   {int32_t(data(8192)), 3, 4}};
  std::vector<uint8_t> before(PROCESSOR_MEMORY_SIZE), general(PROCESSOR_MEMORY_SIZE);
  int quickTaken = 0, checks = 0;
  // One call each way from the area as it is; the area is left as the general formatter left it.
  auto check = [&](uint32_t formatAddress, const int32_t* args, int argCount, uint32_t outOffset,
                   const std::string& what) {
    ++checks;
    int32_t cells[5] = {int32_t(formatAddress)}, printCells[6] = {int32_t(data(outOffset)), int32_t(formatAddress)};
    for (int i = 0; i < argCount; ++i) cells[1 + i] = printCells[2 + i] = args[i];
    size_t cap = (PROCESSOR_MEMORY_SIZE - outOffset) / 2;
    char16_t* out = reinterpret_cast<char16_t*>(area + outOffset);
    memcpy(before.data(), area, before.size());
    int expected = ScriptFmt_FormatGeneral(out, cap, cells, 1 + argCount, 0);
    memcpy(general.data(), area, general.size());
    memcpy(area, before.data(), before.size());
    ASSERT_EQ(ScriptFmt_Format(out, cap, cells, 1 + argCount, 0), expected) << what;
    ASSERT_EQ(memcmp(area, general.data(), general.size()), 0) << what;
    memcpy(area, before.data(), before.size());
    int32_t printed = -2;
    if (ScriptFmt_PrintQuick(printCells, 2 + argCount, &printed)) {
      ++quickTaken;
      ASSERT_EQ(printed, expected) << what;
      ASSERT_EQ(memcmp(area, general.data(), general.size()), 0) << what;
    } else {
      ASSERT_EQ(printed, -2) << what;
      ASSERT_EQ(memcmp(area, before.data(), before.size()), 0) << what;
      memcpy(area, general.data(), general.size());
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::u16string& format : formats) {
      // The same place for every format: each one changes the text found there before.
      put(16384, format);
      for (int round = 0; round < 3; ++round) {
        for (const auto& row : values) {
          for (int argCount = 0; argCount <= 3; ++argCount) {
            std::string what = "format " + std::to_string(&format - formats) + " values " +
                               std::to_string(&row - values) + " arguments " + std::to_string(argCount);
            check(data(16384), row, argCount, 32768, what);
          }
        }
      }
      // The output over the format itself, and just before it.
      check(data(16384), values[1], 3, 16384, "over the format");
      put(16384, format);
      check(data(16384), values[1], 3, 16380, "up to the format");
      put(16384, format);
    }
  }
  // A format kept at the very end of the data area, then its terminator written over: it runs
  // to the end of the area unterminated.
  uint32_t last = PROCESSOR_MEMORY_SIZE - 2 * 6;
  put(last, u"f%02d");
  check(data(last), values[1], 2, 32768, "at the end");
  check(data(last), values[1], 2, 32768, "at the end again");
  put(last, u"f%02d_", false);
  check(data(last), values[1], 2, 32768, "unterminated");
  put(last, u"f%02d");
  check(data(last), values[3], 2, 32768, "terminated again");
  EXPECT_GT(quickTaken, checks / 2);
  ScenarioProcessor_Free(p);
}

TEST(CellFormat, ScanfWritesThroughCheckedAddresses) {
  ScenarioProcessor* p = MakeProcessor({OP_STOP});
  uint32_t data = ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), 8192);
  int32_t cells[8] = {int32_t(ScriptText_Put(p, 1, u"12 abcdef")), int32_t(ScriptText_Put(p, 1, u"%d %s")),
                      int32_t(data), int32_t(data + 4), 4};
  EXPECT_EQ(ScriptFmt_Scan(cells, 5, 0, 1), 1);  // "abcdef" does not fit in 4 units
  EXPECT_EQ(Cell(p, 8192), 12);
  cells[4] = 16;
  EXPECT_EQ(ScriptFmt_Scan(cells, 5, 0, 1), 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(p->memory->area.get() + 8196)), u"abcdef");
  cells[2] = int32_t(ScriptAddr_Make(SEG_DATA, uint32_t(p->slot), PROCESSOR_MEMORY_SIZE - 2));
  EXPECT_EQ(ScriptFmt_Scan(cells, 5, 0, 1), 0);  // the destination leaves the area
  cells[2] = cells[0];
  EXPECT_EQ(ScriptFmt_Scan(cells, 5, 0, 1), 0);  // host text is read-only
  ScriptText_Release(p, 1);
  ScenarioProcessor_Free(p);
}

}  // namespace
