// Lexer and single-pass compiler. Names are resolved while parsing: locals to stack slots,
// captured locals to shared cells (patched once the enclosing function is complete), free
// variables to the closure's cells, constants to literals, anything else to a slot of `this`.
#include "squirrel/sq_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "squirrel/sq_vm.h"

namespace sqi {
namespace {

// A token made of a single character is returned as its own character code, so the named tokens
// start at 256, above the ASCII range, and one `int` can hold either kind. Parser code can
// therefore compare `tok` with '(' and with T_IF in the same way.
enum Tok : int {
  T_EOB = 0,
  T_IDENT = 256, T_STRING, T_INTEGER, T_FLOAT,
  T_BASE, T_BREAK, T_CASE, T_CATCH, T_CLASS, T_CLONE, T_CONST, T_CONSTRUCTOR, T_CONTINUE,
  T_DEFAULT, T_DELETE, T_DO, T_ELSE, T_ENUM, T_EXTENDS, T_FALSE, T_FOR, T_FOREACH, T_FUNCTION,
  T_IF, T_IN, T_INSTANCEOF, T_LOCAL, T_NULL, T_RESUME, T_RETURN, T_STATIC, T_SWITCH, T_THIS,
  T_THROW, T_TRUE, T_TRY, T_TYPEOF, T_WHILE, T_YIELD,
  T_EQ, T_NE, T_LE, T_GE, T_CMP3, T_AND, T_OR, T_NEWSLOT, T_SHL, T_SHR, T_USHR, T_PLUSPLUS,
  T_MINUSMINUS, T_PLUSEQ, T_MINUSEQ, T_MULEQ, T_DIVEQ, T_MODEQ, T_DOUBLECOLON, T_VARPARAMS,
  T_ATTR_OPEN, T_ATTR_CLOSE,
  T_NEWLINE = '\n',
};

struct Keyword {
  const char16_t* name;
  int tok;
};
// Searched in both directions: readId() looks up the text to get the token, and tokName() looks up
// the token to get the text for an error message.
const Keyword kKeywords[] = {
    {u"base", T_BASE}, {u"break", T_BREAK}, {u"case", T_CASE}, {u"catch", T_CATCH},
    {u"class", T_CLASS}, {u"clone", T_CLONE}, {u"const", T_CONST},
    {u"constructor", T_CONSTRUCTOR}, {u"continue", T_CONTINUE}, {u"default", T_DEFAULT},
    {u"delete", T_DELETE}, {u"do", T_DO}, {u"else", T_ELSE}, {u"enum", T_ENUM},
    {u"extends", T_EXTENDS}, {u"false", T_FALSE}, {u"for", T_FOR}, {u"foreach", T_FOREACH},
    {u"function", T_FUNCTION}, {u"if", T_IF}, {u"in", T_IN}, {u"instanceof", T_INSTANCEOF},
    {u"local", T_LOCAL}, {u"null", T_NULL}, {u"resume", T_RESUME}, {u"return", T_RETURN},
    {u"static", T_STATIC}, {u"switch", T_SWITCH}, {u"this", T_THIS}, {u"throw", T_THROW},
    {u"true", T_TRUE}, {u"try", T_TRY}, {u"typeof", T_TYPEOF}, {u"while", T_WHILE},
    {u"yield", T_YIELD},
};

// Works on single UTF-16 units. From 0x80 up everything counts as a letter except the no-break
// space, the ideographic space, the byte order mark and the block 0x2000 to 0x206F, so accented
// letters and surrogate halves can appear in names. The underscore is left to the callers, which
// test for it separately.
bool isAlpha(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c != 0xA0 && c != 0x3000 && c != 0xFEFF && !(c >= 0x2000 && c <= 0x206F);
}
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isXDigit(char16_t c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked isXDigit() first, since any other character gives a meaningless
// number here. 'b' gives 11 and 'B' gives 11 too.
int hexVal(char16_t c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Hands out one token at a time: next() fills the public fields and the parser looks at `tok`
// without going back. `src_` is a view, so the text must outlive the lexer. The value fields are
// overwritten by later tokens, so a caller that needs a name must copy `sval` before it calls
// next() again.
class Lexer {
public:
  Lexer(std::u16string_view src) : src_(src) {}

  int tok = 0;            // current token
  int prevTok = 0;        // previous token, or '\n' when a line break came in between
  std::u16string sval;    // identifier / string text
  // Set for number tokens and also for character constants such as 'A', which come out as
  // T_INTEGER.
  SQInteger ival = 0;
  SQFloat fval = 0;
  // Columns count as the language's own lexer counts them: characters read since the start of
  // the line, where the first line starts one lower than the lines after a line break (whose
  // first character is column 1); a line break inside a block comment does not reset it.
  int line = 1, column = 0;
  int tokLine = 1;
  int tokPos = 0;         // source offset of the current token

  // Reports where reading has got to, which is normally just behind the current token and not at
  // its start.
  [[noreturn]] void error(const std::u16string& msg) { throw CompileError{msg, line, column}; }

  // Skips blanks and comments in a loop until a token is found, then lets finish() publish it.
  // `last` keeps the old token because `tok` is about to be replaced, and `newline` remembers a
  // line break through any blanks and comments that follow it.
  int next() {
    int last = tok;
    bool newline = false;
    for (;;) {
      // Set again on every pass, so that after skipped blanks and comments it marks the first
      // character of the token itself.
      tokStart_ = pos_;
      char16_t c = cur();
      // Code 0 is what cur() gives past the end, so a zero character inside the text ends the
      // input as well. Nothing is consumed, so further calls keep returning T_EOB.
      if (c == 0) { finish(last, newline, T_EOB); return tok; }
      switch (c) {
        case '\t': case '\r': case ' ': adv(); continue;
        // adv() has just raised the column, so the reset must come after it.
        case '\n': adv(); line++; column = 1; newline = true; continue;
        // The line break itself is left in place, so the next pass sees it and the comment still
        // ends a statement as a bare line break would.
        case '#': skipLine(); continue;
        case '/':
          adv();
          // Line breaks inside a block comment raise the line number but do not set `newline`, so
          // a comment spread over several lines does not end a statement.
          if (cur() == '*') { adv(); blockComment(); continue; }
          if (cur() == '/') { skipLine(); continue; }
          if (cur() == '=') { adv(); return finish(last, newline, T_DIVEQ); }
          if (cur() == '>') { adv(); return finish(last, newline, T_ATTR_CLOSE); }
          return finish(last, newline, '/');
        case '=':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_EQ); }
          return finish(last, newline, '=');
        case '<':
          adv();
          // The longest operator is tried first: `<=>` must be recognised before `<=` is accepted,
          // and `<=` before a bare `<`.
          if (cur() == '=') {
            adv();
            if (cur() == '>') { adv(); return finish(last, newline, T_CMP3); }
            return finish(last, newline, T_LE);
          }
          if (cur() == '-') { adv(); return finish(last, newline, T_NEWSLOT); }
          if (cur() == '<') { adv(); return finish(last, newline, T_SHL); }
          if (cur() == '/') { adv(); return finish(last, newline, T_ATTR_OPEN); }
          return finish(last, newline, '<');
        case '>':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_GE); }
          if (cur() == '>') {
            adv();
            if (cur() == '>') { adv(); return finish(last, newline, T_USHR); }
            return finish(last, newline, T_SHR);
          }
          return finish(last, newline, '>');
        case '!':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_NE); }
          return finish(last, newline, '!');
        case '@':
          adv();
          // Only a double quote directly behind the sign starts a verbatim string. In all other
          // cases '@' is a token of its own, which factor() takes as the start of a lambda.
          if (cur() == '"') { readString('"', true); return finish(last, newline, T_STRING); }
          return finish(last, newline, '@');
        case '"': case '\'': {
          bool isChar = c == '\'';
          readString(c, false);
          // A character constant is an integer: 'A' gives 65. It must hold exactly one UTF-16
          // unit, so a character that needs a surrogate pair is reported as too long.
          if (isChar) {
            if (sval.empty()) error(u"empty constant");
            if (sval.size() > 1) error(u"constant too long");
            ival = static_cast<SQInteger>(sval[0]);
            return finish(last, newline, T_INTEGER);
          }
          return finish(last, newline, T_STRING);
        }
        case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',':
        case '?': case '^': case '~':
          adv();
          return finish(last, newline, c);
        case '.':
          adv();
          // A number cannot start with a dot here: `.5` becomes the token '.' followed by the
          // integer 5. Dots are accepted singly or as three in a row.
          if (cur() != '.') return finish(last, newline, '.');
          adv();
          if (cur() != '.') error(u"invalid token '..'");
          adv();
          return finish(last, newline, T_VARPARAMS);
        case '&':
          adv();
          if (cur() == '&') { adv(); return finish(last, newline, T_AND); }
          return finish(last, newline, '&');
        case '|':
          adv();
          if (cur() == '|') { adv(); return finish(last, newline, T_OR); }
          return finish(last, newline, '|');
        case ':':
          adv();
          if (cur() == ':') { adv(); return finish(last, newline, T_DOUBLECOLON); }
          return finish(last, newline, ':');
        case '*':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_MULEQ); }
          return finish(last, newline, '*');
        case '%':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_MODEQ); }
          return finish(last, newline, '%');
        // The sign is never made part of a number, so that `a-1` stays a subtraction. prefixed()
        // and scalar() join a leading minus to the literal that follows.
        case '-':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_MINUSEQ); }
          if (cur() == '-') { adv(); return finish(last, newline, T_MINUSMINUS); }
          return finish(last, newline, '-');
        case '+':
          adv();
          if (cur() == '=') { adv(); return finish(last, newline, T_PLUSEQ); }
          if (cur() == '+') { adv(); return finish(last, newline, T_PLUSPLUS); }
          return finish(last, newline, '+');
        default:
          if (isDigit(c)) { int t = readNumber(); return finish(last, newline, t); }
          if (isAlpha(c) || c == '_') { int t = readId(); return finish(last, newline, t); }
          // Other characters with no meaning of their own, such as '$', are passed on as tokens
          // and turned down by the parser, which has no rule for them.
          if (c < 0x20 || c == 0x7F) error(u"unexpected character(control)");
          adv();
          return finish(last, newline, c);
      }
    }
  }

