// The delayed-tag queue: tags submitted with a positive "delay" wait here, in submission order,
// until the engine clock (Clock_now) has passed their delay, or at once while skipping. The
// frame step polls it once per pass; it is saved with the game and emptied by a new game.
//
// A tag for a layer or a character cancels the tags still waiting for the same one (the
// supersede key: "layer"/"layerclear" by "parent" and "id", "char"/"charclear" by the container
// "chara" and the first word of "src"; other tags have a blank key and cancel nothing), so a
// later tag always wins over an earlier delayed one; "sestop" also drops every waiting "se".
//
// Saved form (little-endian): u32 count, then per entry u32 milliseconds waited so far, f32
// delay in seconds, the tag (XmlNode binary form), the two key strings (length-prefixed). A
// load bounds the count by the bytes the stream still holds and takes all entries or none: an
// entry that does not read leaves the queue empty.
//
// One lock guards the queue; it is never held while a tag is dispatched, so a handler may issue
// and queue tags, and the poll looks at the queue afresh after every dispatch.
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;
struct XmlNode;

struct DelayedTag {
  uint32_t start = 0;      // engine time of the submission (Clock_now)
  float delay = 0;         // seconds to wait after start
  XmlNode* tag = nullptr;  // the queue's own copy
  std::u16string parent;   // supersede key, container part
  std::u16string id;       // supersede key, layer or character part
  uint64_t serial = 0;     // submission order (a poll dispatches only what waited before it)
};

void TagQueue_create();
void TagQueue_destroy();
void TagQueue_clear();  // frees every entry
int TagQueue_count();
// Runs the tags that are due, in queue order (main thread, once per pass of the main loop).
void TagQueue_poll();
int TagQueue_save(StreamIO* stream);  // 1 when every byte was written
int TagQueue_load(StreamIO* stream);  // 1 when the queue was read whole (else it is empty)

// The supersede key of a tag, and the removal of the waiting tags it cancels.
void TagQueue_supersedeKey(const XmlNode* node, std::u16string* parent, std::u16string* id);
void TagQueue_cancel(const XmlNode* node, const std::u16string& parent, const std::u16string& id);
// Queues a copy of the node when it carries a positive "delay"; false otherwise (the caller
// dispatches it).
bool TagQueue_add(const XmlNode* node);

// Record routines. makeEntry: a new entry for a node with a positive "delay" (start = now, a
// copy of the node and its key), else null. readEntry: an entry from the stream, null when it does not read whole.
DelayedTag* TagQueue_newEntry();
DelayedTag* TagQueue_makeEntry(const XmlNode* node);
void TagQueue_freeEntry(DelayedTag* entry);
DelayedTag* TagQueue_readEntry(StreamIO* stream);
int TagQueue_writeEntry(const DelayedTag* entry, StreamIO* stream);
