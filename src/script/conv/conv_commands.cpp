// Converter "&" commands: the dispatcher and one handler per command word.
//
// A handler reads its arguments with the command-argument reader; most then require ";"
// (Semi), write their output and read the statement token after it (Done). Handlers that
// "leave ;" stop at the token after their arguments and the statement loop writes the ";".
// Syntax errors go through Fatal ("%sエラー"), which drops the rest of the line.
#include <initializer_list>

#include "script/conv/conv_internal.h"

namespace conv {
namespace {

// Numbers and quoted strings count as names as well as words and keywords, so a picture or
// character may be called 12. IsWord is the narrower test, used where the text ends up as a label
// or flag name.
bool IsName(const Token& t) {
  return t.kind == TK_WORD || t.kind == TK_KEY || t.kind == TK_NUM || t.kind == TK_STR;
}
bool IsWord(const Token& t) { return t.kind == TK_WORD || t.kind == TK_KEY; }
bool IsKey(const Token& t, int code) { return t.kind == TK_KEY && t.code == code; }

// Checks the current token without reading past it. While recovery is armed, Fatal throws, and
// that throw is what stops the calling handler, since Semi returns nothing to test.
void Semi(ScenarioConv* cv) {
  if (cv->tok.kind != TK_SEMI) Fatal(cv, u"文法");
}
// Called last, because it overwrites cv->tok. Anything a handler still needs from the token has to
// be copied or written before this.
void Done(ScenarioConv* cv) { NextCmdToken(cv); }

// An argument copied into a buffer of `limit` units: one that does not fit leaves it empty.
u16 Fit(const u16& s, size_t limit) { return s.size() >= limit ? u16() : s; }

// A quoted string argument of a generated call.
u16 Quoted(ScenarioConv* cv, const u16& text) {
  // Reports text that is too long as it stands or once escaped. With recovery armed this throws,
  // so the call being built is not written.
  CheckPiece(cv, text);
  return u"\"" + Esc(text) + u"\"";
}

// Attributes appear in the order of the list, and each value goes through AttrText, so callers
// pass raw text and don't quote it themselves.
u16 Tag(const u16& name, std::initializer_list<std::pair<const char16_t*, u16>> attrs) {
  u16 text = u"<" + name;
  for (const auto& a : attrs) text += AttrText(a.first, a.second);
  return text + u">";
}

u16 Comment(const u16& text) {
  u16 r;
  for (char16_t c : text) {
    if (c == '/' && !r.empty() && r.back() == '*') r.push_back(' ');
    r.push_back(c);
  }
  return r;
}

// Raises ASCII letters only; digits, underscores and other units stay as they are. It turns
// keyword text into the constant names used in generated calls.
u16 Upper(const u16& s) {
  u16 r = s;
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = char16_t(c - 32);
  return r;
}

// The cast can't overflow, because NumValue holds the magnitude to 0x7FFFFFFF. Text without
// leading digits gives 0.
int Value(const Token& t) { return int(NumValue(t.text)); }

// Commands that write a comment and nothing else.
void Unimplemented(ScenarioConv* cv, const u16& word, bool withToken) {
  // Without an argument the note is written first and one token is read, which normally leaves the
  // ";" for the statement loop.
  if (!withToken) {
    OutDirect(cv, u"/* 未実装 : &" + word + u" */\n");
    return NextToken(cv);
  }
  NextToken(cv);
  u16 text = cv->tok.kind == TK_SEMI ? u16() : cv->tok.text;
  OutDirect(cv, u"/* 未実装 : &" + word + (text.empty() ? u"" : u" " + Comment(text)) + u" */\n");
  if (cv->tok.kind != TK_SEMI) NextToken(cv);
}

// ---- pictures and characters -----------------------------------------------------------------

void CmdCg(ScenarioConv* cv, int code) {
  // t refers to cv->tok itself, so each NextToken changes what t.kind and t.text hold. This is why
  // the handlers copy t.text into a local before they read on.
  Token& t = cv->tok;
  NextToken(cv);
  if (!IsName(t)) return Fatal(cv, u"&cg 文法");
  // The alias is resolved before the length check, so the limit applies to the resolved name. A
  // result of 260 units or more becomes an empty src without an error.
  u16 src = Fit(Alias(cv, t.text), 260);
  NextToken(cv);
  // This form takes no mask or time. It needs one of two type keywords, whose own text becomes the
  // type attribute, and it returns before the defaults below apply.
  if (code == KW_CG_H) {
    if (!IsKey(t, KW_BU) && !IsKey(t, KW_TD)) return Fatal(cv, u"&CG_H パラメータ");
    u16 type = t.text;
    NextToken(cv);
    Semi(cv);
    OutTag(cv, Tag(u"cg_h", {{u"src", src}, {u"type", type}}));
    return Done(cv);
  }
  // The "LRP" mask is a default for KW_CG_BG alone. A word replaces it, and KW_FI, KW_OL or KW_CUT
  // clears it. With no argument after the name, that command writes mask LRP and 1000ms.
  u16 mask = code == KW_CG_BG ? u"LRP" : u"";
  int time = 1000;
  if (t.kind == TK_WORD) {
    mask = Fit(t.text, 260);
    NextToken(cv);
  } else if (IsKey(t, KW_FI) || IsKey(t, KW_OL)) {
    mask.clear();
    NextToken(cv);
  } else if (IsKey(t, KW_CUT)) {
    // KW_CUT sets the time to 0, but a number after it is still read and wins: cut followed by 200
    // gives 200ms.
    mask.clear();
    time = 0;
    NextToken(cv);
  }
  if (t.kind == TK_NUM) {
    time = Value(t);
    NextToken(cv);
  }
  // Keywords not handled above are still the current token here, so an unknown option ends as a
  // syntax error instead of being dropped.
  Semi(cv);
  OutTag(cv, Tag(u"cg", {{u"src", src}, {u"mask", mask}, {u"time", Num(time) + u"ms"}}));
  Done(cv);
}

// The order is name, expression, then optional dress, position and time. The first two accept
// numbers, so a number there is taken as a name and not as the time.
void CmdChar(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  if (!IsName(t)) return Fatal(cv, u"&CHAR 名前指定");
  u16 name = Fit(t.text, 260), dress, pos;
  NextToken(cv);
  if (!IsName(t)) return Fatal(cv, u"&CHAR 表情指定");
  u16 expr = Fit(t.text, 260);
  NextToken(cv);
  // A position is recognised by its code lying between KW_LO and KW_Q. The test depends on the
  // position keywords staying together in that order in the enumeration.
  bool isPos = t.kind == TK_KEY && t.code >= KW_LO && t.code <= KW_Q;
  // A word or a keyword outside the position range is the dress. The position test is then
  // repeated, because t now holds the token after the dress.
  if ((t.kind == TK_WORD || t.kind == TK_KEY) && !isPos) {
    dress = Fit(t.text, 260);
    NextToken(cv);
    isPos = t.kind == TK_KEY && t.code >= KW_LO && t.code <= KW_Q;
  }
  if (isPos) {
    pos = t.text;
    NextToken(cv);
  }
  // The default is 350, and unlike the time of the cg tag the number is written without a unit.
  int time = 350;
  if (t.kind == TK_NUM) {
    time = Value(t);
    NextToken(cv);
  }
  Semi(cv);
  OutTag(cv, Tag(u"char", {{u"na", name}, {u"dr", dress}, {u"ex", expr}, {u"pl", pos},
                           {u"tm", Num(time)}}));
  Done(cv);
}

void CmdCharClear(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  // Without a name the tag carries no "na" attribute at all, rather than an empty one.
  if (t.kind == TK_SEMI) {
    OutTag(cv, u"<charclear>");
    return Done(cv);
  }
  if (!IsName(t)) return Fatal(cv, u"文法");
  u16 name = Fit(t.text, 260);
  NextToken(cv);
  Semi(cv);
  OutTag(cv, Tag(u"charclear", {{u"na", name}}));
  Done(cv);
}

void CmdCharMove(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  if (!IsName(t)) return Fatal(cv, u"&CHARMOVE");
  u16 name = Fit(t.text, 64);
  NextToken(cv);
  // The range runs up to KW_RFO here, not to KW_Q as in CmdChar, so the two commands don't test
  // for the same set of positions.
  if (!(t.kind == TK_KEY && t.code >= KW_LO && t.code <= KW_RFO)) return Fatal(cv, u"&CHARMOVE");
  // The position is passed as a bare constant and is therefore not quoted: a keyword spelled "lo"
  // becomes CHARA_LO.
  u16 pos = u"CHARA_" + Upper(t.text);
  NextToken(cv);
  // The first number is the method, and a time is read only after it. "2 800" means method 2 over
  // 800, while a lone 800 is taken as a method and refused by the 1 to 3 check.
  int method = 1, time = 500;
  if (t.kind == TK_NUM) {
    method = Value(t);
    if (method < 1 || method > 3) return Fatal(cv, u"&charmove (移動方法は : 1～3)");
    NextToken(cv);
    if (t.kind == TK_NUM) {
      time = Value(t);
      NextToken(cv);
    }
  }
  Semi(cv);
  OutCall(cv, u"VARNE_CHARMOVE(" + Quoted(cv, name) + u", " + pos + u", " + Num(method) + u", " +
                  Num(time) + u");\n");
  Done(cv);
}

// Shared by the show and clear commands. The clear form takes no source and writes no src
// attribute; direction and time are read the same way for both.
void CmdCutin(ScenarioConv* cv, bool clear) {
  Token& t = cv->tok;
  NextToken(cv);
  u16 src;
  if (!clear) {
    // The source is read before the direction, so a direction keyword in first place is taken as
    // the source. A number is refused here.
    if (t.kind != TK_WORD && t.kind != TK_KEY && t.kind != TK_STR) return Fatal(cv, u"&cutin");
    src = Fit(t.text, 32);
    NextToken(cv);
  }
  u16 dir;
  if (IsKey(t, KW_L) || IsKey(t, KW_R) || IsKey(t, KW_T) || IsKey(t, KW_B)) {
    dir = t.text;
    NextToken(cv);
  }
  int time = 500;
  if (t.kind == TK_NUM) {
    time = Value(t);
    NextToken(cv);
  }
  Semi(cv);
  if (clear) OutTag(cv, Tag(u"cutinclear", {{u"dir", dir}, {u"time", Num(time) + u"ms"}}));
  else OutTag(cv, Tag(u"cutin", {{u"src", src}, {u"dir", dir}, {u"time", Num(time) + u"ms"}}));
  Done(cv);
}

void CmdFilter(ScenarioConv* cv, bool chara) {
  Token& t = cv->tok;
  NextToken(cv);
  // The filter stays empty both for "none" and when no argument is given, and the generated call
  // then gets an empty string. An unknown word is left unread and fails in Semi.
  u16 filter;
  if (t.kind == TK_WORD && t.text == u"none") {
    NextToken(cv);
  } else if (t.kind == TK_WORD && t.text == u"col") {
    NextToken(cv);
    // A colour may be a plain word or a keyword from KW_BLACK to KW_WHITE, which relies on the
    // colour keywords being adjacent in the enumeration.
    if (!(t.kind == TK_WORD || (t.kind == TK_KEY && t.code >= KW_BLACK && t.code <= KW_WHITE)))
      return Fatal(cv, u"フィルタパラメータ");
    u16 color = Fit(t.text, 32);
    NextToken(cv);
    if (t.kind != TK_NUM) return Fatal(cv, u"フィルタパラメータ");
    // The amount stays text and is not converted, so "col red 50" is passed on as the single
    // string "col red 50".
    filter = u"col " + color + u" " + Fit(t.text, 32);
    NextToken(cv);
  } else if (t.kind == TK_WORD && (t.text == u"blur" || t.text == u"inv" || t.text == u"noise")) {
    u16 name = t.text;
    NextToken(cv);
    if (t.kind != TK_NUM) return Fatal(cv, u"フィルタパラメータ");
    filter = name + u" " + Fit(t.text, 32);
    NextToken(cv);
  }
  Semi(cv);
  // chara changes only the function that is called; the argument syntax above is the same for both
  // commands.
  OutCall(cv, (chara ? u"VARNE_CHARFILTER(" : u"VARNE_CGFILTER(") + Quoted(cv, filter) + u");\n");
  Done(cv);
}

// ---- jumps and choices -----------------------------------------------------------------------

// "(" items separated by "," up to ")"; false after a syntax error.
bool ReadLabelName(ScenarioConv* cv, std::vector<u16>* items) {
  // On success the current token is still ")", so the caller must read once more before checking
  // for ";". A missing "(" returns false without a message, leaving the wording to the caller.
  Token& t = cv->tok;
  NextToken(cv);
  if (t.kind != TK_LPAREN) return false;
  u16 item;
  // joined marks that the last thing added came after "@". The next token is then appended without
  // a space, which keeps a label of several tokens in one piece.
  bool joined = false;
  NextToken(cv);
  for (;;) {
    if (t.kind == TK_RPAREN) {
      // The last item has no comma after it and is added here. "(a,b)" gives two items and "()"
      // gives one empty item, so a successful result is never an empty list.
      items->push_back(item);
      return true;
    }
    if (t.kind == TK_COMMA) {
      items->push_back(item);
      item.clear();
      joined = false;
    } else if (t.kind == TK_EOL || t.kind == TK_EOF || t.kind == TK_ERR) {
      Fatal(cv, u"文法");
      return false;
    } else if (t.kind == TK_AT) {
      // Builds file@label: "ch2", "@" and "top" become "ch2@top". The token after the label has
      // already been read at this point, so continue skips the NextToken at the bottom.
      item += u"@";
      NextCmdToken(cv);
      if (t.kind == TK_EOL || t.kind == TK_EOF || t.kind == TK_ERR) {
        Fatal(cv, u"文法");
        return false;
      }
      item += t.text;
      joined = true;
      NextCmdToken(cv);
      continue;
    } else {
      // Separate tokens within an item are joined by one space, so the words "go" and "home" give
      // "go home" however they were spaced in the script.
      if (!item.empty() && !joined) item += u" ";
      item += t.text;
      joined = false;
    }
    if (item.size() > kPieceMax) {
      Fatal(cv, u"文法");
      return false;
    }
    NextToken(cv);
  }
}

void CmdSelect(ScenarioConv* cv, int code) {
  // Taken before any output, because the same answer is needed twice: for the "$$" line here and
  // for the _vx_clear() call further down.
  bool wasOpen = cv->runOpen;
  OutCall(cv, u"");
  if (wasOpen) OutDirect(cv, u"$$ \n");
  WriteLine(cv);
  std::vector<u16> items;
  if (!ReadLabelName(cv, &items)) return Fatal(cv, u"&jump パラメータ");
  NextToken(cv);
  Semi(cv);
  bool conditional = code == KW_CJUMP || code == KW_CJUMPTEXT;
  bool toFiles = code == KW_JUMPTEXT || code == KW_CJUMPTEXT;
  // Items come in groups of text and target, plus a condition for the conditional forms. Six items
  // make three plain choices or two conditional ones, and a remainder is an error.
  size_t group = conditional ? 3 : 2;
  if (items.size() % group != 0) return Fatal(cv, u"&jump パラメータ");
  size_t choices = items.size() / group;
  std::vector<u16> keys;
  for (size_t i = 0; i < choices; ++i) {
    const u16& target = items[i * group + 1];
    // The condition is pasted into the call as source, not as a string, so a blank one would leave
    // an empty argument.
    if (conditional && IsBlank(items[i * group + 2])) return Fatal(cv, u"&jump パラメータ");
    // In the text forms a target without "@" names a whole file. With target "ch2" in file "ch1",
    // KW_JUMPTEXT gives the key "ch2" and KW_JUMP gives "ch1_ch2". A target with "@" names its own
    // file in either form.
    LabelRec* rec = toFiles && target.find(u'@') == u16::npos ? LabelRef(cv, target, u"")
                                                              : LabelRef(cv, CurrentFile(cv), target);
    if (!rec) return Fatal(cv, u"&jump パラメータ");
    // The key is copied, so the record pointer isn't held over the next LabelRef call, which may
    // append to cv->labels.
    keys.push_back(rec->key);
  }
  // This is only a warning; choices past the tenth are still written.
  if (choices > 10) Warning(cv, u"選択肢は10個までです。\r\n");
  cv->pending = false;
  u16 out = u"VARNE_CLEARSELECT(); ";
  // The texts are added first, then the selection begins, and only after that come the jumps. The
  // index i ties a text to its key, so both loops must run over the same order.
  for (size_t i = 0; i < choices; ++i) {
    u16 text = Quoted(cv, items[i * group]);
    if (conditional)
      out += u"VARNE_ADDSELECT_CMP(" + Num(long(i)) + u", " + items[i * group + 2] + u", " + text + u"); ";
    else
      out += u"VARNE_ADDSELECT(" + Num(long(i)) + u", " + text + u"); ";
  }
  out += u"VARNE_BEGINSELECT(); ";
  if (wasOpen) out += u"_vx_clear(); ";
  for (size_t i = 0; i < choices; ++i) out += u"VARNE_JUMPSELECT(" + Num(long(i)) + u", " + keys[i] + u"); ";
  OutDirect(cv, out + u"\n");
  PageEnd(cv);
  Done(cv);
}

void CmdRndJump(ScenarioConv* cv) {
  std::vector<u16> items;
  if (!ReadLabelName(cv, &items)) return Error(cv, u"文法エラー : &RNDJUMP\r\n");
  NextToken(cv);
  Semi(cv);
  std::vector<u16> keys;
  // Every target is resolved before anything is written, so a bad label leaves no half of the
  // command in the output.
  for (const u16& target : items) {
    LabelRec* rec = LabelRef(cv, CurrentFile(cv), target);
    if (!rec) return Error(cv, u"文法エラー : &RNDJUMP\r\n");
    keys.push_back(rec->key);
  }
  // The number drawn is stored in result, and the calls below are numbered from 0 in list order.
  // Three targets give Random(3) and jumps 0, 1 and 2.
  u16 out = u"result = Random(" + Num(long(items.size())) + u");\n";
  out += u"out_debug(\"result = %d\\n\", result);\n";
  OutDirect(cv, out);
  for (size_t i = 0; i < keys.size(); ++i)
    OutCall(cv, u"VARNE_JUMPSELECT(" + Num(long(i)) + u", " + keys[i] + u");\n");
  Done(cv);
}

void CmdGoto(ScenarioConv* cv) {
  Token& t = cv->tok;
  ReadToken(cv);
  // Numbers are accepted because the file name comes first in the key: label 12 in file "ch1"
  // becomes "ch1_12", which is a valid identifier.
  if (t.kind != TK_WORD && t.kind != TK_NUM && t.kind != TK_KEY) return Fatal(cv, u"&goto パラメータ");
  LabelRec* rec = LabelRef(cv, CurrentFile(cv), t.text);
  if (!rec) return Fatal(cv, u"&goto パラメータ");
  // The key is taken before the next read and written after Semi, so a missing ";" leaves no goto
  // behind.
  u16 key = rec->key;
  NextToken(cv);
  Semi(cv);
  OutCall(cv, u"goto " + key + u";\n");
  Done(cv);
}

void CmdGotoText(ScenarioConv* cv) {
  if (!ReadTextLabel(cv)) return Fatal(cv, u"&gototext ラベル");
  u16 target = cv->tok.text;
  // A bare name means the start of that file, and file@label a label in it. In both cases LabelRef
  // also queues the file, which is how a script reached only by a jump gets converted.
  LabelRec* rec = target.find(u'@') == u16::npos ? LabelRef(cv, target, u"")
                                                 : LabelRef(cv, CurrentFile(cv), target);
  if (!rec) return Fatal(cv, u"&gototext ラベル");
  u16 key = rec->key;
  NextToken(cv);
  Semi(cv);
  OutCall(cv, u"goto " + key + u";\n");
  Done(cv);
}

void CmdCancelJump(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  // With no label the call gets NULL. With one it gets the key as a string, and the token after it
  // is left for the statement loop instead of being checked here.
  if (t.kind == TK_SEMI) {
    OutDirect(cv, u"_canceljump(NULL);\n");
    return Done(cv);
  }
  if (!IsWord(t)) return Error(cv, u"文法エラー : &CANCELJUMP\r\n");
  LabelRec* rec = LabelRef(cv, CurrentFile(cv), t.text);
  if (!rec) return Error(cv, u"文法エラー : &CANCELJUMP\r\n");
  OutDirect(cv, u"_canceljump(\"" + rec->key + u"\");\n");
  NextToken(cv);
}

// ---- flags and conditions --------------------------------------------------------------------

void CmdParameter(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  if (!IsWord(t)) return Fatal(cv, u"&parameter");
  // The target is registered, so it gets a declaration in the value output, and its use count is
  // raised, which keeps "not used" out of that line. Flags met in the expression are registered
  // without raising the count.
  FlagRec* flag = UseFlag(cv, t.text);
  flag->uses++;
  OutCall(cv, flag->name + u" ");
  NextToken(cv);
  // The script writes a single sign where the output needs a compound operator: "g_x + 1;" becomes
  // "g_x += 1;". Only "=" is passed on unchanged.
  static const struct { int kind; const char16_t* op; } ops[] = {
      {TK_ASSIGN, u"="}, {TK_PLUS, u"+="}, {TK_MINUS, u"-="},
      {TK_PERCENT, u"%="}, {TK_SLASH, u"/="}, {TK_STAR, u"*="},
  };
  if (t.kind != TK_SEMI) {
    for (const auto& o : ops)
      if (o.kind == t.kind) OutDirect(cv, o.op);
    NextToken(cv);
  }
  u16 expr;
  // Collects the right-hand side up to ";" as source text with a space before each token. End of
  // file and bad tokens must be tested here, or the loop would not end.
  while (t.kind != TK_SEMI) {
    if (t.kind == TK_ERR) return Fatal(cv, u"&parameter");
    if (t.kind == TK_EOF) return Fatal(cv, u"文法");
    if (IsWord(t)) UseFlag(cv, t.text);
    expr += u" " + t.text;
    if (expr.size() > kPieceMax) return Fatal(cv, u"&parameter");
    NextToken(cv);
  }
  OutDirect(cv, expr + u";\n");
  Done(cv);
}

void CmdIf(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  // The keyword before the condition is optional and is accepted in three spellings, the same
  // three that Command sends to CmdParameter.
  if (IsKey(t, KW_PARAMETER) || IsKey(t, KW_PARAMATER) || IsKey(t, KW_PARAMATAR)) NextToken(cv);
  u16 cond;
  while (!IsKey(t, KW_THEN)) {
    if (t.kind == TK_SEMI || t.kind == TK_EOF || t.kind == TK_ERR) return Fatal(cv, u"&if");
    if (IsWord(t)) UseFlag(cv, t.text);
    // Tokens are joined without spaces, so "g_a > 3" becomes "g_a>3". Words in the condition are
    // registered as flags so that they get declared.
    cond += t.text;
    if (cond.size() > kPieceMax) return Fatal(cv, u"&if");
    NextToken(cv);
  }
  NextToken(cv);
  if (t.kind == TK_AMP) {
    OutCall(cv, u"if (qj_flag(" + cond + u")) {\n");
    // The body is one command, converted by calling Command again, which allows an &if inside an
    // &if. The inner command has already moved cv->tok on, so Done must not be called here.
    Command(cv);
    return OutDirect(cv, u"}\n");
  }
  if (t.kind == TK_SEMI) {
    // A condition with nothing to do is still written, with an empty body.
    OutCall(cv, u"if (qj_flag(" + cond + u")) {}\n");
    return Done(cv);
  }
  Fatal(cv, u"文法");
}

// ---- scenes ----------------------------------------------------------------------------------

void CmdSceneBegin(ScenarioConv* cv) {
  Token& t = cv->tok;
  // The check comes before any argument is read, so a scene without its label is refused whatever
  // follows.
  if (!SceneList_HasLabel(cv)) return Fatal(cv, u"&SCENE_BEGIN : シーンラベル定義");
  auto bad = [&] { Error(cv, u"SCENE_BEGIN エラー\r\n"); };
  NextToken(cv);
  if (!IsWord(t)) return bad();
  int names = 1;
  NextToken(cv);
  while (t.kind == TK_AMP) {
    NextToken(cv);
    if (!IsWord(t)) return bad();
    // Names are joined by "&" and are only counted and checked here. Comparing with exactly 6
    // gives one warning, not one for each further name.
    if (++names == 6) Warning(cv, u"&SCENE_BEGIN ５キャラまでです。\r\n");
    NextToken(cv);
  }
  if (t.kind != TK_COMMA) return bad();
  NextToken(cv);
  if (!IsWord(t)) return bad();
  u16 thumb = Fit(t.text, 64);
  NextToken(cv);
  if (t.kind != TK_COMMA) return bad();
  NextToken(cv);
  if (t.kind != TK_STR) return bad();
  u16 caption = Fit(t.text, 256);
  // A caption may hold single or double quotes but not both, since it goes into a quoted
  // attribute.
  if (caption.find(u'\'') != u16::npos && caption.find(u'"') != u16::npos) return bad();
  NextToken(cv);
  Semi(cv);
  // The tag is pushed back into the input instead of being written, so it is converted like a tag
  // typed in the script. This must come before Done, which reads the next token.
  UngetString(cv, u"<scene" + AttrText(u"thumbnl", thumb) + AttrText(u"caption", caption) + u">\n");
  Done(cv);
}

// ---- sounds ----------------------------------------------------------------------------------

void CmdSound(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  // A number selects VARNE_SOUND, whose second argument defaults to 0: "&sound 3;" gives
  // VARNE_SOUND(3, 0). A word goes to _soundex, and a lone ";" writes nothing.
  if (t.kind == TK_NUM) {
    int n = Value(t), m = 0;
    NextToken(cv);
    if (t.kind == TK_NUM) {
      m = Value(t);
      NextToken(cv);
    }
    Semi(cv);
    OutCall(cv, u"VARNE_SOUND(" + Num(n) + u", " + Num(m) + u");\n");
  } else if (IsWord(t)) {
    u16 name = t.text;
    NextToken(cv);
    Semi(cv);
    OutDirect(cv, u"_soundex(" + Quoted(cv, name) + u", 0);");
  } else {
    Semi(cv);
  }
  Done(cv);
}

// [FO [number]]: the fade time, 0 without FO.
int FadeArg(ScenarioConv* cv, int foDefault) {
  Token& t = cv->tok;
  NextToken(cv);
  int time = 0;
  // A number counts only after KW_FO. Without that keyword it stays unread and the caller's Semi
  // refuses it. With a default of 500, FO alone gives 500 and FO 800 gives 800.
  if (IsKey(t, KW_FO)) {
    time = foDefault;
    NextToken(cv);
    if (t.kind == TK_NUM) {
      time = Value(t);
      NextToken(cv);
    }
  }
  return time;
}

// An optional number with a default; reads the token after it.
int OptNumber(ScenarioConv* cv, int def) {
  NextToken(cv);
  // A token that isn't a number is left in place, so the caller can go straight to Semi in either
  // case.
  if (cv->tok.kind != TK_NUM) return def;
  int v = Value(cv->tok);
  NextToken(cv);
  return v;
}

}  // namespace

// ---- dispatch --------------------------------------------------------------------------------

void Command(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextToken(cv);
  if (t.kind != TK_KEY) return Error(cv, u"未定義の命令 &" + t.text + u"\r\n");
  // An &if body calls Command again, so this bounds the recursion for a long chain of nested
  // conditions.
  if (cv->cmdDepth >= 32) return Fatal(cv, u"&if");
  // The count goes down in a destructor because errors leave the handlers by exception. Without
  // that, each failed command would use up a level for good.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(cv->cmdDepth);
  // Code and word are copied because the cases read further tokens into t. Both are needed later,
  // for choosing between shared cases and for the default message.
  int code = t.code;
  u16 word = t.text;
  switch (code) {
    case KW_BADEND: return Unimplemented(cv, u"badend", false);
    case KW_FO_WHITE: return Unimplemented(cv, u"fo_white", false);
    case KW_HIRUYASUMI: return Unimplemented(cv, u"hiruyasumi", false);
    case KW_CHARMODE: return Unimplemented(cv, u"charmode", true);
    case KW_DAY: return Unimplemented(cv, u"day", true);
    case KW_ENDING: return Unimplemented(cv, u"ending", true);
    case KW_SABUN: return Unimplemented(cv, u"sabun", true);
    case KW_FI: {
      NextToken(cv);
      OutDirect(cv, u"/* 未実装 : &fi */\n");
      // Skips one argument and an optional KW_SL after it, then leaves the next token to the
      // statement loop. With ";" straight away there is nothing to skip.
      if (t.kind == TK_SEMI) return;
      NextToken(cv);
      if (IsKey(t, KW_SL)) NextToken(cv);
      return;
    }
    case KW_BREAK: {
      NextToken(cv);
      u16 src = u"black", time = u"1s";
      // The first string is taken as the source, so a time written as a string can only follow a
      // source. A number gets "ms" added, while a string such as "2s" is used as written.
      if (t.kind == TK_WORD || t.kind == TK_KEY || t.kind == TK_STR) {
        src = Fit(t.text, 260);
        NextToken(cv);
      }
      if (t.kind == TK_NUM) {
        time = Num(Value(t)) + u"ms";
        NextToken(cv);
      } else if (t.kind == TK_STR) {
        time = Fit(t.text, 32);
        NextToken(cv);
      }
      Semi(cv);
      OutTag(cv, Tag(u"cg", {{u"wipe", u"break"}, {u"src", src}, {u"time", time}}));
      return Done(cv);
    }
    case KW_CACHE: {
      NextToken(cv);
      u16 name;
      // Only a plain word goes through the alias table; a quoted string is used exactly as
      // written.
      if (t.kind == TK_WORD) name = Alias(cv, t.text);
      else if (t.kind == TK_STR) name = t.text;
      else return Fatal(cv, u"&CACHE");
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, u"VARNE_CACHE(" + Quoted(cv, name) + u");\n");
      return Done(cv);
    }
    case KW_CALL:
      NextToken(cv);
      // Anything but a word writes nothing and stays the current token, so the statement loop
      // deals with it.
      if (t.kind != TK_WORD) return;
      OutDirect(cv, u"_call(" + t.text + u");");
      return NextToken(cv);
    case KW_CANCELJUMP: return CmdCancelJump(cv);
    case KW_CG:
    case KW_CG_BG:
    case KW_CG_H: return CmdCg(cv, code);
    case KW_CGFILTER: return CmdFilter(cv, false);
    case KW_CHARFILTER: return CmdFilter(cv, true);
    case KW_CGWAIT: {
      int n = OptNumber(cv, -1);
      Semi(cv);
      OutCall(cv, u"VARNE_CGWAIT(" + Num(n) + u");\n");
      return Done(cv);
    }
    case KW_CHANGE: {
      NextToken(cv);
      if (!IsWord(t)) return Error(cv, u"文法エラー : &CHANGE\r\n");
      u16 name = t.text;
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"VARNE_CHANGE(" + Quoted(cv, name) + u");\n");
      return Done(cv);
    }
    case KW_CHAR: return CmdChar(cv);
    case KW_CHARCLEAR: return CmdCharClear(cv);
    case KW_CHARMOVE: return CmdCharMove(cv);
    case KW_JUMP:
    case KW_CJUMP:
    case KW_JUMPTEXT:
    case KW_CJUMPTEXT: return CmdSelect(cv, code);
    case KW_CLEAR:
      OutDirect(cv, u"_clear;\n");
      return NextToken(cv);
    case KW_CUTIN: return CmdCutin(cv, false);
    case KW_CUTINCLEAR: return CmdCutin(cv, true);
    case KW_EF: {
      NextToken(cv);
      u16 src;
      if (t.kind == TK_WORD || t.kind == TK_KEY || t.kind == TK_STR) {
        src = Fit(t.text, 256);
        NextToken(cv);
      }
      Semi(cv);
      OutTag(cv, Tag(u"ef", {{u"src", src}}));
      return Done(cv);
    }
    case KW_END:
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"VARNE_END();\n");
      return Done(cv);
    case KW_FLASH:
    case KW_FL: {
      NextToken(cv);
      u16 color = u"white", time = u"0.25s";
      if (IsWord(t)) {
        color = Fit(t.text, 32);
        NextToken(cv);
      }
      if (t.kind == TK_NUM) {
        time = Num(Value(t)) + u"ms";
        NextToken(cv);
      } else if (t.kind == TK_STR) {
        time = Fit(t.text, 32);
        NextToken(cv);
      }
      Semi(cv);
      // The order makes the flash: the layer appears at full opacity, fades to 0 over the given
      // time, is waited for and is then removed. The four tags must name the same parent and id.
      OutTag(cv, Tag(u"layer", {{u"parent", u"cutin"}, {u"id", u"_flash_"}, {u"src", color}, {u"opacity", u"1"}}));
      OutTag(cv, Tag(u"layer", {{u"parent", u"cutin"}, {u"id", u"_flash_"}, {u"opacity", u"0"}, {u"time", time}}));
      OutTag(cv, u"<layerwait parent='cutin' id='_flash_'>");
      OutTag(cv, u"<layerclear parent='cutin' id='_flash_'>");
      return Done(cv);
    }
    case KW_FO: {
      NextToken(cv);
      u16 src = u"black", mask;
      int time = 750;
      // KW_WO sets colour and mask together, while a plain colour keyword leaves the mask empty.
      // The time is a number, 1400 for the slow keywords, 0 for KW_CUT, or 750 by default.
      if (IsKey(t, KW_WO)) {
        src = u"white";
        mask = u"wo";
        NextToken(cv);
      } else if (IsKey(t, KW_BLACK) || IsKey(t, KW_WHITE)) {
        src = t.code == KW_WHITE ? u"white" : u"black";
        NextToken(cv);
      }
      if (t.kind == TK_NUM) {
        time = Value(t);
        NextToken(cv);
      } else if (IsKey(t, KW_SLOW) || IsKey(t, KW_SL)) {
        time = 1400;
        NextToken(cv);
      } else if (IsKey(t, KW_CUT)) {
        time = 0;
        NextToken(cv);
      }
      Semi(cv);
      OutTag(cv, Tag(u"cg", {{u"src", src}, {u"mask", mask}, {u"time", Num(time) + u"ms"}}));
      return Done(cv);
    }
    case KW_FONTCOLOR: {
      int color = ReadColorToken(cv);
      // Tested before the colour value, because a missing argument is legal and selects the user
      // colour. Otherwise a negative value is an error, and the tag gets the token's text rather
      // than the number.
      if (t.kind == TK_SEMI) {
        OutTag(cv, u"<message color='user'>");
        return Done(cv);
      }
      if (color < 0 || t.kind == TK_EOF) return Fatal(cv, u"&FONTCOLOR 色指定");
      u16 text = Fit(t.text, 32);
      NextToken(cv);
      Semi(cv);
      OutTag(cv, Tag(u"message", {{u"color", text}}));
      return Done(cv);
    }
    case KW_FONTPOSITION: {
      NextToken(cv);
      if (t.kind == TK_SEMI) {
        OutCall(cv, u"VARNE_FONTPOSITION(VARNE_LEFT_TOP);\n");
        return Done(cv);
      }
      // The accepted keywords are the code range from KW_LEFT_TOP to KW_RIGHT_DOWN, whose text in
      // capitals names the constant: "left_top" gives VARNE_LEFT_TOP.
      if (!(t.kind == TK_KEY && t.code >= KW_LEFT_TOP && t.code <= KW_RIGHT_DOWN))
        return Fatal(cv, u"&FONTPOSITION");
      u16 pos = u"VARNE_" + Upper(t.text);
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"VARNE_FONTPOSITION(" + pos + u");\n");
      return Done(cv);
    }
    case KW_FONTSIZE: {
      NextToken(cv);
      int n;
      if (t.kind == TK_NUM) n = Value(t);
      else if (IsKey(t, KW_NORMAL)) n = 0;
      else return Fatal(cv, u"&FONTSIZE");
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"VARNE_FONTSIZE(" + Num(n) + u");\n");
      return Done(cv);
    }
    case KW_GOTO: return CmdGoto(cv);
    case KW_GOTOTEXT: return CmdGotoText(cv);
    case KW_IF: return CmdIf(cv);
    case KW_MAP: {
      NextToken(cv);
      // Returns with ";" still current, so the statement loop handles it. The form with a name
      // checks the ";" itself and reads past it.
      if (t.kind == TK_SEMI) return OutDirect(cv, u"_map(\"\");\n");
      if (t.kind != TK_STR && t.kind != TK_NUM && t.kind != TK_KEY)
        return Error(cv, u"&MAP : 文法エラー。\r\n");
      u16 name = t.text;
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, u"_map(" + Quoted(cv, name) + u");\n");
      return Done(cv);
    }
    case KW_MAPEND:
      OutDirect(cv, u"_mapend();\n");
      return NextToken(cv);
    case KW_MAPRETURN:
      OutDirect(cv, u"_mapreturn();\n");
      return NextToken(cv);
    case KW_MAPLINK: {
      NextToken(cv);
      u16 text = t.kind == TK_SEMI ? u16() : t.text;
      OutDirect(cv, u"_maplink(" + Quoted(cv, text) + u");");
      if (t.kind != TK_SEMI) NextToken(cv);
      return;
    }
    case KW_MAPPOS:
      NextToken(cv);
      if (t.kind != TK_NUM) return Error(cv, u"文法エラー &mappos\r\n");
      OutDirect(cv, u"_mappos(" + Num(Value(t)) + u");\n");
      return NextToken(cv);
    case KW_MOVIE: {
      NextToken(cv);
      if (t.kind != TK_WORD && t.kind != TK_KEY && t.kind != TK_STR) return Fatal(cv, u"&MOVIE");
      u16 name = t.text;
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, u"VARNE_MOVIE(" + Quoted(cv, name) + u", 0);\n");
      return Done(cv);
    }
    case KW_PARAMETER:
    case KW_PARAMATER:
    case KW_PARAMATAR: return CmdParameter(cv);
    case KW_PAUSE:
      OutCall(cv, u"_pause;");
      return NextToken(cv);
    case KW_PRIVATE: {
      u16 code;
      Input& in = cv->in;
      // Copies the rest of the line as raw characters, without tokens or escapes, and adds a ";".
      // The loop stops before the newline, or at the negative value that marks the end of the
      // input.
      while (in.ch >= 0 && in.ch != '\n') {
        code.push_back(char16_t(in.ch));
        GetChar(cv);
      }
      OutDirect(cv, code + u";\n");
      return ReadToken(cv);
    }
    case KW_RNDJUMP: return CmdRndJump(cv);
    case KW_SAVEINFO:
      NextToken(cv);
      if (t.kind != TK_STR) return Error(cv, u"文法エラー &saveinfo\r\n");
      OutDirect(cv, u"_saveinfo(" + Quoted(cv, t.text) + u");");
      return NextToken(cv);
    case KW_SCENE_BEGIN: return CmdSceneBegin(cv);
    case KW_SCENE_END:
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"\nVARNE_SCENE_END();\n");
      return Done(cv);
    case KW_SE: {
      NextToken(cv);
      // A number is passed on as its text, so leading zeros survive, and it goes into a tag. A
      // word becomes a call instead.
      if (t.kind == TK_NUM) {
        u16 src = t.text;
        NextToken(cv);
        Semi(cv);
        OutTag(cv, Tag(u"se", {{u"src", src}}));
      } else if (IsWord(t)) {
        u16 name = t.text;
        NextToken(cv);
        Semi(cv);
        OutCall(cv, u"_se_name(" + Quoted(cv, name) + u");");
      } else {
        return Fatal(cv, u"&SE");
      }
      return Done(cv);
    }
    case KW_SELOOP: {
      NextToken(cv);
      if (t.kind == TK_NUM) {
        int n = Value(t);
        NextToken(cv);
        Semi(cv);
        OutDirect(cv, u"VARNE_SELOOP(" + Num(n) + u");\n");
      } else {
        Semi(cv);
      }
      return Done(cv);
    }
    case KW_SESTOP: {
      int time = FadeArg(cv, 500);
      Semi(cv);
      OutTag(cv, Tag(u"sestop", {{u"time", Num(time) + u"ms"}}));
      return Done(cv);
    }
    case KW_SHADEFO:
      NextToken(cv);
      Semi(cv);
      OutTag(cv, u"<cg src='black' wipe='shade' time='1s'>");
      return Done(cv);
    case KW_SHAKE:
      NextToken(cv);
      Semi(cv);
      OutTag(cv, u"<shake src='shake?amp=20&time=0.2'>");
      return Done(cv);
    case KW_SOUND: return CmdSound(cv);
    case KW_SOUNDSTOP:
    case KW_SOUNDSTOPO:
    case KW_SUONDSTOP: {
      int time = FadeArg(cv, 3000);
      Semi(cv);
      OutCall(cv, u"VARNE_SOUNDSTOP(" + Num(time) + u");\n");
      return Done(cv);
    }
    case KW_SOUNDWAIT:
      NextToken(cv);
      Semi(cv);
      OutTag(cv, u"<soundwait>");
      return Done(cv);
    case KW_SOUND_CTRL: {
      NextToken(cv);
      if (!IsKey(t, KW_LOOP)) return Error(cv, u"&SOUND_CTRL : パラメータエラー。\r\n");
      NextToken(cv);
      if (!IsKey(t, KW_ON) && !IsKey(t, KW_OFF)) return Error(cv, u"&SOUND_CTRL : パラメータエラー。\r\n");
      // Read before the next token replaces t.code.
      bool on = t.code == KW_ON;
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, on ? u"VARNE_SOUND_CTRL(TRUE);\n" : u"VARNE_SOUND_CTRL(FALSE);\n");
      return Done(cv);
    }
    case KW_STATUS: {
      int v[3];
      // The comma before the second and third numbers is optional, so "1,2 3" gives
      // _setstatus(1,2,3). The loop ends on the third number, and the final NextToken moves past
      // it.
      for (int i = 0; i < 3; ++i) {
        NextToken(cv);
        if (i > 0 && t.kind == TK_COMMA) NextToken(cv);
        if (t.kind != TK_NUM) return Fatal(cv, u"文法");
        v[i] = Value(t);
      }
      OutDirect(cv, u"_setstatus(" + Num(v[0]) + u"," + Num(v[1]) + u"," + Num(v[2]) + u");\n");
      return NextToken(cv);
    }
    case KW_TEXTMODE: {
      NextToken(cv);
      if (!IsKey(t, KW_NORMAL) && !IsKey(t, KW_SYNC)) return Error(cv, u"&TEXTMODE : パラメータエラー。\r\n");
      bool sync = t.code == KW_SYNC;
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, sync ? u"VARNE_TEXTMODE(TM_SYNC);" : u"VARNE_TEXTMODE(TM_NORMAL);");
      return Done(cv);
    }
    case KW_TEXTSPEED: {
      NextToken(cv);
      u16 out;
      if (t.kind == TK_NUM) out = u"VARNE_TEXTSPEED(TRUE , " + Num(Value(t)) + u");";
      else if (IsKey(t, KW_NORMAL)) out = u"VARNE_TEXTSPEED(FALSE, 0);";
      else return Error(cv, u"&TEXTSPEED : パラメータエラー。\r\n");
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, out);
      return Done(cv);
    }
    case KW_TIME: {
      NextToken(cv);
      u16 text = t.kind == TK_SEMI ? u16() : t.text;
      if (t.kind != TK_SEMI) NextToken(cv);
      Semi(cv);
      OutDirect(cv, u"_time(" + Quoted(cv, text) + u");");
      return Done(cv);
    }
    case KW_TIMECLEAR:
      OutDirect(cv, u"_timeclear();");
      return NextToken(cv);
    case KW_TIMER:
    case KW_TIMERWAIT: {
      NextToken(cv);
      if (t.kind != TK_NUM)
        return Error(cv, code == KW_TIMER ? u"文法エラー : &TIMER\r\n" : u"文法エラー : &TIMERWAIT\r\n");
      int n = Value(t);
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, (code == KW_TIMER ? u"_timer_wait(" : u"_timer_wait2(") + Num(n) + u");\n");
      return Done(cv);
    }
    case KW_TIMERCLEAR:
      NextToken(cv);
      Semi(cv);
      OutDirect(cv, u"_timer_clear;\n");
      return Done(cv);
    case KW_VOICE: {
      NextToken(cv);
      if (t.kind != TK_WORD && t.kind != TK_KEY && t.kind != TK_STR) return Fatal(cv, u"&VOICE");
      u16 name = t.text;
      NextToken(cv);
      Semi(cv);
      OutCall(cv, u"_voice(" + Quoted(cv, name) + u"); _voicewait();\n");
      return Done(cv);
    }
    case KW_WAIT:
    case KW_WAITMS: {
      // One unit is 300 for KW_WAIT and 1 for KW_WAITMS, so an argument of 2 gives 600 or 2. The
      // product is formed in long long and capped, because a large count times 300 would not fit
      // an int.
      long long n = OptNumber(cv, 1) * (code == KW_WAIT ? 300LL : 1LL);
      if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
      Semi(cv);
      OutCall(cv, u"VARNE_WAIT(" + Num(n) + u");");
      return Done(cv);
    }
    // Reached by keywords that are no command of their own, such as KW_THEN. t may have changed
    // since, so the message uses the saved word.
    default:
      return Error(cv, u"未定義の命令 &" + word + u"\r\n");
  }
}

}  // namespace conv
