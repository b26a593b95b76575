// Converter driver: the run, the file queue, the statement loop of one file, labels, flags,
// the error channel and the output skeleton.
//
// Sections: helpers; output and errors; labels, flags and the queue; inputs; the statement
// loop; the run.
#include <filesystem>

#include "base/path.h"
#include "format/ini.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "script/conv/conv_internal.h"
#include "stream/stream_io.h"

namespace conv {

// ---- helpers ---------------------------------------------------------------------------------

u16 Num(long long n) {
  std::string s = std::to_string(n);
  return u16(s.begin(), s.end());
}

// Folds unit by unit, so the length stays the same. File names, labels and flags all pass through
// here, which makes them case-insensitive in scripts.
u16 Lower(const u16& s) {
  u16 r = s;
  for (auto& c : r) c = U16_Fold(c);
  return r;
}

u16 Fold(const u16& s) { return Lower(s); }

// Empty text counts as blank. A full-width space does not.
bool IsBlank(const u16& s) {
  for (char16_t c : s)
    if (c != ' ' && c != '\t' && c != '\n') return false;
  return true;
}

u16 Esc(const u16& s, bool percent) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  u16 r;
  r.reserve(s.size() + 8);
  for (char16_t c : s) {
    // Backslash and quote get a backslash, and control characters become two hex digits: a newline
    // gives \x0A. "%" is doubled only on request, for text that will be read as a format string.
    if (c == '\\' || c == '"') {
      r.push_back('\\');
      r.push_back(c);
    } else if (c < 0x20 || c == 0x7F) {
      r += u"\\x";
      r.push_back(hex[c >> 4]);
      r.push_back(hex[c & 15]);
    } else if (c == '%' && percent) {
      r += u"%%";
    } else {
      r.push_back(c);
    }
  }
  return r;
}

u16 UnitEsc(ScenarioConv* cv, long long value) {
  // If recovery is not armed, Error returns and the zero unit stands in, so the caller still gets
  // a well-formed escape.
  if (value < 0 || value > 0xFFFF) {
    Error(cv, u"数値が範囲外です : " + Num(value) + u"\r\n");
    return u"\\x00";
  }
  // Values below 256 are written as an escape, larger ones as the character itself: 31 gives \x1f,
  // while 0x3042 gives that single unit.
  if (value < 256) {
    static const char16_t hex[] = u"0123456789abcdef";
    return u16(u"\\x") + hex[value >> 4] + hex[value & 15];
  }
  return u16(1, char16_t(value));
}

long long NumValue(const u16& text) {
  long long v = 0;
  size_t i = 0;
  bool neg = !text.empty() && text[0] == '-';
  if (neg) i = 1;
  // Stops at the first unit that isn't a digit, so "12ab" gives 12 and empty text gives 0. Capping
  // inside the loop keeps the next multiplication by ten within range however long the number is.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return neg ? -v : v;
}

int FullWidth(int c) {
  if (c == ' ') return 0x3000;
  // The printable ASCII range maps onto the full-width block in the same order: "A" (0x41) becomes
  // 0xFF21. Space has its own code, and -1 means there is no counterpart.
  if (c > 0x20 && c < 0x7F) return c - 0x21 + 0xFF01;
  return -1;
}

// ---- output and errors -----------------------------------------------------------------------

void Emit(ScenarioConv* cv, const u16& text) {
  // Empty text must not reach back() below, and it leaves the line-start state alone.
  if (text.empty()) return;
  if (cv->out) StreamIO_Write(cv->out, text.data(), int(text.size() * 2));
  // Kept up to date even without an output stream. WriteLine relies on it to decide whether a
  // directive needs a newline first.
  cv->atLineStart = text.back() == '\n';
}

void CheckPiece(ScenarioConv* cv, const u16& text, bool percent) {
  // Escaping can lengthen text up to four times, so the raw and the escaped size have separate
  // limits.
  if (text.size() > kPieceMax || Esc(text, percent).size() > kLiteralMax)
    Error(cv, u"テキストが長すぎます (" + Num(kPieceMax) + u" 文字まで)\r\n");
}

