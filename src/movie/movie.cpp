#include "movie/movie.h"

#include "platform/debug_log.h"

bool Movie_Probe(const char16_t* path, int32_t*, int32_t*) {
  DebugLog(u"! Movie_Probe : movies are not available : %s\n", path ? path : u"");
  return false;
}
