/*
 * Turns the lexer's tokens into expression trees, type chains and scope symbols by recursive
 * descent around one current token, p->token. Parser_Next moves that token on, and a rule leaves
 * it on the first token it did not use, so the caller decides whether what follows fits.
 * Expressions climb from assignment through the binary levels to primaries; declarations read the
 * specifiers once, then combine them with the declarator of one name after another. Failures
 * travel upward as null or false, with the partial trees freed on the way. Nesting depth, error
 * count, struct list and current scope live in the Parser record and are shared by all rules.
 */
#include "script/compiler/parser.h"

#include "platform/debug_log.h"
#include "platform/format.h"
#include "script/compiler/expr_tree.h"
#include "script/natives.h"
#include "script/scope.h"
#include "script/type_chain.h"

namespace {
// Limit of p->depth, which bounds the recursion on the machine stack. A parenthesis costs two
// levels, one in Primary and one in Parser_Expression, so an expression starting at depth 0 may
// nest 99 of them: 1 + 2 * 99 = 199.
constexpr int kNestMax = 200;

// Read once per declaration and shared by its comma-separated names. Build copies the type for
// each name, so the reader of the specifiers still has to free it at the end.
struct Specifiers {
  int32_t storage = 0;
  // 1 const, 2 volatile; a later word replaces an earlier one, so "const volatile" leaves 2.
  int32_t qualifier = 0;
  TypeChain* type = nullptr;  // a shared basic node or an owned struct node
};

// One step of a declarator. value is 4 for a pointer, the element count for an array and 0 for a
// function; scope is set for functions alone and holds their parameters.
struct DeclOp {
  int32_t kind;
  int32_t value;
  Scope* scope;
};

struct Declarator {
  std::u16string name;
  // "int *a[3]" gives {array 3, pointer}, and Build turns that into array of 3, pointer, int.
  std::vector<DeclOp> ops;  // from the name outward
  int32_t callType = 0;
};

void FreeType(TypeChain* type) { TypeChain_Free(type); }

// Sums in unsigned arithmetic, so too large a number wraps instead of overflowing: "4294967295"
// comes out as -1. Reading stops at the first unit that is not a digit, and empty text gives 0.
int32_t ParseNumber(const std::u16string& text) {
  uint32_t value = 0;
  size_t i = 0;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint32_t(text[i] - '0');
  return int32_t(negative ? 0u - value : value);
}

// Calls, constants, conditionals and arithmetic are no targets for assignment or ++. Null counts
// as no lvalue.
bool IsLvalue(const ExprTree* t) {
  return t && (t->tag == EX_NAME || t->tag == EX_ELEMENT || t->tag == EX_DEREF);
}

// The identifier at the base of an element chain.
const ExprTree* BaseName(const ExprTree* t) {
  while (t && t->tag == EX_ELEMENT) t = t->left;
  return t && t->tag == EX_NAME ? t : nullptr;
}

// Two type chains describe the same type (parameter scopes aside).
bool SameType(const TypeChain* a, const TypeChain* b) {
  // The step limit keeps the walk finite; chains still unequal by pointer after 64 nodes count as
  // different.
  for (int n = 0; a && b && n < 64; a = a->next, b = b->next, ++n) {
    if (a->kind != b->kind) return false;
    if (a->kind == TYPE_ARRAY && a->value != b->value) return false;
    if ((a->kind == TYPE_STRUCT || a->kind == TYPE_NAMED) && a->name != b->name) return false;
    // Shared basic nodes are compared by identity, which ends the walk; a shared node and an owned
    // one are different types.
    if (TypeChain_IsShared(a) || TypeChain_IsShared(b)) return a == b;
  }
  return a == b;
}

// Wraps a copy of base from the last operation back to the first, so the operation nearest the
// name becomes the head of the chain. The caller owns the result; base is untouched.
TypeChain* Build(const Declarator& d, const TypeChain* base) {
  TypeChain* t = TypeChain_Copy(base);
  for (size_t i = d.ops.size(); i-- > 0;) {
    t = TypeChain_New(d.ops[i].kind, d.ops[i].value, t);
    t->scope = d.ops[i].scope;
  }
  return t;
}

ExprTree* Conditional(Parser* p);
ExprTree* Unary(Parser* p);
bool ParseDeclarator(Parser* p, Declarator* d);
bool ReadSpecifiers(Parser* p, Specifiers* s);

// ---- Expressions ------------------------------------------------------------------------------

struct BinaryLevel {
  // Unused places are zero, which is also TK_END. The search stops at the first zero, so the end
  // of the source can't be taken for an operator.
  int32_t tokens[4];
  // Parallel to tokens: the tag at the same index belongs to the token.
  uint8_t tags[4];
};
// From logical or (loosest) to multiplication (tightest).
const BinaryLevel kLevels[] = {
    {{TK_OROR}, {EX_LOR}},
    {{TK_ANDAND}, {EX_LAND}},
    {{TK_BITOR}, {EX_OR}},
    {{TK_CARET}, {EX_XOR}},
    {{TK_AMP}, {EX_AND}},
    {{TK_EQ, TK_NE}, {EX_EQ, EX_NE}},
    {{TK_LT, TK_LE, TK_GT, TK_GE}, {EX_LT, EX_LE, EX_GT, EX_GE}},
    {{TK_SHL, TK_SHR}, {EX_SHL, EX_SHR}},
    {{TK_ADD, TK_SUB}, {EX_ADD, EX_SUB}},
    {{TK_MUL, TK_DIV, TK_MOD}, {EX_MUL, EX_DIV, EX_MOD}},
};
constexpr int kLevelCount = int(sizeof kLevels / sizeof kLevels[0]);

// A node over new children, refused (null, reported) when the tree grows too deep.
ExprTree* Node(Parser* p, uint8_t tag, ExprTree* left, ExprTree* right) {
  // The children belong to the new node from here on, even when it is refused. Callers must not
  // free them after a null result.
  ExprTree* t = ExprTree_NewNode(tag, left, right);
  if (t->depth > kExprDepthMax) {
    Parser_Error(p, u"文法エラー : 式が複雑すぎます");
    ExprTree_Free(t);
    return nullptr;
  }
  return t;
}

// Each level reads its operands from the next tighter one and folds to the left, so 10 - 4 - 3
// becomes (10 - 4) - 3. Past the last table row it reads a unary expression.
ExprTree* Binary(Parser* p, int level) {
  if (level >= kLevelCount) return Unary(p);
  ExprTree* left = Binary(p, level + 1);
  if (!left) return nullptr;
  for (;;) {
    const BinaryLevel& L = kLevels[level];
    int found = -1;
    for (int i = 0; i < 4 && L.tokens[i]; ++i)
      if (p->token.kind == L.tokens[i]) found = i;
    if (found < 0) return left;
    Parser_Next(p);
    ExprTree* right = Binary(p, level + 1);
    if (!right) {
      ExprTree_Free(left);
      return nullptr;
    }
    left = Node(p, L.tags[found], left, right);
    if (!left) return nullptr;
  }
}

// The middle part is a full expression and may assign; the last part is again a conditional, so a
// ? b : c ? d : e groups as a ? b : (c ? d : e).
ExprTree* Conditional(Parser* p) {
  ExprTree* c = Binary(p, 0);
  if (!c || p->token.kind != TK_QUESTION) return c;
  Parser_Next(p);
  ExprTree* t = Parser_Expression(p);
  if (!t || p->token.kind != TK_COLON) {
    Parser_Error(p, u"条件演算子エラー");
    ExprTree_Free(c);
    ExprTree_Free(t);
    return nullptr;
  }
  Parser_Next(p);
  ExprTree* f = Conditional(p);
  if (!f) {
    Parser_Error(p, u"条件演算子エラー");
    ExprTree_Free(c);
    ExprTree_Free(t);
    return nullptr;
  }
  // A node has two children, so both results are packed under EX_BRANCHES beside the condition. If
  // this is refused, t and f are already gone and c alone is left to free.
  ExprTree* branches = Node(p, EX_BRANCHES, t, f);
  if (!branches) {
    ExprTree_Free(c);
    return nullptr;
  }
  return Node(p, EX_COND, c, branches);
}

// The postfix part of a primary expression: calls, elements and members.
ExprTree* Postfix(Parser* p, ExprTree* e, const TypeChain* type) {
  // Sum of all index and member offsets, kept beside e until the chain ends. For pts[2].y, with
  // elements of size 8 and y at 4, it is 2 * 8 + 4 = 20.
  ExprTree* offset = nullptr;
  // Captures e and offset by reference, so it frees their values at the moment of failure. An
  // argument list is not covered and has to be freed before the call.
  auto fail = [&](const char16_t* message) {
    Parser_Error(p, message);
    ExprTree_Free(e);
    ExprTree_Free(offset);
    return nullptr;
  };
  for (;;) {
    if (p->token.kind == TK_LPAREN) {
      // Just a plain name can be called: a call on an element, a member or the result of another
      // call is refused.
      if (e->tag != EX_NAME || offset) return fail(u"文法エラー : 引数");
      Parser_Next(p);
      ExprTree* list = nullptr;
      if (p->token.kind != TK_RPAREN) {
        for (;;) {
          ExprTree* a = Parser_Expression(p);
          if (!a) {
            ExprTree_Free(list);
            return fail(u"文法エラー : 引数");
          }
          // New arguments go in front, so the list runs from last to first: f(1, 2, 3) is stored
          // as 3, 2, 1.
          list = Node(p, EX_ARG, a, list);
          // The refused node took a and the list with it, and offset is null because a call after
          // an offset was refused above. That leaves e.
          if (!list) {
            ExprTree_Free(e);
            return nullptr;
          }
          if (p->token.kind == TK_COMMA) {
            Parser_Next(p);
            continue;
          }
          if (p->token.kind == TK_RPAREN) break;
          ExprTree_Free(list);
          return fail(u"文法エラー : 引数");
        }
      }
      Parser_Next(p);
      e = ExprTree_NewNode(EX_CALL, e, list);
      // The rest of the chain after a function node is its return type. A name without a function
      // type, such as one defined implicitly, yields int.
      type = type && TypeChain_IsFunction(type) ? type->next : TypeChain_Basic(TYPE_INT);
      continue;
    }
    if (p->token.kind == TK_LBRACKET) {
      if (!type || type->kind != TYPE_ARRAY) return fail(u"文法エラー : 配列");
      Parser_Next(p);
      ExprTree* index = Parser_Expression(p);
      if (!index) return fail(u"文法エラー : 配列");
      // The index counts elements, so it is multiplied by the size of what the array holds; for a
      // two-dimensional array the first index steps over whole rows.
      ExprTree* term = Node(p, EX_MUL, index, ExprTree_NewConst(TypeChain_Size(type->next)));
      if (!term) return fail(u"文法エラー : 配列");
      offset = offset ? Node(p, EX_ADD, offset, term) : term;
      // A refused sum has freed its old parts and left offset null, so fail has no offset to free
      // twice.
      if (!offset) return fail(u"文法エラー : 配列");
      type = type->next;
      if (p->token.kind != TK_RBRACKET) return fail(u"文法エラー : 配列");
      Parser_Next(p);
      continue;
    }
    if (p->token.kind == TK_DOT || p->token.kind == TK_ARROW) {
      if (p->token.kind == TK_ARROW) {
        Parser_Warning(p, u"未サポート : -> (ポインタの先ではなく変数自身を読み書きします)");
        if (!type || type->kind != TYPE_POINTER) return fail(u"文法エラー : 構造体");
        // Just the type steps through the pointer. The member offset is still applied to the
        // variable itself.
        type = type->next;
      }
      if (!type || type->kind != TYPE_STRUCT) return fail(u"文法エラー : 構造体");
      // A struct type node carries the name, not the members, so the definition is looked up for
      // each member access.
      StructDef* def = Parser_FindStruct(p, type->name);
      Parser_Next(p);
      if (!def || p->token.kind != TK_IDENT) return fail(u"文法エラー : 構造体");
      Symbol* member = Scope_FindLocal(def->members, p->token.text);
      if (!member) return fail(u"文法エラー : 不正なメンバー");
      ExprTree* term = ExprTree_NewConst(member->offset);
      offset = offset ? Node(p, EX_ADD, offset, term) : term;
      if (!offset) return fail(u"文法エラー : 構造体");
      type = member->type;
      Parser_Next(p);
      continue;
    }
    break;
  }
  // However long the chain was, one EX_ELEMENT holds the base and the summed offset.
  if (offset) return Node(p, EX_ELEMENT, e, offset);
  return e;
}

ExprTree* Primary(Parser* p) {
  // A reference to the current token: Parser_Next overwrites it, so its text has to be used before
  // moving on.
  const Token& t = p->token;
  if (t.kind == TK_IDENT) {
    Symbol* s = Scope_Find(p->scope, t.text);
    if (!s) {
      Parser_Error(p, Fmt_String(u"未定義の識別子 : %s", t.text.c_str()));
      // Defining the unknown name as int lets parsing go on and keeps later uses in this scope
      // from being reported again. implicit remembers that the symbol came from a use, not a
      // declaration.
      s = Scope_Define(p->scope, t.text, TypeChain_Basic(TYPE_INT), STORAGE_DEFAULT, 0, 0);
      p->implicit.insert(s);
    }
    ExprTree* e = ExprTree_NewText(EX_NAME, t.text);
    Parser_Next(p);
    return Postfix(p, e, s->type);
  }
  if (t.kind == TK_NUMBER) {
    ExprTree* e = ExprTree_NewConst(ParseNumber(t.text));
    Parser_Next(p);
    return Postfix(p, e, TypeChain_Basic(TYPE_INT));
  }
  if (t.kind == TK_STRING) {
    ExprTree* e = ExprTree_NewText(EX_STRING, t.text);
    Parser_Next(p);
    return Postfix(p, e, TypeChain_Basic(TYPE_INT));
  }
  if (t.kind == TK_LPAREN) {
    // A refused Parser_Enter has reported the error and restored the depth, so Parser_Leave must
    // not follow it.
    if (Parser_Enter(p)) return nullptr;
    Parser_Next(p);
    ExprTree* e = Parser_Expression(p);
    Parser_Leave(p);
    if (!e) return nullptr;
    if (p->token.kind != TK_RPAREN) {
      Parser_Error(p, u"文法エラー");
      ExprTree_Free(e);
      return nullptr;
    }
    Parser_Next(p);
    // The inner type is not carried out of the parentheses: (a)[1] is refused even for an array,
    // while (f)(1) works because the node is still a plain name.
    return Postfix(p, e, TypeChain_Basic(TYPE_INT));
  }
  // No expression starts here, and nothing is reported. Rules that need one, such as argument
  // lists and indexes, report it themselves.
  return nullptr;
}

// Takes e over and frees it when it is no target. Null passes through without a second report.
ExprTree* Lvalue(Parser* p, ExprTree* e) {
  if (e && !IsLvalue(e)) {
    Parser_Error(p, u"文法エラー : 左辺値");
    ExprTree_Free(e);
    return nullptr;
  }
  return e;
}

// Accepts one declared identifier in parentheses and folds its size into a constant; a type
// keyword or a longer expression is refused. Unlike in Primary, an unknown name is not defined
// here.
ExprTree* Sizeof(Parser* p) {
  Parser_Next(p);
  if (p->token.kind != TK_LPAREN) {
    Parser_Error(p, u"文法エラー : sizeof");
    return nullptr;
  }
  Parser_Next(p);
  if (p->token.kind != TK_IDENT) {
    Parser_Error(p, u"文法エラー : sizeof");
    return nullptr;
  }
  Symbol* s = Scope_Find(p->scope, p->token.text);
  if (!s) {
    Parser_Error(p, u"未サポート : sizeof");
    return nullptr;
  }
  Parser_Next(p);
  if (p->token.kind != TK_RPAREN) {
    Parser_Error(p, u"文法エラー : sizeof");
    return nullptr;
  }
  Parser_Next(p);
  return ExprTree_NewConst(TypeChain_Size(s->type));
}

ExprTree* Unary(Parser* p) {
  uint8_t tag = 0;
  switch (p->token.kind) {
    case TK_NOT: tag = EX_LNOT; break;
    case TK_TILDE: tag = EX_NOT; break;
    case TK_MUL: tag = EX_DEREF; break;
    case TK_ADD: tag = EX_PLUS; break;
    case TK_SUB: tag = EX_NEG; break;
    case TK_AMP: tag = EX_ADDR; break;
    case TK_INC: tag = EX_PREINC; break;
    case TK_DEC: tag = EX_PREDEC; break;
    case KW_SIZEOF: return Sizeof(p);
    default: {
      ExprTree* e = Primary(p);
      if (e && (p->token.kind == TK_INC || p->token.kind == TK_DEC)) {
        // The tag is chosen before Parser_Next replaces the token that decides it.
        uint8_t post = p->token.kind == TK_INC ? EX_POSTINC : EX_POSTDEC;
        Parser_Next(p);
        e = Lvalue(p, e);
        if (e) e = Node(p, post, e, nullptr);
      }
      return e;
    }
  }
  if (Parser_Enter(p)) return nullptr;
  Parser_Next(p);
  // ++ and -- take a primary that must be an lvalue. The other operators take another unary
  // expression, so they stack, as in !-x.
  ExprTree* operand = tag == EX_PREINC || tag == EX_PREDEC ? Lvalue(p, Primary(p)) : Unary(p);
  Parser_Leave(p);
  if (!operand) return nullptr;
  if (tag == EX_DEREF) Parser_Warning(p, u"未サポート : * (ポインタの先は読み書きできません)");
  if (tag == EX_ADDR) {
    const ExprTree* base = BaseName(operand);
    // For &a[1] the base is a. The warning covers automatic variables and parameters; other
    // storage classes pass without one.
    const Symbol* s = base ? Scope_Find(p->scope, base->text) : nullptr;
    if (s && (s->storageClass == STORAGE_AUTO || s->storageClass == STORAGE_PARAMETER))
      Parser_Warning(p, Fmt_String(u"未サポート : & (ローカル変数 %s の番地はフレーム内の位置です)", base->text.c_str()));
  }
  return Node(p, tag, operand, nullptr);
}

// 0 means no compound assignment, which Parser_Expression tests as false.
uint8_t CompoundTag(int32_t kind) {
  switch (kind) {
    case TK_MULEQ: return EX_MUL;
    case TK_DIVEQ: return EX_DIV;
    case TK_MODEQ: return EX_MOD;
    case TK_ADDEQ: return EX_ADD;
    case TK_SUBEQ: return EX_SUB;
    case TK_SHLEQ: return EX_SHL;
    case TK_SHREQ: return EX_SHR;
    case TK_ANDEQ: return EX_AND;
    case TK_XOREQ: return EX_XOR;
    case TK_OREQ: return EX_OR;
    default: return 0;
  }
}

// ---- Declarations -----------------------------------------------------------------------------

bool ReadSpecifiers(Parser* p, Specifiers* s) {
  // Whether a specifier was already read. An unknown identifier right at the start just means this
  // is no declaration; after "static", say, it is reported as a missing type.
  bool any = false;
  for (;;) {
    int32_t k = p->token.kind;
    switch (k) {
      case KW_AUTO: s->storage = STORAGE_AUTO; break;
      case KW_REGISTER: s->storage = STORAGE_REGISTER; break;
      case KW_STATIC: s->storage = STORAGE_STATIC; break;
      case KW_EXTERN: s->storage = STORAGE_EXTERN; break;
      case KW_TYPEDEF: s->storage = STORAGE_TYPEDEF; break;
      case KW_CONST: s->qualifier = 1; break;
      case KW_VOLATILE: s->qualifier = 2; break;
      case KW_VOID: case KW_FLOAT: case KW_DOUBLE:
        if (s->type) Parser_Error(p, u"宣言エラー");
        else s->type = TypeChain_Basic(k == KW_VOID ? TYPE_VOID : k == KW_FLOAT ? TYPE_FLOAT : TYPE_DOUBLE);
        break;
      case KW_SIGNED: case KW_UNSIGNED:
        if (s->type) Parser_Error(p, u"宣言エラー");
        else s->type = TypeChain_Basic(k == KW_SIGNED ? TYPE_SIGNED : TYPE_UNSIGNED);
        break;
      case KW_CHAR: case KW_SHORT: case KW_INT: case KW_LONG: {
        int32_t plain = k == KW_CHAR ? TYPE_CHAR : k == KW_SHORT ? TYPE_SHORT : k == KW_INT ? TYPE_INT : TYPE_LONG;
        if (!s->type) s->type = TypeChain_Basic(plain);
        else if (s->type->kind == TYPE_UNSIGNED) s->type = TypeChain_Basic(plain + 1);
        else if (s->type->kind == TYPE_SIGNED) s->type = TypeChain_Basic(TYPE_INT);
        else Parser_Error(p, u"宣言エラー");
        break;
      }
      case TK_IDENT: {
        // Once a type is known, an identifier is the name being declared, even if a struct has the
        // same name.
        if (s->type) goto done;
        StructDef* def = Parser_FindStruct(p, p->token.text);
        if (!def) {
          if (any) Parser_Error(p, u"宣言エラー");
          goto done;
        }
        // The node copies the size known now. Inside the struct's own braces it is not final yet,
        // which is why OpenStructIn later refuses members of that type by value.
        TypeChain* node = TypeChain_New(TYPE_STRUCT, def->size, nullptr);
        node->name = def->name;
        s->type = node;
        break;
      }
      default:
        goto done;
    }
    any = true;
    Parser_Next(p);
  }
done:
  // A sign word left alone stands for int or unsigned int. TYPE_SIGNED and TYPE_UNSIGNED are
  // markers for this function and do not leave it.
  if (s->type && s->type->kind == TYPE_SIGNED) s->type = TypeChain_Basic(TYPE_INT);
  if (s->type && s->type->kind == TYPE_UNSIGNED) s->type = TypeChain_Basic(TYPE_UINT);
  return s->type != nullptr;
}

bool Parameters(Parser* p, Declarator* d) {
  Parser_Next(p);  // "("
  Scope* params = Scope_New(p->scope);
  d->ops.push_back({TYPE_FUNCTION, 0, params});
  if (p->token.kind == TK_RPAREN) {
    Parser_Next(p);
    return true;
  }
  for (;;) {
    Specifiers s;
    if (!ReadSpecifiers(p, &s)) {
      Parser_Error(p, u"文法エラー : 宣言");
      return false;
    }
    Declarator pd;
    bool ok = ParseDeclarator(p, &pd);
    // Unnamed parameters are accepted but not recorded, so "(void)" and "(int)" both leave the
    // scope as empty as "()" does.
    if (ok && !pd.name.empty()) {
      if (Scope_FindLocal(params, pd.name)) {
        Parser_Error(p, Fmt_String(u"識別子の再定義 : %s", pd.name.c_str()));
      } else {
        TypeChain* type = Build(pd, s.type);
        // Reported but still defined, so uses in the body do not add errors about an unknown name.
        if (type->kind == TYPE_ARRAY) Parser_Error(p, Fmt_String(u"未サポート : 配列の引数 : %s", pd.name.c_str()));
        Scope_Define(params, pd.name, type, STORAGE_PARAMETER, s.qualifier, 0);
      }
    }
    FreeType(s.type);
    if (!ok) return false;
    if (p->token.kind == TK_COMMA) {
      Parser_Next(p);
      continue;
    }
    if (p->token.kind == TK_RPAREN) {
      Parser_Next(p);
      return true;
    }
    Parser_Error(p, u"文法エラー : 宣言");
    return false;
  }
}

// A missing name is no failure: d->name stays empty and the caller decides, as parameters allow it
// and declarations stop there.
bool ParseDeclarator(Parser* p, Declarator* d) {
  if (Parser_Enter(p)) return false;
  bool ok = true;
  int32_t k = p->token.kind;
  if (k == TK_MUL) {
    Parser_Next(p);
    ok = ParseDeclarator(p, d);
    // Pushed after the recursion, so suffixes bind tighter than the star. "*f(int)" gives
    // function, pointer; "(*f)(int)" gives pointer, function, since the parentheses finish the
    // star first.
    d->ops.push_back({TYPE_POINTER, 4, nullptr});
  } else if (k == KW_CDECL || k == KW_STDCALL) {
    Parser_Next(p);
    ok = ParseDeclarator(p, d);
    // Set after the recursion, so of several calling conventions the one written first wins.
    d->callType = k == KW_CDECL ? CALL_CDECL : CALL_STDCALL;
  } else {
    if (k == TK_IDENT) {
      d->name = p->token.text;
      Parser_Next(p);
    } else if (k == TK_LPAREN) {
      Parser_Next(p);
      ok = ParseDeclarator(p, d);
      if (ok && p->token.kind != TK_RPAREN) {
        Parser_Error(p, u"文法エラー : 宣言");
        ok = false;
      }
      if (ok) Parser_Next(p);
    }
    while (ok) {
      if (p->token.kind == TK_LPAREN) {
        ok = Parameters(p, d);
      } else if (p->token.kind == TK_LBRACKET) {
        Parser_Next(p);
        ExprTree* dim = p->token.kind == TK_RBRACKET ? nullptr : Parser_Expression(p);
        // The dimension is evaluated while parsing and must come out positive; empty brackets are
        // refused too.
        int32_t count = dim ? ExprTree_Evaluate(dim, nullptr) : 0;
        ExprTree_Free(dim);
        // dim is already freed here and serves just as a flag for whether an expression was read.
        if (!dim || count <= 0 || p->token.kind != TK_RBRACKET) {
          Parser_Error(p, u"文法エラー : 配列");
          ok = false;
          break;
        }
        Parser_Next(p);
        d->ops.push_back({TYPE_ARRAY, count, nullptr});
      } else {
        break;
      }
    }
  }
  Parser_Leave(p);
  return ok;
}
}  // namespace

