/*
 * Builds trees of JSON values from text or from binary data, and writes them back in the binary
 * form. For text, Parse primes a Parser, whose Next turns characters into tokens while ParseObject
 * and ParseArray call each other for nested values; bad input throws out of the whole descent and
 * comes back as null. For binary data, ReadBody picks a reader by type code and recurses through
 * ReadMembers and ReadItems, whose layout mirrors the writeBinary methods. Unfinished containers
 * are held by unique_ptr, so giving up at any depth frees what was built.
 */
#include "format/json.h"

#include <charconv>
#include <cstring>

#include "base/path.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

using namespace json;

namespace {

constexpr size_t kMaxToken = 63;
// Bounds the recursion, and with it the stack used. The text parser counts the outermost container
// as level 1, the binary reader counts it as level 0.
constexpr int kMaxDepth = 256;

enum Tok {
  kIdent = 0, kNumberTok = 1, kStringTok = 2, kEndTok = 4,
  kOpenObj = 5, kCloseObj = 6, kOpenArr = 7, kCloseArr = 8, kComma = 9, kColon = 10
};

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// One parse: lexer and parser state live here, on the caller's stack. Units is where the text
// comes from (TextUnits, or StreamUnits to parse a file while reading it, without holding it).
template <class Units>
struct Parser {
  explicit Parser(Units units) : in(std::move(units)) {}
  Units in;
  // One character of lookahead, -1 at the end. Advance must fill it before the first Next, and
  // Next leaves it on the character after the token.
  int c = -1;
  int tok = kEndTok;
  std::u16string token;
  int line = 1;
  int depth = 0;

  void Advance() { c = in.next(); }
  // Leaves by exception, so it may be called only beneath the try in Parse. The reported line is
  // the one the lexer has reached.
  [[noreturn]] void Fail(const char16_t* why) {
    DebugLog(u"! json : %s at line %d\n", why, line);
    throw TokenError_Bad;
  }
  void Keep(int ch) {
    // A token of 63 units passes; the 64th raises the error.
    if (token.size() >= kMaxToken) Fail(u"token too long");
    token.push_back(char16_t(ch));
  }

  void Next() {
    while (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      if (c == '\n') line++;
      Advance();
    }
    // The previous token's text is lost here, so callers copy or convert it before asking for the
    // next one.
    token.clear();
    if (c == -1) { tok = kEndTok; return; }
    if (IsLetter(c)) {
      while (IsLetter(c) || IsDigit(c)) { Keep(c); Advance(); }
      tok = kIdent;
      return;
    }
    if (c == '"') {
      Advance();
      while (c != '"') {
        if (c == -1 || c == '\t' || c == '\n' || c == '\r') Fail(u"unterminated string");
        Keep(c);
        Advance();
      }
      Advance();
      tok = kStringTok;
      return;
    }
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      // A second dot ends the number: "1.2.3" gives "1.2" and then ".3", which the object parser
      // rejects because it expects a member name. Exponents fail likewise, "1e5" being a number
      // followed by an identifier.
      bool dot = (c == '.');
      Keep(c);
      Advance();
      for (;;) {
        if (IsDigit(c)) { Keep(c); Advance(); }
        else if (c == '.' && !dot) { dot = true; Keep(c); Advance(); }
        else break;
      }
      tok = kNumberTok;
      return;
    }
    switch (c) {
      case ',': tok = kComma; break;
      case ':': tok = kColon; break;
      case '[': tok = kOpenArr; break;
      case ']': tok = kCloseArr; break;
      case '{': tok = kOpenObj; break;
      case '}': tok = kCloseObj; break;
      default: Fail(u"unexpected character");
    }
    Advance();
  }

  // After a closing bracket: the top-level value ends the parse; text after it is not read.
  void NextAfterClose() {
    // Depth has already been lowered by the caller, so 0 means the outermost bracket has closed.
    // One unit past that bracket has been fetched, but it is not examined.
    if (depth > 0) Next();
    else tok = kEndTok;
  }

  static float ToFloat(const std::u16string& t) {
    std::string a(t.begin(), t.end());
    const char* p = a.c_str();
    bool neg = false;
    // from_chars does not accept a leading '+', so the sign is taken off by hand: "-.5" is read as
    // 0.5 and then negated.
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    float v = 0;
    auto r = std::from_chars(p, a.c_str() + a.size(), v, std::chars_format::fixed);
    // A lone sign has no digits and becomes zero, and so does a number outside the range of a
    // float, such as 1 followed by 40 zeros.
    if (r.ec != std::errc()) v = 0;
    return neg ? -v : v;
  }

  void Enter() {
    if (++depth > kMaxDepth) Fail(u"nesting too deep");
  }

