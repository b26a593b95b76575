// The standard libraries of the interpreter: error report, blob and stream base, math, string
// (format, strip, split, regexp) and system (clock, time and date only: no shell commands,
// file changes or environment access).
#pragma once
#include "squirrel/squirrel.h"

// Error handlers: a runtime handler printing "\nAN ERROR HAS OCCURED [msg]\n" and the call
// stack through the error function. The standard compile report ("src line = (L) column = (C)
// : error msg") is installed only when the host has not set its own compile handler: hosts
// rely on theirs staying in force (stock 3.0.7 would replace it).
void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

// Blobs from the host.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr);
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);

// Formats like string.format: the format at stack index nformatstringidx, arguments after it.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen,
                      SQChar** output);

// ---- streams ----
#define SQSTD_STREAM_TYPE_TAG 0x80000000
#define SQSTD_FILE_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000001)
#define SQSTD_BLOB_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000002)

// Origins as scripts pass them to seek ('c', 'e', 'b').
#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

// The stream interface that blobs and the io library's files derive from.
struct SQStream {
  virtual ~SQStream() {}
  virtual SQInteger Read(void* buffer, SQInteger size) = 0;
  virtual SQInteger Write(void* buffer, SQInteger size) = 0;
  virtual SQInteger Flush() = 0;
  virtual SQInteger Tell() = 0;
  virtual SQInteger Len() = 0;
  virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;
  virtual bool IsValid() = 0;
  virtual bool EOS() = 0;
};

// Declares a stream class: ensures the base class "std_stream" (registry, root slot "stream"),
// derives the class reg_name from it with the type tag, stores it in the registry under
// reg_name and in the table at -1 under name, and adds the global functions to that table.
// Leaves the stack as it was.
SQRESULT declare_stream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                        const SQChar* reg_name, const SQRegFunction* methods,
                        const SQRegFunction* globals);
