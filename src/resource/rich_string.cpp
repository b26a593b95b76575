// Rich-string layout. Sections: state; fonts; phase 1, words (tokens and measuring); phase 2,
// lines (breaking and runs); phase 3, placing; the entry points; face table; external
// characters; text-rectangle cache.
#include "resource/rich_string.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "base/hooks.h"
#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/dib_res.h"
#include "resource/font.h"
#include "resource/res_man.h"

namespace {

// Lays out text with embedded control codes as positioned glyph records. RichString_begin sets
// defaults and font; RichString_draw then runs three phases over one process-wide Layout: Reader
// turns units into measured words, paragraphs and ruby groups, breakLines cuts these into lines
// and runs, and Placer writes glyphs that layoutText shifts into the box. RichString_end lets the
// font go. The message-text lock guards the Layout, including its face table and external
// character pictures, while the rectangle cache at the end has a mutex of its own.
constexpr int kMaxWordUnits = 255;
constexpr int kFaceSlots = 15;
constexpr int kExChars = 100;
constexpr int kMaxNesting = 256;  // groups inside groups, as the walker allows

// ---- state ---------------------------------------------------------------------------------------

struct Word {
  // For an external character this is the place of its control code, not of the number after it.
  int pos;  // unit index of the first unit
  int len;
  uint32_t colour;
  int size;
  int style;
  // Breaking sets this to 0 for spaces at the edges of a line, so they take no room there but
  // still give glyphs.
  int width;
  // Ascent and descent of the font selected when the word was read, so a line can mix sizes
  // without selecting each font again to find its height.
  int ascent;
  int descent;
  int exChar;  // -1 for text
  int group;   // ruby group whose base holds it, -1 for none
};

// The pairs are half-open index ranges, the first into words and the second into rubyWords.
struct RubyGroup {
  int firstWord, endWord;
  int firstRuby, endRuby;
  int nextRuby;  // the first ruby word no run has taken yet
};

// A half-open range of words. An empty one, as two line breaks in a row give, produces no line.
struct Paragraph {
  int first, end;
};

struct Run {
  int firstWord, endWord;
  int firstRuby, endRuby;
  int start, end;  // pens, set while placing
};

struct Line {
  int firstRun, endRun;
  // How spare width is used: 1 centres, 2 moves the line to the end, 3 puts it between words, 4
  // around each word, anything else leaves it at the end.
  int mode;
};

struct Layout {
  // Settings of RichString_begin.
  int alignment = 0;
  int defaultSize = 0;
  uint32_t defaultColour = 0;
  std::u16string face;
  int faceSlot = 1;
  bool vertical = false;
  int flags = 0;
  // Current values while reading the text.
  int currentAlignment = 0;
  int size = 0;
  uint32_t colour = 0;
  int style = 0;
  float scale = 1.0f;
  // The selected font.
  VX_FONT* font = nullptr;
  int fontSize = -1;  // the size it was asked for (-1: none asked)
  int ascent = 0;
  int descent = 0;
  // Tables, kept between layouts.
  std::vector<Word> words;
  std::vector<Word> rubyWords;
  std::vector<Paragraph> paragraphs;
  std::vector<RubyGroup> groups;
  std::vector<Run> runs;
  std::vector<Line> lines;
  // The rich-text faces and external characters live for the process.
  std::u16string faces[kFaceSlots + 1];  // slot 0 unused
  int exWidth[kExChars] = {};
  int exHeight[kExChars] = {};
  Resource* exImages[kExChars] = {};
};

// Allocated once and not deleted, so it can still be used while the process is ending.
Layout& layout() {
  static Layout* l = new Layout;
  return *l;
}

// Holds the message-text lock for a scope.
struct TextLock {
  // RichString_selectFont takes the lock again while RichString_draw holds it, so the lock has to
  // be re-entrant.
  TextLock() { MsgText_Lock(); }
  ~TextLock() { MsgText_Unlock(); }
  TextLock(const TextLock&) = delete;
  TextLock& operator=(const TextLock&) = delete;
};

// ---- fonts ---------------------------------------------------------------------------------------

void releaseFont(Layout& l) {
  Font_release(l.font);
  l.font = nullptr;
  l.ascent = l.descent = 0;
}

// A failed measurement counts as an empty size, so the word takes no width.
SIZE measure(VX_DC* context, const char16_t* text, int count) {
  SIZE size{0, 0};
  if (!FontDC_textExtent(context, text, count, &size)) size = {0, 0};
  return size;
}

// ---- phase 1: words ------------------------------------------------------------------------------

bool isWordUnit(char16_t u) {
  if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) return true;
  if (u >= 0xC0 && u <= 0x2B8) return true;
  // Punctuation stays with the letters it touches, so "end." is one word and cannot be split
  // before the full stop.
  switch (u) {
    case u'!': case u'"': case u'\'': case u',': case u'.': case u':': case u';': case u'?': case u'_':
      return true;
    default:
      return false;
  }
}

