// The input method of the window stand-in: the backend's compositions and commits turned into
// the composition messages, the composition as IMM reports it, the candidate list's place, text
// input following the open state and the edit that holds the input method, and the clipboard.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace {

struct ImeState {
  bool open = false;        // the window's input method is open
  bool editTarget = false;  // an edit holds the input method
  bool textInput = false;   // what the backend was last told
  bool composing = false;
  bool emptied = false;  // the backend emptied the composition in this batch
  std::u16string composition;
  std::vector<uint8_t> attributes;
  std::vector<uint32_t> clauses;  // starts, then the end
  int32_t cursor = 0;
  std::u16string result;
  std::u16string gathered;  // the commit's pieces of this batch
  HWND gatheredFor = nullptr;
  CandidateForm form;
  bool hasForm = false;
};

ImeState& ime() {
  static ImeState s;
  return s;
}

void ApplyTextInput() {
  ImeState& s = ime();
  bool on = s.open || s.editTarget;
  s.textInput = on;
  if (const WindowBackend* b = WindowCore_backend()) b->textInput(on);
}

void EmptyComposition() {
  ImeState& s = ime();
  s.composition.clear();
  s.attributes.clear();
  s.clauses.clear();
  s.cursor = 0;
}

// The composition as the backend gave it: the range under conversion one clause, the text
// around it one clause each.
void StoreComposition(const InputEvent& e) {
  ImeState& s = ime();
  int n = static_cast<int>(e.text.size());
  int start = std::clamp(e.start, 0, n);
  int end = std::clamp(e.start + std::max(0, e.length), start, n);
  s.composition = e.text;
  s.attributes.assign(static_cast<size_t>(n), ATTR_INPUT);
  for (int i = start; i < end; ++i) s.attributes[static_cast<size_t>(i)] = ATTR_TARGET_CONVERTED;
  s.clauses.clear();
  for (int edge : {0, start, end})
    if (edge < n && (s.clauses.empty() || edge > static_cast<int>(s.clauses.back()))) s.clauses.push_back(static_cast<uint32_t>(edge));
  s.clauses.push_back(static_cast<uint32_t>(n));
  s.cursor = start;
}

void PostResult(HWND target) {
  ImeState& s = ime();
  if (s.gathered.empty()) return;
  s.result.swap(s.gathered);
  s.gathered.clear();
  if (target) Window_Post(target, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
}

void EndComposition(HWND target) {
  ImeState& s = ime();
  s.composing = false;
  s.emptied = false;
  EmptyComposition();
  if (target) Window_Post(target, WM_IME_ENDCOMPOSITION, 0, 0);
}

// Copies what fits of count elements of size each into buffer; the bytes there are for 0.
int32_t CopyOut(const void* data, size_t count, size_t size, void* buffer, uint32_t bytes) {
  size_t total = count * size;
  if (bytes == 0 || !buffer) return static_cast<int32_t>(total);
  size_t copied = std::min<size_t>(total, bytes / size * size);
  if (copied) std::memcpy(buffer, data, copied);
  return static_cast<int32_t>(copied);
}

}  // namespace

bool WindowIme_translate(const InputEvent& e, HWND target) {
  ImeState& s = ime();
  if (e.kind == InputKind::Composition) {
    if (!s.textInput) return true;
    if (e.text.empty()) {
      if (s.composing) s.emptied = true;
      return true;
    }
    PostResult(target);  // a commit that came before a new composition in the same batch
    if (!s.composing && target) Window_Post(target, WM_IME_STARTCOMPOSITION, 0, 0);
    s.composing = true;
    s.emptied = false;
    StoreComposition(e);
    if (target)
      Window_Post(target, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
    return true;
  }
  if (e.kind == InputKind::Char && s.composing) {
    s.gathered.push_back(e.unit);
    s.gatheredFor = target;
    return true;
  }
  return false;
}

void WindowIme_endBatch(HWND target) {
  ImeState& s = ime();
  if (!s.gathered.empty()) {
    PostResult(s.gatheredFor ? s.gatheredFor : target);
    EndComposition(target);
  } else if (s.emptied) {
    if (target) Window_Post(target, WM_IME_COMPOSITION, 0, 0);
    EndComposition(target);
  }
  s.gatheredFor = nullptr;
}

void WindowIme_setOpen(bool open) {
  ime().open = open;
  ApplyTextInput();
}

bool WindowIme_textInputOn() { return ime().textInput; }

void WindowIme_reset() { ime() = ImeState{}; }

void Window_ImeSetEditTarget(bool held) {
  ime().editTarget = held;
  ApplyTextInput();
}

bool Window_TextInputOn() { return ime().textInput; }

int32_t Window_ImmGetCompositionString(HWND, uint32_t part, void* buffer, uint32_t bytes) {
  const ImeState& s = ime();
  switch (part) {
    case GCS_COMPSTR: return CopyOut(s.composition.data(), s.composition.size(), sizeof(char16_t), buffer, bytes);
    case GCS_COMPATTR: return CopyOut(s.attributes.data(), s.attributes.size(), 1, buffer, bytes);
    case GCS_COMPCLAUSE: return CopyOut(s.clauses.data(), s.clauses.size(), sizeof(uint32_t), buffer, bytes);
    case GCS_CURSORPOS: return s.cursor;
    case GCS_RESULTSTR: return CopyOut(s.result.data(), s.result.size(), sizeof(char16_t), buffer, bytes);
    default: return 0;
  }
}

bool Window_ImmSetCandidateWindow(HWND hwnd, const CandidateForm* form) {
  if (!hwnd || !form) return false;
  ImeState& s = ime();
  s.form = *form;
  s.hasForm = true;
  WndRect area = form->area;
  WindowCore_clientToNative(hwnd, &area.left, &area.top);
  WindowCore_clientToNative(hwnd, &area.right, &area.bottom);
  if (const WindowBackend* b = WindowCore_backend()) b->textInputRect(area);
  return true;
}

bool Window_ImmGetCandidateWindow(HWND, CandidateForm* out) {
  if (!ime().hasForm || !out) return false;
  *out = ime().form;
  return true;
}

// The backend's input method closes its candidate list itself when the composition ends.
void Window_ImmCloseCandidate(HWND) {}

bool Window_SetClipboardText(std::u16string_view text) {
  const WindowBackend* b = WindowCore_backend();
  return b && b->setClipboard(std::u16string(text));
}

bool Window_GetClipboardText(std::u16string* out) {
  const WindowBackend* b = WindowCore_backend();
  out->clear();
  return b && b->getClipboard(out);
}

uint32_t Window_GetDoubleClickTime() { return 500; }
uint32_t Window_GetCaretBlinkTime() { return 530; }
