// Internal object model of the interpreter: reference-counted heap objects owned by one VM
// (its shared state), values holding strong references, and the containers.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "squirrel/squirrel.h"

namespace sqi {

struct SharedState;
struct Table;
struct Class;
struct FuncProto;
struct WeakRef;

// Every heap object is linked into its VM's list so sq_close can break cycles.
struct GcObj {
  uint32_t refs = 0;
  SQObjectType type;
  SharedState* ss;
  GcObj* prev = nullptr;
  GcObj* next = nullptr;
  size_t accounted = 0;  // bytes counted against the VM's memory cap
  WeakRef* weak = nullptr;  // the weak reference to this object, when one was made
  GcObj(SharedState* s, SQObjectType t);
  virtual ~GcObj();
  // Drops every reference this object holds (used to break cycles at close).
  virtual void clearRefs() {}
  void addRef() { ++refs; }
  void release() {
    if (--refs == 0) released();
  }
  // The last reference went: frees the object (queued while another is being freed).
  void released();
};

inline bool isRefType(SQObjectType t) { return t >= OT_STRING; }

// A value with a strong reference; layout-compatible with the public SQObject.
struct Value : SQObject {
  Value() { _type = OT_NULL; _unVal.pGc = nullptr; }
  Value(const Value& o) { _type = o._type; _unVal = o._unVal; if (isRefType(_type)) _unVal.pGc->addRef(); }
  Value(Value&& o) noexcept { _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.pGc = nullptr; }
  explicit Value(const SQObject& o) { _type = o._type; _unVal = o._unVal; if (isRefType(_type)) _unVal.pGc->addRef(); }
  Value(GcObj* g) {
    if (g) { _type = g->type; _unVal.pGc = g; g->addRef(); } else { _type = OT_NULL; _unVal.pGc = nullptr; }
  }
  static Value Int(SQInteger i) { Value v; v._type = OT_INTEGER; v._unVal.nInteger = i; return v; }
  static Value Float(SQFloat f) { Value v; v._type = OT_FLOAT; v._unVal.pGc = nullptr; v._unVal.fFloat = f; return v; }
  static Value Bool(bool b) { Value v; v._type = OT_BOOL; v._unVal.pGc = nullptr; v._unVal.nBool = b ? 1 : 0; return v; }
  static Value UserPointer(void* p) { Value v; v._type = OT_USERPOINTER; v._unVal.pUserPointer = p; return v; }
  [[gnu::always_inline]] ~Value() { if (isRefType(_type)) _unVal.pGc->release(); }
  [[gnu::always_inline]] Value& operator=(const Value& o) {
    if (isRefType(o._type)) o._unVal.pGc->addRef();
    SQObjectType ot = _type; GcObj* og = _unVal.pGc;
    _type = o._type; _unVal = o._unVal;
    if (isRefType(ot)) og->release();
    return *this;
  }
  [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      SQObjectType ot = _type; GcObj* og = _unVal.pGc;
      _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.pGc = nullptr;
      if (isRefType(ot)) og->release();
    }
    return *this;
  }
  void setInt(SQInteger i) { reset(); _type = OT_INTEGER; _unVal.nInteger = i; }
  void setFloat(SQFloat f) { reset(); _type = OT_FLOAT; _unVal.pGc = nullptr; _unVal.fFloat = f; }
  void setBool(bool b) { reset(); _type = OT_BOOL; _unVal.pGc = nullptr; _unVal.nBool = b; }
  void reset() {
    if (isRefType(_type)) { GcObj* g = _unVal.pGc; _type = OT_NULL; _unVal.pGc = nullptr; g->release(); }
    else { _type = OT_NULL; _unVal.pGc = nullptr; }
  }
  bool isNull() const { return _type == OT_NULL; }
  SQObjectType type() const { return _type; }
  SQInteger i() const { return _unVal.nInteger; }
  SQFloat f() const { return _unVal.fFloat; }
  GcObj* gc() const { return _unVal.pGc; }
  template <class T> T* as() const { return static_cast<T*>(_unVal.pGc); }
};

