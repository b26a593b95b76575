// The preprocessor: the token stream the parser reads (directives, macros, includes, joined
// literals, escapes).
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/path.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/compiler/conv_input.h"
#include "script/compiler/lexer.h"

namespace {
// Include checks this against the stack before it pushes, so 64 includes may be open inside one
// another and the 65th is refused.
constexpr size_t kIncludeDepthMax = 64;
constexpr int kExpansionsMax = 4096;  // expansions without a token delivered: a macro loop
constexpr size_t kArgumentMax = 1023;
constexpr size_t kIncludeNameMax = 260;
const char16_t* const kPreprocessorError = u"プリプロセッサエラー";

bool IsSeparator(char16_t c) { return c == '/' || c == '\\'; }

void Notify(Lexer* lx, int32_t code) {
  if (lx->options.progress) lx->options.progress(lx->options.progressUser, lx->options.progressId, code);
}

// A token from the read-ahead list, else from the reader; a dropped push-back is an error.
int32_t Fetch(Lexer* lx, Token* token) {
  // The list is taken from its back, so a token pushed last comes out first. It must run dry
  // before the reader is asked again, or tokens would change order.
  if (!lx->pending.empty()) {
    *token = std::move(lx->pending.back());
    lx->pending.pop_back();
    return token->kind;
  }
  int32_t kind = Lexer_ReadToken(lx->in, token);
  // The flag is cleared as it is reported, so each loss is reported once. The token just read is
  // still returned.
  if (lx->in->overflow) {
    lx->in->overflow = false;
    Lexer_Error(lx, kPreprocessorError);
  }
  // A fault carries its own line, which may differ from the reader's current one. Lexer_ErrorAt
  // sends no progress code, hence the separate Notify.
  if (lx->in->fault) {
    Lexer_ErrorAt(lx, lx->in->faultLine, lx->in->fault);
    Notify(lx, PROGRESS_ERROR);
    lx->in->fault = nullptr;
  }
  return kind;
}

bool IsLineFeed(const Token& t) { return t.kind == TK_CHAR && t.text == u"\n"; }

// Stops in front of the line feed, which is then still read as a token. Callers that already hold
// the line feed must not call this, or the whole following line would be lost.
void SkipLine(TokenIn* in) {
  while (in->c >= 0 && in->c != '\n') TokenIn_Next(in);
}

void SkipBlanks(TokenIn* in) {
  while (in->c == ' ' || in->c == '\t') TokenIn_Next(in);
}

// Keywords count as words too, so a directive or macro name that is also a keyword of the language
// is still accepted.
bool IsWord(const Token& t) { return t.kind == TK_IDENT || (t.kind >= TK_KEYWORD && t.kind <= KW_WHILE); }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::u16string Folded(std::u16string s) {
  for (char16_t& c : s) c = U16_Fold(c);
  return s;
}

// Puts back the marks that the token text lacks, so that text collected for a macro body or
// argument reads as the same literal again.
std::u16string Quoted(const Token& t) {
  if (t.kind == TK_STRING) return u"\"" + t.text + u"\"";
  if (t.kind == TK_MESSAGE) return u"$\"" + t.text + u"\"";
  return t.text;
}

void CloseCurrent(Lexer* lx) {
  TokenIn_Close(lx->in);
  lx->in = nullptr;
  Notify(lx, PROGRESS_CLOSED);
}

// Counts the false conditions over all nesting levels: true, false, true gives 1. Anything but 0
// skips, so a true inner condition cannot bring back text that an outer one has switched off.
void RecomputeSkipping(Lexer* lx) {
  lx->skipping = int(std::count(lx->conditions.begin(), lx->conditions.end(), false));
}

// ---- Directives -------------------------------------------------------------------------------

// The real path of a source that is a file on disk (for a member, its container's), symbolic
// links resolved; "" when it is none (a member of the data archives, nothing).
std::string RealPath(const std::u16string& name) {
  // Only the part before the last "|" can be a file on disk: "a|b" is looked up as "a". An empty
  // name stands for the resolver's base folder.
  size_t bar = name.rfind(u'|');
  std::u16string file = bar == std::u16string::npos ? name : name.substr(0, bar);
  std::filesystem::path host;
  if (file.empty()) host = PathResolver_Base();
  else if (!PathResolver_Resolve(file, PathAccess::Read, &host)) return {};
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(host, ec);
  return ec ? std::string() : real.string();
}

// Whether the files an include may open lie inside an include root once links are followed: the
// first of its names (as ScenarioConv_OpenInput tries them) that is a file on disk decides.
bool RealPathInside(Lexer* lx, const std::u16string& normal) {
  for (const std::u16string& candidate : ScenarioConv_InputNames(normal)) {
    std::string real = RealPath(candidate);
    if (real.empty()) continue;
    for (const std::string& root : lx->realRoots) {
      if (root.empty()) continue;
      // A root ending in "|" matches only that container file itself. A folder root must be
      // followed by "/", so "/g/src" accepts "/g/src/a" but not "/g/src2/a"; a root that already
      // ends in "/" needs no further one.
      if (root.back() == '|' ? real == root.substr(0, root.size() - 1)
                             : real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                                   (root.back() == '/' || real[root.size()] == '/'))
        return true;
    }
    return false;
  }
  // No candidate is a file on disk, so there is no link to follow and the check by name in Include
  // stands alone.
  return true;
}

// Reads the quoted name, checks it by spelling, limits and real path, then makes the opened file
// the current reader. A refusal returns with the including file still current, so the compile goes
// on after the directive.
void Include(Lexer* lx) {
  TokenIn* in = lx->in;
  SkipBlanks(in);
  if (in->c != '"') {
    Lexer_Error(lx, kPreprocessorError);
    SkipLine(in);
    return;
  }
  TokenIn_Next(in);
  std::u16string name;
  // The loop takes one character more than the limit, so that a name that is too long can be told
  // from one of exactly 260.
  while (in->c >= 0 && in->c != '"' && in->c != '\n' && name.size() <= kIncludeNameMax) {
    name += char16_t(in->c);
    TokenIn_Next(in);
  }
  if (in->c != '"' || name.size() > kIncludeNameMax) {
    Lexer_Error(lx, kPreprocessorError);
    SkipLine(in);
    return;
  }
  TokenIn_Next(in);
  // The rest of the line goes before the readers are swapped, so the including file resumes at its
  // line end.
  SkipLine(in);

  // The base: the including file's archive (up to its "|") or folder.
  std::u16string base;
  size_t bar = lx->sourcePath.rfind(u'|');
  if (bar != std::u16string::npos) base = lx->sourcePath.substr(0, bar + 1);
  else Path_GetDirectory(lx->sourcePath.c_str(), &base);
  std::u16string full = base + name, normal;
  // Only names relative to the including file are taken: an empty name, a leading separator or a
  // ":" anywhere is refused.
  bool absolute = name.empty() || IsSeparator(name[0]) || name.find(u':') != std::u16string::npos;
  bool inside = false;
  // Normalizing comes first, since the root test compares text: "scn/../a.txt" begins with "scn/"
  // but becomes "a.txt", which is outside "scn".
  if (!absolute && SourcePath_Normalize(full, &normal))
    for (const std::u16string& root : lx->roots)
      if (SourcePath_Inside(normal, root)) inside = true;
  if (!inside) {
    DebugLog(u"! include refused (outside the source tree) : %s\n", name.c_str());
    Lexer_Error(lx, Fmt_String(u"%s が開けません", name.c_str()));
    return;
  }
  if (lx->includeStack.size() >= kIncludeDepthMax) {
    Lexer_Error(lx, Fmt_String(u"%s が開けません (#include が深すぎます)", normal.c_str()));
    return;
  }
  if (lx->includes >= kIncludeTotalMax) {
    if (lx->includes++ == kIncludeTotalMax)  // said once: the files would repeat it many times
      Lexer_Error(lx, Fmt_String(u"%s が開けません (#include が %d 回を超えました)", normal.c_str(), kIncludeTotalMax));
    return;
  }
  // The test above saw only the spelling of the path; this one compares where the file really
  // lies.
  if (!RealPathInside(lx, normal)) {
    DebugLog(u"! include refused (a link leads out of the source tree) : %s\n", name.c_str());
    Lexer_Error(lx, Fmt_String(u"%s が開けません", name.c_str()));
    return;
  }
  DebugLog(u"[include %s]\n", normal.c_str());
  std::u16string opened;
  StreamIO* stream = ScenarioConv_OpenInput(normal, &opened);
  if (!stream) {
    Lexer_Error(lx, Fmt_String(u"%s が開けません", normal.c_str()));
    return;
  }
  // Counts files opened over the whole compile, not the nesting, so a file included twice counts
  // twice.
  ++lx->includes;
  // Everything that belongs to the including file is saved before it is overwritten;
  // Lexer_NextToken restores it when the included file ends.
  lx->includeStack.push_back({lx->in, lx->path, lx->sourcePath, lx->node});
  lx->in = TokenIn_Open(stream);
  lx->path = opened;
  lx->sourcePath = opened;
  // A file included again by the same parent shares its first node, so the tree holds it once
  // there and PROGRESS_INCLUDED is sent once.
  if (lx->tree) {
    IncludeNode* found = nullptr;
    for (auto& child : lx->node->children)
      if (child->path == opened) found = child.get();
    if (!found) {
      lx->node->children.push_back(std::make_unique<IncludeNode>());
      found = lx->node->children.back().get();
      found->path = opened;
      found->parent = lx->node;
      Notify(lx, PROGRESS_INCLUDED);
    }
    lx->node = found;
  }
}

// Stores the body as text in which a 0 unit opens a group of three: 0, kind, index. Kind 0 is a
// parameter, 1 a parameter to be quoted, 2 a literal 0 unit. With parameters a and b, the body
// b+#a becomes {0,0,1} + {0,1,0}. Expand decodes the same groups, so both must change together.
void Define(Lexer* lx) {
  TokenIn* in = lx->in;
  Token name;
  Lexer_ReadToken(in, &name);
  if (!IsWord(name)) {
    Lexer_Error(lx, kPreprocessorError);
    if (!IsLineFeed(name)) SkipLine(in);
    return;
  }
  Macro macro;
  macro.name = name.text;
  std::vector<std::u16string> parameters;
  // Only a "(" directly after the name opens a parameter list; after a blank it belongs to the
  // body. A count of 0 or more tells Expand to look for arguments.
  if (in->c == '(') {
    TokenIn_Next(in);
    macro.parameterCount = 0;
    Token t;
    for (;;) {
      Lexer_ReadToken(in, &t);
      if (t.kind == TK_RPAREN) break;
      if (IsWord(t)) {
        parameters.push_back(t.text);
        Lexer_ReadToken(in, &t);
        if (t.kind == TK_RPAREN) break;
        if (t.kind == TK_COMMA) continue;
      }
      Lexer_Error(lx, kPreprocessorError);
      if (!IsLineFeed(t)) SkipLine(in);
      return;
    }
    macro.parameterCount = int32_t(parameters.size());
  }
  auto parameterIndex = [&](const std::u16string& word) {
    for (size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i] == word) return int(i);
    return -1;
  };
  std::u16string body;
  size_t solid = 0;  // the body up to its last token that is not blank
  Token t;
  // Set when the token after a "#" was no parameter: it is already read, so the next round must
  // handle it instead of reading another.
  bool have = false;
  for (;;) {
    if (!have) Lexer_ReadRawToken(in, &t);
    have = false;
    if (t.kind == TK_END || IsLineFeed(t)) break;
    // Leading blanks are dropped and inner ones kept; trailing ones are cut by the resize to
    // solid.
    if (t.kind == TK_CHAR && (t.text == u" " || t.text == u"\t")) {
      if (!body.empty()) body += t.text;
      continue;
    }
    if (t.kind == TK_ERROR) {
      Lexer_Error(lx, kPreprocessorError);
      SkipLine(in);
      return;
    }
    int index;
    if (t.kind == TK_IDENT && (index = parameterIndex(t.text)) >= 0) {
      body += {char16_t(0), char16_t(0), char16_t(index)};
    } else if (t.kind == TK_CHAR && t.text == u"#") {
      Lexer_ReadRawToken(in, &t);
      if (t.kind == TK_IDENT && (index = parameterIndex(t.text)) >= 0) {
        body += {char16_t(0), char16_t(1), char16_t(index)};
      } else {
        body += u'#';
        solid = body.size();
        have = true;
        continue;
      }
    } else {
      for (char16_t u : Quoted(t)) {
        if (u == 0) body += {char16_t(0), char16_t(2), char16_t(0)};  // a literal 0 unit
        else body += u;
      }
    }
    solid = body.size();
  }
  body.resize(solid);
  macro.body = body;
  DebugLog(u"[define %s]\n", macro.name.c_str());
  // A later definition replaces an earlier one of the same name without a message.
  lx->macros[macro.name] = std::move(macro);
}

