/*
 * Keeps the message being shown in one static state and turns it into a log entry when it ends.
 * Begin snapshots the text settings and fetches the text, and commit pushes a copy of everything
 * into a ring of fixed size, where the oldest entry makes way. The backlog then reads entries by
 * age and measures them; its results are kept in a rectangle cache keyed by entry index and
 * segment, so whatever shifts or replaces the log's ring has to empty that cache. Saving writes
 * the current message and then the ring, and loading reads both into temporaries before it touches
 * the state.
 */
#include "adv/message/message_log.h"

#include <cstdlib>
#include <vector>

#include "adv/message/adv_text.h"
#include "adv/message/message_state.h"
#include "adv/message/select.h"
#include "adv/message/text_state.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "resource/font_list.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "script/processor.h"
#include "shell/process.h"
#include "mixer/sound_channel.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "adv/save/quick_jump.h"
#include "system/varne_system.h"

namespace {

constexpr size_t kMessageUnits = 2048;  // the first try; longer messages are fetched again
constexpr float kBacklogScale = 1.25f;
constexpr char16_t kIdeographicSpace = 0x3000;
// The least bytes one saved entry takes: three empty texts, four words, twenty empty strings.
constexpr int64_t kMinEntryBytes = 4 + 4 + 4 + 16 + MESSAGE_LOG_STRINGS * 4;

// The ring is an owned raw pointer, null until first use. Copying or overwriting this struct does
// not free it, so the ring must be freed beforehand.
struct LogState {
  MessageLogRing* ring = nullptr;
  std::u16string name, text, voice;
  int32_t fontSize = 0, fontPosition = 0, flags = 0;
  // -1 until MessageLog_nextSegment is first called for a message; commit sets it back.
  int32_t segment = -1;
  int32_t nameFlag = 0;
  std::vector<RECT> lines;  // the last measured line rectangles
};

LogState& logState() {
  static LogState s;
  return s;
}

// The log's ring, made on first use, so callers need not have called MessageLog_create and may run
// again after MessageLog_free.
MessageLogRing* ring() {
  LogState& s = logState();
  if (!s.ring) s.ring = MessageLog_newRing();
  return s.ring;
}

const char16_t* orEmpty(const std::u16string* text) { return text ? text->c_str() : u""; }

// The ring's indices name entries by age, so a rectangle cached for index i belongs to another
// entry once the oldest is dropped or the ring is rebuilt.
void forgetMeasures() { TextRectCache_Clear(); }

bool readI32(BinSource* source, int32_t* out) {
  uint32_t value = 0;
  if (!Bin_ReadU32(source, &value)) return false;
  *out = int32_t(value);
  return true;
}

// The stream hands over a malloc'd text that is freed here once it has been copied; null is taken
// as a failed read.
bool readBlob(BinSource* source, std::u16string* out) {
  char16_t* text = Stream_ReadBlob(source);
  if (!text) return false;
  *out = AdvText_own(text);
  std::free(text);
  return true;
}

bool writeBlob(BinSink* sink, const std::u16string& text) {
  return MsgText_Write(text.empty() ? nullptr : text.c_str(), sink) != 0;
}

// The read order must match writeEntry field for field. Height and row layer are not part of the
// record, so a loaded entry starts unmeasured and without a row.
std::unique_ptr<MessageLogEntry> readEntry(BinSource* source) {
  auto entry = std::make_unique<MessageLogEntry>();
  if (!readBlob(source, &entry->name) || !readBlob(source, &entry->text) || !LpStr_Read(source, &entry->voice) ||
      !readI32(source, &entry->fontSize) || !readI32(source, &entry->fontPosition) || !readI32(source, &entry->flags) ||
      !readI32(source, &entry->jumpPoint))
    return nullptr;
  for (std::u16string& text : entry->strings)
    if (!LpStr_Read(source, &text)) return nullptr;
  return entry;
}

bool writeEntry(const MessageLogEntry* entry, BinSink* sink) {
  bool ok = writeBlob(sink, entry->name) && writeBlob(sink, entry->text) && LpStr_Write(sink, entry->voice);
  // Once one write fails, the ok chain skips all later ones, here and for the strings below.
  for (int32_t value : {entry->fontSize, entry->fontPosition, entry->flags, entry->jumpPoint})
    ok = ok && Bin_WriteU32(sink, uint32_t(value));
  for (const std::u16string& text : entry->strings) ok = ok && LpStr_Write(sink, text);
  return ok;
}

// The ring as read from a stream: the count, bounded by the bytes left, then the entries pushed
// (so their texts are expanded again and empty ones dropped). Null when damaged.
MessageLogRing* readRing(BinSource* source) {
  uint32_t count = 0;
  if (!Bin_ReadU32(source, &count)) return nullptr;
  int64_t left = source->Remaining();
  // Checked before any entry is read, so a damaged count cannot start a huge loop. An entry takes
  // at least 108 bytes, so a count of 10 needs 1080 bytes left. The product is taken in 64 bits,
  // where even the largest 32-bit count cannot overflow. A negative remainder skips the check, and
  // then a failing entry read ends the loop.
  if (left >= 0 && int64_t(count) * kMinEntryBytes > left) {
    DebugLog(u"! message log: %u entries cannot fit in %d bytes\n", count, int(left));
    return nullptr;
  }
  MessageLogRing* loaded = MessageLog_newRing();
  for (uint32_t i = 0; i < count; i++) {
    std::unique_ptr<MessageLogEntry> entry = readEntry(source);
    if (!entry) {
      MessageLog_freeRing(loaded);
      return nullptr;
    }
    // The push stores its own copy and the one read dies with this pass. With more entries than
    // the ring holds, each further push drops the oldest, so the last ones read remain.
    MessageLog_push(loaded, entry.get());
  }
  return loaded;
}

MessageLogEntry* entryAt(int i) { return MessageLog_ringGet(ring(), i); }

// The item borrows the entry's text pointer, so it must not outlive the entry. Only the low four
// bits of the alignment are passed on.
TextMeasureItem backlogItem(const MessageLogEntry* entry) {
  return TextMeasureItem{entry->text.c_str(), FontList_getSystemFont(), entry->fontSize,
                         TextState_alignFromPosition(entry->fontPosition) & 0x0F, entry->flags};
}

// Line rectangles of the characters [first, last) of a layout: a character whose top lies
// above the bottom of the current line joins it, any other starts a new line.
std::vector<RECT> lineRects(const std::vector<RichGlyph>& glyphs, int first, int last) {
  // The range is clamped to the glyphs laid out, then ideographic spaces are trimmed from both
  // ends, so that they neither widen a line nor make one of their own. A range of nothing but such
  // spaces gives no lines.
  int end = last < int(glyphs.size()) ? last : int(glyphs.size());
  while (first < end && glyphs[size_t(first)].character == kIdeographicSpace) first++;
  while (end > first && glyphs[size_t(end - 1)].character == kIdeographicSpace) end--;
  std::vector<RECT> lines;
  for (int k = first; k < end; k++) {
    const RECT& cell = glyphs[size_t(k)].cell;
    // With a line spanning 0 to 30, a smaller character whose top is at 8 joins it, while one
    // whose top is at 30 starts the next line. The bottom grows with taller characters, which
    // moves this limit for those that follow.
    if (!lines.empty() && cell.top < lines.back().bottom) {
      RECT& line = lines.back();
      if (cell.left < line.left) line.left = cell.left;
      if (cell.right > line.right) line.right = cell.right;
      if (cell.bottom > line.bottom) line.bottom = cell.bottom;
    } else {
      lines.push_back(cell);
    }
  }
  return lines;
}

RECT unionOf(const std::vector<RECT>& rects) {
  RECT all{};
  for (size_t k = 0; k < rects.size(); k++) {
    const RECT& r = rects[k];
    // The first rectangle seeds the union. Starting from the zero rectangle would stretch it to
    // the origin: a single line from 40 to 70 would come out 70 high instead of 30.
    if (k == 0) {
      all = r;
      continue;
    }
    if (r.left < all.left) all.left = r.left;
    if (r.top < all.top) all.top = r.top;
    if (r.right > all.right) all.right = r.right;
    if (r.bottom > all.bottom) all.bottom = r.bottom;
  }
  return all;
}

}  // namespace

