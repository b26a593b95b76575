// The block scrambler and the CFI / CFI2 stream classes.
//
// Descrambling a block at file offset f (block index b = f / 16):
//   1. byte 0 is XORed into each of the other fifteen bytes (byte 0 is unchanged);
//   2. each little-endian word j becomes rotl(word ^ rotl(K[j], rotKey[(b + dk[j]) % 32]),
//      rotWord[(b + dw[j]) % 32]).
// Scrambling undoes step 2 and then applies step 1. The masks depend on b only through b % 32,
// so they are computed once per variant.
//
// The reader keeps a 64 KiB window of descrambled bytes and reads the file in that size, so a
// large sequential member read costs one file read per window.
#include "stream/scramble.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "stream/stream_io.h"

namespace {

struct VariantTables {
  uint32_t mask[32][4];     // rotated constant per (block index % 32, word)
  uint8_t rotate[32][4];    // word rotation per (block index % 32, word)
};

struct VariantDef {
  uint32_t key[4];
  uint8_t rotKey[32];
  uint8_t rotWord[32];
  uint8_t keyShift[4];   // per-word displacement into rotKey
  uint8_t wordShift[4];  // per-word displacement into rotWord
};

constexpr VariantDef kVariants[2] = {
    {{0x9E3779B9u, 0x7F4A7C15u, 0xC2B2AE35u, 0x27D4EB2Fu},
     {5, 28, 20, 14, 7, 19, 28, 27, 14, 21, 16, 10, 20, 26, 25, 26,
      12, 8, 29, 24, 14, 19, 21, 21, 20, 13, 13, 15, 29, 20, 31, 11},
     {8, 27, 2, 12, 20, 26, 29, 24, 9, 25, 9, 5, 20, 26, 21, 8,
      2, 12, 9, 21, 24, 20, 25, 22, 2, 7, 4, 13, 11, 12, 26, 9},
     {0, 5, 10, 15},
     {11, 18, 25, 0}},
    {{0x85EBCA6Bu, 0x165667B1u, 0xD3A2646Cu, 0xFD7046C5u},
     {25, 22, 8, 22, 30, 13, 4, 25, 2, 14, 8, 27, 23, 27, 27, 8,
      5, 17, 7, 28, 15, 27, 28, 1, 2, 9, 27, 19, 27, 15, 7, 10},
     {4, 19, 11, 26, 8, 13, 4, 25, 19, 8, 11, 28, 12, 9, 22, 5,
      12, 15, 2, 7, 24, 29, 10, 30, 16, 22, 7, 7, 29, 22, 24, 31},
     {1, 4, 7, 10},
     {17, 26, 3, 12}},
};

VariantTables buildTables(const VariantDef& def) {
  VariantTables t{};
  for (int b = 0; b < 32; ++b) {
    for (int j = 0; j < 4; ++j) {
      t.mask[b][j] = std::rotl(def.key[j], def.rotKey[(b + def.keyShift[j]) % 32] & 31);
      t.rotate[b][j] = def.rotWord[(b + def.wordShift[j]) % 32] & 31;
    }
  }
  return t;
}

const VariantTables& tables(int variant) {
  static const VariantTables t1 = buildTables(kVariants[0]);
  static const VariantTables t2 = buildTables(kVariants[1]);
  return variant == kScrambleCfi2 ? t2 : t1;
}

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void store32(unsigned char* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

void descrambleScalar(const VariantTables& t, uint32_t block, unsigned char* data, size_t length) {
  for (size_t at = 0; at + 16 <= length; at += 16, ++block) {
    unsigned char* p = data + at;
    uint32_t spread = p[0] * 0x01010101u;
    uint32_t w[4];
    for (int j = 0; j < 4; ++j) w[j] = load32(p + 4 * j) ^ spread;
    w[0] ^= p[0];  // byte 0 itself stays as it was (the low byte of word 0)
    const uint32_t* mask = t.mask[block % 32];
    const uint8_t* rot = t.rotate[block % 32];
    for (int j = 0; j < 4; ++j) store32(p + 4 * j, std::rotl(w[j] ^ mask[j], rot[j]));
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Two blocks per 256-bit register: the byte step is a byte-0 broadcast inside each 128-bit lane,
// the word step per-lane XOR and variable rotations. Tables hold the pair (b, b + 1) per b % 32.
struct PairTables {
  alignas(32) uint32_t mask[32][8];
  alignas(32) uint32_t rotate[32][8];
};

PairTables buildPairs(const VariantTables& t) {
  PairTables p{};
  for (int b = 0; b < 32; ++b)
    for (int j = 0; j < 8; ++j) {
      p.mask[b][j] = t.mask[(b + j / 4) % 32][j % 4];
      p.rotate[b][j] = t.rotate[(b + j / 4) % 32][j % 4];
    }
  return p;
}

__attribute__((target("avx2"))) size_t descrambleAvx2(const PairTables& pt, uint32_t block, unsigned char* p,
                                                       size_t length) {
  const __m256i notByte0 = _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i thirtyTwo = _mm256_set1_epi32(32);
  size_t done = 0;
  for (; done + 32 <= length; done += 32, block += 2) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
    __m256i first = _mm256_shuffle_epi8(v, zero);
    v = _mm256_xor_si256(v, _mm256_and_si256(first, notByte0));
    v = _mm256_xor_si256(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(pt.mask[block % 32])));
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(pt.rotate[block % 32]));
    v = _mm256_or_si256(_mm256_sllv_epi32(v, r), _mm256_srlv_epi32(v, _mm256_sub_epi32(thirtyTwo, r)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done), v);
  }
  return done;
}
#endif

}  // namespace

