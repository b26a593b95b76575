// Motion-character support at the presentation: the timelines, variables, motion players and
// their blur of the resource group (resource/motion_timeline.h, motion_device.h, motion_blur.h),
// and realize particles made from a mesh.
#pragma once
#include "resource/motion_blur.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"

struct RealizeParticles;
// Realize particles over the ".x" mesh at the path: each particle on a triangle picked by area,
// at a random point of it (times 1000) moved by up to 49 in x and y, its start 2 ms after the
// previous one's. Null when the mesh does not load or has no triangles.
RealizeParticles* RealizeParticles_fromMesh(const char16_t* path);
