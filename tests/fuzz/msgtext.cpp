// Fuzz target: message-text blobs from saved data, then every query over what was accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "format/bin_io.h"
#include "format/msg_text.h"
#include "platform/debug_log.h"

// Reads one blob, queries it, walks its stops, then normalizes, expands and writes it; a refused
// blob ends the run early.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemBinSource src(data, size);
  char16_t* t = Stream_ReadBlob(&src);
  if (!t) return 0;
  int f, l, count;
  MsgText_VisibleLength(t);
  int bytes = MsgText_ByteLength(t);
  MsgText_SegmentCount(t);
  MsgText_SegmentRange(t, 1, &f, &l);
  MsgText_MarkPosition(t, 1);
  MsgText_VoiceCount(t);
  MsgText_VoiceSpan(t, 0, &f, &l);
  MsgText_VoiceOfSegment(t, 0);
  for (int pos = 0, guard = 0; guard < 100000; guard++) {
    int next = MsgText_NextStop(t, pos, &count);
    // With bytes = 10 the walk ends once next reaches 6.
    if (next == pos || next >= bytes / 2 + 1) break;  // no progress, or past the terminator
    pos = next;
  }
  // The call with a null output only measures, in char16_t units; the second fills the buffer.
  // Expand works likewise, so both its callbacks must return the same text.
  std::vector<char16_t> out(size_t(MsgText_Normalize(nullptr, t)));
  MsgText_Normalize(out.data(), t);
  out.resize(size_t(MsgText_Expand(nullptr, t, [](const char16_t*) -> const char16_t* { return u"xyz"; })));
  MsgText_Expand(out.data(), t, [](const char16_t*) -> const char16_t* { return u"xyz"; });
  MemBinSink sink;
  MsgText_Write(t, &sink);
  free(t);
  return 0;
}
