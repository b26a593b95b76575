// Reading script source: the character reader (TokenIn), the two tokenizers and the
// preprocessor (directives, macros, includes, literal joining, escapes).
//
// All state belongs to one Lexer record, so compiles on different threads never share anything.
// Sources are UTF-8 (".vx"), MLS containers or code page 932 text, opened through
// ScenarioConv_OpenInput; tests and tools may also hand in text already in memory.
//
// Includes are resolved against the including file's folder (or archive, up to its last "|")
// and must stay inside the folder tree of the outermost source or one of the extra include
// roots: absolute names and ".." that leave those trees are refused, and so is a file on disk
// whose real path (symbolic links resolved) lies outside them. A compile opens at most
// kIncludeTotalMax includes (files that include each other several times multiply).
//
// A NUL character and a comment left open at the end are errors of the file, reported with the
// line where they are; the NUL is read as a blank.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct StreamIO;

// Raw token kinds and compiler token codes.
enum TokenCode : int32_t {
  TK_ERROR = -1, TK_END = 0, TK_IDENT = 1, TK_NUMBER = 2, TK_STRING = 3, TK_CHAR = 4,
  TK_WIDE = 5, TK_HASH = 6, TK_BACKSLASH = 7, TK_DOLLAR = 8,
  TK_LPAREN = 9, TK_RPAREN, TK_LBRACKET, TK_RBRACKET, TK_LBRACE, TK_RBRACE,
  TK_COMMA = 15, TK_SEMI, TK_COLON, TK_ARROW, TK_DOT,
  TK_NOT = 20, TK_TILDE, TK_INC, TK_DEC,
  TK_MUL = 24, TK_DIV, TK_MOD, TK_ADD, TK_SUB,
  TK_SHL = 29, TK_SHR, TK_LT, TK_LE, TK_GT, TK_GE, TK_EQ, TK_NE,
  TK_AMP = 37, TK_CARET = 38, TK_BITOR = 39, TK_ANDAND = 40, TK_OROR = 41,
  TK_ASSIGN = 42, TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_ADDEQ, TK_SUBEQ, TK_SHLEQ, TK_SHREQ,
  TK_ANDEQ = 50, TK_XOREQ = 51, TK_OREQ = 52, TK_QUESTION = 53,
  TK_KEYWORD = 54,  // 54 + position in the sorted keyword table
  TK_MESSAGE = 126, TK_MESSAGE_END = 127,
};

enum KeywordCode : int32_t {
  KW_CDECL = 54, KW_STDCALL, KW_AUTO, KW_BREAK, KW_CASE, KW_CHAR, KW_CONST, KW_CONTINUE,
  KW_DEFAULT, KW_DO, KW_DOUBLE, KW_ELSE, KW_EXTERN, KW_FLOAT, KW_FOR, KW_GOTO, KW_IF, KW_INT,
  KW_LONG, KW_REGISTER, KW_RETURN, KW_SHORT, KW_SIGNED, KW_SIZEOF, KW_STATIC, KW_STRUCT,
  KW_SWITCH, KW_TYPEDEF, KW_UNION, KW_UNSIGNED, KW_VOID, KW_VOLATILE, KW_WHILE,
};

constexpr int kTokenTextMax = 2047;  // units of a token's text
constexpr int kIncludeTotalMax = 4096;  // includes one compile may open

struct Token {
  int32_t kind = 0;
  std::u16string text;
};

// 1 statement, 2 storage class, 3 type, 4 qualifier, 5 calling convention; 0 for the others.
int Token_KeywordClass(int32_t code);
// The keyword's code, or TK_IDENT.
int32_t Token_KeywordCode(const std::u16string& word);

// One open source: a stream (or text in memory) with a push-back stack.
struct TokenIn {
  StreamIO* stream = nullptr;   // owned
  std::u16string memory;        // text read instead of a stream
  size_t memoryPos = 0;
  int32_t line = 1;
  int32_t c = -1;               // current character, -1 at the end
  int32_t pendingLow = -1;      // second half of a surrogate pair from the stream
  std::vector<char16_t> pushBack;  // top is the back; at most kPushBackMax units
  bool overflow = false;        // a push was dropped
  const char16_t* fault = nullptr;  // a fault of the source text (a NUL, an open comment), until reported
  int32_t faultLine = 0;
  uint64_t sourceReads = 0;     // characters read from the source itself (not pushed back)
};
constexpr size_t kPushBackMax = 2048;