// A cursor bounded by the string's end as the walker finds it.
struct Cursor {
  const char16_t* t;
  int pos;
  int limit;
  bool atEnd() const { return pos >= limit; }
  // Gives 0 past the limit, the same as a terminator, so a control code cut short at the end of
  // the text ends its loops instead of reading on.
  char16_t get() { return pos < limit ? t[pos++] : 0; }
  char16_t peek() const { return pos < limit ? t[pos] : 0; }
  void skip(int n) { pos = std::min(limit, pos + n); }
  void skipString() {  // units up to a zero, which is consumed
    while (get() != 0) {
    }
  }
  std::u16string string() {  // the same, kept
    std::u16string s;
    for (char16_t c; (c = get()) != 0;) s.push_back(c);
    return s;
  }
};

// Where words go: Top is outside any ruby group, Base is the annotated text, Ruby the small text
// set above it.
enum class Part { Top, Base, Ruby };

struct Reader {
  Layout& l;
  VX_DC* context;
  Cursor c;
  int paragraphStart = 0;

  // Keeps the size stored in words and the selected font in step, since addWord copies the metrics
  // of whichever font is current.
  void setSize(int size) {
    l.size = size;
    DebugLog(u">>>> fontSize %d\n", size);
    RichString_selectFont(context, size);
  }

  // Copies the current colour, size, style and metrics, so later codes do not alter words already
  // read. External character numbers wrap at 100: 103 takes the width of slot 3.
  void addWord(int pos, int len, int exChar, Part part, int group) {
    Word w{pos, len, l.colour, l.size, l.style, 0, l.ascent, l.descent, exChar, part == Part::Base ? group : -1};
    if (exChar >= 0)
      w.width = l.exWidth[exChar % kExChars];
    else
      w.width = measure(context, c.t + pos, len).cx;
    (part == Part::Ruby ? l.rubyWords : l.words).push_back(w);
  }

  void endParagraph() {
    l.paragraphs.push_back({paragraphStart, int(l.words.size())});
    paragraphStart = int(l.words.size());
  }

  // A word starting with unit u (already read at pos).
  void word(char16_t u, int pos, Part part, int group) {
    int len = 1;
    // One hyphen closes the word it follows, so "well-known" gives "well-" and "known" and may
    // break between them. Spaces in a row form a single word; any other unit stands alone.
    if (isWordUnit(u)) {
      while (len < kMaxWordUnits && isWordUnit(c.peek())) c.get(), len++;
      if (len < kMaxWordUnits && c.peek() == u'-') c.get(), len++;
    } else if (u == u' ') {
      while (len < kMaxWordUnits && c.peek() == u' ') c.get(), len++;
    }
    addWord(pos, len, -1, part, group);
  }

  void rubyGroup(int depth) {
    RubyGroup g{int(l.words.size()), 0, int(l.rubyWords.size()), 0, 0};
    // Words refer to their group by this index, so the entry has to be in the table before its
    // base is read.
    int index = int(l.groups.size());
    l.groups.push_back(g);
    Part part = Part::Base;
    int baseSize = l.size;
    level(part, index, depth + 1, [&] {
      // The separator: the ruby is measured at half the size.
      l.groups[size_t(index)].endWord = int(l.words.size());
      // level holds part by reference, so this change sends the words that follow to rubyWords.
      part = Part::Ruby;
      // With a base size of 24 the ruby is measured and later drawn at 12.
      RichString_selectFont(context, baseSize / 2);
      l.size = baseSize / 2;
    });
    RubyGroup& done = l.groups[size_t(index)];
    // Without a separator everything read was base text: its end is set here and the ruby range
    // stays empty.
    if (part == Part::Base) done.endWord = int(l.words.size());
    done.endRuby = int(l.rubyWords.size());
    done.nextRuby = done.firstRuby;
    // Text after the group goes on at the default size, whatever size was in force before it.
    setSize(l.defaultSize);
  }

  // Reads units up to the zero ending this level. part may change inside a ruby group (onBreak
  // is called at its separator).
  template <class OnBreak>
  void level(Part& part, int group, int depth, OnBreak onBreak) {
    while (!c.atEnd()) {
      int pos = c.pos;
      char16_t u = c.get();
      // A false answer means that a zero ended this level only; the caller's level carries on from
      // the unit after it.
      if (!unit(u, pos, part, group, depth, onBreak)) return;
    }
  }

