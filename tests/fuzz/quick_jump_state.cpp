// The body of the chunk "QJI1" over any bytes: it is read or refused (vx::Error) within its
// bytes, every snapshot's state inflates or fails within the size bound, a state that inflates
// compresses and inflates back to itself, and the lists read are written back unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/debug_log.h"
#include "stream/stream_io.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_file.h"

namespace {

std::vector<uint8_t> Bytes(StreamIO* stream) {
  std::vector<uint8_t> out(MemStream_Size(stream));
  MemStream_CopyOut(stream, out.data(), out.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (DebugLog_setEnabled(false), StreamIOMan_Setup(), true);
  (void)ready;
  if (size > (1u << 20)) return 0;
  StreamIO* stream = SaveFile_memoryStream(data, size);
  if (!stream) return 0;
  bool read = true;
  try {
    QuickJump_readState(stream);
  } catch (vx::Error) {
    read = false;
  }
  StreamIO_Close(stream);
  if (!read) {
    QuickJump_clear();
    return 0;
  }
  for (const QuickJumpSnapshot& s : QuickJump_snapshots()) {
    StreamIO* packed = SaveFile_memoryStream(s.state.data(), s.state.size());
    StreamIO* state = QuickJump_decompress(packed);
    StreamIO_Close(packed);
    if (!state) continue;
    if (MemStream_Size(state) > kQuickJumpMaxState) __builtin_trap();
    StreamIO* again = QuickJump_compress(state);
    StreamIO* back = again ? QuickJump_decompress(again) : nullptr;
    if (!back || Bytes(back) != Bytes(state)) __builtin_trap();
    for (StreamIO* x : {state, again, back}) StreamIO_Close(x);
  }
  // What was read is written back the same.
  std::vector<QuickJumpSnapshot> snapshots = QuickJump_snapshots();
  std::vector<int32_t> values = QuickJump_values();
  StreamIO* out = SaveFile_memoryStream(nullptr, 0);
  QuickJump_writeState(out);
  StreamIO_Seek(out, 0, SEEK_SET);
  QuickJump_readState(out);
  StreamIO_Close(out);
  if (QuickJump_values() != values || QuickJump_snapshots().size() != snapshots.size()) __builtin_trap();
  for (size_t i = 0; i < snapshots.size(); ++i)
    if (QuickJump_snapshots()[i].state != snapshots[i].state) __builtin_trap();
  QuickJump_clear();
  return 0;
}
