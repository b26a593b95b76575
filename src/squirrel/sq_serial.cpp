// Compiled closures written and read (sq_writeclosure, sq_readclosure).
//
// The form is this interpreter's own: its compiled functions are node trees, not the stock
// VM's instructions, and no file of another build is ever read. Little-endian throughout:
//   FA FA, "VSQC", u32 version (1), u8 char size 2, int size 4, float size 4, 0,
//   u32 payload length, the payload, u32 CRC-32 of the payload.
// Payload: strings (u32 count; each u32 length and UTF-16 units), nodes (u32 count; each node's
// children come before it), functions (u32 count; the first is the closure's), then the
// closure's default parameter values. A constant is a tag (0 null, 1 integer, 2 float, 3 bool,
// 4 string, 5 table: u32 count and its keys and values) and its value. A file that is cut short, altered (the checksum) or
// describes anything the evaluator could not run safely (a slot outside its frame, a free
// variable outside its closure, a missing operand, a cycle, a tree too deep) is refused with an
// error; nothing of it is kept.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "squirrel/sq_vm.h"
#include "squirrel/squirrel.h"

namespace sqi {
namespace {

// Turns a closure into bytes for a caller's write callback, and rebuilds one from a read callback.
// Writing numbers functions and nodes first, then emits records that name each other by those
// numbers, and puts the string table in front because it is complete only after everything else is
// written. Reading checks header, length and checksum, then parses into a fresh arena, checks the
// trees against the functions that own them, and only then links the nodes for the evaluator.
// Within the parser, a malformed payload throws Bad, which sq_readclosure turns into an error
// return. Writer and Reader mirror each other field by field, so a change to one needs the same
// change in the other and a new kVersion.
constexpr uint32_t kVersion = 1;
// 67,108,864 bytes. Both directions apply it: the writer refuses a larger payload before any
// output, the reader refuses a larger declared length before reading the payload.
constexpr uint32_t kMaxPayload = 64u << 20;
constexpr int kMaxDepth = 4096;  // the compiler's chains (2000) and nesting, with room
// Relies on N_NOP being the last NodeKind: a kind added after it would be written but refused on
// reading. Kinds and operators are stored as their enum values, so reordering either enum changes
// the meaning of existing files.
constexpr int kKinds = N_NOP + 1;
constexpr int kMaxLiteralDepth = 32;  // tables inside a constant table
// The entries of constant tables a closure may hold (a table held twice is written twice).
constexpr size_t kMaxLiteralEntries = 1u << 20;

// Table-driven CRC-32 in the reflected form, low bit first. The table is filled once, on the first
// call, by the initializer of a static local. Empty input gives 0, since the start value and the
// final XOR cancel out.
uint32_t Crc32(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static bool made = [] {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)made;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// ---- writing ----
struct Writer {
  std::vector<uint8_t> out;
  std::vector<std::u16string> strings;
  // Maps each text to its place in strings, so equal names and literals are stored once and share
  // one number.
  std::unordered_map<std::u16string, uint32_t> stringIndex;
  std::unordered_map<const Node*, int32_t> nodeIndex;
  std::vector<const Node*> nodes;
  // Numbers are given on first sight. payload registers the closure's own function before any
  // other, which makes it number 0.
  std::unordered_map<const FuncProto*, int32_t> protoIndex;
  std::vector<const FuncProto*> protos;

  void u8(uint8_t b) { out.push_back(b); }
  // Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
  void u32(uint32_t x) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(x >> (8 * i)));
  }
  void i32(int32_t x) { u32(static_cast<uint32_t>(x)); }
  uint32_t str(const std::u16string& s) {
    auto it = stringIndex.find(s);
    if (it != stringIndex.end()) return it->second;
    uint32_t i = static_cast<uint32_t>(strings.size());
    strings.push_back(s);
    stringIndex.emplace(s, i);
    return i;
  }
  int32_t proto(const FuncProto* p) {
    auto it = protoIndex.find(p);
    if (it != protoIndex.end()) return it->second;
    int32_t i = static_cast<int32_t>(protos.size());
    protos.push_back(p);
    protoIndex.emplace(p, i);
    return i;
  }

