// "PSB" objects over a recording motion device: a picture name with filter options loads through
// the device with its texture pixels filtered, without a device the load fails, and the control
// operations reach the player by name without regard to case, keep the engine's own variables
// and apply a timeline's final values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/game_folder.h"
#include "resource/dib_res.h"
#include "resource/motion_device.h"
#include "resource/motion_timeline.h"
#include "resource/psb_res.h"
#include "resource/res_man.h"

namespace {

// A player the recording device makes: what it was given and told.
struct Player {
  // Copy of the bytes handed to createPlayer, so later changes to the caller's buffer do not show
  // here. Finding filtered pixels in it therefore proves that the filter ran before the player was
  // made.
  std::vector<uint8_t> data;
  // One line of text per recorded operation, in call order. Tests compare the whole list, so an
  // extra or misplaced call fails as surely as a lost one.
  std::vector<std::string> calls;
};

// Owns the players through unique_ptr, so the raw pointers that createPlayer hands out stay valid
// when the vector grows.
struct Recorder {
  std::vector<std::unique_ptr<Player>> players;
  // A count and nothing more: a release does not destroy the Player, whose record can still be
  // read after its model is gone.
  int released = 0;
  // Timeline names by list number. Their capitals matter: tests ask for "smile" or "TALK" and
  // expect the recorded call to carry the spelling given here.
  std::vector<std::string> lists[2] = {{"Idle", "Smile"}, {"Talk"}};
};

Player* P(void* player) { return static_cast<Player*>(player); }
Recorder* R(void* user) { return static_cast<Recorder*>(user); }

// The callbacks capture nothing and reach the recorder through the user pointer, so the recorder
// must outlive the device. Members not set here stay zero.
MotionDevice RecordingDevice(Recorder* recorder) {
  MotionDevice d{};
  d.user = recorder;
  d.createPlayer = [](void* user, const uint8_t* data, size_t size) -> void* {
    auto p = std::make_unique<Player>();
    p->data.assign(data, data + size);
    R(user)->players.push_back(std::move(p));
    return R(user)->players.back().get();
  };
  // The whole data is one texture of BGRA pixels.
  d.filterTextures = [](void*, uint8_t* data, size_t size, MotionTexturePass pass, void* context) {
    // Four bytes make a pixel, so the 16-byte test model is passed on as 4 pixels. The pass works
    // on the device's own buffer, which is how its changes reach the data.
    pass(data, size / 4, context);
  };
  d.releasePlayer = [](void* user, void*) { ++R(user)->released; };
  d.resetPlayer = [](void*, void* p, int mode) { P(p)->calls.push_back("reset " + std::to_string(mode)); };
  d.startPlayer = [](void*, void* p) { P(p)->calls.push_back("start"); };
  // The list number indexes the two-element array unchecked, so it must be 0 or 1.
  d.timelineCount = [](void* user, void*, int list) { return int(R(user)->lists[list].size()); };
  d.timelineName = [](void* user, void*, int list, int i) { return R(user)->lists[list][size_t(i)].c_str(); };
  d.blendTimeline = [](void*, void* p, const char* name, int frames) {
    P(p)->calls.push_back(std::string("blend ") + name + " " + std::to_string(frames));
  };
  d.playTimeline = [](void*, void* p, const char* name, int mode) {
    P(p)->calls.push_back(std::string("play ") + name + " " + std::to_string(mode));
  };
  // A value other than zero for windGoal lets a test tell the player's answer from a default;
  // other names give 0.
  d.getVariable = [](void*, void*, const char* name) { return std::strcmp(name, "windGoal") == 0 ? 2.5f : 0.0f; };
  // Records the value to two decimals and the time in whole frames; the last argument is left out
  // of the record.
  d.setVariable = [](void*, void* p, const char* name, float value, float frames, float) {
    char line[96];
    std::snprintf(line, sizeof line, "var %s %.2f %.0f", name, double(value), double(frames));
    P(p)->calls.push_back(line);
  };
  d.setScale = [](void*, void* p, const char* name, float value) {
    char line[96];
    std::snprintf(line, sizeof line, "scale %s %.2f", name, double(value));
    P(p)->calls.push_back(line);
  };
  // Records the second number in tenths, cut to an integer: 2.5 becomes "wind 25".
  d.startWind = [](void*, void* p, const float* s) {
    P(p)->calls.push_back("wind " + std::to_string(int(s[1] * 10)));
  };
  d.setColour = [](void*, void* p, uint32_t argb) {
    char line[32];
    std::snprintf(line, sizeof line, "colour %08X", argb);
    P(p)->calls.push_back(line);
  };
  return d;
}

class PsbModelTest : public GameFolderTest {
protected:
  // The device is prepared but not installed, so a test can first try a load without one. It is a
  // fixture member because Motion_setDevice is given its address.
  void SetUp() override {
    GameFolderTest::SetUp();
    ResourceTypes_setup();
    // A model of four pixels: black, white, a colour and a half-transparent grey.
    const uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 255, 255, 40, 100, 200, 255, 128, 128, 128, 128};
    // The length is passed explicitly because the pixels contain zero bytes; read as a C string,
    // the data would end at its very first byte.
    writeFile("data/motion/hanako.psb", std::string(reinterpret_cast<const char*>(pixels), sizeof pixels));
    device_ = RecordingDevice(&recorder_);
  }
  // The global device pointer is cleared here because it may point at device_, which goes away
  // with the fixture.
  void TearDown() override {
    Motion_setDevice(nullptr);
    ResMan_shutdown();
    GameFolderTest::TearDown();
  }
  Recorder recorder_;
  MotionDevice device_;
};

