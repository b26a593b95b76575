#include "adv/tag/tag_parser.h"

#include <cstring>

#include "base/wstr.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "svg/value_parse.h"

namespace {

// Token kinds of the tag lexer; the word lexer uses the first three.
enum Token : int {
  TOKEN_BAD = 0,     // a character no token starts with, or a quote left open
  TOKEN_END = 1,     // the terminating zero
  TOKEN_WORD = 2,
  TOKEN_OPEN = 3,    // '<'
  TOKEN_CLOSE = 4,   // '>'
  TOKEN_SLASH = 5,   // '/'
  TOKEN_EQUALS = 6,  // '='
  TOKEN_QUOTED = 7,  // the text between two quotes of one kind
};

struct Lexer {
  const char16_t* text;
  size_t next = 0;    // read cursor: the unit after the current token
  size_t start = 0;   // the current token's text
  size_t length = 0;
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Letters outside ASCII that have no case: kana (with the iteration and prolonged-sound marks),
// CJK ideographs and their compatibility forms, Hangul syllables, half-width katakana.
bool isUncasedLetter(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x3005, 0x3007}, {0x3041, 0x3096}, {0x309D, 0x309F},
      {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF}, {0xFF66, 0xFF9F},
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

bool isLetter(char16_t c) {
  if (c < 0x80) return isAsciiLetter(c);
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // half of a pair: not a character by itself
  return U16_Fold(c) != c || U16_Upper(c) != c || isUncasedLetter(c);
}

bool isWordPart(char16_t c) { return isLetter(c) || isDigit(c) || c == u'-' || c == u':' || c == u'_'; }

int single(Lexer& lx, size_t at, int kind) {
  lx.start = at;
  lx.length = 1;
  lx.next = at + 1;
  return kind;
}

// Skips the blanks before a token; the token starts (empty) at the character returned.
char16_t startToken(Lexer& lx) {
  size_t at = lx.next;
  while (isBlank(lx.text[at])) ++at;
  lx.start = lx.next = at;
  lx.length = 0;
  return lx.text[at];
}

// A word from the current start: its first character taken, then every character `part` takes.
int word(Lexer& lx, bool (*part)(char16_t)) {
  size_t end = lx.start + 1;
  while (part(lx.text[end])) ++end;
  lx.length = end - lx.start;
  lx.next = end;
  return TOKEN_WORD;
}

int nextToken(Lexer& lx) {
  char16_t c = startToken(lx);
  size_t at = lx.start;
  switch (c) {
    case 0: return TOKEN_END;
    case u'<': return single(lx, at, TOKEN_OPEN);
    case u'>': return single(lx, at, TOKEN_CLOSE);
    case u'/': return single(lx, at, TOKEN_SLASH);
    case u'=': return single(lx, at, TOKEN_EQUALS);
    case u'"':
    case u'\'': {
      size_t end = at + 1;
      while (lx.text[end] && lx.text[end] != c) ++end;
      lx.next = end;
      if (!lx.text[end]) return TOKEN_BAD;
      lx.start = at + 1;
      lx.length = end - at - 1;
      lx.next = end + 1;
      return TOKEN_QUOTED;
    }
    default: break;
  }
  return isLetter(c) ? word(lx, isWordPart) : single(lx, at, TOKEN_BAD);
}

bool isSplitWordPart(char16_t c) { return isLetter(c) || isDigit(c) || c == u'_'; }

int nextWord(Lexer& lx) {
  char16_t c = startToken(lx);
  if (!c) return TOKEN_END;
  return isLetter(c) || c == u'_' ? word(lx, isSplitWordPart) : single(lx, lx.start, TOKEN_BAD);
}

// Copies the current token behind `prefix` units already in out (room for limit units and the
// terminator); false, with a debug line, when it does not fit.
bool copyToken(const Lexer& lx, char16_t* out, size_t prefix, size_t limit, const char16_t* what) {
  if (lx.length > limit) {
    DebugLog(u"! tag: %s longer than %d characters\n", what, static_cast<int>(limit));
    return false;
  }
  std::memcpy(out + prefix, lx.text + lx.start, lx.length * sizeof(char16_t));
  out[prefix + lx.length] = 0;
  return true;
}

// The attributes after the name, up to the closing '>'; false on any fault.
bool parseAttributes(Lexer& lx, XmlNode* node) {
  char16_t name[TAG_NAME_MAX + 1];
  char16_t value[TAG_VALUE_MAX + 1];
  for (;;) {
    switch (nextToken(lx)) {
      case TOKEN_CLOSE: return true;
      case TOKEN_SLASH: return nextToken(lx) == TOKEN_CLOSE;
      case TOKEN_WORD: break;
      default: return false;
    }
    if (!copyToken(lx, name, 0, TAG_NAME_MAX, u"an attribute name")) return false;
    if (nextToken(lx) != TOKEN_EQUALS || nextToken(lx) != TOKEN_QUOTED) return false;
    if (!copyToken(lx, value, 0, TAG_VALUE_MAX, u"a value")) return false;
    XmlNode_addAttr(node, name, value);
  }
}

int split(const char16_t* text, char16_t* const outputs[3]) {
  for (int i = 0; i < 3; ++i)
    if (outputs[i]) outputs[i][0] = 0;
  if (!text) return 0;
  Lexer lx{text};
  int kind = nextWord(lx);
  int taken = 0;
  while (kind == TOKEN_WORD && taken < 3) {
    if (outputs[taken] && !copyToken(lx, outputs[taken], 0, TAG_WORD_UNITS - 1, u"a word")) return 0;
    ++taken;
    kind = nextWord(lx);
  }
  return taken > 0 && kind == TOKEN_END ? 1 : 0;
}

}  // namespace

XmlNode* TagParser_parse(const char16_t* text) {
  if (!text) return nullptr;
  Lexer lx{text};
  if (nextToken(lx) != TOKEN_OPEN) return nullptr;
  char16_t name[TAG_NAME_MAX + 2];  // a closing tag's '/', the name, the terminator
  size_t prefix = 0;
  int kind = nextToken(lx);
  if (kind == TOKEN_SLASH) {
    name[prefix++] = u'/';
    kind = nextToken(lx);
  }
  if (kind != TOKEN_WORD || !copyToken(lx, name, prefix, TAG_NAME_MAX, u"a tag name")) return nullptr;
  XmlNode* node = XmlNode_create(name, nullptr);
  if (parseAttributes(lx, node)) return node;
  XmlNode_delete(node);
  return nullptr;
}

XmlNode* Tag_vformat(const char16_t* format, va_list args) {
  char16_t text[TAG_TEXT_MAX + 1];
  if (Fmt_VFormat(text, TAG_TEXT_MAX + 1, format ? format : u"", args) < 0) {
    DebugLog(u"! tag: the formatted tag is longer than %d characters\n", static_cast<int>(TAG_TEXT_MAX));
    return nullptr;
  }
  return TagParser_parse(text);
}

XmlNode* Tag_format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  XmlNode* node = Tag_vformat(format, args);
  va_end(args);
  return node;
}

