// varnetool tag TEXT...: each text parsed as a scenario tag and printed as its node (the name,
// then the attributes in the order written), then dispatched against recording stand-ins for
// what the tags reach: the route is printed in the order it ran, each tag that reached a handler
// as "-> handler <tag>" (the tag itself first, then the tags its handlers issued) and, indented,
// every call made on the way. Nothing is shown or played; a tag that
// waits does not wait.
#include <cstdio>
#include <string>

#include "adv/adv_hooks.h"
#include "adv/adv_recorder.h"
#include "adv/scenario_tag.h"
#include "adv/tag_parser.h"
#include "adv/tag_queue.h"
#include "base/debug_opt.h"
#include "commands.h"
#include "format/xml.h"
#include "platform/text.h"
#include "system/varne_system.h"

namespace {

int TagCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: varnetool tag TEXT...\n");
    return 2;
  }
  SystemHooks hooks{};
  Adv_fillSystemHooks(&hooks);
  System_setHooks(&hooks);
  DebugOpt_setAutoClick(1);  // waits are set up, not waited for
  AdvRecorder recorder;
  recorder.install();
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::u16string text = Text_FromUtf8(argv[i]);
    Tool_Print(text + u"\n");
    XmlNode* node = TagParser_parse(text.c_str());
    if (!node) {
      Tool_Print(u"  not a tag\n");
      ++failed;
      continue;
    }
    Tool_Print(u"  name: " + std::u16string(XmlNode_name(node)) + u"\n");
    for (int a = 0; a < XmlNode_attrCount(node); ++a)
      Tool_Print(u"  attribute " + std::u16string(XmlNode_attrName(node, a)) + u" = '" +
                 XmlNode_attrValue(node, a) + u"'\n");
    recorder.clear();
    ScenarioTag_submit(node);
    XmlNode_delete(node);
    Tool_Print(u"  route:\n");
    if (recorder.calls.empty()) Tool_Print(u"    queued (a positive delay)\n");
    for (const std::string& call : recorder.calls) {
      bool route = call.compare(0, 3, "-> ") == 0;
      Tool_Print(u"    " + std::u16string(route ? u"" : u"  ") + Text_FromUtf8(call) + u"\n");
    }
  }
  TagQueue_clear();
  recorder.uninstall();
  System_setHooks(nullptr);
  return failed ? 1 : 0;
}

}  // namespace

VARNETOOL_COMMAND(tag, "tag TEXT...     parse scenario tags and print each node and its dispatch route", TagCommand);
