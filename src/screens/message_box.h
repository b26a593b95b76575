// The game's message boxes and the award link screen.
//
// A message box is a modal layer of class "MESSAGEBOX" under the dialog host (451) whose look is
// the document ".\data\screen\messagebox\TYPE.svg": "mb_yes" (a notice), "mb_yesno" (a
// question), "mb_input" (one line of input), or any other type whose layout exists. The box
// binds "yes_btn"/"write_btn" (3), "no_btn"/"close_btn" (4), "message" (2), "edit" (6), "base"
// (7, its opacity follows the message-window opacity), "id" (8) and "password" (9). Yes and
// write answer 6, no and close 7; a missing layout leaves the box empty, and 'Y', 'N', OK and
// cancel still answer a plain box. Boxes nest; each holds one shortcut lock while it runs.
//
// The award screen (class "AWARD_SCREEN", ".\data\screen\award\layout.svg": "link_btn" 102,
// "exit_btn" 101) asks before opening the award's page in the browser. The award's name and
// address are the engine ini's [CONFIG] "AwardName" and "AwardURL" (defaults below).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;

// Runs a box modally: 6 or 7 (or what ends the loop when the program quits).
int MessageBox_show(FrameLayer* parent, const char16_t* type, const char16_t* text);
// The same box, answering 6 by itself 2.5 s after it appeared unless answered first.
int MessageBox_show2(FrameLayer* parent, const char16_t* type, const char16_t* text);
// An input box whose field starts with the buffer's text. On 6 the buffer holds the entered
// text (at most size - 1 characters and a zero); a longer text is refused with a notice and the
// input goes on. On 7 the buffer is unchanged.
int MessageBox_input(FrameLayer* parent, const char16_t* type, const char16_t* prompt, char16_t* buffer, int size);

// The building blocks of the three entry points.
void MessageBox_register();
FrameLayer* MessageBox_create();
void MessageBox_loadLayout(FrameLayer* box, const char16_t* type);
intptr_t MessageBox_onCommand(FrameLayer* box, int number, WPARAM code, LPARAM data);
// The document layer of a box (its child 100).
FrameLayer* MessageBox_document(FrameLayer* box);

// The award link screen: its modal result (0 when closed).
int AwardScreen_run(FrameLayer* parent);
FrameLayer* AwardScreen_create(FrameLayer* parent);
void AwardScreen_loadLayout(FrameLayer* screen);
intptr_t AwardScreen_onCommand(FrameLayer* screen, int number, WPARAM code, LPARAM data);
// The award's page as the ini gives it (default ours).
std::u16string AwardScreen_url();
// Tests: the page opener (default Shell_OpenUrl); null puts the default back.
void AwardScreen_setOpener(bool (*opener)(const std::u16string& url));
