// The document scripts' io library over StreamIO (see sq_io.h).
#include "widgets/sq_io.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

// --- SQFile ---------------------------------------------------------------------------------------

SQInteger SQFile::Read(void* buffer, SQInteger size) {
  // A standard stream or a closed file has a null stream, so reading stdin gives 0 bytes, the same
  // as the end of a file.
  if (!stream || size <= 0) return 0;
  return StreamIO_Read(stream, buffer, size);
}

SQInteger SQFile::Write(void* buffer, SQInteger size) {
  if (size <= 0) return 0;
  // The standard streams are tested before the stream because theirs is null. The text is taken as
  // UTF-8 and the full size is reported as written. Writing to stdin falls through to the last
  // line and gives 0.
  if (standard == kOut || standard == kErr) {
    SqIO_writeLog(Text_FromUtf8(std::string_view(static_cast<const char*>(buffer), size_t(size))));
    return size;
  }
  return stream ? StreamIO_Write(stream, buffer, size) : 0;
}

SQInteger SQFile::Tell() { return stream ? StreamIO_Tell(stream) : 0; }

// The length is found by seeking to the end and asking for the position, then seeking back, so the
// stream has to be seekable. Without a stream both Len and Tell give 0, which makes EOS true for
// stdin from the start.
SQInteger SQFile::Len() {
  if (!stream) return 0;
  int position = StreamIO_Tell(stream);
  StreamIO_Seek(stream, 0, 2);
  int end = StreamIO_Tell(stream);
  StreamIO_Seek(stream, position, 0);
  return end;
}

SQInteger SQFile::Seek(SQInteger offset, SQInteger origin) {
  int whence;
  // The script's numbers differ from the stream's, so they must be translated and never passed
  // through: a script's 1 (end) becomes 2, and its 2 (set) becomes 0.
  switch (origin) {
    case SQ_SEEK_CUR: whence = 1; break;
    case SQ_SEEK_END: whence = 2; break;
    case SQ_SEEK_SET: whence = 0; break;
    default: return -1;
  }
  return stream ? StreamIO_Seek(stream, offset, whence) : 0;
}

// Runs from the script's close and again from the destructor. Clearing stream makes the second run
// do nothing, and clearing standard makes IsValid false for a closed stdout too. A stream that is
// not owned stays open for its owner.
void SQFile::close() {
  if (stream && owns) StreamIO_Close(stream);
  stream = nullptr;
  standard = kNone;
}

// --- Paths and the log ----------------------------------------------------------------------------