// ---- Parser record ----------------------------------------------------------------------------

static Parser* NewParser(Lexer* lexer, Scope* globals, FunctionTable* functions) {
  // A source that could not be opened gives a null parser, not an error record. No token is read
  // here, so the caller must advance once before testing p->token.
  if (!lexer) return nullptr;
  Parser* p = new Parser;
  p->lexer = lexer;
  p->structs.reserve(32);
  p->globalScope = p->scope = globals;
  p->functions = functions;
  return p;
}

Parser* Parser_Open(const std::u16string& path, const LexerOptions& options, Scope* globals,
                    FunctionTable* functions) {
  return NewParser(Lexer_Open(path, options), globals, functions);
}

Parser* Parser_OpenText(const std::u16string& path, const std::u16string& text,
                        const LexerOptions& options, Scope* globals, FunctionTable* functions) {
  return NewParser(Lexer_OpenText(path, text, options), globals, functions);
}

// Frees the struct definitions with their members and the lexer. The global scope and the function
// table belong to the caller and stay.
void Parser_Free(Parser* p) {
  if (!p) return;
  for (StructDef* def : p->structs) {
    Scope_Free(def->members);
    delete def;
  }
  Lexer_Close(p->lexer);
  delete p;
}

void Parser_Next(Parser* p) {
  if (!p->lookahead.empty()) {
    p->token = std::move(p->lookahead.back());
    p->lookahead.pop_back();
    return;
  }
  Lexer_NextToken(p->lexer, &p->token);
}

