// Quick jump. Sections: state; stepping and branch values; the jump; snapshots; compression;
// the chunk body.
#include "adv/save/quick_jump.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "platform/debug_log.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "stream/stream_io.h"
#include "adv/flow/adv_command.h"
#include "adv/message/adv_overlays.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "adv/flow/varne_system_layer.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// ---- state ----

constexpr int kPiece = 1024;  // input and output pieces of the compression

struct QuickJumpState {
  int32_t position = 0;
  int32_t replayTarget = 0;  // above 0 while a replay runs
  int32_t valueIndex = 0;    // recording: values so far; replaying: the next to hand out
  std::vector<QuickJumpSnapshot> snapshots;  // oldest first
  std::vector<int32_t> values;
};

QuickJumpState& state() {
  static QuickJumpState s;  // main thread only
  return s;
}

// The values after the index belong to a future that was left: recording goes on from there.
void dropFutureValues() {
  QuickJumpState& s = state();
  if (s.valueIndex < 0) s.valueIndex = 0;
  if (size_t(s.valueIndex) < s.values.size()) s.values.resize(size_t(s.valueIndex));
  s.valueIndex = int32_t(s.values.size());
}

}  // namespace

// ---- stepping and branch values ----

void QuickJump_step() {
  QuickJumpState& s = state();
  if (s.position < INT32_MAX) ++s.position;  // a position read from a file may stand anywhere
  QuickJump_finishReplay();
  if (s.position % kQuickJumpInterval != 1) return;
  // The script's time must not move while the state is taken; a timer held by someone else
  // stays held.
  bool held = GameTimer_isPaused();
  if (!held) GameTimer_pause();
  QuickJump_snapshot();
  if (!held) GameTimer_resume();
}

int32_t QuickJump_getPosition() { return state().position; }
bool QuickJump_isReplaying() { return state().replayTarget > 0; }

int32_t qj_flag(int32_t value) {
  QuickJumpState& s = state();
  if (s.replayTarget > 0 && s.valueIndex >= 0 && size_t(s.valueIndex) < s.values.size())
    return s.values[size_t(s.valueIndex++)];
  if (s.replayTarget > 0) DebugLog(u"! qj_flag: the replay has no value %d; %d is recorded\n", s.valueIndex, value);
  dropFutureValues();
  s.values.push_back(value);
  s.valueIndex = int32_t(s.values.size());
  return value;
}

void QuickJump_finishReplay() {
  QuickJumpState& s = state();
  if (s.replayTarget <= 0 || s.position != s.replayTarget) return;
  s.replayTarget = 0;
  dropFutureValues();
  SceneSkip_stop();
}

// ---- the jump ----

void QuickJump_jump(int32_t target) {
  QuickJumpState& s = state();
  DebugLog(u"quickJump jump %d\r\n", target);
  if (s.snapshots.empty()) {
    DebugLog(u"! quickJump: no snapshot to jump to\n");
    return;
  }
  int32_t t = std::max<int32_t>(target, 1);
  size_t chosen = s.snapshots.size() - 1;
  for (size_t i = 1; i < s.snapshots.size(); ++i)
    if (s.snapshots[i].position > t) {
      chosen = i - 1;
      break;
    }
  // Decompressed first, and the lists changed only once the state was loaded: a snapshot that
  // cannot be read, or whose record is refused, leaves everything as it was.
  const QuickJumpSnapshot& snapshot = s.snapshots[chosen];
  int32_t position = snapshot.position, valueIndex = snapshot.valueIndex;
  StreamIO* packed = SaveFile_memoryStream(snapshot.state.data(), snapshot.state.size());
  StreamIO* loaded = packed ? QuickJump_decompress(packed) : nullptr;
  StreamIO_Close(packed);
  if (!loaded) {
    DebugLog(u"! quickJump: the snapshot at %d cannot be read\n", position);
    return;
  }
  VarneSystem_beginLoad();
  NowLoading_begin();
  int result = loadStreamIO(loaded);
  StreamIO_Close(loaded);
  if (result <= 0) {  // refused, or no game-state record at all: nothing of the game was loaded
    DebugLog(u"! quickJump: the state of the snapshot at %d was refused\n", position);
    VarneSystem_endLoad();
    NowLoading_end();
    return;
  }
  if (chosen + 1 < s.snapshots.size()) s.snapshots.resize(chosen + 1);
  s.position = position;
  s.valueIndex = valueIndex;
  s.replayTarget = target;
  if (position < target) {
    VarneSystem_endLoadToNextSelect();
  } else {
    // Already there: no replay runs.
    s.replayTarget = 0;
    dropFutureValues();
    VarneSystem_endLoad();
    NowLoading_end();
  }
  App_restartLoop();
}

// ---- snapshots ----

