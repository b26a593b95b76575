// Menus: the item model (menu.h) and the bar that runs it in the native window (menu_bar.h).
//
// Sections: the model; layout; the running bar (keys, mouse, opening and closing); painting.
//
// The bar never blocks: it is a state kept between input events. Idle, it watches for Alt (a
// press and release with no other key between activates it) and Alt with a mnemonic letter; a
// click on the bar opens a drop-down. Active, it takes every key-down and every mouse event;
// key-ups still reach the windows, so their idea of which keys are held stays true.
#include "platform/window/menu.h"

#include <algorithm>

#include "platform/window/menu_bar.h"

// A non-null `submenu` is what makes an item a submenu; its `id` then stays 0 and is not searched.
// Items live by value in the menu's vector, so a pointer from At or Find lasts only until items
// are added or removed.
struct MenuItem {
  uint32_t state = 0;  // MF_ bits
  uint16_t id = 0;
  std::u16string text;
  // A raw pointer with no destructor behind it: erasing the item frees nothing, so Menu_Destroy
  // must run on it first, as Menu_RemoveAt does.
  Menu* submenu = nullptr;  // owned
};

struct Menu {
  bool bar = false;
  // Set once by Menu_AppendSubmenu, which refuses a menu that has it; this gives each submenu a
  // single owner.
  bool held = false;  // a submenu of another menu
  std::vector<MenuItem> items;
};

namespace {

// Layout metrics, pixels.
constexpr int kBarHeight = 20;
constexpr int kBarPadding = 7;       // each side of a bar item's label
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 7;
constexpr int kPopupPadding = 3;     // above the first and below the last item
constexpr int kLabelLeft = 28;       // the check and radio marks sit left of it
constexpr int kAccelGap = 32;
constexpr int kRightMargin = 24;     // the submenu arrow sits in it
constexpr int kMinPopupWidth = 120;

// Colours.
constexpr uint32_t kBarBack = 0xFFF0F0F0, kPopupBack = 0xFFF2F2F2, kPopupBorder = 0xFF979797;
constexpr uint32_t kHotBack = 0xFFCCE8FF, kHotBorder = 0xFF99D1FF, kSeparator = 0xFFD7D7D7;
constexpr uint32_t kText = 0xFF000000, kGreyText = 0xFF6D6D6D;

// One open level. The first hangs from the hot bar item, each later one from the hot item of the
// level before it. Positions are in window pixels; `menu` is borrowed, so a level must go before
// its menu is deleted.
struct Popup {
  Menu* menu = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  // -1 means no item; At returns null for it, so callers pass `hot` on unchecked.
  int hot = -1;
  std::vector<int> tops;  // of each item, relative to the popup
  MenuCanvas canvas;
};

// Open can hold with no popup on the list: while WM_INITMENU is being handled, and after a greyed
// command on the bar itself was picked. That is why the key code also tests `popups.empty()`.
enum class Mode { Idle, BarKeys, Open };

// The bar of the native window and its state (main thread).
struct MenuRun {
  HWND owner = nullptr;
  Menu* bar = nullptr;
  Mode mode = Mode::Idle;
  int hot = -1;  // bar item
  std::vector<Popup> popups;
  bool altPending = false;
  // Cleared when MenuBar_overlays paints, while `repaint` is cleared on each call of it. It starts
  // true so that the first call paints.
  bool changed = true;  // the pictures must be painted again
  bool repaint = false;  // the window must be drawn again
  MenuCanvas barCanvas;
};

MenuRun& run() {
  static MenuRun r;
  return r;
}

void Changed() {
  run().changed = true;
  run().repaint = true;
}

// ---------------------------------------------------------------------------------------------
// The model

Menu* NewMenu(bool bar) {
  Menu* m = new Menu;
  m->bar = bar;
  return m;
}

// A menu contains itself. The recursion ends because Menu_AppendSubmenu refuses to build a cycle.
bool Contains(const Menu* menu, const Menu* inner) {
  if (menu == inner) return true;
  for (const MenuItem& item : menu->items)
    if (item.submenu && Contains(item.submenu, inner)) return true;
  return false;
}

// An open drop-down shows the menu or one of its submenus.
bool Shown(const Menu* menu) {
  for (const Popup& p : run().popups)
    if (Contains(menu, p.menu)) return true;
  return false;
}

// Declared early because the model has to measure open drop-downs again when their items change.
void MeasurePopup(Popup* p);

// The open drop-downs that show the menu take its new items at once (hit tests may come
// before the next paint).
void Remeasure(const Menu* menu) {
  for (Popup& p : run().popups)
    if (p.menu == menu) {
      // Keeps `tops` in step with the items. The popup's position stays as it was, even if its
      // width changes.
      MeasurePopup(&p);
      // With the hot item at index 4 and only 4 items left, the index points past the end, so
      // nothing is hot.
      if (p.hot >= static_cast<int>(menu->items.size())) p.hot = -1;
    }
}

bool Append(Menu* menu, MenuItem item) {
  if (!menu) return false;
  menu->items.push_back(std::move(item));
  Remeasure(menu);
  Changed();
  return true;
}

MenuItem* At(const Menu* menu, int position) {
  if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  // The cast lets one lookup serve both the const getters and the functions that change an item.
  return const_cast<MenuItem*>(&menu->items[static_cast<size_t>(position)]);
}

// Depth first, in item order, so an item in an earlier submenu wins over a later one at this
// level. On a match `owner` is the innermost menu holding the item and `position` the index in it;
// on a miss both are left untouched.
MenuItem* Find(const Menu* menu, uint16_t id, const Menu** owner, int* position) {
  if (!menu) return nullptr;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.submenu) {
      if (MenuItem* inner = Find(item.submenu, id, owner, position)) return inner;
    } else if (!(item.state & MF_SEPARATOR) && item.id == id) {
      if (owner) *owner = menu;
      if (position) *position = static_cast<int>(i);
      return const_cast<MenuItem*>(&item);
    }
  }
  return nullptr;
}

