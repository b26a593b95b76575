// The stream base class ("std_stream") with its methods, and the blob class over it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "squirrel/sq_vm.h"
#include "squirrel/sqstdlib.h"

namespace {

// Gives scripts a stream base class, a growable byte buffer derived from it, and global functions
// that reinterpret or swap the bytes of numbers. The native methods fetch the C++ object from the
// script instance by type tag and work through its virtual Read, Write and Seek. A buffer's bytes
// are charged to the memUsed of the shared state and given back when the instance is released.
// declare_stream keeps the classes in the registry, where sqstd_createblob looks the blob class
// up, so the library must be registered before native code creates blobs.
const int64_t kMaxBlob = 1ll << 30;

class SQBlob : public SQStream {
public:
  // A size that resizeBuf refuses leaves the buffer empty with no report, so blob_constructor and
  // blob__cloned check against the memory cap before they construct one.
  SQBlob(sqi::SharedState* ss, SQInteger size) : ss_(ss) { resizeBuf(size); }
  // Gives back what resizeBuf charged: the sum of its deltas equals the current size. The shared
  // state must therefore outlive the blob.
  ~SQBlob() override { ss_->memUsed -= static_cast<int64_t>(buf_.size()); }
  SQInteger Write(void* buffer, SQInteger size) override {
    if (size <= 0) return 0;
    // Grows only by what passes the end: with 10 bytes and the position at 8, writing 4 resizes to
    // 12. A refused growth writes nothing and leaves the position alone.
    if (ptr_ + size > Len() && !resizeBuf(ptr_ + size)) return 0;
    memcpy(buf_.data() + ptr_, buffer, static_cast<size_t>(size));
    ptr_ += size;
    return size;
  }
  SQInteger Read(void* buffer, SQInteger size) override {
    SQInteger n = size;
    if (ptr_ + size > Len()) {
      // A read past the end is cut to what is left: with 10 bytes and the position at 8, asking
      // for 4 gives 2. At the end it gives 0.
      if (Len() - ptr_ > 0) n = Len() - ptr_;
      else return 0;
    }
    if (n <= 0) return 0;
    memcpy(buffer, buf_.data() + ptr_, static_cast<size_t>(n));
    ptr_ += n;
    return n;
  }
  SQInteger Flush() override { return 0; }
  SQInteger Tell() override { return ptr_; }
  SQInteger Len() override { return static_cast<SQInteger>(buf_.size()); }
  SQInteger Seek(SQInteger offset, SQInteger origin) override {
    // Computed in 64 bits, so that position plus offset cannot wrap before the range check.
    int64_t target;
    switch (origin) {
      case SQ_SEEK_SET: target = offset; break;
      case SQ_SEEK_CUR: target = static_cast<int64_t>(ptr_) + offset; break;
      case SQ_SEEK_END: target = static_cast<int64_t>(Len()) + offset; break;
      default: return -1;
    }
    // The end itself is a valid position, from which Write appends. A refused seek leaves the
    // position unchanged.
    if (target < 0 || target > Len()) return -1;
    ptr_ = static_cast<SQInteger>(target);
    return 0;
  }
  bool IsValid() override { return true; }
  bool EOS() override { return ptr_ == Len(); }

