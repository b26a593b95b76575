// Scrambled files: the classes CFI and CFI2 read files stored with our 16-byte block scrambler
// (two variants, each with its own constants and rotation tables). A block is keyed by its
// position in the file; scrambled files are always stored as whole blocks.
//
// The constants are this engine's own: archives scrambled by the original engine's tools use
// other constants and cannot be read here.
#pragma once
#include <cstddef>
#include <cstdint>

struct StreamIO;

enum ScrambleVariant { kScrambleCfi = 1, kScrambleCfi2 = 2 };

// In place, over whole 16-byte blocks starting at a file offset that is a multiple of 16.
void Scramble_descramble(int variant, uint64_t fileOffset, unsigned char* data, size_t length);
void Scramble_scramble(int variant, uint64_t fileOffset, unsigned char* data, size_t length);

// Registers CFI and CFI2 (StreamIOMan_Setup calls it).
void CfiStream_registerClasses();
// Opens a host path (already resolved) or a stream (for a scrambled container stored inside
// another archive; offsets count from the stream's start) with the given variant.
StreamIO* CfiStream_openHost(const char* hostPath, int variant);
StreamIO* CfiStream_openOver(StreamIO* inner, int variant);  // adds a reference to inner
