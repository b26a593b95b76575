// The stored form of interned strings: a length-prefixed string read into the pool, or a pooled
// string written as one. Used by the binary XML tree and the SVG values.
#pragma once
#include "base/str_pool.h"

class BinSource;
class BinSink;
struct StreamIO;

// Length-prefixed string in, interned; null when the data is damaged.
PooledString* StrPool_read(BinSource* src);
bool StrPool_write(const PooledString* s, BinSink* sink);
PooledString* StrPool_read(StreamIO* stream);
bool StrPool_write(const PooledString* s, StreamIO* stream);
