// The headless window backend (see headless.h).
#include "platform/window/headless.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text.h"
#include "platform/window/backend.h"

namespace {

// Plays a native window by keeping what it is told in one record behind one mutex. Input goes in
// through the Headless_ functions, which queue events until Poll hands the batch to the core.
// Output goes the other way: the functions of the backend table store frames, boxes and window
// state, and Headless_ readers copy them out. The mutex is not recursive, so code that holds it
// must not call Push or another function that locks; NoteCursor and DisplayAt expect it held. Open
// resets the window, its events and its frame, while displays, pad, clipboard and box answers
// carry over.
struct HeadlessCursor {
  int width, height, hotX, hotY;
  bool blank;  // every pixel transparent
};

// Owns a copy of the pixels, because a WindowOverlay only points at the caller's and
// Headless_ComposedWindow reads them after Present has returned.
struct StoredOverlay {
  std::vector<uint32_t> pixels;
  int x, y, width, height;
};

// Serves both as the starting set and as the fallback of Headless_SetDisplays for an empty list.
std::vector<HeadlessDisplay> DefaultDisplays() {
  HeadlessDisplay d;
  d.bounds = {0, 0, 1920, 1080};
  for (auto [w, h] : {std::pair{1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}}) d.modes.push_back({w, h, 32, 60});
  d.desktop = {1920, 1080, 32, 60};
  return {d};
}

// The lock guards all the other fields.
struct Headless {
  std::mutex lock;
  HeadlessNative native;
  std::vector<InputEvent> events;
  // Part of a notch not yet reported, from -119 to 119, with the sign of the motion.
  int wheelRest = 0;
  bool padPresent = false;
  PadState pad;
  int boxAnswer = 0;
  std::vector<int> queuedAnswers;
  std::vector<HeadlessBox> boxes;
  // Packed without row padding: pixel x, y is at y * frameWidth + x, whatever pitch the caller
  // used.
  std::vector<uint32_t> frame;
  // Zero width means no frame since Open; readers test this before using frame or frameDst.
  uint32_t frameWidth = 0, frameHeight = 0;
  WndRect frameDst;
  int presents = 0;
  std::vector<StoredOverlay> overlays;
  // Kept apart from the cursor picture, since either one can hide the pointer; NoteCursor combines
  // them.
  bool counterShown = true;
  // Points at an object made by CreateCursor; FreeCursor clears it before deleting that object.
  const HeadlessCursor* cursor = nullptr;  // null: the arrow
  std::vector<HeadlessDisplay> displays = DefaultDisplays();
  bool hasClipboard = false;
  std::string clipboard;  // UTF-8, as the desktop's clipboard keeps text
};

// Built on first use, so a test may set displays or answers before a window is opened.
Headless& headless() {
  static Headless h;
  return h;
}

// Takes the lock itself, so a caller must have let go of it first.
void Push(const InputEvent& e) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().events.push_back(e);
}

bool Probe() { return true; }

bool Open(int width, int height, const std::u16string& title) {
  std::lock_guard<std::mutex> guard(headless().lock);
  Headless& h = headless();
  // A fresh record already says "arrow" and shown, which agrees with the counterShown and cursor
  // values set below, so NoteCursor need not run.
  h.native = HeadlessNative{};
  h.native.open = true;
  h.native.width = width;
  h.native.height = height;
  h.native.title = title;
  h.events.clear();
  h.wheelRest = 0;
  h.frame.clear();
  h.frameWidth = h.frameHeight = 0;
  h.presents = 0;
  h.overlays.clear();
  h.counterShown = true;
  h.cursor = nullptr;
  return true;
}

// The last frame, the size and the title stay readable after closing, until the next Open; events
// not yet polled are dropped.
void Close() {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.open = false;
  headless().native.shown = false;
  headless().events.clear();
}

void SetTitle(const std::u16string& title) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.title = title;
}

void Show(bool shown) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.shown = shown;
}

void Minimize(bool minimized) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.minimized = minimized;
}

void SetSize(int width, int height) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.width = width;
  headless().native.height = height;
}

void SetPos(int x, int y) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.x = x;
  headless().native.y = y;
}

