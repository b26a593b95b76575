#include "adv/layer_camera.h"

void CameraList_create() {}
void CameraList_destroy() {}
