// The headless window backend (see headless.h).
#include "platform/window/headless.h"

#include <cstring>
#include <mutex>

#include "platform/window/backend.h"

namespace {

struct Headless {
  std::mutex lock;
  HeadlessNative native;
  std::vector<InputEvent> events;
  int wheelRest = 0;
  bool padPresent = false;
  PadState pad;
  int boxAnswer = 0;
  std::vector<HeadlessBox> boxes;
  std::vector<uint32_t> frame;
  uint32_t frameWidth = 0, frameHeight = 0;
  WndRect frameDst;
  int presents = 0;
};

Headless& headless() {
  static Headless h;
  return h;
}

void Push(const InputEvent& e) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().events.push_back(e);
}

bool Probe() { return true; }

bool Open(int width, int height, const std::u16string& title) {
  std::lock_guard<std::mutex> guard(headless().lock);
  Headless& h = headless();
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
  return true;
}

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
  out->insert(out->end(), headless().events.begin(), headless().events.end());
  headless().events.clear();
}

bool Present(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
             const WndRect& dst) {
  std::lock_guard<std::mutex> guard(headless().lock);
  Headless& h = headless();
  h.frame.resize(static_cast<size_t>(width) * height);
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

bool HasVsync() { return false; }
int RefreshRate() { return 60; }

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t type) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().boxes.push_back({text, caption, type});
  if (headless().boxAnswer) return headless().boxAnswer;
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

void ShowCursor(bool shown) {
  std::lock_guard<std::mutex> guard(headless().lock);
  headless().native.cursorShown = shown;
}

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
  if (!headless().padPresent) return false;
  *out = headless().pad;
  return true;
}

const WindowBackend kHeadless = {
    "headless", Probe, Open,     Close,     SetTitle,    Show,       Minimize,   SetSize,
    SetPos,     GetPos,   DesktopSize, Raise,     Poll,       Present,    HasVsync,
    RefreshRate, MessageBox, ShowCursor, WarpCursor, TextInput, PadRead,
};

}  // namespace

const WindowBackend* WindowBackend_headless() { return &kHeadless; }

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
    headless().wheelRest += delta;
    notches = headless().wheelRest / 120;
    headless().wheelRest -= notches * 120;
  }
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
}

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
  if (headless().frameWidth == 0) return false;
  if (pixels) *pixels = headless().frame;
  if (width) *width = headless().frameWidth;
  if (height) *height = headless().frameHeight;
  if (dst) *dst = headless().frameDst;
  return true;
}

int Headless_PresentCount() {
  std::lock_guard<std::mutex> guard(headless().lock);
  return headless().presents;
}