  // Numbers the nodes below n, children first (without recursion: trees may be deep).
  void number(const Node* root) {
    struct Item {
      const Node* n;
      bool expanded;
    };
    // Each node is pushed twice: first to have its children pushed above it, then, marked
    // expanded, to take its number once they are all popped. For a + b the operands get 0 and 1
    // and the addition gets 2, the order Reader's child check demands.
    std::vector<Item> stack{{root, false}};
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      // Null children are pushed like the others and dropped here. So is a node that already has
      // its number.
      if (!it.n || nodeIndex.count(it.n)) continue;
      if (it.expanded) {
        nodeIndex.emplace(it.n, static_cast<int32_t>(nodes.size()));
        nodes.push_back(it.n);
        continue;
      }
      stack.push_back({it.n, true});
      for (const Node* c : {it.n->x, it.n->y, it.n->z, it.n->w}) stack.push_back({c, false});
      for (const auto* l : {&it.n->list, &it.n->list2, &it.n->list3})
        for (const Node* c : *l) stack.push_back({c, false});
      // A function's body is not walked from here. Registering the function makes protos longer,
      // and the loop in payload reaches its body later.
      if (it.n->k == N_FUNC && it.n->proto) proto(it.n->proto);
    }
  }
  // -1 stands for no child. at() throws for a node without a number, so number must have covered
  // every tree before any node is written.
  int32_t ref(const Node* n) { return n ? nodeIndex.at(n) : -1; }

  std::u16string error;  // set when the closure holds a constant that cannot be written
  size_t entriesLeft = kMaxLiteralEntries;  // table entries all constants may still write

  // A constant: a scalar, or a table of constants (an enum's members, a table of the constant
  // table). In a default value anything else is written as null; in the code it is an error.
  void literal(const Value& v, bool inCode, int depth = 0) {
    switch (v._type) {
      case OT_INTEGER: u8(1); i32(v.i()); break;
      // The bits are copied as they are, so negative zero and NaN come back unchanged.
      case OT_FLOAT: { uint32_t b; memcpy(&b, &v._unVal.fFloat, 4); u8(2); u32(b); break; }
      case OT_BOOL: u8(3); u8(v._unVal.nBool ? 1 : 0); break;
      case OT_STRING: u8(4); u32(str(sqi::str(v)->s)); break;
      case OT_TABLE: {
        const Table* t = tab(v);
        // The depth limit also ends the walk of a table that contains itself. Depths 0 to 31 pass,
        // the same range Reader::literal accepts. Unlike an unsupported type, this is an error in
        // default values too.
        if (depth >= kMaxLiteralDepth || t->count > entriesLeft) {
          if (error.empty()) error = u"a constant table is too large or nested too deep to be written";
          u8(0);
          break;
        }
        // Taken off before the entries are visited, so nested tables draw on what remains of the
        // one allowance for the whole closure.
        entriesLeft -= t->count;
        u8(5);
        u32(t->count);
        for (int32_t pos = t->nextLive(0); pos >= 0; pos = t->nextLive(pos + 1)) {
          literal(t->nodes[pos].key, inCode, depth + 1);
          literal(t->nodes[pos].val, inCode, depth + 1);
        }
        break;
      }
      case OT_NULL: u8(0); break;
      default:
        if (inCode && error.empty()) error = u"cannot write a constant of type '" + std::u16string(typeName(v._type)) + u"'";
        u8(0);
        break;
    }
  }

  void list(const std::vector<Node*>& l) {
    u32(static_cast<uint32_t>(l.size()));
    for (const Node* c : l) i32(ref(c));
  }

  // The field order here is the one ReadPayload reads back. The smallest record, with a null
  // literal and empty lists, takes 62 bytes, which is why the reader may assume at least 60 for
  // each node.
  void node(const Node* n) {
    u8(n->k); u8(n->op); u8(n->flag); u8(n->flag2); u8(n->newLine);
    i32(n->a); i32(n->b); i32(n->line); i32(n->pos); i32(n->depth);
    i32(ref(n->x)); i32(ref(n->y)); i32(ref(n->z)); i32(ref(n->w));
    literal(n->lit, true);
    list(n->list); list(n->list2); list(n->list3);
    u32(static_cast<uint32_t>(n->flags.size()));
    for (uint8_t f : n->flags) u8(f);
    // Nodes other than N_FUNC must carry -1, as the reader refuses a function number on them.
    i32(n->k == N_FUNC && n->proto ? protoIndex.at(n->proto) : -1);
  }

