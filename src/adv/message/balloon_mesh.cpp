/*
 * Sizes, renders and draws the stretched picture behind a balloon's text. BalloonMesh_build does
 * the main work: it reads the boxes of the frame document, derives the frame size from the text
 * size and leaves the picture, the placement and the mapped boxes in the layer's BalloonMeshState,
 * from which onDraw and the rect getters work. The rects therefore describe the last build. The
 * frame name belongs to the module, so it must be set before the build that is to use it. The
 * frame colour and the user's opacity enter at draw time and need no new build.
 */
#include "adv/message/balloon_mesh.h"

#include <cstring>

#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "svg/stretched_frame.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "shell/process.h"
#include "system/varne_system.h"

namespace {

struct MeshModule {
  std::u16string frameName;  // one for all frames
  bool registered = false;
};

MeshModule& module() {
  static MeshModule m;
  return m;
}

void boundsOf(XmlDocument* document, const char16_t* id, float out[4]) {
  SVGNode_bounds(XmlDocument_findByUrl(document, id), out);  // zeros for a missing element
}

D3DXVECTOR2 mapped(const NineSlice& slice, float x, float y) {
  D3DXVECTOR2 in{x, y}, out;
  NineSlice_mapPoint(&slice, &out, &in);
  return out;
}

int onCreate(FrameLayer* layer) {
  auto* s = new BalloonMeshState;
  // The message rect is transformed by this matrix even before the first build, so it must start
  // out valid.
  D3DXMatrixIdentity(&s->placement);
  layer->data = s;
  return 1;
}

void onDestroy(FrameLayer* layer) {
  BalloonMeshState* s = BalloonMesh_state(layer);
  if (!s) return;
  if (s->picture) Resource_release(s->picture);
  delete s;
  layer->data = nullptr;
}

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  BalloonMeshState* s = BalloonMesh_state(layer);
  // A build made while skipping does not wait for its picture, so the wait falls to the first
  // draw.
  if (!s || !s->picture || !Resource_loadWait(s->picture)) return;
  IDirect3DTexture9* texture = Texture_d3d(s->picture);
  if (!texture) return;
  uint32_t colour = BalloonMesh_drawColor(s->colour, context->alpha);
  if ((colour >> 24) == 0) return;
  int width = 0, height = 0;
  Texture_size(s->picture, &width, &height);
  D3DXMATRIX world;
  // With row vectors the left matrix applies first: the stretched centre moves to the origin, then
  // the layer's own transform follows.
  D3DXMatrixMultiply(&world, &s->placement, &context->world);
  Render_setTransform(D3DTS_WORLD, &world);
  // The destination is in layer units, the source in texture pixels. At a screen scale of 2 a
  // frame 180 units wide is drawn from a picture about 360 pixels wide.
  RectF dst{0, 0, s->frameWidth, s->frameHeight};
  RectF src{0, 0, float(width), float(height)};
  Render_drawImage(&dst, &src, texture, colour);
}