TokenIn* TokenIn_Open(StreamIO* stream);               // takes the stream
TokenIn* TokenIn_OpenText(const std::u16string& text);
void TokenIn_Close(TokenIn* in);
void TokenIn_Next(TokenIn* in);                         // advances to the next character
void TokenIn_PutChar(TokenIn* in, char16_t c);
void TokenIn_PutString(TokenIn* in, const std::u16string& text);
void TokenIn_PutToken(TokenIn* in, const Token& token);

int32_t Lexer_ReadRawToken(TokenIn* in, Token* token);
int32_t Lexer_ReadToken(TokenIn* in, Token* token);
// Resolves the escapes of a joined string or message text.
std::u16string Lexer_Unescape(const std::u16string& text);

struct CompileError {
  std::u16string file;
  int32_t line = 0;
  std::u16string message;
  bool warning = false;  // warnings never fail a compile
};

// Progress notifications (what the original sent its progress window as WM_COMMAND codes).
enum CompileProgressCode : int32_t {
  PROGRESS_OPENED = 0x64, PROGRESS_CLOSED = 0x65, PROGRESS_INCLUDED = 0x66, PROGRESS_ERROR = 0x67,
};
using CompileProgressFn = void (*)(void* user, int32_t progressId, int32_t code);

// The include tree: every file with the files it includes and the labels it defines.
struct IncludeNode {
  std::u16string path;
  IncludeNode* parent = nullptr;
  std::vector<std::unique_ptr<IncludeNode>> children;
  std::vector<std::u16string> labels;
};

struct LexerOptions {
  CompileProgressFn progress = nullptr;
  void* progressUser = nullptr;
  int32_t progressId = 0;
  std::vector<CompileError>* errors = nullptr;  // may be null: errors only set the flag
  bool includeTree = false;
  std::vector<std::u16string> includeRoots;     // folders includes may come from, besides the source's
};

struct Macro {
  std::u16string name;
  int32_t parameterCount = -1;  // -1: defined without parentheses
  // Literal units, and three-unit placeholders: (0, 0, i) argument i, (0, 1, i) argument i in
  // double quotes, (0, 2, 0) a literal 0 unit.
  std::u16string body;
};

struct Lexer {
  LexerOptions options;
  TokenIn* in = nullptr;
  std::u16string path;        // the current file as messages name it (#line may change it)
  std::u16string sourcePath;  // the current file as opened: includes resolve against it
  struct Saved {
    TokenIn* in;
    std::u16string path;
    std::u16string sourcePath;
    IncludeNode* node;
  };
  std::vector<Saved> includeStack;
  std::unordered_map<std::u16string, Macro> macros;
  std::vector<bool> conditions;  // #ifdef stack: true while the branch is taken
  int skipping = 0;              // conditions on the stack that are false
  std::vector<Token> pending;    // tokens read ahead, delivered before the reader's (back first)
  int expansions = 0;            // macro expansions since the last token delivered
  uint64_t expandMark = 0;       // the reader's source position at the last expansion
  int expandLoop = 0;            // expansions in a row without reading any source
  bool error = false;
  std::vector<std::u16string> roots;  // normalised include roots
  std::vector<std::string> realRoots;  // the same on disk, symbolic links resolved ("" unknown;
                                       // a container ends with '|')
  int includes = 0;                    // includes opened so far
  std::unique_ptr<IncludeNode> tree;
  IncludeNode* node = nullptr;        // the current file's node
};

Lexer* Lexer_Open(const std::u16string& path, const LexerOptions& options);
// Over source text in memory; path names it in messages and anchors its includes.
Lexer* Lexer_OpenText(const std::u16string& path, const std::u16string& text, const LexerOptions& options);
void Lexer_Close(Lexer* lexer);
int32_t Lexer_NextToken(Lexer* lexer, Token* token);
void Lexer_Error(Lexer* lexer, const std::u16string& message);
void Lexer_ErrorAt(Lexer* lexer, int32_t line, const std::u16string& message);
void Lexer_Warning(Lexer* lexer, const std::u16string& message);
int32_t Lexer_Line(const Lexer* lexer);
// Adds a label name to the current file's node of the include tree (once).
void Lexer_AddTreeLabel(Lexer* lexer, const std::u16string& label);

// Lexical normalisation of a source path: separators unified to "/", "." dropped, ".." applied;
// the part before a "|" is never left. False when ".." would leave the start.
bool SourcePath_Normalize(const std::u16string& path, std::u16string* out);
// True when path (normalised) lies inside the folder root (normalised), without regard to case.
bool SourcePath_Inside(const std::u16string& path, const std::u16string& root);
