// XML tree: nodes, attributes, lookups, ids and the notify walks.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/path.h"
#include "base/str_pool.h"
#include "base/wstr.h"
#include "format/decimal.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr size_t kMaxReference = 259;
constexpr size_t kMaxPathComponent = 255;

// A null b counts as the empty name, and so matches character data.
bool NameIs(const PooledString* a, const char16_t* b) {
  return U16_ICmp(StrPool_text(a), b ? b : u"") == 0;
}

// Gives a string of its own even for empty text, so a text attribute made from it has a non-null
// text. The memory comes from malloc to suit the free in FreeAttr.
char16_t* DupText(const char16_t* s) {
  size_t n = U16_Len(s);
  auto* out = static_cast<char16_t*>(malloc((n + 1) * sizeof(char16_t)));
  if (n) memcpy(out, s, n * sizeof(char16_t));
  out[n] = 0;
  return out;
}

// One of value and text is normally null, depending on the kind of attribute, so StrPool_release
// has to accept null here.
void FreeAttr(XmlAttr& a) {
  StrPool_release(a.name);
  StrPool_release(a.value);
  free(a.text);
}

// The name decides the form: an empty one gets a heap copy in text, any other a pooled value. A
// null value is stored as "".
XmlAttr MakeAttr(const char16_t* name, const char16_t* value) {
  XmlAttr a{StrPool_intern(name), nullptr, nullptr};
  if (StrPool_isEmpty(a.name)) a.text = DupText(value ? value : u"");
  else a.value = StrPool_intern(value ? value : u"");
  return a;
}

// Makes the keys of the id map. Storing and looking up both fold, so ids are found in any letter
// case.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = U16_Fold(c);
  return out;
}

// With duplicate names the first attribute wins. The result points into the node's attribute
// vector and is invalid once that vector grows.
const XmlAttr* FindAttr(const XmlNode* node, const char16_t* name) {
  if (!node) return nullptr;
  for (const XmlAttr& a : node->attrs)
    if (NameIs(a.name, name)) return &a;
  return nullptr;
}

// Takes the node's id out of its document's map. It reads the node's document, attributes and id,
// so it must run before these are changed or freed.
void IdRemove(XmlNode* node) {
  XmlDocument* doc = node->document;
  if (!doc || !doc->ids) return;
  const XmlAttr* id = FindAttr(node, u"id");
  if (!id) return;
  auto it = doc->ids->find(Fold(XmlAttr_value(*id)));
  // Two nodes may carry the same id while the map holds one of them; an entry that names the other
  // node has to stay.
  if (it != doc->ids->end() && it->second == node) doc->ids->erase(it);
}

// Moves a subtree's ids from its old document to the new one (the newcomer replaces an entry).
void MoveIds(XmlNode* node, XmlDocument* doc) {
  // Must come before the assignment below, which overwrites the old document whose map holds the
  // entry.
  IdRemove(node);
  node->document = doc;
  if (doc && doc->ids) {
    // Plain assignment, so the moved node takes over an id already present, whereas
    // XmlDocument_rebuildIds keeps the first node.
    if (const XmlAttr* id = FindAttr(node, u"id")) (*doc->ids)[Fold(XmlAttr_value(*id))] = node;
  }
  for (XmlNode* c : node->children) MoveIds(c, doc);
}

// Takes the node out of its parent's list by a linear search and clears its parent link. Its
// document and its ids are left as they were.
void Unlink(XmlNode* node) {
  XmlNode* p = node->parent;
  if (!p) return;
  for (size_t i = 0; i < p->children.size(); i++)
    if (p->children[i] == node) {
      p->children.erase(p->children.begin() + i);
      break;
    }
  node->parent = nullptr;
}

// Depth first, a node before its children, so the first node in document order wins, as it does in
// a freshly rebuilt id map.
XmlNode* FindIdWalk(XmlNode* node, const char16_t* id) {
  if (const XmlAttr* a = FindAttr(node, u"id"))
    if (U16_ICmp(XmlAttr_value(*a), id) == 0) return node;
  for (XmlNode* c : node->children)
    if (XmlNode* f = FindIdWalk(c, id)) return f;
  return nullptr;
}

}  // namespace

