/*
 * Forwards each setter's arguments to the trace under the function's own name, and lets each
 * getter return the number the trace gives back, with no state kept between calls.
 */
#include "adv/text_state.h"

#include "adv/adv_trace.h"
#include "platform/format.h"

void TextState_setCharMs(int on, int milliseconds) { AdvTrace_called("TextState_setCharMs", AdvTrace_args(on, milliseconds)); }
void TextState_setOverlap(int on, int value) { AdvTrace_called("TextState_setOverlap", AdvTrace_args(on, value)); }
int TextState_getDrawFlags() { return AdvTrace_number("TextState_getDrawFlags", {}, 0); }
void TextState_setFlags(int flags) { AdvTrace_called("TextState_setFlags", AdvTrace_args(flags)); }
void TextState_setFontSize(int size) { AdvTrace_called("TextState_setFontSize", AdvTrace_args(size)); }
void TextState_setWbFontSize(int size) { AdvTrace_called("TextState_setWbFontSize", AdvTrace_args(size)); }
void TextState_setFontPosition(int position) { AdvTrace_called("TextState_setFontPosition", AdvTrace_args(position)); }
// Sent as text with eight zero-padded hex digits, so the alpha part stays visible: 0x00FF8000
// appears as "#00FF8000".
void TextState_setTextColor(uint32_t argb) { AdvTrace_called("TextState_setTextColor", Fmt_String(u"#%08X", argb)); }
void TextState_setUserColor(int on) { AdvTrace_called("TextState_setUserColor", AdvTrace_args(on)); }
// Passed as 1 or 0, the form the other switches have in the trace.
void TextState_setFrameVisible(bool visible) { AdvTrace_called("TextState_setFrameVisible", AdvTrace_args(visible ? 1 : 0)); }
void TextState_setTextMode(int mode) { AdvTrace_called("TextState_setTextMode", AdvTrace_args(mode)); }
int TextState_getTextMode() { return AdvTrace_number("TextState_getTextMode", {}, 0); }
