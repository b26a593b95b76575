// XML text parser. All state lives in one Parser record per call.
#include <cstring>
#include <mutex>

#include "base/str_pool.h"
#include "format/format_io.h"
#include "format/url.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {

// Counted in UTF-16 units. Longer names, values and text are cut at this length and the parse goes
// on.
constexpr size_t kMaxToken = 131071;
constexpr size_t kMaxAttrName = 63;
constexpr int kMaxDepth = 256;

enum Tok {
  kName = 0, kOpen = 1, kClose = 2, kSlash = 5, kEquals = 6, kQuestion = 7, kBang = 8,
  kValue = 12, kText = 14, kComment = 15, kDecl = 16, kPI = 17, kEnd = 21, kError = -1
};

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsTagSpace(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

enum class Outcome { End, Error, EndTag };

// Recursive-descent reader with one unit of lookahead in c and one token in tok. NextText reads
// between tags and NextTag inside them; the caller picks the one that fits the position, since
// both see the same units differently. Content drives the two and hangs new nodes under the node
// it is given. token holds the latest token only, so text needed after the next scan must be
// copied or interned first.
struct Parser {
  const char16_t* p;    // next unit
  const char16_t* end;
  int c = -1;           // current unit, -1 at the end
  int tok = kEnd;
  std::u16string token;
  bool cut = false;     // the current token was cut at the limit
  bool trace = false;   // debug trace wanted
  XmlDocument* doc = nullptr;
  std::vector<XmlAttr> attrs;  // scratch list of the element being read

  // p stands one past c, so while c is not -1 the address of c is p - 1, which the run copies in
  // NextText and NextTag rely on. At the end c stays -1 and repeated calls change nothing.
  void Advance() { c = p < end ? *p++ : -1; }
  int Peek(size_t k) const { return p + k < end ? p[k] : -1; }  // k = 0: the unit after c

  void Keep(char16_t ch) {
    if (ch == 0) return;  // NUL is no character of a document
    if (token.size() < kMaxToken) token.push_back(ch);
    else cut = true;
  }
  // Units above 0xFFFF become a surrogate pair: 99999 is 0x1869F, less 0x10000 leaves 0x869F,
  // which gives 0xD821 and 0xDE9F.
  void KeepCodePoint(uint32_t cp) {
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      cp -= 0x10000;
      Keep(char16_t(0xD800 + (cp >> 10)));
      Keep(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      Keep(char16_t(cp));
    }
  }
  void Begin() {
    token.clear();
    cut = false;
  }
  void NoteCut() {
    if (cut) DebugLog(u"! xml : token longer than %d characters cut\n", int(kMaxToken));
  }

  // '<' has been seen as c.
  int LessThan() {
    Begin();
    Advance();
    if (c == '!') {
      Advance();
      if (c == '-') {
        Advance();
        if (c == '-') { Advance(); return kComment; }
        return kError;
      }
      return kDecl;
    }
    if (c == '?') { Advance(); return kPI; }
    // c is now the slash or the first unit of the name, where NextTag has to go on.
    return kOpen;
  }

  // A reference after '&' (c is the unit after '&'). Appends what it stands for.
  void Reference() {
    if (c == '#') {
      Advance();
      // At most four hex or five decimal digits are read, so v stays at or below 99999 and cannot
      // overflow.
      uint32_t v = 0;
      int digits = 0;
      if (c == 'x') {
        Advance();
        for (int h; digits < 4 && (h = HexValue(c)) >= 0; digits++, Advance()) v = v * 16 + uint32_t(h);
      } else {
        for (; digits < 5 && IsDigit(c); digits++, Advance()) v = v * 10 + uint32_t(c - '0');
      }
      if (c != ';') return;  // dropped; the unit after it is read as text
      Advance();
      if (trace) DebugLog(u"%x\n", v);
      KeepCodePoint(v);
      return;
    }
    char16_t name[8];
    size_t n = 0;
    while ((IsAsciiLetter(c) || IsDigit(c)) && n < 8) { name[n++] = char16_t(c); Advance(); }
    if (c != ';') return;
    Advance();
    std::u16string_view s(name, n);
    if (s == u"lt") Keep('<');
    else if (s == u"gt") Keep('>');
    else if (s == u"amp") Keep('&');
    else if (s == u"quot") Keep('"');
    else if (s == u"apos") Keep('\'');
    else {  // unknown: keep the reference as written
      Keep('&');
      for (char16_t ch : s) Keep(ch);
      Keep(';');
    }
  }

  // Leading white space is skipped, so blank stretches between tags yield no token. Inside text,
  // tabs, line breaks and NULs are dropped but spaces stay: "  a\n  b" gives "a  b". Text stops
  // with c on '<', which the next call then handles.
  int NextText() {
    while (IsTagSpace(c)) Advance();
    if (c == -1) return kEnd;
    if (c == '<') return LessThan();
    Begin();
    // Fast path: copy runs of ordinary units at once.
    while (c != -1 && c != '<') {
      if (c == '&') {
        Advance();
        Reference();
        continue;
      }
      if (c != '\t' && c != '\n' && c != '\r' && c != 0) {
        const char16_t* run = p - 1;
        const char16_t* q = p;
        while (q < end && *q != '<' && *q != '&' && *q != '\t' && *q != '\n' && *q != '\r' && *q != 0) q++;
        size_t len = size_t(q - run);
        // Keep and this append both stop at kMaxToken, so token is never longer and the
        // subtraction cannot wrap.
        size_t room = kMaxToken - token.size();
        if (len > room) { len = room; cut = true; }
        token.append(run, len);
        // The whole run is consumed even when only part of it was stored; the Advance below loads
        // the unit that ended it.
        p = q;
      }
      Advance();
    }
    NoteCut();
    return kText;
  }

  // False when the input ends before the closing quote.
  bool QuotedValue() {
    // Only the same quote character ends the value, so the other kind may appear inside.
    // References are not decoded here: '&' is kept as it stands.
    int quote = c;
    Advance();
    Begin();
    bool literal = false, tested = false;
    while (c != quote) {
      if (c == -1) return false;
      if (!literal && c == '_') {
        // _xHHHH_ -> the character
        if (Peek(0) == 'x' && HexValue(Peek(1)) >= 0 && HexValue(Peek(2)) >= 0 &&
            HexValue(Peek(3)) >= 0 && HexValue(Peek(4)) >= 0 && Peek(5) == '_') {
          // "_x0041_" gives 'A': the four digits 0, 0, 4, 1 are shifted together, and seven
          // advances step past the closing underscore.
          Keep(char16_t(HexValue(Peek(1)) << 12 | HexValue(Peek(2)) << 8 | HexValue(Peek(3)) << 4 |
                        HexValue(Peek(4))));
          for (int k = 0; k < 7; k++) Advance();
        } else if (IsDigit(Peek(0)) && Peek(1) == '_' && Peek(2) == quote) {
          // "Save_3_" gives "Save"; three advances put c on the closing quote, which ends the
          // loop.
          for (int k = 0; k < 3; k++) Advance();  // a final _N_ is dropped
          continue;
        } else {
          Keep('_');
          Advance();
        }
      } else {
        Keep(char16_t(c));
        Advance();
      }
      // Tested once, as soon as five units are stored. A value that starts with XMLID keeps its
      // later underscore sequences as written.
      if (!tested && token.size() >= 5) {
        tested = true;
        literal = U16_NICmp(token.c_str(), u"XMLID", 5) == 0;
      }
    }
    Advance();
    NoteCut();
    return true;
  }

  int NextTag() {
    while (IsTagSpace(c)) Advance();
    if (c == -1) return kEnd;
    if (IsAsciiLetter(c)) {
      Begin();
      const char16_t* start = p - 1;
      const char16_t* q = p;
      while (q < end && (IsAsciiLetter(*q) || IsDigit(*q) || *q == '-' || *q == ':' || *q == '_')) q++;
      size_t len = size_t(q - start);
      if (len > kMaxToken) { len = kMaxToken; cut = true; }
      token.assign(start, len);
      p = q;
      Advance();
      NoteCut();
      return kName;
    }
    if (c == '"' || c == '\'') {
      return QuotedValue() ? kValue : kError;
    }
    if (c == '<') return LessThan();
    int t;
    switch (c) {
      case '>': t = kClose; break;
      case '/': t = kSlash; break;
      case '=': t = kEquals; break;
      case '?': t = kQuestion; break;
      case '!': t = kBang; break;
      default: return kError;
    }
    Begin();
    Keep(char16_t(c));
    Advance();
    return t;
  }

  void SkipComment() {
    // An unclosed comment swallows the rest of the input, and the next NextText reports kEnd.
    while (c != -1) {
      if (c == '-' && Peek(0) == '-' && Peek(1) == '>') {
        Advance(); Advance(); Advance();
        return;
      }
      Advance();
    }
  }
  void SkipDecl() {
    while (c != -1 && c != '>') Advance();
    if (c == '>') Advance();
  }
  void SkipPI() {
    while (c != -1) {
      if (c == '?' && Peek(0) == '>') {
        Advance(); Advance();
        return;
      }
      Advance();
    }
  }

  void Trace(int depth, const char16_t* fmt, const char16_t* a, const char16_t* b = nullptr) {
    std::u16string line(size_t(depth), u' ');
    line += fmt;
    DebugLog(line.c_str(), a, b);
  }

  // Content of a node until the end of input, an error or an end tag (its name left in token).
  Outcome Content(XmlNode* node, int depth) {
    // Bounds the recursion. The root's content is depth 0, and the test runs on entry, so an
    // element opened at depth 256 fails even when empty. The error passes up through every level
    // and ends the parse.
    if (depth > kMaxDepth) {
      DebugLog(u"! xml : elements nested deeper than %d\n", kMaxDepth);
      return Outcome::Error;
    }
    // tok is already read on entry. A branch that does not return leaves c just past what it
    // consumed, so the NextText at the bottom starts in the right place.
    for (;;) {
      switch (tok) {
        case kEnd: return Outcome::End;
        case kError: return Outcome::Error;
        case kOpen: {
          tok = NextTag();
          if (tok == kSlash) {
            tok = NextTag();
            if (tok != kName) return Outcome::Error;
            // "br" never has content, so "</br>" closes nothing; skipping it keeps the rest of
            // the document from being closed as an unmatched end tag.
            if (U16_ICmp(token.c_str(), u"br") == 0) {
              if (NextTag() != kClose) return Outcome::Error;
              break;
            }
            // The '>' is still unread; the level whose element matches the name consumes it.
            return Outcome::EndTag;
          }
          if (tok != kName) return Outcome::Error;
          XmlNode* child = XmlNode_appendNew(node, token.c_str());
          if (trace) Trace(depth, u"(TAG) %s\n", token.c_str());
          tok = NextTag();
          attrs.clear();
          while (tok == kName) {
            std::u16string name = token;
            if (name.size() > kMaxAttrName) {
              DebugLog(u"! xml : attribute name longer than %d characters cut\n", int(kMaxAttrName));
              name.resize(kMaxAttrName);
            }
            if (NextTag() != kEquals) { tok = kError; break; }
            int vt = NextTag();
            // Only the end and an error are refused, so an unquoted word such as align=left also
            // serves as a value.
            if (vt == kEnd || vt == kError) { tok = kError; break; }
            XmlAttr a{StrPool_internView(name), nullptr, nullptr};
            a.value = StrPool_internView(token);
            attrs.push_back(a);
            if (trace) Trace(depth, u"(OPTION) %s = '%s'\n", name.c_str(), token.size() >= 100 ? u"..." : token.c_str());
            tok = NextTag();
          }
          // Stored before the content is read, because nested elements clear and refill the same
          // scratch list. After a faulty attribute, the ones before it are still kept.
          child->attrs.assign(attrs.begin(), attrs.end());
          if (tok == kSlash) {
            if (NextTag() != kClose) return Outcome::Error;
          } else if (tok == kClose) {
            // A "<br>" is complete at its '>', so what follows it goes to the parent node.
            if (U16_ICmp(StrPool_text(child->name), u"br") != 0) {
              tok = NextText();
              Outcome r = Content(child, depth + 1);
              if (r != Outcome::EndTag) return r;
              // A mismatch closes this element and hands the name up. In "<a><b></a>" the level
              // reading b passes "a" on, and the level that opened a matches it.
              if (U16_ICmp(token.c_str(), StrPool_text(child->name)) != 0) return Outcome::EndTag;
              if (NextTag() != kClose) return Outcome::Error;
            }
          } else {
            return Outcome::Error;
          }
          break;
        }
        case kText: {
          // Text becomes a child with an empty name and one attribute that holds the characters.
          // The copy is not pooled: it comes from malloc, terminator included, and must be
          // released with free.
          XmlNode* t = XmlNode_appendNew(node, u"");
          t->attrs.push_back(XmlAttr{StrPool_intern(u""), nullptr, nullptr});
          t->attrs.back().text = static_cast<char16_t*>(malloc((token.size() + 1) * sizeof(char16_t)));
          memcpy(t->attrs.back().text, token.c_str(), (token.size() + 1) * sizeof(char16_t));
          if (trace) Trace(depth, u"[TEXT] %s\n", token.c_str());
          break;
        }
        case kComment: SkipComment(); break;
        case kDecl: SkipDecl(); break;
        case kPI: SkipPI(); break;
        default: return Outcome::Error;
      }
      tok = NextText();
    }
  }
};

struct UrlOpener {
  std::mutex lock;
  XmlUrlOpener fn = nullptr;
};

// The object is never deleted, so the lock stays usable while other statics are destroyed at exit.
UrlOpener& urlOpener() {
  static UrlOpener* o = new UrlOpener;
  return *o;
}

}  // namespace