// Reads the arguments of a macro call after its "(": false after an error.
bool ReadArguments(Lexer* lx, std::vector<std::u16string>* args) {
  TokenIn* in = lx->in;
  std::u16string current;
  // Starts at 1 for the "(" already read. Commas split only at this level, so f(1,2), 3 gives the
  // two arguments "f(1,2)" and "3".
  int depth = 1;
  Token t;
  for (;;) {
    Lexer_ReadRawToken(in, &t);
    if (t.kind == TK_END || t.kind == TK_ERROR) {
      Lexer_Error(lx, kPreprocessorError);
      return false;
    }
    if (t.kind == TK_CHAR && t.text == u"(") ++depth;
    if (t.kind == TK_CHAR && t.text == u")" && --depth == 0) break;
    if (t.kind == TK_CHAR && t.text == u"," && depth == 1) {
      args->push_back(Trim(current));
      current.clear();
      continue;
    }
    current += Quoted(t);
    if (current.size() > kArgumentMax) {
      Lexer_Error(lx, kPreprocessorError);
      return false;
    }
  }
  std::u16string last = Trim(current);
  // "()" yields no argument at all, while "(a,)" yields "a" and an empty one.
  if (!args->empty() || !last.empty()) args->push_back(last);
  return true;
}

// Expands a macro into the reader.
void Expand(Lexer* lx, const Macro& macro) {
  std::vector<std::u16string> args;
  if (macro.parameterCount >= 0) {
    Token t;
    Lexer_ReadRawToken(lx->in, &t);
    if (t.kind == TK_CHAR && t.text == u"(") {
      if (!ReadArguments(lx, &args)) return;
      // A single empty argument is no argument for a macro without parameters.
      if (macro.parameterCount == 1 && args.empty()) args.push_back(u"");
    } else {
      // Without a "(" the token goes back and the argument list stays empty, so a macro with 0
      // parameters also expands by its bare name; one with more fails the count below.
      TokenIn_PutToken(lx->in, t);
    }
    if (int32_t(args.size()) != macro.parameterCount) {
      Lexer_Error(lx, u"マクロ引数の個数が違います。");
      return;
    }
  }
  std::u16string text;
  const std::u16string& body = macro.body;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != 0) {
      text += body[i];
      continue;
    }
    // Decodes the groups written by Define. With the arguments x and y, the body {0,0,1} + {0,1,0}
    // gives y+"x". Define writes whole groups only, so the two units after a 0 exist.
    char16_t kind = body[i + 1], index = body[i + 2];
    i += 2;
    if (kind == 2 || index >= args.size()) text += char16_t(0);
    else text += kind == 1 ? u"\"" + args[index] + u"\"" : args[index];
  }
  // The text goes back to the reader and is split into tokens anew, which is how macros inside an
  // expansion get expanded in turn.
  TokenIn_PutString(lx->in, text);
  if (lx->in->overflow) {
    lx->in->overflow = false;
    Lexer_Error(lx, kPreprocessorError);
  }
}

