/*
 * Compiles script source in one pass: statement handlers read tokens from the parser, build
 * expression trees and emit bytecode straight into the program's code buffer, while message text
 * goes to a separate buffer with its own index. Jumps are emitted before their target is known,
 * chained through their own operands, and patched once the whole unit has been read. The Compiler
 * object carries the shared state: parser, emitter, generator, current function and current label.
 * Run must set up the emitter and string pool before Compiler_CompileUnit; an error flag in the
 * parser or lexer then turns the result into null.
 */
#include "script/compiler/compiler.h"

#include <chrono>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/compiler/parser.h"
#include "script/natives.h"
#include "script/program.h"
#include "script/scope.h"
#include "script/script_memory.h"
#include "script/type_chain.h"

namespace {
// Nested statements recurse through Compiler_Statement, so this bounds the native stack that
// deeply nested source can use.
constexpr int kStatementDepthMax = 200;
// The values must stay consecutive: Compiler_EmitCommandOp subtracts CMD_JUMP to index its opcode
// table, so CMD_TJUMP (4) picks entry 1.
enum CommandKind { CMD_JUMP = 3, CMD_TJUMP = 4, CMD_FJUMP = 5 };

Parser* P(Compiler* c) { return c->parser; }
const Token& Tok(Compiler* c) { return c->parser->token; }
bool Is(Compiler* c, int32_t kind) { return c->parser->token.kind == kind; }
void Next(Compiler* c) { Parser_Next(c->parser); }
uint32_t Here(Compiler* c) { return c->emit.position; }

// Error callback of the code generator; user must be the Compiler that Run stored in gen.user.
void GenError(void* user, const std::u16string& message) {
  Parser_Error(static_cast<Compiler*>(user)->parser, message);
}

// Makes an unplaced label (offset -1) with a generated name: counter value 7 gives "$L00000007".
// It shares the table with the script's own labels, so the counter must not repeat within a unit.
ScriptLabel* NewLabel(Compiler* c) {
  return Program_DefineLabel(c, Fmt_String(u"$L%08d", c->labelCounter++), -1);
}

void Place(Compiler* c, ScriptLabel* label) {
  if (!label) return;
  // Control can arrive here by a jump, so the op emitted before the label must not be taken for
  // the one executed before it.
  c->emit.previousOp = -1;
  Program_DefineLabel(c, label->name, int32_t(Here(c)));
}

// Reads "(" expression ")"; null (reported) on a syntax error.
ExprTree* Condition(Compiler* c) {
  if (!Is(c, TK_LPAREN)) {
    Compiler_Error(c, u"文法エラー");
    return nullptr;
  }
  Next(c);
  ExprTree* e = Parser_Expression(P(c));
  if (!e || !Is(c, TK_RPAREN)) {
    ExprTree_Free(e);
    Compiler_Error(c, u"文法エラー");
    return nullptr;
  }
  Next(c);
  // The caller owns the tree; the statement handlers pass it on to Compiler_ExpressionValue, which
  // frees it.
  return e;
}

// An optional expression before the terminator token (";" or ")"); false on an error.
bool OptionalExpression(Compiler* c, int32_t terminator, ExprTree** out) {
  *out = nullptr;
  // A missing expression is a success with a null tree, as for all three parts of "for (;;)".
  if (!Is(c, terminator)) {
    *out = Parser_Expression(P(c));
    if (!*out || !Is(c, terminator)) {
      // The tree is freed and the pointer cleared here, so For frees just the trees of the earlier
      // parts when this one fails.
      ExprTree_Free(*out);
      *out = nullptr;
      Compiler_Error(c, u"文法エラー");
      return false;
    }
  }
  Next(c);
  return true;
}

// On a mismatch the error recovery also skips past the next semicolon, so the caller must not
// assume the current token is still the offending one.
bool Expect(Compiler* c, int32_t kind) {
  if (Is(c, kind)) {
    Next(c);
    return true;
  }
  Compiler_Error(c, u"文法エラー");
  return false;
}

// Code order: condition, FJUMP l1, first branch, then either l1, or JUMP l2, l1, second branch,
// l2. The JUMP keeps the first branch from running into the second.
void If(Compiler* c) {
  Next(c);
  ExprTree* e = Condition(c);
  if (!e) return;
  Compiler_ExpressionValue(c, e);
  ScriptLabel* l1 = NewLabel(c);
  Compiler_EmitCommandOp(c, CMD_FJUMP, l1);
  Compiler_StatementOrText(c);
  // A nested if looks for its else before it returns to the outer one, so an else belongs to the
  // nearest if.
  if (Is(c, KW_ELSE)) {
    Next(c);
    ScriptLabel* l2 = NewLabel(c);
    Compiler_EmitCommandOp(c, CMD_JUMP, l2);
    Place(c, l1);
    Compiler_StatementOrText(c);
    Place(c, l2);
  } else {
    Place(c, l1);
  }
}

// The condition is parsed first but emitted after the body, so its tree is held until then. The
// code is JUMP l2, l1, body, l2, condition, TJUMP l1: the first jump makes the test run before the
// first pass, and each further pass costs a single jump.
void While(Compiler* c) {
  Next(c);
  ExprTree* e = Condition(c);
  if (!e) return;
  ScriptLabel* l1 = NewLabel(c);
  ScriptLabel* l2 = NewLabel(c);
  Compiler_EmitCommandOp(c, CMD_JUMP, l2);
  Place(c, l1);
  Compiler_StatementOrText(c);
  Place(c, l2);
  Compiler_ExpressionValue(c, e);
  Compiler_EmitCommandOp(c, CMD_TJUMP, l1);
}

// The body sits in front of the test, so it runs once even if the condition is false from the
// start.
void Do(Compiler* c) {
  Next(c);
  ScriptLabel* l1 = NewLabel(c);
  Place(c, l1);
  Compiler_StatementOrText(c);
  if (!Is(c, KW_WHILE)) {
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  ExprTree* e = Condition(c);
  if (!e) return;
  // The semicolon is checked before the test is emitted, so a malformed ending leaves no
  // half-built loop jump behind.
  if (!Is(c, TK_SEMI)) {
    ExprTree_Free(e);
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  Compiler_ExpressionValue(c, e);
  Compiler_EmitCommandOp(c, CMD_TJUMP, l1);
}

// The whole header is parsed before anything is emitted, because the third expression stands
// before the body in the source but runs after it. The code is e1, l1, e2, FJUMP l2, body, e3,
// JUMP l1, l2.
void For(Compiler* c) {
  Next(c);
  if (!Is(c, TK_LPAREN)) {
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  ExprTree *e1, *e2, *e3;
  if (!OptionalExpression(c, TK_SEMI, &e1)) return;
  if (!OptionalExpression(c, TK_SEMI, &e2)) {
    ExprTree_Free(e1);
    return;
  }
  if (!OptionalExpression(c, TK_RPAREN, &e3)) {
    ExprTree_Free(e1);
    ExprTree_Free(e2);
    return;
  }
  if (e1) Compiler_ExpressionStatement(c, e1);
  ScriptLabel* l1 = NewLabel(c);
  ScriptLabel* l2 = NewLabel(c);
  Place(c, l1);
  if (e2) {  // without a condition the loop runs until a goto or return leaves it
    Compiler_ExpressionValue(c, e2);
    Compiler_EmitCommandOp(c, CMD_FJUMP, l2);
  }
  Compiler_StatementOrText(c);
  if (e3) Compiler_ExpressionStatement(c, e3);
  Compiler_EmitCommandOp(c, CMD_JUMP, l1);
  Place(c, l2);
}

void Return(Compiler* c) {
  Next(c);
  if (Is(c, TK_SEMI)) {
    Next(c);
    // Outside a function Compiler_EmitReturn emits nothing, so a bare return there has no effect.
    Compiler_EmitReturn(c, false);
    return;
  }
  ExprTree* e = Parser_Expression(P(c));
  if (!e || !Is(c, TK_SEMI)) {
    ExprTree_Free(e);
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  if (!c->function) {
    Compiler_ExpressionStatement(c, e);  // outside a function nothing returns: the value is dropped
    return;
  }
  // The value must be left on the stack, since the leave instruction emitted next expects one
  // there.
  Compiler_ExpressionValue(c, e);
  Compiler_EmitReturn(c, true);
}

// Skips a balanced "{ ... }" (after an unsupported statement).
void SkipBraces(Compiler* c) {
  if (!Is(c, TK_LBRACE)) return;
  int depth = 0;
  // The first turn counts the opening brace, so the depth is 1 before the first test. For "{ a { b
  // } }" it goes 1, 2, 1, 0 and the loop ends just past the last brace; the end of the source also
  // stops it.
  do {
    if (Is(c, TK_LBRACE)) ++depth;
    if (Is(c, TK_RBRACE)) --depth;
    Next(c);
  } while (depth > 0 && !Is(c, TK_END));
}

void Switch(Compiler* c) {
  // A switch would leave its value on the stack with nothing to take it: refused.
  Parser_Error(P(c), u"未サポート : switch");
  Next(c);
  if (Is(c, TK_LPAREN)) {
    int depth = 0;
    do {
      // Parentheses are counted, so "switch (f(x))" is skipped up to the outer closing one and the
      // body's brace comes next.
      if (Is(c, TK_LPAREN)) ++depth;
      if (Is(c, TK_RPAREN)) --depth;
      Next(c);
    } while (depth > 0 && !Is(c, TK_END));
  }
  if (Is(c, TK_LBRACE)) SkipBraces(c);
  else Compiler_Error(c, u"文法エラー");
}

void Command(Compiler* c) {
  // "&" commands would emit raw bytes that are not instructions: refused.
  static const char16_t* const kWords[] = {u"call", u"clear", u"end", u"messageout", u"ol", u"page", u"pause"};
  Next(c);
  std::u16string word = Tok(c).text;
  bool known = false;
  // The list just chooses the wording of the error: a listed word is called unsupported, another
  // one a command error, and neither emits code.
  for (const char16_t* w : kWords) known |= word == w;
  std::u16string message = known ? Fmt_String(u"未サポート : &%s", word.c_str())
                                 : Fmt_String(u"ｺﾏﾝﾄﾞｴﾗｰ : %s", word.c_str());
  if (!known) DebugLog(u"ｺﾏﾝﾄﾞｴﾗｰ : %s\n", word.c_str());
  Compiler_Error(c, message);
}

// Gives every function declared since symbol index `from` of the scope a label and a table
// entry, so that a call before its definition is patched (or reported) at the end.
void DeclareFunctions(Compiler* c, Scope* scope, int from, const Symbol* defined) {
  int n = Scope_SymbolCount(scope);
  for (int i = from; i < n; ++i) {
    Symbol* s = Scope_SymbolAt(scope, i);
    // The function being defined is left out because FunctionBody gives it its label with the real
    // offset.
    if (s == defined || !TypeChain_IsFunction(s->type) || s->storageClass != STORAGE_DEFAULT) continue;
    Program_DefineLabel(c, s->name, -1);
    FunctionEntry* entry = FunctionTable_Find(c->options->functions, s->name);
    // An entry that is already CALL_SCRIPT is left alone, so repeating a declaration does not wipe
    // the address of a function defined earlier. Other entries are rebound with 0xFFFFFFFF as the
    // address until a definition links them.
    if (entry && entry->callType != CALL_SCRIPT) {
      FunctionTable_Link(c->options->functions, s->name, CALL_SCRIPT, nullptr, 0xFFFFFFFFu);
      DebugLog(u"宣言 : %s\n", s->name.c_str());
    }
  }
}

// Compiles a definition with the current token on its opening brace. A definition inside another
// function, or one with a different storage class, is refused and its body skipped; reported
// suppresses a second error when the declaration has already raised one.
void FunctionBody(Compiler* c, Symbol* f, bool reported) {
  Parser* p = P(c);
  if (!f || c->function || f->storageClass != STORAGE_DEFAULT) {
    if (!reported) Parser_Error(p, u"文法エラー : 関数定義");
    SkipBraces(c);
    return;
  }
  ScriptLabel* label = Program_DefineLabel(c, f->name, int32_t(Here(c)));
  // Sub-labels in the body hang on the function's name from here on, as they do on an ordinary
  // label.
  if (label) c->currentLabel = label->index;
  FunctionTable_Link(c->options->functions, f->name, CALL_SCRIPT, nullptr, Here(c));
  Scope* saved = p->scope;
  Scope* scope = f->type->scope ? f->type->scope : saved;
  // Parser and generator must switch scope together, here and on the way out, or names would be
  // parsed in one scope and resolved in the other.
  p->scope = c->gen.scope = scope;
  c->function = f;
  VM_EmitOp(&c->emit, OP_ENTER_FUNC);
  // The size of the locals is known only after the body has been compiled, so a zero is emitted
  // now and its position kept for the patch below.
  uint32_t operand = VM_EmitU32(&c->emit, 0);
  Next(c);  // "{"
  Compiler_Block(c);
  if (Is(c, TK_RBRACE)) Next(c);
  else Parser_Error(p, u"文法エラー");
  // Covers a body that runs off its end: it returns zero, like a bare return.
  Compiler_EmitReturn(c, false);
  int32_t locals = scope->table->size;
  VM_PatchU32(&c->emit, operand, uint32_t(locals));
  DebugLog(u"scope : %d bytes\n", locals);
  // Locals, parameters and 8 further bytes must fit the VM stack; the sum is taken in 64 bits so
  // that huge locals cannot wrap round and pass. A total of exactly VM_STACK_SIZE is accepted.
  if (int64_t(locals) + scope->table->parameterSize + 8 > VM_STACK_SIZE)
    Parser_Error(p, Fmt_String(u"バッファエラー : ローカル変数 : %s", f->name.c_str()));
  p->scope = c->gen.scope = saved;
  c->function = nullptr;
}

void DeclarationStatement(Compiler* c) {
  Parser* p = P(c);
  Scope* scope = p->scope;
  // Symbols from this index on are the ones this statement adds, so DeclareFunctions does not
  // visit the older ones again.
  int before = Scope_SymbolCount(scope);
  // Cleared first, so a function left from an earlier declaration cannot be taken for the one
  // whose body follows.
  p->currentFunction = nullptr;
  int errors = p->errorCount;
  int body = Parser_Declarations(p, scope);
  Symbol* f = body ? p->currentFunction : nullptr;
  DeclareFunctions(c, scope, before, f);
  if (body) FunctionBody(c, f, p->errorCount != errors);
}

void LabelStatement(Compiler* c) {
  std::u16string name = Tok(c).text;
  Next(c);  // name
  Next(c);  // ":"
  ScriptLabel* label = Program_DefineLabel(c, name, int32_t(Here(c)));
  // The label can be reached by a jump, so the preceding op is forgotten, as in Place.
  c->emit.previousOp = -1;
  if (label) c->currentLabel = label->index;
  Lexer_AddTreeLabel(P(c)->lexer, name);
}

void SubLabelStatement(Compiler* c) {
  Next(c);  // "@"
  std::u16string sub = Tok(c).text;
  // A sub-label is "@", a name or number, and a colon; the colon is only peeked at, so nothing
  // more is consumed before the form is known to be right.
  if (!(Is(c, TK_IDENT) || Is(c, TK_NUMBER)) || Parser_Peek(P(c)).kind != TK_COLON) {
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  Next(c);
  ScriptLabel* current = Program_GetLabel(c->program, c->currentLabel);
  if (!current) {
    // The colon has already been consumed, so compiling goes on with the next statement without
    // skipping to a semicolon.
    Parser_Error(P(c), Fmt_String(u"無効なラベル : %s", sub.c_str()));
    return;
  }
  // The full name joins the current label and the sub-name: "@1:" after "start:" defines
  // "start@1", so "@1" can be used again under another label.
  Program_DefineLabel(c, current->name + u"@" + sub, int32_t(Here(c)));
  c->emit.previousOp = -1;
}

void ExpressionStatementAt(Compiler* c) {
  ExprTree* e = Parser_Expression(P(c));
  if (!e) {
    Compiler_Error(c, u"文法エラー");
    return;
  }
  if (!Is(c, TK_SEMI)) {
    ExprTree_Free(e);
    Compiler_Error(c, u"文法エラー");
    return;
  }
  Next(c);
  Compiler_ExpressionStatement(c, e);
}

// Runs after each statement and after the final OP_STOP. The error is reported once per
// compilation; setting the position to the capacity keeps later statements from writing into what
// looks like free space.
void CheckEmitter(Compiler* c) {
  if (c->emit.overflow) {
    DebugLog(u"バッファエラー\n");
    if (!c->codeOverflowReported) Parser_Error(P(c), u"バッファエラー : コード");
    c->codeOverflowReported = true;
    c->emit.overflow = false;
    c->emit.position = c->emit.capacity;  // stays full: nothing more is emitted
  }
}
}  // namespace

Scope* Compiler_NewGlobalScope() {
  Scope* scope = Scope_New(nullptr);
  // The table starts out VM_STACK_SIZE bytes large, so the storage of the globals is counted from
  // behind the stack's share.
  scope->table->size = VM_STACK_SIZE;
  return scope;
}

// Reports, then resynchronises just past the next semicolon or at the end of the source. Braces
// are not considered, so the skip can leave the block in which the error occurred.
void Compiler_Error(Compiler* c, const std::u16string& message) {
  Parser_Error(P(c), message);
  while (!Is(c, TK_SEMI) && !Is(c, TK_END)) Next(c);
  if (Is(c, TK_SEMI)) Next(c);
}

// Finds or creates a label by name. Offset -1 is a mere reference: "goto done" creates the label
// unplaced and a later "done:" fills in the offset. A second placement is an error and the first
// offset stays.
ScriptLabel* Program_DefineLabel(Compiler* c, const std::u16string& name, int32_t offset) {
  int32_t index = Program_FindLabel(c->program, name);
  if (index < 0) return Program_AddLabel(c->program, name, offset);
  ScriptLabel* label = Program_GetLabel(c->program, index);
  if (offset != -1) {
    if (label->codeOffset == -1) label->codeOffset = offset;
    else Parser_Error(P(c), Fmt_String(u"ラベルの再定義 : %s", name.c_str()));
  }
  return label;
}

void Compiler_EmitCommandOp(Compiler* c, int kind, ScriptLabel* label) {
  static const uint8_t ops[] = {OP_JUMP, OP_TJUMP, OP_FJUMP};
  if (kind < CMD_JUMP || kind > CMD_FJUMP || !label) return;
  VM_EmitOp(&c->emit, ops[kind - CMD_JUMP]);
  // The operands form a linked list through the code. Two jumps to one label with operands at 10
  // and 40 leave 0 at 10, 10 at 40 and patchChain at 40. Zero can mark the end because an opcode
  // precedes each operand, so none lies at position 0.
  uint32_t previous = label->patchChain > 0 ? uint32_t(label->patchChain) : 0;
  uint32_t at = VM_EmitU32(&c->emit, previous);
  // On overflow the head stays as it was, so the chain does not point at an operand that was not
  // written.
  if (!c->emit.overflow) label->patchChain = int32_t(at);
  c->emit.previousOp = -1;
}

// Reads a jump target in one of three forms: "name", "name@sub", or "@sub", which is completed
// with the current label. The label is only referenced, so it may be placed later; null means the
// error has been reported and the caller has to resynchronise.
ScriptLabel* Compiler_LabelRef(Compiler* c) {
  std::u16string name;
  if (Is(c, TK_IDENT)) {
    name = Tok(c).text;
    Next(c);
    if (Parser_IsChar(P(c), u'@')) {
      Next(c);
      if (!Is(c, TK_IDENT) && !Is(c, TK_NUMBER)) {
        Parser_Error(P(c), Fmt_String(u"無効なラベル : %s", name.c_str()));
        return nullptr;
      }
      name += u"@" + Tok(c).text;
      Next(c);
    }
  } else if (Parser_IsChar(P(c), u'@')) {
    Next(c);
    ScriptLabel* current = Program_GetLabel(c->program, c->currentLabel);
    if ((!Is(c, TK_IDENT) && !Is(c, TK_NUMBER)) || !current) {
      Parser_Error(P(c), Fmt_String(u"無効なラベル : %s", Tok(c).text.c_str()));
      return nullptr;
    }
    name = current->name + u"@" + Tok(c).text;
    Next(c);
  } else {
    Parser_Error(P(c), Fmt_String(u"無効なラベル : %s", Tok(c).text.c_str()));
    return nullptr;
  }
  return Program_DefineLabel(c, name, -1);
}

// Takes ownership of the tree and emits it with its result dropped, so the statement leaves
// nothing on the stack.
void Compiler_ExpressionStatement(Compiler* c, ExprTree* tree) {
  CodeGen_ExpressionDrop(&c->gen, tree);
  ExprTree_Free(tree);
}

// Takes ownership of the tree and leaves its result on the stack; the caller must emit something
// that consumes it, such as a conditional jump or a return.
void Compiler_ExpressionValue(Compiler* c, ExprTree* tree) {
  CodeGen_ExpressionKeep(&c->gen, tree);
  ExprTree_Free(tree);
}

void Compiler_EmitReturn(Compiler* c, bool hasValue) {
  if (!c->function) return;
  // A return without a value pushes zero, so the leave instruction finds a value on the stack
  // either way.
  if (!hasValue) VM_EmitOp(&c->emit, OP_PUSHZ);
  if (c->function->callType == CALL_STDCALL) {
    int32_t bytes = c->function->type->scope ? c->function->type->scope->table->parameterSize : 0;
    // The parameter size is emitted as a single byte operand, so 255 is the largest that can be
    // encoded.
    if (bytes > 255) Parser_Error(P(c), u"__stdcall 引数サイズエラー");
    VM_EmitOp(&c->emit, OP_LEAVE_FUNC_STD);
    VM_EmitU8(&c->emit, uint32_t(bytes));
  } else {
    VM_EmitOp(&c->emit, OP_LEAVE_FUNC);
  }
  c->emit.previousOp = -1;
}

void Program_EmitU8(Compiler* c, uint32_t v) { VM_EmitU8(&c->emit, v); }
void Program_EmitU32(Compiler* c, uint32_t v) { VM_EmitU32(&c->emit, v); }

// Texts that follow each other form one run with one index entry. The first emits a call of
// _vx_message with the entry's number; the later ones only extend the entry until
// Program_CloseMessage ends the run.
void Program_EmitMessage(Compiler* c, const std::u16string& text) {
  Program* program = c->program;
  if (!c->inMessage) {
    const Symbol* s = Scope_Find(c->gen.scope, u"_vx_message");
    if (!s || !TypeChain_IsFunction(s->type)) {
      // A missing _vx_message is reported once, not for each run, and the text is still stored.
      if (!c->messageFunctionReported) Parser_Error(P(c), u"未定義の識別子 : _vx_message");
      c->messageFunctionReported = true;
    } else {
      // The argument is the index size before the new entry is pushed, which is that entry's own
      // number: 0 for the first run. The call must therefore be built before push_back.
      ExprTree* call = ExprTree_NewNode(
          EX_CALL, ExprTree_NewText(EX_NAME, u"_vx_message"),
          ExprTree_NewNode(EX_ARG, ExprTree_NewConst(int32_t(program->messageIndex.size())), nullptr));
      Compiler_ExpressionStatement(c, call);
    }
    program->messageIndex.push_back({uint32_t(program->messageTextSize), 0});
    c->inMessage = true;
  }
  // The text and its terminator must fit; the run's closing zero reuses the terminator.
  int64_t bytes = int64_t(text.size()) * 2;
  if (int64_t(program->messageTextSize) + bytes + 2 > int64_t(program->messageText.size())) {
    DebugLog(u"バッファエラー\n");
    Parser_Error(P(c), u"バッファエラー");
    return;
  }
  uint8_t* at = program->messageText.data() + program->messageTextSize;
  memcpy(at, text.data(), size_t(bytes));
  at[bytes] = at[bytes + 1] = 0;
  // The size leaves out the terminator, so the next text of the run overwrites it. Two characters
  // stored at 10 fill bytes 10 to 13 with zeros at 14 and 15; the size becomes 14, and closing the
  // run makes it 16.
  program->messageTextSize += int32_t(bytes);
  MessageIndexItem& item = program->messageIndex.back();
  item.length = uint32_t(program->messageTextSize) - item.offset;
}

void Program_CloseMessage(Compiler* c) {
  if (!c->inMessage) return;
  Program* program = c->program;
  // The last text's terminator is already in place.
  program->messageTextSize += 2;
  c->inMessage = false;
}

// Stops in front of the closing brace without consuming it; the caller checks for it, since the
// end of the source stops the loop as well.
void Compiler_Block(Compiler* c) {
  while (!Is(c, TK_RBRACE) && !Is(c, TK_END)) Compiler_StatementOrText(c);
}

void Compiler_StatementOrText(Compiler* c) {
  switch (Tok(c).kind) {
    case TK_MESSAGE: Program_EmitMessage(c, Tok(c).text); Next(c); break;
    case TK_MESSAGE_END: Program_CloseMessage(c); Next(c); break;
    // A string literal standing alone as a statement is passed over and emits nothing.
    case TK_STRING:
    case TK_WIDE: Next(c); break;
    case TK_AMP: Command(c); break;
    default: Compiler_Statement(c); break;
  }
  CheckEmitter(c);
}

void Compiler_Statement(Compiler* c) {
  if (++c->statementDepth > kStatementDepthMax) {
    // The count is undone here because this return bypasses the decrement at the end of the
    // method.
    --c->statementDepth;
    Compiler_Error(c, u"文法エラー : 入れ子が深すぎます");
    return;
  }
  Parser* p = P(c);
  switch (Tok(c).kind) {
    case TK_IDENT:
      // A struct name is tested first, so an identifier that names a struct begins a declaration
      // even if a colon follows. Other identifiers are labels when a colon is next, otherwise
      // expressions.
      if (Parser_FindStruct(p, Tok(c).text)) DeclarationStatement(c);
      else if (Parser_Peek(p).kind == TK_COLON) LabelStatement(c);
      else ExpressionStatementAt(c);
      break;
    case TK_INC:
    case TK_DEC:
      ExpressionStatementAt(c);
      break;
    case TK_SEMI: Next(c); break;
    case TK_LBRACE:
      Next(c);
      Compiler_Block(c);
      Expect(c, TK_RBRACE);
      break;
    case KW_EXTERN: case KW_INT: case KW_LONG: case KW_STATIC: case KW_VOID:
      DeclarationStatement(c);
      break;
    case KW_IF: If(c); break;
    case KW_WHILE: While(c); break;
    case KW_DO: Do(c); break;
    case KW_FOR: For(c); break;
    case KW_GOTO: {
      // The target may lie further on; its label is then created unplaced and the jump waits in
      // its chain.
      Next(c);
      ScriptLabel* label = Compiler_LabelRef(c);
      if (!label) {
        Compiler_Error(c, u"文法エラー");
        break;
      }
      if (Expect(c, TK_SEMI)) Compiler_EmitCommandOp(c, CMD_JUMP, label);
      break;
    }
    case KW_RETURN: Return(c); break;
    case KW_STRUCT:
    case KW_UNION: Parser_Struct(p); break;
    case KW_SWITCH: Switch(c); break;
    default:
      // Declarations may also begin with the other type, storage and qualifier words.
      if (Parser_StartsDeclaration(p)) DeclarationStatement(c);
      else if (Parser_IsChar(p, u'@')) SubLabelStatement(c);
      else Compiler_Error(c, u"文法エラー");
      break;
  }
  --c->statementDepth;
}

int Compiler_CompileUnit(Compiler* c) {
  c->inMessage = false;
  c->currentLabel = -1;
  c->labelCounter = 0;
  c->function = nullptr;
  Parser* p = P(c);
  Next(c);
  while (!Is(c, TK_END)) Compiler_StatementOrText(c);
  // Ends a message run still open at the end of the source, so that its terminator is counted in
  // the text size.
  Program_CloseMessage(c);
  VM_EmitOp(&c->emit, OP_STOP);
  CheckEmitter(c);
  c->program->codeSize = int32_t(Here(c));

  // Every jump to a label waits in the label's chain; all are patched now.
  for (ScriptLabel* label : c->program->labels) {
    int32_t at = label->patchChain;
    // Bounds the walk so that a damaged chain cannot loop forever. A jump takes more than one byte
    // of code, so the limit exceeds the length of a valid chain.
    size_t guard = c->program->labels.size() + Here(c);
    while (at > 0 && uint32_t(at) + 4 <= c->emit.capacity && guard-- > 0) {
      uint32_t previous;
      // The link must be read before the patch overwrites it. With operands at 40 and 10, the 10
      // is taken from 40, both receive the offset, and the 0 found at 10 ends the walk.
      memcpy(&previous, c->emit.base + at, 4);
      VM_PatchU32(&c->emit, uint32_t(at), uint32_t(label->codeOffset));
      at = int32_t(previous);
    }
    label->patchChain = -1;
    // This covers labels without any jump too, so a function that DeclareFunctions entered but
    // that was not defined is reported here.
    if (label->codeOffset == -1) Parser_Error(p, Fmt_String(u"未定義のラベル : %s", label->name.c_str()));
  }
  if (Scope_Size(p->globalScope) > int32_t(PROCESSOR_MEMORY_SIZE))
    Parser_Error(p, u"バッファエラー : 変数領域");
  return p->error || p->lexer->error ? 0 : 1;
}

// Takes over the parser and frees it on success and failure alike. The program is returned to the
// caller, or freed and replaced by null when the unit had errors.
static Program* Run(Compiler* c, Parser* parser) {
  auto start = std::chrono::steady_clock::now();
  CompileOptions* options = c->options;
  c->parser = parser;
  Program* program = c->program;
  // The emitter and the string pool write directly into the program's buffers, so these must keep
  // their size and address until compiling has ended.
  VM_BeginEmit(&c->emit, program->code.data(), uint32_t(program->code.size()));
  CodeString_Begin(&c->strings, program->stringPool.data(), int32_t(program->stringPool.size()));
  c->gen.emit = &c->emit;
  c->gen.scope = options->globalScope;
  c->gen.strings = &c->strings;
  c->gen.implicit = &parser->implicit;
  c->gen.error = GenError;
  c->gen.user = c;
  int ok = Compiler_CompileUnit(c);
  // The tree belongs to the lexer and must be moved out before the parser is freed.
  if (options->keepIncludeTree) options->includeTree = std::move(parser->lexer->tree);
  Parser_Free(parser);
  c->parser = nullptr;
  int32_t used = CodeString_End(&c->strings);
  if (!ok) {
    Program_Free(program);
    return nullptr;
  }
  DebugLog(u"compiler : code = %d bytes, msg = %d bytes\n", program->codeSize, program->messageTextSize);
  CodeString_Report(&c->strings, c->gen.callCount);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  DebugLog(u"compile time : %d ms\n", int(ms.count()));
  // The buffers shrink to what the program uses.
  program->stringPoolSize = used;
  // Shrinking may move the buffers, so the emitter and the string pool must not be used from here
  // on.
  program->code.resize(size_t(program->codeSize));
  program->code.shrink_to_fit();
  program->messageText.resize(size_t(program->messageTextSize));
  program->messageText.shrink_to_fit();
  program->stringPool.resize(size_t(used));
  program->stringPool.shrink_to_fit();
  return program;
}

static LexerOptions ToLexerOptions(const CompileOptions* options) {
  LexerOptions lo;
  lo.progress = options->progress;
  lo.progressUser = options->progressUser;
  lo.progressId = options->progressId;
  lo.errors = options->errors;
  lo.includeTree = options->keepIncludeTree;
  lo.includeRoots = options->includeRoots;
  return lo;
}

// Must pass before the options are used elsewhere, as it also catches a null pointer. The
// capacities have to be positive because the buffers are sized once and do not grow during a
// compilation.
static bool Check(const std::u16string& path, CompileOptions* options) {
  if (options && options->globalScope && options->functions && options->codeCapacity > 0 &&
      options->messageCapacity > 0 && options->stringCapacity > 0)
    return true;
  DebugLog(u"! %s : compile options without a global scope or function table\n", path.c_str());
  return false;
}

Program* Compiler_Compile(const std::u16string& path, CompileOptions* options) {
  if (!Check(path, options)) return nullptr;
  Parser* parser = Parser_Open(path, ToLexerOptions(options), options->globalScope, options->functions);
  if (!parser) {
    if (options->errors) options->errors->push_back({path, 0, Fmt_String(u"%s が開けません", path.c_str()), false});
    return nullptr;
  }
  Compiler c;
  c.options = options;
  c.program = Program_New(options->codeCapacity, options->messageCapacity, options->stringCapacity);
  return Run(&c, parser);
}

Program* Compiler_CompileText(const std::u16string& path, const std::u16string& text, CompileOptions* options) {
  if (!Check(path, options)) return nullptr;
  Parser* parser = Parser_OpenText(path, text, ToLexerOptions(options), options->globalScope, options->functions);
  Compiler c;
  c.options = options;
  c.program = Program_New(options->codeCapacity, options->messageCapacity, options->stringCapacity);
  return Run(&c, parser);
}

std::u16string CompileErrors_Format(const std::vector<CompileError>& errors) {
  std::u16string out;
  for (const CompileError& e : errors)
    out += Fmt_String(e.warning ? u"%s:%d: warning: %s\n" : u"%s:%d: %s\n", e.file.c_str(), e.line, e.message.c_str());
  return out;
}
