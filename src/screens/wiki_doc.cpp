// The wiki document. Sections: nodes; the lexers; the parser; the file, the tree and HTML.
#include "screens/wiki_doc.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "format/format_io.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/deep_zoom.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "stream/stream_io.h"

namespace {

// Turns CP932 wiki markup into a reference-counted node tree and can print a tree as HTML.
// Wiki_parseFile decodes the file, Parser pulls tokens from Lexer, and Wiki_setRoot publishes the
// result. The parser picks the lexer routine by context, so the same character can give different
// tokens, and lex.type holds the token being examined. A syntax error unwinds as an exception, and
// Wiki_parseText keeps the blocks finished before it. For HTML, Wiki_html holds the document lock
// while the nodes append to one shared buffer.
std::atomic<int>& liveNodes() {
  static std::atomic<int> n{0};
  return n;
}

struct DocState {
  std::mutex lock;  // the root and the HTML buffer
  Table::Node* root = nullptr;
  std::u16string html;
};

DocState& doc() {
  static DocState s;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

namespace Table {

Node::Node(int32_t k) : kind(k) { ++liveNodes(); }

Node::~Node() {
  for (Node* c : children) {
    // A child that someone else still holds outlives this node, so its parent pointer is cleared
    // before the reference is dropped.
    c->parent = nullptr;
    c->release();
  }
  --liveNodes();
}

void Node::release() {
  if (--refCount == 0) delete this;
}

void Node::cloneChildrenInto(Node* copy) const {
  for (Node* c : children) {
    Node* cc = c->clone();
    Node_addChild(copy, cc);
    // Node_addChild took its own reference; dropping the creator's leaves the copy as sole owner.
    cc->release();
  }
}

Node* Node::clone() const {
  Node* copy = new Node(kind);
  cloneChildrenInto(copy);
  return copy;
}

void Node::writeChildrenHtml() const {
  for (Node* c : children) c->writeHtml();
}

// A plain node prints no tag of its own, which suits its use as the root and as the box of a table
// cell.
void Node::writeHtml() const { writeChildrenHtml(); }

ElementNode::ElementNode(const char16_t* t) : Node(kElement), tag(t) {}

Node* ElementNode::clone() const {
  auto* copy = new ElementNode(tag.c_str());
  copy->classText = classText;
  cloneChildrenInto(copy);
  return copy;
}

TextNode::TextNode(std::u16string t) : Node(kText), text(std::move(t)) {}

Node* TextNode::clone() const {
  Node* copy = new TextNode(text);
  cloneChildrenInto(copy);
  return copy;
}

// The text goes in as an argument, not as the format, so a '%' in the wiki text is printed as it
// stands.
void TextNode::writeHtml() const { Table_htmlPrintf(u"%s", text.c_str()); }

PElement::PElement() : ElementNode(u"p") {}

void PElement::writeHtml() const {
  Table_htmlPrintf(u"<p>\n");
  writeChildrenHtml();
  Table_htmlPrintf(u"</p>\n");
}

BrElement::BrElement() : ElementNode(u"br") {}

void BrElement::writeHtml() const { Table_htmlPrintf(u"<br/>\n"); }

// Opens the picture at construction, which during Wiki_loadText means on the parse thread. If that
// fails the node stays usable without a picture, and the HTML needs only the file name. The parser
// passes a width of -1 when the markup gives none.
ImageElement::ImageElement(std::u16string name, int w) : ElementNode(u"image"), fileName(std::move(name)), width(w) {
  std::u16string path = u".\\data\\screen\\wiki\\images\\" + fileName;
  picture = ImageRes_open(path.c_str());
  if (!picture) return;
  // Deep zoom pictures and plain textures are different resource types, each with its own size
  // call, so the type is tested first.
  if (Resource_typeId(picture) == ResourceTypeIds().dzi) {
    deepZoom = true;
    DZI_size(picture, &pictureWidth, &pictureHeight);
  } else {
    Texture_size(picture, &pictureWidth, &pictureHeight);
  }
}

ImageElement::~ImageElement() {
  if (picture) Resource_release(picture);
}

void ImageElement::writeHtml() const { Table_htmlPrintf(u"<img src='./images/%s'>", fileName.c_str()); }

TableElement::TableElement() : ElementNode(u"table") {}

// Cell contents hang on the rows, not on the children list, so the base destructor would not
// release them.
TableElement::~TableElement() {
  for (auto& row : rows)
    for (Cell& cell : row)
      if (cell.content) cell.content->release();
}

Node* TableElement::clone() const {
  Node* copy = new ElementNode(u"table");
  cloneChildrenInto(copy);
  return copy;
}

void TableElement::writeHtml() const {
  Table_htmlPrintf(u"<table width='960' border='0' align='center' cellpadding='0' cellspacing='0'>\n");
  for (const auto& row : rows) {
    Table_htmlPrintf(u"<tr>\n");
    for (const Cell& cell : row) {
      std::u16string spans;
      if (cell.colSpan > 1) spans += Fmt_String(u" colspan='%d'", cell.colSpan);
      if (cell.rowSpan > 1) spans += Fmt_String(u" rowspan='%d'", cell.rowSpan);
      // Splits the ARGB value and leaves out the alpha: 0xFF336699 prints as '#336699'.
      Table_htmlPrintf(u"<td valign='center' bgcolor='#%02X%02X%02X'%s>\n", (cell.background >> 16) & 0xFF,
                       (cell.background >> 8) & 0xFF, cell.background & 0xFF, spans.c_str());
      if (cell.content) cell.content->writeChildrenHtml();
      Table_htmlPrintf(u"</td>\n");
    }
    Table_htmlPrintf(u"</tr>\n");
  }
  Table_htmlPrintf(u"</table>");
}

// Moves a child to the end of the parent's list, first taking it out of any former parent. The new
// reference is taken before the old parent's is released, otherwise a child held only by that
// parent would be deleted on the way. The caller's own reference is untouched and still has to be
// released.
void Node_addChild(Node* parent, Node* child) {
  if (!parent || !child || parent == child) return;
  child->addRef();
  if (Node* old = child->parent) {
    for (size_t i = 0; i < old->children.size(); ++i) {
      if (old->children[i] == child) {
        old->children.erase(old->children.begin() + ptrdiff_t(i));
        child->release();
        break;
      }
    }
  }
  child->parent = parent;
  parent->children.push_back(child);
}

}  // namespace Table

// ---------------------------------------------------------------------------------------------
// The lexers

namespace {

enum Token : int {
  T_ERROR = -1, T_END = 0, T_NEWLINE = 1, T_HEADER_BAR = 2, T_BAR = 3, T_DOT = 4, T_LBRACE = 5,
  T_RBRACE = 6, T_COLON = 7, T_SEMICOLON = 8, T_WORD = 9, T_NUMBER = 10, T_TEXT = 11, T_COLSPAN = 12,
  T_ROWSPAN = 13, T_IMAGE = 14, T_PATH = 15, T_LANGLE = 16, T_RANGLE = 17, T_HASH = 18, T_PSIGN = 19,
  T_LPAREN = 20, T_RPAREN = 21,
};

// A text run beyond this length is split into several tokens; a number, word or path beyond it is
// an error.
constexpr size_t kTokenMax = 1023;  // units of a token, the terminator not counted

// Keeps a reference to the source, so the string must outlive the lexer. All the reading routines
// share one position and line count, and can be switched from token to token.
struct Lexer {
  const std::u16string& src;
  size_t at = 0;
  int line = 1;
  std::u16string token;
  int type = T_END;
  bool continueRun = false;  // the last run was cut at the buffer's end

  explicit Lexer(const std::u16string& s) : src(s) {}
  // Gives 0 past the end, but a zero unit in the text looks the same; atEnd() tells them apart.
  char16_t cur() const { return at < src.size() ? src[at] : 0; }
  bool atEnd() const { return at >= src.size(); }
  void advance() {
    if (atEnd()) return;
    if (src[at] == u'\n') ++line;
    ++at;
  }
  int set(int t) {
    type = t;
    return t;
  }

  // Reads one piece of text, ending before '|', '<' or a newline, or after a blank. Further blanks
  // are swallowed: "ab   cd|" gives "ab " and then "cd". The first unit of a new run is taken
  // without these tests, so a leading blank does not end it. A run of 1500 units without blanks
  // comes out as 1023 and 477.
  int textRun() {
    token.clear();
    bool first = !continueRun;
    continueRun = false;
    while (!atEnd()) {
      char16_t c = cur();
      if (c == u'\r') {
        advance();
        continue;
      }
      if (!first && (c == u'|' || c == u'<' || c == u'\n')) break;
      if (token.size() >= kTokenMax) {
        continueRun = true;
        return set(T_TEXT);
      }
      token.push_back(c);
      advance();
      if (!first && (c == u' ' || c == u'\t')) {
        while (cur() == u' ' || cur() == u'\t') advance();
        break;
      }
      first = false;
    }
    return set(T_TEXT);
  }

  int next() {
    while (cur() == u'\r') advance();
    token.clear();
    if (atEnd()) return set(T_END);
    // The rest of a cut run must go on as text; otherwise a '.' or '!' just after the cut would
    // turn into a token of its own.
    if (continueRun) return textRun();
    char16_t c = cur();
    auto one = [&](int t) {
      token.push_back(c);
      advance();
      return set(t);
    };
    // These characters are tokens only where a token starts. Within a run, textRun takes '.', '!'
    // or 'p' as ordinary text.
    switch (c) {
      case u'\n': return one(T_NEWLINE);
      case u'|':
        advance();
        if (cur() == u'_') {
          advance();
          token = u"|_";
          return set(T_HEADER_BAR);
        }
        token = u"|";
        return set(T_BAR);
      case u'.': return one(T_DOT);
      case u'{': return one(T_LBRACE);
      case u'}': return one(T_RBRACE);
      case u'\\': return one(T_COLSPAN);
      case u'/': return one(T_ROWSPAN);
      case u'!': return one(T_IMAGE);
      case u'<': return one(T_LANGLE);
      case u'>': return one(T_RANGLE);
      case u'p': return one(T_PSIGN);
      case u'(': return one(T_LPAREN);
      case u')': return one(T_RPAREN);
      default: return textRun();
    }
  }

  static bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
  static bool letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
  static bool hex(char16_t c) { return digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

  // Reads while the test holds; false when the token would overflow.
  template <typename Test>
  bool take(Test test) {
    while (!atEnd() && test(cur())) {
      if (token.size() >= kTokenMax) return false;
      token.push_back(cur());
      advance();
    }
    return true;
  }

  // Reads tokens inside braces and parentheses, skipping blanks and newlines. Digits and letters
  // form separate tokens, so "120px" gives the number 120 and the word "px". An unknown character
  // gives T_ERROR and is not consumed.
  int attr() {
    while (cur() == u' ' || cur() == u'\t' || cur() == u'\r' || cur() == u'\n') advance();
    token.clear();
    if (atEnd()) return set(T_END);
    char16_t c = cur();
    if (digit(c)) return set(take(digit) ? T_NUMBER : T_ERROR);
    if (letter(c)) return set(take(letter) ? T_WORD : T_ERROR);
    int t = T_ERROR;
    switch (c) {
      case u'#': t = T_HASH; break;
      case u')': t = T_RPAREN; break;
      case u':': t = T_COLON; break;
      case u';': t = T_SEMICOLON; break;
      case u'}': t = T_RBRACE; break;
      default: return set(T_ERROR);
    }
    token.push_back(c);
    advance();
    return set(t);
  }

  // Needed because attr() would split a colour such as "1a2b3c" at each change between digits and
  // letters.
  int hexDigits() {
    token.clear();
    if (!hex(cur())) return set(T_ERROR);
    return set(take(hex) ? T_NUMBER : T_ERROR);
  }

  // Called once the opening '!' has been read. An opening brace is returned first so that the
  // parser can read a width; otherwise the path runs up to the closing '!', which is consumed. An
  // empty path or a character outside the set, such as '-', is an error.
  int imagePath() {
    token.clear();
    if (atEnd()) return set(T_END);
    if (cur() == u'{') {
      token.push_back(u'{');
      advance();
      return set(T_LBRACE);
    }
    auto pathChar = [](char16_t c) {
      return digit(c) || letter(c) || std::u16string_view(u"#$&(),.:;=?@_~/").find(c) != std::u16string_view::npos;
    };
    if (!take(pathChar)) return set(T_ERROR);
    // ImageElement appends the name to a backslash path, so slashes are turned here: "maps/a.png"
    // becomes "maps\a.png".
    for (char16_t& c : token)
      if (c == u'/') c = u'\\';
    if (atEnd()) return set(T_END);
    if (cur() != u'!' || token.empty()) return set(T_ERROR);
    advance();
    return set(T_PATH);
  }

  int number() const {
    long v = 0;
    for (char16_t c : token) {
      v = v * 10 + (c - u'0');
      // Capping after each digit also keeps the sum from overflowing, however long the digit
      // string is.
      if (v > 1000000) return 1000000;  // widths and spans beyond any page
    }
    return int(v);
  }
  bool isWord(const char16_t* w) const { return type == T_WORD && U16_ICmp(token.c_str(), w) == 0; }
};

// ---------------------------------------------------------------------------------------------
// The parser

struct SyntaxError {};

// A real function, so the lexer calls in its argument always run. In a chain joined by &&, a wrong
// first token stops the reading of the next.
void expect(bool ok) {
  if (!ok) throw SyntaxError{};
}

// Each method starts with its first token already in lex.type and leaves the token where it
// stopped there for its caller. The root is borrowed; Wiki_parseText hands it on.
struct Parser {
  Lexer lex;
  Table::Node* root;
  explicit Parser(const std::u16string& text, Table::Node* r) : lex(text), root(r) {}

  // After a number: an optional "px", then the next attribute token.
  void optionalPx() {
    lex.attr();
    if (lex.isWord(u"px")) lex.attr();
  }

  // One style inside braces (the brace read); ends on the close brace.
  void style(Table::Cell& cell) {
    // Takes one property per pair of braces; several need several pairs, as in
    // "{width:100}{border:1}.", which row() loops over. Empty braces are accepted.
    lex.attr();
    if (lex.type == T_RBRACE) return;
    expect(lex.type == T_WORD);
    if (lex.isWord(u"width")) {
      expect(lex.attr() == T_COLON && lex.attr() == T_NUMBER);
      // Scaled by 1.25 and cut to a whole number: 100 becomes 125, and 50 becomes 62.
      cell.width = int(double(lex.number()) * 1.25);
      optionalPx();
    } else if (lex.isWord(u"background")) {
      expect(lex.attr() == T_COLON);
      if (lex.attr() == T_HASH) {
        expect(lex.hexDigits() == T_NUMBER);
        uint32_t rgb = 0;
        // A reference to the lexer's token, so the digits must be used up before the next lexer
        // call overwrites them.
        const std::u16string& d = lex.token;
        auto nib = [](char16_t c) -> uint32_t {
          return c <= u'9' ? uint32_t(c - u'0') : uint32_t((c | 0x20) - u'a' + 10);
        };
        if (d.size() == 3) {
          // Three-digit form: multiplying by 0x11 doubles a digit, so "f80" becomes 0xFF8800.
          for (char16_t c : d) rgb = (rgb << 8) | (nib(c) * 0x11);
        } else {
          expect(d.size() == 6);
          for (char16_t c : d) rgb = (rgb << 4) | nib(c);
        }
        cell.background = 0xFF000000u | rgb;
        lex.attr();
      } else if (lex.type == T_WORD || lex.type == T_NUMBER) {
        lex.attr();  // a colour of another form ("red") sets nothing
      }
    } else if (lex.isWord(u"border")) {
      expect(lex.attr() == T_COLON && lex.attr() == T_NUMBER);
      cell.border = lex.number();
      optionalPx();
    } else {
      expect(false);
    }
    expect(lex.type == T_RBRACE);
  }

  // Content up to the first token that is not a run, a picture or a break (left in lex.type).
  Table::Node* content(bool paragraph) {
    // The caller owns the returned box and must check that the token that ended it is allowed
    // there. On a syntax error the box is released before the exception goes on.
    Table::Node* box = paragraph ? new Table::PElement() : new Table::Node();
    try {
      for (;;) {
        Table::Node* item = nullptr;
        if (lex.type == T_TEXT) {
          item = new Table::TextNode(lex.token);
        } else if (lex.type == T_IMAGE) {
          int width = -1;
          lex.imagePath();
          if (lex.type == T_LBRACE) {
            expect(lex.attr() == T_WORD && lex.isWord(u"width"));
            expect(lex.attr() == T_COLON && lex.attr() == T_NUMBER);
            width = lex.number();
            optionalPx();
            // Traced for "!{width:300px}.a.png!": optionalPx stops on the brace, next() gives the
            // dot, and imagePath then reads "a.png" up to the closing mark.
            if (lex.type == T_RBRACE) lex.next();
            expect(lex.type == T_DOT);
            lex.imagePath();
          }
          expect(lex.type == T_PATH);
          item = new Table::ImageElement(lex.token, width);
        } else if (lex.type == T_LANGLE) {
          expect(lex.attr() == T_WORD && lex.isWord(u"br"));
          lex.next();
          // Accepts "<br>" and "<br/>" alike; next() reports the slash as T_ROWSPAN.
          if (lex.type == T_ROWSPAN) lex.next();
          expect(lex.type == T_RANGLE);
          item = new Table::BrElement();
        } else {
          return box;
        }
        Table::Node_addChild(box, item);
        item->release();
        lex.next();
      }
    } catch (const SyntaxError&) {
      box->release();
      throw;
    }
  }

  // Each bar closes one cell and opens the next, and its kind decides whether the cell to its
  // right is a header: in "|_a|b|" only a is one. The row ends where a newline follows a bar; if
  // the text ends before that newline, it is a syntax error and the row is dropped.
  void row(Table::TableElement* table) {
    std::vector<Table::Cell> cells;
    auto drop = [&] {
      for (Table::Cell& c : cells)
        if (c.content) c.content->release();
    };
    try {
      bool header = lex.type == T_HEADER_BAR;
      lex.next();
      while (lex.type != T_NEWLINE) {
        Table::Cell cell;
        cell.header = header;
        for (;;) {
          if (lex.type == T_LBRACE) {
            style(cell);
          } else if (lex.type == T_ROWSPAN || lex.type == T_COLSPAN) {
            bool rows = lex.type == T_ROWSPAN;
            expect(lex.attr() == T_NUMBER);
            (rows ? cell.rowSpan : cell.colSpan) = std::max(1, lex.number());
          } else {
            break;
          }
          lex.next();
          if (lex.type == T_DOT) {
            lex.next();
            break;
          }
        }
        cell.content = content(false);
        // Stored before the closing bar is checked, so that on an error drop() releases this
        // content too; no table owns it yet.
        cells.push_back(cell);
        expect(lex.type == T_BAR || lex.type == T_HEADER_BAR);
        header = lex.type == T_HEADER_BAR;
        lex.next();
      }
    } catch (const SyntaxError&) {
      drop();
      throw;
    }
    table->rows.push_back(std::move(cells));
    lex.next();
  }

  void paragraph(const std::u16string& classText) {
    Table::Node* p = content(true);
    if (lex.type != T_NEWLINE) {
      p->release();
      throw SyntaxError{};
    }
    // The cast holds because content(true) makes a PElement. The paragraph joins the root only
    // after its newline was seen, so a broken one leaves nothing behind.
    static_cast<Table::ElementNode*>(p)->classText = classText;
    Table::Node_addChild(root, p);
    p->release();
    lex.next();
  }

  void document() {
    // Set while rows follow one another. row() consumes its own newline, so a newline seen by this
    // loop is a blank line, and the next bar starts a new table.
    Table::TableElement* table = nullptr;
    lex.next();
    while (lex.type != T_END) {
      switch (lex.type) {
        case T_NEWLINE:
          table = nullptr;
          lex.next();
          break;
        case T_BAR:
        case T_HEADER_BAR:
          if (!table) {
            table = new Table::TableElement();
            Table::Node_addChild(root, table);
            // The root's reference now keeps the table alive, so the pointer can still be used for
            // the rows that follow.
            table->release();
          }
          row(table);
          break;
        case T_TEXT:
        case T_IMAGE:
          table = nullptr;
          paragraph(u"");
          break;
        case T_PSIGN: {
          table = nullptr;
          std::u16string classText;
          lex.next();
          if (lex.type == T_LPAREN) {
            // Reads "p(#ac). Text" as the class "#ac". The name is letters only: in "#a1" the
            // digit is not the expected parenthesis and raises an error.
            lex.attr();
            if (lex.type == T_HASH) {
              classText = u"#";
              lex.attr();
              if (lex.type == T_WORD) {
                classText += lex.token;
                lex.next();
              }
            }
            expect(lex.type == T_RPAREN);
            lex.next();
          }
          if (lex.type == T_DOT) {
            while (lex.cur() == u' ') lex.advance();
            lex.next();
          }
          expect(lex.type == T_TEXT || lex.type == T_IMAGE);
          paragraph(classText);
          break;
        }
        default: throw SyntaxError{};
      }
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file, the tree and HTML

Table::Node* Wiki_parseText(const std::u16string& text, bool* complete) {
  // Never returns null: after an error the tree holds the blocks completed so far, and complete,
  // if given, is set to false. The caller owns the returned reference.
  auto* root = new Table::Node();
  Parser parser(text, root);
  bool ok = true;
  try {
    parser.document();
  } catch (const SyntaxError&) {
    ok = false;
    DebugLog(u"wiki: syntax error at line %d\n", parser.lex.line);
  }
  if (complete) *complete = ok;
  return root;
}

bool Wiki_readTextFile(const char16_t* path, std::u16string* text) {
  StreamIO* stream = StreamIO_Open(path, u"FILE");
  if (!stream) return false;
  std::string bytes;
  FormatIO_ReadAll(stream, &bytes);
  StreamIO_Close(stream);
  text->clear();
  Text_FromCp932(bytes, text);  // what converts before a fault is kept
  return true;
}

// If the file cannot be opened, the former tree stays in place. A syntax error still gives true,
// with the partial tree published.
bool Wiki_parseFile(const char16_t* path) {
  std::u16string text;
  if (!Wiki_readTextFile(path, &text)) return false;
  Wiki_setRoot(Wiki_parseText(text));
  return true;
}

void Wiki_loadText() { Wiki_parseFile(kWikiTextPath); }

// Adds no reference: the lock guards only the reading of the pointer, which is good until
// Wiki_setRoot replaces the tree.
Table::Node* Wiki_root() {
  std::lock_guard<std::mutex> guard(doc().lock);
  return doc().root;
}

// Takes over the caller's reference. The old tree is released outside the lock, so freeing its
// nodes and pictures does not hold up other users of the document.
void Wiki_setRoot(Table::Node* root) {
  Table::Node* old;
  {
    std::lock_guard<std::mutex> guard(doc().lock);
    old = doc().root;
    doc().root = root;
  }
  if (old) old->release();
}

// Takes no lock itself: Wiki_html already holds this mutex, and locking it again on the same
// thread would deadlock. Calls belong inside a writeHtml run started there.
void Table_htmlPrintf(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string piece = Fmt_VString(format, ap);
  va_end(ap);
  doc().html += piece;
}

std::u16string Wiki_html(const Table::Node* root) {
  std::lock_guard<std::mutex> guard(doc().lock);
  doc().html.clear();
  if (root) root->writeHtml();
  std::u16string out;
  // The swap hands over the text without copying and leaves the shared buffer empty. A null root
  // gives an empty string.
  out.swap(doc().html);
  return out;
}

int Wiki_liveNodes() { return liveNodes().load(); }

void Wiki_resetForTests() { Wiki_setRoot(nullptr); }