// The entry removes its row from the backlog and then gives up its reference; the release comes
// last because that reference keeps the pointer usable for the delete.
MessageLogEntry::~MessageLogEntry() {
  if (rowLayer) {
    FrameLayer_delete(rowLayer);
    FrameLayer_release(rowLayer);
  }
}

// ---- the ring ----

MessageLogRing* MessageLog_newRing() { return new MessageLogRing(); }

// Deleting the ring destroys its entries and with them their row layers; a null ring is harmless.
void MessageLog_freeRing(MessageLogRing* ring) { delete ring; }

void MessageLog_clearRing(MessageLogRing* ring) {
  if (!ring) return;
  // The slots must be emptied together with the indices: equal head and tail with a filled slot
  // there means a full ring to MessageLog_ringCount.
  for (auto& slot : ring->slots) slot.reset();
  ring->head = ring->tail = 0;
}

// Stores a copy, so the caller keeps its entry. The oldest entry of a full ring is freed before
// the copy is made, so the argument must not be that entry.
int MessageLog_push(MessageLogRing* ring, const MessageLogEntry* entry) {
  if (!ring || !entry || entry->text.empty()) return 0;
  // The tail wraps only here, at the next push, so it can rest at 32. After 32 pushes head is 0
  // and tail 32; the 33rd puts tail at 0, finds slot 0 filled, drops it, moves head to 1 and
  // stores the new entry in slot 0.
  if (ring->tail >= MESSAGE_LOG_SIZE) ring->tail = 0;
  if (ring->head == ring->tail && ring->slots[size_t(ring->tail)]) {
    ring->slots[size_t(ring->head)].reset();
    ring->head = (ring->head + 1) % MESSAGE_LOG_SIZE;
    // Every remaining entry has just moved down one index, the former 1 now being 0. Other rings,
    // such as one being loaded, have nothing in the cache.
    if (ring == logState().ring) forgetMeasures();
  }
  ring->slots[size_t(ring->tail)] = MessageLog_copyEntry(entry);
  ring->tail++;
  return 1;
}

