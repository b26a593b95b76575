// Tag submission and the delayed-tag queue.
#include "adv/tag/tag_queue.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include "adv/tag/scenario_tag.h"
#include "adv/tag/tag_parser.h"
#include "base/wstr.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "svg/value_parse.h"

namespace {

// The smallest entry a stream can hold: elapsed, delay, a node with an empty name and no
// attributes or children (three u32), two empty key strings.
constexpr int64_t kMinEntryBytes = 4 + 4 + 12 + 4 + 4;

// Owns its entries through raw pointers: whatever takes one out of the vector must free it with
// TagQueue_freeEntry or hand it on. The lock covers nextSerial as well as entries.
struct Queue {
  std::mutex lock;
  std::vector<DelayedTag*> entries;  // submission order
  // Starts at 1 and is not reset by a clear, so tags queued by a handler after it cleared the
  // queue still count as newer than the running poll.
  uint64_t nextSerial = 1;
};

Queue& queue() {
  static Queue q;
  return q;
}

bool isNamed(const XmlNode* node, const char16_t* name) { return U16_ICmp(XmlNode_name(node), name) == 0; }

// The unsigned difference stays right when the millisecond clock wraps: start 4294967290 and now
// 10 give 16 ms. A start of 1000 with a delay of 1.5 is due from 2500 on.
bool isDue(const DelayedTag* entry, uint32_t now, bool skipping) {
  return skipping || static_cast<float>(now - entry->start) / 1000.0f >= entry->delay;
}

// Takes the first entry of the pass that is due, or null.
DelayedTag* takeDue(uint64_t lastSerial) {
  uint32_t now = Clock_now();
  bool skipping = System_IsSkipping();
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  for (size_t i = 0; i < q.entries.size(); ++i) {
    DelayedTag* entry = q.entries[i];
    // Serials rise along the vector, so nothing after this entry can belong to the pass. The test
    // must come before isDue: an entry added after the clock was read may have a start later than
    // now, and the difference would wrap to a huge age.
    if (entry->serial > lastSerial) break;  // submitted during this pass: the next one's
    if (!isDue(entry, now, skipping)) continue;
    // An order-keeping erase, since the break above relies on rising serials. The caller now owns
    // the entry.
    q.entries.erase(q.entries.begin() + static_cast<std::ptrdiff_t>(i));
    return entry;
  }
  return nullptr;
}

void freeAll(std::vector<DelayedTag*>* entries) {
  for (DelayedTag* entry : *entries) TagQueue_freeEntry(entry);
  entries->clear();
}

bool readF32(BinSource* src, float* out) {
  uint32_t bits = 0;
  if (!Bin_ReadU32(src, &bits)) return false;
  std::memcpy(out, &bits, sizeof bits);
  return true;
}

bool writeF32(BinSink* sink, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Bin_WriteU32(sink, bits);
}

DelayedTag* readEntry(BinSource* src) {
  uint32_t elapsed = 0;
  float delay = 0;
  if (!Bin_ReadU32(src, &elapsed) || !readF32(src, &delay)) return nullptr;
  XmlNode* node = XmlNode_readBinary(nullptr, src);
  if (!node) return nullptr;
  DelayedTag* entry = TagQueue_newEntry();
  // The entry takes the node before the strings are read, so the failure path below frees both
  // with one call.
  entry->tag = node;
  entry->delay = delay;
  // Time spent outside the game does not count: an entry saved after 300 ms and loaded at clock
  // 5000 gets start 4700. If the clock is below elapsed, the start wraps and isDue still finds the
  // right age.
  entry->start = Clock_now() - elapsed;
  if (!LpStr_Read(src, &entry->parent) || !LpStr_Read(src, &entry->id)) {
    TagQueue_freeEntry(entry);
    return nullptr;
  }
  return entry;
}

// The order of the writes must match readEntry. The serial is left out because a load numbers the
// entries anew.
bool writeEntry(const DelayedTag* entry, BinSink* sink) {
  return Bin_WriteU32(sink, Clock_now() - entry->start) && writeF32(sink, entry->delay) &&
         XmlNode_writeBinary(entry->tag, sink) && LpStr_Write(sink, entry->parent) &&
         LpStr_Write(sink, entry->id);
}

}  // namespace

