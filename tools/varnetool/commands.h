// varnetool: one program with subcommands for looking at what the engine makes of its data.
//
// A subcommand registers itself from its own file:
//   static int Run(int argc, char** argv);   // argv[0] is the subcommand's name
//   VARNETOOL_COMMAND(xml, "xml FILE        print the parsed XML tree", Run);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/gfx/gfx_device.h"

struct DibImage;

struct ToolCommand {
  const char* name;
  const char* usage;  // one line: arguments and what it does
  int (*run)(int argc, char** argv);
};

// Called by the registration macro during static initialisation.
bool ToolCommand_Register(const ToolCommand& cmd);

// Helpers shared by subcommands.
bool Tool_ReadFile(const char* path, std::string* bytes);  // host path, whole file
void Tool_Print(const std::u16string& text);               // UTF-8 to stdout
// The screen camera of the device (y down, one unit per pixel) for a w x h target.
void Tool_ScreenCamera(float w, float h);
// X8R8G8B8 rows (top-down, pitch bytes apart) as an RGB PNG at a host path.
bool Tool_WriteRowsPng(const char* path, const uint8_t* rows, uint32_t w, uint32_t h, int32_t pitch);
// Presented X8R8G8B8 pixels (rows top-down) as an RGB PNG at a host path.
bool Tool_WriteFramePng(const char* path, const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h);
// A 32-bit DIB (bottom-up, blue green red alpha) as an RGBA PNG with its alpha.
bool Tool_WriteDibPng(const char* path, const DibImage* image);
// Pictures by name as the game reads them (image_command.cpp), after the resource types: the
// DIB chain's "@" filters and inline tags, whose tags the scenario's tag parser reads (the
// presentation's table of services, filled as the program fills it).
void Tool_UsePictureNames();

// The layer tree drawn over a background colour with the cameras as they stand, presented and
// written as a PNG at a host path (svg_command.cpp).
bool Tool_WriteTreePng(const char* path, uint32_t background = 0xFF000000);

// SVG documents headless (svg_command.cpp): the document's size within 1..4096 (640 x 480 when
// it gives none); a device of that size with the resource types and the layer tree; the tree
// drawn (Tool_WriteTreePng); everything stopped again.
struct XmlDocument;
void Tool_SvgDocumentSize(XmlDocument* doc, int* width, int* height);
// The back buffer is scale times the screen (a balloon drawn at a window's scale).
bool Tool_StartSvgScene(int width, int height, float scale = 1);
void Tool_StopSvgScene();

// The game's own screens for a subcommand (game_scene.cpp). Tool_OpenGame: paths resolved from
// the game folder (the working folder without one), the streams, the tables of calls up and the
// engine ini. Tool_StartFonts: FreeType and the fonts the ini chooses, the first one selected
// when it chooses none. Tool_ShowGameScreen (after the device, the layer tree and the system
// unit): the system screens made and the game screen shown, as at the end of start-up, its scene
// root's cameras applied.
void Tool_OpenGame(const char* game);
void Tool_StartFonts();
void Tool_ShowGameScreen();
// The system unit, the fonts, the scene and the game folder stopped again (after the
// subcommand's own layers and lists).
void Tool_StopGame();
// Waits in real time (two minutes at most, for a loader that hangs) until the loader threads
// have nothing queued or in hand (game_scene.cpp). The fake clocks of the shots stand while
// pictures load, so a shot at game time T shows every load finished by then, however busy the
// machine is.
void Tool_WaitForLoaders();
// "T1,T2,.." in seconds (each within 0..maxSeconds) as the labels given and milliseconds; false
// for an empty list or a time that is not one.
bool Tool_ParseTimes(const std::string& text, double maxSeconds, std::vector<std::string>* labels,
                     std::vector<uint32_t>* times);

// The spine's windows as start-up makes them (the main window and its render window, shown), the
// layer tree and the device presenting into the render window (window_command.cpp). The window
// system, the ShellGame table and the device's settings are the caller's. False when the device
// cannot start.
bool Tool_OpenMainWindow();

// The demos of the device's effects (the effect files must be found through the path
// resolver): a checker board and the same through the two blur passes, in render targets of
// the screen's size that the caller releases; eight colour bars as a YUV frame over dst.
bool Tool_BlurCheckerBoard(IDirect3DTexture9** plain, IDirect3DTexture9** blurred);
bool Tool_DrawYuvBars(const RectF& dst);

#define VARNETOOL_COMMAND(name, usage, fn) \
  static const bool varnetool_registered_##name = ToolCommand_Register({#name, usage, fn})