  // Resizes the buffer (new bytes are zero); false when over the VM's memory cap.
  bool resizeBuf(SQInteger n) {
    if (n < 0 || n > kMaxBlob) return false;
    // Negative when shrinking, which skips the cap check and lowers memUsed.
    int64_t delta = static_cast<int64_t>(n) - static_cast<int64_t>(buf_.size());
    if (delta > 0 && ss_->wouldExceed(delta)) return false;
    // Resized before memUsed changes, so the count stays right if the allocation throws. A pointer
    // taken earlier from data() may no longer be valid afterwards.
    buf_.resize(static_cast<size_t>(n), 0);
    ss_->memUsed += delta;
    // Keeps the position within the buffer, which Read and Write count on when they add it to the
    // data pointer.
    if (ptr_ > n) ptr_ = n;
    return true;
  }
  uint8_t* data() { return buf_.data(); }

private:
  sqi::SharedState* ss_;
  std::vector<uint8_t> buf_;
  SQInteger ptr_ = 0;
};

// Release hook of the blob instances. The pointer was stored as an SQBlob* and comes back through
// void* as an SQStream*, so both must have the same address; the virtual destructor then reaches
// ~SQBlob, which corrects memUsed.
SQInteger ReleaseStream(SQUserPointer p, SQInteger) {
  delete static_cast<SQStream*>(p);
  return 1;
}

// Declares `self` and returns from the enclosing function with a script error when `this` is not a
// valid stream. Instances of derived classes pass too, since the tag is looked for along the base
// classes.
#define SETUP_STREAM(v)                                                                   \
  SQStream* self = nullptr;                                                               \
  if (SQ_FAILED(sq_getinstanceup(v, 1, reinterpret_cast<SQUserPointer*>(&self),           \
                                 reinterpret_cast<SQUserPointer>(SQSTD_STREAM_TYPE_TAG)))) \
    return sq_throwerror(v, u"invalid type tag");                                         \
  if (!self || !self->IsValid()) return sq_throwerror(v, u"the stream is invalid");

// The same for methods that need the buffer itself: the blob tag is required, so that treating the
// pointer as an SQBlob* is right.
#define SETUP_BLOB(v)                                                                     \
  SQBlob* self = nullptr;                                                                 \
  if (SQ_FAILED(sq_getinstanceup(v, 1, reinterpret_cast<SQUserPointer*>(&self),           \
                                 reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG))))   \
    return sq_throwerror(v, u"invalid type tag");                                         \
  if (!self || !self->IsValid()) return sq_throwerror(v, u"the blob is invalid");

SQInteger stream_readblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger size;
  sq_getinteger(v, 2, &size);
  if (size <= 0) return sq_throwerror(v, u"invalid size");
  if (size > kMaxBlob) return sq_throwerror(v, u"out of memory");
  // At most what is left of the stream, read straight into a blob that the memory cap has
  // allowed: nothing is allocated or read past the cap.
  SQInteger len = self->Len(), pos = self->Tell();
  // With a length of 10 and the position at 8, a request for 4 becomes 2. A stream that reports a
  // negative length or position keeps the requested size.
  if (len >= 0 && pos >= 0) size = std::min<SQInteger>(size, len > pos ? len - pos : 0);
  if (size <= 0) return sq_throwerror(v, u"no data left to read");
  if (!sqstd_createblob(v, size)) return SQ_ERROR;
  SQBlob* blob = nullptr;
  // sqstd_createblob left the new instance on top of the stack; its SQBlob is needed for the
  // resize below.
  sq_getinstanceup(v, -1, reinterpret_cast<SQUserPointer*>(&blob),
                   reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG));
  SQInteger res = self->Read(blob->data(), size);
  if (res <= 0) return sq_throwerror(v, u"no data left to read");
  // A short read cuts the blob to the bytes that arrived, so no zero filling is left at its end.
  if (res < size) blob->resizeBuf(res);
  return 1;
}

// True only when the whole value arrived, with its bytes in the machine's own order. A short read
// still moves the position: with 3 bytes left, reading an int32_t from a blob consumes them and
// then fails.
template <class T>
bool ReadT(SQStream* s, T& out) {
  return s->Read(&out, sizeof(T)) == static_cast<SQInteger>(sizeof(T));
}

SQInteger stream_readn(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format;
  sq_getinteger(v, 2, &format);
  // The format is a character code that picks width and sign: the byte 0xFF reads as -1 with 'c'
  // and as 255 with 'b'.
  switch (format) {
    case 'l': case 'i': {
      int32_t i;
      if (!ReadT(self, i)) return sq_throwerror(v, u"io error");
      sq_pushinteger(v, i);
      break;
    }
    case 's': {
      int16_t s;
      if (!ReadT(self, s)) return sq_throwerror(v, u"io error");
      sq_pushinteger(v, s);
      break;
    }
    case 'w': {
      uint16_t w;
      if (!ReadT(self, w)) return sq_throwerror(v, u"io error");
      sq_pushinteger(v, w);
      break;
    }
    case 'c': {
      int8_t c;
      if (!ReadT(self, c)) return sq_throwerror(v, u"io error");
      sq_pushinteger(v, c);
      break;
    }
    case 'b': {
      uint8_t c;
      if (!ReadT(self, c)) return sq_throwerror(v, u"io error");
      sq_pushinteger(v, c);
      break;
    }
    case 'f': {
      float f;
      if (!ReadT(self, f)) return sq_throwerror(v, u"io error");
      sq_pushfloat(v, f);
      break;
    }
    case 'd': {
      double d;
      if (!ReadT(self, d)) return sq_throwerror(v, u"io error");
      // Eight bytes are consumed, but the script gets the value converted to SQFloat.
      sq_pushfloat(v, static_cast<SQFloat>(d));
      break;
    }
    default:
      return sq_throwerror(v, u"invalid format");
  }
  return 1;
}

