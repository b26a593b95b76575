// Inside the scenario converter: the record of one run and the functions over it, shared by
// the driver (conv_driver.cpp), the token readers and macros (conv_tokens.cpp), message lines
// and inline tags (conv_message.cpp), the "&" commands (conv_commands.cpp) and the tag stack,
// scene list and layer sources (conv_scene.cpp).
//
// Errors inside a file unwind to the statement loop (the recovery point) as ConvRecover.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/compiler/conv_input.h"
#include "script/conv/scenario_conv.h"

struct CsvTable;

namespace conv {

using u16 = std::u16string;

// Token kinds. TK_OTHER is an ASCII character no reader lists (".", "?", a control character).
enum TokKind : int {
  TK_EOF, TK_EOL, TK_NUM, TK_STR, TK_WORD, TK_KEY, TK_TEXT, TK_ERR, TK_OTHER,
  TK_BANG, TK_NE, TK_HASH, TK_DOLLAR, TK_DOLLAR_EOL, TK_DOLLAR_NUM, TK_DOLLAR_E, TK_DOLLAR_P,
  TK_PERCENT, TK_AMP, TK_ANDAND, TK_LPAREN, TK_RPAREN, TK_STAR, TK_PLUS, TK_COMMA, TK_MINUS,
  TK_SLASH, TK_COLON, TK_SEMI, TK_LT, TK_LE, TK_ASSIGN, TK_EQ, TK_GT, TK_GE, TK_AT,
  TK_LBRACKET, TK_RBRACKET, TK_BAR, TK_OROR,
};

// Keyword codes: the macro-file words, then the command keywords from 105 in table order.
enum Keyword : int {
  KW_NONE = 0, KW_MACRO = 102, KW_ALIAS, KW_IMPORT,
  KW_CG, KW_CG_BG, KW_FO, KW_IF, KW_PARAMATER, KW_PARAMATAR, KW_PARAMETER, KW_GOTO, KW_JUMP,
  KW_CJUMP, KW_SOUND, KW_SOUNDSTOP, KW_SOUNDWAIT, KW_SE, KW_WAIT, KW_CHAR, KW_CHARCLEAR,
  KW_GOTOTEXT, KW_JUMPTEXT, KW_FONTSIZE, KW_FONTPOSITION, KW_SOUND_CTRL, KW_TEXTMODE,
  KW_TEXTSPEED, KW_THEN, KW_SLOW, KW_NORMAL, KW_LOOP, KW_OFF, KW_ON, KW_CLEAR, KW_DAY, KW_FI,
  KW_SABUN, KW_AUTO, KW_SL, KW_SOUNDSTOPO, KW_ENDING, KW_BADEND, KW_SUONDSTOP, KW_HIRUYASUMI,
  KW_FO_WHITE, KW_OL, KW_SOUNYUUKA, KW_WO, KW_CUT, KW_SHAKE, KW_FLASH, KW_FACE, KW_MAP,
  KW_BREAK, KW_TIME, KW_TIMECLEAR, KW_END, KW_FL, KW_CHARMODE, KW_VOICE, KW_SYNC, KW_PAUSE,
  KW_SHADEFO, KW_CALL, KW_SAVEINFO, KW_CJUMPTEXT, KW_LO, KW_L, KW_C, KW_R, KW_RO, KW_LBO, KW_LB,
  KW_CB, KW_RB, KW_RBO, KW_LFO, KW_LF, KW_CF, KW_RF, KW_RFO, KW_Q, KW_CHARMOVE, KW_MAPRETURN,
  KW_MAPPOS, KW_STATUS, KW_MAPLINK, KW_MAPEND, KW_RNDJUMP, KW_WAITMS, KW_CHANGE, KW_CHECK,
  KW_TIMERCLEAR, KW_TIMERWAIT, KW_TIMER, KW_CANCELJUMP, KW_PRIVATE, KW_LEFT_TOP,
  KW_LEFT_CENTER, KW_LEFT_DOWN, KW_CENTER_TOP, KW_CENTER, KW_CENTER_DOWN, KW_RIGHT_TOP,
  KW_RIGHT_CENTER, KW_RIGHT_DOWN, KW_CG_H, KW_BU, KW_TD, KW_FONTCOLOR, KW_FS, KW_FC, KW_FF,
  KW_BLACK, KW_BLUE, KW_RED, KW_GREEN, KW_YELLOW, KW_WHITE, KW_SCENE_BEGIN, KW_SCENE_END, KW_BR,
  KW_P, KW_K, KW_A, KW_V, KW_DOT, KW_INDEX, KW_IMGBLK, KW_NA, KW_EX, KW_DR, KW_PL, KW_TM,
  KW_MOVIE, KW_CACHE, KW_SELOOP, KW_SESTOP, KW_CGFILTER, KW_CHARFILTER, KW_CGWAIT, KW_SCRIPT,
  KW_LAYER, KW_LAYERCLEAR, KW_LAYERWAIT, KW_NOVEL, KW_MSGFRAME, KW_LAYERCAMERA, KW_LAYERCMD,
  KW_AUTOMODE, KW_OPENURL, KW_SCENE, KW_CHAPTER, KW_EF, KW_SCREEN, KW_CUTIN, KW_CUTINCLEAR,
  KW_T, KW_B, KW_I, KW_SAVE,
};
static_assert(KW_THEN == 129 && KW_LO == 168 && KW_Q == 183 && KW_LEFT_TOP == 199 &&
              KW_RIGHT_DOWN == 207 && KW_CG_H == 208 && KW_BLACK == 215 && KW_WHITE == 220 &&
              KW_SAVE == 262, "keyword codes follow the table");

const char16_t* Keyword_Name(int code);  // upper-case name of a command keyword, or null

constexpr size_t kTokenMax = 131071;   // units of a token text
constexpr size_t kPushBackMax = 65536; // entries of the push-back stack
constexpr size_t kPieceMax = 1023;     // units of one emitted piece of message text or value
constexpr size_t kLiteralMax = 2040;   // escaped units of one literal (the compiler reads 2046)
constexpr int kExpansionMax = 4096;    // macro expansions without reading from a file

struct Token {
  int kind = TK_EOF;
  int code = 0;  // keyword code for TK_KEY
  u16 text;
};

// One open input: a scenario or macro file.
struct Input {
  StreamIO* stream = nullptr;
  u16 path;                 // as opened
  int ch = -1;              // current character
  int line = 1;
  std::vector<int> pushBack;  // top at the back
  int lastKind = TK_EOL;    // kind of the last token the scenario-line reader delivered
};

struct LabelRec {
  u16 key, file, label;
  int defs = 0;
};

struct FlagRec {
  u16 name;
  int uses = 0;
};

struct MacroDef {
  bool hasParams = false;
  std::vector<std::pair<u16, u16>> params;  // name, default
  u16 body;
};

struct TagAttr {
  u16 name, value;
};

// A stack of saved values with the current one (colour, size, face).
struct ValueStack {
  std::vector<int> saved;  // at most 256
  int current = 0;
  void Clear() { saved.clear(); current = 0; }
};

struct ConvRecover {};  // unwinds to the recovery point

struct ScenarioConv {
  // Outputs.
  StreamIO* out = nullptr;      // scenario output, later the value output
  StreamIO* err = nullptr;      // error text
  bool atLineStart = true;      // the output ends with a line feed
  bool ownErr = false;

