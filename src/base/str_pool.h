// Interned strings shared by the XML tree and the SVG code.
//
// A PooledString is a reference-counted record holding one exact text (case matters: "Fill" and
// "fill" are two records). Interning the same text again returns the same record with one more
// reference, so the many repeated names and values of SVG documents share storage and compare
// by pointer. The pool has its own lock; every operation is safe from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct PooledString;  // opaque: use the functions below

// Creates the pool once; later calls do nothing. The pool also comes into being on first use.
void StrPool_init();
// Frees every record still in the pool (at shut-down, after every user has gone).
void StrPool_shutdown();

PooledString* StrPool_intern(const char16_t* text);           // null text interns ""
PooledString* StrPool_internView(std::u16string_view text);
void StrPool_addRef(PooledString* s);
void StrPool_release(PooledString* s);  // null ignored; the last release frees the record
const char16_t* StrPool_text(const PooledString* s);  // "" for null
size_t StrPool_length(const PooledString* s);         // 0 for null
bool StrPool_isEmpty(const PooledString* s);          // null or ""
uint32_t StrPool_refCount(const PooledString* s);     // for tests and diagnostics
size_t StrPool_count();                               // live records