void Scramble_descramble(int variant, uint64_t fileOffset, unsigned char* data, size_t length) {
  const VariantTables& t = tables(variant);
  uint32_t block = uint32_t(fileOffset / 16);
  size_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const PairTables pairs1 = buildPairs(tables(kScrambleCfi));
  static const PairTables pairs2 = buildPairs(tables(kScrambleCfi2));
  if (avx2 && length >= 64) done = descrambleAvx2(variant == kScrambleCfi2 ? pairs2 : pairs1, block, data, length);
#endif
  descrambleScalar(t, block + uint32_t(done / 16), data + done, length - done);
}

void Scramble_scramble(int variant, uint64_t fileOffset, unsigned char* data, size_t length) {
  const VariantTables& t = tables(variant);
  uint32_t block = uint32_t(fileOffset / 16);
  for (size_t at = 0; at + 16 <= length; at += 16, ++block) {
    unsigned char* p = data + at;
    const uint32_t* mask = t.mask[block % 32];
    const uint8_t* rot = t.rotate[block % 32];
    for (int j = 0; j < 4; ++j) store32(p + 4 * j, std::rotr(load32(p + 4 * j), rot[j]) ^ mask[j]);
    for (int i = 1; i < 16; ++i) p[i] ^= p[0];
  }
}

