// The one set of message-text settings: speed and overlap overrides, font size and position,
// colours, the draw flags (1 ruby, 2 ADV window), the frame's visibility and the text mode. Not
// built yet: nothing is kept (the draw flags read 0). Every placeholder reports its call to the
// trace (adv/adv_trace.h), which can also answer TextState_getDrawFlags.
#pragma once
#include <cstdint>

inline constexpr int TEXT_FLAG_RUBY = 1;
inline constexpr int TEXT_FLAG_ADV_WINDOW = 2;

void TextState_setCharMs(int on, int milliseconds);  // the speed override per character
void TextState_setOverlap(int on, int value);
int TextState_getDrawFlags();  // the flags with TEXT_FLAG_ADV_WINDOW cleared
void TextState_setFlags(int flags);
void TextState_setFontSize(int size);    // 0: the default size
void TextState_setWbFontSize(int size);  // 0: the default size
void TextState_setFontPosition(int position);
void TextState_setTextColor(uint32_t argb);
void TextState_setUserColor(int on);
void TextState_setFrameVisible(bool visible);
void TextState_setTextMode(int mode);  // 0 normal, 1 sync, 2 slow, 3 auto
int TextState_getTextMode();