// The choice rests on the text pointer and not on its content: an empty text is still a non-null
// pointer.
const char16_t* XmlAttr_value(const XmlAttr& a) { return a.text ? a.text : StrPool_text(a.value); }

XmlNode* XmlNode_create(const char16_t* name, XmlNode* parent) {
  auto* n = new XmlNode;
  n->name = StrPool_intern(name);
  n->document = parent ? parent->document : nullptr;
  return n;
}

// Links directly, without Unlink or MoveIds: a new node has no parent to leave and no id to
// register.
XmlNode* XmlNode_appendNew(XmlNode* parent, const char16_t* name) {
  XmlNode* n = XmlNode_create(name, parent);
  if (parent) {
    n->parent = parent;
    parent->children.push_back(n);
  }
  return n;
}

// Changes the document pointers alone; MoveIds is the walk that carries the ids over as well.
void XmlNode_setDocument(XmlNode* node, XmlDocument* doc) {
  if (!node) return;
  node->document = doc;
  for (XmlNode* c : node->children) XmlNode_setDocument(c, doc);
}

// The node leaves its old parent first, so it is never in two child lists. It must not be parent
// itself or one of parent's ancestors, or the tree would contain a loop.
void XmlNode_appendChild(XmlNode* parent, XmlNode* node) {
  if (!parent || !node) return;
  Unlink(node);
  node->parent = parent;
  XmlNode_setDocument(node, parent->document);
  parent->children.push_back(node);
}

// Does nothing when node is parent or one of its ancestors, since linking it there would close a
// loop.
void XmlNode_insertChild(XmlNode* parent, int index, XmlNode* node) {
  if (!parent || !node || !XmlNode_notAncestor(parent, node)) return;
  // The index counts in the list as it is after this step: moving a in a, b, c to index 1 first
  // leaves b, c and then gives b, a, c.
  Unlink(node);
  node->parent = parent;
  if (index < 0 || size_t(index) >= parent->children.size()) parent->children.push_back(node);
  else parent->children.insert(parent->children.begin() + index, node);
  // The nodes still name their old document here, which MoveIds needs to clear their ids from that
  // document's map.
  MoveIds(node, parent->document);
}

// A null reference, or one under another parent, leaves the index at -1 and the node is appended.
// A node given as its own reference stays where it is.
void XmlNode_insertBefore(XmlNode* parent, XmlNode* node, XmlNode* reference) {
  if (!parent) return;
  int index = -1;
  if (reference && reference->parent == parent) index = XmlNode_indexOf(reference);
  if (reference == node) return;
  XmlNode_insertChild(parent, index, node);
}

void XmlNode_delete(XmlNode* node) {
  if (!node) return;
  // First, while the attributes and the document pointer are intact; otherwise the map would keep
  // a pointer to freed memory.
  IdRemove(node);
  Unlink(node);
  // The last child first, taken off the list here: unlinking each child by search would make
  // freeing quadratic in the number of siblings.
  while (!node->children.empty()) {
    XmlNode* child = node->children.back();
    node->children.pop_back();
    // With no parent set, Unlink in the recursive call returns at once.
    child->parent = nullptr;
    XmlNode_delete(child);
  }
  // By now the node is unlinked and its children are gone, but its name and attributes can still
  // be read. The document must outlive its nodes, because the hook is fetched from it.
  if (node->document && node->document->hook) node->document->hook(node, 0, 0, 0);
  StrPool_release(node->name);
  for (XmlAttr& a : node->attrs) FreeAttr(a);
  delete node;
}

// Copies the subtree. Names and values are shared by adding references, while character data is
// duplicated because each attribute frees its own. The copy has no parent and no userData, and its
// ids are not entered in the map, which goes on naming the original nodes.
XmlNode* XmlNode_clone(const XmlNode* node) {
  if (!node) return nullptr;
  auto* n = new XmlNode;
  n->document = node->document;
  n->name = node->name;
  StrPool_addRef(n->name);
  n->attrs.reserve(node->attrs.size());
  for (const XmlAttr& a : node->attrs) {
    XmlAttr c{a.name, a.value, a.text ? DupText(a.text) : nullptr};
    StrPool_addRef(c.name);
    StrPool_addRef(c.value);
    n->attrs.push_back(c);
  }
  n->children.reserve(node->children.size());
  for (const XmlNode* c : node->children) {
    XmlNode* cc = XmlNode_clone(c);
    cc->parent = n;
    n->children.push_back(cc);
  }
  return n;
}