  // Files.
  std::vector<u16> queue;       // lower-case names without extension
  size_t queuePos = 0;          // index of the file being converted
  u16 baseFolder, baseExt;
  u16 firstFolder;              // folder of the first scenario file (for "_error.txt")

  // Tables.
  std::vector<LabelRec> labels;
  std::unordered_map<u16, size_t> labelIndex;  // folded key -> labels
  std::vector<FlagRec> flags;
  std::unordered_map<u16, size_t> flagIndex;
  std::unordered_map<u16, int> keywords;       // folded word -> code
  std::unordered_map<u16, MacroDef> macros;    // folded name
  std::unordered_map<u16, u16> aliases;        // folded name -> replacement
  std::vector<u16> macroFiles;                 // folded paths without extension
  std::vector<Input> includeStack;             // saved states of importing macro files

  unsigned errors = 0, warnings = 0;
  int nameWarningLength = -1;

  // Current input and token.
  Input in;
  bool fileOpen = false;
  Token tok;
  int tokLine = 1;              // line of the current token's first character
  int stmtLine = 0;
  bool armed = false;           // a recovery point is set
  int expansions = 0;           // macro expansions since a character came from a file

  // #line state.
  u16 linePath;
  int lineNo = -1;
  u16 currentLabel;

  // Message state.
  bool novel = false, pending = false, runOpen = false;
  int quote = 0;
  bool voicePending = false, voiceTag = false, rubyOpen = false, anchorOpen = false;
  bool imgBlock = false;
  u16 rubyText;
  int rubyLine = 0;
  u16 anchorKey;
  u16 lineEndChar;
  ValueStack color, size, face;
  int condCounter = 0;
  bool writingTag = false;
  int scriptBlocks = 0;         // generated labels of <script> blocks
  int cmdDepth = 0;             // commands nested by &IF ... THEN &...
  struct {
    u16 name;
    int code = 0;
    bool closing = false;
    std::vector<TagAttr> attrs;
  } tag;

