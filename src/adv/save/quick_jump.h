// Quick jump: the positions of a play-through, a compressed snapshot of the game state every
// 100 positions, and the branch values the script passes through the native "qj_flag", so that
// a jump restores the nearest snapshot at or before a position and fast-forwards the script
// from there with the same branches until the position is reached.
//
// Positions grow by one at every page end and every choice (QuickJump_step); the snapshots are
// taken at positions 1, 101, 201 ... The state of a snapshot is the state stream of the save
// files (adv/save/save_file.h: the chapter, then the game-state record) compressed as one zlib
// stream at the default level. It is kept as bytes the module owns, not as an open stream, so
// that no stream outlives the stream manager.
//
// Body of the save files' chunk "QJI1" (little-endian): i32 position; u32 snapshot count, then
// per snapshot i32 position, i32 value index, u32 length of the compressed state and its bytes;
// u32 recorded-value count, then the i32 values.
//
// Decided here where the behaviour was open:
// - a jump without snapshots does nothing (a debug line);
// - "qj_flag" asked for more values than were recorded returns its argument and records it;
// - a jump changes the lists, the position and the replay only once the chosen snapshot's
//   state was decompressed and loaded: a snapshot that cannot be decompressed loads nothing, and
//   one whose record is refused or missing ends the load it began, both leaving the lists as
//   they were;
// - a jump that lands on its target (or on the first snapshot for a target of 1 or less) runs
//   no replay, and the values recorded after the snapshot are dropped as they are when a
//   replay ends: recording always continues at the end of the kept values;
// - after reading a "QJI1" body the value index is the number of values read (recording goes
//   on after them);
// - every count and length of a "QJI1" body is bounded by the bytes the stream still holds,
//   and an inflated state by 64 MiB; a body that breaks a bound fails as a short read (4).
//
// Errors of the compression wrappers, the block reader and writer and the chunk body are the
// values of vx::Error, thrown as exceptions. QuickJump_compress and QuickJump_decompress catch
// their own and give null; QuickJump_writeState and QuickJump_readState pass them to the caller
// (the save-file writer and reader catch them). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct StreamIO;

namespace vx {
enum Error : int {
  INFLATE_FAILED = 0,      // inflate reported an error
  INFLATE_END_FAILED = 1,  // ending the inflate failed
  DEFLATE_FAILED = 2,      // deflate reported an error or ending it failed
  SHORT_WRITE = 3,
  SHORT_READ = 4,          // also a count, length or inflated size past its bound
  NO_STREAM = 5,           // no memory stream could be made
  NO_MEMORY = 6,           // no buffer memory
};
}  // namespace vx

// One snapshot: where it was taken and its compressed state stream.
struct QuickJumpSnapshot {
  int32_t position = 0;
  int32_t valueIndex = 0;
  std::vector<uint8_t> state;  // one zlib stream
};

// The largest state an inflate may produce.
inline constexpr size_t kQuickJumpMaxState = size_t(64) << 20;
// The positions between two snapshots.
inline constexpr int32_t kQuickJumpInterval = 100;

// Stepping and the branch values.
// Position + 1, the end of a replay that reached its target, and a snapshot at 1, 101, 201 ...
// (the game timer is held while it is taken; a snapshot that cannot be compressed is skipped).
void QuickJump_step();
int32_t QuickJump_getPosition();
bool QuickJump_isReplaying();  // the replay target is above 0
// The script native: while replaying, the recorded value at the value index (the argument is
// ignored); otherwise, or past the recorded values, the argument is recorded and returned.
int32_t qj_flag(int32_t value);
// Restores the nearest snapshot at or before the target (the first one for a target below 1),
// loads its state (now-loading overlay, load preparation) and, when the snapshot lies before the
// target, fast-forwards to it with the recorded values; then restarts the main loop (does not
// return). Returns only when there is no snapshot or its state cannot be read, is refused or
// holds no game-state record.
void QuickJump_jump(int32_t target);
// At a step: a replay that reached its target ends (values from the index on dropped, the
// fast-forward stopped).
void QuickJump_finishReplay();

// Snapshots.
void QuickJump_snapshot();  // one at the current position, appended
StreamIO* QuickJump_captureState();       // a new MEM_IO with the state stream, at 0; or null
StreamIO* QuickJump_captureCompressed();  // the same compressed, at 0; or null
// A new MEM_IO holding the rest of the source deflated (default level) or inflated, positioned
// at 0; null with "compress error %d\r\n" / "decompress error %d\r\n" in the debug log. The
// source is read in pieces of 1024 bytes; an inflated stream may not pass kQuickJumpMaxState.
StreamIO* QuickJump_compress(StreamIO* source);
StreamIO* QuickJump_decompress(StreamIO* source);
// Empties both lists (the snapshots' states go with them); position and value index 0, no
// replay. The title screen calls it; reading a "QJI1" body starts with it.
void QuickJump_clear();

// The chunk body (may throw vx::Error: 3 on a short write, 4 on a short or out-of-bound read).
void QuickJump_writeState(StreamIO* stream);
void QuickJump_readState(StreamIO* stream);
void QuickJump_writeList(StreamIO* stream, const std::vector<QuickJumpSnapshot>& list);
void QuickJump_readList(StreamIO* stream, std::vector<QuickJumpSnapshot>* list);
void QuickJump_save(const QuickJumpSnapshot& snapshot, StreamIO* stream);
void QuickJump_load(QuickJumpSnapshot* snapshot, StreamIO* stream);
// A length-prefixed block: u32 length, then the bytes.
void QuickJump_writeStream(StreamIO* stream, const std::vector<uint8_t>& block);
void QuickJump_readStream(StreamIO* stream, std::vector<uint8_t>* block);

// What the module holds (tests, savedump).
const std::vector<QuickJumpSnapshot>& QuickJump_snapshots();
const std::vector<int32_t>& QuickJump_values();
int32_t QuickJump_valueIndex();
int32_t QuickJump_replayTarget();
void QuickJump_resetForTests();
