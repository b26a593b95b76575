// Typed values and the containers built from them.
//
// A `Value` is a small tagged cell (number, integer, flag, text, native callback, pointer,
// or a counted reference to a shared map, a value array or a script function). Animation
// parameters, the animated properties of layers and the argument lists of callbacks travel
// through the engine as `ValueMap`s: maps from UTF-16 keys to Values, iterated in key order
// (UTF-16 code units, a shorter prefix first).
//
// Ownership: a Value owns its text (deep-copied on copy) and one reference to a shared
// payload (map, array, script function); copying a Value takes one more reference, clearing
// it drops one. Value is also a C++ value type (copy, move and destruction follow the same
// rules), so the containers below hold Values directly.
//
// Sections: Value; ValueMap; SharedValueMap; ValueArray; ScriptFunction and its hooks.
//
// None of these types locks by itself: maps that tweens read or write are touched only under
// the tweener lock (anim/tweener.h).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum ValueType : int32_t {
  VT_NONE = 0,
  VT_MAP = 1,       // SharedValueMap*, one reference
  VT_NUMBER = 2,    // 32-bit float
  VT_INT = 3,       // signed 32-bit
  VT_BOOL = 4,      // 0 or 1
  VT_STRING = 5,    // heap UTF-16 text, owned
  VT_CALLBACK = 6,  // ValueCallback, not owned
  VT_POINTER = 7,   // any pointer, not owned
  VT_ARRAY = 8,     // ValueArray*, may be null, one reference
  VT_SCRIPT = 9,    // ScriptFunction*, one reference
};

struct SharedValueMap;
struct ValueArray;
struct ScriptFunction;

// A native callback: the tween's target and the parameter array (or null).
using ValueCallback = void (*)(SharedValueMap* target, ValueArray* params);

// ---------------------------------------------------------------------------------------------
// Value

struct Value {
  ValueType type = VT_NONE;
  union {
    float number;
    int32_t integer;
    bool flag;
    std::u16string* string;
    ValueCallback callback;
    void* pointer;
    SharedValueMap* map;
    ValueArray* array;
    ScriptFunction* script;
  };

  Value() : pointer(nullptr) {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
};

// Releases the payload by tag (text freed, shared payloads lose one reference), then VT_NONE.
void Value_clear(Value* value);
// Makes `target` a copy of `source`: text copied, shared payloads referenced once more.
// Whatever `target` held is released after the copy, so any target is safe.
void Value_copy(Value* target, const Value& source);
// Copies `source` into `target`, then releases what `target` held. Safe when `source` is
// `target` itself or lives inside something `target` owns.
void Value_assign(Value* target, const Value& source);

void Value_setString(Value* value, std::u16string_view text);
void Value_setMap(Value* value, SharedValueMap* map);      // takes a reference (not for null)
void Value_setArray(Value* value, ValueArray* array);      // takes a reference (not for null)
void Value_setScript(Value* value, ScriptFunction* fn);    // takes a reference (not for null)
void Value_setNumber(Value* value, float number);
void Value_setInt(Value* value, int32_t number);
void Value_setBool(Value* value, bool flag);
void Value_setCallback(Value* value, ValueCallback callback);
void Value_setPointer(Value* value, void* pointer);

// The number of a VT_NUMBER, a VT_INT converted, 0 or 1 for a VT_BOOL, 0 otherwise.
float Value_toNumber(const Value& value);
// The text of a VT_STRING, "" for every other tag (numbers are not formatted).
std::u16string PropertyValue_toString(const Value& value);

// ---------------------------------------------------------------------------------------------
// ValueMap

// An ordered map from key to Value. Entries are only added or removed through these members,
// so a pointer to an entry stays valid until `generation()` changes (any erase, clear or
// whole-map assignment moves it on); the tweener caches entry pointers on that basis.
class ValueMap {
public:
  using Entries = std::map<std::u16string, Value, std::less<>>;

  ValueMap() = default;
  ValueMap(const ValueMap& other) : entries_(other.entries_) {}
  ValueMap& operator=(const ValueMap& other);
  ~ValueMap() = default;

  const Value* find(std::u16string_view key) const;
  Value* find(std::u16string_view key);
  // The entry for writing: a VT_NONE Value is inserted first when the key is missing.
  Value& slot(std::u16string_view key);
  bool erase(std::u16string_view key);
  void clear();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entries::iterator begin() { return entries_.begin(); }
  Entries::iterator end() { return entries_.end(); }
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }
  uint64_t generation() const { return generation_; }

private:
  Entries entries_;
  uint64_t generation_ = 0;  // moves on whenever entries may have been freed
};

