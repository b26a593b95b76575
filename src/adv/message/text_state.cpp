/*
 * Holds the message-text settings in one lazily created record, which the getters, setters, save
 * and load all share. Some getters choose between a stored value and the user's configuration, so
 * a stored value can be set and still not be the one returned. The nesting depth ties messages to
 * the script: each enter must be paired with a leave, because suspending and resuming happen only
 * at the outermost level. The layout functions work on an item passed to them, and only
 * TextState_measureWithFont fills that item from the settings.
 */
#include "adv/message/text_state.h"

#include <cstring>
#include <string>

#include "adv/flow/message_flow.h"  // the click wait a balloon block ends in
#include "adv/message/message_state.h"
#include "format/format_io.h"
#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/rich_string.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"

namespace {

constexpr int kMeasureLimit = 1024;  // characters laid out when measuring
// Must equal the number of words listed in TextState_save and the indices read in TextState_load.
// The order of the words is the save format, so moving one makes existing saves load into the
// wrong fields.
constexpr int kSavedWords = 13;

struct TextState {
  int fontPosition = 0;
  int fontSize = 20;
  uint32_t textColor = 0x00FFFFFF;
  int wbFontSize = 20;
  int frameVisible = 1;
  int drawFlags = 3;
  uint32_t outlineColor = 0xFF000000;
  int reserved = 0;
  int speedOverride = 0;
  int charMs = 0;
  int textMode = 0;
  int overlapOverride = 0;
  int depth = 0;
  float overlap = 0;
  int fullText = 0;
  int userColor = 0;
  uint32_t readColor = 0xFFFF0000;
  bool ruby = true;
};

TextState& state() {
  static TextState s;
  return s;
}

int sizeOrDefault(int size) { return size < 1 ? TextState_defaultFontSize() : size; }

// The width limits the line direction: 400 gives a box of 398 x 600 for horizontal text and 800 x
// 398 for vertical. The 2 units held back there are added on the side where lines stack. Setting
// top to 0 while keeping bottom counts any gap above the first line as height.
void measure(const TextMeasureItem* item, int width, float scale, RECT* out) {
  bool vertical = item->face && item->face[0] == u'@';
  RECT box{0, 0, vertical ? 800 : width - 2, vertical ? width - 2 : 600};
  TextState_layout(item, &box, scale, nullptr, out);
  out->top = 0;
  if (vertical) out->right += 2;
  else out->bottom += 2;
}

}  // namespace

int TextState_getFontPosition() { return state().fontPosition; }
void TextState_setFontPosition(int position) {
  state().fontPosition = position;
}
int TextState_getFontSize() { return state().fontSize; }
void TextState_setFontSize(int size) {
  state().fontSize = sizeOrDefault(size);
}
int TextState_getWbFontSize() { return state().wbFontSize; }
void TextState_setWbFontSize(int size) {
  state().wbFontSize = sizeOrDefault(size);
}
int TextState_defaultFontSize() { return Setup_getIniInt(u"SYSTEM", u"FontSize", 20); }

uint32_t TextState_getTextColor() { return state().userColor ? Config_getTextColor() : state().textColor; }
// The colour is stored even while the user-colour flag is on, and shows once the flag is turned
// off.
void TextState_setTextColor(uint32_t argb) {
  state().textColor = argb;
}
bool TextState_isUserColor() { return state().userColor != 0; }
void TextState_setUserColor(int on) {
  state().userColor = on;
}
// The read colour wins over both the user's colour and the stored one.
uint32_t TextState_getEffectiveColor() {
  if (Config_getReadColor() && VarneSystem_isCurrentTextRead()) return state().readColor;
  return TextState_getTextColor();
}
uint32_t TextState_getReadColor() { return state().readColor; }
void TextState_setReadColor(uint32_t argb) { state().readColor = argb; }
bool TextState_getRuby() { return state().ruby; }
void TextState_setRuby(bool on) { state().ruby = on; }
uint32_t TextState_getOutlineColor() { return state().outlineColor; }