// Reads at most one token ahead and leaves p->token alone. The reference holds until the next
// Parser_Next takes that token.
const Token& Parser_Peek(Parser* p) {
  if (p->lookahead.empty()) {
    Token t;
    Lexer_NextToken(p->lexer, &t);
    p->lookahead.push_back(std::move(t));
  }
  return p->lookahead.back();
}

bool Parser_Is(const Parser* p, int32_t kind) { return p->token.kind == kind; }
bool Parser_IsChar(const Parser* p, char16_t c) {
  return p->token.kind == TK_CHAR && p->token.text.size() == 1 && p->token.text[0] == c;
}

// Records the error and returns, so the calling rule must stop or recover itself. errorCount lets
// a caller see whether something was reported since it last looked.
void Parser_Error(Parser* p, const std::u16string& message) {
  p->error = true;
  ++p->errorCount;
  Lexer_Error(p->lexer, message);
  DebugLog(u"error : %s\n", message.c_str());
}

void Parser_Warning(Parser* p, const std::u16string& message) { Lexer_Warning(p->lexer, message); }

// True means refused, with the depth already restored; after false, each way out has to call
// Parser_Leave once.
bool Parser_Enter(Parser* p) {
  if (++p->depth > kNestMax) {
    --p->depth;
    Parser_Error(p, u"文法エラー : 入れ子が深すぎます");
    return true;
  }
  return false;
}

