// The pointer on the screens that show a paged list, inside the running sample game
// (screen_game.h), driven only through the window's input path (pointer moves and presses
// posted to the headless window, tests/common/pointer_input.h): every button a screen draws
// around its list is reached (pointer_walk.h), whatever the document's order, and the list
// itself still answers inside its page area: a press there moves its cursor, a drag there
// changes its page. Clicks on the buttons do what they stand for (mode, page, tab, close).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pointer_input.h"
#include "pointer_walk.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "screen_game.h"
#include "screens/another_story.h"
#include "screens/config_screen.h"
#include "screens/extra_screen.h"
#include "screens/file_screen.h"
#include "screens/route_story.h"
#include "screens/scroll_list.h"
#include "system/varne_system.h"

namespace {

using screentest::ClickButton;
using screentest::ExpectEveryButtonReached;
using screentest::FramesUntilPointerIdle;
using screentest::ListArea;
using screentest::PointAt;
using screentest::ScreenGame;

FrameLayer* ListPointerGameScreen() { return System_GetScreen(SCREEN_GAME); }

// The single input-taking list of a screen (null when there is none or several).
FrameLayer* OnlyList(FrameLayer* screen) {
  std::vector<FrameLayer*> lists;
  screentest::CollectLists(screen, &lists);
  return lists.size() == 1 ? lists[0] : nullptr;
}

// Frames until the list's page change has come to rest.
void UntilAtRest(ScrollList* l) {
  ScreenGame::Frames(2);
  for (int i = 0; i < 300 && l->scrolling; ++i) ScreenGame::Frames(1);
}

// A horizontal drag through the window across the middle of the list's page area, `dx`
// back-buffer pixels long; the list's page when it has come to rest.
int DragAcross(FrameLayer* list, float dx) {
  float a[4];
  if (!ListArea(list, a)) return -1;
  float y = (a[1] + a[3]) / 2, x = (a[0] + a[2]) / 2;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!Pointer_windowPoint(x, y, &x0, &y0) || !Pointer_windowPoint(x + dx, y, &x1, &y1)) return -1;
  Pointer_drag(x0, y0, x1, y1);
  FramesUntilPointerIdle();
  ScrollList* l = ScrollList_of(list);
  UntilAtRest(l);
  return l->page;
}

// The back-buffer centre of item `index` of the list's current page.
bool ItemCentre(FrameLayer* list, int index, float* x, float* y) {
  int r[4];
  if (!ScrollList_of(list)->owner->itemRect(index, r)) return false;
  return Pointer_layerToBackBuffer(list, float(r[0] + r[2]) / 2, float(r[1] + r[3]) / 2, x, y);
}

// A click through the window on an item of the list's current page.
void ClickItem(FrameLayer* list, int index) {
  float x = 0, y = 0;
  int wx = 0, wy = 0;
  ASSERT_TRUE(ItemCentre(list, index, &x, &y));
  ASSERT_TRUE(Pointer_windowPoint(x, y, &wx, &wy));
  Pointer_click(wx, wy);
  FramesUntilPointerIdle();
}

class ListPointerTest : public ScreenGame {
protected:
  void TearDown() override {
    Pointer_reset();
    ScreenGame::TearDown();
  }
};

TEST_F(ListPointerTest, TheSaveAndLoadScreensButtonsAroundItsSlotsAnswerClicksAndTheSlotsStillDo) {
  ASSERT_TRUE(Run([] {
    FrameLayer* screen = FileScreen_show(ListPointerGameScreen(), 0);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = FrameLayer_GetItem(screen, 100);
    ScreenGame::Frames(5);
    FrameLayer* list = OnlyList(screen);
    ASSERT_NE(list, nullptr);
    ScrollList* l = ScrollList_of(list);
    EXPECT_GE(ExpectEveryButtonReached(screen, doc, "load"), 14) << "mode, page and close buttons";

    // Inside the page area the list answers: a click on the fourth slot moves the cursor there.
    float x = 0, y = 0;
    ASSERT_TRUE(ItemCentre(list, 3, &x, &y));
    EXPECT_EQ(PointAt(x, y), list);
    ClickItem(list, 3);
    EXPECT_EQ(l->cursor, 3);

    ASSERT_TRUE(ClickButton(doc, u"page_03_opt"));
    UntilAtRest(l);
    EXPECT_EQ(l->page, 2) << "the third page's button";
    ASSERT_TRUE(ClickButton(doc, u"pagenext_btn"));
    UntilAtRest(l);
    EXPECT_EQ(l->page, 3) << "the next page's button";
    EXPECT_EQ(DragAcross(list, -300), 4) << "a drag to the left inside the list: the next page";
    EXPECT_EQ(DragAcross(list, 300), 3) << "and back";

    ASSERT_TRUE(ClickButton(doc, u"save_chk"));
    EXPECT_EQ(l->pageCount, 8) << "the save mode's button: eight pages";
    ASSERT_TRUE(ClickButton(doc, u"load_chk"));
    EXPECT_EQ(l->pageCount, 10) << "the load mode's button: ten pages";
    EXPECT_GE(ExpectEveryButtonReached(screen, doc, "load again"), 14);

    ASSERT_EQ(ScreenGame::ModalEnd(0), ScreenGame::kNoModalEnd);
    ASSERT_TRUE(ClickButton(doc, u"back_btn"));
    EXPECT_EQ(ScreenGame::ModalEnd(2), 0) << "the close button leaves the screen";
    FileScreen_close(screen, ListPointerGameScreen());
  }));
}

