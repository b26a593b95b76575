// The frame render. The render list and its cameras are not built yet: a frame is the cleared
// back buffer.
#include "render/direct3d.h"
#include "scene/frame_layer.h"

void FrameLayer_renderFrame() {
  if (!Direct3D_beginScene()) return;
  Render_clear();
  Direct3D_endScene();
}
