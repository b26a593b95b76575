// Converter token readers and macros.
//
// Sections: characters and push-back; the scenario-line, command-argument and macro-argument
// readers (one core with three modes); the tag, colour and label readers; statement-level
// tokens with "$" escapes and macro calls; macro files; keywords.
#include <cstring>

#include "base/color.h"
#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "script/conv/conv_internal.h"
#include "stream/stream_io.h"

namespace conv {
namespace {

// These take int so that the end-of-input value -1 fails every test; they accept ASCII alone.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters beyond kTokenMax are dropped, but the readers still move past them, so the input ends
// up after the whole token.
void Append(ScenarioConv* cv, int c) {
  if (cv->tok.text.size() >= kTokenMax) {
    if (cv->tok.text.size() == kTokenMax) {
      DebugLog(u"error : token overflow\n");
      cv->tok.text.reserve(kTokenMax + 1);  // logs once per token
    }
    return;
  }
  cv->tok.text.push_back(char16_t(c));
}

void Begin(ScenarioConv* cv) {
  cv->tok.text.clear();
  cv->tok.code = 0;
}

// Notes the line of the character that may begin the token.
void Mark(ScenarioConv* cv) { cv->tokLine = cv->in.line - (cv->in.ch == '\n' ? 1 : 0); }

// lastKind lives in the Input, not the token, so each open file keeps its own; ReadCore uses it to
// decide whether a comment also swallows its line feed.
void Finish(ScenarioConv* cv, int kind) {
  cv->tok.kind = kind;
  cv->in.lastKind = kind;
}

// c is passed in rather than taken from in.ch, because for "<=" the '<' is already behind and the
// current character is '='. GetChar then moves past that one.
void Single(ScenarioConv* cv, int kind, int c) {
  cv->tok.text.assign(1, char16_t(c));
  GetChar(cv);
  Finish(cv, kind);
}

// "<!" ... "!>", entered after "<!".
void SkipComment(ScenarioConv* cv) {
  // Line feeds are passed over, so a comment may span lines. The '>' is tested without being
  // consumed, so "!!>" still closes: the second '!' gets its own turn. "<!>" does not close.
  for (;;) {
    int c = cv->in.ch;
    if (c < 0) {
      Error(cv, u"!> 対応するコメント終端が見つかりません。\r\n");
      return;
    }
    GetChar(cv);
    if (c == '!' && cv->in.ch == '>') {
      GetChar(cv);
      return;
    }
  }
}

// A quoted string from the current quote; a line feed or the end inside gives an error token.
void ReadQuoted(ScenarioConv* cv) {
  int q = cv->in.ch;
  GetChar(cv);
  for (;;) {
    int c = cv->in.ch;
    // The line feed stays current, so the next read still sees the end of the line.
    if (c < 0 || c == '\n') {
      cv->tok.text.clear();
      return Finish(cv, TK_ERR);
    }
    GetChar(cv);
    if (c == q) return Finish(cv, TK_STR);
    Append(cv, c);
    // The backslash and the character after it are stored together, so an escaped quote does not
    // end the string. The backslash stays in the text.
    if (c == '\\' && cv->in.ch >= 0 && cv->in.ch != '\n') {
      Append(cv, cv->in.ch);
      GetChar(cv);
    }
  }
}

// Returns 0 for a word that is not registered, so 0 cannot serve as a keyword code. The text must
// be folded already, as the table's keys are.
int LookupKeyword(ScenarioConv* cv, const u16& lowerText) {
  auto it = cv->keywords.find(lowerText);
  return it == cv->keywords.end() ? 0 : it->second;
}

// Line treats line feeds as tokens. Cmd skips them, so arguments may run over several lines, and
// it rejects '\', '#', '$' and non-ASCII text. MacroArg returns ';' as a token and lets '-' begin
// a number.
enum class Mode { Line, Cmd, MacroArg };

// The scenario-line reader and its two variants.
void ReadCore(ScenarioConv* cv, Mode mode) {
  // Once is enough, before the loop: each path that loops again does so before anything is
  // appended.
  Begin(cv);
  Input& in = cv->in;
  for (;;) {
    int c = in.ch;
    Mark(cv);
    if (c == ' ' || (c == '\n' && mode == Mode::Cmd)) {
      GetChar(cv);
      continue;
    }
    if (c < 0) return Finish(cv, TK_EOF);
    if (c == '\\') {
      // Single consumes the backslash and stores it as text; the comma operator then empties the
      // text before returning.
      if (mode == Mode::Cmd) return Single(cv, TK_ERR, c), cv->tok.text.clear();
      GetChar(cv);
      // A backslash right before a line feed joins the two lines. Before anything else it is an
      // error token, and the following character stays current.
      if (in.ch == '\n') {
        GetChar(cv);
        continue;
      }
      cv->tok.text = u"\\";
      return Finish(cv, TK_ERR);
    }
    if (c == ';') {
      // Kept as a token so that ExpandMacro can end the argument list there and push the ';' back
      // for the next reader.
      if (mode == Mode::MacroArg) return Single(cv, TK_SEMI, c);
      while (in.ch >= 0 && in.ch != '\n') GetChar(cv);
      // The comment is skipped, but the command reader still gets a token for it, which marks the
      // end of the arguments.
      if (mode == Mode::Cmd) {
        cv->tok.text = u";";
        return Finish(cv, TK_SEMI);
      }
      // After a line end or a '>' the line feed goes with the comment, so a line holding just a
      // comment yields no TK_EOL. After any other token the line feed stays and is returned as
      // TK_EOL.
      if ((in.lastKind == TK_EOL || in.lastKind == TK_GT) && in.ch == '\n') GetChar(cv);
      continue;
    }
    if (c == '<') {
      GetChar(cv);
      if (in.ch == '!') {
        GetChar(cv);
        SkipComment(cv);
        continue;
      }
      if (in.ch == '=') return Single(cv, TK_LE, '<'), void(cv->tok.text = u"<=");
      cv->tok.text = u"<";
      return Finish(cv, TK_LT);
    }
    if (c == '"' || c == '\'') return ReadQuoted(cv);
    if (c > 127) {
      // Calling NextToken again gives the same error until something else moves past the
      // character.
      if (mode == Mode::Cmd) return Finish(cv, TK_ERR);  // not read
      // Surrogate halves are above 127 too, so a pair stays in one token. The run ends at the
      // first ASCII character, a space included.
      while (in.ch > 127) {
        Append(cv, in.ch);
        GetChar(cv);
      }
      return Finish(cv, TK_TEXT);
    }
    if (c == '\n') return Single(cv, TK_EOL, c);
    if (IsLetter(c) || c == '_') {
      bool dot = false;
      while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_' || in.ch == '.' || in.ch == '-') {
        if (in.ch == '.') dot = true;
        Append(cv, in.ch < 128 ? U16_Fold(char16_t(in.ch)) : in.ch);
        GetChar(cv);
      }
      // A dot makes it a string, with no keyword lookup, so "map.png" cannot be taken for the
      // keyword MAP.
      if (dot) return Finish(cv, TK_STR);
      cv->tok.code = LookupKeyword(cv, cv->tok.text);
      return Finish(cv, cv->tok.code ? TK_KEY : TK_WORD);
    }
    if (IsDigit(c) || (c == '-' && mode == Mode::MacroArg)) {
      bool word = false;
      Append(cv, c);
      GetChar(cv);
      // Reached with '-' in MacroArg mode alone: "-5" goes on as a number, a lone '-' becomes
      // TK_MINUS.
      if (c == '-' && !IsDigit(in.ch)) return Finish(cv, TK_MINUS);
      while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_' || in.ch == '.') {
        if (IsLetter(in.ch) || in.ch == '_') word = true;
        Append(cv, U16_Fold(char16_t(in.ch)));
        GetChar(cv);
      }
      if (!word) return Finish(cv, TK_NUM);
      // "12" and "1.5" are numbers in each mode, while "12a" is a string for commands and a word
      // elsewhere.
      return Finish(cv, mode == Mode::Cmd ? TK_STR : TK_WORD);
    }
    // Punctuation.
    GetChar(cv);
    int next = in.ch;
    // The first character is already consumed; the second is taken when it matches and otherwise
    // stays current for the next token.
    auto two = [&](int second, int kind2, int kind1) {
      if (next == second) {
        cv->tok.text = {char16_t(c), char16_t(second)};
        GetChar(cv);
        return Finish(cv, kind2);
      }
      cv->tok.text.assign(1, char16_t(c));
      Finish(cv, kind1);
    };
    switch (c) {
      case '!': return two('=', TK_NE, TK_BANG);
      case '&': return two('&', TK_ANDAND, TK_AMP);
      case '=': return two('=', TK_EQ, TK_ASSIGN);
      case '>': return two('=', TK_GE, TK_GT);
      case '|': return two('|', TK_OROR, TK_BAR);
      case '+':
        cv->tok.text = u"+";
        // Outside commands '+' has the same kind as a single '&', so just the text tells them
        // apart.
        return Finish(cv, mode == Mode::Cmd ? TK_PLUS : TK_AMP);
      case '#':
        if (mode == Mode::Cmd) return Finish(cv, TK_ERR);
        cv->tok.text = u"#";
        if (next == '$') {
          cv->tok.text += u"$";
          GetChar(cv);
        }
        return Finish(cv, TK_HASH);
      case '$':
        if (mode == Mode::Cmd) return Finish(cv, TK_ERR);
        cv->tok.text = u"$";
        // The line feed is consumed with the '$', so no separate TK_EOL follows.
        if (next == '\n') {
          GetChar(cv);
          return Finish(cv, TK_DOLLAR_EOL);
        }
        return Finish(cv, TK_DOLLAR);
      default: break;
    }
    static const struct { char ch; int kind; } singles[] = {
        {'%', TK_PERCENT}, {'(', TK_LPAREN}, {')', TK_RPAREN}, {'*', TK_STAR}, {',', TK_COMMA},
        {'-', TK_MINUS},   {'/', TK_SLASH},  {':', TK_COLON},  {'@', TK_AT},   {'[', TK_LBRACKET},
        {']', TK_RBRACKET},
    };
    for (const auto& s : singles)
      if (s.ch == c) {
        cv->tok.text.assign(1, char16_t(c));
        return Finish(cv, s.kind);
      }
    // The character is already consumed here, unlike the non-ASCII case above, and the error token
    // has empty text.
    if (mode == Mode::Cmd) return Finish(cv, TK_ERR);
    cv->tok.text.assign(1, char16_t(c));
    return Finish(cv, TK_OTHER);
  }
}

