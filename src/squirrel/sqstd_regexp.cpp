// The regexp class of the string library: a backtracking matcher for the pattern syntax
// . ^ $ | () (?:) [] [^] * + ? {n} {n,} {n,m} and the escapes \w \s \d \a \p \c \x \l \u (an
// upper-case letter negates; \l and \u are lower and upper case), \b \B (word boundary),
// \t \n \r \f \v and escaped literals. Quantifiers are greedy. Matching is bounded in steps
// and depth, so a pathological pattern fails with an error instead of hanging.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

namespace {

// Compiles a pattern into a tree of RNode and matches it by recursion with continuations. Parser
// builds the tree once, in the script constructor, and the instance then owns the resulting Regex.
// For each call a Matcher walks that tree over the subject, and every step receives a function
// standing for the rest of the match, so a false return means "backtrack". The rex_ functions
// translate between the script stack and these classes, and sqstd_register_regexp binds them.
// Positions are indexes of char16_t units.
bool ClassTest(char16_t cls, char16_t c) {
  bool r;
  // Setting bit 0x20 folds the class letter to lower case, so \d and \D share one test. The ranges
  // are ASCII, so an accented letter is in neither \a nor \w, while '_' is in both \w and \p.
  switch (cls | 0x20) {
    case 'a': r = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); break;
    case 'w': r = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; break;
    case 's': r = c == ' ' || (c >= '\t' && c <= '\r'); break;
    case 'd': r = c >= '0' && c <= '9'; break;
    case 'x': r = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); break;
    case 'c': r = c < 0x20 || c == 0x7F; break;
    case 'p': r = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E); break;
    default: r = false; break;
  }
  // These letters have no case in the switch, so they must return before the final line.
  if (cls == 'l') return c >= 'a' && c <= 'z';
  if (cls == 'u') return c >= 'A' && c <= 'Z';
  if (cls == 'L') return !(c >= 'a' && c <= 'z');
  if (cls == 'U') return !(c >= 'A' && c <= 'Z');
  // For \D and the character '7', r is true and the upper-case D flips it to false.
  return (cls >= 'A' && cls <= 'Z') ? !r : r;
}
// Decides whether an escape becomes a class test; other letters go through EscapeChar and stand
// for one character.
bool IsClassLetter(char16_t c) {
  switch (c) {
    case 'a': case 'A': case 'w': case 'W': case 's': case 'S': case 'd': case 'D': case 'x':
    case 'X': case 'c': case 'C': case 'p': case 'P': case 'l': case 'u':
      return true;
    default:
      return false;
  }
}
char16_t EscapeChar(char16_t c) {
  switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return c;
  }
}
bool IsWord(char16_t c) { return ClassTest('w', c); }

// One pattern element; kind decides which of the fields have meaning. GROUP and REPEAT have
// exactly one child, while SEQ and ALT can have several.
struct RNode {
  enum Kind { CHAR, ANY, CLASS, SET, BOL, EOL, WB, NWB, SEQ, ALT, GROUP, REPEAT } kind;
  // The literal for CHAR, or the class letter for CLASS.
  char16_t ch = 0;
  bool negate = false;
  // With isClass set, lo holds a class letter and hi is not consulted. Otherwise both bounds are
  // inclusive.
  struct Range { char16_t lo, hi; bool isClass; };
  std::vector<Range> set;
  std::vector<std::unique_ptr<RNode>> kids;
  // Index into Matcher::caps, or -1 for a (?:) group.
  int capture = -1;
  // A max of -1 means no upper limit.
  int min = 0, max = -1;
  explicit RNode(Kind k) : kind(k) {}
};

struct Regex {
  std::unique_ptr<RNode> root;
  int ncaptures = 1;  // including the whole match
};

// Recursive descent: alternation calls sequence, which calls atom and quantifier, and a group in
// atom calls alternation again. The first failure fills error, which stops the loops. The tree may
// then be partial or hold null children, so it must not be matched unless parse returned true.
class Parser {
public:
  Parser(const std::u16string& p, Regex& re) : p_(p), re_(re) {}
  std::u16string error;
  bool parse() {
    re_.root = alternation(0);
    if (!error.empty()) return false;
    // Without an error, only an unmatched ')' can stop the top level early, as in "a)".
    if (pos_ < p_.size()) { error = u"unexpected character"; return false; }
    return true;
  }

private:
  const std::u16string& p_;
  Regex& re_;
  size_t pos_ = 0;

