// ZLI, ZLO and MLS over zlib.
//
// An inflater reads compressed bytes from an inner stream in fixed pieces. When it ends, the
// input it read beyond the end of the zlib data is pushed back (the inner stream is sought
// back), so a stream stacked with "ZLI:@" leaves its inner stream right after the zlib data.
// Data that is cut short or damaged is an error to the reader: once what was inflated has been
// delivered, a read gives -1 (getc the end), and closing the stream gives -1.
#include "stream/zlib_streams.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

// z.msg is not set for every error, so zError(ret) supplies the text otherwise. The returned
// pointer points into *keep, which must outlive the log call.
const char16_t* zmsg(const z_stream& z, int ret, std::u16string* keep) {
  const char* m = z.msg ? z.msg : zError(ret);
  keep->assign(m, m + std::strlen(m));
  return keep->c_str();
}

// Pulls zlib data from inner_ into in_, inflates it into out_ and hands it out from there. The
// bytes of out_ from readPos_ to valid_ are inflated but not yet delivered. inner_ is borrowed:
// the stream objects below close it, after finish. It only runs forward, so mls_seek starts a new
// one to go back.
class Inflater {
public:
  Inflater(StreamIO* inner, int bufferSize) : inner_(inner), in_(size_t(bufferSize)), out_(size_t(bufferSize)) {
    std::memset(&z_, 0, sizeof z_);
    ok_ = inflateInit(&z_) == Z_OK;
    // With ended_ set, read stops before fill can call inflate on a state that was never set up.
    if (!ok_) ended_ = true;
  }

  bool ok() const { return ok_; }

  // Reads up to count inflated bytes; fewer at the end of the data, -1 when nothing is left
  // and the data was cut short or damaged.
  int read(unsigned char* out, int count) {
    int done = 0;
    while (done < count) {
      if (readPos_ == valid_) {
        if (ended_) break;
        fill();
        // fill can end without a single byte, and has then set ended_, which stops the loop on the
        // next pass.
        if (valid_ == 0) continue;
      }
      int step = std::min(count - done, valid_ - readPos_);
      std::memcpy(out + done, out_.data() + readPos_, size_t(step));
      readPos_ += step;
      done += step;
    }
    // An error is held back until everything inflated before it is out: with 60 good bytes before
    // the damage, read(out, 100) gives 60 and the next call -1.
    if (done == 0 && failed_) return -1;
    totalOut_ += done;
    return done;
  }

  bool failed() const { return failed_; }

  int getc() {
    unsigned char b;
    return read(&b, 1) == 1 ? b : -1;
  }

  int delivered() const { return totalOut_; }

  // Ends inflate, pushing back the input read beyond the zlib data.
  void finish() {
    if (!ok_) return;
    // With 4096 bytes read and 1000 of them used, avail_in is 3096 and the inner stream goes back
    // by 3096. finish must therefore run while inner_ is still open.
    if (z_.avail_in > 0) StreamIO_Seek(inner_, -int(z_.avail_in), 1);
    int ret = inflateEnd(&z_);
    if (ret != Z_OK) {
      std::u16string m;
      DebugLog(u"ZLibIn_Close : %s\n", zmsg(z_, ret, &m));
    }
    DebugLog(u"in = %d, out = %d\n", totalIn_, totalOut_);
    // Keeps the destructor from ending inflate a second time.
    ok_ = false;
  }

  // Covers an object dropped without finish, as in mls_seek: zlib's memory is released, but the
  // inner stream is not moved.
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }

private:
  // Refills out_ from its beginning, so it may run only when read has used up the previous bytes.
  // Input left over when out_ is full stays in z_ for the next call.
  void fill() {
    z_.next_out = out_.data();
    z_.avail_out = uInt(out_.size());
    while (true) {
      if (z_.avail_in == 0) {
        int got = StreamIO_Read(inner_, in_.data(), int(in_.size()));
        // The input ran out before zlib saw the end of its data. valid_ still counts what this
        // round inflated, so those bytes are delivered before the error.
        if (got <= 0) {
          DebugLog(u"ZLibIn_Full %s\n", u"unexpected end of data");
          ended_ = failed_ = true;
          break;
        }
        totalIn_ += got;
        z_.next_in = in_.data();
        z_.avail_in = uInt(got);
      }
      int ret = inflate(&z_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      // Z_BUF_ERROR only means that inflate could make no progress with the input and space at
      // hand; the loop goes on with more input.
      if (ret != Z_OK && ret != Z_BUF_ERROR) {
        std::u16string m;
        DebugLog(u"ZLibIn_Full %s\n", zmsg(z_, ret, &m));
        ended_ = failed_ = true;
        break;
      }
      if (z_.avail_out == 0) break;
    }
    valid_ = int(out_.size() - z_.avail_out);
    readPos_ = 0;
  }

  StreamIO* inner_;
  z_stream z_;
  std::vector<unsigned char> in_, out_;
  bool ok_ = false;
  bool ended_ = false;
  bool failed_ = false;  // the data was cut short or damaged
  int totalIn_ = 0, totalOut_ = 0;
  int readPos_ = 0, valid_ = 0;
};

