// The message window: the layer of class "VarneMessage" (the scene root's MESSAGE) that shows the
// current message in a frame document (an "SVG2" screen layer, child 1, chosen by name under
// "messageframe\"), with the speaker's name (a RICHTEXT3D layer, id 3, in the element "name"),
// the text (a RICHTEXT3D layer, id 2, in the element "message") revealed character by
// character in game time, a face picture placed by the element "face", and the ADV buttons
// with their hot-key hints. The second message layer (MESSAGE2, the frame's "_bg" companion)
// moves and fades with it.
//
// A message passes in three steps driven by the message flow: at its begin the window takes the
// text state and the log's current name and text (VarneMessage_setTextFromState), the frame
// is applied and the style set (VarneMessage_applyStyle); each segment up to a click stop is
// revealed by VarneMessage_playFromScript inside a modal wait (timer 14 steps the reveal;
// a click asks for the full text, read on the next step); at its end the window is cleared.
// Timer 13 applies the show/hide alphas, the hide amount and the skip and auto indicators
// every frame.
//
// Choices made here: texts and names are owned strings of whatever length their expansion
// has; an inline tag's text is handed to the tag entry as plain text, never as a format; a
// reveal duration that is not positive (an overlap above 1) counts one character's time, as an
// overlap of 1 does; the saved record keeps its fixed 520- and 64-byte fields (a font face is
// cut to 31 units), and a load forces their terminators, bounds the texts by the bytes left
// and fails on a short or odd record.
//
// The board frame's posts and record, the battle-status overlay (through the screens' table), the
// speaker-name conversion and the scene skip come from their own modules.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct FrameLayer;
struct RECT;
struct StreamIO;

inline constexpr int VARNEMESSAGE_FRAME_ID = 1;
inline constexpr int VARNEMESSAGE_TEXT_ID = 2;
inline constexpr int VARNEMESSAGE_NAME_ID = 3;

// The class and the layer.
FrameLayer* VarneMessage_createByName(int id, FrameLayer* parent);
int VarneMessage_create(FrameLayer* layer);
void VarneMessage_destroy(FrameLayer* layer);
void VarneMessage_onTimer(FrameLayer* layer, int timer);
void VarneMessage_onLayoutEvent(FrameLayer* layer, int event);

// Frames.
void VarneMessage_loadFrame(FrameLayer* window, const char16_t* name);
// Reloads a dirty frame of the message flow's record (also when WindowColor or EnableWindowColor
// changed since the last time) into the message window, and its background into the second
// message layer (the name part followed by "_bg", then the frame's query: "big?a=b" gives
// "big_bg?a=b"); nothing while a fast-forward runs.
void VarneSystem_applyMessageFrame();
// "messageframe\NAME.svg" of the name before its "?", resolved as a screen file, then the "?"
// and the query unchanged.
void VarneMessage_frameFileName(const char16_t* name, std::u16string* out);
// "col #RRGGBB 100" of the configured window colour while that setting is on, else "".
void VarneMessage_frameColorFilter(std::u16string* out);
void VarneMessage_clearFrame(FrameLayer* window);
// Makes the text and name layers in the frame's "message" and "name" elements and reads the
// face rectangle from "face".
void VarneSystem_MessageLayer_update(FrameLayer* window);
FrameLayer* VarneMessage_getFrame(FrameLayer* window);  // the frame-document layer

// The message.
void VarneMessage_setTextFromState();
void VarneMessage_applyStyle();
void VarneMessage_applyTextStyle(FrameLayer* window);
void VarneMessage_playFromScript(int continueFlag);
// Reveals the next segment; 0, or 1 while a scene skip runs or when a continued play stopped.
int VarneMessage_play(FrameLayer* window, int continueFlag);
int VarneMessage_getPlayFlag();
bool VarneMessage_isRevealDone();
void VarneMessage_setRevealProgress(FrameLayer* window, float progress);
// The text from its start to its first stop at that reveal progress (0..1), at once: a still of
// the reveal for the tools.
void VarneMessage_showFirstSegment(FrameLayer* window, float progress);
void VarneMessage_stopReveal(FrameLayer* window);
void VarneMessage_clearText();
bool VarneMessage_isVisible();
bool VarneMessage_isNameVisible();
void VarneMessage_refreshText();
void VarneMessage_reloadFrame();
void VarneMessage_clearFaceFlag();
bool VarneMessage_isFaceShown();

// The per-frame update of MESSAGE and MESSAGE2 (timer 13).
void VarneMessage_onFrameTimer();
// The handler of every bound frame element: (window, id, code, data).
int32_t VarneMessage_onButton(FrameLayer* parent, int32_t id, int32_t code, intptr_t data);
void VarneMessage_hideHints(FrameLayer* window);
// Sets the opacity of a frame-document element of a screen layer (nothing without one).
void VarneMessage_setElementOpacity(FrameLayer* layer, const char16_t* element, float opacity);

// State fields.
void VarneMessage_setFrameName(FrameLayer* window, const char16_t* name);
void VarneMessage_setTextRect(FrameLayer* window, const RECT* rect);
void VarneMessage_setFontFace(FrameLayer* window, const char16_t* face);
void VarneMessage_setFontSize(FrameLayer* window, int size);
void VarneMessage_setFlags(FrameLayer* window, int flags);
void VarneMessage_setColor(FrameLayer* window, uint32_t colour);
void VarneMessage_setAlign(FrameLayer* window, int align);
void VarneMessage_setText(FrameLayer* window, const char16_t* text);
void VarneMessage_setName(FrameLayer* window, const char16_t* name);
const char16_t* VarneMessage_getText(FrameLayer* window);  // "" without a window
const char16_t* VarneMessage_getName(FrameLayer* window);
int VarneMessage_getRevealEnd(FrameLayer* window);
int VarneMessage_getState(FrameLayer* window);  // 0 idle, 2 revealing

// The saved record; the load returns 0 (nothing changed) on a short or damaged one.
int VarneMessage_save(StreamIO* stream);
int VarneMessage_load(StreamIO* stream);

// Tests: the module's flags as at start.
void VarneMessage_resetForTests();
