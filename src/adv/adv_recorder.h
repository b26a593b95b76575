// A recorder of where tags go, for tests and tools: it stands in for everything the tags reach
// that is not built yet (the presentation's later parts through the trace, the effects through
// their stand-in) and notes every call as one UTF-8 line, "function
// arguments"; the dispatcher's routes are lines "-> handler <tag>". The placeholders that answer
// take their answers from its fields. Main thread.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct FrameLayer;

struct AdvRecorder {
  std::vector<std::string> calls;
  std::map<std::string, int> numbers;  // answers by function name (Chara_find, ...)
  FrameLayer* charaLayer = nullptr;    // Cutin2_getChara's answer
  int effectStarted = 1;               // Effect_start's answer

  void install();    // as the trace and the effects' stand-in
  void uninstall();  // both emptied
  // The calls whose line starts with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<std::string> prefixes) const;
  void clear() { calls.clear(); }
};
