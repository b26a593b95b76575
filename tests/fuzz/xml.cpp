// Fuzz target: the XML parser over UTF-8 text, then the binary form of what it built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/xml.h"
#include "format/bin_io.h"
#include "platform/debug_log.h"

// Runs the lookups on the parsed tree only to see that they return, then checks the binary form by
// a round trip: write, read back, write again, compare.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Malformed or empty text must still give a document, as doc->root is read below without a null
  // check.
  XmlDocument* doc =
      XmlDocument_parseUtf8(std::string_view(reinterpret_cast<const char*>(data), size), u"f.svg");
  XmlDocument_rebuildIds(doc);
  XmlDocument_findByUrl(doc, u"url(#a)");
  XmlDocument_findPath(doc, u"svg/g:1/rect");
  MemBinSink sink;
  if (!XmlNode_writeBinary(doc->root, &sink)) __builtin_trap();
  MemBinSource src(sink.bytes);
  // The null parent leaves this tree outside doc, so it needs its own delete.
  XmlNode* back = XmlNode_readBinary(nullptr, &src);
  if (!back) __builtin_trap();
  MemBinSink again;
  XmlNode_writeBinary(back, &again);
  // Comparing bytes instead of trees catches whatever the reader drops or alters, provided the
  // writer stores it.
  if (again.bytes != sink.bytes) __builtin_trap();
  XmlNode_delete(back);
  // Deleted before the document is freed, so a node shared by both would be freed twice.
  XmlNode* copy = XmlNode_clone(doc->root);
  XmlNode_delete(copy);
  XmlDocument_free(doc);
  return 0;
}