void registerClass() {
  MeshModule& m = module();
  // The flag alone does not settle it: when the class can no longer be found by name, it is
  // registered again.
  if (m.registered && FrameLayer_findClass(u"Mesh")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"Mesh", sizeof(u"Mesh"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onDraw = onDraw;
  FrameLayer_registerClass(&cls);
  m.registered = true;
}

}  // namespace

FrameLayer* BalloonMesh_create(int id, FrameLayer* parent) {
  registerClass();
  return FrameLayer_create(u"Mesh", id, parent);
}

BalloonMeshState* BalloonMesh_state(FrameLayer* layer) {
  return static_cast<BalloonMeshState*>(FrameLayer_classData(layer, u"Mesh"));
}

void BalloonMesh_setFrameName(FrameLayer*, const char16_t* name) { module().frameName = name ? name : u""; }

void BalloonMesh_framePath(std::u16string* out) {
  VarneSystem_screenFilePath(Fmt_String(u"wordballoon\\%s.svg", module().frameName.c_str()).c_str(), out);
}

bool BalloonMesh_rebuild(FrameLayer* layer, int textWidth, int textHeight) {
  return BalloonMesh_build(layer, textWidth, textHeight);
}

bool BalloonMesh_build(FrameLayer* layer, int textWidth, int textHeight) {
  BalloonMeshState* s = BalloonMesh_state(layer);
  if (!s) return false;
  float sx = 1, sy = 1;
  Layer_getScreenScale(layer, &sx, &sy);
  std::u16string path;
  BalloonMesh_framePath(&path);
  XmlDocument* document = StretchedFrame_openDocument(path.c_str());
  if (!document) {
    DebugLog(u"! balloon frame %s does not open\n", path.c_str());
    return false;
  }
  float center[4], face[4];
  StretchedFrame_documentSize(document, &s->docWidth, &s->docHeight);
  boundsOf(document, u"#message", s->message);
  boundsOf(document, u"#center", center);
  boundsOf(document, u"#face", face);
  XmlDocument_free(document);
  // Midpoint of the box in unstretched document coordinates; it is mapped through the slices
  // further down.
  s->centre[0] = (center[0] + center[2]) / 2, s->centre[1] = (center[1] + center[3]) / 2;
  // Everything outside the message box keeps its size and the box itself becomes the text. A
  // document 300 wide with a message from 40 to 260 and a text of 100 gives 300 - 220 + 100 = 180.
  s->frameWidth = s->docWidth - (s->message[2] - s->message[0]) + float(textWidth);
  s->frameHeight = s->docHeight - (s->message[3] - s->message[1]) + float(textHeight);
  // From here a failure leaves the layer without a picture, and onDraw then draws nothing. A
  // document that does not open returns earlier and keeps the old picture.
  if (s->picture) Resource_release(s->picture);
  s->picture = nullptr;
  NineSlice slice;
  if (!SVGDocument_setStretchTransform(path.c_str(), s->frameWidth, s->frameHeight, &slice)) return false;
  D3DXVECTOR2 c = mapped(slice, s->centre[0], s->centre[1]);
  D3DXMatrixTranslation(&s->placement, -c.x, -c.y, 0);
  // Only the middle of the face box is mapped; its width and height stay as in the document, so
  // stretching the frame never distorts the speaker's picture. The result is relative to the
  // centre, like the drawn frame.
  D3DXVECTOR2 f = mapped(slice, (face[0] + face[2]) / 2, (face[1] + face[3]) / 2);
  float fw = face[2] - face[0], fh = face[3] - face[1];
  f.x -= c.x, f.y -= c.y;
  s->face[0] = f.x - fw / 2, s->face[1] = f.y - fh / 2, s->face[2] = f.x + fw / 2, s->face[3] = f.y + fh / 2;
  std::u16string filter;
  if (Config_getWbColorEnabled()) {
    uint32_t rgb = Config_getWbColor();
    // The leading space separates the attribute from the href before it in the tag. A colour of
    // 0xFF8000 becomes #ff8000.
    filter = Fmt_String(u" m:filter='col #%02x%02x%02x'", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  s->pictureName = Fmt_String(u"<slice9 transform='scale(%f %f)' width='%f' height='%f' xlink:href='%s'%s>",
                              double(sx), double(sy), double(s->frameWidth), double(s->frameHeight), path.c_str(),
                              filter.c_str());
  s->picture = Texture_openAsync(s->pictureName.c_str());
  if (s->picture && !System_IsSkipping()) Resource_loadWait(s->picture);
  Render_invalidate();
  return true;
}

void BalloonMesh_getMessageRect(FrameLayer* layer, RECT* out) {
  *out = RECT{};
  BalloonMeshState* s = BalloonMesh_state(layer);
  if (!s) return;
  // The margins right of and below the message box do not stretch, so they are taken off the frame
  // size. In the example of 300, 40 to 260 and 180, the right edge is 180 - (300 - 260) = 140,
  // again 100 from the left edge.
  float left = s->message[0], top = s->message[1];
  float right = s->frameWidth - (s->docWidth - s->message[2]);
  float bottom = s->frameHeight - (s->docHeight - s->message[3]);
  D3DXVECTOR3 a{left, top, 0}, b{right, bottom, 0}, ma, mb;
  D3DXVec3TransformCoord(&ma, &a, &s->placement);
  D3DXVec3TransformCoord(&mb, &b, &s->placement);
  *out = RECT{int(ma.x), int(ma.y), int(mb.x + 2), int(mb.y + 2)};
}

void BalloonMesh_getFaceRect(FrameLayer* layer, float out[4]) {
  BalloonMeshState* s = BalloonMesh_state(layer);
  for (int i = 0; i < 4; ++i) out[i] = s ? s->face[i] : 0;
}

void BalloonMesh_setColor(FrameLayer* layer, uint32_t colour) {
  if (BalloonMeshState* s = BalloonMesh_state(layer); s && s->colour != colour) {
    s->colour = colour;
    Render_invalidate();
  }
}

uint32_t BalloonMesh_drawColor(uint32_t frameColour, float layerAlpha) {
  // An opacity of 50 on a fully opaque layer gives 50 * 255 / 100 = 127. The clamp keeps the value
  // within one byte before it is shifted into the alpha position.
  int alpha = Config_getWbOpacity() * int(layerAlpha * 255.0f) / 100;
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  return Color_modulate(frameColour, uint32_t(alpha) << 24 | 0xFFFFFF);
}

void BalloonMesh_resetForTests() { module().frameName.clear(); }