void ReadMacroArg(ScenarioConv* cv) { ReadCore(cv, Mode::MacroArg); }

void CountExpansion(ScenarioConv* cv, const u16& name) {
  // GetChar zeroes the count whenever a character comes from the stream, so this counts expansions
  // made purely from pushed-back text. A macro whose body is a '$' call to itself reaches the
  // limit instead of looping forever.
  if (++cv->expansions > kExpansionMax) {
    cv->expansions = 0;
    Error(cv, u"マクロの展開が多すぎます " + name + u"\r\n");
  }
}

}  // namespace

// ---- characters ------------------------------------------------------------------------------

int GetChar(ScenarioConv* cv) {
  Input& in = cv->in;
  // Pushed-back characters come first, last in first out. They bypass the line count below, so a
  // line feed read a second time is not counted twice.
  if (!in.pushBack.empty()) {
    in.ch = in.pushBack.back();
    in.pushBack.pop_back();
    return in.ch;
  }
  for (;;) {
    int c = in.stream ? StreamIO_Getc(in.stream) : -1;
    // Carriage returns and tabs vanish here, even inside quoted strings, which is why the readers
    // test for just a space and a line feed.
    if (c == 13 || c == 9) continue;
    if (c > 0xFFFF) {  // beyond the basic plane: its two surrogates
      if (c > 0x10FFFF) {
        c = 0xFFFD;
      } else {
        // For 0x1F600 the remainder is 0xF600: the low half 0xDE00 is pushed back and the high
        // half 0xD83D is returned now. The push-back stack is empty at this point, so the low half
        // is the next character read.
        c -= 0x10000;
        in.pushBack.push_back(0xDC00 + (c & 0x3FF));
        c = 0xD800 + ((c >> 10) & 0x3FF);
      }
    }
    // The count rises when the line feed is read, so while it is the current character, line
    // already names the next line; Mark subtracts 1 for that.
    if (c == '\n') in.line++;
    if (c >= 0) cv->expansions = 0;
    in.ch = c;
    return c;
  }
}

