// Message strings: UTF-16 scenario text with inline control codes, the walker that measures
// them, copying/expanding/normalising, the saved form, and the kinsoku (line-break) table.
//
// Codes (where a code may stand: at the top level or inside a group, not inside an operand):
//   0 end (of the string, or of a group)   1 r,g,b colour   2 default colour   3 n size
//   4 default size   6 n external-character picture   10 line break   7 sub,...: extended code
// Sub-codes after 7:
//   1 base,10,ruby,0 ruby group   2 n alignment   3 default alignment   4 soft line break
//   6 reveal mark   7 text,0,string,0 annotated text   8 file,0 voice start   9 voice end
//   10 n / 11 hideable block   12 name,0 substitution   13 n / 14 numeric setting
//   15 / 16 slant on / off   60 ('<') tag,0 inline tag
// Any other sub-code value is read as if it were the next unit. Groups carry their own zero,
// so a message string is not a C string: its length comes from the walker.
//
// The queries assume a well-formed string (the converter's output, or one that passed
// MsgText_Validate, which Stream_ReadBlob applies to everything it reads). Groups nest at most
// 256 deep; deeper content ends the walk.
#pragma once
#include <cstddef>
#include <cstdint>

class BinSource;
class BinSink;
struct StreamIO;

int MsgText_VisibleLength(const char16_t* text);
int MsgText_ByteLength(const char16_t* text);  // bytes before the terminating zero
// first/last: visible counts at the start and end of segment n; last is -1 when there is none.
int MsgText_SegmentRange(const char16_t* text, int n, int* first, int* last);
int MsgText_SegmentCount(const char16_t* text);
int MsgText_MarkPosition(const char16_t* text, int n);
// The unit index of voice span n's file name (-1 when there is none); first and last are the
// visible counts at its start and end, -1 for a point the walk did not meet.
int MsgText_VoiceSpan(const char16_t* text, int n, int* first, int* last);
int MsgText_VoiceCount(const char16_t* text);
int MsgText_VoiceOfSegment(const char16_t* text, int n);
// Where revealing from start stops next: after a reveal mark, at an inline tag met after at
// least one character, or after the terminating zero. count gets the visible characters passed.
int MsgText_NextStop(const char16_t* text, int start, int* count);

// True when units[0..count) holds a whole message string: every walk over it ends at its
// terminating zero within the buffer, and groups nest at most 256 deep.
bool MsgText_Validate(const char16_t* units, size_t count);

void MsgText_Copy(char16_t* dest, const char16_t* src);  // MsgText_ByteLength + 2 bytes
char16_t* WStr_DupLocked(const char16_t* src);            // malloc'd copy; null for null
// Substitution text for a name; null or "" substitutes nothing.
using MsgTextSubst = const char16_t* (*)(const char16_t* name);
// Copies src with substitution groups replaced (dest null: only measures). Returns the length
// in units including the terminator.
int MsgText_Expand(char16_t* dest, const char16_t* src, MsgTextSubst subst);
// Copies src without substitution groups and soft line breaks (the message log's text).
int MsgText_Normalize(char16_t* dest, const char16_t* src);

// Saved form: u32 byte count including the terminating unit, then the bytes; null is the u32 0.
int MsgText_Write(const char16_t* text, BinSink* sink);
int MsgText_Write(const char16_t* text, StreamIO* stream);
// A new malloc'd string; the u32 0 gives "". Null for damaged data (odd or short length, a
// string that does not end within its bytes).
char16_t* Stream_ReadBlob(BinSource* src);
char16_t* Stream_ReadBlob(StreamIO* stream);

void MsgText_Lock();
void MsgText_Unlock();
void MsgText_InitLocks();
void MsgText_FreeLocks();

// Kinsoku table.
int Kinsoku_find(char16_t unit);           // slot or -1
int Kinsoku_mayStartLine(char16_t unit);   // 0 for closing brackets, small kana, punctuation
int Kinsoku_mayEndLine(char16_t unit);     // 0 for opening brackets and currency signs
