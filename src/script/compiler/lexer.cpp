// The character reader and the two tokenizers. The preprocessor is in preprocessor.cpp.
//
// Line numbers count the line feeds the reader has moved past, so a token followed by the
// end of its line still reports its own line.
#include <algorithm>
#include <cstring>

#include "script/compiler/lexer.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {
// The class groups the words: 1 for statements and other syntax words, 2 for storage classes, 3
// for types, 4 for qualifiers and 5 for calling conventions.
struct Keyword {
  const char16_t* word;
  int klass;
};
// Sorted: a keyword's code is 54 + its position.
const Keyword kKeywords[] = {
    {u"__cdecl", 5}, {u"__stdcall", 5}, {u"auto", 2}, {u"break", 1}, {u"case", 1},
    {u"char", 3}, {u"const", 4}, {u"continue", 1}, {u"default", 1}, {u"do", 1},
    {u"double", 3}, {u"else", 1}, {u"extern", 2}, {u"float", 3}, {u"for", 1},
    {u"goto", 1}, {u"if", 1}, {u"int", 3}, {u"long", 3}, {u"register", 2},
    {u"return", 1}, {u"short", 3}, {u"signed", 3}, {u"sizeof", 1}, {u"static", 2},
    {u"struct", 1}, {u"switch", 1}, {u"typedef", 1}, {u"union", 1}, {u"unsigned", 3},
    {u"void", 3}, {u"volatile", 4}, {u"while", 1},
};
constexpr int kKeywordCount = int(sizeof kKeywords / sizeof kKeywords[0]);
// Longest text, in UTF-16 units, of a name, number or quoted token; anything longer becomes
// TK_ERROR with its text cleared.
constexpr size_t kRawTextMax = 2046;

bool IsLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
int HexValue(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Delivers UTF-16 units from the stream or from the text in memory, and -1 at the end. A stream
// character above 0xFFFF is split in two, and its second half waits in pendingLow for the next
// call.
int32_t ReadSource(TokenIn* in) {
  if (in->pendingLow >= 0) {
    int32_t low = in->pendingLow;
    in->pendingLow = -1;
    return low;
  }
  if (!in->stream) {
    if (in->memoryPos >= in->memory.size()) return -1;
    ++in->sourceReads;
    return in->memory[in->memoryPos++];
  }
  int v = StreamIO_Getc(in->stream);
  if (v < 0) return -1;
  ++in->sourceReads;
  if (v > 0xFFFF) {
    if (v > 0x10FFFF) return 0xFFFD;
    // For U+1F600 this leaves 0xF600, which gives the high half 0xD83D and the low half 0xDE00.
    v -= 0x10000;
    in->pendingLow = 0xDC00 + (v & 0x3FF);
    return 0xD800 + (v >> 10);
  }
  return v;
}

int32_t SetToken(Token* token, int32_t kind) {
  token->kind = kind;
  return kind;
}
}  // namespace

int Token_KeywordClass(int32_t code) {
  if (code < KW_AUTO || code > KW_WHILE) return 0;
  return kKeywords[code - TK_KEYWORD].klass;
}