  bool more() const { return pos_ < p_.size(); }
  std::unique_ptr<RNode> alternation(int depth) {
    // Limits group nesting, and with it the parser's own recursion.
    if (depth > 100) { error = u"expression too complex"; return nullptr; }
    auto alt = std::make_unique<RNode>(RNode::ALT);
    alt->kids.push_back(sequence(depth));
    while (error.empty() && more() && p_[pos_] == '|') {
      pos_++;
      alt->kids.push_back(sequence(depth));
    }
    return alt;
  }
  std::unique_ptr<RNode> sequence(int depth) {
    auto seq = std::make_unique<RNode>(RNode::SEQ);
    while (error.empty() && more() && p_[pos_] != '|' && p_[pos_] != ')') {
      auto atom = this->atom(depth);
      if (!error.empty()) break;
      // At most one quantifier is taken per atom. The second star of "a**" is therefore read as a
      // new atom and rejected with "nothing to repeat".
      atom = quantifier(std::move(atom));
      seq->kids.push_back(std::move(atom));
    }
    return seq;
  }
  std::unique_ptr<RNode> quantifier(std::unique_ptr<RNode> a) {
    if (!more()) return a;
    int mn, mx;
    switch (p_[pos_]) {
      case '*': mn = 0; mx = -1; pos_++; break;
      case '+': mn = 1; mx = -1; pos_++; break;
      case '?': mn = 0; mx = 1; pos_++; break;
      case '{': {
        pos_++;
        if (!readInt(mn)) { error = u"number expected"; return a; }
        // "{3}" keeps max equal to min, "{3,}" sets it to -1, and "{3,5}" reads the second number.
        mx = mn;
        if (more() && p_[pos_] == ',') {
          pos_++;
          if (more() && p_[pos_] >= '0' && p_[pos_] <= '9') {
            if (!readInt(mx)) { error = u"number expected"; return a; }
          } else {
            mx = -1;
          }
        }
        if (!more() || p_[pos_] != '}') { error = u"expected '}'"; return a; }
        pos_++;
        if (mx >= 0 && mx < mn) { error = u"invalid range"; return a; }
        break;
      }
      default:
        return a;
    }
    // An anchor consumes nothing, so repeating it is refused.
    if (a->kind == RNode::BOL || a->kind == RNode::EOL) { error = u"nothing to repeat"; return a; }
    auto r = std::make_unique<RNode>(RNode::REPEAT);
    r->min = mn;
    r->max = mx;
    r->kids.push_back(std::move(a));
    return r;
  }
  bool readInt(int& out) {
    size_t start = pos_;
    out = 0;
    while (more() && p_[pos_] >= '0' && p_[pos_] <= '9') {
      out = out * 10 + (p_[pos_] - '0');
      // Checking after each digit keeps out far below int overflow; the largest accepted count is
      // 65534.
      if (out > 0xFFFE) return false;
      pos_++;
    }
    return pos_ > start;
  }
  std::unique_ptr<RNode> atom(int depth) {
    char16_t c = p_[pos_++];
    switch (c) {
      case '.': return std::make_unique<RNode>(RNode::ANY);
      case '^': return std::make_unique<RNode>(RNode::BOL);
      case '$': return std::make_unique<RNode>(RNode::EOL);
      case '(': {
        auto g = std::make_unique<RNode>(RNode::GROUP);
        if (pos_ + 1 < p_.size() && p_[pos_] == '?' && p_[pos_ + 1] == ':') {
          pos_ += 2;
        } else {
          // The number is taken before the contents are parsed, so groups count by their opening
          // bracket: in "((a)b)" the outer group is 1 and the inner one 2.
          g->capture = re_.ncaptures++;
        }
        g->kids.push_back(alternation(depth + 1));
        // An error from inside the group is kept, since it is more precise than the missing
        // bracket.
        if (!more() || p_[pos_] != ')') { if (error.empty()) error = u"expected ')'"; return g; }
        pos_++;
        return g;
      }
      case '[': return charSet();
      case '\\': {
        if (!more()) { error = u"letter expected"; return std::make_unique<RNode>(RNode::ANY); }
        char16_t e = p_[pos_++];
        if (e == 'b') return std::make_unique<RNode>(RNode::WB);
        if (e == 'B') return std::make_unique<RNode>(RNode::NWB);
        if (IsClassLetter(e)) {
          auto n = std::make_unique<RNode>(RNode::CLASS);
          n->ch = e;
          return n;
        }
        auto n = std::make_unique<RNode>(RNode::CHAR);
        n->ch = EscapeChar(e);
        return n;
      }
      case '*': case '+': case '?': case '{':
        error = u"nothing to repeat";
        return std::make_unique<RNode>(RNode::ANY);
      default: {
        auto n = std::make_unique<RNode>(RNode::CHAR);
        n->ch = c;
        return n;
      }
    }
  }
  std::unique_ptr<RNode> charSet() {
    auto n = std::make_unique<RNode>(RNode::SET);
    if (more() && p_[pos_] == '^') { n->negate = true; pos_++; }
    bool first = true;
    // A ']' in first place, also after '^', is a literal: "[]a]" accepts ']' or 'a'.
    while (more() && (p_[pos_] != ']' || first)) {
      first = false;
      char16_t c = p_[pos_++];
      if (c == '\\') {
        if (!more()) break;
        char16_t e = p_[pos_++];
        if (IsClassLetter(e)) { n->set.push_back({e, e, true}); continue; }
        c = EscapeChar(e);
      }
      // A '-' right before the closing bracket is not a range, so "[a-]" accepts 'a' or '-'.
      if (pos_ + 1 < p_.size() && p_[pos_] == '-' && p_[pos_ + 1] != ']') {
        pos_++;
        char16_t hi = p_[pos_++];
        if (hi == '\\' && more()) hi = EscapeChar(p_[pos_++]);
        if (hi < c) { error = u"invalid range"; return n; }
        n->set.push_back({c, hi, false});
      } else {
        n->set.push_back({c, c, false});
      }
    }
    if (!more()) { error = u"expected ']'"; return n; }
    pos_++;
    return n;
  }
};

