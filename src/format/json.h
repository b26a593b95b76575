// JSON values: a reduced JSON text dialect (motion-character timelines) and a binary form (the
// variable store saved with the game).
//
// Text dialect: the top level is an object or an array; strings have no escapes (a backslash is
// an ordinary character) and may not hold tabs or line breaks; numbers are an optional sign,
// digits and one '.', stored as 32-bit floats; the only identifier is null (any case); objects
// need at least one member and accept a missing comma between members; arrays hold only objects
// and arrays and accept a trailing comma. Tokens longer than 63 characters and nesting deeper
// than 256 are refused. Bad text gives null, never a half-built value.
//
// The parse state is per call, so any thread may parse at any time.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class BinSource;
class BinSink;
struct StreamIO;

namespace json {

enum TokenError { TokenError_Bad = 0 };  // thrown inside the parser on any bad input

enum Type : uint32_t { kNull = 1, kNumber = 2, kString = 3, kObject = 4, kArray = 5 };

struct Value {
  explicit Value(uint32_t t) : type(t) {}
  virtual ~Value() = default;
  virtual Value* clone() const = 0;
  // Writes the value's body in the binary form (no type code).
  virtual bool writeBinary(BinSink* sink) const = 0;
  uint32_t type;
};

struct NullValue : Value {
  NullValue() : Value(kNull) {}
  Value* clone() const override { return new NullValue; }
  bool writeBinary(BinSink* sink) const override;
};

struct NumberValue : Value {
  explicit NumberValue(float v = 0) : Value(kNumber), value(v) {}
  Value* clone() const override { return new NumberValue(value); }
  bool writeBinary(BinSink* sink) const override;
  float value;
};

struct StringValue : Value {
  explicit StringValue(std::u16string v = {}) : Value(kString), value(std::move(v)) {}
  Value* clone() const override { return new StringValue(value); }
  bool writeBinary(BinSink* sink) const override;
  std::u16string value;
};

struct ObjectValue : Value {
  ObjectValue() : Value(kObject) {}
  Value* clone() const override;
  bool writeBinary(BinSink* sink) const override;
  // Adds a member unless the key exists (the first value stays); takes ownership either way.
  bool insert(std::u16string key, Value* value);
  const Value* find(std::u16string_view key) const;
  std::map<std::u16string, std::unique_ptr<Value>, std::less<>> members;  // unit-by-unit order
};

struct ArrayValue : Value {
  ArrayValue() : Value(kArray) {}
  Value* clone() const override;
  bool writeBinary(BinSink* sink) const override;
  std::vector<std::unique_ptr<Value>> items;
};

}  // namespace json

// The game's variable store: an object with its own lock, held by its users while they read or
// change its members. A clone is a plain object.
struct tagVariables : json::ObjectValue {
  std::recursive_mutex lock;
};

// Parses text (already decoded to UTF-16). Null for empty or bad input.
json::Value* json_parseText(std::u16string_view text);
// Parses a whole UTF-8 document.
json::Value* json_parseUtf8(std::string_view utf8);
// Reads a text stream (items are code points or UTF-16 units) to its end and parses it.
json::Value* json_parseStream(StreamIO* stream);
// Opens the path as UTF-8 text, inflated first when the extension is "txtz" (any case).
json::Value* json_loadFile(const char16_t* path);

// Binary form readers; null (or false) on damaged data, leaving nothing behind.
json::ObjectValue* json_readObject(BinSource* src);
json::ArrayValue* json_readArray(BinSource* src);
json::StringValue* json_readString(BinSource* src);
// Adds the members of an object body to an existing object; on damaged data the object is left
// unchanged and false returned.
bool json_ObjectValue_read(json::ObjectValue* object, BinSource* src);
