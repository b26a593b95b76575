// Stream manager: the class registry, the open/close protocol and the generic operations.
#include "stream/stream_io.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "stream/archive.h"
#include "stream/cache_stream.h"
#include "stream/scramble.h"
#include "stream/zlib_streams.h"

namespace {

// The one registry of the process. Written during start-up, read by every thread afterwards;
// the lock makes a late registration safe as well.
struct ClassRegistry {
  // Guards both live and classes. It is not recursive, so no function may call another registry
  // function while holding it.
  std::mutex lock;
  // True between Setup and Release; registrations outside that span are dropped.
  bool live = false;
  // Open handles keep raw pointers to these descriptors, so an entry must not be replaced or
  // removed while a stream of its class is open.
  std::map<std::u16string, std::unique_ptr<StreamIOClass>> classes;  // key: folded name
};

ClassRegistry& registry() {
  // Leaving it allocated lets code that runs during static destruction still reach the registry.
  static ClassRegistry& r = *new ClassRegistry;  // never destroyed
  return r;
}

// Registration and lookup must both build their key here, or names differing only in case would
// stop matching.
std::u16string foldedName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = U16_Fold(c);
  return key;
}

}  // namespace

void StreamIOMan_Setup() {
  DebugLog(u"StreamIOMan : Setup\n");
  {
    ClassRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Set before the calls below, which would otherwise be ignored. The guard's block ends first
    // because each registration takes the same lock.
    r.live = true;
  }
  FileStream_register();
  BasicStreams_registerFiles();
  BasicStreams_registerMemory();
  TextStreams_register();
  BasicStreams_registerRes();
  CfiStream_registerClasses();
  CacheStream_register();
  MlsStream_register();
  ZloStream_register();
  ZliStream_register();
  BasicStreams_registerLocalFile();
}

void StreamIOMan_Release() {
  DebugLog(u"StreamIOMan : Release\n");
  CacheStream_releaseShared();
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Frees the descriptors. Streams must be closed before this, since StreamIO_Close calls through
  // stream->cls.
  r.classes.clear();
  r.live = false;
}

void StreamIO_RegisterClass(const StreamIOClass& cls) {
  size_t len = U16_Len(cls.name);
  if (len == 0 || len > kStreamClassNameMax) {
    DebugLog(u"! streamio : class name empty or too long\n");
    return;
  }
  ClassRegistry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.live) return;
    std::u16string key = foldedName(std::u16string_view(cls.name, len));
    // Keeping the first entry also keeps the pointers that StreamIO_FindClass has already handed
    // out valid.
    if (r.classes.count(key)) return;
    r.classes.emplace(key, std::make_unique<StreamIOClass>(cls));
  }
  DebugLog(u"streaio : registerclass : %s\n", cls.name);
}

const StreamIOClass* StreamIO_FindClass(const char16_t* name) {
  if (!name) return nullptr;
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.classes.find(foldedName(name));
  // The pointer is used after the lock is dropped; it holds until StreamIOMan_Release clears the
  // map.
  return it == r.classes.end() ? nullptr : it->second.get();
}

void StreamIOClass_setName(StreamIOClass& cls, const char16_t* name) {
  // The name array has one unit more than the limit, so a 40-unit name keeps 33 and the terminator
  // goes at index 33.
  size_t n = std::min(U16_Len(name), kStreamClassNameMax);
  std::memcpy(cls.name, name, n * sizeof(char16_t));
  cls.name[n] = 0;
}

StreamIO* StreamFilter_openInner(const StreamArg& arg, const char16_t* parameter, const char16_t* fallbackClass) {
  // Only the exact parameter "@" stacks. Either way the caller gets a reference of its own to
  // close, so a filter can treat both cases alike.
  if (parameter && parameter[0] == u'@' && parameter[1] == 0) {
    if (!arg.stream) return nullptr;
    StreamIO_AddRef(arg.stream);
    return arg.stream;
  }
  if (!arg.path) return nullptr;
  return StreamIO_Open(arg.path, fallbackClass);
}

StreamIO* StreamIO_OpenArg(const StreamArg& arg, const char16_t* classString) {
  if (!classString) return nullptr;
  std::u16string_view text(classString, U16_Len(classString));
  const char16_t* shown = arg.path ? arg.path : u"(stream)";
  if (text.size() > kStreamClassStringMax) {
    DebugLog(u"! StreamIO_Open : class string too long : %s\n", shown);
    return nullptr;
  }
  // The first colon splits: "UTF8_I:ZLI" gives "UTF8_I" and "ZLI", and a second colon would stay
  // in the parameter. With no colon, find gives npos and substr takes the whole string.
  std::u16string name(text.substr(0, text.find(u':')));
  std::u16string parameter;
  bool hasParameter = text.find(u':') != std::u16string_view::npos;
  if (hasParameter) parameter = std::u16string(text.substr(text.find(u':') + 1));
  const StreamIOClass* cls = StreamIO_FindClass(name.c_str());
  if (!cls) {
    DebugLog(u"StreamIO_Open : not found class %s : %s\n", shown, name.c_str());
    return nullptr;
  }
  if (!cls->open) return nullptr;
  // A class can tell "X" (null parameter) from "X:" (empty parameter). The text belongs to this
  // call, so an open that needs it later must copy it.
  void* object = cls->open(arg, hasParameter ? parameter.c_str() : nullptr);
  if (!object) return nullptr;
  // The handle is made only once the open has succeeded, with one reference that belongs to the
  // caller.
  return new StreamIO{object, cls, 1};
}

