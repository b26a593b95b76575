// Types and constants of the software 3D device (our stand-in for the Direct3D 9 device the
// renderer was written against). Names and numbers follow the Direct3D 9 names the engine's
// code and data use; only the subset the renderer needs exists. Values outside that subset
// are refused with D3DERR_INVALIDCALL where a setter can see them.
#pragma once
#include <cstdint>

using GfxResult = int32_t;  // 0 success, negative failure codes below

inline constexpr GfxResult D3D_OK = 0;
inline constexpr GfxResult D3DERR_INVALIDCALL = static_cast<GfxResult>(0x8876086Cu);
inline constexpr GfxResult D3DERR_NOTAVAILABLE = static_cast<GfxResult>(0x8876086Au);
inline constexpr GfxResult D3DERR_DEVICELOST = static_cast<GfxResult>(0x88760868u);
inline constexpr GfxResult D3DERR_DEVICENOTRESET = static_cast<GfxResult>(0x88760869u);
inline constexpr GfxResult D3DERR_DRIVERINTERNALERROR = static_cast<GfxResult>(0x88760827u);
inline constexpr GfxResult D3DERR_OUTOFVIDEOMEMORY = static_cast<GfxResult>(0x8876017Cu);
inline constexpr GfxResult D3DERR_WASSTILLDRAWING = static_cast<GfxResult>(0x8876021Cu);
inline constexpr GfxResult E_GFX_OUTOFMEMORY = static_cast<GfxResult>(0x8007000Eu);
inline constexpr GfxResult E_GFX_FAIL = static_cast<GfxResult>(0x80004005u);  // an effect that does not compile
inline constexpr GfxResult D3DXERR_INVALIDDATA = static_cast<GfxResult>(0x88760B59u);
inline constexpr bool Gfx_Failed(GfxResult r) { return r < 0; }

inline constexpr uint32_t D3D_SDK_VERSION = 32;

using D3DCOLOR = uint32_t;  // 0xAARRGGBB

// Pixel formats.
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_L8 = 50,
  D3DFMT_INDEX16 = 101,
};

enum D3DPOOL : uint32_t {
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
};

inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
inline constexpr uint32_t D3DLOCK_READONLY = 0x10;

enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VERTEXBUFFER = 6,
};

// Flexible vertex format bits (positions are untransformed x, y, z floats).
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_TEX2 = 0x200;

enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_WORLD = 256,
};

// Render states. The device interprets those listed in the first group; the second group is
// accepted and stored (the device has no depth buffer, no lighting, no dithering).
enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_LIGHTING = 137,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_BLENDOP = 171,
};
inline constexpr uint32_t GFX_RENDER_STATE_COUNT = 256;

enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DBLENDOP : uint32_t {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};

enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

enum D3DCULL : uint32_t {
  D3DCULL_NONE = 1,
  D3DCULL_CCW = 3,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_COLORARG0 = 26,  // the weight of D3DTOP_LERP
  D3DTSS_ALPHAARG0 = 27,
};

enum D3DTEXTUREOP : uint32_t {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_ADD = 7,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_LERP = 22,  // arg0 x arg1 + (1 - arg0) x arg2, per channel
};

// Texture arguments.
inline constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DTA_TFACTOR = 3;

enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};

enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,  // the device's initial state; kept so untouched samplers work
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
};

inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

enum D3DDEVTYPE : uint32_t {
  D3DDEVTYPE_HAL = 1,
  D3DDEVTYPE_REF = 2,
  D3DDEVTYPE_SW = 3,
};

inline constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

inline constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;
inline constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
inline constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
inline constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr uint32_t D3DPRESENTFLAG_VIDEO = 0x10;

// Capability bits our device reports.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr uint32_t D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES = 0x10;

// Filters of the surface loader (Gfx_LoadSurfaceFromSurface).
inline constexpr uint32_t D3DX_FILTER_NONE = 1;
inline constexpr uint32_t D3DX_FILTER_POINT = 2;
inline constexpr uint32_t D3DX_FILTER_LINEAR = 3;
inline constexpr uint32_t D3DX_FILTER_BOX = 5;

// Vertex declarations (only FLOAT3 position, FLOAT2 texture coordinates and a colour).
enum D3DDECLTYPE : uint8_t {
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLUSAGE : uint8_t {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_COLOR = 10,
};
struct D3DVERTEXELEMENT9 {
  uint16_t Stream;
  uint16_t Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct GfxRect {  // integer rectangle, right and bottom exclusive
  int32_t left, top, right, bottom;
};
struct GfxPoint {
  int32_t x, y;
};

struct D3DLOCKED_RECT {
  int32_t Pitch;  // bytes from one row to the next
  void* pBits;    // first byte of the locked rectangle
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;
  uint32_t Height;
};

struct D3DVIEWPORT9 {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct D3DDISPLAYMODE {
  uint32_t Width, Height, RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t SwapEffect;
  void* hDeviceWindow;  // the window the device presents to (opaque here)
  int32_t Windowed;
  int32_t EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t PresentationInterval;
};

struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  uint32_t AdapterOrdinal;
  uint32_t TextureCaps;
  uint32_t DevCaps2;
  uint32_t MaxTextureWidth;
  uint32_t MaxTextureHeight;
  uint32_t MaxTextureBlendStages;
  uint32_t MaxSimultaneousTextures;
  uint32_t MaxUserClipPlanes;
  uint32_t MaxPrimitiveCount;
};

struct D3DDEVICE_CREATION_PARAMETERS {
  uint32_t AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  void* hFocusWindow;
  uint32_t BehaviorFlags;
};

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  uint64_t DriverVersion;  // four 16-bit parts, most significant first
};

// Bytes per pixel of a format (1 for L8 and for anything unknown).
inline constexpr int Gfx_BytesPerPixel(D3DFORMAT f) {
  return (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) ? 4
         : (f == D3DFMT_R5G6B5 || f == D3DFMT_A4R4G4B4) ? 2
                                                         : 1;
}
inline constexpr bool Gfx_IsTextureFormat(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 ||
         f == D3DFMT_A4R4G4B4 || f == D3DFMT_L8;
}
