// DECI and ENCO over OpenSSL's Camellia-128 block functions in ECB mode, one block per call,
// padded with zeros by us. The block functions are linked from OpenSSL's static archive
// (cmake/deps.cmake): a few kilobytes, where the shared library would be loaded and relocated
// whole at every start of every program.
#include "stream/cipher.h"

// The block functions are marked deprecated in favour of the EVP interface, which needs the
// whole library and its providers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/camellia.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

struct CipherKey {
  std::mutex lock;
  uint8_t key[kCipherKeySize];
  CipherKey() { std::memcpy(key, CipherStream_defaultKey(), kCipherKeySize); }
};

CipherKey& cipherKey() {
  static CipherKey& k = *new CipherKey;  // never destroyed
  return k;
}

void currentKey(uint8_t out[kCipherKeySize]) {
  CipherKey& k = cipherKey();
  std::lock_guard<std::mutex> guard(k.lock);
  std::memcpy(out, k.key, kCipherKeySize);
}

// The expanded key schedule and the direction it runs in.
struct CipherContext {
  CAMELLIA_KEY schedule;
  bool encrypt = false;
};

bool initContext(CipherContext* ctx, const uint8_t key[16], bool encrypt) {
  ctx->encrypt = encrypt;
  return Camellia_set_key(key, 128, &ctx->schedule) == 0;
}

void runBlock(const CipherContext& ctx, const uint8_t in[16], uint8_t out[16]) {
  Camellia_ecb_encrypt(in, out, &ctx.schedule, ctx.encrypt ? CAMELLIA_ENCRYPT : CAMELLIA_DECRYPT);
}

void clearContext(CipherContext* ctx) { OPENSSL_cleanse(ctx, sizeof *ctx); }

struct CipherStream {
  StreamIO* inner = nullptr;
  CipherContext ctx;
  uint8_t block[16] = {};
  int used = 0;         // DECI: bytes consumed from block; ENCO: bytes filled
  int available = 0;    // DECI: plaintext bytes in block (0 at the end of the data)
  int total = 0;        // bytes given or delivered
};

CipherStream* newStream(StreamIO* inner, bool encrypt) {
  if (!inner) return nullptr;
  uint8_t key[kCipherKeySize];
  currentKey(key);
  auto* s = new CipherStream;
  bool ok = initContext(&s->ctx, key, encrypt);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    DebugLog(u"! cipher : Camellia is not available\n");
    clearContext(&s->ctx);
    delete s;
    StreamIO_Close(inner);
    return nullptr;
  }
  s->inner = inner;
  return s;
}

// Reads and decrypts the next block. A short block (damaged or cut data) ends the stream.
void nextBlock(CipherStream* s) {
  uint8_t cipher[16];
  int got = StreamIO_ReadFull(s->inner, cipher, 16);
  s->used = 0;
  s->available = 0;
  if (got != 16) return;
  runBlock(s->ctx, cipher, s->block);
  s->available = 16;
}

void* deci_open(const StreamArg& arg, const char16_t* parameter) {
  CipherStream* s = newStream(StreamFilter_openInner(arg, parameter, u"FILE"), false);
  if (s) nextBlock(s);
  return s;
}

// Delivers the decrypted bytes; at the end of the ciphertext the read is short.
int deci_read(void* object, void* buffer, int count) {
  auto* s = static_cast<CipherStream*>(object);
  auto* out = static_cast<uint8_t*>(buffer);
  int delivered = 0;
  while (delivered < count && s->available > 0) {
    if (s->used == s->available) {
      nextBlock(s);
      continue;
    }
    int step = std::min(count - delivered, s->available - s->used);
    std::memcpy(out + delivered, s->block + s->used, size_t(step));
    s->used += step;
    delivered += step;
  }
  s->total += delivered;
  return delivered;
}

int cipher_tell(void* object) { return static_cast<CipherStream*>(object)->total; }

void* enco_open(const StreamArg& arg, const char16_t* parameter) {
  return newStream(StreamFilter_openInner(arg, parameter, u"FILE_O"), true);
}

void flushBlock(CipherStream* s) {
  uint8_t cipher[16];
  runBlock(s->ctx, s->block, cipher);
  StreamIO_Write(s->inner, cipher, 16);
  std::memset(s->block, 0, sizeof s->block);
  s->used = 0;
}

int enco_write(void* object, const void* buffer, int count) {
  auto* s = static_cast<CipherStream*>(object);
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (count <= 0) return 0;
  s->total += count;
  for (int left = count; left > 0;) {
    int step = std::min(left, 16 - s->used);
    std::memcpy(s->block + s->used, in, size_t(step));
    s->used += step;
    in += step;
    left -= step;
    if (s->used == 16) flushBlock(s);
  }
  return count;
}

int cipher_close(void* object) {
  auto* s = static_cast<CipherStream*>(object);
  clearContext(&s->ctx);
  StreamIO_Close(s->inner);
  std::memset(s->block, 0, sizeof s->block);
  delete s;
  return 0;
}

int enco_close(void* object) {
  auto* s = static_cast<CipherStream*>(object);
  if (s->used > 0) flushBlock(s);
  return cipher_close(object);
}

}  // namespace

const uint8_t* CipherStream_defaultKey() {
  static const uint8_t key[kCipherKeySize] = {'T', 'w', '8', 'c', 'R', 'e', '4', 'P',
                                              'z', 'Q', 'a', '7', 'L', 'm', '2', 'D'};
  return key;
}

void CipherStream_setKey(const uint8_t key[kCipherKeySize]) {
  if (!key) return;
  CipherKey& k = cipherKey();
  std::lock_guard<std::mutex> guard(k.lock);
  std::memcpy(k.key, key, kCipherKeySize);
}

void DeciStream_register() {
  StreamIOClass c;
  c.read = deci_read;
  c.tell = cipher_tell;
  c.open = deci_open;
  c.close = cipher_close;
  StreamIOClass_setName(c, u"DECI");
  StreamIO_RegisterClass(c);
}

void EncoStream_register() {
  StreamIOClass c;
  c.write = enco_write;
  c.tell = cipher_tell;
  c.open = enco_open;
  c.close = enco_close;
  StreamIOClass_setName(c, u"ENCO");
  StreamIO_RegisterClass(c);
}

namespace {

bool oneBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16], bool encrypt) {
  CipherContext ctx;
  bool ok = initContext(&ctx, key, encrypt);
  if (ok) runBlock(ctx, in, out);
  clearContext(&ctx);
  return ok;
}

}  // namespace

bool Camellia128_encryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  return oneBlock(key, in, out, true);
}

bool Camellia128_decryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  return oneBlock(key, in, out, false);
}
