// Fuzz target: a chapter title's layout table (any cells, any number of rows, any names) read
// into its eight pictures and its timeline: always 36 tweens of pictures 0 to 7 with one to three
// finite keys, the sound on exactly one of them, and nothing that divides by a width of zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effects/effect_chaptertitle.h"
#include "format/csv.h"
#include "platform/debug_log.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::u16string text = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CsvTable* table = CSV_ReadText(text);
  ChapterTitleLayout layout = EffectChapterTitle_readLayout(table);
  CSV_Free(table);
  for (const ChapterTitlePicture& p : layout) {
    for (float v : EffectChapterTitle_restValues(p))
      if (!std::isfinite(v)) std::abort();
  }
  std::vector<ChapterTitleTween> timeline = EffectChapterTitle_timeline(layout);
  if (timeline.size() != 36) std::abort();
  int sounds = 0;
  for (const ChapterTitleTween& t : timeline) {
    if (t.picture < 0 || t.picture >= CHAPTER_TITLE_PICTURES || t.keyCount < 1 || t.keyCount > 3) std::abort();
    for (int k = 0; k < t.keyCount; k++)
      if (!std::isfinite(t.keys[k].value)) std::abort();
    if (!(t.delay >= 0) || !(t.time >= 0) || t.delay + t.time > CHAPTER_TITLE_LENGTH + 1e-4f) std::abort();
    sounds += t.sound;
  }
  if (sounds != 1) std::abort();
  return 0;
}