  template <class OnBreak>
  bool unit(char16_t u, int pos, Part& part, int group, int depth, OnBreak& onBreak) {
    switch (u) {
      case 0: return false;
      case 1: {
        // Only the low byte of each unit counts, and red is the lowest: units 0xFF, 0x80 and 0
        // give 0x0080FF. The three declarators read them in that order.
        uint32_t r = c.get() & 0xFF, g = c.get() & 0xFF, b = c.get() & 0xFF;
        l.colour = r | g << 8 | b << 16;
        return true;
      }
      case 2: l.colour = l.defaultColour; return true;
      case 3: setSize(c.get()); return true;
      case 4: setSize(l.defaultSize); return true;
      // The number after the code is consumed here and kept in exChar, while the word points at
      // the code itself.
      case 6: addWord(pos, 1, c.get(), part, group); return true;
      case 10:
        // The same unit ends a paragraph outside ruby and separates base from ruby inside a group;
        // in the ruby part it is ignored.
        if (part == Part::Top) endParagraph();
        else if (part == Part::Base) onBreak();
        return true;
      case 7: return sub(c.get(), pos, part, group, depth, onBreak);
      default: word(u, pos, part, group); return true;
    }
  }

  template <class OnBreak>
  bool sub(char16_t s, int pos, Part& part, int group, int depth, OnBreak& onBreak) {
    switch (s) {
      case 1:
        if (depth >= kMaxNesting) {
          // Moving the cursor to the limit ends all open levels at once, so the rest of the text
          // is dropped rather than nested deeper.
          c.pos = c.limit;
        } else if (part == Part::Top) {
          rubyGroup(depth);
        } else {
          level(part, group, depth + 1, onBreak);  // no ruby inside ruby: its text stays where it is
        }
        return true;
      // Read for the whole layout: breakLines uses the value left at the end of the text, not one
      // per line.
      case 2: l.currentAlignment = c.get(); return true;
      case 3: l.currentAlignment = l.alignment; return true;
      case 4:
        // Inside a ruby group this code does nothing, because a paragraph must not end between
        // base and ruby.
        if (part == Part::Top) endParagraph();
        return true;
      case 6: case 11: case 14: return true;
      case 7:  // annotated text: its text is laid out, the attached string skipped
        if (depth >= kMaxNesting) {
          c.pos = c.limit;
          return true;
        }
        // The text runs to its own zero, which ends the nested level; the attached string follows
        // and runs to a second zero.
        level(part, group, depth + 1, onBreak);
        c.skipString();
        return true;
      // The string is consumed as an argument of the log call, so dropping the call would leave
      // its units to be laid out as text.
      case 8: DebugLog(u">>>> voice '%s'\n", c.string().c_str()); return true;
      case 9: DebugLog(u">>>> voice end\n"); return true;
      case 10: case 13: c.skip(1); return true;
      case 12: case 60: c.skipString(); return true;
      case 15: l.style |= RICHGLYPH_SLANT; return true;
      case 16: l.style &= ~RICHGLYPH_SLANT; return true;
      // A zero here still ends the level, since unit handles it like any other.
      default: return unit(s, pos, part, group, depth, onBreak);  // read as the next unit
    }
  }

  void run() {
    Part part = Part::Top;
    auto noBreak = [] {};
    level(part, -1, 0, noBreak);
    // The last paragraph has no closing code, so it is ended here.
    endParagraph();
  }
};

// ---- phase 2: lines ------------------------------------------------------------------------------

char16_t firstUnit(const char16_t* t, const Word& w) { return w.exChar >= 0 ? 6 : t[w.pos]; }
char16_t lastUnit(const char16_t* t, const Word& w) { return w.exChar >= 0 ? 6 : t[w.pos + w.len - 1]; }

// Closing marks and a single space that may hang past the end of a line rather than begin the next
// one.
bool hangable(const char16_t* t, const Word& w) {
  if (w.len != 1 || w.exChar >= 0) return false;
  switch (t[w.pos]) {
    case u'、': case u'。': case u'》': case u'」': case u'』': case u'】': case u'"': case u' ':
      return true;
    default:
      return false;
  }
}

// Takes the ideographic space 0x3000 as well as the plain one.
bool startsWithSpace(const char16_t* t, const Word& w) {
  return w.exChar < 0 && (t[w.pos] == u' ' || t[w.pos] == 0x3000);
}