namespace {

constexpr int kWindow = 65536;  // multiple of 16

struct ScrambledFile {
  int variant;
  int fd = -1;                // the file, or
  StreamIO* inner = nullptr;  // a stream holding the scrambled bytes
  int position = 0;           // stream position
  int windowOffset = 0;       // file offset of window[0], a multiple of 16
  int windowLength = 0;       // real bytes in the window
  bool loaded = false;
  unsigned char window[kWindow];
};

// Reads up to count bytes at a file offset; fewer only at the end of the file.
int sourceRead(ScrambledFile* f, int offset, unsigned char* out, int count) {
  int done = 0;
  if (f->fd >= 0) {
    while (done < count) {
      ssize_t got = pread(f->fd, out + done, size_t(count - done), off_t(offset) + done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += int(got);
    }
    return done;
  }
  if (StreamIO_Seek(f->inner, offset, 0) != 0) return 0;
  return StreamIO_ReadFull(f->inner, out, count);
}

int sourceLength(ScrambledFile* f) {
  if (f->fd >= 0) {
    struct stat st;
    if (fstat(f->fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return int(st.st_size);
  }
  if (StreamIO_Seek(f->inner, 0, 2) != 0) return -1;
  return StreamIO_Tell(f->inner);
}

// Loads the window holding the block at the position; false at the end of the file.
bool loadWindow(ScrambledFile* f) {
  f->windowOffset = f->position & ~15;
  f->windowLength = sourceRead(f, f->windowOffset, f->window, kWindow);
  f->loaded = true;
  if (f->windowLength <= 0) {
    f->windowLength = 0;
    return false;
  }
  // A final block shorter than 16 bytes is descrambled as if padded; only its real bytes count.
  int whole = (f->windowLength + 15) & ~15;
  std::memset(f->window + f->windowLength, 0, size_t(whole - f->windowLength));
  Scramble_descramble(f->variant, uint64_t(f->windowOffset), f->window, size_t(whole));
  return true;
}

int cfi_read(void* object, void* buffer, int count) {
  auto* f = static_cast<ScrambledFile*>(object);
  auto* out = static_cast<unsigned char*>(buffer);
  int delivered = 0;
  while (delivered < count) {
    // Large aligned reads go straight into the caller's buffer, descrambled in place.
    if (f->position % 16 == 0 && count - delivered >= kWindow &&
        !(f->loaded && f->position >= f->windowOffset && f->position < f->windowOffset + f->windowLength)) {
      int direct = (count - delivered) & ~15;
      int got = sourceRead(f, f->position, out + delivered, direct);
      int whole = got & ~15;
      Scramble_descramble(f->variant, uint64_t(f->position), out + delivered, size_t(whole));
      delivered += whole;
      f->position += whole;
      f->loaded = false;
      if (got == direct) continue;
      // The end of the file: a short final block goes through the window below.
    }
    bool inside = f->loaded && f->position >= f->windowOffset &&
                  f->position < f->windowOffset + f->windowLength;
    if (!inside) {
      // A short window is the end of the file: nothing lies beyond it.
      if (f->loaded && f->windowLength < kWindow && f->position >= f->windowOffset &&
          f->position - f->windowOffset < kWindow)
        break;
      if (!loadWindow(f)) break;
      if (f->position >= f->windowOffset + f->windowLength) break;
    }
    int from = f->position - f->windowOffset;
    int step = std::min(count - delivered, f->windowLength - from);
    std::memcpy(out + delivered, f->window + from, size_t(step));
    delivered += step;
    f->position += step;
  }
  return delivered;
}

int cfi_getc(void* object) {
  unsigned char byte;
  return cfi_read(object, &byte, 1) == 1 ? byte : -1;
}

int cfi_tell(void* object) { return static_cast<ScrambledFile*>(object)->position; }

int cfi_seek(void* object, int offset, int whence) {
  auto* f = static_cast<ScrambledFile*>(object);
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(f->position) + offset; break;
    case 2: {
      int length = sourceLength(f);
      if (length < 0) return -1;
      target = int64_t(length) + offset;
      break;
    }
    default: return -1;
  }
  if (target < 0 || target > INT32_MAX) return -1;
  f->position = int(target);
  f->loaded = false;
  return 0;
}

int cfi_close(void* object) {
  auto* f = static_cast<ScrambledFile*>(object);
  if (f->fd >= 0) close(f->fd);
  StreamIO_Close(f->inner);
  delete f;
  return 0;
}

int openHostFd(const char* hostPath) {
  int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void* openPath(const StreamArg& arg, int variant) {
  if (!arg.path) return nullptr;
  std::filesystem::path host;
  if (!PathResolver_Resolve(arg.path, PathAccess::Read, &host)) return nullptr;
  int fd = openHostFd(host.c_str());
  if (fd < 0) return nullptr;
  auto* f = new ScrambledFile;
  f->variant = variant;
  f->fd = fd;
  return f;
}

void* cfi_open(const StreamArg& arg, const char16_t*) { return openPath(arg, kScrambleCfi); }
void* cfi2_open(const StreamArg& arg, const char16_t*) { return openPath(arg, kScrambleCfi2); }

StreamIOClass makeClass(const char16_t* name, void* (*open)(const StreamArg&, const char16_t*)) {
  StreamIOClass c;
  c.getc = cfi_getc;
  c.read = cfi_read;
  c.tell = cfi_tell;
  c.seek = cfi_seek;
  c.open = open;
  c.close = cfi_close;
  StreamIOClass_setName(c, name);
  return c;
}

}  // namespace

void CfiStream_registerClasses() {
  StreamIO_RegisterClass(makeClass(u"CFI", cfi_open));
  StreamIO_RegisterClass(makeClass(u"CFI2", cfi2_open));
}

StreamIO* CfiStream_openHost(const char* hostPath, int variant) {
  const StreamIOClass* cls = StreamIO_FindClass(variant == kScrambleCfi2 ? u"CFI2" : u"CFI");
  if (!cls) return nullptr;
  int fd = openHostFd(hostPath);
  if (fd < 0) return nullptr;
  auto* f = new ScrambledFile;
  f->variant = variant;
  f->fd = fd;
  return new StreamIO{f, cls, 1};
}

StreamIO* CfiStream_openOver(StreamIO* inner, int variant) {
  const StreamIOClass* cls = StreamIO_FindClass(variant == kScrambleCfi2 ? u"CFI2" : u"CFI");
  if (!cls || !inner) return nullptr;
  StreamIO_AddRef(inner);
  auto* f = new ScrambledFile;
  f->variant = variant;
  f->inner = inner;
  return new StreamIO{f, cls, 1};
}
