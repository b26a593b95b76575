// Enciphered streams: DECI decrypts and ENCO encrypts with Camellia-128 (RFC 3713), each
// 16-byte block by itself, the last block padded with zero bytes. The ciphertext does not
// record the plaintext length: a reader reads as many bytes as were written.
//
// The key is a setting: one process-wide 16-byte key, by default the engine's historical key
// (CipherStream_defaultKey). The set-up reads the configured key and passes it to
// CipherStream_setKey before any enciphered stream opens. The key is never logged.
#pragma once
#include <cstdint>

struct StreamIO;

constexpr int kCipherKeySize = 16;

const uint8_t* CipherStream_defaultKey();
void CipherStream_setKey(const uint8_t key[kCipherKeySize]);

void DeciStream_register();
void EncoStream_register();

// One block through Camellia-128 (ECB); false when the library refuses.
bool Camellia128_encryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
bool Camellia128_decryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