void Parser_Leave(Parser* p) { --p->depth; }

ExprTree* Parser_Expression(Parser* p) {
  if (Parser_Enter(p)) return nullptr;
  ExprTree* left = Conditional(p);
  // Taken before Parser_Next overwrites the operator.
  uint8_t compound = CompoundTag(p->token.kind);
  if (left && (p->token.kind == TK_ASSIGN || compound)) {
    Parser_Next(p);
    left = Lvalue(p, left);
    // Recursion makes assignment group to the right: a = b = 1 is a = (b = 1).
    ExprTree* right = left ? Parser_Expression(p) : nullptr;
    if (!right) {
      ExprTree_Free(left);
      left = nullptr;
    } else {
      // a += 2 is stored as a = a + 2. The target appears twice and each tree owns its children,
      // hence the copy.
      if (compound) right = Node(p, compound, ExprTree_Copy(left), right);
      // When the compound node was refused, the copy and the right side are already freed, and
      // left still has to be.
      left = right ? Node(p, EX_ASSIGN, left, right) : (ExprTree_Free(left), nullptr);
    }
  }
  Parser_Leave(p);
  return left;
}

// Also finds a struct whose members are still being read, which lets it hold a pointer to itself.
StructDef* Parser_FindStruct(const Parser* p, const std::u16string& name) {
  for (StructDef* def : p->structs)
    if (def->name == name) return def;
  return nullptr;
}