// #line N ["file"]: the next line is line N.
void Line(Lexer* lx) {
  TokenIn* in = lx->in;
  Token number, t;
  Lexer_ReadToken(in, &number);
  // Records whether the line feed is already consumed, so the error path does not skip the
  // following line.
  bool atLineEnd = IsLineFeed(number) || number.kind == TK_END;
  long long n = 0;
  if (number.kind == TK_NUMBER) {
    std::string digits(number.text.begin(), number.text.end());
    // More than 10 digits become 0 and are rejected below, which keeps atoll in range. The largest
    // line accepted is 2147483646.
    n = digits.size() > 10 ? 0 : std::atoll(digits.c_str());
  }
  bool ok = number.kind == TK_NUMBER && n > 0 && n < INT32_MAX;
  std::u16string file;
  bool hasFile = false;
  if (ok) {
    Lexer_ReadToken(in, &t);
    if (t.kind == TK_STRING) {
      file = t.text;  // paths keep their backslashes
      hasFile = true;
      Lexer_ReadToken(in, &t);
    }
    atLineEnd = IsLineFeed(t) || t.kind == TK_END;
    ok = atLineEnd;
  }
  if (!ok) {
    Lexer_Error(lx, kPreprocessorError);
    if (!atLineEnd) SkipLine(in);
    return;
  }
  // Set only once the line feed has been read, so that N names the next line.
  in->line = int32_t(n);
  // Only the name used in messages changes; sourcePath stays, so includes still resolve from the
  // real file.
  if (hasFile) lx->path = file;
}

