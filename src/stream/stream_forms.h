// Helpers of the base layer that work over streams: the length-prefixed string, RIFF chunk
// search and the file test through the stream class FILE.
#pragma once
#include <cstdint>

struct StreamIO;

// Writes s as a length-prefixed string in its UTF-16 form (u32 byte count with bit 31 set, then
// the units and the terminator). Returns the result of the body write; -1 for a null s.
int WStr_Write(const char16_t* s, StreamIO* stream);
// Reads one length-prefixed string (UTF-16 body, or CP932 text without bit 31) as a new string
// freed with free(). Null, with a debug line, for a short read, an odd UTF-16 byte count or a
// body without its terminator. The count is never trusted for the allocation: the body is read
// in pieces, so a damaged count costs no more memory than the bytes the stream really holds.
char16_t* WStr_Read(StreamIO* stream);

// RIFF chunks over a stream positioned at a chunk header (u32 identifier, u32 content size,
// content padded to an even length). `range` is the number of bytes to search.
int Riff_HasChunk(StreamIO* stream, uint32_t id, int range, uint32_t* size);
int Riff_FindNthChunk(StreamIO* stream, uint32_t id, int n, int range, uint32_t* size = nullptr);
int Riff_FindChunk(StreamIO* stream, uint32_t id, uint32_t form, int range, uint32_t* size);
constexpr uint32_t Riff_Id(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// True when FILE can open the path (archive members and CONTAINER|MEMBER paths count).
bool File_Exists(const char16_t* path);