// Reads: a missing key gives the neutral value and leaves the map unchanged.
float ValueMap_getNumber(const ValueMap* map, std::u16string_view key);
// A VT_INT unchanged, a VT_NUMBER truncated toward zero, 0 or 1 for a VT_BOOL, else 0.
int32_t ValueMap_getInt(const ValueMap* map, std::u16string_view key);
Value ValueMap_getValue(const ValueMap* map, std::u16string_view key);  // a copy
std::u16string PropertyMap_getOrEmpty(const ValueMap* map, std::u16string_view key);

// Writes: the old Value of the key is released and replaced.
void ValueMap_setNumber(ValueMap* map, std::u16string_view key, float number);
void ValueMap_setInt(ValueMap* map, std::u16string_view key, int32_t number);
void ValueMap_setBool(ValueMap* map, std::u16string_view key, bool flag);
void ValueMap_setString(ValueMap* map, std::u16string_view key, std::u16string_view text);
void ValueMap_setFunction(ValueMap* map, std::u16string_view key, ValueCallback callback);
void ValueMap_setObject(ValueMap* map, std::u16string_view key, ValueArray* array);

// ---------------------------------------------------------------------------------------------
// SharedValueMap: a counted ValueMap (the target of tweens). Records that extend it (the
// layer animation properties) derive from it and are freed through the same release.

struct SharedValueMap : ValueMap {
  int32_t refCount = 1;  // the creator holds the first reference
  SharedValueMap() = default;
  SharedValueMap(const SharedValueMap&) = delete;  // counted: shared, never copied
  SharedValueMap& operator=(const SharedValueMap&) = delete;
  virtual ~SharedValueMap() = default;
};

SharedValueMap* SharedValueMap_new();
void SharedValueMap_retain(SharedValueMap* map);
// Drops one reference; the last one clears the Values and frees the object.
void SharedValueMap_release(SharedValueMap* map);

// ---------------------------------------------------------------------------------------------
// ValueArray: a counted, growable list of Values (callback parameters, property-name lists).

struct ValueArray {
  std::vector<Value> items;
  int32_t refCount = 1;
  ValueArray() = default;
  ValueArray(const ValueArray&) = delete;  // counted: shared, never copied
  ValueArray& operator=(const ValueArray&) = delete;
};

ValueArray* ValueArray_new();                       // empty, count 1
void ValueArray_init(ValueArray* array);            // empties it, count 1
ValueArray* ValueArray_newWithPointer(void* pointer);
void ValueArray_pushNumber(ValueArray* array, float number);
void ValueArray_pushPointer(ValueArray* array, void* pointer);
void ValueArray_pushString(ValueArray* array, std::u16string_view text);
void ValueArray_retain(ValueArray* array);
// Drops one reference; the last one clears the Values in order and frees the array.
void ValueArray_release(ValueArray* array);

// ---------------------------------------------------------------------------------------------
// ScriptFunction: holds one object of a document-script machine (a closure, or an array whose
// elements are the arguments of a call) in the script library's two-word form. The document
// script bindings make these (taking a script reference to the object) and fill the hooks.

struct ScriptFunction {
  int32_t refCount = 1;
  void* vm = nullptr;         // the script machine that owns the object
  uint32_t objectType = 0;    // the held object: type word
  uint64_t objectValue = 0;   //                   value word
  ScriptFunction() = default;
  ScriptFunction(const ScriptFunction&) = delete;  // counted: shared, never copied
  ScriptFunction& operator=(const ScriptFunction&) = delete;
};

// Filled by the document scripts' bindings; empty slots release and call nothing.
struct ScriptFunctionHooks {
  // Releases the held script object (the holder itself is freed by ScriptFunction_release).
  void (*releaseObject)(void* user, ScriptFunction* fn);
  // Calls a closure without arguments, or with the elements of `args` (a held array).
  void (*callClosure)(void* user, ScriptFunction* closure);
  void (*callClosureWithArgs)(void* user, ScriptFunction* closure, ScriptFunction* args);
  void* user;
};

// Installs the hooks (copied); null removes them. Set once at start-up, before any script
// function exists.
void ScriptFunction_setHooks(const ScriptFunctionHooks* hooks);
const ScriptFunctionHooks& ScriptFunction_hooks();

ScriptFunction* ScriptFunction_new(void* vm, uint32_t objectType, uint64_t objectValue);
void ScriptFunction_retain(ScriptFunction* fn);
// Drops one reference; the last one releases the held object through the hooks and frees
// the holder.
void ScriptFunction_release(ScriptFunction* fn);