// The struct whose members are being read, when a type holds it by value (alone or in an
// array): such a member would have no size. Null otherwise (a pointer to it is fine).
static const StructDef* OpenStructIn(const Parser* p, const TypeChain* type) {
  while (type && type->kind == TYPE_ARRAY) type = type->next;
  if (!type || type->kind != TYPE_STRUCT) return nullptr;
  const StructDef* def = Parser_FindStruct(p, type->name);
  return def && def->open ? def : nullptr;
}

bool Parser_StartsDeclaration(const Parser* p) {
  int32_t k = p->token.kind;
  int klass = Token_KeywordClass(k);
  if (klass == 2 || klass == 3 || klass == 4 || k == KW_TYPEDEF) return true;
  return k == TK_IDENT && Parser_FindStruct(p, p->token.text);
}

// Returns the last symbol declared or matched, or null. The token after the declarators is left
// for the caller, which tells a prototype's ";" from a body's "{".
Symbol* Parser_Declaration(Parser* p, Scope* scope) {
  Specifiers s;
  if (!ReadSpecifiers(p, &s)) return nullptr;
  Symbol* last = nullptr;
  for (;;) {
    Declarator d;
    bool ok = ParseDeclarator(p, &d);
    if (!ok || d.name.empty()) break;
    TypeChain* type = Build(d, s.type);
    bool function = TypeChain_IsFunction(type);
    int32_t storage = s.storage;
    // A scope with a parent is a local one. Struct members are read into a scope without a parent,
    // so they keep the default class and their arrays are not refused as local arrays.
    if (storage == STORAGE_DEFAULT && scope->parent && !function) storage = STORAGE_AUTO;
    // 0 marks a symbol that is not a function; the redefinition check below relies on it.
    int32_t callType = function ? (d.callType ? d.callType : CALL_CDECL) : 0;
    Symbol* existing = Scope_FindLocal(scope, d.name);
    if (const StructDef* open = OpenStructIn(p, type)) {
      Parser_Error(p, Fmt_String(u"構造体の定義エラー : %s は自身を含めません (%s)", open->name.c_str(), d.name.c_str()));
      TypeChain_Free(type);
    } else if (existing) {
      if (!TypeChain_IsFunction(existing->type) || existing->callType == 0) {
        Parser_Error(p, Fmt_String(u"識別子の再定義 : %s", d.name.c_str()));
        TypeChain_Free(type);
      } else if (function && SameType(existing->type, type) && existing->storageClass == storage &&
                 existing->qualifier == s.qualifier && existing->callType == callType) {
        // A definition after its prototype: the parameters are the ones written now.
        TypeChain_Free(existing->type);
        // The symbol and its function table offset stay, so calls read after the prototype and the
        // definition share one entry.
        existing->type = type;
        p->currentFunction = existing;
        last = existing;
      } else {
        Parser_Error(p, Fmt_String(u"関数の再定義 : %s", d.name.c_str()));
        TypeChain_Free(type);
      }
    } else {
      if (type->kind == TYPE_ARRAY && (storage == STORAGE_AUTO || storage == STORAGE_REGISTER))
        Parser_Error(p, Fmt_String(u"未サポート : ローカル配列 : %s", d.name.c_str()));
      if (storage == STORAGE_STATIC && scope->parent && !function)
        Parser_Error(p, Fmt_String(u"未サポート : static ローカル変数 : %s", d.name.c_str()));
      // Reached even after the two reports above, so later uses of the name still resolve. The
      // scope's symbol takes the built type.
      Symbol* symbol = Scope_Define(scope, d.name, type, storage, s.qualifier, callType);
      if (function) {
        symbol->offset = FunctionTable_Add(p->functions, d.name);
        p->currentFunction = symbol;
      }
      Symbol_Dump(symbol);
      last = symbol;
    }
    if (p->token.kind != TK_COMMA) break;
    Parser_Next(p);
  }
  FreeType(s.type);
  return last;
}

