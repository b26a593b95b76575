// The input method of the text edits: the main window's IME messages (one window hook), the
// composition owned by the focused edit (the IME target), the "IME3DSCREEN" layer that draws it
// over the edit at the caret (the clause under conversion on its own background, white text, an
// inverted cursor) and the candidate list kept beside that clause. A result string is typed into
// the edit like any other text.
//
// The composition is read through the window stand-in's IMM calls with byte limits (256 string
// and attribute bytes, 1024 clause bytes) into owned strings cut at 128 units; clause offsets are
// kept only while ascending within the string, the cursor is clamped into it. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct EditComposition;
struct FrameLayer;
struct TextSurface;

// The "IME3DSCREEN" layer, remembered as the IME screen.
FrameLayer* Ime3DScreen_create(int32_t id, FrameLayer* parent);
FrameLayer* Ime3DScreen_get();
TextSurface* Ime3DScreen_surface();
void Ime3DScreen_show(bool on);
void Ime3DScreen_setFontSize(int32_t size);
void Ime3DScreen_setDirty();

// WM_MOVE, WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_COMPOSITION, WM_IME_NOTIFY.
LRESULT TextEdit3D_wndHook(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

// Focus arriving: the edit becomes the target with a fresh IME surface, the input method opens
// for the IME mode active (closed otherwise, and always with the no-IME option), text input
// runs, the IME screen shows and the candidate list is placed.
void TextEdit3D_takeIme(FrameLayer* edit);
// When the edit is the target: the IME screen hidden, the target gone, the candidate list
// closed, text input back to the open state, the surface freed.
void TextEdit3D_releaseIme(FrameLayer* edit);
FrameLayer* TextEdit3D_imeTarget();
const EditComposition& TextEdit3D_composition();
// The edit is the target and a composition shows.
bool TextEdit3D_composing(const FrameLayer* edit);
void TextEdit3D_placeCandidate(FrameLayer* edit);
void TextEdit3D_imeResetForTests();