private:
  std::u16string_view src_;
  size_t pos_ = 0;
  size_t tokStart_ = 0;

  // Giving 0 past the end lets the reading loops stop on a character test alone, without a bounds
  // check at each place.
  char16_t cur() const { return pos_ < src_.size() ? src_[pos_] : 0; }
  char16_t peek() const { return pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0; }
  void adv() { if (pos_ < src_.size()) { pos_++; column++; } }

  // Must run after the token's characters have been consumed, because it takes the line number as
  // it stands now. A line break takes the place of the real previous token, so the parser can test
  // `prevTok` alone to see whether a statement may have ended.
  int finish(int last, bool newline, int t) {
    prevTok = newline ? '\n' : last;
    tok = t;
    tokLine = line;
    tokPos = static_cast<int>(tokStart_);
    return t;
  }
  void skipLine() { while (cur() != '\n' && cur() != 0) adv(); }
  void blockComment() {
    for (;;) {
      char16_t c = cur();
      if (c == 0) error(u"missing \"*/\" in comment");
      if (c == '*' && peek() == '/') { adv(); adv(); return; }
      if (c == '\n') line++;
      adv();
    }
  }

  // Leaves the decoded text in `sval`. The inner loop copies up to a delimiter, and the outer loop
  // is there for verbatim strings, where a doubled quote stands for one quote: @"a""b" gives a"b.
  // Backslashes are ordinary characters in a verbatim string.
  void readString(char16_t delim, bool verbatim) {
    sval.clear();
    adv();  // opening quote (for verbatim strings, the '@' was consumed already)
    for (;;) {
      while (cur() != delim) {
        char16_t c = cur();
        if (c == 0) error(u"unfinished string");
        if (c == '\n') {
          // Only verbatim strings may span lines. The line and column are kept up here because
          // next() does not see these line breaks.
          if (!verbatim) error(u"newline in a constant");
          sval.push_back(c);
          adv();
          line++;
          column = 1;
          continue;
        }
        if (c == '\\' && !verbatim) {
          adv();
          char16_t e = cur();
          switch (e) {
            case 'x': {
              adv();
              if (!isXDigit(cur())) error(u"hexadecimal number expected");
              uint32_t v = 0;
              int n = 0;
              // Takes at most four digits, as many as fit one UTF-16 unit: "\x41" gives A, and
              // "\x00411" gives A followed by a plain 1.
              while (isXDigit(cur()) && n < 4) { v = v * 16 + hexVal(cur()); n++; adv(); }
              sval.push_back(static_cast<char16_t>(v));
              // The digits have been consumed already, so this skips the adv() that the one-letter
              // escapes share below.
              continue;
            }
            case 't': sval.push_back('\t'); break;
            case 'a': sval.push_back('\a'); break;
            case 'b': sval.push_back('\b'); break;
            case 'n': sval.push_back('\n'); break;
            case 'r': sval.push_back('\r'); break;
            case 'v': sval.push_back('\v'); break;
            case 'f': sval.push_back('\f'); break;
            // Takes just the one digit, so "\012" is a zero character followed by the text 12. A
            // string can therefore hold zero characters, and its length must come from
            // `sval.size()`.
            case '0': sval.push_back(0); break;
            case '\\': sval.push_back('\\'); break;
            case '"': sval.push_back('"'); break;
            case '\'': sval.push_back('\''); break;
            default: error(u"unrecognised escaper char");
          }
          adv();
          continue;
        }
        sval.push_back(c);
        adv();
      }
      adv();  // closing quote
      if (verbatim && cur() == '"') {
        sval.push_back('"');
        adv();
        continue;
      }
      break;
    }
  }

  // Chooses the form by the prefix: 0x for hexadecimal, a 0 followed by an octal digit for octal,
  // and everything else decimal. The sum is built in an unsigned type, where running over is well
  // defined, and is cast to the integer type at the end.
  int readNumber() {
    char16_t c = cur();
    if (c == '0' && (peek() == 'x' || peek() == 'X')) {
      adv(); adv();
      uint32_t v = 0;
      int n = 0;
      while (isXDigit(cur())) { v = v * 16 + hexVal(cur()); n++; adv(); }
      // The digits are counted while they are read and judged afterwards, so the whole number has
      // been consumed when the error is reported. Leading zeros count towards the eight.
      if (n > 8) error(u"too many digits for an Hex number");
      ival = static_cast<SQInteger>(v);
      return T_INTEGER;
    }
    // 017 gives 15. 018 enters this branch because of the 1 and then fails on the 8, while 08 does
    // not enter it and is read as decimal 8.
    if (c == '0' && peek() >= '0' && peek() <= '7') {
      adv();
      uint32_t v = 0;
      while (cur() >= '0' && cur() <= '7') { v = v * 8 + (cur() - '0'); adv(); }
      if (isDigit(cur())) error(u"invalid octal number");
      ival = static_cast<SQInteger>(v);
      return T_INTEGER;
    }
    std::string text;
    bool isFloat = false;
    // A dot or an exponent turns the number into a float, so `1e3` is the float 1000 and not an
    // integer. A dot directly behind digits belongs to the number and is not seen as member
    // access.
    while (cur() == '.' || isDigit(cur()) || cur() == 'e' || cur() == 'E') {
      char16_t d = cur();
      if (d == '.' || d == 'e' || d == 'E') isFloat = true;
      if (d == 'e' || d == 'E') {
        text.push_back('e');
        adv();
        // The sign has to be taken here, otherwise `1e-3` would break into a number, a minus and
        // another number.
        if (cur() == '+' || cur() == '-') { text.push_back(static_cast<char>(cur())); adv(); }
        if (!isDigit(cur())) error(u"exponent expected");
        continue;
      }
      text.push_back(static_cast<char>(d));
      adv();
    }
    if (isFloat) {
      fval = static_cast<SQFloat>(strtod(text.c_str(), nullptr));
      return T_FLOAT;
    }
    uint32_t v = 0;
    for (char d : text) v = v * 10 + static_cast<uint32_t>(d - '0');
    ival = static_cast<SQInteger>(v);
    return T_INTEGER;
  }

  // The text stays in `sval` even when it turns out to be a keyword. expectIdent() relies on that
  // when it accepts `constructor` as a name. Keywords are matched whole and with exact case, so
  // `For` is an identifier.
  int readId() {
    sval.clear();
    while (isAlpha(cur()) || isDigit(cur()) || cur() == '_') { sval.push_back(cur()); adv(); }
    for (const Keyword& k : kKeywords)
      if (sval == k.name) return k.tok;
    return T_IDENT;
  }
};