  // Expects tok to be the opening brace and returns with tok on whatever follows the closing one.
  // ParseArray keeps the same contract, so either can call the other.
  ObjectValue* ParseObject() {
    Enter();
    std::unique_ptr<ObjectValue> obj(new ObjectValue);
    Next();
    for (;;) {
      // Checked on each round, so "{}" and a comma just before the closing brace are both refused.
      // Without a comma the loop simply comes back here, which is why {"a":1 "b":2} is accepted.
      if (tok != kStringTok) Fail(u"member name expected");
      std::u16string key = token;
      Next();
      if (tok != kColon) Fail(u"':' expected");
      Next();
      std::unique_ptr<Value> v;
      // Simple values must step to the next token themselves; the nested parsers have already done
      // so when they return.
      if (tok == kStringTok) { v.reset(new StringValue(token)); Next(); }
      else if (tok == kNumberTok) { v.reset(new NumberValue(ToFloat(token))); Next(); }
      else if (tok == kIdent && U16_IEquals(token, u"null")) { v.reset(new NullValue); Next(); }
      else if (tok == kOpenObj) v.reset(ParseObject());
      else if (tok == kOpenArr) v.reset(ParseArray());
      else Fail(u"value expected");
      // With a repeated name the later value is freed by insert: {"a":1,"a":2} keeps 1.
      obj->insert(std::move(key), v.release());
      if (tok == kComma) { Next(); continue; }
      if (tok == kCloseObj) break;
    }
    depth--;
    NextAfterClose();
    return obj.release();
  }

  ArrayValue* ParseArray() {
    Enter();
    std::unique_ptr<ArrayValue> arr(new ArrayValue);
    Next();
    // The test comes before the first item, so "[]" is valid, and it is repeated after a comma, so
    // "[[],]" is too. Two commas in a row fail, because the second is neither a bracket nor a
    // brace.
    while (tok != kCloseArr) {
      if (tok == kOpenObj) arr->items.emplace_back(ParseObject());
      else if (tok == kOpenArr) arr->items.emplace_back(ParseArray());
      else Fail(u"object or array expected");
      if (tok == kComma) Next();
    }
    arr->items.shrink_to_fit();
    depth--;
    NextAfterClose();
    return arr.release();
  }
};

// Binary reading.
Value* ReadBody(uint32_t type, BinSource* src, int depth);

bool ReadMembers(ObjectValue* obj, BinSource* src, int depth) {
  uint32_t n;
  if (!Bin_ReadU32(src, &n)) return false;
  // A count of zero, or one that is negative as a signed number, is read as an empty object.
  if (int32_t(n) <= 0) return true;
  int64_t left = src->Remaining();
  // With 80 bytes left, at most 10 members are believed. A negative Remaining skips the test, and
  // a false count is then caught when a read fails.
  if (left >= 0 && uint64_t(n) > uint64_t(left) / 8) {  // a key and a type code at least
    DebugLog(u"! json : %u members cannot fit in the data\n", n);
    return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    std::u16string key;
    uint32_t type;
    if (!LpStr_Read(src, &key) || !Bin_ReadU32(src, &type)) return false;
    Value* v = ReadBody(type, src, depth + 1);
    // Members read so far stay in obj, so the caller has to throw that object away on failure.
    if (!v) return false;
    obj->insert(std::move(key), v);
  }
  return true;
}

bool ReadItems(ArrayValue* arr, BinSource* src, int depth) {
  uint32_t n;
  if (!Bin_ReadU32(src, &n)) return false;
  if (int32_t(n) <= 0) return true;
  int64_t left = src->Remaining();
  // An item needs at least its 4-byte type code, since a null has no body: 40 bytes left allow 10
  // items.
  if (left >= 0 && uint64_t(n) > uint64_t(left) / 4) {
    DebugLog(u"! json : %u items cannot fit in the data\n", n);
    return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint32_t type;
    if (!Bin_ReadU32(src, &type)) return false;
    Value* v = ReadBody(type, src, depth + 1);
    if (!v) return false;
    arr->items.emplace_back(v);
  }
  return true;
}

// The type code has already been read, or is implied by the caller. The returned value belongs to
// the caller, and null means failure, as a JSON null is a NullValue object.
Value* ReadBody(uint32_t type, BinSource* src, int depth) {
  if (depth > kMaxDepth) {
    DebugLog(u"! json : binary data nested too deep\n");
    return nullptr;
  }
  switch (type) {
    case kNull: return new NullValue;
    case kNumber: {
      uint32_t bits;
      if (!Bin_ReadU32(src, &bits)) return nullptr;
      float f;
      // Copying the bits restores exactly the float that NumberValue::writeBinary stored.
      memcpy(&f, &bits, 4);
      return new NumberValue(f);
    }
    case kString: {
      std::u16string s;
      if (!LpStr_Read(src, &s)) return nullptr;
      return new StringValue(std::move(s));
    }
    case kObject: {
      std::unique_ptr<ObjectValue> o(new ObjectValue);
      return ReadMembers(o.get(), src, depth) ? o.release() : nullptr;
    }
    case kArray: {
      std::unique_ptr<ArrayValue> a(new ArrayValue);
      return ReadItems(a.get(), src, depth) ? a.release() : nullptr;
    }
    default:
      DebugLog(u"! json : unknown type code %u in binary data\n", type);
      return nullptr;
  }
}

}  // namespace