int MessageLog_ringCount(const MessageLogRing* ring) {
  if (!ring) return 0;
  int tail = ring->tail % MESSAGE_LOG_SIZE;
  // Equal indices mean empty or full, and the slot decides which: head 0 and tail 32 wrap to the
  // same slot 0, which is filled, so the count is 32.
  if (ring->head == tail) return ring->slots[size_t(tail)] ? MESSAGE_LOG_SIZE : 0;
  return ring->head < tail ? tail - ring->head : tail - ring->head + MESSAGE_LOG_SIZE;
}

MessageLogEntry* MessageLog_ringGet(MessageLogRing* ring, int i) {
  if (!ring || i < 0 || i >= MessageLog_ringCount(ring)) return nullptr;
  // After 33 pushes head is 1, so index 31, the newest, is found in slot (1 + 31) % 32 = 0.
  return ring->slots[size_t((ring->head + i) % MESSAGE_LOG_SIZE)].get();
}

// Reads into a temporary ring first, so a damaged record leaves the target as it was.
int MessageLog_readRing(MessageLogRing* ring, StreamIO* stream) {
  StreamBinSource source(stream);
  MessageLogRing* loaded = readRing(&source);
  if (!loaded) return 0;
  MessageLog_clearRing(ring);
  for (int i = 0; i < MessageLog_ringCount(loaded); i++) MessageLog_push(ring, MessageLog_ringGet(loaded, i));
  MessageLog_freeRing(loaded);
  return 1;
}

int MessageLog_writeRing(const MessageLogRing* ring, StreamIO* stream) {
  StreamBinSink sink(stream);
  // A null ring counts as empty, so a log that was never created is written as a bare zero count.
  int count = MessageLog_ringCount(ring);
  if (!Bin_WriteU32(&sink, uint32_t(count))) return 0;
  for (int i = 0; i < count; i++)
    if (!writeEntry(MessageLog_ringGet(const_cast<MessageLogRing*>(ring), i), &sink)) return 0;
  return 1;
}

