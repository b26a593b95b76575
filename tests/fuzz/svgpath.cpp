// Fuzzes the path-data and points-list parsers and the walks along the parsed path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "svg/spline.h"

// Reads one text twice, first as path data and then as a points list. Each list is then measured
// with Spline_pathLength and walked by distance, whether or not its parser accepted the whole
// text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (DebugLog_setEnabled(false), true);
  (void)quiet;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Array* list = PathSegmentList_new();
  Spline_parsePath(list, text.c_str());
  for (int i = 0; i < Array_Count(list); ++i) {
    const PathSegment* s = PathSegmentList_get(list, i);
    // Kinds 10 and 11 lie inside the range from PATHSEG_CLOSE to PATHSEG_t, so the range test
    // alone would let them pass.
    if (s->kind < PATHSEG_CLOSE || s->kind > PATHSEG_t || s->kind == 10 || s->kind == 11) abort();
  }
  float length = Spline_pathLength(list);
  PathPoint point, direction;
  for (float d : {0.0f, length / 3, length, length + 1, -1.0f})
    Spline_pointOnPath(list, d, &point, &direction);
  PathSegmentList_free(list);

  list = PathSegmentList_new();
  // The last segment is read only after success.
  if (Spline_parsePoints(list, text.c_str()) &&
      PathSegmentList_get(list, Array_Count(list) - 1)->kind != PATHSEG_CLOSE)
    abort();
  Spline_pointAt(list, Spline_pathLength(list) / 2, &point);
  PathSegmentList_free(list);
  return 0;
}