int TextState_getDrawFlags() { return state().drawFlags & ~TEXT_FLAG_ADV_WINDOW; }
void TextState_setFlags(int flags) {
  state().drawFlags = flags;
}

// An override of 0 ms is a valid value, not "unset": the message window's reveal then completes on
// its first timer step.
int TextState_getCharMs() { return state().speedOverride ? state().charMs : Config_getTextDelay(); }
void TextState_setCharMs(int on, int milliseconds) {
  state().speedOverride = on;
  state().charMs = milliseconds;
}
float TextState_getOverlap() { return state().overlapOverride ? state().overlap : 0.5f; }
void TextState_setOverlap(int on, float value) {
  state().overlapOverride = on;
  state().overlap = value;
}

int TextState_getTextMode() { return state().textMode; }
void TextState_setTextMode(int mode) {
  state().textMode = mode;
}
bool TextState_isFrameVisible() { return state().frameVisible != 0; }
void TextState_setFrameVisible(bool visible) {
  state().frameVisible = visible ? 1 : 0;
}

// Code 5 gives 0x21: horizontal 1, vertical 2.
int TextState_alignFromPosition(int position) {
  static const int kAlign[10] = {0x00, 0x10, 0x20, 0x01, 0x11, 0x21, 0x02, 0x12, 0x00, 0x22};
  return position >= 0 && position < 10 ? kAlign[position] : 0;
}

void TextState_enterMessage() {
  TextState& s = state();
  // Tested before the increment, so a nested message does not suspend the script a second time.
  if (s.depth == 0 && !VarneSystem_inBalloonBlock()) System_Await();
  s.depth++;
  DebugLog(u"i message enter: %d\n", s.depth);
  if (s.depth == 3) DebugLog(u"! message enter: err\n");
}

// Outside a balloon block the last leave resumes the script. Inside one it ends the block and goes
// to the click wait instead, without resuming here.
void TextState_leaveMessage() {
  TextState& s = state();
  s.depth--;
  DebugLog(u"i message leave: %d\n", s.depth);
  if (s.depth == 3) DebugLog(u"! message leave: err\n");
  if (s.depth != 0) return;
  if (!VarneSystem_inBalloonBlock()) {
    VarneSystem_resumeContext();
  } else {
    VarneSystem_endBalloonBlock();
    VarneSystem_waitClick();
  }
}

bool TextState_inMessage() { return state().depth > 0; }

void TextState_requestFullText() {
  if (!state().fullText) state().fullText = 1;
}
bool TextState_isFullTextRequested() { return state().fullText != 0; }
bool TextState_isFullTextRequestedAlias() { return TextState_isFullTextRequested(); }
void TextState_clearFullTextRequest() { state().fullText = 0; }

// The returned count is the draw call's own result, while the glyph list is cut to 0 when that is
// negative. Null text places nothing and returns 0.
int TextState_layout(const TextMeasureItem* item, const RECT* box, float scale, std::vector<RichGlyph>* glyphs,
                     RECT* bounds) {
  *bounds = RECT{};
  const char16_t* face = item->face ? item->face : u"";
  static std::vector<RichGlyph> scratch;  // kept between layouts, under the message-text lock
  std::vector<RichGlyph>& placed = glyphs ? *glyphs : scratch;
  // Held until the list is trimmed, since the scratch list and the rich-string scale are shared
  // between calls.
  MsgText_Lock();
  // Sized to the full limit first because the draw writes straight into the array.
  placed.resize(kMeasureLimit);
  VX_FONT* font = Font_create(item->size, face);
  VX_DC* context = FontDC_create(font);
  FontDC_selectFont(context, font);
  float oldScale = RichString_getScale();
  RichString_setScale(scale);
  RichString_begin(context, item->align, item->size, 0xFFFFFF, face, item->flags | RICHSTRING_FLAG_OWN_TOP);
  int count = item->text ? RichString_draw(context, item->text, box, placed.data(), kMeasureLimit, bounds) : 0;
  RichString_end(context);
  // The scale is global to rich strings, so the caller's value is put back.
  RichString_setScale(oldScale);
  // The context goes before the font that is selected into it.
  FontDC_destroy(context);
  Font_release(font);
  placed.resize(size_t(count > 0 ? count : 0));
  MsgText_Unlock();
  return count;
}