std::unique_ptr<MessageLogEntry> MessageLog_copyEntry(const MessageLogEntry* entry) {
  auto copy = std::make_unique<MessageLogEntry>();
  copy->name = AdvText_expand(entry->name.c_str());
  copy->text = AdvText_expand(entry->text.c_str());
  copy->voice = entry->voice;
  copy->strings = entry->strings;
  copy->fontSize = entry->fontSize;
  copy->fontPosition = entry->fontPosition;
  copy->flags = entry->flags;
  copy->jumpPoint = entry->jumpPoint;
  copy->height = entry->height;
  // Both entries now share one row layer, each with its own reference. Destroying either deletes
  // the layer itself, not just that entry's hold on it.
  copy->rowLayer = entry->rowLayer;
  if (copy->rowLayer) FrameLayer_addRef(copy->rowLayer);
  return copy;
}

std::unique_ptr<MessageLogEntry> MessageLog_readEntry(StreamIO* stream) {
  StreamBinSource source(stream);
  return readEntry(&source);
}

int MessageLog_writeEntry(const MessageLogEntry* entry, StreamIO* stream) {
  StreamBinSink sink(stream);
  return writeEntry(entry, &sink) ? 1 : 0;
}

void MessageLog_freeEntry(MessageLogEntry* entry) { delete entry; }

// ---- the log ----

void MessageLog_create() { ring(); }

void MessageLog_free() {
  LogState& s = logState();
  MessageLog_freeRing(s.ring);
  s.ring = nullptr;
}

// The ring object stays, only emptied; segment, name flag and text settings keep their values.
void MessageLog_reset() {
  LogState& s = logState();
  MessageLog_clearRing(ring());
  s.name.clear();
  s.text.clear();
  s.voice.clear();
  forgetMeasures();
}

// The name and voice are left alone, so they may be set before this call. Without a running
// program the text stays empty, and the commit then adds no entry.
void MessageLog_begin(int32_t message) {
  LogState& s = logState();
  s.fontSize = TextState_getFontSize();
  s.fontPosition = TextState_getFontPosition();
  s.flags = TextState_getDrawFlags();
  if (!s.name.empty()) s.nameFlag = 1;
  s.text.clear();
  ScenarioProcessor* program = VarneSystem_currentContext();
  if (!program) return;
  // The message is copied whole: a copy that fills the buffer may have been cut, so it is
  // fetched again into one twice as large.
  std::vector<char16_t> buffer(kMessageUnits, 0);
  for (;;) {
    size_t bytes = buffer.size() * sizeof(char16_t);
    int copied = ScenarioProcessor_GetMessage(program, message, buffer.data(), bytes);
    // A copy is accepted only when more than one character of room is left over: the first buffer
    // has 4096 bytes, so a result of 4094 or more is fetched again with 8192. The size limit ends
    // the doubling at 2^24 characters, whatever the copy returned.
    if (size_t(copied) + sizeof(char16_t) < bytes || buffer.size() >= (1u << 24)) break;
    buffer.assign(buffer.size() * 2, 0);
  }
  s.text = AdvText_own(buffer.data());
}

void MessageLog_commit() {
  LogState& s = logState();
  MessageLogEntry entry;
  entry.name = s.name;
  entry.text = s.text;
  // Balloon texts are logged in normalised form. The buffer holds the source's length and a
  // terminator, so normalising must not lengthen the text.
  if (VarneSystem_getEffectiveFrameType() == FRAME_BALLOON && !s.text.empty()) {
    std::vector<char16_t> normal(s.text.size() + 1, 0);
    MsgText_Normalize(normal.data(), s.text.c_str());
    entry.text = AdvText_own(normal.data());
  }
  entry.voice = s.voice;
  // The slot names and the jump position are taken as they stand now, at commit, whereas the font
  // settings and flags are those from begin.
  for (int k = 0; k < MESSAGE_LOG_STRINGS; k++) entry.strings[size_t(k)] = System_getSlotName(k);
  entry.fontSize = s.fontSize;
  entry.fontPosition = s.fontPosition;
  entry.flags = s.flags;
  entry.jumpPoint = QuickJump_getPosition();
  // An empty text is refused by the push, yet the current message is cleared below all the same.
  MessageLog_push(ring(), &entry);
  s.segment = -1;
  s.name.clear();
  s.text.clear();
  s.voice.clear();
  s.fontPosition = 0;
}