// The first word of the next line for a line that starts at n.
int chooseBreak(Layout& l, const char16_t* t, const Paragraph& p, int n, int extent) {
  std::vector<Word>& w = l.words;
  int start = n;  // n': past the zero-width spaces a continuation line begins with
  if (n != p.first)
    while (start < p.end && startsWithSpace(t, w[size_t(start)])) w[size_t(start++)].width = 0;
  // Fills by width first. With an extent of 100 and widths 60, 30 and 20, the total stops at 90
  // and j is 2.
  int total = 0, j = n;
  while (j < p.end) {
    int width = w[size_t(j)].width;
    // The test on total lets the first word with a width in even when it is wider than the line,
    // which would otherwise stay empty.
    if (total + width > extent && total > 0) break;
    total += width;
    j++;
  }
  // The rest of the paragraph fits: its end is the break, whatever the last word is.
  if (j >= p.end) return p.end;
  // From the break by width, walk back until the word after it may start a line and the word
  // before it may end one.
  int u = j;
  for (;;) {
    if (start < u && u < p.end) {
      const Word& next = w[size_t(u)];
      if (!Kinsoku_mayStartLine(firstUnit(t, next))) {
        // The mark stays on this line past the extent, which spares moving the word before it down
        // as well.
        if (hangable(t, next)) return u + 1;
        u--;
        continue;
      }
      // A mark that is allowed to start a line, as a space may be, is still kept on the line
      // before.
      if (hangable(t, next)) return u + 1;
    }
    if (u - 1 <= start || Kinsoku_mayEndLine(lastUnit(t, w[size_t(u - 1)]))) break;
    u--;
  }
  // Walking back as far as the start means that no break meets the rules, so the break by width is
  // used.
  return u == start ? j : u;
}

// Splits words [n, end) into runs: each ruby group's base words on their own, plain words
// between. A group broken over lines shares its ruby words among its runs by base width.
void makeRuns(Layout& l, int n, int end) {
  for (int i = n; i < end;) {
    int group = l.words[size_t(i)].group;
    int k = i + 1;
    while (k < end && l.words[size_t(k)].group == group) k++;
    Run r{i, k, 0, 0, 0, 0};
    if (group >= 0) {
      RubyGroup& g = l.groups[size_t(group)];
      // Starts where the group's previous run stopped, so a group carried over to the next line
      // goes on with its remaining ruby.
      r.firstRuby = r.endRuby = g.nextRuby;
      if (k >= g.endWord) {
        // The run with the end of the base takes all the ruby left, so none is lost to the sharing
        // below.
        r.endRuby = g.endRuby;
      } else {
        int64_t groupBase = 0, groupRuby = 0, runBase = 0, runRuby = 0;
        for (int b = g.firstWord; b < g.endWord; b++) groupBase += l.words[size_t(b)].width;
        for (int b = g.firstRuby; b < g.endRuby; b++) groupRuby += l.rubyWords[size_t(b)].width;
        for (int b = i; b < k; b++) runBase += l.words[size_t(b)].width;
        // With a base of 100, ruby words of 20, 20 and 20 and 80 of the base on this line, the
        // second word passes (4000 against 4800) and the third does not (6000), so this run takes
        // two.
        while (r.endRuby < g.endRuby) {
          int64_t next = l.rubyWords[size_t(r.endRuby)].width;
          // The first word is taken without the test, so a run gets ruby whenever some is left.
          bool first = r.endRuby == r.firstRuby;
          // (run ruby + next) / group ruby <= run base / group base, without dividing.
          if (!first && (runRuby + next) * groupBase > runBase * groupRuby) break;
          runRuby += next;
          r.endRuby++;
        }
      }
      g.nextRuby = r.endRuby;
    }
    l.runs.push_back(r);
    i = k;
  }
}

void breakLines(Layout& l, const char16_t* t, int extent) {
  int finalAlignment = l.currentAlignment;
  for (const Paragraph& p : l.paragraphs) {
    for (int n = p.first; n < p.end;) {
      // The clamp puts at least one word on each line, so the loop ends even when the extent is
      // zero or negative.
      int brk = std::clamp(chooseBreak(l, t, p, n, extent), n + 1, p.end);
      // Trailing spaces lose their width so that centring, end alignment and stretching measure
      // the visible text alone.
      for (int k = brk - 1; k >= n && l.words[size_t(k)].exChar < 0 && t[l.words[size_t(k)].pos] == u' '; k--)
        l.words[size_t(k)].width = 0;
      Line line{int(l.runs.size()), 0, finalAlignment & 0xF};
      makeRuns(l, n, brk);
      line.endRun = int(l.runs.size());
      // Lines before a paragraph's last are stretched to the full extent; the last keeps its own
      // alignment. The comparison takes the whole value, block bits included.
      if (brk < p.end && (finalAlignment == 0 || finalAlignment == 2)) line.mode = 3;
      l.lines.push_back(line);
      n = brk;
    }
  }
}

