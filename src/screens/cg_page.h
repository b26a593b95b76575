// The CG gallery page of the extra screen ("./cg.svg" in the include "cg"): the groups of
// "cg.csv" as a paged thumbnail grid ("CGLIST"), character tabs (2700 + n) that select the groups
// of one character, page dots (210 + n), page buttons (200/201 wrapping, 208/209 not), a slider
// (206), page numbers (204, 205), the completion percentage (203) and optional fixed slots
// (2100 + s) with their variation signs (2600 + s), counters ("%2d" of seen, "%d" of all) and
// previous and next variation buttons (410 + s, 510 + s). Activating a group with a seen
// variation opens the CG viewer at that variation.
//
// The list keeps the item and page counts it was made with; a new selection with fewer groups
// leaves the items past it closed. A slot, variation button or activation that names a group
// outside the selection's group count does nothing. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;
struct GalleryPage;

void CGModePage_bind(FrameLayer* ctx);
intptr_t CGModePage_onCommand(FrameLayer* ctx, int command, WPARAM code, LPARAM parameter);
int32_t CGModePage_dialogProc(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter);
void CGModePage_restoreFocus(FrameLayer* ctx);
void CGModePage_reset();
void CGModePage_bindKeys(FrameLayer* ctx);
void CGModePage_selectChara(FrameLayer* ctx, int tab);
void CGModePage_showPage(FrameLayer* ctx, int page);
void CGModePage_refreshSlot(FrameLayer* ctx, int slot);
void CGModePage_openViewer(FrameLayer* ctx, int group);

// State, for tests and tools.
GalleryPage* CGModePage_gallery();
FrameLayer* CGModePage_list();
int CGModePage_tab();
int CGModePage_slotCount();
int CGModePage_variation(int group);  // -1 when none seen (or outside the groups)
// The group's variation signs: '1' seen, '0' not, one per non-empty variation cell.
std::u16string CGModePage_signs(int group);

void CGModePage_resetForTests();
