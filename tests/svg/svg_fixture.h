// Documents built on a headless layer tree: the scene fixture with a small back buffer drawn
// through the back-buffer camera, a temporary game folder with the stream classes, the resource
// types, an owner group for the document's layers and one document state. Load() parses and attaches a document, Eval() runs one evaluation,
// Draw() renders the tree and Pixel() probes the result.
#pragma once
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "format/xml.h"
#include "platform/paths.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/render_fixture.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "scene/scene_fixture.h"
#include "stream/stream_io.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"

namespace svgtest {

class SvgTest : public scene_test::SceneTest {
protected:
  static constexpr int kW = 64, kH = 48;

  void SetUp() override {
    SceneTest::SetUp();
    char pattern[] = "/tmp/varne_svg_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::filesystem::canonical(pattern);
    PathResolver_SetBase(dir_);
    StreamIOMan_Setup();
    log_ = std::make_unique<LogCapture>();
    SetScreenSizes(kW, kH, kW, kH);
    ASSERT_TRUE(Direct3D_init(nullptr));
    FrameLayer_setupCameras();
    ResourceTypes_setup();
    owner_ = SVGGroup_create(0, Root());
    FrameLayer_setCamera(owner_, 4);  // every layer of the document inherits it
    state_ = SVGLayerState_new(owner_);
  }

  void TearDown() override {
    SVGLayerState_free(state_);
    WidgetsServices_set(nullptr);
    FrameLayer_shutdown();
    ResMan_resetForTests();
    Direct3D_release();
    StreamIOMan_Release();
    PathResolver_Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    log_.reset();
    SceneTest::TearDown();
  }

  // Parses and attaches the text as the state's document.
  XmlDocument* Load(const std::u16string& text) {
    XmlDocument* doc = XmlDocument_parseText(text, u"screen\\doc.svg");
    EXPECT_TRUE(SVGLayerState_attach(state_, doc));
    return doc;
  }
  void Eval(float t) { SVGLayerState_evaluate(state_, t); }
  XmlNode* Element(const char16_t* id) { return XmlDocument_findByUrl(state_->document, id); }
  SVGNode* Node(const char16_t* id) { return SVGNode_fromElement(Element(id)); }
  void Notify(int code, intptr_t argument = 0, intptr_t data = 0) {
    XmlDocument_notifyAll(state_->document, code, argument, data);
  }

  // Clears to black and draws the whole tree.
  static void Draw() {
    ASSERT_TRUE(Direct3D_beginScene());
    Render_clearTarget(0xFF000000);
    FrameLayer_drawSubtree(Root());
    Direct3D_endScene();
  }
  static uint32_t Pixel(int x, int y) { return BackBufferPixel(x, y); }


  // An opaque w x h PNG of one colour (0xRRGGBB) at a path under the game folder.
  void WritePng(const std::string& rel, int w, int h, uint32_t rgb) {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3)
      pixels[i] = uint8_t(rgb >> 16), pixels[i + 1] = uint8_t(rgb >> 8), pixels[i + 2] = uint8_t(rgb);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, p.c_str(), 0, pixels.data(), 0, nullptr));
  }

  std::filesystem::path dir_;
  std::unique_ptr<LogCapture> log_;
  FrameLayer* owner_ = nullptr;
  SVGLayerState* state_ = nullptr;
};

// The text of a document: an svg element around the body.
inline std::u16string Doc(const std::u16string& body) {
  return u"<svg width='64' height='48'>" + body + u"</svg>";
}

}  // namespace svgtest