namespace json {

// The type code written by the container already says everything about a null.
bool NullValue::writeBinary(BinSink*) const { return true; }

bool NumberValue::writeBinary(BinSink* sink) const {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return Bin_WriteU32(sink, bits);
}

bool StringValue::writeBinary(BinSink* sink) const { return LpStr_Write(sink, value); }

bool ObjectValue::insert(std::u16string key, Value* value) {
  // Ownership is taken first, so a value refused because of an existing key is still freed.
  std::unique_ptr<Value> owned(value);
  return members.emplace(std::move(key), std::move(owned)).second;
}

const Value* ObjectValue::find(std::u16string_view key) const {
  // The map's transparent comparison lets the view be searched for directly, without building a
  // string.
  auto it = members.find(key);
  return it == members.end() ? nullptr : it->second.get();
}

Value* ObjectValue::clone() const {
  auto* o = new ObjectValue;
  for (const auto& [k, v] : members) o->members.emplace(k, std::unique_ptr<Value>(v->clone()));
  return o;
}

bool ObjectValue::writeBinary(BinSink* sink) const {
  if (!Bin_WriteU32(sink, uint32_t(members.size()))) return false;
  // The map is sorted, so equal contents are written in the same order whatever the order of
  // insertion. ReadMembers expects this sequence of key, type code and body.
  for (const auto& [k, v] : members)
    if (!LpStr_Write(sink, k) || !Bin_WriteU32(sink, v->type) || !v->writeBinary(sink)) return false;
  return true;
}

Value* ArrayValue::clone() const {
  auto* a = new ArrayValue;
  a->items.reserve(items.size());
  for (const auto& v : items) a->items.emplace_back(v->clone());
  return a;
}

bool ArrayValue::writeBinary(BinSink* sink) const {
  if (!Bin_WriteU32(sink, uint32_t(items.size()))) return false;
  for (const auto& v : items)
    if (!Bin_WriteU32(sink, v->type) || !v->writeBinary(sink)) return false;
  return true;
}

}  // namespace json

namespace {

template <class Units>
Value* Parse(Units in) {
  Parser<Units> p(std::move(in));
  try {
    p.Advance();
    p.Next();
    // Text holding nothing but white space yields null without a log line, unlike malformed text.
    if (p.tok == kEndTok) return nullptr;
    if (p.tok == kOpenObj) return p.ParseObject();
    if (p.tok == kOpenArr) return p.ParseArray();
    p.Fail(u"object or array expected");
  } catch (TokenError) {
    return nullptr;
  }
}

}  // namespace

Value* json_parseText(std::u16string_view text) { return Parse(TextUnits{text}); }

// The decoded text has to last only for this call, as the values keep their own copies of the
// strings.
Value* json_parseUtf8(std::string_view utf8) { return json_parseText(Text_FromUtf8(utf8)); }

Value* json_parseStream(StreamIO* stream) {
  if (!stream) return nullptr;
  // Parsing stops at the closing bracket or at an error, so the remainder is read below in either
  // case. The stream stays open for the caller.
  Value* v = Parse(StreamUnits(stream));
  std::string rest;
  FormatIO_ReadAll(stream, &rest);  // to its end, as callers expect
  return v;
}

// Parsed while it is read: the text is never held whole, only the values built from it.
Value* json_loadFile(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* ext = Path_GetExtension(path);
  bool txtz = ext && U16_ICmp(ext, u"txtz") == 0;
  StreamIO* s = StreamIO_Open(path, txtz ? u"UTF8_I:ZLI" : u"UTF8_I");
  if (!s) return nullptr;
  // Held by a unique_ptr so that the finished tree is freed if finishing the read reports a
  // failure.
  std::unique_ptr<Value> v(Parse(StreamUnits(s)));
  if (!FormatIO_FinishReading(s, path)) return nullptr;
  return v.release();
}

ObjectValue* json_readObject(BinSource* src) {
  // The cast holds because ReadBody, given kObject, returns either an ObjectValue or null. No type
  // code is consumed, so the source must stand at the member count.
  return static_cast<ObjectValue*>(ReadBody(kObject, src, 0));
}
ArrayValue* json_readArray(BinSource* src) {
  return static_cast<ArrayValue*>(ReadBody(kArray, src, 0));
}
StringValue* json_readString(BinSource* src) {
  return static_cast<StringValue*>(ReadBody(kString, src, 0));
}

bool json_ObjectValue_read(ObjectValue* object, BinSource* src) {
  if (!object) return false;
  // Everything is read into a temporary object first, so a failure halfway through cannot leave
  // some members added.
  ObjectValue tmp;
  if (!ReadMembers(&tmp, src, 0)) return false;
  // Names the object already has keep their present values, and the call still returns true.
  for (auto& [k, v] : tmp.members) object->insert(k, v.release());
  return true;
}