void GetPos(int* x, int* y) {
  std::lock_guard<std::mutex> guard(headless().lock);
  *x = headless().native.x;
  *y = headless().native.y;
}

void DesktopSize(int* width, int* height) {
  *width = 1920;
  *height = 1080;
}

void Raise() {}

void Poll(std::vector<InputEvent>* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Appended in the order they were pushed; what out already holds stays in front.
  out->insert(out->end(), headless().events.begin(), headless().events.end());
  headless().events.clear();
}

bool Present(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
             const WndRect& dst, const std::vector<WindowOverlay>& overlays) {
  std::lock_guard<std::mutex> guard(headless().lock);
  Headless& h = headless();
  // Replaced on each call, also when pixels is null, so an empty list takes a closed menu off the
  // picture.
  h.overlays.clear();
  for (const WindowOverlay& o : overlays)
    h.overlays.push_back({std::vector<uint32_t>(o.pixels, o.pixels + static_cast<size_t>(o.width) * o.height), o.x,
                          o.y, o.width, o.height});
  // Leaves before the counter, so a redrawn menu does not count as a frame.
  if (!pixels) return true;  // the menu drawn again over the last frame
  h.frame.resize(static_cast<size_t>(width) * height);
  // Copied row by row because pitch is in bytes and need not equal width * 4: with width 3 and
  // pitch 16, row 1 is read at byte 16 and stored at pixel 3.
  for (uint32_t row = 0; row < height; ++row)
    std::memcpy(&h.frame[static_cast<size_t>(row) * width],
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(row) * pitch,
                width * 4);
  h.frameWidth = width;
  h.frameHeight = height;
  h.frameDst = dst;
  ++h.presents;
  return true;
}

// The rectangles copied into the kept frame, which holds the last one presented.
bool PresentRects(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch, const WndRect& dst,
                  const std::vector<WindowOverlay>& overlays, const WndRect* rects, int count) {
  std::lock_guard<std::mutex> guard(headless().lock);
  Headless& h = headless();
  // Only a kept frame of the same size can be patched. Before the first Present its width is 0, so
  // the caller is sent to present a whole frame.
  if (!pixels || h.frameWidth != width || h.frameHeight != height) return false;
  // All rectangles are tested before the first is copied, so a refusal leaves the kept frame as it
  // was.
  for (int i = 0; i < count; ++i)
    if (WindowOverlay_covers(overlays, dst, rects[i])) return false;
  for (int i = 0; i < count; ++i) {
    // Clips to the frame, with right and bottom bounded below by left and top so that no extent is
    // negative: -10 to 20 becomes 0 to 20, and 50 to 40 becomes 50 to 50, which copies nothing.
    int left = std::clamp(rects[i].left, 0, static_cast<int>(width));
    int right = std::clamp(rects[i].right, left, static_cast<int>(width));
    int top = std::clamp(rects[i].top, 0, static_cast<int>(height));
    int bottom = std::clamp(rects[i].bottom, top, static_cast<int>(height));
    for (int row = top; row < bottom; ++row)
      std::memcpy(&h.frame[static_cast<size_t>(row) * width + left],
                  reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(row) * pitch + left * 4,
                  static_cast<size_t>(right - left) * 4);
  }
  h.frameDst = dst;
  // Counts like a whole frame. The overlays passed in were only tested; the stored ones remain
  // those of the last Present.
  ++h.presents;
  return true;
}

bool HasVsync() { return false; }
int RefreshRate() { return 60; }

// Returns at once instead of waiting for a user: the box is recorded, then answered from the
// queue, the standing answer or the default, in that order.
int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t type,
               const std::vector<MessageBoxButton>& buttons, int defaultId, int) {
  std::lock_guard<std::mutex> guard(headless().lock);
  HeadlessBox box{text, caption, type, {}};
  // Only labels are kept, so an answer is not checked against the ids of the buttons.
  for (const MessageBoxButton& b : buttons) box.buttons.push_back(b.label);
  headless().boxes.push_back(box);
  // A queued 0 is used up and means the default button; it does not fall through to boxAnswer.
  // With the queue {0, 7}, boxAnswer 2 and default 1, three boxes return 1, 7 and 2.
  if (!headless().queuedAnswers.empty()) {
    int answer = headless().queuedAnswers.front();
    headless().queuedAnswers.erase(headless().queuedAnswers.begin());
    if (answer) return answer;
    return defaultId;
  }
  if (headless().boxAnswer) return headless().boxAnswer;
  return defaultId;
}