// One declared name. Whether an inner function captures it may become known only after code using
// it has been built, so the nodes that read or declare it are collected here and patched by
// finishFunc().
struct VarInfo {
  std::u16string name;
  int slot;
  // Set by findOuter() when a nested function refers to the name, and read once the function that
  // owns it is complete.
  bool captured = false;
  std::vector<Node*> uses;  // N_LOCAL nodes to turn into N_LOCALCELL
  std::vector<std::pair<Node*, int>> decls;  // declaring node and which flag bit marks a cell
  bool isParam = false;
  size_t localIndex = 0;  // entry in the prototype's local names
};

// The state of one function while it is being parsed. These objects sit on the native stack of
// run() and functionExpr(), linked through `parent`, and the chain is what name lookup climbs. The
// counters start at zero for each function, so a `break` in a nested function cannot refer to a
// loop outside it.
struct FuncState {
  FuncState* parent = nullptr;
  FuncProto* proto = nullptr;
  std::vector<VarInfo*> scope;  // active locals, innermost last
  // Owns the variables and keeps them after their scope has closed, since finishFunc() still needs
  // them. Holding them by pointer keeps the addresses in `scope` valid while this vector grows.
  std::vector<std::unique_ptr<VarInfo>> all;
  int nextSlot = 0;
  int lastLine = -1;    // line of the statement compiled last (line events)
  int breakable = 0;    // loops and switches enclosing the current statement
  int tries = 0;        // try blocks enclosing the current statement (no tail calls there)
  int continuable = 0;  // loops only
};

// A recursive descent parser. Each parse method starts with the lexer on the first token of its
// construct, or just behind an introducing keyword the caller has consumed, and leaves it on the
// first token that follows. The nodes it returns belong to the arena, so the plain pointers
// between them need no freeing.
class Compiler {
public:
  Compiler(SharedState* ss, Table* consts, std::u16string_view src, const std::u16string& source,
           int nestingLimit)
      : ss_(ss), consts_(consts), lex_(src), source_(source), nestingLimit_(nestingLimit) {
    arena_ = std::make_shared<Arena>();
  }

  // Compiles the whole text as the body of a function named main. `this` takes slot 0 and `vargv`
  // slot 1, but `nparams` is 1 because the argument array is not counted. The first next() loads
  // the token that statement() expects to find.
  std::shared_ptr<FuncProto> run() {
    FuncState fs;
    fs.proto = arena_->makeProto();
    fs.proto->source = source_;
    fs.proto->name = u"main";
    fs.proto->varargs = true;
    fs_ = &fs;
    declare(u"this", true);
    declare(u"vargv", true);
    fs.proto->nparams = 1;
    lex_.next();
    Node* body = mk(N_BLOCK);
    while (lex_.tok != T_EOB) {
      body->list.push_back(statement());
      endStatement();
    }
    fs.proto->body = body;
    finishFunc(fs);
    // Linking has to wait until here: finishFunc() changes node kinds and flags, and only after
    // the outermost call are all of them final.
    for (auto& n : arena_->nodes) LinkNode(n.get(), debugInfo);
    for (auto& p : arena_->protos) {
      p->debugInfo = debugInfo;
      LinkProto(p.get());
    }
    // The pointer leads to the main prototype but shares ownership of the arena, so every node and
    // nested prototype stays alive as long as the caller holds the result.
    return std::shared_ptr<FuncProto>(arena_, fs.proto);
  }

  // Must be set before run(), which passes it on while linking.
  bool debugInfo = false;

private:
  SharedState* ss_;
  // Belongs to the caller. Constants and enums are written to it while parsing, so they remain
  // there after this compile, even when a later error makes it fail.
  Table* consts_;
  Lexer lex_;
  std::u16string source_;
  int nestingLimit_;
  // Counted for the whole compile and not per function, so functions nested in expressions add to
  // the same limit.
  int depth_ = 0;
  std::shared_ptr<Arena> arena_;
  FuncState* fs_ = nullptr;

