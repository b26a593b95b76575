// The backlog layer over a committed message log, on the headless window system with a fake
// clock and the system's default face: the spans and the rows that exist for an offset, links
// across entries, keys, the wheel and the notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adv/message/backlog.h"
#include "adv/message/message_log.h"
#include "base/rect.h"
#include "format/xml.h"
#include "message_fixture.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"

namespace {

std::vector<int>& notes() {
  static std::vector<int> codes;
  return codes;
}

class BacklogTest : public MessageSceneTest {
protected:
  FrameLayer* layer = nullptr;
  XmlNode* target = nullptr;

  void SetUp() override {
    MessageSceneTest::SetUp();
    useDefaultFont();
    notes().clear();
    target = XmlNode_create(u"g", nullptr);
  }
  void TearDown() override {
    if (layer) FrameLayer_delete(layer);
    MessageLog_reset();  // the rows' text layers, before the tree goes
    XmlNode_delete(target);
    MessageSceneTest::TearDown();
  }

  // count entries, each of two segments (two paragraphs), then the backlog of a
  // 600 x 120 view made over them.
  void make(int count, int viewHeight = 120) {
    std::vector<std::u16string> texts;
    for (int k = 0; k < count; ++k) {
      std::u16string n = Text_FromUtf8(std::to_string(k));
      texts.push_back(u"first " + n + u"\\nsecond " + n);
    }
    make(texts, viewHeight);
  }
  // The backlog over entries of these texts.
  void make(const std::vector<std::u16string>& texts, int viewHeight) {
    int count = int(texts.size());
    loadMessages(texts);
    for (int k = 0; k < count; ++k) {
      MessageLog_setCurrentName(k % 2 ? u"Hanako" : u"");
      MessageLog_begin(k);
      MessageLog_commit();
    }
    layer = VarneSystem_Backlog_create(7, FrameLayer_getRoot());
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_SetEnable(layer, 1);
    Backlog_setView(layer, 600, viewHeight);
    Backlog_setMargin(layer, 100);
    Backlog_setNotify(layer, target, [](FrameLayer*, XmlNode*, int32_t code, intptr_t) { notes().push_back(code); });
    BacklogLayer_UpdateLog(layer);
    Backlog_updateVisibleRows(layer);
  }
  std::vector<int> rows() const {
    std::vector<int> entries;
    for (int i = 0; i < Backlog_visibleRowCount(); ++i) entries.push_back(Backlog_visibleRowEntry(i));
    return entries;
  }
  static int top(int entry) {
    int t = 0, h = 0;
    Backlog_spanOf(entry, &t, &h);
    return t;
  }
  void key(uint32_t vk) { FrameLayer_callKey(layer, KEY_DOWN, vk, 0); }
};

TEST_F(BacklogTest, AnEmptyLogBuildsNoRowsAndTakesNoKeys) {
  make(0);
  EXPECT_EQ(Backlog_visibleRowCount(), 0);
  EXPECT_EQ(Backlog_getTotalHeight(layer), 0);
  key(VK_RETURN);
  key(VK_DOWN);
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(Backlog_rowAt(100), 0);
}

TEST_F(BacklogTest, OnlyTheRowsInViewExistAndEachAfterTheFirstHasItsSeparator) {
  make(3);
  int t1 = top(1), t2 = top(2);
  EXPECT_GT(t1, 0);
  EXPECT_GT(t2, t1);
  EXPECT_EQ(Backlog_rowAt(t2 + 1), 1) << "at or before the span that holds it";
  ASSERT_FALSE(rows().empty());
  EXPECT_EQ(rows().front(), 0);
  EXPECT_EQ(Backlog_rowSeparator(0), nullptr) << "the first entry has none";
  EXPECT_EQ(Backlog_rowName(0), nullptr) << "no speaker";

  Backlog_scrollTo(layer, t2);
  EXPECT_EQ(rows(), (std::vector<int>{1, 2})) << "the first went; the row at or before the offset starts";
  EXPECT_EQ(notes(), std::vector<int>{BACKLOG_SCROLLED});
  Backlog_scrollTo(layer, t1);
  ASSERT_EQ(rows().front(), 1);
  EXPECT_NE(Backlog_rowName(0), nullptr) << "Hanako speaks the second line";
}

// The row an offset starts from is the span holding it or the one before (a bisection), for
// every offset of the list; scrolled to the middle of each span, the rows built cover the view
// without a gap and hold that span.
TEST_F(BacklogTest, TheRowAtAnOffsetIsTheSpanHoldingItOrTheOneBefore) {
  for (int lines : {1, 2, 3, 50}) {  // the log keeps the last 32 of 50
    SCOPED_TRACE(std::to_string(lines) + " lines");
    if (layer) FrameLayer_delete(layer);
    MessageLog_reset();
    make(lines, 60);
    int count = MessageLog_count();
    ASSERT_EQ(count, std::min(lines, MESSAGE_LOG_SIZE));
    int total = Backlog_getTotalHeight(layer);
    ASSERT_GT(total, 0);
    int holding = 0;
    for (int offset = 0; offset < total; ++offset) {
      int t = 0, h = 0;
      while (Backlog_spanOf(holding, &t, &h) && offset >= t + h) ++holding;
      int row = Backlog_rowAt(offset);
      if (count <= 2) { ASSERT_EQ(row, 0) << "at " << offset; }
      ASSERT_LE(row, holding) << "at " << offset;
      ASSERT_GE(row, holding - 1) << "at " << offset;
    }
    for (int entry = 0; entry < count; ++entry) {
      int t = 0, h = 0;
      ASSERT_TRUE(Backlog_spanOf(entry, &t, &h));
      Backlog_scrollTo(layer, t + h / 2);
      std::vector<int> shown = rows();
      ASSERT_FALSE(shown.empty());
      EXPECT_LE(shown.front(), entry);
      EXPECT_GE(shown.back(), entry);
      for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1) << "no gap";
      int lastTop = 0, lastHeight = 0;
      Backlog_spanOf(shown.back(), &lastTop, &lastHeight);
      EXPECT_TRUE(shown.back() == count - 1 || lastTop + lastHeight >= t + h / 2 + 60)
          << "the view's bottom is covered: rows " << shown.front() << ".." << shown.back() << ", span " << t << "+" << h
          << ", last " << lastTop << "+" << lastHeight;
    }
  }
}

