// The one set of message-text settings, read by every place that shows message text (the
// message window, word balloons, the board frame, the backlog): font sizes and position, the
// text colour and where it comes from, the read-text colour, ruby, draw flags, the outline
// colour, the text mode, the speed and overlap overrides, the frame's visibility, the message
// nesting that suspends and resumes the script around a message, and the player's request to
// see the rest of a text at once. Tags and system commands set it; it is saved with the game as
// thirteen little-endian words.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "resource/rich_string.h"

struct StreamIO;

inline constexpr int TEXT_FLAG_RUBY = 1;
inline constexpr int TEXT_FLAG_ADV_WINDOW = 2;

// Font position and sizes. A size below 1 stands for the engine ini's default size.
int TextState_getFontPosition();
void TextState_setFontPosition(int position);
int TextState_getFontSize();
void TextState_setFontSize(int size);
int TextState_getWbFontSize();
void TextState_setWbFontSize(int size);
int TextState_defaultFontSize();  // [SYSTEM] "FontSize" of the engine ini, 20 when absent

// Colours (0xRRGGBB words as the tags give them; the user setting as the configuration keeps it).
uint32_t TextState_getTextColor();  // the user's text colour while the user-colour flag is on
void TextState_setTextColor(uint32_t argb);
bool TextState_isUserColor();
void TextState_setUserColor(int on);
// The read colour for a message read before while "EnableReadColor" is on, else the text colour.
uint32_t TextState_getEffectiveColor();
uint32_t TextState_getReadColor();
void TextState_setReadColor(uint32_t argb);
bool TextState_getRuby();
void TextState_setRuby(bool on);
uint32_t TextState_getOutlineColor();

// Draw flags: TEXT_FLAG_RUBY, TEXT_FLAG_ADV_WINDOW (cleared: novel mode).
int TextState_getDrawFlags();  // the flags with TEXT_FLAG_ADV_WINDOW cleared
void TextState_setFlags(int flags);

// Reveal speed: the override while it is on, else the user's text delay and an overlap of 0.5.
int TextState_getCharMs();
void TextState_setCharMs(int on, int milliseconds);
float TextState_getOverlap();
void TextState_setOverlap(int on, float value);

int TextState_getTextMode();  // 0 normal, 1 sync, 2 slow, 3 auto
void TextState_setTextMode(int mode);
bool TextState_isFrameVisible();
void TextState_setFrameVisible(bool visible);

// Horizontal alignment in bits 0-3, vertical in bits 4-7, for position codes 0..9; 0 otherwise.
int TextState_alignFromPosition(int position);

// Message nesting: entering the first level suspends the script (unless a word-balloon block is
// open), leaving the last one resumes it.
void TextState_enterMessage();
void TextState_leaveMessage();
bool TextState_inMessage();

// The player's request to see the rest of the text; the reveals read it on their next step.
void TextState_requestFullText();
bool TextState_isFullTextRequested();
bool TextState_isFullTextRequestedAlias();
void TextState_clearFullTextRequest();

// What a text covers laid out without drawing, top at 0, with 2 units of room for the outline.
struct TextMeasureItem {
  const char16_t* text;  // message string
  const char16_t* face;  // '@' first: vertical
  int size;
  int align;  // horizontal alignment (bits 0-3)
  int flags;  // layout flags
};
// Lays the item out in box at that rich-string scale without drawing (at most 1024 characters,
// under the message-text lock); the number of placed characters, which glyphs receives when
// given, and the rectangle they cover.
int TextState_layout(const TextMeasureItem* item, const RECT* box, float scale, std::vector<RichGlyph>* glyphs,
                     RECT* bounds);
void TextState_measureRect(const TextMeasureItem* item, int width, RECT* out);
void TextState_measureRectSpaced(const TextMeasureItem* item, int width, RECT* out);
// With the message font, the font size and position and the draw flags of this state.
void TextState_measureWithFont(const char16_t* text, int width, RECT* out);

// New game: the defaults from the engine ini and the user settings.
void TextState_reset();
// Thirteen little-endian words. The load fails (0, nothing changed) on a short record; a load
// leaves no message open.
int TextState_save(StreamIO* stream);
int TextState_load(StreamIO* stream);

// Tests: the state as the program starts.
void TextState_resetForTests();