// Handles a directive after "#"; true when the "#" itself is to be delivered.
bool Directive(Lexer* lx) {
  TokenIn* in = lx->in;
  Token name;
  Lexer_ReadToken(in, &name);
  const std::u16string& d = name.text;
  bool word = IsWord(name);
  // The conditionals come before the skipping test: an #ifdef inside skipped text must still be
  // pushed, or its #endif would close the outer condition.
  if (word && (d == u"ifdef" || d == u"ifndef")) {
    Token id;
    Lexer_ReadToken(in, &id);
    if (!IsWord(id)) {
      Lexer_Error(lx, kPreprocessorError);
      if (!IsLineFeed(id)) SkipLine(in);
      return false;
    }
    bool defined = lx->macros.count(id.text) != 0;
    lx->conditions.push_back(d == u"ifdef" ? defined : !defined);
    RecomputeSkipping(lx);
    SkipLine(in);
    return false;
  }
  if (word && (d == u"else" || d == u"endif")) {
    if (lx->conditions.empty()) {
      Lexer_Error(lx, kPreprocessorError);
    } else if (d == u"else") {
      // Flips the innermost condition only; the enclosing ones keep their say through the recount.
      lx->conditions.back() = !lx->conditions.back();
    } else {
      lx->conditions.pop_back();
    }
    RecomputeSkipping(lx);
    SkipLine(in);
    return false;
  }
  if (word && d == u"line") {
    Line(lx);
    return false;
  }
  bool known = word && (d == u"include" || d == u"define" || d == u"undef");
  if (lx->skipping) {
    if (!IsLineFeed(name)) SkipLine(in);
    return false;
  }
  // An unknown word is no error here: the caller delivers the "#", and the word follows from the
  // pending list as the next token.
  if (!known) {
    lx->pending.push_back(name);
    return true;
  }
  if (d == u"include") {
    Include(lx);
  } else if (d == u"define") {
    Define(lx);
  } else {
    Token id;
    Lexer_ReadToken(in, &id);
    if (IsWord(id)) {
      // Removing a name that was never defined does nothing and is not reported.
      lx->macros.erase(id.text);
      DebugLog(u"[undef %s]\n", id.text.c_str());
      SkipLine(in);
    } else {
      Lexer_Error(lx, kPreprocessorError);
      if (!IsLineFeed(id)) SkipLine(in);
    }
  }
  return false;
}

