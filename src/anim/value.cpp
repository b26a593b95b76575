/*
 * Copies, moves and releases tagged Values and the counted containers that hold them. Copying goes
 * through CopyPayload and releasing through ReleasePayload, so the tag alone decides whether a
 * payload is duplicated, counted or merely carried as bits. Setters for owned payloads build a
 * complete temporary and move it into the target, which releases the old payload last; setters for
 * plain payloads clear first and then write. The map helpers reach a cell through find for reads
 * and slot for writes, then rely on those same setters. Reference counts are plain integers, so
 * holders on several threads need a lock around them.
 */
#include "anim/value.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/hooks.h"

// ---------------------------------------------------------------------------------------------
// Value

namespace {

// Takes what `source` refers to for a second Value: text copied, shared payloads counted.
// Returns the payload of the copy in `out` (tag excluded).
void CopyPayload(Value* out, const Value& source) {
  // Copies the whole pointer-sized union whichever member is active, so numbers, flags, callbacks
  // and plain pointers need no case below. For text this is only a borrowed pointer until the
  // VT_STRING case replaces it with a new string.
  std::memcpy(static_cast<void*>(&out->pointer), &source.pointer, sizeof(void*));
  switch (source.type) {
    case VT_STRING:
      out->string = source.string ? new std::u16string(*source.string) : nullptr;
      break;
    case VT_MAP:
      if (source.map) SharedValueMap_retain(source.map);
      break;
    case VT_ARRAY:
      if (source.array) ValueArray_retain(source.array);
      break;
    case VT_SCRIPT:
      if (source.script) ScriptFunction_retain(source.script);
      break;
    default:
      break;
  }
}

// Releases the payload of a Value by its tag and leaves it VT_NONE.
void ReleasePayload(Value* value) {
  // Tag and payload are saved and the cell is emptied before anything is released. A release can
  // run arbitrary destructors, and one that reaches this cell again finds VT_NONE instead of
  // releasing the payload twice.
  ValueType type = value->type;
  void* payload = value->pointer;
  value->type = VT_NONE;
  value->pointer = nullptr;
  switch (type) {
    case VT_STRING:
      delete static_cast<std::u16string*>(payload);
      break;
    case VT_MAP:
      if (payload) SharedValueMap_release(static_cast<SharedValueMap*>(payload));
      break;
    case VT_ARRAY:
      if (payload) ValueArray_release(static_cast<ValueArray*>(payload));
      break;
    case VT_SCRIPT:
      if (payload) ScriptFunction_release(static_cast<ScriptFunction*>(payload));
      break;
    default:
      break;
  }
}

}  // namespace

// The tag is set last; until then the member initializer keeps it VT_NONE.
Value::Value(const Value& other) : pointer(nullptr) {
  CopyPayload(this, other);
  type = other.type;
}

// Hands the payload over without touching any count; the source becomes VT_NONE, so its destructor
// releases nothing. Being noexcept also lets std::vector move Values when it grows, rather than
// copy them.
Value::Value(Value&& other) noexcept : type(other.type), pointer(nullptr) {
  std::memcpy(static_cast<void*>(&pointer), &other.pointer, sizeof(void*));
  other.type = VT_NONE;
  other.pointer = nullptr;
}

