// Page templates: the query reader, the code lexer, the expression parser and evaluator, code
// blocks and the expansion of templates named by engine URLs.
//
// Sections: state and variables; queries; characters in and out; the code lexer; expressions;
// code blocks and expansion; URLs.
#include "svg/svg_template.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/path.h"
#include "base/wstr.h"
#include "format/url.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "svg/lex_chars.h"

namespace {

using svglex::IsDigit;
using svglex::IsLetter;

// --- State and variables ------------------------------------------------------------------------

constexpr size_t kQueryTokenMax = 254;
constexpr size_t kQueryNameMax = 63;
// Counted in UTF-16 units and tested before a character is appended, so a surrogate pair arriving
// at 1021 units ends the token at 1023.
constexpr size_t kCodeTokenMax = 1022;
constexpr size_t kBraceMax = 1022;
constexpr size_t kStringNameMax = 31;  // a letter or '_' and up to 30 more

struct Variable {
  std::u16string name;
  std::u16string value;
};

// One state serves the whole process. The mutex is recursive because the thread that holds it
// through a session locks it again in SVGTemplate_evaluate, SVGTemplate_setVariable and
// SVGTemplate_expand; a plain mutex would deadlock there.
struct TemplateState {
  std::recursive_mutex lock;  // held from setVariables to release
  std::unordered_map<std::u16string, Variable> variables;  // by name, ASCII letters folded
  std::u16string templatePath;  // of the expansion running, for include
  bool error = false;           // a parse error in the current expression
  size_t made = 0;              // characters made since SVGTemplate_setVariables
  bool cut = false;             // a value was cut (logged once)
  bool spent = false;           // kSVGTemplateMaxMade was reached (logged once)
};

TemplateState& engine() {
  static TemplateState state;
  return state;
}

// Folds A to Z and nothing else, so $Dress and $dress are one variable while names that differ in
// the case of a non-ASCII letter stay apart.
std::u16string foldedName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return key;
}

// Counts text made by the running use of the engine; false (logged once) when it would pass
// kSVGTemplateMaxMade, and the text is then not made.
bool charge(size_t units) {
  TemplateState& s = engine();
  // made never passes the limit, so this subtraction cannot wrap, whereas made + units could. A
  // refused text leaves made as it was: a later, shorter one may still fit.
  if (units <= kSVGTemplateMaxMade - s.made) {
    s.made += units;
    return true;
  }
  if (!s.spent) DebugLog(u"! template: more than %d characters made; the rest is left empty\n", int(kSVGTemplateMaxMade));
  s.spent = true;
  return false;
}

// a . b, cut at kSVGTemplateMaxValue (never between the halves of a surrogate pair).
std::u16string concatenate(std::u16string a, const std::u16string& b) {
  TemplateState& s = engine();
  if (a.size() + b.size() > kSVGTemplateMaxValue) {
    if (!s.cut) DebugLog(u"! template: a value was cut to %d characters\n", int(kSVGTemplateMaxValue));
    s.cut = true;
    // With a at 65,530 characters and b at 10, the sum passes 65,536, room is 6 and the first 6
    // characters of b are kept.
    size_t room = kSVGTemplateMaxValue - std::min(a.size(), kSVGTemplateMaxValue);
    a.resize(std::min(a.size(), kSVGTemplateMaxValue));
    a.append(b, 0, room);
    // A high surrogate left last by the cut has lost its other half, so it goes too and the value
    // ends one unit short of the limit.
    if (!a.empty() && a.back() >= 0xD800 && a.back() <= 0xDBFF) a.pop_back();
  } else {
    a += b;
  }
  // The whole result is charged, not just what b added: 10 characters joined with 5 cost 15.
  // Growing a value step by step in a long block therefore uses up the allowance much faster than
  // its final length suggests.
  if (!charge(a.size())) return u"";
  return a;
}

void setVariable(std::u16string_view name, std::u16string value) {
  Variable& v = engine().variables[foldedName(name)];
  // The entry keeps the spelling that created it; a later assignment under another case changes
  // the value alone.
  if (v.name.empty()) v.name.assign(name);
  v.value = std::move(value);
}

std::u16string getVariable(std::u16string_view name) {
  TemplateState& s = engine();
  auto it = s.variables.find(foldedName(name));
  if (it != s.variables.end()) return it->second.value;
  std::u16string text(name);
  DebugLog(u"'%s' 未定義の変数を参照しました。\r\n", text.c_str());
  // Defining the name as empty makes the next read find it, so an undefined variable is logged
  // once until the variables are cleared.
  setVariable(name, u"");
  return u"";
}

// --- Queries --------------------------------------------------------------------------------------

enum QueryToken : int {
  QT_END = 0,
  QT_IDENT = 1,
  QT_NUMBER = 2,
  QT_AMP = 4,
  QT_EQUALS = 5,
  QT_QUESTION = 6,
  QT_SLASH = 7,
  QT_COLON = 8,
  QT_DOLLAR = 9,
  QT_OTHER = -1,
};

