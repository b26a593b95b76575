// Converter tag nesting stack, scene list ("scene/scene.csv") and layer source rewriting.
#include "base/path.h"
#include "format/csv.h"
#include "platform/text.h"
#include "script/conv/conv_internal.h"

namespace conv {

// ---- tag nesting stack -----------------------------------------------------------------------

void TagStack_Push(ScenarioConv* cv, const u16& name) { cv->tagStack.push_back(name); }

// The top entry goes even when the names differ, so a wrong closing tag still uses up one open
// tag. An empty stack and a mismatch both return 0.
int TagStack_Pop(ScenarioConv* cv, const u16& name) {
  if (cv->tagStack.empty()) return 0;
  bool match = U16_IEquals(cv->tagStack.back(), name);
  cv->tagStack.pop_back();
  return match ? 1 : 0;
}

// At a page end: tags left open are removed down to the nearest scene, novel or image block,
// which may stay open across pages; removing every entry down to the bottom is a tag error.
void TagStack_Check(ScenarioConv* cv) {
  auto& s = cv->tagStack;
  u16 last;
  while (!s.empty()) {
    const u16& top = s.back();
    if (U16_IEquals(top, u"scene") || U16_IEquals(top, u"novel") || U16_IEquals(top, u"imgblk"))
      return;
    // A copy, since top refers into the vector and dies with pop_back. After the loop it holds the
    // outermost open tag: with b then i open, b is reported.
    last = top;
    s.pop_back();
  }
  if (!last.empty()) {
    cv->tag.name = last;
    TagError(cv);
  }
}

void TagStack_Clear(ScenarioConv* cv) { cv->tagStack.clear(); }

// ---- scene list ------------------------------------------------------------------------------

void SceneList_Begin(ScenarioConv* cv, const char16_t* outputFolder) {
  // Frees a table left from an earlier run before the pointer is replaced. With a null folder
  // scenes stays null, which turns Find, Add and Write into no-ops.
  SceneList_Free(cv);
  if (outputFolder) {
    cv->scenes = CSV_NewTable();
    cv->sceneFolder = outputFolder;
  }
  cv->sceneRow = 0;
}

void SceneList_NoteLabel(ScenarioConv* cv, const u16& label, const u16& key) {
  cv->lastLabel = label.substr(0, 259);
  cv->lastLabelKey = key;
  cv->hasLastLabel = true;
}

bool SceneList_HasLabel(ScenarioConv* cv) { return cv->hasLastLabel; }

// Returns the first row whose caption matches without regard to case, or -1, also when the list is
// off.
int SceneList_Find(ScenarioConv* cv, const u16& caption) {
  if (!cv->scenes) return -1;
  for (int row = 0; row < cv->sceneRow; ++row)
    if (U16_IEquals(CsvTable_RefString(cv->scenes, 4, row), caption)) return row;
  return -1;
}

void SceneList_Add(ScenarioConv* cv, const u16& kind, const u16& thumbnail, const u16& caption) {
  if (!cv->scenes) return;
  // Array order is column order, so the caption lands in column 4, where SceneList_Find looks. The
  // noted label is not cleared here, so later scenes share it until another is noted.
  const u16* cells[] = {&kind, &cv->lastLabelKey, &cv->lastLabel, &thumbnail, &caption};
  for (int col = 0; col < 5; ++col) CSV_SetCell(cv->scenes, col, cv->sceneRow, cells[col]->c_str());
  cv->sceneRow++;
}

void SceneList_Write(ScenarioConv* cv) {
  if (cv->scenes && cv->sceneRow > 0) {
    u16 path = cv->sceneFolder;
    Path_Append(&path, u"scene");
    Path_Append(&path, u"scene.csv");
    CSV_Save(cv->scenes, path.c_str());
  }
  SceneList_Free(cv);
}

// The null pointer keeps a second call from freeing the same table again. sceneRow keeps its value
// until SceneList_Begin.
void SceneList_Free(ScenarioConv* cv) {
  CSV_Free(cv->scenes);
  cv->scenes = nullptr;
  cv->hasLastLabel = false;
  cv->lastLabel.clear();
  cv->lastLabelKey.clear();
}

// ---- layer sources ---------------------------------------------------------------------------

namespace {

enum SrcKind { S_NAME, S_NUMBER, S_TEXT, S_AMP, S_EQ, S_Q, S_SLASH, S_COLON, S_END, S_OTHER };

struct SrcToken {
  SrcKind kind;
  u16 text;
};

// Path characters count, so "bg/room.png" stays one name; '-' does not, so "a-b" splits and
// ResolveSrc rejects it.
bool NameChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '/' || c == ':' || c == '_';
}

std::vector<SrcToken> SplitSrc(const u16& v) {
  std::vector<SrcToken> out;
  size_t i = 0;
  while (i < v.size()) {
    char16_t c = v[i];
    size_t start = i;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (letter) {
      while (i < v.size() && NameChar(v[i])) ++i;
      out.push_back({S_NAME, v.substr(start, i - start)});
    } else if (c >= '0' && c <= '9') {
      while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) ++i;
      // Digits that run into a name character become a name: "12" is a number, "12a" a name.
      if (i < v.size() && NameChar(v[i])) {
        while (i < v.size() && NameChar(v[i])) ++i;
        out.push_back({S_NAME, v.substr(start, i - start)});
      } else {
        out.push_back({S_NUMBER, v.substr(start, i - start)});
      }
    } else if (c > 127) {
      while (i < v.size() && v[i] != '&') ++i;
      // Takes everything up to the next '&', including '=', '?' and spaces.
      out.push_back({S_TEXT, v.substr(start, i - start)});
    } else {
      SrcKind k = c == '&' ? S_AMP : c == '=' ? S_EQ : c == '?' ? S_Q : c == '/' ? S_SLASH
                : c == ':' ? S_COLON : S_OTHER;
      out.push_back({k, u16(1, c)});
      ++i;
    }
  }
  out.push_back({S_END, u""});
  return out;
}

}  // namespace

// name, or name "?" key "=" value ("&" key "=" value)...: each value through the alias table.
bool ResolveSrc(ScenarioConv* cv, const u16& value, u16* output) {
  std::vector<SrcToken> tokens = SplitSrc(value);
  static const SrcToken end{S_END, u""};
  // Reading past the end yields S_END, so the lookahead to i + 3 needs no bounds check.
  auto t = [&](size_t k) -> const SrcToken& { return k < tokens.size() ? tokens[k] : end; };
  if (t(0).kind != S_NAME) return false;
  u16 out = t(0).text;
  size_t i = 1;
  if (t(i).kind == S_Q) {
    // The first pair needs '?', later ones '&'. For "a?b=c&d=e" i goes 1, 5, 9, and token 9 is
    // S_END.
    SrcKind sep = S_Q;
    while (t(i).kind == sep) {
      if (t(i + 1).kind != S_NAME || t(i + 2).kind != S_EQ) return false;
      SrcKind vk = t(i + 3).kind;
      if (vk != S_NAME && vk != S_NUMBER && vk != S_TEXT) return false;
      // The leading name and the keys are copied as they are, and an alias result is not split
      // again.
      out += t(i).text + t(i + 1).text + u"=" + Alias(cv, t(i + 3).text);
      i += 4;
      sep = S_AMP;
    }
  }
  if (t(i).kind != S_END) return false;
  // Checked after the aliases, which can lengthen the text. The output is left untouched on each
  // failure.
  if (out.size() > kPieceMax) return false;
  *output = out;
  return true;
}

}  // namespace conv
