#include <gtest/gtest.h>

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
