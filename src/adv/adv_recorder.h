// A recorder of where tags go, for tests and tools: it notes every tag as one UTF-8 line. It
// also installs the presentation's trace, which no function reports to any longer, so nothing
// is noted from there. Every tag issued through the tag entry (`tag`, ScenarioTag_issue, which
// log the tag text) becomes a line "-> handler <tag>", the handler being the one its name
// reaches (ScenarioTag_handlerName; "null" for none), in the order issued: a tag with a positive
// delay is noted when it is issued, not when it runs. A tag a layer container is handed is
// noted as "Layer_dispatchTag <tag>" from the container's log line. Its fields of answers are
// what the trace would answer with. Lines are noted on the thread that installed it only. Main
// thread.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"

struct AdvRecorder {
  std::vector<std::string> calls;
  std::map<std::string, int> numbers;  // answers by function name (Chara_find, ...)

  // As the trace and the debug log's capture (the capture installed before goes on receiving
  // every line).
  void install();
  // The trace emptied, the earlier capture back (unless another took the log since).
  void uninstall();
  AdvRecorder() = default;
  AdvRecorder(const AdvRecorder&) = delete;
  AdvRecorder& operator=(const AdvRecorder&) = delete;
  ~AdvRecorder();  // uninstalls a recorder still installed
  // The calls whose line starts with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<std::string> prefixes) const;
  void clear() { calls.clear(); }

  bool installed = false;
  DebugLogHooks previousLog{};
  std::thread::id thread;
};