// Reads a query in two ways over one position: next() splits names and separators into tokens,
// value() takes raw text. Both overwrite text, so a name has to be copied before its value is
// read. The lexer points into the caller's string, which must outlive it.
struct QueryLexer {
  explicit QueryLexer(const char16_t* text) : p(text) {}
  const char16_t* p;
  std::u16string text;
  size_t length = 0;  // characters read for the token, kept or not

  void keep(char16_t c) {
    if (text.size() < kQueryTokenMax) text.push_back(c);
    ++length;
  }

  int next() {
    text.clear();
    length = 0;
    char16_t c = *p;
    if (!c) return QT_END;
    if (IsLetter(c) || c == u'_' || IsDigit(c)) {
      // "12-3" gives the number "12" and stops at the '-', since a '-' continues names alone. In
      // "1a-b" the 'a' has already turned the token into an identifier, so all four characters
      // belong to it.
      bool number = IsDigit(c);
      // Digits and '.' continue either kind; a letter or '_' makes a number an identifier. A '-'
      // inside a name continues it: parameters are named so ("mesh-src").
      for (;; ++p) {
        c = *p;
        if (IsLetter(c) || c == u'_') number = false;
        else if (c == u'-' && !number) {}
        else if (!IsDigit(c) && c != u'.') break;
        keep(c);
      }
      return number ? QT_NUMBER : QT_IDENT;
    }
    ++p;
    switch (c) {
      case u'&': return QT_AMP;
      case u'=': return QT_EQUALS;
      case u'?': return QT_QUESTION;
      case u'/': return QT_SLASH;
      case u':': return QT_COLON;
      case u'$': return QT_DOLLAR;
      default: return QT_OTHER;
    }
  }

  // The raw value after '=': the characters up to the next '&' or the end.
  std::u16string value() {
    // Nothing is decoded or split here: in "?src=a?b=c&d=e" the value of src is "a?b=c". The '&'
    // is left unread for next() to return, and an empty value is allowed.
    text.clear();
    for (; *p && *p != u'&'; ++p)
      if (text.size() < kQueryTokenMax) text.push_back(*p);
    return text;
  }
};

// Calls store(name, value) per pair; false on a syntax error.
template <class Store>
bool readQuery(const char16_t* query, Store store) {
  QueryLexer lex(query ? query : u"");
  if (lex.next() != QT_QUESTION) return true;
  for (;;) {
    // length counts the characters dropped from text as well. After an '&' a name is required, so
    // "?a=1&" is an error.
    if (lex.next() != QT_IDENT || lex.length > kQueryNameMax) return false;
    std::u16string name = lex.text;
    if (lex.next() != QT_EQUALS) return false;
    // Pairs are stored as they are read: with "?a=1&&b=2", a has been stored by the time the
    // second '&' fails. Callers have to discard what they gathered when the result is false.
    store(name, lex.value());
    int token = lex.next();
    if (token == QT_END) return true;
    if (token != QT_AMP) return false;
  }
}

// --- Characters in and out ----------------------------------------------------------------------

// A source of characters; -1 at the end.
class CharSource {
public:
  virtual ~CharSource() = default;
  virtual int get() = 0;
};

// Borrows the stream and never closes it; a null stream reads as an empty one.
class StreamSource final : public CharSource {
public:
  explicit StreamSource(StreamIO* stream) : stream_(stream) {}
  int get() override { return stream_ ? StreamIO_Getc(stream_) : -1; }

private:
  StreamIO* stream_;
};

// Gives UTF-16 units, not code points. The halves of a surrogate pair come out one after the other
// and appendChar puts them back side by side. The text is viewed, not copied, so it must outlive
// the source.
class TextSource final : public CharSource {
public:
  explicit TextSource(std::u16string_view text) : text_(text) {}
  int get() override { return at_ < text_.size() ? text_[at_++] : -1; }

private:
  std::u16string_view text_;
  size_t at_ = 0;
};

// Appends one character of a source as UTF-16 (text streams give code points).
void appendChar(std::u16string* out, int c) {
  if (c < 0) return;
  if (c <= 0xFFFF) {
    out->push_back(static_cast<char16_t>(c));
  } else if (c <= 0x10FFFF) {
    // U+1F600 becomes 0xF600 here; its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out->push_back(u'\uFFFD');
  }
}

// The page being written: units gathered and handed to the stream in large pieces.
class Output {
public:
  explicit Output(StreamIO* stream) : stream_(stream) {}
  // The last piece reaches the stream here, so an Output has to go out of scope before its stream
  // is read or closed. Copying is barred because both copies would write the same gathered text.
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  void put(int c) {
    appendChar(&buffer_, c);
    if (buffer_.size() >= kPiece) flush();
  }
  void write(std::u16string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    // The stream counts bytes, hence the factor of two per unit. Without a stream the text is
    // simply dropped.
    if (stream_ && !buffer_.empty())
      StreamIO_Write(stream_, buffer_.data(), static_cast<int>(buffer_.size() * sizeof(char16_t)));
    buffer_.clear();
  }

private:
  static constexpr size_t kPiece = 1 << 16;
  StreamIO* stream_;
  std::u16string buffer_;
};