// The current character goes onto the stack and c takes its place, so c is seen first and the old
// one after it. When the stack is full, c is dropped and the input stays as it was.
void UngetChar(ScenarioConv* cv, int c) {
  Input& in = cv->in;
  if (in.pushBack.size() >= kPushBackMax) {
    DebugLog(u"error : stack overflow\n");
    return;
  }
  in.pushBack.push_back(in.ch);
  in.ch = c;
}

void UngetString(ScenarioConv* cv, const u16& text) {
  // Goes from last to first so that text[0] ends up current. With x current, pushing "ab" reads
  // back as a, b, x. An empty text changes nothing.
  for (size_t i = text.size(); i-- > 0;) UngetChar(cv, text[i]);
}

void SkipLine(ScenarioConv* cv) {
  while (cv->in.ch >= 0 && cv->in.ch != '\n') GetChar(cv);
  if (cv->in.ch == '\n') GetChar(cv);
}

// ---- readers ---------------------------------------------------------------------------------

void ReadToken(ScenarioConv* cv) { ReadCore(cv, Mode::Line); }
void NextToken(ScenarioConv* cv) { ReadCore(cv, Mode::Cmd); }

// Differs from ReadCore: no comments, no keyword lookup, and a dotted name stays TK_WORD. Line
// feeds are skipped, so a tag may span lines.
void ReadTextToken(ScenarioConv* cv) {
  Begin(cv);
  Input& in = cv->in;
  while (in.ch == ' ' || in.ch == '\n') GetChar(cv);
  int c = in.ch;
  Mark(cv);
  if (c < 0) return Finish(cv, TK_EOF);
  if (c == '"' || c == '\'') return ReadQuoted(cv);
  if (IsLetter(c) || c == '_' || IsDigit(c)) {
    bool word = !IsDigit(c);
    // A '-' is accepted inside a token begun by a letter or underscore, not in one begun by a
    // digit: "a-1" is one word, "1-2" stops after the 1.
    while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_' || in.ch == '.' ||
           (in.ch == '-' && !IsDigit(c))) {
      if (IsLetter(in.ch) || in.ch == '_') word = true;
      Append(cv, U16_Fold(char16_t(in.ch)));
      GetChar(cv);
    }
    return Finish(cv, word ? TK_WORD : TK_NUM);
  }
  if (c == '/') return Single(cv, TK_SLASH, c);
  if (c == '=') return Single(cv, TK_ASSIGN, c);
  if (c == '>') return Single(cv, TK_GT, c);
  // The offending character is not consumed, so the caller has to move past it or the same error
  // repeats.
  Finish(cv, TK_ERR);  // stays current
}