// This pointer and the two below lead into the log's own strings and go stale when the string is
// next set, cleared or loaded.
const char16_t* MessageLog_getCurrentName() { return logState().name.c_str(); }
const char16_t* MessageLog_getCurrentText() { return logState().text.c_str(); }
const char16_t* MessageLog_getCurrentVoice() { return logState().voice.c_str(); }
void MessageLog_setCurrentName(const char16_t* name) {
  logState().name = AdvText_own(name);
}
void MessageLog_setCurrentVoice(const char16_t* name) {
  logState().voice = name ? name : u"";
}
int MessageLog_getSegment() { return logState().segment; }
void MessageLog_nextSegment() { logState().segment++; }
void MessageLog_setNameFlag() { logState().nameFlag = 1; }
void MessageLog_clearNameFlag() { logState().nameFlag = 0; }

bool MessageLog_hasVoice() {
  bool waiting = VarneSystem_isWaitingClick() || Select_isActive();
  return waiting && !logState().voice.empty();
}

void MessageLog_replayVoice() {
  if (MessageLog_hasVoice()) SoundChannel_PlayVoice(logState().voice.c_str());
}

int MessageLog_currentVoiceLength() {
  // The characters revealed between the click stop before the segment and the one that ends it.
  const LogState& s = logState();
  // Segment -1, before the first advance, counts as segment 0. Segment 2 takes three steps from
  // stop to stop, each starting where the last ended; an empty text takes none and asks for the
  // wait of 0 characters.
  int segment = s.segment < 0 ? 0 : s.segment;
  int position = 0, count = 0;
  for (int k = 0; k <= segment && !s.text.empty(); k++) position = MsgText_NextStop(s.text.c_str(), position, &count);
  return Config_getAutoWaitMs(count);
}

int MessageLog_count() { return MessageLog_ringCount(logState().ring); }
// The pointer belongs to the entry and lasts only until the ring drops or frees it.
const char16_t* MessageLog_getName(int i) {
  MessageLogEntry* e = entryAt(i);
  return orEmpty(e ? &e->name : nullptr);
}
const char16_t* MessageLog_getText(int i) {
  MessageLogEntry* e = entryAt(i);
  return orEmpty(e ? &e->text : nullptr);
}
int MessageLog_getFontSize(int i) { return entryAt(i) ? entryAt(i)->fontSize : 0; }
int MessageLog_getFontPosition(int i) { return entryAt(i) ? entryAt(i)->fontPosition : 0; }
int MessageLog_getFlags(int i) { return entryAt(i) ? entryAt(i)->flags : 0; }
int MessageLog_getJumpPoint(int i) { return entryAt(i) ? entryAt(i)->jumpPoint : 0; }
FrameLayer* MessageLog_getRowLayer(int i) { return entryAt(i) ? entryAt(i)->rowLayer : nullptr; }
void MessageLog_setRowLayer(int i, FrameLayer* layer) {
  MessageLogEntry* e = entryAt(i);
  // Setting the same layer again must do nothing, since the code below would delete the very layer
  // being kept.
  if (!e || e->rowLayer == layer) return;
  if (layer) FrameLayer_addRef(layer);
  if (e->rowLayer) {
    FrameLayer_delete(e->rowLayer);
    FrameLayer_release(e->rowLayer);
  }
  e->rowLayer = layer;
}

// ---- measuring ----