// --- The code lexer ------------------------------------------------------------------------------

enum CodeToken : int {
  TK_END = 0, TK_IDENT = 1, TK_NUMBER = 2, TK_STRING = 3, TK_PLUS = 4, TK_MINUS = 5, TK_SLASH = 6,
  TK_STAR = 7, TK_PERCENT = 8, TK_DOLLAR = 9, TK_OPEN = 10, TK_CLOSE = 11, TK_LESS = 12,
  TK_GREATER = 13, TK_ASSIGN = 14, TK_NOT = 18, TK_DOT = 19, TK_QUESTION = 20, TK_INC = 21,
  TK_DEC = 22, TK_SHL = 23, TK_SHR = 24, TK_MUL_ASSIGN = 25, TK_DIV_ASSIGN = 26, TK_MOD_ASSIGN = 27,
  TK_ADD_ASSIGN = 28, TK_SUB_ASSIGN = 29, TK_SHL_ASSIGN = 34, TK_SHR_ASSIGN = 35, TK_EQUAL = 36,
  TK_NOT_EQUAL = 37, TK_LESS_EQUAL = 38, TK_GREATER_EQUAL = 39, TK_BLOCK_END = 40, TK_SEMICOLON = 41,
  TK_COLON = 42, TK_OTHER = -1,
};