SQInteger stream_writeblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQUserPointer data;
  if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, u"invalid parameter");
  SQInteger size = sqstd_getblobsize(v, 2);
  // An empty blob counts as written, because SQBlob::Write returns 0 for it and that equals the
  // size.
  if (self->Write(data, size) != size) return sq_throwerror(v, u"io error");
  sq_pushinteger(v, size);
  return 1;
}

// The calls name T explicitly, since it decides how many bytes go out; deducing it from the
// argument could give another width.
template <class T>
bool WriteT(SQStream* s, T val) {
  return s->Write(&val, sizeof(T)) == static_cast<SQInteger>(sizeof(T));
}

SQInteger stream_writen(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format, ti = 0;
  SQFloat tf = 0;
  sq_getinteger(v, 3, &format);
  bool ok;
  // The value is argument 2 and the format argument 3. Narrow formats keep only the low bits: 300
  // written with 'b' stores 44.
  switch (format) {
    case 'l': case 'i': sq_getinteger(v, 2, &ti); ok = WriteT<int32_t>(self, ti); break;
    case 's': sq_getinteger(v, 2, &ti); ok = WriteT<int16_t>(self, static_cast<int16_t>(ti)); break;
    case 'w': sq_getinteger(v, 2, &ti); ok = WriteT<uint16_t>(self, static_cast<uint16_t>(ti)); break;
    case 'c': sq_getinteger(v, 2, &ti); ok = WriteT<int8_t>(self, static_cast<int8_t>(ti)); break;
    case 'b': sq_getinteger(v, 2, &ti); ok = WriteT<uint8_t>(self, static_cast<uint8_t>(ti)); break;
    case 'f': sq_getfloat(v, 2, &tf); ok = WriteT<float>(self, tf); break;
    case 'd': sq_getfloat(v, 2, &tf); ok = WriteT<double>(self, static_cast<double>(tf)); break;
    default: return sq_throwerror(v, u"invalid format");
  }
  if (!ok) return sq_throwerror(v, u"io error");
  return 0;
}

SQInteger stream_seek(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger offset, origin = SQ_SEEK_SET;
  sq_getinteger(v, 2, &offset);
  // More than two stack items means an origin was given after `this` and the offset; without it
  // the offset counts from the start.
  if (sq_gettop(v) > 2) {
    SQInteger t;
    sq_getinteger(v, 3, &t);
    switch (t) {
      case 'b': origin = SQ_SEEK_SET; break;
      case 'c': origin = SQ_SEEK_CUR; break;
      case 'e': origin = SQ_SEEK_END; break;
      default: return sq_throwerror(v, u"invalid origin");
    }
  }
  // A seek out of range is not a script error: the script gets the stream's result, for a blob 0
  // when done and -1 when refused.
  sq_pushinteger(v, self->Seek(offset, origin));
  return 1;
}
SQInteger stream_tell(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Tell());
  return 1;
}
SQInteger stream_len(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Len());
  return 1;
}
SQInteger stream_flush(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  // Flush reports success as 0, which is turned into 1 for the script; a failure gives null, which
  // tests as false.
  if (!self->Flush()) sq_pushinteger(v, 1);
  else sq_pushnull(v);
  return 1;
}
SQInteger stream_eos(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  if (self->EOS()) sq_pushinteger(v, 1);
  else sq_pushnull(v);
  return 1;
}
// Refuses to clone streams whose class has no _cloned of its own; the blob class replaces it with
// blob__cloned.
SQInteger stream__cloned(HSQUIRRELVM v) { return sq_throwerror(v, u"this object cannot be cloned"); }

