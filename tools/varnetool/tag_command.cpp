// varnetool tag TEXT...: each text parsed as a scenario tag and printed as its node (the name,
// then the attributes in the order written), then submitted on its own (an empty delayed-tag
// queue): the route is printed in the order it ran, read from the presentation's record of tag
// routes, each tag as "-> handler <tag>" with the handler its name reaches (the tag itself
// first, then the tags its handlers issued) and, indented, every layer tag a layer container was
// handed on the way. Nothing is shown or played; a tag that waits does not wait.
#include <cstdio>
#include <string>

#include "adv/flow/adv_fill.h"
#include "adv/tag/scenario_tag.h"
#include "adv/tag/tag_parser.h"
#include "adv/tag/tag_queue.h"
#include "base/debug_opt.h"
#include "commands.h"
#include "format/xml.h"
#include "platform/text.h"
#include "shell/adv_services.h"

namespace {

int TagCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: varnetool tag TEXT...\n");
    return 2;
  }
  AdvServices adv;
  Adv_fillServices(&adv);
  AdvServices_set(&adv);
  DebugOpt_setAutoClick(1);  // waits are set up, not waited for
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
    TagQueue_clear();
    uint64_t before = ScenarioTag_lastRouteSerial();
    const char16_t* handler = ScenarioTag_handlerName(XmlNode_name(node));
    std::u16string route = u"-> " + std::u16string(handler ? handler : u"null") + u" " + TagParser_write(node);
    ScenarioTag_submit(node);
    XmlNode_delete(node);
    Tool_Print(u"  route:\n");
    if (TagQueue_count() > 0) {
      Tool_Print(u"    queued (a positive delay)\n");
      continue;
    }
    Tool_Print(u"    " + route + u"\n");
    for (const TagRoute& step : ScenarioTag_routesAfter(before))
      Tool_Print(std::u16string(step.layerContainer ? u"      " : u"    -> ") +
                 (step.handler ? step.handler : u"null") + u" " + step.tag + u"\n");
  }
  TagQueue_clear();
  AdvServices_set(nullptr);
  return failed ? 1 : 0;
}

}  // namespace

VARNETOOL_COMMAND(tag, "tag TEXT...     parse scenario tags and print each node and its dispatch route", TagCommand);