// A string's text is held once per VM: strings are made through InternString, which gives the
// live string of that text when there is one, so two strings are equal when they are the same
// object (as table keys, ==, and the look-ups of names).
//
// A short string whose last reference goes is not freed at once: it rests in the pool, outside
// the memory count, among the last few hundred such strings, and a text made again while it
// rests gets it back (texts built a character at a time make the same short strings over and
// over). Nothing can tell it from a new string: a weak reference to it was cleared when the
// last reference went, and it has no other state.
struct String : GcObj {
  static constexpr size_t kRestingLength = 40;  // the longest text that rests
  // The hash reads the text eight characters a step in two lanes; the lanes after the text's
  // whole steps are kept, so that a text that starts with this one is hashed from there on.
  struct Lanes {
    uint64_t a, b;
  };
  static constexpr Lanes kLanesStart = {0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull};
  static constexpr size_t kStep = 8;
  static Lanes hashSteps(Lanes l, const char16_t* p, size_t n);  // the whole steps of p[0, n)
  static uint32_t hashEnd(Lanes l, const char16_t* text, size_t n);  // l: the whole steps of text

  std::u16string s;
  uint32_t hash;
  Lanes lanes;
  String* poolNext = nullptr;  // the next string of its bucket in the VM's pool
  int32_t restSlot = -1;       // its place among the resting strings, or -1
  String(SharedState* ss, std::u16string text, uint32_t h, Lanes l);
  size_t footprint() const { return 48 + s.size() * 2; }  // what the memory count holds for it
  ~String() override;
};
Value InternString(SharedState* ss, std::u16string text);
// text starts with prefix's text: only the rest is hashed.
Value InternString(SharedState* ss, std::u16string text, const String* prefix);
Value InternString(SharedState* ss, const char16_t* p, size_t n);  // copies the text only when new
Value InternString(SharedState* ss, const char16_t* p, size_t n, const String* prefix);  // both of the above
// holder, the only reference to its string (no weak reference either), becomes the string of its
// text followed by p[0, n): the string's own text grows in place unless the pool already has one
// of the new text, which holder then takes. p must not point into holder's text.
void AppendToSoleString(SharedState* ss, Value& holder, const char16_t* p, size_t n);

// Hash table with insertion-ordered nodes (iteration order = insertion order).
// An integer key's hash in a table (keyHash's for integers).
inline uint32_t IntegerKeyHash(SQInteger k) { return static_cast<uint32_t>(k) * 2654435761u; }

struct Table : GcObj {
  struct Node {
    Value key, val;
    int32_t next = -1;  // chain within a bucket
  };
  std::vector<Node> nodes;      // removed nodes have a null key
  std::vector<int32_t> buckets;
  uint32_t count = 0;
  Table* delegate = nullptr;  // strong reference
  // Taken afresh from the VM's count whenever a key is added or removed or the delegate is set:
  // no two tables of a VM ever hold the same stamp, nor one table a stamp it held before.
  uint64_t keysStamp;
  explicit Table(SharedState* ss);
  ~Table() override;
  void clearRefs() override;
  Node* find(const SQObject& key) const {
    if (key._type == OT_STRING) return findString(static_cast<const String*>(key._unVal.pGc));
    return findOther(key);
  }
  // An integer key.
  Node* findInteger(SQInteger k) const {
    if (buckets.empty()) return nullptr;
    for (int32_t i = buckets[IntegerKeyHash(k) & static_cast<uint32_t>(buckets.size() - 1)]; i >= 0; i = nodes[i].next)
      if (nodes[i].key._type == OT_INTEGER && nodes[i].key._unVal.nInteger == k) return const_cast<Node*>(&nodes[i]);
    return nullptr;
  }
  // A string key: pooled, so found by identity.
  Node* findString(const String* key) const {
    if (buckets.empty()) return nullptr;
    for (int32_t i = buckets[key->hash & static_cast<uint32_t>(buckets.size() - 1)]; i >= 0; i = nodes[i].next)
      if (nodes[i].key._unVal.pGc == key && nodes[i].key._type == OT_STRING) return const_cast<Node*>(&nodes[i]);
    return nullptr;
  }
  Node* findOther(const SQObject& key) const;
  bool get(const SQObject& key, Value& out) const {
    Node* n = find(key);
    if (!n) return false;
    out = n->val;
    return true;
  }
  void set(const SQObject& key, const Value& val);  // create or overwrite
  // Adds a key the table does not hold, leaving the stamp as it is (the caller takes a fresh one
  // once it has added its keys, before anything else can see the table).
  void addNew(const SQObject& key, const Value& val);
  bool remove(const SQObject& key);
  void clear();
  void setDelegate(Table* d);
  // Iteration: from position pos (0 at start), the next live node at or after pos; -1 at end.
  int32_t nextLive(int32_t pos) const;
  void rehash(size_t want);
  // Room for `keys` keys at once: the buckets the table would reach by adding them one by one
  // (so its look-ups cost the same), without the rehashes on the way.
  void reserveKeys(size_t keys);
  void keysChanged();
};