// What the pointer shows now, as the native record reports it (lock held).
void NoteCursor(Headless& h) {
  // A blank picture counts as hidden even while the counter shows the pointer.
  h.native.cursorShown = h.counterShown && !(h.cursor && h.cursor->blank);
  // The null test comes first because the other branches read through the pointer.
  if (!h.cursor) h.native.cursor = "arrow";
  else if (h.cursor->blank) h.native.cursor = "blank";
  else
    h.native.cursor = "picture " + std::to_string(h.cursor->width) + "x" + std::to_string(h.cursor->height) +
                      " at " + std::to_string(h.cursor->hotX) + "," + std::to_string(h.cursor->hotY);
}

void ShowCursor(bool shown) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().counterShown = shown;
  NoteCursor(headless());
}

// Keeps the size, hot spot and blankness but not the picture, so argb is not needed after the
// call. The result belongs to the caller until FreeCursor.
void* CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  bool blank = true;
  // Only the alpha byte counts: 0x00FFFFFF is still blank, 0x01000000 is not.
  for (int i = 0; i < width * height; ++i)
    if (argb[i] >> 24) blank = false;
  return new HeadlessCursor{width, height, hotX, hotY, blank};
}

void FreeCursor(void* cursor) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // The cursor in use falls back to the arrow before it is deleted, so NoteCursor never reads a
  // freed one.
  if (headless().cursor == cursor) {
    headless().cursor = nullptr;
    NoteCursor(headless());
  }
  delete static_cast<HeadlessCursor*>(cursor);
}

void SetCursor(void* cursor) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // The pointer is kept, not a copy, so the cursor must live until it is replaced or freed.
  headless().cursor = static_cast<const HeadlessCursor*>(cursor);
  NoteCursor(headless());
}

// Records the warp and also queues a MouseMove, so the core sees the pointer arrive at the new
// place. The inner block ends the lock before Push takes it again.
void WarpCursor(int x, int y) {
  {
    std::lock_guard<std::mutex> guard(headless().lock);
    ++headless().native.warps;
    headless().native.warpX = x;
    headless().native.warpY = y;
  }
  InputEvent e{InputKind::MouseMove};
  e.x = x;
  e.y = y;
  Push(e);
}

void TextInput(bool enabled) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.textInput = enabled;
}

bool PadRead(PadState* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Without a pad, out is left untouched.
  if (!headless().padPresent) return false;
  *out = headless().pad;
  return true;
}

void SetStyle(bool borderless, bool topmost) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.borderless = borderless;
  headless().native.topmost = topmost;
}

void SetFullscreen(NativeFullscreen kind, const DisplayMode& mode) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.fullscreen = kind == NativeFullscreen::Off ? 0 : kind == NativeFullscreen::Desktop ? 1 : 2;
  // Stored for every kind, though it has a meaning only with fullscreen 2.
  headless().native.fullscreenMode = mode;
}

// Null for an index out of range. The pointer leads into the displays vector, which
// Headless_SetDisplays replaces, so use it only while the lock is held.
const HeadlessDisplay* DisplayAt(int display) {
  const auto& displays = headless().displays;
  return display >= 0 && display < static_cast<int>(displays.size()) ? &displays[static_cast<size_t>(display)] : nullptr;
}

int DisplayCount() {
  std::lock_guard<std::mutex> guard(headless().lock);
  return static_cast<int>(headless().displays.size());
}

bool DisplayBounds(int display, WndRect* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  const HeadlessDisplay* d = DisplayAt(display);
  if (d) *out = d->bounds;
  return d != nullptr;
}

void DisplayModes(int display, std::vector<DisplayMode>* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Replaces the contents of out, unlike Poll, which appends; an unknown display leaves it alone.
  if (const HeadlessDisplay* d = DisplayAt(display)) *out = d->modes;
}

