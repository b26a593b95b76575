#include "adv/layer_camera.h"

// STAND-IN(scenario cameras): there are no cameras to create.
void CameraList_create() {}
// STAND-IN(scenario cameras): there are no cameras to free.
void CameraList_destroy() {}