bool SqIO_isScriptPath(const char16_t* path) {
  if (!path || !*path || *path == u'/' || *path == u'\\') return false;
  std::u16string_view p(path);
  if (p.find(u':') != std::u16string_view::npos) return false;
  size_t start = 0;
  // Checks one step between separators at a time: "a/../b" gives "a", then "..", and is refused,
  // while "a..b" and "..." pass because the whole step must equal "..". The bound is <= so that a
  // path ending in a separator, such as "a/", has its empty last step looked at; substr accepts a
  // start equal to the size.
  while (start <= p.size()) {
    size_t end = p.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = p.size();
    if (p.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

void SqIO_writeLog(std::u16string_view text) {
  constexpr size_t kPiece = 480;  // the debug log formats at most 512 units a call
  while (!text.empty()) {
    size_t n = text.size() <= kPiece ? text.size() : kPiece;
    // Steps back one unit when the piece would end on the first half of a surrogate pair. A piece
    // that is cut has 480 units, so n stays at least 479 and the loop always advances. 1000 plain
    // units go out as 480, 480 and 40.
    if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    // The text is passed as an argument, so a percent sign in a script's output is not read as a
    // format. The copy supplies the ending 0 that a string_view lacks.
    DebugLog(u"%s", std::u16string(text.substr(0, n)).c_str());
    text.remove_prefix(n);
  }
}

StreamIO* SqIO_Open(const char16_t* path, const char16_t* mode) {
  // A null path is refused by SqIO_isScriptPath. Because the check sits here, both the file
  // constructor and SqIO_WriteClosureToFile are bound by it.
  if (!mode || !SqIO_isScriptPath(path)) return nullptr;
  std::u16string m(mode);
  for (char16_t& c : m)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  // The whole mode must match after lowering A to Z: "RB" opens for reading, while "r", "w" or
  // "wb" give null.
  if (m == u"rb") return StreamIO_Open(path, u"FILE");
  if (m == u"wb+") return StreamIO_Open(path, u"FILE_O");
  return nullptr;
}

// --- Loading sources ------------------------------------------------------------------------------

namespace {

// A byte reader over a stream for the character feeds: the bytes already read to find the
// signature are served again when the source starts at byte 0.
struct ByteFeed {
  StreamIO* stream;
  uint8_t buffer[4096]{};
  // The bytes from position up to length are still to be served; when the two are equal the next
  // call refills the buffer.
  int position = 0, length = 0;
  bool ended = false;
  // 0 means none is waiting, which is unambiguous because a second half lies between 0xDC00 and
  // 0xDFFF.
  char16_t pending = 0;  // the second half of a surrogate pair

  // Gives the next byte as 0 to 255, or -1 at the end. A failed read counts as the end, and ended
  // keeps the stream from being read again afterwards.
  int next() {
    if (position == length) {
      if (ended) return -1;
      length = StreamIO_Read(stream, buffer, int(sizeof buffer));
      position = 0;
      if (length <= 0) {
        length = 0;
        ended = true;
        return -1;
      }
    }
    return buffer[position++];
  }
};

// One UTF-16 unit per call, 0 at the end. A sequence whose lead byte is a continuation byte
// (0x80 to 0xBF) or that is cut short ends the source; a four-byte sequence gives a surrogate
// pair (U+FFFD beyond U+10FFFF).
SQInteger feedUtf8(SQUserPointer p) {
  auto* f = static_cast<ByteFeed*>(p);
  // The second half of a pair must go out before another byte is read, or the two halves would be
  // separated.
  if (f->pending) {
    char16_t low = f->pending;
    f->pending = 0;
    return low;
  }
  int lead = f->next();
  if (lead < 0) return 0;
  if (lead < 0x80) return lead;
  int count;
  uint32_t value;
  // The high four bits of the lead byte give the length, and the mask keeps its value bits. E2 82
  // AC has lead 0xE, so three bytes: 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 0x20AC.
  switch (lead >> 4) {
    case 0xC: case 0xD: count = 2; value = uint32_t(lead) & 0x1F; break;
    case 0xE: count = 3; value = uint32_t(lead) & 0x0F; break;
    case 0xF: count = 4; value = uint32_t(lead) & 0x07; break;
    default: return 0;
  }
  for (int i = 1; i < count; ++i) {
    int b = f->next();
    if (b < 0) return 0;
    value = value * 64 + (uint32_t(b) & 0x3F);
  }
  if (value < 0x10000) return SQInteger(value);
  if (value > 0x10FFFF) return 0xFFFD;
  // Splits the value into two halves of ten bits. F0 9F 98 80 decodes to 0x1F600; less 0x10000
  // that is 0xF600, so 0xD83D is returned now and 0xDE00 waits in pending.
  value -= 0x10000;
  f->pending = char16_t(0xDC00 + (value & 0x3FF));
  return SQInteger(0xD800 + (value >> 10));
}

// Units go through unchanged, so surrogate pairs in the source need no work here. An odd byte at
// the end is dropped and ends the source. The bytes 41 00 give 0x0041 in little-endian order.
SQInteger feedUcs2(ByteFeed* f, bool bigEndian) {
  int a = f->next();
  if (a < 0) return 0;
  int b = f->next();
  if (b < 0) return 0;
  return bigEndian ? (a << 8 | b) : (b << 8 | a);
}
// The compiler's reader callback receives nothing but the user pointer, so the byte order is fixed
// by which of these two functions is passed.
SQInteger feedUcs2Le(SQUserPointer p) { return feedUcs2(static_cast<ByteFeed*>(p), false); }
SQInteger feedUcs2Be(SQUserPointer p) { return feedUcs2(static_cast<ByteFeed*>(p), true); }

// Compiled code from the feed (from its first byte again): the bytes read, -1 when none.
SQInteger readFeed(SQUserPointer p, SQUserPointer buffer, SQInteger size) {
  auto* f = static_cast<ByteFeed*>(p);
  auto* out = static_cast<uint8_t*>(buffer);
  SQInteger n = 0;
  while (n < size) {
    int b = f->next();
    if (b < 0) break;
    out[n++] = uint8_t(b);
  }
  return n > 0 ? n : -1;
}

// Closes the stream when the scope ends (engine exits pass through the compiler's callers).
struct StreamCloser {
  // Must not be null, so the closer is made after the open has been checked. Copying a closer
  // would close the stream twice.
  StreamIO* stream;
  ~StreamCloser() { StreamIO_Close(stream); }
};

}  // namespace

SQRESULT SqIO_LoadFile(HSQUIRRELVM v, const char16_t* path, bool printErrors) {
  // The path is not tested with SqIO_isScriptPath here; loadfile and dofile do that before
  // calling, and any new function that takes its path from a script must do the same.
  StreamIO* stream = path && *path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!stream) return sq_throwerror(v, u"cannot open the file");
  StreamCloser closer{stream};
  ByteFeed feed{stream};
  int first = feed.next(), second = feed.next();
  // The first byte of the file is the low one, so a file starting EF BB gives 0xBBEF and one
  // starting FF FE gives 0xFEFF, little-endian UTF-16. If either byte is missing the result is 0,
  // which matches no signature.
  uint32_t u = first >= 0 && second >= 0 ? uint32_t(first | second << 8) : 0;
  SQLEXREADFUNC read = feedUtf8;
  if (u == 0xFAFA) {
    // The reader of compiled code expects the two signature bytes itself, so they are served again
    // from the buffer.
    feed.position = 0;
    return sq_readclosure(v, readFeed, &feed);
  } else if (u == 0xBBEF) {
    // The third byte completes the UTF-8 signature EF BB BF. It is consumed here, so the compiler
    // starts with the first character after it.
    int third = feed.next();
    if (third < 0) return sq_throwerror(v, u"io error");
    if (third != 0xBF) return sq_throwerror(v, u"Unrecognozed ecoding");
  } else if (u == 0xFEFF) {
    read = feedUcs2Le;
  } else if (u == 0xFFFE) {
    read = feedUcs2Be;
  } else {
    feed.position = 0;  // the whole file, from its first byte, as UTF-8
  }
  // The path serves as the source name in the compiler's messages. The feed lives on this stack
  // frame, which is enough because all reading happens inside the call.
  return sq_compile(v, read, &feed, path, printErrors ? SQTrue : SQFalse);
}

SQRESULT SqIO_WriteClosureToFile(HSQUIRRELVM v, const char16_t* path) {
  std::vector<uint8_t> code;
  // The callback captures nothing, as it must convert to a plain function pointer, and reaches the
  // vector through the user pointer. Returning size reports that the whole piece was taken.
  SQRESULT r = sq_writeclosure(v, [](SQUserPointer user, SQUserPointer data, SQInteger size) -> SQInteger {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return size;
  }, &code);
  if (SQ_FAILED(r)) return r;
  StreamIO* stream = SqIO_Open(path, u"wb+");
  if (!stream) return sq_throwerror(v, u"cannot open the file");
  int written = StreamIO_Write(stream, code.data(), int(code.size()));
  // The stream is closed before either result is tested, so a short write does not leave it open.
  // The close result counts as well as the byte count.
  int closed = StreamIO_Close(stream);
  if (written != int(code.size()) || closed < 0) return sq_throwerror(v, u"io error");
  return SQ_OK;
}

// --- The script members ---------------------------------------------------------------------------

namespace {

// The machine calls this when it frees the instance; the destructor then closes an owned stream.
SQInteger releaseFile(SQUserPointer p, SQInteger) {
  delete static_cast<SQFile*>(p);
  return 1;
}

SQInteger file_constructor(HSQUIRRELVM v) {
  // Null on a new instance. When a script calls the constructor again on the same instance, this
  // is the SQFile it already holds.
  SQUserPointer old = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &old, reinterpret_cast<SQUserPointer>(SQSTD_FILE_TYPE_TAG))))
    return sq_throwerror(v, u"invalid type tag");
  StreamIO* stream = nullptr;
  bool owns = true;
  if (sq_gettype(v, 2) == OT_STRING) {
    const SQChar* name = nullptr;
    const SQChar* mode = nullptr;
    sq_getstring(v, 2, &name);
    // The registered type mask covers just the instance, so the types of the two arguments are
    // checked here.
    if (sq_gettype(v, 3) != OT_STRING) return sq_throwerror(v, u"wrong parameter");
    sq_getstring(v, 3, &mode);
    stream = SqIO_Open(name, mode);
    if (!stream) return sq_throwerror(v, u"cannot open file");
  } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
    SQUserPointer p = nullptr;
    sq_getuserpointer(v, 2, &p);
    stream = static_cast<StreamIO*>(p);
    // SqIO_CreateFile passes 1 for an owned stream and null for a borrowed one; any value other
    // than null means owned.
    owns = sq_gettype(v, 3) != OT_NULL;
  } else {
    return sq_throwerror(v, u"wrong parameter");
  }
  auto* file = new SQFile(stream, owns);
  // The new file is attached before the old one is deleted, so the instance never points at freed
  // memory. If attaching fails, deleting the new file also closes its stream when it is owned.
  if (SQ_FAILED(sq_setinstanceup(v, 1, file))) {
    delete file;
    return sq_throwerror(v, u"cannot create blob with negative size");
  }
  delete static_cast<SQFile*>(old);  // a constructor called again on the same instance
  sq_setreleasehook(v, 1, releaseFile);
  return 0;
}

