// Fuzzes Movie_Probe: any bytes as a movie file; the probe answers true only with a picture
// size of at least 1 x 1 and closes what it opened.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "movie/movie.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_movie_probe");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder_put("movie/m.webm", std::string(reinterpret_cast<const char*>(data), size));
  int32_t w = 0, h = 0;
  if (Movie_Probe(u"movie\\m.webm", &w, &h) && (w < 1 || h < 1)) std::abort();
  return 0;
}
