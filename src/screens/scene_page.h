// The scene list page of the extra screen ("./cg.svg" in the include "scene"): the scenes of
// "scene.csv" as a paged thumbnail grid ("SCENELIST"; a locked scene shows the "close" picture,
// an open one its thumbnail over it), generated page buttons (308 + k), page option buttons
// (3500 + n, keys 1 to 9), tabs (408 + t; every tab shows the same scenes), page buttons 300 and
// 301 (wrapping; Page Up, Page Down), a slider (306) that shows the page it is moved to, page
// numbers (304, 305) and the completion percentage (303). Choosing an open scene replays it;
// a replay that fails shows a message box and leaves the page open.
//
// The page also works with a list box "list" and fixed images "thumbnl_%02d" (the rows of the
// current page). Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

void SceneListPage_bind(FrameLayer* ctx);
intptr_t SceneListPage_onCommand(FrameLayer* ctx, int command, WPARAM code, LPARAM parameter);
int32_t SceneListPage_onElement(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter);
void SceneListPage_setAccelerators(FrameLayer* ctx);
void SceneListPage_focusList();
void SceneListPage_selectTab(FrameLayer* ctx, int tab);
void SceneListPage_setPage(FrameLayer* ctx, int page);
void SceneListPage_playScene(FrameLayer* ctx, int scene);
void SceneListPage_reset();

// State, for tests and tools.
FrameLayer* SceneListPage_list();
int SceneListPage_tab();

void SceneListPage_resetForTests();