// ---- phase 3: placing ----------------------------------------------------------------------------

struct Placer {
  Layout& l;
  VX_DC* context;
  const char16_t* t;
  RichGlyph* glyphs;
  int capacity;
  int count = 0;
  bool overflow = false;

  // A box along the line (start..end, across top..bottom) as a rectangle on the page.
  RECT box(int start, int top, int end, int bottom) const {
    if (!l.vertical) return {start, top, end, bottom};
    // A cell from 10 to 34 along the line and 0 to 24 across it becomes left -24, top 10, right 0,
    // bottom 34. Columns thus lie left of zero until layoutText shifts them.
    return {-bottom, start, -top, end};  // columns advance leftwards
  }

  void put(const Word& w, int index, char16_t ch, int exChar, const RECT& cell, const RECT& ink) {
    // Past the capacity glyphs are only counted, with one log line; layoutText caps the count
    // before it uses it.
    if (count >= capacity) {
      if (!overflow) DebugLog(u">>>>> error\n");
      overflow = true;
      count++;
      return;
    }
    RichGlyph& g = glyphs[count++];
    g.character = ch;
    g.exChar = uint16_t(exChar < 0 ? 0 : exChar);
    g.cell = cell;
    g.ink = ink;
    g.colour = w.colour;
    g.face = uint16_t(l.faceSlot);
    g.size = uint16_t(w.size);
    g.style = uint16_t(w.style);
    g.scale = l.scale;
    g.textIndex = uint16_t(index);
  }

  // Places a word's characters from pen on the given baseline; returns the pen after it.
  int placeWord(const Word& w, int pen, int lineTop, int baseline) {
    // Characters are measured with the selected font, which at this point may be that of another
    // word.
    RichString_selectFont(context, w.size);
    // Subtracting the word's own ascent puts words of different sizes on one baseline.
    int cellTop = lineTop + baseline - w.ascent;
    if (w.exChar >= 0) {
      int n = w.exChar % kExChars, width = l.exWidth[n], height = l.exHeight[n];
      RECT cell = box(pen, cellTop, pen + width, cellTop + height);
      RECT ink = l.vertical ? cell : RECT{pen, lineTop + baseline - w.ascent, pen + width, lineTop + baseline + height - w.ascent};
      put(w, w.pos, 6, w.exChar, cell, ink);
      return pen + width;
    }
    for (int i = 0; i < w.len; i++) {
      char16_t ch = t[w.pos + i];
      // Each character is measured alone, so the returned pen may differ from w.width; placeLine
      // advances by the stored width.
      SIZE size = measure(context, &ch, 1);
      RECT rc{0, 0, 0, 0};
      FontDC_charRect(context, ch, &rc);
      RECT cell = box(pen, cellTop, pen + size.cx, cellTop + size.cy);
      RECT ink;
      if (!l.vertical) {
        // A game face's glyph box is measured from the pen on the baseline; an installed face's
        // is its whole cell, from the cell's top.
        int origin = l.font && !l.font->isFreeType() ? cellTop : lineTop + baseline;
        ink = {pen + rc.left, origin + rc.top, pen + rc.right, origin + rc.bottom};
      } else if (l.font && l.font->isFreeType()) {
        // For a game face in vertical text, rc.left and rc.right count from the middle of the
        // column.
        int centre = cell.left + (cell.right - cell.left) / 2;
        ink = {centre + rc.left, pen + rc.top, centre + rc.right, pen + rc.bottom};
      } else {
        ink = cell;  // an installed face's vertical image fills its cell
      }
      put(w, w.pos + i, ch, -1, cell, ink);
      pen += size.cx;
    }
    return pen;
  }

