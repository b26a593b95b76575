// Choices. The system layer adds entries one by one (Select_add) and opens the list
// (Select_begin), which suspends the script; the player picks an entry in the choice window,
// whose id becomes the script context's result, and the script resumes. The window is a layer
// of the class "zelSelect" (id 9 under the ADV frame, or under the game screen while there is
// no frame) holding an "SVG2" layer (id 100) that shows a generated page: one ui:include of the
// choice document ("select\select.svg" of the screen folder, or the entry's src next to it) per
// entry, its "text" and "text_focus" set to the entry's text and its "button" bound to 200 +
// the entry's index. Only ids 200 to 215 are answered, so at most 16 choices can be taken.
//
// The list is saved with the game; opening it also requests an autosave and a snapshot for the
// previous-choice ring, both served by Select_onFrame. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct FrameLayer;
struct StreamIO;

inline constexpr int SELECT_WINDOW_ID = 9;
inline constexpr int SELECT_FIRST_BUTTON = 200;
inline constexpr int SELECT_MAX_TAKEN = 16;

void Select_init();
void Select_destroy();
// Text beginning with '<' is a tag ("text", "src", "position") after "$n" is replaced by the
// string slot n; the entry's index.
int Select_add(int id, const char16_t* text);
void Select_begin(int noWait);  // opens the list
void Select_clear();            // closes the window, no list, no entries
int Select_count();
int Select_getId(int index);  // 0 outside
std::u16string Select_getText(int index);
std::u16string Select_getSrc(int index);  // "select" when blank
std::u16string Select_getPosition(int index);
int Select_getCursor();
void Select_setCursorIndex(int index);
bool Select_isActive();
// Wraps; from none to the first or the last; nothing once a choice is clicked (its window
// fades out with that choice).
void Select_moveCursor(int direction);
void Select_setCursor(int index);       // the window's focus
void Select_choose();                   // takes the entry under the cursor
void Select_requestAutoSave();
void Select_onFrame();
void Select_openWindow();
void Select_closeWindow();
FrameLayer* Select_window();  // the open window, or null
void Select_save(StreamIO* stream);
// False (with no list) when the record is damaged.
bool Select_load(StreamIO* stream);

// The generated page for count choices of w x h in the logical screen (vertical writing lays
// them side by side from right to left); attribute values escaped.
std::u16string Select_buildSvg(int count, int width, int height, bool vertical);
// What the window does with a command of a bound choice (ids outside 200..215 ignored).
void ChoiceWindow_onCommand(int id, int code);
void Select_resetForTests();