// Visits a node before its children. A zero from fn ends the whole walk and is passed up as 0; a
// null node counts as a completed walk.
int XmlNode_walk(XmlNode* node, XmlWalkFn fn, void* user) {
  if (!node) return 1;
  if (!fn(node, user)) return 0;
  // The size is read again on each round, so fn may append children. It must not delete the node
  // it was given, whose list is read after the call.
  for (size_t i = 0; i < node->children.size(); i++)
    if (!XmlNode_walk(node->children[i], fn, user)) return 0;
  return 1;
}

XmlNode* XmlNode_child(const XmlNode* node, int index) {
  if (!node || index < 0 || size_t(index) >= node->children.size()) return nullptr;
  return node->children[size_t(index)];
}

int XmlNode_childCount(const XmlNode* node) { return node ? int(node->children.size()) : 0; }

int XmlNode_indexOf(const XmlNode* node) {
  if (!node || !node->parent) return -1;
  const auto& ch = node->parent->children;
  for (size_t i = 0; i < ch.size(); i++)
    if (ch[i] == node) return int(i);
  return -1;
}

const char16_t* XmlNode_name(const XmlNode* node) { return node ? StrPool_text(node->name) : u""; }

// A negative start means the first child, and an empty or null name finds character data. To go on
// to the next match, pass the last index plus one, as XmlDocument_findPath does.
int XmlNode_findChildFrom(const XmlNode* node, int start, const char16_t* name) {
  if (!node) return -1;
  for (size_t i = size_t(start < 0 ? 0 : start); i < node->children.size(); i++)
    if (NameIs(node->children[i]->name, name)) return int(i);
  return -1;
}

int XmlNode_findChild(const XmlNode* node, const char16_t* name) {
  return XmlNode_findChildFrom(node, 0, name);
}

// The returned text belongs to the attribute and lasts until that attribute is changed or freed.
const char16_t* XmlAttrList_get(const std::vector<XmlAttr>* list, const char16_t* name) {
  if (!list) return nullptr;
  for (const XmlAttr& a : *list)
    if (NameIs(a.name, name)) return XmlAttr_value(a);
  return nullptr;
}

const char16_t* XmlNode_getAttr(const XmlNode* node, const char16_t* name) {
  const XmlAttr* a = FindAttr(node, name);
  return a ? XmlAttr_value(*a) : u"";
}

const char16_t* XmlNode_getAttrDefault(const XmlNode* node, const char16_t* name, const char16_t* def) {
  const XmlAttr* a = FindAttr(node, name);
  return a ? XmlAttr_value(*a) : def;
}

// The nearest node that has the attribute decides, even when its value is empty; an empty value
// does not send the search further up.
const char16_t* XmlNode_getInheritedAttr(const XmlNode* node, const char16_t* name) {
  for (; node; node = node->parent)
    if (const XmlAttr* a = FindAttr(node, name)) return XmlAttr_value(*a);
  return u"";
}

int XmlNode_attrIndex(const XmlNode* node, const char16_t* name) {
  if (!node) return -1;
  for (size_t i = 0; i < node->attrs.size(); i++)
    if (NameIs(node->attrs[i].name, name)) return int(i);
  return -1;
}

int XmlNode_attrCount(const XmlNode* node) { return node ? int(node->attrs.size()) : 0; }

const char16_t* XmlNode_attrName(const XmlNode* node, int index) {
  if (!node || index < 0 || size_t(index) >= node->attrs.size()) return u"";
  return StrPool_text(node->attrs[size_t(index)].name);
}

const char16_t* XmlNode_attrValue(const XmlNode* node, int index) {
  if (!node || index < 0 || size_t(index) >= node->attrs.size()) return u"";
  return XmlAttr_value(node->attrs[size_t(index)]);
}

float XmlNode_getFloat(const XmlNode* node, const char16_t* name) {
  return WStr_ToFloat(XmlNode_getAttr(node, name));
}