  RECT placeLine(const Line& line, int lineTop, int extent) {
    int a = 0, d = 0, rubyAscent = 0, total = 0, n = 0;
    for (int r = line.firstRun; r < line.endRun; r++) {
      const Run& run = l.runs[size_t(r)];
      for (int k = run.firstWord; k < run.endWord; k++) {
        const Word& w = l.words[size_t(k)];
        a = std::max(a, w.ascent);
        d = std::max(d, w.descent);
        total += w.width;
        n++;
      }
      for (int k = run.firstRuby; k < run.endRuby; k++) rubyAscent = std::max(rubyAscent, l.rubyWords[size_t(k)].ascent);
    }
    // Half the text height is added above the ascent as room for ruby: an ascent of 20 and a
    // descent of 4 give a baseline of 32 and a thickness of 36.
    int baseline = a + (a + d) / 2;
    int thickness = baseline + d;
    double gap = 0;
    int start = 0;
    switch (line.mode) {
      case 1: start = (extent - total) / 2; break;
      case 2: start = extent - total; break;
      // An extent of 100 with three words totalling 90 gives a gap of 5. A single word has no gap
      // and stays at the start.
      case 3: gap = n > 1 ? double(extent - total) / (n - 1) : 0; break;
      case 4:
        // n is at least 1, as breakLines gives each line a word. An extent of 100 with two words
        // totalling 80 gives a gap of 10, half of it before the first word.
        gap = double(extent - total) / n;
        start = int(gap * 0.5);
        break;
      default: break;
    }
    int lineStart = start, lineEnd = start;
    bool firstWord = true;
    for (int r = line.firstRun; r < line.endRun; r++) {
      Run& run = l.runs[size_t(r)];
      for (int k = run.firstWord; k < run.endWord; k++) {
        const Word& w = l.words[size_t(k)];
        if (firstWord) lineStart = start;
        // The run's pens are recorded as its words are placed, because placeRuby below centres the
        // ruby between them.
        if (k == run.firstWord) run.start = start;
        placeWord(w, start, lineTop, baseline);
        run.end = lineEnd = start + w.width;
        firstWord = false;
        // Cut to whole units at each step, so a gap of 2.5 moves the pen by 2 every time.
        start = int(start + w.width + gap);
      }
      // With this baseline the tallest ruby of the line touches the top of the line.
      placeRuby(run, lineTop + rubyAscent);
    }
    return box(lineStart, lineTop, lineEnd, lineTop + thickness);
  }

  void placeRuby(const Run& run, int rubyBaseline) {
    int count = run.endRuby - run.firstRuby;
    if (count <= 0) return;
    int width = 0;
    for (int k = run.firstRuby; k < run.endRuby; k++) width += l.rubyWords[size_t(k)].width;
    // Over a base of 48, two ruby words of 12 get a gap of 12 and start at 6 and 30. Ruby wider
    // than its base gets no gap: it starts with the base and runs past its end.
    double gap = std::max(0.0, double(run.end - run.start - width) / count);
    int pen = int(run.start + gap * 0.5);
    for (int k = run.firstRuby; k < run.endRuby; k++) {
      const Word& w = l.rubyWords[size_t(k)];
      placeWord(w, pen, rubyBaseline, 0);
      pen = int(pen + w.width + gap);
    }
  }
};

void offsetRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

int layoutText(VX_DC* context, const char16_t* text, const RECT* box, RichGlyph* glyphs, int capacity, RECT* bounds) {
  Layout& l = layout();
  l.words.clear();
  l.rubyWords.clear();
  l.paragraphs.clear();
  l.groups.clear();
  l.runs.clear();
  l.lines.clear();
  // Only the alignment returns to its setting here; size, colour and style carry on from the
  // previous draw until RichString_begin.
  l.currentAlignment = l.alignment;
  RECT area = box ? *box : RECT{0, 0, 0, 0};
  // An empty rectangle at the box's corner, so the early return below and a text without lines
  // still leave bounds defined.
  if (bounds) *bounds = {area.left, area.top, area.left, area.top};
  if (!text || capacity < 0) return 0;
  // Without a glyph array nothing is written, but the bounds are still worked out.
  if (!glyphs) capacity = 0;

  Reader reader{l, context, Cursor{text, 0, MsgText_ByteLength(text) / 2 + 1}};
  reader.run();

  int extent = l.vertical ? area.bottom - area.top : area.right - area.left;
  breakLines(l, text, extent);

  Placer placer{l, context, text, glyphs, capacity};
  RECT all{0, 0, 0, 0};
  bool any = false;
  int lineTop = 0;
  for (const Line& line : l.lines) {
    RECT r = placer.placeLine(line, lineTop, extent);
    // Lines are stacked by thickness, which on the page is the width of the rectangle for vertical
    // text and its height otherwise.
    lineTop += l.vertical ? r.right - r.left : r.bottom - r.top;
    if (!any) all = r;
    all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
           std::max(all.bottom, r.bottom)};
    any = true;
  }
  int written = std::min(placer.count, capacity);
  // Ruby is placed after its base and line by line, so the glyphs are put back into text order;
  // the sort covers only the entries written.
  std::stable_sort(glyphs, glyphs + written,
                   [](const RichGlyph& a, const RichGlyph& b) { return a.textIndex < b.textIndex; });

  // Bits 4 to 7 place the whole block and the low four bits align each line: 0x12 centres the
  // block and sets its lines to the end.
  int block = (l.alignment >> 4) & 0xF;
  int dx = 0, dy = 0;
  if (!l.vertical) {
    dx = area.left;
    int height = all.bottom - all.top;
    if (block == 0) dy = area.top;
    else if (block == 1) dy = area.top + (area.bottom - area.top - height) / 2;
    else if (block == 2) dy = area.bottom - height;
    if (l.flags & RICHSTRING_FLAG_OWN_TOP) dy -= all.top;
  } else {
    dy = area.top;
    int width = all.right - all.left;
    // Block 0 in vertical text puts the first column against the right edge of the box, since
    // columns advance leftwards.
    if (block == 0) dx = area.right - all.right;
    else if (block == 1) dx = area.left + (area.right - area.left - width) / 2 - all.left;
    else if (block == 2) dx = area.left - all.left;
  }
  for (int i = 0; i < written; i++) {
    offsetRect(&glyphs[i].cell, dx, dy);
    offsetRect(&glyphs[i].ink, dx, dy);
  }
  if (bounds && any) {
    *bounds = all;
    offsetRect(bounds, dx, dy);
  }
  return written;
}

}  // namespace