TEST_F(PsbModelTest, APsbPictureLoadsThroughTheDeviceFiltered) {
  Resource* none = ImageRes_open(u"data\\motion\\hanako.psb");
  ASSERT_TRUE(none);
  EXPECT_EQ(Resource_loadWait(none), 0) << "no device, no player";
  EXPECT_TRUE(logged(u"no motion device"));
  Resource_release(none);

  Motion_setDevice(&device_);
  // The options follow the file name after "@" and make this a different key from the plain name
  // above, so the earlier failure is not met again.
  Resource* r = ImageRes_open(u"data\\motion\\hanako.psb@sil #102030");
  ASSERT_TRUE(r);
  ASSERT_EQ(Resource_loadWait(r), 1);
  PsbModel* model = PsbRes_model(r);
  ASSERT_TRUE(model);
  ASSERT_EQ(recorder_.players.size(), 1u);
  Player* p = recorder_.players[0].get();
  // The colour #102030 is red 16, green 32, blue 48, and BGRA order turns that into 48, 32, 16.
  // The fourth byte of each pixel keeps its source value: 255 three times, then 128.
  EXPECT_EQ(p->data, (std::vector<uint8_t>{48, 32, 16, 255, 48, 32, 16, 255, 48, 32, 16, 255, 48, 32, 16, 128}))
      << "the silhouette's colour, alpha kept";
  // Loading resets the player but does not start it; starting is a separate operation.
  EXPECT_EQ(p->calls, std::vector<std::string>{"reset 0"});
  EXPECT_EQ(Psb_getString(model, u"pixelate"), u"false");
  // The recorder would answer 0 for this name, so the 1 must come from the model itself.
  EXPECT_FLOAT_EQ(Psb_getVariable(model, u"hair_scale"), 1);
  Resource_release(r);
  // The release count is read after the shut-down because a released resource may stay parked with
  // its data until then.
  ResMan_shutdown();
  EXPECT_EQ(recorder_.released, 1) << "the player goes with its model";
}

