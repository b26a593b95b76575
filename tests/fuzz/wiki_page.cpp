// Fuzz target: the wiki page as a scenario writer writes it (CP932 bytes in "wiki.txt"), read
// by Wiki_parseFile, then laid out (tables, with their column and row spans) and written as
// HTML. Pictures the page names are opened by name and never exist, so they measure nothing.
// The seeds include rows of cells spanning a million columns or rows, which the layout must
// take in time and memory in proportion to the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_wiki_page");
  ResourceTypes_setup();
  ResourceCache_shutdown();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder_put("data/screen/wiki/wiki.txt", std::string(reinterpret_cast<const char*>(data), size));
  if (!Wiki_parseFile(kWikiTextPath)) __builtin_trap();
  Table::Node* root = Wiki_root();
  WikiContext context;
  int height = Table_layoutDocument(&context, root);
  if (height < 0 || Wiki_blockStarts().size() != size_t(root->childCount())) __builtin_trap();
  // Tables: a cell is laid out from the left edge on, or left out whole (past the last column).
  for (int i = 0; i < root->childCount(); ++i) {
    if (!root->child(i)->isTable()) continue;
    for (const auto& row : static_cast<Table::TableElement*>(root->child(i))->rows)
      for (const Table::Cell& cell : row)
        if (cell.w < 0 || (cell.w > 0 && cell.x < 0) || (cell.w == 0 && cell.h != 0)) __builtin_trap();
  }
  Wiki_html(root);
  Wiki_setRoot(nullptr);
  return 0;
}
