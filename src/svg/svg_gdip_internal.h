// Shared by the two files of the rasteriser (svg_gdip.cpp, svg_gdip_walk.cpp): the rendering's
// state that the element walk reads, valid on the thread holding the rasteriser's lock.
#pragma once

struct VecCanvas;

namespace svggdip {

VecCanvas* Canvas();  // the open canvas, null without one
// Counts one visited element; false once the rendering has visited kSVGMaxDocumentNodes.
bool CountVisit();
int& UseDepth();      // uses being walked
void ForgetPostedBoxes();  // the "open error" boxes not shown yet

}  // namespace svggdip