SQFile* selfFile(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, reinterpret_cast<SQUserPointer>(SQSTD_FILE_TYPE_TAG)))) return nullptr;
  return static_cast<SQFile*>(p);
}

SQInteger file_close(HSQUIRRELVM v) {
  SQFile* file = selfFile(v);
  if (!file) return sq_throwerror(v, u"invalid type tag");
  file->close();
  return 0;
}

SQInteger file__typeof(HSQUIRRELVM v) {
  sq_pushstring(v, u"file", -1);
  return 1;
}

// The optional "print errors" argument of loadfile and dofile.
bool printErrorsArg(HSQUIRRELVM v) {
  SQBool b = SQFalse;
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &b);
  return b != SQFalse;
}

// The path argument of a script's call: the machine's error when it may not be used.
const SQChar* scriptPath(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  // The result needs no test because the type masks in kIoGlobals have already made sure that
  // argument 2 is a string.
  sq_getstring(v, 2, &path);
  return SqIO_isScriptPath(path) ? path : nullptr;
}

SQInteger loadfile_native(HSQUIRRELVM v) {
  const SQChar* path = scriptPath(v);
  if (!path) return sq_throwerror(v, u"cannot open the file");
  if (SQ_FAILED(SqIO_LoadFile(v, path, printErrorsArg(v)))) return SQ_ERROR;
  return 1;
}

