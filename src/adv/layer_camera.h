// The layer cameras of the scenario. Not built yet: there are no cameras to create or free.
#pragma once

void CameraList_create();
void CameraList_destroy();