bool isBlank(int c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// The range is tested before the cast; otherwise 0x10041 would be narrowed to 0x0041 and pass for
// the letter 'A'.
bool isNameStart(int c) { return c >= 0 && c <= 0xFFFF && (IsLetter(char16_t(c)) || c == u'_'); }
bool isNameChar(int c) { return isNameStart(c) || (c >= 0 && c <= 0xFFFF && IsDigit(char16_t(c))); }

// Splits code into tokens with one character read ahead in c_. The constructor fills c_ but reads
// no token, so next() has to be called once before kind and text mean anything. text is
// overwritten by each next(), and whoever needs it copies it first.
class Lexer {
public:
  explicit Lexer(CharSource& in) : in_(in) { c_ = in_.get(); }

  int kind = TK_END;
  std::u16string text;

  void next() {
    while (isBlank(c_)) c_ = in_.get();
    text.clear();
    if (c_ < 0) {
      kind = TK_END;
      return;
    }
    if (isNameStart(c_)) {
      while (isNameChar(c_)) take();
      kind = TK_IDENT;
      return;
    }
    // Points are taken without counting, so "1.2.3" is one token, and "1.$x" gives the number "1."
    // followed by '$'. A concatenation right after a number needs a blank: "1 .$x". A leading
    // point is not part of a number: ".5" starts with TK_DOT.
    if (c_ >= u'0' && c_ <= u'9') {
      while ((c_ >= u'0' && c_ <= u'9') || c_ == u'.') take();
      kind = TK_NUMBER;
      return;
    }
    int c = c_;
    // The read-ahead moves on before the switch, so pick() and the '<' and '>' cases look at the
    // second character of the operator.
    c_ = in_.get();
    switch (c) {
      case u'"': readString(true); return;
      case u'\'': readString(false); return;
      case u'+': kind = pick({{u'+', TK_INC}, {u'=', TK_ADD_ASSIGN}}, TK_PLUS); return;
      case u'-': kind = pick({{u'-', TK_DEC}, {u'=', TK_SUB_ASSIGN}}, TK_MINUS); return;
      case u'*': kind = pick({{u'=', TK_MUL_ASSIGN}}, TK_STAR); return;
      case u'/': kind = pick({{u'=', TK_DIV_ASSIGN}}, TK_SLASH); return;
      case u'%': kind = pick({{u'=', TK_MOD_ASSIGN}}, TK_PERCENT); return;
      case u'=': kind = pick({{u'=', TK_EQUAL}}, TK_ASSIGN); return;
      case u'!': kind = pick({{u'=', TK_NOT_EQUAL}}, TK_NOT); return;
      case u'?': kind = pick({{u'>', TK_BLOCK_END}}, TK_QUESTION); return;
      case u'<':
        // Three-character operators are found in two steps: the second '<' is consumed here, then
        // pick() tells "<<=" from "<<".
        if (c_ == u'<') {
          c_ = in_.get();
          kind = pick({{u'=', TK_SHL_ASSIGN}}, TK_SHL);
        } else {
          kind = pick({{u'=', TK_LESS_EQUAL}}, TK_LESS);
        }
        return;
      case u'>':
        if (c_ == u'>') {
          c_ = in_.get();
          kind = pick({{u'=', TK_SHR_ASSIGN}}, TK_SHR);
        } else {
          kind = pick({{u'=', TK_GREATER_EQUAL}}, TK_GREATER);
        }
        return;
      case u'$': kind = TK_DOLLAR; return;
      case u'(': kind = TK_OPEN; return;
      case u')': kind = TK_CLOSE; return;
      case u'.': kind = TK_DOT; return;
      case u';': kind = TK_SEMICOLON; return;
      case u':': kind = TK_COLON; return;
      default: kind = TK_OTHER; return;
    }
  }

private:
  struct Follow {
    char16_t c;
    int kind;
  };

  // The two-character token whose second character comes next, else the one-character one.
  int pick(std::initializer_list<Follow> follows, int alone) {
    // The second character is consumed on a match alone; in "=-1" the '-' stays in c_ and becomes
    // the next token.
    for (const Follow& f : follows)
      if (c_ == f.c) {
        c_ = in_.get();
        return f.kind;
      }
    return alone;
  }

  void keep(int c) {
    // Characters past the limit are dropped while reading goes on, so the end of a long name or
    // string is still found.
    if (text.size() < kCodeTokenMax) appendChar(&text, c);
  }
  void take() {
    keep(c_);
    c_ = in_.get();
  }

  // Called with the opening quote already passed. A string the input ends in is still a TK_STRING,
  // and a "?>" between quotes is text and does not end the block.
  void readString(bool insert) {
    kind = TK_STRING;
    char16_t quote = insert ? u'"' : u'\'';
    while (c_ >= 0 && c_ != quote) {
      if (c_ == u'\\') {
        c_ = in_.get();
        if (c_ < 0) break;
        // Both kinds of string know \n, \r and \t; any other escaped character stands for itself.
        // So \" keeps a quote inside the string and \{ keeps a brace from starting an insertion.
        keep(c_ == u'n' ? u'\n' : c_ == u'r' ? u'\r' : c_ == u't' ? u'\t' : c_);
        c_ = in_.get();
        continue;
      }
      if (insert && c_ == u'{') {
        c_ = in_.get();
        // The character after '{' is not consumed, so it is examined afresh: in "{{$a}" the first
        // brace is kept as text and the second starts the insertion.
        if (c_ != u'$') {
          keep(u'{');
          continue;
        }
        c_ = in_.get();
        std::u16string name;
        // At most 31 characters make the name. The rest of a longer one is read on as ordinary
        // text, its '}' included.
        while (name.size() < kStringNameMax && (name.empty() ? isNameStart(c_) : isNameChar(c_))) {
          name.push_back(static_cast<char16_t>(c_));
          c_ = in_.get();
        }
        if (name.empty()) {
          keep(u'{');
          keep(u'$');
          continue;
        }
        // The value is fixed while the string is being read, before the expression around it is
        // evaluated: an assignment in the same expression comes too late to show here. The
        // inserted text is not scanned again, so a "{$b}" inside a value stays as it is, and it
        // counts toward the token limit.
        for (char16_t v : getVariable(name)) keep(v);
        if (c_ == u'}') c_ = in_.get();
        continue;
      }
      take();
    }
    if (c_ == quote) c_ = in_.get();
  }

  CharSource& in_;
  // When a token is complete, the source has already given one character more. That character
  // lives here and is lost with the lexer.
  int c_;  // the character read ahead
};

// --- Expressions ---------------------------------------------------------------------------------

enum NodeKind : int {
  NK_VARIABLE = 1, NK_NUMBER = 2, NK_STRING = 3, NK_ADD = 4, NK_SUB = 5, NK_MUL = 6, NK_DIV = 7,
  NK_MOD = 8, NK_NEGATE = 10, NK_ASSIGN = 11, NK_SHL_ASSIGN = 12, NK_SHR_ASSIGN = 13, NK_CONCAT = 17,
  NK_CONDITIONAL = 18, NK_BRANCHES = 19, NK_EQUAL = 20, NK_NOT_EQUAL = 21, NK_LESS = 22,
  NK_LESS_EQUAL = 23, NK_GREATER = 24, NK_GREATER_EQUAL = 25,
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

// depth is 1 for a leaf and one more than the deeper child otherwise. clone(), eval() and the
// destruction of a tree all recurse along it, so the limit checked in Parser::make bounds their
// stack use.
struct Node {
  int kind;
  std::u16string text;  // leaves
  NodePtr left, right;  // operands (a negation's in left; a conditional's branches in right)
  int depth = 1;
};

NodePtr clone(const Node* n) {
  if (!n) return nullptr;
  auto c = std::make_unique<Node>();
  c->kind = n->kind;
  c->text = n->text;
  c->left = clone(n->left.get());
  c->right = clone(n->right.get());
  c->depth = n->depth;
  return c;
}

// Recursive descent, one method per precedence level from expression() down to primary(). Each
// method starts on the lexer's current token and leaves the first token it cannot use. After an
// error the methods carry on with null nodes, which make() accepts; the engine's error flag tells
// parseOne to drop the tree.
class Parser {
public:
  explicit Parser(Lexer& lex) : lex_(lex) {}

  NodePtr expression() {
    Nesting guard(this);
    if (guard.tooDeep()) return fail();
    // The left side may be any conditional, yet eval() stores only into a plain variable: "1 = 2"
    // has the value 2 and changes nothing.
    NodePtr left = conditional();
    int op = 0;
    switch (lex_.kind) {
      case TK_ASSIGN: op = -1; break;
      case TK_MUL_ASSIGN: op = NK_MUL; break;
      case TK_DIV_ASSIGN: op = NK_DIV; break;
      case TK_MOD_ASSIGN: op = NK_MOD; break;
      case TK_ADD_ASSIGN: op = NK_ADD; break;
      case TK_SUB_ASSIGN: op = NK_SUB; break;
      case TK_SHL_ASSIGN: op = NK_SHL_ASSIGN; break;
      case TK_SHR_ASSIGN: op = NK_SHR_ASSIGN; break;
      default: return left;
    }
    lex_.next();
    // Recursing for the right side makes assignment group to the right: "$a = $b = 2" sets both.
    // It also takes the whole right side before the operator applies: with $a at 3, "$a *= 2 + 1"
    // gives 9.
    NodePtr right = expression();
    if (op != -1) {
      // x op= y is x = (copy of x) op y.
      NodePtr copy = clone(left.get());
      right = make(op, std::move(copy), std::move(right));
    }
    return make(NK_ASSIGN, std::move(left), std::move(right));
  }

private:
  // Counts the recursion of the parser: nested parentheses, unary minus and right-hand sides.
  class Nesting {
  public:
    explicit Nesting(Parser* p) : p_(p) { ++p_->nesting_; }
    ~Nesting() { --p_->nesting_; }
    bool tooDeep() const { return p_->nesting_ > kSVGTemplateMaxNesting; }

  private:
    Parser* p_;
  };

  NodePtr fail() {
    // parseOne clears the flag, so an expression with several errors is logged once.
    if (!engine().error) DebugLog(u"[error]\n");
    engine().error = true;
    return nullptr;
  }

  NodePtr make(int kind, NodePtr left, NodePtr right) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    // Computed before the moves below, which leave both pointers null.
    n->depth = 1 + std::max(left ? left->depth : 0, right ? right->depth : 0);
    n->left = std::move(left);
    n->right = std::move(right);
    // The parser's nesting does not bound this: a chain such as 1+1+1 is built in a loop, one
    // level deeper per operator. With simple operands, 1023 operators reach depth 1024 and the
    // next one fails.
    if (n->depth > kSVGTemplateMaxTreeDepth) return fail();
    return n;
  }

  NodePtr conditional() {
    NodePtr condition = concatenation();
    if (lex_.kind != TK_QUESTION) return condition;
    lex_.next();
    NodePtr then = expression();
    if (lex_.kind != TK_COLON) return fail();
    lex_.next();
    // "a ? b : c ? d : e" recurses here without passing through expression(), so the chain has to
    // count itself.
    Nesting guard(this);
    if (guard.tooDeep()) return fail();
    // The last part is a conditional, not an expression, so in "$a ? $b : $c = 2" the '=' applies
    // to the whole conditional and stores nothing. An assignment there needs parentheses.
    NodePtr otherwise = conditional();
    return make(NK_CONDITIONAL, std::move(condition), make(NK_BRANCHES, std::move(then), std::move(otherwise)));
  }

  NodePtr concatenation() {
    NodePtr left = equality();
    // '.' binds more loosely than comparison and arithmetic: "'n' . 1 + 2" joins 'n' with the sum.
    // A second '.' is left unread, and a longer chain is written with parentheses: "('a' . 'b') .
    // 'c'".
    if (lex_.kind != TK_DOT) return left;
    lex_.next();
    return make(NK_CONCAT, std::move(left), equality());
  }

  // A left-associative level: operands from operand(), operators from the table.
  template <class Operand>
  NodePtr leftChain(Operand operand, std::initializer_list<std::pair<int, int>> operators) {
    NodePtr left = (this->*operand)();
    for (;;) {
      // Zero can stand for "no operator here" because no NodeKind has that value.
      int kind = 0;
      for (const auto& [token, nodeKind] : operators)
        if (lex_.kind == token) kind = nodeKind;
      if (!kind) return left;
      lex_.next();
      // The tree so far becomes the left operand, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
      left = make(kind, std::move(left), (this->*operand)());
    }
  }

  NodePtr equality() { return leftChain(&Parser::relational, {{TK_EQUAL, NK_EQUAL}, {TK_NOT_EQUAL, NK_NOT_EQUAL}}); }
  NodePtr relational() {
    return leftChain(&Parser::additive, {{TK_LESS, NK_LESS},
                                         {TK_GREATER, NK_GREATER},
                                         {TK_LESS_EQUAL, NK_LESS_EQUAL},
                                         {TK_GREATER_EQUAL, NK_GREATER_EQUAL}});
  }
  NodePtr additive() { return leftChain(&Parser::multiplicative, {{TK_PLUS, NK_ADD}, {TK_MINUS, NK_SUB}}); }
  NodePtr multiplicative() {
    return leftChain(&Parser::unary, {{TK_STAR, NK_MUL}, {TK_SLASH, NK_DIV}, {TK_PERCENT, NK_MOD}});
  }

  NodePtr unary() {
    if (lex_.kind != TK_MINUS) return primary();
    // Repeated signs recurse in this method alone, so they are counted here. Two of them need a
    // blank between, since "--" is read as the single token TK_DEC and is an error at this place.
    Nesting guard(this);
    if (guard.tooDeep()) return fail();
    lex_.next();
    return make(NK_NEGATE, unary(), nullptr);
  }

  NodePtr leaf(int kind) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    // Copied before next(), which clears the lexer's text.
    n->text = lex_.text;
    lex_.next();
    return n;
  }

  NodePtr primary() {
    switch (lex_.kind) {
      case TK_NUMBER: return leaf(NK_NUMBER);
      case TK_STRING: return leaf(NK_STRING);
      case TK_DOLLAR:
        lex_.next();
        if (lex_.kind != TK_IDENT) return fail();
        return leaf(NK_VARIABLE);
      case TK_OPEN: {
        lex_.next();
        NodePtr inner = expression();
        lex_.next();  // the closing parenthesis, whatever the token is
        return inner;
      }
      // The offending token is not consumed, so the caller still sees a ';' or "?>" that stands
      // where an operand was expected.
      default: return fail();
    }
  }

  Lexer& lex_;
  int nesting_ = 0;
};