TEST_F(BacklogTest, LinksRunAcrossEntriesAndDownPastTheLastSendsItsNotification) {
  make(2, 400);
  BacklogPair link;
  ASSERT_TRUE(Backlog_findLink(BacklogPair{0, 1}, &link, false));
  EXPECT_EQ(link, (BacklogPair{1, 0}));
  ASSERT_TRUE(Backlog_findLink(BacklogPair{1, 0}, &link, true));
  EXPECT_EQ(link, (BacklogPair{0, 1}));
  ASSERT_TRUE(Backlog_findLink(BacklogPair{1, -1}, &link, true));
  EXPECT_EQ(link, (BacklogPair{1, 1}));
  EXPECT_FALSE(Backlog_findLink(BacklogPair{0, 0}, &link, true));

  for (int i = 0; i < 4; ++i) key(VK_DOWN);
  BacklogPair selection;
  Backlog_getSelection(layer, &selection);
  EXPECT_EQ(selection, (BacklogPair{1, 1}));
  notes().clear();
  key(VK_DOWN);
  EXPECT_EQ(notes(), std::vector<int>{BACKLOG_PAST_END});
  Backlog_getSelection(layer, &selection);
  EXPECT_EQ(selection, (BacklogPair{1, 1})) << "unchanged";
  key(VK_RETURN);
  EXPECT_EQ(notes().back(), BACKLOG_ACTIVATE);

  notes().clear();
  FrameLayer_SetEnable(layer, 0);
  key(VK_RETURN);
  EXPECT_TRUE(notes().empty()) << "no notification while disabled";
}