  void function(const FuncProto* p) {
    i32(ref(p->body));
    // Four flags in one byte: a lambda with debug information is 1 + 8 = 9. The reader refuses
    // values above 15.
    u8(uint8_t((p->lambda ? 1 : 0) | (p->varargs ? 2 : 0) | (p->generator ? 4 : 0) | (p->debugInfo ? 8 : 0)));
    i32(p->nparams); i32(p->ndefaults); i32(p->stackSize); i32(p->line);
    u32(str(p->name)); u32(str(p->source));
    u32(static_cast<uint32_t>(p->locals.size()));
    for (const LocalName& l : p->locals) { u32(str(l.name)); i32(l.slot); i32(l.startPos); i32(l.endPos); }
    u32(static_cast<uint32_t>(p->outers.size()));
    for (const OuterDesc& o : p->outers) { u8(o.fromLocal ? 1 : 0); i32(o.index); u32(str(o.name)); }
    u32(static_cast<uint32_t>(p->cellParams.size()));
    for (int32_t c : p->cellParams) i32(c);
  }

  // The payload of closure c.
  std::vector<uint8_t> payload(const Closure* c) {
    proto(c->proto.get());
    // Indexed on purpose: number may append functions to protos while the loop runs, which would
    // invalidate iterators. It ends once no body brings in a new function.
    for (size_t i = 0; i < protos.size(); i++) number(protos[i]->body);
    // Strings are collected while the parts are written; the table goes first.
    std::vector<uint8_t> body;
    // The parts are built in out and then swapped into body, which leaves out empty to take the
    // string table, with body appended behind it.
    out.swap(body);
    u32(static_cast<uint32_t>(nodes.size()));
    for (const Node* n : nodes) node(n);
    u32(static_cast<uint32_t>(protos.size()));
    for (const FuncProto* p : protos) function(p);
    u32(static_cast<uint32_t>(c->defaults.size()));
    for (const Value& d : c->defaults) literal(d, false);
    out.swap(body);
    u32(static_cast<uint32_t>(strings.size()));
    for (const std::u16string& s : strings) {
      u32(static_cast<uint32_t>(s.size()));
      for (char16_t ch : s) { u8(uint8_t(ch)); u8(uint8_t(ch >> 8)); }
    }
    out.insert(out.end(), body.begin(), body.end());
    return std::move(out);
  }
};

// ---- reading ----
struct Bad {};

// A cursor over the payload. pos never passes n, so n - pos cannot wrap around, and every read
// goes through need first.
struct Reader {
  SQVM* v;
  // Borrowed from the caller's buffer, which must outlive the Reader.
  const uint8_t* p;
  size_t n, pos = 0;
  std::vector<Value> strings{};