StreamIO* StreamIO_Open(const char16_t* path, const char16_t* classString) {
  StreamArg arg;
  arg.path = path;
  return StreamIO_OpenArg(arg, classString);
}

StreamIO* StreamIO_OpenOver(StreamIO* inner, const char16_t* classString) {
  StreamArg arg;
  arg.stream = inner;
  return StreamIO_OpenArg(arg, classString);
}

StreamIO* StreamIO_OpenSocket(int socket, const char16_t* classString) {
  StreamArg arg;
  arg.socket = socket;
  return StreamIO_OpenArg(arg, classString);
}

StreamIO* StreamIO_OpenFile(const char16_t* path) { return StreamIO_Open(path, u"FILE"); }

int StreamIO_AddRef(StreamIO* stream) {
  if (!stream) return 0;
  return ++stream->refs;
}

int StreamIO_Close(StreamIO* stream) {
  if (!stream) return 0;
  // Earlier closes return 0, so only the holder of the last reference sees the class's close
  // result.
  if (--stream->refs > 0) return 0;
  int result = stream->cls->close ? stream->cls->close(stream->object) : 0;
  delete stream;
  return result;
}

int StreamIO_Read(StreamIO* stream, void* buffer, int count) {
  if (!stream || !buffer || count <= 0) return 0;
  const StreamIOClass* cls = stream->cls;
  if (cls->read) return cls->read(stream->object, buffer, count);
  if (!cls->getc) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  int delivered = 0;
  while (delivered < count) {
    int item = cls->getc(stream->object);
    if (item < 0) break;
    // Wider items lose their upper bits here: a unit 0x3042 is stored as 0x42.
    out[delivered++] = static_cast<unsigned char>(item & 0xFF);
  }
  return delivered;
}

int StreamIO_ReadFull(StreamIO* stream, void* buffer, int count) {
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    int got = StreamIO_Read(stream, out + done, count - done);
    // A short read is not taken as the end; the loop asks again for the rest. A negative result
    // also stops it, but the caller sees only the bytes already gathered.
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int StreamIO_Write(StreamIO* stream, const void* buffer, int count) {
  if (!stream || !stream->cls->write || count < 0) return 0;
  return stream->cls->write(stream->object, buffer, count);
}

int StreamIO_Seek(StreamIO* stream, int offset, int whence) {
  if (!stream) return -1;
  const StreamIOClass* cls = stream->cls;
  if (cls->seek) return cls->seek(stream->object, offset, whence);
  if (!cls->tell || !cls->getc) {
    DebugLog(u"! StreamIO_Seek : class %s cannot seek\n", cls->name);
    return -1;
  }
  // Forward skip to an absolute target; a target behind the position moves nothing.
  int here = cls->tell(stream->object);
  // Counts items, not bytes: from position 4 to offset 10 it calls getc six times. The difference
  // is taken in 64 bits so that it cannot overflow. Reaching the end early still gives 0.
  for (int64_t left = int64_t(offset) - here; left > 0; --left) {
    if (cls->getc(stream->object) < 0) break;
  }
  return 0;
}

int StreamIO_Tell(StreamIO* stream) {
  if (!stream || !stream->cls->tell) return -1;
  return stream->cls->tell(stream->object);
}

int StreamIO_Getc(StreamIO* stream) {
  if (!stream || !stream->cls->getc) return -1;
  return stream->cls->getc(stream->object);
}

int StreamIO_Putc(StreamIO* stream, int item) {
  if (!stream || !stream->cls->putc) return -1;
  return stream->cls->putc(stream->object, item);
}

int StreamIO_VPrintf(StreamIO* stream, const char16_t* format, va_list args) {
  char16_t text[kStreamPrintfMax + 1];
  int units = Fmt_VFormat(text, kStreamPrintfMax + 1, format, args);
  // A negative result means the text did not fit, so the length is measured from what the buffer
  // holds.
  if (units < 0) {
    units = static_cast<int>(U16_Len(text));
    // Never leave half of a surrogate pair at the cut.
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    DebugLog(u"! StreamIO_Printf : output cut at %d units\n", units);
  }
  // Two bytes per unit and no terminator: "abc" writes 6 bytes and returns 3. The return value
  // reports the formatting, not the result of the write.
  StreamIO_Write(stream, text, units * 2);
  return units;
}

int StreamIO_Printf(StreamIO* stream, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int units = StreamIO_VPrintf(stream, format, args);
  va_end(args);
  return units;
}