void QuickJump_snapshot() {
  QuickJumpState& s = state();
  StreamIO* packed = QuickJump_captureCompressed();
  if (!packed) {
    DebugLog(u"! quickJump: no snapshot at %d\n", s.position);
    return;
  }
  QuickJumpSnapshot snapshot;
  snapshot.position = s.position;
  snapshot.valueIndex = s.valueIndex;
  snapshot.state.resize(MemStream_Size(packed));
  MemStream_CopyOut(packed, snapshot.state.data(), snapshot.state.size());
  StreamIO_Close(packed);
  s.snapshots.push_back(std::move(snapshot));
}

StreamIO* QuickJump_captureState() {
  StreamIO* stream = SaveFile_memoryStream(nullptr, 0);
  if (!stream) return nullptr;
  SaveData_writeState(stream);
  StreamIO_Seek(stream, 0, SEEK_SET);
  return stream;
}

StreamIO* QuickJump_captureCompressed() {
  StreamIO* plain = QuickJump_captureState();
  if (!plain) return nullptr;
  StreamIO* packed = QuickJump_compress(plain);
  StreamIO_Close(plain);
  return packed;
}

void QuickJump_clear() {
  QuickJumpState& s = state();
  s.snapshots.clear();
  s.values.clear();
  s.position = 0;
  s.valueIndex = 0;
  s.replayTarget = 0;
}

// ---- compression ----

namespace {

struct Pieces {
  std::unique_ptr<uint8_t[]> in{new (std::nothrow) uint8_t[kPiece]};
  std::unique_ptr<uint8_t[]> out{new (std::nothrow) uint8_t[kPiece]};
  bool ok() const { return in && out; }
};

void put(StreamIO* stream, const uint8_t* bytes, int count) {
  if (count > 0 && StreamIO_Write(stream, bytes, count) != count) throw vx::SHORT_WRITE;
}

int take(StreamIO* stream, uint8_t* bytes, int count) {
  int got = StreamIO_Read(stream, bytes, count);
  return got > 0 ? got : 0;
}

// Ends a zlib stream however its coder is left (an error value, no memory).
struct ZlibEnd {
  z_stream* z;
  int (*end)(z_streamp);
  bool active = true;
  int finish() {
    active = false;
    return end(z);
  }
  ~ZlibEnd() {
    if (active) end(z);
  }
};

// Deflates the rest of source into out.
void deflateInto(StreamIO* source, StreamIO* out) {
  Pieces p;
  if (!p.ok()) throw vx::NO_MEMORY;
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw vx::DEFLATE_FAILED;
  ZlibEnd guard{&z, deflateEnd};
  int flush = Z_NO_FLUSH;
  bool outputFull = false;  // deflate may hold more output for the same input
  for (;;) {
    if (z.avail_in == 0 && flush != Z_FINISH && !outputFull) {
      int got = take(source, p.in.get(), kPiece);
      if (got < kPiece) flush = Z_FINISH;
      z.next_in = p.in.get();
      z.avail_in = uInt(got);
    }
    z.next_out = p.out.get();
    z.avail_out = kPiece;
    int status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) throw vx::DEFLATE_FAILED;
    put(out, p.out.get(), kPiece - int(z.avail_out));
    if (status == Z_STREAM_END) break;
    outputFull = z.avail_out == 0;
  }
  if (guard.finish() != Z_OK) throw vx::DEFLATE_FAILED;
}

// Inflates one zlib stream from source into out, at most kQuickJumpMaxState bytes.
void inflateInto(StreamIO* source, StreamIO* out) {
  Pieces p;
  if (!p.ok()) throw vx::NO_MEMORY;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw vx::INFLATE_FAILED;
  ZlibEnd guard{&z, inflateEnd};
  size_t total = 0;
  bool outputFull = false;
  for (;;) {
    if (z.avail_in == 0 && !outputFull) {
      int got = take(source, p.in.get(), kPiece);
      DebugLog(u"read:%d\r\n", got);
      if (got == 0) throw vx::SHORT_READ;  // the source ends before the zlib stream does
      z.next_in = p.in.get();
      z.avail_in = uInt(got);
    }
    z.next_out = p.out.get();
    z.avail_out = kPiece;
    int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      DebugLog(u"inflate status:%d\r\n", status);
      throw vx::INFLATE_FAILED;
    }
    int produced = kPiece - int(z.avail_out);
    total += size_t(produced);
    if (total > kQuickJumpMaxState) throw vx::SHORT_READ;
    put(out, p.out.get(), produced);
    if (status == Z_STREAM_END) break;
    outputFull = z.avail_out == 0;
  }
  if (guard.finish() != Z_OK) throw vx::INFLATE_END_FAILED;
}

using Coder = void (*)(StreamIO* source, StreamIO* out);

