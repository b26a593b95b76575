// C-like types of script symbols: a chain of nodes from the outermost type to the innermost.
//
// Kinds 0..15 are shared read-only nodes (one per kind) that are never copied or freed; the
// others belong to the chain that holds them. The file form (program images) is the nodes
// outermost first, each u32 kind and u32 value, ended by a single u32 0.
#pragma once
#include <cstdint>
#include <string>

class ScriptIn;
class ScriptOut;
struct Scope;

enum TypeKind : int32_t {
  TYPE_NONE = 0, TYPE_VOID = 1, TYPE_CHAR = 2, TYPE_UCHAR = 3, TYPE_SHORT = 4, TYPE_USHORT = 5,
  TYPE_INT = 6, TYPE_UINT = 7, TYPE_LONG = 8, TYPE_ULONG = 9, TYPE_FLOAT = 10, TYPE_DOUBLE = 11,
  TYPE_CDECL = 12, TYPE_STDCALL = 13, TYPE_SIGNED = 14, TYPE_UNSIGNED = 15,
  TYPE_STRUCT = 16, TYPE_NAMED = 17, TYPE_ARRAY = 18, TYPE_FUNCTION = 19, TYPE_POINTER = 20,
  TYPE_NAME = 21,
};

struct TypeChain {
  int32_t kind = 0;
  int32_t value = 0;         // size for basic kinds and structs, element count for arrays, 4 for pointers
  Scope* scope = nullptr;    // function: parameter scope; struct: member scope (not owned)
  std::u16string name;       // name node, struct or named type
  TypeChain* next = nullptr; // element, pointed-to or return type (owned unless shared)
};

TypeChain* TypeChain_New(int32_t kind, int32_t value, TypeChain* next);
TypeChain* TypeChain_Basic(int32_t kind);
bool TypeChain_IsShared(const TypeChain* type);
TypeChain* TypeChain_Copy(const TypeChain* type);
void TypeChain_Free(TypeChain* type);
bool TypeChain_Equal(const TypeChain* a, const TypeChain* b);
bool TypeChain_IsFunction(const TypeChain* type);
// Size in bytes; saturates at INT32_MAX, and negative counts give 0.
int32_t TypeChain_Size(const TypeChain* type);
// Reads the file form; null (and the reader failed) for a damaged chain. A chain of only the
// terminator reads as the shared "none" node.
TypeChain* TypeChain_Read(ScriptIn& in);
bool TypeChain_Write(const TypeChain* type, ScriptOut& out);
// The printed form ("int *", "int [3] ") and its DebugLog line.
std::u16string TypeChain_Describe(const TypeChain* type);
void TypeChain_Print(const TypeChain* type);