int TagParser_splitWords(const char16_t* text, char16_t* word1, char16_t* word2, char16_t* word3) {
  char16_t* const outputs[3] = {word1, word2, word3};
  return split(text, outputs);
}

int TagParser_splitWordsW(const char16_t* text, char16_t* word1, char16_t* word2, char16_t* word3) {
  if (!word1 || !word2 || !word3) {
    DebugLog(u"! TagParser_splitWordsW: an output is missing\n");
    return 0;
  }
  return TagParser_splitWords(text, word1, word2, word3);
}

int Tag_getBool(const XmlNode* node, const char16_t* name, int def) {
  const char16_t* value = XmlNode_getAttr(node, name);
  if (WStr_IsBlank(value)) return def;
  return U16_ICmp(value, u"true") == 0 ? 1 : 0;
}

float Tag_getFloat(const XmlNode* node, const char16_t* name, float def) {
  const char16_t* value = XmlNode_getAttr(node, name);
  if (WStr_IsBlank(value)) return def;
  float seconds = 0;
  ValueParse_time(value, &seconds);
  return seconds;
}

std::u16string TagParser_write(const XmlNode* tag) {
  std::u16string text = u"<" + std::u16string(XmlNode_name(tag));
  for (int i = 0; i < XmlNode_attrCount(tag); ++i) {
    std::u16string value = XmlNode_attrValue(tag, i);
    char16_t quote = value.find(u'\'') == std::u16string::npos ? u'\'' : u'"';
    text += u" " + std::u16string(XmlNode_attrName(tag, i)) + u"=" + quote + value + quote;
  }
  return text + u">";
}