SQInteger dofile_native(HSQUIRRELVM v) {
  const SQChar* path = scriptPath(v);
  if (!path) return sq_throwerror(v, u"cannot open the file");
  if (SQ_FAILED(SqIO_LoadFile(v, path, printErrorsArg(v)))) return SQ_ERROR;
  // A call needs its this above the closure that SqIO_LoadFile left on the stack. The 1 passed to
  // sq_call counts this alone, so the loaded code runs without arguments, and its result on top
  // becomes dofile's.
  sq_push(v, 1);  // the caller's this
  if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue))) return SQ_ERROR;
  return 1;
}

SQInteger writeclosuretofile_native(HSQUIRRELVM v) {
  const SQChar* path = scriptPath(v);
  if (!path) return sq_throwerror(v, u"cannot open the file");
  // The closure is copied to the top because sq_writeclosure takes it from there.
  sq_push(v, 3);
  if (SQ_FAILED(SqIO_WriteClosureToFile(v, path))) return SQ_ERROR;
  return 0;
}

const SQRegFunction kFileMethods[] = {
    {u"constructor", file_constructor, 3, u"x"},
    {u"_typeof", file__typeof, 1, u"x"},
    {u"close", file_close, 1, u"x"},
    {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kIoGlobals[] = {
    {u"loadfile", loadfile_native, -2, u".sb"},
    {u"dofile", dofile_native, -2, u".sb"},
    {u"writeclosuretofile", writeclosuretofile_native, 3, u".sc"},
    {nullptr, nullptr, 0, nullptr}};

// Pushes a "file" instance for a standard stream (made without the constructor: it wraps no
// StreamIO).
bool pushStandard(HSQUIRRELVM v, SQFile::Standard standard) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, u"std_file", -1);
  // sq_createinstance does not run the constructor, which would refuse to make a file without a
  // stream. On failure settop drops whatever was pushed so far.
  if (SQ_FAILED(sq_get(v, -2)) || SQ_FAILED(sq_createinstance(v, -1))) {
    sq_settop(v, top);
    return false;
  }
  auto* file = new SQFile(nullptr, false, standard);
  sq_setinstanceup(v, -1, file);
  sq_setreleasehook(v, -1, releaseFile);
  // The stack is registry, class, instance. Each removal at -2 takes the entry just under the
  // instance, first the class and then the registry.
  sq_remove(v, -2);  // the class
  sq_remove(v, -2);  // the registry
  return true;
}

}  // namespace