// Shared end of both ways to open a lexer. It sets the roots that Include tests against: first the
// source's own archive or folder, then those from the options, each also as a real path.
Lexer* Finish(Lexer* lx, TokenIn* in, const std::u16string& opened) {
  lx->in = in;
  lx->path = lx->sourcePath = opened;
  std::u16string root, normal;
  if (SourcePath_Normalize(opened, &normal)) {
    size_t bar = normal.rfind(u'|');
    if (bar != std::u16string::npos) root = normal.substr(0, bar + 1);
    else Path_GetDirectory(normal.c_str(), &root);
    while (!root.empty() && root.back() == '/' && root.size() > 1) root.pop_back();
    // "scn/main.txt" gives the root "scn", and "a|b.txt" gives "a|". The trailing "/" is cut
    // because SourcePath_Inside looks for it right after the root.
    lx->roots.push_back(root);
  }
  for (const std::u16string& extra : lx->options.includeRoots) {
    std::u16string n;
    if (SourcePath_Normalize(extra, &n)) lx->roots.push_back(n);
  }
  for (const std::u16string& root : lx->roots) {
    bool container = !root.empty() && root.back() == '|';
    std::string real = RealPath(container ? root.substr(0, root.size() - 1) : root);
    // The "|" is put back so that RealPathInside can tell a container from a folder. A root that
    // is not on disk stays as an empty entry, which is passed over there. Extra entries may follow
    // below, so the indexes of roots and realRoots need not match.
    lx->realRoots.push_back(real.empty() || !container ? real : real + "|");
    // A game folder that the user's overlay holds too (converted scripts written beside a
    // script of the game): the resolver finds the overlay's, so the game's own is a root as well.
    if (!container && !root.empty() && root[0] != u'/') {
      std::error_code ec;
      std::filesystem::path own = std::filesystem::canonical(PathResolver_Base() / Text_ToUtf8(root), ec);
      if (!ec && own.string() != real) lx->realRoots.push_back(own.string());
    }
  }
  if (lx->options.includeTree) {
    lx->tree = std::make_unique<IncludeNode>();
    lx->tree->path = opened;
    lx->node = lx->tree.get();
  }
  Notify(lx, PROGRESS_OPENED);
  return lx;
}
}  // namespace

