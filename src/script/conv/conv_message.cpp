// Converter message lines and inline tags: the writers that keep message literals and calls
// apart, name and voice lines, line and page ends, novel mode, the inline tags and the generic
// tag call.
//
// Every literal is escaped (backslash, quote, control characters; "%" too inside tag text),
// and operands of message-text codes are written with fixed-width escapes, so scenario text
// never changes the meaning of the generated source.
#include "script/conv/conv_internal.h"
#include "stream/stream_io.h"

namespace conv {
namespace {

// The limit applies to the whole piece as passed in, so the enclosing $"..." and the escapes count
// towards kLiteralMax as well as the text.
void EmitLiteral(ScenarioConv* cv, const u16& text) {
  if (text.size() > kLiteralMax) Error(cv, u"テキストが長すぎます (" + Num(kPieceMax) + u" 文字まで)\r\n");
  Emit(cv, text);
}

}  // namespace

// ---- writers ---------------------------------------------------------------------------------

void OutText(ScenarioConv* cv, const u16& text) {
  if (!cv->pending) WriteLine(cv);
  if (cv->quote == 1) {
    EmitLiteral(cv, u"$\"「\" ");
    cv->quote = 2;
  }
  EmitLiteral(cv, text);
  cv->runOpen = true;
  cv->pending = true;
}

// Like OutText but leaves a waiting 「 alone, so a control code written before the first text does
// not open the quote.
void OutRaw(ScenarioConv* cv, const u16& text) {
  if (!cv->pending) WriteLine(cv);
  EmitLiteral(cv, text);
  cv->runOpen = true;
  cv->pending = true;
}

// Writes a call. An open run of literals must be ended and sent with _vx_out() first, or the call
// would run ahead of the text before it. pending stays set, because the page itself has not ended.
void OutCall(ScenarioConv* cv, const u16& text) {
  if (cv->runOpen) {
    Emit(cv, u"$\"\\7\\006\" _vx_out(); ");
    cv->runOpen = false;
  } else {
    WriteLine(cv);
  }
  Emit(cv, text);
}

void OutDirect(ScenarioConv* cv, const u16& text) { Emit(cv, text); }

void MessageText(ScenarioConv* cv, const u16& text) {
  CheckPiece(cv, text);
  OutText(cv, u"$\"" + Esc(text) + u"\" ");
}

u16 AttrText(const u16& name, const u16& value) {
  if (value.find(u'\'') != u16::npos) return u" " + name + u"=\"" + value + u"\"";
  return u" " + name + u"='" + value + u"'";
}

// The check gets percent = true as well, so the length it measures includes the doubled "%": a
// value of 50% is written as 50%% inside tag("...").
void OutTag(ScenarioConv* cv, const u16& tagText) {
  CheckPiece(cv, tagText, true);
  OutCall(cv, u"tag(\"" + Esc(tagText, true) + u"\");\n");
}

void ResetFileMessageState(ScenarioConv* cv) {
  cv->color.Clear();
  cv->size.Clear();
  cv->imgBlock = false;
}

// ---- names and voices ------------------------------------------------------------------------

namespace {

// With opensQuote the next OutText starts with 「. That is set in novel mode too, where the name
// call itself is left out.
void OutName(ScenarioConv* cv, const u16& name, bool opensQuote) {
  CheckPiece(cv, name);
  if (opensQuote) cv->quote = 1;
  if (!cv->novel) {
    WriteLine(cv);
    OutDirect(cv, u"VARNE_NAME(\"" + Esc(name) + u"\");");
  }
  // The unsigned comparison turns the default length of -1 into the largest value, so no warning
  // appears until a real length is set. With a length of 10, a name of 11 units warns.
  if (unsigned(name.size()) > unsigned(cv->nameWarningLength))
    Warning(cv, u"名前の文字数は全角" + Num(cv->nameWarningLength) + u"文字までです。『" + name +
                    u"』\r\n");
}

void OutNameNum(ScenarioConv* cv, const u16& digits) {
  if (cv->novel) return;
  WriteLine(cv);
  OutDirect(cv, u"VARNE_NAME_NUM(" + Num(NumValue(digits)) + u");");
}

}  // namespace

// Chooses the form of a name line by its first token. A number that does not start with 0 is a
// name number: 5 gives VARNE_NAME_NUM(5). A word or keyword is a name image, and text or a string
// is a name whose message gets quotes.
void NameLine(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextCmdToken(cv);
  switch (t.kind) {
    case TK_NUM:
      if (t.text == u"0") {
        // A 0 followed by a space names nobody: no call is written and the quote state stays as it
        // was. Otherwise the token after the 0 is the name, shown without quotes around the
        // message.
        if (cv->in.ch == ' ') break;
        NextCmdToken(cv);
        if (t.kind != TK_TEXT && t.kind != TK_STR) return Error(cv, u"名前指定エラー\r\n");
        // A leading 0 followed by another digit is dropped and the rest is a name number, so 012
        // gives VARNE_NAME_NUM(12).
        OutName(cv, t.text, false);
      } else if (t.text[0] == '0' && t.text[1] >= '0' && t.text[1] <= '9') {
        OutNameNum(cv, t.text.substr(1));
      } else if (t.text[0] == '0') {
        OutName(cv, t.text.substr(1), false);
      } else {
        OutNameNum(cv, t.text);
      }
      break;
    case TK_WORD:
    case TK_KEY:
      CheckPiece(cv, t.text);
      OutDirect(cv, u"_name_image(\"" + Esc(t.text) + u"\"); ");
      break;
    case TK_TEXT:
    case TK_STR:
      OutName(cv, t.text, true);
      break;
    default:
      return Error(cv, u"名前指定エラー\r\n");
  }
  // Moves on to the message that should follow on the same line; a line end here means the name
  // has no message.
  NextCmdToken(cv);
  if (t.kind == TK_EOL) Warning(cv, u"不正なメッセージ。\r\n");
}

// Starts a voice for the message on the same line. If the first token cannot be a voice name, it
// returns without an error and leaves that token current for the caller.
void VoiceLine(ScenarioConv* cv) {
  Token& t = cv->tok;
  NextCmdToken(cv);
  if (t.kind != TK_WORD && t.kind != TK_STR && t.kind != TK_NUM && t.kind != TK_KEY) return;
  // t refers to cv->tok, which the next read overwrites, so the name is copied first.
  u16 name = t.text;
  if (name.size() > 63) return Error(cv, u"文法エラー\r\n");
  NextCmdToken(cv);
  if (t.kind != TK_RPAREN) return Error(cv, u"文法エラー\r\n");
  OutDirect(cv, u"_voice(\"" + Esc(name) + u"\");");
  NextCmdToken(cv);
  // With nothing after the parenthesis the voice is just played. Otherwise the name also goes into
  // the message text, and voicePending makes LineEnd write the matching end code.
  if (t.kind == TK_EOL) return NextCmdToken(cv);
  OutDirect(cv, u"$\"\\7\\x08" + Esc(name) + u"\\000\" ");
  cv->voicePending = true;
}

// ---- line and page ends ----------------------------------------------------------------------

namespace {

// Goes through OutCall so that an open run is sent before the page call. It leaves pending alone;
// LineEnd clears it after calling this.
void EndPage(ScenarioConv* cv) {
  OutCall(cv, u"$$ _vx_page();_vx_clear();\n");
  TagStack_Check(cv);
}

}  // namespace

// Finishes a message line when the current token is a line end, and does nothing for other tokens
// apart from reporting TK_ERR. Outside novel mode the line end is also a page end; in novel mode
// it becomes a pause and line breaks, and the page goes on until TK_DOLLAR_P.
void LineEnd(ScenarioConv* cv) {
  Token& t = cv->tok;
  if (t.kind == TK_ERR) return Error(cv, u"文法エラー\r\n");
  if (t.kind == TK_EOL) {
    // The flag is cleared before the report so that the next line does not start inside this ruby.
    // The error names the line where the ruby was opened.
    if (cv->rubyOpen) {
      cv->rubyOpen = false;
      return ErrorAt(cv, cv->rubyLine, u"ルビが閉じられていません。\r\n");
    }
  } else if (t.kind != TK_DOLLAR_EOL) {
    return;
  }
  NextCmdToken(cv);
  if (!cv->lineEndChar.empty()) {
    Warning(cv, u"終端が '" + cv->lineEndChar + u"' です。\r\n");
    cv->lineEndChar.clear();
  }
  if (cv->quote == 2) {
    OutText(cv, u"$\"」\" ");
    cv->quote = 0;
  }
  // This must come before the pending test: OutRaw sets pending, so a line that holds nothing but
  // a voice still gets its page end.
  if (cv->voicePending) {
    OutRaw(cv, u"$\"\\7\\x09\" ");
    cv->voicePending = false;
  }
  if (!cv->pending) return;
  if (!cv->novel) {
    EndPage(cv);
    cv->pending = false;
    cv->color.Clear();
    cv->size.Clear();
    return;
  }
  // Counts this line end plus each TK_EOL directly after it, so a text line followed by two more
  // line ends gives three breaks. If TK_DOLLAR_P comes next, the count is dropped and the page
  // ends instead.
  int count = 1;
  while (t.kind == TK_EOL) {
    ++count;
    NextCmdToken(cv);
  }
  if (t.kind == TK_DOLLAR_P) {
    NextCmdToken(cv);
    EndPage(cv);
    cv->pending = false;
    cv->color.Clear();
    cv->size.Clear();
    return;
  }
  // OutCall sends the run and pauses, then the breaks are written as new literals. runOpen is
  // reset by hand so the breaks alone do not count as a run at the next call or line end. pending
  // stays set, which is how </novel> notices an unfinished page.
  if (cv->runOpen) {
    OutCall(cv, u" _vx_pause();");
    u16 breaks;
    for (int i = 0; i < count; ++i) breaks += u" $\"\\n\"";
    OutText(cv, breaks + u"\n");
    WriteLine(cv);
    cv->runOpen = false;
  }
}

void PageEnd(ScenarioConv* cv) {
  if (cv->novel) EndPage(cv);
}

// ---- inline tags -----------------------------------------------------------------------------

void TagError(ScenarioConv* cv) {
  cv->tag.attrs.clear();
  Error(cv, cv->tag.name + u" タグエラー\r\n");
}

namespace {

// The ">" that ends a tag, then the statement token after it.
void EndTag(ScenarioConv* cv) {
  ReadTextToken(cv);
  if (cv->tok.kind != TK_GT) return TagError(cv);
  NextCmdToken(cv);
}

// Attributes up to ">"; with fromCurrent the current token is the first attribute name.
void TagParams(ScenarioConv* cv, bool fromCurrent) {
  Token& t = cv->tok;
  cv->tag.attrs.clear();
  for (bool first = true;; first = false) {
    if (!(first && fromCurrent)) ReadTextToken(cv);
    if (t.kind == TK_EOF) return;
    if (t.kind == TK_GT) return NextCmdToken(cv);
    if (t.kind != TK_WORD || t.text.size() > 63) return TagError(cv);
    u16 name = t.text;
    ReadTextToken(cv);
    if (t.kind != TK_ASSIGN) return TagError(cv);
    ReadTextToken(cv);
    if (t.kind != TK_NUM && t.kind != TK_STR && t.kind != TK_WORD) return TagError(cv);
    if (!t.text.empty()) cv->tag.attrs.push_back(TagAttr{name, t.text});
  }
}

// The first attribute of that name wins; an empty result means it is missing or was empty.
u16 TagParam(ScenarioConv* cv, const u16& name) {
  for (const TagAttr& a : cv->tag.attrs)
    if (a.name == name) return a.value;
  return u"";
}

u16 TagAttrText(ScenarioConv* cv, const u16& name, const u16& value) {
  if (value.size() > 255) {
    Error(cv, cv->tag.name + u" タグエラー\r\n");
    return u"";
  }
  return AttrText(name, value);
}

// Writes the parsed tag as a string for the tag native, for example tag("<name a='1'>"). A closing
// tag has already been popped from the tag stack by MessageLine, so pushing is needed just for
// opening ones.
void WriteTag(ScenarioConv* cv) {
  auto& tag = cv->tag;
  if (tag.name == u"textspeed" && !tag.closing) TagStack_Push(cv, tag.name);
  if (tag.name == u"imgblk") {
    if (!tag.closing) {
      // Image blocks cannot be nested, and one must be open before it can be closed.
      if (cv->imgBlock) return TagError(cv);
      TagStack_Push(cv, tag.name);
      cv->imgBlock = true;
    } else {
      if (!cv->imgBlock) return TagError(cv);
      cv->imgBlock = false;
    }
  }
  if (tag.name == u"layer") {
    for (TagAttr& a : tag.attrs) {
      if (a.name != u"src") continue;
      // An alias takes priority over source lookup. If neither changes the value, it is written as
      // given.
      u16 alias = Alias(cv, a.value), resolved;
      if (alias != a.value) a.value = alias;
      else if (ResolveSrc(cv, a.value, &resolved)) a.value = resolved;
    }
  }
  u16 text = (tag.closing ? u"</" : u"<") + tag.name;
  for (const TagAttr& a : tag.attrs)
    if (!IsBlank(a.value)) text += TagAttrText(cv, a.name, a.value);
  text += u">";
  cv->writingTag = true;
  OutTag(cv, text);
  cv->writingTag = false;
  tag.attrs.clear();
}

// The first push saves the initial value, so an empty saved list after a pop means the outermost
// tag was closed. With 256 values saved, the current one is replaced without being saved.
void PushStack(ValueStack& s, int value) {
  if (s.saved.size() < 256) s.saved.push_back(s.current);
  s.current = value;
}

bool PopStack(ValueStack& s) {
  if (s.saved.empty()) return false;
  s.current = s.saved.back();
  s.saved.pop_back();
  return true;
}

// The colour is 0x00BBGGRR, so shifts 0, 8 and 16 give red, green, blue: 0x00112233 becomes
// \1\x33\x22\x11. Two hex digits per byte keep the operand at a fixed width.
u16 ColorCode(int color) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  u16 r = u" $\"\\1";
  for (int shift : {0, 8, 16}) {
    int b = (color >> shift) & 0xFF;
    r += u"\\x";
    r.push_back(hex[b >> 4]);
    r.push_back(hex[b & 15]);
  }
  return r + u"\" ";
}

// "<script>" ... "</script>": the source is copied as it stands and jumped over at run time.
void ScriptBlock(ScenarioConv* cv) {
  ReadTextToken(cv);
  if (cv->tok.kind != TK_GT) return TagError(cv);
  // The counter gives each block its own label, the first being VX_SCRIPT_END_1 when it starts at
  // 0.
  u16 label = u"VX_SCRIPT_END_" + Num(++cv->scriptBlocks);
  OutCall(cv, u"\n\ngoto " + label + u";\n");
  Input& in = cv->in;
  u16 copy;
  // The block goes out unescaped through OutDirect, which bypasses the literal length limit, in
  // parts of up to 4096 units.
  auto flush = [&] {
    OutDirect(cv, copy);
    copy.clear();
  };
  for (;;) {
    int c = in.ch;
    // The end of input also ends the block. The label below is still written, so the goto has its
    // target.
    if (c < 0) break;
    GetChar(cv);
    // Any "</" ends the copy, even inside a string or comment of the script; unless "script>"
    // follows, it is a tag error. A "<" before another character is copied.
    if (c == '<' && in.ch == '/') {
      GetChar(cv);
      ReadTextToken(cv);
      bool isEnd = cv->tok.kind == TK_WORD && cv->tok.text == u"script";
      if (!isEnd) {
        flush();
        return TagError(cv);
      }
      NextCmdToken(cv);
      if (cv->tok.kind != TK_GT) {
        flush();
        return TagError(cv);
      }
      break;
    }
    copy.push_back(char16_t(c));
    if (copy.size() >= 4096) flush();
  }
  flush();
  if (!cv->atLineStart) OutDirect(cv, u"\n");  // after a "//" comment the label still counts
  OutCall(cv, label + u":\n");
  if (cv->tok.kind == TK_GT) NextCmdToken(cv);
  else cv->tok.kind = TK_EOF;
}

}  // namespace

