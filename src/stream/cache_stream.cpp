// CACHE_I: a file read through cached 32768-byte blocks, the least recently used evicted first.
//
// A cache record holds the blocks and the inner FILE stream; streams opened on the same path
// with a positive block count share one record (behind its lock) but keep their own position.
// Blocks are stamped with a use counter rather than the millisecond clock, so the eviction order
// is exact even when many reads fall into one millisecond; on equal stamps the lowest index goes.
#include "stream/cache_stream.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

struct Block {
  uint64_t lastUse = 0;
  std::unique_ptr<unsigned char[]> data;
};

struct CacheRecord {
  std::mutex lock;
  std::map<int, Block> blocks;  // block index -> block
  std::u16string path;
  int size = 0;
  int keep = 1;
  StreamIO* inner = nullptr;
  uint64_t useCounter = 0;

  ~CacheRecord() { StreamIO_Close(inner); }
};

struct SharedCaches {
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<CacheRecord>> records;
};

SharedCaches& shared() {
  static SharedCaches& s = *new SharedCaches;  // never destroyed
  return s;
}

struct CacheStream {
  std::shared_ptr<CacheRecord> record;
  int position = 0;
};

std::shared_ptr<CacheRecord> createRecord(const char16_t* path, int count) {
  DebugLog(u"addCache : %s : %d\n", path, count);
  StreamIO* inner = StreamIO_Open(path, u"FILE");
  if (!inner) return nullptr;
  auto record = std::make_shared<CacheRecord>();
  record->inner = inner;
  record->path = path;
  record->keep = count < 1 ? 1 : count;
  StreamIO_Seek(inner, 0, 2);
  record->size = std::max(0, StreamIO_Tell(inner));
  StreamIO_Seek(inner, 0, 0);
  return record;
}

int parseCount(const char16_t* parameter) {
  if (!parameter) return 0;
  int64_t value = 0;
  bool negative = false;
  const char16_t* p = parameter;
  while (*p == u' ') ++p;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    if (value > 1 << 20) value = 1 << 20;  // a cache larger than 32 GiB is a typo
  }
  return int(negative ? -value : value);
}

void* cache_open(const StreamArg& arg, const char16_t* parameter) {
  if (!arg.path) return nullptr;
  int count = parseCount(parameter);
  DebugLog(u"In_open %s : %d\n", arg.path, count);
  std::shared_ptr<CacheRecord> record;
  if (count > 0) {
    SharedCaches& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.records.find(arg.path);
    if (it != s.records.end()) {
      record = it->second;
    } else {
      record = createRecord(arg.path, count);
      if (record) s.records.emplace(arg.path, record);
    }
  } else {
    record = createRecord(arg.path, count);
  }
  if (!record) return nullptr;
  return new CacheStream{record, 0};
}

// Finds or loads block i; null when memory is short. The record's lock is held.
Block* blockAt(CacheRecord* r, int index) {
  auto found = r->blocks.find(index);
  if (found != r->blocks.end()) return &found->second;
  std::unique_ptr<unsigned char[]> data;
  if (int(r->blocks.size()) >= r->keep) {
    auto victim = r->blocks.begin();
    for (auto it = r->blocks.begin(); it != r->blocks.end(); ++it)
      if (it->second.lastUse < victim->second.lastUse) victim = it;
    data = std::move(victim->second.data);
    r->blocks.erase(victim);
  } else {
    data.reset(new (std::nothrow) unsigned char[kCacheBlockSize]);
    if (!data) {
      DebugLog(u"insert error %d\n", int(r->blocks.size()));
      return nullptr;
    }
  }
  if (!r->inner) r->inner = StreamIO_Open(r->path.c_str(), u"FILE");
  int got = 0;
  if (r->inner && StreamIO_Seek(r->inner, index * kCacheBlockSize, 0) == 0)
    got = StreamIO_ReadFull(r->inner, data.get(), kCacheBlockSize);
  std::memset(data.get() + got, 0, size_t(kCacheBlockSize - got));
  Block& block = r->blocks[index];
  block.data = std::move(data);
  DebugLog(u"insert(%d): %08X\n", int(r->blocks.size()), unsigned(index) * kCacheBlockSize);
  return &block;
}

int cache_read(void* object, void* buffer, int count) {
  auto* s = static_cast<CacheStream*>(object);
  CacheRecord* r = s->record.get();
  std::lock_guard<std::mutex> guard(r->lock);
  if (count <= 0 || s->position >= r->size) return 0;
  int end = int(std::min<int64_t>(int64_t(s->position) + count, r->size));
  auto* out = static_cast<unsigned char*>(buffer);
  int delivered = 0;
  while (s->position < end) {
    Block* block = blockAt(r, s->position / kCacheBlockSize);
    if (!block) break;
    block->lastUse = ++r->useCounter;
    int offset = s->position % kCacheBlockSize;
    int step = std::min(end - s->position, kCacheBlockSize - offset);
    std::memcpy(out + delivered, block->data.get() + offset, size_t(step));
    delivered += step;
    s->position += step;
  }
  return delivered;
}

int cache_getc(void* object) {
  unsigned char b;
  return cache_read(object, &b, 1) == 1 ? b : -1;
}

int cache_tell(void* object) { return static_cast<CacheStream*>(object)->position; }

int cache_seek(void* object, int offset, int whence) {
  auto* s = static_cast<CacheStream*>(object);
  int size = s->record->size;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(s->position) + offset; break;
    case 2: target = int64_t(size) + offset; break;
    default: return -1;
  }
  if (target < 0) return -1;
  s->position = int(std::min<int64_t>(target, size));
  return 0;
}

int cache_close(void* object) {
  delete static_cast<CacheStream*>(object);  // a shared record stays in the map
  return 0;
}

}  // namespace

void CacheStream_register() {
  StreamIOClass c;
  c.getc = cache_getc;
  c.read = cache_read;
  c.tell = cache_tell;
  c.seek = cache_seek;
  c.open = cache_open;
  c.close = cache_close;
  StreamIOClass_setName(c, u"CACHE_I");
  StreamIO_RegisterClass(c);
}

void CacheStream_releaseShared() {
  SharedCaches& s = shared();
  std::lock_guard<std::mutex> guard(s.lock);
  s.records.clear();
}

std::vector<int> CacheStream_blocks(StreamIO* stream) {
  std::vector<int> out;
  if (!stream || stream->cls->open != cache_open) return out;
  CacheRecord* r = static_cast<CacheStream*>(stream->object)->record.get();
  std::lock_guard<std::mutex> guard(r->lock);
  for (auto& [index, block] : r->blocks) out.push_back(index);
  return out;
}