// Resolves "." and "..", drops empty parts and turns backslashes into "/": "a|x/./y\..\z" becomes
// "a|x/z". A ".." with nothing left to remove returns false and leaves out untouched, so a path
// cannot climb above its start or out of its archive.
bool SourcePath_Normalize(const std::u16string& path, std::u16string* out) {
  size_t bar = path.rfind(u'|');
  std::u16string prefix = bar == std::u16string::npos ? u"" : path.substr(0, bar + 1);
  std::u16string rest = bar == std::u16string::npos ? path : path.substr(bar + 1);
  bool absolute = !rest.empty() && IsSeparator(rest[0]);
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::u16string part = rest.substr(i, j - i);
    if (part == u"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string result = prefix;
  if (absolute) result += u'/';
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) result += u'/';
    result += parts[k];
  }
  *out = result;
  return true;
}

// Expects both paths normalized and compares them without regard to case. The root "scn" holds
// "scn", "scn/a" and "scn|a" but not "scn2/a". An empty root holds relative paths that do not lead
// into an archive.
bool SourcePath_Inside(const std::u16string& path, const std::u16string& root) {
  if (root.empty()) return path.empty() || (path[0] != '/' && path.find(u'|') == std::u16string::npos);
  if (root == u"/") return !path.empty() && path[0] == '/';
  std::u16string p = Folded(path), r = Folded(root);
  if (p.size() < r.size() || p.compare(0, r.size(), r) != 0) return false;
  return p.size() == r.size() || r.back() == '|' || p[r.size()] == '/' || p[r.size()] == '|';
}

// Returns null when the source cannot be opened; otherwise the caller ends the lexer with
// Lexer_Close.
Lexer* Lexer_Open(const std::u16string& path, const LexerOptions& options) {
  std::u16string opened;
  StreamIO* stream = ScenarioConv_OpenInput(path, &opened);
  if (!stream) return nullptr;
  Lexer* lx = new Lexer;
  lx->options = options;
  return Finish(lx, TokenIn_Open(stream), opened);
}

// Nothing is opened under path here: it names the text in messages and gives the base and root for
// its includes.
Lexer* Lexer_OpenText(const std::u16string& path, const std::u16string& text, const LexerOptions& options) {
  Lexer* lx = new Lexer;
  lx->options = options;
  return Finish(lx, TokenIn_OpenText(text), path);
}

// Closes the current reader and then those of the files that include it, from the inside out, so
// it may be called in the middle of an include. Null is accepted.
void Lexer_Close(Lexer* lx) {
  if (!lx) return;
  while (lx->in) {
    CloseCurrent(lx);
    if (lx->includeStack.empty()) break;
    lx->in = lx->includeStack.back().in;
    lx->includeStack.pop_back();
  }
  delete lx;
}

int32_t Lexer_Line(const Lexer* lx) { return lx && lx->in ? lx->in->line : 0; }

// The error flag is set even when there is no list to collect messages, so a failed compile can
// still be told.
void Lexer_ErrorAt(Lexer* lx, int32_t line, const std::u16string& message) {
  lx->error = true;
  if (!lx->options.errors) return;
  lx->options.errors->push_back({lx->path, line, message, false});
  DebugLog(u"%s(%d):%s\n", lx->path.c_str(), line, message.c_str());
}

void Lexer_Error(Lexer* lx, const std::u16string& message) {
  Lexer_ErrorAt(lx, Lexer_Line(lx), message);
  Notify(lx, PROGRESS_ERROR);
}

