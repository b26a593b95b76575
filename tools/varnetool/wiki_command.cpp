// varnetool wiki FILE [--html OUT]: a wiki page (CP932 text in the wiki notation, a host path)
// parsed as the wiki dialog parses it: its blocks, rows and cells listed, the page height laid
// out at the default page width, and with --html its HTML written to OUT (UTF-8). The page as
// the game draws it: `varnetool screen wiki --game build/game --shot OUT.png`.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "commands.h"
#include "platform/text.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"

namespace {

int WikiCommand(int argc, char** argv) {
  const char* file = nullptr;
  const char* html = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--html") && i + 1 < argc) html = argv[++i];
    else if (!file) file = argv[i];
    else file = nullptr, i = argc;
  }
  std::string bytes;
  if (!file || !Tool_ReadFile(file, &bytes)) {
    std::fprintf(stderr, "usage: varnetool wiki FILE [--html OUT]\n");
    return file ? 1 : 2;
  }
  std::u16string text;
  Text_FromCp932(bytes, &text);
  bool complete = false;
  Table::Node* root = Wiki_parseText(text, &complete);
  WikiContext context;
  Wiki_fontMetrics(&context);
  int height = Table_layoutDocument(&context, root);
  for (int i = 0; i < root->childCount(); ++i) {
    Table::Node* block = root->child(i);
    if (block->isTable()) {
      auto* table = static_cast<Table::TableElement*>(block);
      std::printf("%d: table at %d, %zu rows, %d high\n", i, Wiki_blockStarts()[size_t(i)], table->rows.size(), table->tableHeight);
    } else {
      auto* p = static_cast<Table::ElementNode*>(block);
      std::printf("%d: paragraph at %d %s, %d items, %d high\n", i, Wiki_blockStarts()[size_t(i)],
                  Text_ToUtf8(p->classText).c_str(), p->childCount(), p->height);
    }
  }
  std::printf("page height %d%s\n", height, complete ? "" : " (a syntax error ended the page)");
  int status = 0;
  if (html) {
    std::ofstream out(html, std::ios::binary);
    out << Text_ToUtf8(Wiki_html(root));
    if (!out) {
      std::fprintf(stderr, "wiki: cannot write %s\n", html);
      status = 1;
    }
  }
  root->release();
  return status;
}

}  // namespace

VARNETOOL_COMMAND(wiki, "wiki FILE [--html OUT]   a wiki page parsed and laid out; its HTML", WikiCommand);
