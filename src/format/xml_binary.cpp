// Binary form of XML subtrees (delayed tags in saved games).
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/str_pool_io.h"
#include "format/xml.h"
#include "platform/debug_log.h"

namespace {

constexpr int kMaxDepth = 256;

// Parent before children, in the order Read expects. The first failed write ends it, leaving a
// partial node in the sink.
bool Write(const XmlNode* node, BinSink* sink) {
  if (!StrPool_write(node->name, sink) || !Bin_WriteU32(sink, uint32_t(node->attrs.size())))
    return false;
  // A text attribute is written like the others; its empty name tells Read to store the value as
  // plain text again.
  for (const XmlAttr& a : node->attrs)
    if (!StrPool_write(a.name, sink) || !LpStr_Write(sink, XmlAttr_value(a))) return false;
  if (!Bin_WriteU32(sink, uint32_t(node->children.size()))) return false;
  for (const XmlNode* c : node->children)
    if (!Write(c, sink)) return false;
  return true;
}

struct NodeDeleter {
  void operator()(XmlNode* n) const { XmlNode_delete(n); }
};
using NodePtr = std::unique_ptr<XmlNode, NodeDeleter>;

// Reads one detached node (its document set to doc) with its subtree; null on damaged data.
XmlNode* Read(BinSource* src, XmlDocument* doc, int depth) {
  // The top node is read at depth 0. The limit bounds the recursion on damaged data.
  if (depth > kMaxDepth) {
    DebugLog(u"! xml : binary tree nested deeper than %d\n", kMaxDepth);
    return nullptr;
  }
  PooledString* name = StrPool_read(src);
  if (!name) return nullptr;
  NodePtr node(new XmlNode);
  // The node owns the name reference from here on, so the early returns below release it through
  // XmlNode_delete.
  node->name = name;
  uint32_t n;
  if (!Bin_ReadU32(src, &n)) return nullptr;
  int64_t left = src->Remaining();
  // Refuses a damaged count before the loop starts: 80 bytes left allow at most 10 attributes. A
  // negative Remaining skips the check.
  if (left >= 0 && uint64_t(n) > uint64_t(left) / 8) {  // two string counts at least
    DebugLog(u"! xml : %u attributes cannot fit in the data\n", n);
    return nullptr;
  }
  for (uint32_t i = 0; i < n; i++) {
    PooledString* an = StrPool_read(src);
    if (!an) return nullptr;
    std::u16string value;
    if (!LpStr_Read(src, &value)) {
      // The name is not in the node yet, so the node's deleter would miss this reference.
      StrPool_release(an);
      return nullptr;
    }
    XmlAttr a{an, nullptr, nullptr};
    if (StrPool_isEmpty(an)) {
      // Allocated with malloc because XmlNode_delete releases text with free; the extra unit is
      // the terminator.
      a.text = static_cast<char16_t*>(malloc((value.size() + 1) * sizeof(char16_t)));
      std::copy(value.c_str(), value.c_str() + value.size() + 1, a.text);
    } else {
      a.value = StrPool_internView(value);
    }
    node->attrs.push_back(a);
  }
  if (!Bin_ReadU32(src, &n)) return nullptr;
  left = src->Remaining();
  // For example, 60 bytes left allow at most 5 children.
  if (left >= 0 && uint64_t(n) > uint64_t(left) / 12) {  // name and two counts at least
    DebugLog(u"! xml : %u children cannot fit in the data\n", n);
    return nullptr;
  }
  for (uint32_t i = 0; i < n; i++) {
    XmlNode* c = Read(src, doc, depth + 1);
    if (!c) return nullptr;
    // The child now belongs to node, so a later failure frees it together with the siblings read
    // before it.
    c->parent = node.get();
    node->children.push_back(c);
  }
  node->document = doc;
  return node.release();
}

}  // namespace

bool XmlNode_writeBinary(const XmlNode* node, BinSink* sink) {
  return node && sink && Write(node, sink);
}

XmlNode* XmlNode_readBinary(XmlNode* parent, BinSource* src) {
  if (!src) return nullptr;
  // Read without a document, so dropping a half-read subtree calls no hook and touches no id map.
  XmlNode* node = Read(src, nullptr, 0);
  if (!node) return nullptr;
  if (parent) XmlNode_appendChild(parent, node);  // also sets the subtree's document
  return node;
}

bool XmlNode_writeBinary(const XmlNode* node, StreamIO* stream) {
  if (!stream) return false;
  StreamBinSink sink(stream);
  return XmlNode_writeBinary(node, &sink);
}

XmlNode* XmlNode_readBinary(XmlNode* parent, StreamIO* stream) {
  if (!stream) return nullptr;
  StreamBinSource src(stream);
  return XmlNode_readBinary(parent, &src);
}