// A missing attribute reads as "", so it takes the same path as one holding only tabs, line feeds
// and spaces: both give def.
float XmlNode_getFloatDefault(const XmlNode* node, const char16_t* name, float def) {
  const char16_t* v = XmlNode_getAttr(node, name);
  bool blank = true;
  for (const char16_t* p = v; *p; p++)
    if (*p != '\t' && *p != '\n' && *p != ' ') blank = false;
  return blank ? def : WStr_ToFloat(v);
}

// Returns 0 and leaves out untouched for null or empty text. Other text gives 1 without a check
// that it is a number.
int Xml_parseFloat(const char16_t* text, float* out) {
  if (!text || !*text) return 0;
  *out = WStr_ToFloat(text);
  return 1;
}

int Xml_parseInt(const char16_t* text, int* out) {
  if (!text || !*text) return 0;
  *out = Text_ToInt(text);
  return 1;
}

// Turns position and size into edges: x 10 with width 30 gives left 10 and right 40.
XmlRect XmlNode_getRect(const XmlNode* node) {
  float x = XmlNode_getFloat(node, u"x"), y = XmlNode_getFloat(node, u"y");
  return {x, y, x + XmlNode_getFloat(node, u"width"), y + XmlNode_getFloat(node, u"height")};
}

// Does not look for an existing attribute of that name. Lookups return the first match, so a
// second one added here stays hidden behind it.
void XmlNode_addAttr(XmlNode* node, const char16_t* name, const char16_t* value) {
  if (node) node->attrs.push_back(MakeAttr(name, value));
}

void XmlNode_setAttr(XmlNode* node, const char16_t* name, const char16_t* value) {
  if (!node) return;
  if (!value) value = u"";
  for (XmlAttr& a : node->attrs) {
    if (!NameIs(a.name, name)) continue;
    if (a.text || StrPool_isEmpty(a.name)) {
      free(a.text);
      a.text = DupText(value);
    } else {
      // The new value is interned before the old one is released, because value may point into the
      // old pooled string.
      PooledString* v = StrPool_intern(value);
      StrPool_release(a.value);
      a.value = v;
    }
    return;
  }
  // An empty value creates no attribute, as XmlNode_getAttr gives "" for a missing one anyway. An
  // existing attribute is kept and set to "" above.
  if (*value) XmlNode_addAttr(node, name, value);
}

std::u16string XmlFloat_format(float number) {
  char16_t buf[64];
  int n = Fmt_Print(buf, 64, u"%.3f", double(number));
  // After a negative result the length is measured from the buffer.
  if (n < 0) n = int(U16_Len(buf));
  std::u16string s(buf, size_t(n));
  // 1.5 prints as "1.500" and becomes "1.5"; 2 prints as "2.000" and loses the point as well. The
  // test for a point protects the zeros of a text that has none.
  size_t dot = s.find(u'.');
  if (dot != std::u16string::npos) {
    while (s.back() == u'0') s.pop_back();
    if (s.back() == u'.') s.pop_back();
  }
  return s;
}

void XmlNode_setFloat(XmlNode* node, const char16_t* name, float number) {
  XmlNode_setAttr(node, name, XmlFloat_format(number).c_str());
}

// Items are joined without escaping, so none may contain ';' if XmlValue_splitList is to return
// the same list.
void XmlNode_setList(XmlNode* node, const char16_t* name, const std::vector<std::u16string>& list) {
  std::u16string joined;
  for (size_t i = 0; i < list.size(); i++) {
    if (i) joined += u';';
    joined += list[i];
  }
  XmlNode_setAttr(node, name, joined.c_str());
}

