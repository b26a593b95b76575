/*
 * Keeps the symbols of nested scopes, gives them storage offsets and converts a single scope to
 * and from a stream. New symbols are laid out by Scope_Define, while those read from an image keep
 * their stored offsets; both ways end in Append, which feeds the ordered list and the name index
 * together. Look-ups search one table or climb the parent links outward. A scope owns its table,
 * symbols, type chains and child scopes, so freeing it invalidates pointers handed out from that
 * subtree.
 */
#include "script/scope.h"

#include <algorithm>
#include <climits>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "script/script_io.h"
#include "script/type_chain.h"

namespace {
// Caps the count at 1,048,576 even when the stream cannot report how much it still holds.
constexpr uint32_t kMaxSymbols = 1u << 20;

// Makes names case-insensitive. Insertion and look-up must both go through it, or stored keys
// would not match.
std::u16string Fold(const std::u16string& name) {
  std::u16string key(name);
  for (char16_t& c : key) c = U16_Fold(c);
  return key;
}

// The index stores the list size before the push, which is the new symbol's position. After "Foo",
// adding "FOO" leaves the index entry alone: both symbols are in the list, but either spelling
// finds the first.
void Append(ScopeTable* table, Symbol* symbol) {
  table->index.emplace(Fold(symbol->name), table->symbols.size());
  table->symbols.push_back(symbol);
}
}  // namespace

ScopeTable* ScopeTable_New() { return new ScopeTable; }

void ScopeTable_Free(ScopeTable* table) {
  if (!table) return;
  for (Symbol* symbol : table->symbols) Symbol_Free(symbol);
  delete table;
}

// The parent records the child and frees it with itself, so a child must not be used after its
// parent is gone.
Scope* Scope_New(Scope* parent) {
  Scope* scope = new Scope;
  scope->table = ScopeTable_New();
  scope->parent = parent;
  if (parent) parent->children.push_back(scope);
  return scope;
}

// Does not unlink scopes from their parents, since erasing from a children list during this loop
// would invalidate the iteration. Scope_Free unlinks just the root of the subtree first.
static void FreeTree(Scope* scope) {
  for (Scope* child : scope->children) FreeTree(child);
  ScopeTable_Free(scope->table);
  delete scope;
}

void Scope_Free(Scope* scope) {
  if (!scope) return;
  if (scope->parent) {
    auto& siblings = scope->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), scope), siblings.end());
  }
  FreeTree(scope);
}