struct Array : GcObj {
  std::vector<Value> v;
  explicit Array(SharedState* ss) : GcObj(ss, OT_ARRAY) {}
  void clearRefs() override { std::vector<Value> t; t.swap(v); }
};

struct Outer : GcObj {
  Value v;
  explicit Outer(SharedState* ss) : GcObj(ss, OT_OUTER) {}
  void clearRefs() override { v.reset(); }
};

struct Closure : GcObj {
  std::shared_ptr<FuncProto> proto;
  std::vector<Value> outers;    // Outer cells
  std::vector<Value> defaults;  // default parameter values
  Value env;                    // bound `this` (bindenv), or null
  Value base;                   // class base of a method (for `base`)
  explicit Closure(SharedState* ss) : GcObj(ss, OT_CLOSURE) {}
  void clearRefs() override { outers.clear(); defaults.clear(); env.reset(); base.reset(); proto.reset(); }
};

struct NativeClosure : GcObj {
  SQFUNCTION f = nullptr;
  std::vector<Value> outers;
  SQInteger nparamscheck = 0;
  bool inPlace = false;  // a default delegate's native that a call may answer in place (NativeInPlace)
  std::vector<uint32_t> typecheck;  // bit mask of accepted types per parameter
  Value name;
  Value env;
  explicit NativeClosure(SharedState* ss) : GcObj(ss, OT_NATIVECLOSURE) {}
  void clearRefs() override { outers.clear(); name.reset(); env.reset(); }
};

enum MetaMethod {
  MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI,
  MT_CMP, MT_CALL, MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED,
  MT_LAST
};
extern const char16_t* const kMetaMethodNames[MT_LAST];
int metaMethodIndex(const SQObject& key);

struct ClassMember {
  Value val;
  Value attrs;
};

struct Class : GcObj {
  Class* base = nullptr;       // strong reference
  Table* members;              // key -> integer: (index << 1) | isField
  std::vector<ClassMember> defaultValues;  // fields
  std::vector<ClassMember> methods;        // methods and statics
  Value metamethods[MT_LAST];
  Value attributes;
  Value constructor;
  SQUserPointer typetag = nullptr;
  SQRELEASEHOOK hook = nullptr;
  SQInteger udsize = 0;
  bool locked = false;
  // Unique to this class in the process (never 0, never reused), so that a place that found a
  // member of an instance of this class can keep where it was (see Node::memberClass).
  uint64_t serial;
  explicit Class(SharedState* ss);
  ~Class() override;
  void clearRefs() override;
  bool newSlot(const SQObject& key, const Value& val, bool isStatic);
  bool getMember(const SQObject& key, Value& out) const;  // default field value or method
};

