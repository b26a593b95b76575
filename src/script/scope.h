// Symbol scopes shared by the compiler, the program reader and the variable memory.
//
// A Scope is a node of a tree whose value is a table of symbols in definition order, indexed
// by name without regard to case. The global scope has no parent; a function's parameter scope
// hangs under the global scope; a struct's member scope stands alone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ScriptIn;
class ScriptOut;
struct TypeChain;

enum StorageClass : int32_t {
  STORAGE_DEFAULT = 0, STORAGE_AUTO = 1, STORAGE_REGISTER = 2, STORAGE_STATIC = 3,
  STORAGE_EXTERN = 4, STORAGE_TYPEDEF = 5, STORAGE_PARAMETER = 6,
};

struct Symbol {
  std::u16string name;
  int32_t storageClass = 0;
  int32_t qualifier = 0;        // 0 none, 1 const, 2 volatile
  int32_t callType = 0;         // 1 __cdecl, 2 __stdcall, 0 data
  TypeChain* type = nullptr;    // owned
  int32_t offset = 0;
};

struct ScopeTable {
  std::vector<Symbol*> symbols;                        // owned, in definition order
  std::unordered_map<std::u16string, size_t> index;    // folded name -> first symbol
  int32_t size = 0;                                    // bytes of data and locals
  int32_t parameterSize = 0;                           // bytes of parameters
};

struct Scope {
  Scope* parent = nullptr;
  std::vector<Scope*> children;  // owned
  ScopeTable* table = nullptr;   // owned
};

ScopeTable* ScopeTable_New();
void ScopeTable_Free(ScopeTable* table);

Scope* Scope_New(Scope* parent);
void Scope_Free(Scope* scope);  // the subtree; detaches it from its parent
// Takes ownership of the type. Offsets: parameters count up from 0, locals (auto) down from
// -size, every other class takes the scope's size before it.
Symbol* Scope_Define(Scope* scope, const std::u16string& name, TypeChain* type,
                     int32_t storageClass, int32_t qualifier, int32_t callType);
Symbol* Scope_Find(const Scope* scope, const std::u16string& name);
Symbol* Scope_FindLocal(const Scope* scope, const std::u16string& name);
Scope* Scope_FindOwner(Scope* scope, const std::u16string& name);
int Scope_SymbolCount(const Scope* scope);
Symbol* Scope_SymbolAt(const Scope* scope, int i);
int32_t Scope_Size(const Scope* scope);

// Section 1 of a program image: u32 n, n symbols, u32 total size. Null on a damaged section.
Scope* Scope_Read(ScriptIn& in);
bool Scope_Write(const Scope* scope, ScriptOut& out);
// Adds a symbol with the offset stored in a file (no offset assignment).
Symbol* Scope_AddRead(Scope* scope, Symbol* symbol);
Symbol* Symbol_Read(ScriptIn& in);
bool Symbol_Write(const Symbol* symbol, ScriptOut& out);
void Symbol_Free(Symbol* symbol);
void Symbol_Dump(const Symbol* symbol);