void MessageLog_measure(int width, int i, int segment, RECT* out) {
  LogState& s = logState();
  RECT result{};
  std::vector<RECT> cached;
  if (TextRectCache_Fetch(i, segment, &cached)) {
    // The line rectangles are refreshed on a cache hit too, so MessageLog_getLineRect answers for
    // the segment just measured either way. Measuring a whole text leaves them alone.
    if (segment >= 0) s.lines = cached;
    result = segment < 0 && !cached.empty() ? cached[0] : unionOf(cached);
  } else if (MessageLogEntry* e = entryAt(i)) {
    TextMeasureItem item = backlogItem(e);
    RECT box{0, 0, width - 2, 600};
    if (segment < 0) {
      TextState_layout(&item, &box, kBacklogScale, nullptr, &result);
    } else {
      std::vector<RichGlyph> glyphs;
      TextState_layout(&item, &box, kBacklogScale, &glyphs, &result);
      int first = 0, last = 0;
      MsgText_SegmentRange(e->text.c_str(), segment, &first, &last);
      // The segment's range is used directly as glyph indices, so text and layout must count
      // characters alike. A negative last stands for the end of the text.
      s.lines = lineRects(glyphs, first, last < 0 ? int(glyphs.size()) : last);
      result = unionOf(s.lines);
    }
    result.left = 0;
    result.right = width;
    if (segment < 0) TextRectCache_Store(i, segment, &result, 1);
    else TextRectCache_Store(i, segment, s.lines.data(), int(s.lines.size()));
  }
  // The caller always gets the full width; only top and bottom come from the layout. A missing
  // entry that is not cached gives a rectangle of height 0.
  result.left = 0;
  result.right = width;
  if (out) *out = result;
}

int MessageLog_measureHeight(int width, int i, int segment) {
  MessageLogEntry* e = entryAt(i);
  // Only the whole text's height is kept in the entry; a segment goes through MessageLog_measure
  // each time, which also sets its line rectangles.
  if (segment < 0 && e && e->height != -1) return e->height;
  RECT r{};
  MessageLog_measure(width, i, segment, &r);
  int height = r.bottom - r.top;
  if (segment < 0 && e) e->height = height;
  return height;
}

int MessageLog_getLineRectCount() { return int(logState().lines.size()); }

// Index 0 or one past the count gives an empty rectangle; out must not be null.
void MessageLog_getLineRect(int k, RECT* out) {
  const std::vector<RECT>& lines = logState().lines;
  *out = k >= 1 && k <= int(lines.size()) ? lines[size_t(k - 1)] : RECT{};
}

// ---- saving ----

int MessageLog_saveCurrent(StreamIO* stream) {
  const LogState& s = logState();
  StreamBinSink sink(stream);
  bool ok = writeBlob(&sink, s.name) && writeBlob(&sink, s.text) && LpStr_Write(&sink, s.voice);
  for (int32_t value : {s.fontSize, s.fontPosition, s.flags, s.segment}) ok = ok && Bin_WriteU32(&sink, uint32_t(value));
  return ok && MessageLog_writeRing(s.ring, stream) ? 1 : 0;
}

int MessageLog_loadCurrent(StreamIO* stream) {
  StreamBinSource source(stream);
  std::u16string name, text, voice;
  int32_t fontSize = 0, fontPosition = 0, flags = 0, segment = 0;
  MessageLogRing* loaded = nullptr;
  // Everything goes into locals in the order it was saved, the ring last, so a failure at any
  // point has no loaded ring to free and the log is untouched.
  if (!readBlob(&source, &name) || !readBlob(&source, &text) || !LpStr_Read(&source, &voice) ||
      !readI32(&source, &fontSize) || !readI32(&source, &fontPosition) || !readI32(&source, &flags) ||
      !readI32(&source, &segment) || !(loaded = readRing(&source))) {
    DebugLog(u"! MessageLog_loadCurrent: damaged record\n");
    return 0;
  }
  LogState& s = logState();
  s.name = std::move(name);
  s.text = std::move(text);
  s.voice = std::move(voice);
  s.fontSize = fontSize;
  s.fontPosition = fontPosition;
  s.flags = flags;
  s.segment = segment;
  // The live text settings are restored as well, because the next MessageLog_begin takes its
  // values from them.
  TextState_setFontSize(fontSize);
  TextState_setFontPosition(fontPosition);
  MessageLog_freeRing(s.ring);
  s.ring = loaded;
  forgetMeasures();
  return 1;
}

void MessageLog_adoptRing(MessageLogRing* ring) {
  LogState& s = logState();
  // Adopting the ring already in use would free it and then keep the dead pointer. A null ring is
  // accepted; the next use makes a new one.
  if (ring == s.ring) return;
  MessageLog_freeRing(s.ring);
  s.ring = ring;
  forgetMeasures();
}

void MessageLog_resetForTests() {
  LogState& s = logState();
  // Freed before the state is overwritten, which would otherwise lose the only pointer to the
  // ring.
  MessageLog_freeRing(s.ring);
  s = LogState{};
}