TEST_F(ListPointerTest, TheExtraScreensTabsPagingAndCloseButtonsAnswerClicksOverEachGalleryPage) {
  ASSERT_TRUE(Run([] {
    VarneSystem_setGameInProgress(0);
    ExtraScreen_setMode(0);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = ExtraScreen_document();
    ScreenGame::Frames(5);
    EXPECT_GE(ExpectEveryButtonReached(screen, doc, "CG page"), 10);

    // The CG page's list answers inside its page area: a click moves its cursor, a drag pages.
    FrameLayer* list = OnlyList(screen);
    ASSERT_NE(list, nullptr);
    ClickItem(list, 2);
    EXPECT_EQ(ScrollList_of(list)->cursor, 2);
    if (ScrollList_of(list)->pageCount > 1) { EXPECT_EQ(DragAcross(list, -300), 1) << "the CG list's next page"; }

    struct Tab {
      const char16_t* button;
      int mode;
      const char* page;
    } tabs[] = {{u"tab_music_opt", 1, "music room"}, {u"tab_scene_opt", 2, "scene list"},
                {u"tab_movie_opt", 3, "movie gallery"}, {u"pagenext_btn", 0, "CG page by the next button"},
                {u"pageprev_btn", 3, "movie gallery by the previous button"}, {u"tab_cg_opt", 0, "CG page"}};
    for (const Tab& t : tabs) {
      ASSERT_TRUE(ClickButton(doc, t.button)) << t.page;
      ScreenGame::Frames(5);
      EXPECT_EQ(ExtraScreen_getMode(), t.mode) << t.page;
      EXPECT_GE(ExpectEveryButtonReached(screen, doc, t.page), 8) << t.page;
      // The page's own list answers over its first item.
      FrameLayer* pageList = OnlyList(screen);
      float x = 0, y = 0;
      ASSERT_NE(pageList, nullptr) << t.page;
      ASSERT_TRUE(ItemCentre(pageList, 0, &x, &y)) << t.page;
      EXPECT_EQ(PointAt(x, y), pageList) << t.page;
    }

    ASSERT_EQ(ScreenGame::ModalEnd(0), ScreenGame::kNoModalEnd);
    ASSERT_TRUE(ClickButton(doc, u"close_btn"));
    EXPECT_EQ(ScreenGame::ModalEnd(2), 2) << "the close button leaves the screen";
    ExtraScreen_close(screen);
    VarneSystem_setGameInProgress(1);
  }));
}

TEST_F(ListPointerTest, TheOtherScreensWithListsLetThePointerReachEveryButton) {
  ASSERT_TRUE(Run([] {
    struct Screen {
      const char* name;
      FrameLayer* (*show)();
      FrameLayer* (*document)(FrameLayer*);
      void (*close)(FrameLayer*);
    } screens[] = {
        {"route", [] { return RouteScreen_show(ListPointerGameScreen()); }, [](FrameLayer* s) { return FrameLayer_GetItem(s, 100); },
         RouteStory_close},
        {"story", [] { return StoryScreen_show(ListPointerGameScreen()); }, [](FrameLayer* s) { return FrameLayer_GetItem(s, 100); },
         RouteStory_close},
        {"configuration, save tab", [] { return ConfigScreen_show(CONFIG_TAB_SAVE, nullptr); },
         [](FrameLayer*) { return ConfigScreen_state().document; }, [](FrameLayer* s) { ConfigScreen_close(s, nullptr); }},
        {"configuration, load tab", [] { return ConfigScreen_show(CONFIG_TAB_LOAD, nullptr); },
         [](FrameLayer*) { return ConfigScreen_state().document; }, [](FrameLayer* s) { ConfigScreen_close(s, nullptr); }},
        {"configuration, backlog tab", [] { return ConfigScreen_show(CONFIG_TAB_BACKLOG, nullptr); },
         [](FrameLayer*) { return ConfigScreen_state().document; }, [](FrameLayer* s) { ConfigScreen_close(s, nullptr); }},
        // Last: the launcher starts the game afresh.
        {"additional stories", [] { return AnotherStoryScreen_show(nullptr); },
         [](FrameLayer* s) { return FrameLayer_GetItem(s, 1000); }, AnotherStoryScreen_close},
    };
    for (const Screen& s : screens) {
      FrameLayer* screen = s.show();
      ASSERT_NE(screen, nullptr) << s.name;
      ScreenGame::Frames(5);
      EXPECT_GE(ExpectEveryButtonReached(screen, s.document(screen), s.name), 1) << s.name;
      s.close(screen);
      ScreenGame::Frames(2);
    }
  }));
}

}  // namespace