  // Bounds the recursion of the parser, so deeply nested text ends in a compile error before it
  // can use up the native stack. If the constructor throws, the destructor does not run and the
  // count stays raised, which does not matter because the error abandons the compile.
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* cc) : c(cc) {
      if (++c->depth_ > c->nestingLimit_) c->lex_.error(u"nesting too deep");
    }
    ~DepthGuard() { --c->depth_; }
  };

  [[noreturn]] void error(const std::u16string& m) { lex_.error(m); }
  // The node gets the line of the token that is current at the time of the call, so it makes a
  // difference whether mk() comes before or after the parts are parsed. statement() sets the line
  // of its node again for that reason.
  Node* mk(NodeKind k) { return arena_->make(k, lex_.tokLine); }
  Value strVal(const std::u16string& s) { return InternString(ss_, s); }
  Node* lit(const Value& v) { Node* n = mk(N_LIT); n->lit = v; return n; }

  static std::u16string tokName(int t) {
    switch (t) {
      case T_IDENT: return u"IDENTIFIER";
      case T_STRING: return u"STRING_LITERAL";
      case T_INTEGER: return u"INTEGER";
      case T_FLOAT: return u"FLOAT";
      default: break;
    }
    for (const Keyword& k : kKeywords)
      if (k.tok == t) return k.name;
    switch (t) {
      case T_VARPARAMS: return u"...";
      case T_DOUBLECOLON: return u"::";
      case T_NEWSLOT: return u"<-";
      case T_ATTR_CLOSE: return u"/>";
      default: break;
    }
    // Right only for tokens that are a single character. An operator such as T_EQ would come out
    // as an unrelated character, so a new expect() on one of those needs its own case above.
    return std::u16string(1, static_cast<char16_t>(t));
  }

  void expect(int t) {
    if (lex_.tok != t) {
      if (t == T_IDENT && lex_.tok == T_CONSTRUCTOR) {
        // 'constructor' is a valid member name.
      } else {
        error(u"expected '" + tokName(t) + u"'");
      }
    }
    lex_.next();
  }
  // 'constructor' is a name wherever one is expected (function C::constructor() {}).
  std::u16string expectIdent() {
    if (lex_.tok != T_IDENT && lex_.tok != T_CONSTRUCTOR) error(u"expected 'IDENTIFIER'");
    // Copied before next(), which may overwrite `sval` with the following name or string.
    std::u16string s = lex_.sval;
    lex_.next();
    return s;
  }

  // Judged from the token behind the statement: a line break before it, the end of the text, a
  // closing brace or a semicolon all end the statement. Nothing is consumed.
  bool isEndOfStatement() const {
    return lex_.prevTok == '\n' || lex_.tok == T_EOB || lex_.tok == '}' || lex_.tok == ';';
  }
  void optionalSemicolon() {
    if (lex_.tok == ';') { lex_.next(); return; }
    if (!isEndOfStatement()) error(u"end of statement expected (; or lf)");
  }
  // A statement whose last token was '}' or ';' needs no separator, so `if (a) { b() } c()` is
  // accepted on one line. In all other cases a semicolon is consumed or a line break is required.
  void endStatement() {
    if (lex_.prevTok != '}' && lex_.prevTok != ';') optionalSemicolon();
  }

  // ---- scopes ----
  VarInfo* declare(const std::u16string& name, bool param = false) {
    auto v = std::make_unique<VarInfo>();
    v->name = name;
    v->slot = fs_->nextSlot++;
    v->isParam = param;
    // Slots are handed back when scopes close, so the stack size is the highest mark reached and
    // not the number of locals.
    if (fs_->nextSlot > fs_->proto->stackSize) fs_->proto->stackSize = fs_->nextSlot;
    v->localIndex = fs_->proto->locals.size();
    // Parameters are in scope in the whole body; a local from where it is declared (after its
    // initialiser: the current token follows it).
    fs_->proto->locals.push_back({name, v->slot, param ? 0 : lex_.tokPos, INT32_MAX});
    VarInfo* p = v.get();
    fs_->scope.push_back(p);
    fs_->all.push_back(std::move(v));
    return p;
  }
  // A mark to return to: how many names were active and which slot was free next. Scopes have to
  // be closed in the reverse order of opening.
  struct Scope {
    size_t nvars;
    int slot;
  };
  Scope openScope() { return {fs_->scope.size(), fs_->nextSlot}; }
  void closeScope(const Scope& s) {
    // The end position must be written while the names are still in `scope`. Names that are never
    // removed, such as parameters, keep INT32_MAX, which means up to the end of the function.
    for (size_t i = s.nvars; i < fs_->scope.size(); i++)
      fs_->proto->locals[fs_->scope[i]->localIndex].endPos = lex_.tokPos;
    fs_->scope.resize(s.nvars);
    // Makes the slots available again, so the locals of two blocks that follow each other share
    // the same slots.
    fs_->nextSlot = s.slot;
  }
  // Searches from the innermost name outwards, so an inner local hides an outer one of the same
  // name.
  static VarInfo* findLocal(FuncState* fs, const std::u16string& name) {
    for (auto it = fs->scope.rbegin(); it != fs->scope.rend(); ++it)
      if ((*it)->name == name) return *it;
    return nullptr;
  }
  // Finds a name in the enclosing functions and returns its index in this function's capture list,
  // or -1. If f has a local x and h inside g inside f uses it, the call for h recurses to g, which
  // records x as a local of f at index 0, and h then records index 0 of g. Functions in between
  // thus carry the capture even if they do not use the name.
  static int findOuter(FuncState* fs, const std::u16string& name) {
    // A name captured earlier is reused, so each function lists it once.
    auto& outers = fs->proto->outers;
    for (size_t i = 0; i < outers.size(); i++)
      if (outers[i].name == name) return static_cast<int>(i);
    if (!fs->parent) return -1;
    if (VarInfo* v = findLocal(fs->parent, name)) {
      v->captured = true;
      outers.push_back({true, v->slot, name});
      return static_cast<int>(outers.size() - 1);
    }
    int pi = findOuter(fs->parent, name);
    if (pi < 0) return -1;
    outers.push_back({false, pi, name});
    return static_cast<int>(outers.size() - 1);
  }
  // Run when the body is complete. In `local x = 1; x++; local f = function() { return x }` the
  // first two uses are built before the capture is seen, so they are turned into cell accesses
  // here. Slot 0, which is `this`, is left out of the parameters listed as cells.
  void finishFunc(FuncState& fs) {
    for (auto& v : fs.all) {
      if (!v->captured) continue;
      for (Node* n : v->uses) n->k = N_LOCALCELL;
      for (auto& d : v->decls) d.first->flag |= static_cast<uint8_t>(d.second);
      if (v->isParam && v->slot > 0) fs.proto->cellParams.push_back(v->slot);
    }
  }
  // Every read or write of a local must get its node here, since a node missing from `uses` would
  // stay a plain slot access after the variable had been moved to a cell.
  Node* localRef(VarInfo* v) {
    Node* n = mk(N_LOCAL);
    n->a = v->slot;
    v->uses.push_back(n);
    return n;
  }

  // The lexer must already be on the token behind the name, because an enum name goes on to read
  // its '.' and member. The order decides what hides what: local, captured variable, constant,
  // then a slot of `this`.
  Node* resolveName(const std::u16string& name) {
    if (VarInfo* v = findLocal(fs_, name)) return localRef(v);
    int oi = findOuter(fs_, name);
    if (oi >= 0) {
      Node* n = mk(N_FREE);
      n->a = oi;
      return n;
    }
    Value key = strVal(name);
    Value c;
    // Constants are replaced by their value at this point, so a constant has to be defined earlier
    // in the text than its use, or already be in the table passed in.
    if (consts_->get(key, c)) {
      // A constant table (an enum) is named with one of its members: the member's value.
      if (c._type == OT_TABLE) {
        expect('.');
        std::u16string member = expectIdent();
        Value m;
        if (!tab(c)->get(strVal(member), m)) error(u"invalid constant [" + name + u"." + member + u"]");
        return lit(m);
      }
      return lit(c);
    }
    Node* n = mk(N_GETK);
    n->x = mk(N_THIS);
    n->lit = key;
    // Marks an access through `this` that may fall back to the root table. expression() clears it
    // again when the name is the target of `<-`.
    n->flag = 1;
    return n;
  }

  // ---- statements ----
  Node* statement() {
    DepthGuard dg(this);
    // Remembered before parsing because the nodes made below may carry the line of a later token.
    // Both are written to the finished node at the end.
    int line = lex_.tokLine, pos = lex_.tokPos;
    // A block reports no line of its own: the first statement in it does, also on the line of
    // its `{` (a function's first statement always reports its line).
    bool newLine = lex_.tok != '{' && line != fs_->lastLine;
    if (newLine) fs_->lastLine = line;
    Node* n = nullptr;
    switch (lex_.tok) {
      case ';': lex_.next(); n = mk(N_NOP); break;
      case T_IF: n = ifStatement(); break;
      case T_WHILE: n = whileStatement(); break;
      case T_DO: n = doWhileStatement(); break;
      case T_FOR: n = forStatement(); break;
      case T_FOREACH: n = foreachStatement(); break;
      case T_SWITCH: n = switchStatement(); break;
      case T_LOCAL: n = localStatement(); break;
      case T_RETURN: case T_YIELD: {
        bool y = lex_.tok == T_YIELD;
        // One `yield` anywhere in the body makes the whole function a generator.
        if (y) fs_->proto->generator = true;
        lex_.next();
        n = mk(y ? N_YIELD : N_RETURN);
        // A line break directly after `return` ends the statement, so an expression on the
        // following line is not returned and `x` stays unset.
        if (!isEndOfStatement()) n->x = commaExpr();
        // `return f(...)` in a function, outside try blocks: f runs in the frame's place.
        if (!y && n->x && n->x->k == N_CALL && fs_->parent && fs_->tries == 0) n->flag = 1;
        break;
      }
      case T_BREAK:
        if (fs_->breakable == 0) error(u"'break' has to be in a loop block");
        lex_.next();
        n = mk(N_BREAK);
        break;
      case T_CONTINUE:
        // Counted apart from `breakable`, because a switch allows `break` but not `continue`.
        // Inside a loop, a switch body may still use `continue` for that loop.
        if (fs_->continuable == 0) error(u"'continue' has to be in a loop block");
        lex_.next();
        n = mk(N_CONTINUE);
        break;
      case T_FUNCTION: n = functionStatement(); break;
      case T_CLASS: n = classStatement(); break;
      // The definition takes effect while parsing and leaves nothing to run, so an empty statement
      // stands in its place. The same holds for `const`.
      case T_ENUM: enumStatement(); n = mk(N_NOP); break;
      case T_CONST: constStatement(); n = mk(N_NOP); break;
      case '{': {
        lex_.next();
        Scope s = openScope();
        n = mk(N_BLOCK);
        while (lex_.tok != '}') {
          if (lex_.tok == T_EOB) error(u"expression expected");  // what a statement at the end meets
          n->list.push_back(statement());
          endStatement();
        }
        // The brace is consumed before the scope closes, so the block's locals are recorded as
        // ending at the token behind it.
        lex_.next();
        closeScope(s);
        break;
      }
      case T_TRY: n = tryStatement(); break;
      case T_THROW:
        lex_.next();
        n = mk(N_THROW);
        n->x = commaExpr();
        break;
      default:
        n = mk(N_EXPR);
        n->x = commaExpr();
        break;
    }
    n->line = line;
    n->pos = pos;
    n->newLine = newLine;
    return n;
  }

  // A statement in its own scope (bodies of if/while/for...).
  Node* scopedStatement() {
    Scope s = openScope();
    Node* n = statement();
    closeScope(s);
    return n;
  }

  Node* ifStatement() {
    Node* n = mk(N_IF);
    lex_.next();
    expect('(');
    n->x = commaExpr();
    expect(')');
    n->y = scopedStatement();
    // In `if (a) b(); else c()` the semicolon must be consumed before the test for `else`, or the
    // `else` would not be seen. With no `else` following, the semicolon is used up here and
    // endStatement() is content with `prevTok` being ';'.
    if (lex_.tok != '}' && lex_.tok != T_ELSE && lex_.prevTok != '}') optionalSemicolon();
    // With nested ifs the inner call gets here first, so an `else` belongs to the nearest `if`.
    if (lex_.tok == T_ELSE) {
      lex_.next();
      n->z = scopedStatement();
    }
    return n;
  }

  Node* whileStatement() {
    Node* n = mk(N_WHILE);
    lex_.next();
    expect('(');
    n->x = commaExpr();
    expect(')');
    fs_->breakable++; fs_->continuable++;
    n->y = scopedStatement();
    fs_->breakable--; fs_->continuable--;
    return n;
  }
  Node* doWhileStatement() {
    Node* n = mk(N_DOWHILE);
    lex_.next();
    fs_->breakable++; fs_->continuable++;
    n->y = scopedStatement();
    fs_->breakable--; fs_->continuable--;
    // Allows `do a(); while (b)`, where the semicolon ends the body and not the whole loop.
    if (lex_.tok == ';') lex_.next();
    expect(T_WHILE);
    expect('(');
    n->x = commaExpr();
    expect(')');
    return n;
  }
  Node* forStatement() {
    Node* n = mk(N_FOR);
    lex_.next();
    // Opened before the initialiser, so a variable declared there is visible in the condition, the
    // step and the body, and ends with the loop. Each of the three header parts may be empty,
    // which leaves its node pointer unset.
    Scope s = openScope();
    expect('(');
    if (lex_.tok == T_LOCAL) n->w = localStatement();
    else if (lex_.tok != ';') { n->w = mk(N_EXPR); n->w->x = commaExpr(); }
    expect(';');
    if (lex_.tok != ';') n->x = commaExpr();
    expect(';');
    if (lex_.tok != ')') n->z = commaExpr();
    expect(')');
    fs_->breakable++; fs_->continuable++;
    n->y = scopedStatement();
    fs_->breakable--; fs_->continuable--;
    closeScope(s);
    return n;
  }
  Node* foreachStatement() {
    Node* n = mk(N_FOREACH);
    lex_.next();
    expect('(');
    // The first name is the value unless a comma follows, in which case it becomes the key:
    // `foreach (i, v in a)` gives key i and value v. Names are read here and not expressions,
    // because `in` is also an operator and would be swallowed.
    std::u16string v = expectIdent(), k;
    if (lex_.tok == ',') {
      lex_.next();
      k = v;
      v = expectIdent();
    }
    expect(T_IN);
    Scope s = openScope();
    // Parsed before the loop variables are declared, so in `foreach (x in x)` the second x is the
    // one from outside.
    n->x = commaExpr();
    expect(')');
    // Means that no key variable was named. The bits 1 for the key and 2 for the value let
    // finishFunc() mark either one as a cell on the same node.
    n->b = -1;
    if (!k.empty()) {
      VarInfo* kv = declare(k);
      n->b = kv->slot;
      kv->decls.push_back({n, 1});
    }
    VarInfo* vv = declare(v);
    n->a = vv->slot;
    vv->decls.push_back({n, 2});
    // hidden iterator state slot
    n->z = nullptr;
    fs_->breakable++; fs_->continuable++;
    n->y = scopedStatement();
    fs_->breakable--; fs_->continuable--;
    closeScope(s);
    return n;
  }
  // The label in `list` and the body in `list2` at the same index belong together, and both are
  // added in each round. A default has to come last, since only '}' is accepted after it.
  Node* switchStatement() {
    Node* n = mk(N_SWITCH);
    lex_.next();
    expect('(');
    n->x = commaExpr();
    expect(')');
    expect('{');
    fs_->breakable++;
    bool hadDefault = false;
    while (lex_.tok == T_CASE) {
      lex_.next();
      n->list.push_back(expression());
      expect(':');
      n->list2.push_back(caseBody());
    }
    if (lex_.tok == T_DEFAULT) {
      lex_.next();
      expect(':');
      hadDefault = true;
      n->y = caseBody();
    }
    (void)hadDefault;
    expect('}');
    fs_->breakable--;
    return n;
  }
  // Gives every case its own scope, so names declared under one label are not visible under the
  // next and their slots are reused.
  Node* caseBody() {
    Scope s = openScope();
    Node* b = mk(N_BLOCK);
    while (lex_.tok != '}' && lex_.tok != T_CASE && lex_.tok != T_DEFAULT) {
      if (lex_.tok == T_EOB) expect('}');
      b->list.push_back(statement());
      endStatement();
    }
    closeScope(s);
    return b;
  }
  Node* localStatement() {
    lex_.next();
    if (lex_.tok == T_FUNCTION) {
      lex_.next();
      std::u16string name = expectIdent();
      Node* f = functionExpr(name, false);
      VarInfo* v = declare(name);  // declared after the body: the body cannot see it
      Node* d = mk(N_LOCALDECL);
      d->a = v->slot;
      d->x = f;
      v->decls.push_back({d, 1});
      return d;
    }
    Node* blk = mk(N_BLOCK);
    for (;;) {
      int pos = lex_.tokPos;  // the name: `local a = 1, b = f()` runs b's part with a in scope
      std::u16string name = expectIdent();
      Node* init = nullptr;
      if (lex_.tok == '=') {
        lex_.next();
        // Parsed before the name is declared, so `local a = a` reads the outer a. It is
        // expression() and not commaExpr() because a comma starts the next declaration.
        init = expression();
      }
      VarInfo* v = declare(name);
      Node* d = mk(N_LOCALDECL);
      d->pos = pos;
      d->a = v->slot;
      d->x = init;
      v->decls.push_back({d, 1});
      blk->list.push_back(d);
      if (lex_.tok != ',') break;
      lex_.next();
    }
    // The block node merely groups the declarations. No scope was opened for it, so the names stay
    // visible to the statements that follow.
    if (blk->list.size() == 1) return blk->list[0];
    return blk;
  }
  Node* tryStatement() {
    Node* n = mk(N_TRY);
    lex_.next();
    // Covers the try body but not the handler, so a `return f()` inside the catch part can still
    // be marked as a tail call.
    fs_->tries++;
    n->y = scopedStatement();
    fs_->tries--;
    if (lex_.tok == ';') lex_.next();
    expect(T_CATCH);
    expect('(');
    std::u16string id = expectIdent();
    expect(')');
    // Holds the caught value's name, which is visible in the handler alone.
    Scope s = openScope();
    VarInfo* v = declare(id);
    n->a = v->slot;
    v->decls.push_back({n, 1});
    n->z = statement();
    closeScope(s);
    return n;
  }
  // function a.b.c() {} / function a::b::c() {}
  Node* functionStatement() {
    lex_.next();
    std::u16string name = expectIdent();
    Node* target = mk(N_GETK);
    target->x = mk(N_THIS);
    target->flag = 0;
    target->lit = strVal(name);
    while (lex_.tok == T_DOUBLECOLON || lex_.tok == '.') {
      lex_.next();
      std::u16string part = expectIdent();
      Node* g = mk(N_GETK);
      g->x = target;
      g->flag = 0;
      // Once another part follows, the first name is only read and may fall back to the root
      // table. A lone name keeps 0, so the function is created in `this` itself.
      if (target->x->k == N_THIS) target->flag = 1;
      g->lit = strVal(part);
      target = g;
      name = part;
    }
    Node* n = mk(N_NEWSLOT);
    n->x = target;
    n->y = functionExpr(name, false);
    Node* e = mk(N_EXPR);
    e->x = n;
    return e;
  }
  Node* classStatement() {
    lex_.next();
    Node* target = nullptr;
    if (lex_.tok == T_DOUBLECOLON) {
      lex_.next();
      target = mk(N_GETK);
      target->x = mk(N_ROOT);
      target->lit = strVal(expectIdent());
    } else {
      std::u16string name = expectIdent();
      if (lex_.tok == '.' || lex_.tok == T_DOUBLECOLON) {
        // A dotted name starts as any name does: a local, a free variable, a constant or `this`.
        target = resolveName(name);
      } else {
        // A plain class name always creates a slot in `this`, so a local or captured variable of
        // that name is refused here.
        if (findLocal(fs_, name) || findOuter(fs_, name) >= 0)
          error(u"cannot create a class in a local with the syntax(class <local>)");
        target = mk(N_GETK);
        target->x = mk(N_THIS);
        target->lit = strVal(name);
      }
    }
    while (lex_.tok == '.' || lex_.tok == T_DOUBLECOLON) {
      lex_.next();
      Node* g = mk(N_GETK);
      g->x = target;
      g->lit = strVal(expectIdent());
      target = g;
    }
    Node* n = mk(N_NEWSLOT);
    n->x = target;
    n->y = classExpr();
    Node* e = mk(N_EXPR);
    e->x = n;
    return e;
  }
  // Reads the literal value allowed in `const` and `enum`. The minus is a token of its own, so it
  // is joined to the number here.
  Value scalar() {
    bool neg = false;
    if (lex_.tok == '-') { neg = true; lex_.next(); }
    Value v;
    switch (lex_.tok) {
      // Negated as an unsigned number, because negating the smallest signed value directly would
      // overflow.
      case T_INTEGER: v = Value::Int(neg ? static_cast<SQInteger>(0u - static_cast<uint32_t>(lex_.ival)) : lex_.ival); break;
      case T_FLOAT: v = Value::Float(neg ? -lex_.fval : lex_.fval); break;
      case T_STRING: if (neg) error(u"scalar expected : integer,float or string"); v = strVal(lex_.sval); break;
      case T_TRUE: case T_FALSE: if (neg) error(u"scalar expected : integer,float or string"); v = Value::Bool(lex_.tok == T_TRUE); break;
      default: error(u"scalar expected : integer,float or string");
    }
    lex_.next();
    return v;
  }
  void enumStatement() {
    lex_.next();
    std::u16string name = expectIdent();
    Value table(new Table(ss_));
    expect('{');
    SQInteger counter = 0;
    while (lex_.tok != '}') {
      std::u16string key = expectIdent();
      Value val;
      if (lex_.tok == '=') {
        lex_.next();
        val = scalar();
      } else {
        // Counts the members without a value of their own and takes no notice of the explicit
        // ones: `enum E { A, B = 7, C }` gives A 0, B 7 and C 1.
        val = Value::Int(counter++);
      }
      tab(table)->set(strVal(key), val);
      if (lex_.tok == ',') lex_.next();
      if (lex_.tok == T_EOB) expect('}');
    }
    lex_.next();
    // Entered after the closing brace, so the name becomes usable as a constant only behind the
    // whole enum.
    consts_->set(strVal(name), table);
  }
  void constStatement() {
    lex_.next();
    std::u16string name = expectIdent();
    expect('=');
    Value v = scalar();
    consts_->set(strVal(name), v);
  }

  // ---- functions and classes ----
  // Parses "(params) body" (the name was read by the caller).
  Node* functionExpr(const std::u16string& name, bool lambda) {
    DepthGuard dg(this);
    Node* n = mk(N_FUNC);
    FuncState fs;
    fs.parent = fs_;
    fs.proto = arena_->makeProto();
    fs.proto->name = name;
    fs.proto->source = source_;
    fs.proto->line = lex_.tokLine;
    fs.proto->lambda = lambda;
    FuncState* saved = fs_;
    fs_ = &fs;
    declare(u"this", true);
    expect('(');
    bool defaults = false;
    while (lex_.tok != ')') {
      if (lex_.tok == T_VARPARAMS) {
        if (defaults) error(u"function with default parameters cannot have variable number of parameters");
        lex_.next();
        fs.proto->varargs = true;
        declare(u"vargv", true);
        if (lex_.tok != ')') error(u"expected ')'");
        break;
      }
      std::u16string p = expectIdent();
      declare(p, true);
      fs.proto->nparams++;
      if (lex_.tok == '=') {
        lex_.next();
        defaults = true;
        // Defaults are evaluated in the enclosing function when the closure is made.
        fs_ = saved;
        n->list.push_back(expression());
        fs_ = &fs;
        fs.proto->ndefaults++;
      } else if (defaults) {
        error(u"expected '='");
      }
      if (lex_.tok == ',') {
        lex_.next();
        if (lex_.tok == ')') error(u"expected 'IDENTIFIER'");
      } else if (lex_.tok != ')') {
        error(u"expected ')' or ','");
      }
    }
    lex_.next();
    // A lambda has one expression as its body, as in `@(x) x * 2`. Other functions take any single
    // statement, which need not be a block.
    if (lambda) {
      fs.proto->body = expression();
    } else {
      fs.proto->body = statement();
    }
    // Must come before the state is dropped, as it patches the uses collected in it.
    finishFunc(fs);
    fs_ = saved;
    n->proto = fs.proto;
    return n;
  }

  Node* attributes() {
    // </ k = v, ... />
    lex_.next();
    Node* t = mk(N_TABLE);
    // The closing sign `/>` is one token, so the value before it cannot take the slash for a
    // division. A name without a value gets null: `</ hidden, order = 2 />` gives hidden null and
    // order 2.
    while (lex_.tok != T_ATTR_CLOSE) {
      if (lex_.tok == T_EOB) expect(T_ATTR_CLOSE);
      Node* key = lit(strVal(expectIdent()));
      Node* val;
      if (lex_.tok == '=') {
        lex_.next();
        val = expression();
      } else {
        val = lit(Value());
      }
      t->list.push_back(key);
      t->list2.push_back(val);
      if (lex_.tok == ',') lex_.next();
    }
    lex_.next();
    return t;
  }

  // Starts behind the `class` keyword and any name. Each member adds one entry to `list`, `list2`,
  // `list3` and `flags`, so the same index in all four describes the same member, with a null
  // entry where it has no attributes.
  Node* classExpr() {
    DepthGuard dg(this);
    Node* n = mk(N_CLASS);
    if (lex_.tok == T_EXTENDS) {
      lex_.next();
      n->x = expression();
    }
    if (lex_.tok == T_ATTR_OPEN) n->y = attributes();
    expect('{');
    while (lex_.tok != '}') {
      if (lex_.tok == T_EOB) expect('}');
      Node* attrs = nullptr;
      if (lex_.tok == T_ATTR_OPEN) attrs = attributes();
      bool isStatic = false;
      if (lex_.tok == T_STATIC) {
        isStatic = true;
        lex_.next();
      }
      Node* key;
      Node* val;
      if (lex_.tok == T_FUNCTION) {
        lex_.next();
        std::u16string name = expectIdent();
        key = lit(strVal(name));
        val = functionExpr(name, false);
      } else if (lex_.tok == T_CONSTRUCTOR) {
        lex_.next();
        key = lit(strVal(u"constructor"));
        val = functionExpr(u"constructor", false);
      } else if (lex_.tok == '[') {
        lex_.next();
        key = commaExpr();
        expect(']');
        expect('=');
        val = expression();
      } else {
        key = lit(strVal(expectIdent()));
        expect('=');
        val = expression();
      }
      n->list.push_back(key);
      n->list2.push_back(val);
      n->list3.push_back(attrs);
      n->flags.push_back(isStatic ? 1 : 0);
      // The separator between members is optional and may be either sign.
      if (lex_.tok == ';' || lex_.tok == ',') lex_.next();
    }
    lex_.next();
    return n;
  }

  Node* tableExpr() {
    Node* t = mk(N_TABLE);
    lex_.next();  // '{'
    while (lex_.tok != '}') {
      if (lex_.tok == T_EOB) expect('}');
      Node* key;
      Node* val;
      if (lex_.tok == T_FUNCTION) {
        lex_.next();
        std::u16string name = expectIdent();
        key = lit(strVal(name));
        val = functionExpr(name, false);
      } else if (lex_.tok == T_CONSTRUCTOR) {
        lex_.next();
        key = lit(strVal(u"constructor"));
        val = functionExpr(u"constructor", false);
      } else if (lex_.tok == '[') {
        lex_.next();
        key = commaExpr();
        expect(']');
        expect('=');
        val = expression();
      } else if (lex_.tok == T_STRING) {
        // A string key takes a colon and a plain name takes an equals sign, so `{ "a": 1, b = 2 }`
        // is valid and both forms can be mixed.
        key = lit(strVal(lex_.sval));
        lex_.next();
        expect(':');
        val = expression();
      } else {
        key = lit(strVal(expectIdent()));
        expect('=');
        val = expression();
      }
      t->list.push_back(key);
      t->list2.push_back(val);
      if (lex_.tok == ',') lex_.next();
    }
    lex_.next();
    return t;
  }

  // ---- expressions ----
  Node* commaExpr() {
    Node* e = expression();
    if (lex_.tok != ',') return e;
    Node* c = mk(N_COMMA);
    c->list.push_back(e);
    while (lex_.tok == ',') {
      lex_.next();
      c->list.push_back(expression());
    }
    return c;
  }

  // Constants have become literals by the time this is asked, so assigning to one is refused along
  // with calls and other computed values.
  static bool assignable(const Node* n) {
    return n->k == N_LOCAL || n->k == N_FREE || n->k == N_GET || n->k == N_GETK;
  }

  Node* expression() {
    DepthGuard dg(this);
    Node* lhs = logicalOr();
    int t = lex_.tok;
    switch (t) {
      case '=': case T_NEWSLOT: case T_PLUSEQ: case T_MINUSEQ: case T_MULEQ: case T_DIVEQ:
      case T_MODEQ: {
        if (!assignable(lhs)) error(u"can't assign expression");
        if (t == T_NEWSLOT && (lhs->k == N_LOCAL || lhs->k == N_FREE))
          error(u"can't 'create' a local slot");
        lex_.next();
        // Calling itself for the right side groups assignments from the right: `a = b = 1` is a =
        // (b = 1).
        Node* rhs = expression();
        Node* n;
        if (t == '=') n = mk(N_ASSIGN);
        else if (t == T_NEWSLOT) n = mk(N_NEWSLOT);
        else {
          n = mk(N_COMPOUND);
          n->op = t == T_PLUSEQ ? OP_ADD : t == T_MINUSEQ ? OP_SUB : t == T_MULEQ ? OP_MUL
                : t == T_DIVEQ ? OP_DIV : OP_MOD;
        }
        if (t == T_NEWSLOT && lhs->flag == 1) {
          // `x <- v` and `this.x <- v` create in `this` itself (no root fallback).
          lhs->flag = 0;
        }
        n->x = lhs;
        n->y = rhs;
        return n;
      }
      case '?': {
        lex_.next();
        Node* n = mk(N_TERNARY);
        n->x = lhs;
        n->y = expression();
        expect(':');
        // The last branch can be another ternary, so `a ? b : c ? d : e` groups as a ? b : (c ? d
        // : e).
        n->z = expression();
        return n;
      }
      default:
        return lhs;
    }
  }

  // Operator and postfix chains are parsed in loops, not by recursion; their length is bounded
  // here so evaluating them cannot exhaust the native stack.
  void chain(Node* n, const Node* a, const Node* b = nullptr) {
    // Each operator is one deeper than its deeper operand. In `a + b + c` the tree leans to the
    // left and grows by one level per operator, which DepthGuard does not notice because the
    // parser loops instead of recursing.
    n->depth = 1 + std::max(a ? a->depth : 0, b ? b->depth : 0);
    if (n->depth > kMaxChain) error(u"expression too complex");
  }
  static constexpr int kMaxChain = 2000;
  Node* bin(NodeKind k, uint8_t op, Node* a, Node* b) {
    Node* n = mk(k);
    n->op = op;
    n->x = a;
    n->y = b;
    chain(n, a, b);
    return n;
  }
  // The loosest of the binary levels. Each level reads its operands through the next tighter one
  // and loops over its own operators, which groups them from the left: `a - b - c` is (a - b) - c.
  // The order follows C, so `a & b == c` means a & (b == c). A new operator belongs in the method
  // whose strength it shares.
  Node* logicalOr() {
    Node* a = logicalAnd();
    while (lex_.tok == T_OR) { lex_.next(); a = bin(N_OR, 0, a, logicalAnd()); }
    return a;
  }
  Node* logicalAnd() {
    Node* a = bitOr();
    while (lex_.tok == T_AND) { lex_.next(); a = bin(N_AND, 0, a, bitOr()); }
    return a;
  }
  Node* bitOr() {
    Node* a = bitXor();
    while (lex_.tok == '|') { lex_.next(); a = bin(N_BIN, OP_OR, a, bitXor()); }
    return a;
  }
  Node* bitXor() {
    Node* a = bitAnd();
    while (lex_.tok == '^') { lex_.next(); a = bin(N_BIN, OP_XOR, a, bitAnd()); }
    return a;
  }
  Node* bitAnd() {
    Node* a = equality();
    while (lex_.tok == '&') { lex_.next(); a = bin(N_BIN, OP_AND, a, equality()); }
    return a;
  }
  Node* equality() {
    Node* a = relational();
    for (;;) {
      uint8_t op;
      switch (lex_.tok) {
        case T_EQ: op = OP_EQ; break;
        case T_NE: op = OP_NE; break;
        case T_CMP3: op = OP_CMP3; break;
        default: return a;
      }
      lex_.next();
      a = bin(N_BIN, op, a, relational());
    }
  }
  Node* relational() {
    Node* a = shift();
    for (;;) {
      uint8_t op;
      switch (lex_.tok) {
        case '<': op = OP_LT; break;
        case T_LE: op = OP_LE; break;
        case '>': op = OP_GT; break;
        case T_GE: op = OP_GE; break;
        // `in` and `instanceof` bind as the comparisons do, so `k in t && x` tests the membership
        // first.
        case T_IN: op = OP_IN; break;
        case T_INSTANCEOF: op = OP_INSTANCEOF; break;
        default: return a;
      }
      lex_.next();
      a = bin(N_BIN, op, a, shift());
    }
  }
  Node* shift() {
    Node* a = additive();
    for (;;) {
      uint8_t op;
      switch (lex_.tok) {
        case T_SHL: op = OP_SHL; break;
        case T_SHR: op = OP_SHR; break;
        case T_USHR: op = OP_USHR; break;
        default: return a;
      }
      lex_.next();
      a = bin(N_BIN, op, a, additive());
    }
  }
  Node* additive() {
    Node* a = multiplicative();
    for (;;) {
      uint8_t op;
      switch (lex_.tok) {
        case '+': op = OP_ADD; break;
        case '-': op = OP_SUB; break;
        default: return a;
      }
      lex_.next();
      a = bin(N_BIN, op, a, multiplicative());
    }
  }
  Node* multiplicative() {
    Node* a = prefixed();
    for (;;) {
      uint8_t op;
      switch (lex_.tok) {
        case '*': op = OP_MUL; break;
        case '/': op = OP_DIV; break;
        case '%': op = OP_MOD; break;
        default: return a;
      }
      lex_.next();
      a = bin(N_BIN, op, a, prefixed());
    }
  }
  // The operand is read by prefixed(), which includes its postfix part, so `!a.b` negates a.b,
  // while `!a == b` compares the result of !a with b.
  Node* unary(NodeKind k) {
    lex_.next();
    Node* n = mk(k);
    n->x = prefixed();
    return n;
  }
  Node* prefixed() {
    DepthGuard dg(this);
    switch (lex_.tok) {
      case '-': {
        lex_.next();
        if (lex_.tok == T_INTEGER) {
          // The sign goes into the literal before any postfix part is applied, so no negation is
          // left to run. For anything but a number, `-a.b` first reads a.b and then negates it.
          // The unsigned arithmetic avoids an overflow at the smallest value.
          Node* n = lit(Value::Int(static_cast<SQInteger>(0u - static_cast<uint32_t>(lex_.ival))));
          lex_.next();
          return postfix(n);
        }
        if (lex_.tok == T_FLOAT) {
          Node* n = lit(Value::Float(-lex_.fval));
          lex_.next();
          return postfix(n);
        }
        Node* n = mk(N_NEG);
        n->x = prefixed();
        return n;
      }
      case '!': return unary(N_NOT);
      case '~': return unary(N_BITNOT);
      case T_TYPEOF: return unary(N_TYPEOF);
      case T_CLONE: return unary(N_CLONE);
      case T_RESUME: return unary(N_RESUME);
      case T_DELETE: {
        lex_.next();
        // The target must end in a member or index access, as in `delete a.b`. A plain name that
        // is neither local nor constant also qualifies, since it is a slot of `this`.
        Node* t = prefixed();
        if (t->k == N_LOCAL || t->k == N_FREE) error(u"cannot delete a local");
        if (t->k != N_GET && t->k != N_GETK) error(u"can't delete an expression");
        Node* n = mk(N_DELETE);
        n->x = t;
        return n;
      }
      case T_PLUSPLUS: case T_MINUSMINUS: {
        // The step is kept in `a` as 1 or -1. The postfix form uses the same node kind and is told
        // apart by `flag2`.
        int d = lex_.tok == T_PLUSPLUS ? 1 : -1;
        lex_.next();
        Node* t = prefixed();
        if (!assignable(t)) error(u"can't '++' or '--' an expression");
        Node* n = mk(N_INCDEC);
        n->a = d;
        n->x = t;
        return n;
      }
      default:
        return postfix(factor());
    }
  }

  // Wraps the expression in one access, index or call after another, so `a.b(c)[d]` is built from
  // the inside out.
  Node* postfix(Node* e) {
    for (;;) {
      switch (lex_.tok) {
        case '.': {
          lex_.next();
          Node* g = mk(N_GETK);
          if (lex_.tok == T_CONSTRUCTOR) { lex_.sval = u"constructor"; lex_.tok = T_IDENT; }
          g->lit = strVal(expectIdent());
          g->x = e;
          g->flag = e->k == N_THIS ? 1 : 0;
          chain(g, e);
          e = g;
          break;
        }
        case '[': {
          // A '[' at the start of a line could be a computed key such as `[k] = v` after a table
          // value without a comma, so it is refused instead of being taken as an index.
          if (lex_.prevTok == '\n')
            error(u"cannot brake deref/or comma needed after [exp]=exp slot declaration");
          lex_.next();
          Node* g = mk(N_GET);
          g->x = e;
          g->y = commaExpr();
          g->flag = e->k == N_THIS ? 1 : 0;
          expect(']');
          chain(g, e, g->y);
          e = g;
          break;
        }
        // There is no test for a line break here, so a '(' at the start of the next line still
        // calls the expression before it.
        case '(': {
          lex_.next();
          Node* c = mk(N_CALL);
          c->x = e;
          while (lex_.tok != ')') {
            c->list.push_back(expression());
            if (lex_.tok == ',') {
              lex_.next();
              if (lex_.tok == ')') error(u"expression expected, found ')'");
            } else if (lex_.tok != ')') {
              error(u"expected ')'");
            }
          }
          lex_.next();
          chain(c, e);
          e = c;
          break;
        }
        case T_PLUSPLUS: case T_MINUSMINUS: {
          // Leaves the sign to the next statement: `a`, a line break and `++b` are two statements
          // and not a++ followed by b.
          if (lex_.prevTok == '\n') return e;
          if (!assignable(e)) error(u"can't '++' or '--' an expression");
          Node* n = mk(N_INCDEC);
          n->a = lex_.tok == T_PLUSPLUS ? 1 : -1;
          n->flag2 = 1;
          n->x = e;
          lex_.next();
          // Ends the chain, so nothing more can be attached directly to `a++`.
          return n;
        }
        default:
          return e;
      }
    }
  }

  Node* factor() {
    switch (lex_.tok) {
      case T_STRING: { Node* n = lit(strVal(lex_.sval)); lex_.next(); return n; }
      case T_INTEGER: { Node* n = lit(Value::Int(lex_.ival)); lex_.next(); return n; }
      case T_FLOAT: { Node* n = lit(Value::Float(lex_.fval)); lex_.next(); return n; }
      case T_TRUE: case T_FALSE: { Node* n = lit(Value::Bool(lex_.tok == T_TRUE)); lex_.next(); return n; }
      case T_NULL: { Node* n = lit(Value()); lex_.next(); return n; }
      case T_IDENT: {
        // Copied first, because resolveName() needs the lexer on the following token and next()
        // may replace `sval`.
        std::u16string name = lex_.sval;
        lex_.next();
        return resolveName(name);
      }
      case T_CONSTRUCTOR: {
        lex_.next();
        return resolveName(u"constructor");
      }
      case T_THIS: { lex_.next(); return mk(N_THIS); }
      case T_BASE: { lex_.next(); return mk(N_BASE); }
      // Goes straight to the root table, so a local or constant with the same name plays no part.
      case T_DOUBLECOLON: {
        lex_.next();
        Node* g = mk(N_GETK);
        g->x = mk(N_ROOT);
        g->lit = strVal(expectIdent());
        return g;
      }
      case '(': {
        lex_.next();
        // Parentheses leave no node of their own. `(a) = 1` is still an assignment to a, and
        // `return (f())` still counts as a call in tail position.
        Node* e = commaExpr();
        expect(')');
        return e;
      }
      case '[': {
        lex_.next();
        Node* a = mk(N_ARRAY);
        while (lex_.tok != ']') {
          if (lex_.tok == T_EOB) expect(']');
          a->list.push_back(expression());
          // Commas between elements are optional, and one before the closing bracket is accepted.
          if (lex_.tok == ',') lex_.next();
        }
        lex_.next();
        return a;
      }
      case '{': return tableExpr();
      case T_FUNCTION: { lex_.next(); return functionExpr(u"", false); }
      case '@': { lex_.next(); return functionExpr(u"", true); }
      case T_CLASS: { lex_.next(); return classExpr(); }
      default:
        if (lex_.tok == T_EOB) error(u"expression expected");
        error(u"expression expected");
    }
  }
};

}  // namespace

// Turns the CompileError thrown anywhere in the lexer or parser into a null result with `*err`
// filled in, so `err` must point to an object. On success `*err` is left alone. Other exceptions,
// such as running out of memory, pass through to the caller. The text in `src` has to stay valid
// for the length of the call.
std::shared_ptr<FuncProto> Compile(SharedState* ss, Table* consts, std::u16string_view src,
                                   const std::u16string& sourceName, int nestingLimit,
                                   CompileError* err, bool debugInfo) {
  try {
    Compiler c(ss, consts, src, sourceName, nestingLimit);
    c.debugInfo = debugInfo;
    return c.run();
  } catch (CompileError& e) {
    *err = e;
    return nullptr;
  }
}

}  // namespace sqi