// Each row has the name, the function, the argument count and the type mask. The count includes
// `this`: positive is exact, negative is a minimum and 0 is unchecked. In the mask x is an
// instance and n a number, which is why the methods read their numbers without testing the result.
// The null name ends the loop in AddMethods.
const SQRegFunction kStreamMethods[] = {
    {u"readblob", stream_readblob, 2, u"xn"}, {u"readn", stream_readn, 2, u"xn"},
    {u"writeblob", stream_writeblob, -2, u"xx"}, {u"writen", stream_writen, 3, u"xnn"},
    {u"seek", stream_seek, -2, u"xnn"},       {u"tell", stream_tell, 1, u"x"},
    {u"len", stream_len, 1, u"x"},            {u"eos", stream_eos, 1, u"x"},
    {u"flush", stream_flush, 1, u"x"},        {u"_cloned", stream__cloned, 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Expects the class or table to fill on top of the stack. sq_newslot takes the name and closure
// off again, so the target is back on top for the next row.
void AddMethods(HSQUIRRELVM v, const SQRegFunction* fns) {
  for (const SQRegFunction* f = fns; f->name; f++) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    sq_setnativeclosurename(v, -1, f->name);
    sq_newslot(v, -3, SQFalse);
  }
}

void InitStreamClass(HSQUIRRELVM v) {
  sq_pushregistrytable(v);
  sq_pushstring(v, u"std_stream", -1);
  // The class is made only once per VM. A failed sq_get takes the key and pushes nothing, which
  // leaves the registry on top for the branch below.
  if (SQ_FAILED(sq_get(v, -2))) {
    sq_pushstring(v, u"std_stream", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, reinterpret_cast<SQUserPointer>(SQSTD_STREAM_TYPE_TAG));
    AddMethods(v, kStreamMethods);
    sq_newslot(v, -3, SQFalse);
    sq_pushroottable(v);
    sq_pushstring(v, u"stream", -1);
    sq_pushstring(v, u"std_stream", -1);
    // From the top the stack holds the two names, the root table and the registry, so -4 is the
    // registry. The class is read back from it and bound to the global name.
    sq_get(v, -4);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  } else {
    // Drops the class found, so that both branches reach the last pop with the registry on top.
    sq_pop(v, 1);
  }
  sq_pop(v, 1);
}

// ---- blob ----
SQInteger blob_resize(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger size;
  sq_getinteger(v, 2, &size);
  // Refused for a negative size, one above kMaxBlob, or growth past the memory cap. Otherwise the
  // bytes that still fit are kept.
  if (!self->resizeBuf(size)) return sq_throwerror(v, u"resize failed");
  return 0;
}
// Reverses each whole group of width bytes and leaves an incomplete last group alone: for 10 bytes
// and a width of 4, bytes 0-3 and 4-7 are reversed while 8 and 9 stay. The width must not be 0, or
// the loop would not advance.
void SwapBytes(uint8_t* p, size_t width, size_t len) {
  for (size_t i = 0; i + width <= len; i += width)
    for (size_t a = 0, b = width - 1; a < b; a++, b--) std::swap(p[i + a], p[i + b]);
}
SQInteger blob_swap4(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SwapBytes(self->data(), 4, static_cast<size_t>(self->Len()));
  return 0;
}
SQInteger blob_swap2(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SwapBytes(self->data(), 2, static_cast<size_t>(self->Len()));
  return 0;
}
SQInteger blob__set(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx, val;
  sq_getinteger(v, 2, &idx);
  sq_getinteger(v, 3, &val);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, u"index out of range");
  // Only the low byte is stored, while the value returned is the argument as given: assigning 300
  // stores 44 and returns 300.
  self->data()[idx] = static_cast<uint8_t>(val);
  sq_push(v, 3);
  return 1;
}
SQInteger blob__get(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx;
  sq_getinteger(v, 2, &idx);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, u"index out of range");
  sq_pushinteger(v, self->data()[idx]);
  return 1;
}
SQInteger blob__nexti(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  // The iteration protocol of foreach: null asks for the first index, an index asks for the next,
  // and a null answer ends the loop. A blob of 2 bytes answers 0, 1, null.
  if (sq_gettype(v, 2) == OT_NULL) {
    if (self->Len() > 0) sq_pushinteger(v, 0);
    else sq_pushnull(v);
    return 1;
  }
  SQInteger idx;
  if (SQ_SUCCEEDED(sq_getinteger(v, 2, &idx))) {
    if (idx + 1 < self->Len()) sq_pushinteger(v, idx + 1);
    else sq_pushnull(v);
    return 1;
  }
  return sq_throwerror(v, u"internal error (_nexti) wrong argument type");
}
SQInteger blob__typeof(HSQUIRRELVM v) {
  sq_pushstring(v, u"blob", -1);
  return 1;
}
SQInteger blob_constructor(HSQUIRRELVM v) {
  SQInteger size = 0;
  if (sq_gettop(v) >= 2) sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, u"cannot create blob with negative size");
  // Checked before construction, because the SQBlob constructor cannot report that its size was
  // refused.
  if (size > kMaxBlob || v->ss->wouldExceed(size)) return sq_throwerror(v, u"out of memory");
  SQBlob* b = new SQBlob(v->ss.get(), size);
  if (SQ_FAILED(sq_setinstanceup(v, 1, b))) {
    // The release hook is not set yet, so the buffer still belongs to this function and must be
    // freed here.
    delete b;
    return sq_throwerror(v, u"cannot create blob with negative size");
  }
  // From here on the instance owns the buffer, and releasing it runs ReleaseStream.
  sq_setreleasehook(v, 1, ReleaseStream);
  return 0;
}
// Runs on the new instance, at index 1, with the original at index 2. The copy gets its own
// buffer, so that the two instances do not share and free the same one, and its position starts at
// 0.
SQInteger blob__cloned(HSQUIRRELVM v) {
  SQBlob* other = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 2, reinterpret_cast<SQUserPointer*>(&other),
                                 reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG))))
    return SQ_ERROR;
  if (v->ss->wouldExceed(other->Len())) return sq_throwerror(v, u"out of memory");
  SQBlob* b = new SQBlob(v->ss.get(), other->Len());
  // Skipped when empty, as data() of an empty vector may be null.
  if (other->Len() > 0) memcpy(b->data(), other->data(), static_cast<size_t>(other->Len()));
  if (SQ_FAILED(sq_setinstanceup(v, 1, b))) {
    delete b;
    return SQ_ERROR;
  }
  sq_setreleasehook(v, 1, ReleaseStream);
  return 0;
}