bool DesktopMode(int display, DisplayMode* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  const HeadlessDisplay* d = DisplayAt(display);
  if (d) *out = d->desktop;
  return d != nullptr;
}

void CaptureMouse(bool captured) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.mouseCaptured = captured;
}

void TextInputRect(const WndRect& rect) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.textInputRect = rect;
}

bool SetClipboard(const std::u16string& text) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Text makes a round trip through UTF-8 here and in GetClipboard, as it would with a desktop's
  // clipboard.
  headless().clipboard = Text_ToUtf8(text);
  headless().hasClipboard = true;
  return true;
}

bool GetClipboard(std::u16string* out) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // The flag tells no text from empty text: after an empty string was set, this still succeeds.
  if (!headless().hasClipboard) return false;
  *out = Text_FromUtf8(headless().clipboard);
  return true;
}

// Entries are matched by position, so they must follow the field order of WindowBackend.
// DesktopMode fills both desktopMode and currentMode: SetFullscreen only records its mode, and the
// displays stay in their desktop mode.
const WindowBackend kHeadless = {
    "headless", Probe, Open,     Close,     SetTitle,    Show,       Minimize,   SetSize,
    SetPos,     GetPos,   DesktopSize, Raise,     Poll,       Present,    HasVsync,
    RefreshRate, MessageBox, ShowCursor, CreateCursor, FreeCursor, SetCursor, WarpCursor,
    TextInput, PadRead, SetStyle, SetFullscreen, DisplayCount, DisplayBounds, DisplayModes,
    DesktopMode, DesktopMode, CaptureMouse, TextInputRect, SetClipboard, GetClipboard, PresentRects,
    nullptr,  // inputFd: tests post their input on the main thread
    nullptr,  // inputQuiet
};

}  // namespace

const WindowBackend* WindowBackend_headless() { return &kHeadless; }

// Queues the key alone; the character it would type is a separate Headless_Char.
void Headless_KeyDown(uint32_t vk) {
  InputEvent e{InputKind::KeyDown};
  e.vk = vk;
  Push(e);
}

void Headless_KeyUp(uint32_t vk) {
  InputEvent e{InputKind::KeyUp};
  e.vk = vk;
  Push(e);
}

void Headless_Char(char16_t unit) {
  InputEvent e{InputKind::Char};
  e.unit = unit;
  Push(e);
}

void Headless_MouseMove(int x, int y) {
  InputEvent e{InputKind::MouseMove};
  e.x = x;
  e.y = y;
  Push(e);
}

void Headless_Button(int button, bool down, int x, int y) {
  InputEvent e{down ? InputKind::ButtonDown : InputKind::ButtonUp};
  e.button = button;
  e.x = x;
  e.y = y;
  Push(e);
}

void Headless_Wheel(int delta, int x, int y) {
  int notches;
  {
    std::lock_guard<std::mutex> guard(headless().lock);
    // Three motions of 50 bring the rest to 50, 100 and 150; the third yields one notch and leaves
    // 30. Division rounds toward zero, so -150 gives one notch back and leaves -30.
    headless().wheelRest += delta;
    notches = headless().wheelRest / 120;
    headless().wheelRest -= notches * 120;
  }
  // Motion short of a notch sends no event but stays in wheelRest for the next call.
  if (notches == 0) return;
  InputEvent e{InputKind::Wheel};
  e.delta = notches * 120;
  e.x = x;
  e.y = y;
  Push(e);
}

void Headless_SetForeground(bool foreground) {
  Push(InputEvent{foreground ? InputKind::FocusGained : InputKind::FocusLost});
}

// Only queues the event; native.minimized changes when the core calls Minimize.
void Headless_SetMinimized(bool minimized) {
  Push(InputEvent{minimized ? InputKind::Minimized : InputKind::Restored});
}

void Headless_ClickCloseBox() { Push(InputEvent{InputKind::CloseBox}); }

void Headless_SetPad(bool present, const PadState& state) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().padPresent = present;
  headless().pad = state;
}

void Headless_SetBoxAnswer(int answer) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().boxAnswer = answer;
  // Drops answers still queued, so call this before Headless_QueueBoxAnswers, not after.
  headless().queuedAnswers.clear();
}

