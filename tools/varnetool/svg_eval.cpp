// varnetool svg-eval DOC.svg --time T [T ...] [--png OUT]: builds an SVG document headless (the
// current folder as the game folder, a back buffer of the document's width and height) and
// evaluates it at each time. For every element with a layer (use instances included) it prints
// the id, node type, shown flag, alpha, matrix (a b c d e f), rectangle and picture name; with
// --png it also draws the layers and writes one PNG per time (OUT itself for one time, else OUT
// with "-0", "-1", ... before its extension). Image elements show their pictures by name,
// filters included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "format/xml.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "stream/stream_io.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_float.h"
#include "svg/svg_layer_state.h"
#include "svg/image_name.h"
#include "svg/svg_node.h"

namespace {

std::u16string Number(float value) {
  char16_t text[64];
  return SVG_formatFloat(text, 64, value) >= 0 ? std::u16string(text) : u"?";
}

std::u16string List(std::initializer_list<float> values) {
  std::u16string out = u"[";
  for (float v : values) {
    if (out.size() > 1) out += u' ';
    out += Number(v);
  }
  return out + u"]";
}

void PrintNode(SVGNode* node, float t) {
  FrameLayer* layer = node->layer;
  const D3DXMATRIX& m = layer->matrix;
  std::u16string line = u"t=" + Number(t);
  const char16_t* id = XmlNode_getAttr(node->element, u"id");
  line += u" id=" + std::u16string(*id ? id : u"-");
  line += u" type=" + Text_FromUtf8(std::to_string(node->type));
  line += u" shown=" + std::u16string((layer->flags & FL_VISIBLE) ? u"1" : u"0");
  line += u" alpha=" + Number(layer->alpha);
  line += u" matrix=" + List({m._11, m._12, m._21, m._22, m._41, m._42});
  float rect[4];
  line += u" rect=" + (SVGNode_getRect(node, rect) ? List({rect[0], rect[1], rect[2], rect[3]}) : u"-");
  std::u16string picture;
  if (SVGNode_imagePath(node, &picture)) line += u" picture=" + picture + (node->picture ? u"" : u" (not loaded)");
  else line += u" picture=-";
  Tool_Print(line + u"\n");
}

// Document order; a use's instance follows the use.
void PrintTree(XmlNode* element, float t) {
  if (!element) return;
  SVGNode* node = SVGNode_fromElement(element);
  if (node && node->layer) PrintNode(node, t);
  if (node && node->type == SVG_NODE_USE && node->attributes)
    PrintTree(static_cast<SVGUseRecord*>(node->attributes)->instance, t);
  for (XmlNode* child : element->children) PrintTree(child, t);
}

std::string FrameName(const std::string& out, size_t index, size_t count) {
  if (count == 1) return out;
  std::filesystem::path p(out);
  std::string stem = p.stem().string() + "-" + std::to_string(index);
  return (p.parent_path() / (stem + p.extension().string())).string();
}

int SvgEvalCommand(int argc, char** argv) {
  const char* docPath = nullptr;
  const char* png = nullptr;
  std::vector<float> times;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    if (!std::strcmp(argv[i], "--time")) {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
        char* end = nullptr;
        float t = std::strtof(argv[++i], &end);
        if (!end || *end) ok = false;
        times.push_back(t);
      }
    } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      png = argv[++i];
    } else if (!docPath && std::strncmp(argv[i], "--", 2) != 0) {
      docPath = argv[i];
    } else {
      ok = false;
    }
  }
  if (!ok || !docPath || times.empty()) {
    std::fprintf(stderr, "usage: varnetool svg-eval DOC.svg --time T [T ...] [--png OUT]\n");
    return 2;
  }
  std::string bytes;
  if (!Tool_ReadFile(docPath, &bytes)) {
    std::fprintf(stderr, "svg-eval: cannot read %s\n", docPath);
    return 1;
  }
  std::error_code ec;
  PathResolver_SetBase(std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  XmlDocument* doc = XmlDocument_parseUtf8(bytes, Text_FromUtf8(docPath).c_str());
  int width = 0, height = 0;
  Tool_SvgDocumentSize(doc, &width, &height);
  if (!Tool_StartSvgScene(width, height)) {
    std::fprintf(stderr, "svg-eval: no device\n");
    XmlDocument_free(doc);
    return 1;
  }
  FrameLayer* owner = SVGGroup_create(0, FrameLayer_getRoot());
  FrameLayer_setCamera(owner, 4);  // one unit per back-buffer pixel, inherited by every layer
  SVGLayerState* state = SVGLayerState_new(owner);
  SVGLayerState_attach(state, doc);
  state->running = 1;
  int status = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    SVGLayerState_evaluate(state, times[i]);
    PrintTree(doc->root, times[i]);
    if (!png) continue;
    std::string name = FrameName(png, i, times.size());
    if (!Tool_WriteTreePng(name.c_str())) {
      std::fprintf(stderr, "svg-eval: cannot write %s\n", name.c_str());
      status = 1;
      break;
    }
    std::printf("wrote %s (%dx%d)\n", name.c_str(), width, height);
  }
  SVGLayerState_free(state);
  Tool_StopSvgScene();
  StreamIOMan_Release();
  return status;
}

}  // namespace

static const bool varnetool_registered_svg_eval = ToolCommand_Register(
    {"svg-eval", "svg-eval DOC.svg --time T [T ...] [--png OUT]   an SVG document built headless and evaluated at each time: its layers as text, drawn into PNGs",
     SvgEvalCommand});