// ---- ZLI -------------------------------------------------------------------------------------

struct ZlibIn {
  StreamIO* inner;
  std::unique_ptr<Inflater> inflater;
};

void* zli_open(const StreamArg& arg, const char16_t* parameter) {
  StreamIO* inner = StreamFilter_openInner(arg, parameter, u"FILE");
  if (!inner) return nullptr;
  auto z = std::make_unique<ZlibIn>();
  z->inner = inner;
  z->inflater = std::make_unique<Inflater>(inner, 4096);
  if (!z->inflater->ok()) {
    StreamIO_Close(inner);
    return nullptr;
  }
  return z.release();
}

int zli_read(void* object, void* buffer, int count) {
  // Without this, a read of zero bytes after damage would give -1, since Inflater::read tests done
  // == 0.
  if (count <= 0) return 0;
  return static_cast<ZlibIn*>(object)->inflater->read(static_cast<unsigned char*>(buffer), count);
}

int zli_getc(void* object) { return static_cast<ZlibIn*>(object)->inflater->getc(); }
int zli_tell(void* object) { return static_cast<ZlibIn*>(object)->inflater->delivered(); }

int zli_close(void* object) {
  auto* z = static_cast<ZlibIn*>(object);
  int result = z->inflater->failed() ? -1 : 0;
  z->inflater->finish();
  StreamIO_Close(z->inner);
  delete z;
  return result;
}

// ---- ZLO -------------------------------------------------------------------------------------

struct ZlibOut {
  StreamIO* inner;
  z_stream z;
  unsigned char in[4096];
  int inCount = 0;
  unsigned char out[4096];
  int putcCount = 0;
  bool failed = false;
};

// Deflates the inCount bytes waiting in o->in, writes the result to the inner stream and empties
// the buffer. After a failure it only drops the input, so the writers still find room.
void compress(ZlibOut* o, int flush) {
  if (o->failed) {
    o->inCount = 0;
    return;
  }
  o->z.next_in = o->in;
  o->z.avail_in = uInt(o->inCount);
  while (true) {
    o->z.next_out = o->out;
    o->z.avail_out = sizeof o->out;
    int ret = deflate(&o->z, flush);
    if (ret == Z_STREAM_ERROR) {
      std::u16string m;
      DebugLog(u"deflate : %s\n", zmsg(o->z, ret, &m));
      o->failed = true;
      break;
    }
    int have = int(sizeof o->out - o->z.avail_out);
    if (have > 0) StreamIO_Write(o->inner, o->out, have);
    // A full output buffer may mean that more output is waiting, so deflate is called again until
    // it leaves space; with Z_FINISH the loop goes on until zlib reports the end of its stream.
    if (flush == Z_FINISH ? ret == Z_STREAM_END : o->z.avail_out != 0) break;
  }
  o->inCount = 0;
}

