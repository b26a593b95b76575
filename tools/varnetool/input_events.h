// The events files of the headless subcommands (ui, screen): one event a line, '#' starts a
// comment, each posted to the headless window:
//   move X Y     the pointer to (X, Y)
//   down [X Y]   the left button pressed (where the pointer is, or at X Y)
//   up [X Y]     the left button released
//   key K        a key pressed and released: a letter, a digit, enter, space, tab, escape,
//                left, up, right, down, home, end, pageup, pagedown, or a virtual-key number
//   char C       a character typed
//   wheel N      N wheel notches (negative: toward the user)
//   wait MS      nothing posted: the caller runs frames for MS milliseconds
#pragma once
#include <string>

struct ToolPointer {
  int x = 0, y = 0;
};

// Posts the line's event. False (with a message naming the command and line) for a line it
// cannot read; *waitMs is the wait asked for (0 for the other events).
bool Tool_PostEvent(const char* command, const std::string& line, int lineNumber, ToolPointer* pointer, int* waitMs);