  void need(size_t k) {
    if (k > n - pos) throw Bad{};
  }
  uint8_t u8() { need(1); return p[pos++]; }
  uint32_t u32() {
    need(4);
    uint32_t x = uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 | uint32_t(p[pos + 2]) << 16 | uint32_t(p[pos + 3]) << 24;
    pos += 4;
    return x;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A count of items of at least `minBytes` each: no more than the bytes left can hold.
  uint32_t count(size_t minBytes) {
    uint32_t c = u32();
    // Bounds the count before anything is reserved or looped over. With 10 bytes left and items of
    // 4 bytes, a count of 2 passes and 3 is refused.
    if (size_t(c) * minBytes > n - pos) throw Bad{};
    return c;
  }
  // The reference points into strings, which must be completely filled before the first call:
  // nodes, functions and default values are all read after the string table.
  const Value& str() {
    uint32_t i = u32();
    if (i >= strings.size()) throw Bad{};
    return strings[i];
  }
  std::u16string text() { return sqi::str(str())->s; }
  Value literal(int depth = 0) {
    switch (u8()) {
      case 0: return Value();
      case 1: return Value::Int(i32());
      case 2: { uint32_t b = u32(); float f; memcpy(&f, &b, 4); return Value::Float(f); }
      case 3: { uint8_t b = u8(); if (b > 1) throw Bad{}; return Value::Bool(b != 0); }
      case 4: return str();
      case 5: {
        if (depth >= kMaxLiteralDepth) throw Bad{};
        // A key and a value take at least a tag byte each, hence 2 bytes for an entry.
        uint32_t c = count(2);
        Value t(new Table(v->ss.get()));
        for (uint32_t i = 0; i < c; i++) {
          Value key = literal(depth + 1);
          Value val = literal(depth + 1);
          // Null cannot be a table key; the evaluator raises an error for one in a table
          // expression as well.
          if (key.isNull()) throw Bad{};
          tab(t)->set(key, val);
        }
        return t;
      }
      default: throw Bad{};
    }
  }
};

// With locals false, only member and index expressions pass. Creating or deleting a slot evaluates
// the target's object and key, which a local or a free variable does not have.
bool IsTarget(const Node* t, bool locals) {
  if (!t) return false;
  if (t->k == N_GETK || t->k == N_GET) return true;
  return locals && (t->k == N_LOCAL || t->k == N_LOCALCELL || t->k == N_FREE);
}

// What the evaluator reads of a node, checked against the function it belongs to.
void CheckNode(const Node* n, const FuncProto* p) {
  // With a stackSize of 4, slots 0 to 3 pass.
  auto slot = [&](int32_t s) { if (s < 0 || s >= p->stackSize) throw Bad{}; };
  auto has = [](const Node* c) { if (!c) throw Bad{}; };
  auto all = [](const std::vector<Node*>& l) { for (const Node* c : l) if (!c) throw Bad{}; };
  switch (n->k) {
    case N_LIT: case N_THIS: case N_ROOT: case N_BASE: case N_NOP: case N_BREAK: case N_CONTINUE:
    case N_CALLEE:
      break;
    case N_LOCAL: case N_LOCALCELL: slot(n->a); break;
    case N_FREE: if (n->a < 0 || size_t(n->a) >= p->outers.size()) throw Bad{}; break;
    case N_GETK: has(n->x); if (n->lit._type != OT_STRING) throw Bad{}; break;
    case N_GET: has(n->x); has(n->y); break;
    case N_CALL: has(n->x); all(n->list); break;
    case N_ASSIGN: if (!IsTarget(n->x, true)) throw Bad{}; has(n->y); break;
    case N_NEWSLOT: if (!IsTarget(n->x, false)) throw Bad{}; has(n->y); break;
    case N_DELETE: if (!IsTarget(n->x, false)) throw Bad{}; break;
    // Any expression may be the target here, because the evaluator itself raises an error for one
    // that cannot be assigned. The operator must be one of those up to OP_MOD.
    case N_COMPOUND: has(n->x); has(n->y); if (n->op > OP_MOD) throw Bad{}; break;
    case N_INCDEC: has(n->x); break;
    case N_BIN: has(n->x); has(n->y); if (n->op > OP_INSTANCEOF) throw Bad{}; break;
    case N_AND: case N_OR: has(n->x); has(n->y); break;
    case N_NOT: case N_NEG: case N_BITNOT: case N_TYPEOF: case N_CLONE: case N_RESUME:
    case N_EXPR: case N_THROW:
      has(n->x);
      break;
    case N_TERNARY: has(n->x); has(n->y); has(n->z); break;
    case N_ARRAY: case N_COMMA: case N_BLOCK: all(n->list); break;
    case N_TABLE: all(n->list); all(n->list2); if (n->list.size() != n->list2.size()) throw Bad{}; break;
    // The list holds the default value expressions, one for each defaulted parameter. This reads
    // n->proto, so ReadPayload must have resolved function numbers before it calls CheckNode.
    case N_FUNC: if (!n->proto || size_t(n->proto->ndefaults) != n->list.size()) throw Bad{}; all(n->list); break;
    case N_CLASS:
      all(n->list); all(n->list2);
      // Names, values and the other per-member data are parallel, so their lengths must agree.
      // Entries of list3 may be null, which is why all() is not applied to it.
      if (n->list2.size() != n->list.size() || n->list3.size() != n->list.size() || n->flags.size() != n->list.size())
        throw Bad{};
      break;
    case N_LOCALDECL: slot(n->a); break;
    case N_IF: has(n->x); has(n->y); break;
    case N_WHILE: case N_DOWHILE: has(n->x); has(n->y); break;
    case N_FOR: has(n->y); break;
    // b is -1 when the loop has no key variable.
    case N_FOREACH: has(n->x); has(n->y); slot(n->a); if (n->b != -1) slot(n->b); break;
    case N_SWITCH: has(n->x); all(n->list); all(n->list2); break;
    // Bit 0 marks a tail call, whose evaluator goes straight to the callee and arguments of x, so
    // x must be a call.
    case N_RETURN: if ((n->flag & 1) && (!n->x || n->x->k != N_CALL)) throw Bad{}; break;
    case N_TRY: has(n->y); has(n->z); slot(n->a); break;
    case N_YIELD: if (!p->generator) throw Bad{}; break;
    default: throw Bad{};
  }
}

Value ReadPayload(SQVM* v, const uint8_t* data, size_t size) {
  Reader r{v, data, size};
  uint32_t nstrings = r.count(4);
  r.strings.reserve(nstrings);
  for (uint32_t i = 0; i < nstrings; i++) {
    uint32_t len = r.count(2);
    std::u16string s(len, u'\0');
    for (uint32_t k = 0; k < len; k++) s[k] = char16_t(r.u8() | r.u8() << 8);
    r.strings.push_back(MakeString(v, std::move(s)));
  }
  // Owns every node and function made below. If Bad is thrown, the last reference goes with this
  // frame and the whole arena is freed.
  auto arena = std::make_shared<Arena>();
  uint32_t nnodes = r.count(60);
  std::vector<Node*> nodes;
  std::vector<int> depth;
  std::vector<int32_t> protoRef;
  // How often each node is referred to, by another node or as a function's body. A well-formed
  // payload gives exactly 1 for each.
  std::vector<uint32_t> parents(nnodes, 0);
  nodes.reserve(nnodes);
  auto child = [&](int32_t i, uint32_t self) -> Node* {
    if (i == -1) return nullptr;
    // Node 5 may name only nodes 0 to 4, which are already in the vector.
    if (i < 0 || uint32_t(i) >= self) throw Bad{};  // children come first: no cycles
    parents[i]++;
    return nodes[i];
  };
  for (uint32_t i = 0; i < nnodes; i++) {
    uint8_t k = r.u8();
    if (k >= kKinds) throw Bad{};
    Node* n = arena->make(static_cast<NodeKind>(k), 0);
    n->op = r.u8(); n->flag = r.u8(); n->flag2 = r.u8(); n->newLine = r.u8();
    n->a = r.i32(); n->b = r.i32(); n->line = r.i32(); n->pos = r.i32(); n->depth = r.i32();
    int32_t cx = r.i32(), cy = r.i32(), cz = r.i32(), cw = r.i32();
    n->x = child(cx, i); n->y = child(cy, i); n->z = child(cz, i); n->w = child(cw, i);
    n->lit = r.literal();
    for (auto* l : {&n->list, &n->list2, &n->list3}) {
      uint32_t c = r.count(4);
      l->reserve(c);
      for (uint32_t e = 0; e < c; e++) l->push_back(child(r.i32(), i));
    }
    uint32_t nf = r.count(1);
    for (uint32_t e = 0; e < nf; e++) n->flags.push_back(r.u8());
    protoRef.push_back(r.i32());
    nodes.push_back(n);
    depth.push_back(0);
  }
  // Depths (children have lower numbers).
  std::unordered_map<const Node*, uint32_t> numberOf;
  numberOf.reserve(nnodes);
  for (uint32_t i = 0; i < nnodes; i++) numberOf.emplace(nodes[i], i);
  for (uint32_t i = 0; i < nnodes; i++) {
    const Node* n = nodes[i];
    // One forward pass is enough because the children's depths are already final. A leaf gets 1,
    // its parent 2. The limit bounds the recursion of the evaluator, which descends one call or
    // more per level.
    int d = 0;
    auto see = [&](const Node* c) { if (c) d = std::max(d, depth[numberOf[c]]); };
    for (const Node* c : {n->x, n->y, n->z, n->w}) see(c);
    for (const auto* l : {&n->list, &n->list2, &n->list3}) for (const Node* c : *l) see(c);
    depth[i] = d + 1;
    if (depth[i] > kMaxDepth) throw Bad{};
  }
  uint32_t nprotos = r.count(30);
  if (nprotos == 0) throw Bad{};
  std::vector<FuncProto*> protos;
  for (uint32_t i = 0; i < nprotos; i++) {
    FuncProto* p = arena->makeProto();
    int32_t body = r.i32();
    if (body < 0 || uint32_t(body) >= nnodes) throw Bad{};
    p->body = nodes[body];
    // The function counts as its body's parent, so a body root also ends up with exactly one.
    parents[body]++;
    uint8_t flags = r.u8();
    if (flags > 15) throw Bad{};
    p->lambda = flags & 1; p->varargs = flags & 2; p->generator = flags & 4; p->debugInfo = flags & 8;
    p->nparams = r.i32(); p->ndefaults = r.i32(); p->stackSize = r.i32(); p->line = r.i32();
    p->name = r.text(); p->source = r.text();
    // Slot 0 is `this`, so there is at least one parameter and it can have no default. Parameters
    // and the varargs array must fit in the frame: 3 parameters with varargs need a stackSize of 4
    // or more. The comparison with nparams also rejects a negative stackSize.
    if (p->nparams < 1 || p->stackSize > 65536 || p->nparams + (p->varargs ? 1 : 0) > p->stackSize ||
        p->ndefaults < 0 || p->ndefaults >= p->nparams || (p->varargs && p->ndefaults))
      throw Bad{};
    uint32_t nl = r.count(16);
    for (uint32_t k = 0; k < nl; k++) {
      LocalName l;
      l.name = r.text(); l.slot = r.i32(); l.startPos = r.i32(); l.endPos = r.i32();
      if (l.slot < 0 || l.slot >= p->stackSize) throw Bad{};
      p->locals.push_back(std::move(l));
    }
    uint32_t no = r.count(9);
    for (uint32_t k = 0; k < no; k++) {
      OuterDesc o;
      uint8_t fl = r.u8();
      if (fl > 1) throw Bad{};
      o.fromLocal = fl; o.index = r.i32(); o.name = r.text();
      p->outers.push_back(std::move(o));
    }
    uint32_t nc = r.count(4);
    for (uint32_t k = 0; k < nc; k++) {
      int32_t s = r.i32();
      // Only real parameters or the varargs slot can be captured, never `this`: 3 parameters with
      // varargs allow slots 1 to 3.
      if (s < 1 || s >= p->nparams + (p->varargs ? 1 : 0)) throw Bad{};
      p->cellParams.push_back(s);
    }
    protos.push_back(p);
  }
  // Function nodes, and each function's enclosing one (the first is the closure's own).
  std::vector<int32_t> enclosing(nprotos, -1);
  std::vector<int32_t> owner(nnodes, -1);
  for (uint32_t i = 0; i < nnodes; i++) {
    if (nodes[i]->k == N_FUNC) {
      int32_t pr = protoRef[i];
      // Function 0 is the closure being read, so no node inside may create it.
      if (pr <= 0 || uint32_t(pr) >= nprotos) throw Bad{};
      nodes[i]->proto = protos[pr];
    } else if (protoRef[i] != -1) {
      throw Bad{};
    }
  }
  // Every node belongs to exactly one function: the one whose body reaches it.
  for (uint32_t i = 0; i < nnodes; i++)
    if (parents[i] != 1) throw Bad{};
  for (uint32_t pi = 0; pi < nprotos; pi++) {
    std::vector<const Node*> stack{protos[pi]->body};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      uint32_t idx = numberOf[n];
      if (owner[idx] != -1) throw Bad{};
      owner[idx] = static_cast<int32_t>(pi);
      CheckNode(n, protos[pi]);
      if (n->k == N_FUNC) {
        int32_t c = protoRef[idx];
        // Each function is created at one place only, so it has a single enclosing function
        // against which its free variables can be checked.
        if (enclosing[c] != -1) throw Bad{};
        enclosing[c] = static_cast<int32_t>(pi);
      }
      for (const Node* c : {n->x, n->y, n->z, n->w}) if (c) stack.push_back(c);
      for (const auto* l : {&n->list, &n->list2, &n->list3}) for (const Node* c : *l) if (c) stack.push_back(c);
    }
  }
  for (uint32_t pi = 1; pi < nprotos; pi++) {
    // A function that no node creates is refused. The loop starts at 1 because the closure's own
    // function has no enclosing one here.
    if (enclosing[pi] < 0) throw Bad{};
    const FuncProto* outer = protos[enclosing[pi]];
    for (const OuterDesc& o : protos[pi]->outers) {
      // A free variable comes either from a slot of the enclosing frame or from the enclosing
      // function's own free variables, and the limit follows that choice.
      size_t limit = o.fromLocal ? size_t(outer->stackSize) : outer->outers.size();
      if (o.index < 0 || size_t(o.index) >= limit) throw Bad{};
    }
  }
  std::vector<Value> defaults;
  uint32_t nd = r.count(1);
  for (uint32_t i = 0; i < nd; i++) defaults.push_back(r.literal());
  // Bytes left over after the default values are refused too.
  if (r.pos != r.n) throw Bad{};
  if (defaults.size() != size_t(protos[0]->ndefaults)) throw Bad{};
  for (uint32_t i = 0; i < nnodes; i++) {
    if (owner[i] < 0) throw Bad{};
    // Must come after all the checks: LinkNode follows child pointers and picks evaluators that
    // read slots and operands without testing them again. The owner supplies debugInfo, which
    // decides whether statements report their lines to the debug hook.
    LinkNode(nodes[i], protos[owner[i]]->debugInfo);
  }
  // Needs the finished trees, since it looks into each body to choose how the function is entered.
  for (FuncProto* p : protos) LinkProto(p);
  Closure* c = new Closure(v->ss.get());
  Value cv(c);
  // Shares ownership of the arena while pointing at the function inside it, so the closure keeps
  // all its nodes and nested functions alive.
  c->proto = std::shared_ptr<FuncProto>(arena, protos[0]);
  // Free variables were not written: fresh cells, null until assigned.
  for (size_t i = 0; i < protos[0]->outers.size(); i++) c->outers.push_back(Value(new Outer(v->ss.get())));
  c->defaults = std::move(defaults);
  return cv;
}

}  // namespace

}  // namespace sqi

