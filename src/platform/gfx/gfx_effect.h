// Effects of the software 3D device: our stand-in for the D3DX effect framework.
//
// Effect files (.fx) cannot be compiled here, so the effects are built in: D3DXCreateEffect
// picks one by the file name the source bytes came from (its last path component, any letter
// case) and ignores the bytes themselves; a name with no built-in effect fails like a compile
// error. Each built-in effect has the techniques, parameters and passes its file declares:
//
//   "blurcolor.fx"  technique "PostProcess", one pass: an 8-tap symmetric blur of "colorTex"
//                   (sampler 0, bilinear, the caller's address mode): weight i ("blurWeights",
//                   8 floats) applied at +/- offset i ("texelKernel", 8 float2 in texture
//                   units), all four channels; writes without blending or alpha test.
//   "yuv.fx"        technique "PostProcess", one pass: "SamplerY", "SamplerU", "SamplerV"
//                   (samplers 0 to 2, L8 planes, bilinear, clamped) to opaque RGB, BT.601
//                   limited range (Y 16..235, chroma 16..240 around 128); the caller's blend.
//
// Both transform positions by their matrix "wvp" (row vectors, straight to clip space) and read
// texture coordinate set 0. A further effect is one more row of the table in gfx_effect.cpp.
//
// Begin (flags 0) saves the device states the technique's passes set and End restores them;
// BeginPass applies the pass (render and sampler states, textures, the programmable pass of the
// device) and CommitChanges re-applies the parameters inside a pass. After OnLostDevice the
// effect refuses Begin until OnResetDevice. An effect holds a reference to its device.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_device.h"

using D3DXHANDLE = const void*;  // a technique or parameter of one effect; null when not found

inline constexpr uint32_t D3DXFX_DONOTSAVESTATE = 0x1;

class GfxEffect;

// A block of bytes (the compiler's error text).
class GfxBuffer : public GfxUnknown {
public:
  void* GetBufferPointer() { return bytes_.data(); }
  uint32_t GetBufferSize() { return static_cast<uint32_t>(bytes_.size()); }

private:
  friend GfxResult D3DXCreateEffect(GfxDevice*, const void*, uint32_t, const char*, uint32_t,
                                    GfxEffect**, GfxBuffer**);
  GfxBuffer() = default;
  std::vector<char> bytes_;
};

struct GfxEffectDesc;  // a built-in effect (gfx_effect.cpp)

class GfxEffect : public GfxUnknown {
public:
  ~GfxEffect() override;
  D3DXHANDLE GetTechniqueByName(const char* name);
  // Only top-level parameters exist: parent must be null.
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name);
  D3DXHANDLE GetCurrentTechnique();
  GfxResult SetTechnique(D3DXHANDLE technique);
  // Each setter takes its parameter's kind only; SetFloatArray takes at most the parameter's
  // float count.
  GfxResult SetTexture(D3DXHANDLE parameter, GfxTexture* texture);
  GfxResult SetFloatArray(D3DXHANDLE parameter, const float* values, uint32_t count);
  GfxResult SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix);
  GfxResult Begin(uint32_t* passes, uint32_t flags);
  GfxResult BeginPass(uint32_t pass);
  GfxResult CommitChanges();
  GfxResult EndPass();
  GfxResult End();
  GfxResult OnLostDevice();
  GfxResult OnResetDevice();
  GfxResult GetDevice(GfxDevice** device);  // adds a reference

private:
  friend GfxResult D3DXCreateEffect(GfxDevice*, const void*, uint32_t, const char*, uint32_t,
                                    GfxEffect**, GfxBuffer**);
  struct SavedState {
    uint32_t sampler;  // GFX_MAX_STAGES for a render state
    uint32_t type, value;
  };
  GfxEffect() = default;
  int paramIndex(D3DXHANDLE parameter) const;
  void applyParameters();
  void restoreSaved();

  GfxDevice* device_ = nullptr;
  const GfxEffectDesc* desc_ = nullptr;
  int technique_ = 0;
  D3DXMATRIX matrix_;
  float constants_[GFX_SHADER_CONSTANTS] = {};
  GfxTexture* textures_[GFX_MAX_STAGES] = {};  // by sampler register
  bool begun_ = false, inPass_ = false, lost_ = false;
  uint32_t pass_ = 0;
  std::vector<SavedState> saved_;                    // what Begin found, for End
  GfxTexture* savedTextures_[GFX_MAX_STAGES] = {};  // references taken by Begin
  bool savedTexture_[GFX_MAX_STAGES] = {};
};

// Creates the built-in effect named by srcName (a path; its last component chooses). The bytes
// are not read and the compile flags change nothing. Unknown names give E_GFX_FAIL with the error text in *errors
// (when errors is not null; the caller releases it).
GfxResult D3DXCreateEffect(GfxDevice* device, const void* srcData, uint32_t srcDataLen,
                           const char* srcName, uint32_t flags, GfxEffect** effect,
                           GfxBuffer** errors);

using ID3DXEffect = GfxEffect;
using ID3DXBuffer = GfxBuffer;