  // Tag nesting stack and scene list.
  std::vector<u16> tagStack;
  CsvTable* scenes = nullptr;
  u16 sceneFolder;
  int sceneRow = 0;
  bool hasLastLabel = false;
  u16 lastLabel, lastLabelKey;
};

// ---- small helpers (conv_driver.cpp) ----
u16 Num(long long n);
u16 Lower(const u16& s);
u16 Fold(const u16& s);                 // key form for case-insensitive tables
bool IsBlank(const u16& s);
// Escapes text for a string literal of the script language: backslash, double quote and
// control characters; with percent also doubles "%" (text for the tag native's format).
u16 Esc(const u16& s, bool percent = false);
// A one-unit operand of a message-text code as an escape of fixed width: "\xHH" below 256,
// else the unit itself (never a quote, backslash or control character). Reports an error for
// values outside 0..0xFFFF.
u16 UnitEsc(ScenarioConv* cv, long long value);
long long NumValue(const u16& text);    // decimal value of a number token (saturating)
int FullWidth(int c);                   // the full-width form of an ASCII character, or -1

// ---- driver (conv_driver.cpp) ----
void Emit(ScenarioConv* cv, const u16& text);  // into the current output
void Error(ScenarioConv* cv, const u16& message);
void ErrorAt(ScenarioConv* cv, int line, const u16& message);
void Fatal(ScenarioConv* cv, const u16& word);   // "%sエラー\r\n"
void Warning(ScenarioConv* cv, const u16& message);
void WriteLine(ScenarioConv* cv);
LabelRec* LabelRef(ScenarioConv* cv, const u16& fileName, const u16& labelText);
FlagRec* UseFlag(ScenarioConv* cv, const u16& name);
void QueueFile(ScenarioConv* cv, const u16& name);
u16 CurrentFile(ScenarioConv* cv);      // name of the file being converted
bool BeginFile(ScenarioConv* cv, const u16& path, void (*firstReader)(ScenarioConv*));
void CloseInput(ScenarioConv* cv);
StreamIO* OpenOutput(const u16& path);
// A piece longer than kPieceMax, or one whose escaped form is longer than kLiteralMax, is an
// error.
void CheckPiece(ScenarioConv* cv, const u16& text, bool percent = false);

// ---- token readers and macros (conv_tokens.cpp) ----
int GetChar(ScenarioConv* cv);
void UngetChar(ScenarioConv* cv, int c);
void UngetString(ScenarioConv* cv, const u16& text);
void SkipLine(ScenarioConv* cv);         // rest of the line, its line feed included
void ReadToken(ScenarioConv* cv);        // scenario-line reader
void NextToken(ScenarioConv* cv);        // command-argument reader
void NextCmdToken(ScenarioConv* cv);     // statement-level reader
void ReadTextToken(ScenarioConv* cv);    // tag reader
int ReadColorToken(ScenarioConv* cv);    // colour reader: 0x00BBGGRR or -1
bool ReadTextLabel(ScenarioConv* cv);    // label reader of &GOTOTEXT; false: read a token instead
void ReadMacroFileToken(ScenarioConv* cv);
void ReadMacros(ScenarioConv* cv, const u16& path);
void ExpandMacro(ScenarioConv* cv);
u16 Alias(ScenarioConv* cv, const u16& name);
void RegisterKeywords(ScenarioConv* cv, bool macroWords);

// ---- message lines and inline tags (conv_message.cpp) ----
void OutText(ScenarioConv* cv, const u16& text);
void OutRaw(ScenarioConv* cv, const u16& text);
void OutCall(ScenarioConv* cv, const u16& text);
void OutDirect(ScenarioConv* cv, const u16& text);  // script source without flushing a run
void MessageText(ScenarioConv* cv, const u16& text);  // "$\"%s\" " through OutText
// One attribute of a tag string: single quotes, or double quotes when the value holds one.
u16 AttrText(const u16& name, const u16& value);
void OutTag(ScenarioConv* cv, const u16& tagText);  // a tag string as a call of the tag native
void NameLine(ScenarioConv* cv);
void VoiceLine(ScenarioConv* cv);
void MessageLine(ScenarioConv* cv);
void LineEnd(ScenarioConv* cv);
void PageEnd(ScenarioConv* cv);
void TagError(ScenarioConv* cv);
void ResetFileMessageState(ScenarioConv* cv);

// ---- "&" commands (conv_commands.cpp) ----
void Command(ScenarioConv* cv);

// ---- tag stack, scene list, layer sources (conv_scene.cpp) ----
void TagStack_Push(ScenarioConv* cv, const u16& name);
int TagStack_Pop(ScenarioConv* cv, const u16& name);
void TagStack_Check(ScenarioConv* cv);
void TagStack_Clear(ScenarioConv* cv);
void SceneList_Begin(ScenarioConv* cv, const char16_t* outputFolder);
void SceneList_NoteLabel(ScenarioConv* cv, const u16& label, const u16& key);
bool SceneList_HasLabel(ScenarioConv* cv);
int SceneList_Find(ScenarioConv* cv, const u16& caption);
void SceneList_Add(ScenarioConv* cv, const u16& kind, const u16& thumbnail, const u16& caption);
void SceneList_Write(ScenarioConv* cv);
void SceneList_Free(ScenarioConv* cv);
bool ResolveSrc(ScenarioConv* cv, const u16& value, u16* output);

}  // namespace conv