// ---- submission ----

int32_t ScenarioTag_issue(const char16_t* text) {
  if (!text) return 0;
  DebugLog(u"%s\n", text);
  // Owned: a tag whose handler runs a modal loop (a transition) may be left by the game's end.
  XmlNodePtr node(TagParser_parse(text));
  if (!node) return 0;
  ScenarioTag_noteRoute(node.get(), false);
  ScenarioTag_submit(node.get());
  return 1;
}

int32_t tag(const char16_t* format, ...) {
  char16_t text[TAG_TEXT_MAX + 1];
  va_list args;
  va_start(args, format);
  int length = Fmt_VFormat(text, TAG_TEXT_MAX + 1, format ? format : u"", args);
  va_end(args);
  // A negative length means the text did not fit, so the tag is refused whole instead of being
  // parsed from a cut buffer.
  if (length < 0) {
    DebugLog(u"%s\n", text);
    DebugLog(u"! tag: longer than %d characters, dropped\n", static_cast<int>(TAG_TEXT_MAX));
    return 0;
  }
  return ScenarioTag_issue(text);
}

// Cancelling has to come before adding, or a delayed tag would match its own key and remove
// itself. An undelayed tag cancels too: a "layer" tag run now drops a waiting one with the same
// parent and id.
void ScenarioTag_submit(const XmlNode* node) {
  if (!node) return;
  std::u16string parent, id;
  TagQueue_supersedeKey(node, &parent, &id);
  TagQueue_cancel(node, parent, id);
  if (!TagQueue_add(node)) ScenarioTag_dispatch(node);
}

// ---- the queue ----

void TagQueue_supersedeKey(const XmlNode* node, std::u16string* parent, std::u16string* id) {
  parent->clear();
  id->clear();
  if (isNamed(node, u"char") || isNamed(node, u"charclear")) {
    char16_t first[TAG_WORD_UNITS];
    // The result is ignored on purpose of the key: the splitter clears its output first, so a src
    // without a leading word gives a blank id, and "a b c" gives "a".
    TagParser_splitWords(XmlNode_getAttr(node, u"src"), first, nullptr, nullptr);
    *parent = u"chara";
    *id = first;
  } else if (isNamed(node, u"layer") || isNamed(node, u"layerclear")) {
    *parent = XmlNode_getAttr(node, u"parent");
    *id = XmlNode_getAttr(node, u"id");
  }
}

void TagQueue_cancel(const XmlNode* node, const std::u16string& parent, const std::u16string& id) {
  bool seStop = isNamed(node, u"sestop");
  std::vector<DelayedTag*> dropped;
  {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    // The predicate runs exactly once per entry, so each removed pointer is collected once. They
    // are freed after the lock is released.
    std::erase_if(q.entries, [&](DelayedTag* entry) {
      // A blank stored id is ruled out first; otherwise tags without a key would all match each
      // other and cancel one another.
      bool cancel = (seStop && isNamed(entry->tag, u"se")) ||
                    (!WStr_IsBlank(entry->id.c_str()) && U16_IEquals(entry->id, id) &&
                     U16_IEquals(entry->parent, parent));
      if (cancel) dropped.push_back(entry);
      return cancel;
    });
  }
  freeAll(&dropped);
}

bool TagQueue_add(const XmlNode* node) {
  DelayedTag* entry = TagQueue_makeEntry(node);
  if (!entry) return false;
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  // Numbering and appending share one lock, which keeps vector order equal to serial order even
  // with several submitting threads.
  entry->serial = q.nextSerial++;
  q.entries.push_back(entry);
  return true;
}

void TagQueue_create() {
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.entries.reserve(32);
}

void TagQueue_destroy() { TagQueue_clear(); }

