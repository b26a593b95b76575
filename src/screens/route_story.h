// The route and story screens (layer classes "korRoute" and "korStory"): two small modal screens
// that start play from outside the scenario. Route button i (0..4) sets the game in progress,
// "route" to 0, 1, 3, 2 or 4 and "f" to 1, and runs the label "varnescenario". The story screen
// lists the rows of "story.csv" (column 0 the label, column 1 the variable that opens the
// entry) on a list box: an open entry plays its label, a locked one plays the error sound, a
// missing label asks "ストーリーの実行に失敗しました。" and the screen takes input again. Both
// play the title music and give 2 when the player closes them. Documents:
// ".\data\screen\route\route.svg" (buttons "newgame_chk", "route1_chk".."route4_chk") and
// ".\data\screen\story\story.svg" ("list" and the pictures "other01_o"/"other01_n".. of each
// entry); elements are looked up inside the include "item" first.
//
// Decisions: the story screen shows its first page only (no command pages); a document without
// entry pictures has no page and lists nothing; the story table is loaded by the first of the
// title (StoryTable_load) and the story screen. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

int RouteScreen_open(FrameLayer* parent);
int StoryScreen_open(FrameLayer* parent);
intptr_t RouteScreen_onCommand(FrameLayer* screen, int command, WPARAM wparam, LPARAM lparam);
intptr_t StoryScreen_onCommand(FrameLayer* screen, int command, WPARAM wparam, LPARAM lparam);

// The steps of an opening without the modal loop (tests and tools).
FrameLayer* RouteScreen_show(FrameLayer* parent);
FrameLayer* StoryScreen_show(FrameLayer* parent);
void RouteStory_close(FrameLayer* screen);

// The story table: loaded on first use; every call sets "route" to 0.
int StoryTable_load();
int StoryTable_rows();
bool StoryTable_isOpen(int row);
bool StoryTable_isAvailable(int row);
const char16_t* StoryTable_label(int row);
bool StoryTable_run(int row);  // does not return when the label exists

int StoryScreen_entriesPerPage();
int StoryScreen_pageCount();
int StoryScreen_selected();

void RouteStory_resetForTests();