namespace {

void WriteErr(ScenarioConv* cv, const u16& text) {
  if (cv->err) StreamIO_Write(cv->err, text.data(), int(text.size() * 2));
}

// The end-of-file token is reported one line earlier than its own number.
int TokenLine(ScenarioConv* cv) { return cv->tokLine - (cv->tok.kind == TK_EOF ? 1 : 0); }

void Report(ScenarioConv* cv, int line, const u16& message, bool skipAlways) {
  cv->errors++;
  u16 text;
  if (cv->fileOpen) text = cv->in.path + u"(" + Num(line) + u"): ";
  text += u"error: " + message;
  WriteErr(cv, text);
  DebugLog(u"%s", text.c_str());
  // Error leaves the input alone if the current token is already the line end, while Fatal skips
  // in any case.
  if (cv->fileOpen && (skipAlways || cv->tok.kind != TK_EOL)) SkipLine(cv);
  // Comes last, so the message is written and the line dropped before unwinding to ConvertFile.
  // While armed, code after an Error or Fatal call does not run; while unarmed, both return and
  // the caller must cope.
  if (cv->armed) throw ConvRecover{};
}

}  // namespace

void Error(ScenarioConv* cv, const u16& message) { Report(cv, TokenLine(cv), message, false); }
void ErrorAt(ScenarioConv* cv, int line, const u16& message) { Report(cv, line, message, false); }
// Uses the line where the statement began, since the current token may already be on a later one.
void Fatal(ScenarioConv* cv, const u16& word) { Report(cv, cv->stmtLine, word + u"エラー\r\n", true); }

void Warning(ScenarioConv* cv, const u16& message) {
  // Neither skips input nor throws, so the conversion carries on at the same token.
  cv->warnings++;
  u16 text;
  if (!cv->in.path.empty()) text = cv->in.path + u"(" + Num(cv->stmtLine) + u"): ";
  WriteErr(cv, text + u"warning: " + message);
}

void WriteLine(ScenarioConv* cv) {
  // A directive inside a tag that is being written would split it, and without an open file there
  // is no line to name.
  if (cv->writingTag || !cv->fileOpen) return;
  // When the character waiting to be read is the newline, the counter is one ahead of the line
  // being converted.
  int line = cv->in.line - (cv->in.ch == '\n' ? 1 : 0);
  u16 lead = cv->atLineStart ? u"" : u"\n";  // a directive must begin its own line
  // The path is written only when it changes. Within a file a bare number is enough, and nothing
  // is written when the line is the one last noted.
  if (!U16_IEquals(cv->in.path, cv->linePath)) {
    Emit(cv, lead + u"#line " + Num(line) + u" \"" + Esc(cv->in.path) + u"\"\n");
    cv->linePath = cv->in.path;
    cv->lineNo = line;
  } else if (line != cv->lineNo) {
    Emit(cv, lead + u"#line " + Num(line) + u"\n");
    cv->lineNo = line;
  }
}

// ---- labels, flags and the queue -------------------------------------------------------------