// The constructor's minimum of 1 makes the size optional. The mask of _nexti covers `this` alone,
// because its second argument is null at first and an integer later.
const SQRegFunction kBlobMethods[] = {
    {u"constructor", blob_constructor, -1, u"xn"}, {u"resize", blob_resize, 2, u"xn"},
    {u"swap2", blob_swap2, 1, u"x"},               {u"swap4", blob_swap4, 1, u"x"},
    {u"_set", blob__set, 3, u"xnn"},               {u"_get", blob__get, 2, u"xn"},
    {u"_typeof", blob__typeof, 1, u"x"},           {u"_nexti", blob__nexti, 2, u"x"},
    {u"_cloned", blob__cloned, 2, u"xx"},          {nullptr, nullptr, 0, nullptr}};

SQInteger bl_casti2f(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  float f;
  // Copies the bits instead of converting the value: 1065353216 (0x3F800000) becomes 1.0. Both
  // types must be four bytes wide.
  memcpy(&f, &i, 4);
  sq_pushfloat(v, f);
  return 1;
}
SQInteger bl_castf2i(HSQUIRRELVM v) {
  SQFloat f;
  sq_getfloat(v, 2, &f);
  SQInteger i;
  // The inverse of casti2f: 1.0 gives 1065353216.
  memcpy(&i, &f, 4);
  sq_pushinteger(v, i);
  return 1;
}
SQInteger bl_swap2(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  uint16_t s = static_cast<uint16_t>(i);
  // Only the low 16 bits take part: 0x1234 gives 0x3412. The inner cast cuts off the bits that the
  // left shift moves above them.
  sq_pushinteger(v, static_cast<SQInteger>(static_cast<uint16_t>((s << 8) | (s >> 8))));
  return 1;
}
SQInteger bl_swap4(HSQUIRRELVM v) {
  SQInteger i;
  sq_getinteger(v, 2, &i);
  // Unsigned, so that the right shifts bring in zeros instead of copies of the sign bit: 1 becomes
  // 0x01000000, which is 16777216.
  uint32_t u = static_cast<uint32_t>(i);
  u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
  sq_pushinteger(v, static_cast<SQInteger>(u));
  return 1;
}
SQInteger bl_swapfloat(HSQUIRRELVM v) {
  SQFloat f;
  sq_getfloat(v, 2, &f);
  uint32_t u;
  // The bits go through an integer because shifts do not work on a float. The result carries
  // swapped bytes, and swapping it again is meant to bring the number back.
  memcpy(&u, &f, 4);
  u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
  memcpy(&f, &u, 4);
  sq_pushfloat(v, f);
  return 1;
}

