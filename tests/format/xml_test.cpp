/*
 * Checks the XML document tree from parsing to editing, with its id lookup, hooks and binary form,
 * and the string pool that interns texts. Most tests parse a short text into a DocPtr, pick nodes
 * by child index and compare whole subtrees through Dump. Node pointers stay usable only while
 * their document lives and the node hasn't been deleted. The pool is shared by the whole process,
 * so its test compares counts with those at its start.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/str_pool.h"
#include "format/bin_io.h"
#include "format/xml.h"

namespace {

// Owns one parsed document and frees it at the end of the scope. Keep one DocPtr for each
// document, since its destructor frees what doc points to.
struct DocPtr {
  XmlDocument* doc;
  explicit DocPtr(const char16_t* text) : doc(XmlDocument_parseText(text, u"doc.svg")) {}
  ~DocPtr() { XmlDocument_free(doc); }
  // The root is a node named xml that the parser supplies; the elements of the text are its
  // children, so a text may have several top elements.
  XmlNode* root() const { return doc->root; }
};

std::u16string Str(const char16_t* s) { return s; }

// Compact dump: name[attr=value,...](children); text children as "text".
std::u16string Dump(const XmlNode* n) {
  std::u16string out;
  // A node without a name is a text node, and its content is stored as the attribute whose name is
  // empty.
  if (StrPool_isEmpty(n->name)) return u"\"" + Str(XmlNode_getAttr(n, u"")) + u"\"";
  out += XmlNode_name(n);
  if (!n->attrs.empty()) {
    out += u"[";
    for (int i = 0; i < XmlNode_attrCount(n); i++) {
      if (i) out += u",";
      out += Str(XmlNode_attrName(n, i)) + u"=" + XmlNode_attrValue(n, i);
    }
    out += u"]";
  }
  if (!n->children.empty()) {
    out += u"(";
    for (size_t i = 0; i < n->children.size(); i++) {
      if (i) out += u" ";
      out += Dump(n->children[i]);
    }
    out += u")";
  }
  return out;
}

std::string Narrow(const std::u16string& s) {
  std::string o;
  // Units outside ASCII become question marks, one for each unit, so a surrogate pair gives two.
  // Comparisons made through this see that such a unit is present, not which one it is.
  for (char16_t c : s) o += c < 128 ? char(c) : '?';
  return o;
}

TEST(Xml, ParseTable) {
  // In the second row _x0041_ turns into A and a final _1_ is dropped. The same digits in the
  // middle of a value stay, as does an escape with a bad hex digit, and values beginning with
  // XMLID in either case are left untouched. Another rule shown here is that br takes no children,
  // with or without an end tag.
  struct { const char16_t* text; const char16_t* dump; } cases[] = {
      {u"<tag a=\"1\" b='2'>", u"xml(tag[a=1,b=2])"},  // no closing tag
      {u"<v a=\"a_x0041_b\" b=\"layer_1_\" c=\"XMLID_5_\" d=\"a_1_b\" e=\"_x004g_\" f=\"xmlid_x0041_\"/>",
       u"xml(v[a=aAb,b=layer,c=XMLID_5_,d=a_1_b,e=_x004g_,f=xmlid_x0041_])"},
      {u"<p> \na &amp; b</p>", u"xml(p(\"a & b\"))"},
      {u"<p>&lt;&gt;&quot;&apos;&#65;&#x42;&#99999;&#128512;</p>", u"xml(p(\"<>\"'AB\U0001869F2;\"))"},
      {u"<p>a & b</p>", u"xml(p(\"a  b\"))"},  // a reference without ';' is dropped
      {u"<p>&unknown;x</p>", u"xml(p(\"&unknown;x\"))"},
      {u"<a>x<br>y<b/></a>", u"xml(a(\"x\" br \"y\" b))"},
      {u"<a>x<br></br>y<b/></a><c/>", u"xml(a(\"x\" br \"y\" b) c)"},
      {u"<a><b><c>t</a><d/>", u"xml(a(b(c(\"t\"))) d)"},  // unmatched end tag closes up to a
      {u"<?xml version=\"1.0\"?><!DOCTYPE svg><!-- c -- > --><s/>", u"xml(s)"},
      {u"\xFEFF<s/>", u"xml(s)"},
      {u"<A><b/></a><c/>", u"xml(A(b) c)"},  // end tags match without case
      {u"<a x=\"1\" y></a><b/>", u"xml(a[x=1])"},  // error: attribute without '=' stops the parse
      {u"<a>\t\n</a>", u"xml(a)"},
      {u"<a>\xD83D\xDE00</a>", u"xml(a(\"\U0001F600\"))"},
      {u"<svg:g xlink:href=\"#x\"/>", u"xml(svg:g[xlink:href=#x])"},
      {u"<a v=\"x", u"xml(a)"},  // end of input inside a value
  };
  for (const auto& c : cases) {
    DocPtr d(c.text);
    EXPECT_EQ(Narrow(Dump(d.root())), Narrow(c.dump)) << Narrow(c.text);
  }
}

TEST(Xml, NestingIsLimited) {
  std::u16string deep;
  // None of these tags is closed, so without a limit the tree would be 100000 levels deep.
  for (int i = 0; i < 100000; i++) deep += u"<a>";
  DocPtr d(deep.c_str());
  int depth = 0;
  // Counts the steps down the first children from the root. The bounds leave a margin of two
  // around the limit.
  for (XmlNode* n = d.root(); !n->children.empty(); n = n->children[0]) depth++;
  EXPECT_LE(depth, 258);
  EXPECT_GE(depth, 256);
}

TEST(Xml, LongTokensAreCut) {
  std::u16string text = u"<a v=\"" + std::u16string(200000, u'x') + u"\" " + std::u16string(100, u'n') +
                        u"=\"1\">" + std::u16string(200000, u'y') + u"</a>";
  DocPtr d(text.c_str());
  XmlNode* a = XmlNode_child(d.root(), 0);
  ASSERT_NE(a, nullptr);
  // Values and text keep 131071 units, which is 2^17 - 1, and names keep 63. The overlong rest is
  // skipped and parsing goes on, as the second attribute and the text child show.
  EXPECT_EQ(Str(XmlNode_getAttr(a, u"v")).size(), 131071u);
  EXPECT_EQ(Str(XmlNode_attrName(a, 1)).size(), 63u);
  EXPECT_EQ(Str(XmlNode_getAttr(XmlNode_child(a, 0), u"")).size(), 131071u);
}

TEST(Xml, FindPathAndUrls) {
  DocPtr d(u"<svg><g id=\"A\"/><g><rect id=\"r1\"/><rect/></g></svg>");
  XmlNode* svg = XmlNode_child(d.root(), 0);
  XmlNode* g1 = XmlNode_child(svg, 1);
  // The number after the colon is a zero-based index, and a missing one means 0. So svg/g:1/rect
  // is the first rect inside the second g.
  EXPECT_EQ(XmlDocument_findPath(d.doc, u"svg/g:1/rect"), XmlNode_child(g1, 0));
  EXPECT_EQ(XmlDocument_findPath(d.doc, u"svg/g:1/rect:1"), XmlNode_child(g1, 1));
  EXPECT_EQ(XmlDocument_findPath(d.doc, u"svg/g:2"), nullptr);
  EXPECT_EQ(XmlDocument_findPath(d.doc, u""), d.root());
  EXPECT_EQ(XmlDocument_findPath(d.doc, (std::u16string(300, u'g')).c_str()), nullptr);
  // The same lookups run before and after the ids are rebuilt, and the answers must not differ.
  // Ids match without regard to case, and a bare id works like one with a hash sign.
  for (int withMap = 0; withMap < 2; withMap++) {
    if (withMap) XmlDocument_rebuildIds(d.doc);
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"url(#r1)"), XmlNode_child(g1, 0));
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#R1"), XmlNode_child(g1, 0));
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"a"), XmlNode_child(svg, 0));
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"url(#r1"), nullptr);
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u""), nullptr);
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#"), nullptr);
    EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#none"), nullptr);
  }
}

TEST(Xml, IdMapFollowsInsertAndDelete) {
  DocPtr d(u"<a id=\"x\"/><b/>");
  XmlDocument_rebuildIds(d.doc);
  // The id x now exists in both documents, so moving c brings a clash into d.
  DocPtr other(u"<c id=\"y\"><e id=\"x\"/></c>");
  XmlDocument_rebuildIds(other.doc);
  XmlNode* c = XmlNode_child(other.root(), 0);
  XmlNode_insertChild(d.root(), 1, c);  // moves c and e, with their ids
  EXPECT_EQ(XmlNode_childCount(other.root()), 0);
  EXPECT_EQ(XmlNode_child(d.root(), 1), c);
  EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#y"), c);
  EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#x"), XmlNode_child(c, 0));  // the newcomer replaces
  // The move must also take the ids out of the old document, or its map would point to nodes that
  // it no longer holds.
  EXPECT_EQ(XmlDocument_findByUrl(other.doc, u"#y"), nullptr);
  XmlNode_delete(c);
  EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#y"), nullptr);
  // Deleting c removes the entry of its child e as well. The first element still carries the id x,
  // but its entry was replaced and doesn't come back.
  EXPECT_EQ(XmlDocument_findByUrl(d.doc, u"#x"), nullptr);
}

TEST(Xml, AttributesAndValues) {
  DocPtr d(u"<a x=\"1.5\" y=\"2\" width=\"10\" height=\" \" list=\"p;q;\"><b>text</b></a>");
  XmlNode* a = XmlNode_child(d.root(), 0);
  XmlNode* b = XmlNode_child(a, 0);
  EXPECT_EQ(XmlNode_getFloat(a, u"X"), 1.5f);
  // A value of blanks counts as missing, so the default applies.
  EXPECT_EQ(XmlNode_getFloatDefault(a, u"height", 7.f), 7.f);
  EXPECT_EQ(XmlNode_getFloatDefault(a, u"y", 7.f), 2.f);
  XmlRect r = XmlNode_getRect(a);
  // The right edge is x plus width, 1.5 + 10 = 11.5. The blank height adds nothing, so the bottom
  // equals y, which is 2.
  EXPECT_EQ(r.right, 11.5f);
  EXPECT_EQ(r.bottom, 2.f);
  // b has no y of its own, so the value comes from its parent.
  EXPECT_EQ(Str(XmlNode_getInheritedAttr(b, u"y")), u"2");
  EXPECT_EQ(Str(XmlNode_getAttrDefault(b, u"z", u"d")), u"d");
  // The final separator yields an empty last item, while an empty text gives no items at all.
  EXPECT_EQ(XmlValue_splitList(XmlNode_getAttr(a, u"list")),
            (std::vector<std::u16string>{u"p", u"q", u""}));
  EXPECT_TRUE(XmlValue_splitList(u"").empty());
  // Setting an empty value doesn't create a missing attribute. An existing one, as y below, stays
  // with an empty value, and that empty value then wins over the default.
  XmlNode_setAttr(a, u"new", u"");
  EXPECT_EQ(XmlNode_attrIndex(a, u"new"), -1);
  XmlNode_setAttr(a, u"y", u"");
  EXPECT_EQ(Str(XmlNode_getAttrDefault(a, u"y", u"d")), u"");
  XmlNode_setList(a, u"l2", {u"u", u"v"});
  EXPECT_EQ(Str(XmlNode_getAttr(a, u"l2")), u"u;v");
  XmlNode_setText(b, u"new text");
  EXPECT_EQ(Str(XmlNode_getAttr(XmlNode_child(b, 0), u"")), u"new text");
  // The 9 is a sentinel: after a failed parse f must still hold it, so callers can preset a
  // default.
  float f = 9;
  int i = 9;
  EXPECT_EQ(Xml_parseFloat(u"", &f), 0);
  EXPECT_EQ(Xml_parseInt(nullptr, &i), 0);
  EXPECT_EQ(f, 9.f);
  // Leading blanks are skipped and parsing stops at the first unit that isn't a digit, which still
  // counts as success.
  EXPECT_EQ(Xml_parseInt(u" 12x", &i), 1);
  EXPECT_EQ(i, 12);
  // Trailing zeros after the point are dropped, and so is the point when nothing follows it.
  // 2.0004 comes out as 2 because the fourth decimal is lost, while 100 keeps its zeros.
  struct { float v; const char16_t* s; } fmt[] = {{1.0f, u"1"}, {1.5f, u"1.5"}, {0.125f, u"0.125"},
                                                  {2.0004f, u"2"}, {-3.25f, u"-3.25"}, {100.f, u"100"}};
  for (const auto& c : fmt) EXPECT_EQ(XmlFloat_format(c.v), Str(c.s));
}

TEST(Xml, CloneAndTreeEdits) {
  DocPtr d(u"<a k=\"v\"><b>t</b><c/></a>");
  XmlNode* a = XmlNode_child(d.root(), 0);
  XmlNode* copy = XmlNode_clone(a);
  EXPECT_EQ(Dump(copy), Dump(a));
  // The copy stands outside the tree but still belongs to the same document. As it is never
  // inserted, the test deletes it by itself at the end.
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->document, d.doc);
  XmlNode* c = XmlNode_child(a, 1);
  // c is already a child of a, so this moves it ahead of b and makes no second entry.
  XmlNode_insertBefore(a, c, XmlNode_child(a, 0));
  EXPECT_EQ(Narrow(Dump(a)), "a[k=v](c b(\"t\"))");
  EXPECT_EQ(XmlNode_indexOf(c), 0);
  // Asks whether the second node is not an ancestor of the first: a is above c, which gives 0, and
  // the reverse gives 1.
  EXPECT_EQ(XmlNode_notAncestor(c, a), 0);
  EXPECT_EQ(XmlNode_notAncestor(a, c), 1);
  // Accepting this would close a loop of a under c under a, and a recursive walk such as Dump
  // would never end.
  XmlNode_insertChild(c, -1, a);  // moving a node under its own descendant is refused
  EXPECT_EQ(c->parent, a);
  XmlNode_delete(copy);
}

// The hook takes no user pointer, so the recording vector has to be reached through a global.
std::vector<std::pair<XmlNode*, intptr_t>>* g_calls;
void Hook(XmlNode* n, intptr_t a, intptr_t, intptr_t) { g_calls->push_back({n, a}); }

TEST(Xml, HookWalks) {
  std::vector<std::pair<XmlNode*, intptr_t>> calls;
  g_calls = &calls;
  // Declared after calls and therefore destroyed before it, so a hook call during the freeing
  // would still find the vector.
  DocPtr d(u"<a><b/></a>");
  d.doc->hook = Hook;
  XmlNode* a = XmlNode_child(d.root(), 0);
  XmlNode* b = XmlNode_child(a, 0);
  // Notification runs from parent to child and passes the argument on, whereas unloading runs from
  // child to parent with 0.
  XmlNode_notifyAll(a, 5, 0, 0);
  XmlNode_fireUnload(a);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], std::make_pair(a, intptr_t(5)));
  EXPECT_EQ(calls[1], std::make_pair(b, intptr_t(5)));
  EXPECT_EQ(calls[2], std::make_pair(b, intptr_t(0)));  // children before their parent
  EXPECT_EQ(calls[3], std::make_pair(a, intptr_t(0)));
  calls.clear();
  XmlNode_delete(a);
  // Deleting a calls the hook once for each node of its subtree, a and b.
  EXPECT_EQ(calls.size(), 2u);
  int visited = 0;
  EXPECT_EQ(XmlDocument_walk(d.doc, [](XmlNode*, void* u) { ++*static_cast<int*>(u); return 0; }, &visited), 0);
  // Only the root is left to visit.
  EXPECT_EQ(visited, 1);
}

TEST(Xml, BinaryRoundTrip) {
  DocPtr d(u"<a k=\"v\" j=\"漢\"><b>t &amp; \U0001F600</b><c x=\"1\"><d/></c></a>");
  XmlNode* a = XmlNode_child(d.root(), 0);
  MemBinSink sink;
  ASSERT_TRUE(XmlNode_writeBinary(a, &sink));
  DocPtr target(u"<p/>");
  MemBinSource src(sink.bytes);
  XmlNode* back = XmlNode_readBinary(target.root(), &src);
  ASSERT_NE(back, nullptr);
  // Compared without Narrow, so the characters outside ASCII have to match exactly too.
  EXPECT_EQ(Dump(back), Dump(a));
  EXPECT_EQ(back->document, target.doc);
  // The original p and the node just read, which was attached to the parent it was given.
  EXPECT_EQ(XmlNode_childCount(target.root()), 2);
  // Every cut of the data fails and leaves the parent alone.
  for (size_t cut = 0; cut < sink.bytes.size(); cut++) {
    MemBinSource part(sink.bytes.data(), cut);
    EXPECT_EQ(XmlNode_readBinary(target.root(), &part), nullptr) << cut;
  }
  EXPECT_EQ(XmlNode_childCount(target.root()), 2);
  // Huge counts are refused before anything is allocated for them.
  std::string bad = sink.bytes.substr(0, 8);  // name "a"
  // Puts 0x7fffffff, the largest signed 32-bit number, where the count after the name is expected.
  bad += std::string("\xff\xff\xff\x7f", 4);
  MemBinSource badSrc(bad);
  EXPECT_EQ(XmlNode_readBinary(nullptr, &badSrc), nullptr);
}

TEST(Xml, ParsesOnSeveralThreads) {
  std::u16string text;
  // The same few names, values and ids occur hundreds of times, so the threads keep interning and
  // releasing equal strings at the same moment.
  for (int i = 0; i < 300; i++) text += u"<g id=\"n" + std::u16string(1, char16_t('a' + i % 26)) + u"\"><p d=\"M0 0\">t</p></g>";
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes only its own element and the vector never
  // grows, so no lock is needed.
  std::vector<std::u16string> dumps(4);
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 5; k++) {
        DocPtr d(text.c_str());
        dumps[size_t(t)] = Dump(d.root());
      }
    });
  // All threads must have finished before their dumps are read.
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; t++) EXPECT_EQ(dumps[size_t(t)], dumps[0]);
}

TEST(StrPool, InternsExactTexts) {
  size_t before = StrPool_count();
  PooledString* a = StrPool_intern(u"Fill-unique");
  // Interning is exact about case, even though attribute names are looked up without it.
  PooledString* b = StrPool_intern(u"fill-unique");
  PooledString* c = StrPool_intern(u"Fill-unique");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  // a and c are the same record, interned twice, and each intern needs its own release.
  EXPECT_EQ(StrPool_refCount(a), 2u);
  StrPool_release(a);
  StrPool_release(c);
  StrPool_release(b);
  StrPool_release(nullptr);
  EXPECT_EQ(StrPool_count(), before);
  EXPECT_EQ(Str(StrPool_text(nullptr)), u"");
  EXPECT_TRUE(StrPool_isEmpty(nullptr));
  // Many records: the table grows and removal keeps every other record findable.
  std::vector<PooledString*> all;
  // Each text differs in its second unit, from 0x100 upwards, so 5000 separate records are
  // created.
  for (int i = 0; i < 5000; i++) all.push_back(StrPool_intern((u"k" + std::u16string(1, char16_t(0x100 + i))).c_str()));
  // Releasing every second record leaves gaps all over the table. The loop below checks that the
  // remaining ones are still found at the same address and not created anew.
  for (size_t i = 0; i < all.size(); i += 2) StrPool_release(all[i]);
  for (size_t i = 1; i < all.size(); i += 2) {
    PooledString* again = StrPool_intern(StrPool_text(all[i]));
    EXPECT_EQ(again, all[i]);
    // The lookup added a reference of its own, so each remaining record is released twice before
    // it can go.
    StrPool_release(again);
    StrPool_release(all[i]);
  }
  EXPECT_EQ(StrPool_count(), before);
}

}  // namespace
