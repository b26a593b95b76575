// The movie gallery page of the extra screen ("./cg.svg" in the include "movie"): the movies of
// "movie.csv" as a paged thumbnail grid ("MOVIELIST") with the CG page's page machinery (dots
// 408 + n, page options 4500 + n, tabs 508 + n that do not filter, page buttons 400 and 401
// wrapping, a slider 406 that shows the page it is moved to, numbers 404 and 405, the completion
// 403, fixed slots 4100 + s). Activating a seen movie plays it in the movie player dialog, a
// playing music-room track paused meanwhile. Opening the page always starts on tab 0.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

void MovieModePage_bind(FrameLayer* ctx);
intptr_t MovieModePage_onCommand(FrameLayer* ctx, int command, WPARAM code, LPARAM parameter);
int32_t MovieModePage_dialogProc(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter);
void MovieModePage_close(FrameLayer* ctx);
void MovieModePage_bindKeys(FrameLayer* ctx);
void MovieModePage_selectTab(FrameLayer* ctx, int tab);
void MovieModePage_showPage(FrameLayer* ctx, int page);
void MovieModePage_play(FrameLayer* ctx, int movie);
void MovieModePage_reset();

FrameLayer* MovieModePage_list();  // tests and tools
void MovieModePage_resetForTests();
