// The layer class "TextEdit3D": a text input control drawn in the layer tree, single- or
// multi-line, with caret, selection, clipboard, undo and redo, optional word wrap and a
// vertical scroll bar, and Japanese input through the input method, whose composition the
// engine draws itself ("IME3DSCREEN"). It follows the keys and scrolling of the Win32 edit
// control (WM_HSCROLL and WM_VSCROLL with the standard codes) but lays out, draws and moves the
// caret itself. Its private data is an EditView over an EditDoc; its child 0 is the "WINDOW"
// scroll view holding the text, caret and bar surfaces.
//
// The parent is told 768 when the text changed and 4097 when the selection or caret changed
// (also after every change of the text), data 0.
//
// Password edits (option 0x20) draw every character as "*", measure the caret on the "*", put
// nothing on the clipboard (copy and cut do nothing) and write no text to the debug output.
// The no-IME option keeps the input method closed whatever the IME mode; maxlength is not
// enforced here. Main thread only.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/win_msg.h"
#include "widgets/edit_doc.h"

struct EditComposition;
struct EditView;
struct FrameLayer;

enum : int32_t { TEXTEDIT_CHANGED = 768, TEXTEDIT_SELECTION = 4097 };

FrameLayer* TextEdit3D_create(int32_t id, FrameLayer* parent);
bool TextEdit3D_is(const FrameLayer* layer);
EditView* TextEdit3D_view(const FrameLayer* layer);
FrameLayer* TextEdit3D_scrollView(const FrameLayer* layer);

// Below 1: the default 21. Line height size + 3; the document width is measured again.
void TextEdit3D_setFontSize(FrameLayer* layer, int32_t size);
void TextEdit3D_setRect(FrameLayer* layer, const RECT* rect);
void TextEdit3D_setOptions(FrameLayer* layer, uint32_t options);
void TextEdit3D_setImeMode(FrameLayer* layer, int32_t kind);
// Colours with red and blue exchanged (0xAABBGGRR); alpha is forced to 0xFF.
void TextEdit3D_setColors(FrameLayer* layer, uint32_t text, uint32_t edge);
// Everything replaced by the text as one undo step (768, 4097), the caret at (0, 0).
int TextEdit3D_setText(FrameLayer* layer, const char16_t* text);
void TextEdit3D_copyText(FrameLayer* layer, char16_t* buffer, int32_t capacity);
int32_t TextEdit3D_getTextLength(FrameLayer* layer);

// Operations the input method shares.
// The typing path: the selection replaced as one undo step, then the refresh and 768, 4097.
void TextEdit3D_replaceSelection(FrameLayer* layer, const char16_t* text, int32_t count);
// Selection and caret (view positions); centre puts the caret line in the middle.
void TextEdit3D_select(FrameLayer* layer, EditPos anchor, EditPos caret, bool centre);
void TextEdit3D_scrollToCaret(FrameLayer* layer, bool centre);
void TextEdit3D_updateDocWidth(FrameLayer* layer, int32_t firstLine, int32_t lastLine);
// The scroll offset in document pixels.
void TextEdit3D_scrollOffset(FrameLayer* layer, int* x, int* y);
bool TextEdit3D_isReadOnly(const FrameLayer* layer);
bool TextEdit3D_isPassword(const FrameLayer* layer);
// Red and blue exchanged, alpha 0xFF: an ARGB colour in the edit's form, and back.
uint32_t TextEdit3D_swapRedBlue(uint32_t colour);

// Tests: the clicks, the input method's state and the edit fonts forgotten (before the fonts
// and FreeType are reset).
void TextEdit3D_resetForTests();