// A half-open range in the subject; -1 marks a group that took no part in the match.
struct Cap {
  int begin = -1, end = -1;
};

// Holds references to the Regex and the subject, so both must outlive it. Once failed is set it is
// never cleared, and each later attempt on this object returns false.
class Matcher {
public:
  Matcher(const Regex& re, const std::u16string& s) : caps(re.ncaptures), re_(re), s_(s) {}
  std::vector<Cap> caps;
  bool failed = false;  // too many steps

  // Tries one start position with a fresh step budget, and writes end only on success. The
  // whole-string test sits in the last continuation, so falling short causes backtracking: "a|ab"
  // on "ab" first ends at 1, is refused, and then succeeds through the second branch.
  bool matchAt(int pos, bool wholeString, int& end) {
    for (Cap& c : caps) c = Cap();
    steps_ = 0;
    return node(re_.root.get(), pos, [&](int p) {
      if (wholeString && p != static_cast<int>(s_.size())) return false;
      end = p;
      return true;
    });
  }

private:
  using K = std::function<bool(int)>;
  const Regex& re_;
  const std::u16string& s_;
  int64_t steps_ = 0;
  int depth_ = 0;

  bool single(const RNode* n, int pos) const {
    // Comes before the negate test, so "[^a]" still needs a character to consume.
    if (pos >= static_cast<int>(s_.size())) return false;
    char16_t c = s_[pos];
    switch (n->kind) {
      case RNode::CHAR: return c == n->ch;
      case RNode::ANY: return true;
      case RNode::CLASS: return ClassTest(n->ch, c);
      case RNode::SET: {
        bool in = false;
        for (const auto& r : n->set)
          if (r.isClass ? ClassTest(r.lo, c) : (c >= r.lo && c <= r.hi)) { in = true; break; }
        return in != n->negate;
      }
      default: return false;
    }
  }