int32_t Token_KeywordCode(const std::u16string& word) {
  // The binary search needs the table in code unit order, where the underscore sorts before the
  // small letters. A word added to the table shifts the code of every word after it.
  int lo = 0, hi = kKeywordCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int cmp = word.compare(kKeywords[mid].word);
    if (cmp == 0) return TK_KEYWORD + mid;
    if (cmp < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return TK_IDENT;
}

// ---- TokenIn ----------------------------------------------------------------------------------

static TokenIn* Start(TokenIn* in) {
  in->pushBack.reserve(64);
  // Loads the first character: from here on in->c is the current, not yet consumed, character that
  // the tokenizers look at.
  TokenIn_Next(in);
  in->line = 1;
  if (in->c == 0xFEFF) TokenIn_Next(in);  // a byte-order mark is no text
  return in;
}

TokenIn* TokenIn_Open(StreamIO* stream) {
  if (!stream) return nullptr;
  TokenIn* in = new TokenIn;
  in->stream = stream;
  return Start(in);
}

TokenIn* TokenIn_OpenText(const std::u16string& text) {
  TokenIn* in = new TokenIn;
  in->memory = text;
  return Start(in);
}

void TokenIn_Close(TokenIn* in) {
  if (!in) return;
  // The reader owns the stream passed to TokenIn_Open, so the caller must not close it as well.
  StreamIO_Close(in->stream);
  delete in;
}

void TokenIn_Next(TokenIn* in) {
  if (in->c == '\n') ++in->line;
  for (;;) {
    int32_t c;
    // Characters put back are read before the source, the latest one first.
    if (!in->pushBack.empty()) {
      c = in->pushBack.back();
      in->pushBack.pop_back();
    } else {
      c = ReadSource(in);
      if (c == 0) {
        // Only the first fault is kept, with its line. The NUL is then turned into a space, since
        // the tokenizer takes a 0 for the end of the input.
        if (!in->fault) {
          in->fault = u"NUL 文字があります";
          in->faultLine = in->line;
        }
        c = ' ';
      }
    }
    // Carriage returns are dropped, so CR LF line ends look like a plain line feed to everything
    // above.
    if (c == '\r') continue;
    in->c = c;
    return;
  }
}

void TokenIn_PutChar(TokenIn* in, char16_t c) {
  // When the stack is full the character is lost, and overflow records that the input is no longer
  // complete.
  if (in->pushBack.size() >= kPushBackMax) {
    DebugLog(u"TokenIn_PutChar : stack err\n");
    in->overflow = true;
    return;
  }
  // The current character moves to the stack and c takes its place. The end of input is not
  // pushed: as a char16_t the -1 would come back as 0xFFFF, and reading the source again reports
  // the end anyway.
  if (in->c >= 0) in->pushBack.push_back(char16_t(in->c));
  in->c = c;
  if (c == '\n') --in->line;
}

void TokenIn_PutString(TokenIn* in, const std::u16string& text) {
  // Goes from the last character to the first so that the text is read back forwards.
  for (size_t i = text.size(); i-- > 0;) TokenIn_PutChar(in, text[i]);
}

void TokenIn_PutToken(TokenIn* in, const Token& token) {
  switch (token.kind) {
    case TK_END: case TK_ERROR: return;
    // Quotes are not part of the token's text and have to be added again. Escapes were kept as
    // written, so the string reads back as the same token.
    case TK_STRING: TokenIn_PutString(in, u"\"" + token.text + u"\""); return;
    case TK_MESSAGE: TokenIn_PutString(in, u"$\"" + token.text + u"\""); return;
    default: TokenIn_PutString(in, token.text); return;
  }
}

// ---- Tokenizers -------------------------------------------------------------------------------

// The body of a string or message text after its opening quote, up to the closing quote.
static int32_t ReadQuoted(TokenIn* in, Token* token, int32_t kind) {
  for (;;) {
    int32_t c = in->c;
    if (c == '"') {
      TokenIn_Next(in);
      break;
    }
    // A string may not run over a line end without a backslash. The line feed is not consumed, so
    // it is still there as the next token.
    if (c < 0 || c == '\n' || token->text.size() > kRawTextMax) {
      token->text.clear();
      return SetToken(token, TK_ERROR);
    }
    if (c == '\\') {
      TokenIn_Next(in);
      if (in->c == '\n') {  // a continued line
        TokenIn_Next(in);
        continue;
      }
      if (in->c < 0) {
        token->text.clear();
        return SetToken(token, TK_ERROR);
      }
      // The backslash stays in the text together with the character after it, so an escaped quote
      // does not end the string; Lexer_Unescape decodes such pairs.
      token->text += u'\\';
      c = in->c;
    }
    token->text += char16_t(c);
    TokenIn_Next(in);
  }
  // The closing quote is tested before the length inside the loop, so a text that passed the limit
  // with its last character is caught here.
  if (token->text.size() > kRawTextMax) {
    token->text.clear();
    return SetToken(token, TK_ERROR);
  }
  return SetToken(token, kind);
}

int32_t Lexer_ReadRawToken(TokenIn* in, Token* token) {
  token->text.clear();
  for (;;) {
    int32_t c = in->c;
    if (c <= 0) return SetToken(token, TK_END);
    // Each unit outside ASCII is a token of its own, so a character stored as a surrogate pair
    // gives two.
    if (c > 127) {
      token->text = char16_t(c);
      TokenIn_Next(in);
      return SetToken(token, TK_WIDE);
    }
    if (IsLetter(c)) {
      while (IsLetter(in->c) || IsDigit(in->c)) {
        token->text += char16_t(in->c);
        TokenIn_Next(in);
      }
      if (token->text.size() > kRawTextMax) {
        token->text.clear();
        return SetToken(token, TK_ERROR);
      }
      return SetToken(token, TK_IDENT);
    }
    if (IsDigit(c)) {
      TokenIn_Next(in);
      if (c == '0' && (in->c == 'x' || in->c == 'X')) {
        TokenIn_Next(in);
        uint32_t value = 0;
        // The value wraps at 32 bits and is rewritten as signed decimal text: 0xFFFFFFFF becomes
        // "-1". A bare 0x gives "0".
        for (int d; (d = HexValue(in->c)) >= 0; TokenIn_Next(in)) value = value * 16 + uint32_t(d);
        std::string digits = std::to_string(int32_t(value));
        token->text.assign(digits.begin(), digits.end());
        return SetToken(token, TK_NUMBER);
      }
      token->text = char16_t(c);
      bool dot = false;
      // Only one dot is taken: 1.2.3 gives the number 1.2, then a dot, then 3.
      while (IsDigit(in->c) || (in->c == '.' && !dot)) {
        if (in->c == '.') dot = true;
        token->text += char16_t(in->c);
        TokenIn_Next(in);
      }
      if (token->text.size() > kRawTextMax) {
        token->text.clear();
        return SetToken(token, TK_ERROR);
      }
      return SetToken(token, TK_NUMBER);
    }
    // From here c is the character already consumed and in->c the one after it, which decides the
    // two-character forms.
    TokenIn_Next(in);
    switch (c) {
      case '"':
        return ReadQuoted(in, token, TK_STRING);
      case '$':
        if (in->c == '"') {
          TokenIn_Next(in);
          return ReadQuoted(in, token, TK_MESSAGE);
        }
        if (in->c == '$') {
          TokenIn_Next(in);
          token->text = u"$$";
          return SetToken(token, TK_MESSAGE_END);
        }
        token->text = u"$";
        return SetToken(token, TK_CHAR);
      case '/':
        if (in->c == '*') {
          // An unclosed comment runs to the end of the input, so the line where it opened is saved
          // for the fault.
          int32_t line = in->line;
          TokenIn_Next(in);
          int32_t previous = 0;
          while (in->c >= 0 && !(previous == '*' && in->c == '/')) {
            previous = in->c;
            TokenIn_Next(in);
          }
          if (in->c >= 0) {
            TokenIn_Next(in);
          } else if (!in->fault) {
            in->fault = u"コメントが閉じていません";
            in->faultLine = line;
          }
          // The comment counts as one space, which keeps the names on either side of it apart.
          token->text = u" ";
          return SetToken(token, TK_CHAR);
        }
        if (in->c == '/') {
          while (in->c >= 0 && in->c != '\n') TokenIn_Next(in);
          // The line feed is left in place, so a line comment does not hide the end of its line.
          continue;
        }
        token->text = u"/";
        return SetToken(token, TK_CHAR);
      case '\\':
        // A backslash at the end of a line disappears along with the line feed, joining the two
        // lines; the line count still advances.
        if (in->c == '\n') {
          TokenIn_Next(in);
          continue;
        }
        token->text = u"\\";
        return SetToken(token, TK_CHAR);
      default:
        token->text = char16_t(c);
        return SetToken(token, TK_CHAR);
    }
  }
}

// Adds keywords and operators to the raw tokens and skips spaces and tabs, which include replaced
// comments. Line feeds are passed on as TK_CHAR.
int32_t Lexer_ReadToken(TokenIn* in, Token* token) {
  int32_t kind;
  do {
    kind = Lexer_ReadRawToken(in, token);
  } while (kind == TK_CHAR && (token->text == u" " || token->text == u"\t"));
  if (kind == TK_IDENT) return SetToken(token, Token_KeywordCode(token->text));
  if (kind != TK_CHAR) return kind;

  // Operators: the longest that the following characters form.
  auto follow = [&](char16_t c) {
    if (in->c != c) return false;
    // The text grows along with the match, so TokenIn_PutToken can put back the whole operator.
    token->text += c;
    TokenIn_Next(in);
    return true;
  };
  switch (token->text[0]) {
    case '#': return SetToken(token, TK_HASH);
    case '\\': return SetToken(token, TK_BACKSLASH);
    case '$': return SetToken(token, TK_DOLLAR);
    case '(': return SetToken(token, TK_LPAREN);
    case ')': return SetToken(token, TK_RPAREN);
    case '[': return SetToken(token, TK_LBRACKET);
    case ']': return SetToken(token, TK_RBRACKET);
    case '{': return SetToken(token, TK_LBRACE);
    case '}': return SetToken(token, TK_RBRACE);
    case ',': return SetToken(token, TK_COMMA);
    case ';': return SetToken(token, TK_SEMI);
    case ':': return SetToken(token, TK_COLON);
    case '.': return SetToken(token, TK_DOT);
    case '?': return SetToken(token, TK_QUESTION);
    case '~': return SetToken(token, TK_TILDE);
    case '-':
      if (follow('>')) return SetToken(token, TK_ARROW);
      if (follow('-')) return SetToken(token, TK_DEC);
      if (follow('=')) return SetToken(token, TK_SUBEQ);
      return SetToken(token, TK_SUB);
    case '!': return SetToken(token, follow('=') ? TK_NE : TK_NOT);
    case '+':
      if (follow('+')) return SetToken(token, TK_INC);
      if (follow('=')) return SetToken(token, TK_ADDEQ);
      return SetToken(token, TK_ADD);
    case '*': return SetToken(token, follow('=') ? TK_MULEQ : TK_MUL);
    case '/': return SetToken(token, follow('=') ? TK_DIVEQ : TK_DIV);
    case '%': return SetToken(token, follow('=') ? TK_MODEQ : TK_MOD);
    case '<':
      // "<<=" is matched in two steps: the second "<" makes it a shift, then "=" makes it the
      // assigning form.
      if (follow('<')) return SetToken(token, follow('=') ? TK_SHLEQ : TK_SHL);
      return SetToken(token, follow('=') ? TK_LE : TK_LT);
    case '>':
      if (follow('>')) return SetToken(token, follow('=') ? TK_SHREQ : TK_SHR);
      return SetToken(token, follow('=') ? TK_GE : TK_GT);
    case '=': return SetToken(token, follow('=') ? TK_EQ : TK_ASSIGN);
    case '&':
      if (follow('&')) return SetToken(token, TK_ANDAND);
      return SetToken(token, follow('=') ? TK_ANDEQ : TK_AMP);
    case '|':
      if (follow('|')) return SetToken(token, TK_OROR);
      return SetToken(token, follow('=') ? TK_OREQ : TK_BITOR);
    default:
      return TK_CHAR;  // "^", "@", "'", the line feed and the rest stay characters
  }
}

std::u16string Lexer_Unescape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char16_t e = text[++i];
    switch (e) {
      case '"': case '\'': case '\\': out += e; break;
      case 'a': out += char16_t(7); break;
      case 'n': out += char16_t(10); break;
      case 'r': out += char16_t(13); break;
      case 't': out += char16_t(9); break;
      case 'x': {
        uint32_t value = 0;
        // Takes at most two hex digits: \x414 gives "A" followed by a plain "4". With no digit
        // after the x the result is a 0 unit.
        for (int n = 0; n < 2 && i + 1 < text.size() && HexValue(text[i + 1]) >= 0; ++n)
          value = value * 16 + uint32_t(HexValue(text[++i]));
        out += char16_t(value);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          uint32_t value = uint32_t(e - '0');
          // Up to three octal digits, the first already read: \101 gives 65, the letter "A".
          for (int n = 1; n < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n)
            value = value * 8 + uint32_t(text[++i] - '0');
          out += char16_t(value);
        } else {
          // Other escapes become a 0 unit followed by the character, so \k stays distinct from a
          // plain "k".
          out += char16_t(0);
          out += e;
        }
        break;
    }
  }
  return out;
}
