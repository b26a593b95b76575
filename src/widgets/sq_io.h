// The io library of the document scripts, over the engine's streams: the "file" class (a stream
// of the interpreter's stream base), loadfile, dofile and writeclosuretofile, and the instances
// stdout, stdin and stderr. Scripts and the sources they load come from the archives as well as
// from loose files; sources are UTF-8 unless a byte-order signature says UTF-16.
//
// Safety: a path a script gives (file, loadfile, dofile, writeclosuretofile) must be relative
// to the game folder and must not step up with ".." (SqIO_isScriptPath); the stream manager
// then keeps it inside the game's folders, and writes aimed at the game folder go to the
// overlay. A file written by writeclosuretofile is only opened once the compiled code exists, so
// a failed write never leaves an empty file behind. stdout and stderr write to the debug log;
// stdin is empty.
//
// Main thread (each machine is used by one thread at a time).
#pragma once
#include <string_view>

#include "squirrel/sqstdlib.h"
#include "squirrel/squirrel.h"

struct StreamIO;

// The stream of a "file" instance: a StreamIO (owned or not), or one of the three standard
// streams. Its operations are those of the interpreter's stream base.
struct SQFile : SQStream {
  enum Standard { kNone, kOut, kIn, kErr };
  SQFile(StreamIO* stream, bool owns, Standard standard = kNone) : stream(stream), owns(owns), standard(standard) {}
  ~SQFile() override { close(); }
  SQInteger Read(void* buffer, SQInteger size) override;
  SQInteger Write(void* buffer, SQInteger size) override;
  SQInteger Flush() override { return 0; }
  SQInteger Tell() override;
  SQInteger Len() override;  // the position is kept
  // Script origins 0 (current), 1 (end), 2 (set) become the stream's 1, 2 and 0; any other
  // origin gives -1 without seeking.
  SQInteger Seek(SQInteger offset, SQInteger origin) override;
  bool IsValid() override { return stream != nullptr || standard != kNone; }
  bool EOS() override { return Tell() == Len(); }
  // Closes an owned stream; afterwards the file holds none.
  void close();

  StreamIO* stream;
  bool owns;
  Standard standard;
};

// Declares the "file" class (registry key "std_file", type tag SQSTD_FILE_TYPE_TAG) and
// loadfile, dofile and writeclosuretofile in the table on top of the stack, then adds stdout,
// stdin and stderr to it. The stack is left as it was.
SQRESULT SqIO_RegisterLib(HSQUIRRELVM v);
// "rb" (any case) opens with "FILE" for reading, "wb+" with "FILE_O" for writing; null for any
// other mode, a path a script may not use, or a file that does not open.
StreamIO* SqIO_Open(const char16_t* path, const char16_t* mode);
// Pushes a new "file" instance wrapping the stream; on failure the stack is as it was.
SQRESULT SqIO_CreateFile(HSQUIRRELVM v, StreamIO* stream, bool owns);
// Compiles the file at path (archives first, then loose files) and leaves the closure on the
// stack; a negative result with the machine's error set on failure ("cannot open the file",
// "io error", "Unrecognozed ecoding", the reader's of compiled code or the compiler's).
SQRESULT SqIO_LoadFile(HSQUIRRELVM v, const char16_t* path, bool printErrors);
// Writes the closure on top of the stack as compiled code (the interpreter's own form); on
// failure the file is left as it was.
SQRESULT SqIO_WriteClosureToFile(HSQUIRRELVM v, const char16_t* path);

// Pushes the class stored in the registry under key, then the root table as the this of a call
// of it; false (the stack as it was) when the registry has no such slot. The caller pushes the
// constructor's arguments and calls with sq_call.
bool SqIO_pushRegistryClass(HSQUIRRELVM v, const SQChar* key);

// Whether a script may name this path: not empty, relative (no leading separator, no ':') and
// without a ".." step.
bool SqIO_isScriptPath(const char16_t* path);
// Writes the text to the debug log whole, in pieces of at most a few hundred units (never
// between the halves of a surrogate pair).
void SqIO_writeLog(std::u16string_view text);
