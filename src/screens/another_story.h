// Additional stories: story folders beside the program (".\アナザーストーリー\NAME") and in the
// user's documents ("…/アナザーストーリー/NAME"), each described by its "config.cfg" ([Info]
// Title, StoryType 1..14, TextSize, Maker, Character 1..12, Comment; [Scenario] InitialFile,
// MacroFile; [System] OutputError). The list is ordered by root, then by character number, then
// by folder name ("." and ".." are read too, so a root holding a "config.cfg" is a story itself).
// A launch converts the story's scenario and macro files into the script folder (".\data\as\",
// written to the user's overlay) and compiles that folder's "as.txt" into a script context of
// kind 2 pushed on the current one, whose "main" runs; the running story is saved with the game
// (its flag, its folder and its context's state) and restarted from a save.
//
// Decisions: a story's "InitialFile" and "MacroFile" must be relative names inside its folder
// (no drive, no leading separator, no ".."); any other name fails the launch like a failed
// conversion. The context state is saved with its size in front: a save whose story cannot be
// started again (no longer listed, or its conversion fails) is read past and dropped, the main
// program stays current, the flag and the folder are cleared and the reader answers 0.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;
struct StreamIO;

struct AnotherStory {
  int32_t textSize = 0;
  int32_t storyType = 0;
  int32_t character = 0;
  std::u16string folder;  // root + separator + folder name
  std::u16string title;
  std::u16string maker;
  std::u16string initialFile;
  std::u16string macroFile;
  std::u16string comment;
};

void AnotherStory_enumerate();
void AnotherStory_clear();
int AnotherStory_count();
const AnotherStory* AnotherStory_get(int index);  // null outside the list
// The first story whose folder's last component is the name (any case); -1 when none.
int AnotherStory_findByName(const char16_t* name);
int AnotherStory_currentIndex();  // the story of the current folder; -1 when none
std::u16string AnotherStory_getFolder();
void AnotherStory_clearCurrent();
// The folder the stories' scripts are converted into and "as.txt" read from.
std::u16string AnotherStory_findScriptFolder();
int AnotherStory_compile(int index);  // the converter's result (nonzero on success)
int AnotherStory_start(int index);    // 1 when the story's context runs
int AnotherStory_launch(int index);   // start, and the game in progress; 1 or 0
// The story AnotherStory_findByName finds launched; 0 when there is none or its launch fails.
int AnotherStory_launchByName(const char16_t* name);
void AnotherStory_setActive();
void AnotherStory_clearActive();
bool AnotherStory_isActive();

// The another-story state of a saved game. 1 only when all of it went into the stream: a part
// of the record that is not whole fails the save.
int VarneSystem_Another_writeStreamIO(StreamIO* stream);
// 1 when the label "system_onLoad" of the current context must run.
int VarneSystem_Another_readStreamIO(StreamIO* stream);
// Whether the state at the stream's position is whole, as the writer makes it: the flag 0 or 1;
// for a running story its folder, and after a folder that is not empty the state's byte count
// and that many bytes. The position stays. A record whose state is not whole is refused before
// it changes anything: its reader would take what follows for a story's folder and state.
bool VarneSystem_Another_checkStreamIO(StreamIO* stream);

// The launcher "zelAS" (".\data\screen\as\main.svg"): nine rows of stories with their picture,
// banner, title, maker and size, a scroll bar and a comment; Enter runs the cursor row. Gives
// 2 or 4 when closed.
int AnotherStoryScreen_open(FrameLayer* parent);
intptr_t AnotherStoryScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
// The steps of an opening without the modal loop (tests and tools).
FrameLayer* AnotherStoryScreen_show(FrameLayer* parent);
void AnotherStoryScreen_close(FrameLayer* screen);
int AnotherStoryScreen_topRow();

void AnotherStory_resetForTests();
void AnotherStoryScreen_resetForTests();