TEST_F(PsbModelTest, OperationsReachThePlayerByNameAndKeepEngineVariables) {
  Motion_setDevice(&device_);
  // Declared before the model, so it is destroyed after it. The recorder does not own this player.
  Player player;
  std::unique_ptr<PsbModel, void (*)(PsbModel*)> model(PsbModel_create(&player, u"data\\motion\\hanako.psb"), PsbModel_free);
  EXPECT_EQ(Psb_start(model.get()), 1);
  EXPECT_EQ(Psb_start(model.get()), 0) << "once";
  EXPECT_EQ(Psb_isStarted(model.get()), 1);
  // The name is matched in list 0 without regard to case and sent on as "Smile", giving the call
  // "blend Smile 18".
  EXPECT_EQ(Psb_playTimeline(model.get(), u"smile"), 1);
  EXPECT_EQ(Psb_playTimeline(model.get(), u"talk"), 0) << "only the first list";
  EXPECT_EQ(Psb_selectTimeline(model.get(), u"TALK"), 1);
  EXPECT_EQ(Psb_playLoop(model.get(), u"idle"), 1);
  // Three routes through one function: hair_scale becomes a scale call, realize is stored in the
  // model with no call at all, and head_UD becomes a variable call whose 0.5 seconds turn into 30
  // frames.
  EXPECT_EQ(Psb_setRealizeScale(model.get(), u"hair_scale", 1.5f, 1, 0), 1);
  EXPECT_EQ(Psb_setRealizeScale(model.get(), u"realize", 0.25f, 1, 0), 1);
  EXPECT_EQ(Psb_setRealizeScale(model.get(), u"head_UD", 3, 0.5f, 0), 1);
  EXPECT_FLOAT_EQ(Psb_getVariable(model.get(), u"realize"), 0.25f) << "an engine variable";
  EXPECT_FLOAT_EQ(Psb_getVariable(model.get(), u"windGoal"), 2.5f) << "else the player's";
  EXPECT_EQ(Psb_setString(model.get(), u"pixelate", u"true"), 1);
  EXPECT_EQ(Psb_setString(model.get(), u"undeclared", u"x"), 0);
  EXPECT_EQ(Psb_getString(model.get(), u"pixelate"), u"true");
  // Half alpha shows up as 7F in the top byte of the colour: 127, which is half of 255 rounded
  // down.
  Psb_setAlpha(model.get(), 0.5f);
  // The document names wind first, yet the expected record has the hair_scale call before the wind
  // call.
  std::unique_ptr<json::Value> wind(json_parseUtf8("{\"wind\":\"start\",\"hair_scale\":2}"));
  Psb_setWind(model.get(), static_cast<json::ObjectValue*>(wind.get()), 0, 0);
  EXPECT_EQ(Psb_getString(model.get(), u"wind"), u"started");
  // The refused operations must leave no trace here: the second start, "talk" in the wrong list
  // and the undeclared string.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"start", "blend Smile 18", "play Talk 0", "play Idle 3", "blend Idle 18",
                                                    "scale hair_scale 1.50", "var head_UD 3.00 30", "colour 7F808080",
                                                    "scale hair_scale 2.00", "wind 25"}));

  // A timeline's final values reach the player as settings over 0.3 seconds, then it is gone.
  std::unique_ptr<Timeline> timeline(Timeline_fromDocument(json_parseUtf8(
      "{\"value\":{\"variableList\":[{\"frameList\":[{\"time\":0,\"content\":{\"value\":4,\"easing\":0},\"type\":2},"
      "{\"time\":9,\"content\":null,\"type\":0}],\"label\":\"face_talk\"}]}}")));
  player.calls.clear();
  EXPECT_EQ(Psb_setTimeline(model.get(), timeline.get()), 1);
  // The source timeline is destroyed before it is applied, so the model must be working from its
  // own copy.
  timeline.reset();
  ASSERT_TRUE(model->appliedTimeline) << "a copy";
  EXPECT_TRUE(model->appliedTimeline->running);
  EXPECT_EQ(Psb_applyTimeline(model.get()), 1);
  EXPECT_EQ(model->appliedTimeline, nullptr);
  // The value 4 comes from the first frame, as the last one has no content. At 60 frames a second,
  // 0.3 seconds are 18 frames.
  EXPECT_EQ(player.calls, std::vector<std::string>{"var face_talk 4.00 18"});
  EXPECT_TRUE(logged(u"face_talk : 4.000000"));

  // Without a device every operation does nothing.
  Motion_setDevice(nullptr);
  player.calls.clear();
  EXPECT_EQ(Psb_playTimeline(model.get(), u"smile"), 0);
  EXPECT_EQ(Psb_setRealizeScale(model.get(), u"head_UD", 1, 1, 0), 0);
  EXPECT_TRUE(player.calls.empty());
  model->player = nullptr;  // not the device's to release
}

}  // namespace
