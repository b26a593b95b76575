// The in-game wiki's document: the page ".\data\screen\wiki\wiki.txt" (CP932) read, split into
// tokens and parsed into a tree of reference-counted nodes (tables of cells, paragraphs, text
// runs, pictures, line breaks), and the tree written as HTML. Measuring, laying out and drawing
// the tree is wiki_layout.h; the dialog that shows it is wiki_dialog.h.
//
// The notation, line by line: a line of cells "|a|b|" ("|_" opens a header cell) makes a row,
// rows on consecutive lines one table, a blank line ends the table. Before a cell's content,
// "{width:100px}", "{background:#f80}" (a colour without '#', "red", sets nothing) and
// "{border:1}" (one style per brace pair), "\N" (columns spanned) and "/N" (rows spanned),
// then a '.'. Any other line is a paragraph, "p." or "p(#name)." before it giving the paragraph
// a class (an anchor). In content, "!file.png!" and "!{width:100}.file.png!" are pictures of
// ".\data\screen\wiki\images\", "<br>" and "<br/>" break the line; everything else is text, a
// run ending after its first blank.
//
// Decisions: a syntax error ends the parse silently and the page keeps every complete block
// before it: the rows of a table that were complete stay, the row or paragraph being read is
// dropped. A text run longer than the token buffer (1,023 units) goes on as further runs; a
// longer picture name is a syntax error. The HTML text is made afresh for each writing.
//
// Threads: one parse at a time (the dialog's parse thread); the tree is read on the main thread
// only once that thread has ended.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Resource;
struct WikiContext;
struct WikiSize {
  int cx = 0, cy = 0;
};

namespace Table {

enum NodeKind : int32_t { kPlain = 0, kText = 1, kElement = 2 };

struct Node {
  explicit Node(int32_t kind = kPlain);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void addRef() { ++refCount; }
  void release();  // the last release deletes the node and releases its children

  virtual ~Node();                              // slot 0
  virtual Node* clone() const;                  // slot 1: a new node (one reference) with cloned children
  virtual void measure(WikiContext* context, WikiSize* size);  // slot 2
  virtual int minWidth(WikiContext* context);                  // slot 3
  virtual void layout(WikiContext* context);                   // slot 4: sets height
  virtual void writeHtml() const;                              // slot 5
  // What the element is, for the walkers of the layout.
  virtual bool isTable() const { return false; }
  virtual bool isParagraph() const { return false; }
  virtual bool isBreak() const { return false; }
  virtual bool isImage() const { return false; }

  void cloneChildrenInto(Node* copy) const;
  void writeChildrenHtml() const;
  int childCount() const { return int(children.size()); }
  Node* child(int i) const { return children[size_t(i)]; }

  int32_t refCount = 1;
  int32_t kind = kPlain;
  Node* parent = nullptr;  // plain link
  std::vector<Node*> children;  // one reference each
  int32_t height = 0;
};

struct ElementNode : Node {
  explicit ElementNode(const char16_t* tag);
  Node* clone() const override;
  std::u16string classText;  // "#name" of a paragraph, else empty
  std::u16string tag;
};

struct TextNode : Node {
  explicit TextNode(std::u16string text);
  Node* clone() const override;
  void measure(WikiContext* context, WikiSize* size) override;
  int minWidth(WikiContext* context) override;
  void layout(WikiContext* context) override;
  void writeHtml() const override;
  std::u16string text;
};

struct PElement : ElementNode {
  PElement();
  void layout(WikiContext* context) override;
  void writeHtml() const override;
  bool isParagraph() const override { return true; }
};

struct BrElement : ElementNode {
  BrElement();
  void measure(WikiContext* context, WikiSize* size) override;
  void layout(WikiContext* context) override;
  void writeHtml() const override;
  bool isBreak() const override { return true; }
};

struct ImageElement : ElementNode {
  ImageElement(std::u16string fileName, int width);
  ~ImageElement() override;
  void measure(WikiContext* context, WikiSize* size) override;
  void layout(WikiContext* context) override;
  void writeHtml() const override;
  bool isImage() const override { return true; }
  std::u16string fileName;  // as written in the page ('/' turned into '\')
  int32_t width = -1;       // -1 when not given
  Resource* picture = nullptr;
  int32_t pictureWidth = 0, pictureHeight = 0;
  bool deepZoom = false;
};

struct Cell {
  int32_t rowSpan = 1;
  int32_t colSpan = 1;
  int32_t border = -1;
  bool header = false;
  int32_t width = -1;
  uint32_t background = 0;  // ARGB
  Node* content = nullptr;  // one reference
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t contentHeight = 0;
};

struct TableElement : ElementNode {
  TableElement();
  ~TableElement() override;
  Node* clone() const override;
  void layout(WikiContext* context) override;
  void writeHtml() const override;
  bool isTable() const override { return true; }
  virtual void layoutTable(WikiContext* context);  // slot 6
  std::vector<std::vector<Cell>> rows;
  int32_t tableHeight = 0;
};

// Detaches the child from its former parent, links it to this parent and appends it (the parent
// takes a reference of its own).
void Node_addChild(Node* parent, Node* child);

}  // namespace Table

// Parsing. Wiki_parseText parses wide text into a new root (one reference, never null) and
// gives whether it reached the end without a syntax error.
Table::Node* Wiki_parseText(const std::u16string& text, bool* complete = nullptr);
// Reads the file and replaces the document tree; false (the previous tree kept) when it cannot
// be read.
bool Wiki_parseFile(const char16_t* path);
// The whole file as text (stream class "FILE", archives included; CP932 converted); false when
// it cannot be opened.
bool Wiki_readTextFile(const char16_t* path, std::u16string* text);
// The thread's work: Wiki_parseFile of the game's page.
void Wiki_loadText();
constexpr const char16_t* kWikiTextPath = u".\\data\\screen\\wiki\\wiki.txt";

// The document tree (null before the first parse). Not held: valid until the next parse.
Table::Node* Wiki_root();
void Wiki_setRoot(Table::Node* root);  // takes the caller's reference
// The document as HTML.
std::u16string Wiki_html(const Table::Node* root);
// Appends formatted text to the HTML being written.
void Table_htmlPrintf(const char16_t* format, ...);
int Wiki_liveNodes();  // nodes alive in the process (debug aid)

void Wiki_resetForTests();
