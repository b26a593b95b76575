// Shared set-up of the render tests: a device with a small back buffer and the screen camera
// (y down, one unit per pixel), as the frame render sets it.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "render/direct3d.h"
#include "render/draw.h"

inline void SetScreenCamera(int w, int h) {
  D3DXMATRIX flip, look, view, proj;
  D3DXVECTOR3 eye = {w / 2.0f, -h / 2.0f, -300}, at = {w / 2.0f, -h / 2.0f, 0}, up = {0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(&view, &flip, &look);
  D3DXMatrixOrthoLH(&proj, static_cast<float>(w), static_cast<float>(h), 1, 1000);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &proj);
}

// The back buffer's pixel at (x, y), alpha dropped.
inline uint32_t BackBufferPixel(int x, int y) {
  IDirect3DSurface9* bb = Render_getBackBuffer();
  D3DLOCKED_RECT lr;
  EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x];
  bb->UnlockRect();
  bb->Release();
  return v & 0xFFFFFF;
}

class RenderTest : public ::testing::Test {
protected:
  void SetUp() override { Init(128); }
  void TearDown() override { Direct3D_release(); }
  void Init(int backBufferWidth) {
    Direct3D_release();
    Direct3DSettings s;
    s.backBufferWidth = backBufferWidth;
    s.backBufferHeight = backBufferWidth * 9 / 16;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    w_ = backBufferWidth;
    h_ = backBufferWidth * 9 / 16;
    ASSERT_TRUE(Direct3D_beginScene());
    SetScreenCamera(w_, h_);
  }
  // The back buffer's pixel at (x, y), alpha dropped.
  uint32_t Pixel(int x, int y) { return BackBufferPixel(x, y); }
  // The back buffer's pixels after a clear to `clear` and `draw`.
  template <class F>
  std::vector<uint32_t> Frame(uint32_t clear, F draw) {
    Render_clearTarget(clear);
    draw();
    std::vector<uint32_t> px;
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) px.push_back(Pixel(x, y));
    return px;
  }

  // A managed A8R8G8B8 texture filled by f(x, y).
  template <class F>
  IDirect3DTexture9* MakeTexture(int w, int h, F f, D3DFORMAT fmt = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(Direct3D_device()->CreateTexture(w, h, 1, 0, fmt, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        Gfx_WritePixel(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch +
                           x * Gfx_BytesPerPixel(fmt),
                       fmt, f(x, y));
    t->UnlockRect(0);
    return t;
  }
  int w_ = 0, h_ = 0;
};