void* zlo_open(const StreamArg& arg, const char16_t* parameter) {
  StreamIO* inner = StreamFilter_openInner(arg, parameter, u"FILE_O");
  if (!inner) return nullptr;
  auto* o = new ZlibOut;
  o->inner = inner;
  std::memset(&o->z, 0, sizeof o->z);
  if (deflateInit(&o->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
    DebugLog(u"deflate : %s\n", u"init failed");
    StreamIO_Close(inner);
    delete o;
    return nullptr;
  }
  return o;
}

int zlo_write(void* object, const void* buffer, int count) {
  auto* o = static_cast<ZlibOut*>(object);
  const auto* in = static_cast<const unsigned char*>(buffer);
  for (int left = count; left > 0;) {
    // zlo_putc can leave the buffer full. step is then 0 and this pass only compresses, which
    // frees all 4096 bytes for the next one.
    int step = std::min(left, int(sizeof o->in) - o->inCount);
    std::memcpy(o->in + o->inCount, in, size_t(step));
    o->inCount += step;
    in += step;
    left -= step;
    if (o->inCount == int(sizeof o->in)) compress(o, Z_NO_FLUSH);
  }
  return count;
}

int zlo_putc(void* object, int item) {
  auto* o = static_cast<ZlibOut*>(object);
  if (o->inCount == int(sizeof o->in)) compress(o, Z_NO_FLUSH);
  o->in[o->inCount++] = static_cast<unsigned char>(item);
  ++o->putcCount;
  return 1;
}

int zlo_tell(void* object) { return static_cast<ZlibOut*>(object)->putcCount; }

int zlo_close(void* object) {
  auto* o = static_cast<ZlibOut*>(object);
  // Z_FINISH writes what is still buffered and the zlib trailer, so it must run before deflateEnd
  // and before the inner stream closes. With nothing written, a complete empty zlib stream still
  // results.
  compress(o, Z_FINISH);
  if (deflateEnd(&o->z) != Z_OK && !o->failed) DebugLog(u"deflate : %s\n", u"end failed");
  StreamIO_Close(o->inner);
  delete o;
  return 0;
}

// ---- MLS -------------------------------------------------------------------------------------

constexpr char kMlsSignature[] = "VarneScenario";
constexpr int kMlsSignatureLength = 13;

struct Mls {
  StreamIO* inner;
  std::unique_ptr<Inflater> inflater;
  int dataStart;
  // Counts inflated bytes from the start of the text; the 13 signature bytes are not included.
  int position;
};

void* mls_open(const StreamArg& arg, const char16_t*) {
  if (!arg.path) return nullptr;
  StreamIO* inner = StreamIO_Open(arg.path, u"FILE");
  if (!inner) return nullptr;
  char head[kMlsSignatureLength];
  if (StreamIO_Read(inner, head, kMlsSignatureLength) != kMlsSignatureLength ||
      std::memcmp(head, kMlsSignature, kMlsSignatureLength) != 0) {
    StreamIO_Close(inner);
    return nullptr;
  }
  auto* m = new Mls{inner, std::make_unique<Inflater>(inner, 1024), kMlsSignatureLength, 0};
  return m;
}

int mls_getc(void* object) {
  auto* m = static_cast<Mls*>(object);
  int b = m->inflater->getc();
  if (b >= 0) ++m->position;
  return b;
}

int mls_tell(void* object) { return static_cast<Mls*>(object)->position; }

// Whence is ignored: the offset is the target, reached by inflating again from the start.
int mls_seek(void* object, int offset, int) {
  auto* m = static_cast<Mls*>(object);
  // Dropping the old inflater without finish skips the push-back, which the absolute seek to
  // dataStart makes needless.
  m->inflater.reset();
  StreamIO_Seek(m->inner, m->dataStart, 0);
  m->inflater = std::make_unique<Inflater>(m->inner, 1024);
  m->position = 0;
  for (int i = 0; i < offset; ++i) {
    // An offset past the end stops there, with position showing the place reached; an offset of
    // zero or less is a plain rewind.
    if (m->inflater->getc() < 0) break;
    ++m->position;
  }
  return 0;
}

int mls_close(void* object) {
  auto* m = static_cast<Mls*>(object);
  // The result is that of the latest inflater: damage met before a mls_seek counts only if it is
  // met again.
  int result = m->inflater->failed() ? -1 : 0;
  m->inflater->finish();
  StreamIO_Close(m->inner);
  delete m;
  return result;
}

}  // namespace

void ZliStream_register() {
  StreamIOClass c;
  c.getc = zli_getc;
  c.read = zli_read;
  c.tell = zli_tell;
  c.open = zli_open;
  c.close = zli_close;
  StreamIOClass_setName(c, u"ZLI");
  StreamIO_RegisterClass(c);
}

void ZloStream_register() {
  StreamIOClass c;
  c.putc = zlo_putc;
  c.write = zlo_write;
  c.tell = zlo_tell;
  c.open = zlo_open;
  c.close = zlo_close;
  StreamIOClass_setName(c, u"ZLO");
  StreamIO_RegisterClass(c);
}

void MlsStream_register() {
  StreamIOClass c;
  c.getc = mls_getc;
  c.tell = mls_tell;
  c.seek = mls_seek;
  c.open = mls_open;
  c.close = mls_close;
  StreamIOClass_setName(c, u"MLS");
  StreamIO_RegisterClass(c);
}