  // Matches n at pos and then calls k with the position after it; true means that the whole
  // remaining pattern matched too. The continuations capture stack variables by reference, so they
  // must be called before this returns and never stored.
  bool node(const RNode* n, int pos, const K& k) {
    // k runs inside this call, so depth grows with the text consumed as well as with the nesting
    // of the pattern. Setting failed makes every further node return at once, which unwinds the
    // search.
    if (failed || ++steps_ > 300000 || depth_ > 4000) {
      failed = true;
      return false;
    }
    struct Depth { int& d; explicit Depth(int& x) : d(x) { d++; } ~Depth() { d--; } } dg(depth_);
    int len = static_cast<int>(s_.size());
    switch (n->kind) {
      case RNode::CHAR: case RNode::ANY: case RNode::CLASS: case RNode::SET:
        return single(n, pos) && k(pos + 1);
      // Tests for the start of the subject, not of a line or of the search: "^a" searched from
      // index 3 finds nothing.
      case RNode::BOL: return pos == 0 && k(pos);
      case RNode::EOL: return pos == len && k(pos);
      case RNode::WB: case RNode::NWB: {
        // A missing neighbour counts as a non-word character, so "ab" has boundaries at 0 and 2.
        bool a = pos > 0 && IsWord(s_[pos - 1]);
        bool b = pos < len && IsWord(s_[pos]);
        return ((a != b) == (n->kind == RNode::WB)) && k(pos);
      }
      case RNode::SEQ: return seq(n, 0, pos, k);
      case RNode::ALT:
        for (const auto& b : n->kids)
          if (node(b.get(), pos, k)) return true;
        return false;
      case RNode::GROUP: {
        if (n->capture < 0) return node(n->kids[0].get(), pos, k);
        Cap saved = caps[n->capture];
        bool ok = node(n->kids[0].get(), pos, [&](int p) {
          Cap inner = caps[n->capture];
          // The range is recorded before the rest is tried and put back if the rest fails. In a
          // repeated group the last iteration wins: "(a|b)*" on "ab" leaves {1, 2}.
          caps[n->capture] = {pos, p};
          if (k(p)) return true;
          caps[n->capture] = inner;
          return false;
        });
        if (!ok) caps[n->capture] = saved;
        return ok;
      }
      case RNode::REPEAT: return repeat(n, 0, pos, k);
    }
    return false;
  }
  bool seq(const RNode* n, size_t i, int pos, const K& k) {
    // An empty sequence gets here at once, so the second branch of "a|" matches the empty string.
    if (i == n->kids.size()) return k(pos);
    return node(n->kids[i].get(), pos, [&](int p) { return seq(n, i + 1, p, k); });
  }
  // Tries another iteration before the rest of the pattern, which makes it greedy. For "a*ab" on
  // "aab" the star takes both letters, the next 'a' fails at 2, and the star falls back to one
  // letter, giving a match that ends at 3.
  bool repeat(const RNode* n, int count, int pos, const K& k) {
    if (n->max < 0 || count < n->max) {
      bool ok = node(n->kids[0].get(), pos, [&](int p) {
        if (p == pos) return false;  // an empty iteration would loop forever
        return repeat(n, count + 1, p, k);
      });
      if (ok) return true;
      // Without this, k could still reach the final continuation and report a match after the
      // limit was hit.
      if (failed) return false;
    }
    return count >= n->min && k(pos);
  }
};

SQInteger ReleaseRegex(SQUserPointer p, SQInteger) {
  delete static_cast<Regex*>(p);
  return 1;
}

// Registration puts this tag on the class and Self asks for it, so the cast there is made only for
// instances carrying it.
const SQUserPointer kRegexTag = reinterpret_cast<SQUserPointer>(0x80000010);

Regex* Self(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, kRegexTag))) return nullptr;
  return static_cast<Regex*>(p);
}

SQInteger rex_constructor(HSQUIRRELVM v) {
  const SQChar* pattern;
  sq_getstring(v, 2, &pattern);
  auto re = std::make_unique<Regex>();
  std::u16string p(pattern, static_cast<size_t>(sq_getsize(v, 2)));
  Parser parser(p, *re);
  if (!parser.parse()) return sq_throwerror(v, parser.error.c_str());
  // Ownership passes from the unique_ptr to the instance, and the hook set next deletes the Regex.
  // When parsing fails, the unique_ptr frees it instead.
  sq_setinstanceup(v, 1, re.release());
  sq_setreleasehook(v, 1, ReleaseRegex);
  return 0;
}

// Leaves the new table on top of the stack. The end is exclusive: finding "b" in "abc" gives begin
// 1 and end 2.
void PushRange(HSQUIRRELVM v, int begin, int end) {
  sq_newtable(v);
  sq_pushstring(v, u"begin", -1);
  sq_pushinteger(v, begin);
  sq_rawset(v, -3);
  sq_pushstring(v, u"end", -1);
  sq_pushinteger(v, end);
  sq_rawset(v, -3);
}

