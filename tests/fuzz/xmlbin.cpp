// Fuzz target: reading the binary form of an XML subtree from damaged data.
#include <cstddef>
#include <cstdint>

#include "format/bin_io.h"
#include "format/xml.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDocument* doc = XmlDocument_new(u"t");
  MemBinSource src(data, size);
  XmlNode* node = XmlNode_readBinary(doc->root, &src);
  if (!node && XmlNode_childCount(doc->root) != 0) __builtin_trap();
  if (node) {
    XmlDocument_rebuildIds(doc);
    MemBinSink sink;
    XmlNode_writeBinary(node, &sink);
  }
  XmlDocument_free(doc);
  return 0;
}
