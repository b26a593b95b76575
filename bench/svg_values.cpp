// Path data and keySpline timing: parsing 100,000 path strings of 20 segments each, and
// evaluating 1,000,000 keySpline points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "svg/spline.h"

namespace {

// 100,000 distinct paths: a move, then lines, cubics and quadratics in turn (20 segments).
std::vector<std::u16string> MakePaths(int count) {
  std::vector<std::u16string> paths;
  paths.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::u16string d = Fmt_String(u"M%d.5,%d", i % 640, i % 480);
    // Starting at 1 leaves 19 segments after the move: 7 cubics, 6 quadratics and 6 lines.
    for (int s = 1; s < 20; ++s) {
      // Path 0 begins "M0.5,0 C13,29 29,13 23.75,26Q58 -26.5 26 58 L39 87.25": commas and spaces,
      // fractions, a negative number and a command directly after a number all occur.
      int a = (i * 7 + s * 13) % 500, b = (i * 3 + s * 29) % 400;
      switch (s % 3) {
        case 0: d += Fmt_String(u" L%d %d.25", a, b); break;
        case 1: d += Fmt_String(u" C%d,%d %d,%d %d.75,%d", a, b, b, a, a + 10, b - 3); break;
        default: d += Fmt_String(u"Q%d -%d.5 %d %d", b, a, a, b); break;
      }
    }
    paths.push_back(d);
  }
  return paths;
}

void BM_ParsePaths(benchmark::State& state) {
  DebugLog_setEnabled(false);
  const std::vector<std::u16string> paths = MakePaths(100000);
  for (auto _ : state) {
    size_t segments = 0;
    for (const std::u16string& d : paths) {
      // A new list for each path puts its creation and release into the measured time.
      Array* list = PathSegmentList_new();
      if (!Spline_parsePath(list, d.c_str())) state.SkipWithError("parse failed");
      segments += Array_Count(list);
      PathSegmentList_free(list);
    }
    benchmark::DoNotOptimize(segments);
  }
  // Items are paths, not segments, so the reported rate is paths per second.
  state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_ParsePaths)->Unit(benchmark::kMillisecond);

void BM_PathLength(benchmark::State& state) {
  DebugLog_setEnabled(false);
  // Parsing is done before the loop, so only the length calculation is timed; the lists stay
  // allocated until the loop ends.
  const std::vector<std::u16string> paths = MakePaths(10000);
  std::vector<Array*> lists;
  for (const std::u16string& d : paths) {
    lists.push_back(PathSegmentList_new());
    Spline_parsePath(lists.back(), d.c_str());
  }
  for (auto _ : state) {
    float total = 0;
    for (Array* list : lists) total += Spline_pathLength(list);
    benchmark::DoNotOptimize(total);
  }
  for (Array* list : lists) PathSegmentList_free(list);
  state.SetItemsProcessed(state.iterations() * int64_t(lists.size()));
}
BENCHMARK(BM_PathLength)->Unit(benchmark::kMillisecond);

void BM_KeySpline(benchmark::State& state) {
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < 1000000; ++i) {
      // x runs from 0 to 0.999 in steps of 0.001, while c changes every 1000 points and takes ten
      // values. Point 123456 has x = 0.456 and c = 0.3, so the call gets 0.3, 0.1, 0.7, 0.9 and
      // 0.456.
      float x = (i % 1000) / 1000.0f;
      float c = (i / 1000 % 10) / 10.0f;
      sum += KeySpline_eval(c, 0.1f, 1 - c, 0.9f, x);
    }
    // Using the sum keeps the compiler from removing the evaluations.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_KeySpline)->Unit(benchmark::kMillisecond);

}  // namespace