float toNumber(const std::u16string& text) { return WStr_ToFloat(text.c_str()); }
std::u16string fromNumber(float value) { return XmlFloat_format(value); }

// Signs and exponents do not count as numeric, so "-1" is compared as text by == and !=, while
// "1.50" and "1.5" are equal as numbers.
bool isNumeric(const std::u16string& text) {
  if (text.empty()) return false;
  int points = 0;
  for (char16_t c : text) {
    if (c == u'.') ++points;
    else if (!IsDigit(c)) return false;
  }
  return points <= 1;
}

// False are blank texts, "false" in either case and exactly "0"; "0.0" and "00" are true.
bool isTrue(const std::u16string& text) {
  if (WStr_IsBlank(text.c_str())) return false;
  if (U16_IEquals(text, u"false")) return false;
  return text != u"0";
}

// Code unit by code unit, as C strings: -1, 0 or 1.
int compareTexts(const std::u16string& a, const std::u16string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::u16string eval(const Node* n) {
  // A tree dropped for an error, or an operand that is absent, has the empty value.
  if (!n) return u"";
  switch (n->kind) {
    case NK_VARIABLE: return getVariable(n->text);
    case NK_NUMBER:
    case NK_STRING: return n->text;
    case NK_ADD: return fromNumber(toNumber(eval(n->left.get())) + toNumber(eval(n->right.get())));
    case NK_SUB: return fromNumber(toNumber(eval(n->left.get())) - toNumber(eval(n->right.get())));
    case NK_MUL: return fromNumber(toNumber(eval(n->left.get())) * toNumber(eval(n->right.get())));
    case NK_DIV: return fromNumber(toNumber(eval(n->left.get())) / toNumber(eval(n->right.get())));
    case NK_MOD: {
      // fmod keeps fractions and takes the sign of the dividend: 5.5 % 2 is 1.5 and -7 % 3 is -1.
      double a = toNumber(eval(n->left.get())), b = toNumber(eval(n->right.get()));
      return fromNumber(static_cast<float>(std::fmod(a, b)));
    }
    case NK_NEGATE: return fromNumber(-toNumber(eval(n->left.get())));
    case NK_ASSIGN: {
      std::u16string value = eval(n->right.get());
      // When the allowance is spent, the variable is still assigned, with an empty text, and the
      // expression has that same value.
      if (!charge(value.size())) value.clear();
      if (n->left && n->left->kind == NK_VARIABLE) setVariable(n->left->text, value);
      return value;
    }
    case NK_CONCAT: {
      // Evaluated in a statement of its own so that the left side is done first: "($a = 'x') . $a"
      // gives "xx".
      std::u16string left = eval(n->left.get());
      return concatenate(std::move(left), eval(n->right.get()));
    }
    case NK_CONDITIONAL: {
      const Node* branches = n->right.get();
      if (!branches) return u"";
      // Just the chosen branch is evaluated, so an assignment in the other one has no effect.
      return eval(isTrue(eval(n->left.get())) ? branches->left.get() : branches->right.get());
    }
    case NK_EQUAL:
    case NK_NOT_EQUAL: {
      std::u16string a = eval(n->left.get()), b = eval(n->right.get());
      // Numbers differ by 0 or 1, texts by -1, 0 or 1. != returns that difference itself, so 'a'
      // != 'b' is -1, which isTrue() accepts like 1.
      int difference = isNumeric(a) && isNumeric(b) ? (toNumber(a) == toNumber(b) ? 0 : 1) : compareTexts(a, b);
      if (n->kind == NK_EQUAL) return difference == 0 ? u"1" : u"0";
      return fromNumber(static_cast<float>(difference));
    }
    case NK_LESS: return toNumber(eval(n->left.get())) < toNumber(eval(n->right.get())) ? u"1" : u"0";
    case NK_LESS_EQUAL: return toNumber(eval(n->left.get())) <= toNumber(eval(n->right.get())) ? u"1" : u"0";
    case NK_GREATER: return toNumber(eval(n->left.get())) > toNumber(eval(n->right.get())) ? u"1" : u"0";
    case NK_GREATER_EQUAL: return toNumber(eval(n->left.get())) >= toNumber(eval(n->right.get())) ? u"1" : u"0";
    default: return u"";  // the shift assignments, branches out of place
  }
}

// One expression from the lexer's current token; null when it has an error.
NodePtr parseOne(Lexer& lex) {
  engine().error = false;
  Parser parser(lex);
  // Parsing stops at the first token that does not fit, without complaint: "1 2" evaluates to 1.
  // Statements therefore check for the ';' themselves.
  NodePtr tree = parser.expression();
  // The explicit move is needed: tree is an operand of ?: here, not a plain return value, and a
  // unique_ptr cannot be copied.
  return engine().error ? nullptr : std::move(tree);
}

std::u16string evaluateFrom(Lexer& lex) { return eval(parseOne(lex).get()); }

// --- Code blocks and expansion ------------------------------------------------------------------

// An echoed or substituted value, counted as made.
void writeValue(Output& out, const std::u16string& value) {
  // A value that does not fit the allowance is left out whole, never written in part.
  if (charge(value.size())) out.write(value);
}

void syntaxError(Lexer& lex) {
  // Skipping goes token by token, so a "?>" inside a string does not end the block early. The page
  // after the block is still expanded.
  DebugLog(u"%s", u"文法エラー");
  while (lex.kind != TK_END && lex.kind != TK_BLOCK_END) lex.next();
}

// One statement's expression, parsed; a parse error writes the syntax-error comment and leaves
// no tree (the value is then empty).
NodePtr statementExpression(Lexer& lex, Output& out) {
  NodePtr tree = parseOne(lex);
  // An error here does not end the block by itself: for "echo 1 +;" the comment is written, the
  // ';' is found and the following statements run.
  if (engine().error) out.write(u"<!-- syntax error -->");
  return tree;
}

// The statements of a block; a statement takes effect once its ';' was read, so a block with a
// syntax error writes nothing of the statement it stopped in.
void runBlock(Output& out, CharSource& in) {
  TemplateState& s = engine();
  s.error = false;
  // Reads straight from the page's source, so on return the source stands past the "?>" and the
  // caller can go on copying.
  Lexer lex(in);
  lex.next();
  for (;;) {
    if (lex.kind == TK_END || lex.kind == TK_BLOCK_END) return;
    if (lex.kind == TK_IDENT && lex.text == u"echo") {
      lex.next();
      NodePtr tree = statementExpression(lex, out);
      if (lex.kind != TK_SEMICOLON) return syntaxError(lex);
      writeValue(out, eval(tree.get()));
    } else if (lex.kind == TK_IDENT && lex.text == u"include") {
      lex.next();
      if (lex.kind != TK_STRING) return syntaxError(lex);
      std::u16string name = lex.text;
      lex.next();
      if (lex.kind != TK_SEMICOLON) return syntaxError(lex);
      // The named file next to the template is opened and closed; nothing of it is written.
      std::u16string path;
      Path_GetDirectory(s.templatePath.c_str(), &path);
      Path_Append(&path, name.c_str());
      StreamIO_Close(StreamIO_OpenFile(path.c_str()));
    } else {
      NodePtr tree = statementExpression(lex, out);
      if (lex.kind != TK_SEMICOLON) return syntaxError(lex);
      eval(tree.get());
    }
    // The token after ';' is read once the statement has taken effect. Strings insert variables
    // while being read, so in "$a = 'x'; echo "{$a}";" an earlier read would insert the old value
    // of $a.
    lex.next();
  }
}

void expand(Output& out, CharSource& in) {
  int c = in.get();
  while (c >= 0) {
    if (c == u'<') {
      int d = in.get();
      if (d == u'?') {
        runBlock(out, in);
        c = in.get();
        continue;
      }
      out.put(u'<');
      // The character after '<' goes round the loop again, so "<{expr}" and "<<?" are still
      // recognised; at the end of the input it is negative and ends the loop.
      c = d;
      continue;
    }
    if (c == u'{') {
      std::u16string collected;
      bool closed = false;
      for (;;) {
        int d = in.get();
        if (d < 0) break;
        // The first '}' closes the expression, even inside quotes, because the text is collected
        // before the lexer sees it.
        if (d == u'}') {
          closed = true;
          break;
        }
        if (collected.size() >= kBraceMax) break;
        appendChar(&collected, d);
      }
      if (closed) writeValue(out, SVGTemplate_evaluate(collected.c_str()));
      c = in.get();
      continue;
    }
    if (c == u'\\') {
      // The escaped character is written without being examined: "\{" gives a plain brace, and in
      // "\<?" the '?' that follows is ordinary text. A backslash at the very end writes nothing.
      int d = in.get();
      if (d >= 0) out.put(d);
      c = in.get();
      continue;
    }
    out.put(c);
    c = in.get();
  }
}

}  // namespace

