// The engine's side of motion players: reading motion data (".psb" whole, ".psbz" inflated), the
// texture filters applied to it before a player is made ("col", "sil", "inv" after '@' in the
// name), and the interface of the motion device that makes and runs players.
//
// The device is an outside component that this system does not contain: none is installed, so
// no player is ever made and motion pictures fall back to pictures. Tests install a recording
// device with Motion_setDevice. Every call into a player goes through the device table below and
// is made only while a device is installed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Resource;

// A pixel pass over the textures inside motion data: pixels are bytes blue, green, red, alpha.
using MotionTexturePass = void (*)(uint8_t* bgra, size_t pixels, void* context);

struct MotionDevice {
  // A player from motion data (the bytes stay the caller's); null when the data is not usable.
  void* (*createPlayer)(void* user, const uint8_t* data, size_t size);
  // Runs pass over every texture inside the data, in place.
  void (*filterTextures)(void* user, uint8_t* data, size_t size, MotionTexturePass pass, void* context);
  void (*releasePlayer)(void* user, void* player);
  void (*resetPlayer)(void* user, void* player, int mode);
  void (*startPlayer)(void* user, void* player);
  // Timelines the player holds: list 0 and list 1, counted and named (UTF-8).
  int (*timelineCount)(void* user, void* player, int list);
  const char* (*timelineName)(void* user, void* player, int list, int index);
  void (*blendTimeline)(void* user, void* player, const char* name, int frames);
  void (*playTimeline)(void* user, void* player, const char* name, int mode);
  bool (*isTimelinePlaying)(void* user, void* player, const char* name);
  float (*getVariable)(void* user, void* player, const char* name);
  void (*setVariable)(void* user, void* player, const char* name, float value, float frames, float easing);
  void (*setScale)(void* user, void* player, const char* name, float value);
  void (*startWind)(void* user, void* player, const float* settings);  // start, goal, speed, min, max
  void (*stopWind)(void* user, void* player);
  void (*setColour)(void* user, void* player, uint32_t argb);
  void (*setPair)(void* user, void* player, float a, float b);
  void (*setMode)(void* user, void* player, int mode);
  void (*draw)(void* user, void* player);
  void (*getInfo)(void* user, void* player, float* a, float* b);
  void (*setValues)(void* user, void* player, float a, float b);
  // The drawing device is lost or was reset; one step of every player; shut-down.
  void (*deviceLost)(void* user);
  void (*deviceReset)(void* user);
  void (*tick)(void* user);
  void (*releaseAll)(void* user);
  void* user;
};

// Installs the device (copied; null removes it). Installed before players are made.
void Motion_setDevice(const MotionDevice* device);
// The installed device, null when there is none.
const MotionDevice* Motion_device();

// Motion data of a path: ".psb" read whole (a missing one is tried again with "z" appended);
// anything else must be "PSBZ", a u32 length and a zlib stream inflating to exactly that length.
// False (out empty) when the file is missing, short, not such data or inflates to another length.
bool MotionData_read(const char16_t* path, std::vector<uint8_t>* out);
// The same over the bytes of a ".psbz" file.
bool MotionData_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// ---- texture filters ------------------------------------------------------------------------

// A colour "#rgb" (each digit 0 to 15, not widened), "#rrggbb" or a colour keyword; false for
// anything else.
bool ColorFilter_parseColour(const char16_t* text, uint8_t* red, uint8_t* green, uint8_t* blue);
// Each pixel moved towards the gradient entry of its grey by amount / 255 (table: 256 entries of
// blue, green, red and a fourth byte).
void TextureFilter_colourise(uint8_t* bgra, size_t pixels, const uint8_t* table, int amount);
// Every pixel the colour, its alpha kept.
void TextureFilter_silhouette(uint8_t* bgra, size_t pixels, uint8_t red, uint8_t green, uint8_t blue);
// Each of blue, green, red moved towards its inverse by amount / 255.
void TextureFilter_invert(uint8_t* bgra, size_t pixels, int amount);

// The filter options after '@' of a motion name: "col COLOUR [PERCENT]", "sil COLOUR",
// "inv [PERCENT]". Kind 0 when the options name no filter.
struct MotionFilter {
  enum Kind { kNone, kColourise, kSilhouette, kInvert } kind = kNone;
  uint8_t red = 0, green = 0, blue = 0;
  int amount = 0;  // 0..255 of percent
};
MotionFilter MotionFilter_parse(const char16_t* options);
// Runs the filter over pixels (nothing for kNone).
void MotionFilter_apply(const MotionFilter& filter, uint8_t* bgra, size_t pixels);

// ---- players --------------------------------------------------------------------------------

// A player from a key "path[@options]": the data read, filtered, handed to the device and reset.
// Null without a device, or when the data or the device fails.
void* Motion_createPlayer(const char16_t* key);
void Motion_releasePlayer(void* player);  // null-safe

// The drawing device's loss (the motion device told, the blur's targets and device objects
// released) and reset (only with a motion device: it is told, the blur restored); resource/
// motion_blur.cpp.
void Motion_onDeviceLost();
void Motion_onDeviceReset();
// The device's per-frame step and shut-down (nothing without a device).
void Motion_tick();
void Motion_releaseAll();
// The player's two values (0 without one); hand two values to a resource's player.
void Motion_getPlayerInfo(void* player, float* a, float* b);