using namespace sqi;

// Takes the closure from the top of the stack and leaves it there. Failures set lastError, except
// for a null or closed v, which only returns SQ_ERROR.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
  if (!v || v->closed) return SQ_ERROR;
  if (!writef) {
    v->lastError = MakeString(v, u"no write function");
    return SQ_ERROR;
  }
  if (v->top <= v->stackbase || v->stk[v->top - 1]._type != OT_CLOSURE) {
    v->lastError = MakeString(v, u"the object is not a closure");
    return SQ_ERROR;
  }
  Writer w;
  std::vector<uint8_t> payload = w.payload(clo(v->stk[v->top - 1]));
  if (!w.error.empty()) {
    v->lastError = MakeString(v, w.error);
    return SQ_ERROR;
  }
  if (payload.size() > kMaxPayload) {
    v->lastError = MakeString(v, u"the closure is too large");
    return SQ_ERROR;
  }
  // Used only for its byte helpers. The header comes to 2 + 4 + 4 + 4 + 4 = 18 bytes, the size of
  // head in sq_readclosure.
  Writer h;
  h.u8(0xFA); h.u8(0xFA);
  for (char c : {'V', 'S', 'Q', 'C'}) h.u8(uint8_t(c));
  h.u32(kVersion);
  h.u8(2); h.u8(4); h.u8(4); h.u8(0);
  h.u32(static_cast<uint32_t>(payload.size()));
  uint32_t crc = Crc32(payload.data(), payload.size());
  std::vector<uint8_t> tail;
  for (int i = 0; i < 4; i++) tail.push_back(uint8_t(crc >> (8 * i)));
  for (const std::vector<uint8_t>* part : {&h.out, &payload, &tail}) {
    if (part->empty()) continue;
    SQInteger size = static_cast<SQInteger>(part->size());
    // A short write counts as a failure. Parts already handed over stay with the callback, so
    // after an error the caller holds an incomplete file.
    if (writef(up, const_cast<uint8_t*>(part->data()), size) != size) {
      v->lastError = MakeString(v, u"io error");
      return SQ_ERROR;
    }
  }
  return SQ_OK;
}

