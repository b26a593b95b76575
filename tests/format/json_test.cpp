/*
 * Checks the JSON text parser, the binary form of its trees and their deep copy. Text goes through
 * Parse, and a null result stands for a refusal. Trees are compared by structure with Equal, or
 * read member by member after a cast to the concrete type. The binary tests write a tree to a
 * MemBinSink and read its bytes back through a MemBinSource, whole, cut short or damaged by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "format/bin_io.h"
#include "format/json.h"

namespace {

using json::Value;

// Two null pointers count as unequal, so a failed parse or read can't pass as a match. The type
// check comes first because the casts below rely on both sides having the same type.
bool Equal(const Value* a, const Value* b) {
  if (!a || !b || a->type != b->type) return false;
  switch (a->type) {
    case json::kNull: return true;
    case json::kNumber:
      return static_cast<const json::NumberValue*>(a)->value == static_cast<const json::NumberValue*>(b)->value;
    case json::kString:
      return static_cast<const json::StringValue*>(a)->value == static_cast<const json::StringValue*>(b)->value;
    case json::kObject: {
      auto& ma = static_cast<const json::ObjectValue*>(a)->members;
      auto& mb = static_cast<const json::ObjectValue*>(b)->members;
      // Must come before the loop, which tests only ia against its end; with a shorter mb, ib
      // would run past the last member.
      if (ma.size() != mb.size()) return false;
      // Walks both containers in step, which works because members are kept in key order and not
      // in text order.
      for (auto ia = ma.begin(), ib = mb.begin(); ia != ma.end(); ++ia, ++ib)
        if (ia->first != ib->first || !Equal(ia->second.get(), ib->second.get())) return false;
      return true;
    }
    case json::kArray: {
      auto& va = static_cast<const json::ArrayValue*>(a)->items;
      auto& vb = static_cast<const json::ArrayValue*>(b)->items;
      if (va.size() != vb.size()) return false;
      for (size_t i = 0; i < va.size(); i++)
        if (!Equal(va[i].get(), vb[i].get())) return false;
      return true;
    }
  }
  return false;
}

// The parser hands over a raw pointer; wrapping it here frees the tree when the test ends, also
// after a failed assertion.
std::unique_ptr<Value> Parse(const std::u16string& s) { return std::unique_ptr<Value>(json_parseText(s)); }

TEST(Json, AcceptReject) {
  // The dialect is looser than standard JSON in some places and stricter in others. NULL in
  // capitals, a leading plus and even "-." are accepted, while true, exponents and an empty object
  // are refused.
  struct { const char16_t* text; bool ok; } cases[] = {
      {u"{\"a\":{\"s\":\"x\",\"n\":-1.5,\"z\":NULL}}", true},
      {u"{}", false},                           // an object needs a member
      {u"[1]", false},                          // arrays hold only objects and arrays
      {u"{\"a\":true}", false},
      {u"{\"a\":\"b\\\"}", true},               // backslash is an ordinary character
      {u"{\"a\":1e5}", false},
      {u"{\"a\":\"l\nf\"}", false},
      {u"{\"a\":\"t\tb\"}", false},
      {u"{\"a\":1,}", false},
      {u"{\"a\":1 \"b\":2}", true},             // a missing comma between members
      {u"[{\"a\":1},]", true},                  // trailing comma in an array
      {u"[]", true},
      {u"[[],[{\"a\":[]}]]", true},
      {u"{\"a\":1}garbage#", true},             // text after the top value is not read
      {u"", false},
      {u"  \n", false},
      {u"\"s\"", false},
      {u"{\"a\"", false},
      {u"{\"a\":", false},
      {u"[{\"a\":1}", false},
      {u"{\"a\":#}", false},
      {u"{\"a\":1.2.3}", false},
      {u"{\"a\":.5,\"b\":+2,\"c\":-.}", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Parse(c.text) != nullptr, c.ok) << std::string(c.text, c.text + std::u16string(c.text).size());
}

TEST(Json, Values) {
  auto v = Parse(u"{\"b\":\"x\\y\",\"a\":-1.5,\"d\":\"first\",\"d\":\"second\",\"n\":.25,\"p\":+3}");
  ASSERT_NE(v, nullptr);
  auto* o = static_cast<json::ObjectValue*>(v.get());
  // The text has six members, but d occurs twice and is stored once, with its first value.
  ASSERT_EQ(o->members.size(), 5u);
  EXPECT_EQ(o->members.begin()->first, u"a");  // keys in unit order
  // After C++ escaping the parser sees x, one backslash and y, and it keeps all three units.
  EXPECT_EQ(static_cast<const json::StringValue*>(o->find(u"b"))->value, u"x\\y");
  EXPECT_EQ(static_cast<const json::StringValue*>(o->find(u"d"))->value, u"first");
  // Exact comparison is fine here: -1.5, 0.25 and 3 have exact binary float values.
  EXPECT_EQ(static_cast<const json::NumberValue*>(o->find(u"a"))->value, -1.5f);
  EXPECT_EQ(static_cast<const json::NumberValue*>(o->find(u"n"))->value, 0.25f);
  EXPECT_EQ(static_cast<const json::NumberValue*>(o->find(u"p"))->value, 3.f);
}

TEST(Json, TokensAndNestingAreBounded) {
  // A key of 63 units passes and one of 64 fails. An overlong token is refused, not cut, and the
  // same goes for the number of 100 digits below.
  EXPECT_NE(Parse(u"{\"" + std::u16string(63, u'k') + u"\":1}"), nullptr);
  EXPECT_EQ(Parse(u"{\"" + std::u16string(64, u'k') + u"\":1}"), nullptr);
  EXPECT_EQ(Parse(u"{\"a\":" + std::u16string(100, u'1') + u"}"), nullptr);
  std::u16string deep;
  // 250 levels must parse and 100000 must be refused. The limit lies somewhere between, and the
  // test leaves its exact place open.
  for (int i = 0; i < 250; i++) deep += u"[";
  for (int i = 0; i < 250; i++) deep += u"]";
  EXPECT_NE(Parse(deep), nullptr);
  std::u16string deeper(100000, u'[');
  EXPECT_EQ(Parse(deeper), nullptr);
}

TEST(Json, BinaryRoundTripAndClone) {
  // Holds each type that Equal knows, plus text outside ASCII and an empty array.
  auto v = Parse(u"{\"o\":{\"s\":\"漢字\",\"n\":2.5,\"z\":null},\"a\":[{\"x\":\"1\"},[]]}");
  ASSERT_NE(v, nullptr);
  MemBinSink sink;
  ASSERT_TRUE(v->writeBinary(&sink));
  MemBinSource src(sink.bytes);
  std::unique_ptr<Value> back(json_readObject(&src));
  EXPECT_TRUE(Equal(v.get(), back.get()));
  // The reader must take exactly the bytes the writer made, or data stored after the object would
  // be read from the wrong place.
  EXPECT_EQ(src.Remaining(), 0);
  std::unique_ptr<Value> copy(v->clone());
  EXPECT_TRUE(Equal(v.get(), copy.get()));
  auto* a1 = static_cast<json::ObjectValue*>(v.get())->find(u"a");
  auto* a2 = static_cast<json::ObjectValue*>(copy.get())->find(u"a");
  // Equal would also hold if both trees shared their children; different addresses show that the
  // array was really copied.
  EXPECT_NE(a1, a2);
  // Restoring into an existing store; damaged data leaves it unchanged.
  tagVariables vars;
  vars.insert(u"keep", new json::NullValue);
  // Tries every proper prefix, from no bytes to one byte short. The size staying 1 shows that
  // members read before the cut don't remain in the store.
  for (size_t cut = 0; cut < sink.bytes.size(); cut++) {
    MemBinSource part(sink.bytes.data(), cut);
    EXPECT_FALSE(json_ObjectValue_read(&vars, &part)) << cut;
    EXPECT_EQ(vars.members.size(), 1u);
  }
  MemBinSource whole(sink.bytes);
  EXPECT_TRUE(json_ObjectValue_read(&vars, &whole));
  // The kept member plus o and a from the bytes.
  EXPECT_EQ(vars.members.size(), 3u);
}

TEST(Json, DamagedBinaryIsRefused) {
  // The bytes are a member count, a key length, the key with its zero unit, then the value type.
  // In the first row the count is 1, the length's low byte is 4 for k and its terminator, and the
  // type is 9. Lengths are passed explicitly because the literals contain zero bytes.
  struct { std::string bytes; } cases[] = {
      {std::string("\x01\x00\x00\x00\x04\x00\x00\x80k\x00\x00\x00\x09\x00\x00\x00", 16)},  // type 9
      {std::string("\x01\x00\x00\x00\x04\x00\x00\x80k\x00\x00\x00\x00\x00\x00\x00", 16)},  // type 0
      {std::string("\xff\xff\xff\x7f", 4)},                                              // count too big
      {std::string("\x01\x00\x00\x00\x03\x00\x00\x80k\x00\x01\x00\x00\x00", 14)},          // odd length
      {std::string("\x01\x00\x00\x00\x04\x00\x00\x80kk\x01\x00\x00\x00", 14)},             // no terminator
  };
  for (const auto& c : cases) {
    MemBinSource src(c.bytes);
    std::unique_ptr<Value> v(json_readObject(&src));
    EXPECT_EQ(v, nullptr);
  }
  std::string empty("\x00\x00\x00\x00", 4);  // count 0 and negative counts give empty containers
  MemBinSource src(empty);
  std::unique_ptr<Value> e(json_readArray(&src));
  ASSERT_NE(e, nullptr);
  std::string neg("\xff\xff\xff\xff", 4);
  MemBinSource srcNeg(neg);
  std::unique_ptr<Value> n(json_readArray(&srcNeg));
  ASSERT_NE(n, nullptr);
  // The 4 bytes cover h and its zero unit; the resulting value leaves the terminator out.
  std::string str("\x04\x00\x00\x80h\x00\x00\x00", 8);
  MemBinSource srcStr(str);
  std::unique_ptr<json::StringValue> s(json_readString(&srcStr));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, u"h");
}

}  // namespace