namespace {

// Names the script language gives a meaning of its own, and the library's entry label.
const char16_t* const kReserved[] = {
    u"__cdecl", u"__stdcall", u"auto", u"break", u"case", u"char", u"const", u"continue",
    u"default", u"do", u"double", u"else", u"extern", u"float", u"for", u"goto", u"if", u"int",
    u"long", u"register", u"return", u"short", u"signed", u"sizeof", u"static", u"struct",
    u"switch", u"typedef", u"union", u"unsigned", u"void", u"volatile", u"while", u"main",
};

// A label key becomes a label of the script source: it must be an identifier.
bool ValidKey(const u16& key) {
  // Takes ASCII letters, digits and underscores, not starting with a digit and not a reserved
  // word. Callers pass lower-cased keys, which is what the list is compared with.
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char16_t c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  for (const char16_t* r : kReserved)
    if (key == r) return false;
  return true;
}

u16 NameWithoutExt(const u16& name) {
  const char16_t* ext = Path_GetExtension(name.c_str());
  const char16_t* base = Path_GetFileName(name.c_str());
  // ext points just past the dot, hence the minus one: for "ch1.txt" it lies 4 units in, which
  // leaves "ch1".
  if (ext && ext > base) return u16(base, size_t(ext - base) - 1);
  return u16(base);
}

u16 MakePath(ScenarioConv* cv, const u16& name) {
  // Queued names have neither folder nor extension. Both come from the first script, so its whole
  // set of files must share them.
  u16 path = cv->baseFolder + name;
  if (!cv->baseExt.empty()) path += u"." + cv->baseExt;
  return path;
}

}  // namespace

LabelRec* LabelRef(ScenarioConv* cv, const u16& fileName, const u16& labelText) {
  if (fileName.size() > 32) Error(cv, fileName + u" テキストファイル名が長すぎます.\r\n");
  if (labelText.size() > 32) Error(cv, labelText + u" ラベル名が長すぎます.\r\n");
  u16 file = Lower(NameWithoutExt(fileName));
  u16 label = Lower(labelText);
  u16 key;
  // In file "ch1", the label "top" gives the key "ch1_top" and an empty label gives "ch1", the
  // start of the file. "ch2@top" gives "ch2_top" and queues ch2.
  if (label.empty()) {
    key = file;
    QueueFile(cv, file);
  } else {
    size_t at = label.find(u'@');
    if (at != u16::npos) {
      file = label.substr(0, at);
      label = label.substr(at + 1);
      if (!ValidKey(file) || file.empty()) {
        Error(cv, labelText + u" ラベル名が不正です。\r\n");
        return nullptr;
      }
      QueueFile(cv, file);
    }
    key = file + u"_" + label;
  }
  if (!ValidKey(key)) {
    Error(cv, key + u" ラベル名が不正です。\r\n");
    return nullptr;
  }
  // One record serves both uses and definitions. It is created with defs at 0 by whichever comes
  // first, so jumps forward work and labels still at 0 after the run are undefined.
  auto it = cv->labelIndex.find(key);
  if (it != cv->labelIndex.end()) return &cv->labels[it->second];
  cv->labelIndex[key] = cv->labels.size();
  cv->labels.push_back(LabelRec{key, file, label, 0});
  return &cv->labels.back();
}

FlagRec* UseFlag(ScenarioConv* cv, const u16& name) {
  // Only the first 63 units count, without regard to case, so longer names that agree that far are
  // the same flag.
  u16 key = Lower(name.substr(0, 63));
  auto it = cv->flagIndex.find(key);
  if (it != cv->flagIndex.end()) return &cv->flags[it->second];
  cv->flagIndex[key] = cv->flags.size();
  cv->flags.push_back(FlagRec{key, 0});
  return &cv->flags.back();
}

void QueueFile(ScenarioConv* cv, const u16& name) {
  u16 base = Lower(NameWithoutExt(name));
  // A file is queued once, however many jumps lead to it, which also keeps files that jump to each
  // other from looping forever.
  for (const u16& queued : cv->queue)
    if (queued == base) return;
  u16 path = MakePath(cv, base), opened;
  // Opened only to report a missing file at the line that refers to it; the file is opened again
  // when its turn comes.
  StreamIO* s = ScenarioConv_OpenInput(path, &opened);
  if (!s) return Error(cv, path + u" テキストファイルが開けません.\r\n");
  StreamIO_Close(s);
  cv->queue.push_back(base);
}

u16 CurrentFile(ScenarioConv* cv) {
  return cv->queuePos < cv->queue.size() ? cv->queue[cv->queuePos] : u16();
}

// ---- inputs ----------------------------------------------------------------------------------

