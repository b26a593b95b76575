/*
 * Builds, copies, measures, stores and prints types as linked chains that run from the outermost
 * type inwards. Kinds 0 to 15 resolve to one static table of nodes, so a chain that reaches one of
 * them ends there, and copying and freeing stop at that node. The other nodes are heap-allocated
 * and belong to their chain. Reading rebuilds a chain from a program image through the same
 * constructor, and writing emits the form that reading accepts; names and scopes are not part of
 * that form.
 */
#include "script/type_chain.h"

#include <climits>

#include "platform/debug_log.h"
#include "script/scope.h"
#include "script/script_io.h"

namespace {
constexpr int kMaxChainNodes = 64;  // deeper chains in a file are refused

// The table is filled once, on first use, by the initializer of the second static; the value of
// each node is its size in bytes, for example 4 for kind 6 (int).
TypeChain* SharedNodes() {
  static TypeChain nodes[16];
  static bool ready = [] {
    static const int32_t sizes[16] = {0, 0, 1, 1, 2, 2, 4, 4, 4, 4, 4, 8, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
      nodes[i].kind = i;
      nodes[i].value = sizes[i];
    }
    return true;
  }();
  (void)ready;
  return nodes;
}

const char16_t* const kBasicNames[14] = {
    u"", u"void", u"char", u"unsigned char", u"short", u"unsigned short", u"int",
    u"unsigned int", u"long", u"unsigned long", u"float", u"double", u"__cdecl", u"__stdcall"};
}  // namespace

TypeChain* TypeChain_Basic(int32_t kind) {
  if (kind < 0 || kind > 15) return nullptr;
  return &SharedNodes()[kind];
}

bool TypeChain_IsShared(const TypeChain* type) {
  const TypeChain* nodes = SharedNodes();
  return type >= nodes && type < nodes + 16;
}

TypeChain* TypeChain_New(int32_t kind, int32_t value, TypeChain* next) {
  // For a basic kind both value and next are ignored, so the caller still owns next and must free
  // it.
  if (kind >= 0 && kind <= 15) return TypeChain_Basic(kind);
  TypeChain* node = new TypeChain;
  node->kind = kind;
  node->value = value;
  node->next = next;
  return node;
}

TypeChain* TypeChain_Copy(const TypeChain* type) {
  if (!type) return nullptr;
  if (TypeChain_IsShared(type)) return const_cast<TypeChain*>(type);
  // The member-wise copy keeps the same scope pointer, as a chain does not own its scope; only the
  // inner nodes are duplicated.
  TypeChain* node = new TypeChain(*type);
  node->next = TypeChain_Copy(type->next);
  return node;
}

void TypeChain_Free(TypeChain* type) {
  while (type && !TypeChain_IsShared(type)) {
    TypeChain* next = type->next;
    delete type;
    type = next;
  }
}

bool TypeChain_Equal(const TypeChain* a, const TypeChain* b) {
  if (!a || !b) return a == b;
  return a->kind == b->kind && a->next == b->next;
}

bool TypeChain_IsFunction(const TypeChain* type) { return type && type->kind == TYPE_FUNCTION; }

static int64_t SizeOf(const TypeChain* type, int depth) {
  if (!type || depth > kMaxChainNodes) return 0;
  switch (type->kind) {
    case TYPE_STRUCT:
    case TYPE_NAMED:
      return type->value < 0 ? 0 : type->value;
    case TYPE_ARRAY: {
      if (type->value <= 0) return 0;
      int64_t element = SizeOf(type->next, depth + 1);
      // Both factors fit in 31 bits, so the 64-bit product cannot overflow, and clamping at each
      // level keeps that true for the array around it. Two arrays of three ints give 3 * 4 = 12,
      // then 2 * 12 = 24.
      int64_t total = element * type->value;
      return total > INT32_MAX ? INT32_MAX : total;
    }
    case TYPE_FUNCTION:
    case TYPE_NAME:
      return 0;
    case TYPE_POINTER:
      return 4;
    default:
      if (type->kind >= 0 && type->kind <= 15) return SharedNodes()[type->kind].value;
      return 0;
  }
}

int32_t TypeChain_Size(const TypeChain* type) { return static_cast<int32_t>(SizeOf(type, 0)); }

TypeChain* TypeChain_Read(ScriptIn& in) {
  uint32_t kinds[kMaxChainNodes], values[kMaxChainNodes];
  int count = 0;
  for (;;) {
    uint32_t kind;
    if (!in.ReadU32(&kind)) return nullptr;
    if (kind == 0) break;
    // Checked before the arrays are written: the 64th node is accepted and a 65th is refused. The
    // reads themselves succeeded, so the reader has to be failed explicitly.
    if (count >= kMaxChainNodes || kind > TYPE_NAME) {
      DebugLog(u"! type chain refused (kind %u)\n", kind);
      in.Fail();
      return nullptr;
    }
    if (!in.ReadU32(&values[count])) return nullptr;
    kinds[count++] = kind;
  }
  if (count == 0) return TypeChain_Basic(TYPE_NONE);
  // Built from the innermost node out; a basic node has no inner type, so whatever a file
  // stores inside one is dropped.
  TypeChain* next = nullptr;
  for (int i = count - 1; i >= 0; --i) {
    TypeChain* node = TypeChain_New(static_cast<int32_t>(kinds[i]), static_cast<int32_t>(values[i]), next);
    // The basic node did not take next, so the part built so far would leak. Kinds 6, 20 first
    // build a pointer, then free it and keep only int.
    if (TypeChain_IsShared(node)) TypeChain_Free(next);
    next = node;
  }
  return next;
}

bool TypeChain_Write(const TypeChain* type, ScriptOut& out) {
  for (; type && type->kind != TYPE_NONE; type = type->next) {
    if (!out.WriteU32(static_cast<uint32_t>(type->kind)) ||
        !out.WriteU32(static_cast<uint32_t>(type->value)))
      return false;
    if (TypeChain_IsShared(type)) break;
  }
  return out.WriteU32(0);
}

static void Describe(const TypeChain* type, std::u16string& out, int depth) {
  if (!type || depth > kMaxChainNodes) return;
  // The inner type prints first, so a pointer to int gives "int " and then "*".
  Describe(type->next, out, depth + 1);
  int32_t kind = type->kind;
  if (kind >= 1 && kind <= 13) {
    out += kBasicNames[kind];
    out += u' ';
  } else if (kind == TYPE_STRUCT || kind == TYPE_NAMED) {
    out += u"struct ";
    out += type->name;
    out += u' ';
  } else if (kind == TYPE_ARRAY) {
    std::string digits = "[" + std::to_string(type->value) + "]";
    out.append(digits.begin(), digits.end());
  } else if (kind == TYPE_POINTER) {
    out += u"*";
  } else if (kind == TYPE_FUNCTION) {
    out += u"(";
    if (type->scope) {
      int n = Scope_SymbolCount(type->scope);
      for (int i = 0; i < n; ++i) {
        const Symbol* sym = Scope_SymbolAt(type->scope, i);
        if (i) out += u", ";
        Describe(sym->type, out, depth + 1);
        out += u": " + sym->name;
      }
    }
    out += u") ";
  }
}

std::u16string TypeChain_Describe(const TypeChain* type) {
  std::u16string out;
  Describe(type, out, 0);
  return out;
}

// The text goes through "%s" so that a percent sign in a symbol name is not taken as a format.
void TypeChain_Print(const TypeChain* type) { DebugLog(u"%s", TypeChain_Describe(type).c_str()); }