// Returns -1 when no colour could be read: end of input, ';' or a malformed string. An unknown
// name gives 0, the same value as "#000000".
int ReadColorToken(ScenarioConv* cv) {
  Begin(cv);
  Input& in = cv->in;
  while (in.ch == ' ' || in.ch == '\n') GetChar(cv);
  int c = in.ch;
  Mark(cv);
  if (c < 0) {
    Finish(cv, TK_EOF);
    return -1;
  }
  if (c == ';') {
    while (in.ch >= 0 && in.ch != '\n') GetChar(cv);
    cv->tok.text = u";";
    Finish(cv, TK_SEMI);
    return -1;
  }
  if (c == '"' || c == '\'') {
    GetChar(cv);
    if (in.ch == '#') {
      Append(cv, '#');
      GetChar(cv);
      int digits = 0;
      while (IsHex(in.ch)) {
        Append(cv, in.ch);
        GetChar(cv);
        ++digits;
      }
      if (digits != 6 || in.ch != '"') {
        Finish(cv, TK_ERR);
        return -1;
      }
      GetChar(cv);
      Finish(cv, TK_STR);
      auto hex = [&](size_t i) {
        auto v = [](char16_t h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
        return v(cv->tok.text[i]) * 16 + v(cv->tok.text[i + 1]);
      };
      // Red is the lowest byte: "#FF8000" gives 0 * 65536 + 128 * 256 + 255 = 33023. IsHex has
      // already vetted the digits that v converts.
      return hex(5) * 65536 + hex(3) * 256 + hex(1);
    }
    // A quoted name ends at the quote that opened it, and a backslash has no special meaning here,
    // unlike in ReadQuoted.
    for (;;) {
      int d = in.ch;
      if (d < 0 || d == '\n') {
        Finish(cv, TK_ERR);
        return -1;
      }
      GetChar(cv);
      if (d == c) break;
      Append(cv, d);
    }
    Finish(cv, TK_STR);
  } else if (IsLetter(c)) {
    while (IsLetter(in.ch)) {
      Append(cv, in.ch);
      GetChar(cv);
    }
    Finish(cv, TK_WORD);
  } else {
    Finish(cv, TK_WORD);  // empty, stays current
    return 0;
  }
  int index = ColorName_Find(cv->tok.text.c_str());
  return index < 0 ? 0 : int(ColorName_Value(index));
}

// On true, the label is in tok.text but tok.kind still belongs to the earlier token, so callers
// must go by the result. On false, NextToken has already read the token found instead.
bool ReadTextLabel(ScenarioConv* cv) {
  Input& in = cv->in;
  while (in.ch == ' ' || in.ch == '\n') GetChar(cv);
  if (!(IsLetter(in.ch) || in.ch == '_')) {
    NextToken(cv);
    return false;
  }
  Begin(cv);
  auto run = [&] {
    while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_') {
      Append(cv, U16_Fold(char16_t(in.ch)));
      GetChar(cv);
    }
  };
  run();
  // The part after '@' may be empty or begin with a digit; just the first part has to start with a
  // letter or underscore.
  if (in.ch == '@') {
    Append(cv, '@');
    GetChar(cv);
    run();
  }
  return true;
}

// ---- statement-level tokens ------------------------------------------------------------------

