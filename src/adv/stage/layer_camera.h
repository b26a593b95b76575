// The layer cameras of the scenario: named cameras, each four tracks (field of view, position,
// rotation, zoom; adv/stage/tween3.h) turned every frame into a view and a projection, perspective or
// orthographic. After a reset the list holds "0" (current, visible) and "1" (hidden); the scene
// root draws through the current camera, and a second time through "1" beyond the splitter
// when "1" is visible. The "layercamera" tag changes them. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "adv/stage/tween3.h"
#include "platform/gfx/gfx_math.h"

struct StreamIO;
struct XmlNode;

struct Camera {
  std::u16string name;
  int32_t perspective = 0;
  int32_t visible = 0;
  Tween3 fieldOfView;  // x: the vertical angle in degrees
  Tween3 position;
  Tween3 rotation;  // x: degrees about the view axis
  Tween3 zoom;
  D3DXMATRIX view;
  D3DXMATRIX projection;
};

inline constexpr float CAMERA_DEFAULT_FOV = 90.0f;  // a perspective camera never given one

void CameraList_create();   // start-up: the list, reset
void CameraList_destroy();  // shut-down
void CameraList_reset();    // "0" current and visible, "1" hidden
int CameraList_add(const char16_t* name);   // the new index
int CameraList_find(const char16_t* name);  // any case; -1 when none
int CameraList_count();
Camera* CameraList_get(int index);  // null outside
int CameraList_current();
void CameraList_setCurrent(int index);
void CameraList_update();  // every camera's matrices at the game time
void CameraList_updateCamera(Camera* camera, uint32_t time);

// Copies of the matrices; the projection carries the display's aspect correction unless the
// aspect mode is 4:3. False (identity) for an index outside the list.
bool Camera_getMatrices(int index, D3DXMATRIX* view, D3DXMATRIX* projection);
bool Camera_getCurrentMatrices(D3DXMATRIX* view, D3DXMATRIX* projection);
bool Camera_isVisible(int index);
void Camera_getPosition(float out[3]);  // the current camera's position target
uint32_t Camera_getEndTime();          // the latest end of the current camera's active tracks
void Camera_applyTag(const XmlNode* tag);

void CameraList_save(StreamIO* stream);
// False when the record is damaged (the list then holds the reset's two cameras).
bool CameraList_load(StreamIO* stream);
