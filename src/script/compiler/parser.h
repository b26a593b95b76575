// The parser of the script language: expressions into trees, declarations into symbols with
// their types, struct definitions.
//
// Structs are named types used by their name alone; their members are laid out one after the
// other. A declaration's type is built from its specifiers and its declarator, so that
// int *a[3] is an array of 3 pointers to int. Names of variables resolve without regard to
// case, struct and label names with it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/compiler/lexer.h"

struct ExprTree;
struct FunctionTable;
struct Scope;
struct Symbol;
struct TypeChain;

struct StructDef {
  std::u16string name;
  Scope* members = nullptr;  // owned, without parent
  int32_t size = 0;
  bool open = false;         // its members are being read: it cannot hold itself
};

struct Parser {
  Lexer* lexer = nullptr;
  Token token;                   // the current token
  std::vector<Token> lookahead;  // tokens read past the current one
  std::vector<StructDef*> structs;
  FunctionTable* functions = nullptr;
  Symbol* currentFunction = nullptr;  // the function defined or declared last
  Scope* globalScope = nullptr;
  Scope* scope = nullptr;             // where names are defined and resolved now
  bool error = false;                 // the compile has failed
  int errorCount = 0;
  int depth = 0;                      // nesting of the recursive descent
  std::unordered_set<const Symbol*> implicit;  // names defined after "未定義の識別子"
};

Parser* Parser_Open(const std::u16string& path, const LexerOptions& options, Scope* globals,
                    FunctionTable* functions);
Parser* Parser_OpenText(const std::u16string& path, const std::u16string& text,
                        const LexerOptions& options, Scope* globals, FunctionTable* functions);
void Parser_Free(Parser* parser);

void Parser_Next(Parser* parser);
const Token& Parser_Peek(Parser* parser);
bool Parser_Is(const Parser* parser, int32_t kind);
bool Parser_IsChar(const Parser* parser, char16_t c);  // a kind-4 character token

void Parser_Error(Parser* parser, const std::u16string& message);
void Parser_Warning(Parser* parser, const std::u16string& message);
// True when the nesting limit is passed (reported once per statement).
bool Parser_Enter(Parser* parser);
void Parser_Leave(Parser* parser);

ExprTree* Parser_Expression(Parser* parser);
int Parser_Declarations(Parser* parser, Scope* scope);
Symbol* Parser_Declaration(Parser* parser, Scope* scope);
void Parser_Struct(Parser* parser);
StructDef* Parser_FindStruct(const Parser* parser, const std::u16string& name);
// True when the current token can start a declaration.
bool Parser_StartsDeclaration(const Parser* parser);