// The fields of an instance: as many as its class had when it was made, held right after the
// object in the same allocation (see Instance::operator new); none once its references are dropped.
struct InstanceFields {
  Value* p = nullptr;
  uint32_t n = 0;
  size_t size() const { return n; }
  Value& operator[](size_t i) { return p[i]; }
  const Value& operator[](size_t i) const { return p[i]; }
};

struct Instance : GcObj {
  Class* cls;  // strong reference
  InstanceFields values;
  SQUserPointer up = nullptr;
  SQRELEASEHOOK hook = nullptr;
  std::vector<uint8_t> userdata;  // sq_setclassudsize storage
  // Made as `new (c) Instance(ss, c)`: the allocation has room for the fields of class c.
  static void* operator new(size_t size, const Class* c) { return ::operator new(size + c->defaultValues.size() * sizeof(Value)); }
  static void operator delete(void* p, const Class*) { ::operator delete(p); }
  static void operator delete(void* p) { ::operator delete(p); }
  Instance(SharedState* ss, Class* c);
  ~Instance() override;
  void clearRefs() override;
  void runHook();
  bool get(const SQObject& key, Value& out) const;
  bool set(const SQObject& key, const Value& val);
  bool instanceOf(const Class* c) const;
};

struct UserData : GcObj {
  Table* delegate = nullptr;
  SQUserPointer typetag = nullptr;
  SQRELEASEHOOK hook = nullptr;
  std::vector<uint8_t> data;
  explicit UserData(SharedState* ss) : GcObj(ss, OT_USERDATA) {}
  ~UserData() override;
  void clearRefs() override;
  void runHook();
};

// A weak reference: its target, or null once the target has been freed. One per target, made
// on demand (weakref()) and shared by every caller.
struct WeakRef : GcObj {
  GcObj* target;
  WeakRef(SharedState* ss, GcObj* t);
  ~WeakRef() override;
  void clearRefs() override;
};

// A weak reference to a heap object (the one already made, if any); other values are their own.
Value WeakRefTo(SharedState* ss, const Value& o);

// Containers hold a weak reference as they hold any value, and give its target (or null) when
// the slot is read.
void DerefWeakSlow(Value& v);
inline void DerefWeak(Value& v) {
  if (v._type == OT_WEAKREF) [[unlikely]] DerefWeakSlow(v);
}

// Key equality (1 and 1.0 differ, floats by bit pattern, strings by content, which for pooled
// strings is identity).
bool keyEquals(const SQObject& a, const SQObject& b);
uint32_t keyHash(const SQObject& k);

const char16_t* typeName(SQObjectType t);
inline String* str(const SQObject& o) { return static_cast<String*>(o._unVal.pGc); }
inline Table* tab(const SQObject& o) { return static_cast<Table*>(o._unVal.pGc); }
inline Array* arr(const SQObject& o) { return static_cast<Array*>(o._unVal.pGc); }
inline Class* cls(const SQObject& o) { return static_cast<Class*>(o._unVal.pGc); }
inline Instance* inst(const SQObject& o) { return static_cast<Instance*>(o._unVal.pGc); }
inline Closure* clo(const SQObject& o) { return static_cast<Closure*>(o._unVal.pGc); }
inline NativeClosure* nclo(const SQObject& o) { return static_cast<NativeClosure*>(o._unVal.pGc); }
inline UserData* ud(const SQObject& o) { return static_cast<UserData*>(o._unVal.pGc); }

// Float to integer as every conversion of the interpreter does it: truncated toward zero,
// saturated at the 32-bit range (a plain cast of an out-of-range float is undefined), NaN as 0.
inline SQInteger floatToInt(SQFloat f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<SQInteger>(f);
}

// Number formatting shared by tostring, concatenation and errors.
std::u16string intToString(SQInteger i);
size_t intToChars(SQInteger i, char16_t* out);  // the digits of intToString (at most 11 units)
std::u16string floatToString(SQFloat f);  // %g
std::u16string floatToString14(SQFloat f);  // %.14g (error messages)
std::u16string asciiToU16(const char* s);
std::string u16ToAscii(const std::u16string& s);  // non-ASCII units become '?'

}  // namespace sqi
