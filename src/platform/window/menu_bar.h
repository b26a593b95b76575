// The menu bar between the window core and the menu module (private to platform/window): the
// core hands the bar the input events of the native window first, and draws what the bar
// paints over each frame. See menu.h for the behaviour.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/window/backend.h"

// The bar of the native (top-level) window; null detaches it (an open menu closes first).
void MenuBar_attach(HWND owner, Menu* menu);
HWND MenuBar_owner();
// Offers an input event (mouse points in the native window's coordinates) to the bar. True
// when the bar took it: the windows must not see it. Key-ups are never taken.
bool MenuBar_input(const InputEvent& event, int nativeWidth);
bool MenuBar_isActive();
bool MenuBar_hit(int nativeX, int nativeY, int nativeWidth);  // the point lies on the bar
void MenuBar_close();  // ends an open menu (WM_EXITMENULOOP), as Esc would at its top
// The pictures to draw over the frame, painted again when something changed; they stay valid
// until the next call.
void MenuBar_overlays(int nativeWidth, std::vector<WindowOverlay>* out);
// Something changed since the last MenuBar_overlays: the window must be drawn again.
bool MenuBar_needsRepaint();
void MenuBar_markChanged();  // a menu's items changed
void MenuBar_reset();        // forgets the bar and every picture (window shutdown)

// Painting (menu_paint.cpp): the menu face (the face the default system font is drawn with) and the
// pictures of the bar and its drop-downs.
struct MenuCanvas {
  std::vector<uint32_t> pixels;  // ARGB, rows top-down
  int width = 0, height = 0;
  void resize(int w, int h, uint32_t argb);
  void fill(int x, int y, int w, int h, uint32_t argb);
  void frame(int x, int y, int w, int h, uint32_t argb);  // a one-pixel outline
};
// The drawn width of a label: "&" marks removed ("&&" is one "&").
int MenuFont_width(std::u16string_view label);
int MenuFont_lineHeight();
// Draws a label with its top at y, the mnemonic letter underlined.
void MenuFont_draw(MenuCanvas* canvas, int x, int y, std::u16string_view label, uint32_t argb);
bool MenuFont_available();  // a face was found (else labels are not drawn)