// Unlike an error, this leaves the error flag alone and sends no progress code.
void Lexer_Warning(Lexer* lx, const std::u16string& message) {
  if (!lx->options.errors) return;
  lx->options.errors->push_back({lx->path, Lexer_Line(lx), message, true});
  DebugLog(u"%s(%d):warning:%s\n", lx->path.c_str(), Lexer_Line(lx), message.c_str());
}

void Lexer_AddTreeLabel(Lexer* lx, const std::u16string& label) {
  if (!lx->node) return;
  auto& labels = lx->node->labels;
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
}

// Loops until a token is to be delivered: "continue" drops what was read or handled, "return"
// hands it over. Joining literals reads one token too far, which goes to the pending list for the
// next call.
int32_t Lexer_NextToken(Lexer* lx, Token* token) {
  for (;;) {
    int32_t kind = Fetch(lx, token);
    if (kind == TK_END) {
      // The outermost reader stays open at its end and is closed by Lexer_Close.
      if (lx->includeStack.empty()) return TK_END;
      CloseCurrent(lx);
      Lexer::Saved saved = std::move(lx->includeStack.back());
      lx->includeStack.pop_back();
      lx->in = saved.in;
      lx->path = saved.path;
      lx->sourcePath = saved.sourcePath;
      lx->node = saved.node;
      continue;
    }
    // In skipped text only "#" gets through, since an #else or #endif must still be seen to end
    // the skipping.
    if (lx->skipping && kind != TK_HASH) continue;
    switch (kind) {
      case TK_IDENT: {
        auto it = lx->macros.find(token->text);
        if (it == lx->macros.end()) {
          lx->expansions = 0;
          return kind;
        }
        // A macro whose expansion uses itself again never lets the source move on: stopped,
        // and what it left to read is dropped.
        if (lx->in->sourceReads != lx->expandMark) {
          // With A defined as "x A", each round delivers x and so resets expansions. expandLoop is
          // reset only when sourceReads has changed, so it still reaches the limit.
          lx->expandMark = lx->in->sourceReads;
          lx->expandLoop = 0;
        }
        if (++lx->expansions > kExpansionsMax || ++lx->expandLoop > kExpansionsMax) {
          Lexer_Error(lx, kPreprocessorError);
          lx->in->pushBack.clear();
          lx->expansions = lx->expandLoop = 0;
          return kind;
        }
        Expand(lx, it->second);
        continue;
      }
      case TK_STRING:
      case TK_MESSAGE: {
        // Adjacent literals of the same kind join, across line feeds.
        Token next;
        // Fetch expands no macros, so an identifier ends the joining even if it stands for a
        // literal.
        for (;;) {
          int32_t k = Fetch(lx, &next);
          if (IsLineFeed(next)) continue;
          if (k == kind && !lx->skipping) {
            token->text += next.text;
            continue;
          }
          if (k != TK_END) lx->pending.push_back(std::move(next));
          break;
        }
        // Escapes are resolved only on the finished literal; the texts that Quoted and Line take
        // earlier have not been through this step.
        token->text = Lexer_Unescape(token->text);
        lx->expansions = 0;
        return kind;
      }
      case TK_CHAR:
        if (token->text == u"\n") continue;
        lx->expansions = 0;
        return kind;
      case TK_WIDE: {
        Token next;
        // Wide text on consecutive lines joins with a line feed, and an empty line ends the token:
        // A, B, an empty line and C give "A\nB\n\n" and then "C".
        for (;;) {
          int32_t k = Fetch(lx, &next);
          if (k == TK_WIDE) {
            token->text += next.text;
            continue;
          }
          if (IsLineFeed(next)) {
            Token after;
            int32_t k2 = Fetch(lx, &after);
            if (IsLineFeed(after)) {
              token->text += u"\n\n";
              break;
            }
            if (k2 == TK_WIDE) {
              token->text += u'\n';
              token->text += after.text;
              continue;
            }
            if (k2 != TK_END) lx->pending.push_back(std::move(after));
            break;
          }
          if (k != TK_END) lx->pending.push_back(std::move(next));
          break;
        }
        lx->expansions = 0;
        return TK_WIDE;
      }
      case TK_HASH:
        if (Directive(lx)) {
          lx->expansions = 0;
          return TK_HASH;
        }
        continue;
      default:
        lx->expansions = 0;
        return kind;
    }
  }
}