void NextCmdToken(ScenarioConv* cv) {
  // Each expansion pushes text back and loops, so the token finally returned may come from inside
  // a macro body, and bodies may call further macros.
  for (;;) {
    ReadToken(cv);
    Token& t = cv->tok;
    if (t.kind == TK_DOLLAR) {
      ReadToken(cv);
      bool word = t.kind == TK_WORD || t.kind == TK_KEY;  // "p" and "k" are keywords too
      if (word && t.text == u"e") {
        t.text = u"\n";
        return Finish(cv, TK_DOLLAR_E);
      }
      if (word && t.text == u"p") {
        t.text.clear();
        return Finish(cv, TK_DOLLAR_P);
      }
      if (word && t.text == u"k") {
        // Rewritten as tag text and read again, so "$k" takes the same path as a written "<k>".
        UngetString(cv, u"<k>");
        continue;
      }
      if (word) {
        u16 name = t.text;
        auto it = cv->macros.find(Fold(name));
        if (it == cv->macros.end()) {
          // Entered before the error is raised, so later uses of the name find an entry and the
          // error is not repeated.
          cv->macros[Fold(name)] = MacroDef{};
          Error(cv, u"未定義のマクロ " + name + u"\r\n");
          return Finish(cv, TK_EOF);  // not reached inside a file
        }
        CountExpansion(cv, name);
        // This form reads no arguments: the body goes in as written, and a "$name" inside it is
        // then read as another macro call.
        UngetString(cv, it->second.body);
        continue;
      }
      if (t.kind == TK_NUM) return Finish(cv, TK_DOLLAR_NUM);
      return;
    }
    if (t.kind == TK_ASSIGN) {
      // '=' before a word is a call with arguments. Before anything else the '=' is dropped and
      // the token after it is returned.
      ReadToken(cv);
      if (t.kind == TK_WORD || t.kind == TK_KEY) {
        ExpandMacro(cv);
        continue;
      }
      return;
    }
    return;
  }
}

// Pushes the expansion of the macro named by the current token back into the input.
void ExpandMacro(ScenarioConv* cv) {
  // Copied, because ReadMacroArg overwrites tok.text.
  u16 name = cv->tok.text;
  auto it = cv->macros.find(Fold(name));
  if (it == cv->macros.end()) return Error(cv, u"未定義のマクロ " + name + u"\r\n");
  CountExpansion(cv, name);
  const MacroDef& m = it->second;
  if (!m.hasParams) return UngetString(cv, m.body);
  std::vector<u16> args;
  size_t n = m.params.size();
  // Arguments are separated by spaces; quoted ones arrive without their quotes. A line end or ';'
  // may stop the list early, and the missing ones take their defaults. Any other token, the end of
  // input included, is an error.
  while (args.size() < n) {
    ReadMacroArg(cv);
    int k = cv->tok.kind;
    if (k == TK_WORD || k == TK_STR || k == TK_NUM || k == TK_KEY) {
      args.push_back(cv->tok.text);
      continue;
    }
    if (k == TK_EOL) break;
    if (k == TK_SEMI) {
      UngetString(cv, u";");
      break;
    }
    return Error(cv, u"マクロ引数エラー " + cv->tok.text + u"\r\n");
  }
  // With the list full, one more token is taken so that the line feed ending the call is consumed
  // here as well, as the early break does. A ';' goes back for the next reader.
  if (args.size() == n) {
    ReadMacroArg(cv);
    if (cv->tok.kind == TK_SEMI) UngetString(cv, u";");
  }
  u16 out;
  const u16& body = m.body;
  for (size_t i = 0; i < body.size(); ++i) {
    char16_t c = body[i];
    // A '$' not followed by a letter or underscore, as in "$1", is copied unchanged.
    if (c == '$' && i + 1 < body.size() && (IsLetter(body[i + 1]) || body[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < body.size() && (IsLetter(body[j]) || IsDigit(body[j]) || body[j] == '_')) ++j;
      u16 pname = body.substr(i + 1, j - i - 1);
      size_t p = 0;
      while (p < n && (pname.size() > 63 || !U16_IEquals(m.params[p].first, pname))) ++p;
      if (p == n) return Error(cv, u"マクロ引数エラー $" + pname + u"\r\n");
      // With parameters x (default 5) and y (default 7), the single argument 3 turns "$x,$y" into
      // "3,7".
      out += p < args.size() ? args[p] : m.params[p].second;
      // One less than j, because the loop's ++i then lands on the first character after the name.
      i = j - 1;
      continue;
    }
    out.push_back(c);
  }
  // Nothing is pushed back until the whole body has been substituted, so an unknown parameter
  // leaves no partial text in the input.
  UngetString(cv, out);
}

// One lookup: the result is not looked up again, so an alias of an alias is not followed. An
// unlisted name comes back unchanged.
u16 Alias(ScenarioConv* cv, const u16& name) {
  auto it = cv->aliases.find(Fold(name));
  return it == cv->aliases.end() ? name : it->second;
}

// ---- macro files -----------------------------------------------------------------------------

void ReadMacroFileToken(ScenarioConv* cv) {
  // Line feeds are tokens here, since statements end with the line. Keyword tokens depend on the
  // table that RegisterKeywords filled last.
  Begin(cv);
  Input& in = cv->in;
  for (;;) {
    int c = in.ch;
    Mark(cv);
    if (c == ' ') {
      GetChar(cv);
      continue;
    }
    if (c < 0) return Finish(cv, TK_EOF);
    if (c == '\n') return Single(cv, TK_EOL, c);
    if (c == '\\') {
      GetChar(cv);
      if (in.ch == '\n') {
        GetChar(cv);
        continue;
      }
      cv->tok.text = u"\\";
      return Finish(cv, TK_TEXT);
    }
    if (c == ';') {
      while (in.ch >= 0 && in.ch != '\n') GetChar(cv);
      // The line feed is left in place, so a line ending in a comment still yields TK_EOL.
      continue;
    }
    if (c == '$') return Single(cv, TK_DOLLAR, c);
    if (c == ':') return Single(cv, TK_COLON, c);
    if (c == '=') return Single(cv, TK_ASSIGN, c);
    if (c == '"' || c == '\'') return ReadQuoted(cv);
    if (c > 127) {
      while (in.ch > 127) {
        Append(cv, in.ch);
        GetChar(cv);
      }
      return Finish(cv, TK_TEXT);
    }
    if (IsLetter(c) || c == '_') {
      bool dot = false;
      while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_' || in.ch == '.' || in.ch == '-') {
        if (in.ch == '.') dot = true;
        Append(cv, U16_Fold(char16_t(in.ch)));
        GetChar(cv);
      }
      if (dot) return Finish(cv, TK_STR);
      cv->tok.code = LookupKeyword(cv, cv->tok.text);
      return Finish(cv, cv->tok.code ? TK_KEY : TK_WORD);
    }
    if (IsDigit(c)) {
      bool word = false;
      while (IsLetter(in.ch) || IsDigit(in.ch) || in.ch == '_' || in.ch == '.') {
        if (IsLetter(in.ch) || in.ch == '_') word = true;
        Append(cv, U16_Fold(char16_t(in.ch)));
        GetChar(cv);
      }
      return Finish(cv, word ? TK_WORD : TK_NUM);
    }
    // Consuming the unknown character matters: the recovery loop in ReadMacroFile relies on each
    // read moving forward.
    return Single(cv, TK_OTHER, c);
  }
}