// ---- the entry points ----------------------------------------------------------------------------

void RichString_begin(VX_DC* context, int alignment, int size, uint32_t colour, const char16_t* face, int flags) {
  TextLock lock;
  Layout& l = layout();
  l.alignment = l.currentAlignment = alignment;
  l.defaultSize = l.size = size;
  l.defaultColour = l.colour = colour;
  l.face = face ? face : u"";
  l.faceSlot = RichString_faceIndex(l.face.c_str());
  // A leading '@' is the Windows mark for the vertical form of a face.
  l.vertical = !l.face.empty() && l.face[0] == u'@';
  l.flags = flags;
  l.style = 0;
  releaseFont(l);
  // Forces RichString_selectFont to act even when the size is unchanged, as the face may be
  // another.
  l.fontSize = -1;
  RichString_selectFont(context, size);
}

int RichString_draw(VX_DC* context, const char16_t* text, const RECT* box, RichGlyph* glyphs, int capacity,
                    RECT* bounds) {
  TextLock lock;
  return layoutText(context, text, box, glyphs, capacity, bounds);
}

int RichString_drawRange(VX_DC* context, const char16_t* text, const RECT* box, RichGlyph* glyphs, int capacity,
                         RECT* bounds, int, int) {
  return RichString_draw(context, text, box, glyphs, capacity, bounds);
}

// Only the font goes; the faces, the character sizes and the pictures stay for later layouts.
void RichString_end(VX_DC*) {
  TextLock lock;
  Layout& l = layout();
  releaseFont(l);
  l.fontSize = -1;
}

// Takes effect at the next real font selection: the same size asked for again returns early and
// keeps the font made at the former scale.
void RichString_setScale(float scale) {
  TextLock lock;
  layout().scale = scale;
}

float RichString_getScale() {
  TextLock lock;
  return layout().scale;
}

void RichString_selectFont(VX_DC* context, int size) {
  TextLock lock;
  Layout& l = layout();
  if (size == l.fontSize) return;
  releaseFont(l);
  // Remembered before the font is made, so a size that yields no font is not tried again for every
  // word.
  l.fontSize = size;
  // Leaves the context without the released font should one of the returns below be taken.
  FontDC_selectFont(context, nullptr);
  // Scaled past the largest size (past an int too, from a damaged size), there is no font.
  double scaled = double(size) * l.scale;
  // Written as a negated comparison so that a scale that is not a number is refused too.
  if (size <= 0 || !(scaled <= kFontMaxSize)) return;
  l.font = Font_create(int(float(size) * l.scale), l.face.c_str());
  if (!l.font) return;
  FontDC_selectFont(context, l.font);
  TEXTMETRICW tm{};
  // If this fails, the metrics stay at the zeros releaseFont left.
  if (FontDC_textMetrics(context, &tm)) {
    l.ascent = tm.tmAscent;
    l.descent = tm.tmDescent;
  }
}

// ---- face table ----------------------------------------------------------------------------------

void RichString_setFace(int slot, const char16_t* face) {
  // Slots run from 1 to 15; slot 0 is refused so that it stays empty.
  if (slot < 1 || slot > kFaceSlots) return;
  TextLock lock;
  Layout& l = layout();
  l.faces[slot] = face ? face : u"";
}

int RichString_faceIndex(const char16_t* face) {
  TextLock lock;
  Layout& l = layout();
  // The lowest matching slot wins and empty slots do not match; an unknown or null face falls back
  // to slot 1.
  for (int slot = 1; slot <= kFaceSlots; slot++)
    if (!l.faces[slot].empty() && face && U16_ICmp(l.faces[slot].c_str(), face) == 0) return slot;
  return 1;
}