bool BeginFile(ScenarioConv* cv, const u16& path, void (*firstReader)(ScenarioConv*)) {
  u16 opened;
  StreamIO* s = ScenarioConv_OpenInput(path, &opened);
  if (!s) return false;
  // Resets the whole input state. CloseInput later closes the stream stored here, so any earlier
  // stream must already be closed or saved.
  cv->in = Input{};
  cv->in.stream = s;
  cv->in.path = opened;
  cv->fileOpen = true;
  // Loads the first character, skips a byte order mark, and then reads the first token. The caller
  // therefore starts with both cv->in.ch and cv->tok filled.
  GetChar(cv);
  if (cv->in.ch == 0xFEFF) GetChar(cv);
  firstReader(cv);
  return true;
}

void CloseInput(ScenarioConv* cv) {
  if (cv->in.stream) StreamIO_Close(cv->in.stream);
  cv->in.stream = nullptr;
  // Closing an included file doesn't end the input while outer files are waiting on the stack.
  cv->fileOpen = cv->in.stream != nullptr || !cv->includeStack.empty();
}

StreamIO* OpenOutput(const u16& path) {
  const char16_t* ext = Path_GetExtension(path.c_str());
  // The extension alone picks the encoding mode, so the .txt error file is opened differently from
  // the .vx outputs. The result may be null, which callers have to check.
  bool txt = ext && U16_IEquals(ext, u"txt");
  StreamIO* s = StreamIO_Open(path.c_str(), txt ? u"MBC_O" : u"UTF8_O");
  DebugLog(s ? u"open out : '%s'\n" : u"open out error : '%s'\n", path.c_str());
  return s;
}

// ---- the statement loop ----------------------------------------------------------------------

