/*
 * Turns the shared record of tag routes into text lines for one recording. Installing notes the
 * last serial; while installed, the lines are rebuilt from the record at each request, and
 * uninstalling freezes them so that later routes stay out.
 */
#include "adv/tag/adv_recorder.h"

#include "adv/tag/scenario_tag.h"
#include "platform/text.h"

namespace {

std::vector<std::string> linesAfter(uint64_t after) {
  std::vector<std::string> lines;
  uint64_t expected = after + 1;
  for (const TagRoute& route : ScenarioTag_routesAfter(after)) {
    // Serials are taken as consecutive, so a jump means lost routes: after 10, a first route of 14
    // against the expected 11 reports 3.
    if (route.serial != expected)
      lines.push_back("... " + std::to_string(route.serial - expected) + " routes no longer kept");
    expected = route.serial + 1;
    std::string handler = route.handler ? Text_ToUtf8(route.handler) : "null";
    lines.push_back((route.layerContainer ? "" : "-> ") + handler + " " + Text_ToUtf8(route.tag));
  }
  return lines;
}

}  // namespace

void AdvRecorder::install() {
  installed = true;
  after = ScenarioTag_lastRouteSerial();
  stopped.clear();
}

void AdvRecorder::uninstall() {
  // A repeated uninstall must keep the frozen lines, not read routes that came later.
  if (!installed) return;
  installed = false;
  stopped = linesAfter(after);
}

std::vector<std::string> AdvRecorder::calls() const { return installed ? linesAfter(after) : stopped; }

void AdvRecorder::clear() {
  after = ScenarioTag_lastRouteSerial();
  stopped.clear();
}

std::vector<std::string> AdvRecorder::only(std::initializer_list<std::string> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& call : calls())
    for (const std::string& prefix : prefixes)
      if (call.compare(0, prefix.size(), prefix) == 0) {
        kept.push_back(call);
        break;
      }
  return kept;
}