// The pointer leads into the table, so it holds only until that slot is set again. With slot 1
// empty too, the result is an empty string.
const char16_t* RichString_getFace(int slot) {
  TextLock lock;
  Layout& l = layout();
  if (slot >= 1 && slot <= kFaceSlots && !l.faces[slot].empty()) return l.faces[slot].c_str();
  return l.faces[1].c_str();
}

// ---- external characters -------------------------------------------------------------------------

void RichString_SetExCharSize(int n, int width, int height) {
  DebugLog(u"RichString_SetExCharSize(%d,%d,%d)\n", n, width, height);
  if (n < 0 || n >= kExChars) return;
  TextLock lock;
  layout().exWidth[n] = width;
  layout().exHeight[n] = height;
}

void ExtChar_loadImages() {
  ResourceHooks hooks = Resource_getHooks();
  for (int n = 0; n < kExChars; n++) {
    // The names run from "char\00.png" to "char\99.png", one for each slot.
    std::u16string name = Fmt_String(u"char\\%02d.png", n);
    char16_t path[512] = {};
    if (!Hook_call(hooks, &ResourceHooks::screenFileExists, name.c_str(), path, 512)) continue;
    // The pictures go through the filter "font" once the picture filters exist.
    std::u16string open = path;
    if (hooks.applyFilter) open += u"@font";
    // Loaded before the lock is taken, so a slow load does not keep other threads from laying out
    // text.
    Resource* image = ImageRes_load(open.c_str());
    if (!image) continue;
    int w = 0, h = 0;
    ImageRes_size(image, &w, &h);
    {
      TextLock lock;
      Resource_release(layout().exImages[n]);
      // The table takes over the reference from the load; it is dropped when the slot is filled
      // again or by ExtChar_releaseImages.
      layout().exImages[n] = image;
    }
    RichString_SetExCharSize(n, w, h);
  }
}

void ExtChar_releaseImages() {
  TextLock lock;
  for (Resource*& image : layout().exImages) {
    Resource_release(image);
    image = nullptr;
  }
}

Resource* ExtChar_image(int n) {
  TextLock lock;
  Layout& l = layout();
  // The double remainder keeps negative numbers in range: -1 gives slot 99, and 205 gives slot 5.
  Resource* image = l.exImages[((n % kExChars) + kExChars) % kExChars];
  // An empty slot shows picture 0, which may itself be null. No reference is added, so the caller
  // must not release the result.
  return image ? image : l.exImages[0];
}

// ---- text-rectangle cache ------------------------------------------------------------------------

namespace {

struct RectCache {
  std::mutex lock;
  std::map<uint32_t, std::vector<RECT>> lists;
};

RectCache& rectCache() {
  static RectCache* c = new RectCache;
  return *c;
}

uint32_t cacheKey(int id, int line) { return uint32_t(id) * 65536u + uint16_t(line); }

}  // namespace

void TextRectCache_Init() {
  RectCache& c = rectCache();
  std::lock_guard<std::mutex> g(c.lock);
  c.lists.clear();
}

void TextRectCache_Store(int id, int line, const RECT* rects, int count) {
  RectCache& c = rectCache();
  std::lock_guard<std::mutex> g(c.lock);
  std::vector<RECT>& list = c.lists[cacheKey(id, line)];
  // A null array or a count of 0 or less stores an empty list, which TextRectCache_Fetch still
  // reports as found.
  list.assign(rects, rects + (rects && count > 0 ? count : 0));
}

int TextRectCache_Fetch(int id, int line, std::vector<RECT>* rects) {
  RectCache& c = rectCache();
  std::lock_guard<std::mutex> g(c.lock);
  auto found = c.lists.find(cacheKey(id, line));
  if (found == c.lists.end()) return 0;
  // Copied while the lock is held, because the stored list may be replaced as soon as it is free.
  if (rects) *rects = found->second;
  return 1;
}

void TextRectCache_Clear() { TextRectCache_Init(); }

void RichString_resetForTests() {
  ExtChar_releaseImages();
  TextLock lock;
  Layout& l = layout();
  releaseFont(l);
  // Makes the next selection real, so no test inherits the font state of an earlier one.
  l.fontSize = -1;
  l.scale = 1.0f;
  for (std::u16string& face : l.faces) face.clear();
  std::fill(std::begin(l.exWidth), std::end(l.exWidth), 0);
  std::fill(std::begin(l.exHeight), std::end(l.exHeight), 0);
  TextRectCache_Clear();
}
