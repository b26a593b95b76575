// DECI and ENCO over OpenSSL's Camellia-128 in ECB mode, one block per call, no padding by
// the library (we pad with zeros ourselves).
#include "stream/cipher.h"

#include <openssl/evp.h>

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

// An ECB context holding the expanded key schedule.
EVP_CIPHER_CTX* newContext(const uint8_t key[16], bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return nullptr;
  if (EVP_CipherInit_ex(ctx, EVP_camellia_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  return ctx;
}

bool runBlock(EVP_CIPHER_CTX* ctx, const uint8_t in[16], uint8_t out[16]) {
  int len = 0;
  return EVP_CipherUpdate(ctx, out, &len, in, 16) == 1 && len == 16;
}

struct CipherStream {
  StreamIO* inner = nullptr;
  EVP_CIPHER_CTX* ctx = nullptr;
  uint8_t block[16] = {};
  int used = 0;         // DECI: bytes consumed from block; ENCO: bytes filled
  int available = 0;    // DECI: plaintext bytes in block (0 at the end of the data)
  int total = 0;        // bytes given or delivered
};

CipherStream* newStream(StreamIO* inner, bool encrypt) {
  if (!inner) return nullptr;
  uint8_t key[kCipherKeySize];
  currentKey(key);
  EVP_CIPHER_CTX* ctx = newContext(key, encrypt);
  std::memset(key, 0, sizeof key);
  if (!ctx) {
    DebugLog(u"! cipher : Camellia is not available\n");
    StreamIO_Close(inner);
    return nullptr;
  }
  auto* s = new CipherStream;
  s->inner = inner;
  s->ctx = ctx;
  return s;
}

// Reads and decrypts the next block. A short block (damaged or cut data) ends the stream.
void nextBlock(CipherStream* s) {
  uint8_t cipher[16];
  int got = StreamIO_ReadFull(s->inner, cipher, 16);
  s->used = 0;
  s->available = (got == 16 && runBlock(s->ctx, cipher, s->block)) ? 16 : 0;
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
  if (runBlock(s->ctx, s->block, cipher)) StreamIO_Write(s->inner, cipher, 16);
  else DebugLog(u"! ENCO : encryption failed\n");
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
  EVP_CIPHER_CTX_free(s->ctx);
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

bool Camellia128_encryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  EVP_CIPHER_CTX* ctx = newContext(key, true);
  if (!ctx) return false;
  bool ok = runBlock(ctx, in, out);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool Camellia128_decryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  EVP_CIPHER_CTX* ctx = newContext(key, false);
  if (!ctx) return false;
  bool ok = runBlock(ctx, in, out);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}