// The pointer between two lines of one segment (below the upper line, above the lower, where
// both run) is on that segment.
TEST_F(BacklogTest, APointBetweenTwoLinesOfASegmentHitsThatSegment) {
  std::u16string words;
  for (int k = 0; k < 40; ++k) words += u"words ";
  make({u"one line", words + u"\\nend"}, 400);
  int top = 0, tall = 0;
  ASSERT_TRUE(Backlog_spanOf(1, &top, &tall));
  MessageLog_measure(600 - 100, 1, 0, nullptr);
  ASSERT_GE(MessageLog_getLineRectCount(), 2) << "the first segment wraps";
  RECT upper{}, lower{};
  MessageLog_getLineRect(1, &upper);
  MessageLog_getLineRect(2, &lower);
  ASSERT_LT(upper.bottom, lower.top) << "a gap between the lines";
  int x = std::max(upper.left, lower.left) + 100 + 1;
  BacklogPair hit;
  for (int y : {upper.bottom, (upper.bottom + lower.top) / 2, lower.top - 1}) {
    EXPECT_TRUE(Backlog_hitTest(layer, x, top + y, &hit));
    EXPECT_EQ(hit, (BacklogPair{1, 0})) << "at " << y;
  }
  EXPECT_TRUE(Backlog_hitTest(layer, 100 - 5, top + upper.bottom, &hit));
  EXPECT_EQ(hit, BacklogPair{}) << "left of the text";
}

// A new game, a load or the end of the run frees the log's entries (and the text layers they
// made for the rows) while the list, kept with its screen, still has its rows: dropping them
// afterwards, by a new layout or with the layer, touches only what is still alive.
TEST_F(BacklogTest, TheRowsOutliveTheLogEntriesWhoseTextTheyShow) {
  for (bool deleteLayer : {false, true}) {
    SCOPED_TRACE(deleteLayer ? "the layer deleted" : "laid out again");
    make(3);
    ASSERT_GT(Backlog_visibleRowCount(), 0);
    MessageLog_reset();
    if (!deleteLayer) {
      BacklogLayer_UpdateLog(layer);
      Backlog_updateVisibleRows(layer);
      EXPECT_EQ(Backlog_visibleRowCount(), 0) << "the log is empty";
    }
    FrameLayer_delete(layer);
    layer = nullptr;
  }
}

// A layer whose timer moves the fake clock on by 10 ms in every frame (nothing sleeps here).
FakeTime* g_clock = nullptr;
void ClockTicker() {
  if (!FrameLayer_findClass(u"CLOCKTICKER")) {
    FrameLayerClass c{};
    std::memcpy(c.name, u"CLOCKTICKER", sizeof(u"CLOCKTICKER"));
    c.onTimer = [](FrameLayer*, FrameLayerTimer*) { g_clock->advance(10); };
    FrameLayer_registerClass(&c);
  }
  FrameLayer_setTimer(FrameLayer_create(u"CLOCKTICKER", 79, FrameLayer_getRoot()), 1);
}

TEST_F(BacklogTest, TheWheelStepsDownForNegativeValuesAndAnAnimatedScrollStopsAtItsTarget) {
  make(6, 60);
  g_clock = clock.get();
  ClockTicker();
  FrameLayer_callMouse(layer, MOUSE_WHEEL, WPARAM(uint32_t(uint16_t(-120)) << 16), 0, 0);
  BacklogPair selection;
  Backlog_getSelection(layer, &selection);
  EXPECT_EQ(selection, (BacklogPair{0, 0}));
  int before = Backlog_getScroll(layer);
  RECT far{};
  ASSERT_TRUE(Backlog_getSelectionRect(layer, BacklogPair{3, 1}, &far));
  Backlog_ensureVisible(layer, BacklogPair{3, 1}, true);
  EXPECT_EQ(Backlog_getScroll(layer), far.bottom - 60) << "from " << before;
  FrameLayer_callMouse(layer, MOUSE_WHEEL, WPARAM(uint32_t(120) << 16), 0, 0);
  Backlog_getSelection(layer, &selection);
  EXPECT_EQ(selection, (BacklogPair{3, 0})) << "up";
}

}  // namespace
