// Movies: WebM files (VP8 video, Vorbis audio) decoded by a worker pool and shown by the MOVIE3D
// layer class.
//
// Not built yet: Movie_Probe answers false for every file, so nothing that needs a movie's size
// (the generated movie pages) is made.
#pragma once
#include <cstdint>

// The video size of the movie file; false when it cannot be read.
bool Movie_Probe(const char16_t* path, int32_t* width, int32_t* height);
