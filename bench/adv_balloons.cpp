// Word balloons and emotion icons on the sample game's scene root (headless, the software device
// with a back buffer of 1.5 times the 1024 x 600 screen):
// - one balloon build (the text measured, the frame stretched around it, rendered at the
//   on-screen scale as an inline slice9 picture and made a texture, the speaker's art and the
//   text laid out) against rendering the same stretched frame alone at that scale; the aim is
//   within 1.5 times (and the build of a balloon whose frame picture another one shows);
// - the per-frame follow of 16 balloons and 16 icons (each balloon's idle step and
//   Emotion_updateAll) against mapping their 32 anchors from the characters' camera onto the
//   layers' cameras bare; the aim is within 2 times.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "adv/message/balloon_mesh.h"
#include "adv/stage/chara.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_camera.h"
#include "adv/message/message_log.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/word_balloon.h"
#include "base/dib_image.h"
#include "format/xml.h"
#include "platform/format.h"
#include "sample_game_services.h"
#include "shell/process.h"
#include "svg/stretched_frame.h"
#include "svg/svg_records.h"
#include "system/config.h"

namespace {

constexpr int kBalloons = 16;
constexpr float kScale = 1.5f;
constexpr const char16_t* kOwnLine = u"Taro! Over here, quick:\nthe last bus leaves in five minutes.";
constexpr int kPictureBudget = 64000000;  // the pictures' cache as the engine sets it

struct Scene {
  bool ready = false, ok = false;
  std::vector<FrameLayer*> balloons;
  std::vector<int> charas;
};

Scene& scene() {
  static Scene s;
  return s;
}

// Sixteen characters across the stage, each with a balloon ("wb01", its side from the offset)
// holding a short line and the sweat-drop icon fixed to the screen (so that it is projected
// like the balloon); every balloon built and shown.
bool StartScene() {
  Scene& s = scene();
  if (s.ready) return s.ok;
  s.ready = true;
  if (!Bench_StartSampleGameServices(kScale)) return false;
  System_initScreenList();
  System_createScreens(FrameLayer_getRootLayer());
  System_ChangeScreen(300);
  Cutin2_applyCameraMode();
  // The scene camera a new game starts with, zoomed in as the sample story does: the
  // characters stand under it and their balloons and icons are mapped onto the screen.
  CameraList_reset();
  tag(u"<layercamera zoom='1.25' position='560 300 -300'>");
  CameraList_update();
  Config_setShowAnimation(false);
  TextState_reset();
  for (int i = 0; i < kBalloons; ++i) {
    std::u16string name = Fmt_String(u"c%02d", i);
    tag(u"<char src='%s' position='%d %d 0' wb-src='wb01' wb-pos='%d -200' em-src='sweat' em-type='fixed' em-pos='40 -250'>",
        name.c_str(), 40 + i * 60, 450 + (i % 3) * 40, i % 2 ? -100 : 100);
    int chara = Chara_findExisting(name.c_str());
    Chara_setWordBalloonChara(name.c_str());
    MessageLog_setCurrentName(name.c_str());
    WordBalloonList_add(chara, nullptr, i % 2 ? -100.0f : 100.0f, -200);
    FrameLayer* balloon = WordBalloonList_layerAt(WordBalloonList_count() - 1);
    if (chara < 0 || !balloon) return false;
    Wordballoon_setText(balloon, name.c_str(), name.c_str());
    Wordballoon_setFont(balloon, Chara_getBalloonFace(chara).c_str());
    Wordballoon_setFontSize(balloon, TextState_getWbFontSize());
    Wordballoon_setFlags(balloon, TextState_getDrawFlags());
    Wordballoon_setAlign(balloon, TextState_alignFromPosition(TextState_getFontPosition()) & 0xF);
    Wordballoon_setColor(balloon, TextState_getTextColor());
    Wordballoon_setMessage(balloon, u"Over here! The bus leaves\nin five minutes.");
    Wordballoon_state(balloon)->segment = 1;
    Wordballoon_showAll(balloon);
    float position[3], scale[2];
    if (!Wordballoon_placeOnChara(chara, position, scale)) return false;  // no anchor to follow
    s.balloons.push_back(balloon);
    s.charas.push_back(chara);
  }
  s.ok = Emotion_count() == kBalloons && BalloonMesh_state(FrameLayer_GetItem(s.balloons[0], 1))->picture;
  return s.ok;
}

void BM_BalloonBuildAtScale1_5(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  FrameLayer* balloon = scene().balloons[0];
  BalloonMeshState* mesh = BalloonMesh_state(FrameLayer_GetItem(balloon, 1));
  // A balloon's first build at its size: a line no other balloon shows (balloons of one size
  // share their frame picture), and the rendered frame of the previous build is not kept for
  // the next (the pictures' cache is off while this runs).
  Wordballoon_setMessage(balloon, kOwnLine);
  ResMan_setBudget(ResourceTypeIds().dib, 0);
  for (auto _ : state) {
    Wordballoon_rebuild(balloon);
    if (!mesh->picture) state.SkipWithError("no frame picture");
  }
  ResMan_setBudget(ResourceTypeIds().dib, kPictureBudget);
}
// The frame may be rendered on a loader thread: the time of every thread counts.
BENCHMARK(BM_BalloonBuildAtScale1_5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same build of a balloon whose frame picture another balloon of that size already shows:
// the text measured and laid out, the frame documents read, the picture shared.
void BM_BalloonBuildOfASharedFrameAtScale1_5(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  FrameLayer* balloon = scene().balloons[2];  // as balloon 0: its line, its side
  BalloonMeshState* mesh = BalloonMesh_state(FrameLayer_GetItem(balloon, 1));
  for (auto _ : state) {
    Wordballoon_rebuild(balloon);
    if (!mesh->picture) state.SkipWithError("no frame picture");
  }
}
BENCHMARK(BM_BalloonBuildOfASharedFrameAtScale1_5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The frame of that build at its stretched size, rendered at the same scale.
void BM_StretchedFrameAloneAtScale1_5(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  FrameLayer* balloon = scene().balloons[0];
  Wordballoon_setMessage(balloon, kOwnLine);
  Wordballoon_rebuild(balloon);
  BalloonMeshState* mesh = BalloonMesh_state(FrameLayer_GetItem(balloon, 1));
  std::u16string path;
  BalloonMesh_framePath(&path);
  XmlNode* node = XmlNode_create(u"slice9", nullptr);
  XmlNode_setAttr(node, u"transform", Fmt_String(u"scale(%f %f)", double(kScale), double(kScale)).c_str());
  SVGTransformRecord transform;
  SVGTransformRecord_read(&transform, node);
  XmlNode_delete(node);
  for (auto _ : state) {
    DibImage* image = SVGDocument_renderStretched(path.c_str(), mesh->frameWidth, mesh->frameHeight, &transform);
    if (!image) state.SkipWithError("no picture");
    DibImage_free(image);
  }
}
BENCHMARK(BM_StretchedFrameAloneAtScale1_5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A frame's follow: what each balloon's idle timer does, then the icons placed.
void BM_FollowSixteenBalloonsAndIcons(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  for (auto _ : state) {
    for (FrameLayer* balloon : scene().balloons) {
      WordballoonLayer_update(balloon, 1);
      Wordballoon_followChara(balloon);
    }
    Emotion_updateAll();
  }
}
BENCHMARK(BM_FollowSixteenBalloonsAndIcons)->Unit(benchmark::kMicrosecond);

// The same 32 anchors (each character's place plus the balloon's and the icon's offsets) mapped
// from the character's camera onto the balloon's and the icon's layer cameras, nothing else.
void BM_ProjectThirtyTwoAnchorsBare(benchmark::State& state) {
  if (!StartScene()) {
    state.SkipWithError("no scene");
    return;
  }
  struct Anchor {
    float point[3];
    int from, to;
  };
  std::vector<Anchor> anchors;
  for (size_t i = 0; i < scene().balloons.size(); ++i) {
    float position[3], scale[2];
    Wordballoon_placeOnChara(scene().charas[i], position, scale);
    WordballoonState* s = Wordballoon_state(scene().balloons[i]);
    anchors.push_back({{position[0] + s->offset[0], position[1] + s->offset[1], position[2]}, s->camera,
                       scene().balloons[i]->camera});
    EmotionIcon* icon = Emotion_at(int(i));
    anchors.push_back({{position[0] + icon->offset[0], position[1] + icon->offset[1], position[2]},
                       Chara_getBalloonCamera(scene().charas[i]), icon->layer->camera});
  }
  float out[3];
  for (auto _ : state) {
    for (const Anchor& a : anchors) {
      Chara_mapCamera(a.point, a.from, a.to, out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_ProjectThirtyTwoAnchorsBare)->Unit(benchmark::kMicrosecond);

}  // namespace
