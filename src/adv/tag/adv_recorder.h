// A recorder of where tags go, for tests: it reads the record of tag routes (adv/tag/scenario_tag.h)
// between its install and its uninstall as UTF-8 lines, in order. A tag issued through the tag
// entry (`tag`, ScenarioTag_issue) is a line "-> handler <tag>", the handler being the one its
// name reaches ("null" for none): a tag with a positive delay is noted when it is issued, not
// when it runs. A tag a layer container is handed is a line "Layer_dispatchTag <tag>". Routes
// the record no longer keeps show as one line "... N routes no longer kept".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct AdvRecorder {
  void install();    // notes the routes from now on
  void uninstall();  // keeps what was noted until then
  AdvRecorder() = default;
  AdvRecorder(const AdvRecorder&) = delete;
  AdvRecorder& operator=(const AdvRecorder&) = delete;

  std::vector<std::string> calls() const;  // every line noted, in order
  // The lines that start with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<std::string> prefixes) const;
  void clear();  // forgets what was noted so far

private:
  bool installed = false;
  uint64_t after = 0;                // the last route before the recording began
  std::vector<std::string> stopped;  // the lines noted, once uninstalled
};