namespace {

void DefineLabel(ScenarioConv* cv) {
  u16 text = cv->tok.text;
  if (text.size() > 259) Error(cv, text + u" ラベル名が長すぎます.\r\n");
  NextCmdToken(cv);
  Token& t = cv->tok;
  // A colon makes this a definition. The name was copied beforehand because the token now holds
  // the colon.
  if (t.kind == TK_COLON) {
    LabelRec* rec = LabelRef(cv, CurrentFile(cv), text);
    if (!rec) return NextCmdToken(cv);
    // While armed, Error leaves here, so a repeated label is reported but not written a second
    // time.
    if (rec->defs != 0) Error(cv, u"ラベルの再定義 : " + text + u" (" + Num(rec->defs) + u")\r\n");
    rec->defs++;
    u16 key = rec->key;
    WriteLine(cv);
    Emit(cv, key + u": VARNE_LABLE(\"" + key + u"\");\n");
    NextCmdToken(cv);
    cv->currentLabel = key;
    Emit(cv, u"out_debug(\"■ [LABEL] " + key + u"\\n\");\n");
    SceneList_NoteLabel(cv, text, key);
    return;
  }
  if (t.kind == TK_EOF) return Warning(cv, u"ラベル指定エラー : " + text + u"\r\n");
  Warning(cv, u"半角文字が使われています。\r\n");
  if (!t.text.empty()) {
    int full = FullWidth(t.text[0]);
    int c = full >= 0 ? full : t.text[0];
    if (c >= 0x80) MessageText(cv, u16(1, char16_t(c)));
  }
  NextCmdToken(cv);
}

void Statement(ScenarioConv* cv) {
  // Every path has to move cv->tok forward, since the loop in ConvertFile ends only at TK_EOF.
  Token& t = cv->tok;
  switch (t.kind) {
    case TK_WORD:
    case TK_NUM:
    case TK_KEY:
      return DefineLabel(cv);
    case TK_EOL:
      return NextCmdToken(cv);
    case TK_STR:
      MessageText(cv, t.text);
      NextCmdToken(cv);
      return LineEnd(cv);
    case TK_DOLLAR_EOL:
      return LineEnd(cv);
    case TK_AMP:
      return Command(cv);
    case TK_HASH:
      return NameLine(cv);
    case TK_COLON:
      Emit(cv, u"/* ERROR : */\n");
      return Error(cv, u"文法エラー\r\n");
    case TK_LT:
      MessageLine(cv);
      return LineEnd(cv);
    case TK_LPAREN:
      return VoiceLine(cv);
    case TK_TEXT:
      if (t.text[0] == 0xFF1B) Warning(cv, u"全角の；はコメント扱いされません。\r\n");
      MessageText(cv, t.text);
      // A full-width space at the end of the text is handed to LineEnd as the line-end character.
      // It must be read before NextCmdToken replaces the token.
      if (t.text.back() == 0x3000) cv->lineEndChar = u"\u3000";
      NextCmdToken(cv);
      return LineEnd(cv);
    // Writes the ";" left behind by commands that stop in front of it.
    case TK_SEMI:
      OutDirect(cv, u";");
      return NextCmdToken(cv);
    case TK_DOLLAR_NUM:
      CheckPiece(cv, t.text);
      OutText(cv, u"$\"\\7\\x0C" + Esc(t.text) + u"\\000\" ");
      NextCmdToken(cv);
      return LineEnd(cv);
    case TK_PERCENT: {
      NextCmdToken(cv);
      if (t.kind == TK_WORD || t.kind == TK_KEY) {
        OutText(cv, u" $\"\\6\\x00\" ");
      } else if (t.kind == TK_NUM) {
        // The number is embedded as one unit, so 31 becomes \6\x1f. Values outside 0 to 0xFFFF are
        // reported by UnitEsc.
        u16 unit = UnitEsc(cv, NumValue(t.text));
        OutText(cv, u" $\"\\6" + unit + u"\" ");
      } else {
        return Error(cv, u"% 文法エラー\r\n");
      }
      NextCmdToken(cv);
      return LineEnd(cv);
    }
    case TK_DOLLAR_E: {
      OutText(cv, cv->novel ? u"$\"\\7\\004\" " : u"$\"\\7\\x04\" ");
      NextCmdToken(cv);
      if (t.kind == TK_EOL) Warning(cv, u"行終端が $e です。\r\n");
      return;
    }
    case TK_DOLLAR_P:
      PageEnd(cv);
      return NextCmdToken(cv);
    default:
      break;
  }
  // Anything else: its first character in full width, as bare source (the compiler skips it).
  if (!t.text.empty()) {
    int full = FullWidth(t.text[0]);
    if (full >= 0) {
      OutDirect(cv, u16(1, char16_t(full)));
    } else if (t.text[0] >= 0x80) {
      OutDirect(cv, u16(1, t.text[0]));
    } else {
      return Error(cv, u"文法エラー\r\n");  // a control character
    }
  }
  NextCmdToken(cv);
}

void ConvertFile(ScenarioConv* cv) {
  ResetFileMessageState(cv);
  u16 name = CurrentFile(cv);
  Emit(cv, u"\n/* ---------------------- */\n/* [" + Num(long(cv->queuePos + 1)) + u"] : " +
               cv->in.path + u" */\n\n");
  Emit(cv, name + u": VARNE_LABLE(\"" + name + u"\");\n\n");
  cv->currentLabel = name;
  Emit(cv, u"out_debug(\"■ [LABEL] " + name + u"\\n\");\n");
  // Marks the file's own key as defined, to match the label just written. Jumps to the bare file
  // name lead here.
  LabelRec* start = LabelRef(cv, name, u"");
  if (start) {
    if (start->defs != 0) Error(cv, u"ラベルの再定義 : " + start->key + u"\r\n");
    start->defs = 1;
  }
  // Set only once the loop with its handler is about to start; errors before this point are
  // reported and return normally.
  cv->armed = true;
  // The file's first token came from the plain line reader; a macro call or "$" escape there
  // is read again at statement level.
  bool first = cv->tok.kind == TK_ASSIGN || cv->tok.kind == TK_DOLLAR;
  while (cv->tok.kind != TK_EOF) {
    cv->stmtLine = TokenLine(cv);
    try {
      if (first) {
        first = false;
        UngetString(cv, cv->tok.text);
        NextCmdToken(cv);
        continue;
      }
      Statement(cv);
    } catch (const ConvRecover&) {
      // An error can strike halfway through a tag. Without this reset WriteLine would stay silent
      // afterwards, and attributes of the broken tag would end up in the next one.
      cv->writingTag = false;
      cv->tag.attrs.clear();
      // The handler is outside the try: an error met by this read (an unclosed comment) is
      // reported without unwinding again.
      cv->armed = false;
      NextToken(cv);
      cv->armed = true;
    }
  }
  OutCall(cv, u"VARNE_END();\n");
  if (cv->novel) Warning(cv, u"ノベルモードが解除されていません。\r\n");
  cv->armed = false;
}

}  // namespace