XmlDocument* XmlDocument_parseText(std::u16string_view text, const char16_t* path) {
  XmlDocument* doc = XmlDocument_new(path);
  Parser ps;
  ps.p = text.data();
  ps.end = text.data() + text.size();
  ps.doc = doc;
  ps.trace = DebugLog_isEnabled();
  ps.Advance();
  if (ps.c == 0xFEFF) ps.Advance();  // a byte-order mark is not text
  ps.tok = ps.NextText();
  // The outcome is ignored: malformed input yields a document with the nodes read up to that
  // point, not null.
  ps.Content(doc->root, 0);
  return doc;
}

XmlDocument* XmlDocument_parseUtf8(std::string_view utf8, const char16_t* path) {
  return XmlDocument_parseText(Text_FromUtf8(utf8), path);
}

// The stream is read but not closed here; that stays with the caller.
XmlDocument* XmlDocument_parse(StreamIO* stream, const char16_t* path) {
  if (!stream) return nullptr;
  std::u16string text;
  if (FormatIO_IsMemIO(stream)) {  // generated pages: UTF-16 little-endian units
    std::string bytes;
    FormatIO_ReadAll(stream, &bytes);
    text.resize(bytes.size() / 2);
    // The low byte comes first: 0x42, 0x30 gives 0x3042. An odd last byte is ignored, and the
    // uint8_t casts prevent sign extension.
    for (size_t i = 0; i < text.size(); i++)
      text[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  } else {
    FormatIO_ReadItems(stream, &text);
  }
  return XmlDocument_parseText(text, path);
}

void XmlDocument_setUrlOpener(XmlUrlOpener opener) {
  UrlOpener& o = urlOpener();
  std::lock_guard<std::mutex> guard(o.lock);
  o.fn = opener;
}

// Engine URLs and paths with a '?' go through the installed opener; anything else is read as a
// text file and keeps its full path as the document's path.
XmlDocument* XmlDocument_open(const char16_t* path) {
  if (!path) return nullptr;
  std::u16string_view p(path);
  bool engineUrl = Url_isEngineUrl(path);
  if (engineUrl || p.find(u'?') != std::u16string_view::npos) {
    std::u16string docPath;
    if (engineUrl) {
      // The file the URL names, split as the page generator splits it (escapes decoded).
      docPath = Url_enginePath(path);
    } else {
      // The query is cut off first so that a separator inside it is not found. "data/page.svg?x=1"
      // gives "data/"; without a separator docPath stays empty.
      size_t q = p.find(u'?');
      std::u16string_view before = p.substr(0, q);
      size_t sep = before.find_last_of(u"\\/|");
      if (sep != before.npos) docPath.assign(before.substr(0, sep + 1));
    }
    // Copied under the lock but called after its release, so the opener may itself call
    // XmlDocument_setUrlOpener without a deadlock.
    XmlUrlOpener fn;
    {
      UrlOpener& o = urlOpener();
      std::lock_guard<std::mutex> guard(o.lock);
      fn = o.fn;
    }
    StreamIO* page = fn ? fn(path) : nullptr;
    if (!page) {
      DebugLog(u"i cgi error : %s\n", path);
      return nullptr;
    }
    StreamIO_Seek(page, 0, 0);
    XmlDocument* doc = XmlDocument_parse(page, docPath.c_str());
    // The opener hands over the stream, so it is closed here once parsing is done.
    StreamIO_Close(page);
    return doc;
  }
  std::u16string text;
  if (!FormatIO_ReadText(path, u"UTF8_I", &text)) return nullptr;
  return XmlDocument_parseText(text, path);
}