void Headless_QueueBoxAnswers(const std::vector<int>& answers) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Replaces the queue rather than adding to it.
  headless().queuedAnswers = answers;
}

// Boxes gather across windows, as Open does not clear them; a test wanting only its own calls
// Headless_ClearBoxes first.
std::vector<HeadlessBox> Headless_Boxes() {
  std::lock_guard<std::mutex> guard(headless().lock);
  return headless().boxes;
}

void Headless_ClearBoxes() {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().boxes.clear();
}

HeadlessNative Headless_Native() {
  std::lock_guard<std::mutex> guard(headless().lock);
  return headless().native;
}

bool Headless_LastFrame(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height,
                        WndRect* dst) {
  std::lock_guard<std::mutex> guard(headless().lock);
  // Nothing is written when there is no frame; otherwise each output may be null if not wanted.
  if (headless().frameWidth == 0) return false;
  if (pixels) *pixels = headless().frame;
  if (width) *width = headless().frameWidth;
  if (height) *height = headless().frameHeight;
  if (dst) *dst = headless().frameDst;
  return true;
}

bool Headless_LastFramePixel(uint32_t x, uint32_t y, uint32_t* argb) {
  std::lock_guard<std::mutex> guard(headless().lock);
  const Headless& h = headless();
  // With no frame both sizes are 0, so this one test also refuses every point then.
  if (x >= h.frameWidth || y >= h.frameHeight) return false;
  *argb = h.frame[static_cast<size_t>(y) * h.frameWidth + x];
  return true;
}

int Headless_PresentCount() {
  std::lock_guard<std::mutex> guard(headless().lock);
  return headless().presents;
}

void Headless_SetDisplays(const std::vector<HeadlessDisplay>& displays) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().displays = displays.empty() ? DefaultDisplays() : displays;
}

bool Headless_ComposedWindow(std::vector<uint32_t>* pixels, int* width, int* height) {
  std::lock_guard<std::mutex> guard(headless().lock);
  const Headless& h = headless();
  if (!h.native.open) return false;
  int w = h.native.width, ht = h.native.height;
  // Starts as opaque black, which remains wherever neither frame nor overlay reaches.
  pixels->assign(static_cast<size_t>(w) * ht, 0xFF000000);
  // Drops points outside the window, so a frame or drop-down may hang over its edge, and forces
  // full alpha.
  auto put = [&](int x, int y, uint32_t argb) {
    if (x >= 0 && y >= 0 && x < w && y < ht) (*pixels)[static_cast<size_t>(y) * w + x] = argb | 0xFF000000;
  };
  const WndRect& d = h.frameDst;
  int dw = d.right - d.left, dh = d.bottom - d.top;
  if (h.frameWidth && dw > 0 && dh > 0)
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        // Scales by integer division: a frame 320 wide shown 640 wide takes column 5 from 5 * 320
        // / 640 = 2, and the last column, 639, from 319, still inside the frame.
        size_t sx = static_cast<size_t>(x) * h.frameWidth / static_cast<size_t>(dw);
        size_t sy = static_cast<size_t>(y) * h.frameHeight / static_cast<size_t>(dh);
        put(d.left + x, d.top + y, h.frame[sy * h.frameWidth + sx]);
      }
  // Drawn after the frame and in list order, so a later overlay covers an earlier one.
  for (const StoredOverlay& o : h.overlays)
    for (int y = 0; y < o.height; ++y)
      for (int x = 0; x < o.width; ++x) put(o.x + x, o.y + y, o.pixels[static_cast<size_t>(y) * o.width + x]);
  *width = w;
  *height = ht;
  return true;
}

void Headless_Compose(const std::u16string& text, int start, int length) {
  InputEvent e{InputKind::Composition};
  e.text = text;
  e.start = start;
  e.length = length;
  Push(e);
}

// A character outside the basic plane goes as two Char events, its surrogate halves in order.
void Headless_Text(const std::u16string& text) {
  // SDL delivers long text in pieces of at most 31 bytes of UTF-8; each piece is characters
  // here, so a commit arrives as one run of them either way.
  for (char16_t unit : text) Headless_Char(unit);
}

void Headless_ClearClipboard() {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().hasClipboard = false;
  headless().clipboard.clear();
}