StreamIO* code(StreamIO* source, Coder coder, const char16_t* failure) {
  StreamIO* out = nullptr;
  try {
    if (!source) throw vx::NO_STREAM;
    out = SaveFile_memoryStream(nullptr, 0);
    if (!out) throw vx::NO_STREAM;
    coder(source, out);
    StreamIO_Seek(out, 0, SEEK_SET);
    return out;
  } catch (vx::Error e) {
    DebugLog(failure, int(e));
    StreamIO_Close(out);
    return nullptr;
  } catch (const std::bad_alloc&) {
    DebugLog(failure, int(vx::NO_MEMORY));
    StreamIO_Close(out);
    return nullptr;
  }
}

}  // namespace

StreamIO* QuickJump_compress(StreamIO* source) { return code(source, deflateInto, u"compress error %d\r\n"); }
StreamIO* QuickJump_decompress(StreamIO* source) { return code(source, inflateInto, u"decompress error %d\r\n"); }

// ---- the chunk body ----

namespace {

void putI32(StreamIO* stream, int32_t value) {
  if (!VarneSystem_writeI32(stream, value)) throw vx::SHORT_WRITE;
}

int32_t takeI32(StreamIO* stream) {
  int32_t value = 0;
  if (!VarneSystem_readI32(stream, &value)) throw vx::SHORT_READ;
  return value;
}

// A count of items of at least `itemBytes` each that the rest of the stream can hold.
uint32_t takeCount(StreamIO* stream, uint32_t itemBytes) {
  uint32_t count = uint32_t(takeI32(stream));
  int64_t left = SaveFile_bytesLeft(stream);
  if (left < 0) left = int64_t(kQuickJumpMaxState);  // a stream that cannot tell: the state bound
  if (uint64_t(count) * itemBytes > uint64_t(left)) {
    DebugLog(u"! quickJump: %u items cannot fit in %d bytes\n", count, int(left));
    throw vx::SHORT_READ;
  }
  return count;
}

}  // namespace

void QuickJump_writeStream(StreamIO* stream, const std::vector<uint8_t>& block) {
  if (block.size() > INT32_MAX) throw vx::SHORT_WRITE;
  putI32(stream, int32_t(block.size()));
  put(stream, block.data(), int(block.size()));
}

void QuickJump_readStream(StreamIO* stream, std::vector<uint8_t>* block) {
  uint32_t length = takeCount(stream, 1);  // no more than the stream holds
  if (length > INT32_MAX) throw vx::SHORT_READ;
  block->resize(length);
  if (StreamIO_ReadFull(stream, block->data(), int(length)) != int(length)) throw vx::SHORT_READ;
  DebugLog(u"read(StreamIO) %d | %d\r\n", int(length), int(block->size()));
}

void QuickJump_save(const QuickJumpSnapshot& snapshot, StreamIO* stream) {
  putI32(stream, snapshot.position);
  putI32(stream, snapshot.valueIndex);
  QuickJump_writeStream(stream, snapshot.state);
}

void QuickJump_load(QuickJumpSnapshot* snapshot, StreamIO* stream) {
  snapshot->position = takeI32(stream);
  snapshot->valueIndex = takeI32(stream);
  QuickJump_readStream(stream, &snapshot->state);
}

void QuickJump_writeList(StreamIO* stream, const std::vector<QuickJumpSnapshot>& list) {
  putI32(stream, int32_t(list.size()));
  for (const QuickJumpSnapshot& snapshot : list) QuickJump_save(snapshot, stream);
}

void QuickJump_readList(StreamIO* stream, std::vector<QuickJumpSnapshot>* list) {
  uint32_t count = takeCount(stream, 12);  // position, value index, length
  list->clear();
  for (uint32_t i = 0; i < count; ++i) {
    QuickJumpSnapshot snapshot;
    QuickJump_load(&snapshot, stream);
    list->push_back(std::move(snapshot));
  }
}

void QuickJump_writeState(StreamIO* stream) {
  const QuickJumpState& s = state();
  putI32(stream, s.position);
  QuickJump_writeList(stream, s.snapshots);
  putI32(stream, int32_t(s.values.size()));
  for (int32_t value : s.values) putI32(stream, value);
}

void QuickJump_readState(StreamIO* stream) {
  QuickJump_clear();
  QuickJumpState& s = state();
  s.position = takeI32(stream);
  QuickJump_readList(stream, &s.snapshots);
  uint32_t count = takeCount(stream, 4);
  s.values.reserve(count);
  for (uint32_t i = 0; i < count; ++i) s.values.push_back(takeI32(stream));
  s.valueIndex = int32_t(s.values.size());
}

const std::vector<QuickJumpSnapshot>& QuickJump_snapshots() { return state().snapshots; }
const std::vector<int32_t>& QuickJump_values() { return state().values; }
int32_t QuickJump_valueIndex() { return state().valueIndex; }
int32_t QuickJump_replayTarget() { return state().replayTarget; }

void QuickJump_resetForTests() {
  QuickJump_clear();
  state().snapshots.shrink_to_fit();
  state().values.shrink_to_fit();
}