// --- Queries and variables ---------------------------------------------------------------------------

XmlNode* UrlQuery_parse(const char16_t* text) {
  // Uses the query reader alone and neither the engine's variables nor its lock. The caller owns
  // the element returned; on an error the partly filled one is deleted.
  XmlNode* param = XmlNode_create(u"param", nullptr);
  bool ok = readQuery(text, [param](const std::u16string& name, const std::u16string& value) {
    XmlNode_addAttr(param, name.c_str(), value.c_str());
  });
  if (ok) return param;
  XmlNode_delete(param);
  return nullptr;
}

bool SVGTemplate_setVariables(const char16_t* query) {
  TemplateState& s = engine();
  // Locked by hand since the lock outlives this function; every call needs its
  // SVGTemplate_release, also after false. A second call on the same thread is not held up but
  // clears the variables of the first.
  s.lock.lock();
  s.variables.clear();
  s.error = false;
  s.made = 0;
  s.cut = s.spent = false;
  return readQuery(query, [](const std::u16string& name, const std::u16string& value) { setVariable(name, value); });
}

void SVGTemplate_release() {
  TemplateState& s = engine();
  // Cleared while the lock is still held, since another thread may enter as soon as it is
  // released. The thread that set the variables has to be the one that calls this.
  s.variables.clear();
  s.lock.unlock();
}