void TagQueue_clear() {
  std::vector<DelayedTag*> dropped;
  {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    dropped.swap(q.entries);
  }
  freeAll(&dropped);
}

int TagQueue_count() {
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  return static_cast<int>(q.entries.size());
}

// Each due entry leaves the queue before its tag runs, and the queue is looked at afresh after
// every dispatch: a handler's own tags may have cancelled entries that were due as well, and a
// handler that waits lets the clock move on. Entries queued during the pass wait for the next.
void TagQueue_poll() {
  uint64_t lastSerial;
  {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.entries.empty()) return;
    // The last serial handed out: with nextSerial at 8, this pass covers entries up to 7.
    lastSerial = q.nextSerial - 1;
  }
  while (DelayedTag* entry = takeDue(lastSerial)) {
    ScenarioTag_dispatch(entry->tag);
    // Freed only after the dispatch, which reads the entry's tag. A handler that cancels or clears
    // cannot free it early, because it has already left the queue.
    TagQueue_freeEntry(entry);
  }
}

int TagQueue_save(StreamIO* stream) {
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  StreamBinSink sink(stream);
  bool ok = Bin_WriteU32(&sink, static_cast<uint32_t>(q.entries.size()));
  // The lock is held throughout, so the count written above matches the entries. After the first
  // failed write, ok stops the remaining ones.
  for (const DelayedTag* entry : q.entries) ok = ok && writeEntry(entry, &sink);
  if (!ok) DebugLog(u"! TagQueue_save: the stream took not every byte\n");
  return ok ? 1 : 0;
}

int TagQueue_load(StreamIO* stream) {
  TagQueue_clear();
  StreamBinSource src(stream);
  uint32_t count = 0;
  if (!Bin_ReadU32(&src, &count)) {
    DebugLog(u"! TagQueue_load: no count\n");
    return 0;
  }
  int64_t left = src.Remaining();
  // A negative remainder skips the check. An entry takes at least 28 bytes, so 100 bytes left
  // allow a count of at most 3.
  if (left >= 0 && count > left / kMinEntryBytes) {
    DebugLog(u"! TagQueue_load: %u entries cannot fit in %d bytes\n", count, static_cast<int>(left));
    return 0;
  }
  // Entries gather here and reach the queue only once all have been read.
  std::vector<DelayedTag*> loaded;
  for (uint32_t i = 0; i < count; ++i) {
    DelayedTag* entry = readEntry(&src);
    if (!entry) {
      DebugLog(u"! TagQueue_load: entry %u does not read; the queue stays empty\n", i);
      freeAll(&loaded);
      return 0;
    }
    loaded.push_back(entry);
  }
  Queue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  for (DelayedTag* entry : loaded) {
    entry->serial = q.nextSerial++;
    q.entries.push_back(entry);
  }
  return 1;
}

// ---- records ----

DelayedTag* TagQueue_newEntry() { return new DelayedTag(); }

DelayedTag* TagQueue_makeEntry(const XmlNode* node) {
  float delay = 0;
  ValueParse_time(XmlNode_getAttr(node, u"delay"), &delay);
  // Written as a negation so that a NaN delay is turned away along with zero and negative ones.
  if (!(delay > 0)) return nullptr;
  DelayedTag* entry = TagQueue_newEntry();
  entry->start = Clock_now();
  entry->delay = delay;
  // A copy, because the caller keeps its node and may free it right after submitting.
  entry->tag = XmlNode_clone(node);
  TagQueue_supersedeKey(node, &entry->parent, &entry->id);
  return entry;
}

void TagQueue_freeEntry(DelayedTag* entry) {
  if (!entry) return;
  XmlNode_delete(entry->tag);
  delete entry;
}

DelayedTag* TagQueue_readEntry(StreamIO* stream) {
  StreamBinSource src(stream);
  return readEntry(&src);
}

int TagQueue_writeEntry(const DelayedTag* entry, StreamIO* stream) {
  StreamBinSink sink(stream);
  return entry && writeEntry(entry, &sink) ? 1 : 0;
}