namespace {

// The rest of the line as a macro body, from the current character.
u16 ReadMacroValue(ScenarioConv* cv) {
  Input& in = cv->in;
  u16 body;
  auto add = [&](char16_t c) {
    if (body.size() < kTokenMax) body.push_back(c);
  };
  for (;;) {
    int c = in.ch;
    if (c < 0 || c == '\n') break;
    if (c == ' ') {
      // Runs of spaces shrink to one, including at the start: " = x" gives a body beginning with a
      // space.
      if (body.empty() || body.back() != ' ') add(' ');
      GetChar(cv);
      continue;
    }
    if (c == '\\') {
      GetChar(cv);
      if (in.ch == '\n') {
        GetChar(cv);
        continue;
      }
      // The backslash is kept, and the character after it is handled by the next pass as usual.
      add('\\');
      continue;
    }
    if (c == ';') {
      GetChar(cv);
      // ';' and '\' at the line end put a ';' and a line feed into the body and carry on with the
      // next line, so one body can hold several lines.
      if (in.ch == '\\') {
        GetChar(cv);
        if (in.ch == '\n') {
          add(';');
          add('\n');
          GetChar(cv);
          continue;
        }
        UngetChar(cv, '\\');
      }
      // Pushed back in reverse, '\' before ';', so the ';' is current again and ReadMacroFileToken
      // skips the rest as a comment.
      UngetChar(cv, ';');
      break;
    }
    add(char16_t(c));
    GetChar(cv);
  }
  return body;
}

u16 FoldedNoExt(const u16& path) {
  u16 p = path;
  const char16_t* name = Path_GetFileName(p.c_str());
  const char16_t* ext = Path_GetExtension(p.c_str());
  // The - 1 removes the dot too, so a path with and without its extension gives the same key.
  if (ext && ext > name) p.resize(size_t(ext - p.c_str()) - 1);
  return Fold(p);
}

void MacroSyntax(ScenarioConv* cv) { Error(cv, u"macro 文法エラー\r\n"); }

void ReadMacroFile(ScenarioConv* cv, const u16& path);

// On entry the current token begins a statement; on a normal return it is the first token not yet
// handled. A syntax error leaves through Error.
void MacroStatement(ScenarioConv* cv) {
  Token& t = cv->tok;
  if (t.kind == TK_EOL) return ReadMacroFileToken(cv);
  if (t.kind == TK_KEY && (t.code == KW_MACRO || t.code == KW_ALIAS)) {
    bool isMacro = t.code == KW_MACRO;
    ReadMacroFileToken(cv);
    if (t.kind != TK_WORD) return;  // dropped; the token is the next statement
    u16 name = t.text;
    if (name.size() > 255) return MacroSyntax(cv);
    u16 log = name;
    MacroDef def;
    ReadMacroFileToken(cv);
    // Each parameter is "$name" or "$name:default". "$x:5 $y" gives x the default 5 and y an empty
    // one.
    while (t.kind == TK_DOLLAR) {
      ReadMacroFileToken(cv);
      if (t.kind != TK_WORD) return MacroSyntax(cv);
      u16 pname = t.text, pdef;
      ReadMacroFileToken(cv);
      if (t.kind == TK_COLON) {
        ReadMacroFileToken(cv);
        if (t.kind != TK_WORD && t.kind != TK_KEY && t.kind != TK_NUM && t.kind != TK_STR)
          return MacroSyntax(cv);
        pdef = t.text;
        ReadMacroFileToken(cv);
      }
      log += u" " + pname + u":'" + pdef + u"'";
      def.params.emplace_back(pname, pdef);
    }
    def.hasParams = !def.params.empty();
    DebugLog(u"%s\n", log.c_str());
    if (t.kind != TK_ASSIGN) return MacroSyntax(cv);
    if (isMacro) {
      // The '=' token is consumed and its next character is current, so the body must be read
      // before any further token; it is taken as raw characters.
      def.body = ReadMacroValue(cv);
      DebugLog(u"macro %s = %s\n", name.c_str(), def.body.c_str());
      // emplace keeps an existing entry, so the first definition of a name wins; aliases work the
      // same way.
      cv->macros.emplace(Fold(name), std::move(def));
    } else {
      ReadMacroFileToken(cv);
      // An alias value is a single token, so text with spaces has to be quoted.
      cv->aliases.emplace(Fold(name), t.text);
    }
    return ReadMacroFileToken(cv);
  }
  if (t.kind == TK_KEY && t.code == KW_IMPORT) {
    ReadMacroFileToken(cv);
    if (t.kind != TK_WORD && t.kind != TK_STR) return MacroSyntax(cv);
    u16 name = t.text;
    ReadMacroFileToken(cv);
    if (t.kind != TK_EOL && t.kind != TK_EOF) return MacroSyntax(cv);
    u16 path;
    // The name is taken relative to the importing file's directory, and gets ".txt" when it holds
    // no dot.
    Path_GetDirectory(cv->in.path.c_str(), &path);
    path += name;
    if (name.find(u'.') == u16::npos) path += u".txt";
    u16 key = FoldedNoExt(path);
    // Importing files are in macroFiles as well, so this check must come first: a cycle is skipped
    // quietly, while importing a finished file again is a syntax error.
    for (const Input& saved : cv->includeStack)
      if (FoldedNoExt(saved.path) == key) return;  // a file that is itself importing
    for (const u16& read : cv->macroFiles)
      if (read == key) return MacroSyntax(cv);
    bool armed = cv->armed;
    // The importer's whole input state, push-back and line count included, is set aside, and the
    // imported file starts from a fresh Input.
    cv->includeStack.push_back(std::move(cv->in));
    cv->in = Input{};
    try {
      ReadMacroFile(cv, path);
    } catch (...) {
      // CloseInput works on cv->in, so it must run before the importer's state is moved back.
      // Statement errors are caught inside ReadMacroFile; whatever else is thrown passes through
      // here.
      CloseInput(cv);
      cv->in = std::move(cv->includeStack.back());
      cv->includeStack.pop_back();
      cv->armed = armed;
      throw;
    }
    CloseInput(cv);
    cv->in = std::move(cv->includeStack.back());
    cv->includeStack.pop_back();
    cv->armed = armed;
    cv->tok.text.clear();
    // Otherwise the imported file's TK_EOF would still be current and would end the importer's
    // loop too.
    cv->tok.kind = TK_EOL;  // the IMPORT line has ended
    return;
  }
  MacroSyntax(cv);
}

void ReadMacroFile(ScenarioConv* cv, const u16& path) {
  // Recorded before opening, so a file that could not be opened also counts as read.
  cv->macroFiles.push_back(FoldedNoExt(path));
  if (!BeginFile(cv, path, ReadMacroFileToken)) {
    DebugLog(u"macro file not opened : %s\n", path.c_str());
    return;
  }
  cv->armed = true;
  while (cv->tok.kind != TK_EOF) {
    // An error abandons one statement, not the file: reading resumes at the next token. The
    // callers close the input and put armed back.
    try {
      MacroStatement(cv);
    } catch (const ConvRecover&) {
      ReadMacroFileToken(cv);
    }
  }
}

}  // namespace