// Pushes the closure on success and leaves the stack as it was on failure. The callback's position
// is not restored after an error.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
  if (!v || v->closed) return SQ_ERROR;
  if (!readf) {
    v->lastError = MakeString(v, u"no read function");
    return SQ_ERROR;
  }
  auto fail = [&](const char16_t* msg) {
    v->lastError = MakeString(v, msg);
    return SQ_ERROR;
  };
  // The callback may return less than it was asked for: one that gives 4 bytes at a time fills the
  // 18-byte header in five calls. Zero or a negative result ends the read as a failure.
  auto readAll = [&](uint8_t* buf, size_t size) {
    size_t got = 0;
    while (got < size) {
      SQInteger n = readf(up, buf + got, static_cast<SQInteger>(std::min<size_t>(size - got, 1u << 20)));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  uint8_t head[18];
  if (!readAll(head, sizeof head)) return fail(u"the compiled code is cut short");
  if (head[0] != 0xFA || head[1] != 0xFA || memcmp(head + 2, "VSQC", 4) != 0)
    return fail(u"this is not compiled code of this interpreter");
  uint32_t version = uint32_t(head[6]) | uint32_t(head[7]) << 8 | uint32_t(head[8]) << 16 | uint32_t(head[9]) << 24;
  if (version != kVersion || head[10] != 2 || head[11] != 4 || head[12] != 4 || head[13] != 0)
    return fail(u"the compiled code is of another version");
  uint32_t size = uint32_t(head[14]) | uint32_t(head[15]) << 8 | uint32_t(head[16]) << 16 | uint32_t(head[17]) << 24;
  // The loaded form is reckoned at four times the payload, so a payload of 10 MiB is refused
  // unless 40 MiB still fit under the memory cap.
  if (size > kMaxPayload || v->ss->wouldExceed(int64_t(size) * 4)) return fail(u"out of memory");
  std::vector<uint8_t> payload;
  // Read in steps: a length the file does not hold costs no more than the file.
  while (payload.size() < size) {
    size_t step = std::min<size_t>(size - payload.size(), 1u << 20);
    size_t at = payload.size();
    payload.resize(at + step);
    if (!readAll(payload.data() + at, step)) return fail(u"the compiled code is cut short");
  }
  uint8_t tail[4];
  if (!readAll(tail, 4)) return fail(u"the compiled code is cut short");
  uint32_t crc = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24;
  // A matching checksum shows only that the bytes are those that were summed; whether they
  // describe a valid closure is checked in ReadPayload.
  if (crc != Crc32(payload.data(), payload.size())) return fail(u"the compiled code is damaged");
  Value out;
  try {
    // Running out of memory while parsing arrives below as a ScriptError, while Bad passes through
    // to its own handler.
    CatchOutOfMemory(v, [&] { out = ReadPayload(v, payload.data(), payload.size()); });
  } catch (Bad&) {
    return fail(u"the compiled code is damaged");
  } catch (ScriptError& e) {
    v->lastError = e.value;
    return SQ_ERROR;
  }
  // Checked last, when the closure already exists; if there is no room, out releases it on return.
  if (v->top >= v->stackMax) return fail(u"stack overflow");
  v->stk[v->top++] = out;
  return SQ_OK;
}