// The result tells whether the item exists, not whether anything changed; callers pass the
// lookup's result straight in, null included.
bool SetBit(MenuItem* item, uint32_t bit, bool on) {
  if (!item) return false;
  uint32_t state = on ? item->state | bit : item->state & ~bit;
  // Setting a bit that is already set costs no repaint, so a program may refresh its item states
  // as often as it likes.
  if (state != item->state) {
    item->state = state;
    Changed();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Layout

std::u16string_view LabelOf(const MenuItem& item) {
  // The view points into the item's own text and ends with the next change to it. "&Open\tCtrl+O"
  // gives "&Open" here and "Ctrl+O" from AccelOf.
  std::u16string_view text = item.text;
  size_t tab = text.find(u'\t');
  return tab == std::u16string_view::npos ? text : text.substr(0, tab);
}

std::u16string_view AccelOf(const MenuItem& item) {
  std::u16string_view text = item.text;
  size_t tab = text.find(u'\t');
  return tab == std::u16string_view::npos ? std::u16string_view() : text.substr(tab + 1);
}

// Greyed items count as selectable: the highlight may rest on them, but only a usable item opens
// or runs.
bool Selectable(const MenuItem& item) { return !(item.state & MF_SEPARATOR); }
bool Usable(const MenuItem& item) { return Selectable(item) && !(item.state & MF_GRAYED); }

// Left edge and width of each bar item.
void BarLayout(std::vector<int>* lefts, std::vector<int>* widths) {
  int x = 0;
  for (const MenuItem& item : run().bar->items) {
    // Labels 30 and 40 pixels wide give widths 44 and 54 and left edges 0 and 44. Painting, hit
    // tests and drop-down positions all use this one layout, so they agree.
    int w = MenuFont_width(LabelOf(item)) + 2 * kBarPadding;
    lefts->push_back(x);
    widths->push_back(w);
    x += w;
  }
}

int BarItemAt(int x, int y) {
  // The bar to the right of the last item also gives -1, although MenuBar_hit counts it as part of
  // the bar.
  if (!run().bar || y < 0 || y >= kBarHeight) return -1;
  std::vector<int> lefts, widths;
  BarLayout(&lefts, &widths);
  for (size_t i = 0; i < lefts.size(); ++i)
    if (x >= lefts[i] && x < lefts[i] + widths[i]) return static_cast<int>(i);
  return -1;
}

// Sizes the popup from its items and places each item.
void MeasurePopup(Popup* p) {
  int label = 0, accel = 0;
  // The same popup is measured again on item changes and on each paint, so old entries must go
  // first.
  p->tops.clear();
  int y = kPopupPadding;
  for (const MenuItem& item : p->menu->items) {
    // An item, a separator and an item get tops 3, 25 and 32, and the popup is 57 high.
    p->tops.push_back(y);
    if (item.state & MF_SEPARATOR) {
      y += kSeparatorHeight;
      continue;
    }
    y += kItemHeight;
    label = std::max(label, MenuFont_width(LabelOf(item)));
    accel = std::max(accel, MenuFont_width(AccelOf(item)));
  }
  // A label of 60 and an accelerator of 40 make 28 + 60 + 32 + 40 + 24 = 184. Without accelerators
  // the gap is dropped too: 112, raised to the minimum of 120.
  p->width = std::max(kMinPopupWidth, kLabelLeft + label + (accel ? kAccelGap + accel : 0) + kRightMargin);
  p->height = y + kPopupPadding;
}

int PopupItemAt(const Popup& p, int x, int y) {
  // The edges are half open, like the item rows below. A point in the padding above or below the
  // items gives -1, while a separator gives its index, so callers test Usable.
  if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height) return -1;
  for (size_t i = 0; i < p.tops.size() && i < p.menu->items.size(); ++i) {
    const MenuItem& item = p.menu->items[i];
    int h = (item.state & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (y - p.y >= p.tops[i] && y - p.y < p.tops[i] + h) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The running bar

void SendToOwner(uint32_t message, WPARAM wparam) {
  if (Window_IsWindow(run().owner)) Window_Send(run().owner, message, wparam, 0);
}

void Leave() {
  MenuRun& r = run();
  // Makes a second call harmless and sends a single exit message for each time the menu was
  // active.
  if (r.mode == Mode::Idle) return;
  // The state is reset before the message goes out, so a handler already finds the bar idle and
  // may call back into it.
  r.mode = Mode::Idle;
  r.hot = -1;
  r.popups.clear();
  r.altPending = false;
  Changed();
  SendToOwner(WM_EXITMENULOOP, 0);
}

void Choose(uint16_t id) {
  // Copied first, because the exit message sent by Leave may lead the window to attach another
  // bar. The id comes by value for the same reason: its item may be gone by then.
  HWND owner = run().owner;
  Leave();
  if (Window_IsWindow(owner)) Window_Post(owner, WM_COMMAND, id, 0);
}

int FirstUsable(const Menu* menu) {
  // Only separators are passed over; the result may be a greyed item. -1 when there is nothing to
  // highlight.
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (Selectable(menu->items[i])) return static_cast<int>(i);
  return -1;
}

// Opens the submenu of item `index` of the last popup (or of the bar when there is none).
void OpenSubmenu(Menu* menu, int x, int y, int alternativeRight, bool keyboard, int nativeWidth) {
  Popup p;
  p.menu = menu;
  MeasurePopup(&p);
  // In a window 800 wide, a parent at 550 with width 200 puts its child at 747. A child 150 wide
  // would end at 897, so it flips to the left with its right edge at 553, giving x = 403. A
  // drop-down of the bar passes -1 and is pushed against the right window edge instead.
  if (x + p.width > nativeWidth) x = alternativeRight >= 0 ? alternativeRight - p.width : nativeWidth - p.width;
  // When the popup is wider than the space, its left side with the labels stays in view.
  p.x = std::max(0, x);
  p.y = y;
  p.hot = keyboard ? FirstUsable(menu) : -1;
  // May move the whole list in memory, so references to a Popup taken before this call must not be
  // used after it.
  run().popups.push_back(std::move(p));
  Changed();
}

// Opens the drop-down of bar item `index`; its window is told first (WM_INITMENU), so that it
// can set the items' states.
void OpenDropDown(int index, bool keyboard, int nativeWidth) {
  MenuRun& r = run();
  MenuItem* item = At(r.bar, index);
  if (!item) return;
  // Moving from one drop-down to the next keeps the mode, so the window hears of entering only
  // once.
  if (r.mode == Mode::Idle) SendToOwner(WM_ENTERMENULOOP, 0);
  r.popups.clear();
  // Set before WM_INITMENU goes out, so that a handler which closes the menu can be noticed by the
  // mode afterwards.
  r.mode = Mode::Open;
  r.hot = index;
  Changed();
  SendToOwner(WM_INITMENU, reinterpret_cast<WPARAM>(r.bar));
  if (!run().bar || run().mode != Mode::Open) return;  // the window closed it meanwhile
  // Looked up again because the handler may have added or removed items, which moves them in
  // memory. The layout is also taken only now, from the labels as the handler left them.
  item = At(r.bar, index);
  if (!item) return;
  if (!item->submenu) {  // a command on the bar itself
    if (Usable(*item)) Choose(item->id);
    return;
  }
  std::vector<int> lefts, widths;
  BarLayout(&lefts, &widths);
  OpenSubmenu(item->submenu, lefts[static_cast<size_t>(index)], kBarHeight, -1, keyboard, nativeWidth);
}

// Opens the submenu under the hot item of the last popup.
void OpenHotSubmenu(bool keyboard, int nativeWidth) {
  Popup& last = run().popups.back();
  MenuItem* item = At(last.menu, last.hot);
  // Nothing hot, a plain command and a greyed submenu all end here.
  if (!item || !item->submenu || !Usable(*item)) return;
  // Lines the child's first item up with the hot one. With the parent at y 20 and the item's top
  // at 25, the child starts at 42 and its first item, 3 lower, at 45.
  int top = last.y + last.tops[static_cast<size_t>(last.hot)] - kPopupPadding;
  // Copied out as plain numbers, since OpenSubmenu grows the list that `last` refers into.
  int parentX = last.x, parentWidth = last.width;
  OpenSubmenu(item->submenu, parentX + parentWidth - 3, top, parentX + 3, keyboard, nativeWidth);
}

// Runs the hot item of the last popup: a submenu opens, an enabled command is chosen.
void Activate(int nativeWidth) {
  Popup& last = run().popups.back();
  MenuItem* item = At(last.menu, last.hot);
  if (!item || !Usable(*item)) return;
  if (item->submenu) OpenHotSubmenu(true, nativeWidth);
  else Choose(item->id);
}

// The first item of the menu whose mnemonic is the key (letters and digits, any case).
int MnemonicItem(const Menu* menu, uint32_t vk) {
  for (size_t i = 0; i < menu->items.size(); ++i) {
    std::u16string_view label = LabelOf(menu->items[i]);
    // Stops one short of the end, so a lone "&" as the last character marks nothing.
    for (size_t at = 0; at + 1 < label.size(); ++at) {
      if (label[at] != u'&') continue;
      // "&&" stands for a plain ampersand and both characters are skipped: in "Cut && &Paste" the
      // mnemonic is P.
      if (label[at + 1] == u'&') {
        ++at;
        continue;
      }
      char16_t c = label[at + 1];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      // Virtual-key codes of letters and digits equal the upper-case ASCII codes, so the two
      // compare directly once `c` is raised.
      if (c == vk) return static_cast<int>(i);
      // Only the first mark in a label counts. Greyed items match as well; the caller decides what
      // may run.
      break;
    }
  }
  return -1;
}

void MoveHot(Popup* p, int step) {
  int n = static_cast<int>(p->menu->items.size());
  if (n == 0) return;
  int at = p->hot;
  // At most one round, so a menu made only of separators cannot hang the loop.
  for (int tries = 0; tries < n; ++tries) {
    // With 4 items, a step up from 0 gives (0 - 1 + 4) % 4 = 3. With nothing hot, down starts at
    // the first item and up at the last.
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    if (Selectable(p->menu->items[static_cast<size_t>(at)])) break;
  }
  p->hot = at;
  Changed();
}

void KeyWhileActive(uint32_t vk, int nativeWidth) {
  MenuRun& r = run();
  int count = static_cast<int>(r.bar->items.size());
  auto step = [&](int by) {
    if (count == 0) return;
    // Adding `count` keeps the sum from going negative: from item 0 of 5, a step of -1 gives 4.
    int hot = (r.hot + by + count) % count;
    // With a drop-down open the neighbour's opens in its place, and OpenDropDown sets `hot`;
    // otherwise just the highlight moves.
    if (r.mode == Mode::Open) OpenDropDown(hot, true, nativeWidth);
    else {
      r.hot = hot;
      Changed();
    }
  };
  switch (vk) {
    case VK_ESCAPE:
      // Each press undoes one level: nested popups one by one, then the drop-down, leaving its bar
      // item highlighted, and finally the bar itself.
      if (r.popups.size() > 1) {
        r.popups.pop_back();
        Changed();
      } else if (r.mode == Mode::Open) {
        r.popups.clear();
        r.mode = Mode::BarKeys;
        Changed();
      } else {
        Leave();
      }
      return;
    case VK_MENU:
    case VK_F10:
      Leave();
      return;
    case VK_LEFT:
      if (r.popups.size() > 1) {
        r.popups.pop_back();
        Changed();
      } else {
        step(-1);
      }
      return;
    case VK_RIGHT:
      // Without a usable submenu under the highlight, Right goes on to the next bar item even from
      // a nested level, and OpenDropDown then closes all levels.
      if (r.mode == Mode::Open && !r.popups.empty()) {
        MenuItem* item = At(r.popups.back().menu, r.popups.back().hot);
        if (item && item->submenu && Usable(*item)) {
          OpenHotSubmenu(true, nativeWidth);
          return;
        }
      }
      step(1);
      return;
    case VK_UP:
    case VK_DOWN:
      if (r.mode == Mode::BarKeys || r.popups.empty()) OpenDropDown(r.hot, true, nativeWidth);
      else MoveHot(&r.popups.back(), vk == VK_DOWN ? 1 : -1);
      return;
    case VK_RETURN:
    case VK_SPACE:
      if (r.mode == Mode::BarKeys || r.popups.empty()) OpenDropDown(r.hot, true, nativeWidth);
      else Activate(nativeWidth);
      return;
    default:
      break;
  }
  bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  // Other keys do nothing here, yet MenuBar_input still reports them as taken.
  if (!letter) return;
  if (r.mode == Mode::BarKeys || r.popups.empty()) {
    int item = MnemonicItem(r.bar, vk);
    if (item >= 0) OpenDropDown(item, true, nativeWidth);
    return;
  }
  Popup& last = r.popups.back();
  int item = MnemonicItem(last.menu, vk);
  if (item < 0) return;
  // Activate works on the hot item, so this must come first. A greyed match is highlighted and
  // nothing more.
  last.hot = item;
  Changed();
  Activate(nativeWidth);
}

// The popup (from the innermost) and item under a point; false when it lies on none.
bool PopupAt(int x, int y, size_t* popup, int* item) {
  const std::vector<Popup>& popups = run().popups;
  // Children overlap their parent by 3 pixels, so the deepest level is asked first. The
  // test-then-decrement form counts an unsigned index down to 0 without wrapping.
  for (size_t i = popups.size(); i-- > 0;) {
    const Popup& p = popups[i];
    if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
      *popup = i;
      *item = PopupItemAt(p, x, y);
      return true;
    }
  }
  return false;
}

bool MouseWhileActive(const InputEvent& e, int nativeWidth) {
  MenuRun& r = run();
  size_t popup = 0;
  int item = -1;
  bool onPopup = PopupAt(e.x, e.y, &popup, &item);
  int barItem = onPopup ? -1 : BarItemAt(e.x, e.y);
  switch (e.kind) {
    case InputKind::MouseMove:
      if (onPopup) {
        // Going back to a parent level drops its children; if the item under the pointer holds a
        // usable submenu, that one is opened afresh below.
        r.popups.resize(popup + 1);  // deeper levels close
        Popup& p = r.popups.back();
        if (p.hot != item) {
          p.hot = item;
          Changed();
        }
        MenuItem* hot = At(p.menu, item);
        if (hot && hot->submenu && Usable(*hot)) OpenHotSubmenu(false, nativeWidth);
      } else if (barItem >= 0 && barItem != r.hot) {
        // Only an open drop-down follows the pointer along the bar; when the bar was activated by
        // key alone, hovering leaves the highlight where it is.
        if (r.mode == Mode::Open) OpenDropDown(barItem, false, nativeWidth);
      }
      return true;
    case InputKind::ButtonDown:
      if (onPopup) return true;  // chosen on release
      if (barItem >= 0) {
        // A second press on the open item closes its drop-down.
        if (r.mode == Mode::Open && barItem == r.hot) Leave();
        else OpenDropDown(barItem, false, nativeWidth);
        return true;
      }
      Leave();  // a click elsewhere closes the menu and goes no further
      return true;
    case InputKind::ButtonUp:
      // A release on the bar does nothing, so the click that opened a drop-down leaves it open.
      // Pressing on the bar, dragging to an item and releasing there picks it.
      if (onPopup && item >= 0) {
        // Brings the clicked level to the end of the list, where OpenHotSubmenu looks for the hot
        // item.
        r.popups.resize(popup + 1);
        r.popups.back().hot = item;
        Changed();
        MenuItem* chosen = At(r.popups.back().menu, item);
        if (chosen && Usable(*chosen)) {
          if (chosen->submenu) OpenHotSubmenu(false, nativeWidth);
          else Choose(chosen->id);
        }
      }
      return true;
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

void PaintTick(MenuCanvas* c, int x, int y, uint32_t argb) {
  // A tick in a 16 x 16 cell: down to the right from (3, 8) to (6, 11), then up to (12, 5).
  for (int i = 0; i <= 3; ++i) c->fill(x + 3 + i, y + 8 + i, 2, 2, argb);
  // Starts on the block at (6, 11) where the first stroke ended, so the two join.
  for (int i = 0; i <= 6; ++i) c->fill(x + 6 + i, y + 11 - i, 2, 2, argb);
}

void PaintDot(MenuCanvas* c, int cx, int cy, uint32_t argb) {
  // A disc on a 7 x 7 grid: (3, 1) gives 10 and is filled, (3, 2) gives 13 and is not.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      if (dx * dx + dy * dy <= 10) c->fill(cx + dx, cy + dy, 1, 1, argb);
}

void PaintArrow(MenuCanvas* c, int x, int cy, uint32_t argb) {
  // Four columns 7, 5, 3 and 1 high, centred on `cy`, form a triangle pointing right.
  for (int i = 0; i < 4; ++i) c->fill(x + i, cy - 3 + i, 1, 7 - 2 * i, argb);
}

void PaintBar(int nativeWidth) {
  MenuRun& r = run();
  r.barCanvas.resize(nativeWidth, kBarHeight, kBarBack);
  std::vector<int> lefts, widths;
  BarLayout(&lefts, &widths);
  int textTop = (kBarHeight - MenuFont_lineHeight()) / 2;
  for (size_t i = 0; i < r.bar->items.size(); ++i) {
    const MenuItem& item = r.bar->items[i];
    if (r.mode != Mode::Idle && static_cast<int>(i) == r.hot) {
      r.barCanvas.fill(lefts[i], 0, widths[i], kBarHeight, kHotBack);
      r.barCanvas.frame(lefts[i], 0, widths[i], kBarHeight, kHotBorder);
    }
    MenuFont_draw(&r.barCanvas, lefts[i] + kBarPadding, textTop, LabelOf(item),
                  (item.state & MF_GRAYED) ? kGreyText : kText);
  }
}

void PaintPopup(Popup* p) {
  // Menu_SetText only marks a change and does not measure, so new text widths are picked up here,
  // before the canvas is sized.
  MeasurePopup(p);
  MenuCanvas& c = p->canvas;
  c.resize(p->width, p->height, kPopupBack);
  c.frame(0, 0, p->width, p->height, kPopupBorder);
  int textInset = (kItemHeight - MenuFont_lineHeight()) / 2;
  for (size_t i = 0; i < p->menu->items.size(); ++i) {
    const MenuItem& item = p->menu->items[i];
    int top = p->tops[i];
    if (item.state & MF_SEPARATOR) {
      c.fill(kLabelLeft, top + kSeparatorHeight / 2, p->width - kLabelLeft - 2, 1, kSeparator);
      continue;
    }
    if (static_cast<int>(i) == p->hot) {
      c.fill(2, top, p->width - 4, kItemHeight, kHotBack);
      c.frame(2, top, p->width - 4, kItemHeight, kHotBorder);
    }
    uint32_t ink = (item.state & MF_GRAYED) ? kGreyText : kText;
    // The radio bit alone draws nothing; it only picks the shape of the mark on a checked item.
    if (item.state & MF_CHECKED) {
      if (item.state & MF_RADIOCHECK) PaintDot(&c, 13, top + kItemHeight / 2, ink);
      else PaintTick(&c, 5, top + 3, ink);
    }
    MenuFont_draw(&c, kLabelLeft, top + textInset, LabelOf(item), ink);
    std::u16string_view accel = AccelOf(item);
    // The text ends at the right margin, which stays free for the arrow drawn 14 pixels from the
    // edge.
    if (!accel.empty())
      MenuFont_draw(&c, p->width - kRightMargin - MenuFont_width(accel), top + textInset, accel, ink);
    if (item.submenu) PaintArrow(&c, p->width - 14, top + kItemHeight / 2, ink);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// menu.h

Menu* Menu_CreateBar() { return NewMenu(true); }
Menu* Menu_CreatePopup() { return NewMenu(false); }

void Menu_Destroy(Menu* menu) {
  if (!menu) return;
  // The running bar keeps raw pointers to menus, so it must let go of this one before the delete
  // below.
  if (menu == run().bar) {
    HWND owner = run().owner;
    if (Window_IsWindow(owner)) Window_SetMenu(owner, nullptr);
    // Also covers an owner window that no longer exists, for which Window_SetMenu is skipped.
    MenuBar_attach(nullptr, nullptr);
  } else if (Shown(menu)) {
    MenuBar_close();
  }
  // Items without a submenu pass null, which returns at once. A parent's pointer to this menu is
  // not cleared here; Menu_RemoveAt erases that item itself.
  for (MenuItem& item : menu->items) Menu_Destroy(item.submenu);
  delete menu;
  Changed();
}

bool Menu_AppendItem(Menu* menu, uint16_t id, const char16_t* text) {
  MenuItem item;
  item.id = id;
  item.text = text ? text : u"";
  return Append(menu, std::move(item));
}

bool Menu_AppendSeparator(Menu* menu) {
  MenuItem item;
  item.state = MF_SEPARATOR;
  return Append(menu, std::move(item));
}

bool Menu_AppendSubmenu(Menu* menu, Menu* submenu, const char16_t* text) {
  // A held submenu would be deleted twice, and one that contains `menu`, or is `menu`, would close
  // a cycle. On false the caller still owns `submenu`.
  if (!menu || !submenu || submenu->held || submenu->bar || Contains(submenu, menu)) return false;
  MenuItem item;
  item.state = MF_POPUP;
  item.submenu = submenu;
  item.text = text ? text : u"";
  submenu->held = true;
  return Append(menu, std::move(item));
}

bool Menu_RemoveAt(Menu* menu, int position) {
  MenuItem* item = At(menu, position);
  if (!item) return false;
  // Runs before the erase, while the item still holds the pointer; it closes the bar's drop-downs
  // if they show that submenu.
  Menu_Destroy(item->submenu);
  menu->items.erase(menu->items.begin() + position);
  Remeasure(menu);
  Changed();
  return true;
}

int Menu_ItemCount(const Menu* menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

int Menu_ItemId(const Menu* menu, int position) {
  MenuItem* item = At(menu, position);
  // The id has 16 bits and the result is an int, so -1 cannot be mistaken for a real id.
  return item && !item->submenu && !(item->state & MF_SEPARATOR) ? item->id : -1;
}

std::u16string Menu_ItemText(const Menu* menu, int position) {
  MenuItem* item = At(menu, position);
  return item ? item->text : std::u16string();
}

Menu* Menu_Submenu(const Menu* menu, int position) {
  MenuItem* item = At(menu, position);
  return item ? item->submenu : nullptr;
}

uint32_t Menu_ItemState(const Menu* menu, int position) {
  MenuItem* item = At(menu, position);
  // 0 is also the state of an enabled item without marks; it does not prove that the position is
  // empty.
  return item ? item->state : 0;
}

bool Menu_EnableAt(Menu* menu, int position, bool enabled) { return SetBit(At(menu, position), MF_GRAYED, !enabled); }

bool Menu_FindById(const Menu* menu, uint16_t id, const Menu** owner, int* position) {
  return Find(menu, id, owner, position) != nullptr;
}

bool Menu_SetText(Menu* menu, uint16_t id, const char16_t* text) {
  MenuItem* item = Find(menu, id, nullptr, nullptr);
  if (!item) return false;
  std::u16string value = text ? text : u"";
  if (value != item->text) {
    item->text = std::move(value);
    Changed();
  }
  return true;
}

bool Menu_Enable(Menu* menu, uint16_t id, bool enabled) {
  return SetBit(Find(menu, id, nullptr, nullptr), MF_GRAYED, !enabled);
}

bool Menu_Check(Menu* menu, uint16_t id, bool checked) {
  MenuItem* item = Find(menu, id, nullptr, nullptr);
  if (!item) return false;
  // An item that was part of a radio group goes back to a plain tick.
  SetBit(item, MF_RADIOCHECK, false);
  return SetBit(item, MF_CHECKED, checked);
}

uint32_t Menu_State(const Menu* menu, uint16_t id) {
  MenuItem* item = Find(menu, id, nullptr, nullptr);
  return item ? item->state : 0;
}

bool Menu_CheckRadio(Menu* menu, uint16_t first, uint16_t last, uint16_t check) {
  const Menu* owner = nullptr;
  if (!Find(menu, first, &owner, nullptr)) return false;
  // Just the menu holding `first` is walked; ids in the range that sit in other menus keep their
  // marks.
  for (MenuItem& item : const_cast<Menu*>(owner)->items) {
    if (item.submenu || (item.state & MF_SEPARATOR) || item.id < first || item.id > last) continue;
    // For ids 10 to 12 with 11 checked, unmarked items end as 0x200, 0x208 and 0x200. A `check`
    // outside the range leaves the group with no mark.
    SetBit(&item, MF_RADIOCHECK, true);
    SetBit(&item, MF_CHECKED, item.id == check);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// menu_bar.h

void MenuBar_attach(HWND owner, Menu* menu) {
  MenuRun& r = run();
  // Must run before the owner is replaced, so that the exit message reaches the old window.
  // Attaching the same menu again leaves an open drop-down alone.
  if (r.bar && menu != r.bar) Leave();
  r.owner = menu ? owner : nullptr;
  r.bar = menu;
  r.altPending = false;
  Changed();
}

HWND MenuBar_owner() { return run().owner; }
bool MenuBar_isActive() { return run().mode != Mode::Idle; }

bool MenuBar_hit(int x, int y, int nativeWidth) {
  // Takes in the full width of the window, including the empty part of the bar beyond the last
  // item.
  return run().bar && y >= 0 && y < kBarHeight && x >= 0 && x < nativeWidth;
}

bool MenuBar_input(const InputEvent& e, int nativeWidth) {
  MenuRun& r = run();
  // True means the event is taken and false that it goes on to the windows. Past this line `bar`
  // is not null, which the key and mouse code rely on.
  if (!r.bar || !Window_IsWindow(r.owner)) return false;
  switch (e.kind) {
    case InputKind::KeyDown: {
      uint32_t vk = e.vk & 0xFF;
      if (r.mode == Mode::Idle) {
        if (vk == VK_MENU) {
          // Only noted here; the bar becomes active on release, if no other key or mouse event
          // came between.
          r.altPending = true;
          return false;
        }
        bool altHeld = (Window_GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
        // Any other key ends the pending Alt, so releasing Alt after a shortcut does not activate
        // the bar.
        r.altPending = false;
        if (!altHeld) return false;
        int item = MnemonicItem(r.bar, vk);
        if (item < 0) return false;
        OpenDropDown(item, true, nativeWidth);
        return true;
      }
      r.altPending = false;
      KeyWhileActive(vk, nativeWidth);
      return true;
    }
    case InputKind::KeyUp:
      // An empty bar is left idle, which makes item 0 a valid highlight below.
      if ((e.vk & 0xFF) == VK_MENU && r.altPending && r.mode == Mode::Idle && !r.bar->items.empty()) {
        r.altPending = false;
        SendToOwner(WM_ENTERMENULOOP, 0);
        r.mode = Mode::BarKeys;
        r.hot = 0;
        Changed();
      }
      return false;
    case InputKind::Char:
      // Characters typed while the menu is active belong to it, like the key-downs that produced
      // them.
      return r.mode != Mode::Idle;
    case InputKind::MouseMove:
    case InputKind::ButtonDown:
    case InputKind::ButtonUp:
      r.altPending = false;
      if (r.mode != Mode::Idle) return MouseWhileActive(e, nativeWidth);
      if (!MenuBar_hit(e.x, e.y, nativeWidth)) return false;
      if (e.kind == InputKind::ButtonDown && e.button == 0) {
        int item = BarItemAt(e.x, e.y);
        if (item >= 0) OpenDropDown(item, false, nativeWidth);
      }
      // Events on the bar strip are taken even where no item lies or another button is used, so
      // they do not reach what is below.
      return true;
    case InputKind::Wheel:
      return r.mode != Mode::Idle;
    case InputKind::FocusLost:
    case InputKind::Minimized:
      Leave();
      return false;
    default:
      return false;
  }
}

void MenuBar_close() { Leave(); }

void MenuBar_overlays(int nativeWidth, std::vector<WindowOverlay>* out) {
  MenuRun& r = run();
  // Cleared even without a bar, so that detaching one asks for a single redraw and not for endless
  // ones.
  r.repaint = false;
  if (!r.bar) return;
  // A new window width needs a new bar picture although no menu changed.
  if (r.changed || r.barCanvas.width != nativeWidth) {
    r.changed = false;
    PaintBar(nativeWidth);
    for (Popup& p : r.popups) PaintPopup(&p);
  }
  // The overlays borrow the canvases' pixels: they hold only until the next paint or until a popup
  // closes.
  out->push_back({r.barCanvas.pixels.data(), 0, 0, r.barCanvas.width, r.barCanvas.height});
  // Listed from the outermost level to the innermost, the reverse of the order in which PopupAt
  // searches.
  for (const Popup& p : r.popups) out->push_back({p.canvas.pixels.data(), p.x, p.y, p.canvas.width, p.canvas.height});
}

bool MenuBar_needsRepaint() { return run().repaint; }
void MenuBar_markChanged() { Changed(); }

// Drops the state without sending WM_EXITMENULOOP and without deleting the attached menu, which is
// only pointed to.
void MenuBar_reset() { run() = MenuRun{}; }

// The same height whether or not a bar is attached.
int Window_MenuBarHeight() { return kBarHeight; }