void ReadMacros(ScenarioConv* cv, const u16& path) {
  u16 key = FoldedNoExt(path);
  for (const u16& read : cv->macroFiles)
    if (read == key) return MacroSyntax(cv);
  bool armed = cv->armed;
  ReadMacroFile(cv, path);
  cv->armed = armed;
  CloseInput(cv);
}

// ---- keywords --------------------------------------------------------------------------------

namespace {
// Must stay in the order of the codes KW_CG to KW_SAVE, because Keyword_Name indexes by code -
// KW_CG. Variant spellings such as PARAMATER have codes of their own.
const char16_t* const kKeywordNames[] = {
    u"CG", u"CG_BG", u"FO", u"IF", u"PARAMATER", u"PARAMATAR", u"PARAMETER", u"GOTO", u"JUMP",
    u"CJUMP", u"SOUND", u"SOUNDSTOP", u"SOUNDWAIT", u"SE", u"WAIT", u"CHAR", u"CHARCLEAR",
    u"GOTOTEXT", u"JUMPTEXT", u"FONTSIZE", u"FONTPOSITION", u"SOUND_CTRL", u"TEXTMODE",
    u"TEXTSPEED", u"THEN", u"SLOW", u"NORMAL", u"LOOP", u"OFF", u"ON", u"CLEAR", u"DAY", u"FI",
    u"SABUN", u"AUTO", u"SL", u"SOUNDSTOPO", u"ENDING", u"BADEND", u"SUONDSTOP", u"HIRUYASUMI",
    u"FO_WHITE", u"OL", u"SOUNYUUKA", u"WO", u"CUT", u"SHAKE", u"FLASH", u"FACE", u"MAP",
    u"BREAK", u"TIME", u"TIMECLEAR", u"END", u"FL", u"CHARMODE", u"VOICE", u"SYNC", u"PAUSE",
    u"SHADEFO", u"CALL", u"SAVEINFO", u"CJUMPTEXT", u"LO", u"L", u"C", u"R", u"RO", u"LBO",
    u"LB", u"CB", u"RB", u"RBO", u"LFO", u"LF", u"CF", u"RF", u"RFO", u"Q", u"CHARMOVE",
    u"MAPRETURN", u"MAPPOS", u"STATUS", u"MAPLINK", u"MAPEND", u"RNDJUMP", u"WAITMS", u"CHANGE",
    u"CHECK", u"TIMERCLEAR", u"TIMERWAIT", u"TIMER", u"CANCELJUMP", u"PRIVATE", u"LEFT_TOP",
    u"LEFT_CENTER", u"LEFT_DOWN", u"CENTER_TOP", u"CENTER", u"CENTER_DOWN", u"RIGHT_TOP",
    u"RIGHT_CENTER", u"RIGHT_DOWN", u"CG_H", u"BU", u"TD", u"FONTCOLOR", u"FS", u"FC", u"FF",
    u"BLACK", u"BLUE", u"RED", u"GREEN", u"YELLOW", u"WHITE", u"SCENE_BEGIN", u"SCENE_END",
    u"BR", u"P", u"K", u"A", u"V", u"DOT", u"INDEX", u"IMGBLK", u"NA", u"EX", u"DR", u"PL",
    u"TM", u"MOVIE", u"CACHE", u"SELOOP", u"SESTOP", u"CGFILTER", u"CHARFILTER", u"CGWAIT",
    u"SCRIPT", u"LAYER", u"LAYERCLEAR", u"LAYERWAIT", u"NOVEL", u"MSGFRAME", u"LAYERCAMERA",
    u"LAYERCMD", u"AUTOMODE", u"OPENURL", u"SCENE", u"CHAPTER", u"EF", u"SCREEN", u"CUTIN",
    u"CUTINCLEAR", u"T", u"B", u"I", u"SAVE",
};
// Catches a missing or extra name, but not two that are swapped.
static_assert(sizeof(kKeywordNames) / sizeof(kKeywordNames[0]) == 158, "158 command keywords");
}  // namespace

const char16_t* Keyword_Name(int code) {
  if (code >= KW_CG && code <= KW_SAVE) return kKeywordNames[code - KW_CG];
  if (code == KW_MACRO) return u"MACRO";
  if (code == KW_ALIAS) return u"ALIAS";
  if (code == KW_IMPORT) return u"IMPORT";
  return nullptr;
}

// The two sets replace each other, so this has to run again when switching between macro files and
// scenario text. The loops need each set's codes to be consecutive.
void RegisterKeywords(ScenarioConv* cv, bool macroWords) {
  cv->keywords.clear();
  if (macroWords) {
    for (int code = KW_MACRO; code <= KW_IMPORT; ++code) cv->keywords[Fold(Keyword_Name(code))] = code;
    return;
  }
  for (int code = KW_CG; code <= KW_SAVE; ++code) cv->keywords[Fold(Keyword_Name(code))] = code;
}

}  // namespace conv