// Returns 1 with "{" still the current token, where a body starts, and 0 otherwise. It also stops
// after a function prototype, so a caller wanting all declarations has to call it again.
int Parser_Declarations(Parser* p, Scope* scope) {
  while (Parser_StartsDeclaration(p)) {
    // Compared below so that one broken declaration does not get a second, vaguer message.
    // Recovery then skips to the next ";" or the end of the source.
    int errors = p->errorCount;
    Symbol* s = Parser_Declaration(p, scope);
    if (p->token.kind == TK_LBRACE) return 1;
    if (p->token.kind != TK_SEMI) {
      if (p->errorCount == errors) Parser_Error(p, u"文法エラー");  // else already reported
      while (p->token.kind != TK_SEMI && p->token.kind != TK_END) Parser_Next(p);
    }
    if (p->token.kind == TK_SEMI) Parser_Next(p);
    if (s && TypeChain_IsFunction(s->type)) break;
  }
  return 0;
}

void Parser_Struct(Parser* p) {
  Parser_Next(p);  // "struct" or "union"
  if (p->token.kind != TK_IDENT) return;
  std::u16string name = p->token.text;
  Parser_Next(p);
  if (Parser_FindStruct(p, name)) {
    Parser_Error(p, u"構造体の再定義");
    return;
  }
  StructDef* def = new StructDef;
  def->name = name;
  def->members = Scope_New(nullptr);
  // Registered before its members are read, so a pointer to the struct can appear among them.
  p->structs.push_back(def);
  if (p->token.kind == TK_LBRACE) {
    Parser_Next(p);
    // While this is set, members holding the struct by value are refused, directly or in an array.
    def->open = true;
    // One call may stop early at a function declaration; the loop after it picks up the remaining
    // members.
    Parser_Declarations(p, def->members);
    while (Parser_StartsDeclaration(p)) Parser_Declarations(p, def->members);
    def->open = false;
    if (p->token.kind != TK_RBRACE) {
      Parser_Error(p, u"構造体の定義エラー");
      return;
    }
    Parser_Next(p);
    // The size is known once all members are in, so type nodes made from here on get the final
    // value.
    def->size = Scope_Size(def->members);
    DebugLog(u"[StructInfo] %s\n", name.c_str());
  }
  if (p->token.kind != TK_SEMI) {
    Parser_Error(p, u"文法エラー");
    return;
  }
  Parser_Next(p);
}