// The dot in the masks accepts a `this` of any type, as these are plain functions and not methods.
const SQRegFunction kBlobGlobals[] = {
    {u"casti2f", bl_casti2f, 2, u".n"}, {u"castf2i", bl_castf2i, 2, u".n"},
    {u"swap2", bl_swap2, 2, u".n"},     {u"swap4", bl_swap4, 2, u".n"},
    {u"swapfloat", bl_swapfloat, 2, u".n"}, {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT declare_stream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                        const SQChar* reg_name, const SQRegFunction* methods,
                        const SQRegFunction* globals) {
  if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, u"table expected");
  // Taken with the caller's table on top; both exits return the stack to this height.
  SQInteger top = sq_gettop(v);
  InitStreamClass(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, reg_name, -1);
  sq_pushstring(v, u"std_stream", -1);
  if (SQ_SUCCEEDED(sq_get(v, -3))) {
    // Takes the base class off the stack and pushes the derived one, leaving it above reg_name and
    // the registry for the sq_newslot below.
    sq_newclass(v, SQTrue);
    sq_settypetag(v, -1, typetag);
    AddMethods(v, methods);
    sq_newslot(v, -3, SQFalse);
    // Drops the registry, so the caller's table is on top again and receives the global functions.
    sq_pop(v, 1);
    AddMethods(v, globals);
    sq_pushstring(v, name, -1);
    sq_pushregistrytable(v);
    sq_pushstring(v, reg_name, -1);
    sq_get(v, -2);
    // Removes the registry from under the class, so that table, name and class lie in the order
    // sq_newslot needs.
    sq_remove(v, -2);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    return SQ_OK;
  }
  sq_settop(v, top);
  return SQ_ERROR;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  return declare_stream(v, u"blob", reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG),
                        u"std_blob", kBlobMethods, kBlobGlobals);
}

// On success the new instance is left on top of the stack and its bytes are returned; on failure
// the stack is restored and the result is null. The stack must hold at least one item, as slot 1
// is pushed as `this`.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, u"std_blob", -1);
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    sq_remove(v, -2);  // the registry
    sq_push(v, 1);     // a `this` for the constructor call (replaced by the instance)
    sq_pushinteger(v, size);
    SQBlob* blob = nullptr;
    // Calls the class with `this` and the size, asks for the result, and keeps errors from the
    // error handler. The class stays below the result until it is removed.
    if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)) &&
        SQ_SUCCEEDED(sq_getinstanceup(v, -1, reinterpret_cast<SQUserPointer*>(&blob),
                                      reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG)))) {
      sq_remove(v, -2);  // the class
      return blob->data();
    }
  }
  sq_settop(v, top);
  return nullptr;
}

// The pointer given out belongs to the blob and holds only until the blob is resized or released.
// On failure *ptr is not written.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
  SQBlob* blob;
  if (SQ_FAILED(sq_getinstanceup(v, idx, reinterpret_cast<SQUserPointer*>(&blob),
                                 reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG))) || !blob)
    return -1;
  *ptr = blob->data();
  return SQ_OK;
}

// Returns -1 for a value that is not a blob, which keeps it apart from the 0 of an empty one.
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  SQBlob* blob;
  if (SQ_FAILED(sq_getinstanceup(v, idx, reinterpret_cast<SQUserPointer*>(&blob),
                                 reinterpret_cast<SQUserPointer>(SQSTD_BLOB_TYPE_TAG))) || !blob)
    return -1;
  return blob->Len();
}
