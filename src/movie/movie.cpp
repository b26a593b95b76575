#include "movie/movie.h"

#include "platform/debug_log.h"

// STAND-IN(movie player): no movie is read; every probe fails with a debug line.
bool Movie_Probe(const char16_t* path, int32_t*, int32_t*) {
  DebugLog(u"! Movie_Probe : movies are not available : %s\n", path ? path : u"");
  return false;
}
