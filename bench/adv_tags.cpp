// Scenario tags: parsing and dispatching a layer tag of 200 units (no layer tree to reach),
// against expat parsing the same text as an XML element; a poll of the delayed-tag queue holding
// 1,000 tags of which 10 fall due.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "adv/tag/scenario_tag.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "shell/clock.h"

namespace {

// 200 units: a layer tag as the scenario converter writes them.
const std::u16string& layerTag() {
  static const std::u16string text = [] {
    std::u16string t = u"<layer parent='back' id='bg' src='bg_room_evening' position='512 300 0' "
                       u"center='512 300' scale='1 1 1' opacity='1' time='0.5' ease='out' wait='false' ";
    t += u"note='" + std::u16string(200 - t.size() - 3, u'x') + u"'>";
    return t;
  }();
  return text;
}

void BM_TagParseAndDispatch(benchmark::State& state) {
  DebugLog_setEnabled(false);
  const std::u16string& text = layerTag();
  for (auto _ : state) {
    XmlNode* node = TagParser_parse(text.c_str());
    ScenarioTag_dispatch(node);
    XmlNode_delete(node);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_TagParseAndDispatch);

// The same text as an element: the closing '/' makes it well-formed XML.
std::string layerElement() {
  std::string text = Text_ToUtf8(layerTag());
  text.insert(text.size() - 1, "/");
  return text;
}

// Parses the element with the parser, counting the attributes its start handler sees.
void expatParse(XML_Parser parser, const std::string& text, int* attributes) {
  XML_SetUserData(parser, attributes);
  XML_SetStartElementHandler(parser, [](void* user, const XML_Char*, const XML_Char** attrs) {
    int* count = static_cast<int*>(user);
    for (const XML_Char** a = attrs; *a; a += 2) ++*count;
  });
  XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
}

void BM_ExpatSameElement(benchmark::State& state) {
  std::string text = layerElement();
  int attributes = 0;
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    expatParse(parser, text, &attributes);
    XML_ParserFree(parser);
  }
  benchmark::DoNotOptimize(attributes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(layerTag().size() * 2));
}
BENCHMARK(BM_ExpatSameElement);

// expat with one parser reset between documents, as a caller parsing many tags would keep it.
void BM_ExpatSameElementReused(benchmark::State& state) {
  std::string text = layerElement();
  int attributes = 0;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  for (auto _ : state) {
    XML_ParserReset(parser, "UTF-8");
    expatParse(parser, text, &attributes);
  }
  XML_ParserFree(parser);
  benchmark::DoNotOptimize(attributes);
}
BENCHMARK(BM_ExpatSameElementReused);

// 990 tags wait for days; each pass adds 10 that are due at once and polls.
void BM_QueuePoll1000Of10Due(benchmark::State& state) {
  DebugLog_setEnabled(false);
  Clock_reset();
  TagQueue_create();
  XmlNode* waiting = TagParser_parse(u"<wait time='0' delay='1000000'>");
  XmlNode* due = TagParser_parse(u"<wait time='0' delay='0.001'>");
  for (int i = 0; i < 990; ++i) TagQueue_add(waiting);
  uint32_t now = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) TagQueue_add(due);
    now += 2;
    Clock_setTick(now);
    Clock_advance();
    state.ResumeTiming();
    TagQueue_poll();
  }
  if (TagQueue_count() != 990) state.SkipWithError("the due tags did not all run");
  TagQueue_clear();
  XmlNode_delete(waiting);
  XmlNode_delete(due);
}
BENCHMARK(BM_QueuePoll1000Of10Due)->Unit(benchmark::kMicrosecond);

}  // namespace