bool SqIO_pushRegistryClass(HSQUIRRELVM v, const SQChar* key) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, key, -1);
  if (SQ_FAILED(sq_get(v, -2))) {
    sq_settop(v, top);
    return false;
  }
  sq_remove(v, -2);  // the registry
  sq_pushroottable(v);
  return true;
}

SQRESULT SqIO_CreateFile(HSQUIRRELVM v, StreamIO* stream, bool owns) {
  SQInteger top = sq_gettop(v);
  if (SqIO_pushRegistryClass(v, u"std_file")) {
    // Above the class and the root table come the constructor's two arguments, so the call counts
    // three: this, stream and owns. Calling the class makes the instance and leaves it above the
    // class.
    sq_pushuserpointer(v, stream);
    if (owns) sq_pushinteger(v, 1);
    else sq_pushnull(v);
    if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) {
      sq_remove(v, -2);  // the class
      return SQ_OK;
    }
  }
  sq_settop(v, top);
  return SQ_ERROR;
}

SQRESULT SqIO_RegisterLib(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(declare_stream(v, u"file", reinterpret_cast<SQUserPointer>(SQSTD_FILE_TYPE_TAG), u"std_file",
                               kFileMethods, kIoGlobals)))
    return SQ_ERROR;
  const struct {
    const SQChar* name;
    SQFile::Standard standard;
  } standards[] = {{u"stdout", SQFile::kOut}, {u"stdin", SQFile::kIn}, {u"stderr", SQFile::kErr}};
  // This has to follow declare_stream, which stores the class that pushStandard fetches from the
  // registry.
  for (const auto& s : standards) {
    sq_pushstring(v, s.name, -1);
    if (!pushStandard(v, s.standard)) {
      sq_settop(v, top);
      return SQ_ERROR;
    }
    // The name and the instance lie above the table, which puts the table at -3; the call removes
    // both, ready for the next round.
    sq_newslot(v, -3, SQFalse);
  }
  sq_settop(v, top);
  return SQ_OK;
}