// Adds in 64 bits and stops at INT32_MAX, so oversized variables cannot wrap the total to a
// negative size.
static int32_t Grow(int32_t size, int32_t by) {
  int64_t total = int64_t(size) + by;
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// The symbol takes over the type, but with a null scope nothing is created and the type stays with
// the caller. A name already in the table is not refused: the new symbol gets its own storage, yet
// look-ups still return the first.
Symbol* Scope_Define(Scope* scope, const std::u16string& name, TypeChain* type,
                     int32_t storageClass, int32_t qualifier, int32_t callType) {
  if (!scope) return nullptr;
  ScopeTable* table = scope->table;
  Symbol* symbol = new Symbol;
  symbol->name = name;
  symbol->type = type;
  symbol->storageClass = storageClass;
  symbol->qualifier = qualifier;
  symbol->callType = callType;
  int32_t size = TypeChain_Size(type);
  // Parameters have their own counter and count up from 0: sizes 4 and 8 give offsets 0 and 4,
  // leaving the table size untouched.
  if (storageClass == STORAGE_PARAMETER) {
    symbol->offset = table->parameterSize;
    table->parameterSize = Grow(table->parameterSize, size);
  } else if (storageClass == STORAGE_AUTO) {
    // Automatic variables lie below a base, so the size grows before it is negated. Sizes 4 and 8
    // give offsets -4 and -12, and a table size of 12.
    table->size = Grow(table->size, size);
    symbol->offset = -table->size;
  } else {
    // Other storage classes count upward: sizes 4 and 8 give offsets 0 and 4, and a table size of
    // 12. No alignment padding is added.
    symbol->offset = table->size;
    table->size = Grow(table->size, size);
  }
  Append(table, symbol);
  return symbol;
}

Symbol* Scope_FindLocal(const Scope* scope, const std::u16string& name) {
  if (!scope) return nullptr;
  auto it = scope->table->index.find(Fold(name));
  return it == scope->table->index.end() ? nullptr : scope->table->symbols[it->second];
}

// Searches from the inside out, so an inner symbol hides an outer one of the same name.
Symbol* Scope_Find(const Scope* scope, const std::u16string& name) {
  for (; scope; scope = scope->parent)
    if (Symbol* symbol = Scope_FindLocal(scope, name)) return symbol;
  return nullptr;
}

// Follows the same path as Scope_Find but returns the scope holding the match, which tells a
// caller at which level the name was defined.
Scope* Scope_FindOwner(Scope* scope, const std::u16string& name) {
  for (; scope; scope = scope->parent)
    if (Scope_FindLocal(scope, name)) return scope;
  return nullptr;
}

int Scope_SymbolCount(const Scope* scope) {
  return scope ? static_cast<int>(scope->table->symbols.size()) : 0;
}

Symbol* Scope_SymbolAt(const Scope* scope, int i) {
  if (!scope || i < 0 || i >= Scope_SymbolCount(scope)) return nullptr;
  return scope->table->symbols[i];
}

int32_t Scope_Size(const Scope* scope) { return scope ? scope->table->size : 0; }

// Does no layout: the symbol keeps its offset and the table size does not grow, so Scope_Read sets
// the size itself afterwards. The table takes ownership.
Symbol* Scope_AddRead(Scope* scope, Symbol* symbol) {
  Append(scope->table, symbol);
  return symbol;
}

void Symbol_Free(Symbol* symbol) {
  if (!symbol) return;
  TypeChain_Free(symbol->type);
  delete symbol;
}

// Numbers go into locals first and reach the symbol only when each read has succeeded. Otherwise
// the partial symbol is freed and null returned.
Symbol* Symbol_Read(ScriptIn& in) {
  Symbol* symbol = new Symbol;
  uint32_t storage = 0, qualifier = 0, offset = 0, callType = 0;
  if (in.ReadWStr(&symbol->name) && (symbol->type = TypeChain_Read(in)) != nullptr &&
      in.ReadU32(&storage) && in.ReadU32(&qualifier) && in.ReadU32(&offset) &&
      in.ReadU32(&callType)) {
    symbol->storageClass = static_cast<int32_t>(storage);
    symbol->qualifier = static_cast<int32_t>(qualifier);
    symbol->offset = static_cast<int32_t>(offset);
    symbol->callType = static_cast<int32_t>(callType);
    return symbol;
  }
  Symbol_Free(symbol);
  return nullptr;
}

// The field order must match Symbol_Read, as the record carries no tags.
bool Symbol_Write(const Symbol* symbol, ScriptOut& out) {
  return out.WriteWStr(symbol->name) && TypeChain_Write(symbol->type, out) &&
         out.WriteU32(static_cast<uint32_t>(symbol->storageClass)) &&
         out.WriteU32(static_cast<uint32_t>(symbol->qualifier)) &&
         out.WriteU32(static_cast<uint32_t>(symbol->offset)) &&
         out.WriteU32(static_cast<uint32_t>(symbol->callType));
}

Scope* Scope_Read(ScriptIn& in) {
  uint32_t count;
  if (!in.ReadU32(&count)) return nullptr;
  // Each symbol takes at least 28 bytes, so a count the stream cannot hold is refused early.
  int64_t left = in.Remaining();
  if (count > kMaxSymbols || (left >= 0 && uint64_t(count) * 28 > uint64_t(left))) {
    DebugLog(u"! symbol count %u refused\n", count);
    in.Fail();
    return nullptr;
  }
  Scope* scope = Scope_New(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    Symbol* symbol = Symbol_Read(in);
    if (!symbol) {
      Scope_Free(scope);
      return nullptr;
    }
    Scope_AddRead(scope, symbol);
  }
  uint32_t size;
  // The size follows the symbols. A value above INT32_MAX would become negative in the signed
  // field, so it fails the stream and frees the symbols read so far.
  if (!in.ReadU32(&size) || size > INT32_MAX) {
    in.Fail();
    Scope_Free(scope);
    return nullptr;
  }
  scope->table->size = static_cast<int32_t>(size);
  return scope;
}

// A null scope is written as a count of 0 and a size of 0, which reads back as an empty scope.
// Child scopes and the parameter size are not stored.
bool Scope_Write(const Scope* scope, ScriptOut& out) {
  int n = Scope_SymbolCount(scope);
  if (!out.WriteU32(static_cast<uint32_t>(n))) return false;
  for (int i = 0; i < n; ++i)
    if (!Symbol_Write(Scope_SymbolAt(scope, i), out)) return false;
  return out.WriteU32(static_cast<uint32_t>(Scope_Size(scope)));
}

void Symbol_Dump(const Symbol* symbol) {
  std::u16string line = u" " + symbol->name + u" : ";
  if (symbol->storageClass == STORAGE_STATIC) line += u"static ";
  if (symbol->storageClass == STORAGE_EXTERN) line += u"extern ";
  if (symbol->callType == 1) line += u"__cdecl ";
  if (symbol->callType == 2) line += u"__stdcall ";
  line += TypeChain_Describe(symbol->type);
  DebugLog(u"%s : %d byte\n", line.c_str(), TypeChain_Size(symbol->type));
}