// Finds the first match at or after start; -1 when there is none, -2 when too complex.
int Search(const std::u16string& s, int start, Matcher& m, int& end) {
  // The position just past the last character is tried too, so "$" or an empty pattern can match
  // there.
  for (int pos = start; pos <= static_cast<int>(s.size()); pos++) {
    if (m.matchAt(pos, false, end)) return pos;
    if (m.failed) return -2;
  }
  return -1;
}

// What search and capture share: the first match in the subject (argument 2) at or after the
// optional start (argument 3). False when the caller returns `*result` at once (no match, or
// an error raised); true with begin and end set otherwise.
struct SearchCall {
  std::u16string subject;
  std::optional<Matcher> matcher;
  int begin = 0, end = 0;
};

bool RunSearch(HSQUIRRELVM v, SearchCall& call, SQInteger* result) {
  *result = 0;
  Regex* re = Self(v);
  if (!re) {
    *result = sq_throwerror(v, u"invalid regexp");
    return false;
  }
  const SQChar* str;
  sq_getstring(v, 2, &str);
  call.subject.assign(str, static_cast<size_t>(sq_getsize(v, 2)));
  SQInteger start = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &start);
  // A start outside the subject counts as no match: the result stays 0, which gives the script
  // null. A start equal to the length is allowed.
  if (start < 0 || start > static_cast<SQInteger>(call.subject.size())) return false;
  call.matcher.emplace(*re, call.subject);
  call.begin = Search(call.subject, static_cast<int>(start), *call.matcher, call.end);
  if (call.begin == -2) *result = sq_throwerror(v, u"regexp too complex");
  return call.begin >= 0;
}

SQInteger rex_search(HSQUIRRELVM v) {
  SearchCall call;
  SQInteger result;
  if (!RunSearch(v, call, &result)) return result;
  PushRange(v, call.begin, call.end);
  return 1;
}

SQInteger rex_capture(HSQUIRRELVM v) {
  SearchCall call;
  SQInteger result;
  if (!RunSearch(v, call, &result)) return result;
  Matcher& m = *call.matcher;
  // Parser numbers groups from 1 and the matcher never writes slot 0, so the whole match is filled
  // in here. Array index i is then group i.
  m.caps[0] = {call.begin, call.end};
  sq_newarray(v, 0);
  for (const Cap& c : m.caps) {
    PushRange(v, c.begin, c.end);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger rex_match(HSQUIRRELVM v) {
  Regex* re = Self(v);
  if (!re) return sq_throwerror(v, u"invalid regexp");
  const SQChar* str;
  sq_getstring(v, 2, &str);
  std::u16string s(str, static_cast<size_t>(sq_getsize(v, 2)));
  Matcher m(*re, s);
  int end = 0;
  bool ok = m.matchAt(0, true, end);
  // Checked before pushing a result, since otherwise hitting the limit would look like an ordinary
  // mismatch.
  if (m.failed) return sq_throwerror(v, u"regexp too complex");
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v) {
  Regex* re = Self(v);
  if (!re) return sq_throwerror(v, u"invalid regexp");
  sq_pushinteger(v, re->ncaptures);
  return 1;
}

SQInteger rex_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, u"regexp", -1);
  return 1;
}

// A negative count is a minimum, so search and capture accept the optional start. The type masks
// guarantee the string arguments that the functions read without checking.
const SQRegFunction kRexMethods[] = {
    {u"constructor", rex_constructor, 2, u".s"}, {u"search", rex_search, -2, u"xsn"},
    {u"match", rex_match, 2, u"xs"},             {u"capture", rex_capture, -2, u"xsn"},
    {u"subexpcount", rex_subexpcount, 1, u"x"},  {u"_typeof", rex_typeof, 1, u"x"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT sqstd_register_regexp(HSQUIRRELVM v) {
  sq_pushstring(v, u"regexp", -1);
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, kRegexTag);
  for (const SQRegFunction* f = kRexMethods; f->name; f++) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    sq_setnativeclosurename(v, -1, f->name);
    // Here -3 is the class, below the method name and closure.
    sq_newslot(v, -3, SQFalse);
  }
  // With the loop done, the class is on top of its name, and this binds both into the table the
  // caller left on the stack.
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