std::vector<std::u16string> XmlValue_splitList(const char16_t* text) {
  std::vector<std::u16string> out;
  if (!text || !*text) return out;
  std::u16string_view s(text);
  size_t start = 0;
  for (;;) {
    size_t semi = s.find(u';', start);
    // Empty items are kept: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "". Only a wholly
    // empty text gives an empty list.
    out.emplace_back(s.substr(start, semi == std::u16string_view::npos ? s.npos : semi - start));
    if (semi == std::u16string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

// Changes the first character-data child and leaves later ones alone. A node without such a child
// is not changed.
void XmlNode_setText(XmlNode* node, const char16_t* text) {
  if (!node) return;
  for (XmlNode* c : node->children) {
    if (!StrPool_isEmpty(c->name)) continue;
    XmlNode_setAttr(c, u"", text);
    return;
  }
}

XmlNode* XmlNode_findByUrl(XmlNode* node, const char16_t* reference) {
  if (!node || !reference) return nullptr;
  std::u16string_view ref(reference);
  // Measured on the reference as given, with "url(" and '#' still in place.
  if (ref.size() > kMaxReference) {
    DebugLog(u"! xml : reference longer than %d characters\n", int(kMaxReference));
    return nullptr;
  }
  if (ref.size() >= 4 && U16_NICmp(reference, u"url(", 4) == 0) {
    size_t close = ref.find(u')');
    if (close == std::u16string_view::npos) return nullptr;
    // In "url(#a)" the bracket is at 6, so two units from 4 on give "#a". Whatever follows the
    // bracket is ignored.
    ref = ref.substr(4, close - 4);
  }
  if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
  if (ref.empty()) return nullptr;
  std::u16string id(ref);
  XmlDocument* doc = node->document;
  // Once the map is built its answer is final, and there is no tree walk after a miss.
  if (doc && doc->ids) {
    auto it = doc->ids->find(Fold(id));
    return it == doc->ids->end() ? nullptr : it->second;
  }
  // The search covers the whole tree and not just the subtree of node. Without a document the top
  // is found by climbing the parent links.
  XmlNode* top = doc && doc->root ? doc->root : node;
  if (!doc) while (top->parent) top = top->parent;
  XmlNode* found = FindIdWalk(top, id.c_str());
  if (found) DebugLog(u"find = %s\n", XmlNode_getAttr(found, u"id"));
  return found;
}

void XmlNode_notifyAll(XmlNode* node, intptr_t a, intptr_t b, intptr_t c) {
  if (!node) return;
  if (node->document && node->document->hook) node->document->hook(node, a, b, c);
  // Indexed, with the size read again each round, so that a hook may append children during the
  // walk.
  for (size_t i = 0; i < node->children.size(); i++) XmlNode_notifyAll(node->children[i], a, b, c);
}

// Children come before their parent, the order in which XmlNode_delete calls the hook, but nothing
// is freed here.
void XmlNode_fireUnload(XmlNode* node) {
  if (!node) return;
  for (size_t i = 0; i < node->children.size(); i++) XmlNode_fireUnload(node->children[i]);
  if (node->document && node->document->hook) node->document->hook(node, 0, 0, 0);
}

// A node counts as its own ancestor here, so equal arguments give 0. That is what keeps
// XmlNode_insertChild from putting a node into itself.
int XmlNode_notAncestor(const XmlNode* node, const XmlNode* candidate) {
  for (const XmlNode* n = node; n; n = n->parent)
    if (n == candidate) return 0;
  return 1;
}

XmlDocument* XmlDocument_new(const char16_t* path) {
  auto* doc = new XmlDocument;
  doc->path = path ? path : u"";
  doc->root = XmlNode_create(u"xml", nullptr);
  // XmlNode_create had no parent to take the document from, so it is set by hand.
  doc->root->document = doc;
  doc->root->userData = doc;
  return doc;
}

void XmlDocument_free(XmlDocument* doc) {
  if (!doc) return;
  // Dropping the map first spares each node the lookup and erase in IdRemove. The document itself
  // goes last, because XmlNode_delete still reads its ids and hook.
  delete doc->ids;
  doc->ids = nullptr;
  XmlNode_delete(doc->root);
  delete doc;
}

int XmlDocument_walk(XmlDocument* doc, XmlWalkFn fn, void* user) {
  return doc ? XmlNode_walk(doc->root, fn, user) : 1;
}

XmlNode* XmlDocument_findByUrl(XmlDocument* doc, const char16_t* reference) {
  return doc ? XmlNode_findByUrl(doc->root, reference) : nullptr;
}

void XmlDocument_notifyAll(XmlDocument* doc, intptr_t a, intptr_t b, intptr_t c) {
  if (doc) XmlNode_notifyAll(doc->root, a, b, c);
}

// Walks down from the root, one child per component; the root itself is not named in the path.
// "g/rect:2" is the third rect in the first g. A null or empty path gives the root, and a trailing
// '/' changes nothing.
XmlNode* XmlDocument_findPath(XmlDocument* doc, const char16_t* path) {
  if (!doc) return nullptr;
  XmlNode* node = doc->root;
  if (!path) return node;
  std::u16string_view rest(path);
  while (!rest.empty()) {
    size_t slash = rest.find(u'/');
    std::u16string_view comp = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (comp.size() > kMaxPathComponent) {
      DebugLog(u"! xml : path component longer than %d characters\n", int(kMaxPathComponent));
      return nullptr;
    }
    std::u16string name(comp);
    int nth = 0;
    size_t colon = name.find(u':');
    if (colon != std::u16string::npos) {
      // The number after the colon counts matches from zero, so a name without one means the first
      // match.
      nth = Text_ToInt(name.c_str() + colon + 1);
      name.resize(colon);
    }
    DebugLog(u"%s\n", name.c_str());
    int index = -1;
    for (int k = 0; k <= nth; k++) {
      // Starts just behind the previous match; the initial -1 makes the first search begin at
      // child 0.
      index = XmlNode_findChildFrom(node, index + 1, name.c_str());
      if (index < 0) return nullptr;
    }
    node = node->children[size_t(index)];
  }
  return node;
}

void XmlDocument_rebuildIds(XmlDocument* doc) {
  if (!doc) return;
  delete doc->ids;
  doc->ids = new std::unordered_map<std::u16string, XmlNode*>(256);
  struct Ctx { XmlDocument* doc; };
  // The lambda captures nothing, as it must to convert to the plain function pointer XmlWalkFn;
  // the document travels through user instead.
  XmlNode_walk(doc->root, [](XmlNode* n, void* user) -> int {
    auto* d = static_cast<XmlDocument*>(user);
    for (const XmlAttr& a : n->attrs)
      if (NameIs(a.name, u"id")) {
        d->ids->emplace(Fold(XmlAttr_value(a)), n);  // the first node keeps an id
        // A repeated id attribute on one node is ignored, in keeping with FindAttr, which returns
        // the first.
        break;
      }
    return 1;
  }, doc);
}

namespace {

// Windows path canonicalisation: "." components dropped, ".." removes the component before it
// (never climbing above the start).
std::u16string Canonicalize(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  bool lead = !path.empty() && path[0] == '\\';
  // Runs one step past the end so that the last component is closed like the others. For example,
  // "data\svg\..\img\a.png" becomes "data\img\a.png".
  for (size_t i = 0; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '\\') {
      if (cur == u"..") {
        if (!parts.empty() && parts.back() != u"..") parts.pop_back();
      } else if (cur != u"." && !(cur.empty() && i != path.size())) {
        // Empty components are dropped except the last, so a trailing '\' survives: "a\b\" keeps
        // its form.
        parts.push_back(cur);
      }
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  // The empty component before a leading '\' was dropped above, so the separator is put back here.
  std::u16string out = lead ? u"\\" : u"";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += u'\\';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::u16string XmlDocument_resolvePath(const XmlDocument* doc, const char16_t* reference) {
  if (!reference) return u"";
  std::u16string ref(reference);
  if (!ref.empty() && ref[0] == '/') {
    // "/data/a.png" becomes ".\data\a.png"; the document's own path plays no part.
    std::u16string out = u"." + ref;
    for (auto& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  if (ref.find(u':') != std::u16string::npos) return ref;
  std::u16string docPath = doc ? doc->path : u"";
  // The query is cut off first, since a '/' inside it would be taken for part of the folder.
  size_t q = docPath.find(u'?');
  if (q != std::u16string::npos) docPath.resize(q);
  std::u16string folder;
  Path_GetDirectory(docPath.c_str(), &folder);
  // A document path without '/' is treated as a file path: the result gets backslashes and its "."
  // and ".." components are resolved.
  if (docPath.find(u'/') == std::u16string::npos) {
    Path_Append(&folder, ref.c_str());
    for (auto& c : folder)
      if (c == '/') c = '\\';
    return Canonicalize(folder);
  }
  // This branch keeps forward slashes and does not go through Canonicalize, so a leading "./" is
  // removed by hand.
  if (ref.rfind(u"./", 0) == 0 || ref.rfind(u".\\", 0) == 0) ref.erase(0, 2);
  Path_Append(&folder, ref.c_str());
  return folder;
}