Value& Value::operator=(const Value& other) {
  Value_assign(this, other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  // A self-move has to be skipped: `old` would take the payload, the fields would be read back
  // from the emptied cell, and the value would be lost.
  if (this != &other) {
    Value old(std::move(*this));
    std::memcpy(static_cast<void*>(&pointer), &other.pointer, sizeof(void*));
    type = other.type;
    other.type = VT_NONE;
    other.pointer = nullptr;
  }  // `old` is released here, after the move, in case `other` lived inside it
  return *this;
}

Value::~Value() { ReleasePayload(this); }

void Value_clear(Value* value) { ReleasePayload(value); }

void Value_copy(Value* target, const Value& source) { Value_assign(target, source); }

void Value_assign(Value* target, const Value& source) {
  // Copy first: the source may be the target itself, or live inside what the target owns.
  Value copy(source);
  *target = std::move(copy);
}

// The text is copied before the old payload goes, so `text` may be a view into the string that
// `value` holds now.
void Value_setString(Value* value, std::u16string_view text) {
  Value v;
  v.string = new std::u16string(text);
  v.type = VT_STRING;
  *value = std::move(v);
}

void Value_setMap(Value* value, SharedValueMap* map) {
  // The new reference is taken before the old one is dropped. Setting the map a Value already
  // holds, with a count of 1, goes 1, 2, 1 and never reaches zero. A null map is stored as VT_MAP
  // with a null payload.
  if (map) SharedValueMap_retain(map);
  Value v;
  v.map = map;
  v.type = VT_MAP;
  *value = std::move(v);
}

void Value_setArray(Value* value, ValueArray* array) {
  // Same order as for maps: retain first, so storing the array already held cannot free it.
  if (array) ValueArray_retain(array);
  Value v;
  v.array = array;
  v.type = VT_ARRAY;
  *value = std::move(v);
}

void Value_setScript(Value* value, ScriptFunction* fn) {
  if (fn) ScriptFunction_retain(fn);
  Value v;
  v.script = fn;
  v.type = VT_SCRIPT;
  *value = std::move(v);
}

void Value_setNumber(Value* value, float number) {
  // A cell that is already a number owns nothing, so it is overwritten without a clear; any other
  // tag may hold a payload that must go first.
  if (value->type != VT_NUMBER) Value_clear(value);
  value->number = number;
  value->type = VT_NUMBER;
}

void Value_setInt(Value* value, int32_t number) {
  Value_clear(value);
  value->integer = number;
  value->type = VT_INT;
}

void Value_setBool(Value* value, bool flag) {
  Value_clear(value);
  value->flag = flag;
  value->type = VT_BOOL;
}

void Value_setCallback(Value* value, ValueCallback callback) {
  Value_clear(value);
  value->callback = callback;
  value->type = VT_CALLBACK;
}

// No reference is taken, so the pointee must outlive every use made of it through this Value or
// its copies.
void Value_setPointer(Value* value, void* pointer) {
  Value_clear(value);
  value->pointer = pointer;
  value->type = VT_POINTER;
}

float Value_toNumber(const Value& value) {
  switch (value.type) {
    case VT_NUMBER: return value.number;
    // Integers beyond 24 bits are rounded to the nearest float: 16777217 reads as 16777216.
    case VT_INT: return static_cast<float>(value.integer);
    case VT_BOOL: return value.flag ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

std::u16string PropertyValue_toString(const Value& value) {
  if (value.type == VT_STRING && value.string) return *value.string;
  return std::u16string();
}

// ---------------------------------------------------------------------------------------------
// ValueMap

ValueMap& ValueMap::operator=(const ValueMap& other) {
  // Self-assignment leaves the generation alone, so cached entry pointers stay valid. Otherwise
  // the counter of this map moves on by one; the generation of `other` is not taken over.
  if (this != &other) {
    Entries copy(other.entries_);
    entries_.swap(copy);
    ++generation_;
  }  // the old entries are released here, after the new ones are in place
  return *this;
}

// The transparent comparator of Entries compares the view directly, so a lookup builds no
// temporary string.
const Value* ValueMap::find(std::u16string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

Value* ValueMap::find(std::u16string_view key) {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

Value& ValueMap::slot(std::u16string_view key) {
  // Finds the first key not below `key`, which is either the match or the insertion point. With
  // keys "a" and "c", asking for "b" stops at "c" and inserts just before it. Inserting does not
  // move std::map nodes, so the generation stays as it is.
  auto it = entries_.lower_bound(key);
  if (it != entries_.end() && it->first == key) return it->second;
  return entries_.emplace_hint(it, std::u16string(key), Value())->second;
}

bool ValueMap::erase(std::u16string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // Moved on only when an entry is really removed; a missing key invalidates no cached pointer.
  ++generation_;
  // Unlink before releasing, so a release that reaches back into this map sees it consistent.
  Value old(std::move(it->second));
  entries_.erase(it);
  return true;
}

void ValueMap::clear() {
  ++generation_;
  // The entries are swapped out and freed on return, when this map is already empty, so releases
  // that look into it find no half-destroyed entries.
  Entries old;
  old.swap(entries_);
}

// Like the other map helpers, this needs a non-null map; only the key may be missing.
float ValueMap_getNumber(const ValueMap* map, std::u16string_view key) {
  const Value* v = map->find(key);
  return v ? Value_toNumber(*v) : 0.0f;
}

int32_t ValueMap_getInt(const ValueMap* map, std::u16string_view key) {
  const Value* v = map->find(key);
  if (!v) return 0;
  switch (v->type) {
    case VT_INT: return v->integer;
    case VT_BOOL: return v->flag ? 1 : 0;
    case VT_NUMBER: {
      // Truncate toward zero. A NaN or a number outside the 32-bit range gives INT32_MIN,
      // the x86 conversion's "integer indefinite", without undefined behaviour.
      float f = v->number;
      // -2147483904 is the next float below -2147483648, so the strict comparison still admits
      // INT32_MIN itself. The largest float under the upper limit is 2147483520. NaN fails both
      // comparisons, which is why the test is written as a negated range.
      if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
      return static_cast<int32_t>(f);
    }
    default: return 0;
  }
}

// The copy holds its own text or reference, so it stays usable after the entry is erased or
// overwritten.
Value ValueMap_getValue(const ValueMap* map, std::u16string_view key) {
  const Value* v = map->find(key);
  return v ? Value(*v) : Value();
}

std::u16string PropertyMap_getOrEmpty(const ValueMap* map, std::u16string_view key) {
  const Value* v = map->find(key);
  return v ? PropertyValue_toString(*v) : std::u16string();
}

// As in the setters below, an existing entry is rewritten in place, so cached pointers to it stay
// valid and see the new value.
void ValueMap_setNumber(ValueMap* map, std::u16string_view key, float number) {
  Value_setNumber(&map->slot(key), number);
}

void ValueMap_setInt(ValueMap* map, std::u16string_view key, int32_t number) {
  Value_setInt(&map->slot(key), number);
}

void ValueMap_setBool(ValueMap* map, std::u16string_view key, bool flag) { Value_setBool(&map->slot(key), flag); }

void ValueMap_setString(ValueMap* map, std::u16string_view key, std::u16string_view text) {
  Value_setString(&map->slot(key), text);
}

void ValueMap_setFunction(ValueMap* map, std::u16string_view key, ValueCallback callback) {
  Value_setCallback(&map->slot(key), callback);
}

// The entry takes its own reference; a caller that created the array still has to release the one
// it holds.
void ValueMap_setObject(ValueMap* map, std::u16string_view key, ValueArray* array) {
  Value_setArray(&map->slot(key), array);
}

// ---------------------------------------------------------------------------------------------
// SharedValueMap

SharedValueMap* SharedValueMap_new() { return new SharedValueMap(); }

void SharedValueMap_retain(SharedValueMap* map) { ++map->refCount; }

void SharedValueMap_release(SharedValueMap* map) {
  // The virtual destructor lets this delete free derived records as well.
  if (--map->refCount == 0) delete map;
}

// ---------------------------------------------------------------------------------------------
// ValueArray

ValueArray* ValueArray_new() { return new ValueArray(); }

// Forces the count to 1 whatever it was, so it is meant for an array with a single holder. The old
// items are released on return, after the array is empty.
void ValueArray_init(ValueArray* array) {
  std::vector<Value> old;
  old.swap(array->items);
  array->refCount = 1;
}

ValueArray* ValueArray_newWithPointer(void* pointer) {
  ValueArray* array = ValueArray_new();
  ValueArray_pushPointer(array, pointer);
  return array;
}

void ValueArray_pushNumber(ValueArray* array, float number) {
  Value v;
  Value_setNumber(&v, number);
  // The move passes the payload to the vector, leaving `v` with nothing to release.
  array->items.push_back(std::move(v));
}

void ValueArray_pushPointer(ValueArray* array, void* pointer) {
  Value v;
  Value_setPointer(&v, pointer);
  array->items.push_back(std::move(v));
}

void ValueArray_pushString(ValueArray* array, std::u16string_view text) {
  Value v;
  Value_setString(&v, text);
  array->items.push_back(std::move(v));
}

void ValueArray_retain(ValueArray* array) { ++array->refCount; }

void ValueArray_release(ValueArray* array) {
  if (--array->refCount != 0) return;
  // The standard does not fix the order in which a vector destroys its elements, so this loop is
  // what guarantees first to last. The delete then meets only VT_NONE cells.
  for (Value& v : array->items) Value_clear(&v);  // in order
  delete array;
}

// ---------------------------------------------------------------------------------------------
// ScriptFunction

namespace {
// The one set of hooks of the process, installed by the document-script bindings at start-up.
ScriptFunctionHooks& scriptHooks() {
  // Created on first use with all slots null, so it also works during static initialization.
  static ScriptFunctionHooks hooks{};
  return hooks;
}
}  // namespace

void ScriptFunction_setHooks(const ScriptFunctionHooks* hooks) {
  scriptHooks() = hooks ? *hooks : ScriptFunctionHooks{};
}

const ScriptFunctionHooks& ScriptFunction_hooks() { return scriptHooks(); }

// Only stores the words: the script reference to the object must already be held by the caller,
// and the new holder's first count belongs to the caller too.
ScriptFunction* ScriptFunction_new(void* vm, uint32_t objectType, uint64_t objectValue) {
  ScriptFunction* fn = new ScriptFunction();
  fn->vm = vm;
  fn->objectType = objectType;
  fn->objectValue = objectValue;
  return fn;
}

void ScriptFunction_retain(ScriptFunction* fn) { ++fn->refCount; }

void ScriptFunction_release(ScriptFunction* fn) {
  if (--fn->refCount != 0) return;
  // Runs before the delete because the hook needs the machine and the object words in `fn`. The
  // count is already zero here, so the hook must not retain or release the holder.
  Hook_call(scriptHooks(), &ScriptFunctionHooks::releaseObject, fn);
  delete fn;
}