// ---- the run ---------------------------------------------------------------------------------

namespace {

u16 AbsolutePath(const char16_t* path) {
  u16 p(path);
  // Backslashes are not separators for std::filesystem on every platform, so they are replaced
  // before parsing. lexically_normal then resolves "." and ".." from the text alone, without
  // asking the disk.
  for (auto& c : p)
    if (c == '\\') c = '/';
  std::filesystem::path fp(Text_ToUtf8(p));
  if (fp.is_relative()) fp = PathResolver_Base() / fp;
  return Text_FromUtf8(fp.lexically_normal().string());
}

int RunConv(ScenarioConv* cv, const ScenarioConvArgs& args) {
  int result = 1;
  DebugLog(u"AS Compile ...\r\n");
  cv->novel = false;
  cv->nameWarningLength = args.nameWarningLength;
  // The ini files are asked only if the caller passed this marker value. The second is read only
  // when the first yields -1.
  if (cv->nameWarningLength == kConvNameLengthFromIni) {
    cv->nameWarningLength = Ini_getInt(u"VARNECODE", u"NameWarningLength", -1, u".\\varnec.ini");
    if (cv->nameWarningLength == -1)
      cv->nameWarningLength = Ini_getInt(u"VARNECODE", u"NameWarningLength", -1, u".\\varne.ini");
  }
  SceneList_Begin(cv, args.outputFolder);

  const char16_t* ext = Path_GetExtension(args.scenarioPath);
  cv->baseExt = ext ? ext : u"";
  u16 path = AbsolutePath(args.scenarioPath);
  Path_GetDirectory(path.c_str(), &cv->baseFolder);
  cv->firstFolder = cv->baseFolder;
  cv->queue.push_back(Lower(NameWithoutExt(path)));
  cv->errors = 0;

  if (args.errorTo == ConvErrorTo::Stream) {
    // The caller's stream is only borrowed. ownErr is set for the file opened here, and that flag
    // decides what gets closed at the end.
    cv->err = args.errorStream;
  } else if (args.errorTo == ConvErrorTo::File) {
    cv->err = OpenOutput(cv->firstFolder + u"_error.txt");
    cv->ownErr = true;
  }

  // Without an output folder the scripts are still read and checked; Emit then finds no stream and
  // writes nothing.
  bool haveOutput = args.outputFolder != nullptr;
  if (haveOutput) {
    u16 outPath(args.outputFolder);
    Path_Append(&outPath, u"_varnescenario.vx");
    cv->out = OpenOutput(outPath);
    if (!cv->out) {
      Error(cv, u"出力ファイルが開けません。 : " + outPath + u"\r\n");
      result = 0;
    }
  }
  if (result) {
    if (args.macroPath) {
      RegisterKeywords(cv, true);
      ReadMacros(cv, args.macroPath);
    }
    RegisterKeywords(cv, false);
    // Registers these four first, so the value output declares them even if no script mentions
    // them.
    for (const char16_t* f : {u"g_pro", u"s_scene", u"g_hint", u"f"}) UseFlag(cv, f);
    Emit(cv, u"/* _varnescenario.vx */\n\n");

    // Runs by index because converting a file may append to the queue. The size is checked again
    // on each pass, so newly found files are converted in the same run.
    for (cv->queuePos = 0; cv->queuePos < cv->queue.size(); ++cv->queuePos) {
      u16 filePath = MakePath(cv, cv->queue[cv->queuePos]);
      DebugLog(u"%s\r\n", filePath.c_str());
      if (BeginFile(cv, filePath, ReadToken)) {
        ConvertFile(cv);
        TagStack_Clear(cv);
        CloseInput(cv);
        cv->fileOpen = false;
      } else {
        Error(cv, u"ファイルが開けません " + u16(Path_GetFileName(filePath.c_str())) + u"\r\n");
      }
    }
    // The files are closed by now. Clearing the path keeps later messages from naming the last
    // script.
    cv->in = Input{};
    // Undefined labels still get an empty definition, so the jumps already written have a target.
    // They are reported as errors further down.
    for (const LabelRec& l : cv->labels)
      if (l.defs == 0) Emit(cv, l.key + u": /* ERROR : 未定義のラベル */\n");
    cv->runOpen = false;
    Emit(cv, u"\nVARNE_END();\n");
    Emit(cv, u"\n/* eof */");
    if (cv->out) StreamIO_Close(cv->out);
    cv->out = nullptr;

    if (haveOutput) {
      u16 valuePath(args.outputFolder);
      Path_Append(&valuePath, u"_varnevalue.vx");
      cv->out = OpenOutput(valuePath);
      if (!cv->out) {
        result = 0;
      } else {
        Emit(cv, u"/* _varnevalue.vx */\n\n");
        for (const FlagRec& f : cv->flags) {
          bool isStatic = f.name.rfind(u"g_", 0) == 0 || f.name.rfind(u"s_", 0) == 0;
          Emit(cv, u16(isStatic ? u"static " : u"") + u"int " + f.name +
                       (f.uses >= 1 ? u";\n" : u"; /* not used */\n"));
        }
        Emit(cv, u"\n/* eof */");
        StreamIO_Close(cv->out);
        cv->out = nullptr;
      }
      SceneList_Write(cv);
    }
    // These errors count towards the result, so the run can return 0 although the output files
    // have been written.
    for (const LabelRec& l : cv->labels)
      if (l.defs == 0) Error(cv, u"未定義のラベル " + l.key + u"\r\n");
  }
  if (cv->ownErr && cv->err) StreamIO_Close(cv->err);
  cv->err = nullptr;
  SceneList_Free(cv);
  // Success needs both an opened output and no errors; warnings don't affect it.
  return result && cv->errors == 0 ? 1 : 0;
}

}  // namespace

}  // namespace conv

int ScenarioConv_RunEx(const ScenarioConvArgs& args, ScenarioConvStats* stats) {
  if (!args.scenarioPath) return 0;
  auto cv = std::make_unique<conv::ScenarioConv>();
  int result = conv::RunConv(cv.get(), args);
  // Closes a stream that is still set after the run; CloseInput nulls the pointer, so nothing is
  // closed twice.
  if (cv->in.stream) StreamIO_Close(cv->in.stream);
  if (stats) {
    stats->errors = cv->errors;
    stats->warnings = cv->warnings;
    stats->files = int(cv->queue.size());
  }
  return result;
}

int ScenarioConv_Run(const char16_t* outputFolder, const char16_t* scenarioPath,
                     const char16_t* macroPath, ConvErrorTo errorTo, StreamIO* errorStream) {
  ScenarioConvArgs args;
  args.outputFolder = outputFolder;
  args.scenarioPath = scenarioPath;
  args.macroPath = macroPath;
  args.errorTo = errorTo;
  args.errorStream = errorStream;
  return ScenarioConv_RunEx(args);
}
