// The stream layer: every file, archive member, memory buffer, socket and filter is read and
// written through a reference-counted StreamIO handle over a registered stream class.
//
// A class string names a registered class, optionally followed by ':' and a parameter
// ("FILE", "UTF8_I:ZLI", "TC_I:@"). The parameter "@" stacks a filter over a stream that is
// already open: the open call then takes the stream instead of a path (StreamIO_OpenOver).
// Other filters take an inner class name as parameter and open the same path through it.
//
// Sections: class descriptor and handle; the manager and registry; the generic operations;
// the built-in classes (registered by StreamIOMan_Setup).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

struct StreamIO;

// What an open receives: a path for most classes, an open stream for "@" filters, a connected
// socket for SOCKETIN. Exactly one of them is meaningful for a given class.
struct StreamArg {
  const char16_t* path = nullptr;
  StreamIO* stream = nullptr;
  int socket = -1;
};

constexpr size_t kStreamClassNameMax = 33;   // units of a class name, terminator excluded
constexpr size_t kStreamClassStringMax = 259; // units of a class string (name:parameter)
constexpr size_t kStreamPrintfMax = 1023;     // units one StreamIO_Printf call may format

// A stream class. Any operation may be null. Items of getc/putc depend on the class (a byte,
// a UTF-16 unit, a code point); -1 is the end.
struct StreamIOClass {
  int (*getc)(void* object) = nullptr;
  int (*putc)(void* object, int item) = nullptr;
  int (*read)(void* object, void* buffer, int count) = nullptr;         // bytes delivered
  int (*write)(void* object, const void* buffer, int count) = nullptr;  // class-specific count
  int (*tell)(void* object) = nullptr;
  int (*seek)(void* object, int offset, int whence) = nullptr;          // 0 = done
  void* (*open)(const StreamArg& arg, const char16_t* parameter) = nullptr;  // null = failed
  int (*close)(void* object) = nullptr;
  char16_t name[kStreamClassNameMax + 1] = {};
};

struct StreamIO {
  void* object;               // what the class's open returned
  const StreamIOClass* cls;   // the registered descriptor
  int refs;                   // 1 after open; the handle is used by one thread at a time
};

// Manager and registry. Setup creates the registry and registers the built-in classes (FILE,
// FILE_O, FILE_IO, MEM_O, MEM_IO, SOCKETIN, UTF8_I, UTF8_O, XML_I, MBC_I, MBC_O, TC_I, WC_I,
// RES_I, CFI, CFI2, CACHE_I, MLS, ZLO, ZLI, LFILE_I); ENCO and DECI are registered by the
// start-up after it (cipher.h). Release frees the registry and the shared caches.
void StreamIOMan_Setup();
void StreamIOMan_Release();
// Copies the descriptor; a name already registered (any case) keeps the first registration.
// A name longer than kStreamClassNameMax units is refused with a debug line.
void StreamIO_RegisterClass(const StreamIOClass& cls);
const StreamIOClass* StreamIO_FindClass(const char16_t* name);  // any letter case

// Opening. A class string longer than kStreamClassStringMax is refused with a debug line.
StreamIO* StreamIO_OpenArg(const StreamArg& arg, const char16_t* classString);
StreamIO* StreamIO_Open(const char16_t* path, const char16_t* classString);
StreamIO* StreamIO_OpenOver(StreamIO* inner, const char16_t* classString);  // "X:@" filters
StreamIO* StreamIO_OpenSocket(int socket, const char16_t* classString);
StreamIO* StreamIO_OpenFile(const char16_t* path);  // class "FILE"
int StreamIO_AddRef(StreamIO* stream);
// Releases one reference; the last one closes the stream. Gives the class's close result then
// (-1 when a file being written could not be completed, or when the data read was cut short or
// damaged: ZLI, MLS and the text filters over them), else 0; null is ignored.
int StreamIO_Close(StreamIO* stream);

// Generic operations. Read without a read operation calls getc item by item and stores the low
// byte of each, stopping at the end; it returns the bytes actually delivered. Seek without a
// seek operation skips forward with getc to an absolute target (whence ignored) and returns 0.
// A class may give -1 when nothing is left because its data is damaged (ZLI).
int StreamIO_Read(StreamIO* stream, void* buffer, int count);
int StreamIO_Write(StreamIO* stream, const void* buffer, int count);
int StreamIO_Seek(StreamIO* stream, int offset, int whence);
int StreamIO_Tell(StreamIO* stream);  // -1 when the class has no tell
int StreamIO_Getc(StreamIO* stream);  // -1 when the class has no getc
int StreamIO_Putc(StreamIO* stream, int item);
// Formats with our UTF-16 printf (at most kStreamPrintfMax units; longer output is cut at a
// whole character with a debug line) and writes the units as UTF-16 bytes. Returns the units.
int StreamIO_Printf(StreamIO* stream, const char16_t* format, ...);
int StreamIO_VPrintf(StreamIO* stream, const char16_t* format, va_list args);

// MEM_IO / MEM_O: the bytes written so far, for callers that write generated text into memory
// and read it back (the class object of a MEM stream is its page list).
size_t MemStream_Size(StreamIO* stream);
size_t MemStream_CopyOut(StreamIO* stream, void* buffer, size_t capacity);

// RES_I reads blobs compiled into the program. Modules register theirs at start-up under a
// type and a name; the module part of a RES_I path must be blank or the program's own name.
void ResTable_Add(const char16_t* type, const char16_t* name, const void* data, size_t size);
void ResTable_Clear();

// Registration of the built-in classes by family (StreamIOMan_Setup calls them in order).
void BasicStreams_registerFiles();    // FILE_O, FILE_IO
void BasicStreams_registerMemory();   // MEM_O, MEM_IO, SOCKETIN
void TextStreams_register();          // UTF8_I, UTF8_O, XML_I, MBC_I, MBC_O, TC_I, WC_I
void BasicStreams_registerRes();      // RES_I
void BasicStreams_registerLocalFile();  // LFILE_I

// Internal helpers of the class implementations.
// Sets a descriptor's name (cut at kStreamClassNameMax units).
void StreamIOClass_setName(StreamIOClass& cls, const char16_t* name);
// The inner stream of a filter: parameter "@" stacks over the argument's open stream (a reference
// is added); any other parameter opens the argument's path as fallbackClass. Null when missing.
StreamIO* StreamFilter_openInner(const StreamArg& arg, const char16_t* parameter, const char16_t* fallbackClass);
// Reads until count bytes have arrived or the stream ends; gives the bytes delivered.
int StreamIO_ReadFull(StreamIO* stream, void* buffer, int count);
// Internal: creates the temporary file beside finalPath (the old file's permissions, else 0666
// less the umask) and returns its descriptor, or -1. Each target has one temporary name,
// finalPath + ".tmp", locked while a writer holds it: a write killed part-way leaves it behind
// and the next write replaces it. Only while another writer holds it is a name of its own
// (".tmpPID_N") used. The writer renames the file over finalPath before it closes the
// descriptor (the lock goes with it).
int StreamFile_createTemp(const std::string& finalPath, std::string* tempPath);
// Internal: open a host path (already resolved) as LFILE_I; used by the archive reader.
StreamIO* LFile_openHost(const char* hostPath);
