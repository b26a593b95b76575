/*
 * Implements the life cycle of the interpreter's heap objects, the pool of strings, and the
 * look-up and storage of tables, classes and instances. Objects link themselves into their
 * SharedState when made; when the last reference goes, released() either lets a short string rest
 * or queues the object for deletion. Strings go through Intern, so that table keys compare by
 * pointer and carry their hash with them. A class maps each member name to a number that tells
 * fields from methods, and its instances use the same numbers to reach their own field values.
 * Code that drops references first puts the object in a consistent state, because a release can
 * run hooks that come back to it.
 */
#include "squirrel/sq_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "squirrel/sq_vm.h"

namespace sqi {

// The order must match the MetaMethod enum: metaMethodIndex returns the position here, which is
// then used as an index into Class::metamethods.
const char16_t* const kMetaMethodNames[MT_LAST] = {
    u"_add", u"_sub", u"_mul", u"_div", u"_unm", u"_modulo", u"_set", u"_get", u"_typeof",
    u"_nexti", u"_cmp", u"_call", u"_cloned", u"_newslot", u"_delslot", u"_tostring",
    u"_newmember", u"_inherited"};

int metaMethodIndex(const SQObject& key) {
  if (key._type != OT_STRING) return -1;
  const std::u16string& s = str(key)->s;
  // Most names fail this test, which spares them the comparison with each metamethod name.
  if (s.size() < 2 || s[0] != '_') return -1;
  for (int i = 0; i < MT_LAST; i++)
    if (s == kMetaMethodNames[i]) return i;
  return -1;
}

// ---- shared state and objects ----
void SharedState::link(GcObj* o) {
  o->next = head;
  if (head) head->prev = o;
  head = o;
}
void SharedState::unlink(GcObj* o) {
  if (o->prev) o->prev->next = o->next;
  else head = o->next;
  if (o->next) o->next->prev = o->prev;
  o->prev = o->next = nullptr;
}

GcObj::GcObj(SharedState* s, SQObjectType t) : type(t), ss(s) {
  ss->link(this);
  // A starting size for the memory count; constructors of larger objects replace it with their own
  // total.
  ss->adjust(this, 64);
}
GcObj::~GcObj() {
  // Reached with a weak reference still attached when the object is deleted without going through
  // released(), which detaches it first.
  if (weak) weak->target = nullptr;
  ss->adjust(this, 0);
  ss->unlink(this);
}

void GcObj::released() {
  SharedState* s = ss;  // `this` is freed below
  if (s->closing) return;  // sq_close frees everything itself
  if (weak) {  // dead from now on, even while its destructor runs
    weak->target = nullptr;
    weak = nullptr;
  }
  // The string stays in the pool with refs 0 and a restSlot, which is how takeString knows that it
  // can be given out again.
  if (type == OT_STRING && static_cast<String*>(this)->s.size() <= String::kRestingLength) {
    s->rest(static_cast<String*>(this));
    return;
  }
  s->freeQueue.push_back(this);
  // A destructor that drops the last reference to another object comes back here, and that object
  // is only queued. The outermost call deletes it in its loop, so a long chain of objects, each
  // holding the next, is freed without deep recursion.
  if (s->draining) return;
  s->draining = true;
  while (!s->freeQueue.empty()) {
    GcObj* o = s->freeQueue.back();
    s->freeQueue.pop_back();
    delete o;
  }
  s->draining = false;
}

// The target is not given a reference, so a weak reference does not keep it alive. The two point
// at each other, and whichever goes first clears the other's pointer.
WeakRef::WeakRef(SharedState* s, GcObj* t) : GcObj(s, OT_WEAKREF), target(t) { t->weak = this; }
WeakRef::~WeakRef() {
  if (target) target->weak = nullptr;
}
void WeakRef::clearRefs() {}

Value WeakRefTo(SharedState* ss, const Value& o) {
  if (!isRefType(o._type)) return o;
  GcObj* g = o.gc();
  return Value(g->weak ? static_cast<GcObj*>(g->weak) : new WeakRef(ss, g));
}

void DerefWeakSlow(Value& v) {
  // The new Value takes its reference to the target before the assignment drops the weak
  // reference, which may be the last one to it.
  GcObj* t = v.as<WeakRef>()->target;
  v = t ? Value(t) : Value();
}

String::String(SharedState* ss, std::u16string text, uint32_t h, Lanes l)
    : GcObj(ss, OT_STRING), s(std::move(text)), hash(h), lanes(l) {
  // Replaces the size counted by the GcObj constructor: a text of 10 characters counts as 48 + 20
  // = 68 bytes.
  ss->adjust(this, footprint());
}

String::~String() {
  // The resting ring and the pool hold plain pointers without references, so both must forget the
  // string before its memory goes.
  if (restSlot >= 0) ss->resting[restSlot] = nullptr;
  ss->unpool(this);
}

void SharedState::rest(String* s) {
  // The slots form a ring, so the one about to be reused holds the string that has rested longest,
  // or null if that string was taken back.
  String* oldest = resting[restNext];
  resting[restNext] = s;
  s->restSlot = static_cast<int32_t>(restNext);
  restNext = (restNext + 1) % kRestingStrings;
  adjust(s, 0);
  if (oldest) {
    // Its slot now belongs to s; without this the destructor would clear the slot and s would be
    // lost from the ring.
    oldest->restSlot = -1;
    delete oldest;  // a string holds nothing, so nothing else is freed with it
  }
}

namespace {
// The string of text p[0, n) (owned, when given, holds it); l: the lanes after `from` characters.
Value Intern(SharedState* ss, std::u16string* owned, const char16_t* p, size_t n, String::Lanes l, size_t from) {
  l = String::hashSteps(l, p + from, n - from);
  uint32_t h = String::hashEnd(l, p, n);
  // A string whose last reference went is waiting to be freed (refs 0, not resting): it is not
  // given out again, a new one takes its place.
  if (String* s = ss->findString(p, n, h)) return Value(s);
  // Must come before pool(), which needs at least one bucket. The string is made afterwards, so a
  // failed growth leaves no string behind.
  ss->reservePool();
  // p may point into owned's text, so it is not read again once the text has been moved.
  String* s = new String(ss, owned ? std::move(*owned) : std::u16string(p, n), h, l);
  ss->pool(s);
  return Value(s);
}

// The string of the one-unit text c (below 256): the one made last when it is still pooled.
[[gnu::noinline]] Value InternUnit(SharedState* ss, char16_t c) {
  String*& unit = ss->unitStrings[c];
  // The cached pointer holds no reference; unpool clears it before the string goes. takeString
  // refuses a string that is waiting to be freed, and a new one is then made.
  if (unit && ss->takeString(unit)) return Value(unit);
  Value made = Intern(ss, nullptr, &c, 1, String::kLanesStart, 0);
  unit = made.as<String>();
  return made;
}
}  // namespace

Value InternString(SharedState* ss, std::u16string text) {
  return Intern(ss, &text, text.data(), text.size(), String::kLanesStart, 0);
}

Value InternString(SharedState* ss, std::u16string text, const String* prefix) {
  // The prefix's lanes cover only its whole steps. For a prefix of 21 characters, from is 16:
  // hashing resumes there, and the prefix's last 5 characters are read again together with the new
  // text.
  size_t from = prefix->s.size() / String::kStep * String::kStep;
  return Intern(ss, &text, text.data(), text.size(), prefix->lanes, from);
}

Value InternString(SharedState* ss, const char16_t* p, size_t n) {
  if (n == 1 && p[0] < 256) return InternUnit(ss, p[0]);
  return Intern(ss, nullptr, p, n, String::kLanesStart, 0);
}

Value InternString(SharedState* ss, const char16_t* p, size_t n, const String* prefix) {
  size_t from = prefix->s.size() / String::kStep * String::kStep;
  return Intern(ss, nullptr, p, n, prefix->lanes, from);
}

void AppendToSoleString(SharedState* ss, Value& holder, const char16_t* p, size_t n) {
  String* s = holder.as<String>();
  size_t old = s->s.size();
  // The room first, so that nothing below can throw while the string is out of the pool.
  if (s->s.capacity() < old + n) s->s.reserve(std::max(old + n, s->s.capacity() * 2));
  // The bucket is found from the string's hash, so it has to leave the pool before its text and
  // hash change. This also keeps the search below from finding the string itself.
  ss->unpool(s);
  s->s.append(p, n);
  // With old 21 and n 5, the steps resume at 16 with 10 characters left: one step covers 16 to 23,
  // and hashEnd mixes in the last two.
  String::Lanes l = String::hashSteps(s->lanes, s->s.data() + old / String::kStep * String::kStep,
                                      old + n - old / String::kStep * String::kStep);
  uint32_t h = String::hashEnd(l, s->s.data(), old + n);
  String* found = ss->findString(s->s.data(), old + n, h);
  // The old text comes back while hash and lanes are still the old ones, so the string returns to
  // the pool intact for its release below.
  if (found) s->s.resize(old);
  else s->hash = h, s->lanes = l;
  ss->pool(s);
  if (found) holder = Value(found);
  else ss->adjust(s, s->footprint());
}

String* SharedState::findString(const char16_t* p, size_t n, uint32_t h) {
  if (stringBuckets.empty()) return nullptr;
  for (String* s = stringBuckets[h & (stringBuckets.size() - 1)]; s; s = s->poolNext) {
    if (s->hash != h || s->s.size() != n || std::memcmp(s->s.data(), p, n * sizeof(char16_t)) != 0) continue;
    // A refused string is waiting to be freed, and a live one with the same text may follow it in
    // the chain, so the search goes on.
    if (takeString(s)) return s;
  }
  return nullptr;
}

bool SharedState::takeString(String* s) {
  if (s->refs > 0) return true;
  // No references and no resting place: the string is queued for deletion and must not be revived.
  if (s->restSlot < 0) return false;
  resting[s->restSlot] = nullptr;
  s->restSlot = -1;
  // Resting strings are outside the memory count, so it is counted again. Its refs are still 0
  // here, and the caller has to take a reference.
  adjust(s, s->footprint());
  return true;
}

void SharedState::reservePool() {
  if (stringCount < stringBuckets.size()) return;
  // The size starts at 256 and doubles, so it stays a power of two and hash & (size - 1) picks a
  // valid bucket. Strings are relinked where they are, without copying or hashing their texts.
  std::vector<String*> grown(stringBuckets.empty() ? 256 : stringBuckets.size() * 2, nullptr);
  for (String* head : stringBuckets) {
    for (String* s = head; s;) {
      String* next = s->poolNext;
      String*& b = grown[s->hash & (grown.size() - 1)];
      s->poolNext = b;
      b = s;
      s = next;
    }
  }
  stringBuckets.swap(grown);
}

void SharedState::pool(String* s) {
  String*& b = stringBuckets[s->hash & (stringBuckets.size() - 1)];
  s->poolNext = b;
  b = s;
  stringCount++;
}

void SharedState::unpool(String* s) {
  // The comparison matters: a newer string of the same character may have taken the cache entry
  // while this one was waiting to be freed.
  if (s->s.size() == 1 && s->s[0] < 256 && unitStrings[s->s[0]] == s) unitStrings[s->s[0]] = nullptr;
  if (stringBuckets.empty()) return;
  // Walks the links rather than the strings, so that removing the first of a bucket and one
  // further down are the same assignment.
  for (String** at = &stringBuckets[s->hash & (stringBuckets.size() - 1)]; *at; at = &(*at)->poolNext) {
    if (*at != s) continue;
    *at = s->poolNext;
    stringCount--;
    return;
  }
}

// Eight characters a step in two lanes whose multiplications overlap; the rest, the length and
// both lanes are mixed at the end, whose high bits are folded into the low ones, which pick the
// buckets.
namespace {
// Both are odd, so multiplying by either modulo 2^64 maps different values to different values.
constexpr uint64_t kHashA = 0xFF51AFD7ED558CCDull, kHashB = 0xC4CEB9FE1A85EC53ull;
}  // namespace

String::Lanes String::hashSteps(Lanes l, const char16_t* p, size_t n) {
  // Characters after the last whole step are left to hashEnd: of 21 characters, two steps read 16.
  for (size_t i = 0; i + kStep <= n; i += kStep) {
    uint64_t w, x;
    std::memcpy(&w, p + i, sizeof w);
    std::memcpy(&x, p + i + 4, sizeof x);
    l.a = (l.a ^ w) * kHashA;
    l.b = (l.b ^ x) * kHashB;
    // A multiplication carries bits only upward; this brings the high half back down, so that it
    // affects the next step's low bits.
    l.a ^= l.a >> 32;
    l.b ^= l.b >> 32;
  }
  return l;
}

uint32_t String::hashEnd(Lanes l, const char16_t* text, size_t n) {
  size_t i = n / kStep * kStep;
  uint64_t tail = 0;
  // Up to seven characters remain, more than the 64 bits hold, so the 16 bits shifted out at the
  // top are mixed back in at the bottom.
  for (; i < n; i++) tail = (tail << 16) ^ (tail >> 48) ^ text[i];
  uint64_t h = (l.a ^ tail) * kHashB;
  // The length separates texts whose tails give the same number, such as an empty text and a
  // single zero character.
  h ^= (l.b ^ n) * kHashA;
  h ^= h >> 29;
  h *= kHashB;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool keyEquals(const SQObject& a, const SQObject& b) {
  if (a._type != b._type) return false;
  switch (a._type) {
    case OT_NULL: return true;
    case OT_INTEGER: return a._unVal.nInteger == b._unVal.nInteger;
    // Comparing bits agrees with keyHash, which hashes the same bits. A NaN key can thus be found
    // again, while 0.0 and -0.0 are different keys.
    case OT_FLOAT: {
      uint32_t x, y;
      memcpy(&x, &a._unVal.fFloat, 4);
      memcpy(&y, &b._unVal.fFloat, 4);
      return x == y;
    }
    case OT_BOOL: return a._unVal.nBool == b._unVal.nBool;
    case OT_USERPOINTER: return a._unVal.pUserPointer == b._unVal.pUserPointer;
    default: return a._unVal.pGc == b._unVal.pGc;  // strings too: they are pooled
  }
}

uint32_t keyHash(const SQObject& k) {
  switch (k._type) {
    // The multiplier is odd and buckets come in powers of two, so as many consecutive integers as
    // there are buckets fall into different ones.
    case OT_INTEGER: return IntegerKeyHash(k._unVal.nInteger);
    case OT_FLOAT: {
      uint32_t x;
      memcpy(&x, &k._unVal.fFloat, 4);
      return x * 2654435761u;
    }
    case OT_BOOL: return k._unVal.nBool;
    case OT_STRING: return str(k)->hash;
    default: {
      // Objects' addresses step by their sizes, often by an even number of 16-byte units: the
      // high half of the product, which every bit of the address reaches, keeps the low bits
      // (the bucket) from repeating.
      uint64_t p = reinterpret_cast<uintptr_t>(k._unVal.pUserPointer);
      return static_cast<uint32_t>((p * 0x9E3779B97F4A7C15ull) >> 32);
    }
  }
}

// ---- Table ----
Table::Table(SharedState* s) : GcObj(s, OT_TABLE), keysStamp(++s->keyStamps) {}
Table::~Table() {
  // While the VM closes, the delegate may have been freed already, so it must not be touched.
  if (delegate && !ss->closing) delegate->release();
}
void Table::keysChanged() { keysStamp = ++ss->keyStamps; }
void Table::clearRefs() {
  std::vector<Node> n;
  // The nodes are released when n goes out of scope, at the end, so anything their release runs
  // finds the table already empty.
  n.swap(nodes);
  buckets.clear();
  count = 0;
  keysChanged();
  if (delegate) {
    Table* d = delegate;
    delegate = nullptr;
    d->release();
  }
}

Table::Node* Table::findOther(const SQObject& key) const {
  if (buckets.empty()) return nullptr;
  // findInteger uses the same hash as keyHash does for integers, so both follow the same chain.
  if (key._type == OT_INTEGER) return findInteger(key._unVal.nInteger);
  uint32_t h = keyHash(key) & static_cast<uint32_t>(buckets.size() - 1);
  for (int32_t i = buckets[h]; i >= 0; i = nodes[i].next)
    if (keyEquals(nodes[i].key, key)) return const_cast<Node*>(&nodes[i]);
  return nullptr;
}

void Table::rehash(size_t want) {
  // The bucket count is the smallest power of two that is at least want, and no less than 4, as
  // the masks in the look-ups require.
  size_t size = 4;
  while (size < want) size <<= 1;
  if (nodes.capacity() == 0) {  // a new table: its room, as the copy below would make it
    nodes.reserve(size);
    buckets.assign(size, -1);
    ss->adjust(this, 64 + nodes.capacity() * sizeof(Node) + buckets.size() * 4);
    return;
  }
  // Only live nodes are carried over, in their order. Positions and Node pointers taken before a
  // rehash are therefore no longer valid.
  std::vector<Node> live;
  live.reserve(size);
  for (Node& n : nodes)
    if (n.key._type != OT_NULL) {
      live.emplace_back();
      live.back().key = std::move(n.key);
      live.back().val = std::move(n.val);
    }
  nodes.swap(live);
  buckets.assign(size, -1);
  // The old chains used positions and buckets that no longer apply, so every link is built again.
  for (size_t i = 0; i < nodes.size(); i++) {
    uint32_t h = keyHash(nodes[i].key) & static_cast<uint32_t>(size - 1);
    nodes[i].next = buckets[h];
    buckets[h] = static_cast<int32_t>(i);
  }
  ss->adjust(this, 64 + nodes.capacity() * sizeof(Node) + buckets.size() * 4);
}

void Table::reserveKeys(size_t keys) {
  size_t size = buckets.size();
  // Replays the growth without doing it. For an empty table and 10 keys, the first key gives size
  // 4 and the fifth asks for 10, which gives 16; that holds the rest, so one rehash to 16 is
  // enough.
  for (size_t held = nodes.size(); held < keys; ++held)  // as set() grows for each new key
    if (held >= size) {
      size = 4;
      while (size < (held + 1) * 2) size <<= 1;
    }
  if (size > buckets.size()) rehash(size);
}

void Table::set(const SQObject& key, const Value& val) {
  if (Node* n = find(key)) {
    // Overwriting a value leaves keysStamp alone, because the keys and their nodes stay as they
    // were.
    n->val = val;
    return;
  }
  addNew(key, val);
  keysChanged();
}

void Table::addNew(const SQObject& key, const Value& val) {
  size_t at = nodes.size();
  if (at >= buckets.size()) {
    // Removed nodes fill room too, but the new size follows the live count. Four live keys in 4
    // buckets ask for 10 and get 16; 16 nodes of which 2 are live ask for 6 and shrink to 8.
    rehash((count + 1) * 2);
    // The rehash may have dropped removed nodes, so the new node's position is read again.
    at = nodes.size();
  }
  uint32_t h = (key._type == OT_STRING ? str(key)->hash : keyHash(key)) & static_cast<uint32_t>(buckets.size() - 1);
  nodes.push_back(Node{Value(key), val, buckets[h]});
  buckets[h] = static_cast<int32_t>(at);
  count++;
}

bool Table::remove(const SQObject& key) {
  if (buckets.empty()) return false;
  uint32_t h = keyHash(key) & static_cast<uint32_t>(buckets.size() - 1);
  int32_t prev = -1;
  for (int32_t i = buckets[h]; i >= 0; prev = i, i = nodes[i].next) {
    if (!keyEquals(nodes[i].key, key)) continue;
    if (prev < 0) buckets[h] = nodes[i].next;
    else nodes[prev].next = nodes[i].next;
    // The key and value are kept until the return, so that their release happens once the chain,
    // count and stamp are right. The emptied node stays in place, and the positions of the others
    // do not change.
    Value k = std::move(nodes[i].key);
    Value v = std::move(nodes[i].val);
    nodes[i].key.reset();
    nodes[i].val.reset();
    nodes[i].next = -1;
    count--;
    keysChanged();
    return true;
  }
  return false;
}

void Table::clear() {
  std::vector<Node> n;
  // As in clearRefs, the old contents are released last, but here the delegate is kept.
  n.swap(nodes);
  buckets.clear();
  count = 0;
  keysChanged();
  ss->adjust(this, 64);
}

void Table::setDelegate(Table* d) {
  // Taken before the old delegate is released, so that setting the same delegate again cannot free
  // it.
  if (d) d->addRef();
  Table* old = delegate;
  delegate = d;
  keysChanged();
  if (old) old->release();
}

int32_t Table::nextLive(int32_t pos) const {
  // Removed nodes are passed over: if node 1 was removed and node 2 is live, position 1 gives 2.
  // To go on, a caller passes the position after the one returned.
  for (size_t i = static_cast<size_t>(pos < 0 ? 0 : pos); i < nodes.size(); i++)
    if (nodes[i].key._type != OT_NULL) return static_cast<int32_t>(i);
  return -1;
}

// ---- Class and Instance ----
Class::Class(SharedState* s) : GcObj(s, OT_CLASS) {
  // Shared by all VMs of the process, which may run on different threads, hence atomic. The first
  // serial is 1.
  static std::atomic<uint64_t> classes{0};
  serial = ++classes;
  members = new Table(s);
  members->addRef();
}
Class::~Class() {
  if (ss->closing) return;  // everything is being freed by the VM
  if (members) members->release();
  if (base) base->release();
}
void Class::clearRefs() {
  defaultValues.clear();
  methods.clear();
  for (Value& m : metamethods) m.reset();
  attributes.reset();
  constructor.reset();
  // Empties the table but keeps it, as the destructor still uses the pointer.
  if (members) members->clearRefs();
  if (base) {
    Class* b = base;
    base = nullptr;
    b->release();
  }
}

bool Class::getMember(const SQObject& key, Value& out) const {
  Table::Node* n = members->find(key);
  if (!n) return false;
  // The low bit marks a field and the rest is the index: 5 is defaultValues[2], 4 is methods[2].
  // The base is not searched, since NewClass copied its members.
  SQInteger e = n->val._unVal.nInteger;
  if (e & 1) out = defaultValues[e >> 1].val;
  else out = methods[e >> 1].val;
  return true;
}

bool Class::newSlot(const SQObject& key, const Value& val, bool isStatic) {
  bool toStatic = val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE || isStatic;
  // Once an instance exists, the class takes no more fields, because instances have room only for
  // those it had. Functions and statics live in the class and can still be added.
  if (locked && !toStatic) return false;
  Table::Node* n = members->find(key);
  // An existing field stays a field, even when it is given a function or declared static.
  // Instances already made keep their values; only later ones start from the new default.
  if (n && (n->val._unVal.nInteger & 1)) {
    defaultValues[n->val._unVal.nInteger >> 1].val = val;
    return true;
  }
  if (toStatic) {
    int mm = -1;
    // Only functions become metamethods; another value under such a name is stored as an ordinary
    // member.
    if ((val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE) &&
        (mm = metaMethodIndex(key)) != -1) {
      metamethods[mm] = val;
      return true;
    }
    Value theval = val;
    if (base && val._type == OT_CLOSURE) {
      Closure* src = clo(val);
      // The class gets its own copy, so that setting base does not alter a closure that may be in
      // use elsewhere. The copy shares the captured cells with the original.
      Closure* c = new Closure(ss);
      c->proto = src->proto;
      c->outers = src->outers;
      c->defaults = src->defaults;
      c->env = src->env;
      c->base = Value(base);
      theval = Value(c);
    }
    if (n) {
      // An inherited method is replaced in this class's own list, and the base keeps its version.
      methods[n->val._unVal.nInteger >> 1].val = theval;
    } else {
      // The index is that of the element pushed next: with 3 methods present, the entry is 6.
      members->set(key, Value::Int(static_cast<SQInteger>(methods.size() << 1)));
      methods.push_back({theval, Value()});
    }
    if (key._type == OT_STRING && str(key)->s == u"constructor") constructor = theval;
    return true;
  }
  // With 2 fields present, the entry is (2 << 1) | 1 = 5.
  members->set(key, Value::Int(static_cast<SQInteger>((defaultValues.size() << 1) | 1)));
  defaultValues.push_back({val, Value()});
  return true;
}

static_assert(sizeof(Instance) % alignof(Value) == 0, "the fields follow the object");

// Drops the fields: none are left for whatever their release runs.
static void ClearFields(InstanceFields& f) {
  Value* p = f.p;
  uint32_t n = f.n;
  f.n = 0;
  for (uint32_t i = 0; i < n; i++) p[i].~Value();
}

Instance::Instance(SharedState* s, Class* c) : GcObj(s, OT_INSTANCE), cls(c) {
  c->addRef();
  // The allocation was sized from the class's field count, and field indexes must stay within it,
  // so newSlot adds no fields from here on.
  c->locked = true;
  hook = c->hook;
  if (c->udsize > 0) userdata.assign(static_cast<size_t>(c->udsize), 0);
  if (!userdata.empty()) up = userdata.data();
  // The fields last, once nothing can throw: the room operator new left after the object.
  values.p = reinterpret_cast<Value*>(this + 1);
  // Fields are copied as values: a default that is an array or table is the same object in each
  // instance until the field is assigned.
  for (const ClassMember& m : c->defaultValues) new (&values.p[values.n++]) Value(m.val);
  s->adjust(this, 64 + values.size() * sizeof(Value) + userdata.size());
}
void Instance::runHook() {
  if (hook) {
    SQRELEASEHOOK h = hook;
    // Cleared before the call, so the hook runs at most once, however often runHook is reached.
    hook = nullptr;
    h(up, static_cast<SQInteger>(userdata.size()));
  }
}
Instance::~Instance() {
  // The hook goes first, while the class, the fields and the user data are all still there.
  runHook();
  if (cls && !ss->closing) cls->release();
  // Does nothing if clearRefs has already dropped the fields, since their count is then 0.
  ClearFields(values);
}
void Instance::clearRefs() {
  ClearFields(values);
}
bool Instance::get(const SQObject& key, Value& out) const {
  Table::Node* n = cls->members->find(key);
  if (!n) return false;
  SQInteger e = n->val._unVal.nInteger;
  if (e & 1) out = values[e >> 1];
  else out = cls->methods[e >> 1].val;
  return true;
}
bool Instance::set(const SQObject& key, const Value& val) {
  Table::Node* n = cls->members->find(key);
  // Only fields can be set through an instance: unknown names, methods and statics give false.
  if (!n || !(n->val._unVal.nInteger & 1)) return false;
  values[n->val._unVal.nInteger >> 1] = val;
  return true;
}
bool Instance::instanceOf(const Class* c) const {
  // The class of the instance itself counts, then each base in turn.
  for (const Class* k = cls; k; k = k->base)
    if (k == c) return true;
  return false;
}

UserData::~UserData() {
  runHook();
  if (delegate && !ss->closing) delegate->release();
}
void UserData::runHook() {
  if (hook) {
    SQRELEASEHOOK h = hook;
    hook = nullptr;
    // An empty block is passed as null with size 0.
    h(data.empty() ? nullptr : data.data(), static_cast<SQInteger>(data.size()));
  }
}
void UserData::clearRefs() {
  if (delegate) {
    Table* d = delegate;
    delegate = nullptr;
    d->release();
  }
}

// ---- names and numbers ----
const char16_t* typeName(SQObjectType t) {
  switch (t) {
    case OT_NULL: return u"null";
    case OT_INTEGER: return u"integer";
    case OT_FLOAT: return u"float";
    case OT_BOOL: return u"bool";
    case OT_STRING: return u"string";
    case OT_TABLE: return u"table";
    case OT_ARRAY: return u"array";
    case OT_CLOSURE: case OT_NATIVECLOSURE: return u"function";
    case OT_GENERATOR: return u"generator";
    case OT_USERPOINTER: case OT_USERDATA: return u"userdata";
    case OT_THREAD: return u"thread";
    case OT_FUNCPROTO: return u"function";
    case OT_CLASS: return u"class";
    case OT_INSTANCE: return u"instance";
    case OT_WEAKREF: return u"weakref";
    case OT_OUTER: return u"outer";
  }
  return u"unknown";
}

std::u16string asciiToU16(const char* s) {
  std::u16string r;
  while (*s) r.push_back(static_cast<unsigned char>(*s++));
  return r;
}
std::string u16ToAscii(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return r;
}
size_t intToChars(SQInteger i, char16_t* out) {
  char16_t b[12];
  size_t n = 0;
  // Negating as unsigned also works for the smallest integer: -2147483648 gives 2147483648, which
  // has no signed 32-bit form.
  uint32_t u = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
  // The loop runs at least once, so 0 gives a digit. Digits come out last first: -42 fills b with
  // 2, 4 and the sign, and the copy below reverses them.
  do {
    b[n++] = static_cast<char16_t>(u'0' + u % 10);
    u /= 10;
  } while (u);
  if (i < 0) b[n++] = u'-';
  for (size_t k = 0; k < n; k++) out[k] = b[n - 1 - k];
  return n;
}
std::u16string intToString(SQInteger i) {
  char16_t b[12];
  return std::u16string(b, intToChars(i, b));
}
std::u16string floatToString(SQFloat f) {
  char b[64];
  // Six significant digits, without trailing zeros: 1.0 gives 1, and 1234567 gives 1.23457e+06.
  snprintf(b, sizeof b, "%g", static_cast<double>(f));
  return asciiToU16(b);
}
std::u16string floatToString14(SQFloat f) {
  char b[64];
  // More digits than a 32-bit float can hold exactly in decimal, so rounding shows: 0.1 gives
  // 0.10000000149012.
  snprintf(b, sizeof b, "%.14g", static_cast<double>(f));
  return asciiToU16(b);
}

}  // namespace sqi
