// The message log: the message now being shown (name, text and voice, with the text settings in
// force when it began) and the ring of the last 32 committed messages that the backlog shows.
// Message begin fetches the text from the running program, message end commits it. Entries are
// measured for the backlog's layout, and the current message with the ring is saved with the
// game.
//
// Texts are owned strings of any length (message-text format, variables expanded). Loading
// checks every length and count against the bytes left and fails on a short or damaged record,
// leaving the log as it was.
//
// Main thread only; measuring holds the message-text lock while it lays out.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct FrameLayer;
struct RECT;
struct StreamIO;

inline constexpr int MESSAGE_LOG_SIZE = 32;
inline constexpr int MESSAGE_LOG_STRINGS = 20;

struct MessageLogEntry {
  std::u16string name;   // message string, variables expanded
  std::u16string text;   // message string, variables expanded
  std::u16string voice;  // "" for none
  std::array<std::u16string, MESSAGE_LOG_STRINGS> strings;  // the script's string slots; "" absent
  int32_t fontSize = 0;
  int32_t fontPosition = 0;
  int32_t flags = 0;       // draw flags without the ADV-window flag
  int32_t jumpPoint = 0;   // the quick-jump position at commit time
  int32_t height = -1;     // measured height, -1 until measured
  FrameLayer* rowLayer = nullptr;  // the backlog's row (a reference; deleted with the entry)

  MessageLogEntry() = default;
  MessageLogEntry(const MessageLogEntry&) = delete;
  MessageLogEntry& operator=(const MessageLogEntry&) = delete;
  ~MessageLogEntry();
};

struct MessageLogRing {
  std::array<std::unique_ptr<MessageLogEntry>, MESSAGE_LOG_SIZE> slots;
  int head = 0;  // oldest entry
  int tail = 0;  // next free slot
};

void MessageLog_create();
void MessageLog_free();
// Frees every entry and clears the current name, text and voice.
void MessageLog_reset();

// The current message.
void MessageLog_begin(int32_t message);  // the running program's message number
void MessageLog_commit();
const char16_t* MessageLog_getCurrentName();
const char16_t* MessageLog_getCurrentText();
const char16_t* MessageLog_getCurrentVoice();
void MessageLog_setCurrentName(const char16_t* name);
void MessageLog_setCurrentVoice(const char16_t* name);
int MessageLog_getSegment();
void MessageLog_nextSegment();
void MessageLog_setNameFlag();
void MessageLog_clearNameFlag();
bool MessageLog_hasVoice();  // waiting for a click or a choice, and a voice is set
void MessageLog_replayVoice();
int MessageLog_currentVoiceLength();  // the auto wait of the current segment, milliseconds

// Committed entries, 0 the oldest.
int MessageLog_count();
const char16_t* MessageLog_getName(int i);  // "" for a missing entry
const char16_t* MessageLog_getText(int i);  // "" for a missing entry
int MessageLog_getFontSize(int i);
int MessageLog_getFontPosition(int i);
int MessageLog_getFlags(int i);
int MessageLog_getJumpPoint(int i);
FrameLayer* MessageLog_getRowLayer(int i);
void MessageLog_setRowLayer(int i, FrameLayer* layer);  // adds a reference

// Entry i laid out as the backlog draws it, at that width: segment -1 the whole text, else that
// segment, whose line rectangles become the last-measured ones (k from 1).
void MessageLog_measure(int width, int i, int segment, RECT* out);
int MessageLog_measureHeight(int width, int i, int segment);
int MessageLog_getLineRectCount();
void MessageLog_getLineRect(int k, RECT* out);

// The current message and the ring. The load returns 0 (nothing changed) on a damaged record.
int MessageLog_saveCurrent(StreamIO* stream);
int MessageLog_loadCurrent(StreamIO* stream);

// Ring and entry operations.
MessageLogRing* MessageLog_newRing();
void MessageLog_freeRing(MessageLogRing* ring);
void MessageLog_clearRing(MessageLogRing* ring);
int MessageLog_push(MessageLogRing* ring, const MessageLogEntry* entry);  // 0: empty text, not kept
int MessageLog_ringCount(const MessageLogRing* ring);
MessageLogEntry* MessageLog_ringGet(MessageLogRing* ring, int i);  // null outside the count
int MessageLog_readRing(MessageLogRing* ring, StreamIO* stream);
int MessageLog_writeRing(const MessageLogRing* ring, StreamIO* stream);
std::unique_ptr<MessageLogEntry> MessageLog_copyEntry(const MessageLogEntry* entry);
std::unique_ptr<MessageLogEntry> MessageLog_readEntry(StreamIO* stream);  // null when damaged
int MessageLog_writeEntry(const MessageLogEntry* entry, StreamIO* stream);
void MessageLog_freeEntry(MessageLogEntry* entry);

// Tests: the log as the program starts.
// The ring becomes the log's, the old one freed (tools and benchmarks fill the log without a
// running program).
void MessageLog_adoptRing(MessageLogRing* ring);

void MessageLog_resetForTests();