// Reads the tag name and handles the tag by its keyword code. Paired tags push their name on
// opening, after their arguments have been accepted, so a rejected tag leaves nothing to close.
// Except where a case says otherwise, it returns with the token after ">" current.
void MessageLine(ScenarioConv* cv) {
  Token& t = cv->tok;
  auto& tag = cv->tag;
  tag.closing = false;
  tag.attrs.clear();
  ReadTextToken(cv);
  if (t.kind == TK_SLASH) {
    tag.closing = true;
    ReadTextToken(cv);
  }
  if (t.kind != TK_WORD) {
    tag.name.clear();
    return TagError(cv);
  }
  u16 name = t.text;
  // The stored name is cut to 31 units for the error text; a name of 32 or more is rejected below.
  tag.name = name.substr(0, 31);
  auto kw = cv->keywords.find(name);
  tag.code = kw == cv->keywords.end() ? 0 : kw->second;
  if (name.size() >= 32) return TagError(cv);
  // Popping comes before the tag's own handling, so a closing tag that the stack refuses writes
  // nothing.
  if (tag.closing && !TagStack_Pop(cv, name)) return TagError(cv);
  bool closing = tag.closing;

  switch (tag.code) {
    case KW_RB:
      if (!closing) {
        NextCmdToken(cv);
        if (t.kind != TK_STR || t.text.size() > 255) return TagError(cv);
        if (cv->rubyOpen) {
          cv->rubyOpen = false;
          return TagError(cv);
        }
        // The ruby text stands in the opening tag but is written at the closing one, after the
        // base text. It and its line are kept until then.
        cv->rubyText = t.text;
        cv->rubyLine = cv->tokLine;
        cv->rubyOpen = true;
        TagStack_Push(cv, name);
        // Uses OutText so that a waiting 「 is written before the ruby starts and not inside it.
        OutText(cv, u"$\"\\7\\x01\" ");
      } else {
        if (!cv->rubyOpen) return TagError(cv);
        cv->rubyOpen = false;
        OutRaw(cv, u"$\"\\n" + Esc(cv->rubyText) + u"\\000\" ");
      }
      return EndTag(cv);
    case KW_FS:
    case KW_FF: {
      ValueStack& s = tag.code == KW_FS ? cv->size : cv->face;
      u16 code = tag.code == KW_FS ? u"\\3" : u"\\7\\x0D";
      if (!closing) {
        ReadTextToken(cv);
        if (t.kind != TK_NUM) return TagError(cv);
        // The range check comes before the pushes, so a bad size or face does not change the
        // stacks.
        u16 unit = UnitEsc(cv, NumValue(t.text));
        PushStack(s, int(NumValue(t.text)));
        TagStack_Push(cv, name);
        OutRaw(cv, u" $\"" + code + unit + u"\" ");
      } else {
        if (!PopStack(s)) return TagError(cv);
        // Closing restores the enclosing value. With sizes 20 and 30 nested, the inner close
        // writes the code for 20 again; the outer one empties the stack and writes the reset code.
        if (s.saved.empty()) OutRaw(cv, tag.code == KW_FS ? u" $\"\\004\" " : u" $\"\\7\\x0E\" ");
        else OutRaw(cv, u" $\"" + code + UnitEsc(cv, s.current) + u"\" ");
      }
      return EndTag(cv);
    }
    case KW_FC:
      if (!closing) {
        int color = ReadColorToken(cv);
        if (color < 0) return TagError(cv);
        PushStack(cv->color, color);
        TagStack_Push(cv, name);
        OutText(cv, ColorCode(color));
      } else {
        if (!PopStack(cv->color)) return TagError(cv);
        OutRaw(cv, cv->color.saved.empty() ? u16(u" $\"\\002\" ") : ColorCode(cv->color.current));
      }
      return EndTag(cv);
    case KW_I:
    case KW_DOT:
      if (!closing) {
        if (tag.code == KW_DOT) {
          NextCmdToken(cv);
          if (cv->rubyOpen) {
            cv->rubyOpen = false;
            return TagError(cv);
          }
          // The string is required but not written; from here on the tag gives the same codes as
          // KW_I.
          if (t.kind != TK_STR) return TagError(cv);
        }
        TagStack_Push(cv, name);
      }
      OutRaw(cv, closing ? u" $\"\\7\\x10\" " : u" $\"\\7\\x0F\" ");
      return EndTag(cv);
    case KW_V:
      if (!closing) {
        ReadTextToken(cv);
        if ((t.kind != TK_WORD && t.kind != TK_NUM && t.kind != TK_STR) || t.text.size() > 255)
          return TagError(cv);
        cv->voiceTag = true;
        TagStack_Push(cv, name);
        OutDirect(cv, u"_voice(\"" + Esc(t.text) + u"\");");
        OutRaw(cv, u"$\"\\7\\x08" + Esc(t.text) + u"\\000\" ");
      } else {
        if (!cv->voiceTag) return TagError(cv);
        cv->voiceTag = false;
        OutRaw(cv, u"$\"\\7\\x09\" ");
      }
      return EndTag(cv);
    case KW_A:
      if (!closing) {
        ReadTextToken(cv);
        if (t.kind != TK_WORD) return TagError(cv);
        LabelRec* rec = LabelRef(cv, CurrentFile(cv), t.text);
        // The link target is a label of the current file. Its key is kept and written after the
        // link text by the closing tag.
        if (!rec) return TagError(cv);
        cv->anchorKey = rec->key;
        cv->anchorOpen = true;
        TagStack_Push(cv, name);
        OutRaw(cv, u"$\"\\7\\007\" ");
      } else {
        if (!cv->anchorOpen) return TagError(cv);
        cv->anchorOpen = false;
        OutRaw(cv, u"$\"\\000" + Esc(cv->anchorKey) + u"\\000\" ");
      }
      return EndTag(cv);
    case KW_IF:
      if (!closing) {
        TagParams(cv, false);
        u16 exp = TagParam(cv, u"exp");
        if (exp.empty()) return TagError(cv);
        TagStack_Push(cv, name);
        // The same number goes into the _vx_hide call and the message code, which ties the two
        // together. It moves on at the closing tag.
        u16 unit = UnitEsc(cv, cv->condCounter);
        // The expression is copied as script source, not as a literal. With condition 0 and exp
        // a==1 this gives if (!(a==1)) { _vx_hide(0); } else {, and the text that follows lands in
        // the else branch.
        OutCall(cv, u"if (!(" + exp + u")) { _vx_hide(" + Num(cv->condCounter) + u"); } else { \n");
        OutRaw(cv, u"$\"\\7\\x0A" + unit + u"\" ");
        return;
      }
      // The end code must come first: OutCall then sends the run before writing "}", so the text
      // stays inside the else branch.
      OutRaw(cv, u"$\"\\7\\x0B\" ");
      OutCall(cv, u"}\n");
      cv->condCounter++;
      return EndTag(cv);
    case KW_L:
    case KW_C:
    case KW_R:
      if (closing) return TagError(cv);
      OutRaw(cv, tag.code == KW_L   ? u"$\"\\7\\2\\000\" "
                 : tag.code == KW_C ? u"$\"\\7\\2\\001\" "
                                    : u"$\"\\7\\2\\002\" ");
      return EndTag(cv);
    case KW_BR:
    case KW_P:
      if (closing) return TagError(cv);
      NextCmdToken(cv);
      if (t.kind != TK_GT) return TagError(cv);
      // The ">" token is rewritten in place as a break or page token, so the caller handles the
      // tag like the matching "$" code. The token after it is not read yet.
      if (tag.code == KW_BR) {
        t.text = u"\n";
        t.kind = TK_DOLLAR_E;
      } else {
        t.text.clear();
        t.kind = TK_DOLLAR_P;
      }
      return;
    case KW_K:
      if (closing) return TagError(cv);
      OutCall(cv, u"_vx_pause(); ");
      EndTag(cv);
      // The call has closed the run, so in novel mode LineEnd adds no pause or line breaks here
      // unless a closing quote or voice end code opens a run again.
      if (t.kind == TK_EOL) Warning(cv, u"行終端がキーウェイトです。\r\n");
      return;
    case KW_WAIT:
    case KW_WAITMS: {
      if (closing) return TagError(cv);
      ReadTextToken(cv);
      if (t.kind != TK_NUM) {
        // Without a number this is a generic tag, and the token just read is its first attribute
        // name or the ">".
        TagParams(cv, true);
        return WriteTag(cv);
      }
      // KW_WAIT counts in units of 300, so 2 gives VARNE_WAIT(600), while KW_WAITMS passes its
      // number on unchanged. The product is capped at the largest 32-bit signed value.
      long long n = NumValue(t.text) * (tag.code == KW_WAIT ? 300 : 1);
      if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
      OutCall(cv, u"VARNE_WAIT(" + Num(n) + u");");
      return EndTag(cv);
    }
    case KW_PARAMETER:
    case KW_PARAMATER:
    case KW_PARAMATAR:
      if (closing) return TagError(cv);
      ReadTextToken(cv);
      CheckPiece(cv, t.text);
      OutRaw(cv, u"$\"\\7\\x0C" + Esc(t.text) + u"\\000\" ");
      return EndTag(cv);
    // The string is checked and then dropped; no output is written for this tag.
    case KW_INDEX:
      if (closing) return TagError(cv);
      NextCmdToken(cv);
      if (t.kind != TK_STR) return TagError(cv);
      return EndTag(cv);
    case KW_NOVEL: {
      ReadTextToken(cv);
      if (t.kind != TK_GT) return TagError(cv);
      NextCmdToken(cv);
      if (!closing) {
        if (cv->novel) Warning(cv, u"ノベルモードがネストされました。\r\n");
        TagStack_Push(cv, name);
      } else if (!cv->novel) {
        Warning(cv, u"ノベルモードではありません。\r\n");
      } else if (cv->pending) {
        cv->novel = false;
        return Error(cv, u"</novel> の前に$pがありません。\r\n");
      }
      OutCall(cv, u"\nVARNE_TAG_BEGIN(\"novel\");\n");
      OutCall(cv, closing ? u"VARNE_TAG_PARAM(\"enable\", \"false\");\n"
                          : u"VARNE_TAG_PARAM(\"enable\", \"true\");\n");
      OutCall(cv, u"VARNE_TAG_END();\n");
      cv->novel = !closing;
      return;
    }
    case KW_SCENE:
      if (!closing) {
        TagParams(cv, false);
        u16 caption = TagParam(cv, u"caption"), thumb = TagParam(cv, u"thumbnl");
        TagStack_Push(cv, name);
        if (IsBlank(caption)) {
          Warning(cv, u"<scene> の caption要素が指定されていません。\r\n");
        } else if (SceneList_Find(cv, caption) >= 0) {
          Warning(cv, u"<scene> の caption要素が重複しています。\r\n");
        } else {
          u16 attr = TagAttrText(cv, u"caption", caption);
          OutTag(cv, u"<scene" + attr + u">");
        }
        SceneList_Add(cv, u"a", thumb, caption);
        return;
      }
      ReadTextToken(cv);
      if (t.kind != TK_GT) return TagError(cv);
      OutCall(cv, u"\nVARNE_SCENE_END();\n");
      return NextCmdToken(cv);
    case KW_SCRIPT:
      if (closing) return TagError(cv);
      return ScriptBlock(cv);
    // Other names are not rejected here: they are passed to the tag native with their attributes.
    default:
      TagParams(cv, false);
      return WriteTag(cv);
  }
}

}  // namespace conv