void TextState_measureRect(const TextMeasureItem* item, int width, RECT* out) { measure(item, width, 1.0f, out); }
void TextState_measureRectSpaced(const TextMeasureItem* item, int width, RECT* out) {
  measure(item, width, 1.875f, out);
}
// The mask drops the vertical alignment, so 0x21 is passed on as 1.
void TextState_measureWithFont(const char16_t* text, int width, RECT* out) {
  TextMeasureItem item{text, FontList_getMessageFont(), TextState_getFontSize(),
                       TextState_alignFromPosition(TextState_getFontPosition()) & 0x0F, TextState_getDrawFlags() | 0x10};
  TextState_measureRectSpaced(&item, width, out);
}

// Ruby, the read and outline colours, frame visibility and a pending full-text request keep their
// values. Ruby is then used to rebuild the draw flags.
void TextState_reset() {
  TextState& s = state();
  s.depth = 0;
  s.drawFlags = (s.ruby ? TEXT_FLAG_RUBY : 0) | TEXT_FLAG_ADV_WINDOW;
  s.userColor = 1;
  s.speedOverride = 0;
  s.charMs = 0;
  s.overlapOverride = 0;
  s.overlap = 0;
  s.textMode = 0;
  s.fontPosition = 0;
  s.fontSize = TextState_defaultFontSize();
  s.wbFontSize = s.fontSize;
  s.textColor = Config_getTextColor();
}

// Writes the raw fields, not the getters' results, so the ADV-window flag and overridden values
// survive. A failed write returns 0 at once, with earlier words possibly already in the stream.
int TextState_save(StreamIO* stream) {
  const TextState& s = state();
  uint32_t overlapBits = 0;
  // Copies the float's bits, so 0.5 is stored as 0x3F000000 and comes back exactly.
  std::memcpy(&overlapBits, &s.overlap, 4);
  const uint32_t words[kSavedWords] = {
      uint32_t(s.fontPosition), uint32_t(s.fontSize),      s.textColor,         uint32_t(s.wbFontSize),
      uint32_t(s.userColor),    uint32_t(s.drawFlags),     uint32_t(s.reserved), uint32_t(s.frameVisible),
      uint32_t(s.speedOverride), uint32_t(s.charMs),       uint32_t(s.textMode), uint32_t(s.overlapOverride),
      overlapBits};
  StreamBinSink sink(stream);
  for (uint32_t word : words)
    if (!Bin_WriteU32(&sink, word)) return 0;
  return 1;
}

// All words are read into a local array before any field changes. Values are not range-checked,
// and fields outside the record, such as ruby and the read colour, stay as they were.
int TextState_load(StreamIO* stream) {
  uint32_t w[kSavedWords];
  StreamBinSource source(stream);
  for (uint32_t& word : w) {
    if (!Bin_ReadU32(&source, &word)) {
      DebugLog(u"! TextState_load: short record\n");
      return 0;
    }
  }
  TextState& s = state();
  s.fontPosition = int(w[0]);
  s.fontSize = int(w[1]);
  s.textColor = w[2];
  s.wbFontSize = int(w[3]);
  s.userColor = int(w[4]);
  s.drawFlags = int(w[5]);
  s.reserved = int(w[6]);
  s.frameVisible = int(w[7]);
  s.speedOverride = int(w[8]);
  s.charMs = int(w[9]);
  s.textMode = int(w[10]);
  s.overlapOverride = int(w[11]);
  std::memcpy(&s.overlap, &w[12], 4);
  // A load restarts the loop from the saved state: a message entered before it (a reveal the
  // load cut short) is never left, and the loaded game has none open.
  s.depth = 0;
  return 1;
}

void TextState_resetForTests() { state() = TextState{}; }