void SVGTemplate_setVariable(const char16_t* name, const char16_t* value) {
  std::lock_guard<std::recursive_mutex> guard(engine().lock);
  setVariable(name ? name : u"", value ? value : u"");
}

std::u16string SVGTemplate_evaluate(const char16_t* text) {
  std::lock_guard<std::recursive_mutex> guard(engine().lock);
  TextSource source(text ? text : u"");
  Lexer lex(source);
  lex.next();
  return evaluateFrom(lex);
}

// --- Expansion ----------------------------------------------------------------------------------------

void SVGTemplate_runCodeBlock(StreamIO* out, StreamIO* in) {
  std::lock_guard<std::recursive_mutex> guard(engine().lock);
  // Declared after the guard and so destroyed before it: the final flush still happens under the
  // lock.
  Output output(out);
  StreamSource source(in);
  runBlock(output, source);
}

void SVGTemplate_expand(const char16_t* templatePath, StreamIO* out, StreamIO* in) {
  TemplateState& s = engine();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.templatePath = templatePath ? templatePath : u"";
  s.made = 0;  // each expansion has the whole allowance
  s.cut = s.spent = false;
  Output output(out);
  StreamSource source(in);
  expand(output, source);
}

bool SVGTemplate_expandUrl(StreamIO* out, const char16_t* name) {
  std::u16string text = name ? name : u"";
  std::u16string path, query;
  // A backslash marks a plain path, so such a name is never tried as an engine URL.
  if (text.find(u'\\') == std::u16string::npos && Url_isEngineUrl(text.c_str())) {
    UrlParts parts;
    Url_crack(text.c_str(), &parts);
    path = Url_enginePath(text.c_str());
    query = parts.extra;
  } else {
    size_t mark = text.find(u'?');
    path = text.substr(0, mark);
    // The '?' stays in the query because readQuery expects it first: "a.svg?x=1" gives the path
    // "a.svg" and the query "?x=1". Without it the pairs would be ignored.
    if (mark != std::u16string::npos) query = text.substr(mark);
  }
  // Holds the lock and the variables until this function returns, through the expansion and on the
  // error path alike.
  SVGTemplateSession session(query.c_str());
  if (!session.ok()) {
    Output output(out);
    output.write(u"<!-- error : " + text + u" -->\n");
    return false;
  }
  if (StreamIO* in = StreamIO_Open(path.c_str(), u"UTF8_I")) {
    SVGTemplate_expand(path.c_str(), out, in);
    StreamIO_Close(in);
  }
  return true;
}

StreamIO* SVGTemplate_openUrl(const char16_t* name) {
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  if (!out) return nullptr;
  if (SVGTemplate_expandUrl(out, name)) return out;
  // The error comment that SVGTemplate_expandUrl wrote goes with the stream; callers of this
  // function see null instead.
  StreamIO_Close(out);
  return nullptr;
}

void SVGTemplate_install() { XmlDocument_setUrlOpener(SVGTemplate_openUrl); }
